// The account client's context record and template store.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/idmgr.h"
#include "game/account/accountcli.h"
#include "game/account/accountunlock.h"

#include <string>
#include <unordered_map>

struct AccountCliTemplateDir
{
    unsigned id;
    std::u16string path;
    unsigned type;
};

struct AccountCliTemplate
{
    unsigned id;
    std::u16string name;
    std::u16string file; // the file's full path
    unsigned store;
    unsigned type;
    bool read; // the data below came from the file or a save
    union {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
    };
};

struct AccountCliTemplateStore
{
    unsigned m_state[ACCOUNT_TEMPLATE_TYPES] = {}; // 0 not loaded, 1 loading, 2 ready
    TIdManager<AccountCliTemplateDir> m_templateDirIdManager;
    // Keyed by the type and the lower-case path or name.
    std::unordered_map<std::u16string, AccountCliTemplateDir*> m_dirs;
    TIdManager<AccountCliTemplate> m_templateIdManager;
    std::unordered_map<std::u16string, AccountCliTemplate*> m_templates;
};

struct AccountCliContext
{
    TArray<AccountCliFeature> features{21}; // sorted by id
    AccountCliTemplateStore templates;
    AccountCliUnlocks unlocks;
};

AccountCliContext* AccountCliGetContext();
// Frees the template records of the context.
void AccountCliTemplatesDestroy(AccountCliTemplateStore* store);
// Broadcasts a UI message and tells the observer.
void AccountCliBroadcast(uint32_t msgId, const void* param);
