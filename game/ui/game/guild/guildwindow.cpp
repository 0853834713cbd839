/*
 * Builds the guild window as a shell around one replaceable body and supplies the layout, text and
 * folding helpers that the window's parts share. GuildProc rebuilds the body when a message about
 * the player's own guild or its loaded data arrives, and hands request results to the transaction
 * manager. The navigation body fills its name, status line, travel button and tabs in Build and
 * afterwards refreshes the affected pieces message by message. Texts are built in an encode buffer
 * that the next encode overwrites, so a returned pointer must be copied or used at once.
 */
#include "game/ui/game/guild/guildwindow.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constchar.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/guild/guildalliance.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildinvite.h"
#include "game/ui/game/guild/guildroster.h"
#include "game/ui/game/guild/guildstatus.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "game/ui/uitabard.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiurl.h"
#include "game/ui/uitext.h"
#include "game/ui/uigame.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t GUILDWIN_TEXT_COUNTED = 33692;
const uint32_t GUILDWIN_TEXT_STATUS = 31242;
const uint32_t GUILDWIN_BODY_STYLES = FRAME_STYLE_FILL_PARENT;
const int32_t GUILDWIN_NAME_STYLE = 8;
const uint32_t GUILDWIN_REGION_NO_HALL = 1;
// A modal box on the popup root with Yes and No and the first icon; the bit
// 0x200000 has no name in the message box and stays as the box always had it.
const uint32_t GUILDWIN_CONFIRM_STYLES = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP_ROOT |
                                         DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_4 |
                                         DLG_MSG_STYLE_ICON_1 | 0x200000;
const float GUILDWIN_GAP = 4;
// Both the width of the travel button and, with the gap, what the name and status line lose while
// the button is shown.
const float GUILDWIN_TRAVEL_WIDTH = 120;

// The page table, in tab order.
struct GuildwinPage
{
    uint32_t label;
    FrameProc proc;
};
// The position in this table is the page's code in the page control and the value kept as
// selectedPage, so reordering changes which tab a remembered index opens.
const GuildwinPage GUILDWIN_PAGES[GUILD_PAGES] = {
    {535, GuildRosterProc},
    {536, GuildStatusProc},
    {534, GuildInvitesPageProc},
    {533, GuildAlliancePageProc},
};

// Each id here has its own case in GuildProc; a new message needs both the registration and the
// case.
const uint32_t GUILDWIN_UI_MSGS[] = {GUILD_UI_MSG_OWN_GUILD, GUILD_UI_MSG_OWN_GUILD_CLEARED,
                                     GUILD_UI_MSG_LOADED, GUILD_UI_MSG_RESULT};
// The same pairing holds for the navigation: these are the ids GuildNavProc handles before it
// falls through to the placed procedure.
const uint32_t GUILDWIN_NAV_MSGS[] = {GUILD_UI_MSG_GUILD_FULL,     GUILD_UI_MSG_GUILD_SHORT,
                                      GUILD_UI_MSG_ALLIANCE_ENTRY, GUILD_UI_MSG_ALLIANCE_REMOVED,
                                      GUILD_UI_MSG_VALUE124,       GUILD_UI_MSG_FACTION,
                                      GUILD_UI_MSG_STATUS,         GUILD_UI_MSG_VALUE40,
                                      GUILD_UI_MSG_VALUE112,       GUILD_UI_MSG_DE};

// Makes the body anew for the player's guild membership.
void GuildwinBuildBody(uint32_t window)
{
    // The old body goes first because the new one takes the same child code. It goes even when the
    // data is not loaded, which leaves the window empty.
    if (const uint32_t body = FrameGetChild(window, GUILD_CHILD_BODY))
        FrameDestroy(body);
    if (!GuildCliIsLoaded())
        return; // filled when the guild data arrives
    // Guild id 0 means the player has no guild and gets the invitations page as the whole body.
    const bool guilded = GuildCliGetPlayerGuildId() != 0;
    const uint32_t body =
        FrameCreate(window, GUILDWIN_BODY_STYLES, GUILD_CHILD_BODY,
                    guilded ? GuildNavProc : GuildInvitesPageProc, nullptr, u"Body");
    FrameInvalidate(body);
}

class CGuildWindow : public CGuildPart
{
  protected:
    void Build(void*) override
    {
        // The manager is made before the body, so that it is already there for the pages created
        // below.
        GuildTransactionCreate(m_frameId);
        for (uint32_t id : GUILDWIN_UI_MSGS)
            FrameRegisterMessage(m_frameId, id);
        // Built directly as well as by message, since the guild data may have been loaded before
        // the window opened.
        GuildwinBuildBody(m_frameId);
    }

  public:
    void OnDestroy() override
    {
        CGuildPart::OnDestroy();
        GuildTransactionDestroy();
    }
};

// ---------------------------------------------------------------------------
// The navigation

class CGuildNav : public CGuildPart
{
  public:
    void Build(void*) override
    {
        const uint32_t name =
            FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_NAME, CtlTextProc, nullptr, u"TxtGuild");
        FrameSetTextStyle(name, GUILDWIN_NAME_STYLE);
        const uint32_t status =
            FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_STATUS, CtlTextMlProc, nullptr, u"TxtStatus");
        FrameSetMouseFlags(status, 0, UI_CTL_MOUSE_ALL);
        const uint32_t travel =
            FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_TRAVEL, UiCtlBtnProc, nullptr, u"BtnTravel");
        FrameSetDepth(travel, 1);
        // The caption is chosen here only; UpdateTravel later changes whether the button is shown,
        // not what it says.
        CtlBtnSetCoded(travel,
                       TextEncodeId(GuildTravelReturns() ? UI_TEXT_RETURN : UI_TEXT_GUILD_HALL));
        const uint32_t pages =
            FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_PAGES, UiCtlPageProc, nullptr, u"Pages");
        // The label id doubles as the page's create parameter, so a page procedure receives a
        // nonzero number there and not a pointer.
        for (uint32_t i = 0; i < GUILD_PAGES; ++i)
            CtlPageAdd(pages, TextEncodeId(GUILDWIN_PAGES[i].label), 0, i, GUILDWIN_PAGES[i].proc,
                       reinterpret_cast<void*>(uintptr_t(GUILDWIN_PAGES[i].label)));
        // The remembered index is limited to the last page: with four pages a stored 9 selects
        // page 3.
        CtlPageSelect(pages, std::min(GuildContextGet()->selectedPage, GUILD_PAGES - 1));
        for (uint32_t id : GUILDWIN_NAV_MSGS)
            FrameRegisterMessage(m_frameId, id);
        // The updates look the children up by code, so they must follow the creation calls above.
        UpdateTravel(GuildCliGetStatus(0));
        UpdateName();
        UpdateStatus();
    }

    // The page's tab and the hall travel button; the base procedures hear
    // every notification after it.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == GUILD_NAV_CHILD_PAGES && rec->notifyId == CTLPAGE_NOTIFY_SELECTED)
            GuildContextGet()->selectedPage = uint32_t(rec->param);
        if (rec->childCode == GUILD_NAV_CHILD_TRAVEL && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            if (GuildTravelReturns())
                FrameBroadcastMessage(UI_MSG_TRAVEL_RETURN, nullptr, nullptr);
            else
                FrameBroadcastMessage(UI_MSG_TRAVEL_BY_KEY,
                                      const_cast<GuildCliKey*>(GuildCliGetHallTravelData()),
                                      nullptr);
            // Disabled after the click, so that a second click does not broadcast the travel
            // request again.
            FrameEnable(rec->childId, 0);
        }
    }

    void UpdateName()
    {
        CtlTextSetCoded(FrameGetChild(m_frameId, GUILD_NAV_CHILD_NAME),
                        GuildNameText(GuildCliGetName(0), GuildCliGetTag(0)));
    }
    void UpdateStatus()
    {
        // The line still lies in the encode buffer and is sent before anything else can encode
        // over it.
        FrameSendMessage(FrameGetChild(m_frameId, GUILD_NAV_CHILD_STATUS), CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(GuildStatusLineText()), nullptr);
        FrameInvalidate(m_frameId);
    }
    void UpdateTravel(uint32_t status)
    {
        // The same test as GuildTravelShown, but with the status handed in, so that a status
        // message can apply the value it carries.
        const bool shown = GuildHallTravelAllowed() && status >= GUILD_STATUS_HALL;
        FrameShow(FrameGetChild(m_frameId, GUILD_NAV_CHILD_TRAVEL), shown ? 1 : 0);
        FrameInvalidate(m_frameId);
    }

    // Stacks name and status line from the top, puts the button in the upper right corner and
    // gives the pages the rest. At 400 by 500 with the button shown, the texts get 400 - 124 = 276
    // of width; if they take 50 of height, the pages get 500 - 54 = 446.
    void Layout(float width, float height)
    {
        const uint32_t travel = FrameGetChild(m_frameId, GUILD_NAV_CHILD_TRAVEL);
        const bool travelShown = FrameIsShown(travel);
        const float textWidth =
            std::max(width - (travelShown ? GUILDWIN_TRAVEL_WIDTH + GUILDWIN_GAP : 0), 0.0f);
        float top = GuildStackTop(FrameGetChild(m_frameId, GUILD_NAV_CHILD_NAME), 0, 0, textWidth,
                                  0, height);
        top = GuildStackTop(FrameGetChild(m_frameId, GUILD_NAV_CHILD_STATUS), 0, top, textWidth, 0,
                            height);
        if (travelShown) {
            const float h = std::max(GuildMeasureHeight(travel, GUILDWIN_TRAVEL_WIDTH), 20.0f);
            FrameSetRect(travel, FramePoint{width - GUILDWIN_TRAVEL_WIDTH, height - h},
                         FramePoint{GUILDWIN_TRAVEL_WIDTH, h});
            // The pages start below the taller of the two columns, so a short name and status
            // never let them run into the button.
            top = std::max(top, h);
        }
        top += GUILDWIN_GAP;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_NAV_CHILD_PAGES), FramePoint{0, 0},
                     FramePoint{width, std::max(height - top, 0.0f)});
    }
};

} // namespace

float GuildMeasureHeight(uint32_t child, float width)
{
    if (!child || !FrameIsShown(child))
        return 0;
    // The height offered is so large that it sets no practical limit; the answer is what the
    // content needs at this width.
    return FrameMeasure(child, FramePoint{width, 100000}).y;
}

float GuildStackTop(uint32_t child, float left, float top, float width, float height,
                    float frameHeight)
{
    if (!child || !FrameIsShown(child))
        return top;
    // A height of 0 or less asks for the measured height at the given width.
    const float h = height > 0 ? height : GuildMeasureHeight(child, width);
    // Rectangles count y from the bottom while top counts downwards. In a frame 300 high, a child
    // 30 high at top 20 lands at y 250, and the next one starts at 50.
    FrameSetRect(child, FramePoint{left, frameHeight - top - h}, FramePoint{width, h});
    return top + h;
}

const char16_t* GuildNameText(const char16_t* name, const char16_t* tag)
{
    return TextEncode(UI_TEXT_GUILD_NAME, TEXT_PARAM_LITERAL_1, name ? name : u"",
                      TEXT_PARAM_LITERAL_2, tag ? tag : u"", TEXT_PARAM_END);
}

const char16_t* GuildCountedText(uint32_t text, uint32_t count)
{
    // Copied because the TextEncode below writes into the buffer that this result points to.
    const std::u16string name = TextEncodeId(text);
    return TextEncode(GUILDWIN_TEXT_COUNTED, TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_NUMBER_1,
                      count, TEXT_PARAM_END);
}

const char16_t* GuildStatusLineText()
{
    // Starts as no faction and no points, which is what the line shows if the call fills nothing
    // in.
    uint32_t faction = GUILD_FACTION_NONE, points = 0;
    GuildCliGetPlayerInfo(&faction, &points);
    const uint32_t value40 = GuildCliGetValue40(0);
    // A value of 0 is told with the word for none instead of the digit.
    const char16_t* rank =
        value40 ? TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, value40, TEXT_PARAM_END)
                : TextEncodeId(UI_TEXT_NONE_WORD);
    const std::u16string rankText = rank; // the next encode reuses the buffer
    // The range test also protects the lookup: GUILD_FACTION_NONE and anything above it never
    // reach ConstCharGetFactionText.
    const uint32_t allegiance =
        faction < GUILD_FACTION_NONE ? ConstCharGetFactionText(faction) : UI_TEXT_NONE_WORD;
    const std::u16string region = TextEncodeId(UiTerritoryNameTextId(int(GuildCliGetTerritory(0))));
    const std::u16string allegianceText = TextEncodeId(allegiance);
    return TextEncode(GUILDWIN_TEXT_STATUS, TEXT_PARAM_NUMBER_1, GuildCliGetValue112(0),
                      TEXT_PARAM_NUMBER_2, points, TEXT_PARAM_NUMBER_3, GuildCliGetValue124(0),
                      TEXT_PARAM_CODED_1, region.c_str(), TEXT_PARAM_CODED_2, rankText.c_str(),
                      TEXT_PARAM_CODED_3, allegianceText.c_str(), TEXT_PARAM_END);
}

bool GuildTravelReturns()
{
    // Both conditions are needed: on a guild hall map where GuildCliHasHall(0) is true, the button
    // still offers travel to the hall.
    return MissionCliGetMapType() == MISSION_MAP_TYPE_GUILD_HALL && !GuildCliHasHall(0);
}

bool GuildTravelShown()
{
    return GuildHallTravelAllowed() && GuildCliGetStatus(0) >= GUILD_STATUS_HALL;
}

bool GuildHallTravelAllowed()
{
    if (!MissionCliIsObserver())
        return MissionCliGetMapRegionType() != GUILDWIN_REGION_NO_HALL;
    const uint32_t mapId = MissionCliGetPlayerMapId();
    // A map id beyond the table counts as region 0, which differs from the region without halls,
    // so travel stays allowed for it.
    const uint32_t region = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->world : 0;
    return region != GUILDWIN_REGION_NO_HALL;
}

uint32_t GuildConfirmCreate(uint32_t parent, uint32_t childCode, const char16_t* body)
{
    return UiCtlQuestionCreate(parent, GUILDWIN_CONFIRM_STYLES, childCode, body);
}

void GuildShowTabard(uint32_t tabard, const GuildCliCape* cape)
{
    // Without a cape nothing is sent; the frame is only hidden and gets its record when a cape is
    // next shown.
    if (cape) {
        UiTabardRecord record = {0, cape};
        FrameSendMessage(tabard, UI_CTL_TABARD_MSG_SET, &record, nullptr);
    }
    FrameShow(tabard, cape ? 1 : 0);
}

void CGuildMeasuredPart::OnMeasure(void* msg)
{
    // Only the offered width matters: the subclass turns it into a height, and the base procedures
    // are kept from answering over it.
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FrameAnswerMeasureRow(msg, Height(rec->maxWidth));
    KeepFromBase();
}

void CGuildGroup::OnChildNotify(void* msg)
{
    // The result is dropped here; a subclass that handles further notifications can call
    // FoldOnHeader itself and stop when it returns true.
    FoldOnHeader(*static_cast<const FrameNotifyRec*>(msg));
}

bool CGuildGroup::FoldOnHeader(const FrameNotifyRec& rec)
{
    if (rec.childCode != GUILD_GROUP_CHILD_HEADER || rec.notifyId != CTLBTN_NOTIFY_CLICKED)
        return false;
    KeepFromBase();
    // m_collapsed is not touched here. SetCollapsed belongs to the subclass, and FoldBody is what
    // stores the new state.
    SetCollapsed(!m_collapsed);
    // The parent is updated after the fold, because the group's changed height moves its
    // neighbours.
    FrameUpdateRect(FrameGetParent(m_frameId));
    return true;
}

void CGuildGroup::BuildHead(uint32_t order, const char16_t* listName, CtlFrameListSortFunc sort)
{
    FrameSetUserData(m_frameId, order);
    const uint32_t header =
        FrameCreate(m_frameId, 0, GUILD_GROUP_CHILD_HEADER, UiCtlBtnProc, nullptr, u"Header");
    FrameSetTextStyle(header, GUILD_GROUP_HEADER_STYLE);
    const uint32_t list =
        FrameCreate(m_frameId, 0, GUILD_GROUP_CHILD_LIST, CtlFrameListSelProc, nullptr, listName);
    CtlFrameListSetSortHandler(list, sort);
}

void CGuildGroup::FoldBody(uint32_t* mask, uint32_t key, bool collapsed)
{
    m_collapsed = collapsed;
    GuildContextSetCollapsed(mask, key, collapsed);
    // The header is left out so that it stays visible to unfold the group again. Children that
    // were not made are skipped.
    for (uint32_t code :
         {GUILD_GROUP_CHILD_LIST, GUILD_GROUP_CHILD_EXPLAIN, GUILD_GROUP_CHILD_INVITE})
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameShow(child, collapsed ? 0 : 1);
    FrameInvalidate(m_frameId);
    FrameUpdateRect(m_frameId);
}

// Can be called repeatedly with the same wish: an existing edit is kept with the type it was
// created with, and a missing one is not destroyed twice.
void CGuildGroup::ShowInvite(bool wanted, uint32_t type)
{
    const uint32_t edit = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_INVITE);
    if (!wanted && edit)
        FrameDestroy(edit);
    if (wanted && !edit) {
        const uint32_t created =
            FrameCreate(m_frameId, 0, GUILD_GROUP_CHILD_INVITE, GuildInviteEditProc,
                        reinterpret_cast<void*>(uintptr_t(type)), u"InviteEdit");
        // FoldBody only reaches children that exist at the time, so an edit made while the group
        // is folded has to be hidden here.
        if (m_collapsed)
            FrameShow(created, 0);
    }
}

bool GuildIsObserving()
{
    return MissionCliIsObserver();
}

int32_t GuildProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILD_UI_MSG_OWN_GUILD:
        case GUILD_UI_MSG_OWN_GUILD_CLEARED:
        case GUILD_UI_MSG_LOADED:
            GuildwinBuildBody(hdr->frameId);
            return 0;
        case GUILD_UI_MSG_RESULT:
            // The window only forwards the answer; matching it to a request is the manager's work,
            // which is why the manager lives as long as the window.
            GuildTransactionOnResult(static_cast<const GuildCliResultRec*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CGuildWindow>(hdr, msg, out);
    }
}

int32_t GuildNavProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILD_UI_MSG_STATUS: {
            const auto* rec = static_cast<const GuildCliStatusRec*>(msg);
            // Status messages can concern other guilds, so only one for the player's own guild
            // moves the travel button.
            if (rec && rec->guildId == GuildCliGetPlayerGuildId())
                UiCtlInstanceOf<CGuildNav>(hdr)->UpdateTravel(rec->status);
            return 0;
        }
        // This message refreshes every piece the navigation shows, with the status read from the
        // guild client instead of from a record.
        case GUILD_UI_MSG_DE: {
            CGuildNav* nav = UiCtlInstanceOf<CGuildNav>(hdr);
            nav->UpdateTravel(GuildCliGetStatus(0));
            nav->UpdateName();
            nav->UpdateStatus();
            return 0;
        }
        case GUILD_UI_MSG_GUILD_FULL:
        case GUILD_UI_MSG_GUILD_SHORT:
        case GUILD_UI_MSG_ALLIANCE_ENTRY:
        case GUILD_UI_MSG_ALLIANCE_REMOVED:
        case GUILD_UI_MSG_VALUE124:
        case GUILD_UI_MSG_FACTION:
        case GUILD_UI_MSG_VALUE40:
        case GUILD_UI_MSG_VALUE112:
            UiCtlInstanceOf<CGuildNav>(hdr)->UpdateStatus();
            return 0;
        default:
            // Beyond the bound handling, this calls Layout after a size change that leaves the
            // frame an area.
            return GuildPlacedProc<CGuildNav>(hdr, msg, out);
    }
}

void GuildRegister()
{
    UiScreenRegister(u"GuildProc", GuildProc);
}
