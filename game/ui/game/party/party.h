// The party window and its controls: the window frame ("Party") with the
// roster in game maps and the formation panel in outposts, the redirect
// notice ("DlgRedirect"), the roster with its player, hero, henchman, team
// agent and invitation entries, the party buttons and the join panel.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/frame/frame.h"
#include "game/char/charcliobserver.h"
#include "game/char/charcliprof.h"

#include <cstdint>
#include <vector>

// Children of the party window.
enum : uint32_t
{
    PARTY_CHILD_ROSTER = 0,
    PARTY_CHILD_FORMATION = 1,
    PARTY_CHILD_OBSERVE = 2,
};
// Control messages of the party window.
enum : uint32_t
{
    PARTY_MSG_PLACEMENT = 70,      // out: uint32_t placement word
    PARTY_MSG_MISSION_CHOSEN = 71, // msg: const uint32_t[2] {mission, value}
    PARTY_MSG_OBSERVED_TEAM = 72,
    PARTY_MSG_SELECT_OPEN = 73, // msg: the flag as a value
};
// Notifications of the party window to its parent.
const uint32_t PARTY_NOTIFY_CLOSE = 6; // the window is asked to close; param: the close's out
const uint32_t PARTY_NOTIFY_OBSERVE_MENU = 7;   // the observe panel's, param and data passed on
const uint32_t PARTY_NOTIFY_SELECT_MISSION = 8; // the formation's, param and data passed on
// The window's tint: the dialog's colour message, the random-tint broadcast.
const uint32_t PARTY_UI_MSG_RANDOM_TINT = 0x100001A9;
const uint32_t PARTY_TINT_ALPHA = 190;
const float PARTY_MIN_WIDTH = 200;
const float PARTY_NARROW_WIDTH = 150;

// Children of the redirect notice.
enum : uint32_t
{
    PARTY_REDIRECT_CHILD_BUTTON = 0,
    PARTY_REDIRECT_CHILD_TEXT = 1,
};

// Roster member types and a selection.
const uint32_t PT_MEMBER_HENCHMAN = 2;
const uint32_t PT_MEMBER_HERO = 3;
const uint32_t PT_MEMBER_INVITE_IN = 4;
const uint32_t PT_MEMBER_INVITE_OUT = 5;
const uint32_t PT_MEMBER_PLAYER = 9;
const unsigned PT_MEMBER_TYPES = 10;
struct PtSelection
{
    uint32_t memberType;
    uint32_t selected;
    uint32_t code;
};
// Roster styles, children, control messages and notifications.
const uint32_t PT_ROSTER_STYLE_INCOMING_ONLY = 0x8000;
const uint32_t PT_ROSTER_STYLE_PARTY_TEXT = 0x10000;
const uint32_t PT_ROSTER_STYLE_TEXT_FADED = 0x4000;
const uint32_t PT_ROSTER_STYLE_DISPLAYED_ONLY = 0x1000;
// Taken over by the entries: their status bars in the team colour.
const uint32_t PT_ROSTER_STYLE_TEAM_BARS = 0x2000;
enum : uint32_t
{
    PT_ROSTER_CHILD_PLAYERS = 0,
    PT_ROSTER_CHILD_HENCHMEN = 1,
    PT_ROSTER_CHILD_INVITES_IN = 2,
    PT_ROSTER_CHILD_AGENTS = 3,
    PT_ROSTER_CHILD_OTHERS = 4,
    PT_ROSTER_CHILD_INVITES_OUT = 5,
    PT_ROSTER_CHILD_OTHERS_HEADER = 7,
    PT_ROSTER_CHILD_AGENTS_HEADER = 8,
    PT_ROSTER_CHILD_TEXT = 9,
};
enum : uint32_t
{
    PT_ROSTER_MSG_GET_SELECTION = 70, // out: PtSelection
    PT_ROSTER_MSG_TAKE_DIRTY = 71,    // out: uint32_t
};
// Messages of roster entries.
const uint32_t PT_ENTRY_MSG_SELECT = 70; // msg: const PtSelection*
const uint32_t PT_HERO_MSG_SLOT = 72;    // msg: the slot as a value
const uint32_t PT_HERO_MSG_GET_SLOT = 73; // out: int32_t, -1 before one was given
const uint32_t PT_NOTIFY_COUNT = 6;      // roster: param 1 first item, 0 empty
const uint32_t PT_NOTIFY_SELECTION = 7;  // param: const PtSelection*

// Player entry children; a hero entry's child code is its agent id + 4.
enum : uint32_t
{
    PT_PLAYER_CHILD_BAR = 0,
    PT_PLAYER_CHILD_READY = 1,
    PT_PLAYER_CHILD_ASSIST = 2,
    PT_PLAYER_CHILD_HERO_ADD = 3,
    PT_PLAYER_CHILD_HERO_FIRST = 4,
};
const unsigned PT_PLAYER_HERO_SLOTS = 7;
// Hero entry and team agent entry children.
enum : uint32_t
{
    PT_ENTRY_CHILD_BAR = 0,
    PT_ENTRY_CHILD_COMMANDER = 1,
};
// A team agent entry notifies its list with this when its agent became
// commandable (param: the agent).
const uint32_t PT_AGENT_NOTIFY_COMMANDABLE = 6;
// Invitation entry children.
enum : uint32_t
{
    PT_INVITE_CHILD_NAME = 0,
    PT_INVITE_CHILD_SELECTION = 1,
    PT_INVITE_CHILD_COUNT = 2,
};
// The team agents' summary. The entries open and close the commanders
// through the game view (GM_MSG_PET_COMMANDER_*, GM_MSG_HERO_SLOT_*) and
// follow them by the commanders' own messages (gmagentcommander.h); the
// is-open questions carry a PtAgentQueryRec.
struct PtAgentQueryRec
{
    uint32_t agentId;
    uint32_t answer;
};

// Party buttons.
enum : uint32_t
{
    PT_BUTTON_REMOVE = 0,
    PT_BUTTON_LEAVE = 1,
    PT_BUTTON_SEARCH = 2,
    PT_BUTTON_TOGGLE = 3,
    PT_BUTTON_TYPES = 4,
};
enum : uint32_t
{
    PT_BUTTON_MSG_SET_SELECTION = 81, // msg: const PtSelection*
    PT_BUTTON_MSG_PERFORM = 82,
};
const uint32_t PT_BUTTON_NOTIFY_ACTION = 9;
const uint32_t PT_BUTTON_NOTIFY_RELAYOUT = 10;
const uint32_t PT_UI_MSG_SEARCH_BUTTON = 0x1000019F;
const uint32_t PT_UI_MSG_TOGGLE_DIALOG = 0x100001A8;
const uint32_t PT_MODE_PANEL_MSG_REFRESH = 70;
// Join panel children.
enum : uint32_t
{
    PT_JOIN_CHILD_ROSTER = 0,
    PT_JOIN_CHILD_ACCEPT = 1,
    PT_JOIN_CHILD_DECLINE = 2,
};
// The join panel's roster counted its invitations (param: 1 one is listed, 0 none).
const uint32_t PT_JOIN_NOTIFY_COUNT = 6;

// Formation panel children and messages.
enum : uint32_t
{
    PT_FORM_CHILD_ENTER = 0,
    PT_FORM_CHILD_REMOVE = 1,
    PT_FORM_CHILD_LEAVE = 2,
    PT_FORM_CHILD_TOGGLE = 4,
    PT_FORM_CHILD_RULE = 6,
    PT_FORM_CHILD_MODES = 7,
    PT_FORM_CHILD_INVITE = 8,
    PT_FORM_CHILD_JOIN = 9,
    PT_FORM_CHILD_PROMPT_REFUSED = 10,
    PT_FORM_CHILD_PROMPT_NOT_FULL = 11,
};
enum : uint32_t
{
    PT_FORM_MSG_PLACEMENT = 70,
    PT_FORM_MSG_INVITE_HEIGHT = 71,
    PT_FORM_MSG_MISSION = 72,
    PT_FORM_MSG_SELECT_OPEN = 73,
};
const uint32_t PT_FORM_NOTIFY_SELECT_MISSION = 6;
const uint32_t PT_FORM_NOTIFY_JOIN_SHOWN = 7;
const uint32_t PT_FORM_NOTIFY_RESIZE = 8;
const uint32_t PT_UI_MSG_BATTLE_GUIDE = 0x100001A3;
// Invitation panel children.
enum : uint32_t
{
    PT_INVITE_PANEL_CHILD_ROSTER = 0,
    PT_INVITE_PANEL_CHILD_BUTTON = 1,
    PT_INVITE_PANEL_CHILD_EDIT = 2,
};
const uint32_t PT_INVITE_PANEL_NOTIFY_SELECTION = 6; // param: const PtSelection*
const uint32_t PT_INVITE_PANEL_NOTIFY_RESIZE = 7;
// The clock of the invite button's debounce (milliseconds, may wrap).
typedef uint32_t (*PartyClock)();
void PartySetClock(PartyClock clock);
uint32_t PartyClockNow();

int32_t PartyFrameProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyRedirectProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyRosterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyPlayerEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyHeroEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyHeroAddProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyAssistButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyHenchmanEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyInviteEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyTeamAgentProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyCommanderButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The commander button of an entry (child PT_ENTRY_CHILD_COMMANDER): made,
// numbered, and checked when the agent's commander answers isOpenMsg (a
// PtAgentQueryRec) that it is open.
uint32_t PartyCommanderButtonCreate(uint32_t entry);
void PartyCommanderButtonSetNumber(uint32_t button, uint32_t number);
void PartyCommanderButtonAsk(uint32_t button, uint32_t agentId, uint32_t isOpenMsg);
int32_t PartyStatusBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyModePanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyJoinProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyFormationProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyInvitePanelProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The window's title and size rules (the minion window sizes itself so too).
void PartyFrameUpdateTitle(uint32_t frameId);
void PartyFrameUpdateSize(uint32_t frameId);
// The coded title of the window in the current situation.
const char16_t* PartyFrameTitleText(uint32_t frameId);
// The tint word of a team colour id (0: none).
uint32_t PartyTintOf(uint32_t colorId);

// The enter button's caption for the current map, and whether a click must
// first ask (a mission that wants a full party, the party not full).
uint32_t PartyEnterCaption();
bool PartyEnterNeedsConfirm(unsigned partySize);

// Shared layout helpers of the party controls: the measured height of a
// shown child at a width (0 when hidden or missing), and stacking a child
// from the top of a frame of the given height; returns the new top.
float PartyMeasureHeight(uint32_t child, float width);
float PartyStack(uint32_t child, float left, float top, float width, float frameHeight);

// The observe switch: a button per party of the observed game (child code
// the party id + 1) and the menu button (child code 0).
enum : uint32_t
{
    PT_OBSERVE_MSG_GET_PARTY = 70, // out: uint32_t, the selected party (0 none)
    PT_OBSERVE_MSG_SELECT = 71,    // msg: an observed-team record, the party id in word 4
};
const uint32_t PT_OBSERVE_RECORD_PARTY_WORD = 4;
const uint32_t PT_OBSERVE_NOTIFY_PARTY = 6; // param: the party picked
const uint32_t PT_OBSERVE_NOTIFY_MENU = 7;  // param: const PtObserveMenuRec*
struct PtObserveMenuRec
{
    float left, top, right, bottom; // the menu button in root coordinates
    uint32_t partyId;
};
const uint32_t PT_OBSERVE_BUTTON_MSG_SET_PARTY = 81; // msg: the party id as a value
// 0x800000: a button style bit nothing reads. The switch's buttons read
// CTLBTN_STYLE_ON_PRESS also as their hover-only look.
const uint32_t PT_OBSERVE_BUTTON_STYLES = 0x800000 | CTLBTN_STYLE_RADIO | CTLBTN_STYLE_ON_PRESS;
const uint32_t PT_OBSERVE_MENU_STYLES = 0x1000000;
// The colour row a button's team colour value takes (0 is none: row 7).
uint32_t PtObserveColorRow(uint32_t colorValue);
// The buttons' places, in child order (true: the menu button), in a switch
// `width` wide and `height` high: lower-left corners; returns the size the
// rows take (the widest row, the height of all rows).
FramePoint PtObserveLayout(const std::vector<bool>& menu, float width, float height,
                           std::vector<FramePoint>* places);

int32_t PartyObserveSwitchProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyObserveButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The observe panel (the observer's party window child 2): the switch and
// the roster of the party it picked.
enum : uint32_t
{
    PT_OBSERVE_PANEL_CHILD_SWITCH = 0,
    PT_OBSERVE_PANEL_CHILD_ROSTER = 1,
};
const uint32_t PT_OBSERVE_PANEL_MSG_HEIGHT = 70; // out: float, the roster's unbounded height
const uint32_t PT_OBSERVE_PANEL_MSG_TEAM = 71;   // msg: an observed-team record
const uint32_t PT_OBSERVE_PANEL_NOTIFY_PARTY = 6;
const uint32_t PT_OBSERVE_PANEL_NOTIFY_MENU = 7;
const uint32_t PT_OBSERVE_PANEL_NOTIFY_RESIZE = 8;
int32_t PartyObservePanelProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The observed-parties HUD: the rosters of the teams nearest to what the
// camera follows, side by side in the corner nearest the screen's edges.
const uint32_t PT_OBSERVED_HUD_CHILD_LIST = 0;
const uint32_t PT_TEAM_LIST_ROSTER_CODE = 0x1000000; // + the team token
// The character client's PT_UI_MSG_OBSERVED_TEAMS carries the ranking.
struct PtObservedTeamsRec
{
    uint32_t count;
    const uint32_t* tokens; // most relevant first
};
// The columns of a team list `width` wide for `teams` teams: how many
// rosters show and the left edge and width of each.
struct PtTeamColumn
{
    float left, width;
};
std::vector<PtTeamColumn> PtTeamListColumns(float width, unsigned teams);
// The tokens a team list stores now, in order; whether it is frozen.
std::vector<uint32_t> PtTeamListGetTokens(uint32_t listId, bool* frozen);
int32_t ObservedPartiesHudProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t PartyTeamListProc(const FrameMsgHdr* hdr, void* msg, void* out);
