// Shared fixture of character creation's tests: the UI fixture with the
// creation services replaced by a fake clock, recorded requests and fixed
// choice counts, and a frame that records the creation events.
#pragma once

#include "game/ui/game/charcreate/crcontext.h"
#include "game/ui/game/charcreate/crservices.h"
#include "tests/game/ui/uitest.h"

#include <map>
#include <string>
#include <vector>

// Stands in for the outside world of character creation, so a test sets what creation sees and
// reads back what it asks for. CrTestServices hands creation callbacks that read the shared
// CrTestWorld or append to its request list, and the hidden listener frame adds the creation
// events it receives to the same world. CrTestBase resets that world before each test, installs
// the callbacks and then creates the listener; tests read the results through Sent and Events.
struct CrTestRequest
{
    // The last callback of CrTestServices also records kind 'y', with a and b zero and just the
    // name filled in.
    char kind; // 'p' profession, 'c' colour, 'n' creation
    uint32_t a, b;
    std::u16string name;
    uint32_t time;
    // Name and time take no part in equality, so a test that cares about them must compare them
    // itself.
    bool operator==(const CrTestRequest& o) const { return kind == o.kind && a == o.a && b == o.b; }
};

struct CrTestWorld
{
    uint32_t now = 10000;
    uint32_t random = 0;
    unsigned choices = 5;
    std::vector<CrTestRequest> requests;
    std::map<uint32_t, uint32_t> itemSlots; // item → equipment slot
    std::map<unsigned, uint32_t> equipped;  // equipment slot → item
    std::vector<std::pair<uint32_t, uintptr_t>> events;
};

inline CrTestWorld& CrTest()
{
    static CrTestWorld s_world;
    return s_world;
}

inline const CrServices& CrTestServices()
{
    static const CrServices s_services = {
        [] { return CrTest().now; },
        [](uint32_t chapter, uint32_t profession) {
            CrTest().requests.push_back({'p', chapter, profession, {}, CrTest().now});
        },
        [](uint32_t slot, uint32_t color) {
            CrTest().requests.push_back({'c', slot, color, {}, CrTest().now});
        },
        [](const char16_t* name, uint32_t appearance, uint32_t second) {
            CrTest().requests.push_back({'n', appearance, second, name, CrTest().now});
        },
        [](unsigned, unsigned, unsigned) { return CrTest().choices; },
        [] { return CrTest().random++; },
        [](uint32_t item) {
            auto found = CrTest().itemSlots.find(item);
            // An item the test did not map answers slot 9, while an empty slot below answers item
            // 0.
            return found != CrTest().itemSlots.end() ? found->second : 9u;
        },
        [](unsigned slot) {
            auto found = CrTest().equipped.find(slot);
            return found != CrTest().equipped.end() ? found->second : 0u;
        },
        [](const char16_t* name) {
            CrTest().requests.push_back({'y', 0, 0, name, CrTest().now});
        },
    };
    return s_services;
}

inline int32_t CrTestListenerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (hdr->msgId >= CR_EVENT_APPEARANCE && hdr->msgId <= CR_EVENT_STATE) {
        // The payload is kept as a plain number and never followed, so it may be a value or a
        // pointer that has since died.
        CrTest().events.push_back({hdr->msgId, reinterpret_cast<uintptr_t>(msg)});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class CrTestBase : public UiTest
{
  protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Assigning a fresh world drops the requests, events and item maps of the previous test,
        // because the static outlives each fixture.
        CrTest() = CrTestWorld();
        CrSetServices(&CrTestServices());
        m_listener = FrameCreate(0, FRAME_STYLE_HIDDEN, 77, CrTestListenerProc, nullptr, nullptr);
        for (uint32_t id = CR_EVENT_APPEARANCE; id <= CR_EVENT_STATE; ++id)
            FrameRegisterMessage(m_listener, id);
    }

    void TearDown() override
    {
        // The listener goes while the fake services and the UI fixture are still in place.
        FrameDestroy(m_listener);
        CrSetServices(nullptr);
        UiTest::TearDown();
    }

    // The requests of a kind.
    static std::vector<CrTestRequest> Sent(char kind)
    {
        std::vector<CrTestRequest> out;
        for (const CrTestRequest& r : CrTest().requests)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }

    static unsigned Events(uint32_t id)
    {
        unsigned n = 0;
        for (const auto& e : CrTest().events)
            n += e.first == id;
        return n;
    }

    uint32_t m_listener = 0;
};
