// The guild window: the floating dialog in which the player sees and manages
// the guild. Its body is rebuilt whenever the player's guild membership
// changes: empty until the guild data arrived, the navigation (guild name,
// status line, hall travel button and the four pages) for a member of a
// guild, the invitations page for a player without one. The window owns the
// transaction manager for as long as it exists. The window's parts bind
// their state through the shared part, placed and group procedures below.
// UI thread only.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

struct GuildCliCape;

// Children of the window and of the navigation.
const uint32_t GUILD_CHILD_BODY = 0;
enum : uint32_t
{
    GUILD_NAV_CHILD_NAME = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};

// The map type of a guild hall.

int32_t GuildProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildNavProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Makes the window's procedure known by its dialog name.
void GuildRegister();

// The coded name of a guild with its tag (a missing one empty).
const char16_t* GuildNameText(const char16_t* name, const char16_t* tag);
// The coded text with a count after it.
const char16_t* GuildCountedText(uint32_t text, uint32_t count);
// The coded status line of the own guild.
const char16_t* GuildStatusLineText();
// Whether the travel button is shown, and whether it returns from the hall
// (else it travels to it).
bool GuildTravelShown();
bool GuildTravelReturns();
// Whether hall travel may be offered: the map's region type is not the one
// without halls. While observing a game, the map that counts is the one the
// player himself is in, not the observed one.
bool GuildHallTravelAllowed();
// While observing a game the guild is shown but not managed: no invitations,
// no explanations of them, no alliance leadership.
bool GuildIsObserving();

// Shows the cape on a tabard frame, or hides the frame when there is none.
void GuildShowTabard(uint32_t tabard, const GuildCliCape* cape);

// A confirmation box (Yes reports notification 11, No 9 to the parent)
// with the coded text; 0 when it could not be made.
uint32_t GuildConfirmCreate(uint32_t parent, uint32_t childCode, const char16_t* body);

// Stacks a child of the given height from the top of a frame of that
// height; returns the new top. Hidden or missing children take no place.
float GuildStackTop(uint32_t child, float left, float top, float width, float height,
                    float frameHeight);
float GuildMeasureHeight(uint32_t child, float width);

// The base of the window's parts: a part's creation and destruction end at
// the part (the base procedures never see them). Build gets the create
// parameter (null when none).
class CGuildPart : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        Build(msg ? *static_cast<void* const*>(msg) : nullptr);
    }
    void OnDestroy() override { KeepFromBase(); }

  protected:
    virtual void Build(void* /*param*/) {}
};

// A part that answers its measure in full: the offered width, the height
// its content takes at that width.
class CGuildMeasuredPart : public CGuildPart
{
  public:
    void OnMeasure(void* msg) final;

  protected:
    virtual float Height(float width) = 0;
};

// The procedure of a laid-out part (T: a UiCtlInstance with
// Layout(width, height)): once the base procedures gave the frame its size,
// the part lays its children out; by default only a frame with an area,
// with EVERY_SIZE on every size.
template <class T, bool EVERY_SIZE = false>
int32_t GuildPlacedProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const int32_t result = UiCtlBoundProc<T>(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_RECT_CHANGED) {
        const FramePoint size = FrameRectChangedSize(msg);
        if (EVERY_SIZE || (size.x > 0 && size.y > 0))
            UiCtlInstanceOf<T>(hdr)->Layout(size.x, size.y);
    }
    return result;
}

// Children of a group: its header, the edit that invites into it, the list
// of its rows and the text that explains who may invite.
enum : uint32_t
{
    GUILD_GROUP_CHILD_HEADER = 0,
    GUILD_GROUP_CHILD_INVITE = 1,
    GUILD_GROUP_CHILD_LIST = 2,
    GUILD_GROUP_CHILD_EXPLAIN = 3,
};
// A group's header and explanation text styles, and the indent of what
// stands below its header.
const int32_t GUILD_GROUP_HEADER_STYLE = 8;
const int32_t GUILD_GROUP_EXPLAIN_STYLE = 16;
const float GUILD_GROUP_INDENT = 16;
// The rows' names, statuses and dates have a shadow.
const uint32_t GUILD_ROW_FONT_FLAGS = GR_FONT_SHADOW;

// A collapsible group of rows: its height is what Place measures, and a
// click on its header folds it (the parent lays its groups out anew).
class CGuildGroup : public CGuildMeasuredPart
{
  public:
    virtual float Place(float width, float height, bool move) = 0;
    virtual void SetCollapsed(bool collapsed) = 0;
    void Layout(float width, float height) { Place(width, height, true); }

    void OnChildNotify(void* msg) override;

    uint32_t List() const { return FrameGetChild(m_frameId, GUILD_GROUP_CHILD_LIST); }

    bool m_collapsed = false;

  protected:
    float Height(float width) override { return Place(width, 0, false); }
    // Folds or unfolds the group on its header's click; true when the
    // notification was that click.
    bool FoldOnHeader(const FrameNotifyRec& rec);
    // Makes the header and the list of rows (with its name and sort), and
    // gives the group its order among the groups.
    void BuildHead(uint32_t order, const char16_t* listName, CtlFrameListSortFunc sort);
    // Hides or shows everything below the header, keeps the state as bit
    // key of the mask and lays the group out again.
    void FoldBody(uint32_t* mask, uint32_t key, bool collapsed);
    // Makes the invite edit (inviting as `type`) when wanted and it is
    // missing, hidden while the group is folded; destroys it when not wanted.
    void ShowInvite(bool wanted, uint32_t type);
};

// The group of the key in a list of groups (T: a CGuildGroup whose
// procedure answers instanceMsg), added with the procedure and the key as
// create parameter when it is missing and create is set; null without one.
template <class T>
T* GuildGroupFind(uint32_t list, uint32_t key, FrameProc proc, uint32_t instanceMsg, bool create)
{
    uint32_t group = CtlFrameListGetItemFrameId(list, key);
    if (!group && create)
        group = CtlFrameListAddItem(list, 0, key, proc, reinterpret_cast<void*>(uintptr_t(key)));
    return group ? FrameAsk<T*>(group, instanceMsg) : nullptr;
}

// The procedure of a group (T: a CGuildGroup): instanceMsg answers its
// object (out: T**); every size lays it out.
template <class T>
int32_t GuildGroupProc(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t instanceMsg)
{
    if (hdr->msgId == instanceMsg) {
        *static_cast<T**>(out) = UiCtlInstanceOf<T>(hdr);
        return 0;
    }
    return GuildPlacedProc<T, true>(hdr, msg, out);
}
