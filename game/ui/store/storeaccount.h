// The store account pages: the choice between logging in to a store
// account and creating one (with the log-in fields), the new account's
// personal details, and its log-in. Each checks its requirements, shows
// them as status lines and tells the store window when the next step may
// go; what was typed is wiped from the edits whenever the store window asks.
#pragma once

#include "base/os/win32/ostime.h"
#include "engine/frame/frame.h"

#include <cstdint>

// The rules of the pages.
// A log-in name: at least 5 characters, the first a letter A-Z or a-z.
bool StoreLoginNameValid(const char16_t* name);
// A password: at least 8 characters, a letter first and something other
// than a letter after it; the confirmation equal to it, letter case
// included.
bool StorePasswordValid(const char16_t* password, const char16_t* confirmation);
// A security question of more than 2 characters and an answer.
bool StoreQuestionValid(const char16_t* question, const char16_t* answer);
// The age on `today` of someone born on (year, month, day); month and day
// count from 1.
int StoreAge(const OsDate& today, int year, unsigned month, unsigned day);
// Removes every character but digits, space and ( ) + - / X \ x; true when
// something was removed.
bool StorePhoneFilter(char16_t* text);
unsigned StorePhoneDigits(const char16_t* text);
// The store's idea of today (the system clock unless a test set a date).
OsDate StoreToday();
void StoreSetToday(const OsDate* date);

// Child codes the tests and the window use.
enum : uint32_t
{
    STORE_LINK_LOGIN = 1,
    STORE_LINK_CREATE = 2,
    STORE_LINK_NAME = 3,
    STORE_LINK_PASSWORD = 4,
};
enum : uint32_t
{
    STORE_NEW_COUNTRY = 1,
    STORE_NEW_MONTH = 2,
    STORE_NEW_DAY = 3,
    STORE_NEW_YEAR = 4,
    STORE_NEW_STATE = 5,
    STORE_NEW_NEWS_YES = 6,
    STORE_NEW_NEWS_NO = 7,
    STORE_NEW_FIRST = 8,
    STORE_NEW_LAST = 9,
    STORE_NEW_LINE1 = 10,
    STORE_NEW_LINE2 = 11,
    STORE_NEW_CITY = 12,
    STORE_NEW_POSTAL = 13,
    STORE_NEW_OTHER_STATE = 14,
    STORE_NEW_PHONE = 15,
    STORE_NEW_EMAIL = 16,
    STORE_NEW_STATUS_FIRST = 23,
};
enum : uint32_t
{
    STORE_LOGIN_OPTION = 1,
    STORE_LOGIN_NAME = 2,
    STORE_LOGIN_PASSWORD = 3,
    STORE_LOGIN_CONFIRM = 4,
    STORE_LOGIN_QUESTION = 5,
    STORE_LOGIN_ANSWER = 6,
    STORE_LOGIN_STATUS_FIRST = 11,
};

// Notifications of the pages to the store window.
const uint32_t STORE_LINK_NOTIFY_VALID = 6;  // param: 1 a name and a password typed, else 0
const uint32_t STORE_LINK_NOTIFY_CHOICE = 7; // param: 1 log in chosen, 0 create an account
const uint32_t STORE_NEW_NOTIFY_VALID = 6;   // param: 1 every requirement met, else 0
const uint32_t STORE_LOGIN_NOTIFY_VALID = 6; // param: 1 every requirement met, else 0

// The requirement mask of the creation pages (tests); 0 for another frame.
uint32_t StoreAccountGetMask(uint32_t page);
