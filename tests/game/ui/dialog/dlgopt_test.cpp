// The options dialog: its tabs and remembered page, its saved placement, the
// general page's languages and chat filter, and the customize page.
#include "game/ui/dialog/dlgopt.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/ui.h"
#include "game/ui/uigame.h"
#include "game/ui/uilang.h"
#include "game/ui/uiroot.h"
#include "tests/game/ui/dialog/dlgopttest.h"

#include <algorithm>
#include <string>

namespace {

class DlgOptionsTest : public DlgOptTest
{
  protected:
    void SetUp() override
    {
        DlgOptTest::SetUp();
        // The remembered page outlives the dialog, so each test starts from a known one.
        DlgOptionsSetLastPage(DLG_OPT_PAGE_GENERAL);
        Listen(UI_MSG_PLACE_SHOW);
    }

    uint32_t Open(uint32_t styles)
    {
        const uint32_t dialog = FrameCreate(m_parent, styles, 0, DlgOptionsProc, nullptr,
                                            u"Options");
        Step(0);
        return dialog;
    }
    static uint32_t Tabs(uint32_t dialog) { return FrameGetChild(dialog, DLG_OPT_CHILD_TABS); }
    // The player clicks a tab.
    static void PickTab(uint32_t dialog, uint32_t page)
    {
        // The dialog reacts to the notice, not to the selection: the expected words further down
        // hold a single entry for each pick, so both calls are needed.
        CtlPageSelect(Tabs(dialog), page);
        FrameNotifyParent(Tabs(dialog), CTLPAGE_NOTIFY_SELECTED, page, 0);
    }
};

TEST_F(DlgOptionsTest, OutsideTheGameThreeTabsAndInTheGameTheLastPageChosen)
{
    uint32_t dialog = Open(DLG_OPT_STYLE_PREGAME);
    // The comparison relies on the order of the page numbers: those below DLG_OPT_PAGE_KEYS are
    // the ones open outside the game.
    for (uint32_t page = 0; page < DLG_OPT_PAGES; ++page)
        EXPECT_EQ(CtlPageIsEnabled(Tabs(dialog), page), page < DLG_OPT_PAGE_KEYS) << page;
    EXPECT_EQ(CtlPageGetCurrent(Tabs(dialog)), int32_t(DLG_OPT_PAGE_GENERAL));
    PickTab(dialog, DLG_OPT_PAGE_SOUND);
    FrameDestroy(dialog);

    // A new dialog without the pregame style; the sound page it opens on was remembered from the
    // one just destroyed.
    dialog = Open(0);
    for (uint32_t page = 0; page < DLG_OPT_PAGES; ++page)
        EXPECT_TRUE(CtlPageIsEnabled(Tabs(dialog), page)) << page;
    EXPECT_EQ(CtlPageGetCurrent(Tabs(dialog)), int32_t(DLG_OPT_PAGE_SOUND));
    PickTab(dialog, DLG_OPT_PAGE_CUSTOMIZE);
    PickTab(dialog, DLG_OPT_PAGE_GENERAL);
    // Each opening and each page change tells the placement handles.
    EXPECT_EQ(Words(UI_MSG_PLACE_SHOW), (std::vector<uint32_t>{0, 0, 0, 1, 0}));
}

// The version line takes shadow render flags and keeps the dialog's text style.
TEST_F(DlgOptionsTest, TheVersionLineKeepsTheDialogsTextStyle)
{
    const CUiTestTextStyles styles(16);
    const uint32_t dialog = Open(0);
    const uint32_t version = FrameGetChild(dialog, DLG_OPT_CHILD_VERSION);
    ASSERT_TRUE(version);
    EXPECT_EQ(FrameGetFontHeight(version), FrameGetFontHeight(dialog));
    // The text styles end with this scope, ahead of TearDown, so the dialog using them is taken
    // down first.
    FrameDestroy(dialog);
    Step(0);
}

TEST_F(DlgOptionsTest, ActionOneNinetyThreeOpensCustomizeAndKeepsTheRememberedPage)
{
    DlgOptionsSetLastPage(DLG_OPT_PAGE_GRAPHICS);
    const uint32_t dialog = Open(DLG_OPT_STYLE_CUSTOMIZE);
    EXPECT_EQ(CtlPageGetCurrent(Tabs(dialog)), int32_t(DLG_OPT_PAGE_CUSTOMIZE));
    EXPECT_EQ(Words(UI_MSG_PLACE_SHOW), (std::vector<uint32_t>{1}));
    // Opened with the customize style, the dialog leaves the remembered page alone even when
    // another tab is picked.
    PickTab(dialog, DLG_OPT_PAGE_SOUND);
    EXPECT_EQ(DlgOptionsGetLastPage(), DLG_OPT_PAGE_GRAPHICS);
}

TEST_F(DlgOptionsTest, OnlyPlacementsWithFlagsTwelveOrThirteenPlaceTheDialog)
{
    const FramePoint screen = FrameGetScreenSize();
    // 14 contains the bits of 12 too and is still refused, so a bit test for 12 would not be
    // enough.
    const struct
    {
        uint32_t flags;
        bool placed;
    } cases[] = {{12, true}, {13, true}, {14, false}, {4, false}, {0, false}};
    for (const auto& c : cases) {
        // The four numbers are left, top, right and bottom, with y counted from the top. Frame
        // positions count y from the bottom, so the dialog stands at x 40 and y screen.y - 600,
        // and is 560 - 40 = 520 wide.
        PrefSetWindow(DLG_OPT_PREF_WINDOW_GAME, PrefWindow{c.flags, 40, 60, 560, 600});
        const uint32_t dialog = Open(0);
        FramePoint pos{}, size{};
        FrameGetGeometry(dialog, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(pos.x == 40 && pos.y == screen.y - 600, c.placed) << c.flags;
        if (c.placed) {
            EXPECT_EQ(size.x, 520) << c.flags;
        }
        FrameDestroy(dialog);
    }
}

// The options buttons of the log-in page and the start menu broadcast the
// toggle; the root opens and closes the dialog.
class DlgOptionsRootTest : public DlgOptTest
{
  protected:
    void SetUp() override
    {
        DlgOptTest::SetUp();
        MainLoginRecord record = {};
        UiKeepLoginRecord(&record);
        UiContextCreate();
        DlgOptionsRegister();
        UiRootCreate();
        // The root was created just above and is found as child 0 of frame 0.
        m_root = FrameGetChild(0, 0);
        Step();
    }
    void TearDown() override
    {
        // The root goes first, with a step after it, while the context still exists.
        FrameDestroy(m_root);
        Step();
        UiContextDestroy();
        DlgOptTest::TearDown();
    }

    uint32_t m_root = 0;
};

TEST_F(DlgOptionsRootTest, TheOptionsButtonsToggleTheDialogUnderTheRoot)
{
    // The pregame style expected below depends on the state not being the game's.
    ASSERT_NE(UiGetState(), UI_STATE_GAME);
    FrameBroadcastMessage(0x1000016D, nullptr, nullptr);
    const uint32_t dialog = FrameGetChild(m_root, UI_ROOT_CHILD_OPTIONS);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, DlgOptionsProc));
    EXPECT_TRUE(FrameTestStyles(dialog, DLG_OPT_STYLE_PREGAME));
    EXPECT_FALSE(CtlPageIsEnabled(FrameGetChild(dialog, DLG_OPT_CHILD_TABS), DLG_OPT_PAGE_KEYS));
    // The same broadcast closes the dialog when it is open.
    FrameBroadcastMessage(0x1000016D, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(m_root, UI_ROOT_CHILD_OPTIONS));
}

TEST(DlgOptionsPlacementTest, MeasuredFromTheParentsTopLeftWithYDownwards)
{
    // With a parent height of 768, y 200 and height 400, the top is 768 - (200 + 400) = 168 and
    // the bottom 768 - 200 = 568. Left is 100 and right 100 + 300 = 400.
    const PrefWindow window =
        DlgOptionsPlacementFromRect(FramePoint{100, 200}, FramePoint{300, 400}, 768, true);
    EXPECT_EQ(window.flags, 13u);
    EXPECT_EQ(window.first, 100);
    EXPECT_EQ(window.second, 168);
    EXPECT_EQ(window.third, 400);
    EXPECT_EQ(window.fourth, 568);
    EXPECT_TRUE(DlgOptionsPlacementUsable(window));
    // The last argument only moves the flags between 13 and 12, the two values with which a saved
    // placement is used.
    EXPECT_EQ(DlgOptionsPlacementFromRect(FramePoint{}, FramePoint{1, 1}, 10, false).flags, 12u);
}

// The general page, reading the account territory the test chooses.
class DlgOptGeneralTest : public DlgOptTest
{
  protected:
    void SetUp() override
    {
        DlgOptTest::SetUp();
        // The function reads s_territory when it is called, so a test can change the territory
        // between openings.
        DlgOptGeneralSetTerritoryFunc([] { return s_territory; });
    }
    void TearDown() override
    {
        // Takes the test's function out again, so that it does not stay set for later tests.
        DlgOptGeneralSetTerritoryFunc(nullptr);
        DlgOptTest::TearDown();
    }
    uint32_t Open()
    {
        m_page = FrameCreate(m_parent, 0, 3, DlgOptGeneralProc, nullptr, u"General");
        Step(0);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }

    uint32_t m_page = 0;
};

TEST_F(DlgOptGeneralTest, ARefusedTextLanguageKeepsTheListOnTheCurrentOne)
{
    Open();
    const uint32_t list = Child(DLG_OPT_GEN_LANGUAGE_LIST);
    const unsigned current = UiLanguageGet(LANGUAGE_USE_TEXT);
    // If 6 were already the current language, choosing it could not show a refusal.
    ASSERT_NE(current, 6u);
    // Listed before the store opened, which does not offer language 6.
    s_uiState = 6;
    // The list was filled earlier and still has the item, so the refusal has to come when it is
    // chosen. The selection must then go back, or the list would show a language that is not in
    // use.
    Choose(list, 6);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), current);
    EXPECT_EQ(DlgOptSelectedValue(list), current);
    EXPECT_TRUE(Child(100)) << "the refusal is shown";
}

TEST_F(DlgOptGeneralTest, WithTheSameAsTextItemTheAudioFollowsTheTextLanguage)
{
    Open();
    Choose(Child(DLG_OPT_GEN_AUDIO_LIST), DLG_OPT_GEN_AUDIO_SAME);
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
    // Only the text language is chosen here; the audio changes to 3 because the flag is set.
    Choose(Child(DLG_OPT_GEN_LANGUAGE_LIST), 3);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 3u);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 3u);

    // A language of its own stops the following.
    Choose(Child(DLG_OPT_GEN_AUDIO_LIST), 2);
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT));
    // Text 4 and audio 2 differ, so an audio language that still followed would be noticed.
    Choose(Child(DLG_OPT_GEN_LANGUAGE_LIST), 4);
    EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 2u);
}

TEST_F(DlgOptGeneralTest, TerritoriesFiveAndSixCannotChangeTheChatFilter)
{
    for (unsigned territory = 0; territory < 7; ++territory) {
        // Set before Open, and the page is created anew for each territory from 0 to 6. The filter
        // list exists in all of them and is merely disabled at 5 and 6, while the ratings box is
        // there only for 1.
        s_territory = territory;
        Open();
        EXPECT_EQ(FrameIsEnabled(Child(DLG_OPT_GEN_FILTER_LIST)), territory != 5 && territory != 6)
            << territory;
        EXPECT_EQ(Child(DLG_OPT_GEN_CHECK_KOREAN_RATINGS) != 0, territory == 1) << territory;
        FrameDestroy(m_page);
    }
}

TEST_F(DlgOptGeneralTest, ControlsWriteTheirPreferencesAtOnce)
{
    Listen(DLG_OPT_MSG_CHAT_FILTER);
    // With flag 23 at 0 the box starts checked, and unchecking it writes 1. The timestamps box is
    // not inverted: checking it writes 1 to flag 86.
    PrefSetFlag(23, 0);
    Open();
    // The walking box shows the flag inverted.
    EXPECT_TRUE(CtlBtnGetChecked(Child(DLG_OPT_GEN_CHECK_MOUSE_WALK)));
    Check(Child(DLG_OPT_GEN_CHECK_MOUSE_WALK), false);
    EXPECT_EQ(PrefGetFlag(23), 1);
    Check(Child(DLG_OPT_GEN_CHECK_CHAT_TIMESTAMPS), true);
    EXPECT_EQ(PrefGetFlag(86), 1);

    // The filter level is stored and also broadcast, so both the preference and the message are
    // checked.
    Choose(Child(DLG_OPT_GEN_FILTER_LIST), 2);
    EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
    EXPECT_EQ(Words(DLG_OPT_MSG_CHAT_FILTER), (std::vector<uint32_t>{2}));
    Choose(Child(DLG_OPT_GEN_CLOCK_LIST), 1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 1u);
    Slide(Child(DLG_OPT_GEN_FOV_SLIDER), 80);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 80u);
}

// The customize page against a stand-in game view that lists two movable
// windows, one of them always shown.
const uint32_t CUSTOM_CODES[] = {40, 41};
// The three arrays run in parallel, and the handle codes count up with them: index 1 is window 41,
// shown at all times, with preference 31 and handle 501.
const uint8_t CUSTOM_ALWAYS[] = {0, 1};
const uint32_t CUSTOM_PREFS[] = {30, 31};
const uint32_t CUSTOM_FIRST_HANDLE = 500;
// Kept at file scope because CustomViewProc has to name the view in its answer.
uint32_t s_view;

int32_t CustomViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The list receives pointers to the arrays, which stay valid after the return because they
    // have file scope.
    if (hdr->msgId == DLG_OPT_MSG_COLLECT_WINDOWS) {
        auto* list = static_cast<GmViewCustomizeList*>(out);
        *list = GmViewCustomizeList{s_view, 2, CUSTOM_CODES, CUSTOM_ALWAYS, CUSTOM_PREFS,
                                    CUSTOM_FIRST_HANDLE};
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    return FrameCallBaseProc(hdr, msg, out);
}

class DlgOptCustomizeTest : public DlgOptTest
{
  protected:
    void SetUp() override
    {
        DlgOptTest::SetUp();
        s_view = FrameCreate(m_parent, 0, 2, CustomViewProc, nullptr, u"View");
        // The windows below share this proc, but only the view registers for the message, so the
        // list is meant to be answered once.
        FrameRegisterMessage(s_view, DLG_OPT_MSG_COLLECT_WINDOWS);
        for (uint32_t code : CUSTOM_CODES) {
            const uint32_t window = FrameCreate(s_view, 0, code, CustomViewProc, nullptr, u"Win");
            FrameSetTitle(window, TextEncodeId(1000 + code));
        }
        // Preferences outlive a test. Starting from the defaults is what lets the restore button
        // begin disabled.
        for (uint32_t pref : CUSTOM_PREFS)
            PrefResetWindow(pref);
        m_page = FrameCreate(m_parent, 0, 3, DlgOptCustomizeProc, nullptr, u"Customize");
        Step(0);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Box(uint32_t pref) const
    {
        // Boxes are found by preference number, not by window code: Box(30) belongs to window 40.
        return CtlFrameListGetItemFrameId(CtlViewGetPage(Child(DLG_OPT_CUST_LIST)), pref);
    }

    uint32_t m_page = 0;
};

TEST_F(DlgOptCustomizeTest, HandlesForEveryWindowBoxesForTheOnesThatCanHide)
{
    EXPECT_TRUE(FrameGetChild(s_view, CUSTOM_FIRST_HANDLE));
    EXPECT_TRUE(FrameGetChild(s_view, CUSTOM_FIRST_HANDLE + 1));
    // Window 41 cannot be hidden, so it has a handle but no box.
    ASSERT_TRUE(Box(30));
    EXPECT_FALSE(Box(31));

    // The current state is read first, so the test holds whichever way the window starts.
    const bool shown = PrefGetWindowVisible(30);
    // Only the notice is sent and the box is not clicked, so its new checked state has to come
    // from the page.
    FrameNotifyParent(Box(30), shown ? CTLBTN_NOTIFY_UNCHECKED : CTLBTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(PrefGetWindowVisible(30), !shown);
    EXPECT_EQ(CtlBtnGetChecked(Box(30)), !shown);

    // Closing the page takes the handles away.
    FrameDestroy(m_page);
    EXPECT_FALSE(FrameGetChild(s_view, CUSTOM_FIRST_HANDLE));
}

// In the dialog the handles show only while the customize page is current.
TEST_F(DlgOptCustomizeTest, HandlesShowOnlyWhileTheCustomizePageIsCurrent)
{
    // SetUp's page has put handles with the same codes into the view; it goes first so that the
    // ones found below are the dialog's.
    FrameDestroy(m_page);
    DlgOptionsSetLastPage(DLG_OPT_PAGE_GENERAL);
    const uint32_t dialog = FrameCreate(m_parent, 0, 0, DlgOptionsProc, nullptr, u"Options");
    Step(0);
    // The handle exists although the general page is current; only its visibility follows the tab.
    const uint32_t handle = FrameGetChild(s_view, CUSTOM_FIRST_HANDLE);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(FrameIsShown(handle));
    const uint32_t tabs = FrameGetChild(dialog, DLG_OPT_CHILD_TABS);
    for (const uint32_t page : {DLG_OPT_PAGE_CUSTOMIZE, DLG_OPT_PAGE_GRAPHICS}) {
        CtlPageSelect(tabs, page);
        FrameNotifyParent(tabs, CTLPAGE_NOTIFY_SELECTED, page, 0);
        EXPECT_EQ(FrameIsShown(handle), page == DLG_OPT_PAGE_CUSTOMIZE) << page;
    }
    FrameDestroy(dialog);
    EXPECT_FALSE(FrameGetChild(s_view, CUSTOM_FIRST_HANDLE));
}

TEST_F(DlgOptCustomizeTest, RestoringDefaultsThenUndoGivesBackTheOpeningPlacements)
{
    // Nothing differs from the defaults and nothing has changed since the page opened, so neither
    // button has work to do.
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_CUST_DEFAULTS)));
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_CUST_UNDO)));
    // Moved before the page opened: this is what undo returns to.
    FrameDestroy(m_page);
    PrefWindow moved{};
    PrefGetWindow(30, &moved);
    // The size of the shift does not matter; the placement only has to differ from the default.
    moved.first += 100;
    moved.second += 50;
    PrefSetWindow(30, moved);
    // The new page takes the moved placement as its starting point. It is not the default, so
    // restoring is possible, but there is nothing to undo yet.
    m_page = FrameCreate(m_parent, 0, 3, DlgOptCustomizeProc, nullptr, u"Customize");
    Step(0);
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_CUST_DEFAULTS)));
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_CUST_UNDO)));

    Click(Child(DLG_OPT_CUST_DEFAULTS));
    EXPECT_TRUE(PrefIsWindowDefault(30));
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_CUST_DEFAULTS)));
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_CUST_UNDO)));

    // Undo must bring back the moved placement, not merely a different one, and the two buttons
    // trade states again.
    Click(Child(DLG_OPT_CUST_UNDO));
    PrefWindow now{};
    PrefGetWindow(30, &now);
    EXPECT_TRUE(PrefWindowEqual(now, moved));
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_CUST_UNDO)));
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_CUST_DEFAULTS)));
}

// A text decoder like the program's: a window title decodes to plain text,
// which is not a coded string. Every decode asked for is kept so that the
// test sees the coded caption a box asks to show.
struct TitleDecode
{
    // A copy, because the request is answered later than it is made.
    std::u16string coded;
    FrameTextResultFunc func;
    void* param;
};
std::vector<TitleDecode> s_titleDecodes;
// Unlike the pending list, this one loses nothing when a decode is answered or cancelled.
std::vector<std::u16string> s_titleAsked;

void TitleDecodeAsk(const char16_t* coded, FrameTextResultFunc func, void* param)
{
    s_titleDecodes.push_back({coded, func, param});
    s_titleAsked.push_back(coded);
}

void TitleDecodeCancel(FrameTextResultFunc func, void* param)
{
    // Function and parameter together identify a request, so requests that share only the function
    // stay pending.
    std::erase_if(s_titleDecodes,
                  [&](const TitleDecode& d) { return d.func == func && d.param == param; });
}

// Answers the decodes asked so far: the title of window 40 reads "Map".
void TitleDecodeAnswer()
{
    const std::u16string title(TextEncodeId(1000 + CUSTOM_CODES[0]));
    // The pending list is emptied before the callbacks run, since a callback may ask for another
    // decode. Such a request then waits for the next call instead of changing the list being
    // walked.
    const std::vector<TitleDecode> due = std::move(s_titleDecodes);
    s_titleDecodes.clear();
    for (const TitleDecode& d : due)
        d.func(d.param, d.coded == title ? u"Map" : d.coded.c_str());
}

TEST_F(DlgOptCustomizeTest, AWindowsBoxShowsTheTitleTheWindowShows)
{
    // The page from SetUp goes before the decoder is exchanged, so the captions recorded are those
    // of the page created below.
    FrameDestroy(m_page);
    s_titleDecodes.clear();
    s_titleAsked.clear();
    FrameSetTextDecoder(TitleDecodeAsk, TitleDecodeCancel);
    struct Restore
    {
        // A failed ASSERT returns early from the test; the destructor puts the decoder back in
        // that case too, before TearDown.
        ~Restore() { FrameSetTextDecoder(nullptr, nullptr); }
    } restore;
    const uint32_t window = FrameGetChild(s_view, CUSTOM_CODES[0]);
    // SetUp gave this title before the test's decoder was in place, so it is set again to send it
    // through.
    FrameSetTitle(window, TextEncodeId(1000 + CUSTOM_CODES[0]));
    // Answered before the page is created, so the window already shows "Map" when its box is made.
    TitleDecodeAnswer();
    ASSERT_EQ(std::u16string(FrameGetTitleText(window)), u"Map");

    m_page = FrameCreate(m_parent, 0, 3, DlgOptCustomizeProc, nullptr, u"Customize");
    Step(0);
    ASSERT_TRUE(Box(CUSTOM_PREFS[0]));
    // The shown title goes in as a literal parameter of text 8, because "Map" is plain text.
    // Passing the window's coded title instead would give a different caption and fail the search.
    const std::u16string caption(TextEncode(8, TEXT_PARAM_LITERAL_1, u"Map", TEXT_PARAM_END));
    EXPECT_NE(std::find(s_titleAsked.begin(), s_titleAsked.end(), caption), s_titleAsked.end());
    // Answers what is still pending while the test's decoder is in place.
    TitleDecodeAnswer();
}

} // namespace

