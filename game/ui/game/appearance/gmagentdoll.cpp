// The agent doll and its border overlay.
#include "game/ui/game/appearance/gmagentdoll.h"

#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "game/agentview/agentview.h"
#include "game/char/cli/charcliapi.h"
#include "game/char/charclihero.h"
#include "game/char/charcliprof.h"
#include "game/composite/composite.h"
#include "game/composite/compositemodel.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmgoldedit.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlselframe.h"
#include "game/ui/uitip.h"

#include <string>

namespace {

const uint32_t AGENTDOLL_RENDERER_STYLES = DOLL_STYLE_SCALED | FRAME_STYLE_FILL_PARENT;
const uint32_t AGENTDOLL_BORDER_STYLES = FRAME_STYLE_FILL_PARENT;
const uint32_t AGENTDOLL_MOUSE_DROP = FRAME_MOUSE_DROP;
const uint32_t AGENTDOLL_DRAG_ITEM = 5;
const uint32_t AGENTDOLL_ART_HIGHLIGHT = 257163;
const uint32_t AGENTDOLL_ART_SELECT = 265544;
const uint32_t AGENTDOLL_BORDER_TEXOP = GR_TEXOP_BLEND_ALPHA;
const uint32_t AGENTDOLL_BORDER_FLAGS = UI_CTL_IMAGE_FLAGS_TINTED;
const uint32_t AGENTDOLL_RENDERER_NOTIFY = 1;
const uint32_t AGENTDOLL_VIEW_PART_MASK = 0xff70;
// The dye mode of a look's piece that names none.
const uint32_t AGENTDOLL_LOOK_DEFAULT_MODE = 43;
// The hero whose figure is shown without perspective.
const uint32_t AGENTDOLL_HERO_FLAT = 16;

// UI messages the doll follows.
constexpr uint32_t AGENTDOLL_UI_GUILD[3] = {GUILD_UI_MSG_OWN_GUILD, GUILD_UI_MSG_OWN_GUILD_CLEARED,
                                            GUILD_UI_MSG_DE};

class CAgentDoll : public UiCtlInstance
{
  public:
    uint32_t m_agent = 0;
    bool m_hasCape = false;
    GmDollOverride m_cape = {};
    GmDollColor m_background = {};
};

class CAgentDollBorders : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnBuildContent(void* msg) override;

    uint32_t m_flags = 0; // bit 0 selection, bit 1 highlight
};

uint32_t AgentdollRenderer(const CAgentDoll* doll)
{
    return FrameGetChild(doll->m_frameId, AGENT_DOLL_CHILD_RENDERER);
}

void AgentdollToRenderer(const CAgentDoll* doll, uint32_t msgId, const void* msg, uintptr_t out)
{
    if (const uint32_t renderer = AgentdollRenderer(doll))
        FrameSendMessage(renderer, msgId, const_cast<void*>(msg), reinterpret_cast<void*>(out));
}

void AgentdollEquip(const CAgentDoll* doll, uint32_t item, unsigned slot)
{
    const GmDollEquip equip = {item, 0, 0};
    AgentdollToRenderer(doll, GM_DOLL_MSG_EQUIP, &equip, slot);
}

// A creature made of two appearance values (a model and its geometry), as
// the renderer's model: it keeps a copy of its own.
bool AgentdollShowCreature(const CAgentDoll* doll, uint32_t modelValue, uint32_t geometryValue,
                           uint32_t msgId)
{
    if (!modelValue)
        return false;
    const float origin[3] = {0, 0, 0};
    HModel model = nullptr;
    HComposite composite =
        CompositeMonsterCreate(modelValue, geometryValue, origin, &model, nullptr);
    if (model) {
        const GmDollModel rec = {model};
        AgentdollToRenderer(doll, msgId, &rec, 0);
        HandleClose(model);
    }
    if (composite)
        CompositeClose(composite);
    return model != nullptr;
}

// The player composite of an appearance word: the renderer drops any model
// it shows and dresses a composite of its own.
void AgentdollShowComposite(const CAgentDoll* doll, uint32_t appearance)
{
    AgentdollToRenderer(doll, GM_DOLL_MSG_SET_MODEL, nullptr, 0);
    AgentdollToRenderer(doll, GM_DOLL_MSG_APPEARANCE, &appearance, 0);
}

// An appearance and the pieces of a stored look on the renderer.
void AgentdollShowLook(const CAgentDoll* doll, uint32_t appearance, const uint32_t* pieces,
                       const uint32_t* dyes)
{
    AgentdollShowComposite(doll, appearance);
    for (unsigned part = 0; pieces && part < AGENT_DOLL_LOOK_PIECES; ++part) {
        const uint32_t word = pieces[part];
        if (!(word & 0xffff))
            continue;
        const GmDollPart rec = {word & 0xffff, dyes ? dyes[part] : 0};
        const uintptr_t mode = (word >> 16) ? (word >> 16) : AGENTDOLL_LOOK_DEFAULT_MODE;
        AgentdollToRenderer(doll, GM_DOLL_MSG_COMPOSITE_ITEM, &rec, mode);
    }
}

// The agent's figure, from the first source that knows it: the player's
// own composite for the controlled character; the appearance and the five
// pieces the character client holds for the agent; the creature a hero's
// look names (as the hero unlock shows it); the creature of a pet's two
// values; else the agent view's model. Without any nothing is sent and
// the renderer keeps what it shows.
void AgentdollRefreshModel(const CAgentDoll* doll)
{
    const uint32_t agent = doll->m_agent;
    CompositeSummary summary;
    if (agent == CharCliAgentGetControlled() && CompositeGetSummary(nullptr, &summary)) {
        AgentdollShowComposite(doll, summary.appearance);
        return;
    }
    if (const uint32_t appearance = CharCliAgentGetCompositeData(agent)) {
        uint32_t pieces[AGENT_DOLL_LOOK_PIECES], dyes[AGENT_DOLL_LOOK_PIECES];
        for (unsigned part = 0; part < AGENT_DOLL_LOOK_PIECES; ++part) {
            pieces[part] = CharCliAgentGetEquipItem(agent, part);
            dyes[part] = CharCliAgentGetEquipDye(agent, part);
        }
        AgentdollShowLook(doll, appearance, pieces, dyes);
        return;
    }
    if (const CharCliHeroActive* active = CharCliHeroGetByAgent(agent)) {
        const CharCliHeroData* hero = CharCliHeroGetById(active->hero);
        const uint32_t msgId = active->hero == AGENTDOLL_HERO_FLAT ? GM_DOLL_MSG_SET_MODEL_FLAT
                                                                    : GM_DOLL_MSG_SET_MODEL;
        // A look the player gave the hero is its equipment, no creature.
        if (hero && !hero->customLook &&
            AgentdollShowCreature(doll, hero->lookA[0], hero->lookB[0], msgId))
            return;
    }
    CharCliPet pet;
    if (CharCliAgentGetSummary(agent, &pet) &&
        AgentdollShowCreature(doll, pet.value1, pet.value2, GM_DOLL_MSG_SET_MODEL))
        return;
    // The agent view hands out a copy of its own; the renderer makes its
    // own again, so the copy goes at once.
    void* model = nullptr;
    void* composite = nullptr;
    AvCharGetComposite(agent, &model, &composite);
    if (model) {
        const GmDollModel rec = {static_cast<HModel>(model)};
        AgentdollToRenderer(doll, GM_DOLL_MSG_SET_MODEL, &rec, 0);
        HandleClose(static_cast<HModel>(model));
    }
    if (composite)
        CompositeClose(static_cast<HComposite>(composite));
}

// The cape: the one handed to the doll, else the controlled character's
// guild's.
void AgentdollRefreshCape(const CAgentDoll* doll)
{
    const GmDollOverride* cape = doll->m_hasCape ? &doll->m_cape : nullptr;
    GmDollOverride guild = {};
    if (!cape && doll->m_agent && doll->m_agent == CharCliAgentGetControlled()) {
        if (const GuildCliCape* own = GuildCliGetCape(GuildCliGetPlayerGuildId())) {
            guild.cape = *own;
            cape = &guild;
        }
    }
    AgentdollToRenderer(doll, GM_DOLL_MSG_OVERRIDE, cape, 0);
}

// Which equipment the figure hides, as the renderer's flags: the controlled
// character follows its display flag word for the kind of map, and costumes
// stay off on maps that are scored without being a challenge; other agents
// show everything. A cape handed to the doll shows and hides the costumes.
// The head and the two costume slots each have a flag that hides them; the
// cape is part of the composite, and a change of its display has the
// renderer rebuild the composite, which dresses the cape record again.
uint32_t AgentdollDisplayFlags(uint32_t agent, bool hasCape)
{
    const uint32_t costumes = GM_DOLL_FLAG_HIDE_SLOT7 | GM_DOLL_FLAG_HIDE_SLOT8;
    uint32_t flags = 0;
    if (agent && agent == CharCliAgentGetControlled()) {
        // What each kind of map shows: the cape, the head, the two costumes,
        // and the renderer's flag of each when it is hidden.
        static const uint32_t s_outpost[4] = {CHAR_DISPLAY_CAPE_OUTPOST, CHAR_DISPLAY_HEAD_OUTPOST,
                                              CHAR_DISPLAY_COSTUME_OUTPOST,
                                              CHAR_DISPLAY_HEADGEAR_OUTPOST};
        static const uint32_t s_explorable[4] = {
            CHAR_DISPLAY_CAPE_EXPLORABLE, CHAR_DISPLAY_HEAD_EXPLORABLE,
            CHAR_DISPLAY_COSTUME_EXPLORABLE, CHAR_DISPLAY_HEADGEAR_EXPLORABLE};
        static const uint32_t s_hidden[4] = {GM_DOLL_FLAG_REBUILD, GM_DOLL_FLAG_HIDE_SLOT4,
                                             GM_DOLL_FLAG_HIDE_SLOT7, GM_DOLL_FLAG_HIDE_SLOT8};
        const uint32_t f = CharCliGetStoragePanes();
        const uint32_t map = MissionCliGetMap();
        const uint32_t* shown = map == MISSION_MAP_OUTPOST ? s_outpost
                                : map == MISSION_MAP_GAME  ? s_explorable
                                                           : nullptr;
        for (unsigned part = 0; shown && part < 4; ++part)
            if (!(f & shown[part]))
                flags |= s_hidden[part];
        const uint32_t mapFlags = MissionCliGetMapFlags();
        if (map == MISSION_MAP_GAME && (mapFlags & MISSION_FLAG_40000) && !(mapFlags & 0x40000000))
            flags |= costumes;
    }
    if (hasCape)
        flags = (flags & ~GM_DOLL_FLAG_REBUILD) | costumes;
    return flags;
}

void AgentdollRefreshDisplayFlags(const CAgentDoll* doll)
{
    const uint32_t mask = ~0u;
    AgentdollToRenderer(doll, GM_DOLL_MSG_FLAGS, &mask,
                        AgentdollDisplayFlags(doll->m_agent, doll->m_hasCape));
}

uint32_t AgentdollInventory(const CAgentDoll* doll)
{
    return doll->m_agent ? GmItemGetAgentInventory(doll->m_agent) : 0;
}

void AgentdollSetAgent(CAgentDoll* doll, uint32_t agent)
{
    if (agent == doll->m_agent)
        return;
    doll->m_agent = agent;
    const uint32_t renderer = AgentdollRenderer(doll);
    if (renderer)
        FrameShow(renderer, agent != 0);
    if (!agent) {
        if (renderer && FrameHasTooltip(renderer))
            FrameClearTooltip(renderer);
        return;
    }
    for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        AgentdollEquip(doll, 0, slot);
    AgentdollRefreshModel(doll);
    AgentdollRefreshCape(doll);
    AgentdollRefreshDisplayFlags(doll);
    const uint32_t inventory = AgentdollInventory(doll);
    const unsigned slots = CharCliAgentGetCompositeData(agent) ? 2 : ITEM_EQUIP_SLOTS;
    for (unsigned slot = 0; slot < slots; ++slot) {
        bool visible = false;
        const uint32_t item = inventory ? ItemCliGetEquipped(inventory, slot, &visible) : 0;
        AgentdollEquip(doll, visible ? item : 0, slot);
    }
    if (!renderer || !FrameTestStyles(doll->m_frameId, AGENT_DOLL_STYLE_TOOLTIP))
        return;
    const char16_t* name = CharCliAgentGetName(agent);
    if (!name || !name[0])
        return;
    UiTipSetText(renderer, name);
    FrameSetTooltipPlacement(renderer, 4, 2, FramePoint{0, 0});
}

uint32_t AgentdollBorders(CAgentDoll* doll)
{
    if (const uint32_t borders = FrameGetChild(doll->m_frameId, AGENT_DOLL_CHILD_BORDERS))
        return borders;
    const uint32_t borders =
        FrameCreate(doll->m_frameId, AGENTDOLL_BORDER_STYLES, AGENT_DOLL_CHILD_BORDERS,
                    AgentDollOverlayProc, nullptr, nullptr);
    FrameSetDepth(borders, 2);
    return borders;
}

// What a drag over the doll may do: gold onto the controlled character while
// gold can come out of storage; an item the doll's agent can equip, but not
// armour onto a hero.
int32_t AgentdollDropResult(const CAgentDoll* doll, const FrameDragRec& rec)
{
    const bool self = doll->m_agent && doll->m_agent == CharCliAgentGetControlled();
    if (rec.kind == GOLD_DRAG_KIND_STORAGE)
        return self && GoldGetMaxWithdraw() > 0 ? AGENT_DOLL_DROP_GOLD : 0;
    if (rec.kind != AGENTDOLL_DRAG_ITEM || !rec.data || !AgentdollInventory(doll))
        return 0;
    const uint32_t item = *static_cast<const uint32_t*>(rec.data);
    if (!ItemCliIsEquippable(item))
        return 0;
    if (!self && GmItemEquipMaskIsEquipment(ItemCliGetEquipMask(item)))
        return 0;
    return AGENT_DOLL_DROP_EQUIP;
}

bool AgentdollIsInventoryOfDoll(const CAgentDoll* doll, const void* msg)
{
    return msg && doll->m_agent && *static_cast<const uint32_t*>(msg) == AgentdollInventory(doll);
}

void AgentdollCreate(CAgentDoll* doll, uint32_t styles)
{
    const uint32_t frame = doll->m_frameId;
    if (styles & AGENT_DOLL_STYLE_HIGHLIGHT) {
        // The animated band around the figure, shown while the doll is
        // highlighted.
        const uint32_t highlight =
            FrameCreate(frame, FRAME_STYLE_FILL_PARENT, AGENT_DOLL_CHILD_HIGHLIGHT,
                        UiCtlAnimSelectionProc, nullptr, u"Highlight");
        FrameSetDepth(highlight, 1);
        FrameSetMouseFlags(highlight, 0, UI_CTL_MOUSE_ALL);
        FrameShow(highlight, false);
    }
    const uint32_t rendererStyles =
        AGENTDOLL_RENDERER_STYLES |
        ((styles & AGENT_DOLL_STYLE_ENABLE_BACKGROUND) ? DOLL_STYLE_BACKGROUND : 0);
    const uint32_t renderer =
        FrameCreate(frame, rendererStyles, AGENT_DOLL_CHILD_RENDERER, GmDollProc, nullptr, nullptr);
    FrameSetDepth(renderer, 0);
    FrameShow(renderer, false);
    FrameSetMouseFlags(frame, AGENTDOLL_MOUSE_DROP, 0);
    const uint32_t messages[] = {AV_MSG_CHAR_CREATED,       CHAR_UI_MSG_HERO_VALUE,
                                 CHAR_UI_MSG_STAT_VISIBLE,  AGENTDOLL_UI_GUILD[0],
                                 AGENTDOLL_UI_GUILD[1],     AGENTDOLL_UI_GUILD[2],
                                 ITEM_UI_MSG_ITEM_EQUIPPED, ITEM_UI_MSG_ITEM_UNEQUIPPED};
    for (uint32_t id : messages)
        FrameRegisterMessage(frame, id);
}

} // namespace

int32_t AgentDollProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    ASSERT_MSG(!((hdr->msgId >= FRAME_MSG_EX) && (hdr->msgId < DOLL_MSG_EX)),
               "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
    if (!hdr->param) // the class messages of the procedure itself
        return FrameDefProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_DRAW && static_cast<const FrameDrawRec*>(msg)->element == 0)
        return 0; // no placeholder background behind the figure
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const int32_t result = UiCtlBoundProc<CAgentDoll>(hdr, msg, out);
        // The figure is built from the styles the frame is made with.
        AgentdollCreate(UiCtlInstanceOf<CAgentDoll>(hdr), hdr->styles);
        return result;
    }
    if (!*hdr->param)
        return FrameDefProc(hdr, msg, out);
    auto* doll = UiCtlInstanceOf<CAgentDoll>(hdr);
    switch (hdr->msgId) {
        case AGENT_DOLL_MSG_SET_AGENT:
            AgentdollSetAgent(doll, uint32_t(reinterpret_cast<uintptr_t>(msg)));
            return 0;
        case AGENT_DOLL_MSG_SET_BACKGROUND: {
            ASSERT_MSG(FrameTestStyles(hdr->frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND),
                       "FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)");
            if (msg)
                doll->m_background = *static_cast<const GmDollColor*>(msg);
            AgentdollToRenderer(doll, GM_DOLL_MSG_BACK_COLOR, msg, 0);
            if (!doll->m_agent) {
                const uint32_t appearance = CharCliAppearanceEncode(3, 1);
                AgentdollToRenderer(doll, GM_DOLL_MSG_APPEARANCE, &appearance, 0);
                AgentdollToRenderer(doll, GM_DOLL_MSG_PART_MASK, reinterpret_cast<void*>(-1), 0);
            }
            return 0;
        }
        case AGENT_DOLL_MSG_SELECT_BORDER:
        case AGENT_DOLL_MSG_HIGHLIGHT_BORDER:
            if (hdr->msgId == AGENT_DOLL_MSG_HIGHLIGHT_BORDER) {
                if (const uint32_t band = FrameGetChild(hdr->frameId, AGENT_DOLL_CHILD_HIGHLIGHT))
                    FrameShow(band, msg != nullptr);
            }
            FrameSendMessage(AgentdollBorders(doll),
                             hdr->msgId == AGENT_DOLL_MSG_SELECT_BORDER
                                 ? AGENT_DOLL_BORDER_MSG_SELECT
                                 : AGENT_DOLL_BORDER_MSG_HIGHLIGHT,
                             msg, nullptr);
            return 0;
        case AGENT_DOLL_MSG_GET_AGENT:
            FrameAnswerValue<uint32_t>(out, doll->m_agent);
            return 0;
        case AGENT_DOLL_MSG_SHOW_LOOK: {
            // A figure without an agent: the renderer shows while it does.
            const auto* look = static_cast<const AgentDollLook*>(msg);
            if (!look || doll->m_agent)
                return 0;
            if (const uint32_t renderer = AgentdollRenderer(doll))
                FrameShow(renderer, 1);
            for (unsigned slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
                AgentdollEquip(doll, 0, slot);
            AgentdollShowLook(doll, look->appearance, look->pieces, look->dyes);
            return 0;
        }
        case AGENT_DOLL_MSG_GET_BACKGROUND:
            FrameAnswerValue<GmDollColor>(out, doll->m_background);
            return 0;
        case AGENT_DOLL_MSG_ROTATE:
            AgentdollToRenderer(doll, GM_DOLL_MSG_ROTATE, msg, 0);
            return 0;
        case AGENT_DOLL_MSG_SET_CAPE:
            doll->m_hasCape = msg != nullptr;
            if (msg)
                doll->m_cape = *static_cast<const GmDollOverride*>(msg);
            AgentdollRefreshCape(doll);
            AgentdollRefreshDisplayFlags(doll);
            return 0;
        case AGENT_DOLL_MSG_VIEW: {
            const auto* rec = static_cast<const AgentDollView*>(msg);
            if (!rec)
                return 0;
            const GmDollViewRequest request = {rec->kind, rec->flag};
            AgentdollToRenderer(doll, GM_DOLL_MSG_VIEW, &request, 0);
            const uintptr_t mask = rec->kind == 3 && rec->flag ? AGENTDOLL_VIEW_PART_MASK : 0;
            AgentdollToRenderer(doll, GM_DOLL_MSG_PART_MASK, reinterpret_cast<void*>(mask), 0);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec && rec->result) {
                if (const int32_t result = AgentdollDropResult(doll, *rec))
                    *rec->result = result;
            }
            return 0;
        }
        case FRAME_MSG_DROP: {
            const auto* rec = static_cast<const FrameDragRec*>(msg);
            if (rec && rec->kind == AGENTDOLL_DRAG_ITEM && rec->data &&
                AgentdollDropResult(doll, *rec) == AGENT_DOLL_DROP_EQUIP) {
                AgentDollEquipRec equip = {*static_cast<const uint32_t*>(rec->data), doll->m_agent};
                FrameBroadcastMessage(GM_MSG_ITEM_ON_AGENT, &equip, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (!rec || rec->childCode != AGENT_DOLL_CHILD_RENDERER)
                break;
            if (rec->notifyId == GMDOLL_NOTIFY_CLICK)
                FrameNotifyParent(hdr->frameId, AGENT_DOLL_NOTIFY_CLICKED, rec->param, 0);
            else if (rec->notifyId == GMDOLL_NOTIFY_HOVER)
                FrameNotifyParent(hdr->frameId, AGENT_DOLL_NOTIFY_HOVER, rec->param, 0);
            return 0;
        }
        case AV_MSG_CHAR_CREATED:
        case CHAR_UI_MSG_HERO_VALUE: {
            if (!msg || !doll->m_agent)
                return 0;
            const auto* words = static_cast<const uint32_t*>(msg);
            const uint32_t agent = hdr->msgId == AV_MSG_CHAR_CREATED ? words[0] : words[1];
            if (agent == doll->m_agent)
                AgentdollRefreshModel(doll);
            return 0;
        }
        case CHAR_UI_MSG_STAT_VISIBLE:
            if (doll->m_agent && doll->m_agent == CharCliAgentGetControlled())
                AgentdollRefreshDisplayFlags(doll);
            return 0;
        case AGENTDOLL_UI_GUILD[0]:
        case AGENTDOLL_UI_GUILD[1]:
        case AGENTDOLL_UI_GUILD[2]:
            AgentdollRefreshCape(doll);
            return 0;
        case ITEM_UI_MSG_ITEM_EQUIPPED: {
            if (!AgentdollIsInventoryOfDoll(doll, msg))
                return 0;
            const auto* words = static_cast<const uint32_t*>(msg);
            AgentdollEquip(doll, words[3] ? words[1] : 0, words[2]);
            return 0;
        }
        case ITEM_UI_MSG_ITEM_UNEQUIPPED:
            if (AgentdollIsInventoryOfDoll(doll, msg))
                AgentdollEquip(doll, 0, static_cast<const uint32_t*>(msg)[2]);
            return 0;
        default:
            break;
    }
    // The figure's own messages end above; the rest (a notice the doll
    // does not answer, its destruction) goes through the binding, whose
    // base is the default procedure's.
    if (hdr->msgId == FRAME_MSG_DRAW)
        return FrameDefProc(hdr, msg, out);
    return UiCtlBoundProc<CAgentDoll>(hdr, msg, out);
}

void CAgentDollBorders::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
}

void CAgentDollBorders::OnBuildContent(void* msg)
{
    const auto* rec = static_cast<const FrameContentBuiltRec*>(msg);
    if (!rec)
        return;
    const FrameRect r = {rec->frameRect.left - 4, rec->frameRect.bottom - 4,
                         rec->frameRect.right + 4, rec->frameRect.top + 4};
    if ((m_flags & 0x2) && (rec->invalidLayers & 0x1))
        UiCtlDrawBorderArt(m_frameId, r, AGENTDOLL_ART_HIGHLIGHT, GrDims{32, 32}, 0, nullptr,
                           AGENTDOLL_BORDER_TEXOP, AGENTDOLL_BORDER_FLAGS);
    if ((m_flags & 0x1) && (rec->invalidLayers & 0x20))
        UiCtlDrawBorderArt(m_frameId, r, AGENTDOLL_ART_SELECT, GrDims{32, 32}, 5, nullptr,
                           AGENTDOLL_BORDER_TEXOP, AGENTDOLL_BORDER_FLAGS);
    KeepFromBase();
}

int32_t AgentDollOverlayProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (!hdr->param)
        return FrameDefProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_DRAW)
        return static_cast<const FrameDrawRec*>(msg)->element == 0 ? 0
                                                                   : FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
        case AGENT_DOLL_BORDER_MSG_SELECT:
        case AGENT_DOLL_BORDER_MSG_HIGHLIGHT: {
            if (!*hdr->param)
                return 0;
            auto* borders = UiCtlInstanceOf<CAgentDollBorders>(hdr);
            const uint32_t bit = hdr->msgId == AGENT_DOLL_BORDER_MSG_SELECT ? 0x1 : 0x2;
            const uint32_t flags = msg ? (borders->m_flags | bit) : (borders->m_flags & ~bit);
            if (flags != borders->m_flags) {
                borders->m_flags = flags;
                FrameInvalidateContent(hdr->frameId);
            }
            return 0;
        }
        default:
            return UiCtlBoundProc<CAgentDollBorders>(hdr, msg, out);
    }
}

void AgentDollSetAgent(uint32_t frameId, uint32_t agent)
{
    FrameSendMessage(frameId, AGENT_DOLL_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(agent)),
                     nullptr);
}

uint32_t AgentDollGetAgent(uint32_t frameId)
{
    return FrameAsk<uint32_t>(frameId, AGENT_DOLL_MSG_GET_AGENT);
}

void AgentDollShowLook(uint32_t frameId, uint32_t appearance, const uint32_t* pieces,
                       const uint32_t* dyes)
{
    AgentDollLook look = {appearance, pieces, dyes};
    FrameSendMessage(frameId, AGENT_DOLL_MSG_SHOW_LOOK, &look, nullptr);
}
