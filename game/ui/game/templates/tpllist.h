// The controls the template windows are built from: the template list (a
// browser over one type's folder tree with a ".." entry, folder entries and
// template entries, marking the templates a bound agent cannot take), the
// summary panel with its skill and equipment parts, the template tooltip
// and the wait panel shown while a type is being read.
#pragma once

#include "engine/frame/frame.h"
#include "game/account/accountcode.h"

#include <cstdint>

// Template list messages.
enum : uint32_t
{
    TEMPLATES_LIST_MSG_GET_PATH = 70,      // out: char16_t[ACCOUNT_TEMPLATE_NAME_CHARS]
    TEMPLATES_LIST_MSG_GET_SELECTION = 71, // out: TemplatesListSelection
    TEMPLATES_LIST_MSG_OPEN_FOLDER = 72,   // opens the selected folder entry
    TEMPLATES_LIST_MSG_RESCAN = 73,
    TEMPLATES_LIST_MSG_SELECT = 74,    // msg: const TemplatesListSelection*
    TEMPLATES_LIST_MSG_SET_AGENT = 75, // msg: agent id as a value
    TEMPLATES_LIST_MSG_SET_TYPE = 76,  // msg: template type as a value (2: none)
};
// Notifications of the list to its window.
const uint32_t TEMPLATES_LIST_NOTIFY_FOLDER = 6;         // value: 0 or the deselected template
const uint32_t TEMPLATES_LIST_NOTIFY_DOUBLE_CLICKED = 7; // value: template id
const uint32_t TEMPLATES_LIST_NOTIFY_SELECTION = 8;      // value: const TemplatesListSelection*

// Children of the list.
const uint32_t TEMPLATES_LIST_CHILD_ENTRIES = 0;
const uint32_t TEMPLATES_LIST_CHILD_FOLDER = 1;
const uint32_t TEMPLATES_LIST_CHILD_WAIT = 2;

// An entry: a folder (id 0 the ".." entry) or a template. With nothing
// selected the list answers {0, 1}.
struct TemplatesListSelection
{
    uint32_t id;
    uint32_t isTemplate;
};

// Entry codes of the list: folders 2 x id, templates 2 x id + 1.
inline uint32_t TemplatesListCode(uint32_t id, bool isTemplate)
{
    return 2 * id + (isTemplate ? 1 : 0);
}

int32_t TemplatesListProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The list's selection ({0, 1} from a frame that does not answer).
TemplatesListSelection TemplatesListGetSelection(uint32_t listFrame);
// The caption of an open-folder button on a selected folder entry: open a
// folder, up from the ".." entry.
void TemplatesListSetOpenCaption(uint32_t button, const TemplatesListSelection& sel);
int32_t TemplatesListEntryProc(const FrameMsgHdr* hdr, void* msg, void* out);
// Folders before templates, ".." first, templates that fit before those
// that do not, then the names in natural order (a frame list's sort
// handler: non-zero when a belongs after b).
int TemplatesListCompare(uint32_t itemA, uint32_t itemB);
// The entries of the list in their order, as codes (tests and tools).
void TemplatesListGetCodes(uint32_t listFrame, uint32_t* codes, unsigned* count, unsigned max);
// The entry's error flag (template entries).
bool TemplatesListEntryHasError(uint32_t listFrame, uint32_t code);

// Summary panel styles.
const uint32_t TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000;
const uint32_t TEMPLATES_SUMMARY_STYLE_NO_MOUSE = 0x2000;

enum : uint32_t
{
    TEMPLATES_SUMMARY_MSG_SET_CAPTION = 70, // msg: coded text or null
    TEMPLATES_SUMMARY_MSG_SET_NAME = 71,    // msg: plain text or null
    TEMPLATES_SUMMARY_MSG_SET_AGENT = 72,   // msg: agent id as a value
    TEMPLATES_SUMMARY_MSG_SHOW_EQUIP = 73,  // msg: const AccountTemplateDataEquip*
    TEMPLATES_SUMMARY_MSG_SHOW_STORED = 74, // msg: template id as a value (0 hides)
    TEMPLATES_SUMMARY_MSG_SHOW_SKILLS = 75, // msg: const AccountTemplateDataSkill*
    TEMPLATES_SUMMARY_MSG_GET_LINES = 76,   // out: TemplatesSummaryLines (tests and tools)
};
// Parts' messages.
const uint32_t TEMPLATES_SUMMARY_PART_MSG_SET_AGENT = 70;
const uint32_t TEMPLATES_SUMMARY_PART_MSG_SET_DATA = 71;

const uint32_t TEMPLATES_SUMMARY_CHILD_CODE = 0;
const uint32_t TEMPLATES_SUMMARY_CHILD_SKILLS = 1;
const uint32_t TEMPLATES_SUMMARY_CHILD_EQUIP = 2;
const uint32_t TEMPLATES_SUMMARY_CHILD_ERROR = 4;
const uint32_t TEMPLATES_SUMMARY_CHILD_CAPTION = 5;
const uint32_t TEMPLATES_SUMMARY_SKILL_CHILD_ATTRIBS = 9;
const uint32_t TEMPLATES_SUMMARY_SKILL_CHILD_PROFESSION = 10;
const uint32_t TEMPLATES_SUMMARY_EQUIP_CHILD_PROFESSION = 0;

// What the panel shows, as coded texts.
struct TemplatesSummaryLines
{
    const char16_t* caption;                  // null when none
    const char16_t* attributes;               // skill part's attribute line
    const char16_t* profession;               // the part's profession line
    const char16_t* error;                    // the unreadable template's text
    unsigned part;                            // 0 skills, 1 equipment, 2 none
    uint32_t skills[ACCOUNT_TEMPLATE_SKILLS]; // the skill part's images
    unsigned equipRows;                       // equipment rows shown
};

int32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t TemplatesSummarySkillProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t TemplatesSummaryEquipProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The attribute line of a skill template: its pairs by points, the fewest
// first (coded; empty when none).
void TemplatesSummaryAttribLine(const AccountTemplateDataSkill& data, TArray<char16_t>* coded);
// A coded text in the warning colour.
const char16_t* TemplatesSummaryWarnText(const char16_t* coded);

// The template tooltip: create record {template id, agent id}.
struct TemplatesTipCreate
{
    uint32_t templateId;
    uint32_t agentId;
};
int32_t TemplatesTipProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The wait panel over a list: create record {template type, wait kind}.
struct TemplatesWaitCreate
{
    uint32_t templateType;
    uint32_t waitType;
};
const uint32_t TEMPLATES_WAIT_TYPES = 1;
int32_t TemplatesWaitProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The skill a template shows in the current map: the PvP variant in PvP
// maps, 3068 for 411 in the sealed maps.
uint32_t TemplatesSkillForMap(uint32_t skill);
