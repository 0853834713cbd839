// The help guide window, its groups of help-page links and the context of
// recently entered maps and recently met skills.
#include "game/ui/game/dialogue/gmhelpguide.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/array.h"
#include "base/rtl/rtllog.h"
#include "base/services/url.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charclichallenge.h"
#include "game/char/charcliprof.h"
#include "game/char/charcliskill.h"
#include "game/char/charclitext.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/game/quest/quest.h"
#include "game/ui/uiurl.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <deque>

// The name text of a profession (game/const/programmer/constchar.h, whose
// appearance constants clash with the character data's where one unity
// batch takes both).
uint32_t ConstCharGetProfessionText(unsigned profession);

namespace {

// Shows a help window, a scrolled list of page links above a search row, and keeps the recent maps
// and skills that feed some of those links. HelpGuideNoteMission and HelpGuideNoteSkill record
// into s_context and broadcast a change, upon which the group frames registered for it rebuild
// their links through HguideFill. Each group counts its available links and tells the content
// frame, which shows or hides the whole group. HelpGuideCreate has to run first: without a
// context, notes are dropped and the recent lists read as empty.
const unsigned HGUIDE_CHALLENGES = 1440;
const unsigned HGUIDE_SKILL_SLOTS = 8;

const uint32_t HGUIDE_TEXT_SEARCH = 70138;
const uint32_t HGUIDE_TEXT_MAP_ENTRY = 70139;
const uint32_t HGUIDE_TEXT_PROFESSION = 70157;
const uint32_t HGUIDE_TEXT_FIXED_HEADING = 69096;
const uint32_t HGUIDE_TEXT_GROUPS_HEADING = 70163;
// Indexed by group type, so the order has to follow the type values.
const uint32_t HGUIDE_GROUP_HEADERS[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160,
                                                               70161, 70162, 69096};
// Fixed pages: {text, URL id}.
const uint32_t HGUIDE_FIXED_PAGES[][2] = {
    {69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};
// The text of a map's kind by the mission row's type: {game map, outpost};
// 0 where the table has none.
const uint32_t HGUIDE_MAP_TYPE_TEXTS[][2] = {
    {70143, 70144}, {70150, 70151}, {70145, 0},     {70146, 0},     {0, 70147},     {70148, 70149},
    {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {0, 70152},     {70153, 70154},
    {70150, 70151}, {0, 70155},     {0, 0},         {0, 70142},     {70140, 70141}, {0, 0},
    {71286, 0},     {0, 77604},     {3, 0},
};

const uint32_t HGUIDE_BUTTON_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE,
               HGUIDE_EDIT_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t HGUIDE_DECORATION_STYLES = UI_CTL_DIVIDER_STYLE_WIDE | FRAME_STYLE_PARENT_QUEUE,
               HGUIDE_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_QUEUE;
const uint32_t HGUIDE_LIST_STYLES = FRAME_STYLE_PARENT_RELAYOUT,
               HGUIDE_HEADING_STYLES =
                   CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t HGUIDE_ENTRY_STYLES = UI_CTL_WEB_LINK_STYLE_TALL;
const int32_t HGUIDE_HEADING_TEXT_STYLE = 8;
const float HGUIDE_BUTTON_MIN_WIDTH = 100, HGUIDE_GAP = 3, HGUIDE_LIST_GAP = 12;
const float HGUIDE_HEADER_HEIGHT = 20, HGUIDE_DECORATION_HEIGHT = 8;
// A group tells the guide whether it has an entry to show (param 1 or 0).
const uint32_t HGUIDE_GROUP_NOTIFY_AVAILABLE = 6;

// ---------------------------------------------------------------------------
// Context

struct HelpGuideContext
{
    // HguideNote keeps each list free of duplicates and within its limit; other code should not
    // push into them directly.
    std::deque<HelpGuideMap> maps; // newest first
    std::deque<uint32_t> skills;   // newest first
};

// Null before HelpGuideCreate and after HelpGuideDestroy, which is why the note and read functions
// test it.
HelpGuideContext* s_context = nullptr;

// Moves the record to the front or puts a new one there, dropping the
// oldest beyond the limit; false when it already was the first.
template <typename T, typename Eq>
bool HguideNote(std::deque<T>& list, const T& rec, unsigned limit, Eq eq)
{
    // Noting the front record again changes nothing, and the false result spares the callers a
    // broadcast and the groups a rebuild.
    if (!list.empty() && eq(list.front(), rec))
        return false;
    auto found = std::find_if(list.begin(), list.end(), [&](const T& r) { return eq(r, rec); });
    if (found != list.end()) {
        // Moving a known record does not lengthen the list, so nothing is dropped: A B C with C
        // noted becomes C A B. Only a new record at the limit costs the last one: with a limit of
        // 3, noting D gives D A B.
        list.erase(found);
    } else if (list.size() >= limit) {
        list.pop_back();
    }
    list.push_front(rec);
    return true;
}

// ---------------------------------------------------------------------------
// Groups

// Open group types, shared by the group frames while any exists.
TArray<uint32_t>* s_groupOpenBits = nullptr;
// The first group created allocates s_groupOpenBits and the last one destroyed frees it, so every
// OnCreate needs its OnDestroy.
unsigned s_groupFrames = 0;

// One bit per type, 32 to a word: type 3 is bit 3 of word 0, and type 35 would be bit 3 of word 1.
// A word beyond the array, or no array at all, reads as closed.
bool HguideIsOpen(uint32_t type)
{
    const unsigned word = type / 32;
    return s_groupOpenBits && word < s_groupOpenBits->Count() &&
           ((*s_groupOpenBits)[word] >> (type % 32)) & 1;
}

// Needs the shared array, so it may run only while a group frame exists.
void HguideSetOpen(uint32_t type, bool open)
{
    ASSERT_MSG(s_groupOpenBits, "sm_groupTypeOpenBits");
    TArray<uint32_t>& bits = *s_groupOpenBits;
    const unsigned word = type / 32;
    if (open) {
        // Grows with zero words, so types skipped on the way read as closed.
        while (bits.Count() <= word) {
            const uint32_t zero = 0;
            bits.Append(&zero, 1);
        }
        bits[word] |= 1u << (type % 32);
    } else if (word < bits.Count()) {
        bits[word] &= ~(1u << (type % 32));
        // Trailing zero words are trimmed. That loses nothing, since HguideIsOpen takes a missing
        // word for closed.
        while (bits.Count() && !bits[bits.Count() - 1])
            bits.SetCount(bits.Count() - 1);
    }
}

// A group of help links: an optional header that opens and closes it, and a frame list with one
// link per item. The rule to keep is that availableCount equals the number of items shown in the
// list; code that shows, hides or removes an item has to pass through HguideCount as well.
class CHelpGroup : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnDraw(void*) override { KeepFromBase(); }

    // Out of range until OnCreate stores the real type, which HguideInit then asserts.
    uint32_t type = HELP_ENTRY_GROUP_TYPES;
    // The code for the next link; codes rise without reuse until HguideClear starts over at 0.
    uint32_t nextCode = 0;
    unsigned availableCount = 0;
};

uint32_t HguideEntries(const CHelpGroup& group)
{
    return FrameGetChild(group.m_frameId, HELP_GROUP_CHILD_ENTRIES);
}

// An empty result covers a link that has no text to give yet, which is why items are sorted again
// once decoded.
std::u16string HguideEntryText(uint32_t entry)
{
    const TArray<char16_t> text = FrameAsk<TArray<char16_t>>(entry, UI_CTL_WEB_LINK_MSG_GET_TEXT);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}

// Answers 1 when a belongs after b and 0 otherwise, equal texts included; it is not a three-way
// comparison.
int HguideCompare(uint32_t a, uint32_t b)
{
    return CtlTextSelectableCompareText(HguideEntryText(a).c_str(), HguideEntryText(b).c_str()) > 0;
}

// Tells the parent only when the count leaves or reaches zero. Going from 1 to 2 links is silent,
// while going from 1 to 0 reports the group as empty.
void HguideCount(CHelpGroup* group, bool available)
{
    if (available) {
        if (group->availableCount++ == 0)
            FrameNotifyParent(group->m_frameId, HGUIDE_GROUP_NOTIFY_AVAILABLE, 1, 0);
    } else {
        ASSERT(group->availableCount);
        if (--group->availableCount == 0)
            FrameNotifyParent(group->m_frameId, HGUIDE_GROUP_NOTIFY_AVAILABLE, 0, 0);
    }
}

uint32_t HguideCreateEntry(CHelpGroup* group, const char16_t* coded)
{
    const uint32_t list = HguideEntries(*group);
    // The code is used up even if the item cannot be added, so the codes may have gaps.
    const uint32_t code = group->nextCode++;
    const uint32_t entry =
        CtlFrameListAddItem(list, HGUIDE_ENTRY_STYLES, code, UiCtlWebLinkProc, nullptr);
    if (!entry)
        return 0;
    // The count and the shown state are settled before any further message goes to the link, so
    // that an availability notice it sends later is compared with a correct state in
    // HguideOnNotify.
    const uint32_t available = FrameAsk<uint32_t>(entry, UI_CTL_WEB_LINK_MSG_GET_AVAILABLE);
    if (available)
        HguideCount(group, true);
    CtlFrameListShowItem(list, code, available != 0);
    FrameSendMessage(entry, UI_CTL_WEB_LINK_MSG_SET_TEXT, const_cast<char16_t*>(coded), nullptr);
    return entry;
}

void HguideClear(CHelpGroup* group)
{
    const uint32_t list = HguideEntries(*group);
    // Tries every code given out since the last clear and passes over those without an item.
    for (uint32_t code = 0; code < group->nextCode; ++code) {
        if (!CtlFrameListGetItemFrameId(list, code))
            continue;
        // A shown item is a counted one, so this has to be read before the item is removed.
        if (CtlFrameListIsItemShown(list, code))
            HguideCount(group, false);
        CtlFrameListRemoveItem(list, code);
    }
    group->nextCode = 0;
    // Every counted link has been taken back by now; a remainder would mean the count and the
    // shown items had drifted apart.
    ASSERT_MSG(!group->availableCount, "!m_availablePageCount");
}

void HguideAddMap(CHelpGroup* group, uint32_t mapId, uint32_t mapKind)
{
    const ConstMissionClientData* row =
        mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    // Ids beyond the mission table, rows without client data and kinds other than 0 and 1 add no
    // link.
    if (!row || mapKind > 1)
        return;
    const uint32_t kindText = HelpGuideGetMapTypeText(row->mapType, mapKind);
    // A missing kind text is only logged; the link is still made, with UI_TEXT_NONE as its second
    // part.
    if (kindText == UI_TEXT_NONE)
        LOG_AT(2,
               "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string "
               "for missionId %u and missionMap (%u)",
               mapId, mapKind);
    const char16_t* coded =
        TextEncode(HGUIDE_TEXT_MAP_ENTRY, TEXT_PARAM_CODED_1, TextEncodeId(row->name),
                   TEXT_PARAM_CODED_2, TextEncodeId(kindText), TEXT_PARAM_END);
    if (const uint32_t entry = HguideCreateEntry(group, coded)) {
        UiCtlWebLinkMap link = {mapId, mapKind};
        FrameSendMessage(entry, UI_CTL_WEB_LINK_MSG_SET_MAP, &link, nullptr);
    }
}

void HguideAddSkill(CHelpGroup* group, uint32_t skill)
{
    const ConstSkill* row = skill < SKILLS ? ConstSkillGet(skill) : nullptr;
    if (!row)
        return;
    // The skill id travels as the pointer value itself, not as the address of a variable. The
    // quest, profession and URL messages in this file do the same.
    if (const uint32_t entry = HguideCreateEntry(group, TextEncodeId(row->name)))
        FrameSendMessage(entry, UI_CTL_WEB_LINK_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
}

uint32_t HguideBarSkill(uint32_t agent, unsigned slot)
{
    // Starting at 0 makes a slot for which nothing is written read as no skill.
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetHotKey(agent, slot, &skill, &copy);
    return skill;
}

void HguideFillCurrent(CHelpGroup* group)
{
    unsigned iter = 0;
    // The loop's step is the enumeration call, so the continue statements below still move on;
    // uint32_t(-1) marks the end.
    for (uint32_t id = CharCliChallengeEnum(&iter); id != uint32_t(-1);
         id = CharCliChallengeEnum(&iter)) {
        if (id >= HGUIDE_CHALLENGES)
            continue; // no reference page
        // Cleared first, so a challenge whose info is not filled in has a null name and is
        // skipped.
        CharCliChallengeInfo info = {};
        CharCliChallengeGetInfo(id, &info);
        if (!info.name || !TextValidateCoded(info.name))
            continue;
        if (const uint32_t entry = HguideCreateEntry(group, info.name))
            FrameSendMessage(entry, UI_CTL_WEB_LINK_MSG_SET_QUEST,
                             reinterpret_cast<void*>(uintptr_t(id)), nullptr);
    }
    // The map's page belongs with the character's notes on it: none noted, no
    // map entry.
    unsigned note = 0;
    // A single enumeration step is enough, as only the existence of a note matters.
    if (CharCliNoteEnum(&note) != uint32_t(-1))
        HguideAddMap(group, MissionCliGetMapId(), MissionCliGetMap());
}

void HguideFillGuilds(CHelpGroup* group)
{
    // The returned vector lives until the loop ends, so the name pointers sent below stay valid
    // during each call.
    for (const std::u16string& name : HelpGuideGetGuildNames()) {
        const char16_t* coded =
            TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, name.c_str(), TEXT_PARAM_END);
        if (const uint32_t entry = HguideCreateEntry(group, coded))
            FrameSendMessage(entry, UI_CTL_WEB_LINK_MSG_SET_GUILD,
                             const_cast<char16_t*>(name.c_str()), nullptr);
    }
}

// Goes through the recent skills newest first and leaves out those on the bar, which do not use up
// the limit: with A B C noted and B on the bar, A and C are listed.
void HguideFillSkills(CHelpGroup* group)
{
    const uint32_t agent = CharCliAgentGetControlled();
    unsigned shown = 0;
    for (uint32_t skill : HelpGuideGetRecentSkills()) {
        if (shown == HELP_GUIDE_SHOWN_SKILLS)
            break;
        bool onBar = false;
        // Checks slots 7 down to 0. Without a controlled agent the loop does not run, so no skill
        // counts as being on the bar.
        for (unsigned slot = HGUIDE_SKILL_SLOTS; agent && slot-- > 0;)
            onBar = onBar || HguideBarSkill(agent, slot) == skill;
        if (onBar)
            continue;
        HguideAddSkill(group, skill);
        ++shown;
    }
}

void HguideFillCharacter(CHelpGroup* group)
{
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent)
        return;
    for (uint32_t prof : {CharCliAgentGetProfPrimary(agent), CharCliAgentGetProfSecondary(agent)}) {
        // 0 means no profession, as for a character without a secondary one; the upper bound keeps
        // unknown values away from the text lookup.
        if (!prof || prof >= CHAR_PROFESSIONS)
            continue;
        const char16_t* coded =
            TextEncode(HGUIDE_TEXT_PROFESSION, TEXT_PARAM_CODED_1,
                       TextEncodeId(ConstCharGetProfessionText(prof)), TEXT_PARAM_END);
        if (const uint32_t entry = HguideCreateEntry(group, coded))
            FrameSendMessage(entry, UI_CTL_WEB_LINK_MSG_SET_PROFESSION,
                             reinterpret_cast<void*>(uintptr_t(prof)), nullptr);
    }
    for (unsigned slot = 0; slot < HGUIDE_SKILL_SLOTS; ++slot)
        if (const uint32_t skill = HguideBarSkill(agent, slot))
            HguideAddSkill(group, skill);
}

// Rebuilds the group from nothing whatever the change was, which is why every message a group
// registers for can end here.
void HguideFill(CHelpGroup* group)
{
    HguideClear(group);
    switch (group->type) {
        case HELP_GROUP_CURRENT:
            HguideFillCurrent(group);
            break;
        case HELP_GROUP_GUILDS:
            HguideFillGuilds(group);
            break;
        case HELP_GROUP_RECENT_MAPS:
            for (const HelpGuideMap& map : HelpGuideGetRecentMaps())
                HguideAddMap(group, map.mapId, map.mapKind);
            break;
        case HELP_GROUP_RECENT_SKILLS:
            HguideFillSkills(group);
            break;
        case HELP_GROUP_CHARACTER:
            HguideFillCharacter(group);
            break;
        default:
            for (const auto& page : HGUIDE_FIXED_PAGES)
                if (const uint32_t entry = HguideCreateEntry(group, TextEncodeId(page[0])))
                    FrameSendMessage(entry, UI_CTL_WEB_LINK_MSG_SET_URL,
                                     reinterpret_cast<void*>(uintptr_t(page[1])), nullptr);
            break;
    }
    // Only these two are sorted by name. The others keep the order they were filled in, such as
    // newest first for the recent maps and skills.
    if (group->type == HELP_GROUP_CURRENT || group->type == HELP_GROUP_GUILDS)
        CtlFrameListSort(HguideEntries(*group));
    FrameInvalidate(group->m_frameId);
}

const uint32_t HGUIDE_GUILD_MSGS[] = {GUILD_UI_MSG_ALLIANCE_ENTRY,    GUILD_UI_MSG_ALLIANCE_REMOVED,
                                      GUILD_UI_MSG_ALLIANCE_EMPTIED,  GUILD_UI_MSG_OWN_GUILD,
                                      GUILD_UI_MSG_OWN_GUILD_CLEARED, GUILD_UI_MSG_LOADED,
                                      GUILD_UI_MSG_INVITE_ADDED,      GUILD_UI_MSG_INVITE_REMOVED};
const uint32_t HGUIDE_CHALLENGE_MSGS[] = {
    CHAR_UI_MSG_CHALLENGE_ADDED, CHAR_UI_MSG_CHALLENGE_REMOVED, QUEST_UI_MSG_OBJECTIVE_ADDED};

void HguideInit(CHelpGroup* group)
{
    // Has to hold before the type is used as an index into the header table.
    ASSERT_MSG(group->type < HELP_ENTRY_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
    const uint32_t frame = group->m_frameId;
    const bool open = HguideIsOpen(group->type);
    if (FrameTestStyles(frame, HELP_GROUP_STYLE_HEADER)) {
        const char16_t* name = TextEncodeId(HGUIDE_GROUP_HEADERS[group->type]);
        ASSERT_MSG(name, "codedName");
        const uint32_t header = FrameCreate(frame, 0, HELP_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                            const_cast<char16_t*>(name), nullptr);
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
                         reinterpret_cast<void*>(uintptr_t(open)), nullptr);
    }
    const uint32_t list = FrameCreate(frame, HGUIDE_LIST_STYLES, HELP_GROUP_CHILD_ENTRIES,
                                      CtlFrameListProc, nullptr, nullptr);
    // A group without a header is shown whatever its stored state, as the user would have no means
    // to open it.
    FrameShow(list, open || !FrameTestStyles(frame, HELP_GROUP_STYLE_HEADER));
    // The handler has to be in place before HguideFill, which sorts these two groups as its last
    // step.
    if (group->type == HELP_GROUP_CURRENT || group->type == HELP_GROUP_GUILDS)
        CtlFrameListSetSortHandler(list, HguideCompare);
    HguideFill(group);
    switch (group->type) {
        case HELP_GROUP_CURRENT:
            for (uint32_t id : HGUIDE_CHALLENGE_MSGS)
                FrameRegisterMessage(frame, id);
            break;
        case HELP_GROUP_GUILDS:
            for (uint32_t id : HGUIDE_GUILD_MSGS)
                FrameRegisterMessage(frame, id);
            break;
        case HELP_GROUP_RECENT_MAPS:
            FrameRegisterMessage(frame, HELP_GUIDE_UI_MAPS_CHANGED);
            break;
        case HELP_GROUP_RECENT_SKILLS:
            FrameRegisterMessage(frame, HELP_GUIDE_UI_SKILLS_CHANGED);
            // Skills on the bar are left out of this group, so a change of the bar alters its
            // content too.
            FrameRegisterMessage(frame, CHAR_UI_MSG_SKILL_BAR);
            break;
        case HELP_GROUP_CHARACTER:
            FrameRegisterMessage(frame, CHAR_UI_MSG_PROF_CHANGED);
            FrameRegisterMessage(frame, CHAR_UI_MSG_SKILL_BAR);
            break;
        default:
            break;
    }
}

void HguideOnNotify(CHelpGroup* group, const FrameNotifyRec& rec)
{
    // Reports come from two children: the header, recognised by its code, and the list, recognised
    // by its frame id.
    const uint32_t list = HguideEntries(*group);
    if (rec.childCode == HELP_GROUP_CHILD_HEADER) {
        if (rec.notifyId != UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            return;
        FrameShow(list, rec.param != 0);
        // Remembered by type, not by frame, so another group of the same type created while any
        // group lives starts in this state.
        HguideSetOpen(group->type, rec.param != 0);
        FrameInvalidate(group->m_frameId);
        return;
    }
    if (rec.childId != list)
        return;
    if (rec.notifyId == FRAME_NOTIFY_DESTROYED) {
        // The entries go with the list.
        group->nextCode = 0;
        group->availableCount = 0;
        return;
    }
    // Null when the list reports something of its own and not a notification passed on from an
    // item.
    const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
    if (!item)
        return;
    // Names sort once their texts are decoded.
    if (item->notifyId == UI_CTL_WEB_LINK_NOTIFY_DECODED &&
        (group->type == HELP_GROUP_CURRENT || group->type == HELP_GROUP_GUILDS))
        CtlFrameListSortItem(list, item->childCode);
    if (item->notifyId == UI_CTL_WEB_LINK_NOTIFY_AVAILABLE) {
        const bool shown = CtlFrameListIsItemShown(list, item->childCode);
        // Acts only on a real change, so a link that repeats its state is not counted twice.
        if (shown != (item->param != 0)) {
            HguideCount(group, item->param != 0);
            CtlFrameListShowItem(list, item->childCode, item->param != 0);
        }
    }
}

void HguideLayoutGroup(const CHelpGroup& group, FramePoint size)
{
    // y grows upwards, so the header is cut from the upper end: at a height of 200 it spans 180 to
    // 200 and the list takes 0 to 180. In a frame lower than the header the list gets height 0.
    float top = size.y;
    if (const uint32_t header = FrameGetChild(group.m_frameId, HELP_GROUP_CHILD_HEADER)) {
        top -= HGUIDE_HEADER_HEIGHT;
        FrameSetRect(header, FramePoint{0, top}, FramePoint{size.x, HGUIDE_HEADER_HEIGHT});
    }
    if (const uint32_t list = HguideEntries(group))
        FrameSetRect(list, FramePoint{0, 0}, FramePoint{size.x, std::max(top, 0.0f)});
}

FramePoint HguideMeasureGroup(const CHelpGroup& group, float width)
{
    float height = FrameGetChild(group.m_frameId, HELP_GROUP_CHILD_HEADER) ? HGUIDE_HEADER_HEIGHT : 0;
    const uint32_t list = HguideEntries(group);
    // A closed group has its list hidden and measures just the header's height.
    if (list && FrameIsShown(list))
        height += FrameMeasure(list, FramePoint{width, 0}).y;
    return FramePoint{width, height};
}

// ---------------------------------------------------------------------------
// Content

const uint32_t HGUIDE_GROUP_ORDER[] = {HELP_GROUP_CURRENT, HELP_GROUP_CHARACTER,
                                       HELP_GROUP_RECENT_SKILLS, HELP_GROUP_RECENT_MAPS,
                                       HELP_GROUP_GUILDS};

uint32_t HguideHeading(uint32_t parent, uint32_t code, uint32_t textId)
{
    const uint32_t text =
        FrameCreate(parent, HGUIDE_HEADING_STYLES, code, CtlTextProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    FrameSetTextStyle(text, HGUIDE_HEADING_TEXT_STYLE);
    CtlTextSetCoded(text, TextEncodeId(textId));
    return text;
}

// The type serves both as the item's code and as the create parameter that CHelpGroup::OnCreate
// reads, so a notification's childCode identifies the group.
void HguideAddGroup(uint32_t list, uint32_t styles, uint32_t type)
{
    const uint32_t group = CtlFrameListAddItem(list, styles, type, HelpGuideGroupProc,
                                               reinterpret_cast<void*>(uintptr_t(type)));
    // The group fills itself while it is being created, so its state is asked for once the item
    // exists; later changes arrive as HGUIDE_GROUP_NOTIFY_AVAILABLE.
    const uint32_t pages = group ? FrameAsk<uint32_t>(group, HELP_GROUP_MSG_HAS_PAGES) : 0;
    CtlFrameListShowItem(list, type, pages != 0);
}

void HguideCreateContent(uint32_t frame)
{
    FrameSetMouseFlags(frame, 0, UI_CTL_MOUSE_ALL);
    const uint32_t fixed = FrameCreate(frame, HGUIDE_LIST_STYLES, HELP_CONTENT_CHILD_FIXED,
                                       CtlFrameListProc, nullptr, nullptr);
    const uint32_t groups = FrameCreate(frame, HGUIDE_LIST_STYLES, HELP_CONTENT_CHILD_GROUPS,
                                        CtlFrameListProc, nullptr, nullptr);
    HguideHeading(frame, HELP_CONTENT_CHILD_FIXED_HEADING, HGUIDE_TEXT_FIXED_HEADING);
    HguideHeading(frame, HELP_CONTENT_CHILD_GROUPS_HEADING, HGUIDE_TEXT_GROUPS_HEADING);
    // Without the header style this group cannot be closed.
    HguideAddGroup(fixed, 0, HELP_GROUP_FIXED);
    for (uint32_t type : HGUIDE_GROUP_ORDER)
        HguideAddGroup(groups, HELP_GROUP_STYLE_HEADER, type);
}

// From the top: heading, fixed list, a gap, heading, the groups.
float HguideLayoutContent(uint32_t frame, float width, bool place)
{
    // The order from top to bottom; the loop below puts the gap before index 2, so a new entry has
    // to keep that index right.
    const uint32_t order[] = {HELP_CONTENT_CHILD_FIXED_HEADING, HELP_CONTENT_CHILD_FIXED,
                              HELP_CONTENT_CHILD_GROUPS_HEADING, HELP_CONTENT_CHILD_GROUPS};
    float heights[4] = {};
    // Starts with the gap so that the measured total matches the placing. Heights of 20, 100, 20
    // and 200 add up to 352, and in a frame that high the children start at y 332, 232, 200 and 0.
    float total = HGUIDE_LIST_GAP;
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t child = FrameGetChild(frame, order[i]);
        heights[i] = child ? FrameMeasure(child, FramePoint{width, 0}).y : 0;
        total += heights[i];
    }
    if (place) {
        FramePoint size;
        FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
        // Placing starts at the frame's actual upper edge, not at the total, so spare height stays
        // empty at the bottom.
        float top = size.y;
        for (unsigned i = 0; i < 4; ++i) {
            if (i == 2)
                top -= HGUIDE_LIST_GAP;
            top -= heights[i];
            if (const uint32_t child = FrameGetChild(frame, order[i]))
                FrameSetRect(child, FramePoint{0, top}, FramePoint{width, heights[i]});
        }
    }
    return total;
}

void HguideOnContentNotify(const FrameNotifyRec& rec)
{
    const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
    if (!item)
        return;
    // rec.childId is the list that passed the notification on, so the fixed list and the group
    // list share this code.
    if (item->notifyId == HGUIDE_GROUP_NOTIFY_AVAILABLE)
        CtlFrameListShowItem(rec.childId, item->childCode, item->param != 0);
    // The list's parent is the content frame. It is invalidated for every item notification, not
    // just for changes of availability.
    FrameInvalidate(FrameGetParent(rec.childId));
}

// ---------------------------------------------------------------------------
// Window

void HguideCreateWindow(uint32_t frame)
{
    const uint32_t button = FrameCreate(frame, HGUIDE_BUTTON_STYLES, HELP_GUIDE_CHILD_SEARCH,
                                        UiCtlBtnProc, nullptr, nullptr);
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncodeId(HGUIDE_TEXT_SEARCH)), nullptr);
    FrameCreate(frame, HGUIDE_EDIT_STYLES, HELP_GUIDE_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
    FrameCreate(frame, HGUIDE_DECORATION_STYLES, HELP_GUIDE_CHILD_DECORATION, UiCtlDividerProc,
                nullptr, nullptr);
    // Names the procedure that the scrolling view runs for the frame it holds; HguideCreateContent
    // does the rest when that frame is created.
    CtlViewCreateRec content{0, HelpGuideContentProc, nullptr};
    FrameCreate(frame, HGUIDE_VIEW_STYLES, HELP_GUIDE_CHILD_VIEW, UiCtlViewProc, &content, nullptr);
}

void HguideLayoutWindow(uint32_t frame, FramePoint size)
{
    const uint32_t button = FrameGetChild(frame, HELP_GUIDE_CHILD_SEARCH);
    const uint32_t edit = FrameGetChild(frame, HELP_GUIDE_CHILD_EDIT);
    const FramePoint want = button ? FrameMeasure(button, size) : FramePoint{0, 0};
    // At least the minimum width but never wider than the window. In a window 300 wide, a button
    // that wants 80 gets 100 and starts at x 200, which leaves the edit field 300 - 100 - 3 = 197.
    const float bw = std::min(std::max(want.x, HGUIDE_BUTTON_MIN_WIDTH), size.x);
    const float bh = want.y;
    if (button)
        FrameSetRect(button, FramePoint{size.x - bw, 0}, FramePoint{bw, bh});
    if (edit) {
        // The field is no taller than the button and is centred beside it: 20 in a row of 24
        // starts at y 2.
        const float eh = std::min(FrameMeasure(edit, FramePoint{size.x, bh}).y, bh);
        FrameSetRect(edit, FramePoint{0, (bh - eh) / 2},
                     FramePoint{std::max(size.x - bw - HGUIDE_GAP, 0.0f), eh});
    }
    // From here on top is the lower edge of the next part, counted up from the window's bottom.
    // With a row 24 high the divider starts at 27 and the view at 35, reaching to the window's
    // upper edge.
    float top = bh + HGUIDE_GAP;
    if (const uint32_t decoration = FrameGetChild(frame, HELP_GUIDE_CHILD_DECORATION)) {
        FrameSetRect(decoration, FramePoint{0, top}, FramePoint{size.x, HGUIDE_DECORATION_HEIGHT});
        top += HGUIDE_DECORATION_HEIGHT;
    }
    if (const uint32_t view = FrameGetChild(frame, HELP_GUIDE_CHILD_VIEW))
        FrameSetRect(view, FramePoint{0, top}, FramePoint{size.x, std::max(size.y - top, 0.0f)});
}

void HguideSearch(uint32_t frame)
{
    // Zeroed, so a missing edit field means empty text, for which HelpGuideGetSearchUrl gives the
    // site page.
    char16_t text[UI_CTL_WEB_LINK_URL_CHARS] = {};
    if (const uint32_t edit = FrameGetChild(frame, HELP_GUIDE_CHILD_EDIT))
        CtlEditGetText(edit, UI_CTL_WEB_LINK_URL_CHARS, text);
    UiOpenUrl(HelpGuideGetSearchUrl(text).c_str());
}


} // namespace

// ---------------------------------------------------------------------------

void HelpGuideCreate()
{
    // A second call without HelpGuideDestroy in between would lose the existing context.
    ASSERT_MSG(!s_context, "!HelpGuide::s_context");
    s_context = MEM_NEW(HelpGuideContext);
}

void HelpGuideDestroy()
{
    if (s_context)
        MEM_DELETE(s_context);
    s_context = nullptr;
}

// Empties both lists but keeps the context. No change message is sent, so groups already on
// display keep their links until something else makes them refill.
void HelpGuideReset()
{
    if (s_context)
        *s_context = HelpGuideContext();
}

void HelpGuideNoteMission(uint32_t mapId, uint32_t mapKind)
{
    if (!s_context)
        return;
    // Checked on entry, so the list holds only ids within the mission table and kinds 0 and 1.
    if (mapId >= MISSIONS || mapKind > 1) {
        LOG_AT(2, "Help guide: map %u of kind %u is not in the table; not noted", mapId, mapKind);
        return;
    }
    if (HguideNote(s_context->maps, HelpGuideMap{mapId, mapKind}, HELP_GUIDE_RECENT_MAPS,
                   [](const HelpGuideMap& a, const HelpGuideMap& b) {
                       // Map and kind together make the identity, so the same map noted in both
                       // kinds takes two places.
                       return a.mapId == b.mapId && a.mapKind == b.mapKind;
                   }))
        FrameBroadcastMessage(HELP_GUIDE_UI_MAPS_CHANGED, nullptr, nullptr);
}

void HelpGuideNoteSkill(uint32_t skillId)
{
    if (!s_context)
        return;
    if (skillId >= SKILLS) {
        LOG_AT(2, "Help guide: skill %u is not in the table; not noted", skillId);
        return;
    }
    if (HguideNote(s_context->skills, skillId, HELP_GUIDE_RECENT_SKILLS,
                   [](uint32_t a, uint32_t b) { return a == b; }))
        FrameBroadcastMessage(HELP_GUIDE_UI_SKILLS_CHANGED, nullptr, nullptr);
}

// Hands out a copy, so a caller can walk it while new maps are being noted.
std::vector<HelpGuideMap> HelpGuideGetRecentMaps()
{
    return s_context ? std::vector<HelpGuideMap>(s_context->maps.begin(), s_context->maps.end())
                     : std::vector<HelpGuideMap>();
}

std::vector<uint32_t> HelpGuideGetRecentSkills()
{
    return s_context ? std::vector<uint32_t>(s_context->skills.begin(), s_context->skills.end())
                     : std::vector<uint32_t>();
}

std::vector<std::u16string> HelpGuideGetGuildNames()
{
    std::vector<std::u16string> names;
    auto add = [&](const char16_t* name) {
        // Compares names, not guild ids, so guilds with equal names give one link; null and empty
        // names are dropped.
        if (name && name[0] && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const auto& [id, guild] : GuildCliGetContext()->guilds)
        if (id)
            add(guild.name.c_str());
    // The player's own guild may already be among those above, in which case its name is not added
    // again.
    if (GuildCliGetPlayerGuildId())
        add(GuildCliGetName(0));
    return names;
}

std::string HelpGuideGetSearchUrl(const char16_t* text)
{
    char url[UI_CTL_WEB_LINK_URL_CHARS] = {};
    // Null and empty text both lead to the site page instead of a search.
    if (text && text[0])
        UrlGetSearch(text, UI_CTL_WEB_LINK_URL_CHARS, url);
    else
        UrlGet(HELP_GUIDE_URL_SITE, "", UI_CTL_WEB_LINK_URL_CHARS, url);
    return url;
}

uint32_t HelpGuideGetMapTypeText(uint32_t mapType, uint32_t mapKind)
{
    // Has to hold before the kind selects a column; larger kinds have none.
    ASSERT_MSG(mapKind <= 1, "No valid case for switch variable 'missionMap'");
    if (mapType >= std::size(HGUIDE_MAP_TYPE_TEXTS))
        return UI_TEXT_NONE;
    // The columns run opposite to the kind: kind 0 reads the second, kind 1 the first. Type 0
    // gives 70144 for kind 0 and 70143 for kind 1, while type 2 with kind 0 finds a 0 and yields
    // UI_TEXT_NONE.
    const uint32_t text = HGUIDE_MAP_TYPE_TEXTS[mapType][mapKind == 0 ? 1 : 0];
    return text ? text : UI_TEXT_NONE;
}

void CHelpGroup::OnCreate(void* msg)
{
    // The open group types are shared by the groups while any lives.
    if (s_groupFrames++ == 0) {
        ASSERT_MSG(!s_groupOpenBits, "!sm_groupTypeOpenBits");
        s_groupOpenBits = MEM_NEW(TArray<uint32_t>);
        // Every type starts out open. This has to be done before HguideInit, which reads the state
        // for the header and the list.
        for (uint32_t t = 0; t < HELP_ENTRY_GROUP_TYPES; ++t)
            HguideSetOpen(t, true);
    }
    // msg points to the create parameter, whose pointer value is the type number that
    // HguideAddGroup passed; without a message the type is 0.
    type = uint32_t(reinterpret_cast<uintptr_t>(msg ? *static_cast<void**>(msg) : nullptr));
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    HguideInit(this);
    KeepFromBase();
}

void CHelpGroup::OnDestroy()
{
    // With the last group the stored states go as well, so groups created afterwards start open
    // again.
    if (--s_groupFrames == 0) {
        ASSERT_MSG(s_groupOpenBits, "sm_groupTypeOpenBits");
        MEM_DELETE(s_groupOpenBits);
        s_groupOpenBits = nullptr;
    }
    KeepFromBase();
}

void CHelpGroup::OnChildNotify(void* msg)
{
    HguideOnNotify(this, *static_cast<const FrameNotifyRec*>(msg));
    KeepFromBase();
}

// Unlike the other handlers it does not call KeepFromBase, so the base still gets the size change.
void CHelpGroup::OnSize(void* msg)
{
    HguideLayoutGroup(*this, FrameRectChangedSize(msg));
}

void CHelpGroup::OnMeasure(void* msg)
{
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasure(msg, HguideMeasureGroup(*this, rec->maxWidth));
    KeepFromBase();
}

int32_t HelpGuideGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Until an instance is bound to the frame, creation included, there is no group to work on and
    // UiCtlBoundProc handles the message.
    if (!UiCtlBoundOrNull(hdr))
        return UiCtlBoundProc<CHelpGroup>(hdr, msg, out);
    CHelpGroup* group = UiCtlInstanceOf<CHelpGroup>(hdr);
    if (hdr->msgId == HELP_GROUP_MSG_HAS_PAGES) {
        ASSERT_MSG(out, "pagesAreAvailable");
        *static_cast<uint32_t*>(out) = group->availableCount != 0;
        return 0;
    }
    // Takes the whole range of UI messages, so one newly registered in HguideInit triggers a
    // refill without a change here, unless it needs a filter like the one below.
    if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
        const bool agentMsg =
            hdr->msgId == CHAR_UI_MSG_PROF_CHANGED || hdr->msgId == CHAR_UI_MSG_SKILL_BAR;
        // These two messages start with an agent id. Changes of other agents, or a message without
        // data, leave the links alone.
        if (agentMsg && (!msg || *static_cast<const uint32_t*>(msg) != CharCliAgentGetControlled()))
            return 0;
        HguideFill(group);
        return 0;
    }
    return UiCtlBoundProc<CHelpGroup>(hdr, msg, out);
}

int32_t HelpGuideContentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            HguideCreateContent(hdr->frameId);
            return 0;
        case FRAME_MSG_NOTIFY:
            HguideOnContentNotify(*static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            // Breaks instead of returning, so the base procedure sees the new size as well.
            HguideLayoutContent(hdr->frameId, FrameRectChangedSize(msg).x, true);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            // Uses the same function as the placing, so the height asked for and the height laid
            // out follow one calculation.
            FrameAnswerMeasureRow(msg, HguideLayoutContent(hdr->frameId, rec->maxWidth, false));
            return 0;
        }
        case FRAME_MSG_DRAW:
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t HelpGuideProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            HguideCreateWindow(hdr->frameId);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Enter in the edit field does not search by itself but clicks the button, whose
            // notification comes back through this case, so both ways share one path.
            if (rec->childCode == HELP_GUIDE_CHILD_SEARCH && rec->notifyId == CTLBTN_NOTIFY_CLICKED)
                HguideSearch(hdr->frameId);
            else if (rec->childCode == HELP_GUIDE_CHILD_EDIT &&
                     rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
                if (const uint32_t button = FrameGetChild(hdr->frameId, HELP_GUIDE_CHILD_SEARCH))
                    CtlBtnClick(button);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            HguideLayoutWindow(hdr->frameId, FrameRectChangedSize(msg));
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
