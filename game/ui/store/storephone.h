// The phone payment page: the cart's phone purchase row paid through a
// premium phone service. It asks the server for the chosen method's number
// and code, shows them with the provider's links, and sends the code the
// player received as the purchase.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>

// The phone payment information (92 bytes).
struct StorePhoneInfo
{
    uint32_t result;
    uint32_t currency;
    uint32_t rate;
    char16_t country[4];
    char16_t service1[20];
    char16_t service2[16];
};
static_assert(sizeof(StorePhoneInfo) == 92);
// False (logged) for a record cut short, in a currency outside the tables
// or with a text that does not end inside its field: a failed request.
bool StorePhoneInfoParse(const void* data, unsigned bytes, StorePhoneInfo* out);

// The provider's pages: the link slot of a phone row (-1: none) and the
// address of a page (0 privacy, 1 support, 2 terms) for a slot, country
// index (1 "DE") and method; empty when the slot has no page.
int StorePhoneLinkSlot(uint32_t row);
std::string StorePhoneLinkUrl(unsigned page, int slot, unsigned country, unsigned method);
// The provider's site ([Store] PaymentProvider); only https addresses are
// taken. The default is a placeholder that opens nothing real.
bool StorePhoneSetProviderBase(const char16_t* base);

// Child codes of the page and of a number panel.
enum : uint32_t
{
    STORE_PHONE_TILE0 = 0,
    STORE_PHONE_TILE1 = 1,
    STORE_PHONE_PANEL0 = 2,
    STORE_PHONE_PANEL1 = 3,
    STORE_PHONE_WAIT = 4,
};
enum : uint32_t
{
    STORE_PHONE_SEND = 0,
    STORE_PHONE_RULE_BOTTOM = 1,
    STORE_PHONE_RULE_TOP = 2,
    STORE_PHONE_LOGO = 3,
    STORE_PHONE_LOGO_GB = 4,
    STORE_PHONE_BANNER = 5,
    STORE_PHONE_CODE = 6,
    STORE_PHONE_INSTRUCTIONS = 9,
    STORE_PHONE_HELP_LINK = 10,
    STORE_PHONE_PRIVACY = 13,
    STORE_PHONE_SUPPORT = 14,
    STORE_PHONE_TERMS = 15,
    STORE_PHONE_HELP = 17,
};
// A number panel's control message: the payment information record
// (StorePhoneInfo) it shows.
const uint32_t STORE_PHONE_PANEL_MSG_INFO = 71;
// Notifications of a number panel and of a method tile to the page: the
// code the player typed goes as the purchase; a tile asks whether its method
// is the chosen one, and is clicked. The page tells the store window when it
// has no phone row or the method's information failed.
const uint32_t STORE_PHONE_PANEL_NOTIFY_SEND = 6;     // data: const char16_t*, the code
const uint32_t STORE_PHONE_TILE_NOTIFY_IS_CHOSEN = 6; // data: uint32_t*, set to 1 if it is
const uint32_t STORE_PHONE_TILE_NOTIFY_CLICKED = 7;
const uint32_t STORE_PHONE_NOTIFY_FAILED = 6;
// The service text a panel shows (tests).
std::u16string StorePhonePanelService(uint32_t panel);
