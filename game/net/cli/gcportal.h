// The account portal's client library: written from the content archive
// into the user's private runtime folder, loaded only when its SHA-256
// matches the pinned value, and driven through thin wrappers. The
// library's notifications arrive on its own threads and are handed to the
// client's event context.
#pragma once

#include "platform/portal/portal.h"

#include <cstdint>

const uint32_t GC_PORTAL_FILE_ID = 376457;
const unsigned GC_PORTAL_DEFAULT_PORT = 6600;
const char16_t GC_PORTAL_FILE_NAME[] = u"libtlportal.so";

// Event 35 message code that carries a notification to the client context:
// {code, PortalNotify}.
const uint32_t GC_EVENT_PORTAL_NOTIFY = 0x7f000001;

// The SHA-256 the library's bytes must have (a setting; the build sets it
// for the project's own library). False, nothing changed, for all zeros.
bool GcPortalSetLibraryHash(const uint8_t sha256[32]);
void GcPortalGetLibraryHash(uint8_t sha256[32]);
// Writes the library from the archive, checks it and loads it; with a
// portal address ("a.b.c.d[:port]") it initialises the library with it.
// accessDenied: the runtime folder cannot be written.
bool GcPortalLoad(const char16_t* portalAddress, bool* accessDenied = nullptr);
void GcPortalUnload();
bool GcPortalIsLoaded();

void GcPortalStartCleanup();
void GcPortalRegisterNotify(PortalNotifyProc callback, void* param);
int GcApiPortalLogin(const char16_t* user, const char16_t* password);
int GcApiPortalSecondaryAuth(const void* record, uint32_t value);
void GcPortalGetUserId(uint8_t userId[16]);
int GcPortalListGameAccounts(const char16_t* product);
int GcPortalRequestGameToken(const char16_t* accountName);
void GcPortalCancelLogin();
int GcPortalGetGameAccountList(PortalAccountList* list);
