// The cinematic client's part of the disconnect reset: a running cinematic
// ends without UI messages (sound volumes restored, map and agent views out
// of cinematic mode, downloads resumed), and the received bytes and the
// cinematic agent are forgotten.
#pragma once

void CinematicCliReset();
