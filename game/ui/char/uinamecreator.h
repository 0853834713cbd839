// The name entry control: the one place where the player types a name the
// servers will check (a character name in creation and the rename dialogs,
// a guild name, a guild tag). It offers the writing systems (name modes) of
// the account's territory, checks the text with the network library's name
// rules on every change, marks the characters that break a rule, shows one
// line per rule with a passed or failed icon, a status line with the room
// left, and answers whether the name is valid. It never refuses a name
// itself: an invalid name only leaves the valid flag clear.
#pragma once

#include "engine/frame/frame.h"
#include "net/gamelib/gmname.h"

#include <cstdint>

// Creator types (the create parameter is the type itself).
const unsigned NAME_CREATOR_CHARACTER = 0;
const unsigned NAME_CREATOR_GUILD = 1;
const unsigned NAME_CREATOR_GUILD_TAG = 2;

// Rule checks, each with one rule line (child RULES_CHECK_CHILD + check).
const unsigned RULE_CHECKS = 6;
const unsigned RULE_CHECK_MAXIMUM = 0;
const unsigned RULE_CHECK_MINIMUM = 1;
const unsigned RULE_CHECK_CHARACTERS = 2;
const unsigned RULE_CHECK_NATIVE = 3;
const unsigned RULE_CHECK_TWO_WORDS = 4;
const unsigned RULE_CHECK_NO_SPACES = 5;
const uint32_t RULES_CHECK_CHILD = 5;
const uint32_t CHILD_RULES_CHECK_TERM = RULES_CHECK_CHILD + RULE_CHECKS;

// Children of the control.
enum : uint32_t
{
    NAME_CHILD_MODES = 0,
    NAME_CHILD_EDIT = 1,
    NAME_CHILD_HINT = 2,
    NAME_CHILD_MODES_LABEL = 3,
    NAME_CHILD_STATUS = 4,
};

// Messages of the control.
const uint32_t NAME_MSG_GET_TEXT = 70;     // msg: the buffer's characters (value); out: buffer
const uint32_t NAME_MSG_GET_LENGTH = 71;   // out: uint32_t
const uint32_t NAME_MSG_IS_VALID = 72;     // out: uint32_t
// Notification to the parent: the text or the mode changed.
const uint32_t NAME_NOTIFY_CHANGED = 6;

// Text buffers of the check (terminator included).
const unsigned NAME_CHECK_CHARS = 33;

// Status and hint texts.
const uint32_t NAME_TEXT_FAILED_MAXIMUM = 1173;
const uint32_t NAME_TEXT_CHARS_LEFT = 1171;
const uint32_t NAME_TEXT_NO_CHARS_LEFT = 1172;
const uint32_t NAME_TEXT_MODES_LABEL = 1165;

// The modes offered for a creator type in a territory (from 7 on: 0); the
// first is the default.
unsigned UiNameGetModes(unsigned creatorType, unsigned territory, const unsigned** modes);
// The rule flags of a mode for a creator type.
unsigned UiNameGetRuleFlags(unsigned creatorType, unsigned mode);
void UiNameGetLimits(unsigned creatorType, unsigned mode, unsigned* minChars, unsigned* maxChars);
// The rule flag bits grouped under a rule check.
unsigned UiNameCheckFlags(unsigned check);
// The rule checks shown for a mode, in display order; returns their count.
unsigned UiNameShownChecks(unsigned creatorType, unsigned mode, unsigned checks[RULE_CHECKS]);

// One rule line's text: its id (+1 when the rule is met) and number
// parameter (-1: none).
struct UiNameRuleText
{
    uint32_t textId;
    int32_t number;
};
// Mode NAME_MODES: not set yet.
UiNameRuleText UiNameRuleLineText(unsigned check, unsigned creatorType, unsigned mode,
                                  bool passed);

// The result of one validation.
struct UiNameCheck
{
    unsigned failedFlags;
    unsigned charsLeft;
    unsigned markCount;
    uint32_t marks[NAME_CHECK_CHARS]; // 1: the character breaks a rule
    uint32_t statusText;
    bool valid;
};
UiNameCheck UiNameValidate(unsigned creatorType, unsigned mode, const char16_t* text);

// The passed and failed icons (art 157942, four 32 x 32 images), shared by
// the rule lines and the rename dialogs while any of them holds a
// reference.
const int32_t UI_NAME_ICON_PASSED = 1;
const int32_t UI_NAME_ICON_FAILED = 3;
HFrameImageList UiNameIconsAcquire();
void UiNameIconsRelease();

int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, void* msg, void* out);
