// The template windows in the game view: the list's order, loading and
// saving through the folders, the save window's name box, the code window's
// chat link and codes from others, the manager's rename and delete, and the
// storage menu's entries.
#include "engine/controls/ctlpage.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/item/itemclireset.h"
#include "game/char/charclihero.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldropmenu.h"
#include "tests/game/ui/game/templates/tpltest.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

const uint32_t TPLWIN_TEST_WARRIOR = 1, TPLWIN_TEST_MONK = 5;

// The smallest template these tests use: a primary profession, with no secondary, attributes or
// skills.
AccountTemplateDataSkill TplwinTestWarrior()
{
    AccountTemplateDataSkill data{};
    data.profPrimary = TPLWIN_TEST_WARRIOR;
    return data;
}

} // namespace

class TplWindowTest : public TplTest
{
  protected:
    void SetUp() override
    {
        TplTest::SetUp();
        // The character gets a profession and an empty bar before Create() builds the view, so the
        // windows find a complete agent. Draining Sent() last keeps the setup's own requests out
        // of the tests.
        Professions(AGENT, TPLWIN_TEST_WARRIOR, 0);
        Bar(AGENT, {});
        Create();
        Sent();
    }
    uint32_t OpenLoad(unsigned type = ACCOUNT_TEMPLATE_TYPE_SKILL)
    {
        // The message is broadcast and the window then looked up by its dialog, so the result is 0
        // when the view refused to open it.
        UiMsgTemplatesLoad open{type, AGENT};
        FrameBroadcastMessage(UI_MSG_TEMPLATES_LOAD_OPEN, &open, nullptr);
        return Window(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? GM_INT_TEMPLATES_DIALOG_LOAD_SKILLS
                                                          : GM_INT_TEMPLATES_DIALOG_LOAD_EQUIP);
    }
    uint32_t OpenSave()
    {
        UiMsgTemplatesSave open{ACCOUNT_TEMPLATE_TYPE_SKILL, AGENT, {}};
        FrameBroadcastMessage(UI_MSG_TEMPLATES_SAVE_OPEN, &open, nullptr);
        return Window(GM_INT_TEMPLATES_DIALOG_SAVE_SKILLS);
    }
    static void Select(uint32_t list, uint32_t id, bool isTemplate)
    {
        // Id 0 with isTemplate false is the entry for the parent folder.
        TemplatesListSelection sel{id, isTemplate};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
    }
    // Typed: the box changes and tells its window.
    static void Type(uint32_t window, uint32_t code, const char16_t* text)
    {
        const uint32_t edit = FrameGetChild(window, code);
        // Setting the text is followed by an explicit notification, because the window reacts to
        // the notification when it updates its selection and buttons.
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
};

TEST_F(TplWindowTest, TheListShowsFoldersFirstNumbersNaturallyAndUnfitTemplatesLast)
{
    // The character is a warrior, so this copy with another primary is readable but does not fit.
    AccountTemplateDataSkill monk = TplwinTestWarrior();
    monk.profPrimary = TPLWIN_TEST_MONK;
    SaveSkill(u"alpha", TplwinTestWarrior());
    SaveSkill(u"Zed", TplwinTestWarrior());
    SaveSkill(u"monk", monk);
    SaveSkill(u"9\\a", TplwinTestWarrior());
    SaveSkill(u"10\\b", TplwinTestWarrior());
    WriteFile("broken.txt", "!!!!");
    // broken.txt was written past the store. Unloading makes the next window read the folder again
    // and find it.
    AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);

    // Nothing opens in an explorable map.
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    EXPECT_FALSE(OpenLoad());
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    const uint32_t window = OpenLoad();
    ASSERT_TRUE(window);
    const uint32_t list = FrameGetChild(window, TEMPLATES_LOAD_CHILD_LIST);
    // As plain text "10" would come before "9", so this order shows that the digits are compared
    // as a number. Zed stands before alpha, as the capital has the lower character code.
    EXPECT_EQ(Entries(list),
              (std::vector<std::u16string>{u".9", u".10", u"Zed", u"alpha", u"broken", u"monk"}));
    const uint32_t monkId = TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"monk");
    EXPECT_TRUE(TemplatesListEntryHasError(list, TemplatesListCode(monkId, true)));
    // An unfit template cannot be loaded; a folder offers to open.
    Select(list, monkId, true);
    EXPECT_FALSE(Enabled(window, TEMPLATES_LOAD_CHILD_LOAD));
    EXPECT_TRUE(FrameHasTooltip(FrameGetChild(window, TEMPLATES_LOAD_CHILD_LOAD)));
    Select(list, DirId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"10"), false);
    // Open and Load take turns: a selected folder shows the first and hides the second.
    EXPECT_TRUE(Enabled(window, TEMPLATES_LOAD_CHILD_OPEN));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, TEMPLATES_LOAD_CHILD_LOAD)));
    Click(window, TEMPLATES_LOAD_CHILD_OPEN);
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"..", u"b"}));
    // Selecting the parent entry and opening it leads back up, where the list starts with folder 9
    // again.
    Select(list, 0, false);
    Click(window, TEMPLATES_LOAD_CHILD_OPEN);
    EXPECT_EQ(Entries(list).front(), u".9");

    // A template that no longer reads says so, and nothing is applied.
    Select(list, TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"broken"), true);
    // A null selection clears the choice, so the Select that follows is a new choice and not a
    // repeat.
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, nullptr, nullptr);
    const uint32_t brokenId = TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"broken");
    Select(list, brokenId, true);
    const TemplatesSummaryLines lines = FrameAsk<TemplatesSummaryLines>(
        FrameGetChild(window, TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_GET_LINES);
    EXPECT_TRUE(lines.error);
    // Part 2 is the error text; other tests here see part 0 for a skill template and part 1 for an
    // equipment template.
    EXPECT_EQ(lines.part, 2u);
}

TEST_F(TplWindowTest, SavingThenLoadingRoundTripsAndReportsInTheChat)
{
    const uint32_t skill = SkillOf(TPLWIN_TEST_WARRIOR);
    // The bar and the attributes are what the save window captures from the agent; the requests at
    // the end are compared with these same values.
    Attributes(AGENT, {{17, 12}, {18, 12}, {19, 3}});
    Bar(AGENT, {skill});
    uint32_t window = OpenSave();
    ASSERT_TRUE(window);
    EXPECT_FALSE(Enabled(window, TEMPLATES_SAVE_CHILD_SAVE)); // no name yet
    Type(window, TEMPLATES_SAVE_CHILD_NAME, u"PvP\\Bar");
    ASSERT_TRUE(Enabled(window, TEMPLATES_SAVE_CHILD_SAVE));
    Click(window, TEMPLATES_SAVE_CHILD_SAVE);
    EXPECT_FALSE(Window(GM_INT_TEMPLATES_DIALOG_SAVE_SKILLS));
    // 50529 is the notice for a completed save; loading posts 50524 further down.
    EXPECT_EQ(Chat(), (std::vector<uint32_t>{50529}));
    // The backslash in the typed name became a directory, which the save created, and the
    // extension was added.
    EXPECT_TRUE(Exists(m_skills + "/PvP/Bar.txt"));

    // The bar is emptied so that finding the skill there at the end can only come from the load.
    Bar(AGENT, {});
    Sent();
    window = OpenLoad();
    ASSERT_TRUE(window);
    const uint32_t list = FrameGetChild(window, TEMPLATES_LOAD_CHILD_LIST);
    Select(list, DirId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP"), false);
    Click(window, TEMPLATES_LOAD_CHILD_OPEN);
    const uint32_t bar = TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP\\Bar");
    Select(list, bar, true);
    const TemplatesSummaryLines lines = FrameAsk<TemplatesSummaryLines>(
        FrameGetChild(window, TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_GET_LINES);
    EXPECT_EQ(lines.part, 0u);
    EXPECT_EQ(lines.skills[0], skill);
    ASSERT_TRUE(Enabled(window, TEMPLATES_LOAD_CHILD_LOAD));
    // The party's locked membership holds the load back as it changes.
    PartyCliGetContext()->party.m_membershipLockRefCount = 1;
    FrameBroadcastMessage(PARTY_UI_MSG_MEMBERSHIP_LOCK, nullptr, nullptr);
    EXPECT_FALSE(Enabled(window, TEMPLATES_LOAD_CHILD_LOAD));
    PartyCliGetContext()->party.m_membershipLockRefCount = 0;
    FrameBroadcastMessage(PARTY_UI_MSG_MEMBERSHIP_LOCK, nullptr, nullptr);
    ASSERT_TRUE(Enabled(window, TEMPLATES_LOAD_CHILD_LOAD));
    Click(window, TEMPLATES_LOAD_CHILD_LOAD);
    EXPECT_FALSE(Window(GM_INT_TEMPLATES_DIALOG_LOAD_SKILLS));
    EXPECT_EQ(Chat().back(), 50524u);
    // The saved attributes and bar come back as they were.
    EXPECT_EQ(Sent(), (GmChanTest::Records{
                          Rec(CHAR_MSG_ATTRIB_SET, AGENT, List{17, 18, 19}, List{12, 12, 3}),
                          Rec(0x5b, AGENT, List{skill, 0, 0, 0, 0, 0, 0, 0})}));
    uint32_t now = 0, copy = 0;
    // No reply is fed in after the request, so the skill found here shows that the load also
    // updates the client's own bar at once.
    CharCliSkillGetHotKey(AGENT, 0, &now, &copy);
    EXPECT_EQ(now, skill);
}

TEST_F(TplWindowTest, TheNameBoxSelectsFoldersAndTemplatesIgnoringCase)
{
    SaveSkill(u"PvP\\Bar", TplwinTestWarrior());
    SaveSkill(u"Bar", TplwinTestWarrior());
    AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t window = OpenSave();
    ASSERT_TRUE(window);
    const uint32_t list = FrameGetChild(window, TEMPLATES_SAVE_CHILD_LIST);
    const uint32_t pvp = DirId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP");

    // Two templates are called Bar. The name is matched within the folder on view, so this selects
    // the one in the root and not the one in PvP.
    Type(window, TEMPLATES_SAVE_CHILD_NAME, u"bAR");
    EXPECT_EQ(Selection(list).id, TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Bar"));
    EXPECT_EQ(Selection(list).isTemplate, 1u);
    // A name that matches nothing drops the earlier selection; otherwise the window would still
    // point at Bar.
    Type(window, TEMPLATES_SAVE_CHILD_NAME, u"nothing");
    EXPECT_EQ(Selection(list).id, 0u);
    // A trailing backslash marks a folder name. The folder becomes the selection and the box is
    // emptied, so the folder's name does not remain as the start of a template name.
    Type(window, TEMPLATES_SAVE_CHILD_NAME, u"pvp\\");
    EXPECT_EQ(Selection(list).id, pvp);
    EXPECT_EQ(Selection(list).isTemplate, 0u);
    EXPECT_EQ(EditText(window, TEMPLATES_SAVE_CHILD_NAME), u"");
    EXPECT_TRUE(Enabled(window, TEMPLATES_SAVE_CHILD_OPEN));
    Click(window, TEMPLATES_SAVE_CHILD_OPEN);
    // This only selects the parent entry, just as "pvp\" only selected the folder before Open was
    // clicked. The list therefore still shows PvP, and the template in it can be chosen next.
    Type(window, TEMPLATES_SAVE_CHILD_NAME, u"..\\");
    EXPECT_EQ(Selection(list).id, 0u);
    EXPECT_EQ(Selection(list).isTemplate, 0u);
    EXPECT_EQ(EditText(window, TEMPLATES_SAVE_CHILD_NAME), u"");
    // Choosing a template puts its name into the box.
    Select(list, TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"PvP\\Bar"), true);
    EXPECT_EQ(EditText(window, TEMPLATES_SAVE_CHILD_NAME), u"Bar");
}

TEST_F(TplWindowTest, NamesNeverLeaveTheTemplateFolder)
{
    const std::string outside = m_home.Posix("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    // WriteFile creates the skills folder if it is missing, which has to happen before the link
    // can be placed inside it.
    WriteFile("keep.txt", "");
    ASSERT_EQ(symlink(outside.c_str(), (m_skills + "/Link").c_str()), 0);
    struct Case
    {
        const char16_t* typed;
        uint32_t notice;
        const char* file; // below the skills folder, or null
    };
    // Leading parent steps and a leading backslash are dropped, so both names end up directly in
    // the skills folder. A path through the link is refused with notice 54103 instead of being
    // rewritten.
    const Case cases[] = {
        {u"..\\..\\x", 50529, "x.txt"},
        {u"\\y", 50529, "y.txt"},
        {u"Link\\z", 54103, nullptr},
    };
    for (const Case& c : cases) {
        // Chat() collects across windows, so it is emptied for each case and must then hold
        // exactly one notice.
        Chat().clear();
        const uint32_t window = OpenSave();
        ASSERT_TRUE(window);
        Type(window, TEMPLATES_SAVE_CHILD_NAME, c.typed);
        Click(window, TEMPLATES_SAVE_CHILD_SAVE);
        EXPECT_EQ(Chat(), (std::vector<uint32_t>{c.notice}));
        // The refused case has no file to look for here; that nothing was written through the link
        // is checked after the loop.
        if (c.file) {
            EXPECT_TRUE(Exists(m_skills + "/" + c.file));
        }
    }
    EXPECT_FALSE(Exists(outside + "/z.txt"));
    EXPECT_FALSE(Exists(m_home.Posix("x.txt")));
}

TEST_F(TplWindowTest, ACodeFromOthersIsCappedAndAppliedOnlyByLoad)
{
    // No agent is given. The code is the one TplwinTestWarrior() encodes to, as the summary button
    // test at the end of the file also expects, so it stands for a template without skills or
    // attributes.
    UiMsgTemplatesCode open{0, ACCOUNT_TEMPLATE_TYPE_SKILL, u"OQAAAAAAAAAAAAAA", u"Warrior bar"};
    FrameBroadcastMessage(UI_MSG_TEMPLATES_CODE_OPEN, &open, nullptr);
    uint32_t window = Window(GM_INT_TEMPLATES_DIALOG_CODE_SKILLS);
    ASSERT_TRUE(window);
    // Opening the window sends nothing; requests start only with the click on Load.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Enabled(window, TEMPLATES_CODE_CHILD_LOAD));
    EXPECT_TRUE(Enabled(window, TEMPLATES_CODE_CHILD_SAVE));
    Click(window, TEMPLATES_CODE_CHILD_LINK);
    // The link is the name and the code in brackets, separated by a semicolon.
    EXPECT_EQ(Inserted(), (std::vector<std::u16string>{u"[Warrior bar;OQAAAAAAAAAAAAAA]"}));
    Type(window, TEMPLATES_CODE_CHILD_NAME, u"");
    // A link needs a name, but loading does not: the click below works with the box empty.
    EXPECT_FALSE(Enabled(window, TEMPLATES_CODE_CHILD_LINK));
    Click(window, TEMPLATES_CODE_CHILD_LOAD);
    EXPECT_EQ(Sent().size(), 2u); // attributes and bar

    // A second code replaces the window; an overlong one is cut to the
    // box and does not decode.
    const std::u16string longCode(300, u'/');
    UiMsgTemplatesCode other{0, ACCOUNT_TEMPLATE_TYPE_SKILL, longCode.c_str(), u"x"};
    FrameBroadcastMessage(UI_MSG_TEMPLATES_CODE_OPEN, &other, nullptr);
    // The window is looked up again because the id from before belonged to the one that was
    // replaced.
    window = Window(GM_INT_TEMPLATES_DIALOG_CODE_SKILLS);
    ASSERT_TRUE(window);
    EXPECT_LE(EditText(window, TEMPLATES_CODE_CHILD_CODE).size(), ACCOUNT_TEMPLATE_CODE_MAX_CHARS);
    EXPECT_FALSE(Enabled(window, TEMPLATES_CODE_CHILD_LOAD));
    EXPECT_FALSE(Enabled(window, TEMPLATES_CODE_CHILD_SAVE));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(TplWindowTest, TheWornEquipmentListLosesTheCostumeSlots)
{
    // Worn equipment is captured as a template only for a PvP character, so the bit is set before
    // the window opens.
    CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->rec.word[CHAR_CLASS_WORD_FLAGS] |= 0x800;
    ASSERT_TRUE(ItemCliInventoryCreate(1, false));
    // With an agent and no code or name, the window builds the code itself from what the agent
    // wears.
    UiMsgTemplatesCode open{AGENT, ACCOUNT_TEMPLATE_TYPE_EQUIP, nullptr, nullptr};
    FrameBroadcastMessage(UI_MSG_TEMPLATES_CODE_OPEN, &open, nullptr);
    const uint32_t window = Window(GM_INT_TEMPLATES_DIALOG_CODE_EQUIP);
    ASSERT_TRUE(window);
    EXPECT_FALSE(Enabled(window, TEMPLATES_CODE_CHILD_SAVE)); // waiting for the equipment list
    // Seven words per entry: slot, PvP item, number of unlocks, three unlocks and a further value.
    // Slots 7 and 8 are the costume slots, so only the middle entry, slot 2 with item 5, should
    // remain.
    const uint32_t entries[3 * 7] = {7, 9, 0, 0, 0, 0, 0,     //
                                     2, 5, 1, 7, 0, 0, 3,     //
                                     8, 4, 0, 0, 0, 0, 0};
    ItemCliFillEquipSpec(1, 3, entries);
    AccountTemplateDataEquip data;
    // Decoding the box checks the content by meaning; the comparison with the literal code further
    // down fixes the encoding as well.
    ASSERT_TRUE(AccountCliTemplateCodeToEquip(EditText(window, TEMPLATES_CODE_CHILD_CODE).c_str(),
                                              &data, nullptr));
    ASSERT_EQ(data.itemCount, 1u);
    EXPECT_EQ(data.item[0].slot, 2u);
    EXPECT_EQ(data.item[0].pvpItem, 5u);
    EXPECT_EQ(EditText(window, TEMPLATES_CODE_CHILD_CODE), u"PkZUBaOA");
    // The window shows worn items, so it is destroyed before the item client is reset.
    FrameDestroy(window);
    ItemCliReset();
}

TEST_F(TplWindowTest, TheAttributeLineListsTheFewestPointsFirst)
{
    AccountTemplateDataSkill data = TplwinTestWarrior();
    data.attribCount = 3;
    const uint32_t attribs[] = {17, 18, 19}, points[] = {12, 12, 3};
    std::copy(attribs, attribs + 3, data.attrib);
    std::copy(points, points + 3, data.attribValue);
    TArray<char16_t> line;
    TemplatesSummaryAttribLine(data, &line);
    CTextBuffer expected;
    // The expected order is 3 points, then the two attributes with 12. Of the equal ones index 1
    // comes before index 0, so a tie lists the later attribute first.
    for (unsigned i : {2u, 1u, 0u}) {
        // Index 2 is written first, so it alone gets no separator in front.
        if (i != 2)
            TextBufferAppendId(&expected, 9);
        TextBufferAppend(&expected, 47348, TEXT_PARAM_NUMBER_1, points[i], TEXT_PARAM_CODED_1,
                         TextEncodeId(ConstAttribGetNameText(attribs[i])), TEXT_PARAM_END);
    }
    EXPECT_EQ(std::u16string(line.Ptr()), std::u16string(expected.Ptr()));
}

TEST_F(TplWindowTest, TheManagerRenamesAndDeletesAndTellsTheChat)
{
    SaveSkill(u"one", TplwinTestWarrior());
    SaveSkill(u"two", TplwinTestWarrior());
    AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    // The message carries a pointer to the type, which is why it needs a variable of its own.
    uint32_t type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    FrameBroadcastMessage(UI_MSG_TEMPLATES_MANAGE_OPEN, &type, nullptr);
    const uint32_t manager = Window(GM_INT_TEMPLATES_DIALOG_MANAGE);
    ASSERT_TRUE(manager);
    const uint32_t page = CtlPageGetPageFrame(FrameGetChild(manager, TEMPLATES_MANAGE_CHILD_PAGES),
                                              ACCOUNT_TEMPLATE_TYPE_SKILL);
    ASSERT_TRUE(page);
    const uint32_t list = FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST);
    // Nothing is selected yet, so there is nothing to delete.
    EXPECT_FALSE(Enabled(page, TEMPLATES_PAGE_CHILD_DELETE));

    auto rename = [&](const char16_t* from, const char16_t* to) {
        // The id is looked up by name on each call, because the calls before may have renamed the
        // template.
        Select(list, TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, from), true);
        Click(page, TEMPLATES_PAGE_CHILD_RENAME);
        const uint32_t dialog = FrameGetChild(page, TEMPLATES_PAGE_CHILD_RENAME_DIALOG);
        ASSERT_TRUE(dialog);
        // The button stays disabled until the text has been edited.
        EXPECT_FALSE(Enabled(dialog, TEMPLATES_RENAME_CHILD_RENAME));
        Type(dialog, TEMPLATES_RENAME_CHILD_EDIT, to);
        Click(dialog, TEMPLATES_RENAME_CHILD_RENAME);
        // The dialog closes whether or not the rename succeeds; the notice in the chat tells the
        // two apart.
        EXPECT_FALSE(FrameGetChild(page, TEMPLATES_PAGE_CHILD_RENAME_DIALOG));
    };
    rename(u"one", u"three");
    rename(u"two", u"THREE"); // taken: the template keeps its name
    rename(u"three", u"..\\..\\four");
    // 63269 reports a rename and 63270 a name already taken. "THREE" collides with "three", so
    // names are compared without regard to case. The third rename loses its parent steps and
    // arrives in the root as "four".
    EXPECT_EQ(Chat(), (std::vector<uint32_t>{63269, 63270, 63269}));
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"four", u"two"}));
    EXPECT_TRUE(Exists(m_skills + "/four.txt"));

    Chat().clear();
    Select(list, TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"two"), true);
    ASSERT_TRUE(Enabled(page, TEMPLATES_PAGE_CHILD_DELETE));
    Click(page, TEMPLATES_PAGE_CHILD_DELETE);
    EXPECT_EQ(Chat(), (std::vector<uint32_t>{54102}));
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"four"}));
    EXPECT_FALSE(Exists(m_skills + "/two.txt"));
}

TEST_F(TplWindowTest, TheStorageMenuOffersWhatFitsItsTypeAndAgent)
{
    const uint32_t menu = FrameCreate(0, 0, 902, TemplatesStorageMenuProc, nullptr, u"Storage");
    FrameSetRect(menu, FramePoint{0, 0}, FramePoint{23, 23});
    // The entries are read while the menu is open, so the helper opens it, copies them and closes
    // it again. Each call then starts from a closed menu and sees the type, agent and map as they
    // are at that moment.
    auto entries = [&] {
        const uint32_t button = UiCtlDropMenuGetButton(FrameGetChild(menu, 0));
        FrameSendMessage(button, CTLBTN_MSG_CLICK, nullptr, nullptr); // open
        TemplatesStorageEntry got[8];
        const unsigned n = TemplatesStorageMenuGetEntries(menu, got, 8);
        FrameSendMessage(button, CTLBTN_MSG_CLICK, nullptr, nullptr); // close
        std::vector<std::pair<uint32_t, bool>> list;
        for (unsigned i = 0; i < n; ++i)
            list.push_back({got[i].entry, got[i].enabled});
        return list;
    };
    typedef std::vector<std::pair<uint32_t, bool>> Offered;
    // Without a type or an agent only the manager can be offered, since it depends on neither.
    EXPECT_EQ(entries(), (Offered{{TEMPLATES_STORAGE_ENTRY_MANAGE, true}}));
    // The type travels in the pointer value itself and not behind it; the agent below is passed
    // the same way.
    FrameSendMessage(menu, TEMPLATES_STORAGE_MENU_MSG_SET_TYPE,
                     reinterpret_cast<void*>(uintptr_t(ACCOUNT_TEMPLATE_TYPE_SKILL)), nullptr);
    EXPECT_EQ(entries(), (Offered{{TEMPLATES_STORAGE_ENTRY_MANAGE, true},
                                  {TEMPLATES_STORAGE_ENTRY_CODE, true}}));
    FrameSendMessage(menu, TEMPLATES_STORAGE_MENU_MSG_SET_AGENT,
                     reinterpret_cast<void*>(uintptr_t(AGENT)), nullptr);
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    // Load and Save appear once an agent is known. In an explorable map Load is listed but
    // disabled, while Save stays available because capturing a bar changes nothing.
    EXPECT_EQ(entries(), (Offered{{TEMPLATES_STORAGE_ENTRY_LOAD, false},
                                  {TEMPLATES_STORAGE_ENTRY_SAVE, true},
                                  {TEMPLATES_STORAGE_ENTRY_MANAGE, true},
                                  {TEMPLATES_STORAGE_ENTRY_CODE, true}}));
    FrameDestroy(menu);
}

TEST_F(TplWindowTest, AHeroThatLeavesTheLoadWindowSaysSoAndLoadsNothing)
{
    Professions(HERO, TPLWIN_TEST_WARRIOR, 0);
    // Saved with the hero's own primary, so the template fits and Load is enabled until the hero
    // leaves.
    SaveSkill(u"hero bar", TplwinTestWarrior());
    AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    UiMsgTemplatesLoad open{ACCOUNT_TEMPLATE_TYPE_SKILL, HERO};
    FrameBroadcastMessage(UI_MSG_TEMPLATES_LOAD_OPEN, &open, nullptr);
    const uint32_t window = Window(GM_INT_TEMPLATES_DIALOG_LOAD_SKILLS);
    ASSERT_TRUE(window);
    const uint32_t list = FrameGetChild(window, TEMPLATES_LOAD_CHILD_LIST);
    Select(list, TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"hero bar"), true);
    ASSERT_TRUE(Enabled(window, TEMPLATES_LOAD_CHILD_LOAD));
    // The second word names the hero. The departure of a different hero must leave the window as
    // it is.
    const uint32_t otherHero[3] = {4, HERO + 1, 0};
    FrameBroadcastMessage(CHAR_UI_MSG_HERO_DEACTIVATED, const_cast<uint32_t*>(otherHero), nullptr);
    EXPECT_FALSE(FrameGetChild(window, TEMPLATES_LOAD_CHILD_GONE));
    const uint32_t gone[3] = {3, HERO, 0};
    FrameBroadcastMessage(CHAR_UI_MSG_HERO_DEACTIVATED, const_cast<uint32_t*>(gone), nullptr);
    EXPECT_TRUE(FrameGetChild(window, TEMPLATES_LOAD_CHILD_GONE));
    EXPECT_FALSE(Enabled(window, TEMPLATES_LOAD_CHILD_LOAD));
    // The click is sent although the button is disabled, to show that no request leaves either
    // way. The window stays open so that the player can read the message.
    Click(window, TEMPLATES_LOAD_CHILD_LOAD);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Window(GM_INT_TEMPLATES_DIALOG_LOAD_SKILLS));
}

TEST_F(TplWindowTest, TheSummaryCodeButtonOpensTheCodeWindowWithTheTemplate)
{
    SaveSkill(u"Bar", TplwinTestWarrior());
    AccountCliTemplatesUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
    const uint32_t window = OpenLoad();
    ASSERT_TRUE(window);
    Select(FrameGetChild(window, TEMPLATES_LOAD_CHILD_LIST),
           TemplateId(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Bar"), true);
    // The button is a child of the summary and not of the load window, hence the two steps to
    // reach it.
    Click(FrameGetChild(window, TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_CHILD_CODE);
    const uint32_t code = Window(GM_INT_TEMPLATES_DIALOG_CODE_SKILLS);
    ASSERT_TRUE(code);
    EXPECT_EQ(EditText(code, TEMPLATES_CODE_CHILD_CODE), u"OQAAAAAAAAAAAAAA");
    // The template's name goes along with the code, so the link is available at once without
    // typing.
    EXPECT_EQ(EditText(code, TEMPLATES_CODE_CHILD_NAME), u"Bar");
    EXPECT_TRUE(Enabled(code, TEMPLATES_CODE_CHILD_LINK));
}

// The equipment part shows a row of images per entry with a PvP item: the
// item and as many unlocks as the entry names; the costume slots and
// entries without an item show none.
TEST_F(TplWindowTest, TheEquipmentSummaryShowsEachItemWithItsUnlocks)
{
    // The table may have gaps, so the first row that exists is used; which item it is does not
    // matter to the layout.
    uint32_t row = 1;
    while (row < ITEM_PVP_ITEM_COUNT && !ConstItemPvpGetItem(row))
        ++row;
    ASSERT_LT(row, ITEM_PVP_ITEM_COUNT);
    AccountTemplateDataEquip data{};
    data.itemCount = 4;
    data.item[0] = {2, row, 2, {1, 2, 0}, 0};
    data.item[1] = {7, row, 1, {1, 0, 0}, 0}; // a costume slot
    data.item[2] = {3, 0, 0, {0, 0, 0}, 0};   // no item
    data.item[3] = {4, row, 0, {0, 0, 0}, 0};
    const uint32_t panel = FrameCreate(0, 0, 904, TemplatesSummaryProc, nullptr, u"Summary");
    FrameSetRect(panel, FramePoint{0, 0}, FramePoint{300, 300});
    FrameSendMessage(panel, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, &data, nullptr);
    const TemplatesSummaryLines lines =
        FrameAsk<TemplatesSummaryLines>(panel, TEMPLATES_SUMMARY_MSG_GET_LINES);
    EXPECT_EQ(lines.part, 1u);
    // Of the four entries, slot 7 is a costume and slot 3 has no item, which leaves the rows for
    // slots 2 and 4.
    EXPECT_EQ(lines.equipRows, 2u);
    const uint32_t part = FrameGetChild(panel, TEMPLATES_SUMMARY_CHILD_EQUIP);
    auto shown = [&](uint32_t code) { return FrameIsShown(FrameGetChild(part, code)) != 0; };
    // An image's code is the entry's number from 1 plus 10 for each step along the row. Entry 1
    // has an item and two unlocks, so 1, 11 and 21 show while 31 does not. Entry 4 has no unlocks,
    // so 4 shows and 14 does not. There is no fifth entry, so 5 stays hidden.
    const struct
    {
        uint32_t code;
        bool shown;
    } images[] = {{1, true},   {11, true}, {21, true}, {31, false}, {2, false},
                  {12, false}, {3, false}, {4, true},  {14, false}, {5, false}};
    for (const auto& image : images)
        EXPECT_EQ(shown(image.code), image.shown) << image.code;
    // The panel was created outside the view, so the fixture's teardown does not destroy it.
    FrameDestroy(panel);
}
