#include "tests/game/agentview/avtest.h"

#include "base/rtl/rtlprop.h"
#include "engine/gr/gr.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avselect.h"

std::vector<AvTestMsg> AvTest::s_msgs;

namespace {

void AvTestObserver(uint32_t msgId, const void* data, unsigned bytes)
{
    AvTestMsg msg{msgId, {}};
    msg.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    AvTest::s_msgs.push_back(std::move(msg));
}

// A character view named by the test: the character client holds no
// record of the tests' agents, and its names need the text module.
class AvTestChar : public AvChar
{
  public:
    AvTestChar(uint32_t agent, uint32_t relation) : AvChar(agent, 0, relation, 0) {}
    void GetUiInfo(AvPlateInfo* plate, AvPlateInfo* second) override
    {
        *plate = {u"Tester", 0, GetRelationColor(true),
                  (GetRelationColor(true) & 0xFFFFFF) | 0xC0000000, 0};
        if (second)
            *second = {};
    }
};

} // namespace

void AvTest::SetUp()
{
    AgentTest::SetUp();
    // The agent tests' context runs no slot creators; the character views
    // draw random numbers and log coded texts, so the random generator and
    // the text module's slot come from a full context.
    PropContext* own = PropContextGet();
    PropContext* full = PropContextCreate(PROP_CREATE_INTERACTIVE);
    for (unsigned slot : {PROP_SLOT_RANDOM, PROP_SLOT_TEXT}) {
        own->m_slots[slot] = full->m_slots[slot];
        full->m_slots[slot] = nullptr;
    }
    PropContextDestroy(full);
    PropContextSet(own);
    s_msgs.clear();
    AvSetUiObserver(AvTestObserver);
}

void AvTest::TearDown()
{
    if (m_started)
        AvShutdown();
    AvSetUiObserver(nullptr);
    AgentTest::TearDown();
}

void AvTest::Start()
{
    AvInit();
    m_started = true;
}

void AvTest::MakeAgent(uint32_t agent, float x, float y)
{
    // Of definition 3, on which no client module acts (the character client
    // takes definition 1, the gadget client makes views for definition 2).
    AgentMsgCreate record = CreateRecord(agent, x, y);
    record.agentDef = 3;
    EXPECT_EQ(Send(record), 1);
}

AvAgent* AvTest::MakeChar(uint32_t agent, float x, float y, uint32_t relation)
{
    MakeAgent(agent, x, y);
    // As AvCreateChar does, with a view of the test's.
    auto* view = new AvTestChar(agent, relation);
    ManagerAddAgent(view);
    AvSelectOnCreate(agent);
    return view;
}

unsigned AvTest::MsgCount(uint32_t id, uint32_t agent)
{
    unsigned n = 0;
    for (const AvTestMsg& msg : s_msgs)
        n += (!id || msg.id == id) && (!agent || msg.Word(0) == agent);
    return n;
}

void AvTest::Camera(float ex, float ey, float ez, float tx, float ty, float tz)
{
    AvSetCamera({ex, ey, ez}, {tx, ty, tz});
}
