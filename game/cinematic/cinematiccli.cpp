#include "game/cinematic/cinematiccli.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlprop.h"

namespace {

void* CinematicCliCreate()
{
    return MEM_NEW(CinematicCliContext);
}

void CinematicCliDestroy(void* value)
{
    CinematicCliContext* context = static_cast<CinematicCliContext*>(value);
    MEM_DELETE(context);
}

struct CCinematicCliRegister
{
    CCinematicCliRegister()
    {
        PropRegisterCreate(PROP_SLOT_CINEMATIC, CinematicCliCreate);
        PropRegisterDestroy(PROP_SLOT_CINEMATIC, CinematicCliDestroy);
    }
} s_cinematicCliRegister;

} // namespace

CinematicCliContext* CinematicCliGetContext()
{
    void* context = PropContextGetSlot(PROP_SLOT_CINEMATIC);
    if (!context) {
        context = CinematicCliCreate();
        PropContextSetSlot(PROP_SLOT_CINEMATIC, context);
    }
    return static_cast<CinematicCliContext*>(context);
}

bool CinematicCliIsRunning()
{
    return CinematicCliGetContext()->running;
}
