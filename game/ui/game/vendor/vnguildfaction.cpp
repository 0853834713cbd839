// The guild faction page: a faction's representative takes 5,000 of the
// character's points of the faction for the standing of the guild's
// alliance. The page explains the player's situation; when the player can
// contribute, the character's name must be typed exactly before the
// contribution is sent.
#include "game/ui/game/vendor/vnguild.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctapi.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/view/gmmsg.h"

#include <cstring>

namespace {

const uint32_t VNGFAC_TEXT_CONTRIBUTE = 1010;
const uint32_t VNGFAC_TEXT_PROMPT = 1009;
// Counts the terminator: a name has at most 19 characters, which is also the limit set on the edit
// box.
const unsigned VNGFAC_NAME_CHARS = 20;
// Both limits are compared with "greater than", so the high text starts at 5000 points and the
// middle one at 2500.
const uint32_t VNGFAC_HIGH = 4999;
const uint32_t VNGFAC_MID = 2499;
const uint32_t VNGFAC_NONE = GUILD_FACTION_NONE;

// Confirmation panel messages and notifications.
const uint32_t VNGFAC_CONFIRM_MSG_MATCHES = 70; // out: uint32_t
const uint32_t VNGFAC_CONFIRM_MSG_NAME = 71;    // msg: const char16_t*
const uint32_t VNGFAC_CONFIRM_NOTIFY_EDIT = 6;  // param: the match flag
const uint32_t VNGFAC_CONFIRM_NOTIFY_ENTER = 7;
// The panel keeps no copy of the name; it asks the page for it with this notification at each
// edit.
const uint32_t VNGFAC_CONFIRM_NOTIFY_NAME = 8; // param: const char16_t** to fill
// The decode key of the player's name.
const uint32_t VNGFAC_DECODE_NAME = 1;

// One row per faction, filled by position in the table below, so the order of the fields must
// match the order of the values there. otherStat only decides which stat changes refresh the page.
struct VngfacFaction
{
    uint32_t pointsStat;
    uint32_t otherStat;
    uint32_t requirement;
    uint32_t eligibleHigh, leaningOther, eligibleLow, otherAlliance, eligibleMid, notInGuild;
    uint32_t confirmHeader, confirmText;
};
// Indexed by the faction number. The first two values mirror each other: the points stat of one
// faction is the other stat of its counterpart.
const VngfacFaction VNGFAC_FACTIONS[2] = {
    {1, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};

const GrDims VNGFAC_FORM_SIZE = {420, 400};
const FrameFormControl VNGFAC_FORM[] = {
    {VN_GUILD_FACTION_TXT_DESC, 8, 4, 404, 150, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_FACTION_TXT_REQUIREMENT, 8, 158, 404, 40, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_FACTION_CONFIRM, 8, 202, 404, 150, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_FACTION_BTN_CONTRIBUTE, 220, 366, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_GUILD_FACTION_BTN_EXIT, 320, 366, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const GrDims VNGFAC_CONFIRM_SIZE = {404, 150};
const FrameFormControl VNGFAC_CONFIRM_FORM[] = {
    {VN_FACTION_CONFIRM_TXT_HEADER, 8, 6, 388, 24, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_FACTION_CONFIRM_TXT_TEXT, 8, 32, 388, 70, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_FACTION_CONFIRM_EDIT, 8, 110, 240, 26, VENDOR_FORM_TL, 0, 0},
};

// Exact comparison, case included. The views end at the terminator, and anything past 20
// characters is ignored on both sides.
bool VngfacNameMatches(const char16_t* typed, const char16_t* name)
{
    return std::u16string_view(typed).substr(0, VNGFAC_NAME_CHARS) ==
           std::u16string_view(name).substr(0, VNGFAC_NAME_CHARS);
}

// The page owns the name and the request state, and the confirmation panel owns the edit box and
// the match. The decoded name goes down to the panel by message; edits and Enter come back as
// notifications. Visibility is worked out anew from the character and guild clients at each
// refresh, so no eligibility is stored here.
class CVnGuildFaction : public CVendorPage
{
  public:
    // Stays at "none" when the offer's faction is unknown; Valid() then keeps the handlers away
    // from the faction table and from children that were not created.
    uint32_t m_faction = VNGFAC_NONE;
    // Empty until the decoded name arrives, and with an empty name the panel reports no match.
    char16_t m_name[VNGFAC_NAME_CHARS] = {};
    // The page's copy of the panel's match flag, taken from the edit notification or asked for
    // after a new name.
    bool m_matches = false;
    // Set once a contribution is sent and cleared by its answer; while it is set, the panel and
    // the button are disabled.
    bool m_issued = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Valid() const { return m_faction < 2; }
    // Needs Valid(): the "none" value would index past the two rows.
    const VngfacFaction& Desc() const { return VNGFAC_FACTIONS[m_faction]; }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION,
                   "service.service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION");
        // Made before the faction is checked, so that a page with an unknown faction can still be
        // closed.
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, VN_GUILD_FACTION_BTN_EXIT, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnExit");
        if (offer.faction.faction >= 2) {
            // A faction the page does not know offers nothing but Exit.
            LOG_AT(2, "Guild faction: faction %u is not one of the two; only Exit is shown",
                   offer.faction.faction);
            FrameDefineForm(m_frameId, u"VnGuildFaction", VNGFAC_FORM_SIZE,
                            sizeof(VNGFAC_FORM) / sizeof(VNGFAC_FORM[0]), VNGFAC_FORM);
            return;
        }
        // Must be set before the first use of Desc(), which indexes the table with it.
        m_faction = offer.faction.faction;
        FrameCreate(m_frameId, 0, VN_GUILD_FACTION_TXT_REQUIREMENT, CtlTextProc, nullptr,
                    u"TxtRequirement");
        CtlTextSetCoded(Child(VN_GUILD_FACTION_TXT_REQUIREMENT),
                        TextEncode(Desc().requirement, TEXT_PARAM_NUMBER_1, VN_GUILD_FACTION_POINTS,
                                   TEXT_PARAM_NUMBER_2, VN_GUILD_FACTION_POINTS, TEXT_PARAM_END));
        FrameCreate(m_frameId, 0, VN_GUILD_FACTION_TXT_DESC, CtlTextMlProc, nullptr, u"TxtDesc");
        // The faction travels as the value of the creation pointer itself; the panel's OnCreate
        // turns it back into a number.
        FrameCreate(m_frameId, 0, VN_GUILD_FACTION_CONFIRM, VnFactionConfirmProc,
                    reinterpret_cast<void*>(uintptr_t(m_faction)), u"Confirm");
        FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, VN_GUILD_FACTION_BTN_CONTRIBUTE,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(VNGFAC_TEXT_CONTRIBUTE)),
                    u"BtnContribute");
        FrameDefineForm(m_frameId, u"VnGuildFaction", VNGFAC_FORM_SIZE,
                        sizeof(VNGFAC_FORM) / sizeof(VNGFAC_FORM[0]), VNGFAC_FORM);
        RefreshAll();
        // Asked for last, because the handler of the decoded text writes to the description, the
        // panel and the button.
        if (const char16_t* coded = CharCliPlayerGetName(MissionCliGetPlayerId()))
            FrTextDecodeCoded(m_frameId, coded, VNGFAC_DECODE_NAME);
        const uint32_t heard[] = {GM_MSG_STAT_CHANGED, VENDOR_UI_MSG_ERROR, VENDOR_UI_MSG_DONE, GUILD_UI_MSG_OWN_GUILD, GUILD_UI_MSG_OWN_GUILD_CLEARED, GUILD_UI_MSG_FACTION};
        for (uint32_t id : heard)
            FrameRegisterMessage(m_frameId, id);
    }

    // The player's name, decoded: the name to type.
    void OnTextDecoded(void* msg) override
    {
        const auto* rec = static_cast<const FrameTextDecodedRec*>(msg);
        if (rec->key != VNGFAC_DECODE_NAME)
            return;
        KeepFromBase();
        if (Valid())
            SetName(rec->text);
    }

    void SetName(const char16_t* text)
    {
        const char16_t* name = text ? text : u"";
        // Leading blanks are skipped here, as the typed text must equal the stored name character
        // for character.
        while (*name == u' ' || *name == u'\t')
            ++name;
        ChatTrimName(m_name, name, VNGFAC_NAME_CHARS);
        // m_name is filled by now; both the description and the message to the panel below read
        // it.
        Refresh();
        const uint32_t panel = Child(VN_GUILD_FACTION_CONFIRM);
        FrameSendMessage(panel, VNGFAC_CONFIRM_MSG_NAME, m_name, nullptr);
        // On a new name the panel compares again but sends no notification, so the page has to ask
        // for the result. This matters when something was typed before the name arrived.
        const uint32_t matches = FrameAsk<uint32_t>(panel, VNGFAC_CONFIRM_MSG_MATCHES);
        m_matches = matches != 0;
        UpdateButton();
    }

    // A snapshot of the clients' present values. It reads the points through Desc(), so it needs a
    // valid faction. Without a guild the alliance faction stays "none", which matches neither
    // faction.
    VnGuildFactionState State() const
    {
        VnGuildFactionState s = {};
        s.faction = m_faction;
        s.leaning = CharCliGetFactionLeaning();
        s.inGuild = GuildCliGetPlayerGuildId() != 0;
        uint32_t alliancePoints = 0;
        s.allianceFaction = VNGFAC_NONE;
        if (s.inGuild)
            GuildCliGetPlayerInfo(&s.allianceFaction, &alliancePoints);
        s.points = CharCliGetStat(Desc().pointsStat);
        return s;
    }
    // Eligibility leaves the points out, so they are checked here. An eligible player with 4999
    // points sees the requirement line but neither the panel nor the button; with 5000 all three
    // show.
    bool CanContribute() const
    {
        const VnGuildFactionState s = State();
        return VnGuildFactionEligible(s) && s.points >= VN_GUILD_FACTION_POINTS;
    }

    void Refresh()
    {
        const VnGuildFactionState s = State();
        uint32_t faction = VNGFAC_NONE;
        uint32_t alliancePoints = 0;
        // Asked again, as State() drops the alliance's points, which the description shows. They
        // stay 0 without a guild.
        if (s.inGuild)
            GuildCliGetPlayerInfo(&faction, &alliancePoints);
        const uint32_t headId = GuildCliGetAllianceHeadId();
        // There may be no head guild or no name for it yet; the text then gets an empty string.
        const char16_t* head = headId ? GuildCliGetName(headId) : nullptr;
        CtlTextMlSetCoded(Child(VN_GUILD_FACTION_TXT_DESC),
                          TextEncode(VnGuildFactionDescription(s), TEXT_PARAM_NUMBER_1,
                                     alliancePoints, TEXT_PARAM_NUMBER_2, s.points,
                                     TEXT_PARAM_NUMBER_3, VN_GUILD_FACTION_POINTS,
                                     TEXT_PARAM_LITERAL_1, m_name, TEXT_PARAM_LITERAL_2,
                                     head ? head : u"", TEXT_PARAM_END));
    }

    void UpdatePanel()
    {
        const uint32_t panel = Child(VN_GUILD_FACTION_CONFIRM);
        // Shown by the player's situation, enabled by the request: while an answer is awaited the
        // panel stays visible but takes no typing.
        FrameShow(panel, CanContribute() ? 1 : 0);
        FrameEnable(panel, m_issued ? 0 : 1);
    }
    void UpdateButton()
    {
        const uint32_t button = Child(VN_GUILD_FACTION_BTN_CONTRIBUTE);
        const bool can = CanContribute();
        FrameShow(button, can ? 1 : 0);
        // Needs the points, the typed name and no request out. Each change of one of these has to
        // be followed by UpdateButton.
        FrameEnable(button, can && m_matches && !m_issued ? 1 : 0);
    }
    void RefreshAll()
    {
        // Depends on eligibility alone, so a player short of points can still read what is
        // required.
        FrameShow(Child(VN_GUILD_FACTION_TXT_REQUIREMENT), VnGuildFactionEligible(State()) ? 1 : 0);
        Refresh();
        UpdatePanel();
        UpdateButton();
    }

    void Contribute()
    {
        // The checks are repeated because Enter in the edit box leads here too, without passing
        // the button's enabled state.
        if (!Valid() || m_issued || !m_matches || !CanContribute())
            return;
        // A nonzero result leaves m_issued clear, so the controls stay usable and the player can
        // try again.
        if (CharCliGuildAdjustFaction(0, m_faction, VN_GUILD_FACTION_POINTS) != 0)
            return;
        m_issued = true;
        UpdatePanel();
        UpdateButton();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_GUILD_FACTION_CONFIRM:
                // The panel sends three things: the new match flag, Enter on a matching name, and
                // a request for the name. For the last, param is the address of the panel's
                // pointer, which is set to m_name.
                if (rec.notifyId == VNGFAC_CONFIRM_NOTIFY_EDIT) {
                    m_matches = rec.param != 0;
                    UpdateButton();
                } else if (rec.notifyId == VNGFAC_CONFIRM_NOTIFY_ENTER) {
                    Contribute();
                } else if (rec.notifyId == VNGFAC_CONFIRM_NOTIFY_NAME && rec.param) {
                    *reinterpret_cast<const char16_t**>(rec.param) = m_name;
                }
                return;
            case VN_GUILD_FACTION_BTN_CONTRIBUTE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Contribute();
                return;
            case VN_GUILD_FACTION_BTN_EXIT:
                CloseOnClick(rec);
                return;
            default:
                return;
        }
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        // Answers for other transactions, or ones that come with no request out, are ignored;
        // otherwise they would enable the controls too early.
        if (!Valid() || !m_issued ||
            VnGuildAnswerKind(msgId, msg) != CHAR_TRANSACTION_GUILD_ADJUST_FACTION)
            return;
        // Cleared before the two updates, since both read it. A success shows nothing here; the
        // texts follow from the stat and guild messages.
        m_issued = false;
        UpdatePanel();
        UpdateButton();
        if (msgId == VENDOR_UI_MSG_ERROR) {
            const auto* e = static_cast<const VendorErrorUi*>(msg);
            VendorShowError(m_frameId, VN_GUILD_FACTION_ERROR, e->kind, e->code);
        }
    }

    void OnUiMessage(uint32_t msgId, const void* msg)
    {
        if (!Valid())
            return;
        switch (msgId) {
            case GM_MSG_STAT_CHANGED: {
                // The character client passes a pointer to the stat's index.
                const uint32_t stat = msg ? *static_cast<const uint32_t*>(msg) : ~0u;
                if (stat == Desc().pointsStat || stat == Desc().otherStat)
                    RefreshAll();
                return;
            }
            default:
                // The guild messages can change membership, alliance or standing, so everything is
                // worked out again.
                RefreshAll();
                return;
        }
    }
};

// The confirmation panel: the header, the text naming the player and the
// alliance's head guild, and the edit box the name is typed into.
class CVnFactionConfirm : public UiCtlInstance
{
  public:
    uint32_t m_faction = 0;
    // 1 or 0, kept by Check and read by the page through the match message.
    uint32_t m_matches = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnCreate(void* msg) override
    {
        // msg points to the creation parameter, whose value is the faction; without one, faction 0
        // is taken.
        m_faction = msg ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(msg))) : 0;
        ASSERT_MSG(m_faction < 2, "faction");
        FrameCreate(m_frameId, 0, VN_FACTION_CONFIRM_TXT_HEADER, CtlTextMlProc, nullptr, nullptr);
        CtlTextMlSetCoded(Child(VN_FACTION_CONFIRM_TXT_HEADER),
                          TextEncodeId(VNGFAC_FACTIONS[m_faction].confirmHeader));
        FrameCreate(m_frameId, 0, VN_FACTION_CONFIRM_TXT_TEXT, CtlTextMlProc, nullptr, nullptr);
        const uint32_t edit = FrameCreate(m_frameId, CTL_STYLE_FOCUSABLE, VN_FACTION_CONFIRM_EDIT,
                                          UiCtlEditProc, nullptr, u"EditName");
        // One fewer than the buffer in Check, which leaves room for the terminator.
        CtlEditSetMaxChars(edit, VNGFAC_NAME_CHARS - 1);
        CtlEditSetHint(edit, TextEncodeId(VNGFAC_TEXT_PROMPT));
        // Gives the text a first content before the name is known. It comes after the edit box is
        // made because Check reads that box.
        SetName(u"");
        FrameDefineForm(m_frameId, u"VnFactionConfirm", VNGFAC_CONFIRM_SIZE,
                        sizeof(VNGFAC_CONFIRM_FORM) / sizeof(VNGFAC_CONFIRM_FORM[0]),
                        VNGFAC_CONFIRM_FORM);
    }

    // The edit goes with the panel.
    void OnEnable(void* msg) override
    {
        // The enable flag is the value of msg itself, not something it points to.
        FrameEnable(Child(VN_FACTION_CONFIRM_EDIT), uint32_t(reinterpret_cast<uintptr_t>(msg)));
    }

    void SetName(const char16_t* name)
    {
        const uint32_t head = GuildCliGetAllianceHeadId();
        const char16_t* headName = head ? GuildCliGetName(head) : nullptr;
        CtlTextMlSetCoded(Child(VN_FACTION_CONFIRM_TXT_TEXT),
                          TextEncode(VNGFAC_FACTIONS[m_faction].confirmText, TEXT_PARAM_LITERAL_1,
                                     name, TEXT_PARAM_LITERAL_2, headName ? headName : u"",
                                     TEXT_PARAM_END));
        // A new name can turn what is already typed into a match or out of one.
        Check(name);
    }

    void Check(const char16_t* name)
    {
        char16_t typed[VNGFAC_NAME_CHARS] = {};
        CtlEditGetText(Child(VN_FACTION_CONFIRM_EDIT), VNGFAC_NAME_CHARS, typed);
        // An empty name is no match; otherwise an empty edit box would equal a name that has not
        // arrived yet.
        m_matches = *name && VngfacNameMatches(typed, name) ? 1 : 0;
        // The edit box carries the flag as its user data as well, so it must be set at each check.
        FrameSetUserData(Child(VN_FACTION_CONFIRM_EDIT), m_matches);
    }

    // The panel's own notifications end here.
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.notifyId < FRAME_NOTIFY_EX)
            return;
        KeepFromBase();
        if (rec.childCode != VN_FACTION_CONFIRM_EDIT)
            return;
        if (rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            const char16_t* name = nullptr;
            // The page writes through this address while the notification runs; it points to a
            // local and is of no use after that.
            FrameNotifyParent(m_frameId, VNGFAC_CONFIRM_NOTIFY_NAME, uintptr_t(&name), 0);
            Check(name ? name : u"");
            // Sent after Check, so the page gets the flag for the text as it now stands.
            FrameNotifyParent(m_frameId, VNGFAC_CONFIRM_NOTIFY_EDIT, m_matches, 0);
        } else if (rec.notifyId == CTL_EDIT_NOTIFY_ENTER && m_matches) {
            FrameNotifyParent(m_frameId, VNGFAC_CONFIRM_NOTIFY_ENTER, 0, 0);
        }
    }
};

} // namespace

// The first obstacle decides: leaning to the other faction, then no guild, then an alliance of
// another faction. A player who leans the other way and has no guild is told about the leaning.
// Only then do the points choose: 5000 gives the high text, 4999 and 2500 the middle one, 2499 the
// low one.
uint32_t VnGuildFactionDescription(const VnGuildFactionState& state)
{
    ASSERT_MSG(state.faction < 2, "No valid case for switch variable 'faction'");
    const VngfacFaction& f = VNGFAC_FACTIONS[state.faction];
    if (state.leaning != VNGFAC_NONE && state.leaning != state.faction)
        return f.leaningOther;
    if (!state.inGuild)
        return f.notInGuild;
    if (state.allianceFaction != state.faction)
        return f.otherAlliance;
    return state.points > VNGFAC_HIGH  ? f.eligibleHigh
           : state.points > VNGFAC_MID ? f.eligibleMid
                                       : f.eligibleLow;
}

// True in just the cases where VnGuildFactionDescription gets as far as choosing by points; a
// change to the conditions of one belongs in the other too.
bool VnGuildFactionEligible(const VnGuildFactionState& state)
{
    return state.inGuild && (state.leaning == VNGFAC_NONE || state.leaning == state.faction) &&
           state.allianceFaction == state.faction;
}

int32_t VnGuildFactionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_MSG_STAT_CHANGED:
        case GUILD_UI_MSG_OWN_GUILD:
        case GUILD_UI_MSG_OWN_GUILD_CLEARED:
        case GUILD_UI_MSG_FACTION:
            // These messages are dropped when no page object is bound to the frame.
            if (UiCtlBoundOrNull(hdr))
                UiCtlInstanceOf<CVnGuildFaction>(hdr)->OnUiMessage(hdr->msgId, msg);
            return 0;
        default:
            return VendorPageProc<CVnGuildFaction>(hdr, msg, out);
    }
}

int32_t VnFactionConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VNGFAC_CONFIRM_MSG_MATCHES:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnFactionConfirm>(hdr)->m_matches);
            return 0;
        case VNGFAC_CONFIRM_MSG_NAME:
            UiCtlInstanceOf<CVnFactionConfirm>(hdr)->SetName(
                msg ? static_cast<const char16_t*>(msg) : u"");
            return 0;
        default:
            return UiCtlBoundProc<CVnFactionConfirm>(hdr, msg, out);
    }
}
