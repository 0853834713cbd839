// Account creation from the pre-game screen: a paged frame (the choice
// page, then the e-mail page with the address and the password typed twice
// each and live check marks) that sends the creation request; the postal
// address page; and the small pre-set controls and the page backdrop that
// the account screens share.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// States of the creation frame.
enum : uint32_t
{
    CREATE_STATE_CHOOSE = 0,
    CREATE_STATE_EMAIL = 1,
    CREATE_STATES = 7, // as a next state: the page is ready for the request
};

// Children of the creation frame (the page table's rows and the boxes).
enum : uint32_t
{
    ACT_CREATE_BOTTOM_BAR = 0,
    ACT_CREATE_EMAIL = 4,
    ACT_CREATE_BTN_CANCEL = 6,
    ACT_CREATE_BTN_CREATE = 7,
    ACT_CREATE_CHOOSE = 8,
    ACT_CREATE_BTN_NEXT = 10,
    ACT_CREATE_BTN_PREV = 12,
    ACT_CREATE_TITLE = 13,
    ACT_CREATE_ROWS = 14,
    ACT_CREATE_NET_WAIT = 15,
    ACT_CREATE_ERROR = 17,
    ACT_CREATE_DONE_BOX = 18,
};
// The creation frame's notification to its parent: it is done.
const uint32_t ACT_CREATE_NOTIFY_DONE = 6;
// The choice page's button, and its notification to the frame.
const uint32_t ACT_CREATE_CHOOSE_BTN = 3;
const uint32_t ACT_CREATE_CHOOSE_NOTIFY = 8;

// Children of the e-mail page.
enum : uint32_t
{
    ACT_CR_EMAIL_EDIT = 4,
    ACT_CR_EMAIL_VERIFY_EDIT = 6,
    ACT_CR_PASSWORD_EDIT = 8,
    ACT_CR_PASSWORD_VERIFY_EDIT = 10,
    ACT_CR_ERROR_IMG_FIRST = 12,  // 12 to 15, one per rule
    ACT_CR_ERROR_TEXT_FIRST = 17, // 17 to 20
};
const unsigned ACT_CR_EMAIL_RULES = 4;
// Check images: 1 right, 3 wrong.
const uint32_t ACT_CR_IMAGE_RIGHT = 1;
const uint32_t ACT_CR_IMAGE_WRONG = 3;
// The e-mail page's notifications: all rules hold (6) or not (7).
const uint32_t ACT_CR_NOTIFY_READY = 6;
const uint32_t ACT_CR_NOTIFY_NOT_READY = 7;
// Frame message 70 of the e-mail page: read the fields.
const uint32_t ACT_CR_MSG_READ = 70;
const uint32_t ACT_CR_MSG_WRITE = 71;
const unsigned ACT_CR_EMAIL_CHARS = 64;
const unsigned ACT_CR_PASSWORD_CHARS = 101;
struct ActCrEmailRecord
{
    char16_t email[ACT_CR_EMAIL_CHARS];
    char16_t password[ACT_CR_PASSWORD_CHARS];
};

// The four rules of the e-mail page, in row order: the address, the
// address again, the password (7 characters or more), the password again.
// Bit i set when rule i holds.
unsigned ActCrEmailCheck(const char16_t* address, const char16_t* addressAgain,
                         const char16_t* password, const char16_t* passwordAgain);

// The postal address page's record (messages 70 read and 71 write). What
// it holds stays on the page: nothing stores, uploads or logs it.
struct ActCrAddressRecord
{
    uint32_t unused;
    char16_t firstName[28];
    char16_t lastName[28];
    char16_t address1[32];
    char16_t address2[32];
    char16_t postalCode[12];
    char16_t city[28];
    char16_t country[28];
};
// Children of the address page.
enum : uint32_t
{
    ACT_CR_ADDR_FIRST_EDIT = 1,
    ACT_CR_ADDR_LAST_EDIT = 3,
    ACT_CR_ADDR_LINE1_EDIT = 6,
    ACT_CR_ADDR_LINE2_EDIT = 8,
    ACT_CR_ADDR_CITY_EDIT = 10,
    ACT_CR_ADDR_POSTAL_EDIT = 12,
    ACT_CR_ADDR_COUNTRY = 14,
    ACT_CR_ADDR_ERROR_IMG = 16,
    ACT_CR_ADDR_ERROR = 18,
};
// Complete: both names, city and postal code, and an address line.
bool ActCrAddressIsComplete(const ActCrAddressRecord& record);
// The country list's order: "__", "CA", "FR", "DE", "IT", "ES", "GB",
// "US" first, then by name without letter case. Below, equal or above 0.
int ActCrAddressCompareCountries(const char16_t* codeA, const char16_t* nameA,
                                 const char16_t* codeB, const char16_t* nameB);

int32_t ActCreateProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCreateChoosePageProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCrEmailProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCrAddressProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Pre-set controls of the account screens' page tables.
int32_t ActPresetCancelBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActPresetNextBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActPresetPrevBtnProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActPresetTitleProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCreateBtnCreateProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActPresetLabelProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActBottomBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The page backdrop, a subclass with its parameter.
int32_t UiPageArtProc(const FrameMsgHdr* hdr, void* msg, void* out);

// A row of a paged account screen: shown in the states of its mask.
struct ActPageRow
{
    uint32_t code;
    const char16_t* name;
    FrameProc proc;
    uint32_t stateMask;
    int32_t depth;
    uint32_t flags;
    uint32_t artParam;
};
const uint32_t ACT_PAGE_FOCUS = 1;
const uint32_t ACT_PAGE_ENABLE_BY_NEXT = 2;
const uint32_t ACT_PAGE_NEEDS_PREV = 4;
const uint32_t ACT_PAGE_ART = 8;
class CUiInterfaceState;
// Shows the rows of the current state (creating them when missing), hides
// the others; a flagged row takes the focus or follows the next state.
void ActPagesRefresh(uint32_t frame, const CUiInterfaceState& state, const ActPageRow* rows,
                     unsigned count);
void ActPagesEnable(uint32_t frame, const ActPageRow* rows, unsigned count, bool enabled);
