// What the party windows share: party sizes and the map's limits, the
// party's display name, the map tests of the outposts, who may be invited,
// the status-bar flags of roster entries, the party UI message set and the
// player/hero key that names a hero in a roster selection, the texts,
// colours and styles the entries and lists have in common, the bound
// object most party controls derive from, and the creation flag of a
// procedure that serves two kinds of control. Everything runs on the UI
// thread.
#pragma once

#include "engine/frame/frame.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// The player/hero key: the owner's player id in the high 16 bits, the hero's
// agent id in the low 16 bits.
const uint32_t PT_UTIL_KEY_LIMIT = 0xFFFF;
// Search categories and the end marker PtUtilGetSearchCategory answers past
// the last.
const unsigned PT_UTIL_SEARCH_CATEGORIES = 5;
const uint32_t PT_UTIL_SEARCH_CATEGORY_END = 5;
// Map types that have a party (0, 1, 4, 5, 6, 7, 8, 9, 11, 12, 15) and the
// map flag bits the windows test.
const uint32_t PT_UTIL_PARTY_MAP_TYPES = 0x9BF3;
const uint32_t PT_UTIL_MAP_FLAG_NO_FORMATION = 0x80000;
const uint32_t PT_UTIL_MAP_FLAG_NO_PARTY = 0x1000000;
// The map types of the two kinds of battle outpost.
const uint32_t PT_UTIL_MAP_TYPE_BATTLE_A = 4;
const uint32_t PT_UTIL_MAP_TYPE_BATTLE_B = 15;
// A member's line (its professions and name).
const uint32_t PT_UTIL_TEXT_MEMBER = 1222;
// The styles an entry takes over from its list.
const uint32_t PT_UTIL_ENTRY_STYLE_MASK = 0x7fff;
// The bit of an agent's display flags that marks it as shown.
const uint32_t PT_UTIL_DISPLAY_SHOWN = 0x400;
// The party search window went or came.
const uint32_t PT_UTIL_UI_MSG_SEARCH_DESTROYED = 0x100001A5;
const uint32_t PT_UTIL_UI_MSG_SEARCH_CREATED = 0x100001A7;

// Builds the key; false (and a log line, key 0) when an id does not fit.
bool PtUtilMakeHeroKey(uint32_t playerId, uint32_t heroAgentId, uint32_t* key);
void PtUtilSplitHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId);

uint32_t PtUtilGetSearchCategory(unsigned index);
int PtUtilFindSearchCategory(uint32_t category);
uint32_t PtUtilGetCategoryTextId(uint32_t category);

// Players + heroes + henchmen + the server's additional member count (party
// 0: the own party); without henchmen.
unsigned PtUtilGetPartySize(uint32_t party);
unsigned PtUtilGetPartySizeNoHenchmen(uint32_t party);
// The current map's party-size limit, the size from which a party enters
// without being asked, and its player limit (0 without a map).
uint32_t PtUtilGetMapPartyLimit();
uint32_t PtUtilGetMapPartyThreshold();
uint32_t PtUtilGetMapPlayerLimit();
// The coded name of the party's first player (empty text without one).
const char16_t* PtUtilGetLeaderName(uint32_t party);
// The coded name of a team of the current game map: with the account's or
// guild's number, text 2655 carrying both; null without a team.
const char16_t* PtUtilGetPartyNameText(uint32_t partyId);

bool PtUtilIsFormationMap();
bool PtUtilIsPartyMapType();
bool PtUtilIsBattleOutpost();
bool PtUtilIsTerritoryTwo();
// Whether the agent may be asked into the own party: a player's character
// whose player is in no party of ours or of our invitations, or a character
// whose status allows it that is no henchman of ours.
bool PtUtilIsAgentInvitable(uint32_t agentId);

// An enabled roster entry or list takes left clicks and hovering.
const uint32_t PT_UTIL_MOUSE_FLAGS = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
// The frame styles of an entry's status bar.
const uint32_t PT_UTIL_BAR_STYLES = FRAME_STYLE_PARENT_RELAYOUT;

// The agent status bar flags of a roster entry with these frame styles.
uint32_t PtUtilEntryStylesToFlags(uint32_t frameId);
// Makes the entry's status bar of the agent (child PT_ENTRY_CHILD_BAR) with
// the flags of the entry's styles but dropFlags, enabled as the entry is.
uint32_t PtUtilMakeEntryBar(uint32_t entry, uint32_t agentId, uint32_t dropFlags = 0);
// An entry enabled or disabled: its mouse flags (all cleared when disabled)
// and its bar child, when it has one, with it.
void PtUtilEnableEntry(uint32_t frameId, bool enabled);

bool PtUtilIsPartyMessage(uint32_t msgId);
void PtUtilRegisterPartyMessages(uint32_t frameId);

// The bound object most party controls share: it ends with its frame (the
// base procedures hear nothing of the destroy), and a size change lays its
// children out (Layout; the base procedures after it).
class CPtControl : public UiCtlInstance
{
  public:
    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Layout(size.x, size.y);
    }

  private:
    virtual void Layout(float /*width*/, float /*height*/) {}
};

// A party control as wide as it is given and as high as Measure says at
// that width; the measure ends at the control.
class CPtMeasured : public CPtControl
{
  public:
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        FrameAnswerMeasureRow(msg, Measure(rec->maxWidth));
        KeepFromBase(1);
    }

  private:
    virtual float Measure(float width) const = 0;
};

// The rest of the procedure of a party control of class T whose object
// answers the UI messages (OnUiMessage(msgId, msg)): they end at the
// object; every other message goes to the bound procedure.
template <class T>
int32_t PtUtilUiBoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
        UiCtlInstanceOf<T>(hdr)->OnUiMessage(hdr->msgId, msg);
        return 0;
    }
    return UiCtlBoundProc<T>(hdr, msg, out);
}

// Hands the message to proc with *creating raised for the length of a
// FRAME_MSG_CREATE: one procedure serves two kinds of control, and the
// instance it makes reads the flag to learn which kind it is.
inline int32_t PtUtilCallWithCreateFlag(bool* creating, FrameProc proc, const FrameMsgHdr* hdr,
                                        void* msg, void* out)
{
    *creating = hdr->msgId == FRAME_MSG_CREATE;
    const int32_t result = proc(hdr, msg, out);
    *creating = false;
    return result;
}
