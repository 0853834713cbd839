// The skill capture, skill place and skill tome dialogs in the game view,
// with the character's owned skills and the account's unlocked skills as
// their clients keep them; the answers go out on the game channel.
#include "game/ui/game/dialogue/gmskilloffer.h"

#include "base/rtl/bitarray.h"
#include "engine/controls/ctlbutton.h"
#include "game/account/accountunlock.h"
#include "game/char/cli/charclieventint.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charcliskillint.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/controls/uictlskilllist.h"
#include "tests/game/ui/game/gmmsgtest.h"

// Drives the three skill dialogs through frame messages and compares their answers with the
// records on the game channel. SetUp gives the client context a controlled character for AGENT
// before the view is created. Each test then seeds owned or unlocked skills and opens its dialog
// by a broadcast, by DialogShow or by a server record, and the tests pick with Select and answer
// with Press or FrameClose. The client state is global, so TearDown has to clear what a test
// seeded before the next one runs.
class GmSkillOfferTest : public GmMsgTest
{
  protected:
    void SetUp() override
    {
        GmMsgTest::SetUp();
        AddAgents();
        // The fixture owns this object and the client context only borrows the pointer, so
        // TearDown must clear the context before the delete.
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        // The player's record carries the same agent id as the controlled character, so a lookup
        // by player and one by agent lead to the same one.
        CharCliPlayerAt(CharCliContextGet(), PLAYER, 0)->agent = AGENT;
        Create();
    }
    void TearDown() override
    {
        // The view goes first, and the Step after it runs while the controlled character still
        // exists; only then is the character taken out of the context and freed.
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        // Must come before the delete, or a timer could be left holding a freed character.
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        // The tome test sets bits here; left behind, they would turn up in a later test's list.
        AccountCliGetUnlocks()->skills.Clear();
        CharCliSatellitesReset();
        CharCliReset();
        GmMsgTest::TearDown();
    }
    static void Own(uint32_t skill)
    {
        // The record is laid out as the server sends it, message id first, so the skill becomes
        // owned through the client's own handler.
        const uint32_t rec[3] = {0xdb, skill, 1};
        CharCliOnSkillInvAdd(rec, nullptr);
    }
    // Skills of the table: of a profession, elite or not.
    static std::vector<uint32_t> Skills(uint32_t profession, bool elite, unsigned count)
    {
        std::vector<uint32_t> found;
        // Ids are tried in ascending order, so the result is sorted. It comes back shorter than
        // count when the table runs out, which is why the callers check the size before they index
        // it.
        for (uint32_t id = 1; id < SKILLS && found.size() < count; ++id) {
            const ConstSkill* row = ConstSkillGet(id);
            // The flag test is made a bool before it is compared with elite, so the bit's position
            // does not matter.
            if (row && row->profession == profession &&
                ((row->flags & SKILL_FLAG_ELITE) != 0) == elite)
                found.push_back(id);
        }
        return found;
    }
    static void Select(uint32_t dialog, uint32_t listCode, uint32_t skill)
    {
        // The skill id itself travels in the pointer argument; there is no memory behind it to
        // read.
        FrameSendMessage(FrameGetChild(dialog, listCode), GM_CTL_SKILL_LIST_MSG_SELECT,
                         reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    }
    static void Press(uint32_t dialog, uint32_t code)
    {
        FrameSendMessage(FrameGetChild(dialog, code), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    static uint32_t StateOf(uint32_t dialog)
    {
        // The meaning depends on the dialog: the capture dialog answers with 865, 866 or 867, the
        // place dialog with the chosen slot.
        return FrameAsk<uint32_t>(dialog, SKILL_OFFER_MSG_GET_STATE);
    }
    void Offer(std::vector<uint32_t> skills)
    {
        // The offer struct only points at the two arrays. Kept as members, they outlive this call
        // for a dialog that still refers to them.
        m_bosses = {AGENT + 1};
        m_skills = std::move(skills);
        // Built after the move, so count and pointer both come from m_skills. An empty list gives
        // a count of 0, and its pointer may then be null.
        SkillCaptureOffer offer{0, 1, m_bosses.data(), uint32_t(m_skills.size()), m_skills.data()};
        FrameBroadcastMessage(CHAR_UI_MSG_CAPTURE_OFFER, &offer, nullptr);
    }

    CharCliChar* m_controlled = nullptr;
    std::vector<uint32_t> m_bosses, m_skills;
};

TEST_F(GmSkillOfferTest, ACaptureTakesOnlyASkillNotOwnedAndADeclineTellsTheServer)
{
    const std::vector<uint32_t> skills = Skills(1, true, 2);
    ASSERT_EQ(skills.size(), 2u);
    Own(skills[0]);
    Offer(skills);
    uint32_t dialog = Dialog(GM_DLG_SKILL_CAPTURE);
    ASSERT_TRUE(dialog);
    // 865 goes with an offer in which at least one skill is still to be had; here that is
    // skills[1].
    EXPECT_EQ(StateOf(dialog), 865u);
    const uint32_t capture = FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE);
    // An owned skill can still be selected in the list, but it leaves the capture button disabled.
    Select(dialog, SKILL_CAPTURE_CHILD_LIST, skills[0]);
    EXPECT_FALSE(FrameIsEnabled(capture));
    Select(dialog, SKILL_CAPTURE_CHILD_LIST, skills[1]);
    ASSERT_TRUE(FrameIsEnabled(capture));
    Press(dialog, SKILL_CAPTURE_CHILD_CAPTURE);
    Step();
    // Comparing the whole list also shows that the dialog's closing after a capture sends no
    // decline (0x58) behind the 0x59.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x59, skills[1]}}));
    EXPECT_FALSE(Dialog(GM_DLG_SKILL_CAPTURE));

    // Everything owned: nothing to capture; closing declines once.
    Own(skills[1]);
    Offer(skills);
    dialog = Dialog(GM_DLG_SKILL_CAPTURE);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(StateOf(dialog), 866u);
    Select(dialog, SKILL_CAPTURE_CHILD_LIST, skills[1]);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, SKILL_CAPTURE_CHILD_CAPTURE)));
    FrameClose(dialog);
    Step();
    EXPECT_EQ(m_channel.Sent(), (GmChanTest::Records{{0x58}})); // no words
    EXPECT_FALSE(Dialog(GM_DLG_SKILL_CAPTURE));

    Offer({});
    // An offer without skills still opens the dialog, with a state of its own that differs from
    // the 866 for everything owned.
    EXPECT_EQ(StateOf(Dialog(GM_DLG_SKILL_CAPTURE)), 867u);
}

TEST_F(GmSkillOfferTest, ThePlaceDialogTakesTheLastSlotChosenOrDeclines)
{
    const std::vector<uint32_t> skills = Skills(1, false, 1);
    ASSERT_EQ(skills.size(), 1u);
    CharCliSkillPlaceOpen offer{skills[0], AGENT + 1, 1};
    // Broadcast directly, past the character client's handler; the last test of this fixture takes
    // the way through the handler.
    FrameBroadcastMessage(0x100000a3, &offer, nullptr);
    uint32_t dialog = Dialog(GM_DLG_SKILL_PLACE);
    ASSERT_TRUE(dialog);
    const uint32_t equip = FrameGetChild(dialog, SKILL_PLACE_CHILD_EQUIP);
    EXPECT_FALSE(FrameIsEnabled(equip));
    // The message numbered right after SKILL_OFFER_MSG_GET_STATE chooses a slot. It takes a
    // pointer to the index, unlike the list's select message, which carries the value in the
    // pointer.
    for (uint32_t slot : {2u, 5u})
        FrameSendMessage(dialog, SKILL_OFFER_MSG_GET_STATE + 1, &slot, nullptr);
    EXPECT_EQ(StateOf(dialog), 5u);
    // Only the last slot chosen is marked.
    for (uint32_t slot : {2u, 5u})
        EXPECT_EQ(FrameGetChild(FrameGetChild(dialog, SKILL_PLACE_CHILD_SLOT_FIRST + slot),
                                GM_CTL_SKILL_IMAGE_CHILD_SELECTED) != 0,
                  slot == 5)
            << slot;
    EXPECT_TRUE(FrameIsEnabled(equip));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, SKILL_PLACE_CHILD_OFFERED)));
    // The offered skill shows 2 under the chosen slot once laid out.
    Step();
    FramePoint slot{0, 0}, slotSize{0, 0}, offered{0, 0}, offeredSize{0, 0};
    FrameGetGeometry(FrameGetChild(dialog, SKILL_PLACE_CHILD_SLOT_FIRST + 5), &slot, &slotSize,
                     nullptr, nullptr);
    FrameGetGeometry(FrameGetChild(dialog, SKILL_PLACE_CHILD_OFFERED), &offered, &offeredSize,
                     nullptr, nullptr);
    // If nothing were laid out, both positions could be zero and the next comparison would pass
    // without proof; a width above zero rules that out.
    EXPECT_GT(slotSize.x, 0.0f);
    EXPECT_EQ(offered.x, slot.x);
    // y is the lower edge and grows upward. With the slot at y 100 and an image 48 high, the
    // offered skill sits at y 50, since 50 + 48 + 2 = 100.
    EXPECT_EQ(offered.y + offeredSize.y + 2, slot.y);
    Press(dialog, SKILL_PLACE_CHILD_EQUIP);
    Step();
    // The slot goes out counted from zero, as it was chosen.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x3a, 5}}));

    FrameBroadcastMessage(0x100000a3, &offer, nullptr);
    dialog = Dialog(GM_DLG_SKILL_PLACE);
    ASSERT_TRUE(dialog);
    FrameClose(dialog);
    Step();
    // Declining uses the same message with 0xffffffff as the slot, where the capture dialog has a
    // separate message for it.
    EXPECT_EQ(Sent(), (GmChanTest::Records{{0x3a, 0xffffffffu}}));
}

TEST_F(GmSkillOfferTest, ATomeListsItsProfessionsUnlockedSkillsOfItsKind)
{
    // One group for each filter: the elite skills of profession 2 are wanted, the normal one
    // differs in kind and the last in profession.
    const std::vector<uint32_t> elite = Skills(2, true, 2);
    const std::vector<uint32_t> normal = Skills(2, false, 1);
    const std::vector<uint32_t> other = Skills(3, true, 1);
    ASSERT_TRUE(elite.size() == 2 && normal.size() == 1 && other.size() == 1);
    CBitArray& unlocked = AccountCliGetUnlocks()->skills;
    for (uint32_t skill : {elite[0], elite[1], normal[0], other[0]})
        unlocked.Set(skill);
    TArray<uint32_t> listed;
    SkillTomeListSkills(2, true, &listed);
    EXPECT_EQ(std::vector<uint32_t>(listed.Ptr(), listed.Ptr() + listed.Count()), elite);
    // Cleared here so the second check does not depend on whether the call appends or replaces.
    listed.Clear();
    SkillTomeListSkills(2, false, &listed);
    EXPECT_EQ(std::vector<uint32_t>(listed.Ptr(), listed.Ptr() + listed.Count()), normal);

    // Owned and unlocked are separate: elite[0] is unlocked for the account, yet cannot be learned
    // by a character who has it already.
    Own(elite[0]);
    SkillTomeOffer tome{77, 2, 1};
    const uint32_t dialog = DialogShow(m_view, GM_DLG_SKILL_TOME, 1, &tome);
    ASSERT_TRUE(dialog);
    const uint32_t learn = FrameGetChild(dialog, SKILL_TOME_CHILD_LEARN);
    Select(dialog, SKILL_TOME_CHILD_LIST, elite[0]);
    EXPECT_FALSE(FrameIsEnabled(learn));
    Select(dialog, SKILL_TOME_CHILD_LIST, elite[1]);
    EXPECT_TRUE(FrameIsEnabled(learn));

    // Professions that keep the tome's leave it open; losing it closes it.
    const uint32_t keep[3] = {AGENT, 5, 2};
    FrameBroadcastMessage(0x1000004e, const_cast<uint32_t*>(keep), nullptr);
    EXPECT_TRUE(Dialog(GM_DLG_SKILL_TOME));
    const uint32_t lose[3] = {AGENT, 5, 6};
    FrameBroadcastMessage(0x1000004e, const_cast<uint32_t*>(lose), nullptr);
    Step();
    EXPECT_FALSE(Dialog(GM_DLG_SKILL_TOME));
}

// The server's offer (0x81 {agent, skill}) through the character client: the
// dialog says whether the skill is learned already, shows the offered skill
// and the controlled character's bar in its slots, and the offering agent
// becomes the conversation partner.
TEST_F(GmSkillOfferTest, TheServersOfferOpensThePlaceDialogLearnedOrNot)
{
    const std::vector<uint32_t> skills = Skills(1, false, 3);
    ASSERT_EQ(skills.size(), 3u);
    // {id, agent, count, 8 skills, count, 8 copies, flag}
    uint32_t load[21] = {0xd9, AGENT, 1, skills[2]};
    load[20] = 1;
    CharCliOnSkillBarLoad(load, nullptr);
    Own(skills[0]);
    const auto skillOf = [](uint32_t image) {
        return FrameAsk<uint32_t>(image, GM_CTL_SKILL_IMAGE_MSG_GET_SKILL, 99);
    };
    // Only skills[0] was given to the character, so the same offer path is run once for a learned
    // skill and once for a new one.
    for (const auto& [skill, learned] : {std::pair{skills[0], true}, std::pair{skills[1], false}}) {
        const uint32_t offer[3] = {0x81, AGENT + 1, skill};
        CharCliOnSkillPlaceOffer(offer, nullptr);
        const uint32_t dialog = Dialog(GM_DLG_SKILL_PLACE);
        ASSERT_TRUE(dialog) << skill;
        EXPECT_EQ(FrameGetChild(dialog, SKILL_PLACE_CHILD_LATER) != 0, learned) << skill;
        EXPECT_EQ(skillOf(FrameGetChild(dialog, SKILL_PLACE_CHILD_OFFERED)), skill);
        EXPECT_EQ(skillOf(FrameGetChild(dialog, SKILL_PLACE_CHILD_SLOT_FIRST)), skills[2]);
        EXPECT_EQ(skillOf(FrameGetChild(dialog, SKILL_PLACE_CHILD_SLOT_FIRST + 1)), 0u);
        EXPECT_EQ(s_gmView.dialogAgent, AGENT + 1);
        // Closed before the next pass, so that Dialog finds the new window and not this one.
        FrameClose(dialog);
        Step();
    }
}
