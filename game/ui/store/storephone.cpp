/*
 * Runs the store's pay-by-phone page: the shopper picks one of two methods on a tile, the server
 * is asked for that method's details, and a panel slides in where a code is typed and sent. The
 * page owns two tiles and two panels, paired by method number 0 or 1, and talks to them through
 * frame messages and notifications. Choosing a tile sends a query and blocks the page until the
 * reply arrives as an app event; only a good reply makes a method active. Positions come from four
 * smoothed slides, which are aimed when the layout changes and stepped on each render until they
 * rest. The functions at the end check the reply and build the provider's links.
 */
#include "game/ui/store/storephone.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storecheckout.h"
#include "game/ui/store/storectl.h"
#include "game/ui/store/storepages.h"
#include "game/ui/store/storeshopcart.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Both texts take the service name as their literal: the first is shown by the panel of method 1,
// the second by that of method 0.
const uint32_t PHONE_TEXT_SERVICE_TEXT = 77599;
const uint32_t PHONE_TEXT_SERVICE_CALL = 63045;
const uint32_t PHONE_TEXT_HELP = 63256;
// Only the first step takes a parameter, the service name; the other five are plain text ids.
const uint32_t PHONE_TEXT_HELP_STEPS[6] = {63377, 63426, 63427, 63433, 63434, 63435};
const uint32_t PHONE_ART_HELP = 327195;
// Indexed by method, 0 or 1.
const uint32_t PHONE_ART_TILE[2] = {329731, 329733};
const uint32_t PHONE_ART_RULE = 200559;
const uint32_t PHONE_ART_LOGO = 329739;
const uint32_t PHONE_ART_LOGO_GB = 329737;
const uint32_t PHONE_ART_BANNER = 329735;
// Lies clear of the pictures' codes 0 to 5 and the step texts' codes 7 to 12 in the same overlay.
const uint32_t PHONE_HELP_CLOSE = 14;
const int32_t PHONE_PANEL_TEXT_STYLE = 7;
// The six steps' pictures: 83 x 60 cuts of a 512 x 64 strip.
const float PHONE_HELP_IMAGE_W = 83;
const float PHONE_HELP_IMAGE_H = 60;
const float PHONE_HELP_STRIP_W = 512;
const float PHONE_HELP_STRIP_H = 64;
// Step texts wrap at this width, and each picture is centred in it.
const float PHONE_HELP_COLUMN = 150;
const float PHONE_FADE_SECONDS = 0.25f;
const float PHONE_SLIDE_SECONDS = 0.25f;
// A slide this close to its target (units), and this slow (units a
// second), is at rest.
const float PHONE_REST_UNITS = 0.25f;
const float PHONE_REST_SPEED = 2;
// One past the last method, so a test for values at or above it catches "nothing chosen" before a
// method is used as an index.
const uint32_t PHONE_METHOD_NONE = 2;
const uint32_t PHONE_PANEL_MSG_RESET = 70;
const uint32_t PHONE_PANEL_MSG_INFO = STORE_PHONE_PANEL_MSG_INFO;
const uint32_t PHONE_PANEL_MSG_PRICE = 72;
const uint32_t PHONE_TILE_MSG_PRICE = 70;
const float PHONE_TILE_WIDTH = 128;
const float PHONE_TILE_MARGIN = 20;
// How far a tile's border reaches above and below it, together, with a gap.
const float PHONE_TILE_BORDERS = 50;
const unsigned PHONE_CODE_CHARS = 19;
const float PHONE_PANEL_WIDTH = 575;
const float PHONE_PANEL_HEIGHT = 406;
// Three groups of eight, indexed by link slot: entries 0 to 7 for method 0, 8 to 15 for method 1,
// and 16 to 23 for country 1 whatever the method. A 0 means there is no link for that combination.
const uint32_t PHONE_PROVIDER_IDS[24] = {922, 921, 0,    0,    0,    0,    0,    0,
                                         912, 911, 2102, 2122, 2124, 2126, 2128, 2130,
                                         942, 941, 2105, 2123, 2125, 2127, 2129, 2131};
// The order is tied to the page numbers that the panel passes to StorePhoneLinkUrl: privacy 0,
// support 1, terms 2.
const char* const PHONE_PAGES[3] = {"privacy.aspx", "support.aspx", "terms.aspx"};
std::string s_phoneProvider = "https://payments.provider.invalid/";

// True if a terminator lies within the first chars characters. An array of 4 therefore passes with
// at most 3 characters of text, and a completely filled array fails.
bool PhoneTerminated(const char16_t* text, unsigned chars)
{
    for (unsigned i = 0; i < chars; ++i)
        if (!text[i])
            return true;
    return false;
}

// Creates a text child from an already encoded string and returns its frame, so that a caller can
// set a style on it or ignore it.
uint32_t PhoneText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded)
{
    return FrameCreate(parent, styles, code, CtlTextMlProc, const_cast<char16_t*>(coded), nullptr);
}

// A picture of an art file: its natural size and the part of the art it
// shows from the top left.
uint32_t PhoneImage(uint32_t parent, uint32_t code, uint32_t art, FramePoint size, FramePoint uv)
{
    const uint32_t image =
        FrameCreate(parent, STORE_STYLE_CHILD, code, CtlImgProc, nullptr, nullptr);
    StoreImageShowArt(image, art, size, uv);
    return image;
}

// ---------------------------------------------------------------------------
// Help overlay: how paying by phone works, six pictures with their steps (the
// first names the service), and a button that fades it away.

class CStorePhoneHelp : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const char16_t* service = FrameCreateParam<char16_t>(msg);
        // All six pictures are cut from this one material, so the handle is closed only after the
        // loop has given it to the last image.
        const HGrMaterial material = StoreMaterialFromArt(PHONE_ART_HELP, false);
        for (uint32_t i = 0; i < 6; ++i) {
            const uint32_t image =
                FrameCreate(m_frameId, STORE_STYLE_CHILD, i, CtlImgProc, nullptr, nullptr);
            // The last argument is where the cut starts in the strip. Picture 2, for example,
            // starts at 2 * 83 / 512 = 0.324 and spans 83 / 512 = 0.162 of the width; the sixth
            // ends at pixel 498, still inside the 512.
            CtlImgSetImage(image, material, FramePoint{PHONE_HELP_IMAGE_W, PHONE_HELP_IMAGE_H},
                           FramePoint{PHONE_HELP_IMAGE_W / PHONE_HELP_STRIP_W,
                                      PHONE_HELP_IMAGE_H / PHONE_HELP_STRIP_H},
                           FramePoint{PHONE_HELP_IMAGE_W * float(i) / PHONE_HELP_STRIP_W, 0});
            PhoneText(m_frameId, STORE_STYLE_CHILD, i + 7,
                      i == 0 ? TextEncode(PHONE_TEXT_HELP_STEPS[0], TEXT_PARAM_LITERAL_1,
                                          service ? service : u"", 0)
                             : TextEncodeId(PHONE_TEXT_HELP_STEPS[i]));
        }
        HandleCloseSafe(material);
        FrameCreate(m_frameId,
                    UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT | CTLBTN_STYLE_CANCEL |
                        STORE_STYLE_CHILD,
                    PHONE_HELP_CLOSE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(UI_TEXT_CLOSE)), nullptr);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // The button stays on screen during the fade, so m_closing drops further clicks that would
        // start the fade again.
        if (rec.childCode != PHONE_HELP_CLOSE || rec.notifyId != CTLBTN_NOTIFY_CLICKED || m_closing)
            return;
        m_closing = true;
        StoreClickSound();
        FrameFadeOpacity(m_frameId, 1, 0, PHONE_FADE_SECONDS, FRAME_FADE_DESTROY);
    }
    // Two rows of three columns, each a picture over its step; the button
    // at the right below them. Returns the size the content takes.
    FramePoint Arrange(const FrameRect& rect, bool place)
    {
        // Measuring and placing share this walk, so the size reported by OnMeasure matches what
        // OnSize lays out. The axis points up, so top falls as rows are added. With a font height
        // of 16, g is 8, the columns start at 0, 158 and 316, and the width is 466.
        const float g = FrameGetFontHeight(m_frameId) * 0.5f;
        float top = rect.top;
        for (uint32_t row = 0; row < 2; ++row) {
            float tallest = 0;
            for (uint32_t col = 0; col < 3; ++col) {
                const uint32_t i = row * 3 + col;
                const float left = rect.left + float(col) * (PHONE_HELP_COLUMN + g);
                const uint32_t image = FrameGetChild(m_frameId, i);
                const uint32_t text = FrameGetChild(m_frameId, i + 7);
                const FramePoint imageSize = FrameMeasureUnbounded(image);
                const FramePoint textSize = FrameMeasure(text, FramePoint{PHONE_HELP_COLUMN, 10000});
                if (place) {
                    const float ix = left + (PHONE_HELP_COLUMN - imageSize.x) / 2;
                    FrameSetRect(image, FramePoint{ix, top - imageSize.y}, imageSize);
                    const float tx = left + (PHONE_HELP_COLUMN - textSize.x) / 2;
                    FrameSetRect(text, FramePoint{tx, top - imageSize.y - textSize.y}, textSize);
                }
                // The row is as tall as its tallest picture and step together, which keeps the
                // next row clear of a step that wraps onto more lines than its neighbours.
                tallest = std::max(tallest, imageSize.y + textSize.y);
            }
            top -= tallest + 2 * g;
        }
        const uint32_t close = FrameGetChild(m_frameId, PHONE_HELP_CLOSE);
        const FramePoint button = FrameMeasureUnbounded(close);
        const float width = 3 * PHONE_HELP_COLUMN + 2 * g;
        if (place)
            FrameSetRect(close, FramePoint{rect.left + width - button.x, top - button.y}, button);
        return FramePoint{width, rect.top - top + button.y};
    }
    void OnSize(void* msg) override
    {
        // The close button is the last child OnCreate makes, so once it exists all the frames that
        // Arrange looks up exist too.
        if (!FrameGetChild(m_frameId, PHONE_HELP_CLOSE))
            return;
        FrameRect rect = StoreClientRect(m_frameId, msg);
        FrameMarginsInset(FrameGetFontHeight(m_frameId), FRAME_MARGINS_EDGE_FLAGS, &rect);
        Arrange(rect, true);
    }
    void OnMeasure(void* msg) override
    {
        const float margin = FrameGetFontHeight(m_frameId);
        // The rectangle is only an origin to count down from, as nothing is placed. The margin
        // added on each side is the same font height that OnSize takes off again.
        const FramePoint content = Arrange(StoreRect(0, 0, 10000, 10000), false);
        FrameAnswerMeasure(msg, FramePoint{content.x + 2 * margin, content.y + 2 * margin});
    }

    bool m_closing = false;
};

int32_t StorePhoneHelpProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CStorePhoneHelp>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Number panel

class CStorePhonePanel : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The creation parameter carries the method number itself in a pointer-sized value, not
        // the address of one.
        m_method = msg ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(msg))) : 0;
        const uint32_t send = FrameCreate(
            m_frameId, UI_CTL_BTN_STYLE_BACKGROUND | STORE_STYLE_CHILD, STORE_PHONE_SEND,
            UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(UI_TEXT_SUBMIT)), nullptr);
        // Stays disabled while the code field is empty; the field's change notification turns it
        // on.
        FrameEnable(send, 0);
        const uint32_t edit = FrameCreate(m_frameId, CTL_EDIT_STYLE_NUMERIC | STORE_STYLE_CHILD,
                                          STORE_PHONE_CODE, UiCtlEditProc, nullptr, nullptr);
        CtlEditSetMaxChars(edit, PHONE_CODE_CHARS);
        CtlEditSetSecret(edit, true);
        // Children 7 and 8 are the price and the row's name. Both are filled when the page sends
        // PHONE_PANEL_MSG_PRICE.
        FrameSetTextStyle(
            FrameCreate(m_frameId, STORE_STYLE_CHILD, 7, StorePriceTextProc, nullptr, nullptr),
            PHONE_PANEL_TEXT_STYLE);
        FrameSetTextStyle(PhoneText(m_frameId, STORE_STYLE_CHILD, 8, TextEncodeId(100298)),
                          PHONE_PANEL_TEXT_STYLE);
        FrameSetTextStyle(
            PhoneText(m_frameId, STORE_STYLE_CHILD, STORE_PHONE_INSTRUCTIONS, TextEncodeId(100298)),
            PHONE_PANEL_TEXT_STYLE);
        PhoneText(m_frameId, STORE_STYLE_CHILD, STORE_PHONE_HELP_LINK,
                  TextEncodeId(PHONE_TEXT_HELP));
        PhoneText(m_frameId, STORE_STYLE_CHILD, 11, TextEncodeId(78153));
        PhoneText(m_frameId, STORE_STYLE_CHILD, 12, TextEncodeId(63046));
        PhoneText(m_frameId, STORE_STYLE_CHILD, STORE_PHONE_PRIVACY, TextEncodeId(63437));
        PhoneText(m_frameId, STORE_STYLE_CHILD, STORE_PHONE_SUPPORT, TextEncodeId(68152));
        PhoneText(m_frameId, STORE_STYLE_CHILD, STORE_PHONE_TERMS, TextEncodeId(63436));
        for (uint32_t code : {STORE_PHONE_RULE_BOTTOM, STORE_PHONE_RULE_TOP})
            PhoneImage(m_frameId, code, PHONE_ART_RULE, FramePoint{16, 16}, FramePoint{1, 1});
        PhoneImage(m_frameId, STORE_PHONE_LOGO, PHONE_ART_LOGO, FramePoint{128, 128},
                   FramePoint{1, 1});
        PhoneImage(m_frameId, STORE_PHONE_LOGO_GB, PHONE_ART_LOGO_GB, FramePoint{222, 27},
                   FramePoint{0.8671875f, 0.84375f});
        PhoneImage(m_frameId, STORE_PHONE_BANNER, PHONE_ART_BANNER, FramePoint{128, 44},
                   FramePoint{1, 0.6875f});
        ShowCountryLogo();
        StoreAddPanelBorder(m_frameId, 0);
        FrameRegisterMessage(m_frameId, STORE_MSG_PURCHASE_DONE);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Makes the panel ready for a new code: the field is emptied and enabled again after a send
    // has locked it. The send button then follows the field's length, so it ends up disabled.
    void Reset()
    {
        FrameEnable(Child(STORE_PHONE_SEND), 0);
        const uint32_t edit = Child(STORE_PHONE_CODE);
        FrameEnable(edit, 1);
        CtlEditSetText(edit, u"");
        FrameEnable(Child(STORE_PHONE_SEND), CtlEditGetTextLength(edit) ? 1 : 0);
    }
    // Takes over a parsed reply. Method 1 uses service1 and method 0 uses service2, each with its
    // own sentence, and only method 0 offers the help link. A country that is neither GB nor DE
    // leaves m_country at its earlier value, which is 0 on a new panel.
    void SetInfo(const StorePhoneInfo& info)
    {
        if (!StrCmp(info.country, u"GB", 3))
            m_country = 0;
        else if (!StrCmp(info.country, u"DE", 3))
            m_country = 1;
        const char16_t* service = m_method == 1 ? info.service1 : info.service2;
        const unsigned chars = m_method == 1 ? 20 : 16;
        // The search for the terminator stops at the array's length, so the copy stays inside the
        // array even when no terminator is found. The limits 20 and 16 must match those checked in
        // StorePhoneInfoParse.
        m_service.assign(service, std::find(service, service + chars, u'\0'));
        CtlTextMlSetCoded(
            Child(STORE_PHONE_INSTRUCTIONS),
            TextEncode(m_method == 1 ? PHONE_TEXT_SERVICE_TEXT : PHONE_TEXT_SERVICE_CALL,
                       TEXT_PARAM_LITERAL_1, m_service.c_str(), 0));
        FrameShow(Child(STORE_PHONE_HELP_LINK), m_method == 0 ? 1 : 0);
        ShowCountryLogo();
    }
    // The phone row's catalogue name over the panel.
    void ShowRowName()
    {
        // A row beyond the catalogue, as when the cart has no phone row, shows the empty text
        // instead of being looked up.
        const ConstStoreEntry* entry = m_row < STORE_ENTRIES ? ConstStoreGet(m_row) : nullptr;
        CtlTextMlSetCoded(Child(8), TextEncodeId(entry ? entry->title : CONST_TEXT_NONE));
    }
    // The "GB" provider's logo belongs to the call method only.
    void ShowCountryLogo()
    {
        FrameShow(Child(STORE_PHONE_LOGO_GB), m_method == 0 && m_country == 0 ? 1 : 0);
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        // Button and field are locked at once, so one code is not sent twice by a second click;
        // they open again through Reset.
        if (rec.childCode == STORE_PHONE_SEND && rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
            FrameBroadcastMessage(STORE_MSG_PHONE_SENT, nullptr, nullptr);
            FrameEnable(Child(STORE_PHONE_SEND), 0);
            const uint32_t edit = Child(STORE_PHONE_CODE);
            FrameEnable(edit, 0);
            // The parent receives a pointer into this stack buffer, so it must be done with it
            // when the notification returns. The buffer is wiped right afterwards so that the code
            // does not linger on the stack.
            char16_t code[PHONE_CODE_CHARS] = {};
            CtlEditGetText(edit, PHONE_CODE_CHARS, code);
            FrameNotifyParent(m_frameId, STORE_PHONE_PANEL_NOTIFY_SEND, 0, uintptr_t(code));
            MemWipe(code, sizeof(code));
            StoreClickSound();
        } else if (rec.childCode == STORE_PHONE_CODE && rec.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            FrameEnable(Child(STORE_PHONE_SEND),
                        CtlEditGetTextLength(Child(STORE_PHONE_CODE)) ? 1 : 0);
        } else if (rec.childCode == STORE_PHONE_HELP_LINK &&
                   rec.notifyId == CTLTEXTML_NOTIFY_CLICKED) {
            // One overlay at a time. It gets the service name for its first step, so m_service
            // must already hold the reply's name when the link is clicked.
            if (!Child(STORE_PHONE_HELP)) {
                const uint32_t help = FrameCreate(
                    m_frameId, FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL, STORE_PHONE_HELP,
                    StorePhoneHelpProc, const_cast<char16_t*>(m_service.c_str()), nullptr);
                FrameSubclass(help, UiCtlDlgProc, 0);
                FrameFadeOpacity(help, 0, 1, PHONE_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
                // A new child does not by itself bring the panel a size message here, so the
                // layout is run by hand to centre the overlay.
                OnSize(nullptr);
            }
            // The range test relies on the privacy, support and terms codes following each other
            // with no other clickable text between them.
            StoreClickSound();
        } else if (rec.childCode >= STORE_PHONE_PRIVACY && rec.childCode <= STORE_PHONE_TERMS &&
                   rec.notifyId == CTLTEXTML_NOTIFY_CLICKED) {
            const std::string url =
                StorePhoneLinkUrl(rec.childCode == STORE_PHONE_PRIVACY   ? 0
                                  : rec.childCode == STORE_PHONE_SUPPORT ? 1
                                                                         : 2,
                                  StorePhoneLinkSlot(m_row), m_country, m_method);
            // Rows without a provider link give an empty address; the click then only makes its
            // sound.
            if (!url.empty())
                UrlOpenA(url.c_str());
            StoreClickSound();
        }
    }
    // Inside a margin of 25: at the top the banner (left), the row's name
    // (centred) and its price (right) over a rule; at the bottom the
    // provider's links (left) and text 12 (right) under a rule, with the
    // logos above it; between them the instructions with the send button,
    // the code, the help link and text 11. An open help lies over the
    // middle of the panel.
    void OnSize(void* msg) override
    {
        // The banner is the last of the pictures OnCreate makes, so a size message that comes
        // before the children are complete is ignored.
        if (!Child(STORE_PHONE_BANNER))
            return;
        FrameRect rect = StoreClientRect(m_frameId, msg);
        if (const uint32_t help = Child(STORE_PHONE_HELP)) {
            FrameRect whole = rect;
            FramePlace(help, FRAME_MARGINS_CENTER, &whole);
        }
        const float g = FrameGetFontHeight(m_frameId) * 0.5f;
        FrameMarginsInset(25, FRAME_MARGINS_EDGE_FLAGS, &rect);
        const float width = std::max(0.0f, rect.right - rect.left);
        auto at = [](uint32_t frame, float x, float y, FramePoint size) {
            FrameSetRect(frame, FramePoint{x, y}, size);
        };

        const FramePoint banner = FrameMeasureUnbounded(Child(STORE_PHONE_BANNER));
        at(Child(STORE_PHONE_BANNER), rect.left, rect.top - banner.y, banner);
        const FramePoint price = FrameMeasureUnbounded(Child(7));
        at(Child(7), rect.right - price.x, rect.top - price.y, price);
        // The wider of banner and price is kept free on both sides, so that the centred name
        // cannot run into either. With a width of 525, a banner of 128, a price of 60 and g of 8,
        // side is 136 and the name gets 253 before it wraps.
        const float side = std::max(banner.x, price.x) + g;
        const FramePoint name =
            FrameMeasure(Child(8), FramePoint{std::max(1.0f, width - 2 * side), 10000});
        at(Child(8), rect.left + (width - name.x) / 2, rect.top - name.y, name);
        // From here top and bottom close in on each other: top drops below the heading and its
        // rule, bottom climbs over the links, the lower rule and the logos, and what remains
        // between them goes to the rows.
        float top = rect.top - std::max({banner.y, price.y, name.y}) - g;
        const FramePoint rule = FrameMeasureUnbounded(Child(STORE_PHONE_RULE_TOP));
        at(Child(STORE_PHONE_RULE_TOP), rect.left, top - rule.y, FramePoint{width, rule.y});
        top -= rule.y + g;

        // x moves past each link and its gap, so after the loop it marks where the room for the
        // note at the right begins.
        float x = rect.left, links = 0;
        for (uint32_t code : {STORE_PHONE_TERMS, STORE_PHONE_PRIVACY, STORE_PHONE_SUPPORT}) {
            const FramePoint size = FrameMeasureUnbounded(Child(code));
            at(Child(code), x, rect.bottom, size);
            x += size.x + 2 * g;
            links = std::max(links, size.y);
        }
        const FramePoint note =
            FrameMeasure(Child(12), FramePoint{std::max(1.0f, rect.right - x), 10000});
        at(Child(12), rect.right - note.x, rect.bottom, note);
        // The note may wrap to more lines than the links take, so the rule sits above the taller
        // of the two.
        float bottom = rect.bottom + std::max(links, note.y) + g;
        at(Child(STORE_PHONE_RULE_BOTTOM), rect.left, bottom, FramePoint{width, rule.y});
        bottom += rule.y + g;
        const FramePoint logo = FrameMeasureUnbounded(Child(STORE_PHONE_LOGO));
        at(Child(STORE_PHONE_LOGO), rect.left, bottom, logo);
        const FramePoint country = FrameMeasureUnbounded(Child(STORE_PHONE_LOGO_GB));
        at(Child(STORE_PHONE_LOGO_GB), rect.right - country.x, bottom, country);
        bottom += std::max(logo.y, country.y) + g;

        // The rows are handed out in the order of these calls, so reordering them reorders the
        // panel.
        StoreRows rows{m_frameId, StoreRect(rect.left, bottom, rect.right, top), g, 0};
        rows.Row(0, Child(STORE_PHONE_INSTRUCTIONS), true, Child(STORE_PHONE_SEND));
        rows.Row(0, Child(STORE_PHONE_CODE), true);
        rows.Row(0, Child(STORE_PHONE_HELP_LINK), true);
        rows.Row(0, Child(11), true);
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasure(msg, FramePoint{PHONE_PANEL_WIDTH, PHONE_PANEL_HEIGHT});
    }

    // The method this panel serves, 0 or 1, fixed at creation.
    uint32_t m_method = 0;
    // 0 for GB and 1 for DE; it selects the links and, for method 0, the country logo.
    unsigned m_country = 0;
    // The catalogue row being paid for, written directly by the page. It decides the name shown
    // and which provider links exist.
    uint32_t m_row = STORE_ROW_NONE;
    std::u16string m_service;
};

// Handles the panel's own messages once its object exists and leaves everything else to the bound
// class. A finished purchase and a request to clear secrets both do the same as a reset, so the
// typed code is gone in each case.
int32_t StorePhoneNumberProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (auto* panel = UiCtlBoundAs<CStorePhonePanel>(hdr)) {
        switch (hdr->msgId) {
            case PHONE_PANEL_MSG_RESET:
            case STORE_MSG_PURCHASE_DONE:
            case STORE_PAGE_MSG_CLEAR_SECRETS:
                panel->Reset();
                return 0;
            case PHONE_PANEL_MSG_INFO:
                if (msg)
                    panel->SetInfo(*static_cast<const StorePhoneInfo*>(msg));
                return 0;
            case PHONE_PANEL_MSG_PRICE:
                if (msg)
                    FrameSendMessage(panel->Child(7), STORE_PRICE_MSG_SET, msg, nullptr);
                // Runs even without a price record, since the page may have changed m_row before
                // sending this message.
                panel->ShowRowName();
                return 0;
            default:
                break;
        }
    }
    return StoreBoundProc<CStorePhonePanel>(hdr, msg, out);
}

// A method tile: a click chooses its method.
class CStorePhoneTile : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const uint32_t method =
            msg ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(msg))) : 0;
        PhoneImage(m_frameId, 0, PHONE_ART_TILE[method ? 1 : 0], FramePoint{128, 128},
                   FramePoint{1, 1});
        PhoneText(m_frameId, STORE_STYLE_CHILD, 1, TextEncodeId(method == 0 ? 71949 : 71950));
        FrameCreate(m_frameId, STORE_STYLE_CHILD, 2, StorePriceTextProc, nullptr, nullptr);
        StoreAddPanelBorder(m_frameId, 0);
        FrameSubclass(m_frameId, StoreHoverHighlightProc, 0);
    }
    void OnMouseDown(void*) override
    {
        // The page is told first, so that when the tile's content is rebuilt and it asks whether
        // it is chosen, the answer already reflects this click.
        FrameNotifyParent(m_frameId, STORE_PHONE_TILE_NOTIFY_CLICKED, 0, 0);
        FrameInvalidateContent(m_frameId);
        StoreClickSound();
    }
    // The chosen method's tile wears the pale panel border: the border
    // drawn after this picks its art from the frame's user data.
    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        if (!(built->invalidLayers & 1))
            return;
        // The page writes its answer through this address while the notification runs. If nobody
        // answers, the tile counts as not chosen.
        uint32_t chosen = 0;
        FrameNotifyParent(m_frameId, STORE_PHONE_TILE_NOTIFY_IS_CHOSEN, 0,
                          reinterpret_cast<uintptr_t>(&chosen));
        FrameSetUserData(m_frameId, chosen ? 1 : 0);
    }
    // The picture at the top, the price over the method's name at the
    // bottom, all centred inside a margin of 20 at the top and the sides.
    void OnSize(void* msg) override
    {
        // The price is the last child that this layout uses, so its presence shows that the
        // picture and the name exist as well.
        const uint32_t price = FrameGetChild(m_frameId, 2);
        if (!price)
            return;
        FrameRect rect = StoreClientRect(m_frameId, msg);
        FrameMarginsInset(PHONE_TILE_MARGIN,
                          FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &rect);
        const float width = std::max(1.0f, rect.right - rect.left);
        auto centred = [&](uint32_t frame, float y, FramePoint size) {
            FrameSetRect(frame, FramePoint{rect.left + (width - size.x) / 2, y}, size);
        };
        const uint32_t image = FrameGetChild(m_frameId, 0);
        const FramePoint imageSize = FrameMeasure(image, FramePoint{width, 10000});
        centred(image, rect.top - imageSize.y, imageSize);
        const uint32_t name = FrameGetChild(m_frameId, 1);
        const FramePoint nameSize = FrameMeasure(name, FramePoint{width, 10000});
        centred(name, rect.bottom, nameSize);
        // Placed directly on top of the name, so a name that wraps to two lines pushes the price
        // up.
        centred(price, rect.bottom + nameSize.y, FrameMeasureUnbounded(price));
    }
    void OnMeasure(void* msg) override
    {
        // The name is measured at the 128 - 2 * 20 = 88 units that OnSize will leave it, so that
        // both count the same lines. With a line, name and price of 16 each, the tile is 128 + 24
        // + 32 = 184 high.
        const float inner = PHONE_TILE_WIDTH - 2 * PHONE_TILE_MARGIN;
        const float name = FrameMeasure(FrameGetChild(m_frameId, 1), FramePoint{inner, 10000}).y;
        const float price = FrameMeasureUnbounded(FrameGetChild(m_frameId, 2)).y;
        const float line = FrameGetFontHeight(m_frameId);
        FrameAnswerMeasure(
            msg, FramePoint{PHONE_TILE_WIDTH, PHONE_TILE_WIDTH + 1.5f * line + name + price});
    }
};

int32_t StorePhoneTileProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The method's price record goes to the price text.
    if (hdr->msgId == PHONE_TILE_MSG_PRICE && hdr->param && *hdr->param) {
        if (msg)
            FrameSendMessage(FrameGetChild(hdr->frameId, 2), STORE_PRICE_MSG_SET, msg, nullptr);
        return 0;
    }
    return UiCtlBoundProc<CStorePhoneTile>(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// The page

class CStorePhonePage : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        // Tiles and panels get consecutive codes from their first one, and the method is read back
        // later as the difference. All four start hidden: Prepare decides about the tiles, and a
        // good reply shows a panel.
        for (uint32_t m = 0; m < 2; ++m) {
            const uint32_t tile =
                FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_PHONE_TILE0 + m, StorePhoneTileProc,
                            reinterpret_cast<void*>(uintptr_t(m)), nullptr);
            FrameShow(tile, 0);
        }
        for (uint32_t m = 0; m < 2; ++m) {
            const uint32_t panel =
                FrameCreate(m_frameId, STORE_STYLE_CHILD, STORE_PHONE_PANEL0 + m,
                            StorePhoneNumberProc, reinterpret_cast<void*>(uintptr_t(m)), nullptr);
            FrameShow(panel, 0);
        }
        FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        FrameRegisterMessage(m_frameId, STORE_MSG_PHONE_ROW);
        Prepare();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Brings the page to its starting state from the current cart, both on creation and when the
    // phone row changes. Without a cart the row and item become their out-of-range values and the
    // prices stay zero.
    void Prepare()
    {
        StoreCart* cart = StoreCartQuery();
        const uint32_t row = cart ? StoreCartGetPhoneRow(cart) : STORE_ROW_NONE;
        m_item = cart ? StoreCartGetPhoneProduct(cart) : NET_SHOP_ITEMS;
        // Each panel must have its row before the price message below, because handling that
        // message also looks up the row's name.
        for (uint32_t m = 0; m < 2; ++m) {
            if (CStorePhonePanel* panel = Panel(m))
                panel->m_row = row;
            StorePriceRec price{};
            if (cart) {
                if (m == 0)
                    StoreCartGetPhonePricesFirst(cart, price.price);
                else
                    StoreCartGetPhonePricesSecond(cart, price.price);
                price.currency = cart->currency;
            }
            FrameSendMessage(Child(STORE_PHONE_TILE0 + m), PHONE_TILE_MSG_PRICE, &price, nullptr);
            FrameSendMessage(Child(STORE_PHONE_PANEL0 + m), PHONE_PANEL_MSG_PRICE, &price, nullptr);
        }
        const bool admitted = row != STORE_ROW_NONE && StoreCartIsRowAdmitted(row);
        // Both methods are cleared before anything else happens: Choose ignores a method that is
        // already set, and Place aims the slides according to m_active.
        SetMethod(PHONE_METHOD_NONE);
        m_active = PHONE_METHOD_NONE;
        Place();
        for (uint32_t m = 0; m < 2; ++m)
            FrameShow(Child(STORE_PHONE_TILE0 + m), admitted ? 1 : 0);
        // A row that is not admitted offers no choice: the tiles stay hidden and method 1 is
        // requested straight away.
        if (!admitted)
            Choose(1);
    }
    // The tiles show which method is chosen: they ask again when rebuilt.
    void SetMethod(uint32_t method)
    {
        m_method = method;
        for (uint32_t code : {STORE_PHONE_TILE0, STORE_PHONE_TILE1})
            if (const uint32_t tile = Child(code))
                FrameInvalidateContent(tile);
    }
    CStorePhonePanel* Panel(uint32_t method) const
    {
        return UiCtlObjectOf<CStorePhonePanel>(Child(STORE_PHONE_PANEL0 + method));
    }
    // Starts a method by asking the server about it. Nothing moves yet: m_active keeps its old
    // value until OnAppEvent accepts the reply, so a panel already in view stays there during the
    // wait.
    void Choose(uint32_t method)
    {
        if (method == m_method)
            return;
        SetMethod(method);
        if (method == PHONE_METHOD_NONE) {
            m_active = PHONE_METHOD_NONE;
            Place();
            return;
        }
        // NET_SHOP_ITEMS is the mark for "no item", so there is nothing to query and the parent
        // learns of the failure.
        if (m_item >= NET_SHOP_ITEMS) {
            LOG_AT(2, "Store phone payment without a phone row");
            FrameNotifyParent(m_frameId, STORE_PHONE_NOTIFY_FAILED, 0, 0);
            return;
        }
        // The server's flag runs opposite to the method number: method 0 is sent as 1 and method 1
        // as 0. The payment call in OnChildNotify must use the same mapping.
        GcApiStorePhoneQuery(m_item, method == 0 ? 1 : 0);
        // Keeps the shopper from choosing again while the query is out. OnAppEvent enables the
        // page and removes the wait dialog.
        FrameEnable(m_frameId, 0);
        if (!Child(STORE_PHONE_WAIT))
            StoreWaitDialog(m_frameId, STORE_PHONE_WAIT,
                            FRAME_STYLE_POPUP_ROOT | FRAME_STYLE_MODAL);
    }
    void OnAppEvent(void* msg) override
    {
        if (!msg)
            return;
        const auto& event = *static_cast<const FrameEventMessageRec*>(msg);
        if (event.messageCode != GC_NOTIFY_PHONE_INFO)
            return;
        StorePhoneInfo info{};
        const bool valid = StorePhoneInfoParse(event.data, event.bytes, &info);
        // The wait ends with this reply whether it is good or bad; returning on a bad one before
        // this point would leave the page locked.
        FrameEnable(m_frameId, 1);
        if (const uint32_t wait = Child(STORE_PHONE_WAIT))
            FrameDestroy(wait);
        // The last test catches a reply that comes after Prepare has withdrawn the choice. Going
        // back to no method also lets the same tile be chosen again, since Choose skips the
        // current one.
        if (!valid || info.result != 0 || m_method >= PHONE_METHOD_NONE) {
            SetMethod(PHONE_METHOD_NONE);
            FrameNotifyParent(m_frameId, STORE_PHONE_NOTIFY_FAILED, 0, 0);
            return;
        }
        // The tiles move to the left edge, the chosen method's panel rises
        // from far below to the centre and the other one leaves upwards.
        m_active = m_method;
        const uint32_t active = STORE_PHONE_PANEL0 + m_method;
        const FramePoint size = PageSize();
        const FramePoint panel = FrameMeasure(Child(active), size);
        // Only the position and speed are set here, far below the page because the axis points up;
        // Retarget supplies the target.
        CSmoothValue2& slide = m_panel[m_method];
        slide.value[0] = (size.x - panel.x) / 2;
        slide.value[1] = -1500;
        slide.velocity[0] = slide.velocity[1] = 0;
        // Needed even though Retarget follows: Aim starts a slide only when a target or size
        // changes, and does not notice that the position was just moved by hand.
        m_sliding = true;
        Retarget();
        FrameShow(Child(active), 1);
        FrameSendMessage(Child(active), PHONE_PANEL_MSG_RESET, nullptr, nullptr);
        FrameSendMessage(Child(active), PHONE_PANEL_MSG_INFO, &info, nullptr);
        Move();
    }
    FramePoint PageSize() const
    {
        const FrameRect rect = StoreClientRect(m_frameId, nullptr);
        return FramePoint{rect.right - rect.left, rect.top - rect.bottom};
    }
    FramePoint ChildSize(uint32_t code, FramePoint page) const
    {
        const uint32_t child = Child(code);
        return child ? FrameMeasure(child, page) : FramePoint{0, 0};
    }
    // Where the tiles and panels head for: before a method's information
    // the tiles at a third and two thirds of the width, the panels above
    // the page; then the tiles at the left edge and the active panel in the
    // centre. A new target or a new size sets the slides going again.
    void Retarget()
    {
        // For a page of 900 x 600 and tiles of 128 x 184, the tiles first aim for x 233 and 530 at
        // y 208. With a method active, half is the larger of 99 and (184 + 50) / 2 = 117, so they
        // go to y 322 and 88, which leaves exactly 50 between them for the borders.
        const FramePoint page = PageSize();
        for (uint32_t m = 0; m < 2; ++m) {
            const FramePoint tile = ChildSize(STORE_PHONE_TILE0 + m, page);
            float tileTarget[2];
            if (m_active == PHONE_METHOD_NONE) {
                tileTarget[0] = (m ? 0.66f : 0.33f) * page.x - tile.x / 2;
                tileTarget[1] = (page.y - tile.y) / 2;
            } else {
                // At the left edge, a third and two thirds of the way up,
                // or further apart where the tiles and their borders would
                // overlap.
                const float half = std::max(0.165f * page.y, (tile.y + PHONE_TILE_BORDERS) / 2);
                tileTarget[0] = 10;
                tileTarget[1] = 0.495f * page.y + (m ? -half : half) - tile.y / 2;
            }
            const FramePoint panel = ChildSize(STORE_PHONE_PANEL0 + m, page);
            // A panel that is not active aims for its own height above the page's top edge, out of
            // view.
            const float panelTarget[2] = {
                (page.x - panel.x) / 2, m == m_active ? (page.y - panel.y) / 2 : panel.y + page.y};
            Aim(&m_tile[m], tileTarget, &m_size[m], tile);
            Aim(&m_panel[m], panelTarget, &m_size[2 + m], panel);
        }
    }
    void Aim(CSmoothValue2* slide, const float* target, FramePoint* kept, FramePoint size)
    {
        // Size counts as well as target, because Move is what hands the sizes to the frames: a
        // child that grew without changing its target would otherwise keep its old rectangle.
        // Changes of up to 0.25 are stored but start nothing.
        const auto moved = [](float a, float b) { return std::fabs(a - b) > PHONE_REST_UNITS; };
        if (moved(slide->target[0], target[0]) || moved(slide->target[1], target[1]) ||
            moved(kept->x, size.x) || moved(kept->y, size.y))
            m_sliding = true;
        slide->target[0] = target[0];
        slide->target[1] = target[1];
        *kept = size;
    }
    // Everything back to its start, below and above the page, then on its
    // way to the tiles' places.
    void Place()
    {
        const FramePoint page = PageSize();
        for (uint32_t m = 0; m < 2; ++m) {
            const FramePoint panel = ChildSize(STORE_PHONE_PANEL0 + m, page);
            // The braces fill the slide time and the starting position and zero the rest, so old
            // speed and old targets do not carry over.
            m_tile[m] = {PHONE_SLIDE_SECONDS, {(m ? 0.66f : 0.33f) * page.x, -100}, {}, {}};
            m_panel[m] = {PHONE_SLIDE_SECONDS, {(page.x - panel.x) / 2, panel.y + page.y}, {}, {}};
        }
        m_sliding = true;
        // Must come before Move, which uses the sizes that Retarget measures into m_size.
        Retarget();
        Move();
    }
    // Copies the current slide positions to the frames, whether or not the slides are at rest. It
    // takes m_size as it stands and measures nothing.
    void Move()
    {
        for (uint32_t m = 0; m < 2; ++m) {
            if (const uint32_t tile = Child(STORE_PHONE_TILE0 + m))
                FrameSetRect(tile, FramePoint{m_tile[m].value[0], m_tile[m].value[1]}, m_size[m]);
            if (const uint32_t panel = Child(STORE_PHONE_PANEL0 + m))
                FrameSetRect(panel, FramePoint{m_panel[m].value[0], m_panel[m].value[1]},
                             m_size[2 + m]);
        }
    }
    // The children move only while a slide runs: once every value has come
    // to its target they are set there a last time and left alone, so a
    // page at rest costs its frame no layout.
    void OnFrameRender(void* msg) override
    {
        if (!m_sliding)
            return;
        const float seconds = msg ? *static_cast<const float*>(msg) : 0;
        // All four slides must be both near and slow. One that is 0.2 from its target but still
        // moving at 40 units a second is passing through, and stopping it there would show as a
        // jerk.
        bool resting = true;
        for (CSmoothValue2* slide : {&m_tile[0], &m_tile[1], &m_panel[0], &m_panel[1]}) {
            SmoothCdStep2(slide, seconds);
            for (unsigned a = 0; a < 2; ++a)
                resting = resting &&
                          std::fabs(slide->value[a] - slide->target[a]) <= PHONE_REST_UNITS &&
                          std::fabs(slide->velocity[a]) <= PHONE_REST_SPEED;
        }
        if (resting) {
            // Takes away the last fraction of up to 0.25 units and the leftover speed, so that the
            // final Move puts the frames exactly on their targets.
            for (CSmoothValue2* slide : {&m_tile[0], &m_tile[1], &m_panel[0], &m_panel[1]})
                for (unsigned a = 0; a < 2; ++a) {
                    slide->value[a] = slide->target[a];
                    slide->velocity[a] = 0;
                }
            m_sliding = false;
        }
        Move();
    }
    void OnChildNotify(void* msg) override
    {
        const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
        if ((rec.childCode == STORE_PHONE_PANEL0 || rec.childCode == STORE_PHONE_PANEL1) &&
            rec.notifyId == STORE_PHONE_PANEL_NOTIFY_SEND && rec.data) {
            // The item can be missing here when the cart lost its phone row after the panel was
            // opened, as Prepare reads it anew.
            if (m_item >= NET_SHOP_ITEMS) {
                LOG_AT(2, "Store phone payment without a phone row");
                return;
            }
            // Uses the same flag as the query: panel 0 sends 1 and panel 1 sends 0. The text
            // belongs to the panel's stack buffer and is valid only during this notification.
            GcApiStorePhonePay(m_item, rec.childCode == STORE_PHONE_PANEL0 ? 1 : 0, 1,
                               reinterpret_cast<const char16_t*>(rec.data));
        } else if ((rec.childCode == STORE_PHONE_TILE0 || rec.childCode == STORE_PHONE_TILE1) &&
                   rec.notifyId == STORE_PHONE_TILE_NOTIFY_CLICKED) {
            Choose(rec.childCode - STORE_PHONE_TILE0);
        } else if ((rec.childCode == STORE_PHONE_TILE0 || rec.childCode == STORE_PHONE_TILE1) &&
                   rec.notifyId == STORE_PHONE_TILE_NOTIFY_IS_CHOSEN && rec.data) {
            // A tile asks whether its method is the chosen one.
            *reinterpret_cast<uint32_t*>(rec.data) =
                rec.childCode - STORE_PHONE_TILE0 == m_method ? 1 : 0;
        }
    }
    void OnSize(void* msg) override
    {
        // A page that had no size yet starts its slides now; a resized one
        // keeps them going towards the new places.
        const FrameRect rect = StoreClientRect(m_frameId, msg);
        // Holds whether the page had a size before this message. Place ran in OnCreate, possibly
        // against an empty rectangle, so it runs again at the first real size; with a method
        // active, the slides keep their positions and only get new targets.
        const bool sized = m_sized;
        m_sized = rect.right > rect.left && rect.top > rect.bottom;
        if (!sized && m_sized && m_active == PHONE_METHOD_NONE)
            Place();
        else
            Retarget();
    }

    uint32_t m_method = PHONE_METHOD_NONE;
    // The method whose information is shown (none before it arrives).
    uint32_t m_active = PHONE_METHOD_NONE;
    // The product to query and pay for; NET_SHOP_ITEMS when there is none.
    uint32_t m_item = NET_SHOP_ITEMS;
    // True while the last size message gave the page an area greater than zero.
    bool m_sized = false;
    // Some slide has not come to rest.
    bool m_sliding = false;
    // Both arrays are indexed by method. In m_size the tiles take entries 0 and 1 and the panels 2
    // and 3.
    CSmoothValue2 m_tile[2] = {};
    CSmoothValue2 m_panel[2] = {};
    // The tiles' and panels' sizes, as last measured.
    FramePoint m_size[4] = {};
};

} // namespace

// Reads a reply into out and checks it before the page uses it. False means that out must not be
// used, even though it may already be filled.
bool StorePhoneInfoParse(const void* data, unsigned bytes, StorePhoneInfo* out)
{
    if (!StoreReadReply(data, bytes, out, "phone information"))
        return false;
    // A refusal by the server is still a valid reply, and its other fields are not checked.
    // Callers must therefore test out->result before they read the currency or the texts.
    if (out->result != 0)
        return true;
    if (out->currency >= NET_SHOP_CURS || !PhoneTerminated(out->country, 4) ||
        !PhoneTerminated(out->service1, 20) || !PhoneTerminated(out->service2, 16)) {
        LOG_AT(2, "Store phone information refused: currency %u or an unended text", out->currency);
        return false;
    }
    return true;
}

// Maps a catalogue row to its slot in the provider table, or -1 for a row without links. Rows 37
// to 42 share slot 0, while rows 49 to 53 have slots 3 to 7 of their own, so row 50 gives 4.
int StorePhoneLinkSlot(uint32_t row)
{
    if (row == 19)
        return 1;
    if (row >= 37 && row <= 42)
        return 0;
    if (row == 55)
        return 2;
    if (row >= 49 && row <= 53)
        return int(row - 49) + 3;
    return -1;
}

// Builds the address of a provider page, or an empty string if the page, slot or table entry does
// not exist. Slot 4 with country 0 and method 1 reads entry 12 and gives ProviderID=2124; the same
// slot with method 0 reads a 0 and gives nothing.
std::string StorePhoneLinkUrl(unsigned page, int slot, unsigned country, unsigned method)
{
    if (page >= 3 || slot < 0 || slot > 7)
        return {};
    // Country 1 is tested first because its group serves both methods. Slot 4 then reads entry 20,
    // which gives 2125, and the language parameter is added below.
    const unsigned row = country == 1  ? unsigned(slot) + 16
                         : method == 1 ? unsigned(slot) + 8
                                       : unsigned(slot);
    const uint32_t id = PHONE_PROVIDER_IDS[row];
    if (!id)
        return {};
    std::string url = s_phoneProvider + PHONE_PAGES[page] + "?ProviderID=" + std::to_string(id);
    if (row >= 16)
        url += "&langID=2";
    return url;
}

// Replaces the base of the provider links. A refused base, including null or an empty one, returns
// false and leaves the earlier one in force, as s_phoneProvider is written only at the end.
bool StorePhoneSetProviderBase(const char16_t* base)
{
    std::string narrow;
    for (const char16_t* p = base; p && *p; ++p) {
        if (*p < 0x21 || *p > 0x7e)
            return false; // no blanks, controls or non-ASCII in an address
        narrow += char(*p);
    }
    // The prefix has 8 characters, so the length test refuses a bare scheme with nothing after it.
    if (narrow.rfind("https://", 0) != 0 || narrow.size() <= 8)
        return false;
    // StorePhoneLinkUrl appends the page name directly, so the base must end in a slash.
    if (narrow.back() != '/')
        narrow += '/';
    s_phoneProvider = narrow;
    return true;
}

// The service name a panel currently shows; empty if the frame is not such a panel or has had no
// reply yet.
std::u16string StorePhonePanelService(uint32_t panel)
{
    const CStorePhonePanel* found = UiCtlObjectOf<CStorePhonePanel>(panel);
    return found ? found->m_service : std::u16string();
}

// Two messages are handled ahead of the page's class, and only when its instance exists. A changed
// phone row starts the page over, and a request to clear secrets goes on to both panels, hidden or
// not, since they hold the code fields.
int32_t StorePhonePaymentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->param && *hdr->param && hdr->msgId == STORE_MSG_PHONE_ROW) {
        UiCtlInstanceOf<CStorePhonePage>(hdr)->Prepare();
        return 0;
    }
    if (hdr->param && *hdr->param && hdr->msgId == STORE_PAGE_MSG_CLEAR_SECRETS) {
        for (uint32_t code : {STORE_PHONE_PANEL0, STORE_PHONE_PANEL1})
            if (const uint32_t panel = FrameGetChild(hdr->frameId, code))
                FrameSendMessage(panel, STORE_PAGE_MSG_CLEAR_SECRETS, nullptr, nullptr);
        return 0;
    }
    return UiCtlBoundProc<CStorePhonePage>(hdr, msg, out);
}
