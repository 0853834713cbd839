// The Direct3D binding: loaded on first use, held by every device context,
// released with the last one; and the check of calls that must not fail.
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

ID3d9* s_d3d;
unsigned s_refCount;

bool Load()
{
    if (s_d3d)
        return true;
    D3d9FactoryProc factory = D3d9GetFactory();
    if (!factory)
        return false;
    try {
        s_d3d = factory(D3D9_VERSION);
    } catch (...) {
        // The object is forgotten, not released: its state is unknown.
        LogMsg(2, "Direct3D9 initialization exception caught");
        s_d3d = nullptr;
        return false;
    }
    if (!s_d3d)
        return false;
    IDxEnumAdapters(s_d3d);
    return true;
}

} // namespace

ID3d9* IDx9::IDxBindGetDirect3D()
{
    return Load() ? s_d3d : nullptr;
}

bool IDx9::IDxBindAcquire()
{
    bool loaded = Load();
    ++s_refCount;
    return loaded;
}

void IDx9::IDxBindRelease()
{
    ASSERT_MSG(s_refCount, "m_refCount");
    if (--s_refCount)
        return;
    IDxEnumFree();
    if (s_d3d) {
        s_d3d->Release();
        s_d3d = nullptr;
    }
}

unsigned IDx9::IDxBindRefCount()
{
    return s_refCount;
}

void IDx9::IDxCheckResultFail(D3d9Result result, const char* path, unsigned line)
{
    static char s_text[64];
    StrPrintfA(s_text, arrsize(s_text), "!FAILED(result), result = 0x%x", unsigned(result));
    ErrAssert(s_text, path, line);
}
