/*
 * Thin wrappers over one recursive mutex; each Enter needs a Leave on the same thread.
 */
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/exe/errassert.h"

void CritSectInit(CritSect* cs)
{
    ASSERT(cs);
}

void CritSectDestroy(CritSect* cs)
{
    ASSERT(cs);
}

void CritSectEnter(CritSect* cs)
{
    cs->m_mutex.lock();
}

void CritSectLeave(CritSect* cs)
{
    cs->m_mutex.unlock();
}
