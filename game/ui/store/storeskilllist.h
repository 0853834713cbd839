// The skill list of a skill pack: one section per profession with a header
// and lines of two skills (icon and name), sorted by name once every name of
// the section has been decoded. The details page fills it for a catalogue
// row and puts the counts it answers into the pack's description.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

#include <cstdint>

const unsigned STORE_SKILL_CHAPTERS = 6;
const unsigned STORE_SKILL_PROFESSIONS = 11;
const unsigned STORE_SKILL_NAME_CHARS = 128;

struct StoreSkillEntry
{
    uint32_t chapter;
    uint32_t profession;
    char16_t name[STORE_SKILL_NAME_CHARS];
    uint32_t skillId;
};

// The counts a fill answers: core skills (chapter 0) and the pack's own.
struct StoreSkillCounts
{
    uint32_t core;
    uint32_t own;
};

// The lists behind the window: an entry array per (chapter, profession), a
// flag per pair whose section was made, and the names as they arrive.
class CStoreSkillSet
{
  public:
    // One section as the fill makes it: the pair, and whether its header
    // is shown.
    struct Section
    {
        uint32_t chapter;
        uint32_t profession;
        bool headerShown;
    };

    // Fills the lists for a catalogue row (rows 27-29 and 49-53 are packs;
    // any other row leaves them empty) and answers the counts.
    StoreSkillCounts Fill(uint32_t row);
    // The cookie a name of an entry is decoded with.
    static uint32_t Cookie(const StoreSkillEntry& entry);
    // A decoded name. True when the pair's names are all there now: its
    // array was sorted and the lines must be refilled. A cookie that names
    // no current entry changes nothing.
    bool Named(uint32_t cookie, const char16_t* text);

    const TArray<StoreSkillEntry>& Entries(uint32_t chapter, uint32_t profession) const;
    const TArray<Section>& Sections() const { return m_sections; }

  private:
    uint32_t AddSection(uint32_t chapter, uint32_t profession, bool withCore, uint32_t* core);
    void Append(uint32_t chapter, uint32_t profession, uint32_t skillChapter);

    TArray<StoreSkillEntry> m_entries[STORE_SKILL_CHAPTERS * STORE_SKILL_PROFESSIONS];
    bool m_created[STORE_SKILL_CHAPTERS * STORE_SKILL_PROFESSIONS] = {};
    TArray<Section> m_sections;
};

// The list window: control message 70 (msg: the row) fills it and answers
// the counts through out (StoreSkillCounts*).
const uint32_t STORE_SKILLS_MSG_FILL = 70;
int32_t StoreSkillListProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A profession's header; create parameter: the profession.
int32_t StoreSkillSectionHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A line of two skills: control message 70 with a pointer to two entries.
const uint32_t STORE_SKILL_LINE_MSG_SET = 70;
int32_t StoreSkillLineProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Read-outs (tests): the window's lists, and the skill ids of a line (0 for
// an empty slot); false for a frame that is no such control.
const CStoreSkillSet* StoreSkillListGetSet(uint32_t listFrame);
uint32_t StoreSkillListGetItems(uint32_t listFrame);
bool StoreSkillLineGetSkills(uint32_t lineFrame, uint32_t skills[2]);
