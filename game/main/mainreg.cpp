/*
 * Adapts the platform's registry store to the table of callbacks the installer works through,
 * translating the root code on the way. Typed reads succeed only when the stored value has the
 * asked type, and writes only when the key exists, so a caller creates the key first.
 */
#include "game/main/mainreg.h"

#include "base/os/win32/install/ininstall.h"
#include "platform/registry/registry.h"

namespace {

// A root code other than IN_ROOT_MACHINE falls to the current user; none is refused.
int Root(unsigned root)
{
    return root == IN_ROOT_MACHINE ? REG_ROOT_LOCAL_MACHINE : REG_ROOT_CURRENT_USER;
}

bool CreateKey(unsigned root, const char16_t* key)
{
    return RegStoreCreateKey(Root(root), key);
}

bool SetString(unsigned root, const char16_t* key, const char16_t* name, const char16_t* value)
{
    return RegStoreKeyExists(Root(root), key) && RegStoreWriteString(Root(root), key, name, value);
}

bool SetNumber(unsigned root, const char16_t* key, const char16_t* name, uint32_t value)
{
    return RegStoreKeyExists(Root(root), key) && RegStoreWriteDword(Root(root), key, name, value);
}

bool GetString(unsigned root, const char16_t* key, const char16_t* name, char16_t* dest,
               unsigned chars)
{
    uint32_t number = 0;
    return RegStoreReadValue(Root(root), key, name, dest, chars, &number) == REG_TYPE_SZ;
}

bool GetNumber(unsigned root, const char16_t* key, const char16_t* name, uint32_t* value)
{
    // Scratch for the shared read call: the text is dropped, and only the returned type decides
    // success.
    char16_t text[2];
    return RegStoreReadValue(Root(root), key, name, text, 2, value) == REG_TYPE_DWORD;
}

bool DeleteValue(unsigned root, const char16_t* key, const char16_t* name)
{
    return RegStoreDeleteValue(Root(root), key, name);
}

// The registry file refuses to delete a key that still has subkeys; such a
// key stays (false).
bool DeleteKey(unsigned root, const char16_t* key)
{
    // A key already gone counts as deleted, so removing twice succeeds.
    if (!RegStoreKeyExists(Root(root), key))
        return true;
    return RegStoreDeleteKey(Root(root), key);
}

const InRegStore s_store = {CreateKey, SetString,   SetNumber, GetString,
                            GetNumber, DeleteValue, DeleteKey};

} // namespace

const InRegStore* MainGetRegStore()
{
    return &s_store;
}
