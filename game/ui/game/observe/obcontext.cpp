// The observer browser's context: an empty record that lives as long as the
// game view's context (the auto-observe round outlives both).
#include "base/os/win32/exe/errassert.h"
#include "game/ui/game/gmservices.h"

namespace IObserve {

struct CObContext
{
};

CObContext* s_context = nullptr;

} // namespace IObserve

void ObContextCreate()
{
    ASSERT_MSG(!IObserve::s_context, "!s_context");
    IObserve::s_context = new IObserve::CObContext;
}

void ObContextDestroy()
{
    ASSERT_MSG(IObserve::s_context, "s_context");
    delete IObserve::s_context;
    IObserve::s_context = nullptr;
}

void ObContextReset()
{
    ASSERT_MSG(IObserve::s_context, "s_context");
}
