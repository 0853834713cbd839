// The demo's back end: the graphics layer's hardware device over the OpenGL
// Direct3D 9 layer (apart from the demo: the back end's header and the
// graphics layer's geometry header cannot be seen together).
#include "engine/gr/dx9/dx9.h"
#include "platform/d3d9/d3d9gl.h"

void TrnFlyInstallGl()
{
    D3d9GlInstall();
    Dx9Install();
}

void TrnFlyRemoveGl()
{
    GrDdiSetHardwareEntry(nullptr);
    D3d9SetFactory(nullptr);
    D3d9SetWindowSystem(nullptr);
}
