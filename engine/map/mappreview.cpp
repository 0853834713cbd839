// The map's preview camera. Maps carry no preview place of their own yet:
// the camera looks down on the map's origin from a fixed height and
// distance, which shows the ground around the start.
#include "engine/map/mappreview.h"

#include "engine/map/map.h"

namespace {

const float MAPPREVIEW_DISTANCE = 1200.0f;
const float MAPPREVIEW_HEIGHT = 800.0f;

} // namespace

bool MapGetPreviewCamera(float eye[3], float target[3])
{
    if (!MapIsCreated())
        return false;
    target[0] = 0;
    target[1] = 0;
    target[2] = 0;
    // z grows downward: the eye stands above the ground.
    eye[0] = 0;
    eye[1] = -MAPPREVIEW_DISTANCE;
    eye[2] = -MAPPREVIEW_HEIGHT;
    return true;
}
