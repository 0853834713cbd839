// The account portal's client library: the twelve functions the log-in
// client resolves by name, and the records they exchange.
#pragma once

#include <cstdint>

// Notification codes.
const unsigned PORTAL_NOTIFY_LOGIN = 0;
const unsigned PORTAL_NOTIFY_SECONDARY_AUTH = 1;
const unsigned PORTAL_NOTIFY_GAME_TOKEN = 2;
const unsigned PORTAL_NOTIFY_GAME_ACCOUNTS = 4;
const unsigned PORTAL_NOTIFY_PRESENCE = 6;
const unsigned PORTAL_ACCOUNT_CHARS = 64;
// The library's own error: the portal service could not be reached.
const uint16_t PORTAL_ERROR_UNREACHABLE = 50;
// The service's error for an unknown user or a wrong password.
const uint16_t PORTAL_ERROR_CREDENTIALS = 42;

// PortalLogin's password argument is the sealed credential block: the
// RSAES-OAEP encryption of "user:password" with the log-in server's public
// key (the client's credential key), 256 bytes as 512 lower-case hex digits.
// Anything else is refused with PORTAL_ERROR_CREDENTIALS and never sent.
const unsigned PORTAL_SEALED_BYTES = 256;
const unsigned PORTAL_SEALED_CHARS = 2 * PORTAL_SEALED_BYTES;

// The record of every notification.
struct PortalNotify
{
    uint16_t error;
    uint16_t status[3];
    uint32_t value;
    uint8_t token[16];
    uint32_t accountCount;
};

struct PortalAccountList
{
    uint32_t count;
    const char16_t (*names)[PORTAL_ACCOUNT_CHARS];
};

typedef void (*PortalNotifyProc)(unsigned code, const PortalNotify* record, void* param);

// The library exports these and nothing else.
#pragma GCC visibility push(default)
extern "C" {
int PortalInitialize(unsigned port);
int PortalInitializeWithParams(unsigned programId, unsigned zero, uint32_t ip, unsigned port,
                               const char16_t* product);
void PortalStartCleanup();
void PortalDestroy();
void PortalRegisterNotify(PortalNotifyProc callback, void* param);
int PortalLogin(const char16_t* user, const char16_t* password, const char* language);
int PortalLoginSecondaryAuth(const void* record, uint32_t value);
void PortalGetUserId(uint8_t userId[16]);
int PortalListGameAccounts(const char16_t* product);
int PortalRequestGameToken(const char16_t* account);
void PortalCancelLogin();
int PortalGetGameAccountList(PortalAccountList* list);
}
#pragma GCC visibility pop
