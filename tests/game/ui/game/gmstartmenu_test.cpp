// The start menu's rules (which items are listed and usable where), its key
// look-up, and the desktop icons the game view keeps in the preferences.
#include "game/ui/game/gmstartmenu.h"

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
