/*
 * Builds the guild roster page and keeps it in step with the client's guild data: a frame list of
 * rank groups, each with its own list of member rows, beside the guild's tabard. The frame
 * procedures at the end receive guild messages and hand them to the page, group or row object
 * behind the frame. The page finds the group by rank, the group finds the row by member index, and
 * the row looks its member up again by that index when it needs current data. Groups keep running
 * totals for their headers, so rows must be added, changed and removed through them. A timer on
 * the page updates the offline ages and sorts the members again. The free functions hold the rules
 * for order, texts, menus and transactions, and the frame classes call them.
 */
#include "game/ui/game/guild/guildroster.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/guild/guildcontext.h"
#include "game/ui/game/guild/guildinvite.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "game/ui/game/guild/guildwindow.h"
#include "game/ui/uitabard.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uitip.h"
#include "game/const/const.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t GUILDROSTER_UI_MSGS[] = {GUILD_UI_MSG_MEMBER_ADDED, GUILD_UI_MSG_MEMBER_REMOVED,
                                        GUILD_UI_MSG_MEMBER_CHANGED, GUILD_UI_MSG_RANK,
                                        GUILD_UI_MSG_GUILD_FULL};
const uint32_t GUILDROSTER_TIMER = 0;
// This may share the number of the page's timer because the two are set on different frames, this
// one on the tooltip's and the other on the roster's.
const uint32_t GUILDROSTER_TIP_TIMER = 0;
const float GUILDROSTER_TIP_SECONDS = 30;
const uint32_t GUILDROSTER_TEXT_COUNT = 35880;
const uint32_t GUILDROSTER_TEXT_OFFLINE = 493;
const uint32_t GUILDROSTER_TEXT_EXPLAIN_INVITED_LOW = 36693;
const uint32_t GUILDROSTER_TEXT_EXPLAIN_INVITED = 516;
const uint32_t GUILDROSTER_TEXT_EXPLAIN_GUEST_LOW = 36694;
const uint32_t GUILDROSTER_TEXT_EXPLAIN_GUEST_NO_HALL = 36695;
const uint32_t GUILDROSTER_TEXT_EXPLAIN_GUEST = 515;
// The member menu button's art: four 32 x 16 images in 64 x 32.
const uint32_t GUILDROSTER_MENU_ART = 151338;
const unsigned GUILDROSTER_MENU_IMAGE_ENABLED = 0;
const unsigned GUILDROSTER_MENU_IMAGE_DISABLED = 2;
// The layer numbers also serve as bit positions in the mask of invalid layers: layer 1 is tested
// with 2, layer 2 with 4.
const unsigned GUILDROSTER_MENU_LAYER_ENABLED = 1;
const unsigned GUILDROSTER_MENU_LAYER_DISABLED = 2;
const uint32_t GUILDROSTER_NOTIFY_YES = 11;
const uint32_t GUILDROSTER_NOTIFY_NO = 9;
const uint32_t GUILDROSTER_ROW_NOTIFY_PRESSED = 7;
const uint32_t GUILDROSTER_TEXT_KEY_NAME = 559;
const uint32_t GUILDROSTER_TEXT_INVITED_ON = 553;
const uint32_t GUILDROSTER_TEXT_JOINED_ON = 554;
const uint32_t GUILDROSTER_TEXT_THIRD_NAME = 555;
const uint32_t GUILDROSTER_TEXT_STATUS_AGO = 38395;
const uint32_t GUILDROSTER_TEXT_STATUS = 557;
const uint32_t GUILDROSTER_ORDER_OTHER = 5;
// Ranks are compared as numbers against this threshold. It is also a case label in
// GuildGroupOrder, so it has to differ from the other ranks listed there.
const uint32_t GUILDROSTER_OFFICER = 4;
const uint32_t GUILDROSTER_GROUP_MSG_INSTANCE = FRAME_MSG_EX + 9;
const float GUILDROSTER_MENU_WIDTH = 32;
const float GUILDROSTER_MENU_HEIGHT = 16;
const float GUILDROSTER_MENU_GAP = 2;
const float GUILDROSTER_STATUS_WIDTH = 100;
const float GUILDROSTER_STATUS_GAP = 8;
const float GUILDROSTER_TABARD_WIDTH = 64;

// Indexed by rank, so the order of the entries must follow the rank values: an officer, rank 4,
// gets 36699. GuildGroupHeaderText checks the range before it reads here.
const uint32_t GUILDROSTER_HEADERS[GUILD_RANKS] = {CONST_TEXT_NONE, 35881, 36692,
                                                   36696,           36699, 36697};
// Indexed by the member's online value. Entry 0 is the same text as GUILDROSTER_TEXT_OFFLINE, and
// users must check the range, since a larger value has no entry.
const uint32_t GUILDROSTER_ONLINE_TEXTS[] = {493, 494, 492, 491};

// Compares the player's name with secondName, the name the rows show, and not with the member's
// name field. While there is no player name, no member counts as the player.
bool GuildrosterIsOwn(const GuildCliMember& member)
{
    const char16_t* player = GuildCliGetPlayerName();
    return player && !StrCmp(player, member.secondName);
}

// Rows are added to their list with the member index as their code, so the code of a row frame
// leads back to the record. The result is null once the member is gone, which callers have to
// check.
const GuildCliMember* GuildrosterMemberOf(uint32_t item)
{
    return GuildCliGetMember(FrameGetCode(item));
}

// The list's sort handler: 1 puts A behind B, 0 leaves the pair as it is. A row whose member can
// no longer be found compares as equal to the others.
int GuildrosterSortMembers(uint32_t itemA, uint32_t itemB)
{
    const GuildCliMember* a = GuildrosterMemberOf(itemA);
    const GuildCliMember* b = GuildrosterMemberOf(itemB);
    if (!a || !b)
        return 0;
    return GuildMemberSortsAfter(*a, *b, TimeGetMs()) ? 1 : 0;
}

// Groups go in ascending order of their frames' user data. Equal values answer 0, so neither is
// asked to go behind the other.
int GuildrosterSortGroups(uint32_t itemA, uint32_t itemB)
{
    return FrameGetUserData(itemA) > FrameGetUserData(itemB) ? 1 : 0;
}

// Beyond the invitation edits, this decides whether the invited and guest groups stay on the page
// while empty; see DropIfEmpty and UpdateMayInvite.
bool GuildrosterMayInvite()
{
    return GuildCliGetPlayerRank() >= GUILDROSTER_OFFICER && !GuildIsObserving();
}

// ---------------------------------------------------------------------------
// A member's tooltip: the names, the date of joining or of the invitation,
// the note and how long ago the member was seen, rebuilt when the member
// changes.

class CGuildMemberTip : public IUiTipText
{
  public:
    // Keeps the index and not a pointer to the record, so a tooltip that outlives its member finds
    // null at the next lookup instead of reading an old record.
    explicit CGuildMemberTip(uint32_t memberId) : m_memberId(memberId) {}
    void Destroy(uint32_t) override { MEM_DELETE(this); }
    const char16_t* GetCodedText() override
    {
        const GuildCliMember* member = GuildCliGetMember(m_memberId);
        // GuildMemberTipText returns a pointer into a static string that its next call overwrites.
        // The copy in m_text keeps this tip's text valid for as long as the tip holds it.
        m_text = GuildMemberTipText(member, TimeGetMs());
        return m_text.c_str();
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        // The timer comes first because its message carries a different record. Below, the pointer
        // is cast before the message id is known, but it is read only after the id has matched.
        if (hdr->msgId == FRAME_MSG_TIMER) {
            const auto* timer = static_cast<const FrameTimerRec*>(msg);
            return timer && timer->timerId == GUILDROSTER_TIP_TIMER;
        }
        const auto* rec = static_cast<const GuildCliMemberChangeRec*>(msg);
        if (hdr->msgId != GUILD_UI_MSG_MEMBER_CHANGED || !rec || !rec->member ||
            rec->member->index != m_memberId)
            return false;
        // Shown anew now: the next refresh a full period later.
        FrameKillTimer(hdr->frameId, GUILDROSTER_TIP_TIMER);
        // For example, a change 20 seconds into the period moves the next refresh to 30 seconds
        // after the change, not 10.
        FrameSetTimer(hdr->frameId, GUILDROSTER_TIP_TIMER, GUILDROSTER_TIP_SECONDS);
        return true;
    }
    void GetMessages(TArray<uint32_t>* msgIds) override
    {
        msgIds->Push(GUILD_UI_MSG_MEMBER_CHANGED);
    }

  private:
    uint32_t m_memberId;
    std::u16string m_text;
};

IUiTipText* GuildrosterTipFactory(uintptr_t memberId, uintptr_t)
{
    return MEM_NEW(CGuildMemberTip, uint32_t(memberId));
}

// The factory tip that also refreshes its text on a timer, as the offline
// age in it goes on counting.
int32_t GuildrosterTipProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The factory procedure runs first, so the tooltip has handled its own creation before the
    // timer is set on its frame.
    const int32_t result = UiTipFactoryProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetTimer(hdr->frameId, GUILDROSTER_TIP_TIMER, GUILDROSTER_TIP_SECONDS);
    return result;
}

// ---------------------------------------------------------------------------
// A member's row

// The member menu's button: one image of the shared art, enabled or not.
HFrameImageList s_menuImages = nullptr;

int32_t GuildrosterMenuButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The shared image list is set up through this call. When it answers true the message has been
    // dealt with and goes no further.
    if (UiCtlClassImageLists(
            hdr, {{&s_menuImages,
                   UiCtlBlendedArt(GR_FORMAT_DXT3, {32, 16}, {64, 32}, GUILDROSTER_MENU_ART, 4)}}))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, CtlBtnProc);
        case FRAME_MSG_MEASURE:
            FrameAnswerMeasure(msg, FramePoint{GUILDROSTER_MENU_WIDTH, GUILDROSTER_MENU_HEIGHT});
            return 0;
        case FRAME_MSG_ENABLE:
            // The image depends on the enabled state, so the content has to be built again when
            // that changes. FRAME_MSG_CONTENT_BUILT then picks the image and the layer for the new
            // state.
            FrameInvalidateContent(hdr->frameId);
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_DRAW:
            // The art is the whole face: no box of the plain button.
            return static_cast<const FrameDrawRec*>(msg)->element == 0
                       ? 0
                       : FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            const bool enabled = FrameIsEnabled(hdr->frameId);
            const unsigned layer =
                enabled ? GUILDROSTER_MENU_LAYER_ENABLED : GUILDROSTER_MENU_LAYER_DISABLED;
            // Only a layer reported as invalid is filled. An enabled button puts image 0 on layer
            // 1 and a disabled one image 2 on layer 2, after the base has built its own content.
            if (built->invalidLayers & (1u << layer))
                FrameSetLayerImage(hdr->frameId, built->clientRect, s_menuImages,
                                   enabled ? GUILDROSTER_MENU_IMAGE_ENABLED
                                           : GUILDROSTER_MENU_IMAGE_DISABLED,
                                   layer, nullptr);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

class CGuildMemberRow : public CGuildMeasuredPart
{
  public:
    // The creation parameter is the member's record, read during this call and not kept. Whether
    // the row gets a status text is decided here once. That holds because a change of rank moves
    // the member to another group, where a new row is built; see CGuildRoster::Change.
    void Build(void* param) override
    {
        ASSERT_MSG(param, "msg.createParam");
        const auto* member = static_cast<const GuildCliMember*>(param);
        const uint32_t name =
            FrameCreate(m_frameId, 0, GUILD_ROW_CHILD_NAME, CtlTextProc, nullptr, u"TxtName");
        CtlTextSetFlags(name, GUILD_ROW_FONT_FLAGS);
        // An invited member's row has no status child, so the name may take the whole width.
        // UpdateStatus and Layout both test for the child before using it.
        if (member->rank != GUILD_RANK_INVITED) {
            CtlTextSetColor(name, UI_COLOR_LABEL);
            const uint32_t status = FrameCreate(m_frameId, 0, GUILD_ROW_CHILD_STATUS, CtlTextProc,
                                                nullptr, u"TxtStatus");
            CtlTextSetColor(status, UI_COLOR_LABEL);
            CtlTextSetFlags(status, GUILD_ROW_FONT_FLAGS);
        }
        UiCtlDropMenuCreate menu = {GuildrosterMenuButtonProc, nullptr};
        FrameCreate(m_frameId, 0, GUILD_ROW_CHILD_MENU, UiCtlDropMenuProc, &menu, u"BtnMenu");
        // The menu's enabled state depends on the player's own rank as well as on the member, so
        // the row has to hear of rank changes; GuildMemberRowProc answers them with UpdateMenu.
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_RANK);
        UiTipFactoryRec tip = {GuildrosterTipFactory, {member->index, 0}};
        FrameSetTooltip(m_frameId, 0, GuildrosterTipProc, &tip, sizeof(tip));
        // Comes last because it writes into the children created above.
        Bind(*member);
    }

    // CGuildMemberGroup::Place reckons the list's height with the same factor of 1.25 without
    // asking the rows, so the two must be changed together. A font height of 16 gives a row of 20.
    float Height(float) override { return FrameGetFontHeight(m_frameId) * 1.25f; }

    // The menu and the confirmation's answer end here.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == GUILD_ROW_CHILD_MENU) {
            KeepFromBase();
            // The entries are put in when the menu opens, so they reflect the ranks and the online
            // state at that moment and not those at the time the row was built.
            if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
                FillMenu(rec->childId);
            else if (rec->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                Choose(uint32_t(rec->param));
            return;
        }
        if (rec->childCode == GUILD_ROW_CHILD_CONFIRM &&
            (rec->notifyId == GUILDROSTER_NOTIFY_YES || rec->notifyId == GUILDROSTER_NOTIFY_NO)) {
            KeepFromBase();
            Answer(rec->notifyId == GUILDROSTER_NOTIFY_YES);
        }
    }

    // A press selects the row; a double click whispers to a member online.
    void OnMouseDown(void* msg) override
    {
        const auto* mouse = static_cast<const FrameMouseRec*>(msg);
        // The index is copied before the parent is told. After the notification the code works
        // from this copy and a fresh lookup, and no longer reads the row's own fields, whatever
        // the parent did in response.
        const uint32_t memberId = m_memberId;
        KeepFromBase();
        FrameNotifyParent(m_frameId, GUILDROSTER_ROW_NOTIFY_PRESSED, 0, 0);
        const GuildCliMember* member = GuildCliGetMember(memberId);
        if (mouse && mouse->doubleClick && member && member->online)
            FrameBroadcastMessage(GM_MSG_WHISPER,
                                  const_cast<char16_t*>(member->secondName), nullptr);
    }

    // Serves both a new row and a changed member. The index must be stored first, because
    // UpdateMenu and UpdateStatus look the member up by it. The forced update writes the status
    // and the colours even if the remembered state happens to match, as it may on a row just
    // built.
    void Bind(const GuildCliMember& member)
    {
        m_memberId = member.index;
        CtlTextSetText(FrameGetChild(m_frameId, GUILD_ROW_CHILD_NAME), member.secondName);
        UpdateMenu();
        UpdateStatus(TimeGetMs(), true);
    }

    void UpdateMenu()
    {
        const GuildCliMember* member = GuildCliGetMember(m_memberId);
        FrameEnable(FrameGetChild(m_frameId, GUILD_ROW_CHILD_MENU),
                    member && GuildMemberMenuEnabled(*member) ? 1 : 0);
    }

    // Refreshes the status text and colours, and without forced skips the work when nothing
    // visible has changed. A member who is online is redrawn when the online value changes, one
    // who is offline also when the unit or count of the age changes. Going from 5 to 6 minutes
    // offline rewrites the row; two ticks within the same displayed minute do not.
    void UpdateStatus(uint32_t now, bool forced)
    {
        const uint32_t status = FrameGetChild(m_frameId, GUILD_ROW_CHILD_STATUS);
        const GuildCliMember* member = GuildCliGetMember(m_memberId);
        if (!status || !member)
            return;
        // Compares the values and not just online against offline, so a switch from online value 1
        // to 2 also counts as a change and brings a new text.
        const bool onlineChanged = member->online != m_online;
        m_online = member->online;
        const ConstElapsed offline = GuildMemberOffline(*member, now);
        const bool ageChanged =
            offline.timeUnit != m_offline.timeUnit || offline.count != m_offline.count;
        // Both remembered values are stored before the early return, so the next tick compares
        // with the latest state.
        m_offline = offline;
        if (!forced && !onlineChanged && (m_online || !ageChanged))
            return;
        const uint32_t name = FrameGetChild(m_frameId, GUILD_ROW_CHILD_NAME);
        if (m_online) {
            // Value 2 gives text 492; a value of 4 or more lies beyond the table and gives
            // CONST_TEXT_NONE. Zero does not reach this branch.
            const uint32_t text = m_online < std::size(GUILDROSTER_ONLINE_TEXTS)
                                      ? GUILDROSTER_ONLINE_TEXTS[m_online]
                                      : CONST_TEXT_NONE;
            CtlTextSetCoded(status, TextEncodeId(text));
            CtlTextSetColor(status, UI_COLOR_LABEL);
            CtlTextSetColor(name, UI_COLOR_LABEL);
        } else {
            // A count of 0 is how GuildMemberOffline reports that no offline time is known. The
            // row then shows the plain offline text instead of an age.
            CtlTextSetCoded(status, m_offline.count ? ConstTimeFormatElapsedShort(m_offline)
                                                    : TextEncodeId(GUILDROSTER_TEXT_OFFLINE));
            CtlTextSetColor(status, UI_COLOR_DIM);
            CtlTextSetColor(name, UI_COLOR_DIM);
        }
        FrameInvalidate(m_frameId);
    }

    void FillMenu(uint32_t menu)
    {
        const GuildCliMember* member = GuildCliGetMember(m_memberId);
        if (!member)
            return;
        // Stands for no entry seen yet, so nothing is put before the first group. With whisper in
        // group 0 followed by two entries of group 2, a single null item is added, between whisper
        // and the rest.
        uint32_t group = ~0u;
        for (const GuildMenuEntry& entry : GuildMemberMenu(*member)) {
            if (group != ~0u && entry.group != group)
                UiCtlDropMenuAddItem(menu, nullptr);
            group = entry.group;
            // Disbanding and leaving concern the guild, so their texts do not take the member's
            // name. A disabled one takes the guild's name, or an empty string while there is none;
            // the other actions name the member.
            const char16_t* text =
                entry.action == TRANSACTION_DISBAND || entry.action == TRANSACTION_LEAVE
                    ? (entry.enabled ? TextEncodeId(entry.textId)
                                     : TextEncode(entry.textId, TEXT_PARAM_LITERAL_1,
                                                  GuildCliGetName(0) ? GuildCliGetName(0) : u"",
                                                  TEXT_PARAM_END))
                    : TextEncode(entry.textId, TEXT_PARAM_LITERAL_1, member->secondName,
                                 TEXT_PARAM_END);
            UiCtlDropMenuEntry add = {entry.action, {nullptr, nullptr, nullptr, text}};
            UiCtlDropMenuAdd(menu, add, entry.enabled);
        }
    }

    // Whispering is handled here at once, as it is no transaction. Other actions go to
    // GuildMemberRunAction, directly if they have no confirmation text, else after a yes. The
    // action then waits in m_action until Answer takes it up.
    void Choose(uint32_t action)
    {
        const GuildCliMember* member = GuildCliGetMember(m_memberId);
        if (!member)
            return;
        if (action == GUILD_ACTION_WHISPER) {
            if (member->online)
                FrameBroadcastMessage(GM_MSG_WHISPER,
                                      const_cast<char16_t*>(member->secondName), nullptr);
            return;
        }
        const uint32_t text = GuildMemberConfirmText(action);
        if (!text) {
            GuildMemberRunAction(action, *member);
            return;
        }
        m_action = action;
        // The dialog has a fixed child code, so one left open from an earlier choice is destroyed
        // before the new one is created. A row thus has one confirmation at a time, which fits the
        // single m_action.
        if (const uint32_t old = FrameGetChild(m_frameId, GUILD_ROW_CHILD_CONFIRM))
            FrameDestroy(old);
        const char16_t* body =
            action == TRANSACTION_DISBAND || action == TRANSACTION_LEAVE
                ? TextEncodeId(text)
                : TextEncode(text, TEXT_PARAM_LITERAL_1, member->secondName, TEXT_PARAM_END);
        GuildConfirmCreate(m_frameId, GUILD_ROW_CHILD_CONFIRM, body);
    }

    // Takes the pending action and clears it before acting, so a second answer finds 0 and does
    // nothing. The member is looked up again because the list may have changed while the dialog
    // was open; if the member is gone, a yes has no effect.
    void Answer(bool yes)
    {
        const uint32_t action = m_action;
        m_action = 0;
        const GuildCliMember* member = GuildCliGetMember(m_memberId);
        if (yes && action && member)
            GuildMemberRunAction(action, *member);
    }

    // In a row of 300 by 20 the menu sits at height 2, the name runs from 34 to 192 and the status
    // from 200 to 300. In a row only 120 wide the name's right edge would fall at 12, so it is
    // held at 34 and the name gets no width.
    void Layout(float width, float height)
    {
        const float menuBottom = std::max((height - GUILDROSTER_MENU_HEIGHT) / 2, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, GUILD_ROW_CHILD_MENU), FramePoint{0, menuBottom},
                     FramePoint{GUILDROSTER_MENU_WIDTH, GUILDROSTER_MENU_HEIGHT});
        const float nameLeft = GUILDROSTER_MENU_WIDTH + GUILDROSTER_MENU_GAP;
        float nameRight = width;
        if (const uint32_t status = FrameGetChild(m_frameId, GUILD_ROW_CHILD_STATUS)) {
            nameRight =
                std::max(width - GUILDROSTER_STATUS_WIDTH - GUILDROSTER_STATUS_GAP, nameLeft);
            FrameSetRect(status, FramePoint{width - GUILDROSTER_STATUS_WIDTH, 0},
                         FramePoint{GUILDROSTER_STATUS_WIDTH, height});
        }
        FrameSetRect(FrameGetChild(m_frameId, GUILD_ROW_CHILD_NAME), FramePoint{nameLeft, 0},
                     FramePoint{nameRight - nameLeft, height});
    }

    // The tooltip opens towards the middle of the screen: to the left of a
    // row whose centre lies in the right half, else to its right.
    void PlaceTip(float width, float height)
    {
        const FramePoint centre =
            FrameConvertPoint(m_frameId, FramePoint{width / 2, height / 2}, 0);
        FramePoint root{0, 0};
        FrameGetGeometry(0, nullptr, &root, nullptr, nullptr);
        // On a root 1024 wide, a centre at 700 counts as right and the tip opens to the left. A
        // centre at exactly 512 still counts as left.
        const bool right = centre.x > root.x / 2;
        if (m_tipSide == (right ? 2 : 1))
            return; // placing anew would rebuild a shown tip
        m_tipSide = right ? 2 : 1;
        if (right)
            FrameSetTooltipPlacement(m_frameId, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
                                     FRAME_TIP_RIGHT | FRAME_TIP_TOP, FramePoint{0, 0});
        else
            FrameSetTooltipPlacement(m_frameId, FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT,
                                     FRAME_TIP_LEFT | FRAME_TIP_TOP, FramePoint{0, 0});
    }

    uint32_t m_memberId = 0;
    uint32_t m_tipSide = 0; // 0 not placed yet, 1 right of the row, 2 left of it
    // The online value the row last took over. The group asks for it to learn how the member was
    // counted before a change, since the record may already hold the new value.
    uint32_t m_online = 0;
    ConstElapsed m_offline = {TIME_UNIT_MINUTES, 0};
    // The action awaiting confirmation, 0 when there is none.
    uint32_t m_action = 0;
};

// ---------------------------------------------------------------------------
// A rank's group

class CGuildMemberGroup : public CGuildGroup
{
  public:
    void Build(void* param) override
    {
        // The creation parameter is the rank itself, carried in the pointer, and not an address.
        m_rank = uint32_t(reinterpret_cast<uintptr_t>(param));
        BuildHead(GuildGroupOrder(m_rank), u"Members", GuildrosterSortMembers);
        // The explanation and the edit are set up before the group is folded, so they exist when
        // SetCollapsed deals with the body.
        UpdateExplain();
        if (GuildContextIsCollapsed(GuildContextGet()->collapsedMembers, m_rank))
            SetCollapsed(true);
        UpdateHeader();
        // The explanation and the invitation edit of these two groups depend on the player's rank
        // and, for guests, on the guild's status. The other groups have neither and need no such
        // messages.
        if (m_rank == GUILD_RANK_INVITED || m_rank == GUILD_RANK_GUEST) {
            FrameRegisterMessage(m_frameId, GUILD_UI_MSG_RANK);
            FrameRegisterMessage(m_frameId, GUILD_UI_MSG_STATUS);
        }
    }

    void UpdateHeader()
    {
        FrameSendMessage(FrameGetChild(m_frameId, GUILD_GROUP_CHILD_HEADER), CTLBTN_MSG_SET_CODED,
                         const_cast<char16_t*>(GuildGroupHeaderText(m_rank, m_online, m_total)),
                         nullptr);
        FrameInvalidate(m_frameId);
    }

    // Chooses the explanation for the invited and guest groups and creates, rewrites or destroys
    // its text frame to match. For guests the rank is tested before the hall: a player below
    // officer sees the low-rank text whether or not there is a hall, and an officer in a guild
    // without one sees the no-hall text. Other groups, and players who are observing, get none.
    void UpdateExplain()
    {
        uint32_t text = 0;
        const uint32_t own = GuildCliGetPlayerRank();
        if (GuildIsObserving())
            text = 0;
        else if (m_rank == GUILD_RANK_INVITED)
            text = own < GUILDROSTER_OFFICER ? GUILDROSTER_TEXT_EXPLAIN_INVITED_LOW
                                             : GUILDROSTER_TEXT_EXPLAIN_INVITED;
        else if (m_rank == GUILD_RANK_GUEST)
            text = own < GUILDROSTER_OFFICER ? GUILDROSTER_TEXT_EXPLAIN_GUEST_LOW
                   : GuildCliGetStatus(0) < GUILD_STATUS_HALL
                       ? GUILDROSTER_TEXT_EXPLAIN_GUEST_NO_HALL
                       : GUILDROSTER_TEXT_EXPLAIN_GUEST;
        // Called ahead of the early return below, so the edit is brought up to date even when
        // there is no text to show.
        UpdateInviteEdit();
        uint32_t child = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_EXPLAIN);
        if (!text) {
            if (child)
                FrameDestroy(child);
            return;
        }
        if (!child) {
            child = FrameCreate(m_frameId, 0, GUILD_GROUP_CHILD_EXPLAIN, CtlTextMlProc, nullptr,
                                u"TxtExplain");
            FrameSetTextStyle(child, GUILD_GROUP_EXPLAIN_STYLE);
            // A text created while the group is folded must start hidden, or it would show under a
            // closed header.
            if (m_collapsed)
                FrameShow(child, 0);
        }
        CtlTextMlSetCoded(child, TextEncodeId(text));
        FrameInvalidate(m_frameId);
    }

    // Officers invite members and, once the guild has a hall, guests.
    void UpdateInviteEdit()
    {
        const uint32_t own = GuildCliGetPlayerRank();
        bool wanted = false;
        uint32_t type = GUILD_INVITE_MEMBER;
        if (GuildIsObserving()) {
            wanted = false;
        } else if (m_rank == GUILD_RANK_INVITED) {
            wanted = own >= GUILDROSTER_OFFICER;
        } else if (m_rank == GUILD_RANK_GUEST) {
            wanted = own >= GUILDROSTER_OFFICER && GuildCliGetStatus(0) >= GUILD_STATUS_HALL;
            type = GUILD_INVITE_GUEST;
        }
        ShowInvite(wanted, type);
        FrameInvalidate(m_frameId);
    }

    void SetCollapsed(bool collapsed) override
    {
        FoldBody(&GuildContextGet()->collapsedMembers, m_rank, collapsed);
    }

    // A member already listed is left alone, which keeps the totals equal to the rows. Passing
    // false for header saves rewriting the text for each member while the page is filled; the
    // caller then has to call UpdateHeader itself, as CGuildRoster::Build does.
    void Add(const GuildCliMember& member, bool header)
    {
        if (CtlFrameListGetItemFrameId(List(), member.index))
            return;
        CtlFrameListAddItem(List(), 0, member.index, GuildMemberRowProc,
                            const_cast<GuildCliMember*>(&member));
        ++m_total;
        if (member.online)
            ++m_online;
        if (header)
            UpdateHeader();
    }

    // Answers false when this group has no row for the member, so the page can go on to the next
    // group.
    bool Remove(uint32_t memberId)
    {
        const uint32_t row = CtlFrameListGetItemFrameId(List(), memberId);
        if (!row)
            return false;
        // Must be asked before the item is removed, as the row that knows the answer goes with it.
        // The counters are unsigned, hence the tests for zero before each is lowered.
        const uint32_t online = FrameAsk<uint32_t>(row, GUILD_ROW_MSG_GET_ONLINE);
        CtlFrameListRemoveItem(List(), memberId);
        if (online && m_online)
            --m_online;
        if (m_total)
            --m_total;
        UpdateHeader();
        return true;
    }

    // Handles a change within the same rank; false tells the page to look for the member in
    // another group.
    bool Change(const GuildCliMember& member)
    {
        const uint32_t row = CtlFrameListGetItemFrameId(List(), member.index);
        if (!row)
            return false;
        // The old value has to be read before the bind message, which overwrites it in the row.
        // The difference between old and new moves the counter: with 2 of 5 online, one member
        // coming online makes it 3.
        const uint32_t online = FrameAsk<uint32_t>(row, GUILD_ROW_MSG_GET_ONLINE);
        FrameSendMessage(row, GUILD_ROW_MSG_BIND, const_cast<GuildCliMember*>(&member), nullptr);
        // The name and the online state are both part of the sort order, so the row may belong
        // elsewhere after the bind.
        CtlFrameListSortItem(List(), member.index);
        if (online && !member.online && m_online)
            --m_online;
        else if (!online && member.online)
            ++m_online;
        m_online = std::min(m_online, m_total);
        UpdateHeader();
        return true;
    }

    // Rows get the same time, so their ages are worked out for one moment. The list is sorted
    // afterwards because growing ages can change the order even when no member message has
    // arrived.
    void Tick(uint32_t now)
    {
        for (uint32_t item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
            FrameSendMessage(item, GUILD_ROW_MSG_TICK, &now, nullptr);
        CtlFrameListSort(List());
    }

    // Returns the height the group needs at this width and, with move set, also places the
    // children; without it nothing is moved. Positions count from the bottom edge, so top is the
    // height already used from above and a child lies at height - top - h. With a font and a
    // header of 16, a text of 32, an edit of 20 and ten rows, top goes 24, 72, 64, 100 and ends at
    // 300.
    float Place(float width, float height, bool move) override
    {
        float top = 0;
        const float font = FrameGetFontHeight(m_frameId);
        const uint32_t header = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_HEADER);
        const float headerHeight = std::max(GuildMeasureHeight(header, width), font);
        if (move)
            FrameSetRect(header, FramePoint{0, height - headerHeight},
                         FramePoint{width, headerHeight});
        top += headerHeight + font / 2;
        const float inner = std::max(width - GUILD_GROUP_INDENT, 0.0f);
        const uint32_t explain = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_EXPLAIN);
        if (explain && FrameIsShown(explain)) {
            const float h = GuildMeasureHeight(explain, inner);
            if (move)
                FrameSetRect(explain, FramePoint{GUILD_GROUP_INDENT, height - top - h},
                             FramePoint{inner, h});
            top += h + font;
        }
        const uint32_t invite = FrameGetChild(m_frameId, GUILD_GROUP_CHILD_INVITE);
        if (invite && FrameIsShown(invite)) {
            if (explain && FrameIsShown(explain))
                top -= font / 2; // half a line between the text and the edit
            const float h = GuildMeasureHeight(invite, inner);
            if (move)
                FrameSetRect(invite, FramePoint{GUILD_GROUP_INDENT, height - top - h},
                             FramePoint{inner, h});
            top += h + font;
        }
        const uint32_t list = List();
        if (list && FrameIsShown(list)) {
            // Reckoned from the member count, which is why m_total must match the rows in the
            // list.
            const float h = m_total * font * 1.25f;
            if (move)
                FrameSetRect(list, FramePoint{GUILD_GROUP_INDENT, height - top - h},
                             FramePoint{inner, h});
            top += h;
        }
        return top;
    }

    uint32_t m_rank = 0;
    uint32_t m_total = 0;
    uint32_t m_online = 0;
};

// ---------------------------------------------------------------------------
// The roster page

CGuildMemberGroup* GuildrosterGroup(uint32_t list, uint32_t rank, bool create)
{
    return GuildGroupFind<CGuildMemberGroup>(list, rank, GuildMemberGroupProc,
                                             GUILDROSTER_GROUP_MSG_INSTANCE, create);
}

class CGuildRoster : public CGuildPart
{
  public:
    // Fills the list from the client's members, then writes each header once. UpdateMayInvite
    // follows, since it may add the invited and guest groups even when they have no members.
    // Messages and the timer are set up last, when the page is complete.
    void Build(void*) override
    {
        UiCtlFrameListViewCreate(m_frameId, 0, GUILD_ROSTER_CHILD_MEMBERS, u"Members");
        const uint32_t tabard =
            FrameCreate(m_frameId, 0, GUILD_ROSTER_CHILD_TABARD, UiTabardProc, nullptr, u"Tabard");
        FrameSetDepth(tabard, -1);
        const uint32_t list = List();
        // The handler is set before members are added, since Add already sorts the groups.
        CtlFrameListSetSortHandler(list, GuildrosterSortGroups);
        uint32_t index = 0;
        while (const GuildCliMember* member = GuildCliNextMember(&index))
            Add(*member, false);
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank)
            if (CGuildMemberGroup* group = GuildrosterGroup(list, rank, false))
                group->UpdateHeader();
        UpdateMayInvite();
        UpdateTabard();
        for (uint32_t id : GUILDROSTER_UI_MSGS)
            FrameRegisterMessage(m_frameId, id);
        FrameSetTimer(m_frameId, GUILDROSTER_TIMER, GUILD_ROSTER_TICK_SECONDS);
    }

    // The offline ages go on counting.
    void OnTimer(void*) override
    {
        KeepFromBase();
        Tick();
        // The timer is set anew after each tick to bring about the next one.
        FrameSetTimer(m_frameId, GUILDROSTER_TIMER, GUILD_ROSTER_TICK_SECONDS);
    }

    uint32_t List() const { return GuildRosterGetList(m_frameId); }

    void Add(const GuildCliMember& member, bool header)
    {
        // A rank beyond the known ones has no group or header, so such a member is not listed.
        if (member.rank >= GUILD_RANKS)
            return;
        if (CGuildMemberGroup* group = GuildrosterGroup(List(), member.rank, true))
            group->Add(member, header);
        CtlFrameListSort(List());
    }

    // The group that lost the member, or null when none held it.
    CGuildMemberGroup* Remove(uint32_t memberId)
    {
        // The removal message brings just the index and no rank, so the groups are tried one after
        // another until one gives up the member.
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
            CGuildMemberGroup* group = GuildrosterGroup(List(), rank, false);
            if (group && group->Remove(memberId)) {
                DropIfEmpty(group);
                return group;
            }
        }
        LOG_AT(2, "Guild: removal of member %u, who is not listed, ignored", memberId);
        return nullptr;
    }

    // Takes an empty group off the page. The invited and guest groups stay while the player may
    // invite, because they hold the invitation edits. After this call the group may be gone, so
    // the rank is read first.
    void DropIfEmpty(CGuildMemberGroup* group)
    {
        const uint32_t rank = group->m_rank;
        if (group->m_total)
            return;
        if ((rank == GUILD_RANK_INVITED || rank == GUILD_RANK_GUEST) && GuildrosterMayInvite())
            return;
        CtlFrameListRemoveItem(List(), rank);
    }

    void Change(const GuildCliMember& member)
    {
        if (member.rank >= GUILD_RANKS)
            return;
        // The group of the member's present rank is tried first. If it has the row, the rank has
        // not changed and an update in place is enough.
        CGuildMemberGroup* group = GuildrosterGroup(List(), member.rank, false);
        if (group && group->Change(member))
            return;
        // A new rank: out of the old group, into the new one.
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
            // The group tried above is skipped here. When a member of rank 3 becomes rank 4, group
            // 3 gives up the row and may vanish if empty, then Add creates group 4 if needed and
            // builds a new row, with the status child that suits the new rank.
            CGuildMemberGroup* old = GuildrosterGroup(List(), rank, false);
            if (old && old != group && old->Remove(member.index)) {
                DropIfEmpty(old);
                Add(member, true);
                return;
            }
        }
        LOG_AT(2, "Guild: change of member %u, who is not listed, ignored", member.index);
    }

    // Runs when the page is built and when the player's rank changes. Gaining the right brings up
    // both groups even with no members, and losing it removes those that are empty; groups with
    // members stay either way.
    void UpdateMayInvite()
    {
        for (uint32_t rank : {GUILD_RANK_INVITED, GUILD_RANK_GUEST}) {
            if (GuildrosterMayInvite())
                GuildrosterGroup(List(), rank, true);
            else if (CGuildMemberGroup* group = GuildrosterGroup(List(), rank, false))
                DropIfEmpty(group);
        }
        CtlFrameListSort(List());
        FrameInvalidate(m_frameId);
    }

    void UpdateTabard()
    {
        GuildShowTabard(FrameGetChild(m_frameId, GUILD_ROSTER_CHILD_TABARD), GuildCliGetCape(0));
        FrameInvalidate(m_frameId);
    }

    void Tick()
    {
        const uint32_t now = TimeGetMs();
        for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank)
            if (CGuildMemberGroup* group = GuildrosterGroup(List(), rank, false))
                group->Tick(now);
    }

    // The tabard stands in the top right corner, twice as high as wide, and the list takes the
    // width that is left. A page 400 wide gives it 64 by 128 and the list 336; a page 200 wide
    // limits it to a quarter, 50 by 100, and leaves 150.
    void Layout(float width, float height)
    {
        const uint32_t tabard = FrameGetChild(m_frameId, GUILD_ROSTER_CHILD_TABARD);
        float listWidth = width;
        if (FrameIsShown(tabard)) {
            const float w = std::min(GUILDROSTER_TABARD_WIDTH, width / 4);
            FrameSetRect(tabard, FramePoint{width - w, height - 2 * w}, FramePoint{w, 2 * w});
            listWidth = std::max(width - w, 0.0f);
        }
        FrameSetRect(FrameGetChild(m_frameId, GUILD_ROSTER_CHILD_MEMBERS), FramePoint{0, 0},
                     FramePoint{listWidth, height});
    }
};

const GuildCliMember* GuildrosterRecord(void* msg, const char* what)
{
    if (!msg) {
        LOG_AT(1, "Guild: %s without a member record ignored", what);
        return nullptr;
    }
    return static_cast<const GuildCliMember*>(msg);
}

} // namespace

// The groups live in the view's page frame and not in the view itself. The answer is 0 when the
// view child does not exist.
uint32_t GuildRosterGetList(uint32_t roster)
{
    const uint32_t view = FrameGetChild(roster, GUILD_ROSTER_CHILD_MEMBERS);
    return view ? CtlViewGetPage(view) : 0;
}

// The record holds the offline time as it was when received, so the time passed since then is
// added. With 90 minutes in the record and 120000 ms since, the sum is 5400 + 120 = 5520 seconds.
// No minutes in the record means the time is not known, answered with a count of 0.
ConstElapsed GuildMemberOffline(const GuildCliMember& member, uint32_t now)
{
    if (!member.minutesOffline)
        return {TIME_UNIT_MINUTES, 0};
    const int32_t since = ExeTimeDiff(now, member.received);
    // A negative difference counts as 0, so the age does not drop below the one received. The sum
    // is done in 64 bits and then capped to fit the 32 bits that TimeSplitDuration is given, so a
    // very long absence cannot wrap round to a short one.
    const uint64_t seconds =
        uint64_t(since > 0 ? since : 0) / 1000 + uint64_t(member.minutesOffline) * 60;
    unsigned unit = 0;
    uint32_t count = 0;
    TimeSplitDuration(uint32_t(std::min<uint64_t>(seconds, 0xffffffffu)), &unit, &count);
    return {unit, count};
}

// Tells whether a belongs behind b: members online come first, then those with a known offline
// time, shortest first, then those without one. Ties are settled by secondName, and two equal
// members answer false both ways.
bool GuildMemberSortsAfter(const GuildCliMember& a, const GuildCliMember& b, uint32_t now)
{
    const bool aOnline = a.online != 0, bOnline = b.online != 0;
    if (aOnline != bOnline)
        return bOnline;
    if (!aOnline) {
        const bool aKnown = a.minutesOffline != 0, bKnown = b.minutesOffline != 0;
        if (aKnown != bKnown)
            return bKnown;
        if (aKnown) {
            // Compares the split ages, the same ones the rows show, and not the exact seconds.
            // Members with the same unit and count are therefore ordered by name. The unit is
            // decisive before the count.
            const ConstElapsed ea = GuildMemberOffline(a, now), eb = GuildMemberOffline(b, now);
            if (ea.timeUnit != eb.timeUnit)
                return ea.timeUnit > eb.timeUnit;
            if (ea.count != eb.count)
                return ea.count > eb.count;
        }
    }
    return StrCmp(a.secondName, b.secondName) > 0;
}

// The display order differs from the rank numbers: the leader comes first, the invited stand ahead
// of the guests, and ranks without a case of their own go last with 5.
uint32_t GuildGroupOrder(uint32_t rank)
{
    switch (rank) {
        case GUILD_RANK_LEADER:
            return 0;
        case GUILDROSTER_OFFICER:
            return 1;
        case GUILD_RANK_MEMBER:
            return 2;
        case GUILD_RANK_INVITED:
            return 3;
        case GUILD_RANK_GUEST:
            return 4;
        default:
            return GUILDROSTER_ORDER_OTHER;
    }
}

// An empty group and the leader's show the bare title, and the invited group adds its total alone.
// Guests up to officers show online and total, so one officer online out of three passes 1 and 3.
const char16_t* GuildGroupHeaderText(uint32_t rank, uint32_t online, uint32_t total)
{
    const uint32_t header = rank < GUILD_RANKS ? GUILDROSTER_HEADERS[rank] : CONST_TEXT_NONE;
    if (!total || rank == GUILD_RANK_LEADER)
        return TextEncodeId(header);
    if (rank == GUILD_RANK_INVITED)
        return GuildCountedText(header, total);
    // The title is copied out because the encoding below reuses the text buffer it was returned
    // in.
    const std::u16string name = TextEncodeId(header);
    if (rank >= GUILD_RANK_GUEST && rank <= GUILDROSTER_OFFICER)
        return TextEncode(GUILDROSTER_TEXT_COUNT, TEXT_PARAM_CODED_1, name.c_str(),
                          TEXT_PARAM_NUMBER_1, online, TEXT_PARAM_NUMBER_2, total, TEXT_PARAM_END);
    return TextEncodeId(header);
}

// Puts the tooltip together line by line and leaves out lines with nothing to say. The result
// stays valid until the next call, which writes to the same string. A null member, possible when a
// tip outlives its row's member, gives text 0 and a log line.
const char16_t* GuildMemberTipText(const GuildCliMember* member, uint32_t now)
{
    if (!member) {
        LOG_AT(2, "Guild: a tooltip of a member no longer listed shows nothing");
        return TextEncodeId(0);
    }
    // Each line after the first behind a line break; every step copied out
    // of the thread's text buffer before the next one reuses it.
    const auto line = [](std::u16string* text, const char16_t* coded) {
        const std::u16string copy = coded;
        if (text->empty()) {
            *text = copy;
            return;
        }
        const std::u16string broken =
            TextConcatCoded(text->c_str(), TextEncodeId(UI_TEXT_LINE_BREAK));
        *text = TextConcatCoded(broken.c_str(), copy.c_str());
    };
    std::u16string text;
    line(&text,
         TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, member->secondName, TEXT_PARAM_END));
    // The member's other name gets a line only when it differs from the one above, so the same
    // name does not appear twice.
    if (StrCmp(member->name, member->secondName))
        line(&text, TextEncode(GUILDROSTER_TEXT_KEY_NAME, TEXT_PARAM_LITERAL_1, member->name,
                               TEXT_PARAM_END));
    const std::u16string date = ConstTimeFormatDateNumeric(TimeFromDayMinute(member->valueB), true);
    const bool invitedOrGuest =
        member->rank == GUILD_RANK_INVITED || member->rank == GUILD_RANK_GUEST;
    line(&text,
         TextEncode(invitedOrGuest ? GUILDROSTER_TEXT_INVITED_ON : GUILDROSTER_TEXT_JOINED_ON,
                    TEXT_PARAM_CODED_1, date.c_str(), TEXT_PARAM_END));
    if (member->thirdName[0])
        line(&text, TextEncode(GUILDROSTER_TEXT_THIRD_NAME, TEXT_PARAM_LITERAL_1, member->thirdName,
                               TEXT_PARAM_END));
    if (!invitedOrGuest) {
        // The note is inserted as coded text and not as a literal, so it has to pass validation
        // first. One that is empty or fails is left out and the other lines still appear.
        if (member->note[0] && TextValidateCoded(member->note))
            line(&text, member->note);
        const uint32_t online = member->online < std::size(GUILDROSTER_ONLINE_TEXTS)
                                    ? GUILDROSTER_ONLINE_TEXTS[member->online]
                                    : CONST_TEXT_NONE;
        const std::u16string state = TextEncodeId(online);
        if (member->minutesOffline) {
            const int32_t since = ExeTimeDiff(now, member->received);
            // The same sum as in GuildMemberOffline, so the tooltip's age rests on the same
            // seconds as the row's; a change to one belongs in the other too.
            const uint64_t seconds =
                uint64_t(since > 0 ? since : 0) / 1000 + uint64_t(member->minutesOffline) * 60;
            const std::u16string ago =
                ConstTimeFormatElapsed(uint32_t(std::min<uint64_t>(seconds, 0xffffffffu)));
            line(&text, TextEncode(GUILDROSTER_TEXT_STATUS_AGO, TEXT_PARAM_CODED_1, state.c_str(),
                                   TEXT_PARAM_CODED_2, ago.c_str(), TEXT_PARAM_END));
        } else {
            line(&text, TextEncode(GUILDROSTER_TEXT_STATUS, TEXT_PARAM_CODED_1, state.c_str(),
                                   TEXT_PARAM_END));
        }
    }
    static std::u16string s_guildTipText; // the UI thread's only
    s_guildTipText = text;
    return s_guildTipText.c_str();
}

// Follows the rules of GuildMemberMenu: someone online can be whispered to, and an officer or
// above can act on lower ranks even when they are offline. For an officer looking at another
// officer who is offline, 4 > 4 fails and the button is disabled.
bool GuildMemberMenuEnabled(const GuildCliMember& member)
{
    const uint32_t own = GuildCliGetPlayerRank();
    return member.online || (own >= GUILDROSTER_OFFICER && own > member.rank) ||
           GuildrosterIsOwn(member);
}

// Lists the actions open to the player for this member, in display order. The last number of an
// entry is its group, which FillMenu uses to separate entries. An officer opening the menu of an
// online plain member gets whisper in group 0, then make officer and kick in group 2.
std::vector<GuildMenuEntry> GuildMemberMenu(const GuildCliMember& member)
{
    std::vector<GuildMenuEntry> entries;
    const uint32_t own = GuildCliGetPlayerRank();
    if (GuildrosterIsOwn(member)) {
        if (own == GUILD_RANK_LEADER) {
            // A leader sees one disband entry in one of three forms. Other guilds in an alliance
            // that this guild heads come first and disable it, then an officer count above 1; with
            // neither it is enabled. The text differs in each case.
            bool othersAllied = false;
            if (GuildCliGetAllianceHeadId() == GuildCliGetPlayerGuildId())
                for (const GuildCliAllianceEntry* entry = GuildCliAllianceNext(nullptr); entry;
                     entry = GuildCliAllianceNext(entry))
                    othersAllied |= entry->guildId != GuildCliGetPlayerGuildId();
            if (othersAllied)
                entries.push_back({TRANSACTION_DISBAND, 1852, false, 0});
            else if (GuildCliGetOfficerCount() > 1)
                entries.push_back({TRANSACTION_DISBAND, 641, false, 0});
            else
                entries.push_back({TRANSACTION_DISBAND, 567, true, 0});
        } else if (own >= GUILD_RANK_MEMBER) {
            entries.push_back({TRANSACTION_LEAVE, 564, true, 0});
        }
        return entries;
    }
    if (member.online)
        entries.push_back({GUILD_ACTION_WHISPER, 443, true, 0});
    // Players up to plain member rank get no management entries, so their menu ends after whisper.
    if (own <= GUILD_RANK_MEMBER)
        return entries;
    // Withdrawing the invitation is the one management action for an invited member, so the rank
    // actions below are skipped.
    if (member.rank == GUILD_RANK_INVITED) {
        entries.push_back({TRANSACTION_WITHDRAW_MEMBER, 548, true, 1});
        return entries;
    }
    if (member.rank == GUILD_RANK_MEMBER)
        entries.push_back({TRANSACTION_MAKE_OFFICER, 568, true, 2});
    // Kicking needs a strictly higher rank than the member's. Guests have a transaction of their
    // own, separate from that for members and officers.
    if (member.rank < own) {
        if (member.rank == GUILD_RANK_GUEST)
            entries.push_back({TRANSACTION_KICK_GUEST, 563, true, 2});
        else if (member.rank == GUILD_RANK_MEMBER || member.rank == GUILDROSTER_OFFICER)
            entries.push_back({TRANSACTION_KICK_MEMBER, 562, true, 2});
    }
    if (own == GUILD_RANK_LEADER && member.rank >= GUILD_RANK_MEMBER) {
        entries.push_back({TRANSACTION_DEMOTE, 561, true, 2});
        if (member.rank == GUILDROSTER_OFFICER)
            entries.push_back({TRANSACTION_PROMOTE, 560, true, 2});
    }
    return entries;
}

// A result of 0 means that the action needs no confirmation, and Choose then runs it at once. The
// transactions that GuildMemberMenu offers each have a text here, so a new one added there without
// a case here would run without asking.
uint32_t GuildMemberConfirmText(uint32_t action)
{
    switch (action) {
        case TRANSACTION_PROMOTE:
            return 608;
        case TRANSACTION_DEMOTE:
            return 609;
        case TRANSACTION_DISBAND:
            return 640;
        case TRANSACTION_KICK_GUEST:
            return 611;
        case TRANSACTION_KICK_MEMBER:
            return 613;
        case TRANSACTION_LEAVE:
            return 614;
        case TRANSACTION_MAKE_OFFICER:
            return 615;
        case TRANSACTION_WITHDRAW_MEMBER:
            return 616;
        default:
            return 0;
    }
}

// Starts the transaction for an action and passes on the result of TransactionStart. The answer is
// 0 when the action is out of range or the transaction side does not exist.
uint32_t GuildMemberRunAction(uint32_t action, const GuildCliMember& member)
{
    if (action == 0 || action >= TRANSACTIONS || !GuildTransactionExists())
        return 0;
    // These two act on the guild as a whole, so they take no operand and carry the guild's name
    // instead of the member's.
    if (action == TRANSACTION_DISBAND || action == TRANSACTION_LEAVE)
        return TransactionStart(action, nullptr, GuildCliGetName(0));
    const GuildTransactionArg operand = {member.name, member.index};
    return TransactionStart(action, &operand, member.name);
}

int32_t GuildMemberRowProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_MOVED: {
            // The base handles the move first, then the tooltip side is chosen from the new width
            // and height, which are the third and fourth floats of the message.
            const int32_t result = GuildPlacedProc<CGuildMemberRow, true>(hdr, msg, out);
            const auto* rect = static_cast<const float*>(msg);
            UiCtlInstanceOf<CGuildMemberRow>(hdr)->PlaceTip(rect[2], rect[3]);
            return result;
        }
        case GUILD_ROW_MSG_GET_ONLINE:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CGuildMemberRow>(hdr)->m_online);
            return 0;
        case GUILD_ROW_MSG_BIND:
            if (msg)
                UiCtlInstanceOf<CGuildMemberRow>(hdr)->Bind(*static_cast<const GuildCliMember*>(msg));
            return 0;
        case GUILD_ROW_MSG_TICK:
            if (msg)
                UiCtlInstanceOf<CGuildMemberRow>(hdr)->UpdateStatus(
                    *static_cast<const uint32_t*>(msg), false);
            return 0;
        case GUILD_UI_MSG_RANK:
            UiCtlInstanceOf<CGuildMemberRow>(hdr)->UpdateMenu();
            return 0;
        default:
            return GuildPlacedProc<CGuildMemberRow, true>(hdr, msg, out);
    }
}

int32_t GuildMemberGroupProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // These arrive at the invited and guest groups, the ones that register for them in Build.
        // UpdateExplain also renews the invitation edit.
        case GUILD_UI_MSG_RANK:
        case GUILD_UI_MSG_STATUS:
            UiCtlInstanceOf<CGuildMemberGroup>(hdr)->UpdateExplain();
            return 0;
        default:
            return GuildGroupProc<CGuildMemberGroup>(hdr, msg, out, GUILDROSTER_GROUP_MSG_INSTANCE);
    }
}

int32_t GuildRosterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILD_UI_MSG_MEMBER_ADDED:
            if (const GuildCliMember* member = GuildrosterRecord(msg, "member added"))
                UiCtlInstanceOf<CGuildRoster>(hdr)->Add(*member, true);
            return 0;
        case GUILD_UI_MSG_MEMBER_REMOVED:
            // This message points to the member's index and not to a record, unlike the added
            // message above.
            if (msg)
                UiCtlInstanceOf<CGuildRoster>(hdr)->Remove(*static_cast<const uint32_t*>(msg));
            return 0;
        case GUILD_UI_MSG_MEMBER_CHANGED: {
            const auto* rec = static_cast<const GuildCliMemberChangeRec*>(msg);
            // The record sits inside the change message, so both the message and the pointer in it
            // may be null; either way GuildrosterRecord logs it and the change is dropped.
            if (const GuildCliMember* member = GuildrosterRecord(
                    rec ? const_cast<GuildCliMember*>(rec->member) : nullptr, "member change"))
                UiCtlInstanceOf<CGuildRoster>(hdr)->Change(*member);
            return 0;
        }
        case GUILD_UI_MSG_RANK:
            UiCtlInstanceOf<CGuildRoster>(hdr)->UpdateMayInvite();
            return 0;
        case GUILD_UI_MSG_GUILD_FULL: {
            const auto* rec = static_cast<const GuildCliGuildRec*>(msg);
            // Data about other guilds is passed over, because the page shows the cape of the
            // player's own guild.
            if (rec && rec->guildId == GuildCliGetPlayerGuildId())
                UiCtlInstanceOf<CGuildRoster>(hdr)->UpdateTabard();
            return 0;
        }
        default:
            return GuildPlacedProc<CGuildRoster>(hdr, msg, out);
    }
}
