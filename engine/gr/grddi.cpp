// The table of callbacks the layer hands to a back end with each device.
#include "engine/gr/grddi.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grgeoint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grxform.h"

namespace {

// Builds the one callback table that every caller of GrDdiGetCallbacks shares. The constant part
// is set at compile time; the first call copies it, adds the geometry slots and the model depth
// plane slot, and later calls return the same address. Slots not named here keep the null default
// from the struct, and the names must follow its member order.
constinit const DdiCallbacks s_callbacks = {
    .collageGetTextures = DdiCollageGetTextures,
    .report = IGrPerfReport,
    .deviceGetConstants = DdiDeviceGetConstants,
    .deviceGetMetric = DdiDeviceGetMetric,
    .deviceGetMode = DdiDeviceGetMode,
    .deviceGetParentWindow = DdiDeviceGetParentWindow,
    .deviceGetTitle = DdiDeviceGetTitle,
    .deviceSetMetric = DdiDeviceSetMetric,
    .deviceSetMode = DdiDeviceSetMode,
    .deviceNotifyReset = DdiDeviceNotifyReset,
    .idMarkResident = DdiIdMarkResident,
    .perfAddCounter = DdiPerfAddCounter,
    .perfGraphGetInfo = DdiPerfGraphGetInfo,
    .perfGraphSetToggles = DdiPerfGraphSetToggles,
    .shaderGetPass = DdiShaderGetPass,
    .matConstRegister = IGrMatConstRegister,
    .matConstGetName = DdiMatConstGetName,
    .shaderGetChunk = DdiShaderGetChunk,
    .pixelProgramGetData = DdiPixelProgramGetData,
    .vertexProgramGetData = DdiVertexProgramGetData,
    .shaderIsBinary = DdiShaderIsBinary,
    .textureDropSystemCopy = DdiTextureDropSystemCopy,
    .textureBlt = DdiTextureBlt,
    .textureBltRect = DdiTextureBltRect,
    .textureCubeBlt = DdiTextureCubeBlt,
    .textureGetInfo = DdiTextureGetInfo,
    .textureGetFormatCandidate = DdiTextureGetFormatCandidate,
    .textureGetType = DdiTextureGetType,
    .textureIsLive = DdiTextureIsLive,
    .transformGetViewProjection = DdiTransformGetViewProjection,
};

} // namespace

// The local static is initialized once, even with concurrent first calls, and the pointer stays
// valid until static destruction at program exit.
const DdiCallbacks* GrDdiGetCallbacks()
{
    // The geometry and model slots are filled in their typed forms.
    static const DdiCallbacks s_table = [] {
        DdiCallbacks table = s_callbacks;
        IGrDdiFillGeometry(&table);
        // The slot's type carries no signature, so a caller must cast back to the function's real
        // type before calling. A reinterpret_cast is not a constant expression, which keeps this
        // entry out of the constinit table.
        table.transformGetModelDepthPlanes =
            reinterpret_cast<DdiUnfilledProc>(DdiTransformGetModelDepthPlanes);
        return table;
    }();
    return &s_table;
}
