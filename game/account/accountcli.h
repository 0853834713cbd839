// The account client: the account-wide state that the game server reports on
// the account channel (the account features with their counts, the account
// notice) and the store of the player's skill and equipment templates. Its
// state lives in module slot 10 of the property context; everything runs on
// the client's event thread, and the UI learns of changes through UI
// messages.
#pragma once

#include "game/account/accountclireset.h"
#include "game/account/accountcode.h"
#include "net/msg/msgchannel.h"

#include <cstdint>

// UI messages.
const uint32_t ACCOUNT_UI_MSG_FEATURE = 0x10000001;          // AccountCliFeature*
const uint32_t ACCOUNT_UI_MSG_TEMPLATE_ADDED = 0x10000002;   // template id (the value)
const uint32_t ACCOUNT_UI_MSG_TEMPLATE_REMOVED = 0x10000003; // template id
const uint32_t ACCOUNT_UI_MSG_TEMPLATES_READY = 0x10000004;  // template type
const uint32_t ACCOUNT_UI_MSG_TEMPLATE_CHANGED = 0x10000005; // template id
const uint32_t ACCOUNT_UI_MSG_NOTICE = 0x100000C4;           // const char16_t*

// Receive rows of the account channel (ids 0x0F to 0x12 and 0x16 to 0x1D).
const unsigned ACCOUNT_RECV_ROW_COUNT = 12;
extern const MsgRecvRow ACCOUNT_RECV_ROWS[ACCOUNT_RECV_ROW_COUNT];
// Characters of the notice text with its terminator.
const unsigned ACCOUNT_NOTICE_CHARS = 122;

struct AccountCliFeature
{
    uint32_t id;
    uint32_t count;
    uint32_t used;
};

// The account messages on the client's game channel, once (a second call
// does nothing), and the other way round on a game server's channel.
void AccountCliRegisterTables();
void AccountCliRegisterTablesPeer(uint32_t channelKey, const void* owner, MsgDispatchProc dispatch);

// The feature's count; 0 when the account has none.
uint32_t AccountCliFeatureGetCount(uint32_t featureId);
// count - used when count > used, else 0.
uint32_t AccountCliFeatureGetAvailable(uint32_t featureId);

// ---------------------------------------------------------------------------
// Templates: files holding a template code in the user-data folder, under
// "Templates\Skills" and "Templates\Equipment". A template's name is its
// file's path below its type's folder without ".txt" (folder levels joined
// by backslashes).

const unsigned ACCOUNT_TEMPLATE_TYPE_SKILL = 0;
const unsigned ACCOUNT_TEMPLATE_TYPE_EQUIP = 1;
const unsigned ACCOUNT_TEMPLATE_TYPES = 2;
const unsigned ACCOUNT_TEMPLATE_STORE_LOCAL = 0;
const unsigned ACCOUNT_TEMPLATE_STORES = 1;
// Template files are a few dozen bytes; larger ones are refused unread.
const unsigned ACCOUNT_TEMPLATE_FILE_MAX_BYTES = 4096;
const unsigned ACCOUNT_TEMPLATE_NAME_CHARS = 260;

// Finds the type's folders and templates once (UI message 0x10000004).
void AccountCliTemplatesLoad(unsigned type);
// Drops them (0x10000003 per template); the type is not loaded again.
void AccountCliTemplatesUnload(unsigned type);
bool AccountCliTemplateIsReady(unsigned type);
// The next folder or template after *id (0 to start) of the type directly
// inside the filter folder ("" the top level, else the folder's path with a
// trailing backslash); false and 0 when none is left.
bool AccountCliTemplateDirEnum(unsigned type, const char16_t* filter, unsigned* dirId);
bool AccountCliTemplateEnum(unsigned type, const char16_t* filter, unsigned* templateId);
const char16_t* AccountCliTemplateDirGetPath(unsigned dirId);
// The last level of the template's name.
const char16_t* AccountCliTemplateGetName(unsigned templateId);
// The whole name, folder levels included.
const char16_t* AccountCliTemplateGetFullName(unsigned templateId);
unsigned AccountCliTemplateGetStore(unsigned templateId);
unsigned AccountCliTemplateGetType(unsigned templateId);
// The full path of the type's folder (`unused` is not read).
void AccountCliTemplateGetFolder(unsigned type, unsigned unused,
                                 char16_t path[ACCOUNT_TEMPLATE_NAME_CHARS]);
// The template's data, read from its file the first time; false with
// ACCOUNT_TEMPLATE_ERROR_FILE (unreadable) or _CORRUPT (no valid code).
bool AccountCliTemplateGetSkill(unsigned templateId, AccountTemplateDataSkill* data,
                                unsigned* error);
bool AccountCliTemplateGetEquip(unsigned templateId, AccountTemplateDataEquip* data,
                                unsigned* error);
// Writes the template's file (replacing one of the same name); false with
// ACCOUNT_TEMPLATE_ERROR_NAME or _FILE.
bool AccountCliTemplateSaveSkill(unsigned store, const char16_t* name,
                                 const AccountTemplateDataSkill& data, unsigned* error);
bool AccountCliTemplateSaveEquip(unsigned store, const char16_t* name,
                                 const AccountTemplateDataEquip& data, unsigned* error);
// Saves the template's contents under the new name (which must be free) and
// removes the old one.
bool AccountCliTemplateRename(unsigned templateId, const char16_t* newName, unsigned* error);
bool AccountCliTemplateDelete(unsigned templateId, unsigned* error);

// The cleaned form of a template name or folder path: no leading blanks or
// dots, no control characters nor any of .*:/<>|"?, no empty folder levels
// and no trailing blanks. False when nothing is left.
bool AccountCliTemplateCleanName(const char16_t* name, char16_t* out, unsigned chars);

// Tests and tools watch the module's UI messages here (the parameter as
// broadcast).
typedef void (*AccountCliUiObserver)(uint32_t msgId, const void* param);
void AccountCliSetUiObserver(AccountCliUiObserver observer);
