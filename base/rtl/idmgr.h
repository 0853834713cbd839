// Id managers: objects named by small integer ids. {m_refArray: object
// pointers indexed by id; a stack of released ids}. Id 0 is reserved (a null
// entry made with the manager), so the first id handed out is 1, and a
// released id is handed out again before new ones, most recently released
// first.
#pragma once

#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"

template <class T>
class TIdManager
{
  public:
    TIdManager() { m_refArray.Push(nullptr); }
    TIdManager(const TIdManager&) = delete;
    TIdManager& operator=(const TIdManager&) = delete;

    // Stores `object` under a free id and returns the id.
    unsigned Add(T* object)
    {
        ASSERT_MSG(object, "object");
        if (m_freeIds.Count()) {
            unsigned index = m_freeIds.Pop();
            m_refArray[index] = object;
            return index;
        }
        return m_refArray.Push(object);
    }

    // The object of a live id; null for id 0.
    T* Get(unsigned index) const
    {
        ASSERT_MSG(index < m_refArray.Count(), "index < m_refArray.Count()");
        ASSERT_MSG(!index || m_refArray[index], "!index || m_refArray[index]");
        return m_refArray[index];
    }

    // Frees a live id for reuse.
    void Release(unsigned index)
    {
        ASSERT_MSG(index < m_refArray.Count(), "index < m_refArray.Count()");
        ASSERT_MSG(m_refArray[index], "m_refArray[index]");
        m_refArray[index] = nullptr;
        m_freeIds.Push(index);
    }

    // True when `index` names a live id.
    bool Validate(unsigned index) const { return index < m_refArray.Count() && m_refArray[index]; }

    // One past the largest id handed out so far.
    unsigned Limit() const { return m_refArray.Count(); }

  private:
    TArray<T*> m_refArray;
    TArray<unsigned> m_freeIds;
};

// The variant that takes its own critical section around each operation.
template <class T>
class TIdManagerLocked
{
  public:
    TIdManagerLocked() { CritSectInit(&m_critSect); }
    ~TIdManagerLocked() { CritSectDestroy(&m_critSect); }
    TIdManagerLocked(const TIdManagerLocked&) = delete;
    TIdManagerLocked& operator=(const TIdManagerLocked&) = delete;

    unsigned Add(T* object)
    {
        CCritSectLock lock(&m_critSect);
        return m_ids.Add(object);
    }
    T* Get(unsigned index)
    {
        CCritSectLock lock(&m_critSect);
        return m_ids.Get(index);
    }
    void Release(unsigned index)
    {
        CCritSectLock lock(&m_critSect);
        m_ids.Release(index);
    }
    bool Validate(unsigned index)
    {
        CCritSectLock lock(&m_critSect);
        return m_ids.Validate(index);
    }
    unsigned Limit()
    {
        CCritSectLock lock(&m_critSect);
        return m_ids.Limit();
    }

  private:
    CritSect m_critSect;
    TIdManager<T> m_ids;
};
