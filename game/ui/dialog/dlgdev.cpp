// The developer sound and text-style dialogs.
#include "game/ui/dialog/dlgdev.h"

#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "game/const/consttext.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/dialog/dlgoptlayout.h"
#include "game/ui/uitext.h"

#include <cstdio>
#include <string>

namespace {

// Roll-off settings: fall-off (hundredths), minimum and maximum distance (%),
// default distance.
int32_t s_dlgdevRolloff[4] = {100, 30, 1200, 90};
// The rows run parallel to s_dlgdevRolloff: index r gives the label and slider range of setting r,
// and its children have the codes 3r to 3r + 2. The limits are in the stored integer form, not the
// shown one, so FallOff's 0 to 1000 reads as 0.00 to 10.00. Keep the starting values above inside
// these ranges.
const struct
{
    const char16_t* label;
    int32_t min, max;
} DLGDEV_ROLLOFF_ROWS[4] = {
    {u"FallOff", 0, 1000}, {u"MinDist", 0, 100}, {u"MaxDist", 1, 10000}, {u"DefDist", 1, 500}};
// The position of a name fixes its child codes: category k has its label at 14 + 3k, its slider
// one above and its value two above, so "speech" (k = 22) uses 80, 81 and 82. The array has to
// hold as many names as DLG_DEV_SOUND_CATEGORIES says, since a missing one would be a null label.
const char16_t* const DLGDEV_CATEGORIES[DLG_DEV_SOUND_CATEGORIES] = {
    u"default", u"fires",  u"watfall", u"shrine",  u"skillb",  u"skills",  u"skillw",  u"axehit",
    u"hamhit",  u"swohit", u"arrhit",  u"maghit",  u"woosh",   u"plyvoc",  u"monvoc",  u"ambloop",
    u"ambone",  u"feet",   u"chamhit", u"caxehit", u"cmaghit", u"carrhit", u"speech"};
// Set back to 0 whenever the dialog is created, unlike the roll-off settings, which keep their
// values from one opening to the next.
int32_t s_dlgdevAttenuation[DLG_DEV_SOUND_CATEGORIES];
// Counts the live sound dialogs. The settings above are shared statics, so creation asserts that
// the count was 0 and destruction that it returns to 0.
unsigned s_dlgdevInstance;
const int32_t DLGDEV_CATEGORY_MIN = -4000;
const float DLGDEV_ROW = 24, DLGDEV_WIDTH = 404;
const float DLGDEV_LABEL_WIDTH = 120, DLGDEV_VALUE_WIDTH = 80;
// The default distance is shown with a foot mark but goes to the sound engine multiplied by this,
// so 90 is sent as 1080.
const float DLGDEV_DISTANCE_UNIT = 12;
const uint32_t DLGDEV_DIALOG_STYLES = FRAME_STYLE_POPUP_ROOT;
const uint32_t DLGDEV_TEXT_DIALOG_CHROME = 89;
const uint32_t DLGDEV_DESCRIPTION_COLOR = 0xFFC7F0FE;
const uint32_t DLGDEV_SAMPLE_TEXT = 41;
const int32_t DLGDEV_TAG_STYLE = 9;
// Each entry serves both as the colour name in the mark-up and as the visible text, and the loop
// in DlgdevTextCreate takes its length from the array, so a new tag needs no other change.
const char16_t* const DLGDEV_COLOR_TAGS[] = {
    u"@CinName",     u"@ItemCommon",  u"@ItemEnhance", u"@ItemUncommon", u"@ItemRare",
    u"@ItemUnique",  u"@ItemDull",    u"@ItemBasic",   u"@ItemBonus",    u"@ItemAssign",
    u"@ItemCustom",  u"@ItemRestrict", u"@Label",      u"@Quest",        u"@Warning"};

// Widens char by char with no decoding, so the input has to be ASCII; a multi-byte character would
// come out as several wrong ones. The strings passed here come from snprintf formats, digits and
// the ASCII name tables below.
std::u16string DlgdevWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The control expects coded text, so the plain string is wrapped as the literal parameter of
// UI_TEXT_LITERAL. The cast is there because the message takes a mutable pointer.
void DlgdevSetText(uint32_t text, const std::u16string& literal)
{
    FrameSendMessage(text, CTLTEXT_MSG_SET_CODED,
                     const_cast<char16_t*>(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                                      literal.c_str(), TEXT_PARAM_END)),
                     nullptr);
}

// The control is created without text and then filled by DlgdevSetText, so the first text and
// later updates go the same way.
uint32_t DlgdevText(uint32_t parent, uint32_t code, const std::u16string& literal)
{
    const uint32_t text = FrameCreate(parent, 0, code, CtlTextProc, nullptr, nullptr);
    DlgdevSetText(text, literal);
    return text;
}

// A row of the sound dialog: its label, its slider of the range at the value
// and the value's text, as the children base, base + 1 and base + 2.
void DlgdevSliderRow(uint32_t frame, uint32_t base, const std::u16string& label, int32_t min,
                     int32_t max, int32_t value, const std::u16string& shown)
{
    DlgdevText(frame, base, label);
    DlgOptMakeSlider(frame, base + 1, min, max, value, nullptr);
    DlgdevText(frame, base + 2, shown);
}

// Turns a stored integer into its shown form by row: 100 in row 0 becomes "1.00", 90 in row 3
// becomes "90'", and rows 1 and 2 are percentages, so 30 becomes "30%". The unsigned casts rely on
// the slider ranges having no negative minimum.
std::u16string DlgdevRolloffValue(unsigned row)
{
    char buffer[32];
    const int32_t v = s_dlgdevRolloff[row];
    switch (row) {
        case 0:
            std::snprintf(buffer, sizeof(buffer), "%.2f", double(v) / 100);
            break;
        case 3:
            std::snprintf(buffer, sizeof(buffer), "%u'", unsigned(v));
            break;
        default:
            std::snprintf(buffer, sizeof(buffer), "%u%%", unsigned(v));
            break;
    }
    return DlgdevWide(buffer);
}

// The minimum and maximum are percentages of the default distance: with 90, 30 and 1200 the lines
// read 27.00' and 1080.00'. The product is taken in double, so the division keeps its fraction.
// Both text children have to exist before this is called.
void DlgdevRefreshDerived(uint32_t frame)
{
    char buffer[48];
    const double def = s_dlgdevRolloff[3];
    std::snprintf(buffer, sizeof(buffer), "DefMinDist: %.2f'", def * s_dlgdevRolloff[1] / 100);
    DlgdevSetText(FrameGetChild(frame, DLG_DEV_SOUND_DEF_MIN_TEXT), DlgdevWide(buffer));
    std::snprintf(buffer, sizeof(buffer), "DefMaxDist: %.2f'", def * s_dlgdevRolloff[2] / 100);
    DlgdevSetText(FrameGetChild(frame, DLG_DEV_SOUND_DEF_MAX_TEXT), DlgdevWide(buffer));
}

void DlgdevSoundCreate(uint32_t frame)
{
    ASSERT_MSG(!s_dlgdevInstance++, "!s_instance++");
    FrameSetTitle(
        frame, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"DlgDevSound", TEXT_PARAM_END));
    // The codes start at 0, 3, 6 and 9, which puts the sliders at 1, 4, 7 and 10 as the header's
    // constants name them. The sliders start from the kept settings, so reopening the dialog shows
    // the last tuning.
    for (unsigned row = 0; row < 4; ++row)
        DlgdevSliderRow(frame, 3 * row, DLGDEV_ROLLOFF_ROWS[row].label,
                        DLGDEV_ROLLOFF_ROWS[row].min, DLGDEV_ROLLOFF_ROWS[row].max,
                        s_dlgdevRolloff[row], DlgdevRolloffValue(row));
    // Created blank because DlgdevRefreshDerived finds these two by code and fills them in.
    DlgdevText(frame, DLG_DEV_SOUND_DEF_MIN_TEXT, u"");
    DlgdevText(frame, DLG_DEV_SOUND_DEF_MAX_TEXT, u"");
    DlgdevRefreshDerived(frame);
    for (unsigned k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
        DlgdevSliderRow(frame, DLG_DEV_SOUND_CATEGORY_FIRST + 3 * k, DLGDEV_CATEGORIES[k],
                        DLGDEV_CATEGORY_MIN, 0, 0, u"0");
        s_dlgdevAttenuation[k] = 0;
    }
}

// Rows 24 units apart from the top: the four settings, the two derived
// distances, then the categories.
void DlgdevSoundLayout(uint32_t frame, FramePoint size)
{
    // The slider takes what the label and value columns leave: 404 - 120 - 80 = 204.
    const float slider = DLGDEV_WIDTH - DLGDEV_LABEL_WIDTH - DLGDEV_VALUE_WIDTH;
    // Rectangles start at their lower left corner and y grows upwards, so row 0 lies one row
    // height below the top edge: at a height of 700 its y is 676 and row 1's is 652. The 4 + 2 +
    // 23 rows need 696 units; in a lower frame the last ones get a negative y.
    auto top = [&](unsigned row) { return size.y - DLGDEV_ROW * float(row + 1); };
    auto place = [&](unsigned row, uint32_t base) {
        FrameSetRect(FrameGetChild(frame, base), FramePoint{0, top(row)},
                     FramePoint{DLGDEV_LABEL_WIDTH, DLGDEV_ROW});
        FrameSetRect(FrameGetChild(frame, base + 1), FramePoint{DLGDEV_LABEL_WIDTH, top(row)},
                     FramePoint{slider, DLGDEV_ROW});
        FrameSetRect(FrameGetChild(frame, base + 2),
                     FramePoint{DLGDEV_WIDTH - DLGDEV_VALUE_WIDTH, top(row)},
                     FramePoint{DLGDEV_VALUE_WIDTH, DLGDEV_ROW});
    };
    for (unsigned row = 0; row < 4; ++row)
        place(row, 3 * row);
    FrameSetRect(FrameGetChild(frame, DLG_DEV_SOUND_DEF_MIN_TEXT), FramePoint{0, top(4)},
                 FramePoint{DLGDEV_WIDTH, DLGDEV_ROW});
    FrameSetRect(FrameGetChild(frame, DLG_DEV_SOUND_DEF_MAX_TEXT), FramePoint{0, top(5)},
                 FramePoint{DLGDEV_WIDTH, DLGDEV_ROW});
    // Rows 4 and 5 hold the derived distances, hence the offset of 6.
    for (unsigned k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k)
        place(6 + k, DLG_DEV_SOUND_CATEGORY_FIRST + 3 * k);
}

// Finds the setting from the slider's child code alone. Below 12 the row is code / 3 and a slider
// is the code with remainder 1, so code 7 is row 2, MaxDist. From 14 on the same rule applies
// after subtracting 14. Other codes are ignored.
void DlgdevSoundOnSlider(uint32_t frame, uint32_t code, int32_t value)
{
    if (code < DLG_DEV_SOUND_DEF_MIN_TEXT) {
        if (code % 3 != 1)
            return;
        const unsigned row = code / 3;
        s_dlgdevRolloff[row] = value;
        DlgdevSetText(FrameGetChild(frame, code + 1), DlgdevRolloffValue(row));
        DlgdevRefreshDerived(frame);
        // The four settings go to the engine together, converted from their stored integers: the
        // starting values 100, 30, 1200 and 90 are sent as 1.0, 0.3, 12.0 and 1080.
        SndSetRolloff(float(s_dlgdevRolloff[0]) / 100, float(s_dlgdevRolloff[1]) / 100,
                      float(s_dlgdevRolloff[2]) / 100,
                      float(s_dlgdevRolloff[3]) * DLGDEV_DISTANCE_UNIT);
        return;
    }
    // For codes 12 and 13 this unsigned subtraction wraps to a huge number, so the next test
    // checks the code itself before it trusts the index. Code 81 gives 67, which is category 22;
    // code 84 gives 70, which would be category 23 and is turned away.
    const uint32_t index = code - DLG_DEV_SOUND_CATEGORY_FIRST;
    if (code < DLG_DEV_SOUND_CATEGORY_FIRST || index % 3 != 1 ||
        index / 3 >= DLG_DEV_SOUND_CATEGORIES)
        return;
    s_dlgdevAttenuation[index / 3] = value;
    DlgdevSetText(FrameGetChild(frame, code + 1), DlgdevWide(std::to_string(value)));
}

// Fills one list with a sample and a description per text style, then a line per colour tag. The
// list items share one running code, so the 15 styles take 1 to 30 and the 15 tags 31 to 45.
void DlgdevTextCreate(uint32_t frame)
{
    FrameSetTitle(frame,
                  TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, u"DlgDevText", TEXT_PARAM_END));
    // The samples scroll in the window's list, its bar on the right.
    const uint32_t view = UiCtlFrameListViewCreate(frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                                                   DLG_DEV_TEXT_CHILD_LIST, u"List");
    const uint32_t list = CtlViewGetPage(view);
    uint32_t code = 1;
    for (unsigned style = 0; style < DLG_DEV_TEXT_STYLES; ++style) {
        const uint32_t sample = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
        FrameSetTextStyle(sample, int32_t(style));
        FrameSendMessage(sample, CTLTEXT_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncodeId(DLGDEV_SAMPLE_TEXT)), nullptr);
        const uint32_t description = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
        uint32_t colour = DLGDEV_DESCRIPTION_COLOR;
        FrameSendMessage(description, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
        DlgdevSetText(description, DlgdevWide(DlgDevTextDescribe(style)));
    }
    for (const char16_t* tag : DLGDEV_COLOR_TAGS) {
        // These lines use the mark-up control, with its own message for coded text, because the
        // colour tags have to be interpreted rather than shown as typed.
        const uint32_t line = CtlFrameListAddItem(list, 0, code++, CtlTextMlProc, nullptr);
        FrameSetTextStyle(line, DLGDEV_TAG_STYLE);
        const std::u16string markup = std::u16string(u"<c=") + tag + u">" + tag + u"</c>";
        FrameSendMessage(line, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1,
                                                          markup.c_str(), TEXT_PARAM_END)),
                         nullptr);
    }
}

} // namespace

// Copies the stored integers without converting them, whether or not the dialog is open. The
// caller provides room for four values.
void DlgDevSoundGetSettings(int32_t out[4])
{
    for (unsigned i = 0; i < 4; ++i)
        out[i] = s_dlgdevRolloff[i];
}

std::string DlgDevTextDescribeEffects(uint32_t effects)
{
    // Indexed by bit number, so the order of the names has to follow the flag bits from bit 0
    // upwards.
    static const char* const EFFECTS[] = {"Bold",        "Hotkey",    "Inverse",
                                          "Outline",     "Shadow",    "Shadow Inverse",
                                          "Shadow Soft", "Strikeout", "Underline"};
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "    * Effects: %#x", effects);
    std::string text = buffer;
    if (effects) {
        text += " (";
        // Named bits are cleared from this copy as they are found, so what remains after the loop
        // is the bits without a name. They end up as one question mark: 0x201 gives "(Bold, ?)"
        // and 0x200 gives "(?)". With no effects the brackets are left out.
        uint32_t left = effects;
        bool first = true;
        for (unsigned bit = 0; bit < 9; ++bit) {
            if (!(left & (1u << bit)))
                continue;
            left &= ~(1u << bit);
            if (!first)
                text += ", ";
            text += EFFECTS[bit];
            first = false;
        }
        text += left ? (first ? "?)" : ", ?)") : ")";
    }
    return text + "\n";
}

std::string DlgDevTextDescribe(unsigned style)
{
    static const char* const KINDS[] = {"BODY",      "BODY_EMPHASIS", "BODY_DEEMPHASIS",
                                        "CONTROL",   "CONTROL_DISABLED", "CONTROL_HIGHLIGHT",
                                        "TITLEBAR",  "HEADER_1",      "HEADER_2",
                                        "BANNER_SUB", "BANNER",       "CINECAPTION"};
    static const char* const FONTS[] = {"BODY",     "BODY_EMPHASIS", "TITLEBAR",   "HEADER_1",
                                        "HEADER_2", "CINECAPTION",   "BANNER_SUB", "BANNER"};
    // A style without a row is still described, with zeros for its font, effects and colour. The
    // range tests below print "?" for numbers beyond the name tables, which the dialog's styles 12
    // to 14 reach.
    const ConstTextStyle* row = ConstTextStyleGet(style);
    const uint32_t font = row ? row->font : 0;
    const uint32_t effects = row ? row->flags : 0;
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "    * Style: %s (%d)\n    * Font: %s (%d)\n",
                  style < 12 ? KINDS[style] : "?", int(style), font < 8 ? FONTS[font] : "?",
                  int(font));
    std::string text = buffer;
    text += DlgDevTextDescribeEffects(effects);
    const unsigned r = row ? row->red : 0, g = row ? row->green : 0, b = row ? row->blue : 0;
    std::snprintf(buffer, sizeof(buffer), "    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", r, g, b,
                  r, g, b);
    text += buffer;
    std::snprintf(buffer, sizeof(buffer), "    * Height: %.1f\n\n",
                  double(FrameTextStyleGetHeight(int32_t(style))));
    text += buffer;
    return text;
}

int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, UiCtlTipProc);
        case FRAME_MSG_CREATE:
            DlgdevSoundCreate(hdr->frameId);
            return 0;
        case FRAME_MSG_DESTROY:
            ASSERT_MSG(!--s_dlgdevInstance, "!--s_instance");
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The new slider value travels in the pointer itself, so it is cast back and not
            // dereferenced.
            if (rec->notifyId == CTLSLIDER_NOTIFY_CHANGED)
                DlgdevSoundOnSlider(hdr->frameId, rec->childCode, int32_t(intptr_t(rec->param)));
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            // After placing the children this goes on to the base procedure, whereas creation,
            // destruction and notifications end here.
            DlgdevSoundLayout(hdr->frameId, FrameRectChangedSize(msg));
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t DlgDevTextProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameSubclass(hdr->frameId, UiCtlDlgProc, DLGDEV_TEXT_DIALOG_CHROME);
            DlgdevTextCreate(hdr->frameId);
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            FrameSetRect(FrameGetChild(hdr->frameId, DLG_DEV_TEXT_CHILD_LIST), FramePoint{0, 0},
                         FrameRectChangedSize(msg));
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
