// The key binding page of the options dialog (in the game only): the player
// picks a game action, sees its description and the keys bound to it,
// captures a key and assigns it to the action, removes a key from it,
// restores the default bindings or undoes the changes made since the page
// opened. Every change is stored in the preferences at once, which hands
// the new table to the frame system.
// UI thread only.
#pragma once

#include "engine/frame/frame.h"
#include "game/pref/pref.h"

#include <cstdint>

enum : uint32_t
{
    DLG_OPT_KEYS_HEADER = 0,
    DLG_OPT_KEYS_ACTIONS_TEXT = 1,
    DLG_OPT_KEYS_ACTIONS = 2,
    DLG_OPT_KEYS_DESCRIPTION = 3,
    DLG_OPT_KEYS_BOUND_TEXT = 4,
    DLG_OPT_KEYS_BOUND = 5,
    DLG_OPT_KEYS_CAPTURE_TEXT = 6,
    DLG_OPT_KEYS_CAPTURED = 7,
    DLG_OPT_KEYS_CAPTURE = 8,
    DLG_OPT_KEYS_ASSIGN = 9,
    DLG_OPT_KEYS_REMOVE = 10,
    DLG_OPT_KEYS_DEFAULTS = 11,
    DLG_OPT_KEYS_UNDO = 12,
};

// The actions the page lists.
const uint32_t DLG_OPT_KEYS_FIRST_ACTION = 128;
const uint32_t DLG_OPT_KEYS_LAST_ACTION = 297;
// The key that is never assigned.
const uint32_t DLG_OPT_KEYS_RESERVED = 116;

// The remap table being edited: one entry per key code, the action the key
// triggers or the key's own code when it is unbound.
class CDlgOptKeyTable
{
  public:
    // Starts from the preferences' table; undo goes back to it.
    void Open(const uint32_t* current);
    // Whether the key may be assigned to the action now.
    bool CanAssign(int32_t key, uint32_t action) const;
    void Assign(uint32_t key, uint32_t action);
    void Remove(uint32_t key);
    void RestoreDefaults();
    void Undo();
    bool DiffersFromDefaults() const;
    bool DiffersFromSaved() const;
    // The action a key triggers, or the key itself when unbound.
    uint32_t Get(uint32_t key) const { return key < PREF_KEYS ? m_keys[key] : key; }
    const uint32_t* Table() const { return m_keys; }

  private:
    uint32_t m_keys[PREF_KEYS] = {};
    uint32_t m_saved[PREF_KEYS] = {};
};

// The page's table while it is open (null when it is not).
const CDlgOptKeyTable* DlgOptKeysGetTable();

int32_t DlgOptKeysProc(const FrameMsgHdr* hdr, void* msg, void* out);
