// The Direct3D 9 layer's registration: which implementation the back end
// loads and which window layer it creates its windows with.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9wnd.h"

namespace {

D3d9FactoryProc s_factory;
ID3d9WindowSystem* s_windowSystem;

} // namespace

void D3d9SetFactory(D3d9FactoryProc factory)
{
    s_factory = factory;
}

D3d9FactoryProc D3d9GetFactory()
{
    return s_factory;
}

void D3d9SetWindowSystem(ID3d9WindowSystem* system)
{
    s_windowSystem = system;
}

ID3d9WindowSystem* D3d9GetWindowSystem()
{
    return s_windowSystem;
}
