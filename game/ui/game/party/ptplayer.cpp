// The roster's player entries: the player's status bar, the heroes the
// player brought beneath it (at most seven, numbered for their commanders),
// for the local player in an outpost the ready menu and the row that adds a
// hero, and the assist button beside the entry while the player has called
// a target.
#include "game/ui/game/party/party.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constattrib.h"
#include "game/const/programmer/constkey.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/agents/gmagentcommander.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/game/hud/gmbars.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uitext.h"

#include <algorithm>

namespace {

const uint32_t PTPLAYER_ASSIST_STYLES = FRAME_STYLE_POPUP_ROOT;
const uint32_t PTPLAYER_NO_GREY = AGENT_STATUS_STYLE_GREY_WHEN_GONE;
const uint32_t PTPLAYER_READY = 1;
const uint32_t PTPLAYER_NOT_READY = 2;
const uint32_t PTPLAYER_TEXT_READY = 65933;
const uint32_t PTPLAYER_TEXT_NOT_READY = 68603;
const uint32_t PTPLAYER_TEXT_PICK_HERO = 50539;
const uint32_t PTPLAYER_ASSIST_ACTION = 159;
const uint32_t PTPLAYER_MAP_FLAG_NO_HEROES = 0x4000000;
const uint32_t PTPLAYER_PROFESSIONS = CHAR_PROFESSIONS - 1; // professions 1 on (0 is none)
// The account's heroes, as the character client broadcasts them: one came
// into the party, changed, left it, or became unusable or usable again.
const float PTPLAYER_BAR_HEIGHT = 20;
const float PTPLAYER_READY_WIDTH = 23;
const float PTPLAYER_ASSIST_WIDTH = 32;
const float PTPLAYER_ASSIST_HEIGHT = 16;
const float PTPLAYER_INDENT = 20;
const float PTPLAYER_GAP = 2;
const float PTPLAYER_COMMANDER = 20;
const float PTPLAYER_ROW_HEIGHT = 22;

// The assist button's flag bits.
const uint32_t PTASSIST_NEWEST = 0x1;
const uint32_t PTASSIST_RIGHT = 0x2;
enum : uint32_t
{
    PTASSIST_MSG_GET_RIGHT = 81,
    PTASSIST_MSG_SET_RIGHT = 82,
    PTASSIST_MSG_SET_NEWEST = 83,
};

float PtplayerBarHeight()
{
    // A larger pixel unit leaves room for the bar's outline.
    return FrameGetPixelUnit() > 1 ? PTPLAYER_BAR_HEIGHT + 4 : PTPLAYER_BAR_HEIGHT;
}

// ---------------------------------------------------------------------------
// Hero entry

class CPtHero : public CPtControl
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* rec = FrameCreateParam<PartyCliEntryRec>(msg);
        const auto* hero = rec ? static_cast<const PartyCliHero*>(rec->entry) : nullptr;
        if (!hero)
            return;
        m_agentId = hero->agentId;
        m_owner = hero->ownerPlayerId;
        PtUtilMakeEntryBar(m_frameId, m_agentId,
                           MissionCliGetMap() == MISSION_MAP_OUTPOST ? PTPLAYER_NO_GREY : 0);
        if (m_owner == MissionCliGetPlayerId()) {
            PartyCommanderButtonAsk(PartyCommanderButtonCreate(m_frameId), m_agentId,
                                    AGENT_COMMANDER_UI_MSG_IS_OPEN);
            FrameRegisterMessage(m_frameId, AGENT_COMMANDER_UI_MSG_CLOSED);
            FrameRegisterMessage(m_frameId, AGENT_COMMANDER_UI_MSG_OPENED);
        }
    }

    void SetSlot(unsigned slot)
    {
        m_slot = int(slot);
        if (const uint32_t button = FrameGetChild(m_frameId, PT_ENTRY_CHILD_COMMANDER))
            PartyCommanderButtonSetNumber(button, slot + 1);
    }

    // The commander button opens or closes the hero's commander; a click on
    // the bar selects the hero.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == PT_ENTRY_CHILD_COMMANDER && rec->notifyId == CTLBTN_NOTIFY_CHECKED) {
            // The game view keys its commanders by the hero's agent.
            uint32_t heroAgent = m_agentId;
            FrameBroadcastMessage(GM_MSG_HERO_SLOT_SHOW, &heroAgent, nullptr);
        } else if (rec->childCode == PT_ENTRY_CHILD_COMMANDER &&
                   rec->notifyId == CTLBTN_NOTIFY_UNCHECKED) {
            const uint32_t close[2] = {m_agentId, 0};
            FrameBroadcastMessage(GM_MSG_HERO_SLOT_CLOSE, const_cast<uint32_t*>(close),
                                  nullptr);
        } else if (rec->childCode == PT_ENTRY_CHILD_BAR &&
                   rec->notifyId == AGENT_STATUS_NOTIFY_SELECTED) {
            uint32_t key = 0;
            if (PtUtilMakeHeroKey(m_owner, m_agentId, &key)) {
                const PtSelection sel{PT_MEMBER_HERO, 1, key};
                FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, uintptr_t(&sel), 0);
            }
        }
    }
    void OnEnable(void* msg) override
    {
        PtUtilEnableEntry(m_frameId, uintptr_t(msg) != 0);
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasureRow(msg, PtplayerBarHeight());
        KeepFromBase(1);
    }

    void Layout(float width, float height) override
    {
        float left = PTPLAYER_INDENT;
        if (const uint32_t button = FrameGetChild(m_frameId, PT_ENTRY_CHILD_COMMANDER)) {
            FrameSetRect(button, FramePoint{0, height - PTPLAYER_COMMANDER},
                         FramePoint{PTPLAYER_COMMANDER, PTPLAYER_COMMANDER});
            left = PTPLAYER_COMMANDER;
        }
        left += PTPLAYER_GAP;
        FrameSetRect(FrameGetChild(m_frameId, PT_ENTRY_CHILD_BAR), FramePoint{left, 0},
                     FramePoint{std::max(width - left, 0.0f), height});
    }

    uint32_t m_agentId = 0;
    int m_slot = -1;
    uint32_t m_owner = 0;
};

// ---------------------------------------------------------------------------
// Player entry

class CPtPlayer : public CPtControl
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const auto* rec = FrameCreateParam<PartyCliEntryRec>(msg);
        const auto* player = rec ? static_cast<const PartyCliPlayer*>(rec->entry) : nullptr;
        if (!player) {
            LOG_AT(1, "Party: player entry without its record");
            return;
        }
        m_party = rec->index;
        m_playerId = player->playerId;
        const bool local = CharCliPlayerGetAgent(m_playerId) == AvGetControlledAgent() &&
                           m_playerId == MissionCliGetPlayerId();
        if (local && MissionCliGetMap() == MISSION_MAP_OUTPOST && !MissionCliIsObserver()) {
            UiCtlDropMenuCreate menu = {PartyReadyFaceProc(), nullptr};
            FrameCreate(m_frameId, 0, PT_PLAYER_CHILD_READY, UiCtlDropMenuProc, &menu, u"Ready");
        }
        FrameCreate(m_frameId, PTPLAYER_ASSIST_STYLES, PT_PLAYER_CHILD_ASSIST,
                    PartyAssistButtonProc, nullptr, u"Assist");
        FrameShow(Child(PT_PLAYER_CHILD_ASSIST), 0);
        const uint32_t bar = PtUtilMakeEntryBar(m_frameId, CharCliPlayerGetAgent(m_playerId));
        FrameSendMessage(bar, AGENT_STATUS_MSG_SET_PLAYER,
                         reinterpret_cast<void*>(uintptr_t(m_playerId)), nullptr);
        if (!(player->flags & PARTY_PLAYER_READY))
            FrameSendMessage(bar, AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
        if (player->markedAgent) {
            m_calledTarget = player->markedAgent;
            const PartyCliPlayer* newest = PartyCliGetMark(0);
            ShowAssist(true, newest && newest->playerId == m_playerId);
        }
        for (unsigned i = 0; i < PartyCliGetHeroCount(m_party); ++i) {
            const PartyCliHero* hero = PartyCliGetHero(m_party, i);
            if (hero && hero->ownerPlayerId == m_playerId) {
                const PartyCliEntryRec add{m_party, hero};
                AddHero(add);
            }
        }
        UpdateHeroRow();
        for (uint32_t id :
             {CHAR_UI_MSG_HERO_ADDED, PARTY_UI_MSG_HERO_ADD, PARTY_UI_MSG_HERO_REMOVE,
              PARTY_UI_MSG_MARK, PARTY_UI_MSG_PLAYER_READY, PARTY_UI_MSG_PLAYER_UNREADY})
            FrameRegisterMessage(m_frameId, id);
    }

    static FrameProc PartyReadyFaceProc();

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void ShowAssist(bool shown, bool newest)
    {
        const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST);
        FrameShow(assist, shown ? 1 : 0);
        FrameSendMessage(assist, PTASSIST_MSG_SET_NEWEST, reinterpret_cast<void*>(newest ? 1 : 0),
                         nullptr);
    }

    void Relayout()
    {
        FrameInvalidate(m_frameId);
        if (const uint32_t list = FrameGetParent(m_frameId))
            FrameInvalidate(list);
    }

    unsigned UsedSlots() const
    {
        unsigned n = 0;
        while (n < PT_PLAYER_HERO_SLOTS && m_heroAgentId[n])
            ++n;
        return n;
    }

    void AddHero(const PartyCliEntryRec& rec)
    {
        const auto* hero = static_cast<const PartyCliHero*>(rec.entry);
        if (!hero || rec.index != m_party || hero->ownerPlayerId != m_playerId)
            return;
        const unsigned slot = UsedSlots();
        if (slot >= PT_PLAYER_HERO_SLOTS) {
            LOG_AT(1, "Party: an eighth hero (agent %u) for player %u; dropped", hero->agentId,
                   m_playerId);
            return;
        }
        const uint32_t code = hero->agentId + PT_PLAYER_CHILD_HERO_FIRST;
        if (!hero->agentId || Child(code)) {
            LOG_AT(1, "Party: hero agent %u listed twice; dropped", hero->agentId);
            return;
        }
        m_heroAgentId[slot] = hero->agentId;
        const uint32_t styles =
            (FrameTestStyles(m_frameId, PT_UTIL_ENTRY_STYLE_MASK) & PT_UTIL_ENTRY_STYLE_MASK) |
            FRAME_STYLE_PARENT_RELAYOUT;
        const uint32_t entry = FrameCreate(m_frameId, styles, code, PartyHeroEntryProc,
                                           const_cast<PartyCliEntryRec*>(&rec), u"Hero");
        FrameSendMessage(entry, PT_HERO_MSG_SLOT, reinterpret_cast<void*>(uintptr_t(slot)),
                         nullptr);
        Relayout();
    }

    void RemoveHero(const PartyCliHeroRemoveRec& rec)
    {
        if (rec.index != m_party)
            return;
        unsigned slot = 0;
        while (slot < PT_PLAYER_HERO_SLOTS && m_heroAgentId[slot] != rec.heroAgentId)
            ++slot;
        if (slot == PT_PLAYER_HERO_SLOTS)
            return; // another player's hero
        if (m_selectedHero == rec.heroAgentId) {
            uint32_t key = 0;
            PtUtilMakeHeroKey(m_playerId, rec.heroAgentId, &key);
            const PtSelection deselect{PT_MEMBER_HERO, 0, key};
            FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, uintptr_t(&deselect), 0);
            m_selectedHero = 0;
        }
        if (const uint32_t entry = Child(rec.heroAgentId + PT_PLAYER_CHILD_HERO_FIRST))
            FrameDestroy(entry);
        for (unsigned i = slot; i + 1 < PT_PLAYER_HERO_SLOTS; ++i) {
            m_heroAgentId[i] = m_heroAgentId[i + 1];
            if (m_heroAgentId[i])
                FrameSendMessage(Child(m_heroAgentId[i] + PT_PLAYER_CHILD_HERO_FIRST),
                                 PT_HERO_MSG_SLOT, reinterpret_cast<void*>(uintptr_t(i)), nullptr);
        }
        m_heroAgentId[PT_PLAYER_HERO_SLOTS - 1] = 0;
        Relayout();
    }

    void UpdateHeroRow()
    {
        if (m_playerId != MissionCliGetPlayerId() || MissionCliGetMap() != MISSION_MAP_OUTPOST ||
            (MissionCliGetMapFlags() & PTPLAYER_MAP_FLAG_NO_HEROES))
            return;
        unsigned cursor = 0;
        const bool hasHeroes = CharCliHeroEnumAccount(&cursor) != nullptr;
        const uint32_t row = Child(PT_PLAYER_CHILD_HERO_ADD);
        if (hasHeroes && !row) {
            FrameCreate(m_frameId, 0, PT_PLAYER_CHILD_HERO_ADD, PartyHeroAddProc, nullptr,
                        u"HeroAdd");
            FrameRegisterMessage(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
            Relayout();
        } else if (!hasHeroes && row) {
            FrameDestroy(row);
            FrameUnregisterMessage(m_frameId, PARTY_UI_MSG_MEMBERSHIP_LOCK);
            Relayout();
        }
    }

    void OnMark(const PartyCliMarkRec& rec)
    {
        if (rec.clearedPlayerId == m_playerId) {
            m_calledTarget = 0;
            ShowAssist(false, false);
        } else if (rec.playerId == m_playerId) {
            m_calledTarget = rec.agentId;
            ShowAssist(rec.agentId != 0, true);
        } else if (rec.playerId) {
            FrameSendMessage(Child(PT_PLAYER_CHILD_ASSIST), PTASSIST_MSG_SET_NEWEST, nullptr,
                             nullptr);
        }
    }

    void OnSelect(const PtSelection& rec)
    {
        if (rec.memberType == PT_MEMBER_PLAYER && rec.code == m_playerId) {
            FrameSendMessage(Child(PT_PLAYER_CHILD_BAR), AGENT_STATUS_MSG_SET_TARGETED,
                             reinterpret_cast<void*>(uintptr_t(rec.selected)), nullptr);
        } else if (rec.memberType == PT_MEMBER_HERO) {
            uint32_t owner = 0, heroAgent = 0;
            PtUtilSplitHeroKey(rec.code, &owner, &heroAgent);
            m_selectedHero = rec.selected ? heroAgent : 0;
            if (const uint32_t entry = Child(heroAgent + PT_PLAYER_CHILD_HERO_FIRST))
                FrameSendMessage(entry, PT_ENTRY_MSG_SELECT, const_cast<PtSelection*>(&rec),
                                 nullptr);
        }
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == PT_PLAYER_CHILD_BAR && rec.notifyId == AGENT_STATUS_NOTIFY_SELECTED) {
            const PtSelection sel{PT_MEMBER_PLAYER, 1, m_playerId};
            FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, uintptr_t(&sel), 0);
        } else if (rec.childCode == PT_PLAYER_CHILD_READY) {
            if (rec.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
                AddReadyItem(rec.childId, PTPLAYER_READY, PTPLAYER_TEXT_READY);
                AddReadyItem(rec.childId, PTPLAYER_NOT_READY, PTPLAYER_TEXT_NOT_READY);
            } else if (rec.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
                ChooseReady(uint32_t(rec.param));
            }
        } else if (rec.childCode == PT_PLAYER_CHILD_ASSIST &&
                   rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
            if (m_calledTarget && AvValidate(m_calledTarget))
                AvSetManualTarget(m_calledTarget);
        } else if (rec.childCode >= PT_PLAYER_CHILD_HERO_FIRST &&
                   rec.notifyId == PT_NOTIFY_SELECTION) {
            FrameNotifyParent(m_frameId, PT_NOTIFY_SELECTION, rec.param, 0);
        }
    }

    static void AddReadyItem(uint32_t menu, uint32_t value, uint32_t textId)
    {
        UiCtlDropMenuEntry entry = {value, {nullptr, nullptr, nullptr, TextEncodeId(textId)}};
        UiCtlDropMenuAdd(menu, entry, true);
    }

    void ChooseReady(uint32_t value)
    {
        const bool ready = PartyCliPlayerIsMember(0, m_playerId);
        if (value == PTPLAYER_READY) {
            if (!ready)
                PartyCliPlayerRequest(1);
        } else if (value == PTPLAYER_NOT_READY) {
            if (ready)
                PartyCliPlayerRequest(0);
        } else {
            LOG_AT(1, "Party: ready menu value %u is neither ready nor not ready; dropped", value);
        }
    }

    void OnMove(void* msg) override { OnMoved(static_cast<const float*>(msg)); }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasureRow(msg, Measure());
        KeepFromBase(1);
    }

    void Layout(float width, float height) override
    {
        const float barHeight = PtplayerBarHeight();
        float left = 0;
        const uint32_t ready = Child(PT_PLAYER_CHILD_READY);
        if (ready && FrameIsShown(ready)) {
            FrameSetRect(ready, FramePoint{0, height - barHeight},
                         FramePoint{PTPLAYER_READY_WIDTH, barHeight});
            left = PTPLAYER_READY_WIDTH;
        }
        FrameSetRect(Child(PT_PLAYER_CHILD_BAR), FramePoint{left, height - barHeight},
                     FramePoint{std::max(width - left, 0.0f), barHeight});
        const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST);
        const uint32_t right = FrameAsk<uint32_t>(assist, PTASSIST_MSG_GET_RIGHT);
        const float y = height - barHeight + (barHeight - PTPLAYER_ASSIST_HEIGHT) / 2;
        const float x = right ? width : -(PTPLAYER_ASSIST_WIDTH + left);
        FrameSetRect(assist, FramePoint{x, y},
                     FramePoint{PTPLAYER_ASSIST_WIDTH, PTPLAYER_ASSIST_HEIGHT});
        float top = barHeight;
        for (unsigned i = 0; i < PT_PLAYER_HERO_SLOTS && m_heroAgentId[i]; ++i) {
            const uint32_t entry = Child(m_heroAgentId[i] + PT_PLAYER_CHILD_HERO_FIRST);
            FrameSetRect(entry, FramePoint{0, height - top - barHeight},
                         FramePoint{width, barHeight});
            top += barHeight;
        }
        const uint32_t row = Child(PT_PLAYER_CHILD_HERO_ADD);
        if (row && FrameIsShown(row))
            FrameSetRect(row, FramePoint{0, height - top - PTPLAYER_ROW_HEIGHT},
                         FramePoint{width, PTPLAYER_ROW_HEIGHT});
    }
    float Measure() const
    {
        float h = PtplayerBarHeight() * float(1 + UsedSlots());
        const uint32_t row = Child(PT_PLAYER_CHILD_HERO_ADD);
        if (row && FrameIsShown(row))
            h += PTPLAYER_ROW_HEIGHT;
        return h;
    }

    // The entry's centre on the left half of the screen puts the assist
    // button to its right.
    void OnMoved(const float* rect)
    {
        FramePoint centre = {rect[0] + rect[2] / 2, rect[1] + rect[3] / 2};
        FramePoint screen = FrameConvertPoint(FrameGetParent(m_frameId), centre, 0);
        const bool right = FrameGetScreenSize().x / 2 >= screen.x;
        const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST);
        const uint32_t current = FrameAsk<uint32_t>(assist, PTASSIST_MSG_GET_RIGHT);
        if ((current != 0) != right) {
            FrameSendMessage(assist, PTASSIST_MSG_SET_RIGHT,
                             reinterpret_cast<void*>(right ? 1 : 0), nullptr);
            FrameInvalidate(m_frameId);
        }
    }

    uint32_t m_party = 0;
    uint32_t m_playerId = 0;
    uint32_t m_heroAgentId[PT_PLAYER_HERO_SLOTS] = {};
    uint32_t m_selectedHero = 0;
    uint32_t m_calledTarget = 0;
};

// The ready menu's face: whether the local player is ready, as its caption.
void PtplayerReadyCaption(uint32_t frameId)
{
    const bool ready = PartyCliPlayerIsMember(0, MissionCliGetPlayerId());
    CtlBtnSetCoded(frameId, TextEncodeId(ready ? PTPLAYER_TEXT_READY : PTPLAYER_TEXT_NOT_READY));
}

class CPtReadyFace : public UiCtlInstance
{
  public:
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{PTPLAYER_READY_WIDTH, PTPLAYER_READY_WIDTH});
        KeepFromBase(1);
    }
};

int32_t PtplayerReadyFaceProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATED:
            FrameRegisterMessage(hdr->frameId, PARTY_UI_MSG_PLAYER_MEMBER);
            PtplayerReadyCaption(hdr->frameId);
            return UiCtlBoundProc<CPtReadyFace, UiCtlBtnProc>(hdr, msg, out);
        case PARTY_UI_MSG_PLAYER_MEMBER:
            PtplayerReadyCaption(hdr->frameId);
            return 0;
        default:
            return UiCtlBoundProc<CPtReadyFace, UiCtlBtnProc>(hdr, msg, out);
    }
}

FrameProc CPtPlayer::PartyReadyFaceProc()
{
    return PtplayerReadyFaceProc;
}

// ---------------------------------------------------------------------------
// Hero-add row

class CPtHeroAdd : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, 0, 0, UiCtlDropListProc, nullptr, u"Heroes");
        Fill();
        UpdateShown();
        for (uint32_t id :
             {CHAR_UI_MSG_HERO_ACTIVATED, CHAR_UI_MSG_HERO_ADDED, CHAR_UI_MSG_HERO_DEACTIVATED,
              CHAR_UI_MSG_HERO_DISABLED, CHAR_UI_MSG_HERO_ENABLED})
            FrameRegisterMessage(m_frameId, id);
        PtUtilRegisterPartyMessages(m_frameId);
    }

    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
            OnChosen(uint32_t(rec->param));
    }
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        FrameSetRect(FrameGetChild(m_frameId, 0), FramePoint{PTPLAYER_INDENT, 0},
                     FramePoint{std::max(size.x - PTPLAYER_INDENT, 0.0f), size.y});
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasureRow(msg, PTPLAYER_ROW_HEIGHT);
        KeepFromBase(1);
    }

    void Fill()
    {
        const uint32_t list = FrameGetChild(m_frameId, 0);
        CtlDropListClear(list);
        CtlDropListAddItem(list, TextEncodeId(PTPLAYER_TEXT_PICK_HERO), 0);
        CtlDropListSetSelection(list, 0);
        for (uint32_t prof = 1; prof <= PTPLAYER_PROFESSIONS; ++prof) {
            unsigned cursor = 0;
            while (const CharCliHeroData* hero = CharCliHeroEnumAccount(&cursor)) {
                if (hero->agent || hero->values[0] != prof)
                    continue;
                const std::u16string profText =
                    GmFormatProfessionText(hero->values[0], hero->values[1], int32_t(hero->level));
                const char16_t* text = nullptr;
                if (hero->name[0]) {
                    text = TextEncode(PT_UTIL_TEXT_MEMBER, TEXT_PARAM_CODED_1, profText.c_str(),
                                      TEXT_PARAM_LITERAL_2, hero->name, TEXT_PARAM_END);
                } else {
                    const ConstHero* row = ConstHeroGet(hero->hero);
                    const std::u16string name = TextEncodeId(row ? row->text[0] : UI_TEXT_EMPTY);
                    text = TextEncode(PT_UTIL_TEXT_MEMBER, TEXT_PARAM_CODED_1, profText.c_str(),
                                      TEXT_PARAM_CODED_2, name.c_str(), TEXT_PARAM_END);
                }
                CtlDropListItemRec item = {text, hero->hero};
                FrameSendMessage(list,
                                 (hero->flags & CHAR_HERO_FLAG_DISABLED)
                                     ? CTL_DROPLIST_MSG_ADD_ITEM_UNSELECTABLE
                                     : CTL_DROPLIST_MSG_ADD_ITEM,
                                 &item, nullptr);
            }
        }
    }

    void UpdateShown()
    {
        unsigned cursor = 0, account = 0;
        while (CharCliHeroEnumAccount(&cursor))
            ++account;
        const bool shown = PtUtilGetPartySize(0) < PtUtilGetMapPartyLimit() &&
                           CharCliHeroGetCount() < std::min(account, PT_PLAYER_HERO_SLOTS) &&
                           !PartyCliIsMembershipLocked();
        FrameShow(m_frameId, shown ? 1 : 0);
    }

    void OnChosen(uint32_t index)
    {
        if (const uint32_t hero = CtlDropListGetItemData(FrameGetChild(m_frameId, 0), index))
            CharCliHeroAddToParty(hero);
    }
};

} // namespace

int32_t PartyPlayerEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_ENTRY_MSG_SELECT:
            if (msg)
                UiCtlInstanceOf<CPtPlayer>(hdr)->OnSelect(*static_cast<const PtSelection*>(msg));
            return 0;
        case PARTY_UI_MSG_HERO_ADD:
            if (msg)
                UiCtlInstanceOf<CPtPlayer>(hdr)->AddHero(*static_cast<const PartyCliEntryRec*>(msg));
            return 0;
        case PARTY_UI_MSG_HERO_REMOVE:
            if (msg)
                UiCtlInstanceOf<CPtPlayer>(hdr)->RemoveHero(
                    *static_cast<const PartyCliHeroRemoveRec*>(msg));
            return 0;
        case CHAR_UI_MSG_HERO_ADDED:
            UiCtlInstanceOf<CPtPlayer>(hdr)->UpdateHeroRow();
            return 0;
        case PARTY_UI_MSG_MARK:
            if (msg)
                UiCtlInstanceOf<CPtPlayer>(hdr)->OnMark(*static_cast<const PartyCliMarkRec*>(msg));
            return 0;
        case PARTY_UI_MSG_PLAYER_READY:
        case PARTY_UI_MSG_PLAYER_UNREADY: {
            CPtPlayer* entry = UiCtlInstanceOf<CPtPlayer>(hdr);
            const auto* rec = static_cast<const PartyCliEntryRec*>(msg);
            const auto* player = rec ? static_cast<const PartyCliPlayer*>(rec->entry) : nullptr;
            if (!player || player->playerId != entry->m_playerId)
                return 0;
            const uint32_t bar = entry->Child(PT_PLAYER_CHILD_BAR);
            if (hdr->msgId == PARTY_UI_MSG_PLAYER_READY) {
                FrameSendMessage(bar, AGENT_STATUS_MSG_SET_PLAYER,
                                 reinterpret_cast<void*>(uintptr_t(entry->m_playerId)), nullptr);
            } else {
                FrameSendMessage(bar, AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
                entry->ShowAssist(false, false);
            }
            return 0;
        }
        case PARTY_UI_MSG_MEMBERSHIP_LOCK: {
            CPtPlayer* entry = UiCtlInstanceOf<CPtPlayer>(hdr);
            const uint32_t locked = msg ? *static_cast<const uint32_t*>(msg) : 0;
            FrameShow(entry->Child(PT_PLAYER_CHILD_HERO_ADD), locked ? 0 : 1);
            entry->Relayout();
            return 0;
        }
        default:
            return UiCtlBoundProc<CPtPlayer, FrameDefProc>(hdr, msg, out);
    }
}

int32_t PartyHeroEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_HERO_MSG_SLOT:
            UiCtlInstanceOf<CPtHero>(hdr)->SetSlot(unsigned(uintptr_t(msg)));
            return 0;
        case PT_HERO_MSG_GET_SLOT:
            FrameAnswerValue<int32_t>(out, UiCtlInstanceOf<CPtHero>(hdr)->m_slot);
            return 0;
        case PT_ENTRY_MSG_SELECT: {
            const CPtHero* hero = UiCtlInstanceOf<CPtHero>(hdr);
            const auto* rec = static_cast<const PtSelection*>(msg);
            uint32_t owner = 0, agent = 0;
            if (rec)
                PtUtilSplitHeroKey(rec->code, &owner, &agent);
            if (rec && rec->memberType == PT_MEMBER_HERO && owner == hero->m_owner &&
                agent == hero->m_agentId)
                FrameSendMessage(FrameGetChild(hdr->frameId, PT_ENTRY_CHILD_BAR),
                                 AGENT_STATUS_MSG_SET_TARGETED,
                                 reinterpret_cast<void*>(uintptr_t(rec->selected)), nullptr);
            return 0;
        }
        case AGENT_COMMANDER_UI_MSG_OPENED:
        case AGENT_COMMANDER_UI_MSG_CLOSED:
            if (msg && *static_cast<const uint32_t*>(msg) == UiCtlInstanceOf<CPtHero>(hdr)->m_agentId)
                CtlBtnSetChecked(FrameGetChild(hdr->frameId, PT_ENTRY_CHILD_COMMANDER),
                                 hdr->msgId == AGENT_COMMANDER_UI_MSG_OPENED);
            return 0;
        default:
            return UiCtlBoundProc<CPtHero, FrameDefProc>(hdr, msg, out);
    }
}

int32_t PartyHeroAddProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHAR_UI_MSG_HERO_ACTIVATED:
        case CHAR_UI_MSG_HERO_ADDED:
        case CHAR_UI_MSG_HERO_DEACTIVATED: {
            CPtHeroAdd* row = UiCtlInstanceOf<CPtHeroAdd>(hdr);
            row->Fill();
            row->UpdateShown();
            return 0;
        }
        case CHAR_UI_MSG_HERO_DISABLED:
        case CHAR_UI_MSG_HERO_ENABLED:
            UiCtlInstanceOf<CPtHeroAdd>(hdr)->Fill();
            return 0;
        default:
            if (PtUtilIsPartyMessage(hdr->msgId)) {
                if (msg && *static_cast<const uint32_t*>(msg) == 0)
                    UiCtlInstanceOf<CPtHeroAdd>(hdr)->UpdateShown();
                return 0;
            }
            return UiCtlBoundProc<CPtHeroAdd, FrameDefProc>(hdr, msg, out);
    }
}

namespace {

// The assist button's caption: the key the assist action is on.
void PtplayerAssistCaption(uint32_t frameId)
{
    unsigned index = 0;
    uint32_t key = 0;
    if (FrameEnumKeyRemap(PTPLAYER_ASSIST_ACTION, &index, &key))
        CtlBtnSetCoded(frameId, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                           ConstKeyGetName(key), TEXT_PARAM_END));
    else
        CtlBtnSetCoded(frameId, TextEncodeId(UI_TEXT_EMPTY));
}

class CPtAssistButton : public UiCtlInstance
{
  public:
    void OnKeyRemap() override { PtplayerAssistCaption(m_frameId); }

    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{PTPLAYER_ASSIST_WIDTH, PTPLAYER_ASSIST_HEIGHT});
        KeepFromBase(1);
    }

    uint32_t m_flags = 0;
};

} // namespace

int32_t PartyAssistButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATED:
            FrameRegisterMessage(hdr->frameId, FRAME_MSG_KEY_REMAP);
            PtplayerAssistCaption(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case PTASSIST_MSG_GET_RIGHT:
            FrameAnswerValue<uint32_t>(
                out, (UiCtlInstanceOf<CPtAssistButton>(hdr)->m_flags & PTASSIST_RIGHT) ? 1 : 0);
            return 0;
        case PTASSIST_MSG_SET_RIGHT:
        case PTASSIST_MSG_SET_NEWEST: {
            const uint32_t bit = hdr->msgId == PTASSIST_MSG_SET_RIGHT ? PTASSIST_RIGHT
                                                                      : PTASSIST_NEWEST;
            uint32_t& flags = UiCtlInstanceOf<CPtAssistButton>(hdr)->m_flags;
            flags = msg ? (flags | bit) : (flags & ~bit);
            FrameInvalidateContent(hdr->frameId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CPtAssistButton, UiCtlBtnProc>(hdr, msg, out);
    }
}
