/*
 * Shows the skills that a catalogue row brings, grouped into one section per profession, two
 * skills to a line. A fill message carrying the row rebuilds CStoreSkillSet, creates a header and
 * still-empty lines for each section, and asks for the skill names to be decoded. Names come back
 * one at a time under a cookie that leads to their entry; once a section has them all it is sorted
 * and the lines are filled. Both passes address lines by item code, so CStoreSkillList::Fill and
 * Refill must number them alike. Icons load separately, polled by each line on frame time.
 */
#include "game/ui/store/storeskilllist.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/charcliskill.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storeitemlist.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"

#include <algorithm>

namespace {

const uint32_t STORESKILL_TEXT_TITLE = 353;
const uint32_t STORESKILL_TITLE_FONT_FLAGS = GR_FONT_SHADOW;
const uint32_t STORESKILL_GOLD_COLOR = 0xFFE6B932;
const uint32_t STORESKILL_ART_OVERLAYS = 104946;
const float STORESKILL_ICON = 32;
const uint32_t STORESKILL_EXCLUDED = SKILL_FLAG_LIMITED_THREE | SKILL_FLAG_2000000;
// Indexed by profession. Entry 0 also serves as the header text for a profession out of range.
const uint32_t STORESKILL_PROFESSION_TEXTS[STORE_SKILL_PROFESSIONS] = {
    57818, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549};

// Ties a catalogue row to the chapter it shows and the number of professions listed for it.
// Chapter and professions must stay within STORE_SKILL_CHAPTERS and STORE_SKILL_PROFESSIONS,
// because they index the entry lists.
struct StoreskillPack
{
    uint32_t row;
    uint32_t chapter;
    uint32_t professions; // 0 .. professions - 1
    // Puts the skills of chapter 0 ahead of the chapter's own in the same list. Row 49 shows
    // chapter 0 itself, so setting it there would list those skills twice.
    bool withCore;
};
const StoreskillPack STORESKILL_PACKS[] = {
    {27, 1, 7, true},  {28, 2, 9, true},   {29, 3, 11, true},  {49, 0, 7, false},
    {50, 1, 7, false}, {51, 2, 9, false},  {52, 3, 11, false}, {53, 4, 11, false},
};

// Flattens the two indices into one slot of m_entries and m_created. With 11 professions, chapter
// 2 and profession 3 give 2 * 11 + 3 = 25.
unsigned StoreskillPair(uint32_t chapter, uint32_t profession)
{
    return chapter * STORE_SKILL_PROFESSIONS + profession;
}

} // namespace

// ---------------------------------------------------------------------------
// The lists

const TArray<StoreSkillEntry>& CStoreSkillSet::Entries(uint32_t chapter, uint32_t profession) const
{
    ASSERT_MSG(chapter < STORE_SKILL_CHAPTERS && profession < STORE_SKILL_PROFESSIONS,
               "chapter < STORE_SKILL_CHAPTERS && profession < STORE_SKILL_PROFESSIONS");
    return m_entries[StoreskillPair(chapter, profession)];
}

// Packs the skill into bits 0-15, the profession into 16-23 and the chapter into 24-31. Chapter 2,
// profession 3, skill 500 gives 0x020301F4. Named unpacks the same layout, so the two must change
// together. It holds no list position, so it stays valid after a section is sorted.
uint32_t CStoreSkillSet::Cookie(const StoreSkillEntry& entry)
{
    return entry.skillId + ((entry.profession + entry.chapter * 256) << 16);
}

// Adds the skills of skillChapter to the list kept under chapter. The two differ when core skills
// (chapter 0) are filed in another chapter's section. Existing entries are kept, which lets
// AddSection call it twice for one list.
void CStoreSkillSet::Append(uint32_t chapter, uint32_t profession, uint32_t skillChapter)
{
    TArray<StoreSkillEntry>& entries = m_entries[StoreskillPair(chapter, profession)];
    uint32_t cursor = 0;
    uint32_t skill = 0;
    while (CharCliSkillNextOfChapter(skillChapter, profession, &cursor, &skill)) {
        // A larger id would spill into the profession bits of the cookie.
        ASSERT_MSG(skill < 0xFFFF, "skillId < 0xFFFF");
        if (ConstSkillGet(skill)->flags & STORESKILL_EXCLUDED)
            continue;
        StoreSkillEntry* entry = entries.New();
        entry->chapter = chapter;
        entry->profession = profession;
        // An empty name means "not decoded yet"; Named and Refill both test for it.
        entry->name[0] = 0;
        entry->skillId = skill;
    }
}

// Returns the number of the chapter's own skills and adds the core ones to *core, so the caller
// can total them separately.
uint32_t CStoreSkillSet::AddSection(uint32_t chapter, uint32_t profession, bool withCore,
                                    uint32_t* core)
{
    ASSERT_MSG(chapter < 0xFF, "chapter < 0xFF");
    ASSERT_MSG(profession < 0xFF, "profession < 0xFF");
    const unsigned pair = StoreskillPair(chapter, profession);
    m_created[pair] = true;
    TArray<StoreSkillEntry>& entries = m_entries[pair];
    if (withCore) {
        // The whole count is taken as core skills, which holds only because Fill cleared the list
        // beforehand and visits a profession once per pack.
        Append(chapter, profession, 0);
        *core += entries.Count();
    }
    const unsigned before = entries.Count();
    Append(chapter, profession, chapter);
    const uint32_t own = entries.Count() - before;
    // A section with core skills keeps its header even when it ends up empty; otherwise the header
    // shows only if there is something under it.
    m_sections.Push(Section{chapter, profession, withCore || entries.Count() != 0});
    return own;
}

// Rebuilds everything from scratch. A row without a pack leaves no sections and returns zero for
// both counts.
StoreSkillCounts CStoreSkillSet::Fill(uint32_t row)
{
    StoreSkillCounts counts{0, 0};
    for (TArray<StoreSkillEntry>& entries : m_entries)
        entries.Clear();
    std::fill(std::begin(m_created), std::end(m_created), false);
    m_sections.Clear();
    for (const StoreskillPack& pack : STORESKILL_PACKS) {
        if (pack.row != row)
            continue;
        for (uint32_t profession = 0; profession < pack.professions; ++profession)
            counts.own += AddSection(pack.chapter, profession, pack.withCore, &counts.core);
    }
    return counts;
}

// Stores an arrived name and returns true only when its whole section is complete, which tells the
// caller to refill the lines. A cookie left from an earlier fill returns false if its skill is no
// longer in that list.
bool CStoreSkillSet::Named(uint32_t cookie, const char16_t* text)
{
    const uint32_t skill = cookie & 0xFFFF;
    const uint32_t profession = (cookie >> 16) & 0xFF;
    const uint32_t chapter = cookie >> 24;
    // The cookie comes back through a message, so its parts are checked before they index the
    // lists.
    if (chapter >= STORE_SKILL_CHAPTERS || profession >= STORE_SKILL_PROFESSIONS)
        return false;
    TArray<StoreSkillEntry>& entries = m_entries[StoreskillPair(chapter, profession)];
    bool found = false;
    bool complete = true;
    // One pass both finds the entry and checks the others; it cannot stop at the match because a
    // later entry may still lack its name.
    for (unsigned i = 0; i < entries.Count(); ++i) {
        StoreSkillEntry& entry = entries[i];
        if (entry.skillId == skill && !found) {
            found = true;
            // A name that decodes to nothing still counts as arrived: the
            // section must not wait for it for ever.
            StrCopy(entry.name, text && *text ? text : u" ", STORE_SKILL_NAME_CHARS);
        }
        if (!entry.name[0])
            complete = false;
    }
    if (!found || !complete)
        return false;
    // Sorting waits for the last name, since entries without one would gather at the front. Being
    // stable, it keeps skills with equal names in their listed order.
    std::stable_sort(entries.Ptr(), entries.Term(), [](const StoreSkillEntry& a, const StoreSkillEntry& b) {
        return StrCmp(a.name, b.name) < 0;
    });
    return true;
}

namespace {

// ---------------------------------------------------------------------------
// Section header

int32_t StoreskillHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The creation parameter is the profession number itself, carried as a pointer value,
            // and msg points to that pointer.
            uint32_t profession = msg ? StoreMsgValue(*static_cast<void* const*>(msg)) : 0;
            if (profession >= STORE_SKILL_PROFESSIONS)
                profession = 0;
            const uint32_t name = FrameCreate(
                hdr->frameId, STORE_STYLE_CHILD, 0, CtlTextProc,
                const_cast<char16_t*>(TextEncodeId(STORESKILL_PROFESSION_TEXTS[profession])),
                nullptr);
            FrameSetTextStyle(name, 8);
            FrameCreate(hdr->frameId, 0, 1, StoreStripProc, nullptr, nullptr);
            return result;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // The name is placed first and consumes its height, so the strip lands below it
            // instead of over it.
            FrameRect margins = StoreClientRect(hdr->frameId, msg);
            const float font = FrameGetFontHeight(hdr->frameId);
            FrameMarginsInset(font, FRAME_MARGINS_TOP, &margins);
            FrameMarginsInset(font / 2, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
            FramePlace(FrameGetChild(hdr->frameId, 0),
                       FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_HEIGHT,
                       &margins);
            FramePlace(FrameGetChild(hdr->frameId, 1), FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH,
                       &margins);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            const float font = FrameGetFontHeight(hdr->frameId);
            // The extra font height in the width covers the half-font insets on both sides. The
            // height is the top inset, the name and 16 for what lies below: font 20 and name 18
            // give 54.
            const FramePoint name = FrameMeasureUnbounded(FrameGetChild(hdr->frameId, 0));
            FrameAnswerMeasure(msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : name.x + font,
                                               font + name.y + 16});
            return 0;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Skill line

class CStoreSkillLine : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        for (uint32_t slot = 0; slot < 2; ++slot)
            FrameCreate(m_frameId, STORE_STYLE_CHILD, slot, CtlTextProc, nullptr, nullptr);
        // Needed for OnFrameTime, which picks up icons that were not ready when the line was set.
        FrameRegisterMessage(m_frameId, FRAME_MSG_TIME);
    }
    // Reads exactly two entries; a skillId of 0 blanks that half of the line.
    void Set(const StoreSkillEntry* entries)
    {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const StoreSkillEntry& entry = entries[slot];
            m_skill[slot] = entry.skillId;
            m_ready[slot] = false;
            const uint32_t text = FrameGetChild(m_frameId, slot);
            if (!entry.skillId) {
                CtlTextSetText(text, u"");
                continue;
            }
            // False means the icon file is not ready yet; the slot is then drawn without an icon
            // and OnFrameTime asks again.
            m_ready[slot] = StoreFileRequestAndClose(UiGetSkillIconFile(entry.skillId));
            CtlTextSetText(text, entry.name);
            CtlTextSetColor(text, ConstSkillGet(entry.skillId)->flags & SKILL_FLAG_ELITE
                                      ? STORESKILL_GOLD_COLOR
                                      : UI_COLOR_TEXT);
        }
        FrameInvalidateContent(m_frameId);
        FrameInvalidate(m_frameId);
    }
    void OnFrameTime(void*) override
    {
        bool changed = false;
        // Only slots with a skill and no icon yet are asked for, so a finished line makes no more
        // requests, and the content is rebuilt just when an icon turned up.
        for (uint32_t slot = 0; slot < 2; ++slot)
            if (m_skill[slot] && !m_ready[slot] &&
                StoreFileRequestAndClose(UiGetSkillIconFile(m_skill[slot]))) {
                m_ready[slot] = true;
                changed = true;
            }
        if (changed)
            FrameInvalidateContent(m_frameId);
    }
    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        const float width = built->clientRect.right - built->clientRect.left;
        const float h = FrameGetFontHeight(m_frameId) / 2;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            if (!m_skill[slot] || !m_ready[slot])
                continue;
            // Each slot starts at its half of the width: with a width of 400, slot 1 begins 200
            // from the left edge. OnSize splits the texts at the same middle.
            const float left = built->clientRect.left + float(slot) * width / 2;
            const float bottom = built->clientRect.bottom + h;
            const FrameRect icon{left, bottom, left + STORESKILL_ICON, bottom + STORESKILL_ICON};
            StoreDrawArt(m_frameId, icon, UiGetSkillIconFile(m_skill[slot]), GrDims{64, 64},
                         GrPos{0, 0}, GrDims{64, 64}, 1);
            // The frame over every icon, and the gold one over elite skills.
            StoreDrawArt(m_frameId, icon, STORESKILL_ART_OVERLAYS, GrDims{256, 128}, GrPos{0, 0},
                         GrDims{56, 56}, 1);
            if (ConstSkillGet(m_skill[slot])->flags & SKILL_FLAG_ELITE)
                StoreDrawArt(m_frameId, icon, STORESKILL_ART_OVERLAYS, GrDims{256, 128},
                             GrPos{112, 0}, GrDims{56, 56}, 1);
        }
    }
    void OnSize(void* msg) override
    {
        FrameRect margins = StoreClientRect(m_frameId, msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        FrameMarginsInset(h, FRAME_MARGINS_BOTTOM, &margins);
        const float middle = (margins.left + margins.right) / 2;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            if (!m_skill[slot])
                continue;
            FrameRect half = margins;
            if (slot == 0)
                half.right = middle;
            else
                half.left = middle;
            // Moves the text past the icon plus half a font height: 10 + 32 = 42 for font 20.
            FrameMarginsInset(h + STORESKILL_ICON, FRAME_MARGINS_LEFT, &half);
            FramePlace(FrameGetChild(m_frameId, slot), FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER,
                       &half);
        }
    }
    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        const float h = FrameGetFontHeight(m_frameId) / 2;
        // Room for the icon with half a font height below and above it: font 20 gives 52. The
        // lower gap is the one OnBuildContent and OnSize leave.
        FrameAnswerMeasure(
            msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 400, STORESKILL_ICON + 2 * h});
    }

    // 0 marks an empty slot, which drawing, layout and polling all skip.
    uint32_t m_skill[2] = {};
    bool m_ready[2] = {};
};

// ---------------------------------------------------------------------------
// The list window

class CStoreSkillList : public UiCtlInstance
{
  public:
    // Child 0 is the scrolling view and child 1 the title; List and OnSize find them by these
    // numbers.
    void OnCreate(void*) override
    {
        UiCtlFrameListViewCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | STORE_STYLE_CHILD, 0,
                                 u"Skills");
        const uint32_t title =
            FrameCreate(m_frameId, STORE_STYLE_CHILD, 1, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeId(STORESKILL_TEXT_TITLE)), nullptr);
        CtlTextSetColor(title, UI_COLOR_LABEL);
        CtlTextSetFlags(title, STORESKILL_TITLE_FONT_FLAGS);
        FrameSetTextStyle(title, 8);
    }
    // Returns 0 when the view does not exist, so callers must test it before using the list.
    uint32_t List() const
    {
        const uint32_t view = FrameGetChild(m_frameId, 0);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Numbers items in one run across all sections. A first section of 5 skills takes code 0 for
    // its header and 1 to 3 for its lines, so the next header is 4. Codes are counted even without
    // a list.
    StoreSkillCounts Fill(uint32_t row)
    {
        const uint32_t list = List();
        if (list)
            CtlFrameListClear(list);
        m_items = 0;
        const StoreSkillCounts counts = m_set.Fill(row);
        const TArray<CStoreSkillSet::Section>& sections = m_set.Sections();
        for (unsigned s = 0; s < sections.Count(); ++s) {
            const CStoreSkillSet::Section& section = sections[s];
            const uint32_t header = m_items++;
            if (list)
                CtlFrameListAddItem(list, STORE_STYLE_CHILD, header, StoreskillHeaderProc,
                                    StoreMsgParam(section.profession));
            const TArray<StoreSkillEntry>& entries = m_set.Entries(section.chapter, section.profession);
            for (unsigned i = 0; i < entries.Count(); i += 2) {
                const uint32_t code = m_items++;
                if (list)
                    CtlFrameListAddItem(list, STORE_STYLE_CHILD, code, StoreSkillLineProc, nullptr);
            }
            // The header is hidden rather than left out, so it keeps its code and the numbering in
            // Refill still matches.
            if (list && !section.headerShown)
                CtlFrameListShowItem(list, header, false);
            // The cookie returns as the key in OnTextDecoded, which is how a name finds its entry.
            for (unsigned i = 0; i < entries.Count(); ++i)
                FrTextDecodeCoded(m_frameId, TextEncodeId(ConstSkillGet(entries[i].skillId)->name),
                                  CStoreSkillSet::Cookie(entries[i]));
        }
        return counts;
    }
    void OnTextDecoded(void* msg) override
    {
        const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
        if (!rec || !m_set.Named(rec->key, rec->text))
            return;
        Refill();
    }
    // Every line of every section gets its two entries again.
    void Refill()
    {
        const uint32_t list = List();
        uint32_t code = 0;
        const TArray<CStoreSkillSet::Section>& sections = m_set.Sections();
        for (unsigned s = 0; s < sections.Count(); ++s) {
            const CStoreSkillSet::Section& section = sections[s];
            ++code; // the header
            const TArray<StoreSkillEntry>& entries = m_set.Entries(section.chapter, section.profession);
            // A section still waiting for names keeps its lines empty.
            bool complete = true;
            for (unsigned i = 0; i < entries.Count(); ++i)
                complete = complete && entries[i].name[0];
            // The codes of a waiting section must still be stepped over, or later sections would
            // write into the wrong lines. Rounding up counts the half-filled last line: 5 skills
            // take 3.
            if (!complete) {
                code += (entries.Count() + 1) / 2;
                continue;
            }
            for (unsigned i = 0; i < entries.Count(); i += 2) {
                // With an odd count the last line gets an empty second entry, which Set shows as a
                // blank half.
                StoreSkillEntry pair[2] = {entries[i], {}};
                if (i + 1 < entries.Count())
                    pair[1] = entries[i + 1];
                // A line without a frame is skipped, but its code is still counted below.
                if (const uint32_t line = list ? CtlFrameListGetItemFrameId(list, code) : 0)
                    FrameSendMessage(line, STORE_SKILL_LINE_MSG_SET, pair, nullptr);
                ++code;
            }
        }
    }
    void OnSize(void* msg) override
    {
        // The title takes its height first; the view then fills what remains.
        FrameRect margins = StoreClientRect(m_frameId, msg);
        FrameMarginsInset(FrameGetFontHeight(m_frameId) / 2, FRAME_MARGINS_TOP, &margins);
        FramePlace(FrameGetChild(m_frameId, 1),
                   FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_HEIGHT, &margins);
        FramePlace(FrameGetChild(m_frameId, 0),
                   FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &margins);
    }

    CStoreSkillSet m_set;
    uint32_t m_items = 0;
};

} // namespace

int32_t StoreSkillSectionHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return StoreskillHeaderProc(hdr, msg, out);
}

// The set message is handled here only once the line object is bound. Its msg must point to two
// StoreSkillEntry records; null leaves the line as it was.
int32_t StoreSkillLineProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* line = UiCtlBoundAs<CStoreSkillLine>(hdr)) {
        if (hdr->msgId == STORE_SKILL_LINE_MSG_SET) {
            if (msg)
                line->Set(static_cast<const StoreSkillEntry*>(msg));
            return 0;
        }
    }
    return StoreBoundProc<CStoreSkillLine>(hdr, msg, out);
}

// The fill message carries the catalogue row as the value of msg, and the counts of core and own
// skills go back through out.
int32_t StoreSkillListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* list = UiCtlBoundAs<CStoreSkillList>(hdr)) {
        if (hdr->msgId == STORE_SKILLS_MSG_FILL) {
            const StoreSkillCounts counts = list->Fill(StoreMsgValue(msg));
            FrameAnswerValue<StoreSkillCounts>(out, counts);
            return 0;
        }
    }
    return StoreBoundProc<CStoreSkillList>(hdr, msg, out);
}

// The set belongs to the list object, so the pointer must not outlive the window, and the next
// fill replaces its contents. Null when the frame has no list object.
const CStoreSkillSet* StoreSkillListGetSet(uint32_t listFrame)
{
    const CStoreSkillList* list = UiCtlObjectOf<CStoreSkillList>(listFrame);
    return list ? &list->m_set : nullptr;
}

// Counts headers, hidden ones included, as well as lines; this is also one past the last item
// code.
uint32_t StoreSkillListGetItems(uint32_t listFrame)
{
    const CStoreSkillList* list = UiCtlObjectOf<CStoreSkillList>(listFrame);
    return list ? list->m_items : 0;
}

// Writes both ids, 0 for an empty slot. On false, skills is left untouched.
bool StoreSkillLineGetSkills(uint32_t lineFrame, uint32_t skills[2])
{
    const CStoreSkillLine* line = UiCtlObjectOf<CStoreSkillLine>(lineFrame);
    if (!line)
        return false;
    skills[0] = line->m_skill[0];
    skills[1] = line->m_skill[1];
    return true;
}
