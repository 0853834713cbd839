// The comm client's part of the disconnect reset: the kept lines are freed
// and the slot count starts again at 0 with the next game server.
#pragma once

void CommCliReset();
