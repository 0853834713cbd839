// The chat box's parts: the chat log (the latest lines of the log in their
// channels' colours, without the channels the filters hide), the button
// that opens and closes the box and the tab pages' look. Least forms: the
// log shows lines without scrolling or names to click.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

// Messages of the parts.
const uint32_t GM_CHAT_LOG_MSG_INTERACTIVE = 70; // msg: the flag as a value
const uint32_t GM_CHAT_STATE_BTN_MSG_STATE = 81; // msg: the state as a value
const uint32_t GM_CHAT_TABS_MSG_STATE = 79;      // msg: the state as a value
// The most lines the log shows.
const unsigned GM_CHAT_LOG_SHOWN = 12;

int32_t GmChatLogProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatStateBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GmChatTabsProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A template link of a prepared line: link ids count from 2 (1 is the
// sender's name).
struct ChatLineTemplateLink
{
    uint32_t linkId;
    std::u16string code;
    std::u16string name;
    unsigned templateType;
};
const uint32_t CHAT_LINE_FIRST_TEMPLATE_LINK = 2;
const char16_t CHAT_LINE_QUOTE_MARK[] = u"<quote>";

// Prepares a decoded chat line for the mark-up text. What follows the
// line's "<quote>" is the other player's text: it goes through the chat
// filter at filterLevel first; then every run of it is written as
// "<quote=N>" with its N UTF-16 units, so that no character of it can open
// a tag, and in channels other than 3 and 12 its "[name;code]" template
// codes become links (a channel 11 text is also cut at its paragraph tags).
// The text before "<quote>" is the program's own and stays. disclaimers[t]
// is the link text of template type t (null: empty). False when the
// filter removed the player's text: the line shows nothing.
bool ChatLinePrepareText(std::u16string* text, int32_t channel, unsigned filterLevel,
                         uint32_t textColor, const char16_t* const disclaimers[2],
                         std::vector<ChatLineTemplateLink>* links);
