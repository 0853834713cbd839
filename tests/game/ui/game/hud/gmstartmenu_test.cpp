// The start menu's rules (which items are listed and usable where), its key
// look-up, and the desktop icons the game view keeps in the preferences.
#include "game/ui/game/hud/gmstartmenu.h"

#include "engine/controls/ctlbutton.h"
#include "tests/game/ui/game/gmmsgtest.h"

class GmStartMenuTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        // A map that is not for PvP: the inventory's item is usable.
        MissionCliGetContext()->mapId = FindMap([](const ConstMissionClientData& row) {
            return row.gameKind != 5 && row.mapType != 4 && !(row.flags & 0x80000);
        });
        AddAgents();
        Create();
    }
    static void Map(uint32_t kind, bool observer = false)
    {
        MissionCliContext* mission = MissionCliGetContext();
        mission->map = kind;
        mission->playerFlags = observer ? mission->playerFlags | PLAYER_FLAG_OBSERVER
                                        : mission->playerFlags & ~PLAYER_FLAG_OBSERVER;
    }
    static uint32_t ItemOfKey(uint32_t action, unsigned skip = 0)
    {
        unsigned position = 0;
        uint32_t item = START_MENU_ITEMS;
        for (unsigned i = 0; i <= skip; ++i)
            item = StartMenuFindByKeyAction(action, &position);
        return item;
    }
};

TEST_F(GmStartMenuTest, KeysFindTheirItemsInItemOrder)
{
    EXPECT_EQ(ItemOfKey(139), 7u);
    EXPECT_EQ(ItemOfKey(139, 1), START_MENU_ITEMS);
    EXPECT_EQ(ItemOfKey(191), 13u);
    EXPECT_EQ(ItemOfKey(191, 1), 14u);
    EXPECT_EQ(ItemOfKey(191, 2), START_MENU_ITEMS);
    EXPECT_EQ(ItemOfKey(128), START_MENU_ITEMS);
}

TEST_F(GmStartMenuTest, PairedItemsAreListedByMapAndObserverMode)
{
    struct Case
    {
        uint32_t map;
        bool observer;
        bool party, partySearch, observeSelect, leaveObserve;
    };
    const Case cases[] = {
        {MISSION_MAP_GAME, false, true, false, true, false},
        {MISSION_MAP_OUTPOST, false, false, true, true, false},
        {MISSION_MAP_GAME, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        Map(c.map, c.observer);
        EXPECT_EQ(StartMenuItemIsShown(13), c.party) << c.map << c.observer;
        EXPECT_EQ(StartMenuItemIsShown(14), c.partySearch) << c.map << c.observer;
        EXPECT_EQ(StartMenuItemIsShown(10), c.observeSelect) << c.map << c.observer;
        EXPECT_EQ(StartMenuItemIsShown(11), c.leaveObserve) << c.map << c.observer;
    }
    // Party search is listed in an outpost but available only in a party.
    Map(MISSION_MAP_OUTPOST);
    EXPECT_TRUE(StartMenuItemIsEnabled(14));
    EXPECT_FALSE(StartMenuItemIsAvailable(14));
    // The score chart: on a map with scores (flag 0x40000), else only with
    // a score entry.
    Map(MISSION_MAP_GAME);
    MissionCliGetContext()->mapId =
        FindMap([](const ConstMissionClientData& row) { return (row.flags & 0x40000) != 0; });
    EXPECT_TRUE(StartMenuItemIsEnabled(16));
    MissionCliGetContext()->mapId =
        FindMap([](const ConstMissionClientData& row) { return !(row.flags & 0x40000); });
    EXPECT_FALSE(StartMenuItemIsEnabled(16));
}

TEST_F(GmStartMenuTest, DroppedIconsSnapToTheNearestEdgesAndComeBackFromThePreferences)
{
    const uint32_t item = 7, code = GM_CONTROL_START_MENU_ICON_FIRST + item;
    const unsigned window = StartMenuGetWindowId(item);
    PrefResetWindow(window);
    FramePoint screen;
    FrameGetGeometry(m_view, nullptr, &screen, nullptr, nullptr);

    struct Case
    {
        FramePoint at;
        uint32_t flags; // the stored record's anchors
    };
    const Case cases[] = {
        {{10, 20}, START_MENU_ICON_LEFT | START_MENU_ICON_BOTTOM},
        {{screen.x - 30, screen.y - 30}, START_MENU_ICON_RIGHT | START_MENU_ICON_TOP},
        {{screen.x / 2 - 12, 5}, START_MENU_ICON_BOTTOM},      // centred across
        {{screen.x / 2 - 12 - 50, 5}, START_MENU_ICON_BOTTOM}, // nearer the middle than an edge
    };
    for (const Case& c : cases) {
        StartMenuDropRec rec{item, c.at.x, c.at.y};
        // The bar reports a row dropped on the view.
        const uint32_t bar = FrameGetChild(m_view, GM_CONTROL_START_MENU_BAR);
        ASSERT_TRUE(bar);
        FrameNotifyParent(bar, START_MENU_BAR_NOTIFY_DROP, 0, uintptr_t(&rec));
        ASSERT_TRUE(FrameGetChild(m_view, code));
        PrefWindow stored;
        PrefGetWindow(window, &stored);
        EXPECT_EQ(stored.flags, START_MENU_ICON_STORED | c.flags) << c.at.x << "," << c.at.y;
        EXPECT_TRUE(StartMenuHasIcon(item));
    }

    // Made again from its record on the next map; clicked, it activates its item.
    Recreate();
    const uint32_t icon = FrameGetChild(m_view, code);
    ASSERT_TRUE(icon);
    FrameNotifyParent(icon, START_MENU_NOTIFY_CLICKED, 0, 0);
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY));

    // Dropped back on the bar it goes, and stays away.
    FrameNotifyParent(icon, START_MENU_NOTIFY_REMOVE, 0, 0);
    Step();
    EXPECT_FALSE(FrameGetChild(m_view, code));
    EXPECT_FALSE(StartMenuHasIcon(item));
    Recreate();
    EXPECT_FALSE(FrameGetChild(m_view, code));
}

class GmStartMenuBarTest : public GmStartMenuTest
{
  protected:
    // The bar in place of the view's own, at a point of the view.
    uint32_t Bar(FramePoint at)
    {
        if (const uint32_t old = FrameGetChild(m_view, GM_CONTROL_START_MENU_BAR))
            FrameDestroy(old);
        const uint32_t bar = FrameCreate(m_view, FRAME_STYLE_POPUP_ROOT, GM_CONTROL_START_MENU_BAR,
                                         StartMenuBarProc, nullptr, u"StartMenuBar");
        FrameSetRect(bar, at, FrameMeasure(bar, FramePoint{1000, 1000}));
        Step();
        return bar;
    }
    FramePoint ViewSize()
    {
        FramePoint size;
        FrameGetGeometry(m_view, nullptr, &size, nullptr, nullptr);
        return size;
    }
    static FramePoint Middle(uint32_t frame)
    {
        FramePoint pos, size;
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        return FramePoint{pos.x + size.x / 2, pos.y + size.y / 2};
    }
};

TEST_F(GmStartMenuBarTest, TheListOpensTowardsTheMiddleWithItsRowsInMenuOrder)
{
    const FramePoint view = ViewSize();
    struct Case
    {
        FramePoint at;
        bool upward, leftAligned;
    };
    const Case cases[] = {
        {{0, 0}, true, true},                       // bottom left: up, left edges
        {{view.x - 84, view.y - 21}, false, false}, // top right: down, right edges
    };
    for (const Case& c : cases) {
        const uint32_t bar = Bar(c.at);
        StartMenuBarToggle(bar);
        Step();
        const uint32_t popup = FrameGetChild(bar, 0);
        ASSERT_TRUE(popup);
        EXPECT_TRUE(CtlBtnGetChecked(bar));
        FramePoint pos, size, barSize;
        FrameGetGeometry(popup, &pos, &size, nullptr, nullptr);
        FrameGetGeometry(bar, nullptr, &barSize, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.y, c.upward ? barSize.y - 15 : 15 - size.y) << c.at.x;
        EXPECT_FLOAT_EQ(pos.x, c.leftAligned ? 0 : barSize.x - size.x) << c.at.x;
        EXPECT_GE(size.x, 180.0f);

        // Listed items only, the first of the order at the bottom edge;
        // three separators between the groups.
        uint32_t bottom = START_MENU_ITEMS;
        float lowest = 1e9f;
        for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
            const uint32_t row = FrameGetChild(popup, item);
            EXPECT_EQ(row != 0, StartMenuItemIsShown(item)) << item;
            if (!row)
                continue;
            const FramePoint middle = Middle(row);
            EXPECT_EQ(StartMenuPopupItemAt(popup, middle), item);
            if (middle.y < lowest) {
                lowest = middle.y;
                bottom = item;
            }
        }
        EXPECT_EQ(bottom, 3u);
        for (uint32_t separator = 0; separator < 3; ++separator)
            EXPECT_TRUE(FrameGetChild(popup, uint32_t(-16) + separator));
        EXPECT_EQ(StartMenuPopupItemAt(popup, Middle(FrameGetChild(popup, uint32_t(-16)))),
                  START_MENU_ITEMS);

        // The toggle closes it again.
        StartMenuBarToggle(bar);
        Step();
        EXPECT_FALSE(FrameGetChild(bar, 0));
        EXPECT_FALSE(CtlBtnGetChecked(bar));
    }
}

TEST_F(GmStartMenuBarTest, AUsableRowOpensItsWindowAndAGreyRowLeavesTheListOpen)
{
    const uint32_t bar = Bar(FramePoint{0, 0});
    StartMenuBarToggle(bar);
    Step();
    uint32_t popup = FrameGetChild(bar, 0);
    ASSERT_TRUE(popup);
    // The score chart needs scores on this map: listed grey, does nothing.
    const uint32_t grey = 16;
    ASSERT_TRUE(StartMenuItemIsShown(grey));
    ASSERT_FALSE(StartMenuItemIsEnabled(grey));
    FramePoint at = Middle(FrameGetChild(popup, grey));
    FrameSendMessage(popup, SMPOPUP_MSG_PRESS_AT, &at, nullptr);
    Step();
    EXPECT_EQ(FrameGetChild(bar, 0), popup);
    EXPECT_FALSE(Dialog(GM_DLG_SCORE_CHART));

    at = Middle(FrameGetChild(popup, 7));
    FrameSendMessage(popup, SMPOPUP_MSG_PRESS_AT, &at, nullptr);
    Step();
    EXPECT_FALSE(FrameGetChild(bar, 0));
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY));

    // Key action 303 opens the list again.
    Press(303);
    Step();
    EXPECT_TRUE(FrameGetChild(bar, 0));
}

// The gamepad's focus moves into the opened list and along its rows; its
// enter chooses a row and its back closes the list.
TEST_F(GmStartMenuBarTest, TheGamepadMovesIntoTheListAndAlongItsRows)
{
    const uint32_t bar = Bar(FramePoint{0, 0});
    auto pad = [](uint32_t button) {
        FrameOnGamepadButton(0, button, true);
        FrameOnGamepadButton(0, button, false);
    };
    const uint32_t enter = 1, back = 2, down = 13, up = 15;
    FrameSetGamepadMode(1);
    StartMenuBarToggle(bar);
    Step();
    uint32_t popup = FrameGetChild(bar, 0);
    ASSERT_TRUE(popup);
    const uint32_t first = FrameGetGamepadFocus();
    ASSERT_TRUE(first);
    EXPECT_EQ(FrameGetParent(first), popup);
    pad(up);
    if (FrameGetGamepadFocus() == first)
        pad(down);
    EXPECT_NE(FrameGetGamepadFocus(), first);
    EXPECT_EQ(FrameGetParent(FrameGetGamepadFocus()), popup);
    pad(back);
    Step();
    EXPECT_FALSE(FrameGetChild(bar, 0));

    StartMenuBarToggle(bar);
    Step();
    popup = FrameGetChild(bar, 0);
    ASSERT_TRUE(popup);
    FrameSetGamepadFocus(FrameGetChild(popup, 7));
    ASSERT_EQ(FrameGetGamepadFocus(), FrameGetChild(popup, 7));
    pad(enter);
    Step();
    EXPECT_FALSE(FrameGetChild(bar, 0));
    EXPECT_TRUE(Dialog(GM_DLG_INVENTORY));
    FrameSetGamepadMode(0);
}

// A dragged icon's picture is its first image copied out of the icons onto
// a model of its own, shown by a drag-model frame that goes with the drag.
TEST_F(GmStartMenuTest, TheDragPictureIsTheItemsImageOnAModelOfItsOwn)
{
    const uint32_t item = 7;
    StartMenuCreateIcon(m_view, item);
    const uint32_t icon = FrameGetChild(m_view, GM_CONTROL_START_MENU_ICON_FIRST + item);
    ASSERT_TRUE(icon);
    HGrModel model = StartMenuIconBuildDragModel(StartMenuGetIconImage(item), FramePoint{24, 24},
                                                 FramePoint{12, 12});
    EXPECT_TRUE(model);
    if (model)
        HandleClose(model);

    StartMenuIconDragBegin(icon, item, START_MENU_DRAG_ICON);
    Step();
    const uint32_t picture = FrameGetChild(0, uint32_t(-2));
    ASSERT_TRUE(picture);
    FramePoint size{0, 0};
    FrameGetGeometry(picture, nullptr, &size, nullptr, nullptr);
    // (the root's scale after an earlier test may leave a rounding step)
    EXPECT_NEAR(size.x, 24.0f, 1e-3f);
    EXPECT_NEAR(size.y, 24.0f, 1e-3f);
    FrameCancelDrag();
    Step();
    EXPECT_FALSE(FrameGetChild(0, uint32_t(-2)));
}
