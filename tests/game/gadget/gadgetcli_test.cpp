// The gadget client: its receive table against the protocol table written
// out as text, the realm's gadget script played over loopback (views
// created and removed, commands and prop commands in order, the dialogue),
// and the server values it drops.
#include "game/gadget/gadgetcli.h"

#include "base/os/win32/exe/exetime.h"
#include "base/rtl/rtlprop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmsg.h"
#include "engine/event/evtint.h"
#include "game/agentview/avrecord.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/const/programmer/constcolor.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv.h"
#include "tools/realm/realmgame.h"
#include "tools/realm/realmscript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// This is an upper bound for StepUntil, not a delay: a condition that comes true earlier ends the
// wait at once, and just a stuck run takes the full 20 seconds.
const unsigned GADGETCLITEST_WAIT_MS = 20000;

// ---------------------------------------------------------------------------
// The receive table

// "type/count" of a registered field (a text also its element shift).
std::string GadgetclitestField(uint32_t cmd)
{
    // The result has to match the spelling of GadgetclitestWritten exactly, since the two are
    // compared as strings. A dword carries no count, so it is named without one.
    const unsigned type = MSG_FIELD_TYPE_GET(cmd);
    if (type == MSG_FIELD_DWORD)
        return "dword";
    std::string text = std::to_string(type) + "/" + std::to_string(MSG_FIELD_COUNT_GET(cmd));
    if (type == MSG_FIELD_STRING)
        text += "/" + std::to_string(MSG_FIELD_INDEX_GET(cmd));
    return text;
}

// The same of a written field ("uint16 prop id", "text[32] name").
std::string GadgetclitestWritten(std::string field)
{
    // Fields are split at commas, so the second and later ones begin with a space. Stripping it
    // first keeps the cut at the next space from yielding an empty word; what follows the type
    // word is a label and is ignored.
    field.erase(0, field.find_first_not_of(' '));
    field = field.substr(0, field.find(' '));
    if (field == "id")
        return "dword";
    // "uint16 prop id" is cut to "uint16", gives 2 bytes and becomes the integer type number
    // followed by "/2". A result of 0 means the word is no integer, and the text form is tried
    // next.
    const unsigned bytes = field == "uint8" ? 1 : field == "uint16" ? 2 : field == "uint32" ? 4 : 0;
    if (bytes)
        return std::to_string(MSG_FIELD_INT) + "/" + std::to_string(bytes);
    unsigned chars = 0;
    // "text[32] name" becomes the string type number followed by "/32/1". The closing 1 is the
    // element shift of two-byte characters, which GadgetclitestField reads from the index bits of
    // the command.
    if (std::sscanf(field.c_str(), "text[%u]", &chars) == 1)
        return std::to_string(MSG_FIELD_STRING) + "/" + std::to_string(chars) + "/1";
    // A registered field is spelled "dword" or starts with a number, so this text cannot equal
    // one. A misspelt type in the table therefore shows up as a mismatch that quotes the word.
    return "unknown " + field;
}

TEST(GadgetMsgFields, EveryRowMatchesTheProtocolTable)
{
    std::ifstream in(std::string(TL_GADGET_TEST_DATA) + "/gadgetmsgfields.txt");
    ASSERT_TRUE(in);
    std::vector<unsigned> written;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // Parsing in base 16 stops at the first character that is no hex digit, so the rest of the
        // line may follow the id directly. A line that starts with no number makes stoul throw,
        // which fails the test.
        const unsigned id = unsigned(std::stoul(line, nullptr, 16));
        written.push_back(id);
        // The first command of a row is its message id. The pointer stays null if no row has the
        // id, and the assertion below ends the test before the row is read.
        const MsgRecvRow* row = nullptr;
        for (const MsgRecvRow& r : GADGET_RECV_ROWS)
            if (r.cmds[0] == id)
                row = &r;
        ASSERT_TRUE(row) << line;
        std::vector<std::string> expected, registered;
        // The fields are what follows the colon. With nothing after it the stream is empty and the
        // loop adds no field, which is right for a message that is just an id.
        std::stringstream fields(line.substr(line.find(':') + 1));
        for (std::string field; std::getline(fields, field, ',');)
            expected.push_back(GadgetclitestWritten(field));
        // Starts at 1 because command 0 is the id that was matched above and is not among the
        // written fields.
        for (unsigned f = 1; f < row->count; ++f)
            registered.push_back(GadgetclitestField(row->cmds[f]));
        EXPECT_EQ(registered, expected) << line;
    }
    // The loop looks rows up by written line, so it cannot notice a registered row that has no
    // line in the text. Comparing the two counts does.
    EXPECT_EQ(written.size(), GADGET_RECV_ROW_COUNT);
}

// ---------------------------------------------------------------------------
// What reaches the map and the UI

std::vector<std::string> s_gadgetclitestMapCalls;

// Declared apart from its body because the compiler does not accept the attribute in this place on
// a definition. It has the arguments checked against the format: parameter 1 is the format, the
// values start at 2.
void GadgetclitestMap(const char* format, ...) __attribute__((format(printf, 1, 2)));
void GadgetclitestMap(const char* format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    // Text past 159 characters is cut, not written beyond the buffer. The line is then copied into
    // the list, so the local array may go out of scope.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_gadgetclitestMapCalls.push_back(line);
}

std::string GadgetclitestColour(const float* colour)
{
    // Expected colours go through this same function, so the tests compare five components at two
    // decimals and are not upset by the last bits of a float.
    char line[96];
    std::snprintf(line, sizeof(line), "%.2f %.2f %.2f %.2f %.2f", colour[0], colour[1], colour[2],
                  colour[3], colour[4]);
    return line;
}

// The entries are matched to the members of GadgetCliMapOps by position, so their order here must
// follow the struct. They capture nothing, which lets them convert to plain function pointers, and
// for that reason they record into a global list.
const GadgetCliMapOps GADGETCLITEST_MAP = {
    [](uint32_t prop, uint32_t key, uint32_t mode) {
        GadgetclitestMap("play %u 0x%x %u", prop, key, mode);
    },
    [](uint32_t prop, const float colour[5]) {
        GadgetclitestMap("colour %u %s", prop, GadgetclitestColour(colour).c_str());
    },
    [](uint32_t prop, uint32_t blit) { GadgetclitestMap("clear %u %u", prop, blit); },
    [](uint32_t prop, uint32_t token, void (*callback)(HGrTexture, uint32_t, bool)) {
        // A function address differs from build to build and cannot stand in an expected list, so
        // the callback is reduced to a word: the team texture callback, some other one, or null.
        GadgetclitestMap("texture %u 0x%x %s", prop, token,
                         callback == GadgetCliTeamTexture ? "team"
                         : callback                       ? "other"
                                                          : "none");
    },
    [](uint32_t prop, unsigned blocker, bool enabled) {
        GadgetclitestMap("path %u %u %d", prop, blocker, int(enabled));
    },
    [](uint32_t prop, uint32_t state) { GadgetclitestMap("sight %u %u", prop, state); },
};

// A copy of one UI message that can be compared as a whole. hasText keeps a null text apart from
// an empty one, which the string alone could not do.
struct CGadgetclitestUi
{
    uint32_t id;
    uint32_t zero, value;
    bool hasText;
    std::u16string text;
    bool operator==(const CGadgetclitestUi&) const = default;
};
std::vector<CGadgetclitestUi> s_gadgetclitestUi;

void GadgetclitestOnUi(uint32_t msgId, const void* data, unsigned bytes)
{
    // The size is checked before the copy so that memcpy cannot read past a shorter record. A
    // failed assertion leaves this function and the message is not recorded.
    ASSERT_EQ(bytes, sizeof(GadgetCliTextUi));
    GadgetCliTextUi ui;
    std::memcpy(&ui, data, sizeof(ui));
    // The text is copied into an owned string, so the recorded message does not depend on how long
    // the sender keeps its buffer. Null is recorded as hasText false with an empty string.
    s_gadgetclitestUi.push_back(
        {msgId, ui.zero, ui.value, ui.text != nullptr, ui.text ? ui.text : u""});
}

// The gadget view calls recorded so far.
std::vector<std::string> GadgetclitestViewCalls()
{
    // The recorder also holds calls that are not about gadgets. They are left out by name and the
    // rest keep their order, so the tests can compare whole lists. The result is a copy, made anew
    // on each call.
    std::vector<std::string> calls;
    for (const std::string& call : AvRecordGet())
        if (call.find("Gadget") != std::string::npos)
            calls.push_back(call);
    return calls;
}

void GadgetclitestStartRecording()
{
    // The lists are emptied before the hooks go in, so a test starts with nothing recorded by an
    // earlier one.
    AvRecordReset();
    AvRecordClear();
    s_gadgetclitestMapCalls.clear();
    s_gadgetclitestUi.clear();
    GadgetCliSetMapOps(&GADGETCLITEST_MAP);
    GadgetCliSetUiObserver(GadgetclitestOnUi);
}

void GadgetclitestStopRecording()
{
    // Puts null in place of the test's map table and observer. The recorded lists are left as they
    // are until the next start.
    GadgetCliSetMapOps(nullptr);
    GadgetCliSetUiObserver(nullptr);
}

// ---------------------------------------------------------------------------
// The realm's script over loopback

void GadgetclitestOnStart(const EventHdr*, const void*) {}

// Runs the client against a realm server in an event context of its own. Incoming messages are
// handled while the context is stepped, so a test waits through StepUntil and does not simply
// sleep.
class GadgetCliRealmTest : public testing::Test
{
  protected:
    // The game channel's tables for the suite, taken out after it so that a
    // later suite in the binary can register them again.
    static void SetUpTestSuite() { GcGameChannelRegister(); }
    static void TearDownTestSuite() { GcGameChannelUnregister(); }
    void SetUp() override
    {
        m_context = EventContextInit(EVENT_CONTEXT_INTERACTIVE, GadgetclitestOnStart, 0, nullptr,
                                     nullptr, nullptr);
        // The prop context belongs to the event context just made, so this has to follow
        // EventContextInit. TearDown sets it back to null after the context has run out.
        PropContextSet(m_context->m_property);
        EventContextStep(m_context, ExeTimeGetMs());
        GcSrvInit();
        GcGameSetAgentConnectionProc(AgentSetConnection);
        AgentSetWorldRect(-4000, -4000, 4000, 4000);
        GadgetclitestStartRecording();
    }

    void TearDown() override
    {
        // The hooks come out first, so map and UI calls made while agents are cleared and the game
        // is left do not reach the lists.
        GadgetclitestStopRecording();
        AgentClearAll(true);
        GcGameLeave();
        GcConnCloseKind(GC_CONN_KIND_GAME);
        // Closing is finished by stepping, so the shutdown calls wait until there is neither a
        // game connection nor a pending connect. The result is not checked: running out of time
        // here does not fail the test.
        StepUntil([] { return !GcApiGetGameConnection() && !GcGameIsConnectPending(); });
        GcConnShutdown();
        GcSrvShutdown();
        GcConnWaitIdle();
        GcGameSetAgentConnectionProc(nullptr);
        EventContextPostQuit();
        // After the quit is posted the context is stepped until it reports that it has ended. The
        // current prop context is reset after that, as steps may still need it.
        while (EventContextStep(m_context, ExeTimeGetMs())) {
        }
        PropContextSet(nullptr);
    }

    // The condition is tested before the first step, so one that already holds returns true
    // without running anything. False means the time ran out. The steady clock keeps the limit
    // independent of changes to the system time, and the short sleep keeps the loop from occupying
    // a core.
    bool StepUntil(const std::function<bool()>& done)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(GADGETCLITEST_WAIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EventContextStep(m_context, ExeTimeGetMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    EventContext* m_context = nullptr;
};

} // namespace

TEST_F(GadgetCliRealmTest, TheRealmsGadgetScriptDrivesViewsPropsAndDialogue)
{
    RealmGameOptions options;
    std::string error;
    ASSERT_TRUE(RealmScriptLoad(std::string(TL_REALM_SCRIPTS) + "/gadget-demo.txt", &options.script,
                                &error))
        << error;
    // The server is given the options after the script was loaded into them, and its port is read
    // after Start for both the connection layer and the address.
    CRealmGameServer server(options);
    ASSERT_TRUE(server.Start());
    GcConnInit(server.Port());
    ExeAddr address;
    ExeAddrSet(&address, 0x7F000001, server.Port());
    uint8_t handOff[GC_GAME_CONNECT_BYTES] = {};
    GcGameConnect(0x99, &address, sizeof(handOff), handOff);
    // The script ends with the removal of both agents.
    ASSERT_TRUE(StepUntil([] {
        return !GadgetclitestViewCalls().empty() &&
               GadgetclitestViewCalls().back() == "AvRemoveGadget 10" && !AgentIsValid(11);
    }));

    // The gate gets a view, the lever of the hidden kind none (only its
    // change of bit 0x20 is reported); the unknown team is dropped, and the
    // launch clears the open bit: the last flags change only bit 0x20 back.
    const std::vector<std::string> views = {"AvCreateGadget 10 0",
                                            "AvGadgetActivate 10 33",
                                            "AvGadgetSetUnselectable 10 1",
                                            "AvGadgetSetUnselectable 11 1",
                                            "AvGadgetLaunch 10 0",
                                            "AvGadgetSetTeamColour 10 3",
                                            "AvGadgetSetFromGameEntity 10 273",
                                            "AvGadgetSetIdle 10 0",
                                            "AvGadgetSetUnselectable 10 0",
                                            "AvRemoveGadget 10"};
    // Whole lists are compared, so an extra, missing or reordered call fails too. Values are
    // recorded in decimal: the 33 of the activation is 0x21, the open bit 0x1 together with bit
    // 0x20.
    EXPECT_EQ(GadgetclitestViewCalls(), views);

    // Blockers lowest bit first; the bad animation and colour are dropped.
    const std::vector<std::string> map = {"play 7 0x35e6ae29 7",
                                          "colour 7 " +
                                              GadgetclitestColour(ConstColorTeamGetAdjust(2)),
                                          "clear 7 1",
                                          "clear 7 2",
                                          "texture 7 0x111 team",
                                          "texture 7 0x0 none",
                                          "path 7 0 1",
                                          "sight 7 2",
                                          "path 7 2 0",
                                          "sight 7 1"};
    // Each path call is followed by a sight call for the same prop: enabling a blocker goes with
    // state 2, disabling one with state 1. The colour is computed from the team table, so editing
    // that table does not break this list.
    EXPECT_EQ(s_gadgetclitestMapCalls, map);

    const std::vector<CGadgetclitestUi> ui = {
        {GADGET_CLI_UI_DIALOG, 0, 10, true, u"\u0108\u0107Halt! Who goes there?\u0001"},
        {GADGET_CLI_UI_DIALOG, 0, 10, false, u""}};
    // The second message carries a null text, which hasText false records; an empty string would
    // have given true.
    EXPECT_EQ(s_gadgetclitestUi, ui);

    // The kinds: the one past the limit was dropped, the empty name kept the
    // earlier one, kind 2 is hidden.
    ASSERT_EQ(GadgetCliGetContext()->records.size(), 3u);
    EXPECT_EQ(GadgetCliGetRecord(0)->name, u"Gate");
    EXPECT_EQ(GadgetCliGetRecord(0)->modelFileId, 0x20103u);
    EXPECT_EQ(GadgetCliGetRecord(0)->scale, 120u);
    EXPECT_EQ(GadgetCliGetRecord(1)->hidden, 3u);
    EXPECT_EQ(GadgetCliGetRecord(2)->hidden, 1u);
}

// ---------------------------------------------------------------------------
// Messages handed to the receive rows

namespace {

// Feeds messages straight to the receive rows, with no server and no connection. Agents and the
// gadget context are global, so they are emptied both before and after each test.
class GadgetCliTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        AgentClearAll(true);
        GadgetCliContext* context = GadgetCliGetContext();
        context->records.clear();
        context->dialog.clear();
        AgentSetWorldRect(-4000, -4000, 4000, 4000);
        // Recording starts after the old agents were cleared, so whatever their removal calls is
        // not taken for the work of the test.
        GadgetclitestStartRecording();
    }
    void TearDown() override
    {
        GadgetclitestStopRecording();
        AgentClearAll(true);
        GadgetCliGetContext()->records.clear();
    }

    // Plays script lines into the gadget, mission and agent rows.
    static void Send(const std::string& lines)
    {
        std::vector<RealmStep> steps;
        std::string error;
        ASSERT_TRUE(RealmScriptParse(lines, &steps, &error)) << error;
        for (const RealmStep& step : steps) {
            uint32_t id;
            // The first four bytes of a step are its message id. They are copied out because the
            // byte buffer promises no alignment for a 32-bit read.
            std::memcpy(&id, step.bytes.data(), 4);
            std::vector<uint8_t> record(step.bytes.begin(), step.bytes.end());
            // Script lines can be shorter than the record a row reads. Zeros fill the buffer up to
            // 4096 bytes so that such a read stays inside it, and a longer record is not cut.
            record.resize(std::max<size_t>(record.size(), 4096));
            const MsgRecvRow* row = nullptr;
            for (const MsgRecvRow& r : AGENT_RECV_ROWS)
                if (r.cmds[0] == id)
                    row = &r;
            for (const CharMsgModuleTables& module : CHAR_MSG_MODULE_TABLES)
                for (unsigned i = 0; i < module.recvCount; ++i)
                    if (module.recvRows[i].cmds[0] == id)
                        row = &module.recvRows[i];
            ASSERT_TRUE(row) << "no row of " << id;
            // The result must be 1 for dropped messages as well, since the tests send those
            // through here too. A test sees a drop by what is missing from the recorded lists.
            EXPECT_EQ(row->dispatch(record.data(), nullptr), 1);
        }
    }

    // A gadget agent of a kind.
    static void Create(uint32_t agent, uint32_t kind)
    {
        // Just the agent and its kind vary. The other fields are fixed values that complete the
        // record, so the tests can ignore them.
        Send("send 32 " + std::to_string(agent) + " " + std::to_string(kind) +
             " 2 1 0.0 0.0 0 1.0 0.0 1 200.0 1.0 20.0 0 20.0 0 0 1000 0 0.0 0.0 inf inf 0 0 "
             "inf inf 0");
    }
};

} // namespace

TEST_F(GadgetCliTest, KindsNamesAndAgentsOfUndefinedKinds)
{
    // Kinds are stored at their own number: defining 4095 first grows the list to 4096 records,
    // and kind 1 then fills a slot that already exists. Kind 4096 is thus the first one outside.
    Send("send 0x106 4095 0x20100 0 100 \"Last\"\n"
         "send 0x106 1 0x20101 0x2 100 \"Door\"");
    EXPECT_EQ(GadgetCliGetContext()->records.size(), 4096u);
    EXPECT_EQ(GadgetCliGetRecord(4095)->name, u"Last");
    Create(20, 1);
    Create(21, 1);
    Create(22, 4096); // past the kinds: refused
    EXPECT_FALSE(AgentIsValid(22));
    Send("send 0x112 20 \"Front door\"\nsend 0x112 20 \"\"");
    // The empty name sent second did not replace "Front door". Agent 21 was given no name and
    // shows that of its kind, while the unknown agent 99 yields an empty text.
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(20)), u"Front door");
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(21)), u"Door");
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(99)), u"");
    EXPECT_EQ(GadgetclitestViewCalls(),
              (std::vector<std::string>{"AvCreateGadget 20 1", "AvCreateGadget 21 1"}));
}

TEST_F(GadgetCliTest, AHiddenKindsGadgetKeepsItsFlagsWithoutAView)
{
    // Kind 1 of the test above has the same 0x2 and still gets a view, so it is message 0x107 that
    // makes the difference here.
    Send("send 0x106 3 0x20100 0x2 100 \"Chest\"\nsend 0x107 3");
    Create(30, 3);
    Send("send 0x114 30 0x21\nsend 0x10c 30\nsend 0x111 30 2");
    ASSERT_TRUE(GadgetCliAgentGetGadget(30));
    EXPECT_EQ(GadgetCliAgentGetGadget(30)->flags, 0x21u); // the launch keeps them
    Send("send 0x114 30 0x20");
    EXPECT_EQ(GadgetCliAgentGetGadget(30)->flags, 0x20u);
    EXPECT_FALSE(GadgetCliAgentGetGadget(30)->hasView);
    // Flags go 0x21, 0x20, 0x1. Bit 0x20 is set by the first and cleared by the last, which gives
    // the two reports expected below; the middle step changes just bit 0x1 and reports nothing.
    Send("send 0x114 30 0x1");
    Send("send 33 30");
    // Nothing is opened or closed, but each change of bit 0x20 is reported.
    EXPECT_EQ(GadgetclitestViewCalls(),
              (std::vector<std::string>{"AvGadgetSetUnselectable 30 1",
                                        "AvGadgetSetUnselectable 30 0"}));
}

TEST_F(GadgetCliTest, PropCommandsAndTheirDroppedValues)
{
    Send("send 0x10d 4 0 0x2\n"   // animation 0: key 0 with the mode
         "send 0x10d 4 15 0x0\n"  // the last key
         "send 0x10d 4 200 0x1\n" // dropped
         "send 0x10e 4 7\n"       // the last team colour
         "send 0x10e 4 8\n"       // dropped
         "send 0x110 4 0xffffffff 0x80000001");
    // In the last message 0x80000001 selects blockers 0 and 31, and 0xffffffff gives the state of
    // each, here enabled. Were the first value the selection, 32 pairs of calls would appear
    // instead of two.
    const std::vector<std::string> map = {"play 4 0x0 4",
                                          "play 4 0x3036b0ec 0",
                                          "colour 4 " +
                                              GadgetclitestColour(ConstColorTeamGetAdjust(7)),
                                          "path 4 0 1",
                                          "sight 4 2",
                                          "path 4 31 1",
                                          "sight 4 2"};
    EXPECT_EQ(s_gadgetclitestMapCalls, map);
}

TEST_F(GadgetCliTest, DialogueTextIsCollectedUpToItsCap)
{
    // Two parts of 121 units make one text of 242.
    const std::u16string first = u"\u0108\u0107" + std::u16string(119, u'a');
    const std::u16string second = std::u16string(120, u'b') + u"\u0001";
    // Appending sends nothing by itself. The single send joins both parts, so one UI message is
    // expected and not two.
    GadgetCliDialogAppend(first.c_str());
    GadgetCliDialogAppend(second.c_str());
    GadgetCliDialogSend(5);
    ASSERT_EQ(s_gadgetclitestUi.size(), 1u);
    EXPECT_EQ(s_gadgetclitestUi[0].text, first + second);
    EXPECT_EQ(s_gadgetclitestUi[0].text.size(), 242u);

    // A part that would pass the cap is dropped; what was collected stays.
    const std::u16string part(121, u'c');
    // One part more than fits is appended. The division rounds down: a limit of 1000, for example,
    // would take 8 parts or 968 units and drop the ninth. The exact size below also shows that the
    // earlier send had emptied the buffer.
    for (unsigned i = 0; i < GADGET_CLI_DIALOG_LIMIT / 121 + 1; ++i)
        GadgetCliDialogAppend(part.c_str());
    EXPECT_EQ(GadgetCliGetContext()->dialog.size(), (GADGET_CLI_DIALOG_LIMIT / 121) * 121);
    // Not a coded text: dropped, and the buffer is empty again.
    GadgetCliDialogSend(6);
    EXPECT_EQ(s_gadgetclitestUi.size(), 1u);
    EXPECT_TRUE(GadgetCliGetContext()->dialog.empty());
}
