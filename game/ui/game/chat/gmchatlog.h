// The chat box's parts: the chat log (the chat ring's lines in their
// channels' colours, with optional time stamps, fading, channel filters,
// quoted player text, clickable sender names and template links), the
// button that opens and closes the box and the tab pages' look.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

// Messages of the parts.
const uint32_t GM_CHAT_LOG_MSG_INTERACTIVE = 70; // msg: the expanded flag as a value
const uint32_t GM_CHAT_STATE_BTN_MSG_STATE = 81; // msg: the state as a value
const uint32_t GM_CHAT_TABS_MSG_STATE = 79;      // msg: the state as a value

// The log's child: a scrolling view whose page is the list of line items
// (codes 0..CHAT_LOG_ITEMS-1, oldest first).
const uint32_t CHAT_LOG_CHILD_VIEW = 0;
const uint32_t CHAT_LOG_ITEMS = 512;
// Seconds a new line stays opaque, then fades out over the second figure
// (while the box is collapsed).
const float CHAT_LOG_LINE_SECONDS = 18.5f;
const float CHAT_LOG_FADE_SECONDS = 2.5f;

// Messages of a line item.
enum : uint32_t
{
    CHAT_LINE_MSG_REDECODE = 70,  // prepare the text again
    CHAT_LINE_MSG_IS_OLD = 71,    // answer: 1 once its display time passed
    CHAT_LINE_MSG_SET_OLD = 72,   // msg: the flag as a value
    CHAT_LINE_MSG_SET_CONTENT = 73, // msg: const ChatLineContent*
    CHAT_LINE_MSG_HAS_TEXT = 74,  // answer: 1 unless the prepared text is empty
    CHAT_LINE_MSG_ANNOUNCE = 75,  // msg: 1 to log "Chat log: a new line shows on channel N"
                                  // once its next text is prepared and not empty
};
struct ChatLineContent
{
    const char16_t* codedText;
    int32_t channel;
    uint64_t time;
};
// Notifications of a line item to the log: the disclaimer of a template
// type (param: the type; data: std::u16string* out), the sender's name
// clicked (param: const char16_t* the name) and an empty line (param: its
// code).
const uint32_t CHAT_LINE_NOTIFY_DISCLAIMER = 46;
const uint32_t CHAT_LINE_NOTIFY_NAME = 47;
const uint32_t CHAT_LINE_NOTIFY_EMPTY = 48;
// The anchor id of the sender's name in a chat line's text.
const uint32_t CHAT_LINE_SENDER_LINK = 1;

// The UI message a template link asks the code window with (the first two
// words are the game view's template record).
const uint32_t CHAT_UI_MSG_TEMPLATE_CODE_OPEN = 0x100001b9;
struct ChatTemplateCodeRec
{
    uint32_t agent; // 0
    uint32_t templateType;
    const char16_t* code;
    const char16_t* name;
};

// Coded texts of the log: the disclaimers of skill (type 1) and equipment
// (type 0) template links and the time stamp in front of a line.
const uint32_t CHAT_LOG_TEXT_DISCLAIMER_SKILLS = 75647;
const uint32_t CHAT_LOG_TEXT_DISCLAIMER_EQUIP = 75648;
const uint32_t CHAT_LOG_TEXT_TIME_STAMP = 100270;
const uint32_t CHAT_LOG_TEXT_CHANNEL_13 = 57736;
// Preference flags: time stamps in front of the lines; the channel filters.
const unsigned CHAT_LOG_PREF_TIME_STAMPS = 86;
const unsigned CHAT_LOG_PREF_FILTER_FIRST = 4;
const unsigned CHAT_LOG_PREF_FILTER_LAST = 10;

int32_t ChatLogProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ChatLineProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ChatBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ChatPageProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The coded text a line shows: its time stamp (with time stamps on), the
// channel 13 mark, then the line's own text.
const char16_t* ChatLineComposeText(const char16_t* codedText, int32_t channel, uint64_t time,
                                    bool timeStamps);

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
