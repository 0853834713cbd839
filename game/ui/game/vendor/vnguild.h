// The guild registrar's pages of the vendor window: buying services for the
// player's guild, giving faction points to the guild's alliance,
// registering a guild (name and tag) and designing and buying the guild's
// cape on a doll of the player's character. Each keeps one request out at a
// time and shows a failed one in its error box.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/game/vendor/vendor.h"

#include <cstdint>

// Guild add-service page.
enum : uint32_t
{
    VN_GUILD_SERVICE_TXT_HELP = 0,
    VN_GUILD_SERVICE_BTN_BUY = 1,
    VN_GUILD_SERVICE_BTN_EXIT = 2,
    VN_GUILD_SERVICE_LIST = 3,
    VN_GUILD_SERVICE_INFO = 4,
    VN_GUILD_SERVICE_ERROR = 5,
};
// Children of a service entry and of the info panel.
enum : uint32_t
{
    VN_GUILD_SERVICE_ENTRY_ICON = 0,
    VN_GUILD_SERVICE_ENTRY_OWNED = 1,
    VN_GUILD_SERVICE_ENTRY_NAME = 2,
    VN_GUILD_SERVICE_ENTRY_DESC = 3,
    VN_GUILD_SERVICE_ENTRY_GOLD = 4,
    VN_GUILD_SERVICE_ENTRY_SELECTION = 5,
};
// Entry messages: 72 sets the owned flag, 73 the service.
const uint32_t VN_GUILD_SERVICE_ENTRY_MSG_OWNED = 72;
const uint32_t VN_GUILD_SERVICE_ENTRY_MSG_SERVICE = 73;
// The page's buy button tooltip, for tests (out: const char16_t* coded, or
// null without one).
const uint32_t VN_GUILD_SERVICE_MSG_GET_TIP = 90;
// No service.
const uint32_t VN_GUILD_SERVICE_NONE = 15;
// A service's texts and icon (-1 none).
struct VnGuildServiceInfo
{
    uint32_t name, description;
    int32_t icon;
};
VnGuildServiceInfo VnGuildServiceGetInfo(uint32_t service);
// The services of an offer's mask, lowest first; bits from 15 up are not
// services and are dropped (logged).
unsigned VnGuildServiceList(uint32_t offered, uint32_t services[VN_GUILD_SERVICE_NONE]);

// Guild faction page.
enum : uint32_t
{
    VN_GUILD_FACTION_TXT_DESC = 0,
    VN_GUILD_FACTION_TXT_REQUIREMENT = 1,
    VN_GUILD_FACTION_BTN_CONTRIBUTE = 2,
    VN_GUILD_FACTION_BTN_EXIT = 3,
    VN_GUILD_FACTION_CONFIRM = 4,
    VN_GUILD_FACTION_ERROR = 5,
};
enum : uint32_t
{
    VN_FACTION_CONFIRM_TXT_HEADER = 0,
    VN_FACTION_CONFIRM_TXT_TEXT = 1,
    VN_FACTION_CONFIRM_EDIT = 2,
};
// The points a contribution gives.
const uint32_t VN_GUILD_FACTION_POINTS = 5000;
// The description's string id for a faction (0 or 1) in the state of the
// player, the guild and the alliance.
struct VnGuildFactionState
{
    uint32_t faction;
    uint32_t leaning; // 0, 1 or 4 for none
    bool inGuild;
    uint32_t allianceFaction; // 4 for none
    uint32_t points;          // the player's points of the faction
};
uint32_t VnGuildFactionDescription(const VnGuildFactionState& state);
bool VnGuildFactionEligible(const VnGuildFactionState& state);

// Guild registration page.
enum : uint32_t
{
    VN_GUILD_REGISTER_BTN_REGISTER = 0,
    VN_GUILD_REGISTER_BTN_EXIT = 1,
    VN_GUILD_REGISTER_FORM = 2,
    VN_GUILD_REGISTER_TXT_IN_GUILD = 3,
    VN_GUILD_REGISTER_GOLD = 4,
    VN_GUILD_REGISTER_ERROR = 5,
};
// The name-and-tag form.
enum : uint32_t
{
    VN_GUILD_NAME_FORM_NAME = 0,
    VN_GUILD_NAME_FORM_TAG = 1,
    VN_GUILD_NAME_FORM_TXT_NAME = 2,
    VN_GUILD_NAME_FORM_TXT_TAG = 3,
};
const uint32_t VN_GUILD_NAME_FORM_MSG_GET_NAME = 70; // out: char16_t[GUILD_NAME_CHARS]
const uint32_t VN_GUILD_NAME_FORM_MSG_GET_TAG = 71;  // out: char16_t[GUILD_TAG_CHARS]
const uint32_t VN_GUILD_NAME_FORM_MSG_IS_VALID = 72; // out: uint32_t
const uint32_t VN_GUILD_NAME_FORM_NOTIFY_CHANGED = 6;

// Guild tabard page.
enum : uint32_t
{
    VN_GUILD_TABARD_TXT_HELP = 0,
    VN_GUILD_TABARD_DOLL = 1,
    VN_GUILD_TABARD_COLOR = 2,
    VN_GUILD_TABARD_EMBLEM = 3,
    VN_GUILD_TABARD_PATTERN = 4,
    VN_GUILD_TABARD_BTN_ZOOM = 5,
    VN_GUILD_TABARD_BTN_ACCEPT = 6,
    VN_GUILD_TABARD_BTN_RANDOM = 7,
    VN_GUILD_TABARD_BTN_CANCEL = 8,
    VN_GUILD_TABARD_GOLD = 9,
    VN_GUILD_TABARD_ERROR = 10,
};
// Modes of the registration and tabard pages.
enum : uint32_t
{
    VN_GUILD_MODE_NONE = 0,
    VN_GUILD_MODE_IN_GUILD = 1, // registration: already in a guild
    VN_GUILD_MODE_FORM = 2,     // registration: the form
    VN_GUILD_MODE_NO_GUILD = 1, // tabard: no guild
    VN_GUILD_MODE_DESIGNER = 2, // tabard: the designer
};
// The page's mode (out: uint32_t), the tabard page's design (out:
// GuildCliCape) and its doll's view (out: uint32_t).
const uint32_t VN_GUILD_MSG_GET_MODE = 91;
const uint32_t VN_GUILD_TABARD_MSG_GET_DESIGN = 92;
const uint32_t VN_GUILD_TABARD_MSG_GET_VIEW = 93;
// The doll's views: the whole body, and the back with the cape.
const uint32_t VN_GUILD_TABARD_VIEW_BODY = 1;
const uint32_t VN_GUILD_TABARD_VIEW_CAPE = 6;
// The least guild rank that buys a cape.
const uint32_t VN_GUILD_TABARD_RANK = 5;

int32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildServicePanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildFactionProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnFactionConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildNameFormProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildTabardProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The transaction kind an answer to a request is for (msgId
// VENDOR_UI_MSG_ERROR or VENDOR_UI_MSG_DONE, msg its record).
inline uint32_t VnGuildAnswerKind(uint32_t msgId, const void* msg)
{
    return msgId == VENDOR_UI_MSG_ERROR ? static_cast<const VendorErrorUi*>(msg)->kind
                                        : static_cast<const VendorDoneUi*>(msg)->kind;
}
