// The guild tabard page: a guild member designs the guild's cape on a doll
// of the character with the colour, emblem and pattern editors and buys it;
// without a guild the page only explains. It switches between the two when
// the player joins or leaves a guild.
#include "game/ui/game/vendor/vnguild.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/appearance/gmagentdoll.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnguildtabardedit.h"
#include "game/ui/uierror.h"
#include "game/ui/uitext.h"

namespace {

// Runs a page with two sets of children, one for designing a cape and one with just a help text
// and a button. m_mode tells which set exists, and OnUiMessage tears one down and builds the other
// when guild membership changes. In the designer, the three editors write their parts into
// m_design, which then goes to the doll and is compared with the guild's present cape to enable
// the accept button. Accept sends the design with the price, and m_issued blocks further requests
// until OnAnswer closes the page or shows the error.
const uint32_t VNTABARD_TEXT_HELP = 1027;
const uint32_t VNTABARD_TEXT_HELP_EMPTY = 1037;
// The zoom button's faces: zoom in on the cape, back to the whole body.
const char16_t* const VNTABARD_ZOOM_IN = u"+";
const char16_t* const VNTABARD_ZOOM_OUT = u"\u2212";
const uint32_t VNTABARD_DOLL_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNTABARD_GOLD_STYLES = GOLD_DISPLAY_STYLE_NO_DRAG | GOLD_DISPLAY_STYLE_CHARACTER;

const GrDims VNTABARD_FORM_SIZE = {590, 440};
const FrameFormControl VNTABARD_FULL_FORM[] = {
    {VN_GUILD_TABARD_TXT_HELP, 8, 4, 574, 36, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_TABARD_DOLL, 8, 44, 200, 330, VENDOR_FORM_TL | FRAME_FORM_BOTTOM, 0, 0},
    {VN_GUILD_TABARD_BTN_ZOOM, 8, 380, 92, 24, VENDOR_FORM_BL, 0, 0},
    {VN_GUILD_TABARD_COLOR, 220, 44, 190, 200, VENDOR_FORM_TL, 0, 0},
    {VN_GUILD_TABARD_PATTERN, 418, 44, 164, 28, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_TABARD_EMBLEM, 220, 250, 362, 148, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_TABARD_GOLD, 8, 412, 160, 20, VENDOR_FORM_BL, 0, 0},
    {VN_GUILD_TABARD_BTN_RANDOM, 290, 408, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_GUILD_TABARD_BTN_ACCEPT, 390, 408, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_GUILD_TABARD_BTN_CANCEL, 490, 408, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const FrameFormControl VNTABARD_EMPTY_FORM[] = {
    {VN_GUILD_TABARD_TXT_HELP, 8, 4, 574, 60, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_TABARD_BTN_CANCEL, 490, 408, 92, 24, VENDOR_FORM_BR, 0, 0},
};
// The messages the designer listens to.
const uint32_t VNTABARD_DESIGNER_MSGS[] = {VENDOR_UI_MSG_ERROR, VENDOR_UI_MSG_DONE,
                                           ITEM_UI_MSG_GOLD, GUILD_UI_MSG_RANK,
                                           GUILD_UI_MSG_OWN_GUILD_CLEARED};

// Randomise walks this table, so an editor missing here would keep its old choice.
const uint32_t VNTABARD_EDITORS[] = {VN_GUILD_TABARD_COLOR, VN_GUILD_TABARD_EMBLEM,
                                     VN_GUILD_TABARD_PATTERN};

// The page object behind both modes. Code that touches a designer control must be reached in
// designer mode alone, because those frames do not exist otherwise.
class CVnGuildTabard : public CVendorPage
{
  public:
    // Taken from the offer; the same number is displayed, compared with the player's gold and sent
    // with the request.
    uint32_t m_price = 0;
    // True from a successfully sent request until its answer, or until the guild is lost.
    bool m_issued = false;
    uint32_t m_mode = VN_GUILD_MODE_NONE;
    // The design as last written by the editors, or copied from the guild's cape when the designer
    // opens.
    GuildCliCape m_design;
    // True while the doll shows the whole body, that is, while zooming in is what the button
    // offers.
    bool m_zoom = true;
    uint32_t m_view = VN_GUILD_TABARD_VIEW_BODY;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_GUILD_TABARD,
                   "tabDesc->service == CHAR_TRANSACTION_GUILD_TABARD");
        m_price = offer.value;
        if (GuildCliGetPlayerGuildId())
            BuildDesigner();
        else
            BuildEmpty();
    }

    uint32_t Text(uint32_t code, uint32_t text, const char16_t* name)
    {
        const uint32_t frame = FrameCreate(m_frameId, 0, code, CtlTextProc, nullptr, name);
        CtlTextSetCoded(frame, TextEncodeId(text));
        return frame;
    }
    uint32_t Button(uint32_t code, uint32_t text, const char16_t* name)
    {
        return FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, code, UiCtlBtnProc,
                           const_cast<char16_t*>(TextEncodeId(text)), name);
    }

    // Asks for the first child again after each destruction instead of stepping to a sibling, so
    // it never uses a frame that is already gone.
    void DestroyChildren()
    {
        while (const uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0))
            FrameDestroy(child);
    }

    // Registers for the joining message alone, as there is nothing here that gold, rank or an
    // answer could change.
    void BuildEmpty()
    {
        m_mode = VN_GUILD_MODE_NO_GUILD;
        Text(VN_GUILD_TABARD_TXT_HELP, VNTABARD_TEXT_HELP_EMPTY, u"TxtHelp");
        Button(VN_GUILD_TABARD_BTN_CANCEL, VENDOR_TEXT_DONE, u"BtnCancel");
        FrameDefineForm(m_frameId, u"VnGuildTabard-Empty", VNTABARD_FORM_SIZE,
                        sizeof(VNTABARD_EMPTY_FORM) / sizeof(VNTABARD_EMPTY_FORM[0]),
                        VNTABARD_EMPTY_FORM);
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_OWN_GUILD);
    }

    // Creates the controls, then loads the starting design, then registers for messages, so the
    // handlers find their frames in place. It expects the frame to have no children left from the
    // other mode.
    void BuildDesigner()
    {
        m_mode = VN_GUILD_MODE_DESIGNER;
        m_issued = false;
        // May be null when the guild has no cape yet. The editors are then created with a null
        // start value and a random design is made below.
        const GuildCliCape* cape = GuildCliGetCape(GuildCliGetPlayerGuildId());
        Text(VN_GUILD_TABARD_TXT_HELP, VNTABARD_TEXT_HELP, u"TxtHelp");
        const uint32_t doll = FrameCreate(m_frameId, VNTABARD_DOLL_STYLES, VN_GUILD_TABARD_DOLL,
                                          AgentDollProc, nullptr, u"Doll");
        GmDollSetPin(FrameGetChild(doll, AGENT_DOLL_CHILD_RENDERER), "tabard preview");
        FrameSetDepth(doll, -1);
        void* start = const_cast<GuildCliCape*>(cape);
        FrameCreate(m_frameId, 0, VN_GUILD_TABARD_COLOR, VnGuildTabardColorProc, start,
                    u"ColorPicker");
        FrameCreate(m_frameId, 0, VN_GUILD_TABARD_EMBLEM, VnGuildTabardEmblemProc, start,
                    u"EmblemPicker");
        FrameCreate(m_frameId, 0, VN_GUILD_TABARD_PATTERN, VnGuildTabardPatternProc, start,
                    u"PatternPicker");
        const uint32_t zoom =
            FrameCreate(m_frameId, UI_CTL_BTN_STYLE_BACKGROUND, VN_GUILD_TABARD_BTN_ZOOM,
                        UiCtlBtnProc, nullptr, u"BtnZoom");
        CtlBtnSetText(zoom, VNTABARD_ZOOM_IN);
        Button(VN_GUILD_TABARD_BTN_ACCEPT, UI_TEXT_ACCEPT, u"BtnAccept");
        Button(VN_GUILD_TABARD_BTN_RANDOM, UI_TEXT_RANDOM, u"BtnRandom");
        Button(VN_GUILD_TABARD_BTN_CANCEL, VENDOR_TEXT_DONE, u"BtnCancel");
        const uint32_t gold = FrameCreate(m_frameId, VNTABARD_GOLD_STYLES, VN_GUILD_TABARD_GOLD,
                                          GoldDisplayProc, nullptr, u"Gold");
        FrameSendMessage(gold, GOLD_DISPLAY_MSG_SET_AMOUNT,
                         reinterpret_cast<void*>(uintptr_t(m_price)), nullptr);
        DressDoll(doll);
        m_zoom = true;
        SetView(VN_GUILD_TABARD_VIEW_BODY);
        // An existing cape is copied, so edits change m_design and not the guild's data. Without
        // one, Randomise fills m_design from the editors.
        if (cape) {
            m_design = *cape;
            ShowDesign();
        } else {
            Randomise();
        }
        // Right after loading the guild's own cape the design equals it, so the accept button
        // starts out disabled.
        UpdateAccept();
        FrameDefineForm(m_frameId, u"VnGuildTabard-Full", VNTABARD_FORM_SIZE,
                        sizeof(VNTABARD_FULL_FORM) / sizeof(VNTABARD_FULL_FORM[0]),
                        VNTABARD_FULL_FORM);
        for (uint32_t id : VNTABARD_DESIGNER_MSGS)
            FrameRegisterMessage(m_frameId, id);
    }

    // The doll shows the controlled character in its equipment.
    static void DressDoll(uint32_t doll) { AgentDollSetAgent(doll, CharCliAgentGetControlled()); }

    // Remembers the view as well as requesting it, so that it can be reported without asking the
    // doll.
    void SetView(uint32_t view)
    {
        m_view = view;
        AgentDollView request{view, 0};
        FrameSendMessage(Child(VN_GUILD_TABARD_DOLL), AGENT_DOLL_MSG_VIEW, &request, nullptr);
    }

    void ShowDesign()
    {
        GmDollOverride cape{m_design};
        FrameSendMessage(Child(VN_GUILD_TABARD_DOLL), AGENT_DOLL_MSG_SET_CAPE, &cape, nullptr);
    }

    // Works in two passes: first every editor picks a random value, then every editor writes its
    // part into m_design. The doll is refreshed once, with the finished design.
    void Randomise()
    {
        for (uint32_t code : VNTABARD_EDITORS)
            FrameSendMessage(Child(code), VN_TABARD_MSG_RANDOM, nullptr, nullptr);
        for (uint32_t code : VNTABARD_EDITORS)
            FrameSendMessage(Child(code), VN_TABARD_MSG_WRITE, &m_design, nullptr);
        ShowDesign();
        UpdateAccept();
    }

    // Enables the button when no request is open, the player has a guild, enough gold and at least
    // the required rank, and the design differs from the present cape. Gold equal to the price is
    // enough; with no present cape any design counts as different. The empty page has no such
    // button, hence the mode test.
    void UpdateAccept()
    {
        if (m_mode != VN_GUILD_MODE_DESIGNER)
            return;
        const uint32_t guild = GuildCliGetPlayerGuildId();
        const GuildCliCape* cape = guild ? GuildCliGetCape(guild) : nullptr;
        const bool enable = !m_issued && guild && ItemCliGetGold() >= m_price &&
                            GuildCliGetPlayerRank() >= VN_GUILD_TABARD_RANK &&
                            (!cape || !VnTabardEqual(*cape, m_design));
        FrameEnable(Child(VN_GUILD_TABARD_BTN_ACCEPT), enable ? 1 : 0);
    }

    // Relies on the button's enabled state for the conditions on guild, gold, rank and design, so
    // UpdateAccept must run whenever one of them changes.
    void Accept()
    {
        if (!FrameIsEnabled(Child(VN_GUILD_TABARD_BTN_ACCEPT)) || m_issued)
            return;
        if (CharCliGuildSetTabard(m_price, VnTabardWords(m_design)) != 0)
            return;
        // Set only after the request returned 0; on failure the state is unchanged and the player
        // can press the button again.
        m_issued = true;
        UpdateAccept();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_GUILD_TABARD_COLOR:
            case VN_GUILD_TABARD_EMBLEM:
            case VN_GUILD_TABARD_PATTERN:
                if (rec.notifyId == VN_TABARD_NOTIFY_CHANGED && m_mode == VN_GUILD_MODE_DESIGNER) {
                    // Only the editor that changed writes its part, the rest of m_design stays as
                    // it was.
                    FrameSendMessage(rec.childId, VN_TABARD_MSG_WRITE, &m_design, nullptr);
                    ShowDesign();
                    UpdateAccept();
                }
                return;
            default:
                break;
        }
        // What remains are buttons, and for these a click is the only notification that matters.
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        switch (rec.childCode) {
            case VN_GUILD_TABARD_BTN_ZOOM: {
                const bool was = m_zoom;
                m_zoom = !m_zoom;
                // Uses the state before the toggle: a first click finds m_zoom true, requests the
                // cape view, and leaves m_zoom false with the button showing the zoom-out face.
                SetView(was ? VN_GUILD_TABARD_VIEW_CAPE : VN_GUILD_TABARD_VIEW_BODY);
                CtlBtnSetText(rec.childId, m_zoom ? VNTABARD_ZOOM_IN : VNTABARD_ZOOM_OUT);
                return;
            }
            case VN_GUILD_TABARD_BTN_RANDOM:
                Randomise();
                return;
            case VN_GUILD_TABARD_BTN_ACCEPT:
                Accept();
                return;
            case VN_GUILD_TABARD_BTN_CANCEL:
                FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
                return;
            default:
                return;
        }
    }

    // Ignores answers that no open request is waiting for, or that belong to another kind of
    // transaction. Success closes the page; otherwise the message is read as an error record.
    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        if (!m_issued || VnGuildAnswerKind(msgId, msg) != CHAR_TRANSACTION_GUILD_TABARD)
            return;
        // Cleared before UpdateAccept below, which would keep the button disabled while a request
        // counts as open.
        m_issued = false;
        if (msgId == VENDOR_UI_MSG_DONE) {
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        }
        const auto* e = static_cast<const VendorErrorUi*>(msg);
        UpdateAccept();
        VendorShowError(m_frameId, VN_GUILD_TABARD_ERROR, e->kind, e->code);
    }

    void OnUiMessage(uint32_t msgId)
    {
        switch (msgId) {
            case GUILD_UI_MSG_OWN_GUILD:
                // A repeated message in designer mode must not rebuild the page and lose the
                // design, and without a guild id there is nothing to design for.
                if (m_mode != VN_GUILD_MODE_NO_GUILD || !GuildCliGetPlayerGuildId())
                    return;
                // The designer does not listen to this message, so it is given up here; BuildEmpty
                // registers it again if the guild is lost later.
                FrameUnregisterMessage(m_frameId, GUILD_UI_MSG_OWN_GUILD);
                DestroyChildren();
                BuildDesigner();
                FrameUpdateRect(m_frameId);
                return;
            case GUILD_UI_MSG_OWN_GUILD_CLEARED:
                if (m_mode != VN_GUILD_MODE_DESIGNER)
                    return;
                // Undoes the registrations of BuildDesigner from the same table, so an id added
                // there is covered on both sides.
                for (uint32_t id : VNTABARD_DESIGNER_MSGS)
                    FrameUnregisterMessage(m_frameId, id);
                DestroyChildren();
                // An answer that still arrives for the old request is then ignored by OnAnswer,
                // and no longer reaches controls that were destroyed.
                m_issued = false;
                BuildEmpty();
                FrameUpdateRect(m_frameId);
                return;
            default:
                // Gold and rank changes end up here; both are conditions of the accept button.
                UpdateAccept();
                return;
        }
    }
};

} // namespace

// Answers queries about mode, design and view from the object's fields, and passes gold, rank and
// guild messages to OnUiMessage if an instance is bound to the frame.
int32_t VnGuildTabardProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_GUILD_MSG_GET_MODE:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnGuildTabard>(hdr)->m_mode);
            return 0;
        case VN_GUILD_TABARD_MSG_GET_DESIGN:
            FrameAnswerValue<GuildCliCape>(out, UiCtlInstanceOf<CVnGuildTabard>(hdr)->m_design);
            return 0;
        case VN_GUILD_TABARD_MSG_GET_VIEW:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnGuildTabard>(hdr)->m_view);
            return 0;
        case ITEM_UI_MSG_GOLD:
        case GUILD_UI_MSG_RANK:
        case GUILD_UI_MSG_OWN_GUILD:
        case GUILD_UI_MSG_OWN_GUILD_CLEARED:
            if (UiCtlBoundOrNull(hdr))
                UiCtlInstanceOf<CVnGuildTabard>(hdr)->OnUiMessage(hdr->msgId);
            return 0;
        default:
            return VendorPageProc<CVnGuildTabard>(hdr, msg, out);
    }
}
