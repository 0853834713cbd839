/*
 * Turns prices into display text and supplies the small controls and drawing helpers the store's
 * pages are built from. Most controls are frame procedures that handle a few messages and hand the
 * others to their base; the button and the flying picture also keep state in an instance reached
 * through the bound procedure. A change of state does not draw: it invalidates the content, and
 * the next content build reads the state and fills the layers. The two animations register for the
 * render message while they run and step a smoothed value with the elapsed time. The buttons share
 * image lists that are opened at class init and released at class shutdown.
 */
#include "game/ui/store/storectl.h"

#include "base/rtl/file.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitext.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const uint32_t STORECTL_TEXT_AMOUNT = 33142;
const uint32_t STORECTL_TEXT_AMOUNT_CUR2 = 34889;
const uint32_t STORECTL_TEXT_AMOUNT_CUR3 = 34891;
const uint32_t STORECTL_TEXT_SALE = 78936;
const uint32_t STORECTL_TEXT_WAIT = 41250;

} // namespace

// Writes two decimals without grouping; currency 2 then gets a comma for the point. 1234.5 becomes
// "1234.50", or "1234,50" in currency 2. The buffer must hold STORE_AMOUNT_CHARS characters, the
// limit given to the formatter.
void StoreFormatAmount(uint32_t currency, float amount, char16_t buffer[STORE_AMOUNT_CHARS])
{
    StrPrintf(buffer, STORE_AMOUNT_CHARS, u"%.2f", double(amount));
    if (currency == 2)
        for (char16_t* at = buffer; *at; ++at)
            if (*at == u'.')
                *at = u',';
}

const char16_t* StoreAmountText(uint32_t currency, float amount)
{
    char16_t buffer[STORE_AMOUNT_CHARS];
    StoreFormatAmount(currency, amount, buffer);
    // Currencies 2 and 3 have texts of their own; any other value, 0 included, takes the general
    // one. The digits go in as a literal parameter.
    const uint32_t id = currency == 2   ? STORECTL_TEXT_AMOUNT_CUR2
                        : currency == 3 ? STORECTL_TEXT_AMOUNT_CUR3
                                        : STORECTL_TEXT_AMOUNT;
    return TextEncode(id, TEXT_PARAM_LITERAL_1, buffer, 0);
}

const char16_t* StorePriceText(const StorePriceRec* price)
{
    const uint32_t c = price->currency;
    // Must come before the lookups below, because the currency is used as an index into the price
    // array.
    if (c >= NET_SHOP_CURS)
        return TextEncodeId(TEXT_STRING_NONE);
    if (c != 0) {
        const char16_t* amount = StoreAmountText(c, price->price[c]);
        // A positive regular price marks a reduced item: the text then takes the regular amount as
        // its first parameter and the current one as its second. With no regular price the current
        // amount stands alone.
        if (price->regular > 0)
            return TextEncode(STORECTL_TEXT_SALE, TEXT_PARAM_CODED_1,
                              StoreAmountText(c, price->regular), TEXT_PARAM_CODED_2, amount, 0);
        return amount;
    }
    // Currency 0 shows the amounts of currencies 2 and 3 side by side.
    char16_t second[STORE_AMOUNT_CHARS];
    // Formatting with currency 0 gives the same digits as currency 3, since only currency 2
    // changes the decimal point. The text that goes with currency 3 is picked by its id in the
    // last append.
    StoreFormatAmount(0, price->price[3], second);
    // Builds one coded text in three steps: the currency 2 amount, a line break, the currency 3
    // amount. Prices of 9.99 and 8.49 show the digits "9,99" above "8.49".
    const char16_t* text =
        TextEncodeAppendId(StoreAmountText(2, price->price[2]), UI_TEXT_LINE_BREAK);
    return TextEncodeAppend(text, STORECTL_TEXT_AMOUNT_CUR3, TEXT_PARAM_LITERAL_1, second, 0);
}

void StoreClickSound()
{
    UiPlaySoundFile(UI_SOUND_CHOICE);
}

uint32_t StoreWaitDialog(uint32_t parent, uint32_t code, uint32_t styles)
{
    const uint32_t wait =
        FrameCreate(parent, styles, code, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(STORECTL_TEXT_WAIT)), nullptr);
    // The dialog procedure is layered over a plain text control, which goes on showing the
    // message. The caller gets the frame's id and decides how long the dialog stays.
    FrameSubclass(wait, UiCtlDlgProc, 0);
    return wait;
}

int32_t StoreEditFilterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CHAR) {
        const auto* key = static_cast<const FrameKeyRec*>(msg);
        const char16_t ch = char16_t(key->key & 0xFFFF);
        // Returning 1 without calling the base swallows the key, so the edit beneath never sees
        // these two characters as typed input. The character is the low 16 bits of the key value.
        if (ch == u'<' || ch == u'>')
            return 1;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

FrameRect StoreClientRect(uint32_t frameId, const void* rectMsg)
{
    // Inside a size message the new rectangle comes from the message; a null pointer means a call
    // at another time, and the current geometry is used.
    if (rectMsg)
        return FrameRectChangedClient(rectMsg);
    FramePoint pos{}, size{};
    FrameGetGeometry(frameId, &pos, &size, nullptr, nullptr);
    const FrameRect m = FrameGetMargins(frameId);
    // The rectangle starts at 0, 0 and loses the margins on both axes: a 200 by 100 frame with
    // margins of 5 gives 190 by 90. Margins larger than the frame give an empty area, not a
    // negative one.
    return FrameRect{0, 0, std::max(0.0f, size.x - m.left - m.right),
                     std::max(0.0f, size.y - m.bottom - m.top)};
}

// t is not clamped: 0 gives a, 1 gives b, and values beyond run past the ends, so callers limit it
// themselves.
Vec2 Vec2Lerp(Vec2 a, Vec2 b, float t)
{
    return Vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// ---------------------------------------------------------------------------
// Price text control

int32_t StorePriceTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = CtlTextMlProc;
            // The owner creates this control with a price record, but the text control beneath
            // expects coded text. The parameter is swapped here, while the base is being asked
            // for; a null record becomes a null text.
            const auto* price = static_cast<const StorePriceRec*>(*rec->baseCreateParam);
            *rec->baseCreateParam = price ? const_cast<char16_t*>(StorePriceText(price)) : nullptr;
            return 0;
        }
        case STORE_PRICE_MSG_SET:
            if (msg) {
                // The header is copied and only its message id changed, so the base sees an
                // ordinary set-text message for the same frame. A null price changes nothing.
                FrameMsgHdr base = *hdr;
                base.msgId = CTLTEXTML_MSG_SET_CODED;
                FrameCallBaseProc(&base,
                                  const_cast<char16_t*>(
                                      StorePriceText(static_cast<const StorePriceRec*>(msg))),
                                  nullptr);
            }
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Store button

namespace {

const unsigned STORECTL_BUTTON_LISTS = 5;
const uint32_t STORECTL_BUTTON_ART[STORECTL_BUTTON_LISTS] = {200541, 200542, 200543, 200544,
                                                             200547};
// One set for all buttons, indexed by StorectlButtonList in the order of the art table. An entry
// is null outside the time between class init and shutdown, and drawing checks for that.
HFrameImageList s_storeButtonLists[STORECTL_BUTTON_LISTS];

// The first matching style wins, so the order of the tests matters: a button with both the left
// and the cart style uses list 0. No style at all also gives 0. Lists 0 and 4 carry their picture
// on the left, the others on the right.
unsigned StorectlButtonList(uint32_t styles)
{
    if (styles & STORE_BUTTON_STYLE_LEFT)
        return 0;
    if (styles & STORE_BUTTON_STYLE_TAB)
        return 4;
    if (styles & STORE_BUTTON_STYLE_CART)
        return 2;
    if (styles & STORE_BUTTON_STYLE_BACK)
        return 1;
    if (styles & STORE_BUTTON_STYLE_CHECKOUT)
        return 3;
    return 0;
}

// A label beside a square picture. The selected flag is set by a click and the button never clears
// it itself: the owner does that through Select, for instance when another tab is chosen.
class CStoreButton : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnFrameRender(void* msg) override;
    void OnMouseHover(void* msg) override;
    void OnEnable(void* msg) override;
    void OnBuildContent(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    // Called from the procedure, not as an operation: the parent may take
    // the button down when told of the click.
    void Click();
    void Glow(bool on);
    void Select(bool on);

    // Public because StoreButtonGetGlow reads both through the instance pointer.
    CSmoothValue m_pulse{0.5f, 0, 1, 0};
    bool m_glow = false;

  private:
    void UpdateLabel();
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }

    bool m_selected = false;
    bool m_hover = false;
};

void CStoreButton::UpdateLabel()
{
    if (const uint32_t label = FrameGetChild(m_frameId, 0))
        CtlTextSetColor(label, StoreButtonLabelColor(FrameIsEnabled(m_frameId), m_hover));
}

void CStoreButton::Click()
{
    // Kept in a local because the notification may destroy this object; from there on no member
    // may be used.
    const uint32_t frameId = m_frameId;
    // Set before the parent is told, so that a parent which answers by changing the selection has
    // the last word.
    m_selected = true;
    FrameNotifyParent(frameId, STORE_BUTTON_NOTIFY_CLICKED, 0, 0);
    if (!FrameIsValid(frameId))
        return;
    FrameInvalidateContent(frameId);
    StoreClickSound();
}

void CStoreButton::Glow(bool on)
{
    if (on) {
        // Each switch-on restarts the pulse from zero and at rest. Without the render registration
        // OnFrameRender would not run and the glow would stand still.
        m_glow = true;
        m_pulse.value = 0;
        m_pulse.target = 1;
        m_pulse.velocity = 0;
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    } else {
        m_glow = false;
        FrameUnregisterMessage(m_frameId, FRAME_MSG_RENDER);
    }
    FrameInvalidateContent(m_frameId);
}

// Neither notifies the parent nor plays a sound, so the parent can call it from its own click
// handling without starting another click.
void CStoreButton::Select(bool on)
{
    m_selected = on;
    FrameInvalidateContent(m_frameId);
}

void CStoreButton::OnCreate(void* msg)
{
    const char16_t* label = FrameCreateParam<char16_t>(msg);
    const uint32_t text = FrameCreate(m_frameId, STORE_STYLE_CHILD | CTLTEXT_STYLE_VCENTER, 0,
                                      CtlTextProc, const_cast<char16_t*>(label), nullptr);
    // Takes all mouse handling from the label, so that hovering and pressing over the text count
    // for the button.
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    if (Styles() & (STORE_BUTTON_STYLE_LEFT | STORE_BUTTON_STYLE_TAB))
        FrameSetTextStyle(text, 7);
    UpdateLabel();
}

void CStoreButton::OnFrameRender(void* msg)
{
    KeepFromBase();
    if (!m_glow)
        return;
    // The message carries the elapsed time as a float; without it the pulse takes a step of zero.
    SmoothCdStep(&m_pulse, msg ? *static_cast<const float*>(msg) : 0);
    // The smoothed value slows down near its target, so the turn comes at 0.9 and 0.1 instead of
    // the ends. At 0.91 on the way up the target becomes 0; the value then falls until it drops
    // under 0.1 and the target is 1 again.
    if (m_pulse.value > 0.9f && m_pulse.target == 1)
        m_pulse.target = 0;
    else if (m_pulse.value < 0.1f && m_pulse.target == 0)
        m_pulse.target = 1;
    // The glow's alpha is set while the content is built, so each step needs a rebuild to show.
    FrameInvalidateContent(m_frameId);
}

void CStoreButton::OnMouseHover(void* msg)
{
    // A message with data means the pointer came in, a null one that it left.
    m_hover = msg != nullptr;
    UpdateLabel();
    FrameInvalidateContent(m_frameId);
}

void CStoreButton::OnEnable(void*)
{
    // The label's colour is set on the label and not read at drawing time, so it has to be
    // refreshed by hand; the picture follows from the rebuild.
    UpdateLabel();
    FrameInvalidateContent(m_frameId);
}

void CStoreButton::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    const FrameRect& rect = built->clientRect;
    // The picture is a square as large as the shorter side allows, held to the top. A button 120
    // by 32 gets it from 0 to 32 on the left, or from 88 to 120 on the right. An empty rectangle
    // draws nothing.
    const float side = std::min(rect.right - rect.left, rect.top - rect.bottom);
    if (side <= 0)
        return;
    const uint32_t styles = Styles();
    const unsigned list = StorectlButtonList(styles);
    const bool left = list == 0 || list == 4;
    FrameRect square{left ? rect.left : rect.right - side, rect.top - side,
                     left ? rect.left + side : rect.right, rect.top};
    const bool enabled = FrameIsEnabled(m_frameId);
    HGrModel model = nullptr;
    if (!s_storeButtonLists[list])
        return;
    FrameSetLayerImage(m_frameId, square, s_storeButtonLists[list],
                       StoreButtonImageIndex(styles, enabled, m_hover, m_selected), 1, &model);
    if (model) {
        // A disabled button uses the same image 0 as an idle one; the model's colour is what tells
        // them apart.
        if (!enabled)
            GrModelSetColor(model, 0x8F8F8F8F);
        HandleClose(model);
    }
    if (m_glow) {
        HGrModel glow = nullptr;
        // Image 3 of the same list is the glow, put in layer 2 over the picture in layer 1 and in
        // the same square.
        FrameSetLayerImage(m_frameId, square, s_storeButtonLists[list], 3, 2, &glow);
        if (glow) {
            // The clamp keeps a value outside 0 to 1 from giving an alpha beyond 255 or below
            // zero. Half way, 0.5 * 255 = 127.5 rounds to 128.
            GrModelSetAlpha(glow,
                            unsigned(std::lround(std::clamp(m_pulse.value, 0.0f, 1.0f) * 255)));
            HandleClose(glow);
        }
    }
}

void CStoreButton::OnSize(void* msg)
{
    FrameRect margins = StoreClientRect(m_frameId, msg);
    const float height = margins.top - margins.bottom;
    const unsigned list = StorectlButtonList(Styles());
    // Keeps the label off the picture by taking a strip as wide as the button is high from the
    // picture's side. The side must follow the same rule as in OnBuildContent, or text and picture
    // overlap.
    FrameMarginsInset(height, (list == 0 || list == 4) ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT,
                      &margins);
    FramePlace(FrameGetChild(m_frameId, 0), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER, &margins);
}

void CStoreButton::OnMeasure(void* msg)
{
    KeepFromBase();
    const FramePoint label = FrameMeasureUnbounded(FrameGetChild(m_frameId, 0));
    const float height = std::max(label.y, 32.0f);
    // Room for the label, the square picture and 8 more; the picture sets a least height of 32. A
    // label of 60 by 18 gives 60 + 32 + 8 = 100 by 32.
    FrameAnswerMeasure(msg, FramePoint{label.x + height + 8, height});
}

} // namespace

// Hover comes before selection: a selected tab under the pointer shows 1, and 2 once the pointer
// leaves. Only left and tab buttons have a selected look, and a disabled button shows 0 whatever
// its other states.
unsigned StoreButtonImageIndex(uint32_t styles, bool enabled, bool hover, bool selected)
{
    if (enabled && hover)
        return 1;
    if (enabled && selected && (styles & (STORE_BUTTON_STYLE_LEFT | STORE_BUTTON_STYLE_TAB)))
        return 2;
    return 0;
}

uint32_t StoreButtonLabelColor(bool enabled, bool hover)
{
    // Tested first, so a disabled label stays grey even under the pointer.
    if (!enabled)
        return 0xFF808080;
    return hover ? 0xFFFFFFFF : 0xFFDCDCDC;
}

bool StoreButtonGetGlow(uint32_t frameId, float* value)
{
    // The offset message id must match the case in StoreButtonProc that answers with the instance.
    // A null answer returns false and leaves *value alone; the caller may also pass no value.
    CStoreButton* found = FrameAsk<CStoreButton*>(frameId, STORE_BUTTON_MSG_SELECTED + 1000);
    if (!found)
        return false;
    if (value)
        *value = found->m_pulse.value;
    return found->m_glow;
}

int32_t StoreButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_INIT:
            // Each sheet of 128 by 128 is cut into cells of 64, which gives the four images: 0 to
            // 2 for the button's states and 3 for the glow.
            for (unsigned i = 0; i < STORECTL_BUTTON_LISTS; ++i)
                UiCtlImageListOpen(&s_storeButtonLists[i],
                                   UiCtlBlendedArt(GR_FORMAT_ARGB4444, {64, 64}, {128, 128},
                                                   STORECTL_BUTTON_ART[i], 4));
            return FrameCallBaseProc(hdr, msg, out);
        case FRAME_MSG_CLASS_SHUTDOWN:
            for (HFrameImageList& list : s_storeButtonLists)
                UiCtlRelease(&list);
            return FrameCallBaseProc(hdr, msg, out);
        case STORE_BUTTON_MSG_SELECTED + 1000:
            FrameAnswerValue<CStoreButton*>(out, UiCtlInstanceOf<CStoreButton>(hdr));
            return 0;
        case STORE_BUTTON_MSG_CLICK:
            // Clicks on the owner's behalf, without the tests of mouse button and enabled state
            // that a real press goes through.
            UiCtlInstanceOf<CStoreButton>(hdr)->Click();
            return 0;
        case STORE_BUTTON_MSG_GLOW:
            UiCtlInstanceOf<CStoreButton>(hdr)->Glow(msg != nullptr);
            return 0;
        case STORE_BUTTON_MSG_SELECTED:
            UiCtlInstanceOf<CStoreButton>(hdr)->Select(msg != nullptr);
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            // The base runs first and its result is kept in a local, because Click may end with
            // the frame destroyed and nothing of it may be used afterwards.
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* mouse = static_cast<const FrameMouseRec*>(msg);
            if (mouse && mouse->button == 0 && FrameIsEnabled(hdr->frameId))
                UiCtlInstanceOf<CStoreButton>(hdr)->Click();
            return result;
        }
        default:
            return UiCtlBoundProc<CStoreButton, FrameDefProc>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Panel border

namespace {

const uint32_t STORECTL_BORDER_ART[2] = {200552, 200554};

} // namespace

int32_t StorePanelBorderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_MARGINS: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            if (out) {
                float* margins = static_cast<float*>(out);
                // Adds to the margins the base has already answered, so the border widens them and
                // does not replace them.
                for (unsigned i = 0; i < 4; ++i)
                    margins[i] += 5;
            }
            return result;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The border lives in layer 0 and is redrawn only when that layer was invalidated;
            // other rebuilds leave it as it stands.
            if (!(built->invalidLayers & 1))
                return result;
            // The art reaches past the client area on every side, by uneven amounts. The frame's
            // user data picks the art: 0 the first, anything else the second.
            UiCtlDrawBorderArt(hdr->frameId, UiCtlRectAdd(built->clientRect, -13, -16, 11, 26),
                               STORECTL_BORDER_ART[FrameGetUserData(hdr->frameId) ? 1 : 0],
                               GrDims{128, 128}, 0, nullptr, UI_CTL_ART_MODE, UI_CTL_IMAGE_FLAGS);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Takes over the frame's user data to remember the choice of art, so a frame given a border must
// not use that value for something else.
void StoreAddPanelBorder(uint32_t frameId, uint32_t art)
{
    FrameSubclass(frameId, StorePanelBorderProc, 0);
    FrameSetUserData(frameId, art);
    FrameInvalidateContent(frameId);
}

void StoreDrawArt(uint32_t frameId, const FrameRect& rect, uint32_t fileId, GrDims dims, GrPos pos,
                  GrDims size, unsigned layer)
{
    UiCtlDrawArt(frameId, rect, fileId, dims, pos, size, layer, nullptr, UI_CTL_ART_MODE,
                 UI_CTL_IMAGE_FLAGS);
}

int32_t StoreArtPanelBuilt(const FrameMsgHdr* hdr, void* msg, void* out, uint32_t fileId,
                           GrDims dims, unsigned layer)
{
    // The base builds its content first, then the whole picture is stretched over the client area.
    // Only for the content-built message, since msg is read as its record.
    const int32_t result = FrameCallBaseProc(hdr, msg, out);
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    StoreDrawArt(hdr->frameId, built->clientRect, fileId, dims, GrPos{0, 0}, dims, layer);
    return result;
}

HGrMaterial StoreMaterialFromArt(uint32_t fileId, bool greyed)
{
    char16_t artFile[FILE_ID_NAME_CHARS];
    FileIdToName(fileId, artFile);
    HGrTexture texture = GrTextureCreateFromFile(
        artFile,
        greyed ? GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL
               : GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL);
    if (!texture)
        return nullptr;
    if (greyed)
        GrTextureAdjust(texture, 0, 1, 0, 0.3f, 0.8f);
    const unsigned texOp = GR_TEXOP_BLEND_ALPHA;
    const uint32_t texFlags = UI_CTL_IMAGE_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr,
                                            GR_MATERIAL_FLAGS_SCREEN, 0);
    // The local texture handle is closed whether or not the material was made. The caller owns the
    // returned material and has to close it; null means that none could be made.
    HandleClose(texture);
    return material;
}

bool StoreImageShowArt(uint32_t image, uint32_t fileId, FramePoint dims, FramePoint uvSize,
                       FramePoint uvOrigin)
{
    HGrMaterial material = StoreMaterialFromArt(fileId, false);
    // On failure the image control is not touched and keeps what it showed. On success this
    // function closes its own material handle after handing the material over.
    if (!material)
        return false;
    CtlImgSetImage(image, material, dims, uvSize, uvOrigin);
    HandleClose(material);
    return true;
}

// ---------------------------------------------------------------------------
// Hover highlight, badge and fly-to-cart picture

namespace {

const uint32_t STORECTL_HOVER_ART = 296963;
// The layer the hover border is drawn in.
const unsigned STORECTL_HOVER_LAYER = 5;
const uint32_t STORECTL_BADGE_ART = 366331;
const uint32_t STORECTL_BADGE_TEXT_ON = 80522;
const uint32_t STORECTL_BADGE_TEXT_OFF = 88096;
const uint32_t STORECTL_BADGE_FONT_FLAGS = GR_FONT_OUTLINE;
// Sent by StoreFlyGetProgress and answered in StoreFlyPictureProc with the instance pointer.
const uint32_t STORECTL_FLY_MSG_GET = 1170;

} // namespace

int32_t StoreHoverHighlightProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The border appears only if its layer is being rebuilt and the pointer is on the
            // frame. When the focus moves away, the invalidation below causes a build that draws
            // no border.
            if ((built->invalidLayers & (1u << STORECTL_HOVER_LAYER)) &&
                FrameHasMouseFocus(hdr->frameId)) {
                UiCtlDrawBorderArt(hdr->frameId, UiCtlRectAdd(built->clientRect, -4, -4, 4, 4),
                                   STORECTL_HOVER_ART, GrDims{32, 32}, STORECTL_HOVER_LAYER,
                                   nullptr, UI_CTL_ART_MODE, UI_CTL_IMAGE_FLAGS);
            }
            return result;
        }
        case FRAME_MSG_MOUSE_FOCUS: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            FrameInvalidateContent(hdr->frameId);
            return result;
        }
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

int32_t StoreBadgeProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_CREATE: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            // The message points at the creation parameter, which serves as a mere flag: non-null
            // picks the "on" text.
            const bool on = msg && *static_cast<void* const*>(msg);
            const uint32_t text = FrameCreate(
                hdr->frameId, CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER, 0, CtlTextProc,
                const_cast<char16_t*>(
                    TextEncodeId(on ? STORECTL_BADGE_TEXT_ON : STORECTL_BADGE_TEXT_OFF)),
                nullptr);
            CtlTextSetFlags(text, STORECTL_BADGE_FONT_FLAGS);
            return result;
        }
        case FRAME_MSG_CONTENT_BUILT:
            return StoreArtPanelBuilt(hdr, msg, out, STORECTL_BADGE_ART, GrDims{128, 128}, 0);
        case FRAME_MSG_RECT_CHANGED: {
            FrameRect margins = StoreClientRect(hdr->frameId, msg);
            // Keeps the text 5 away from the badge's edges before it is placed in the remaining
            // area.
            FrameMarginsInset(5, FRAME_MARGINS_EDGE_FLAGS, &margins);
            FramePlace(FrameGetChild(hdr->frameId, 0), FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CENTER,
                       &margins);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_MEASURE:
            // The size of the art itself, so a badge given its measured size shows the picture
            // unscaled.
            FrameAnswerMeasure(msg, FramePoint{128, 128});
            return 0;
        default:
            return FrameCallBaseProc(hdr, msg, out);
    }
}

// Moves along the straight line from start to end with a swing added that is zero at 0, 0.5 and 1,
// so both ends are met. With a start size of 80 by 60, a quarter of the way adds -40 to x and +30
// to y, three quarters the opposite. The size goes from the start size to a square of endSize.
void StoreFlyPlace(const StoreFlyRecord& fly, float a, FramePoint* pos, FramePoint* size)
{
    const Vec2 s = Vec2Lerp(Vec2{fly.startWidth, fly.startHeight}, Vec2{fly.endSize, fly.endSize}, a);
    Vec2 p = Vec2Lerp(Vec2{fly.startX, fly.startY}, Vec2{fly.endX, fly.endY}, a);
    p.x += std::cos(2 * std::numbers::pi_v<float> * a + std::numbers::pi_v<float> / 2) *
           fly.startWidth / 2;
    p.y += std::sin(2 * std::numbers::pi_v<float> * a) * fly.startHeight / 2;
    *pos = FramePoint{p.x, p.y};
    *size = FramePoint{s.x, s.y};
}

namespace {

// A picture flying from the item to the cart, then fading out.
class CStoreFly : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        const auto* record = FrameCreateParam<StoreFlyRecord>(msg);
        if (record)
            m_record = *record;
        FileIdToName(m_record.fileId, m_picture);
        // The picture passes over other controls and must not catch the mouse on its way.
        FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
        FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
        FramePoint pos, size;
        // Placed at the start at once, so the frame has its proper rectangle before the first
        // render step.
        StoreFlyPlace(m_record, 0, &pos, &size);
        FrameSetRect(m_frameId, pos, size);
    }

    void OnBuildContent(void* msg) override
    {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        if (m_record.fileId)
            FrameSetLayerArt(m_frameId, built->clientRect, m_picture, GrDims{256, 256}, GrPos{0, 0},
                             GrDims{256, 256}, GR_TEXOP_BLEND_ALPHA, UI_CTL_IMAGE_FLAGS, 1,
                             nullptr);
    }

    void OnFrameRender(void* msg) override
    {
        KeepFromBase();
        if (m_fading)
            return;
        SmoothCdStep(&m_progress, msg ? *static_cast<const float*>(msg) : 0);
        // Position and size use the clamped value, so the picture does not run past the cart if
        // the smoothed value exceeds 1.
        const float a = std::min(m_progress.value, 1.0f);
        FramePoint pos, size;
        StoreFlyPlace(m_record, a, &pos, &size);
        FrameSetRect(m_frameId, pos, size);
        // The smoothed value creeps towards its target, so 0.98 counts as arrived. From then on
        // the flag and the dropped registration stop the movement, and the frame fades for 0.25
        // and destroys itself at the end.
        if (m_progress.value > 0.98f) {
            m_fading = true;
            FrameUnregisterMessage(m_frameId, FRAME_MSG_RENDER);
            FrameFadeOpacity(m_frameId, 1, 0, 0.25f, FRAME_FADE_DESTROY);
        }
    }

    CSmoothValue m_progress{0.25f, 0, 1, 0};

  private:
    StoreFlyRecord m_record{};
    char16_t m_picture[FILE_ID_NAME_CHARS] = {};
    bool m_fading = false;
};

} // namespace

bool StoreFlyGetProgress(uint32_t frameId, float* progress)
{
    // A null answer returns false and leaves *progress as it was; unlike StoreButtonGetGlow, the
    // out pointer is required.
    CStoreFly* fly = FrameAsk<CStoreFly*>(frameId, STORECTL_FLY_MSG_GET);
    if (!fly)
        return false;
    *progress = fly->m_progress.value;
    return true;
}

int32_t StoreFlyPictureProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case STORECTL_FLY_MSG_GET:
            FrameAnswerValue<CStoreFly*>(out, UiCtlInstanceOf<CStoreFly>(hdr));
            return 0;
        default:
            return UiCtlBoundProc<CStoreFly, FrameDefProc>(hdr, msg, out);
    }
}
