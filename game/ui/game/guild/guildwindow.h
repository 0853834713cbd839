// The guild window: the floating dialog in which the player sees and manages
// the guild. Its body is rebuilt whenever the player's guild membership
// changes: empty until the guild data arrived, the navigation (guild name,
// status line, hall travel button and the four pages) for a member of a
// guild, the invitations page for a player without one. The window owns the
// transaction manager for as long as it exists.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/frame/frame.h"

#include <cstdint>

// Children of the window and of the navigation.
const uint32_t GUILD_CHILD_BODY = 0;
enum : uint32_t
{
    GUILD_NAV_CHILD_NAME = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};

// Hall travel: by the guild's key (record: the key), and back out.
const uint32_t GUILD_UI_MSG_TRAVEL_HALL = 0x10000177;
const uint32_t GUILD_UI_MSG_TRAVEL_RETURN = 0x10000179;
// The map type of a guild hall.
const uint32_t GUILD_MAP_TYPE_HALL = 4;

int32_t GuildProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t GuildNavProc(const FrameMsgHdr* hdr, void* msg, void* out);

// Makes the window's procedure known by its dialog name.
void GuildRegister();

// The coded status line of the own guild.
const char16_t* GuildStatusLineText();
// The region code's name text.
uint32_t GuildRegionText(int32_t regionCode);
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

// A confirmation box (Yes reports notification 11, No 9 to the parent)
// with the coded text; 0 when it could not be made.
uint32_t GuildConfirmCreate(uint32_t parent, uint32_t childCode, const char16_t* body);

// Stacks a child of the given height from the top of a frame of that
// height; returns the new top. Hidden or missing children take no place.
float GuildStackTop(uint32_t child, float left, float top, float width, float height,
                    float frameHeight);
float GuildMeasureHeight(uint32_t child, float width);

// The messages every laid-out part of the window answers alike (T: a
// CtlInstance<T> with Layout(width, height)): makes and destroys the object
// and lays the children out once the frame has a size. -1 for every other
// message, which the part's own procedure answers.
template <class T>
int32_t GuildPlacedProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            T::Create(hdr, msg);
            return 0;
        case FRAME_MSG_DESTROY:
            T::Destroy(hdr);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* size = static_cast<const float*>(msg);
            if (size[0] > 0 && size[1] > 0)
                T::Ptr(hdr)->Layout(size[0], size[1]);
            return result;
        }
        default:
            return -1;
    }
}

// The same for a collapsible group of rows (T: a CtlInstance<T> with
// Place(width, height, move), m_collapsed and SetCollapsed): its height is
// what Place measures, a click on its header (headerChild) folds it, and
// instanceMsg answers its object. -1 for every other message.
template <class T>
int32_t GuildGroupProc(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t headerChild,
                       uint32_t instanceMsg)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            T::Create(hdr, msg);
            return 0;
        case FRAME_MSG_DESTROY:
            T::Destroy(hdr);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* size = static_cast<const float*>(msg);
            T::Ptr(hdr)->Place(size[0], size[1], true);
            return result;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            *rec->size = FramePoint{rec->maxWidth, T::Ptr(hdr)->Place(rec->maxWidth, 0, false)};
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode != headerChild || rec->notifyId != CTLBTN_NOTIFY_CLICKED)
                return -1;
            T* group = T::Ptr(hdr);
            group->SetCollapsed(!group->m_collapsed);
            FrameUpdateRect(FrameGetParent(hdr->frameId));
            return 0;
        }
        default:
            if (hdr->msgId != instanceMsg)
                return -1;
            *static_cast<T**>(out) = T::Ptr(hdr);
            return 0;
    }
}
