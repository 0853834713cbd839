/*
 * Offers registry keys as handles on top of the RegStore functions, which address a key by root
 * number and path text. A handle is just a copy of that pair: opening checks for or creates the
 * key once, and later reads and writes pass the pair on again. Handles that were opened or created
 * belong to the caller until OsRegCloseKey. A null key is accepted, so the result of a failed open
 * can be passed on.
 */
#include "base/os/win32/osreg.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "platform/registry/registry.h"

struct OsRegKey
{
    int root;
    // Path below the root without a leading backslash; empty for the root itself.
    char16_t path[MAX_PATH * 2];
    // Marks the two static roots, which OsRegCloseKey must not free.
    bool predefined;
};

static OsRegKey s_localMachine = {REG_ROOT_LOCAL_MACHINE, u"", true};
static OsRegKey s_currentUser = {REG_ROOT_CURRENT_USER, u"", true};
OsRegKey* const OS_HKEY_LOCAL_MACHINE = &s_localMachine;
OsRegKey* const OS_HKEY_CURRENT_USER = &s_currentUser;

static bool JoinPath(const OsRegKey* root, const char16_t* keyName, OsRegKey* out)
{
    out->root = root->root;
    out->predefined = false;
    const unsigned have = StrLen(root->path);
    // Counts the separator and the terminating zero: a path of 8 and a name of 3 need 13. A name
    // that does not fit is refused, since a cut path would address a different key.
    if (have + 1 + StrLen(keyName) + 1 > sizeof(out->path) / sizeof(out->path[0]))
        return false;
    StrCopy(out->path, root->path, MAX_PATH * 2);
    if (have)
        StrCat(out->path, u"\\", MAX_PATH * 2);
    StrCat(out->path, keyName, MAX_PATH * 2);
    return true;
}

static OsRegKey* OpenKey(OsRegKey* root, const char16_t* keyName, bool create)
{
    ASSERT(keyName);
    if (!root)
        return nullptr;
    // Built on the stack first, so a failure leaves no allocation to free.
    OsRegKey key;
    if (!JoinPath(root, keyName, &key))
        return nullptr;
    const bool ok =
        create ? RegStoreCreateKey(key.root, key.path) : RegStoreKeyExists(key.root, key.path);
    if (!ok)
        return nullptr;
    OsRegKey* opened = MEM_NEW(OsRegKey);
    *opened = key;
    return opened;
}

OsRegKey* OsRegOpenKey(OsRegKey* root, const char16_t* keyName, unsigned)
{
    return OpenKey(root, keyName, false);
}

OsRegKey* OsRegCreateKey(OsRegKey* root, const char16_t* keyName, unsigned)
{
    return OpenKey(root, keyName, true);
}

void OsRegCloseKey(OsRegKey* key)
{
    if (key && !key->predefined)
        MEM_DELETE(key);
}

void OsRegReadString(OsRegKey* key, const char16_t* valueName, unsigned chars, char16_t* dest)
{
    ASSERT(valueName);
    ASSERT(chars);
    ASSERT(dest);
    // A null key leaves dest as it was, whereas a missing value or one of another type empties it.
    if (!key)
        return;
    dest[0] = 0;
    if (RegStoreReadValue(key->root, key->path, valueName, dest, chars, nullptr) != REG_TYPE_SZ)
        dest[0] = 0;
    dest[chars - 1] = 0;
}

bool OsRegReadDword(OsRegKey* key, const char16_t* valueName, uint32_t* result)
{
    ASSERT(valueName);
    ASSERT(result);
    *result = 0;
    if (!key)
        return false;
    uint32_t value = 0;
    // Read into a local so that *result stays 0 when the type does not match.
    if (RegStoreReadValue(key->root, key->path, valueName, nullptr, 0, &value) != REG_TYPE_DWORD)
        return false;
    *result = value;
    return true;
}

void OsRegWriteString(OsRegKey* key, const char16_t* valueName, const char16_t* string)
{
    ASSERT(valueName);
    ASSERT(string);
    if (key)
        RegStoreWriteString(key->root, key->path, valueName, string);
}

void OsRegWriteDword(OsRegKey* key, const char16_t* valueName, uint32_t value)
{
    ASSERT(valueName);
    if (key)
        RegStoreWriteDword(key->root, key->path, valueName, value);
}

void OsRegDeleteValue(OsRegKey* key, const char16_t* valueName)
{
    ASSERT(valueName);
    if (key)
        RegStoreDeleteValue(key->root, key->path, valueName);
}

void OsRegDeleteKey(OsRegKey* root, const char16_t* keyName)
{
    ASSERT(keyName);
    if (!root)
        return;
    OsRegKey key;
    if (JoinPath(root, keyName, &key))
        RegStoreDeleteKey(key.root, key.path);
}

void OsRegGetString(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                    unsigned chars)
{
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    dest[0] = 0;
    char16_t path[MAX_PATH];
    StrCopy(path, u"Software\\", MAX_PATH);
    StrCat(path, programName, MAX_PATH);
    OsRegKey* key = OsRegOpenKey(OS_HKEY_LOCAL_MACHINE, path, OS_KEY_READ);
    // The fallback goes by key, not by value: if the machine's key exists but lacks the value,
    // dest stays empty and the user's key is not consulted.
    if (!key)
        key = OsRegOpenKey(OS_HKEY_CURRENT_USER, path, OS_KEY_READ);
    if (!key)
        return;
    OsRegReadString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}
