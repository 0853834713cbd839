// The system's critical section: recursive for the owning thread. Every
// module-level lock is one of these.
#pragma once

#include <mutex>

struct CritSect {
    std::recursive_mutex m_mutex;
};

void CritSectInit(CritSect* cs);
void CritSectDestroy(CritSect* cs);
void CritSectEnter(CritSect* cs);
void CritSectLeave(CritSect* cs);

// Scoped hold of a critical section.
class CCritSectLock {
public:
    explicit CCritSectLock(CritSect* cs) : m_cs(cs) { CritSectEnter(m_cs); }
    ~CCritSectLock() { CritSectLeave(m_cs); }
    CCritSectLock(const CCritSectLock&) = delete;
    CCritSectLock& operator=(const CCritSectLock&) = delete;

private:
    CritSect* m_cs;
};
