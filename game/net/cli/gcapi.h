// The client's interface to the log-in server: start and stop of the
// network client, log-in through the portal, log-out, and one operation per
// request; each request is a transaction whose result comes back as a
// notification (event 35, sender 0, a code and a payload that starts with
// the error word). Runs on the client's event context.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <cstdint>

// Notification codes.
const uint32_t GC_NOTIFY_CLIENT_TERRITORY = 10;
const uint32_t GC_NOTIFY_ACCOUNT_CREATED = 13;
const uint32_t GC_NOTIFY_LOGIN = 14;
const uint32_t GC_NOTIFY_REGION = 15;
const uint32_t GC_NOTIFY_PASSWORD_CHANGED = 19;
const uint32_t GC_NOTIFY_PREFS_UPLOADED = 21;
const uint32_t GC_NOTIFY_ACCOUNT_VALUES = 26;
const uint32_t GC_NOTIFY_DISTRICT_COUNTS = 27;
const uint32_t GC_NOTIFY_TRAVEL = 29;
const uint32_t GC_NOTIFY_GAME_ENTRY = 30;
const uint32_t GC_NOTIFY_CHAR_DELETED = 33;
const uint32_t GC_NOTIFY_CHAR_PLAY = 35;
const uint32_t GC_NOTIFY_CHAR_CREATED = 36;
const uint32_t GC_NOTIFY_CHAR_RENAMED = 37;
const uint32_t GC_NOTIFY_FRIEND_ADDED = 48;
const uint32_t GC_NOTIFY_FRIEND_COUNT = 50;
const uint32_t GC_NOTIFY_NOTICE_TEXTS = 46;
const uint32_t GC_NOTIFY_STORE_VALUE = 55;
const uint32_t GC_NOTIFY_STORE = 56;
const uint32_t GC_NOTIFY_PURCHASE = 59;
const uint32_t GC_NOTIFY_PRICES = 60;
const uint32_t GC_NOTIFY_PHONE_INFO = 190;
const uint32_t GC_NOTIFY_OFFERS = 193;
const uint32_t GC_NOTIFY_PHONE_PAY = 201;
const uint32_t GC_NOTIFY_CHAR_RENAMED_PAID = 203;
const uint32_t GC_NOTIFY_PORTAL_STEP = 205;

// Errors of the log-in path.
const uint32_t GC_LOGIN_ERROR_PORTAL = 242;
const uint32_t GC_LOGIN_ERROR_PORTAL_UNKNOWN = 243;
const uint32_t GC_LOGIN_ERROR_NO_ACCOUNT = 244;
const uint32_t GC_LOGIN_ERROR_TOO_MANY_ACCOUNTS = 245;
const uint32_t GC_LOGIN_ERROR_NO_PORTAL = 248;
const uint32_t GC_LOGIN_ERROR_ACCOUNT_LIST = 249;

const int NET_PENDING = -1;
const unsigned GC_TERRITORIES = 7; // territories 0 to 6
const unsigned GC_ACCOUNT_CHARS = 64;
const unsigned GC_PASSWORD_CHARS = 101;
const unsigned GC_CHAR_NAME_CHARS = 20;
const unsigned GC_CHAR_SUMMARY_BYTES = 64;
const unsigned GC_ACCOUNT_PREFS_BYTES = 2048;
const unsigned GC_STORE_ROWS = 128;
const unsigned GC_STORE_ITEMS = 128;

#pragma pack(push, 4)
// The 304-byte payload of notification 14.
struct GcLoginResult
{
    uint32_t error;
    char16_t accountName[GC_ACCOUNT_CHARS];
    char16_t characterName[GC_CHAR_NAME_CHARS];
    ExeAddr gameAddress;
    uint32_t territory;
    uint16_t portalStatus[4];
    uint32_t region;
    uint32_t value2;
    uint32_t accountKind;
    uint8_t gameEntry[16];
    uint8_t characterId[16];
    uint32_t pad;
    uint8_t accountWords[2][8];
    uint32_t byteValue;
    uint32_t paidRenames;
    uint32_t values[2];
    uint32_t extraFlag;
    uint8_t extra[12];
};
#pragma pack(pop)
static_assert(sizeof(GcLoginResult) == 304);

// One entry of the character list (132 bytes).
struct GcCharacter
{
    uint32_t first; // 3600 after a successful deletion request
    uint32_t summaryBytes;
    uint8_t id[16];
    char16_t name[GC_CHAR_NAME_CHARS];
    uint8_t summary[GC_CHAR_SUMMARY_BYTES];
    uint32_t value;
};
static_assert(sizeof(GcCharacter) == 132);

// Notification 27: the result, the map and territory asked about and the
// players in each language district.
const unsigned GC_DISTRICT_LANGUAGES = 11;
struct GcDistrictCounts
{
    uint32_t error;
    uint32_t map;
    uint32_t territory;
    uint32_t counts[GC_DISTRICT_LANGUAGES];
};

// Character results (notifications 33, 36, 37, 203): error, name, id.
struct GcCharacterResult
{
    uint32_t error;
    char16_t name[GC_CHAR_NAME_CHARS];
    char16_t newName[GC_CHAR_NAME_CHARS];
    uint8_t id[16];
};

// Notification 35 (88 bytes): error, name, id, the game-server address.
struct GcPlayResult
{
    uint32_t error;
    char16_t name[GC_CHAR_NAME_CHARS];
    uint8_t id[16];
    ExeAddr gameAddress;
    uint32_t value;
};
static_assert(sizeof(GcPlayResult) == 88);

// One entry of the friend list (624 bytes).
const unsigned GC_FRIEND_TEXT_CHARS = 256;
struct GcFriend
{
    uint8_t id[16];
    uint32_t value;
    char16_t name[GC_CHAR_NAME_CHARS];
    char16_t otherName[GC_CHAR_NAME_CHARS];
    uint64_t time; // from the server's packed day and minute
    char16_t text[GC_FRIEND_TEXT_CHARS];
};
static_assert(sizeof(GcFriend) == 624);

// The store account details of GcApiStoreSetBilling; texts are cut to the
// lengths the server takes (64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4,
// 28, 12, 20 and 64 characters, in this order).
struct GcStoreBilling
{
    uint32_t birthYear, birthMonth, birthDay;
    uint32_t newsOption, loginOption;
    const char16_t* loginName;
    const char16_t* password;
    const char16_t* securityQuestion;
    const char16_t* securityAnswer;
    const char16_t* firstName;
    const char16_t* lastName;
    const char16_t* address1;
    const char16_t* address2;
    const char16_t* city;
    const char16_t* stateCode;
    const char16_t* otherState;
    const char16_t* countryCode;
    const char16_t* reserved;
    const char16_t* postalCode;
    const char16_t* phone;
    const char16_t* email;
};

struct GcStoreRow
{
    uint32_t value;
    uint8_t ids[3][16];
    char16_t text[16];
};

// Starts the network client on a port (0: the default 6112): the portal,
// the channels, the server connections and the first log-in connect.
bool GcApiInit(unsigned port);
void GcApiClose();
// Whether the log-in server's built host name ends in "." (start-up: false
// with option nofqdn; the default is true). Takes effect at the next look-up.
void GcApiSetFqdn(bool fqdn);
// A fixed log-in server ("a.b.c.d[:port]"), instead of the host look-up.
bool GcApiSetAuthHost(const char16_t* text);
void GcApiSetFlushDelay(unsigned ms);

// Log-in through the portal; null account or password asks the portal for
// the game token of the chosen account at once.
void GcApiLogin(const char16_t* account, const char16_t* password, const char16_t* characterName);
// The log-in completion with a portal user id and game token (the portal
// callback calls it; the log-in tool and tests may too).
void GcApiLoginWithToken(const char16_t* account, const uint8_t userId[16],
                         const uint8_t token[16]);
void GcApiLogout();
// True while the log-in server connection is up.
bool GcApiIsAuthConnected();
// Opens the log-in server connection unless it is open or being opened.
void GcApiEnsureAuthConnection();
// The choose-account dialog: the chosen game account.
void GcApiPortalSelectAccount(const char16_t* name);
// The portal account's game accounts (the portal library's list; count 0
// without a library).
struct PortalAccountList;
int GcApiPortalGetAccountList(PortalAccountList* list);
// The portal service's address (option portal), before GcApiInit.
void GcApiSetPortalAddress(const char16_t* address);
void GcApiCancelTransactions(uint32_t code);

void GcApiAccountCreate(const char16_t* email, const char16_t* password);
void GcApiAccountChangePassword(const char16_t* oldPassword, const char16_t* newPassword);
// E-mail change: the proof of the current password and the digest of the
// new e-mail and the password.
void GcApiAccountChangeEmail(const char16_t* newEmail, const char16_t* password);
void GcApiAccountValidateEmail();
void GcApiAccountResetPassword(const char16_t* email);
void GcApiAccountContentQuery();
// A code of at most 9 characters.
void GcApiLoginCode(const char16_t* code);
void GcApiFriendRequest(uint32_t value, const char16_t* name, const char16_t* otherName);
void GcApiFriendRequestById(uint32_t value, const uint8_t id[16]);
void GcApiFriendName(const uint8_t id[16], const char16_t* name);
// The friend list the log-in server sends (messages 16 and 18; cleared when
// a session starts or ends).
bool GcApiGetFriend(const uint8_t id[16], GcFriend* out);
unsigned GcApiGetFriendCount();
void GcApiStoreRequest(uint32_t value);
void GcApiStoreClose();
void GcApiStoreRequestNoFields();
// How many players are in each language district (0 to 10) of a map in a
// territory; the answer comes as GC_NOTIFY_DISTRICT_COUNTS with a
// GcDistrictCounts (the counts 0 when the query failed).
void GcApiDistrictQuery(uint32_t serverKind, uint32_t map, uint32_t territory);
// Travel (territory -3: the session's); the character becomes current.
void GcApiTravel(int32_t kind, uint32_t value1, uint32_t value2, int territory,
                 const char16_t* characterName, const uint8_t characterId[16],
                 const uint8_t secondId[16], uint32_t value);
void GcApiTravelHome();
// Small messages, sent only while a log-in connection is current.
void GcApiSetOnlineStatus(uint32_t value);
void GcApiSendByte(uint8_t value);
void GcApiSendTextCheck(const char16_t* text);
// The game server's load figures (the performance graph).
void GcApiSetServerStats(float cpu, uint32_t tickRate);
void GcApiGetServerStats(float* cpu, uint32_t* tickRate);
void GcApiCharacterCreate(const char16_t* name, unsigned summaryBytes, const void* summary);
void GcApiCharacterDelete(const char16_t* name);
void GcApiCharacterPlay(const char16_t* name);
void GcApiCharacterRename(const char16_t* oldName, const char16_t* newName);
void GcApiCharacterRenamePaid(const char16_t* oldName, const char16_t* newName);
bool GcApiGetCharacter(unsigned index, GcCharacter* out);
bool GcApiGetCharacterByName(const char16_t* name, GcCharacter* out);
unsigned GcApiGetCharacterCount();
bool GcApiUploadAccountPrefs(unsigned bytes, const void* data);
void GcApiGetAccountPrefs(uint8_t* data, unsigned* bytes);
// True once the log-in reply brought the account's preference record (and
// GcApiGetAccountPrefs may copy it).
bool GcApiHasAccountPrefs();
// The store session (catalogue) with a store account, and without one.
void GcApiStoreOpen();
void GcApiStoreOpenNoAccount();
// Store account log-in (name of at most 63 characters, password of at most
// 15) and creation; results come as GC_NOTIFY_STORE_VALUE {error, value}.
void GcApiStoreLogin(const char16_t* name, const char16_t* password);
void GcApiStoreSetBilling(const GcStoreBilling& billing);
// Phone payment of a product with a number of at most 17 characters
// (GC_NOTIFY_PHONE_PAY, the purchase's 36-byte record) and the query of the
// phone service's terms (GC_NOTIFY_PHONE_INFO, 92 bytes).
void GcApiStorePhonePay(uint32_t productId, uint32_t method, uint32_t value,
                        const char16_t* number);
void GcApiStorePhoneQuery(uint32_t productId, uint32_t method);
// Prices of up to GC_STORE_ITEMS products (GC_NOTIFY_PRICES, 168 bytes:
// error, eight values, option count, 16 option types, 16 option values).
void GcApiStoreQueryPrices(unsigned count, const uint32_t* productIds, const uint32_t* quantities);
// A store purchase: the cart's entries, the chosen payment type with its
// values and the billing texts. Each text is cut to the width the server
// takes (name 64, address 64, city 28, state 4, country 4, card number 32,
// postal code 12, expiry 8, other state 32, other country 28, bank fields
// 64, 64 and 10, security code 6 characters, terminator included); an
// expiry whose second character is "/" gets a leading "0". Null texts are
// empty.
struct GcStorePurchase
{
    unsigned count;
    const uint32_t* productIds;
    const uint32_t* quantities;
    uint32_t value; // 0
    uint32_t cardType, issueNumber, startMonth, startYear;
    const char16_t* name;
    const char16_t* address;
    const char16_t* city;
    const char16_t* stateCode;
    const char16_t* countryCode;
    const char16_t* cardNumber;
    const char16_t* postalCode;
    const char16_t* expiry;
    const char16_t* otherState;
    const char16_t* otherCountry;
    const char16_t* bank1;
    const char16_t* bank2;
    const char16_t* bank3;
    const char16_t* securityCode;
};
// Widths of message 54's clear texts, in their order on the wire (the
// card number's clear tail first).
const unsigned GC_PURCHASE_TEXTS = 13;
extern const unsigned GC_PURCHASE_TEXT_CHARS[GC_PURCHASE_TEXTS];
// The card number and the security code go only inside the encrypted block
// (the last four whole characters of the card number also in the clear, for
// the server's display); false when they do not fit the block or there are
// more than GC_STORE_ITEMS entries.
bool GcApiStorePurchase(const GcStorePurchase& purchase);
void GcApiEnterGame(uint32_t value1, uint32_t value2, const ExeAddr* address, uint32_t value3,
                    uint32_t value4, uint32_t value5);

// The 16-byte key of the current log-in (zero before one and after log-out
// or close).
void GcApiGetLoginKey(uint8_t key[16]);
unsigned GcApiGetTerritory();
unsigned GcApiGetAccountTerritory();
void GcApiSetTerritory(int territory);
uint32_t GcApiGetAccountKind();
uint32_t GcApiGetPaidRenameCount();
void GcApiAddPaidRename();
uint32_t GcApiGetAccountValue(uint16_t key);
// The log-in connection status; value is -1 unless it is 0.
int GcApiGetSessionValue(uint32_t* value);
// The territory (0 to 6) the log-in server assigned to the client's address,
// which its session start reports (notification 10): 0, or -1 with -1 until
// it did (or when the value is no territory).
int GcApiGetClientTerritory(uint32_t* territory);
// The offers of the account (transaction 0x80000025): notification 193
// {error, offer flag word}.
void GcApiRequestOffers();
void GcApiGetAccountName(char16_t* buffer, unsigned chars);
const char16_t* GcApiGetCurrentCharacter();
bool GcApiIsInGame();
void GcApiGetLatency(uint32_t* newest, uint32_t* average);

// The handler of the log-in server's notices (messages that belong to no
// transaction).
int GcApiOnNotice(const void* record, void* param);
