// The three editors of a guild cape design on the tabard page: the colour
// editor (background, emblem and pattern colours with a brightness each),
// the emblem editor (a scrolling grid of the guild emblems) and the pattern
// editor (arrow buttons that step through the patterns and their variants).
// Each edits its part of one seven-word design, picks a random value,
// writes its part into a design on request and notifies its parent when the
// player changes it.
#pragma once

#include "engine/frame/frame.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// A design is the guild cape record: background colour, pattern colour,
// emblem colour (packed guild colours), pattern, pattern variant, emblem
// and the cape flags, seven words in that order.
static_assert(sizeof(GuildCliCape) == 7 * sizeof(uint32_t), "a design is seven words");
const unsigned VN_TABARD_WORDS = 7;
const uint32_t* VnTabardWords(const GuildCliCape& design);
bool VnTabardEqual(const GuildCliCape& a, const GuildCliCape& b);

// Messages of all three editors. Create parameter: a design to start from
// (const GuildCliCape*), or none.
enum : uint32_t
{
    VN_TABARD_MSG_RANDOM = 70, // picks a random value
    VN_TABARD_MSG_WRITE = 71,  // msg: GuildCliCape* that gets the editor's part
    VN_TABARD_MSG_SET = 72,    // msg: const GuildCliCape* to take the part from
};
const uint32_t VN_TABARD_NOTIFY_CHANGED = 6;

// Colour editor: the colours of the design by editor index.
enum : uint32_t
{
    VN_TABARD_COLOR_BACKGROUND = 0,
    VN_TABARD_COLOR_EMBLEM = 1,
    VN_TABARD_COLOR_PATTERN = 2,
    VN_TABARD_COLORS = 3,
};
enum : uint32_t
{
    VN_TABARD_COLOR_CHILD_BACKGROUND = 0,
    VN_TABARD_COLOR_CHILD_EMBLEM = 1,
    VN_TABARD_COLOR_CHILD_PATTERN = 2,
    VN_TABARD_COLOR_CHILD_BRIGHTNESS = 3,
    VN_TABARD_COLOR_CHILD_PICK = 4,
};
// The colour ids and brightness steps of guild colours.
const uint32_t VN_TABARD_COLOR_IDS = 16;
const uint32_t VN_TABARD_BRIGHTNESS_MAX = 15;
const uint32_t VN_TABARD_BRIGHTNESS_DEFAULT = 8;

// Emblem editor: the scrolling grid and its cells (code = emblem index).
const uint32_t VN_TABARD_EMBLEM_CHILD_VIEW = 0;
const float VN_TABARD_EMBLEM_CELL = 64;
// The selected emblem (out: uint32_t).
const uint32_t VN_TABARD_EMBLEM_MSG_GET = 73;
// A cell: 70 (flag) sets the selected look; a left click notifies 6.
const uint32_t VN_TABARD_CELL_MSG_SELECT = 70;
const uint32_t VN_TABARD_CELL_NOTIFY_CLICKED = 6;
const uint32_t VN_TABARD_CELL_CHILD_IMAGE = 0;
const uint32_t VN_TABARD_CELL_CHILD_SELECTION = 1;

// Pattern editor.
enum : uint32_t
{
    VN_TABARD_PATTERN_CHILD_TEXT = 1,
    VN_TABARD_PATTERN_CHILD_LEFT_LARGE = 2,
    VN_TABARD_PATTERN_CHILD_LEFT = 3,
    VN_TABARD_PATTERN_CHILD_RIGHT = 4,
    VN_TABARD_PATTERN_CHILD_RIGHT_LARGE = 5,
};
// One step of the pattern editor's counters: a large step moves the
// pattern, a small one the variant and carries into the pattern. Both wrap.
struct VnTabardPatternPos
{
    uint32_t pattern, variant;
};
VnTabardPatternPos VnTabardPatternStep(VnTabardPatternPos pos, int32_t step, bool large);

// The random source of all three editors (tests inject one; null restores
// RandGet).
typedef uint32_t (*VnTabardRandFn)();
void VnTabardSetRandom(VnTabardRandFn rand);
uint32_t VnTabardRandom();

int32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildTabardEmblemCellProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, void* msg, void* out);

// An editor bound to its frame: its children's notifications from
// FRAME_NOTIFY_EX on end at OnNotify; the frame system's own go on to the
// base procedures.
class CVnTabardEditor : public UiCtlInstance
{
  public:
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId < FRAME_NOTIFY_EX)
            return;
        OnNotify(*rec);
        KeepFromBase();
    }
    virtual void OnNotify(const FrameNotifyRec& rec) = 0;
};
