/*
 * Drives a scripted input method and checks the messages the game would receive for compositions,
 * candidate lists, reading strings and language state. The ImeScript calls and pushed SDL events
 * play the user's part; Read then pumps the window messages, empties the input queue and copies
 * out the attached records, which OfKind filters and Decode unpacks. The fixture shares one window
 * between its tests and drains the queue on both sides of a test, so leftover messages do not
 * disturb the counts.
 */
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/ime/ime.h"
#include "base/os/win32/osgamewnd.h"
#include "platform/ime/imelayer.h"
#include "tests/support/sdl/sdlevents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An unpacked composition record. In the raw bytes the header comes first, the text starts at
// offset 32 and includes its final 0, and the runs follow directly. Runs are triples of start, end
// and attribute, with positions counted in the whole edit text and the end exclusive.
struct Composition
{
    ImeCompositionHdr hdr;
    std::u16string text; // without the final 0
    std::vector<int32_t> runs;
};

class ImeTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { SdlTestUseDummyDriver(); }

    void SetUp() override
    {
        // The window is static and outlives a test, so it is made again only if it no longer
        // exists.
        if (!OsWndExists(s_window))
            s_window = OsGameWindowCreate("ime test", 320, 200, 0);
        ASSERT_NE(s_window, 0u) << SDL_GetError();
        ImeEnable(s_window);
        ImeScriptSetLayout(IME_LAYER_LANG_JAPANESE | (IME_LAYER_LANG_JAPANESE << 16));
        ImeScriptSetOpen(true, IME_LAYER_CMODE_NATIVE);
        Read();
    }
    // Candidates and composition are closed before the last Read, so that the messages this causes
    // are drained and their records freed too.
    void TearDown() override
    {
        ImeScriptCloseCandidates();
        ImeScriptCancel();
        Read();
    }

    // Every record, with its attached record copied out and freed.
    struct Got
    {
        OsMsg msg;
        std::vector<uint8_t> data;
    };
    // Pumps until nothing is left and only then empties the queue, so the result holds what the
    // preceding script calls caused, in order. The receiver owns the attached record: its bytes
    // are copied by their heap size before it is freed.
    static std::vector<Got> Read()
    {
        int quit = 0;
        while (OsInputPumpMessages(&quit)) {
        }
        std::vector<Got> out;
        OsMsg msg = {};
        while (OsInputGetNextMsg(&msg)) {
            Got g{msg, {}};
            if (msg.data) {
                const size_t bytes = MemSize(msg.data);
                g.data.assign(static_cast<uint8_t*>(msg.data),
                              static_cast<uint8_t*>(msg.data) + bytes);
                MEM_FREE(msg.data);
                g.msg.data = nullptr;
            }
            out.push_back(g);
            // Drops the pointer just freed, so that it cannot be taken for the data of the next
            // message.
            msg = OsMsg{};
        }
        return out;
    }

    // Needs a complete composition record: the header is copied before the size is checked. The
    // size must be exactly 32 plus the text and run bytes, so stray padding fails the test as
    // well.
    static Composition Decode(const std::vector<uint8_t>& data)
    {
        Composition c;
        std::memcpy(&c.hdr, data.data(), sizeof(c.hdr));
        EXPECT_EQ(data.size(), 32u + c.hdr.textBytes + c.hdr.runBytes);
        c.text.assign(reinterpret_cast<const char16_t*>(data.data() + 32), c.hdr.textBytes / 2);
        EXPECT_EQ(c.text.back(), 0);
        c.text.pop_back();
        c.runs.resize(c.hdr.runBytes / 4);
        // Copied bytewise because the runs may be unaligned: six characters and the final 0 take
        // 14 bytes, which puts the runs at offset 46, not a multiple of 4.
        if (c.hdr.runBytes)
            std::memcpy(c.runs.data(), data.data() + 32 + c.hdr.textBytes, c.hdr.runBytes);
        return c;
    }

    static std::vector<Got> OfKind(const std::vector<Got>& all, int32_t kind)
    {
        std::vector<Got> out;
        for (const Got& g : all) {
            if (g.msg.kind == kind)
                out.push_back(g);
        }
        return out;
    }

    static OsWndId s_window;
};

OsWndId ImeTest::s_window;

} // namespace

TEST_F(ImeTest, CompositionIsAppliedToTheEditTextAndTheResultReplacesIt)
{
    OsInputImeSetText(u" abc", 4);
    OsInputImeSetCaret(2, 2, 2);
    const uint8_t attrs[] = {IME_ATTR_TARGET_CONVERTED, IME_ATTR_INPUT};
    // Clause boundaries, one more than there are clauses: 0 to 1 and 1 to 2. Shifted by the
    // insertion point 2, they become the expected runs 2 to 3 and 3 to 4.
    const uint32_t clauses[] = {0, 1, 2};
    ImeScriptCompose(u"\u304b\u306a", 1, attrs, clauses, 3);
    std::vector<Got> got = OfKind(Read(), OS_MSG_IME_COMPOSITION);
    ASSERT_EQ(got.size(), 1u);
    Composition c = Decode(got[0].data);
    EXPECT_EQ(c.text, u" a\u304b\u306abc");
    // The two characters go in at position 2, so they cover 2 to 4, and the script's cursor 1 puts
    // the caret at 2 + 1 = 3.
    EXPECT_EQ(c.hdr.selStart, 2);
    EXPECT_EQ(c.hdr.selEnd, 4);
    EXPECT_EQ(c.hdr.caret, 3);
    EXPECT_EQ(c.hdr.composing, 1);
    EXPECT_EQ(c.hdr.blockCaret, 0);
    EXPECT_EQ(c.runs,
              (std::vector<int32_t>{2, 3, IME_ATTR_TARGET_CONVERTED, 3, 4, IME_ATTR_INPUT}));

    // The result takes the composition's place; the caret stays.
    ImeScriptCommit(u"\u4eee");
    got = OfKind(Read(), OS_MSG_IME_COMPOSITION);
    ASSERT_EQ(got.size(), 2u); // the result, then the end
    c = Decode(got[0].data);
    EXPECT_EQ(c.text, u" a\u4eeebc");
    EXPECT_EQ(c.hdr.selStart, 3);
    EXPECT_EQ(c.hdr.selEnd, 3);
    EXPECT_EQ(c.hdr.composing, 0);
    EXPECT_EQ(c.hdr.caret, 3);
    c = Decode(got[1].data);
    EXPECT_EQ(c.hdr.composing, 0);
    EXPECT_EQ(c.hdr.runCount, 0);
}

TEST_F(ImeTest, SdlTextEditingBecomesACompositionOnlyWhileEnabled)
{
    OsInputImeSetText(u"", 0);
    OsInputImeSetCaret(0, 0, 0);
    SdlPushEditing(s_window, "\xe3\x81\x8b", 1, 0);
    SdlPushText(s_window, "\xe9\xa6\x99"); // committed while composing
    SdlPushText(s_window, "z");            // plain typing afterwards
    std::vector<Got> got = Read();
    // The editing event gives the first record; the committed text gives two more, the result and
    // the end. The later "z" finds no composition open and arrives as an ordinary character.
    ASSERT_EQ(OfKind(got, OS_MSG_IME_COMPOSITION).size(), 3u);
    EXPECT_EQ(Decode(OfKind(got, OS_MSG_IME_COMPOSITION)[1].data).text, u"\u9999");
    ASSERT_EQ(OfKind(got, OS_MSG_CHAR).size(), 1u);
    EXPECT_EQ(OfKind(got, OS_MSG_CHAR)[0].msg.value, 'z');

    // A composition longer than the fixed event holds.
    const std::string longText(40, 'k');
    SDL_Event ext;
    SDL_zero(ext);
    ext.type = SDL_TEXTEDITING_EXT;
    ext.editExt.windowID = s_window;
    // SDL leaves it to the receiver of this event to free the text with SDL_free, so the text must
    // come from SDL's allocator.
    ext.editExt.text = SDL_strdup(longText.c_str());
    ext.editExt.start = 40;
    SDL_PushEvent(&ext);
    got = OfKind(Read(), OS_MSG_IME_COMPOSITION);
    ASSERT_EQ(got.size(), 1u);
    // The character committed earlier is now part of the edit text, so it stands before the 40 new
    // ones.
    EXPECT_EQ(Decode(got[0].data).text, u"\u9999" + std::u16string(40, u'k'));
    ImeCancelComposition(s_window);
    Read();

    ImeDisable(s_window);
    SdlPushEditing(s_window, "\xe3\x81\x8b", 1, 0);
    SdlPushText(s_window, "y");
    got = Read();
    EXPECT_TRUE(OfKind(got, OS_MSG_IME_COMPOSITION).empty());
    ASSERT_EQ(OfKind(got, OS_MSG_CHAR).size(), 1u);
    ImeEnable(s_window);
}

TEST_F(ImeTest, StateReportsLanguageAndOpenness)
{
    struct Case
    {
        uint32_t layout;
        bool open;
        uint32_t mode;
        int32_t value, language;
    } cases[] = {
        {0x04110411, true, 0, 1, IME_LANG_JPN},
        {0x04120412, true, 0, 0, IME_LANG_KOR}, // open but not native: closed
        {0x04120412, true, IME_LAYER_CMODE_NATIVE, 1, IME_LANG_KOR},
        {0xe0030404, true, IME_LAYER_CMODE_NATIVE, 1 + (3 << 16), IME_LANG_CHT},
        {0x00200404, true, IME_LAYER_CMODE_NATIVE, 1 + (11 << 16), IME_LANG_CHT},
        {0x04090409, false, 0, 0, IME_LANG_NONE},
    };
    for (const Case& c : cases) {
        ImeScriptSetOpen(c.open, c.mode);
        ImeScriptSetLayout(c.layout);
        std::vector<Got> got = OfKind(Read(), OS_MSG_IME_STATE);
        // Opening and layout are set separately and each sends a state message. The second one is
        // checked because it reflects both; the first still belongs to the previous layout.
        ASSERT_EQ(got.size(), 2u) << std::hex << c.layout;
        EXPECT_EQ(got[1].msg.x, 0);
        // The low 16 bits tell whether the input method is open, and for traditional Chinese a
        // number sits above them: 1 + (3 << 16) is 0x30001.
        EXPECT_EQ(got[1].msg.value, c.value) << std::hex << c.layout;
        EXPECT_EQ(got[1].msg.flag, c.language);
        EXPECT_EQ(ImeGetLanguage(), c.language);
    }
}

TEST_F(ImeTest, ConversionStateCarriesTheChineseInputMethodNumber)
{
    const struct
    {
        uint32_t layout, mode, state;
    } cases[] = {
        {0xe0030404, IME_LAYER_CMODE_NATIVE, 1 + (3 << 16)}, // traditional, method 3
        {0xe00e0804, IME_LAYER_CMODE_NATIVE, 1 + (6 << 16)}, // simplified, method 14 shown as 6
        {0xe0020804, 0, 2 << 16},                            // simplified, not native
        {0x04110411, IME_LAYER_CMODE_NATIVE, 1},             // Japanese: the mode alone
        {0x04090409, 0, 0},
    };
    for (const auto& c : cases) {
        ImeScriptSetOpen(true, c.mode);
        ImeScriptSetLayout(c.layout);
        Read();
        // The number above bit 16 does not depend on the mode: with mode 0 the state is 2 << 16,
        // while the low part is 0.
        EXPECT_EQ(ImeGetConversionState(), c.state) << std::hex << c.layout;
    }
}

TEST_F(ImeTest, CandidatePagesFollowTheLanguage)
{
    struct Case
    {
        uint32_t layout;
        std::vector<std::u16string> candidates;
        unsigned selection, pageStart, pageSize;
        int32_t expStart, expSize, expSelected;
        std::vector<std::u16string> expStrings;
    } cases[] = {
        // Simplified Chinese: pages of at most 9 characters together.
        {0x08040804, {u"abc", u"defg", u"hijk"}, 0, 0, 10, 0, 2, 0, {u"abc", u"defg"}},
        {0x08040804, {u"abc", u"defg", u"hijk"}, 2, 0, 10, 2, 1, 2, {u"hijk"}},
        // Japanese: the page of the selection; a candidate ends at a blank.
        {0x04110411,
         {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"ab c", u"13"},
         12,
         0,
         9,
         9,
         9,
         12,
         {u"9", u"10", u"11", u"ab", u"13"}},
        // Korean: no selection is shown.
        {0x04120412, {u"x", u"y"}, 1, 0, 12, 0, 10, -1, {u"x", u"y"}},
    };
    // In the Chinese rows "abc" and "defg" make 7 characters and "hijk" would make 11, over the
    // limit of 9, so it starts a page of its own at index 2. In the Japanese row selection 12 with
    // pages of 9 gives the page starting at 9, which keeps its size of 9 though just 5 candidates
    // remain.
    for (const Case& c : cases) {
        ImeScriptSetLayout(c.layout);
        Read();
        std::vector<const char16_t*> strings;
        for (const std::u16string& s : c.candidates)
            strings.push_back(s.c_str());
        ImeScriptShowCandidates(strings.data(), unsigned(strings.size()), c.selection, c.pageStart,
                                c.pageSize);
        std::vector<Got> got = OfKind(Read(), OS_MSG_IME_CAND_SHOW);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].data.size(), IME_CANDIDATE_RECORD_BYTES);
        ImeCandidateHdr hdr;
        std::memcpy(&hdr, got[0].data.data(), sizeof(hdr));
        EXPECT_EQ(hdr.total, int32_t(c.candidates.size()));
        EXPECT_EQ(hdr.pageStart, c.expStart);
        EXPECT_EQ(hdr.pageSize, c.expSize);
        EXPECT_EQ(hdr.selected, c.expSelected);
        // Stops the test on a wrong count, because the loop below walks the packed strings by
        // their expected lengths.
        ASSERT_EQ(hdr.stringCount, int32_t(c.expStrings.size()));
        const char16_t* p = reinterpret_cast<const char16_t*>(got[0].data.data() + 32);
        int32_t bytes = 0;
        for (const std::u16string& expected : c.expStrings) {
            EXPECT_EQ(std::u16string(p), expected);
            // Each string counts with its final 0: "abc" and "defg" take (4 + 5) * 2 = 18 bytes.
            bytes += int32_t(expected.size() + 1) * 2;
            p += expected.size() + 1;
        }
        EXPECT_EQ(hdr.stringBytes, bytes);
        ImeScriptCloseCandidates();
        EXPECT_EQ(OfKind(Read(), OS_MSG_IME_CAND_CLOSE).size(), 1u);
    }
}

TEST_F(ImeTest, RequestsPageSelectAndCompleteThroughTheInputMethod)
{
    const char16_t* strings[] = {u"a", u"b", u"c", u"d", u"e"};
    ImeScriptShowCandidates(strings, 5, 0, 0, 2);
    Read();
    OsInputPressPageDown();
    std::vector<Got> got = OfKind(Read(), OS_MSG_IME_CAND_REFRESH);
    ASSERT_EQ(got.size(), 1u);
    ImeCandidateHdr hdr;
    std::memcpy(&hdr, got[0].data.data(), sizeof(hdr));
    EXPECT_EQ(hdr.pageStart, 2);
    // Commands are plain numbers here. Command 3 selects the candidate given last, index 3, which
    // lies on the page reached by the page down; command 2 below closes the list.
    ImeCommand(s_window, 3, 0, 3);
    got = OfKind(Read(), OS_MSG_IME_CAND_REFRESH);
    ASSERT_EQ(got.size(), 1u);
    std::memcpy(&hdr, got[0].data.data(), sizeof(hdr));
    EXPECT_EQ(hdr.selected, 3);
    ImeCommand(s_window, 2, 0, 0);
    EXPECT_EQ(OfKind(Read(), OS_MSG_IME_CAND_CLOSE).size(), 1u);

    OsInputImeSetText(u"", 0);
    OsInputImeSetCaret(0, 0, 0);
    ImeScriptCompose(u"ni", 2, nullptr, nullptr, 0);
    Read();
    ImeCommand(s_window, 6, 0, 0); // complete: the composition becomes the text
    got = OfKind(Read(), OS_MSG_IME_COMPOSITION);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Decode(got[0].data).text, u"ni");
    EXPECT_EQ(Decode(got[0].data).hdr.composing, 0);

    ImeScriptCompose(u"ka", 2, nullptr, nullptr, 0);
    Read();
    ImeCommand(s_window, 5, 0, 0); // cancel: the composition goes
    got = OfKind(Read(), OS_MSG_IME_COMPOSITION);
    // The number of messages a cancel sends is left open, so the last one is checked. The text
    // falls back to "ni", which the completion above had made permanent.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(Decode(got.back().data).text, u"ni");
}

TEST_F(ImeTest, ReadingStringsComeAsCharacterEntries)
{
    ImeScriptShowReading(u"\u3105\u3106", 1, false);
    ImeScriptShowReading(u"x", 5, true); // an error index beyond the text
    ImeScriptCloseReading();
    std::vector<Got> got = Read();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].msg.kind, OS_MSG_IME_READING);
    ImeReadingHdr hdr;
    std::memcpy(&hdr, got[0].data.data(), sizeof(hdr));
    EXPECT_EQ(hdr.horizontal, 1);
    EXPECT_EQ(hdr.count, 2);
    EXPECT_EQ(hdr.errorIndex, 1);
    // Two entries of 4 bytes, each a character followed by a 0, starting at offset 16.
    EXPECT_EQ(hdr.entryBytes, 8);
    const char16_t* e = reinterpret_cast<const char16_t*>(got[0].data.data() + 16);
    EXPECT_EQ(e[0], 0x3105);
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[2], 0x3106);
    std::memcpy(&hdr, got[1].data.data(), sizeof(hdr));
    EXPECT_EQ(hdr.horizontal, 0);
    // Index 5 lies outside the one-character text, so it is reported as -1, no error position.
    EXPECT_EQ(hdr.errorIndex, -1);
    EXPECT_EQ(got[2].msg.kind, OS_MSG_IME_READING_CLOSE);
}

TEST(ImeEditState, PositionsBeyondTheTextAreKeptInside)
{
    ImeInit();
    OsInputImeSetText(u"ab", 2);
    // The call answers with the 60 it was given, yet the record below holds positions cut to the
    // text length 2.
    EXPECT_EQ(OsInputImeSetCaret(50, 40, 60), 60);
    OsWndMsg record = {0, OS_WM_IME_ENDCOMPOSITION, 0, 0, nullptr};
    OsMsg msg = {};
    ASSERT_EQ(ImeTranslateMsg(&record, &msg), 1);
    ImeCompositionHdr hdr;
    std::memcpy(&hdr, msg.data, sizeof(hdr));
    EXPECT_EQ(hdr.selStart, 2);
    EXPECT_EQ(hdr.selEnd, 2);
    // The message is translated directly, without the queue and Read, so the record has to be
    // freed here.
    MEM_FREE(msg.data);
}
