// The account-name page of the vendor window: the player chooses one of
// the account's characters' names as the name the whole account is shown
// under, confirms it by typing it again, and on success the new name is
// announced in the chat log and the vendor window closes.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t
{
    VN_ACCT_NAME_TXT = 0,
    VN_ACCT_NAME_LIST = 1,
    VN_ACCT_NAME_BTN_EXIT = 2,
    VN_ACCT_NAME_BTN_CHOOSE = 3,
    VN_ACCT_NAME_CONFIRM = 4,
    VN_ACCT_NAME_ERROR = 5,
};
// Confirmation dialog children.
enum : uint32_t
{
    VN_ACCT_CONFIRM_TEXT = 0,
    VN_ACCT_CONFIRM_EDIT = 1,
    VN_ACCT_CONFIRM_BTN_OK = 2,
    VN_ACCT_CONFIRM_BTN_CANCEL = 3,
};
// Name entry children.
const uint32_t VN_ACCT_ENTRY_CURRENT = 2;
// The names compared and sent: 20 characters with the terminating zero.
const unsigned VN_ACCT_NAME_CHARS = 20;
// The page's state (out uint32_t): bit 0 confirming, bit 1 request out.
const uint32_t VN_ACCT_NAME_MSG_GET_FLAGS = 90;
const uint32_t VN_ACCT_FLAG_CONFIRMING = 1;
const uint32_t VN_ACCT_FLAG_ISSUED = 2;

struct VnAcctNameEntry
{
    uint32_t code; // index in the character list; the own name the next
    std::u16string name;
    bool current;
};
// The names offered: the account's characters' names, the own character's
// when the list lacks it, sorted by name, the current account name marked.
std::vector<VnAcctNameEntry> VnAcctNameEntries(const std::vector<std::u16string>& characters,
                                               const std::u16string& own,
                                               const std::u16string& current);

int32_t VnAccountNameProc(const FrameMsgHdr* hdr, void* msg, void* out);
