/*
 * Shows a player's guild alliance as a page of foldable groups, one per standing, with a row for
 * each guild and buttons that act on the selected one. A pressed row notifies its list, the group
 * passes the selection up to the page, and the page works out which buttons to show and enable
 * from a fresh state snapshot. Client messages add, move or remove rows and refresh texts and
 * tabards. Removing, leaving and withdrawing pass through a confirmation and then a transaction,
 * and the page holds back its buttons until the matching result arrives.
 */
#include "game/ui/game/guild/guildalliance.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/consttime.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildinvite.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "game/ui/game/guild/guildwindow.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitabard.h"
#include "game/ui/uitext.h"
#include "game/ui/uigame.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t GUILDALLY_ROW_CHILD_SELECTION = 0;

// The message points at two 32-bit values: the guild id first, then the frame id of the group that
// sent it. Select needs the second to spare that group's own selection.
const uint32_t GUILDALLY_MSG_SELECTED = FRAME_MSG_EX + 20; // msg: guild id as a value
const uint32_t GUILDALLY_MSG_ACTIVATED = FRAME_MSG_EX + 21;
// Has to be the same id in GuildallyGroup's lookup and in GuildAllianceGroupProc's fallback,
// because both ends use it to reach the group object behind a frame.
const uint32_t GUILDALLY_MSG_INSTANCE = FRAME_MSG_EX + 22;
const uint32_t GUILDALLY_KIND_INVITED = 1;
// Bounds both the header table and the search in CGuildAlliance::Remove. A further kind needs this
// raised along with a header text, or rows in its group would not be found for removal.
const uint32_t GUILDALLY_KINDS = 4;
const uint32_t GUILDALLY_HEADERS[GUILDALLY_KINDS] = {100298, 506, 505, 504};
const uint32_t GUILDALLY_TEXT_POINTS = 34456;
const uint32_t GUILDALLY_TEXT_JOINED_INVITED = 31678;
const uint32_t GUILDALLY_TEXT_JOINED = 566;
const uint32_t GUILDALLY_TEXT_NOT_LEADER = 33164;
const uint32_t GUILDALLY_TEXT_NO_CAPE = 33165;
const uint32_t GUILDALLY_TEXT_NO_FACTION = 33162;
const uint32_t GUILDALLY_TEXT_INVITE = 514;
// A row's faction and date lines, and its title line.
const int32_t GUILDALLY_ROW_LINE_STYLE = 2;
const int32_t GUILDALLY_ROW_TITLE_STYLE = 7;
const uint32_t GUILDALLY_NOTIFY_YES = 11;
const float GUILDALLY_BUTTON_WIDTH = 150;
const float GUILDALLY_BUTTON_HEIGHT = 22;
const float GUILDALLY_TABARD = 48;
const float GUILDALLY_GAP = 4;
// Buttons from the right.
const uint32_t GUILDALLY_BUTTON_ORDER[] = {GUILD_ALLIANCE_BTN_TRAVEL, GUILD_ALLIANCE_BTN_RETURN,
                                           GUILD_ALLIANCE_BTN_LEAVE, GUILD_ALLIANCE_BTN_REMOVE,
                                           GUILD_ALLIANCE_BTN_WITHDRAW};
// Indexed by the button's child code, so the entries must keep the order of the
// GUILD_ALLIANCE_BTN_ values. The leading zeros are slots without a text.
const uint32_t GUILDALLY_BUTTON_TEXTS[GUILD_ALLIANCE_BUTTONS] = {
    0, 0, 0, 507, 565, UI_TEXT_RETURN, 509, 508};

// Walks up from the parent, so the frame itself is not tested, and gives 0 when no ancestor has
// the class. Rows and groups use it because lists sit between them and the page.
uint32_t GuildallyAncestor(uint32_t frameId, FrameProc proc)
{
    for (uint32_t f = FrameGetParent(frameId); f; f = FrameGetParent(f))
        if (FrameHasClass(f, proc))
            return f;
    return 0;
}

// The alliance is led from the game, not while observing one.
bool GuildallyIsLeader()
{
    // Three conditions have to hold together: the player's guild heads the alliance, the player
    // leads that guild, and the game is not being observed. The invited group and the buttons both
    // hang on this answer.
    return GuildCliGetAllianceHeadId() == GuildCliGetPlayerGuildId() &&
           GuildCliGetPlayerRank() == GUILD_RANK_LEADER && !GuildIsObserving();
}

bool GuildallyReturnExists()
{
    return GuildTravelReturns();
}

bool GuildallyTravelExists()
{
    return GuildHallTravelAllowed();
}

// Answers 1 when a's order value is greater and 0 otherwise, with equal values counting as 0. It
// is not a three-way comparison, so it never gives a negative number.
int GuildallySortGroups(uint32_t a, uint32_t b)
{
    return FrameGetUserData(a) > FrameGetUserData(b) ? 1 : 0;
}

// A row's frame code is its guild id, which is how the names are found from the two frames. A
// guild whose name is not known yet gets a substitute literal so that StrCmp is not handed a null
// pointer.
int GuildallySortRows(uint32_t a, uint32_t b)
{
    const char16_t* nameA = GuildCliGetName(FrameGetCode(a));
    const char16_t* nameB = GuildCliGetName(FrameGetCode(b));
    return StrCmp(nameA ? nameA : u"", nameB ? nameB : u"") > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// A guild's row

class CGuildAllianceRow : public CGuildMeasuredPart
{
  public:
    // Copies what it needs out of the entry, since Update runs again on later guild messages when
    // the entry may no longer be at hand. A null entry leaves all three fields 0, which Update
    // handles as a row without a guild.
    void Build(void* param) override
    {
        const auto* entry = static_cast<const GuildCliAllianceEntry*>(param);
        m_guildId = entry ? entry->guildId : 0;
        m_kind = entry ? entry->role : 0;
        m_date = entry ? entry->value : 0;
        const uint32_t selection = FrameCreate(m_frameId, 0, GUILDALLY_ROW_CHILD_SELECTION,
                                               GmCtlSelectionProc, nullptr, u"Selection");
        // Puts the highlight behind the texts and the tabard, which share the row's area with it.
        FrameSetDepth(selection, -1);
        FrameCreate(m_frameId, 0, 1, UiTabardProc, nullptr, u"Tabard");
        RowText(2, u"TxtFaction", GUILDALLY_ROW_LINE_STYLE);
        CtlTextSetColor(RowText(3, u"TxtTitle", GUILDALLY_ROW_TITLE_STYLE), UI_COLOR_TEXT);
        RowText(4, u"TxtJoinDate", GUILDALLY_ROW_LINE_STYLE);
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_GUILD_FULL);
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_GUILD_SHORT);
        Update();
    }

    // Two and a half font heights, whatever the width. CGuildAllianceGroup::Place reserves the
    // same 2.5 per row, so the two factors have to change together.
    float Height(float) override { return FrameGetFontHeight(m_frameId) * 2.5f; }

    // A press asks the row's list to select it; a double click also travels
    // or returns from the page.
    void OnMouseDown(void* msg) override
    {
        const auto* mouse = static_cast<const FrameMouseRec*>(msg);
        // Kept in a local so that nothing after the notification reads the row object again.
        const uint32_t frame = m_frameId;
        KeepFromBase();
        // The selection request goes out before the activation, because the page's Press works on
        // its selected guild and not on an id sent with the double click.
        FrameNotifyParent(frame, CTLFRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        if (mouse && mouse->doubleClick)
            if (const uint32_t page = GuildallyAncestor(frame, GuildAlliancePageProc))
                FrameSendMessage(page, GUILDALLY_MSG_ACTIVATED, nullptr, nullptr);
    }

    // The hover message is handed unchanged to the highlight child, and unlike a press it is not
    // kept from the base.
    void OnMouseHover(void* msg) override
    {
        FrameSendMessage(FrameGetChild(m_frameId, GUILDALLY_ROW_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
    }

    // One of the row's texts, with a shadow, in its text style.
    uint32_t RowText(uint32_t code, const char16_t* name, int32_t textStyle)
    {
        const uint32_t text = FrameCreate(m_frameId, 0, code, CtlTextProc, nullptr, name);
        FrameSetTextStyle(text, textStyle);
        CtlTextSetFlags(text, GUILD_ROW_FONT_FLAGS);
        return text;
    }

    // Reads name, tag, faction points and cape afresh by guild id, so it can be repeated whenever
    // guild data arrives. Kind and date stay as Build stored them; a changed role reaches the
    // screen because the page's Add removes the old row and builds a new one.
    void Update()
    {
        CtlTextSetCoded(FrameGetChild(m_frameId, 3),
                        GuildNameText(GuildCliGetName(m_guildId), GuildCliGetTag(m_guildId)));
        uint32_t faction = 0, points = 0;
        // UpdateInvite passes 0 when it asks about the player's own guild, so a row without a
        // guild asks for ~0u instead of showing that guild's points.
        GuildCliGetFaction(m_guildId ? m_guildId : ~0u, &faction, &points);
        CtlTextSetCoded(
            FrameGetChild(m_frameId, 2),
            TextEncode(GUILDALLY_TEXT_POINTS, TEXT_PARAM_NUMBER_1, points, TEXT_PARAM_END));
        const uint32_t joined = FrameGetChild(m_frameId, 4);
        // A date of 0 means there is none: the text is left unset and the line is hidden below.
        // Otherwise the day-minute value is formatted as a date and placed in the wording for an
        // invited guild or for one that has joined.
        if (m_date) {
            const std::u16string date = ConstTimeFormatDateNumeric(TimeFromDayMinute(m_date), true);
            CtlTextSetCoded(joined, TextEncode(m_kind == GUILDALLY_KIND_INVITED
                                                   ? GUILDALLY_TEXT_JOINED_INVITED
                                                   : GUILDALLY_TEXT_JOINED,
                                               TEXT_PARAM_CODED_1, date.c_str(), TEXT_PARAM_END));
        }
        FrameShow(joined, m_date ? 1 : 0);
        GuildShowTabard(FrameGetChild(m_frameId, 1),
                           m_guildId ? GuildCliGetCape(m_guildId) : nullptr);
        FrameInvalidate(m_frameId);
    }

    // Positions count upwards from the bottom edge. In a row 300 wide and 40 high a line is 20:
    // the tabard takes 20 by 40 at the left, the title starts at 40 in the upper half with 260 of
    // width, the points take 40 to 150 in the lower half, and the date takes 150 to 300.
    void Layout(float width, float height)
    {
        const float line = height / 2;
        FrameSetRect(FrameGetChild(m_frameId, GUILDALLY_ROW_CHILD_SELECTION), FramePoint{0, 0},
                     FramePoint{width, height});
        FrameSetRect(FrameGetChild(m_frameId, 1), FramePoint{0, 0}, FramePoint{line, height});
        FrameSetRect(FrameGetChild(m_frameId, 3), FramePoint{height, line},
                     FramePoint{std::max(width - height, 0.0f), line});
        // Clamped because the points line must end at the middle, and in a row narrower than twice
        // its height that would give a negative width.
        FrameSetRect(FrameGetChild(m_frameId, 2), FramePoint{height, 0},
                     FramePoint{std::max(width / 2 - height, 0.0f), line});
        FrameSetRect(FrameGetChild(m_frameId, 4), FramePoint{width / 2, 0},
                     FramePoint{width / 2, line});
    }

    uint32_t m_guildId = 0;
    uint32_t m_kind = 0;
    uint32_t m_date = 0;
};

// ---------------------------------------------------------------------------
// A group of one standing

class CGuildAllianceGroup : public CGuildGroup
{
  public:
    // The parameter is the kind itself carried in the pointer, not an address. The invited group
    // alone builds the invitation part and listens for the messages that can change it. The stored
    // fold state is applied after that part exists, so that it is folded as well.
    void Build(void* param) override
    {
        m_kind = uint32_t(reinterpret_cast<uintptr_t>(param));
        BuildHead(GuildAllianceGroupOrder(m_kind), u"Guilds", GuildallySortRows);
        if (m_kind == GUILDALLY_KIND_INVITED) {
            UpdateInvite();
            for (uint32_t id : {GUILD_UI_MSG_ALLIANCE_ENTRY, GUILD_UI_MSG_RANK,
                                GUILD_UI_MSG_FACTION, GUILD_UI_MSG_STATUS})
                FrameRegisterMessage(m_frameId, id);
        }
        if (GuildContextIsCollapsed(GuildContextGet()->collapsedAlliance, m_kind))
            SetCollapsed(true);
        UpdateHeader();
    }

    // The header folds the group; a row chosen in the list is the page's one
    // selection.
    void OnChildNotify(void* msg) override
    {
        // The header gets the first look at a notification. Beyond that, a selection in the
        // group's own list is the one thing handled, and it travels up with this group's frame id
        // so the page can clear the other groups.
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (FoldOnHeader(*rec))
            return;
        if (rec->childCode != GUILD_GROUP_CHILD_LIST ||
            rec->notifyId != CTLFRAMELIST_NOTIFY_SELECTED)
            return;
        KeepFromBase();
        if (const uint32_t page = GuildallyAncestor(m_frameId, GuildAlliancePageProc)) {
            uint32_t args[2] = {uint32_t(rec->param), m_frameId};
            FrameSendMessage(page, GUILDALLY_MSG_SELECTED, args, nullptr);
        }
    }

    // Needs calling after each change of m_count. With three rows in kind 1 the header is
    // GuildCountedText(506, 3); with one row or none it is the plain text 506. A kind outside the
    // table falls back to the first header.
    void UpdateHeader()
    {
        const uint32_t text =
            m_kind < GUILDALLY_KINDS ? GUILDALLY_HEADERS[m_kind] : GUILDALLY_HEADERS[0];
        const char16_t* coded = m_count > 1 ? GuildCountedText(text, m_count) : TextEncodeId(text);
        FrameSendMessage(FrameGetChild(m_frameId, GUILD_GROUP_CHILD_HEADER), CTLBTN_MSG_SET_CODED,
                         const_cast<char16_t*>(coded), nullptr);
        FrameInvalidate(m_frameId);
    }

    // Recomputes the explanation and whether the invitation field is wanted. Both follow the same
    // three conditions, so a change to one has to be made in the other.
    void UpdateInvite()
    {
        const bool leader = GuildallyIsLeader();
        uint32_t faction = GUILD_FACTION_NONE, points = 0;
        GuildCliGetFaction(0, &faction, &points);
        const uint32_t status = GuildCliGetStatus(0);
        // The first failing condition decides the text: a player who is not the leader reads that,
        // even if the guild also lacks a cape and a faction. The invitation wording is reached
        // when all three are met.
        const uint32_t text = !leader                         ? GUILDALLY_TEXT_NOT_LEADER
                              : status < GUILD_STATUS_CAPE    ? GUILDALLY_TEXT_NO_CAPE
                              : faction == GUILD_FACTION_NONE ? GUILDALLY_TEXT_NO_FACTION
                                                              : GUILDALLY_TEXT_INVITE;
        uint32_t explain = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_EXPLAIN);
        // An observer gets no explanation at all, and one left from before is destroyed.
        // GuildallyIsLeader is false while observing, so the invitation field is not wanted then
        // either.
        if (GuildIsObserving()) {
            if (explain)
                FrameDestroy(explain);
        } else {
            if (!explain) {
                explain = FrameCreate(m_frameId, 0, GUILD_GROUP_CHILD_EXPLAIN, CtlTextMlProc,
                                      nullptr, u"TxtExplain");
                FrameSetTextStyle(explain, GUILD_GROUP_EXPLAIN_STYLE);
                // The text can be created while the group is already folded, and it would then
                // appear below a closed header unless hidden here.
                if (m_collapsed)
                    FrameShow(explain, 0);
            }
            CtlTextMlSetCoded(explain, TextEncodeId(text));
        }
        const bool wanted = leader && status >= GUILD_STATUS_CAPE && faction != GUILD_FACTION_NONE;
        ShowInvite(wanted, GUILD_INVITE_ALLIANCE);
        FrameInvalidate(m_frameId);
    }

    void SetCollapsed(bool collapsed) override
    {
        FoldBody(&GuildContextGet()->collapsedAlliance, m_kind, collapsed);
    }

    // A guild already in this list is left as it is, not refreshed, so that m_count stays equal to
    // the number of rows. The page's Add removes the old row first when an entry has changed.
    void Add(const GuildCliAllianceEntry& entry)
    {
        if (CtlFrameListGetItemFrameId(List(), entry.guildId))
            return;
        // The entry reaches the row's Build as its creation parameter, and the guild id becomes
        // the row's code, which later lookups, sorting and selection rely on.
        CtlFrameListAddItem(List(), 0, entry.guildId, GuildAllianceRowProc,
                            const_cast<GuildCliAllianceEntry*>(&entry));
        ++m_count;
        UpdateHeader();
    }

    // Tells whether the guild was listed here. The page depends on that answer to drop a group
    // just emptied by this removal and not one that was empty before.
    bool Remove(uint32_t guildId)
    {
        if (!CtlFrameListGetItemFrameId(List(), guildId))
            return false;
        CtlFrameListRemoveItem(List(), guildId);
        if (m_count)
            --m_count;
        UpdateHeader();
        return true;
    }

    // Stacks the children from the top down and gives back the height used. With move false it
    // just measures; with move true the same arithmetic also sets the rectangles, so measured and
    // placed heights cannot drift apart.
    float Place(float width, float height, bool move) override
    {
        const float font = FrameGetFontHeight(m_frameId);
        float top = 0;
        // A missing or hidden child takes no height and is not moved. Since positions count from
        // the bottom edge, the distance from the top is turned round: with height 220, top 24 and
        // h 32 the child lands at 164.
        const auto stack = [&](uint32_t child, float x, float w, float h) {
            if (!child || !FrameIsShown(child))
                return;
            if (move)
                FrameSetRect(child, FramePoint{x, height - top - h}, FramePoint{w, h});
            top += h;
        };
        const float inner = std::max(width - GUILD_GROUP_INDENT, 0.0f);
        const uint32_t header = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_HEADER);
        stack(header, 0, width, std::max(GuildMeasureHeight(header, width), font));
        // With font height 16, a header of at most 16, an explanation of 32, an invitation field
        // of 20 and three rows, the steps are 16, 24, 56, 64, 84, 100 and finally 220. The gaps
        // after the header and before the list are added even when what follows is hidden.
        top += font / 2;
        const uint32_t explain = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_EXPLAIN);
        stack(explain, GUILD_GROUP_INDENT, inner, GuildMeasureHeight(explain, inner));
        const uint32_t edit = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_INVITE);
        if (edit && FrameIsShown(edit)) {
            top += font / 2;
            stack(edit, GUILD_GROUP_INDENT, inner, GuildMeasureHeight(edit, inner));
        }
        top += font;
        // The list's height comes from the row count and not from measuring, which is why m_count
        // has to match the rows exactly.
        stack(List(), GUILD_GROUP_INDENT, inner, m_count * font * 2.5f);
        return top;
    }

    uint32_t m_kind = 0;
    // Number of rows in the list, kept by Add and Remove. It drives the header text, the list's
    // height and the page's decision to drop an empty group.
    uint32_t m_count = 0;
};

// With create false the caller must be ready for a null result, which means there is no group of
// that kind at present.
CGuildAllianceGroup* GuildallyGroup(uint32_t list, uint32_t kind, bool create)
{
    return GuildGroupFind<CGuildAllianceGroup>(list, kind, GuildAllianceGroupProc,
                                               GUILDALLY_MSG_INSTANCE, create);
}

// ---------------------------------------------------------------------------
// The page

class CGuildAlliance : public CGuildPart
{
  public:
    // Entries already known are added before the leader check, the first selection and the message
    // registration, so the page starts from the client's present list and follows changes from
    // there.
    void Build(void*) override
    {
        UiCtlFrameListViewCreate(m_frameId, 0, GUILD_ALLIANCE_CHILD_GROUPS, u"Groups");
        CtlFrameListSetSortHandler(Groups(), GuildallySortGroups);
        const uint32_t tabard = FrameCreate(m_frameId, 0, GUILD_ALLIANCE_CHILD_TABARD, UiTabardProc,
                                            nullptr, u"Tabard");
        FrameSetDepth(tabard, -1);
        for (uint32_t code = GUILD_ALLIANCE_BTN_REMOVE; code <= GUILD_ALLIANCE_BTN_TRAVEL; ++code) {
            // Whether these two buttons exist is settled once, here. State later reads it from the
            // presence of the child frames and does not ask again.
            if (code == GUILD_ALLIANCE_BTN_RETURN && !GuildallyReturnExists())
                continue;
            if (code == GUILD_ALLIANCE_BTN_TRAVEL && !GuildallyTravelExists())
                continue;
            const uint32_t button = FrameCreate(m_frameId, 0, code, UiCtlBtnProc, nullptr, u"Btn");
            CtlBtnSetCoded(button, TextEncodeId(GUILDALLY_BUTTON_TEXTS[code]));
        }
        for (const GuildCliAllianceEntry* entry = GuildCliAllianceNext(nullptr); entry;
             entry = GuildCliAllianceNext(entry))
            Add(*entry);
        UpdateLeader();
        UpdateIncoming();
        SelectFirst();
        UpdateTabard();
        for (uint32_t id :
             {GUILD_UI_MSG_ALLIANCE_ENTRY, GUILD_UI_MSG_ALLIANCE_REMOVED,
              GUILD_UI_MSG_ALLIANCE_EMPTIED, GUILD_UI_MSG_RANK, GUILD_UI_MSG_GUILD_FULL,
              GUILD_UI_MSG_GUILD_SHORT, GUILD_UI_MSG_INVITE_ADDED, GUILD_UI_MSG_INVITE_REMOVED,
              GUILD_UI_MSG_RESULT})
            FrameRegisterMessage(m_frameId, id);
    }

    // The confirmation's answer and the buttons end here.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == GUILD_ALLIANCE_CHILD_CONFIRM) {
            // Everything the confirmation sends stops here, whatever the answer. Anything but yes
            // simply starts no transaction.
            KeepFromBase();
            if (rec->notifyId == GUILDALLY_NOTIFY_YES)
                Confirmed();
            return;
        }
        if (rec->notifyId == CTLBTN_NOTIFY_CLICKED && rec->childCode >= GUILD_ALLIANCE_BTN_REMOVE &&
            rec->childCode <= GUILD_ALLIANCE_BTN_TRAVEL) {
            KeepFromBase();
            Press(rec->childCode);
        }
    }

    // Gives the page inside the scrolling view, which is the list that holds the groups, and not
    // the view itself. The result is 0 if the view is absent.
    uint32_t Groups() const
    {
        const uint32_t view = FrameGetChild(m_frameId, GUILD_ALLIANCE_CHILD_GROUPS);
        return view ? CtlViewGetPage(view) : 0;
    }

    void Add(const GuildCliAllianceEntry& entry)
    {
        if (!entry.guildId)
            return; // listed once the guild's record arrived
        // Clears the guild from whatever group it was in, which is how a changed role moves a row:
        // a guild going from kind 1 to kind 2 leaves the first list before it enters the second.
        // Without this it would stand in both. If that guild was selected, the selection goes with
        // the old row.
        Remove(entry.guildId);
        if (CGuildAllianceGroup* group = GuildallyGroup(Groups(), entry.role, true))
            group->Add(entry);
        CtlFrameListSort(Groups());
        FrameInvalidate(m_frameId);
    }

    // The caller need not know the guild's kind, so each group is searched. The id may be unknown,
    // in which case no row changes.
    void Remove(uint32_t guildId)
    {
        for (uint32_t kind = 0; kind < GUILDALLY_KINDS; ++kind) {
            CGuildAllianceGroup* group = GuildallyGroup(Groups(), kind, false);
            // The order of the tests matters: group->Remove does the actual removal, and the count
            // is looked at after it. An emptied group is dropped, except that the alliance leader
            // keeps the invited one, because it holds the invitation field.
            if (group && group->Remove(guildId) && !group->m_count &&
                !(kind == GUILDALLY_KIND_INVITED && GuildallyIsLeader()))
                CtlFrameListRemoveItem(Groups(), kind);
        }
        if (m_selectedGuildId == guildId) {
            m_selectedGuildId = 0;
            UpdateButtons();
        }
    }

    void Clear()
    {
        // Reset before the calls below, since UpdateLeader already refreshes the buttons and must
        // not see a guild that is gone. UpdateLeader also brings back the invited group for a
        // leader after the list was cleared.
        m_selectedGuildId = 0;
        CtlFrameListClear(Groups());
        UpdateLeader();
        UpdateButtons();
    }

    // Keeps the rule that a leader has the invited group even with no rows, while for others it
    // exists just as long as it has some. Call it when the rank or the player's own alliance entry
    // changes.
    void UpdateLeader()
    {
        if (GuildallyIsLeader())
            GuildallyGroup(Groups(), GUILDALLY_KIND_INVITED, true);
        else if (CGuildAllianceGroup* group =
                     GuildallyGroup(Groups(), GUILDALLY_KIND_INVITED, false);
                 group && !group->m_count)
            CtlFrameListRemoveItem(Groups(), GUILDALLY_KIND_INVITED);
        // The group may have just been created, so the order has to be restored.
        CtlFrameListSort(Groups());
        UpdateButtons();
    }

    // Takes the first row of the first group that has one, passing over empty groups such as a
    // leader's invited group. With no rows nothing is selected.
    void SelectFirst()
    {
        for (uint32_t item = FrameGetRelative(Groups(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(Groups(), FRAME_REL_NEXT_SIBLING, item)) {
            const uint32_t list = FrameGetChild(item, GUILD_GROUP_CHILD_LIST);
            if (const uint32_t row = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0)) {
                CtlFrameListSelect(list, FrameGetCode(row));
                break;
            }
        }
    }

    // Each group has its own list and each list its own selection, so the others are cleared by
    // hand. The sending group is left out, or the row just chosen would lose its highlight.
    void Select(uint32_t guildId, uint32_t fromGroup)
    {
        // One selection across the groups.
        for (uint32_t item = FrameGetRelative(Groups(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(Groups(), FRAME_REL_NEXT_SIBLING, item))
            if (item != fromGroup)
                CtlFrameListClearSelection(FrameGetChild(item, GUILD_GROUP_CHILD_LIST));
        m_selectedGuildId = guildId;
        UpdateButtons();
    }

    // Gathers everything GuildAllianceGetButtons needs into one snapshot. With no selection, kind
    // and status are 0, so `selected` has to be tested to tell that apart from a guild whose kind
    // is 0.
    GuildAllianceState State() const
    {
        GuildAllianceState state = {};
        state.leader = GuildallyIsLeader();
        state.ownRank = GuildCliGetPlayerRank();
        state.selected = m_selectedGuildId != 0;
        state.own = state.selected && m_selectedGuildId == GuildCliGetPlayerGuildId();
        state.kind = state.selected ? GuildCliGetAllianceRole(m_selectedGuildId) : 0;
        state.status = state.selected ? GuildCliGetStatus(m_selectedGuildId) : 0;
        // A transaction without a result yet turns off all the buttons through this flag.
        state.pending = m_transactionId != 0;
        state.returnExists = FrameGetChild(m_frameId, GUILD_ALLIANCE_BTN_RETURN) != 0;
        state.travelExists = FrameGetChild(m_frameId, GUILD_ALLIANCE_BTN_TRAVEL) != 0;
        return state;
    }

    void UpdateButtons()
    {
        const GuildAllianceButtons buttons = GuildAllianceGetButtons(State());
        for (uint32_t code = GUILD_ALLIANCE_BTN_REMOVE; code <= GUILD_ALLIANCE_BTN_TRAVEL; ++code)
            if (const uint32_t button = FrameGetChild(m_frameId, code)) {
                FrameShow(button, buttons.shown[code] ? 1 : 0);
                FrameEnable(button, buttons.enabled[code] ? 1 : 0);
            }
        FrameInvalidate(m_frameId);
    }

    // The list of incoming invitations exists just while there are some; it is created with the
    // first and destroyed after the last. Repeated calls with no such change leave it alone.
    void UpdateIncoming()
    {
        const bool held = GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE) != 0;
        const uint32_t list = FrameGetChild(m_frameId, GUILD_ALLIANCE_CHILD_INCOMING);
        if (held && !list)
            FrameCreate(m_frameId, 0, GUILD_ALLIANCE_CHILD_INCOMING, GuildInviteListProc,
                        reinterpret_cast<void*>(uintptr_t(GUILD_INVITE_ALLIANCE)), u"InviteList");
        else if (!held && list)
            FrameDestroy(list);
        FrameInvalidate(m_frameId);
    }

    void UpdateTabard()
    {
        const uint32_t head = GuildCliGetAllianceHeadId();
        GuildShowTabard(FrameGetChild(m_frameId, GUILD_ALLIANCE_CHILD_TABARD),
                           head ? GuildCliGetCape(head) : nullptr);
        FrameInvalidate(m_frameId);
    }

    void Press(uint32_t code)
    {
        // The state is worked out again instead of trusting the button's look, because Activated
        // also arrives here from a double click. The range test comes before the array is indexed.
        const GuildAllianceButtons buttons = GuildAllianceGetButtons(State());
        if (code >= GUILD_ALLIANCE_BUTTONS || !buttons.enabled[code])
            return;
        // Returning and travelling are broadcast at once; the remaining three actions go on to the
        // confirmation.
        if (code == GUILD_ALLIANCE_BTN_RETURN) {
            FrameBroadcastMessage(UI_MSG_TRAVEL_RETURN, nullptr, nullptr);
            return;
        }
        if (code == GUILD_ALLIANCE_BTN_TRAVEL) {
            const GuildCliKey* key = GuildCliGetAllianceGuid(m_selectedGuildId);
            if (!key) {
                LOG_AT(2, "Guild: travel to guild %u, whose key is unknown, dropped",
                       m_selectedGuildId);
                return;
            }
            FrameBroadcastMessage(UI_MSG_TRAVEL_BY_KEY, const_cast<GuildCliKey*>(key), nullptr);
            return;
        }
        const uint32_t kind = code == GUILD_ALLIANCE_BTN_REMOVE  ? TRANSACTION_REMOVE_GUILD
                              : code == GUILD_ALLIANCE_BTN_LEAVE ? TRANSACTION_LEAVE_ALLIANCE
                                                                 : TRANSACTION_WITHDRAW_GUILD;
        const uint32_t text = kind == TRANSACTION_REMOVE_GUILD     ? 612
                              : kind == TRANSACTION_LEAVE_ALLIANCE ? 597
                                                                   : 1850;
        const char16_t* name = GuildCliGetName(m_selectedGuildId);
        // The leave text takes no guild name. The other two do, and fall back to the text without
        // its parameter when the name is not known.
        const char16_t* body = kind != TRANSACTION_LEAVE_ALLIANCE && name
                                   ? TextEncode(text, TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_END)
                                   : TextEncodeId(text);
        // One confirmation at a time: pressing another button replaces the open one, and the kind
        // and guild stored next belong to the new dialog.
        if (const uint32_t old = FrameGetChild(m_frameId, GUILD_ALLIANCE_CHILD_CONFIRM))
            FrameDestroy(old);
        m_confirmKind = kind;
        // Remembered so that Confirmed can tell whether the selection moved while the dialog was
        // open.
        m_confirmGuildId = m_selectedGuildId;
        GuildConfirmCreate(m_frameId, GUILD_ALLIANCE_CHILD_CONFIRM, body);
    }

    void Confirmed()
    {
        const uint32_t kind = m_confirmKind;
        // Cleared before any test, so one confirmation can start at most one transaction, even if
        // the answer comes twice.
        m_confirmKind = 0;
        // The answer is dropped if another transaction is running or the selection has changed.
        // With the dialog opened for guild 12 and guild 15 selected since, nothing is sent.
        if (!kind || m_transactionId || m_confirmGuildId != m_selectedGuildId ||
            !GuildTransactionExists())
            return;
        const char16_t* name = GuildCliGetName(m_selectedGuildId);
        uint32_t id = 0;
        if (kind == TRANSACTION_LEAVE_ALLIANCE) {
            // Leaving has no operand; it names the alliance's head guild, whereas the other two
            // kinds name the selected guild and pass its id along.
            id = TransactionStart(kind, nullptr, GuildCliGetName(GuildCliGetAllianceHeadId()));
        } else {
            const GuildTransactionArg operand = {name, m_selectedGuildId};
            id = TransactionStart(kind, &operand, name);
        }
        if (!FrameIsValid(m_frameId))
            return;
        m_transactionId = id;
        UpdateButtons();
    }

    // At most one of the two buttons is shown, as GuildAllianceGetButtons hides travel where
    // return applies. A shown but disabled button ends the search as well, and Press then does
    // nothing.
    void Activated()
    {
        for (uint32_t code : {GUILD_ALLIANCE_BTN_RETURN, GUILD_ALLIANCE_BTN_TRAVEL}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (button && FrameIsShown(button)) {
                Press(code);
                return;
            }
        }
    }

    // Positions count from the bottom left. The tabard takes the upper right corner, the buttons
    // run along the bottom, and what remains is shared by the incoming invitations and the groups
    // above them.
    void Layout(float width, float height)
    {
        float top = 0, right = width;
        const uint32_t tabard = FrameGetChild(m_frameId, GUILD_ALLIANCE_CHILD_TABARD);
        if (FrameIsShown(tabard)) {
            FrameSetRect(tabard,
                         FramePoint{width - GUILDALLY_TABARD, height - 2 * GUILDALLY_TABARD},
                         FramePoint{GUILDALLY_TABARD, 2 * GUILDALLY_TABARD});
            // Narrows the two lists so that they stay clear of the tabard. The buttons start from
            // the full width, since they lie at the bottom.
            right -= GUILDALLY_TABARD + GUILDALLY_GAP;
        }
        float x = width;
        bool anyButton = false;
        for (uint32_t code : GUILDALLY_BUTTON_ORDER) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (!button || !FrameIsShown(button))
                continue;
            x -= GUILDALLY_BUTTON_WIDTH;
            // At width 500 the shown buttons start at 350, 196 and 42: each step is 150 plus a gap
            // of 4. Hidden ones leave no hole. A start below 0 is held at 0, so on a narrow page
            // the last buttons overlap.
            FrameSetRect(button, FramePoint{std::max(x, 0.0f), 0},
                         FramePoint{GUILDALLY_BUTTON_WIDTH, GUILDALLY_BUTTON_HEIGHT});
            x -= GUILDALLY_GAP;
            anyButton = true;
        }
        const float bottom = anyButton ? GUILDALLY_BUTTON_HEIGHT + GUILDALLY_GAP : 0;
        const uint32_t incoming = FrameGetChild(m_frameId, GUILD_ALLIANCE_CHILD_INCOMING);
        float groupsBottom = bottom;
        if (incoming) {
            // With height 326 and a button row, bottom is 26 and the invitations get (326 - 26) /
            // 3 = 100. The groups then begin at 130 and have 196 left.
            const float h = (height - top - bottom) / 3;
            FrameSetRect(incoming, FramePoint{0, bottom}, FramePoint{right, h});
            groupsBottom += h + GUILDALLY_GAP;
        }
        FrameSetRect(FrameGetChild(m_frameId, GUILD_ALLIANCE_CHILD_GROUPS),
                     FramePoint{0, groupsBottom},
                     FramePoint{right, std::max(height - top - groupsBottom, 0.0f)});
    }

    uint32_t m_selectedGuildId = 0;
    // Id of the transaction awaiting its result, 0 when none is. It is matched against the cookie
    // of GUILD_UI_MSG_RESULT.
    uint32_t m_transactionId = 0;
    uint32_t m_confirmKind = 0;
    uint32_t m_confirmGuildId = 0;
};

} // namespace

// Inverting the bits reverses the order of the kinds: kind 0 gives 4294967295 and kind 3 gives
// 4294967292, so a higher kind has the lower order value.
uint32_t GuildAllianceGroupOrder(uint32_t kind)
{
    return ~kind;
}

// Depends on nothing but the snapshot passed in. A button is enabled just where it is also shown,
// and all of them need a selection and no pending transaction. For a leader who selects a guild of
// kind 1, withdraw is shown and enabled, remove is hidden, and travel, where it exists, is shown
// but disabled.
GuildAllianceButtons GuildAllianceGetButtons(const GuildAllianceState& s)
{
    GuildAllianceButtons b = {};
    const bool ready = s.selected && !s.pending;
    // With nothing selected, own is false and kind is 0, so a leader still sees this button,
    // disabled because `ready` is false.
    b.shown[GUILD_ALLIANCE_BTN_REMOVE] = s.leader && !s.own && s.kind != 1;
    b.enabled[GUILD_ALLIANCE_BTN_REMOVE] = b.shown[GUILD_ALLIANCE_BTN_REMOVE] && ready;
    b.shown[GUILD_ALLIANCE_BTN_LEAVE] = s.own && s.ownRank == GUILD_RANK_LEADER;
    // For kind 3 the button stays visible but cannot be pressed.
    b.enabled[GUILD_ALLIANCE_BTN_LEAVE] = b.shown[GUILD_ALLIANCE_BTN_LEAVE] && ready && s.kind != 3;
    b.shown[GUILD_ALLIANCE_BTN_RETURN] = s.returnExists && s.own;
    b.enabled[GUILD_ALLIANCE_BTN_RETURN] = b.shown[GUILD_ALLIANCE_BTN_RETURN] && ready;
    b.shown[GUILD_ALLIANCE_BTN_WITHDRAW] = s.leader && s.kind == 1;
    b.enabled[GUILD_ALLIANCE_BTN_WITHDRAW] = b.shown[GUILD_ALLIANCE_BTN_WITHDRAW] && ready;
    // Return takes the place of travel for the player's own guild. If there is no return button,
    // travel stays available for that guild too.
    const bool ownReturn = s.own && s.returnExists;
    b.shown[GUILD_ALLIANCE_BTN_TRAVEL] = s.travelExists && !ownReturn;
    b.enabled[GUILD_ALLIANCE_BTN_TRAVEL] =
        b.shown[GUILD_ALLIANCE_BTN_TRAVEL] && ready && s.status >= GUILD_STATUS_HALL && s.kind != 1;
    return b;
}

int32_t GuildAllianceRowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CTLFRAMELIST_ITEM_DESELECT:
        case CTLFRAMELIST_ITEM_SELECT: {
            // Both messages share one path; the title's colour and the highlight child change
            // together. Update does not touch the colour, so a selected row keeps it when its
            // guild data is refreshed.
            const bool selected = hdr->msgId == CTLFRAMELIST_ITEM_SELECT;
            CtlTextSetColor(FrameGetChild(hdr->frameId, 3),
                            selected ? UI_COLOR_LABEL : UI_COLOR_TEXT);
            FrameSendMessage(FrameGetChild(hdr->frameId, GUILDALLY_ROW_CHILD_SELECTION),
                             GM_CTL_SELECTION_MSG_SET_SELECTED,
                             reinterpret_cast<void*>(uintptr_t(selected)), nullptr);
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        case GUILD_UI_MSG_GUILD_FULL:
        case GUILD_UI_MSG_GUILD_SHORT: {
            const auto* rec = static_cast<const GuildCliGuildRec*>(msg);
            CGuildAllianceRow* row = UiCtlInstanceOf<CGuildAllianceRow>(hdr);
            // Each row registers for these messages, so a row has to pick out the ones about its
            // own guild.
            if (rec && rec->guildId == row->m_guildId)
                row->Update();
            return 0;
        }
        default:
            return GuildPlacedProc<CGuildAllianceRow>(hdr, msg, out);
    }
}

int32_t GuildAllianceGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILD_UI_MSG_ALLIANCE_ENTRY: {
            // The message points at a pointer to the entry, so both levels are tested. An entry
            // for another guild is passed over, as the invitation conditions concern the player's
            // own guild.
            const auto* entry = static_cast<const GuildCliAllianceEntry* const*>(msg);
            if (entry && *entry && (*entry)->guildId == GuildCliGetPlayerGuildId())
                UiCtlInstanceOf<CGuildAllianceGroup>(hdr)->UpdateInvite();
            return 0;
        }
        case GUILD_UI_MSG_RANK:
        case GUILD_UI_MSG_FACTION:
        case GUILD_UI_MSG_STATUS:
            UiCtlInstanceOf<CGuildAllianceGroup>(hdr)->UpdateInvite();
            return 0;
        default:
            return GuildGroupProc<CGuildAllianceGroup>(hdr, msg, out, GUILDALLY_MSG_INSTANCE);
    }
}

int32_t GuildAlliancePageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILDALLY_MSG_SELECTED: {
            // These are the two values packed by CGuildAllianceGroup::OnChildNotify, in the same
            // order: guild id, then group frame.
            const auto* args = static_cast<const uint32_t*>(msg);
            UiCtlInstanceOf<CGuildAlliance>(hdr)->Select(args[0], args[1]);
            return 0;
        }
        case GUILDALLY_MSG_ACTIVATED:
            UiCtlInstanceOf<CGuildAlliance>(hdr)->Activated();
            return 0;
        case GUILD_UI_MSG_ALLIANCE_ENTRY: {
            const auto* entry = static_cast<const GuildCliAllianceEntry* const*>(msg);
            if (!entry || !*entry) {
                LOG_AT(1, "Guild: an alliance entry message without its entry ignored");
                return 0;
            }
            CGuildAlliance* page = UiCtlInstanceOf<CGuildAlliance>(hdr);
            // The row is placed first. An entry for the player's own guild can change who leads,
            // and one with the head role can change the tabard, so each of these is refreshed as
            // needed.
            page->Add(**entry);
            if ((*entry)->guildId == GuildCliGetPlayerGuildId())
                page->UpdateLeader();
            if ((*entry)->role == GUILD_ALLIANCE_ROLE_HEAD)
                page->UpdateTabard();
            return 0;
        }
        case GUILD_UI_MSG_ALLIANCE_REMOVED:
            if (msg)
                UiCtlInstanceOf<CGuildAlliance>(hdr)->Remove(*static_cast<const uint32_t*>(msg));
            return 0;
        case GUILD_UI_MSG_ALLIANCE_EMPTIED:
            UiCtlInstanceOf<CGuildAlliance>(hdr)->Clear();
            return 0;
        case GUILD_UI_MSG_RANK:
            UiCtlInstanceOf<CGuildAlliance>(hdr)->UpdateLeader();
            return 0;
        case GUILD_UI_MSG_GUILD_FULL:
        case GUILD_UI_MSG_GUILD_SHORT: {
            const auto* rec = static_cast<const GuildCliGuildRec*>(msg);
            // The page's tabard is the head guild's cape, so data about other guilds is left to
            // their rows.
            if (rec && rec->guildId == GuildCliGetAllianceHeadId())
                UiCtlInstanceOf<CGuildAlliance>(hdr)->UpdateTabard();
            return 0;
        }
        case GUILD_UI_MSG_INVITE_ADDED:
        case GUILD_UI_MSG_INVITE_REMOVED:
            UiCtlInstanceOf<CGuildAlliance>(hdr)->UpdateIncoming();
            return 0;
        case GUILD_UI_MSG_RESULT: {
            const auto* rec = static_cast<const GuildCliResultRec*>(msg);
            CGuildAlliance* page = UiCtlInstanceOf<CGuildAlliance>(hdr);
            // A zero cookie is refused because m_transactionId is 0 while idle, and the two would
            // match. On a match the buttons are released, whatever the outcome in the record;
            // changes to the rows come through the alliance messages.
            if (rec && rec->cookie && rec->cookie == page->m_transactionId) {
                page->m_transactionId = 0;
                page->UpdateButtons();
            }
            return 0;
        }
        default:
            return GuildPlacedProc<CGuildAlliance>(hdr, msg, out);
    }
}
