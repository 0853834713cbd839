// The character view's effects and appearance: effects played in turn or at
// their action's moment, damage, status, death and resurrection, hand items
// with their held and sheathed displays, the override appearance, links,
// markers, glow, materials and effect models waiting for their file; on
// models of the model writer and the settable composite and item content.
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrandom.h"
#include "engine/model/model.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avghost.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/cli/charcliint.h"
#include "game/composite/composite.h"
#include "game/composite/compositedata.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/const/constmisc.h"
#include "tests/game/agentview/avfake.h"
#include "tests/game/agentview/avtest.h"
#include "tests/game/composite/compositetest.h"
#include "tests/support/model/mdlplaceholder.h"

#include <cmath>
#include <vector>

using IAgentView::ActionChar;
using IAgentView::EffectChar;
using IAgentView::LinkObject;

namespace {

const uint32_t LOOK_BODY = COMPOSITE_PLAYER_MODEL_FILE; // every creature's model
const uint32_t LOOK_FORM = 400001;                      // the override's model
const uint32_t LOOK_FORM_CLASS = 7;
const uint32_t LOOK_BONES[] = {0x5F19EA9B, 0x0932B878, 0x002AE38F, 0x9A20, 0x8EBF};
// Files the views show: held and sheathed objects, the status aura.
const uint32_t LOOK_PROPS[] = {153621, 369359, 369356, 195371, 9172, 284021, 80843};

const uint32_t ITEM_SWORD = 11;  // type 2
const uint32_t ITEM_SHIELD = 12; // type 24

class AvLookTest : public AvTest
{
  protected:
    void SetUp() override
    {
        AvTest::SetUp();
        StoreBody(LOOK_BODY);
        StoreBody(LOOK_FORM);
        for (uint32_t id : LOOK_PROPS)
            StoreProp(id);
        AvFakeCreatureModel(LOOK_FORM_CLASS, LOOK_FORM);
        AvFakeItem(ITEM_SWORD, 2);
        AvFakeItem(ITEM_SHIELD, 24);
        SetRect(-3000, -3000, 3000, 3000);
        Start();
        Camera(0, -400, -300, 0, 0, 0);
    }
    void TearDown() override
    {
        for (AvChar* view : m_views)
            Release(view);
        AvFakeReset();
        AvTest::TearDown();
    }

    // A character model: every animation of weapon kind 0 as a sequence of
    // 0.5 seconds (the staggers' 0.3), with the bones the links hang on.
    void StoreBody(uint32_t id)
    {
        std::vector<MwSequenceDesc> sequences;
        for (unsigned a = 0; a < CHAR_ANIMATIONS; ++a) {
            const int32_t code = CharAnimationGet(a).primary;
            if (code < 0)
                continue;
            const uint32_t coded = SeqCodeAppend(uint32_t(code), 'u');
            bool known = false;
            for (const MwSequenceDesc& s : sequences)
                known |= s.m_code == coded;
            if (!known)
                sequences.push_back({coded, a == 56 || a == 58 ? 0.3f : 0.5f, {}});
        }
        MwFile file = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&file.m_skeleton);
        MwSetSequences(&file.m_skeleton, sequences);
        const float at[3] = {0, 0, 50};
        for (uint32_t bone : LOOK_BONES)
            MwAddActionPoint(&file.m_skeleton, bone, at, 0);
        MdlStoreModel(m_archive, id, file);
    }
    // A small model whose own bone is `bone`.
    void StoreProp(uint32_t id, uint32_t bone = 0)
    {
        MwFile file = MwMakeCharacter(1, 1, 1);
        MwMakeStill(&file.m_skeleton);
        MwSetSequences(&file.m_skeleton, {{0x5EC0, 1.0f, {}}});
        file.m_skeleton.m_value = bone;
        MdlStoreModel(m_archive, id, file);
    }
    static bool Preload(uint32_t id)
    {
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(id, name);
        for (int i = 0; i < 50; ++i) {
            if (ModelPreload(name))
                return true;
            ModelPreloadUpdate();
        }
        return false;
    }

    AvChar* Char(uint32_t agent, float x = 0, float y = 0, uint32_t relation = 3)
    {
        AvChar* view = static_cast<AvChar*>(MakeChar(agent, x, y, relation));
        m_views.push_back(view);
        return view;
    }
    AvChar* Player(uint32_t agent, uint32_t playerId)
    {
        MakeAgent(agent, 0, 0);
        AvChar* view = new AvChar(agent, 0, 3, playerId);
        ManagerAddAgent(view);
        m_views.push_back(view);
        return view;
    }
    // A character the character client holds: a monster class, with per-agent
    // composite data and equipment piece words. Its view is the manager's.
    static AvChar* ClientChar(uint32_t agent, uint32_t data,
                              const std::vector<std::pair<unsigned, uint32_t>>& pieces)
    {
        CharCliInit();
        CharCliContext* context = CharCliContextGet();
        if (context->monsterClasses.size() < 2)
            context->monsterClasses.resize(2);
        if (context->agentRecs.size() <= agent)
            context->agentRecs.resize(agent + 1);
        CharCliAgentRec& rec = context->agentRecs[agent];
        rec.composite = data;
        for (const auto& [piece, word] : pieces) {
            rec.equip[piece] = word;
            rec.dye[piece] = 0x30 + piece;
        }
        AgentMsgCreate record = CreateRecord(agent, 0, 0);
        record.agentDef = ZV_AGENTDEF_CHAR;
        record.creationKey = CHAR_CLASS_MONSTER_BASE | 1;
        EXPECT_EQ(Send(record), 1);
        return AvCharFind(agent);
    }
    // The item parts the view's composite wears.
    static std::vector<uint32_t> Worn(AvChar* view)
    {
        TArray<uint32_t> ids;
        CompositeGetItems(view->m_composite, &ids);
        return std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count());
    }
    static void Release(AvChar* view)
    {
        view->FreeAllLinks();
        for (AnimSet** set : {&view->m_animSet, &view->m_animSetOverride}) {
            if (*set)
                AnimSetRelease(*set);
            *set = nullptr;
        }
        for (HComposite* composite : {&view->m_composite, &view->m_overrideComposite}) {
            if (*composite)
                CompositeClose(*composite);
            *composite = nullptr;
        }
        while (EffectChar* effect = view->m_effectQueue.Head()) {
            effect->m_link.Unlink();
            effect->m_actionLink.Unlink();
            EffectCharFree(effect);
        }
    }
    static void Play(AvChar* view, uint32_t code, std::initializer_list<uint32_t> words)
    {
        EffectChar* effect = view->AddEffect(code);
        unsigned i = 0;
        for (uint32_t word : words)
            effect->params[i++].u = word;
        view->PlayPendingEffects();
    }
    static uint32_t Word(float value)
    {
        IAgentView::CharParam p;
        p.f = value;
        return p.u;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Links(const AvChar* view)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const LinkObject* l = view->m_linkList.Head(); l; l = view->m_linkList.Next(l))
            out.push_back({l->kind, l->key});
        return out;
    }
    static uint32_t LinkFile(const AvChar* view, uint32_t kind)
    {
        for (const LinkObject* l = view->m_linkList.Head(); l; l = view->m_linkList.Next(l)) {
            if (l->kind != kind)
                continue;
            char16_t name[64] = {};
            ModelGetFileName(l->model[0], 64, name);
            return FileIdFromName(name);
        }
        return 0;
    }
    static uint32_t ModelFile(HModel model)
    {
        char16_t name[64] = {};
        ModelGetFileName(model, 64, name);
        return FileIdFromName(name);
    }

    std::vector<AvChar*> m_views;
};

TEST_F(AvLookTest, EffectsPlayInOrderAndAttachedOnesWaitForTheirAction)
{
    AvChar* attacker = Char(5, -100, 0);
    AvChar* victim = Char(6, 100, 0);
    attacker->m_charFlags |= CHAR_FLAG_OWN; // its blows concern the player
    victim->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].max = 200;
    victim->m_data->stats[AV_CHAR_STAT_HEALTH].value = 0.75f; // the server's word came

    // An attack of the attacker holds the damage and what follows it.
    ActionChar* attack = ActionCharAlloc();
    attack->code = 0;
    attack->agentId = 5;
    attacker->m_actionQueue.LinkTail(attack);
    EffectChar* dot = victim->AddEffect(IAgentView::EFFECT_STATUS_DOT);
    dot->params[0].u = 3;
    EffectChar* damage = victim->AddEffect(IAgentView::EFFECT_DAMAGE);
    damage->params[0].u = 5;
    damage->params[1].f = -0.25f;
    damage->params[2].f = -0.25f;
    damage->action = attack;
    attack->m_effects.LinkTail(damage);
    victim->AddEffect(IAgentView::EFFECT_STATUS_DOT)->params[0].u = 4;

    victim->PlayPendingEffects();
    EXPECT_EQ(victim->m_statusDot, 3);
    EXPECT_EQ(MsgCount(AV_MSG_FLOAT_NUMBER), 0u);
    EXPECT_FLOAT_EQ(victim->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 1.0f);

    // The hit: the number shows, the bar moves, and the dot behind it
    // follows in order.
    attacker->ReleaseActionEffects(attack);
    EXPECT_TRUE(victim->m_effectQueue.Empty());
    EXPECT_TRUE(attack->m_effects.Empty());
    EXPECT_FLOAT_EQ(victim->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.75f);
    ASSERT_EQ(MsgCount(AV_MSG_FLOAT_NUMBER, 6), 1u);
    for (const AvTestMsg& msg : s_msgs) {
        if (msg.id == AV_MSG_FLOAT_NUMBER) {
            EXPECT_EQ(int32_t(msg.Word(1)), -50);
        }
    }
    std::vector<uint32_t> dots;
    for (const AvTestMsg& msg : s_msgs)
        if (msg.id == 0x1000000A)
            dots.push_back(msg.Word(1));
    EXPECT_EQ(dots, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(victim->m_statusDot, 4);
    attack->m_queueLink.Unlink();
    ActionCharFree(attack);
}

TEST_F(AvLookTest, DamageFollowedByDeathShowsNoHitReaction)
{
    // A later action's effect plays the earlier queued damage with it; a
    // death queued between them takes the hit reaction (the overlay blended
    // into the victim's model) away.
    for (const bool dies : {false, true}) {
        AvChar* attacker = Char(dies ? 7 : 5, -100, 0);
        AvChar* victim = Char(dies ? 8 : 6, 100, 0);
        ActionChar* actions[2];
        for (ActionChar*& action : actions) {
            action = ActionCharAlloc();
            action->code = 0;
            action->agentId = attacker->m_agentId;
            attacker->m_actionQueue.LinkTail(action);
        }
        EffectChar* damage = victim->AddEffect(IAgentView::EFFECT_DAMAGE);
        damage->params[0].u = attacker->m_agentId;
        damage->params[1].f = -0.5f;
        damage->params[2].f = -0.5f;
        damage->action = actions[0];
        actions[0]->m_effects.LinkTail(damage);
        if (dies)
            victim->AddEffect(IAgentView::EFFECT_CHANGE_STATUS)->params[0].u = CHAR_STATUS_DEAD;
        EffectChar* last = victim->AddEffect(IAgentView::EFFECT_STATUS_DOT);
        last->params[0].u = 2;
        last->action = actions[1];
        actions[1]->m_effects.LinkTail(last);

        attacker->ReleaseActionEffects(actions[1]);
        EXPECT_TRUE(victim->m_effectQueue.Empty());
        EXPECT_TRUE(actions[0]->m_effects.Empty());
        const float blend = ModelAnimate(victim->m_model, 0.1f);
        if (dies) {
            EXPECT_EQ(blend, 0.0f);
            EXPECT_TRUE(victim->m_charFlags & CHAR_FLAG_DEATH_PENDING);
        } else {
            EXPECT_GT(blend, 0.0f);
        }
        for (ActionChar* action : actions) {
            action->m_queueLink.Unlink();
            ActionCharFree(action);
        }
    }
}

TEST_F(AvLookTest, BadServerValuesAreDroppedWithALog)
{
    AvChar* view = Char(5);
    view->m_charFlags |= CHAR_FLAG_OWN;
    view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value = 0.5f;
    view->m_data->stats[AV_CHAR_STAT_HEALTH].value = 0.75f;
    // A "damage" that heals: the bar follows, no number, a log line.
    Play(view, IAgentView::EFFECT_DAMAGE, {0, Word(0.25f), Word(0.25f), 0, 0});
    EXPECT_EQ(MsgCount(AV_MSG_FLOAT_NUMBER), 0u);
    EXPECT_FLOAT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.75f);
    EXPECT_EQ(LogCount(u"damage of 0.25 dropped"), 1u);
    // With flag 0x2 it is no change of health at all: silent.
    Play(view, IAgentView::EFFECT_DAMAGE, {0, Word(0.25f), 0, 0, 0x2});
    EXPECT_EQ(LogCount(u"dropped"), 1u);
    // A stat beyond health, and a stagger of no time.
    Play(view, IAgentView::EFFECT_STAT_CAP, {9, Word(0.5f), 0});
    EXPECT_EQ(LogCount(u"stat 9 dropped"), 1u);
    view->Stagger(std::nanf(""));
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_EQ(LogCount(u"Stagger of nan seconds dropped"), 1u);
    // Ids beyond the content's tables.
    Play(view, IAgentView::EFFECT_AURA, {CONST_AURAS, 1});
    view->SetGlow(CONST_GLOWS);
    view->SetNpcMarker(CONST_NPC_BANGS);
    Play(view, IAgentView::EFFECT_MODEL, {0, EFFECTS});
    EXPECT_EQ(LogCount(u"aura 44 dropped"), 1u);
    EXPECT_EQ(LogCount(u"glow 11 dropped"), 1u);
    EXPECT_EQ(LogCount(u"marker 8 dropped"), 1u);
    EXPECT_EQ(LogCount(u"Effect 2077 dropped"), 1u);
    EXPECT_TRUE(Links(view).empty());
    EXPECT_EQ(view->m_charFlags & (CHAR_FLAG_GLOW | CHAR_FLAG_NPC_MARKER), 0u);
}

TEST_F(AvLookTest, DeathDropsLinksAndHandItemsAndResurrectionEndsIt)
{
    AvChar* view = Char(5);
    view->SetItems(ITEM_SWORD, ITEM_SHIELD);
    view->SetHandSlot(0, ITEM_SWORD);
    view->SetHandSlot(1, ITEM_SHIELD);
    view->ChangeStatus(0x200);
    view->PlayPendingEffects();
    EXPECT_EQ(Links(view), (std::vector<std::pair<uint32_t, uint32_t>>{{6, 0}}));
    EXPECT_EQ(LinkFile(view, 6), 195371u);
    // Death lets go of the links and the hands.
    view->m_animFlags |= ANIM_FLAG_BUSY;
    ClearMsgs();
    view->SetStatus(CHAR_STATUS_DEAD | 0x200);
    view->PlayPendingEffects();
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
    EXPECT_EQ(view->m_dataVisible.stats[AV_CHAR_STAT_ENERGY].value, 0.0f);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DEATH_PENDING);
    EXPECT_FALSE(view->m_animFlags & ANIM_FLAG_BUSY);
    EXPECT_EQ(view->m_itemType[0], ITEM_TYPE_NONE);
    EXPECT_EQ(view->m_itemType[1], ITEM_TYPE_NONE);
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 0), 0u);
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 1), 0u);
    EXPECT_TRUE(Links(view).empty());
    ASSERT_EQ(MsgCount(0x10000009, 5), 1u);
    EXPECT_EQ(s_msgs.back().Word(1), CHAR_STATUS_DEAD);
    EXPECT_EQ(s_msgs.back().Word(2), CHAR_STATUS_DEAD);

    view->SetStatus(0);
    view->PlayPendingEffects();
    EXPECT_FALSE(view->m_charFlags & (CHAR_FLAG_DEAD | CHAR_FLAG_DEATH_PENDING));
    EXPECT_EQ(MsgCount(0x10000009, 5), 2u);
    EXPECT_EQ(s_msgs.back().Word(1), 0u);
}

TEST_F(AvLookTest, HandItemsGiveTheWeaponKindAndSound)
{
    AvFakeItem(20, 6, 14, 1);
    AvFakeItem(21, 6);
    AvFakeItem(22, 22, 5);
    AvFakeItem(23, 22);
    AvFakeItem(24, 36);
    AvFakeItem(25, 42);
    AvFakeItem(26, 99);
    const struct
    {
        uint32_t main, off;
        uint8_t kind, sound;
    } cases[] = {
        {ITEM_SWORD, 0, 2, 2},
        {20, 0, 3, 0},  // modifier 598 set
        {21, 0, 6, 0},  // and not
        {22, 0, 7, 13}, // the sound set of modifier 587
        {23, 0, 7, 3},  // its default 14
        {ITEM_SWORD, ITEM_SHIELD, 1, 2},
        {24, ITEM_SHIELD, 11, 6}, // the off hand leaves this one alone
        {22, ITEM_SHIELD, 7, 13},
        {25, 0, 5, 0},
        {26, 0, 0, 0},
        {77, 0, 0, 0}, // unknown: no item
    };
    AvChar* view = Char(5);
    for (const auto& c : cases) {
        view->SetItems(c.main, c.off);
        EXPECT_EQ(view->m_weaponKind, c.kind) << c.main << " " << c.off;
        EXPECT_EQ(view->m_weaponSound, c.sound) << c.main << " " << c.off;
    }
    EXPECT_EQ(view->m_itemType[0], ITEM_TYPE_NONE);
}

TEST_F(AvLookTest, SlotMaterialsComeFromTheCompositeOfPlayers)
{
    const struct
    {
        uint32_t flags, material;
    } cases[] = {{0, 0x8},       {0x1, 0x1},      {0x800, 0x2},    {0x400, 0x4},
                 {0x2000, 0x10}, {0x10, 0x20},    {0x8, 0x40},     {0x80, 0x80},
                 {0x100, 0x100}, {0x4000, 0x200}, {0x4801, 0x203}, {0x40000, 0x8}};
    AvChar* view = Player(5, 9);
    CompositeSetSlotItem(view->m_composite, 3, 30, 0);
    for (const auto& c : cases) {
        AvFakeItemClassFlags(30, c.flags);
        EXPECT_EQ(view->GetMaterial(3), c.material) << std::hex << c.flags;
    }
    EXPECT_EQ(view->GetMaterial(2), 0x8u); // an empty slot
}

// With composite content a player's character is a full player composite:
// armour equipped on view slots 2 to 8 becomes its item parts, and a new
// definition of a worn item reaches it.
TEST_F(AvLookTest, PlayersWearTheirArmourOnTheirComposite)
{
    CompositeTestWriteContent(m_archive);
    CompositeTestWriteLate(m_archive);
    const uint32_t chest = 40, helm = 41;
    for (uint32_t item : {chest, helm}) {
        AvFakeItem(item, 4);
        ItemCliData& data = ItemCliGetContext()->items[item].data;
        data.fileId = item == chest ? COMPOSITE_TEST_CHEST : COMPOSITE_TEST_HELM;
        data.flags = ITEM_FLAG_COMPOSITE;
    }
    AvChar* view = Player(5, 9);
    CompositeSummary summary = {};
    ASSERT_TRUE(CompositeGetSummary(view->m_composite, &summary));
    view->Equip(5, chest);
    view->Equip(3, helm);
    CompositeProcessPending();
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 5), chest);
    EXPECT_EQ(Worn(view), (std::vector<uint32_t>{COMPOSITE_TEST_HELM, COMPOSITE_TEST_CHEST}));
    // The chest is dyed: every composite that wears it shows the dye.
    ItemCliGetContext()->items[chest].data.word1 = 5;
    CompositeRefreshItem(chest);
    ASSERT_TRUE(CompositeGetSummary(view->m_composite, &summary));
    ASSERT_EQ(summary.count, 2u);
    EXPECT_EQ(summary.dyes[1], 5u); // slots 4, 2, 6, 3, 5: the chest last
    view->Unequip(3);
    view->Equip(9, helm); // no such slot
    CompositeProcessPending();
    EXPECT_EQ(Worn(view), std::vector<uint32_t>{COMPOSITE_TEST_CHEST});
    EXPECT_EQ(LogCount(u"hand 9 dropped"), 1u);
    CompositeDataClear();
}

TEST_F(AvLookTest, HeldAndSheathedObjectsHangOnTheHands)
{
    AvChar* view = Char(5);
    view->Equip(0, ITEM_SWORD);
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 0), ITEM_SWORD);
    // Status 0x8000: the sword hangs sheathed, out of the slot.
    Play(view, IAgentView::EFFECT_CHANGE_STATUS, {0x8000});
    EXPECT_EQ(Links(view), (std::vector<std::pair<uint32_t, uint32_t>>{{9, 0}}));
    EXPECT_EQ(LinkFile(view, 9), 153621u);
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 0), 0u);
    // Held state 2: two objects in the hands, weapon kind 1.
    Play(view, IAgentView::EFFECT_CHANGE_STATUS, {0x28000});
    EXPECT_EQ(Links(view), (std::vector<std::pair<uint32_t, uint32_t>>{{9, 0}, {10, 0}}));
    EXPECT_EQ(LinkFile(view, 9), 369359u);
    EXPECT_EQ(LinkFile(view, 10), 369356u);
    EXPECT_EQ(view->m_weaponKind, 1);
    // Neither: the sword is back in its slot.
    Play(view, IAgentView::EFFECT_CHANGE_STATUS, {0});
    EXPECT_TRUE(Links(view).empty());
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 0), ITEM_SWORD);
    EXPECT_EQ(view->m_weaponKind, 2);
    view->Unequip(0);
    EXPECT_EQ(view->m_itemId[0], 0);
    EXPECT_EQ(view->m_weaponKind, 0);
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 0), 0u);
}

TEST_F(AvLookTest, OverrideAppearanceAndItsEndKeepTheHandItems)
{
    AvChar* view = Char(5);
    view->Equip(0, ITEM_SWORD);
    view->Equip(1, ITEM_SHIELD);
    EXPECT_EQ(ModelFile(view->m_model), LOOK_BODY);
    view->SetOverride(LOOK_FORM_CLASS);
    ASSERT_TRUE(view->m_overrideComposite);
    EXPECT_EQ(view->m_overrideCompositeId, LOOK_FORM_CLASS);
    EXPECT_EQ(ModelFile(view->m_model), LOOK_FORM);
    EXPECT_TRUE(view->m_animSetOverride);
    EXPECT_EQ(CompositeGetSlotItem(view->m_overrideComposite, 0), ITEM_SWORD);
    EXPECT_EQ(CompositeGetSlotItem(view->m_overrideComposite, 1), ITEM_SHIELD);
    view->ClearOverride();
    EXPECT_FALSE(view->m_overrideComposite);
    EXPECT_FALSE(view->m_animSetOverride);
    EXPECT_EQ(view->m_overrideCompositeId, 0u);
    EXPECT_EQ(ModelFile(view->m_model), LOOK_BODY);
    EXPECT_EQ(view->m_itemId[0], ITEM_SWORD);
    EXPECT_EQ(view->m_itemId[1], ITEM_SHIELD);
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 0), ITEM_SWORD);
    EXPECT_EQ(CompositeGetSlotItem(view->m_composite, 1), ITEM_SHIELD);
}

// Equipment piece 2 is a model of its own: hung at its own bone on the
// character's model when its file is at hand, on the composite otherwise.
// It stays through an override and its end, and a rebuild hangs it once,
// on the new model.
TEST_F(AvLookTest, EquipmentPieceTwoHangsOnTheCharacterAsItsOwnModel)
{
    const uint32_t pieceFile = 0x2B0101; // the whole piece word is the file id
    StoreProp(pieceFile, 0x9A20);
    AvChar* view = ClientChar(6, 0x01020304, {{0, 0x170005}, {2, pieceFile}});
    ASSERT_TRUE(view);
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    const auto piece = [view] { return view->m_linkList.Head(); };
    EXPECT_EQ(Links(view), (Pairs{{11, 2}}));
    EXPECT_EQ(LinkFile(view, 11), pieceFile);
    EXPECT_EQ(piece()->bone[0], 0x9A20u);
    EXPECT_EQ(HandleLookup(piece()->parent, HANDLE_KEY_MODEL),
              HandleLookup(view->m_model, HANDLE_KEY_MODEL));
    EXPECT_EQ(Worn(view), std::vector<uint32_t>{0x0005}); // piece 0 only
    view->SetOverride(LOOK_FORM_CLASS);
    EXPECT_EQ(Links(view), (Pairs{{11, 2}}));
    view->ClearOverride();
    EXPECT_EQ(Links(view), (Pairs{{11, 2}}));
    view->RebuildAppearance();
    EXPECT_EQ(Links(view), (Pairs{{11, 2}}));
    EXPECT_EQ(HandleLookup(piece()->parent, HANDLE_KEY_MODEL),
              HandleLookup(view->m_model, HANDLE_KEY_MODEL));
    // Death lets go of every other link, not of the piece.
    view->SetStatus(CHAR_STATUS_DEAD);
    view->PlayPendingEffects();
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DEATH_PENDING);
    EXPECT_EQ(Links(view), (Pairs{{11, 2}}));

    // A piece whose file is not there yet is worn on the composite.
    AvChar* other = ClientChar(7, 0x01020304, {{2, 0x2B0777}});
    ASSERT_TRUE(other);
    EXPECT_TRUE(Links(other).empty());
    EXPECT_EQ(Worn(other), std::vector<uint32_t>{0x0777});
    AgentClearAll(true);
    EXPECT_FALSE(AvCharFind(6));
}

// Players' composites are built at half resolution, except the own
// character's, on a game map, or with the full-detail preference; a change of
// the preference rebuilds the characters it concerns at once.
TEST_F(AvLookTest, DetailLevelGivesTheCompositeResolution)
{
    CompositeTestWriteContent(m_archive);
    const auto resolution = [](const AvChar* view) {
        const auto* player =
            dynamic_cast<const CICompositePlayer*>(CompositeLookup(view->m_composite));
        return player ? int(player->m_resolution) : -1;
    };
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    AvChar* other = Player(5, 9);
    AvChar* own = Player(6, 10);
    own->m_charFlags |= CHAR_FLAG_OWN;
    own->RebuildAppearance();
    EXPECT_EQ(resolution(other), int(COMPOSITE_RES_HALF));
    EXPECT_EQ(resolution(own), int(COMPOSITE_RES_FULL));
    other->Equip(2, ITEM_SWORD);
    const HComposite before = other->m_composite;
    const HComposite ownBefore = own->m_composite;
    AvCharSetFullDetail(true);
    EXPECT_NE(other->m_composite, before);
    EXPECT_EQ(own->m_composite, ownBefore); // already at full resolution
    EXPECT_EQ(resolution(other), int(COMPOSITE_RES_FULL));
    EXPECT_EQ(CompositeGetSlotItem(other->m_composite, 2), ITEM_SWORD);
    AvCharSetFullDetail(false);
    EXPECT_EQ(resolution(other), int(COMPOSITE_RES_HALF));
    // Everyone on a game map at full resolution.
    for (AvChar* view : m_views)
        Release(view);
    m_views.clear();
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    AvShutdown();
    AvInit();
    EXPECT_EQ(resolution(Player(7, 11)), int(COMPOSITE_RES_FULL));
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    CompositeDataClear();
}

TEST_F(AvLookTest, CompositeScaleOutsideItsRangeIsClamped)
{
    const struct
    {
        uint32_t percent;
        float scale;
        unsigned logs;
    } cases[] = {{100, 1.0f, 0}, {150, 1.5f, 0}, {1, 0.051f, 1}, {5000, 19.99f, 1}};
    uint32_t agent = 5;
    unsigned logs = 0;
    for (const auto& c : cases) {
        AvFakeScalePercent(agent, c.percent);
        AvChar* view = Char(agent++);
        logs += c.logs;
        EXPECT_FLOAT_EQ(view->m_scale, c.scale) << c.percent;
        EXPECT_EQ(LogCount(u"composite scale"), logs) << c.percent;
    }
}

TEST_F(AvLookTest, MarkersAndAurasAttachOnceAndReleaseAtOnceWithoutAFade)
{
    AvChar* view = Char(5);
    const ConstNpcBang* first = ConstNpcBangGet(1);
    const ConstNpcBang* second = ConstNpcBangGet(2);
    const ConstAura* aura = ConstAuraGet(1);
    ASSERT_TRUE(first && second && aura);
    StoreProp(first->files[0]);
    StoreProp(second->files[0]);
    StoreProp(aura->file);
    view->SetNpcMarker(1);
    view->SetNpcMarker(1);
    EXPECT_EQ(Links(view), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}}));
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_NPC_MARKER);
    view->SetNpcMarker(2);
    EXPECT_EQ(Links(view), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}}));
    view->ClearNpcMarker();
    EXPECT_TRUE(Links(view).empty());
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_NPC_MARKER);

    // An aura waits for its file to be ready.
    Play(view, IAgentView::EFFECT_AURA, {1, 1});
    if (Links(view).empty()) {
        ASSERT_TRUE(Preload(aura->file));
        Play(view, IAgentView::EFFECT_AURA, {1, 1});
    }
    EXPECT_EQ(Links(view), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}}));
    Play(view, IAgentView::EFFECT_AURA, {1, 0});
    EXPECT_TRUE(Links(view).empty());
    Play(view, IAgentView::EFFECT_AURA, {1, 0});
    EXPECT_TRUE(Links(view).empty());
}

TEST_F(AvLookTest, GlowOwnsTheTintTextureAgainstTeamColours)
{
    AvChar* view = Char(5);
    const ConstGlow* glow = ConstGlowGet(1);
    ASSERT_TRUE(glow);
    view->m_flags |= VIEW_FLAG_RENDERED;
    view->SetGlow(1);
    EXPECT_EQ(view->m_charFlags & (CHAR_FLAG_TINT_HELD | CHAR_FLAG_GLOW),
              CHAR_FLAG_TINT_HELD | CHAR_FLAG_GLOW);
    EXPECT_EQ(ModelGetTextureIdHolds(view->m_model, 10), 1u);
    float rgba[4] = {};
    ModelGetTintColor(view->m_model, rgba);
    EXPECT_FLOAT_EQ(rgba[0], float((glow->color >> 16) & 0xFF) / 255.0f);
    EXPECT_FLOAT_EQ(rgba[2], float(glow->color & 0xFF) / 255.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    // Team colours switched off and on leave the glow's texture held.
    view->ShowTeamColor(false);
    view->ShowTeamColor(true);
    EXPECT_EQ(ModelGetTextureIdHolds(view->m_model, 10), 1u);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_TINT_HELD);
}

TEST_F(AvLookTest, EffectModelsThatCannotBeMadeAreLoggedAndDropped)
{
    AvChar* view = Char(5, 100, 200);
    StoreProp(500123);
    unsigned error = 0;
    HFile junk = FileOpenStream(m_archive, 500125, MDL_STREAM_STORED, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(junk) << error;
    const std::vector<uint8_t> bytes(64, 0x5A);
    FileWrite(junk, bytes.data(), uint32_t(bytes.size()));
    HandleClose(junk);

    view->ShowEffectFile(500123, 0);
    EXPECT_EQ(AvCharCountPendingGhosts(), 0u);
    EXPECT_EQ(AvGhostCountActive(), 1u);
    view->ShowEffectFile(500125, 0); // no model in it
    view->ShowEffectFile(500126, 0); // not there
    EXPECT_EQ(AvGhostCountActive(), 1u);
    EXPECT_EQ(AvCharCountPendingGhosts(), 0u);
    EXPECT_EQ(LogCount(u"cannot be made"), 2u);
    // Every blow asks again; the log says it once in a while.
    for (int i = 0; i < 20; ++i)
        view->ShowEffectFile(500126, 0);
    EXPECT_EQ(LogCount(u"cannot be made"), 2u);
}

TEST_F(AvLookTest, ShutdownWithViewsHoldingWorkFreesEverything)
{
    // Views the manager still holds when the agent view shuts down: their
    // links, queued actions and effects go back before the pools do (the
    // address sanitizer catches the other order).
    AvChar* views[2] = {static_cast<AvChar*>(MakeChar(5, 0, 0, 3)),
                        static_cast<AvChar*>(MakeChar(6, 0, 0, 3))};
    for (AvChar* view : views) {
        const uint32_t agent = view->m_agentId;
        view->SetItems(ITEM_SWORD, ITEM_SHIELD);
        view->SetHandSlot(0, ITEM_SWORD);
        view->ChangeStatus(0x200);
        view->PlayPendingEffects();
        if (agent == 5) {
            ASSERT_FALSE(Links(view).empty());
        }
        view->AttackStart(agent == 5 ? 6 : 5, 0);
        view->AttackImpact();
        view->ChangeHealth(agent == 5 ? 6 : 5, -0.25f, 0, 0);
        ASSERT_FALSE(view->m_actionQueue.Empty());
        ASSERT_FALSE(view->m_effectQueue.Empty());
    }
    AvShutdown();
    m_started = false;
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
    EXPECT_EQ(ManagerFindAgent(6), nullptr);
}

} // namespace
