// The game view's UI messages: registration and one handler per message,
// found through a sorted table.
#include "game/ui/game/view/gmmsg.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agent.h"
#include "engine/gr/gr.h"
#include "engine/services/postproc/ppcontrol.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avview.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avselect.h"
#include "game/char/charclitext.h"
#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctchatlog.h"
#include "game/ui/game/hud/gmhint.h"
#include "game/ui/game/dev/gmanimmonitor.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/dialogue/gmnpcdialogue.h"
#include "game/comm/commcli.h"
#include "game/account/accountcli.h"
#include "game/account/accountunlock.h"
#include "game/cinematic/cinecamera.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinescript.h"
#include "game/gadget/gadgetcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclimsg.h"
#include "game/item/itemfile.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmsg.h"
#include "game/party/partycli.h"
#include "game/pref/pref.h"
#include "game/trade/tradecli.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/agenttext.h"
#include "game/ui/game/agenttext/atbase.h"
#include "game/ui/game/agenttext/atname.h"
#include "game/ui/game/credits/credits.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/gmdialog.h"
#include "game/ui/game/agents/gmhero.h"
#include "game/ui/game/agents/gmagentcommander.h"
#include "game/ui/game/autotourn/atnmain.h"
#include "game/ui/game/book/bkmain.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/view/gmkey.h"
#include "game/ui/game/trade/gmsplit.h"
#include "game/ui/game/view/gmmsgint.h"
#include "game/ui/game/view/gmmsgsvc.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/hud/gmunlockblurb.h"
#include "game/ui/game/hud/gmnotifytext.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmskillmonitor.h"
#include "game/ui/game/inventory/invslot.h"
#include "game/ui/game/inventory/invwindow.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/templates/tplwindows.h"
#include "game/ui/game/score/score.h"
#include "game/ui/game/missions/gmquestcomplete.h"
#include "game/ui/game/view/gmscreenflash.h"
#include "game/ui/game/gmservices.h"
#include "game/ui/game/view/gmviewint.h"
#include "game/ui/game/view/gmwalk.h"
#include "game/ui/uicolor.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiicon.h"
#include "game/ui/uiurl.h"
#include "engine/controls/ctltext.h"
#include "game/char/charcliattrib.h"
#include "game/char/charclibuff.h"
#include "game/char/charclichallenge.h"
#include "game/char/charcliskill.h"
#include "game/char/charclihero.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/friend/friendtable.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictlskillctx.h"
#include "game/ui/game/chat/gmfriendnotice.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatlog.h"
#include "game/ui/uierror.h"
#include "game/ui/uiqueue.h"
#include "game/ui/uiroot.h"
#include "game/ui/uitext.h"
#include "game/mission/missionclock.h"

#include <cmath>

namespace {

// Every handler gets the view, the message's own record and the answer slot. The record's type
// follows from the message id alone, so an entry in GMMSG_HANDLERS must pair an id with a function
// that casts to that id's record. Handlers that answer write to out; the others leave the
// parameter unnamed.
typedef void (*GmmsgHandler)(uint32_t view, void* msg, void* out);

// Every id the view registers for, sorted.
const uint32_t GMMSG_IDS[] = {
    ACCOUNT_UI_MSG_FEATURE,
    AV_MSG_CHAR_CREATED,
    AV_MSG_CHAR_REMOVED,
    AV_MSG_CHAR_STATUS,
    GM_MSG_NPC_LINE,
    AV_MSG_FLOAT_TEXT,
    0x1000000e,
    AV_MSG_FLOAT_NUMBER,
    0x10000010,
    AV_MSG_FLOAT_OTHER,
    0x10000012,
    GM_ANIM_MONITOR_UI_REPORT,
    GM_MSG_AGENT_SPEAKS,
    0x10000018,
    AV_MSG_PLATE_SHOW,
    AV_MSG_PLATE_HIDE,
    AV_MSG_PLATE_CHANGE,
    AV_MSG_UNSEEN_DAMAGE,
    AV_MSG_TARGETS,
    GM_MSG_OWN_PLAYER,
    AV_MSG_CONTROLLED,
    CHAR_UI_MSG_ANNOUNCEMENT,
    MISSION_UI_MSG_CHAT_LINE,
    CHAR_UI_MSG_ATTRIB_HIDDEN,
    CHAR_UI_MSG_ATTRIB_ENTRY,
    GM_MSG_SCREEN_EFFECT,
    CHAR_UI_MSG_HERO_ACTIVATED,
    CHAR_UI_MSG_OFFER_STORAGE,
    CHAR_UI_MSG_OFFER_TOURNAMENTS,
    CHAR_UI_MSG_OFFER_FEAT_BOARD,
    CHAR_UI_MSG_OFFER_STYLIST,
    CHAR_UI_MSG_OFFER_MERCENARIES,
    CHAR_UI_MSG_OFFER_LEAVE,
    CHAR_UI_MSG_PLAYER_LINK,
    GM_MSG_TARGET_LOST,
    CHAR_UI_MSG_CAPTURE_OFFER,
    CHAR_UI_MSG_BUFF_ADDED,
    CHAR_UI_MSG_BUFF_REMOVED,
    GM_MSG_STAT_CHANGED,
    GM_CHAT_UI_MSG_REPORT,
    CINE_UI_CAMERA_VIEW,
    AV_MSG_MARKER,
    CINE_UI_JITTER,
    CINE_UI_SHAKE,
    AV_MSG_SHAKE,
    GM_MSG_SHAKE_AT_POINT,
    CINEMATIC_UI_START,
    CINEMATIC_UI_END,
    COMM_UI_MSG_CODED_TEXT,
    CHAR_UI_MSG_CHAT_AGENT,
    CHAR_UI_MSG_CHAT_PLAYER,
    UI_CTL_DLG_MSG_MOVED,
    FRIEND_UI_MSG_CHANGED,
    MISSION_UI_MSG_PERMISSIONS,
    AV_MSG_DEATH_DONE,
    AV_MSG_RESURRECTED,
    GM_MSG_WHISPER,
    MISSION_UI_MSG_CLOCK_REMOVED,
    MISSION_UI_MSG_CLOCK,
    MISSION_UI_MSG_VALUE,
    MISSION_UI_MSG_TEXT_BOX,
    GADGET_CLI_UI_TEXT,
    UI_MSG_SKILL_PLACE_OPEN,
    GADGET_CLI_UI_DIALOG,
    GM_MSG_SELECT_AGENT,
    GM_MSG_SELECT_PLAYER,
    GM_MSG_OPEN_VENDOR,
    ACCOUNT_UI_MSG_FLAG_SET,
    ACCOUNT_UI_MSG_PVP_SET,
    CHAR_UI_MSG_MAP_REACHED,
    ACCOUNT_UI_MSG_SKILL_SET,
    MISSION_UI_MSG_DISTRICT,
    GUILD_UI_MSG_OWN_GUILD,
    GUILD_UI_MSG_OWN_GUILD_CLEARED,
    GUILD_UI_MSG_INVITE_ADDED,
    GUILD_UI_MSG_MEMBER_CHANGED,
    GM_MSG_HINT,
    0x100000e0,
    ITEM_UI_MSG_BAG_ATTACHED,
    ITEM_UI_MSG_ITEM_LEFT,
    ITEM_UI_MSG_F2,
    ITEM_MSG_PICKED_UP,
    ITEM_UI_MSG_REMOVED_F7,
    ITEM_UI_MSG_FB,
    ITEM_UI_MSG_FC,
    ITEM_UI_MSG_FD,
    ITEM_UI_MSG_FE,
    ITEM_UI_MSG_FF,
    INV_UI_MSG_SALVAGE,
    ITEM_UI_MSG_101,
    ITEM_UI_MSG_ITEM_CHANGED,
    ITEM_UI_MSG_FILE_READY,
    ITEM_UI_MSG_106,
    ITEM_UI_MSG_107,
    ITEM_UI_MSG_108,
    ITEM_UI_MSG_10A,
    PARTY_UI_MSG_OWN_PARTY,
    PARTY_UI_MSG_BATTLE_ACTIVE,
    PARTY_UI_MSG_REQUEST_STATUS,
    PARTY_UI_MSG_HERO_ADD,
    PARTY_UI_MSG_HERO_REMOVE,
    PARTY_UI_MSG_PLAYER_ADD,
    PARTY_UI_MSG_MEMBERSHIP_LOCK,
    PARTY_UI_MSG_NOTICE,
    PARTY_UI_MSG_OBSERVE_OFFERED,
    PARTY_UI_MSG_GAME_STATE,
    PARTY_UI_MSG_JOIN_STATUS,
    PREF_MSG_FLAG_CHANGED,
    PREF_MSG_WINDOW_CHANGED,
    0x10000144,
    0x10000145,
    CHAT_UI_MSG_NOTICE_231,
    CHAR_UI_MSG_CHALLENGE_ADDED,
    QUEST_COMPLETE_UI_QUEST,
    QUEST_COMPLETE_UI_QUEST_2,
    QUEST_COMPLETE_UI_MEDAL,
    QUEST_COMPLETE_UI_MISSION,
    CHAR_UI_MSG_FACTION,
    0x10000158,
    TRADE_UI_MSG_OPENED,
    DLG_OPT_MSG_COLLECT_WINDOWS,
    0x1000016a,
    0x1000016b,
    AT_UI_MSG_HOVER,
    GM_MSG_AUTO_TOURN_SHOW,
    SKILL_BAR_UI_MSG_OPEN_DECK_BUILDER,
    INV_UI_MSG_DYE,
    GM_CHAT_UI_MSG_EXAMINE,
    GM_CHAT_UI_MSG_TOGGLE_EXAMINE,
    0x10000193,
    GM_CHAT_UI_MSG_HELP,
    GM_MSG_HERO_SLOT_CLOSE,
    GM_MSG_HERO_SLOT_SHOW,
    GM_MSG_HERO_SLOT_TOGGLE,
    GM_MSG_MODIFIER_HELD,
    GM_MSG_ITEM_ON_AGENT,
    GM_MSG_MOVE_ITEM,
    PT_UI_MSG_SEARCH_BUTTON,
    GM_MSG_TRADE_WITH,
    INV_UI_MSG_UPGRADE,
    PT_UI_MSG_BATTLE_GUIDE,
    PT_UI_MSG_TOGGLE_DIALOG,
    GM_MSG_PET_COMMANDER_CLOSE,
    GM_MSG_PET_COMMANDER_OPEN,
    GM_MSG_PET_COMMANDER_TOGGLE,
    UI_MSG_TEMPLATES_DIALOG_CLOSE,
    UI_MSG_TEMPLATES_DIALOG_IS_SHOWN,
    UI_MSG_TEMPLATES_LOAD_OPEN,
    UI_MSG_TEMPLATES_MANAGE_OPEN,
    UI_MSG_TEMPLATES_SAVE_OPEN,
    CHAT_UI_MSG_TEMPLATE_CODE_OPEN,
};
// Taken from the array itself, so adding an id needs no second edit; GmViewGetMessageIds returns
// it with the table.
const unsigned GMMSG_ID_COUNT = sizeof(GMMSG_IDS) / sizeof(GMMSG_IDS[0]);
// Both ends belong to the range. GmViewOnUiMessage tests it before the handler table, so a handler
// entry with an id in this range would not be reached.
const uint32_t GMMSG_CINEMATIC_FX_FIRST = 0x10000150, GMMSG_CINEMATIC_FX_LAST = 0x10000154;

// One row per effect kind, indexed by the kind in GmmsgScreenEffect, which scales the numbers by
// the effect's intensity. The row order is therefore part of the message's meaning: insert a row
// and all later kinds change their look.
const GmMsgEffectRow GMMSG_EFFECTS[GM_MSG_SCREEN_EFFECTS] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, 0xff005cff},
    {0.8f, 1.02f, 0.04f, 0.7576f, 1.0f, 0.0f, 0xffffffff},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, 0xff439500},
    {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, 0xff7878fc},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, 0xff1cf0f8},
    {0.9f, 1.04f, 0.04f, 0.7576f, 1.0f, 0.0f, 0xffffffff},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, 0xff125fed},
    {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 0xff439500},
    {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1.0f, 0xff7878fc},
};

// Chat channels, texts, sounds and child codes the handlers use.
const uint32_t GMMSG_CHANNEL_ERROR = 7;
// Used when an NPC line is sent to the chat instead of its dialogue queue; GmmsgAgentChat and
// GmmsgPlayerChat accept the same number, 11, as a channel that may raise a bubble.
const uint32_t GMMSG_CHANNEL_NPC = 11;
const uint32_t GMMSG_CHANNEL_DEV = 8;
const uint32_t GMMSG_TEXT_FEATURE = 1728;
const uint32_t GMMSG_TEXT_CHALLENGE_ADDED = 1735;
const uint32_t GMMSG_SOUND_FELL = 265625;
const uint32_t GMMSG_SOUND_ROSE = 265626;
const uint32_t GMMSG_SOUND_TRADE_PROMPT = 134899;
const float GMMSG_FELL_WEIGHT = 4.0f;
const float GMMSG_FELL_TINT = 0.4f;
// The hint queue, the notification text and the chat child all take new content by this message.
// The first two get a GmmsgQueueRec, the chat gets the incoming record as it is.
const uint32_t GMMSG_QUEUE_MSG_ADD = 75;
// A question, not a command: the queue is asked with the hint's id, and a nonzero answer means the
// hint is already there.
const uint32_t GMMSG_QUEUE_MSG_HAS = 77;
const uint32_t GMMSG_QUEUE_MSG_CLOSE = 74;
const uint32_t GMMSG_TRADE_MSG_BUSY = 71;
const uint32_t GMMSG_TRADE_MSG_PARTNER = 72;
const uint32_t GMMSG_TRADE_MSG_AGAIN = 70;
const uint32_t GMMSG_LABEL_STYLES = FRAME_STYLE_PARENT_QUEUE;
const int32_t GMMSG_FLOATING_DEPTH = -7;
// The same bit as the view's flag under a shorter name; GmmsgForceHighlight sets and clears it in
// s_gmView.flags.
const uint32_t GMMSG_HIGHLIGHT_FLAG = GM_VIEW_FLAG_HIGHLIGHT_FORCED;
const uint32_t GMMSG_CHANNEL_SKILL_LOG = 5;
const uint32_t GMMSG_ERROR_STYLES =
    CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER | FRAME_STYLE_POPUP_ROOT;
const int32_t GMMSG_ERROR_TEXT_STYLE = 8;
const uint32_t GMMSG_ERROR_FONT_FLAGS = GR_FONT_OUTLINE;
// Used twice for one line: as the delay of its timer and then as the length of its fade. An error
// is thus fully visible for 1.5 seconds and gone after about 3.
const float GMMSG_ERROR_SECONDS = 1.5f;
const uint32_t GMMSG_FADE_DESTROY = 1;
const uint32_t GMMSG_SOUND_ERROR = 230194;
const unsigned GMMSG_STAT_DECK = 9;
const uint32_t GMMSG_STAT_DECK_READY = 2;
const uint32_t GMMSG_MAP_NO_DECK = 212;
const uint32_t GMMSG_TEXT_GUILD_INVITE_0 = 32919;
const uint32_t GMMSG_TEXT_GUILD_INVITE_1 = 1844;
const uint32_t GMMSG_TEXT_GUILD_INVITE_2 = 32920;
// What VnBagSelectGetPrefFlag gives for a slot without a preference flag; GmmsgVendorBag must
// compare with it before it sets anything.
const unsigned GMMSG_PREF_FLAG_NONE = 94;
// A one-shot preference: GmmsgItemAcquired works while it is set and clears it once the inventory
// has opened or the player is on a map outside the first world.
const unsigned GMMSG_PREF_SHOW_INVENTORY = 48;
const uint32_t GMMSG_LIST_PARTY = 3;
const uint32_t GMMSG_LIST_TRADE = 4;
const uint32_t GMMSG_CHILD_REDIRECT = 90;
const uint32_t GMMSG_MAP_FLAG_TOWN_PARTY = 0x80000;
const uint32_t GMMSG_CHILD_PARTY_READY = 6;
const uint32_t GMMSG_PARTY_ERROR_KIND = 8;
// The same child code as GMMSG_CHILD_PARTY_READY. While the party error frame exists, the test for
// that child in GmmsgTownParty finds it, and the battle dialog is not opened.
const uint32_t GMMSG_CHILD_PARTY_ERROR = 6;
const uint32_t GMMSG_PARTY_ERROR_CODE = 0x50;
const uint32_t GMMSG_CHILD_HINT_POPUP = 270;
const uint32_t GMMSG_HINT_STYLES = FRAME_STYLE_PARENT_RELAYOUT |
                                   FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL;
const uint32_t GMMSG_HINT_STYLES_LOW =
    FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_POPUP_ROOT;
const uint32_t GMMSG_HINT_MOUSE_FLAGS = 17;
const float GMMSG_HINT_FADE_SECONDS = 0.5f;
const uint32_t GMMSG_HINT_FADE_FLAGS = 4;
// The middle popup is centred with these two numbers, not with its measured size, so they have to
// follow the popup's layout when that changes.
const float GMMSG_HINT_WIDTH = 350, GMMSG_HINT_HEIGHT = 128;
const float GMMSG_HINT_LOW_X = 25, GMMSG_HINT_LOW_TOP = 198;
const uint32_t GMMSG_CHILD_CREDITS_DIALOG = 3;
const uint32_t GMMSG_CHILD_UNLOCK_BLURB = 97;
const uint32_t GMMSG_CREDITS_PAGE = 5;

// The NPC-dialogue queue's record.
struct GmmsgQueueRec
{
    uint32_t styles;
    // The key of the queued entry. GmmsgHint puts the hint's id here, while GmmsgNotice leaves it
    // 0.
    uint32_t agent;
    FrameProc proc;
    // Handed to proc as the entry's creation record. It points into the message being handled, so
    // this record does not own it.
    const void* param;
};

bool GmmsgKindOneMap()
{
    // True on maps of the MISSION_MAP_GAME kind. The template handlers and the bubble test share
    // this one condition.
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

bool GmmsgBubblesSuppressed()
{
    // Both conditions are needed: the flag by itself does not silence the bubbles on another kind
    // of map.
    return GmmsgKindOneMap() && (MissionCliGetMapFlags() & MISSION_FLAG_40000);
}

template <typename T>
const T* GmmsgRec(void* msg, const char* what)
{
    // A missing record is logged here and comes back as null, so each caller has to test the
    // result. The cast is unchecked: the type is right only if the handler stands under the right
    // id.
    if (!msg)
        LOG_AT(2, "UI message without its record (%s); dropped", what);
    return static_cast<const T*>(msg);
}

void GmmsgBubble(uint32_t view, uint32_t agent, const char16_t* text, uint32_t kind)
{
    // The time shown is the same for each chat bubble, GM_MSG_BUBBLE_MS. The kind is 0 for agents'
    // lines and 1 for players' lines.
    GmViewMonologueRec rec{agent, text, GM_MSG_BUBBLE_MS, kind};
    GmViewShowMonologue(view, rec);
}

// Players met are remembered in the friend table's local lists.
void GmmsgRememberPlayer(uint32_t player, uint32_t list);

// Per-agent children.
uint32_t GmmsgAgentOf(void* msg)
{
    // 0 is the answer for "nothing to do" and covers three cases: no message, an id of 0, and an
    // id at or above GM_AGENT_ID_LIMIT. Only the last is logged. The limit matters because the id
    // is next packed into a child code together with its range.
    const uint32_t agent = msg ? *static_cast<const uint32_t*>(msg) : 0;
    if (agent >= GM_AGENT_ID_LIMIT) {
        LOG_AT(2, "UI message for agent id %u (out of range); dropped", agent);
        return 0;
    }
    return agent;
}

// Only agents that belong to a player get further: GmViewAddAgent is given the player's id, not
// the agent's. An agent without a player gives 0 and is skipped.
void GmmsgAgentCreated(uint32_t view, void* msg, void*)
{
    if (const uint32_t agent = GmmsgAgentOf(msg)) {
        if (const uint32_t player = AvCharGetPlayerId(agent))
            GmViewAddAgent(view, player);
    }
}
void GmmsgAgentRemoved(uint32_t, void* msg, void*)
{
    if (const uint32_t agent = GmmsgAgentOf(msg))
        GmCamOnAgentRemoved(agent);
}
// Makes a floating text as a child whose code is built from the agent's id, with the message
// itself as its creation record. Unlike GmmsgLabelAdd it removes nothing first, so an earlier text
// of the same agent is left alone.
void GmmsgFloating(uint32_t view, void* msg, FrameProc proc)
{
    if (const uint32_t agent = GmmsgAgentOf(msg)) {
        const uint32_t child =
            FrameCreate(view, 0, GmViewMakeCode(GM_RANGE_AGENT_TEXT, agent), proc, msg, nullptr);
        if (child)
            FrameSetDepth(child, GMMSG_FLOATING_DEPTH);
    }
}
// The three add handlers differ just in the frame procedure. They share one code range, which is
// why a single remove handler can serve all three of their remove messages.
void GmmsgFloatingAdd(uint32_t view, void* msg, void*)
{
    GmmsgFloating(view, msg, AtFloatProc);
}
void GmmsgModelNumberAdd(uint32_t view, void* msg, void*)
{
    GmmsgFloating(view, msg, AtModelNumberProc);
}
void GmmsgModelTextAdd(uint32_t view, void* msg, void*)
{
    GmmsgFloating(view, msg, AtModelTextProc);
}
// Stands in the handler table under three ids. It removes by agent, so it does not tell the kinds
// of floating text apart.
void GmmsgFloatingRemove(uint32_t view, void* msg, void*)
{
    if (const uint32_t agent = GmmsgAgentOf(msg))
        GmViewRemoveChildren(view, GmViewMakeCode(GM_RANGE_AGENT_TEXT, agent));
}
void GmmsgMonologueRemove(uint32_t view, void* msg, void*)
{
    if (const uint32_t agent = GmmsgAgentOf(msg))
        GmViewRemoveChildren(view, GmViewMakeCode(GM_RANGE_MONOLOGUE, agent));
}
// The old label goes first, so a plate shown twice for one agent leaves one label. The label
// messages find the label again by this code, which depends on there being just one.
void GmmsgLabelAdd(uint32_t view, void* msg, void*)
{
    if (const uint32_t agent = GmmsgAgentOf(msg)) {
        const uint32_t code = GmViewMakeCode(GM_RANGE_NAME_LABEL, agent);
        GmViewRemoveChildren(view, code);
        FrameCreate(view, GMMSG_LABEL_STYLES, code, AtNameProc, msg, nullptr);
    }
}
void GmmsgLabelRemove(uint32_t view, void* msg, void*)
{
    if (const uint32_t agent = GmmsgAgentOf(msg))
        GmViewRemoveChildren(view, GmViewMakeCode(GM_RANGE_NAME_LABEL, agent));
}
// Hands a message to the agent's name label. Without a label it does nothing: labels come and go
// with the plate messages, so a miss is normal and is not logged.
void GmmsgLabelForward(uint32_t view, uint32_t msgId, void* msg)
{
    if (const uint32_t agent = GmmsgAgentOf(msg)) {
        if (const uint32_t label = FrameGetChild(view, GmViewMakeCode(GM_RANGE_NAME_LABEL, agent)))
            FrameSendMessage(label, msgId, msg, nullptr);
    }
}
// {agent, word 1, word 2 (negative: forwarded)}.
void GmmsgAgentState(uint32_t view, void* msg, void*)
{
    // The test reads the third word as signed, so it is the top bit that decides: 0x80000001 is
    // negative and goes to the label, 1 is not and ends here.
    if (msg && int32_t(static_cast<const uint32_t*>(msg)[2]) < 0)
        GmmsgLabelForward(view, AV_MSG_CHAR_STATUS, msg);
}
void GmmsgLabelChanged(uint32_t view, void* msg, void*)
{
    // The plate message reaches the label under the label's own update id, with its record
    // unchanged.
    GmmsgLabelForward(view, AT_NAME_UI_MSG_UPDATE, msg);
}
// The first animation report opens the animation monitor, which follows
// the reports itself from then on.
void GmmsgAnimMonitor(uint32_t view, void* msg, void*)
{
    // Once the monitor exists this handler stays out of the way; handing reports on as well would
    // deliver them twice.
    if (!msg || FrameGetChild(view, GM_CONTROL_ANIM_MONITOR))
        return;
    // The monitor did not exist when this first report came, so the report is passed to it by hand
    // after creation.
    if (const uint32_t monitor =
            FrameCreate(view, 0, GM_CONTROL_ANIM_MONITOR, AnimMonitorProc, nullptr, u"AnimMonitor"))
        FrameSendMessage(monitor, GM_ANIM_MONITOR_UI_REPORT, msg, nullptr);
}
void GmmsgSpeaks(uint32_t view, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<GmViewMonologueRec>(msg, "speech"))
        GmViewShowMonologue(view, *rec);
}
void GmmsgPlayerAppeared(uint32_t view, void* msg, void*)
{
    // The record starts with a player id, so it can go to GmViewAddAgent as it is;
    // GmmsgAgentCreated has to look the player up first.
    if (msg)
        GmViewAddAgent(view, *static_cast<const uint32_t*>(msg));
}
void GmmsgNpcLine(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgNpcLineRec>(msg, "NPC line");
    if (!rec)
        return;
    // rec->queue picks one of two dialogue children: nonzero for the first, 0 for the second,
    // whose entries also get the right-hand style.
    const uint32_t code = rec->queue ? GM_CONTROL_NPC_DIALOGUE_1 : GM_CONTROL_NPC_DIALOGUE_2;
    const uint32_t queue = FrameGetChild(view, code);
    // Two cases fall through to the chat below: the queue child does not exist, or the player has
    // hidden it in the customised layout.
    if (queue && !GmViewIsHiddenFor(code, SHOW_TYPE_CUSTOMIZE)) {
        // The entry times itself by its text (the server's byte picks the
        // queue and is no time).
        GmNpcDialogueCreate entry{rec->agent, rec->codedName, rec->codedText, 0};
        UiFrameQueueEnqueue(queue, rec->queue ? 0 : GM_NPC_DIALOGUE_STYLE_RIGHT, rec->agent,
                            NpcDialogueEntryProc, &entry);
        return;
    }
    // Customised away: the line goes to the chat as the agent's speech.
    CharCliChatAgentUi chat{rec->agent, GMMSG_CHANNEL_NPC, rec->codedName, rec->codedText};
    // The view listens for this message too, so the line may come back to GmmsgAgentChat. It has
    // channel 11, which that handler accepts, and can then appear as a bubble as well.
    FrameBroadcastMessage(CHAR_UI_MSG_CHAT_AGENT, &chat, nullptr);
}
void GmmsgAgentChat(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<CharCliChatAgentUi>(msg, "agent chat");
    // Bubbles come from channels 1 and 11 only. Lines marked as coming from a dialogue are left
    // out because they already have their own display.
    if (rec && (rec->channel == 1 || rec->channel == 11) && !rec->fromDialogue &&
        !GmmsgBubblesSuppressed())
        GmmsgBubble(view, rec->agent, rec->text, 0);
}
void GmmsgPlayerChat(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<CharCliChatPlayerUi>(msg, "player chat");
    // Players have one channel more than agents here: 3 besides 1 and 11.
    if (!rec || (rec->channel != 1 && rec->channel != 3 && rec->channel != 11) ||
        GmmsgBubblesSuppressed())
        return;
    // The record names a player but a bubble hangs on an agent. A player with no agent at hand
    // gives 0 and gets no bubble.
    if (const uint32_t agent = CharCliPlayerGetAgent(rec->player))
        GmmsgBubble(view, agent, rec->text, 1);
}

// Target, selection and trade.
void GmmsgTargetLost(uint32_t view, void* msg, void*)
{
    const uint32_t target = msg ? *static_cast<const uint32_t*>(msg) : 0;
    // A message without a record counts as target 0. The open dialogs stay if the target named is
    // the agent they belong to, the one kept in s_gmView.dialogAgent; the walk keys are suspended
    // in either case.
    if (target != s_gmView.dialogAgent)
        GmViewCloseTransientDialogs(view);
    GmWalkSuspendKeys();
}
// Common end of both select messages. The selection is always made; the two flags are independent
// and govern what follows. With flags 0x6 (due to click, no interact) the camera notes the click
// but the world selection is not run; with 0x2 both happen.
void GmmsgSelect(uint32_t view, const GmMsgSelectRec& rec, uint32_t agent, uint32_t player)
{
    GmViewSelectPartyMember(agent, player);
    if (rec.flags & GM_SELECT_FLAG_DUE_TO_CLICK)
        GmCamMarkClick();
    if (!(rec.flags & GM_SELECT_FLAG_NO_INTERACT))
        GmViewOnWorldSelect(view, agent, 0, rec.flags);
}
void GmmsgSelectAgent(uint32_t view, void* msg, void*)
{
    // The two handlers differ in what rec->id means, an agent here and a player in the next one.
    // Each looks up the other half so that GmmsgSelect has both.
    if (const auto* rec = GmmsgRec<GmMsgSelectRec>(msg, "select agent"))
        GmmsgSelect(view, *rec, rec->id, AvCharGetPlayerId(rec->id));
}
void GmmsgSelectPlayer(uint32_t view, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<GmMsgSelectRec>(msg, "select player"))
        GmmsgSelect(view, *rec, CharCliPlayerGetAgent(rec->id), rec->id);
}
// Reacts to changed targets in four independent steps: the trade button, the highlight, the
// camera's focus, and the examine command. Only the middle two look at what changed; the button
// and the examine command follow the current primary target on each such message.
void GmmsgTargets(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<AvTargetMsg>(msg, "targets");
    if (!rec)
        return;
    uint32_t busy = 0;
    // With no trade window the question is not asked and busy stays 0, so the button depends on
    // the target alone.
    if (const uint32_t trade = DialogGetFrame(view, GM_DLG_TRADE))
        busy = FrameAsk<uint32_t>(trade, GMMSG_TRADE_MSG_BUSY);
    // Despite the function's name, a nonzero value is passed for the state in which the child is
    // to be seen. GmmsgTradeStarted passes 0 to take the button away.
    GmViewSetChildHidden(view, GM_CONTROL_BTN_TRADE, GmViewIsTradeTarget(rec->primary) && !busy,
                         SHOW_TYPE_STATE);
    // A new primary target takes the highlight, and the mark that the cursor has moved since is
    // dropped with it.
    if (rec->primaryChanged) {
        s_gmView.flags &= ~GM_VIEW_FLAG_CURSOR_MOVED;
        AvSetHighlight(rec->primary);
    }
    if (rec->manualChanged)
        GmCamSetFocusAgent(0);
    if ((s_gmView.flags & GM_VIEW_FLAG_EXAMINE) && MissionCliIsGameMaster() && rec->primary) {
        // Room for the longest case: 10 characters of command with its space, at most 10 digits
        // and the terminator make 21 of the 32.
        char16_t line[32];
        StrPrintf(line, 32, u"/.examine %u", rec->primary);
        CommCliSendText(line, 0);
    }
}
void GmmsgForceHighlight(uint32_t, void* msg, void*)
{
    const uint32_t agent = msg ? *static_cast<const uint32_t*>(msg) : 0;
    // Agent 0 ends the forced highlight. Only the flag is cleared then; the highlighted agent
    // itself is not changed here.
    if (agent) {
        s_gmView.flags |= GMMSG_HIGHLIGHT_FLAG;
        AvSetHighlight(agent);
    } else {
        s_gmView.flags &= ~GMMSG_HIGHLIGHT_FLAG;
    }
}
void GmmsgTradeStarted(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgTradeStartRec>(msg, "trade started");
    if (!rec)
        return;
    // A second start while a trade window is open replaces it.
    if (const uint32_t open = DialogGetFrame(view, GM_DLG_TRADE)) {
        LOG_AT(2, "Trade started with player %u while a trade window was open; it is replaced",
               rec->player);
        // Destroyed before anything else is set up, so that the DialogShow below makes a new
        // window with the new record and does not find the old one.
        FrameDestroy(open);
    }
    // The partner is remembered only while the player has an agent; others are skipped without a
    // log line.
    if (CharCliPlayerGetAgent(rec->player))
        GmmsgRememberPlayer(rec->player, GMMSG_LIST_TRADE);
    // prompt decides between two starts. With 0 the trade is on: the inventory opens beside it and
    // the trade button goes away. Otherwise it is a request to be answered, and a sound calls
    // attention to it.
    if (rec->prompt == 0) {
        DialogShow(view, GM_DLG_INVENTORY, 1);
        GmViewSetChildHidden(view, GM_CONTROL_BTN_TRADE, 0, SHOW_TYPE_STATE);
    } else {
        GmViewPlaySound(GMMSG_SOUND_TRADE_PROMPT);
    }
    // A copy, because the dialog takes a pointer it may write through while the message's record
    // is const here.
    GmMsgTradeStartRec param = *rec;
    DialogShow(view, GM_DLG_TRADE, 1, &param);
    // After the dialog is made: the dialogs' own form would place it again.
    GmViewApplyTradeForm(view, rec->prompt != 0);
}
void GmmsgTradeWith(uint32_t view, void* msg, void*)
{
    const uint32_t agent = msg ? *static_cast<const uint32_t*>(msg) : 0;
    // Checked first because the agent is used for a new request and for the partner comparison
    // below. A missing record counts as agent 0.
    if (!AvValidate(agent)) {
        LOG_AT(2, "Trade with agent %u, which is not valid; dropped", agent);
        return;
    }
    const uint32_t trade = DialogGetFrame(view, GM_DLG_TRADE);
    if (!trade) {
        CharCliRequestTrade(agent);
        return;
    }
    // With a trade window open the partner decides. The same player gets a repeat message in the
    // existing window; a different one means that window is destroyed and a new request goes out.
    // The comparison is by player id, as the window knows its partner by player and not by agent.
    const uint32_t partner = FrameAsk<uint32_t>(trade, GMMSG_TRADE_MSG_PARTNER);
    if (partner == AvCharGetPlayerId(agent)) {
        FrameSendMessage(trade, GMMSG_TRADE_MSG_AGAIN, nullptr, nullptr);
        return;
    }
    FrameDestroy(trade);
    CharCliRequestTrade(agent);
}

// Camera and screen effects.
void GmmsgOwnPlayer(uint32_t, void* msg, void*)
{
    if (msg)
        GmWalkBegin(*static_cast<const uint32_t*>(msg));
}
void GmmsgControlled(uint32_t, void* msg, void*)
{
    if (msg)
        GmCamSetAgent(*static_cast<const uint32_t*>(msg));
}
// {agent, press}.
// A buff on the controlled agent is a held camera action: its skill the
// action, its buff id the key that the buff's removal releases.
void GmmsgActionDown(uint32_t, void* msg, void*)
{
    // The layout of the buff-added message as used here: whose buff it is, and a pointer to the
    // buff. Either the record or the pointer can be missing, so both are tested.
    struct Rec
    {
        uint32_t agent;
        const CharCliBuffTarget* entry;
    };
    const auto* rec = GmmsgRec<Rec>(msg, "buff added");
    // Buffs on other agents are normal traffic and are dropped without a log line. Without this
    // test the camera would react to everyone's buffs.
    if (!rec || rec->agent != AvGetControlledAgent())
        return;
    if (!rec->entry) {
        LOG_AT(2, "UI message without its buff (buff added); dropped");
        return;
    }
    const GmCamPress press = {rec->entry->skill, rec->entry->value, rec->entry->buffId};
    GmCamOnActionDown(&press);
}
void GmmsgActionUp(uint32_t, void* msg, void*)
{
    // Carries just the buff id, with no agent to test. The id matches the one stored as the key of
    // the press in GmmsgActionDown, and that is how the right action is released.
    if (const auto* buffId = GmmsgRec<uint32_t>(msg, "buff removed"))
        GmCamOnActionUp(*buffId);
}
void GmmsgGetView(uint32_t, void* msg, void*)
{
    struct Rec
    {
        // These are addresses to write to: the answer goes through the pointers in the record and
        // not through the handler's out parameter.
        float* position;
        float* target;
        float* fov;
    };
    if (const auto* rec = GmmsgRec<Rec>(msg, "camera view"))
        GmCamGetView(rec->position, rec->target, rec->fov);
}
void GmmsgMarker(uint32_t, void* msg, void*)
{
    if (msg)
        GmCamSetMarker(*static_cast<const uint32_t*>(msg));
}
void GmmsgJitter(uint32_t, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<GmMsgJitterRec>(msg, "jitter"))
        GmCamJitter(rec->magnitude, rec->seconds);
}
void GmmsgShake(uint32_t, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<GmMsgShakeRec>(msg, "shake"))
        GmCamShake(rec->magnitude, rec->period, rec->seconds);
}
void GmmsgJitterFrom(float magnitude, float seconds, float distance)
{
    // Distance weakens the jitter linearly. Once the falloff has used up the magnitude the result
    // is 0, and the camera is not called at all.
    const float left = GmMsgShakeMagnitude(magnitude, distance);
    if (left > 0)
        GmCamJitter(left, seconds);
}
// Both ends of a shake must be in the agent world.
bool GmmsgShakeEndsKnown(uint32_t controlled, uint32_t agent)
{
    // agent may be 0, meaning that there is no second end to check; GmmsgShakeAtPoint uses that.
    // Both checks are needed for each end because the positions are read straight afterwards.
    return AvValidate(controlled) && AgentIsValid(controlled) &&
           (!agent || (AvValidate(agent) && AgentIsValid(agent)));
}
void GmmsgShakeAtAgent(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgShakeAgentRec>(msg, "shake at agent");
    const uint32_t controlled = AvGetControlledAgent();
    if (!rec || !rec->agent || !GmmsgShakeEndsKnown(controlled, rec->agent))
        return;
    AvPoint3 a, b;
    AvGetPosition(&a, controlled);
    AvGetPosition(&b, rec->agent);
    // A shake at an agent measures in three dimensions, height included. With differences of 3, 4
    // and 12 the distance is 13.
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    GmmsgJitterFrom(rec->magnitude, rec->seconds, std::sqrt(dx * dx + dy * dy + dz * dz));
}
void GmmsgShakeAtPoint(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgShakePointRec>(msg, "shake at point");
    const uint32_t controlled = AvGetControlledAgent();
    if (!rec || !GmmsgShakeEndsKnown(controlled, 0))
        return;
    AvPoint3 a;
    AvGetPosition(&a, controlled);
    // A shake at a point uses x and y alone. The same differences of 3 and 4 give 5 here, whatever
    // the height of the controlled agent.
    const float dx = a.x - rec->x, dy = a.y - rec->y;
    GmmsgJitterFrom(rec->magnitude, rec->seconds, std::sqrt(dx * dx + dy * dy));
}
// Turns a kind and an intensity into post-processing settings. The three setters run before the
// fade-in, so the effect comes up with its final values. Nothing happens while post-processing is
// not initialised.
void GmmsgScreenEffect(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgScreenEffectRec>(msg, "screen effect");
    if (!rec || !PostProcIsInitialized())
        return;
    // Intensity 0 ends the current effect. This comes before the check of the kind, so an end
    // message works whatever kind it names.
    if (rec->intensity == 0) {
        PostProcFadeOut(1.0f);
        return;
    }
    // kind indexes GMMSG_EFFECTS next, so this check is what keeps the access inside the table.
    if (rec->kind >= GM_MSG_SCREEN_EFFECTS) {
        LOG_AT(2, "Screen effect of kind %u (unknown); dropped", rec->kind);
        return;
    }
    const GmMsgEffectRow& row = GMMSG_EFFECTS[rec->kind];
    // Kind 0 grows linearly with the intensity, the others with its square, which keeps weak
    // effects weaker. At intensity 0.5, t is 0.5 for kind 0 and 0.25 for the rest.
    const float t = rec->kind ? rec->intensity * rec->intensity : rec->intensity;
    // b is a factor around 1, so just its distance from 1 is scaled. A b of 1.02 at t 0.25 gives
    // 1.005, and at t 0 it would give 1, which is no change.
    PostProcSetTone(t * row.a, (row.b - 1) * t + 1);
    PostProcSetTint(t * row.f, row.color, 1.0f);
    PostProcSetPulse(t * row.c, row.d, row.e);
    PostProcFadeIn(1.0f);
}
// The own character has fallen: the camera goes to orbit mode, and the screen gets a black tint
// and a sound. An observer gets the camera change alone, since the test sits between the two
// parts.
void GmmsgFell(uint32_t, void*, void*)
{
    GmCamSetMode(GMCAM_MODE_ORBIT, 1);
    if (MissionCliIsObserver())
        return;
    PostProcFadeIn(GMMSG_FELL_WEIGHT);
    PostProcSetTint(0, 0xff000000, GMMSG_FELL_TINT);
    GmViewPlaySound(GMMSG_SOUND_FELL);
}
// Undoes GmmsgFell. The camera mode and the auto-run are handled before the observer test, so they
// apply to observers too, while the fade-out and the sound match the part that observers never
// got.
void GmmsgRose(uint32_t, void*, void*)
{
    GmCamSetMode(GMCAM_MODE_ORBIT, 0);
    GmWalkCancelAutoRun();
    if (MissionCliIsObserver())
        return;
    PostProcFadeOut(1.0f);
    GmViewPlaySound(GMMSG_SOUND_ROSE);
}
// Puts the view into its cinematic state; GmmsgCinematicEnd must undo each step that lasts. The
// children are hidden under a show type of their own, so bringing them back does not disturb what
// was hidden for another reason.
void GmmsgCinematicStart(uint32_t view, void*, void*)
{
    s_gmView.flags &= ~GM_VIEW_FLAG_CINEMATIC_PENDING;
    FrameInvalidate(view);
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    // Speech bubbles stop at the source: while the message is not registered, GmmsgSpeaks is not
    // called. The end handler registers it again.
    FrameUnregisterMessage(view, GM_MSG_AGENT_SPEAKS);
    GmWalkCancelAutoRun();
    GmViewHideAllChildren(view, SHOW_TYPE_CINEMATIC, 0);
    AvSuspend();
    GmLabelHideAll();
}
void GmmsgCinematicEnd(uint32_t view, void*, void*)
{
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
    FrameRegisterMessage(view, GM_MSG_AGENT_SPEAKS);
    GmViewHideAllChildren(view, SHOW_TYPE_CINEMATIC, 1);
    GmViewCreateMatchOverlay(view);
    AvResume();
    // The map name was held back for the cinematic. It may also be waiting for the guild data, so
    // it is shown here only if that flag is already clear. Otherwise GmmsgGuildArrived shows it,
    // since by then this flag is gone. Whichever comes last shows the label, once.
    if (s_gmView.flags & GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC) {
        s_gmView.flags &= ~GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC;
        if (!(s_gmView.flags & GM_VIEW_FLAG_LABEL_AFTER_GUILD))
            GmLabelShowMapName(view);
    }
}

// Chat lines and notices.
void GmmsgAccountFeature(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgAccountFeatureRec>(msg, "account feature");
    if (!rec)
        return;
    if (rec->feature >= GM_MSG_ACCOUNT_FEATURES) {
        LOG_AT(2, "Account feature %u (above %u); dropped", rec->feature,
               GM_MSG_ACCOUNT_FEATURES - 1);
        return;
    }
    // Not every feature has an unlock type. A result at or above ACCOUNT_UNLOCK_TYPES means there
    // is nothing to announce, so it ends quietly, unlike an unknown feature above.
    const unsigned type = UiAccountUnlockTypeOfFeature(rec->feature);
    if (type >= ACCOUNT_UNLOCK_TYPES)
        return;
    // The value is used both as a test and as the number in the text: 0 means not unlocked, and
    // then no line is written.
    if (const unsigned count = UiAccountFeatureIsUnlocked(type))
        ChatLogAdd(TextEncode(GMMSG_TEXT_FEATURE, TEXT_PARAM_NUMBER_1, count, TEXT_PARAM_END),
                   CHAT_COMM_TYPE_NOTICE);
}
// Gives a coded name fit to be put inside another coded text. An invalid agent, a missing name or
// a name that fails validation is replaced by the "none" text, so the caller needs no check of its
// own.
const char16_t* GmmsgAgentName(uint32_t agent)
{
    const char16_t* name = AvValidate(agent) ? CharCliAgentGetName(agent) : nullptr;
    return name && TextValidateCoded(name) ? name : TextEncodeId(UI_TEXT_NONE);
}
void GmmsgPartyNotice(uint32_t, void* msg, void*)
{
    const auto* rec = static_cast<const PartyCliStatusRec*>(msg);
    // A status without a text, or with one that does not validate, is simply not shown. The coded
    // text must be valid before it goes to the chat.
    if (rec && rec->text && TextValidateCoded(rec->text))
        CommCliShowCodedText(GMMSG_CHANNEL_ERROR, rec->text);
}
void GmmsgHint(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgHintRec>(msg, "hint");
    const uint32_t queue = FrameGetChild(view, GM_CONTROL_HINT);
    if (!rec || !queue || GmViewIsHiddenFor(GM_CONTROL_HINT, SHOW_TYPE_CUSTOMIZE))
        return;
    uint32_t id = rec->id;
    // Asks the queue whether it already holds this hint. A repeated hint is dropped, so the same
    // one does not pile up while it waits.
    const uint32_t held = FrameAsk<uint32_t>(queue, GMMSG_QUEUE_MSG_HAS, 0, &id);
    if (held)
        return;
    // The hint's id goes into the agent field, which serves as the entry's key. The question above
    // identifies a hint by that same id.
    GmmsgQueueRec add{0, rec->id, GmHintProc, rec};
    FrameSendMessage(queue, GMMSG_QUEUE_MSG_ADD, &add, nullptr);
}
void GmmsgHintClose(uint32_t view, void* msg, void*)
{
    // Mirrors the conditions of GmmsgHint: where the hint child is missing or customised away, no
    // hint was queued and there is nothing to close.
    const uint32_t queue = FrameGetChild(view, GM_CONTROL_HINT);
    if (msg && queue && !GmViewIsHiddenFor(GM_CONTROL_HINT, SHOW_TYPE_CUSTOMIZE))
        FrameSendMessage(queue, GMMSG_QUEUE_MSG_CLOSE, msg, nullptr);
}
void GmmsgExamineToggle(uint32_t, void*, void*)
{
    if (!MissionCliIsGameMaster())
        return;
    // Flipped first, so the text below reports the new state. The flag takes effect in
    // GmmsgTargets, which then sends the examine command for the primary target.
    s_gmView.flags ^= GM_VIEW_FLAG_EXAMINE;
    const char16_t* text = (s_gmView.flags & GM_VIEW_FLAG_EXAMINE) ? u"Examine mode enabled."
                                                                   : u"Examine mode disabled.";
    ChatLogAdd(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, text, TEXT_PARAM_END),
               GMMSG_CHANNEL_DEV);
}

// Dialogs that messages open: destroy first, show or toggle, with or
// without the message's record.
enum : uint8_t
{
    GMMSG_DLG_SHOW = 0,
    GMMSG_DLG_RENEW = 1, // destroyed first
    GMMSG_DLG_TOGGLE = 2,
    GMMSG_DLG_CLOSE = 3, // destroyed when shown
};
struct GmmsgDialogRow
{
    uint32_t id;
    uint8_t dialog;
    uint8_t mode;
    // Nonzero passes the message's record to the dialog. With 0 the dialog gets null even if the
    // message brought a record, for dialogs that do not expect one.
    uint8_t withParam;
};
// For messages that need no more than a dialog opened, toggled or closed. GmViewOnUiMessage
// searches this table after the handlers, so an id must not have an entry in both: the handler
// would win. The search is linear and the order of the rows is free.
const GmmsgDialogRow GMMSG_DIALOGS[] = {
    {CHAR_UI_MSG_ANNOUNCEMENT, GM_DLG_ANNOUNCEMENT, GMMSG_DLG_RENEW, 1},
    {CHAR_UI_MSG_OFFER_STORAGE, GM_DLG_INV_ACCOUNT, GMMSG_DLG_RENEW, 1},
    {CHAR_UI_MSG_OFFER_TOURNAMENTS, GM_DLG_AUTO_TOURN, GMMSG_DLG_SHOW, 1},
    {CHAR_UI_MSG_OFFER_STYLIST, GM_DLG_HAIR_STYLE, GMMSG_DLG_SHOW, 0},
    {CHAR_UI_MSG_OFFER_MERCENARIES, GM_DLG_MERCENARY_ROSTER, GMMSG_DLG_SHOW, 0},
    {CHAR_UI_MSG_CAPTURE_OFFER, GM_DLG_SKILL_CAPTURE, GMMSG_DLG_RENEW, 1},
    {ITEM_UI_MSG_FC, GM_DLG_SALVAGE, GMMSG_DLG_CLOSE, 0},
    {ITEM_UI_MSG_108, GM_DLG_INV_UPGRADE, GMMSG_DLG_CLOSE, 0},
    {0x1000016a, GM_DLG_AUTO_TOURN, GMMSG_DLG_TOGGLE, 0},
    {SKILL_BAR_UI_MSG_OPEN_DECK_BUILDER, GM_DLG_DECK_BUILDER, GMMSG_DLG_TOGGLE, 1},
    {INV_UI_MSG_DYE, GM_DLG_DYE, GMMSG_DLG_SHOW, 1},
    {0x10000193, GM_DLG_HAIR_STYLE, GMMSG_DLG_SHOW, 0},
    {GM_CHAT_UI_MSG_HELP, GM_DLG_HELP_GUIDE, GMMSG_DLG_SHOW, 0},
    {PT_UI_MSG_TOGGLE_DIALOG, GM_DLG_PARTY_SEARCH, GMMSG_DLG_TOGGLE, 0},
};
void GmmsgDialog(uint32_t view, uint32_t msgId, void* msg)
{
    for (const GmmsgDialogRow& row : GMMSG_DIALOGS) {
        if (row.id != msgId)
            continue;
        void* param = row.withParam ? msg : nullptr;
        switch (row.mode) {
            case GMMSG_DLG_RENEW:
                // Destroying first forces a new dialog that is created with the new record,
                // instead of leaving an open one with its old content.
                DialogShow(view, row.dialog, 0);
                DialogShow(view, row.dialog, 1, param);
                break;
            case GMMSG_DLG_TOGGLE:
                DialogToggle(view, row.dialog, param);
                break;
            case GMMSG_DLG_CLOSE:
                // Closes only what is there; a close message for a dialog that was never opened
                // does nothing.
                if (DialogGetFrame(view, row.dialog))
                    DialogShow(view, row.dialog, 0);
                break;
            default:
                DialogShow(view, row.dialog, 1, param);
                break;
        }
        return;
    }
}
void GmmsgVote(uint32_t view, void* msg, void*)
{
    if (msg)
        DialogShow(view, GM_DLG_VOTE, 1, msg);
}
void GmmsgSkillPlace(uint32_t view, void* msg, void*)
{
    if (!msg)
        return;
    // Transient dialogs of an earlier agent go first. dialogAgent is set at the end, so that
    // GmmsgTargetLost knows which agent the new dialog belongs to.
    GmViewCloseTransientDialogs(view);
    DialogShow(view, GM_DLG_SKILL_PLACE, 1, msg);
    s_gmView.dialogAgent = static_cast<const CharCliSkillPlaceOpen*>(msg)->agent;
}
void GmmsgNpcInteract(uint32_t view, void* msg, void*)
{
    const auto* rec = static_cast<const CharCliDialogTextUi*>(msg);
    // An empty or missing text is how a conversation ends: the dialog is closed and the other
    // transient dialogs are not touched.
    if (!rec || !rec->text || !rec->text[0]) {
        DialogShow(view, GM_DLG_NPC_INTERACT, 0);
        return;
    }
    GmViewCloseTransientDialogs(view);
    DialogShow(view, GM_DLG_NPC_INTERACT, 1, msg);
    s_gmView.dialogAgent = rec->agent;
}
void GmmsgOpenVendor(uint32_t view, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<VendorServiceOffer>(msg, "vendor"))
        GmViewOpenVendor(view, *rec);
}
void GmmsgPlacement(uint32_t view, void* msg, void*)
{
    if (msg)
        DialogOnPlacementChanged(view, *static_cast<const uint32_t*>(msg));
}
void GmmsgKeysChanged(uint32_t view, void*, void*)
{
    GmViewOnKeysChanged(view);
}
void GmmsgItemOnAgent(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgItemAgentRec>(msg, "item onto agent");
    // Both ids must be nonzero; a half-filled record is dropped without a log line.
    if (rec && rec->item && rec->agent)
        GmItemApplyToAgent(rec->item, rec->agent);
}
void GmmsgMoveItem(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgMoveItemRec>(msg, "move item");
    if (!rec)
        return;
    if (!rec->split) {
        // Without a split the whole stack moves at once, with the quantity read at this moment.
        GmItemMoveToBag(rec->item, ItemCliGetQuantity(rec->item), rec->bag, rec->slot);
        return;
    }
    // An earlier split dialog goes first, so there is one at a time and its target cannot be mixed
    // up with that of the new item.
    GmViewDestroyChild(view, 107);
    GmItemSplitCreate create = {rec->item, TextEncodeId(32942), TextEncodeId(32945)};
    const uint32_t dialog = FrameCreate(view, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL, 107,
                                        GmItemSplitProc, &create, u"MoveSplit");
    if (dialog) {
        // The creation record has the item and two texts but no destination, so bag and slot
        // follow in a message once the dialog exists.
        GmItemSplitTarget target = {rec->bag, rec->slot};
        FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    }
}

// Party, heroes and pets.
void GmmsgHeroAdded(uint32_t, void* msg, void*)
{
    const auto* rec = static_cast<const PartyCliEntryRec*>(msg);
    // The entry behind the record begins with the hero's id; a record without an entry is ignored.
    if (rec && rec->entry)
        HeroCommanderAddHero(*static_cast<const uint32_t*>(rec->entry));
}
void GmmsgHeroRemoved(uint32_t, void* msg, void*)
{
    const auto* rec = static_cast<const PartyCliHeroRemoveRec*>(msg);
    if (!rec)
        return;
    uint32_t hero = rec->heroAgentId;
    // The close message must go out before the hero is removed. GmmsgHeroClose finds the dialog
    // through the hero's commander slot, and after HeroCommanderRemoveHero that lookup would have
    // nothing to find.
    FrameBroadcastMessage(GM_MSG_HERO_SLOT_CLOSE, &hero, nullptr);
    HeroCommanderRemoveHero(hero);
}
void GmmsgPartyChanged(uint32_t view, void*, void*)
{
    const uint32_t party = PartyCliGetPlayerPartyId();
    const unsigned players = party ? PartyCliGetPlayerCount(party) : 0;
    // All members go through GmmsgRememberPlayer, which itself leaves out the own player and those
    // without a name. With no party the count is 0 and the loop does not run.
    for (unsigned i = 0; i < players; ++i) {
        if (const PartyCliPlayer* player = PartyCliGetPlayer(party, i))
            GmmsgRememberPlayer(player->playerId, GMMSG_LIST_PARTY);
    }
    // Closed and opened again, so that the window is built anew for the changed party; the
    // commanders are refreshed after that.
    GmViewOpenParty(view, false);
    GmViewOpenParty(view, true);
    HeroCommanderRefresh();
}
// Observing: the party window follows the observer's choice, and the map
// window shows the match.
void GmmsgPartyObserved(uint32_t view, void*, void*)
{
    GmViewOpenParty(view, false);
    GmViewOpenParty(view, true);
    // Runs after the window is made, as the preference acts on the existing child: nonzero shows
    // it, 0 leaves it hidden.
    GmViewSetChildHidden(view, CONTROL_PARTY_MAIN, PrefGetFlag(GM_VIEW_PREF_PARTY_SHOWN) != 0,
                         SHOW_TYPE_STATE);
    DialogShow(view, GM_DLG_MAP_WINDOW, 1);
}
// The hero's commander dialog, or GM_DLGS (logged) when it has none.
unsigned GmmsgHeroDialog(void* msg)
{
    const uint32_t hero = msg ? *static_cast<const uint32_t*>(msg) : 0;
    const GmHeroCommander* slot = HeroCommanderGetSlot(hero);
    // The slot index is added to the first commander dialog's number, so it must stay below
    // GM_MSG_HERO_SLOTS or the sum would name an unrelated dialog. Slot 2, for example, is
    // GM_DLG_AGENT_COMMANDER_0 + 2. Callers test for GM_DLGS before they use the result.
    if (!slot || slot->slotIndex >= GM_MSG_HERO_SLOTS) {
        LOG_AT(2, "Hero %u has no commander slot; dropped", hero);
        return GM_DLGS;
    }
    return GM_DLG_AGENT_COMMANDER_0 + slot->slotIndex;
}
void GmmsgHeroClose(uint32_t view, void* msg, void*)
{
    const unsigned dialog = GmmsgHeroDialog(msg);
    if (dialog < GM_DLGS) {
        if (const uint32_t frame = DialogGetFrame(view, dialog))
            FrameClose(frame);
    }
}
void GmmsgHeroShow(uint32_t view, void* msg, void*)
{
    const unsigned dialog = GmmsgHeroDialog(msg);
    if (dialog >= GM_DLGS)
        return;
    if (const uint32_t frame = DialogShow(view, dialog, 1)) {
        // The dialog belongs to the slot, not to the hero, so it has to be told which agent it now
        // commands.
        uint32_t agent = *static_cast<const uint32_t*>(msg);
        FrameSendMessage(frame, AGENT_COMMANDER_MSG_SET_AGENT, &agent, nullptr);
    }
}
void GmmsgHeroToggle(uint32_t view, void* msg, void*)
{
    const unsigned dialog = GmmsgHeroDialog(msg);
    if (dialog >= GM_DLGS)
        return;
    // An open dialog is closed; otherwise the show handler does the work, so that the agent is
    // sent along here too.
    if (DialogGetFrame(view, dialog))
        DialogShow(view, dialog, 0);
    else
        GmmsgHeroShow(view, msg, nullptr);
}
void GmmsgModifierHeld(uint32_t, void*, void* out)
{
    // Answers exactly 0 or 1, not the raw flag bit.
    FrameAnswerValue<uint32_t>(out, (s_gmView.flags & GM_VIEW_FLAG_MODIFIER_HELD) != 0);
}
void GmmsgPetClose(uint32_t view, void* msg, void*)
{
    if (msg)
        GmViewClosePetCommander(view, *static_cast<const uint32_t*>(msg));
}
void GmmsgPetOpen(uint32_t view, void* msg, void*)
{
    if (msg)
        GmViewOpenPetCommander(view, *static_cast<const uint32_t*>(msg));
}
void GmmsgPetToggle(uint32_t view, void* msg, void*)
{
    if (!msg)
        return;
    uint32_t agent = *static_cast<const uint32_t*>(msg);
    // Whether the commander is open is asked by broadcast, with the agent as the question. An
    // answer of 0, also the default when nobody replies, leads to opening it.
    const uint32_t open = FrameBroadcastAsk<uint32_t>(PET_COMMANDER_UI_MSG_IS_OPEN, 0, &agent);
    if (open)
        GmViewClosePetCommander(view, agent);
    else
        GmViewOpenPetCommander(view, agent);
}
// The template dialog of a record's index word; GM_DLGS (logged) when the
// index is out of range.
unsigned GmmsgTemplateDialog(uint32_t index)
{
    // Valid indexes are 0 to 6. The callers turn a missing record into 7, so that case ends here
    // as well and is logged the same way.
    if (index >= 7) {
        LOG_AT(2, "Template dialog index %u (above 6); dropped", index);
        return GM_DLGS;
    }
    return GmViewTemplatesDialog(index);
}
void GmmsgTemplateClose(uint32_t view, void* msg, void*)
{
    const unsigned dialog = GmmsgTemplateDialog(msg ? *static_cast<const uint32_t*>(msg) : 7);
    if (dialog < GM_DLGS)
        DialogShow(view, dialog, 0);
}
void GmmsgTemplateIsOpen(uint32_t view, void* msg, void* out)
{
    const unsigned dialog = GmmsgTemplateDialog(msg ? *static_cast<const uint32_t*>(msg) : 7);
    // An index out of range answers 0, "not shown", so the asker gets a definite value in each
    // case.
    FrameAnswerValue<uint32_t>(out, dialog < GM_DLGS && DialogGetFrame(view, dialog) != 0);
}
// Opens one template dialog. If it is open already, renew decides: false leaves it as it is and
// ignores the new record, true destroys it and makes it again with that record.
void GmmsgTemplateOpen(uint32_t view, unsigned kind, void* msg, bool renew)
{
    const unsigned dialog = GmmsgTemplateDialog(kind);
    if (dialog >= GM_DLGS)
        return;
    if (DialogGetFrame(view, dialog)) {
        if (!renew)
            return;
        DialogShow(view, dialog, 0);
    }
    DialogShow(view, dialog, 1, msg);
}
void GmmsgTemplateSkills(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<GmMsgTemplateRec>(msg, "template");
    // The first word picks the dialog: 0 gives index 3, anything else index 2. On maps of the
    // MISSION_MAP_GAME kind the request is ignored.
    if (rec && !GmmsgKindOneMap())
        GmmsgTemplateOpen(view, rec->word0 == 0 ? 3 : 2, msg, false);
}
void GmmsgTemplateManage(uint32_t view, void* msg, void*)
{
    // A second request leaves the open manager alone and is logged, where GmmsgTemplateOpen would
    // return silently.
    if (DialogGetFrame(view, GM_DLG_TEMPLATES_MANAGE)) {
        LOG_AT(2, "Template manager asked open while open");
        return;
    }
    DialogShow(view, GM_DLG_TEMPLATES_MANAGE, 1, msg);
}
void GmmsgTemplateEquip(uint32_t view, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<GmMsgTemplateRec>(msg, "template"))
        GmmsgTemplateOpen(view, rec->word0 == 0 ? 6 : 5, msg, false);
}
void GmmsgTemplateLoad(uint32_t view, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<GmMsgTemplateRec>(msg, "template"))
        GmmsgTemplateOpen(view, rec->word1 == 0 ? 1 : 0, msg, true);
}

// Preferences {flag id, value}.
void GmmsgPrefFlag(uint32_t, void* msg, void*)
{
    if (!msg)
        return;
    // Two words, the flag's id and its new value. Most cases use the value directly; flag 59 just
    // triggers a fresh application of the label mask.
    const uint32_t* rec = static_cast<const uint32_t*>(msg);
    const bool on = rec[1] != 0;
    switch (rec[0]) {
        case 21:
            // The view's flag is the negative of the preference, hence the inversion: with the
            // preference on, the NO_ flag is cleared. Flag 23 below works the same way.
            GmViewSetFlag(GM_VIEW_FLAG_NO_DOUBLE_CLICK_ACTION, !on);
            break;
        case 22:
            GmCamSetInvertY(on);
            break;
        case 23:
            GmViewSetFlag(GM_VIEW_FLAG_NO_CLICK_WALK, !on);
            break;
        case 66:
            GmWalkSetDoubleTap(on);
            break;
        case 17:
            AvSetSkillTextPref(on);
            break;
        case 57:
            AvSelectSetModeA(on);
            break;
        case 58:
            AvSelectSetModeB(on);
            break;
        case 59:
            GmViewApplyLabelMask();
            break;
        case 82:
            AvCharSetFullDetail(on);
            break;
        case 89:
        case 90:
            // Two preferences share the path: 89 sets marker flag A and 90 flag B. The flags must
            // be stored before the markers are applied, since that call takes no arguments.
            GmViewSetFlag(
                rec[0] == 89 ? GM_VIEW_FLAG_TARGET_MARKERS_A : GM_VIEW_FLAG_TARGET_MARKERS_B, on);
            GmViewApplyTargetMarkers();
            break;
        default:
            break;
    }
}
void GmmsgPrefWindow(uint32_t view, void* msg, void*)
{
    if (!msg)
        return;
    const uint32_t pref = *static_cast<const uint32_t*>(msg);
    GmViewCustomizeList list;
    GmViewGetCustomizeList(view, &list);
    // Goes through the whole list and does not stop at the first match, so all windows that share
    // a preference are updated.
    for (unsigned i = 0; i < list.codeCount; ++i) {
        if (list.windowPrefs[i] == pref)
            GmViewApplyCustomize(view, i);
    }
}

// Children the view makes on demand and hands the message on to.
uint32_t GmmsgChild(uint32_t view, uint32_t code, uint32_t styles, const char16_t* name,
                    int32_t depth)
{
    // Finds the child or makes it. The depth is set at creation only, and a depth of 0 means it is
    // left alone. The result is 0 when creation fails, so callers test it before sending.
    uint32_t child = FrameGetChild(view, code);
    if (!child) {
        child = UiScreenCreate(view, styles, code, name, nullptr);
        if (child && depth)
            FrameSetDepth(child, depth);
    }
    return child;
}
void GmmsgToChild(uint32_t view, uint32_t code, uint32_t msgId, void* msg)
{
    // A message for a child that does not exist is dropped without a log line.
    if (const uint32_t child = FrameGetChild(view, code))
        FrameSendMessage(child, msgId, msg, nullptr);
}
void GmmsgChatForward(uint32_t view, void* msg, void*)
{
    GmmsgToChild(view, GM_CONTROL_CHAT, GMMSG_QUEUE_MSG_ADD, msg);
}
void GmmsgCredits(uint32_t view, void* msg, void*)
{
    // Registered before the screen is created, because UiScreenCreate finds it by the name
    // "Credits".
    CreditsRegister();
    // While credits are on view the message is ignored: the chapter of the running credits is not
    // changed.
    if (FrameGetChild(view, 2))
        return;
    if (const uint32_t credits = GmmsgChild(view, 2, FRAME_STYLE_FILL_PARENT, u"Credits", -4))
        FrameSendMessage(credits, CREDITS_MSG_SHOW_CHAPTER, msg, nullptr);
}
void GmmsgNotice(uint32_t view, void* msg, void*)
{
    // Checked here because the queued entry is built straight from the message's record.
    if (!GmNotifyTextIsValid(static_cast<const GmNotifyTextRec*>(msg)))
        return;
    GmmsgQueueRec add{0, 0, NotifyTextItemProc, msg};
    GmmsgToChild(view, GM_CONTROL_NOTIFY_TEXT, GMMSG_QUEUE_MSG_ADD, &add);
}
bool GmmsgChallengeKnown(uint32_t id)
{
    unsigned iter = 0;
    // iter is the enumeration's state and must start at 0; uint32_t(-1) marks the end, so it can't
    // be a challenge's id.
    for (uint32_t each; (each = CharCliChallengeEnum(&iter)) != uint32_t(-1);) {
        if (each == id)
            return true;
    }
    return false;
}
// A challenge added to the quest log (or updated and made the selected one):
// its name, when it has one, shows as a notice over the view. The name is
// decoded first (keyed by the challenge's id): a coded name can read as
// nothing (a string whose slots the server left empty), and a notice of no
// name would show "Challenge added: " alone.
void GmmsgChallengeAdded(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<CharCliChallengeUi>(msg, "challenge added");
    if (!rec)
        return;
    if (!GmmsgChallengeKnown(rec->id)) {
        LOG_AT(2, "Challenge %u announced but not in the quest log; dropped", rec->id);
        return;
    }
    CharCliChallengeInfo info = {};
    CharCliChallengeGetInfo(rec->id, &info);
    // Three separate cases end without a notice: no name, an empty one, and one that does not
    // validate. The last must not reach the decoder.
    if (!info.name || !info.name[0] || !TextValidateCoded(info.name))
        return;
    // The answer arrives later in GmViewOnChallengeNameDecoded, with the challenge's id as its
    // key.
    FrTextDecodeCoded(view, info.name, rec->id);
}
} // namespace

// Second half of GmmsgChallengeAdded: the decoded name proves that there is something to read, and
// the notice goes out. The decoded text itself serves only for this test; the notice is built from
// the coded name.
void GmViewOnChallengeNameDecoded(uint32_t, const FrameTextDecodedRec* rec)
{
    const uint32_t id = rec->key;
    if (!GmmsgChallengeKnown(id))
        return; // removed while its name was decoded
    if (!rec->text || !rec->text[0]) {
        LOG_AT(2, "Challenge %u has a name that reads as nothing; no notice", id);
        return;
    }
    // Fetched again and tested again, as time has passed since the request and the quest log may
    // have changed in between.
    CharCliChallengeInfo info = {};
    CharCliChallengeGetInfo(id, &info);
    if (!info.name || !info.name[0] || !TextValidateCoded(info.name))
        return;
    GmNotifyTextRec notice{
        TextEncode(GMMSG_TEXT_CHALLENGE_ADDED, TEXT_PARAM_CODED_1, info.name, TEXT_PARAM_END)};
    // Sent as the general text-box message, which brings it back to GmmsgNotice and into the
    // notification queue like other notices.
    FrameBroadcastMessage(MISSION_UI_MSG_TEXT_BOX, &notice, nullptr);
}

namespace {

void GmmsgDistrict(uint32_t view, void* msg, void*)
{
    GmmsgToChild(view, GM_CONTROL_DISTRICT, 70, msg);
}
void GmmsgBook(uint32_t view, void* msg, void*)
{
    GmViewCloseTransientDialogs(view);
    if (const uint32_t book =
            GmmsgChild(view, GM_CONTROL_BOOK, FRAME_STYLE_POPUP_ROOT, u"Book", 0)) {
        FrameSetForm(view, u"GmView");
        FrameSendMessage(book, BOOK_MSG_OPEN, msg, nullptr);
    }
}
void GmmsgCinematicChild(uint32_t view, uint32_t msgId, void* msg)
{
    QuestCompleteShow(view, msgId, msg);
}
void GmmsgScoreSummary(uint32_t view, void* msg, void*)
{
    // An open summary is updated in place. Only when there is none is it created, with the same
    // record as its creation data.
    if (const uint32_t summary = FrameGetChild(view, GM_CONTROL_SCORE_SUMMARY)) {
        FrameSendMessage(summary, SCORE_SUMMARY_MSG_UPDATE, msg, nullptr);
        return;
    }
    if (const uint32_t summary = UiScreenCreate(view, FRAME_STYLE_PARENT_QUEUE,
                                                GM_CONTROL_SCORE_SUMMARY, u"ScoreSummary", msg))
        FrameSetDepth(summary, 3);
}
void GmmsgFeatBoard(uint32_t view, void* msg, void*)
{
    // A board that is open stays as it is and the new offer is not passed on. Otherwise the record
    // follows in a message after the dialog is made.
    if (DialogGetFrame(view, GM_DLG_FEAT_BOARD))
        return;
    if (const uint32_t board = DialogShow(view, GM_DLG_FEAT_BOARD, 1))
        FrameSendMessage(board, CHAR_UI_MSG_OFFER_FEAT_BOARD, msg, nullptr);
}
void GmmsgAutoTournShow(uint32_t view, void* msg, void*)
{
    if (const uint32_t tourn = DialogShow(view, GM_DLG_AUTO_TOURN, 1))
        FrameSendMessage(tourn, AUTO_TOURN_MSG_SHOW, msg, nullptr);
}
void GmmsgLeaveToStore(uint32_t, void*, void*)
{
    uint32_t one = 1;
    FrameBroadcastMessage(UI_MSG_LEAVE_REQUEST, &one, nullptr);
}
void GmmsgIconForget(uint32_t, void* msg, void*)
{
    if (msg)
        UiIconForgetItem(*static_cast<const uint32_t*>(msg));
}
void GmmsgIconForgetSecond(uint32_t, void* msg, void*)
{
    // Here the item is the second word of the record, where GmmsgIconForget takes the first.
    if (msg)
        UiIconForgetItem(static_cast<const uint32_t*>(msg)[1]);
}
void GmmsgIconChanged(uint32_t, void* msg, void*)
{
    if (msg)
        UiIconItemChanged(*static_cast<const uint32_t*>(msg));
}
void GmmsgGuildArrived(uint32_t view, void*, void*)
{
    // Runs when the own guild arrives and also when it is cleared, as both settle the question the
    // label was waiting for. Without the flag nobody is waiting.
    if (!(s_gmView.flags & GM_VIEW_FLAG_LABEL_AFTER_GUILD))
        return;
    s_gmView.flags &= ~GM_VIEW_FLAG_LABEL_AFTER_GUILD;
    // A cinematic still to end keeps the label back; GmmsgCinematicEnd then shows it.
    if (!(s_gmView.flags & GM_VIEW_FLAG_LABEL_AFTER_CINEMATIC))
        GmLabelShowMapName(view);
}
void GmmsgPartyBattle(uint32_t view, void* msg, void*)
{
    // The battle dialog opens only beside an existing party window.
    if (FrameGetChild(view, CONTROL_PARTY_MAIN))
        DialogShow(view, GM_DLG_PARTY_BATTLE, 1, msg);
}
void GmmsgPartyBattleClosed(uint32_t view, void* msg, void*)
{
    // The message carries the active state. Only a change to 0 matters here: it closes the dialog,
    // while any other value is left alone.
    if (msg && *static_cast<const uint32_t*>(msg) == 0 && FrameGetChild(view, CONTROL_PARTY_MAIN))
        DialogShow(view, GM_DLG_PARTY_BATTLE, 0);
}
void GmmsgPartySearchLocked(uint32_t view, void* msg, void*)
{
    if (msg && *static_cast<const uint32_t*>(msg)) {
        // The preference is cleared first, so the dialog is remembered as closed and is not
        // brought back by it.
        PrefSetWindowVisible(GmDialogGetRow(GM_DLG_PARTY_SEARCH).pref, false);
        DialogShow(view, GM_DLG_PARTY_SEARCH, 0);
    }
}

// The error line (child 4): a text over the view that fades after a while.
int32_t GmmsgErrorTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            // Built on the text control: whatever is not handled here goes to CtlTextProc by way
            // of the base call.
            return FrameAnswerBase(msg, CtlTextProc);
        case FRAME_MSG_TIMER:
            // The timer marks the end of the full display. The line then fades out, and the flag
            // has it destroyed when the fade is over.
            FrameFadeOpacity(hdr->frameId, 1, 0, GMMSG_ERROR_SECONDS, GMMSG_FADE_DESTROY);
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}
void GmmsgCodedChat(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<CommCliCodedTextRec>(msg, "coded chat line");
    // The view handles only the error channel here; lines of other channels are left to the chat.
    if (!rec || rec->commType != int32_t(GMMSG_CHANNEL_ERROR))
        return;
    if (!rec->codedText || !TextValidateCoded(rec->codedText)) {
        LOG_AT(2, "Error line that is no coded text; dropped");
        return;
    }
    // A new error replaces the one on view instead of being laid over it. The old line's timer
    // goes with its frame and cannot shorten the new line's time.
    GmViewDestroyChild(view, GM_CONTROL_ERROR_TEXT);
    const uint32_t line = FrameCreate(view, GMMSG_ERROR_STYLES, GM_CONTROL_ERROR_TEXT,
                                      GmmsgErrorTextProc, nullptr, u"TxtError");
    if (!line)
        return;
    CtlTextSetCoded(line, rec->codedText);
    FrameSetDepth(line, 1);
    FrameSetTextStyle(line, GMMSG_ERROR_TEXT_STYLE);
    CtlTextSetColor(line, UI_COLOR_WARNING);
    CtlTextSetFlags(line, GMMSG_ERROR_FONT_FLAGS);
    // Starts the clock for GmmsgErrorTextProc: without this timer the line would stay until the
    // next error replaces it.
    FrameSetTimer(line, 0, GMMSG_ERROR_SECONDS);
    GmViewPlaySound(GMMSG_SOUND_ERROR);
    FrameSetForm(view, u"GmView-Popup");
}

// The log of skills while the developer asks for it.
void GmmsgSkillLog(uint32_t msgId, void* msg)
{
    const auto* rec = GmmsgRec<GmMsgSkillLogRec>(msg, "skill log");
    if (!rec)
        return;
    // In the order of the five log messages: a verb's index is its message's distance from
    // GM_MSG_SKILL_LOG_FIRST. The wrappers below pass the distances 0 to 4, so table and wrappers
    // must change together.
    static const char16_t* const s_verbs[] = {u" canceled ", u" executed ", u" used ",
                                              u" was interrupted while using ", u" is warming up "};
    // The number comes from the message, so it is checked against the table's size before the
    // lookup.
    const ConstSkill* skill = rec->skill < SKILLS ? ConstSkillGet(rec->skill) : nullptr;
    if (!skill) {
        LOG_AT(2, "Skill log of skill %u (unknown); dropped", rec->skill);
        return;
    }
    ChatLogAdd(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_CODED_1, GmmsgAgentName(rec->agent),
                          TEXT_PARAM_LITERAL_2, s_verbs[msgId - GM_MSG_SKILL_LOG_FIRST],
                          TEXT_PARAM_CODED_3, TextEncodeId(skill->name), TEXT_PARAM_END),
               GMMSG_CHANNEL_SKILL_LOG);
}
// A handler is not told its message id, so each of these five wrappers adds its own. They are
// called only while GmViewSetSkillLog has registered the log messages.
void GmmsgSkillCanceled(uint32_t, void* msg, void*)
{
    GmmsgSkillLog(GM_MSG_SKILL_LOG_FIRST, msg);
}
void GmmsgSkillExecuted(uint32_t, void* msg, void*)
{
    GmmsgSkillLog(GM_MSG_SKILL_LOG_FIRST + 1, msg);
}
void GmmsgSkillUsed(uint32_t, void* msg, void*)
{
    GmmsgSkillLog(GM_MSG_SKILL_LOG_FIRST + 2, msg);
}
void GmmsgSkillInterrupted(uint32_t, void* msg, void*)
{
    GmmsgSkillLog(GM_MSG_SKILL_LOG_FIRST + 3, msg);
}
void GmmsgSkillWarmup(uint32_t, void* msg, void*)
{
    GmmsgSkillLog(GM_MSG_SKILL_LOG_FIRST + 4, msg);
}

// The screen flash of child 9.
void GmmsgFadeOverlay(uint32_t view, void* msg, void*)
{
    GmScreenFlashShow(view, static_cast<const GmScreenFlashRec*>(msg));
}
void GmmsgLabel(uint32_t view, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<GmLabelRec>(msg, "label"))
        GmLabelShow(view, GM_LABEL_CODE_MAP_NAME, rec);
}
void GmmsgAttribHidden(uint32_t, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<CharCliAttribUiValue>(msg, "attribute"))
        SkillListContextAttributeChanged(rec->agent, rec->value);
}
void GmmsgAttribEntry(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<CharCliAttribUiEntry>(msg, "attribute entry");
    // The attribute is taken from the entry, which can be missing; GmmsgAttribHidden has it in the
    // record itself.
    if (rec && rec->entry)
        SkillListContextAttributeChanged(rec->agent, rec->entry->attrib);
}
// {hero id, agent, …}.
void GmmsgHeroActivated(uint32_t view, void* msg, void*)
{
    if (const auto* rec = GmmsgRec<uint32_t>(msg, "hero activated")) {
        // Read as words: the hero's id first, then the agent. The attributes need both, the
        // challenge only the hero.
        GmViewNoteHeroAttributes(view, rec[0], rec[1]);
        GmViewNoteHeroChallenge(rec[0]);
    }
}
// The stat's number is the message's word.
void GmmsgStatChanged(uint32_t view, void* msg, void*)
{
    if (!msg || *static_cast<const uint32_t*>(msg) != GMMSG_STAT_DECK)
        return;
    // The deck builder opens when the stat has reached its ready value, except on maps with the
    // 40000 flag and on one single map. The stat is read afresh, since the message tells only
    // which stat changed.
    if (CharCliGetStat(GMMSG_STAT_DECK) != GMMSG_STAT_DECK_READY ||
        (MissionCliGetMapFlags() & MISSION_FLAG_40000) || MissionCliGetMapId() == GMMSG_MAP_NO_DECK)
        return;
    DialogShow(view, GM_DLG_DECK_BUILDER, 1);
}
void GmmsgFriendStatus(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<FriendUiChanged>(msg, "friend status");
    if (!rec || !rec->record) {
        LOG_AT(2, "Friend status without its record; dropped");
        return;
    }
    const FriendRecord& f = *rec->record;
    // Other categories of the friend table, such as players remembered from party and trade, are
    // not announced; nor is a friend without a character name.
    if (f.category != FRIEND_CATEGORY_FRIEND || !f.characterName[0])
        return;
    // Unknown counts as not online, so a change from unknown to an online status is announced as a
    // login, while unknown to 0 gives nothing. Moving between two online statuses gives nothing
    // either.
    auto online = [](uint32_t status) { return status != 0 && status != FRIEND_STATUS_UNKNOWN; };
    if (f.status == 0 && online(rec->oldStatus))
        PersonNoteFriendLogout(f.friendName, f.characterName);
    else if (online(f.status) && !online(rec->oldStatus))
        PersonNoteFriendLogin(f.friendName, f.characterName);
}
void GmmsgGuildMember(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<GuildCliMemberChangeRec>(msg, "guild member");
    if (!rec || !rec->member || !rec->member->name[0])
        return;
    const GuildCliMember& m = *rec->member;
    const char16_t* own = GuildCliGetPlayerName();
    // StrCmpI ignores case and gives 0 for equal names: the player's own login is not announced.
    if (own && !StrCmpI(own, m.name))
        return;
    // The second name is preferred as the one to show; the first stands in when it is empty. Both
    // notices get the first name as well.
    const char16_t* memberName = m.secondName[0] ? m.secondName : m.name;
    // Only a real change is announced. Other updates of a member leave the online state equal to
    // the previous one and pass silently.
    if (!m.online && rec->previousOnline)
        PersonNoteGuildMemberLogout(memberName, m.name);
    else if (m.online && !rec->previousOnline)
        PersonNoteGuildMemberLogin(memberName, m.name);
}
void GmmsgGuildInvite(uint32_t, void* msg, void*)
{
    // One level deeper than the other records: the message points to a pointer to the invitation,
    // so both have to be checked.
    const auto* rec = GmmsgRec<const GuildCliInvitation*>(msg, "guild invitation");
    if (!rec || !*rec) {
        LOG_AT(2, "Guild invitation without its record; dropped");
        return;
    }
    const GuildCliInvitation& invite = **rec;
    const char16_t* text = nullptr;
    switch (invite.kind) {
        case 0:
            text = TextEncode(GMMSG_TEXT_GUILD_INVITE_0, TEXT_PARAM_LITERAL_1, invite.inviter,
                              TEXT_PARAM_END);
            break;
        case 1:
        case 2:
            // Kinds 1 and 2 have the same two parameters, guild first and inviter second, and
            // differ only in the text. Kind 0 names the inviter alone.
            text =
                TextEncode(invite.kind == 1 ? GMMSG_TEXT_GUILD_INVITE_1 : GMMSG_TEXT_GUILD_INVITE_2,
                           TEXT_PARAM_LITERAL_1, invite.guildName, TEXT_PARAM_LITERAL_2,
                           invite.inviter, TEXT_PARAM_END);
            break;
        default:
            return;
    }
    ChatLogAdd(text, CHAT_COMM_TYPE_NOTICE);
}
// Unlock blurbs queue one at a time in child 97.
void GmmsgUnlockBlurb(uint32_t view, uint32_t kind, void* msg)
{
    // What is valid depends on the kind, so both are passed. This comes first, so that a bad
    // record does not leave an empty queue behind.
    if (!GmUnlockBlurbIsValid(kind, msg))
        return;
    uint32_t queue = FrameGetChild(view, GMMSG_CHILD_UNLOCK_BLURB);
    if (!queue) {
        // The queue destroys itself by its style, so it is missing again at times and is made when
        // the next blurb needs it. The form is set only when the queue is new.
        queue =
            FrameCreate(view, UI_QUEUE_STYLE_AUTO_DESTROY, GMMSG_CHILD_UNLOCK_BLURB,
                        UiFrameQueueProc, reinterpret_cast<void*>(uintptr_t(1)), u"UnlockBlurb");
        if (!queue)
            return;
        FrameSetForm(view, u"GmView-Popup");
    }
    GmMsgUnlockBlurbRec blurb{kind, msg};
    UiFrameQueueEnqueue(queue, 0, 0, UnlockBlurbItemProc, &blurb);
}
void GmmsgUnlockBlurb0(uint32_t view, void* msg, void*)
{
    GmmsgUnlockBlurb(view, 0, msg);
}
void GmmsgUnlockBlurb1(uint32_t view, void* msg, void*)
{
    GmmsgUnlockBlurb(view, 1, msg);
}
void GmmsgUnlockBlurb2(uint32_t view, void* msg, void*)
{
    // Of the four kinds this one has a condition: a second word of 0 means there is nothing to
    // show.
    if (msg && static_cast<const uint32_t*>(msg)[1] != 0)
        GmmsgUnlockBlurb(view, 2, msg);
}
void GmmsgUnlockBlurb3(uint32_t view, void* msg, void*)
{
    GmmsgUnlockBlurb(view, 3, msg);
}
void GmmsgVendorBag(uint32_t, void* msg, void*)
{
    // {inventory, bag slot, bag item}: a bag put into one of the own slots
    // is selected in the vendor's bag selector from then on.
    const auto* rec = static_cast<const uint32_t*>(msg);
    // Bags put into other inventories are ignored.
    if (!rec || rec[0] != ItemCliGetInventoryId())
        return;
    // Some slots have no preference of their own and give the "none" value, which must not be used
    // as a flag number.
    const unsigned flag = VnBagSelectGetPrefFlag(rec[1]);
    if (flag != GMMSG_PREF_FLAG_NONE)
        PrefSetFlag(flag, 1);
}
// An item arrived: the inventory opens once on the first played maps.
void GmmsgItemAcquired(uint32_t view, void* msg, void*)
{
    if (!msg || !PrefGetFlag(GMMSG_PREF_SHOW_INVENTORY))
        return;
    const uint32_t mapId = MissionCliGetMapId();
    const ConstMissionClientData* row =
        mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    // Outside the first world, or on a map without data, the moment has passed: the flag is
    // cleared and the inventory will not open by itself later.
    if (!row || row->world != 1) {
        PrefSetFlag(GMMSG_PREF_SHOW_INVENTORY, 0);
        return;
    }
    const ItemCliData* data = ItemCliGetData(*static_cast<const uint32_t*>(msg));
    // Items of these two types, and items without data, do not count. The flag stays set here, so
    // the next item can still open the inventory.
    if (!data || data->type == 6 || data->type == 20)
        return;
    if (const uint32_t inventory = DialogShow(view, GM_DLG_INVENTORY, 1))
        FrameSendMessage(inventory, INV_WINDOW_MSG_OPEN_BAG, nullptr, nullptr);
    // Cleared after the first opening, which makes it happen just once.
    PrefSetFlag(GMMSG_PREF_SHOW_INVENTORY, 0);
}
void GmmsgRememberPlayer(uint32_t player, uint32_t list)
{
    // The own player and an id of 0 are never put into a list.
    if (!player || player == MissionCliGetPlayerId())
        return;
    const char16_t* name = CharCliPlayerGetRawNameChecked(player);
    // The raw name is used for both name arguments, as nothing else is known of the player here.
    // Players without a name are skipped.
    if (name && name[0])
        FriendAdd(name, name, list);
}
void GmmsgPlayerJoined(uint32_t, void* msg, void*)
{
    const auto* rec = GmmsgRec<PartyCliEntryRec>(msg, "player joined");
    if (rec && rec->entry)
        GmmsgRememberPlayer(*static_cast<const uint32_t*>(rec->entry), GMMSG_LIST_PARTY);
}
void GmmsgRedirect(uint32_t view, void* msg, void*)
{
    // A second offer replaces the open dialog, so that it shows the newer record.
    GmViewDestroyChild(view, GMMSG_CHILD_REDIRECT);
    if (const uint32_t child = UiScreenCreate(view, 0, GMMSG_CHILD_REDIRECT, u"DlgRedirect", msg)) {
        FrameSetDepth(child, 2);
        FrameSetForm(view, u"GmView-Popup");
    }
}
// Town maps that show the party window by their flag.
void GmmsgTownParty(uint32_t view, void* msg, void*)
{
    // Only outposts whose map carries the town-party flag follow this message; elsewhere the
    // window's state is left alone.
    if (!msg || MissionCliGetMap() != MISSION_MAP_OUTPOST ||
        !(MissionCliGetMapFlags() & GMMSG_MAP_FLAG_TOWN_PARTY))
        return;
    const bool shown = *static_cast<const uint32_t*>(msg) != 0;
    GmViewSetChildHidden(view, CONTROL_PARTY_MAIN, shown, SHOW_TYPE_STATE);
    // When the window is turned off, the party's leader gets the battle dialog instead, provided
    // the party window exists and no child with code 6 is there.
    if (!shown && PartyCliIsLeader() && !FrameGetChild(view, GMMSG_CHILD_PARTY_READY) &&
        FrameGetChild(view, CONTROL_PARTY_MAIN))
        DialogShow(view, GM_DLG_PARTY_BATTLE, 1);
}
void GmmsgPartyError(uint32_t view, void* msg, void*)
{
    const auto* rec = GmmsgRec<PartyCliJoinStatusRec>(msg, "party error");
    // The message reports several kinds of join status. Only kind 8 is shown, and only while the
    // party window exists.
    if (!rec || rec->kind != GMMSG_PARTY_ERROR_KIND || !FrameGetChild(view, CONTROL_PARTY_MAIN))
        return;
    if (rec->text && TextValidateCoded(rec->text))
        UiErrorCreateFrame(view, GMMSG_CHILD_PARTY_ERROR, rec->text, GMMSG_PARTY_ERROR_CODE, 0);
}
// Hint popups (child 270): kind 0 in the middle, 1 and 2 low on the left.
void GmmsgHintPopup(uint32_t view, uint32_t kind, void* msg)
{
    // Asked before the old popup is destroyed: only a popup that replaces nothing fades in. One
    // that follows another appears at once, which avoids a flicker between the two.
    const bool fresh = !FrameGetChild(view, GMMSG_CHILD_HINT_POPUP);
    GmViewDestroyChild(view, GMMSG_CHILD_HINT_POPUP);
    GmMsgHintPopupRec rec{kind, msg};
    // Kind 0 is modal and so holds back the rest of the view; the other kinds leave out that
    // style.
    const uint32_t popup = UiScreenCreate(view, kind ? GMMSG_HINT_STYLES_LOW : GMMSG_HINT_STYLES,
                                          GMMSG_CHILD_HINT_POPUP, u"HintPopup", &rec);
    if (!popup)
        return;
    FrameSetMouseFlags(popup, GMMSG_HINT_MOUSE_FLAGS, 0);
    if (fresh) {
        FrameSetOpacity(popup, 0);
        FrameFadeOpacity(popup, 0, 1, GMMSG_HINT_FADE_SECONDS, GMMSG_HINT_FADE_FLAGS);
    }
    FramePoint root = {0, 0};
    FrameGetGeometry(0, nullptr, &root, nullptr, nullptr);
    FramePoint size = {0, 0};
    // The popup's own size is kept and handed back to FrameSetAnchor, which wants position and
    // size together.
    FrameGetGeometry(popup, nullptr, &size, nullptr, nullptr);
    // With a root of 1024 by 768, kind 0 goes to (337, 320), while the other kinds go to (25,
    // 570).
    const FramePoint at =
        kind ? FramePoint{GMMSG_HINT_LOW_X, root.y - GMMSG_HINT_LOW_TOP}
             : FramePoint{(root.x - GMMSG_HINT_WIDTH) / 2, (root.y - GMMSG_HINT_HEIGHT) / 2};
    FrameSetAnchor(popup, at, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}
void GmmsgHintPopup0(uint32_t view, void* msg, void*)
{
    GmmsgHintPopup(view, 0, msg);
}
void GmmsgHintPopup1(uint32_t view, void* msg, void*)
{
    GmmsgHintPopup(view, 1, msg);
}
void GmmsgHintPopup2(uint32_t view, void* msg, void*)
{
    GmmsgHintPopup(view, 2, msg);
}
void GmmsgCustomizeList(uint32_t view, void*, void* out)
{
    // Fills the list that the sender provides; without one there is nothing to answer.
    if (out)
        GmViewGetCustomizeList(view, static_cast<GmViewCustomizeList*>(out));
}
void GmmsgCreditsDialog(uint32_t view, void*, void*)
{
    uint32_t credits = FrameGetChild(view, GMMSG_CHILD_CREDITS_DIALOG);
    // An open credits dialog is used again. Registration, dialog frame and placement belong to its
    // creation, and the page is sent in both cases, so a repeated request goes back to that page.
    if (!credits) {
        CreditsRegister();
        credits = UiScreenCreate(view, CREDITS_STYLE_BROWSE | FRAME_STYLE_POPUP_ROOT,
                                 GMMSG_CHILD_CREDITS_DIALOG, u"Credits", nullptr);
        if (!credits)
            return;
        FrameSubclass(credits, UiCtlDlgProc, 89);
        FrameSetRect(credits, FramePoint{362, 234}, FramePoint{300, 300});
    }
    uint32_t page = GMMSG_CREDITS_PAGE;
    FrameSendMessage(credits, CREDITS_MSG_SHOW_CHAPTER, &page, nullptr);
}
void GmmsgExamine(uint32_t, void*, void*)
{
    GmViewExamineTarget();
}

struct GmmsgEntry
{
    // The sort key. GmmsgFind does a binary search, so the ids must ascend by value, whatever
    // their names suggest. An entry out of place is not reported: its message, or a neighbour's,
    // just stops being found.
    uint32_t id;
    GmmsgHandler handler;
};
// Handlers, sorted by id.
const GmmsgEntry GMMSG_HANDLERS[] = {
    {ACCOUNT_UI_MSG_FEATURE, GmmsgAccountFeature},
    {AV_MSG_CHAR_CREATED, GmmsgAgentCreated},
    {AV_MSG_CHAR_REMOVED, GmmsgAgentRemoved},
    {AV_MSG_CHAR_STATUS, GmmsgAgentState},
    {GM_MSG_NPC_LINE, GmmsgNpcLine},
    {AV_MSG_FLOAT_TEXT, GmmsgFloatingAdd},
    {0x1000000e, GmmsgFloatingRemove},
    {AV_MSG_FLOAT_NUMBER, GmmsgModelNumberAdd},
    {0x10000010, GmmsgFloatingRemove},
    {AV_MSG_FLOAT_OTHER, GmmsgModelTextAdd},
    {0x10000012, GmmsgFloatingRemove},
    {GM_ANIM_MONITOR_UI_REPORT, GmmsgAnimMonitor},
    {GM_MSG_AGENT_SPEAKS, GmmsgSpeaks},
    {0x10000018, GmmsgMonologueRemove},
    {AV_MSG_PLATE_SHOW, GmmsgLabelAdd},
    {AV_MSG_PLATE_HIDE, GmmsgLabelRemove},
    {AV_MSG_PLATE_CHANGE, GmmsgLabelChanged},
    {AV_MSG_UNSEEN_DAMAGE, GmmsgFadeOverlay},
    {AV_MSG_TARGETS, GmmsgTargets},
    {GM_MSG_OWN_PLAYER, GmmsgOwnPlayer},
    {AV_MSG_CONTROLLED, GmmsgControlled},
    {0x10000023, GmmsgSkillCanceled},
    {AV_MSG_SKILL_RELEASED, GmmsgSkillExecuted},
    {SKILL_MONITOR_MSG_INSTANT, GmmsgSkillUsed},
    {AV_MSG_SKILL_INTERRUPTED, GmmsgSkillInterrupted},
    {AV_MSG_SKILL_TIMES, GmmsgSkillWarmup},
    {MISSION_UI_MSG_CHAT_LINE, GmmsgLabel},
    {CHAR_UI_MSG_ATTRIB_HIDDEN, GmmsgAttribHidden},
    {CHAR_UI_MSG_ATTRIB_ENTRY, GmmsgAttribEntry},
    {GM_MSG_SCREEN_EFFECT, GmmsgScreenEffect},
    {CHAR_UI_MSG_HERO_ACTIVATED, GmmsgHeroActivated},
    {CHAR_UI_MSG_OFFER_FEAT_BOARD, GmmsgFeatBoard},
    {CHAR_UI_MSG_OFFER_LEAVE, GmmsgLeaveToStore},
    {CHAR_UI_MSG_PLAYER_LINK, GmmsgPlayerAppeared},
    {GM_MSG_TARGET_LOST, GmmsgTargetLost},
    {CHAR_UI_MSG_BUFF_ADDED, GmmsgActionDown},
    {CHAR_UI_MSG_BUFF_REMOVED, GmmsgActionUp},
    {GM_MSG_STAT_CHANGED, GmmsgStatChanged},
    {GM_CHAT_UI_MSG_REPORT, GmmsgVote},
    {CINE_UI_CAMERA_VIEW, GmmsgGetView},
    {AV_MSG_MARKER, GmmsgMarker},
    {CINE_UI_JITTER, GmmsgJitter},
    {CINE_UI_SHAKE, GmmsgShake},
    {AV_MSG_SHAKE, GmmsgShakeAtAgent},
    {GM_MSG_SHAKE_AT_POINT, GmmsgShakeAtPoint},
    {CINEMATIC_UI_START, GmmsgCinematicStart},
    {CINEMATIC_UI_END, GmmsgCinematicEnd},
    {COMM_UI_MSG_CODED_TEXT, GmmsgCodedChat},
    {CHAR_UI_MSG_CHAT_AGENT, GmmsgAgentChat},
    {CHAR_UI_MSG_CHAT_PLAYER, GmmsgPlayerChat},
    {UI_CTL_DLG_MSG_MOVED, GmmsgPlacement},
    {FRIEND_UI_MSG_CHANGED, GmmsgFriendStatus},
    {MISSION_UI_MSG_PERMISSIONS, GmmsgKeysChanged},
    {AV_MSG_DEATH_DONE, GmmsgFell},
    {AV_MSG_RESURRECTED, GmmsgRose},
    {GM_MSG_WHISPER, GmmsgChatForward},
    {MISSION_UI_MSG_VALUE, GmmsgCredits},
    {MISSION_UI_MSG_TEXT_BOX, GmmsgNotice},
    {UI_MSG_SKILL_PLACE_OPEN, GmmsgSkillPlace},
    {GADGET_CLI_UI_DIALOG, GmmsgNpcInteract},
    {GM_MSG_SELECT_AGENT, GmmsgSelectAgent},
    {GM_MSG_SELECT_PLAYER, GmmsgSelectPlayer},
    {GM_MSG_OPEN_VENDOR, GmmsgOpenVendor},
    {ACCOUNT_UI_MSG_FLAG_SET, GmmsgUnlockBlurb0},
    {ACCOUNT_UI_MSG_PVP_SET, GmmsgUnlockBlurb1},
    {CHAR_UI_MSG_MAP_REACHED, GmmsgUnlockBlurb2},
    {ACCOUNT_UI_MSG_SKILL_SET, GmmsgUnlockBlurb3},
    {MISSION_UI_MSG_DISTRICT, GmmsgDistrict},
    {GUILD_UI_MSG_OWN_GUILD, GmmsgGuildArrived},
    {GUILD_UI_MSG_OWN_GUILD_CLEARED, GmmsgGuildArrived},
    {GUILD_UI_MSG_INVITE_ADDED, GmmsgGuildInvite},
    {GUILD_UI_MSG_MEMBER_CHANGED, GmmsgGuildMember},
    {GM_MSG_HINT, GmmsgHint},
    {0x100000e0, GmmsgHintClose},
    {ITEM_UI_MSG_BAG_ATTACHED, GmmsgVendorBag},
    {ITEM_UI_MSG_ITEM_LEFT, GmmsgIconForgetSecond},
    {ITEM_UI_MSG_F2, GmmsgBook},
    {ITEM_MSG_PICKED_UP, GmmsgItemAcquired},
    {ITEM_UI_MSG_REMOVED_F7, GmmsgIconForget},
    {ITEM_UI_MSG_FB, GmmsgItemUse},
    {ITEM_UI_MSG_FE, GmmsgItemConfirmed},
    {ITEM_UI_MSG_FF, GmmsgItemConfirmed},
    {INV_UI_MSG_SALVAGE, GmmsgItemPair},
    {ITEM_UI_MSG_101, GmmsgSkillTome},
    {ITEM_UI_MSG_ITEM_CHANGED, GmmsgIconChanged},
    {ITEM_UI_MSG_FILE_READY, GmmsgIconChanged},
    {ITEM_UI_MSG_106, GmmsgStorageMove},
    {ITEM_UI_MSG_107, GmmsgStorageUpgrade},
    {PARTY_UI_MSG_OWN_PARTY, GmmsgPartyChanged},
    {PARTY_UI_MSG_BATTLE_ACTIVE, GmmsgPartyBattleClosed},
    {PARTY_UI_MSG_REQUEST_STATUS, GmmsgPartyNotice},
    {PARTY_UI_MSG_HERO_ADD, GmmsgHeroAdded},
    {PARTY_UI_MSG_HERO_REMOVE, GmmsgHeroRemoved},
    {PARTY_UI_MSG_PLAYER_ADD, GmmsgPlayerJoined},
    {PARTY_UI_MSG_MEMBERSHIP_LOCK, GmmsgPartySearchLocked},
    {PARTY_UI_MSG_OBSERVED_PARTIES, GmmsgPartyObserved},
    {PARTY_UI_MSG_OBSERVE_OFFERED, GmmsgRedirect},
    {PARTY_UI_MSG_GAME_STATE, GmmsgTownParty},
    {PARTY_UI_MSG_JOIN_STATUS, GmmsgPartyError},
    {PREF_MSG_FLAG_CHANGED, GmmsgPrefFlag},
    {PREF_MSG_WINDOW_CHANGED, GmmsgPrefWindow},
    {0x10000144, GmmsgHintPopup0},
    {0x10000145, GmmsgHintPopup1},
    {CHAT_UI_MSG_NOTICE_231, GmmsgHintPopup2},
    {CHAR_UI_MSG_CHALLENGE_ADDED, GmmsgChallengeAdded},
    {0x10000158, GmmsgScoreSummary},
    {TRADE_UI_MSG_OPENED, GmmsgTradeStarted},
    {DLG_OPT_MSG_COLLECT_WINDOWS, GmmsgCustomizeList},
    {0x1000016b, GmmsgCreditsDialog},
    {AT_UI_MSG_HOVER, GmmsgForceHighlight},
    {GM_MSG_AUTO_TOURN_SHOW, GmmsgAutoTournShow},
    {GM_CHAT_UI_MSG_EXAMINE, GmmsgExamine},
    {GM_CHAT_UI_MSG_TOGGLE_EXAMINE, GmmsgExamineToggle},
    {GM_MSG_HERO_SLOT_CLOSE, GmmsgHeroClose},
    {GM_MSG_HERO_SLOT_SHOW, GmmsgHeroShow},
    {GM_MSG_HERO_SLOT_TOGGLE, GmmsgHeroToggle},
    {GM_MSG_MODIFIER_HELD, GmmsgModifierHeld},
    {GM_MSG_ITEM_ON_AGENT, GmmsgItemOnAgent},
    {GM_MSG_MOVE_ITEM, GmmsgMoveItem},
    {GM_MSG_TRADE_WITH, GmmsgTradeWith},
    {INV_UI_MSG_UPGRADE, GmmsgStorageOpen},
    {PT_UI_MSG_BATTLE_GUIDE, GmmsgPartyBattle},
    {GM_MSG_PET_COMMANDER_CLOSE, GmmsgPetClose},
    {GM_MSG_PET_COMMANDER_OPEN, GmmsgPetOpen},
    {GM_MSG_PET_COMMANDER_TOGGLE, GmmsgPetToggle},
    {UI_MSG_TEMPLATES_DIALOG_CLOSE, GmmsgTemplateClose},
    {UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, GmmsgTemplateIsOpen},
    {UI_MSG_TEMPLATES_LOAD_OPEN, GmmsgTemplateSkills},
    {UI_MSG_TEMPLATES_MANAGE_OPEN, GmmsgTemplateManage},
    {UI_MSG_TEMPLATES_SAVE_OPEN, GmmsgTemplateEquip},
    {CHAT_UI_MSG_TEMPLATE_CODE_OPEN, GmmsgTemplateLoad},
};
const unsigned GMMSG_HANDLER_COUNT = sizeof(GMMSG_HANDLERS) / sizeof(GMMSG_HANDLERS[0]);

// Narrows lo and hi to the first entry whose id is not below the one sought. With ids 10, 20 and
// 30, a search for 20 ends at index 1 and matches; a search for 25 ends at index 2, where 30 is
// not equal, and gives null.
const GmmsgEntry* GmmsgFind(uint32_t id)
{
    unsigned lo = 0, hi = GMMSG_HANDLER_COUNT;
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (GMMSG_HANDLERS[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals the count when the id is above all entries, so the bound must be tested before the
    // entry is read.
    return lo < GMMSG_HANDLER_COUNT && GMMSG_HANDLERS[lo].id == id ? &GMMSG_HANDLERS[lo] : nullptr;
}

} // namespace

// The one-time form of the examine mode: sends the command for the current target. As in
// GmmsgTargets, it needs the game-master right and a target.
void GmViewExamineTarget()
{
    const uint32_t target = AvGetTarget();
    if (!target || !MissionCliIsGameMaster())
        return;
    char16_t line[32];
    StrPrintf(line, 32, u"/.examine %u", target);
    CommCliSendText(line, 0);
}

void GmViewSetSkillLog(uint32_t view, bool on)
{
    // The flag records the state; what really turns the log on is the registration below, since
    // the handlers do not look at the flag. The loop includes the last id.
    GmViewSetFlag(GM_VIEW_FLAG_SKILL_LOG, on);
    for (uint32_t id = GM_MSG_SKILL_LOG_FIRST; id <= GM_MSG_SKILL_LOG_LAST; ++id) {
        if (on)
            FrameRegisterMessage(view, id);
        else
            FrameUnregisterMessage(view, id);
    }
}

// A trade partner must be another player's agent that is valid in both the agent view and the
// agent world and is not an enemy. An invalid agent ends as player 0, so the later checks are not
// reached.
bool GmViewIsTradeTarget(uint32_t agent)
{
    const uint32_t player = AvValidate(agent) ? AvCharGetPlayerId(agent) : 0;
    return player && player != MissionCliGetPlayerId() && AgentIsValid(agent) &&
           CharCliAgentGetRelation(agent) != CHAR_RELATION_ENEMY;
}

// Linear falloff with a floor of 0, so a far source never gives a negative magnitude.
// GmmsgJitterFrom relies on 0 to mean "no jitter".
float GmMsgShakeMagnitude(float magnitude, float distance)
{
    const float left = magnitude - GM_MSG_SHAKE_FALLOFF * distance;
    return left > 0 ? left : 0;
}

const GmMsgEffectRow& GmMsgGetEffectRow(unsigned kind)
{
    // Callers must pass a known kind. Unlike a message's kind, which is logged and dropped, a
    // wrong one here is treated as a programming error.
    ASSERT_MSG(kind < GM_MSG_SCREEN_EFFECTS, "kind < GM_MSG_SCREEN_EFFECTS");
    return GMMSG_EFFECTS[kind];
}

unsigned GmViewGetMessageIds(const uint32_t** ids)
{
    *ids = GMMSG_IDS;
    // The caller gets the static table itself, not a copy, so there is nothing to free. The ids
    // are those for a player: the observer's replacement is made only in GmViewRegisterMessages.
    return GMMSG_ID_COUNT;
}

void GmViewRegisterMessages(uint32_t view)
{
    // An observer has no party of their own to follow, so that one id is exchanged for the
    // observed parties. The choice is made at registration, and both ids have their handler in the
    // table.
    const bool observer = MissionCliIsObserver();
    for (uint32_t id : GMMSG_IDS)
        FrameRegisterMessage(
            view, observer && id == PARTY_UI_MSG_OWN_PARTY ? PARTY_UI_MSG_OBSERVED_PARTIES : id);
    // Frame messages the view needs besides the game's own. They are not in GMMSG_IDS, so
    // GmViewGetMessageIds does not report them.
    for (uint32_t id : {FRAME_MSG_UPDATE, FRAME_MSG_TIME, FRAME_MSG_KEY_REMAP, FRAME_MSG_RENDER})
        FrameRegisterMessage(view, id);
}

bool GmViewOnUiMessage(uint32_t view, uint32_t msgId, void* msg, void* out)
{
    // The cinematic effects take their messages as they come.
    if (msgId >= GMMSG_CINEMATIC_FX_FIRST && msgId <= GMMSG_CINEMATIC_FX_LAST) {
        GmmsgCinematicChild(view, msgId, msg);
        return true;
    }
    if (const GmmsgEntry* entry = GmmsgFind(msgId)) {
        // The handler's outcome is not reported: true means that the message belongs here, even if
        // its record was missing and it was dropped.
        entry->handler(view, msg, out);
        return true;
    }
    // Reached only when no handler matched. The row is looked for here to learn whether the id
    // belongs to the table; GmmsgDialog then finds it again and acts on it.
    for (const GmmsgDialogRow& row : GMMSG_DIALOGS) {
        if (row.id == msgId) {
            GmmsgDialog(view, msgId, msg);
            return true;
        }
    }
    // Some registered ids, such as MISSION_UI_MSG_CLOCK, are in neither table and end here, so the
    // caller can tell that they were not handled.
    return false;
}
