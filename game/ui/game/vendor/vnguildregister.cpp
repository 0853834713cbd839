// The guild registration page: a player without a guild types a guild name
// and tag and pays the registration fee; a player in a guild is only told
// so. The page switches to the form when the player's guild is gone and
// closes the vendor window once the player has a guild.
#include "game/ui/game/vendor/vnguild.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/uicolor.h"
#include "game/ui/uierror.h"
#include "game/ui/uitext.h"

#include <cstring>

namespace {

const uint32_t VNGREG_TEXT_IN_GUILD = 1032;
const uint32_t VNGREG_TEXT_NAME = 1025;
const uint32_t VNGREG_TEXT_TAG = 1026;
// The error code whose text has a place for the guild name that was sent.
const uint32_t VNGREG_ERROR_NAME = 14;
const uint32_t VNGREG_GOLD_STYLES = GOLD_DISPLAY_STYLE_NO_DRAG | GOLD_DISPLAY_STYLE_CHARACTER;
const uint32_t VNGREG_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;

const GrDims VNGREG_FORM_SIZE = {680, 520};
const FrameFormControl VNGREG_FORM[] = {
    {VN_GUILD_REGISTER_FORM, 8, 4, 664, 470,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 0, 0},
    {VN_GUILD_REGISTER_GOLD, 8, 490, 160, 20, VENDOR_FORM_BL, 0, 0},
    {VN_GUILD_REGISTER_BTN_REGISTER, 480, 486, 92, 24, VENDOR_FORM_BR, 0, 0},
    {VN_GUILD_REGISTER_BTN_EXIT, 580, 486, 92, 24, VENDOR_FORM_BR, 0, 0},
};
// Uses the same page size and the same place for Exit as the form's layout, so the button does not
// move when the page switches.
const FrameFormControl VNGREG_IN_GUILD_FORM[] = {
    {VN_GUILD_REGISTER_TXT_IN_GUILD, 8, 4, 664, 60, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_REGISTER_BTN_EXIT, 580, 486, 92, 24, VENDOR_FORM_BR, 0, 0},
};
const GrDims VNGREG_NAME_FORM_SIZE = {640, 440};
// Two equal blocks, each a label above its entry. The first ends at 22 + 196 = 218, the second
// starts at 222 and ends at 244 + 196 = 440, the full height.
const FrameFormControl VNGREG_NAME_FORM[] = {
    {VN_GUILD_NAME_FORM_TXT_NAME, 0, 0, 640, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_NAME_FORM_NAME, 0, 22, 640, 196, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_NAME_FORM_TXT_TAG, 0, 222, 640, 20, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_GUILD_NAME_FORM_TAG, 0, 244, 640, 196, VENDOR_FORM_TL | FRAME_FORM_RIGHT, 0, 0},
};

// Color 0 means the control keeps its own color.
uint32_t VngregText(uint32_t parent, uint32_t code, const char16_t* coded, const char16_t* name,
                    uint32_t color = 0)
{
    const uint32_t frame = FrameCreate(parent, 0, code, CtlTextProc, nullptr, name);
    CtlTextSetCoded(frame, coded);
    if (color)
        CtlTextSetColor(frame, color);
    return frame;
}

uint32_t VngregButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(parent, UI_CTL_BTN_STYLE_BACKGROUND, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeId(text)), name);
}

// The page has two layouts, and m_mode tells which one's children exist. The form's layout sends a
// registration and waits for its answer; the other only listens for the loss of the guild and then
// rebuilds itself as the form. The Register button's enabled state sums up all conditions, so each
// event that touches one of them ends in UpdateRegister.
class CVnGuildRegister : public CVendorPage
{
  public:
    // The fee from the offer. The same value is shown, compared with the carried gold and sent
    // with the request.
    uint32_t m_fee = 0;
    // Set once a registration is sent; cleared by its answer or by the news that the player has a
    // guild.
    bool m_issued = false;
    uint32_t m_mode = VN_GUILD_MODE_NONE;
    // The name as it was sent. The error text uses this copy, since the entry may have been edited
    // by the time the answer comes.
    char16_t m_name[GUILD_NAME_CHARS] = {};

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The name form is the page inside the view, so its messages go to that page and not to the
    // child with the form's code.
    uint32_t Form() const { return CtlViewGetPage(Child(VN_GUILD_REGISTER_FORM)); }

    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_GUILD_REGISTER,
                   "tabDesc->service == CHAR_TRANSACTION_GUILD_REGISTER");
        // Set before the layout is built, because BuildForm shows the fee and compares the gold
        // with it.
        m_fee = offer.value;
        if (const uint32_t guild = GuildCliGetPlayerGuildId())
            BuildInGuild(guild);
        else
            BuildForm();
        // The message for a lost guild is missing from this list on purpose of layout: only
        // BuildInGuild registers it.
        for (uint32_t id :
             {GUILD_UI_MSG_OWN_GUILD, VENDOR_UI_MSG_ERROR, VENDOR_UI_MSG_DONE, ITEM_UI_MSG_GOLD})
            FrameRegisterMessage(m_frameId, id);
    }

    void BuildInGuild(uint32_t guild)
    {
        m_mode = VN_GUILD_MODE_IN_GUILD;
        // A guild without a known name still gets its text, with an empty string in the name's
        // place.
        const char16_t* name = GuildCliGetName(guild);
        VngregText(m_frameId, VN_GUILD_REGISTER_TXT_IN_GUILD,
                   TextEncode(VNGREG_TEXT_IN_GUILD, TEXT_PARAM_LITERAL_1, name ? name : u"",
                              TEXT_PARAM_END),
                   u"TxtInGuild");
        VngregButton(m_frameId, VN_GUILD_REGISTER_BTN_EXIT, VENDOR_TEXT_DONE, u"BtnExit");
        FrameDefineForm(m_frameId, u"VnGuildRegister-InGuild", VNGREG_FORM_SIZE,
                        sizeof(VNGREG_IN_GUILD_FORM) / sizeof(VNGREG_IN_GUILD_FORM[0]),
                        VNGREG_IN_GUILD_FORM);
        FrameRegisterMessage(m_frameId, GUILD_UI_MSG_OWN_GUILD_CLEARED);
    }

    void BuildForm()
    {
        // Building over existing children would use their codes twice, so the mode must be "none":
        // either a new page or one that OnUiMessage has just emptied.
        ASSERT_MSG(m_mode == VN_GUILD_MODE_NONE, "m_mode == MODE_UNINITIALIZED");
        // Set before UpdateRegister below, which does nothing in another mode.
        m_mode = VN_GUILD_MODE_FORM;
        VngregButton(m_frameId, VN_GUILD_REGISTER_BTN_REGISTER, UI_TEXT_ACCEPT, u"BtnRegister");
        VngregButton(m_frameId, VN_GUILD_REGISTER_BTN_EXIT, VENDOR_TEXT_DONE, u"BtnExit");
        CtlViewCreateRec page = {0, VnGuildNameFormProc, nullptr};
        FrameCreate(m_frameId, VNGREG_VIEW_STYLES, VN_GUILD_REGISTER_FORM, UiCtlViewProc, &page,
                    u"NameForm");
        const uint32_t gold = FrameCreate(m_frameId, VNGREG_GOLD_STYLES, VN_GUILD_REGISTER_GOLD,
                                          GoldDisplayProc, nullptr, u"Gold");
        // The amount is passed as the value of the message pointer, not by address.
        FrameSendMessage(gold, GOLD_DISPLAY_MSG_SET_AMOUNT,
                         reinterpret_cast<void*>(uintptr_t(m_fee)), nullptr);
        FrameDefineForm(m_frameId, u"VnGuildRegister", VNGREG_FORM_SIZE,
                        sizeof(VNGREG_FORM) / sizeof(VNGREG_FORM[0]), VNGREG_FORM);
        // Comes last, as it asks the name form for its validity and sets the button, both of which
        // must exist.
        UpdateRegister();
    }

    void UpdateRegister()
    {
        if (m_mode != VN_GUILD_MODE_FORM)
            return;
        const uint32_t valid = FrameAsk<uint32_t>(Form(), VN_GUILD_NAME_FORM_MSG_IS_VALID);
        // Gold equal to the fee is enough: with a fee of 100, 100 enables the button and 99 does
        // not. Having a guild disables it whatever is typed.
        const bool enable =
            !m_issued && !GuildCliGetPlayerGuildId() && ItemCliGetGold() >= m_fee && valid;
        FrameEnable(Child(VN_GUILD_REGISTER_BTN_REGISTER), enable ? 1 : 0);
    }

    void Register()
    {
        // The button's state stands for the gold, guild and validity checks, so they are not
        // repeated here; it has to be kept current by UpdateRegister.
        if (m_mode != VN_GUILD_MODE_FORM || m_issued ||
            !FrameIsEnabled(Child(VN_GUILD_REGISTER_BTN_REGISTER)))
            return;
        // The sizes must be those the name form passes to Copy, which writes a terminator into the
        // last element.
        char16_t name[GUILD_NAME_CHARS] = {};
        char16_t tag[GUILD_TAG_CHARS] = {};
        FrameSendMessage(Form(), VN_GUILD_NAME_FORM_MSG_GET_NAME, nullptr, name);
        FrameSendMessage(Form(), VN_GUILD_NAME_FORM_MSG_GET_TAG, nullptr, tag);
        // A nonzero result leaves the page as it was, with the button enabled for another try.
        if (CharCliGuildRegister(m_fee, name, tag) != 0)
            return;
        // Copied only once the request is out, so m_name belongs to the request being waited for.
        // The whole buffer is copied, terminator included.
        std::memcpy(m_name, name, sizeof(m_name));
        m_issued = true;
        FrameEnable(Child(VN_GUILD_REGISTER_BTN_REGISTER), 0);
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        // Whatever the form's view reports, the conditions are checked again; the kind of
        // notification does not matter, as the check has no side effect beyond the button.
        if (rec.childCode == VN_GUILD_REGISTER_FORM) {
            UpdateRegister();
            return;
        }
        if (rec.notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        if (rec.childCode == VN_GUILD_REGISTER_BTN_REGISTER)
            Register();
        else if (rec.childCode == VN_GUILD_REGISTER_BTN_EXIT)
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
    }

    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        // Takes only the answer to the page's own registration, and only once.
        if (!m_issued || VnGuildAnswerKind(msgId, msg) != CHAR_TRANSACTION_GUILD_REGISTER)
            return;
        // Must be cleared before UpdateRegister, which would otherwise keep the button disabled
        // after an error.
        m_issued = false;
        if (msgId == VENDOR_UI_MSG_DONE) {
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        }
        const auto* e = static_cast<const VendorErrorUi*>(msg);
        UpdateRegister();
        // The new error box takes the same child code, so an older one has to go first.
        if (const uint32_t old = Child(VN_GUILD_REGISTER_ERROR))
            FrameDestroy(old);
        const uint32_t text = VnGetTransactionErrorText(e->kind, e->code);
        UiErrorCreateFrame(m_frameId, VN_GUILD_REGISTER_ERROR,
                           e->code == VNGREG_ERROR_NAME
                               ? TextEncode(text, TEXT_PARAM_LITERAL_1, m_name, TEXT_PARAM_END)
                               : TextEncodeId(text),
                           false, false);
    }

    void OnUiMessage(uint32_t msgId)
    {
        switch (msgId) {
            case GUILD_UI_MSG_OWN_GUILD:
                // The player has a guild now: nothing is left to register.
                m_issued = false;
                // With m_issued cleared above, a "done" answer arriving later is ignored by
                // OnAnswer and does not ask for the close again.
                FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
                return;
            case GUILD_UI_MSG_OWN_GUILD_CLEARED:
                // The form's layout has nothing to rebuild when the guild is gone.
                if (m_mode != VN_GUILD_MODE_IN_GUILD)
                    return;
                // Asks for the first child again each round, since the previous one no longer
                // exists. The old Exit button goes as well; BuildForm makes its own with the same
                // code.
                while (const uint32_t child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0))
                    FrameDestroy(child);
                FrameUnregisterMessage(m_frameId, GUILD_UI_MSG_OWN_GUILD_CLEARED);
                // BuildForm asserts this mode, so it is reset between emptying the page and
                // building it.
                m_mode = VN_GUILD_MODE_NONE;
                BuildForm();
                FrameUpdateRect(m_frameId);
                return;
            default:
                // What is left is a change of the carried gold, which may cross the fee in either
                // direction.
                UpdateRegister();
                return;
        }
    }
};

// The name-and-tag form: a label and a name entry each for the guild's name
// and its tag.
class CVnGuildNameForm : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        VngregText(m_frameId, VN_GUILD_NAME_FORM_TXT_NAME, TextEncodeId(VNGREG_TEXT_NAME),
                   u"TxtName", UI_COLOR_LABEL);
        // Both entries run the same control; the value passed at creation selects the guild name
        // here and the tag below.
        FrameCreate(m_frameId, 0, VN_GUILD_NAME_FORM_NAME, UiNameCreatorProc,
                    reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_GUILD)), u"Name");
        VngregText(m_frameId, VN_GUILD_NAME_FORM_TXT_TAG, TextEncodeId(VNGREG_TEXT_TAG), u"TxtTag",
                   UI_COLOR_LABEL);
        FrameCreate(m_frameId, 0, VN_GUILD_NAME_FORM_TAG, UiNameCreatorProc,
                    reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_GUILD_TAG)), u"Tag");
        FrameDefineForm(m_frameId, u"VnGuildNameForm", VNGREG_NAME_FORM_SIZE,
                        sizeof(VNGREG_NAME_FORM) / sizeof(VNGREG_NAME_FORM[0]), VNGREG_NAME_FORM);
    }

    // A change of either entry is the form's change.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Only changes of the two entries are turned into the form's own notification; the rest is
        // left to the base class.
        if (rec->notifyId != NAME_NOTIFY_CHANGED ||
            (rec->childCode != VN_GUILD_NAME_FORM_NAME && rec->childCode != VN_GUILD_NAME_FORM_TAG))
            return;
        KeepFromBase();
        FrameNotifyParent(m_frameId, VN_GUILD_NAME_FORM_NOTIFY_CHANGED, 0, 0);
    }

    // The entry's text, at most one character fewer than the buffer.
    void Copy(uint32_t code, unsigned chars, char16_t* out) const
    {
        ASSERT_MSG(out, "buffer");
        // Makes the result an empty string if the entry writes nothing.
        out[0] = 0;
        FrameSendMessage(FrameGetChild(m_frameId, code), NAME_MSG_GET_TEXT,
                         reinterpret_cast<void*>(uintptr_t(chars)), out);
        // Ends the text even when the entry fills the whole buffer. chars must be at least 1, or
        // this would write before it.
        out[chars - 1] = 0;
    }
    bool Valid(uint32_t code) const
    {
        return FrameAsk<uint32_t>(FrameGetChild(m_frameId, code), NAME_MSG_IS_VALID) != 0;
    }
};

} // namespace

int32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_GUILD_MSG_GET_MODE:
            // Read from the bound page, so the mode can be asked for only while the page exists.
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CVnGuildRegister>(hdr)->m_mode);
            return 0;
        case ITEM_UI_MSG_GOLD:
        case GUILD_UI_MSG_OWN_GUILD:
        case GUILD_UI_MSG_OWN_GUILD_CLEARED:
            // Without a bound page there is no layout to update, and the message is dropped.
            if (UiCtlBoundOrNull(hdr))
                UiCtlInstanceOf<CVnGuildRegister>(hdr)->OnUiMessage(hdr->msgId);
            return 0;
        default:
            return VendorPageProc<CVnGuildRegister>(hdr, msg, out);
    }
}

int32_t VnGuildNameFormProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_GUILD_NAME_FORM_MSG_GET_NAME:
            UiCtlInstanceOf<CVnGuildNameForm>(hdr)->Copy(VN_GUILD_NAME_FORM_NAME, GUILD_NAME_CHARS,
                                                         static_cast<char16_t*>(out));
            return 0;
        case VN_GUILD_NAME_FORM_MSG_GET_TAG:
            UiCtlInstanceOf<CVnGuildNameForm>(hdr)->Copy(VN_GUILD_NAME_FORM_TAG, GUILD_TAG_CHARS,
                                                         static_cast<char16_t*>(out));
            return 0;
        case VN_GUILD_NAME_FORM_MSG_IS_VALID:
            if (out) {
                // One flag for both entries: a valid name with an invalid tag answers 0, which
                // keeps the Register button disabled.
                const CVnGuildNameForm* f = UiCtlInstanceOf<CVnGuildNameForm>(hdr);
                *static_cast<uint32_t*>(out) =
                    f->Valid(VN_GUILD_NAME_FORM_NAME) && f->Valid(VN_GUILD_NAME_FORM_TAG);
            }
            return 0;
        default:
            return UiCtlBoundProc<CVnGuildNameForm>(hdr, msg, out);
    }
}
