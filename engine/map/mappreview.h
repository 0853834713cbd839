// The camera from which a still picture of the current map is taken (the
// loading screen's snapshot).
#pragma once

// The current map's preview camera; false without a map.
bool MapGetPreviewCamera(float eye[3], float target[3]);
