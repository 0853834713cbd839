// Links and small dividers of the game windows: the URL link (a text button
// opening one of the game's fixed web pages), the web link (the reference
// page of a quest, guild, map, skill or profession, or any URL id, with the
// target shown as its tooltip), the collapsible group header and the divider
// line. Pages open only through the UI root's UiOpenUrl / UiOpenUrlById.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

#include <cstdint>

// The fixed pages of the URL link: {URL id, string id of the link text}.
struct UiCtlUrlInfo
{
    unsigned urlId;
    uint32_t textId;
};
const unsigned UI_CTL_URL_LINKS = 26;
extern const UiCtlUrlInfo s_urlInfo[UI_CTL_URL_LINKS];

// URL link: shows another row of s_urlInfo; msg: the index.
const uint32_t UI_CTL_URL_MSG_SET_LINK = 81;

// Web link messages.
enum : uint32_t
{
    UI_CTL_WEB_LINK_MSG_SET_URL = 70,        // msg: URL id (1 to 51)
    UI_CTL_WEB_LINK_MSG_SET_QUEST = 71,      // msg: challenge id
    UI_CTL_WEB_LINK_MSG_SET_GUILD = 72,      // msg: guild name (wide, not empty)
    UI_CTL_WEB_LINK_MSG_SET_MAP = 73,        // msg: const UiCtlWebLinkMap*
    UI_CTL_WEB_LINK_MSG_SET_SKILL = 74,      // msg: skill id
    UI_CTL_WEB_LINK_MSG_SET_PROFESSION = 75, // msg: profession id
    UI_CTL_WEB_LINK_MSG_GET_TEXT = 76,       // out: TArray<char16_t>
    UI_CTL_WEB_LINK_MSG_GET_AVAILABLE = 77,  // out: uint32_t
    UI_CTL_WEB_LINK_MSG_SET_TEXT = 78,       // msg: coded text
    UI_CTL_WEB_LINK_MSG_GET_URL = 0x7FFFFFF0, // msg: UiCtlWebLinkUrlRec* (UiCtlWebLinkGetUrl)
};

struct UiCtlWebLinkUrlRec
{
    char* text;
    unsigned chars;
};
// Link types.
enum : uint32_t
{
    UI_CTL_WEB_LINK_URL = 0,
    UI_CTL_WEB_LINK_QUEST = 1,
    UI_CTL_WEB_LINK_GUILD = 2,
    UI_CTL_WEB_LINK_MAP = 3,
    UI_CTL_WEB_LINK_SKILL = 4,
    UI_CTL_WEB_LINK_PROFESSION = 5,
    LINK_TYPES = 6,
};
// Frame style of the web link: 8 units taller.
const uint32_t UI_CTL_WEB_LINK_STYLE_TALL = 0x1000;

struct UiCtlWebLinkMap
{
    uint32_t missionId;
    uint32_t mapFlag; // 0 the mission's outpost, 1 the mission map itself
};

// Web link notifications.
const uint32_t UI_CTL_WEB_LINK_NOTIFY_AVAILABLE = 6; // param 1: its page can be opened
const uint32_t UI_CTL_WEB_LINK_NOTIFY_DECODED = 7;   // param: the caption's decode result
// Characters of a link's address, terminator included.
const unsigned UI_CTL_WEB_LINK_URL_CHARS = 256;

// Group header messages (answered by the header itself).
enum : uint32_t
{
    UI_CTL_GROUP_HEADER_MSG_GET_OPEN = 70, // out: uint32_t
    UI_CTL_GROUP_HEADER_MSG_GET_NAME = 71, // out: TArray<char16_t>
    UI_CTL_GROUP_HEADER_MSG_SET_OPEN = 72, // msg: 0 or 1
    UI_CTL_GROUP_HEADER_MSG_SET_NAME = 73, // msg: coded text
};
// Group header notifications.
const uint32_t UI_CTL_GROUP_HEADER_NOTIFY_OPEN = 6;    // param: 1 opened, 0 closed
const uint32_t UI_CTL_GROUP_HEADER_NOTIFY_DECODED = 7; // param: the name's decode result
// Group header frame styles.
const uint32_t UI_CTL_GROUP_HEADER_STYLE_FIXED = 0x1000;    // no expand button, name disabled
const uint32_t UI_CTL_GROUP_HEADER_STYLE_NAME_MUTE = 0x2000; // the name ignores the mouse
// Child codes.
const uint32_t UI_CTL_GROUP_HEADER_CHECK_OPEN = 0;
const uint32_t UI_CTL_GROUP_HEADER_TXT_NAME = 1;

// Divider frame styles.
const uint32_t UI_CTL_DIVIDER_STYLE_ALT = 0x1000;
const uint32_t UI_CTL_DIVIDER_STYLE_WIDE = 0x2000;
const uint32_t UI_CTL_DIVIDER_STYLE_VERTICAL = 0x4000;

// Create parameter: the s_urlInfo index.
int32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Create parameter: the coded name.
int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The address a web link opens (not empty).
void UiCtlWebLinkGetUrl(uint32_t frameId, char* urlText, unsigned chars);
// The text its tooltip shows: the address without an unencrypted scheme's
// prefix, only the host for the wiki's pages.
void UiCtlWebLinkGetTipText(const char* url, char16_t* text, unsigned chars);
