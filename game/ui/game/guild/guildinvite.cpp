/*
 * Shows the invitations a player holds as selectable rows, lets them be answered, and sends new
 * ones from a text edit. A list fills itself when built and then follows the added, removed, rank
 * and result messages it registers for. Answering a member or alliance invitation starts a
 * transaction whose id is stored in the row's user data; it keeps the row's buttons disabled until
 * a result with a nonzero code and the same cookie clears it. The edit goes through Invite, which
 * checks name and gold, then a confirmation, then Send. Frame positions count up from the bottom
 * edge.
 */
#include "game/ui/game/guild/guildinvite.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/programmer/consttime.h"
#include "game/item/itemcliinv.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/guild/guildtransaction.h"
#include "game/ui/game/guild/guildwindow.h"
#include "game/ui/uierror.h"
#include "game/ui/uicolor.h"
#include "game/ui/uitext.h"
#include "game/ui/uigame.h"

#include <algorithm>
#include <string>

namespace {

// Indexed by invitation type, so the rows must stay in the order alliance, guest, member. The
// columns are the gold cost, the text for too little gold, the edit's character limit, the
// transaction and the confirmation text.
const GuildInviteDef GUILDINVITE_DEFS[] = {
    {1000, 28231, 32, TRANSACTION_INVITE_GUILD, 523},
    {100, 28232, 20, TRANSACTION_INVITE_GUEST, 524},
    {100, 28233, 20, TRANSACTION_INVITE_MEMBER, 525},
};
// Indexed by a list's m_type, in the same order as GUILDINVITE_DEFS.
const uint32_t GUILDINVITE_HEADERS[] = {517, 530, 27727};
const uint32_t GUILDINVITE_TEXT_ACCEPT_GUEST = 518;
const uint32_t GUILDINVITE_TEXT_ACCEPT = 528;
const uint32_t GUILDINVITE_TEXT_DECLINE = 529;
const uint32_t GUILDINVITE_TEXT_INVITER = 522;
const uint32_t GUILDINVITE_TEXT_HOURS = 519;
const uint32_t GUILDINVITE_TEXT_MINUTES = 520;
const uint32_t GUILDINVITE_TEXT_CREATE_TITLE = 526;
const uint32_t GUILDINVITE_TEXT_CREATE = 527;
const uint32_t GUILDINVITE_GUEST_MINUTES = 480;
const uint32_t GUILDINVITE_TIMER = 0;
const float GUILDINVITE_TICK_SECONDS = 30;
const uint32_t GUILDINVITE_NOTIFY_YES = 11;
const uint32_t GUILDINVITE_ROW_MSG_DESELECT = 70;
const uint32_t GUILDINVITE_ROW_MSG_SELECT = 71;
const uint32_t GUILDINVITE_ROW_NOTIFY_PRESSED = 7;
const int32_t GUILDINVITE_TITLE_STYLE = 8;
const int32_t GUILDINVITE_LINE_TEXT_STYLE = 2;
const float GUILDINVITE_ROW_LINES = 3;
const float GUILDINVITE_BUTTON_WIDTH = 100;
const float GUILDINVITE_BUTTON_HEIGHT = 22;
const float GUILDINVITE_PLUS_WIDTH = 32;
const float GUILDINVITE_GAP = 4;

const GuildCliInvitation* GuildinviteRecord(void* param)
{
    return static_cast<const GuildCliInvitation*>(param);
}

void GuildinviteSetLabel(uint32_t button, uint32_t text)
{
    CtlBtnSetCoded(button, TextEncodeId(text));
}

// ---------------------------------------------------------------------------
// A row

class CGuildInvitation : public CGuildMeasuredPart
{
  public:
    // Creates one text line per child code: the guild, the inviter with the date and, for guest
    // invitations only, the time left. It keeps the record's index rather than its pointer, so
    // that later ticks look the record up again and notice when it is gone.
    void Build(void* param) override
    {
        ASSERT_MSG(param, "msg.createParam");
        const GuildCliInvitation* invite = GuildinviteRecord(param);
        m_index = invite->index;
        const uint32_t guild =
            FrameCreate(m_frameId, 0, GUILD_INVROW_CHILD_GUILD, CtlTextProc, nullptr, u"TxtGuild");
        CtlTextSetCoded(guild, GuildNameText(invite->guildName, invite->tag));
        CtlTextSetColor(guild, UI_COLOR_TEXT);
        CtlTextSetFlags(guild, GUILD_ROW_FONT_FLAGS);
        const std::u16string date =
            ConstTimeFormatDateNumeric(TimeFromDayMinute(invite->valueB), true);
        const uint32_t inviter = FrameCreate(m_frameId, 0, GUILD_INVROW_CHILD_INVITER, CtlTextProc,
                                             nullptr, u"TxtInviter");
        FrameSetTextStyle(inviter, GUILDINVITE_LINE_TEXT_STYLE);
        CtlTextSetCoded(inviter,
                        TextEncode(GUILDINVITE_TEXT_INVITER, TEXT_PARAM_LITERAL_1, invite->inviter,
                                   TEXT_PARAM_CODED_2, date.c_str(), TEXT_PARAM_END));
        if (invite->kind == GUILD_INVITE_GUEST) {
            const uint32_t time = FrameCreate(m_frameId, 0, GUILD_INVROW_CHILD_TIME, CtlTextProc,
                                              nullptr, u"TxtTime");
            FrameSetTextStyle(time, GUILDINVITE_LINE_TEXT_STYLE);
            UpdateTime(true);
            FrameSetTimer(m_frameId, GUILDINVITE_TIMER, GUILDINVITE_TICK_SECONDS);
        }
    }

    float Height(float) override
    {
        // Layout spreads the extra half font height over the three lines: with a font height of 12
        // the row is 42 high and each line gets 14.
        return FrameGetFontHeight(m_frameId) * (GUILDINVITE_ROW_LINES + 0.5f);
    }
    // The row does not select itself. It reports the press to its parent, and the change of colour
    // arrives as a separate message in GuildInvitationProc.
    void OnMouseDown(void*) override
    {
        KeepFromBase();
        FrameNotifyParent(m_frameId, GUILDINVITE_ROW_NOTIFY_PRESSED, 0, 0);
    }
    void OnTimer(void*) override
    {
        KeepFromBase();
        UpdateTime(false);
        FrameSetTimer(m_frameId, GUILDINVITE_TIMER, GUILDINVITE_TICK_SECONDS);
    }

    // Rewrites the time only when the text or its number has changed, unless forced. Hours are
    // rounded up, so "2 hours" holds from 120 down to 61 minutes and ticks within that span draw
    // nothing new.
    void UpdateTime(bool forced)
    {
        const GuildCliInvitation* invite = GuildCliGetInvite(m_index);
        const uint32_t text = FrameGetChild(m_frameId, GUILD_INVROW_CHILD_TIME);
        // The record can be gone by the time of a tick; the text then keeps its last value.
        if (!invite || !text)
            return;
        const GuildInviteLeft left = GuildInviteRemaining(*invite, TimeGetMs());
        if (!forced && left.textId == m_left.textId && left.value == m_left.value)
            return;
        m_left = left;
        CtlTextSetCoded(text,
                        TextEncode(left.textId, TEXT_PARAM_NUMBER_1, left.value, TEXT_PARAM_END));
        FrameInvalidate(m_frameId);
    }

    void Layout(float width, float height)
    {
        // Y counts from the bottom, so code 0 gets the top line: at a height of 42 the lines start
        // at 28, 14 and 0. A row without a time text leaves the lowest line empty.
        const float line = height / GUILDINVITE_ROW_LINES;
        for (uint32_t code = 0; code < 3; ++code)
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameSetRect(child, FramePoint{0, height - (code + 1) * line},
                             FramePoint{width, line});
    }

    uint32_t m_index = 0;
    GuildInviteLeft m_left = {0, 0};
};

// ---------------------------------------------------------------------------
// A list

class CGuildInviteList : public CGuildPart
{
  public:
    void Build(void* param) override
    {
        m_type = uint32_t(reinterpret_cast<uintptr_t>(param));
        // The parameter is the type itself, carried in the pointer. An unknown type falls back to
        // guest because m_type indexes GUILDINVITE_HEADERS below.
        if (m_type >= GUILD_INVITE_KINDS) {
            LOG_AT(1, "Guild: an invitation list of type %u shows nothing", m_type);
            m_type = GUILD_INVITE_GUEST;
        }
        const uint32_t header = FrameCreate(m_frameId, 0, GUILD_INVLIST_CHILD_HEADER, CtlTextProc,
                                            nullptr, u"TxtHeader");
        FrameSetTextStyle(header, GUILDINVITE_TITLE_STYLE);
        CtlTextSetCoded(header, TextEncodeId(GUILDINVITE_HEADERS[m_type]));
        GuildinviteSetLabel(FrameCreate(m_frameId, 0, GUILD_INVLIST_CHILD_ACCEPT, UiCtlBtnProc,
                                        nullptr, u"BtnAccept"),
                            m_type == GUILD_INVITE_GUEST ? GUILDINVITE_TEXT_ACCEPT_GUEST
                                                         : GUILDINVITE_TEXT_ACCEPT);
        GuildinviteSetLabel(FrameCreate(m_frameId, 0, GUILD_INVLIST_CHILD_DECLINE, UiCtlBtnProc,
                                        nullptr, u"BtnDecline"),
                            GUILDINVITE_TEXT_DECLINE);
        FrameCreate(m_frameId, 0, GUILD_INVLIST_CHILD_LIST, CtlFrameListSelProc, nullptr,
                    u"ListInvites");
        for (uint32_t id : {GUILD_UI_MSG_RANK, GUILD_UI_MSG_INVITE_ADDED,
                            GUILD_UI_MSG_INVITE_REMOVED, GUILD_UI_MSG_RESULT})
            FrameRegisterMessage(m_frameId, id);
        uint32_t index = 0;
        while (const GuildCliInvitation* invite = GuildCliNextInvite(&index))
            Add(*invite);
        UpdateButtons();
    }

    // The list's selection and the two buttons end here; every other
    // notification goes on to the base procedures.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == GUILD_INVLIST_CHILD_LIST) {
            KeepFromBase();
            UpdateButtons();
            return;
        }
        if (rec->notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        KeepFromBase();
        if (rec->childCode == GUILD_INVLIST_CHILD_ACCEPT)
            Accept();
        else if (rec->childCode == GUILD_INVLIST_CHILD_DECLINE)
            Decline();
    }

    uint32_t List() const { return FrameGetChild(m_frameId, GUILD_INVLIST_CHILD_LIST); }

    // Filters by type and skips an invitation that already has a row, so a repeated added message
    // makes no second one. The row's item code is the invitation's index; Accept, Decline and
    // Remove rely on that to get from row to record and back.
    void Add(const GuildCliInvitation& invite)
    {
        if (invite.kind != m_type || CtlFrameListGetItemFrameId(List(), invite.index))
            return;
        CtlFrameListAddItem(List(), 0, invite.index, GuildInvitationProc,
                            const_cast<GuildCliInvitation*>(&invite));
        FrameInvalidate(m_frameId);
    }

    // An index without a row here is normal: the message carries no type, so a list also hears of
    // removals that concern another list.
    void Remove(uint32_t index)
    {
        if (!CtlFrameListGetItemFrameId(List(), index))
            return;
        CtlFrameListRemoveItem(List(), index);
        UpdateButtons();
    }

    // The selected row's frame (0: none).
    uint32_t Selected() const
    {
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) ? CtlFrameListGetItemFrameId(List(), code)
                                                       : 0;
    }

    // Showing depends on the list's type, enabling on the selected row. Alliance lists offer both
    // buttons to the guild leader only, guest lists offer accept where hall travel is allowed and
    // never decline, and member lists offer both.
    void UpdateButtons()
    {
        const uint32_t row = Selected();
        const bool rowFree = row && !FrameGetUserData(row);
        bool acceptOffered = true, declineOffered = true;
        if (m_type == GUILD_INVITE_ALLIANCE) {
            acceptOffered = declineOffered = GuildCliGetPlayerRank() == GUILD_RANK_LEADER;
        } else if (m_type == GUILD_INVITE_GUEST) {
            acceptOffered = GuildHallTravelAllowed();
            declineOffered = false;
        }
        const uint32_t accept = FrameGetChild(m_frameId, GUILD_INVLIST_CHILD_ACCEPT);
        const uint32_t decline = FrameGetChild(m_frameId, GUILD_INVLIST_CHILD_DECLINE);
        FrameShow(accept, acceptOffered ? 1 : 0);
        // A pending acceptance blocks accept for the whole list, while decline is blocked row by
        // row: with row A being accepted, row B can be declined but not accepted.
        FrameEnable(accept, rowFree && !m_acceptTransactionId ? 1 : 0);
        FrameShow(decline, declineOffered ? 1 : 0);
        FrameEnable(decline, rowFree ? 1 : 0);
        FrameInvalidate(m_frameId);
    }

    // A guest invitation is accepted by travelling: its key is broadcast and no transaction
    // starts, so neither the row nor the list is marked. The other types start a transaction and
    // mark both with its id.
    void Accept()
    {
        const uint32_t row = Selected();
        const GuildCliInvitation* invite = row ? GuildCliGetInvite(FrameGetCode(row)) : nullptr;
        if (!invite || m_acceptTransactionId)
            return;
        if (invite->kind == GUILD_INVITE_GUEST) {
            FrameBroadcastMessage(UI_MSG_TRAVEL_BY_KEY, const_cast<GuildCliKey*>(&invite->key),
                                  nullptr);
            return;
        }
        const GuildTransactionArg operand = {nullptr, invite->index};
        const uint32_t kind =
            m_type == GUILD_INVITE_MEMBER ? TRANSACTION_ACCEPT_MEMBER : TRANSACTION_ACCEPT_ALLIANCE;
        const uint32_t id = TransactionStart(kind, &operand, invite->guildName);
        // The row and this object are touched again only if the row's frame outlived the start.
        // Storing the id before this test could write to members that no longer exist.
        if (!FrameIsValid(row))
            return;
        m_acceptTransactionId = id;
        FrameSetUserData(row, id);
        UpdateButtons();
    }

    // Works like Accept without the list-wide mark, so several rows can be waiting on a decline at
    // once, each with its own id. Any type but member gets the alliance transaction, which
    // suffices because guest lists hide the decline button.
    void Decline()
    {
        const uint32_t row = Selected();
        const GuildCliInvitation* invite = row ? GuildCliGetInvite(FrameGetCode(row)) : nullptr;
        if (!invite)
            return;
        const GuildTransactionArg operand = {nullptr, invite->index};
        const uint32_t kind = m_type == GUILD_INVITE_MEMBER ? TRANSACTION_DECLINE_MEMBER
                                                            : TRANSACTION_DECLINE_ALLIANCE;
        const uint32_t id = TransactionStart(kind, &operand, invite->guildName);
        if (!FrameIsValid(row))
            return;
        FrameSetUserData(row, id);
        UpdateButtons();
    }

    // Releases whatever waits on the transaction that rec.cookie names, so the player can answer
    // again. A zero code or a zero cookie changes nothing here; zero is also the mark of a row
    // without a transaction.
    void OnResult(const GuildCliResultRec& rec)
    {
        if (!rec.code || !rec.cookie)
            return;
        if (m_acceptTransactionId == rec.cookie)
            m_acceptTransactionId = 0;
        for (uint32_t item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
            if (FrameGetUserData(item) == rec.cookie)
                FrameSetUserData(item, 0);
        UpdateButtons();
    }

    void Layout(float width, float height)
    {
        const float top = GuildStackTop(FrameGetChild(m_frameId, GUILD_INVLIST_CHILD_HEADER), 0, 0,
                                        width, 0, height) +
                          GUILDINVITE_GAP;
        float right = width;
        float bottom = 0;
        // Buttons are placed from the right edge leftwards: at a width of 300, decline sits at x
        // 200 and accept at 96. A hidden button is skipped, so accept alone moves to 200, and with
        // both hidden bottom stays 0 and the list reaches the lower edge.
        for (uint32_t code : {GUILD_INVLIST_CHILD_DECLINE, GUILD_INVLIST_CHILD_ACCEPT}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (!FrameIsShown(button))
                continue;
            right -= GUILDINVITE_BUTTON_WIDTH;
            FrameSetRect(button, FramePoint{right, 0},
                         FramePoint{GUILDINVITE_BUTTON_WIDTH, GUILDINVITE_BUTTON_HEIGHT});
            right -= GUILDINVITE_GAP;
            bottom = GUILDINVITE_BUTTON_HEIGHT + GUILDINVITE_GAP;
        }
        FrameSetRect(List(), FramePoint{0, bottom},
                     FramePoint{width, std::max(height - top - bottom, 0.0f)});
    }

    uint32_t m_type = GUILD_INVITE_GUEST;
    // Id of the acceptance under way in this list, 0 for none.
    uint32_t m_acceptTransactionId = 0;
};

// ---------------------------------------------------------------------------
// The invite edit

class CGuildInviteEdit : public CGuildMeasuredPart
{
  public:
    void Build(void* param) override
    {
        m_type = uint32_t(reinterpret_cast<uintptr_t>(param));
        const GuildInviteDef* def = GuildInviteGetDef(m_type);
        // An unknown type becomes guest here because Invite, Send and the character limit below
        // use the definition without a null check.
        if (!def)
            m_type = GUILD_INVITE_GUEST;
        const uint32_t button = FrameCreate(m_frameId, 0, GUILD_INVEDIT_CHILD_BUTTON, UiCtlBtnProc,
                                            nullptr, u"BtnInvite");
        CtlBtnSetCoded(button,
                       TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"+", TEXT_PARAM_END));
        FrameEnable(button, 0);
        const uint32_t edit = FrameCreate(m_frameId, 0, GUILD_INVEDIT_CHILD_EDIT, UiCtlEditProc,
                                          nullptr, u"EditInvite");
        CtlEditSetMaxChars(edit, GuildInviteGetDef(m_type)->maxChars);
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    }

    float Height(float) override { return GUILDINVITE_BUTTON_HEIGHT; }

    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Enter does the same as the button but does not depend on its enabled state, so Invite
        // tests for an empty name itself.
        if (rec->childCode == GUILD_INVEDIT_CHILD_EDIT) {
            KeepFromBase();
            if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                OnChanged();
            else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
                Invite();
            return;
        }
        if (rec->childCode == GUILD_INVEDIT_CHILD_BUTTON && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            KeepFromBase();
            Invite();
            return;
        }
        if (rec->childCode == GUILD_INVEDIT_CHILD_CONFIRM && rec->notifyId == GUILDINVITE_NOTIFY_YES) {
            KeepFromBase();
            Send();
        }
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnChanged()
    {
        FrameEnable(Child(GUILD_INVEDIT_CHILD_BUTTON),
                    CtlEditGetTextLength(Child(GUILD_INVEDIT_CHILD_EDIT)) ? 1 : 0);
    }

    // Runs the checks before anything is sent: an empty name ends it, too little gold shows an
    // error frame, and a type with a cost and a confirmation text asks first. In the present table
    // all three types have both, so Send is reached through the confirmation.
    void Invite()
    {
        // An error or confirmation left from an earlier try goes first, since new ones are created
        // under the same child codes.
        for (uint32_t code : {GUILD_INVEDIT_CHILD_ERROR, GUILD_INVEDIT_CHILD_CONFIRM})
            if (const uint32_t old = Child(code))
                FrameDestroy(old);
        const GuildInviteDef* def = GuildInviteGetDef(m_type);
        char16_t name[GUILD_NAME_CHARS] = {};
        CtlEditGetText(Child(GUILD_INVEDIT_CHILD_EDIT), def->maxChars + 1, name);
        if (!name[0])
            return;
        if (const char16_t* shortText = GuildInviteGoldShort(m_type, ItemCliGetGold(), name)) {
            UiErrorCreateFrame(m_frameId, GUILD_INVEDIT_CHILD_ERROR, shortText, false, false);
            return;
        }
        if (!def->goldCost || !def->confirmText) {
            Send();
            return;
        }
        const char16_t* body = TextEncode(def->confirmText, TEXT_PARAM_NUMBER_1, def->goldCost,
                                          TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_END);
        GuildConfirmCreate(m_frameId, GUILD_INVEDIT_CHILD_CONFIRM, body);
    }

    void Send()
    {
        const GuildInviteDef* def = GuildInviteGetDef(m_type);
        char16_t name[GUILD_NAME_CHARS] = {};
        const uint32_t edit = Child(GUILD_INVEDIT_CHILD_EDIT);
        CtlEditGetText(edit, def->maxChars + 1, name);
        if (!name[0] || !GuildTransactionExists())
            return;
        const GuildTransactionArg operand = {name, 0};
        TransactionStart(def->transaction, &operand, name);
        if (!FrameIsValid(edit))
            return;
        CtlEditSetText(edit, u"");
        // Set directly, so the button matches the emptied edit whether or not CtlEditSetText
        // reports a change.
        FrameEnable(Child(GUILD_INVEDIT_CHILD_BUTTON), 0);
    }

    // At a width of 200 the button starts at x 168 and the edit is 164 wide, which leaves the gap
    // of 4. The clamps keep a narrow frame from giving negative values.
    void Layout(float width, float height)
    {
        FrameSetRect(Child(GUILD_INVEDIT_CHILD_BUTTON),
                     FramePoint{std::max(width - GUILDINVITE_PLUS_WIDTH, 0.0f), 0},
                     FramePoint{GUILDINVITE_PLUS_WIDTH, height});
        FrameSetRect(
            Child(GUILD_INVEDIT_CHILD_EDIT), FramePoint{0, 0},
            FramePoint{std::max(width - GUILDINVITE_PLUS_WIDTH - GUILDINVITE_GAP, 0.0f), height});
    }

    uint32_t m_type = GUILD_INVITE_GUEST;
};

// ---------------------------------------------------------------------------
// The invitations page of a player without a guild (and the guest list of a
// member)

class CGuildInvitesPage : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        FrameCreate(m_frameId, 0, GUILD_INVITES_CHILD_GUEST, GuildInviteListProc,
                    reinterpret_cast<void*>(uintptr_t(GUILD_INVITE_GUEST)), u"InviteGuest");
        if (GuildCliGetPlayerGuildId())
            return;
        const uint32_t title = FrameCreate(m_frameId, 0, GUILD_INVITES_CHILD_CREATE_TITLE,
                                           CtlTextProc, nullptr, u"TxtCreateTitle");
        FrameSetTextStyle(title, GUILDINVITE_TITLE_STYLE);
        CtlTextSetColor(title, UI_COLOR_LABEL);
        CtlTextSetCoded(title, TextEncodeId(GUILDINVITE_TEXT_CREATE_TITLE));
        const uint32_t text = FrameCreate(m_frameId, 0, GUILD_INVITES_CHILD_CREATE, CtlTextProc,
                                          nullptr, u"TxtCreate");
        CtlTextSetCoded(text, TextEncodeId(GUILDINVITE_TEXT_CREATE));
        FrameCreate(m_frameId, 0, GUILD_INVITES_CHILD_MEMBER, GuildInviteListProc,
                    reinterpret_cast<void*>(uintptr_t(GUILD_INVITE_MEMBER)), u"InviteMember");
    }

    // Title, text, member list and guest list are stacked downwards, with top carrying the height
    // used so far. The lists divide what remains: half each when there is a member list, otherwise
    // all of it goes to the guest list.
    void Layout(float width, float height)
    {
        float top = GuildStackTop(FrameGetChild(m_frameId, GUILD_INVITES_CHILD_CREATE_TITLE), 0, 0,
                                  width, 0, height);
        top = GuildStackTop(FrameGetChild(m_frameId, GUILD_INVITES_CHILD_CREATE), 0, top, width, 0,
                            height);
        const uint32_t member = FrameGetChild(m_frameId, GUILD_INVITES_CHILD_MEMBER);
        const float rest = std::max(height - top - GUILDINVITE_GAP, 0.0f);
        const float share = member ? rest / 2 : rest;
        if (member)
            top = GuildStackTop(member, 0, top + GUILDINVITE_GAP, width, share, height);
        GuildStackTop(FrameGetChild(m_frameId, GUILD_INVITES_CHILD_GUEST), 0, top + GUILDINVITE_GAP,
                      width, share, height);
    }
};

} // namespace

const GuildInviteDef* GuildInviteGetDef(uint32_t inviteType)
{
    if (inviteType >= std::size(GUILDINVITE_DEFS)) {
        LOG_AT(1, "Guild: invitation type %u has no definition", inviteType);
        return nullptr;
    }
    return &GUILDINVITE_DEFS[inviteType];
}

// valueA is taken as minutes already used up, and the clock since received adds whole minutes to
// it. With valueA 400 and 5 minutes 30 seconds since, elapsed is 405, left is 75 and the result is
// 2 hours, as (75 + 59) / 60 rounds up. At 60 left it is 1 hour, at 59 it turns to 59 minutes, and
// from 480 elapsed on it stays at 0 minutes.
GuildInviteLeft GuildInviteRemaining(const GuildCliInvitation& invite, uint32_t now)
{
    const int32_t since = ExeTimeDiff(now, invite.received);
    // A clock value before received counts as no time passed. The 64-bit sum cannot wrap for a
    // large valueA, which would otherwise make an expired invitation look fresh.
    const uint64_t elapsed = uint64_t(invite.valueA) + uint64_t(since > 0 ? since : 0) / 60000;
    const uint32_t left =
        elapsed >= GUILDINVITE_GUEST_MINUTES ? 0 : uint32_t(GUILDINVITE_GUEST_MINUTES - elapsed);
    if (left >= 60)
        return {GUILDINVITE_TEXT_HOURS, (left + 59) / 60};
    return {GUILDINVITE_TEXT_MINUTES, left};
}

// Null means that gold is no obstacle, but also that the type has no definition. Gold equal to the
// cost is enough; with 940 of the 1000 for an alliance invitation the text gets 60, the amount
// missing.
const char16_t* GuildInviteGoldShort(uint32_t inviteType, uint32_t gold, const char16_t* name)
{
    const GuildInviteDef* def = GuildInviteGetDef(inviteType);
    if (!def || gold >= def->goldCost)
        return nullptr;
    return TextEncode(def->noGoldText, TEXT_PARAM_NUMBER_1, def->goldCost - gold,
                      TEXT_PARAM_LITERAL_1, name ? name : u"", TEXT_PARAM_END);
}

// Selection only recolours the guild name, so it is handled here without the row's class. The
// deselected colour must match the one Build sets, or a row would look different after losing the
// selection.
int32_t GuildInvitationProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILDINVITE_ROW_MSG_DESELECT:
        case GUILDINVITE_ROW_MSG_SELECT:
            CtlTextSetColor(FrameGetChild(hdr->frameId, GUILD_INVROW_CHILD_GUILD),
                            hdr->msgId == GUILDINVITE_ROW_MSG_SELECT ? UI_COLOR_LABEL
                                                                     : UI_COLOR_TEXT);
            FrameInvalidate(hdr->frameId);
            return 0;
        default:
            return GuildPlacedProc<CGuildInvitation>(hdr, msg, out);
    }
}

// Payloads differ by message: an added invitation comes as a pointer to a record pointer, a
// removed one as a pointer to its index, a result as a pointer to the record itself. Null ones are
// ignored. A rank change is read from the client, not from msg, and decides whether an alliance
// list offers its buttons. The four ids handled here are the ones Build registers.
int32_t GuildInviteListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GUILD_UI_MSG_RANK:
            UiCtlInstanceOf<CGuildInviteList>(hdr)->UpdateButtons();
            return 0;
        case GUILD_UI_MSG_INVITE_ADDED: {
            const auto* invite = static_cast<const GuildCliInvitation* const*>(msg);
            if (invite && *invite)
                UiCtlInstanceOf<CGuildInviteList>(hdr)->Add(**invite);
            return 0;
        }
        case GUILD_UI_MSG_INVITE_REMOVED:
            if (msg)
                UiCtlInstanceOf<CGuildInviteList>(hdr)->Remove(*static_cast<const uint32_t*>(msg));
            return 0;
        case GUILD_UI_MSG_RESULT:
            if (msg)
                UiCtlInstanceOf<CGuildInviteList>(hdr)->OnResult(
                    *static_cast<const GuildCliResultRec*>(msg));
            return 0;
        default:
            return GuildPlacedProc<CGuildInviteList>(hdr, msg, out);
    }
}

int32_t GuildInviteEditProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GuildPlacedProc<CGuildInviteEdit>(hdr, msg, out);
}

int32_t GuildInvitesPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return GuildPlacedProc<CGuildInvitesPage>(hdr, msg, out);
}
