// The tabard colour editor: three radio buttons choose the colour being
// edited, a row of sixteen swatches its colour id and a slider its
// brightness; the swatches show every colour id at the brightness of the
// colour being edited.
#include "game/ui/game/vendor/vnguildtabardedit.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlrandom.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/controls/uictlcolorpick.h"

#include <cstring>

namespace {

// Keeps three guild colours, each a colour id and a brightness, and maps them to and from the
// first three words of a guild cape design. The radio buttons, the swatch picker and the slider
// are child frames whose notifications end at OnNotify, which edits the colour at m_current and
// tells the parent. The swatches are built from the brightness of that colour, so the palette has
// to be sent again whenever the brightness or the current colour changes. The frame procedure at
// the end answers the random, write and set messages and leaves the rest to the bound instance.
const uint32_t VNTABCOLOR_TEXT_EMBLEM = 1029;
const uint32_t VNTABCOLOR_TEXT_BACKGROUND = 1030;
const uint32_t VNTABCOLOR_TEXT_PATTERN = 1031;
const uint32_t VNTABCOLOR_RADIO_FIRST = 0xC0000;
const uint32_t VNTABCOLOR_RADIO = 0x40000;
const uint32_t VNTABCOLOR_PICK_ROWS = 4;

// The three buttons fill the width exactly: 72 + 2 + 72 + 2 + 72 = 220. Vertically the picker
// takes 28 to 168 and the slider 174 to 194 of the 200.
const GrDims VNTABCOLOR_FORM_SIZE = {220, 200};
const FrameFormControl VNTABCOLOR_FORM[] = {
    {VN_TABARD_COLOR_CHILD_EMBLEM, 0, 0, 72, 24, VENDOR_FORM_TL, 0, 0},
    {VN_TABARD_COLOR_CHILD_BACKGROUND, 74, 0, 72, 24, VENDOR_FORM_TL, 0, 0},
    {VN_TABARD_COLOR_CHILD_PATTERN, 148, 0, 72, 24, VENDOR_FORM_TL, 0, 0},
    {VN_TABARD_COLOR_CHILD_PICK, 0, 28, 220, 140, VENDOR_FORM_ALL, 0, 0},
    {VN_TABARD_COLOR_CHILD_BRIGHTNESS, 0, 174, 220, 20,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 0, 0},
};

// The design's word of each editor colour: background 0, emblem 2,
// pattern 1.
const unsigned VNTABCOLOR_WORD[VN_TABARD_COLORS] = {0, 2, 1};

class CVnTabardColor : public CVnTabardEditor
{
  public:
    // Indexed by editor colour, not by design word; VNTABCOLOR_WORD translates, so the emblem
    // colour at index 1 lives in design word 2.
    ConstColorGuild m_colors[VN_TABARD_COLORS] = {};
    // Must stay below VN_TABARD_COLORS, as it indexes m_colors unchecked. Its start value matches
    // the radio button that OnCreate checks.
    uint32_t m_current = VN_TABARD_COLOR_EMBLEM;
    uint32_t m_palette[VN_TABARD_COLOR_IDS] = {};

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The children have to exist before a design is applied, because Set moves the slider. Without
    // a design to start from, each colour keeps id 0 and the default brightness.
    void OnCreate(void* msg) override
    {
        const void* createParam = msg ? *static_cast<void**>(msg) : nullptr;
        Button(VN_TABARD_COLOR_CHILD_EMBLEM, VNTABCOLOR_TEXT_EMBLEM, VNTABCOLOR_RADIO_FIRST,
               u"BtnEmblem");
        Button(VN_TABARD_COLOR_CHILD_BACKGROUND, VNTABCOLOR_TEXT_BACKGROUND, VNTABCOLOR_RADIO,
               u"BtnBackground");
        Button(VN_TABARD_COLOR_CHILD_PATTERN, VNTABCOLOR_TEXT_PATTERN, VNTABCOLOR_RADIO,
               u"BtnPattern");
        CtlBtnSetChecked(Child(VN_TABARD_COLOR_CHILD_EMBLEM), true);
        for (auto& c : m_colors)
            c = {0, VN_TABARD_BRIGHTNESS_DEFAULT};
        // The picker is created with a pointer to m_palette, so the palette is filled first, here
        // at the default brightness.
        BuildPalette();
        UiCtlColorPickCreate pick = {m_palette,           UI_CTL_COLOR_PICK_KIND_GUILD, 0,
                                     VN_TABARD_COLOR_IDS, VNTABCOLOR_PICK_ROWS,         -1};
        FrameCreate(m_frameId, 0, VN_TABARD_COLOR_CHILD_PICK, UiCtlColorPickProc, &pick,
                    u"ColorPick");
        const CtlSliderRange range = {0, int32_t(VN_TABARD_BRIGHTNESS_MAX)};
        FrameCreate(m_frameId, 0, VN_TABARD_COLOR_CHILD_BRIGHTNESS, UiCtlSliderProc,
                    const_cast<CtlSliderRange*>(&range), u"Brightness");
        CtlSliderSetRange(Child(VN_TABARD_COLOR_CHILD_BRIGHTNESS), 0,
                          int32_t(VN_TABARD_BRIGHTNESS_MAX));
        if (createParam)
            Set(*static_cast<const GuildCliCape*>(createParam));
        else
            CtlSliderSetValue(Child(VN_TABARD_COLOR_CHILD_BRIGHTNESS),
                              int32_t(VN_TABARD_BRIGHTNESS_DEFAULT));
        // Set may have changed the brightness since the palette was first built, so it is rebuilt
        // and sent with the current colour id.
        SendPalette();
        FrameDefineForm(m_frameId, u"VnGuildTabardColor", VNTABCOLOR_FORM_SIZE,
                        sizeof(VNTABCOLOR_FORM) / sizeof(VNTABCOLOR_FORM[0]), VNTABCOLOR_FORM);
    }

    void Button(uint32_t code, uint32_t text, uint32_t styles, const char16_t* name)
    {
        const uint32_t button = FrameCreate(m_frameId, styles, code, UiCtlBtnProc,
                                            const_cast<char16_t*>(TextEncodeId(text)), name);
        FrameSetSubclassFlags(button, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK, 0);
    }

    void BuildPalette()
    {
        // Entry i is colour id i, so a swatch's index can be stored directly as a colour id. With
        // brightness 8, entry 3 is the packed form of id 3 at brightness 8.
        for (uint32_t i = 0; i < VN_TABARD_COLOR_IDS; ++i)
            m_palette[i] = ConstColorGuildPack({i, m_colors[m_current].brightness});
    }
    void SendPalette()
    {
        BuildPalette();
        const UiCtlColorPickColors colors = {m_palette, int32_t(m_colors[m_current].colorId)};
        FrameSendMessage(Child(VN_TABARD_COLOR_CHILD_PICK), UI_CTL_COLOR_PICK_MSG_SET_COLORS,
                         const_cast<UiCtlColorPickColors*>(&colors), nullptr);
    }

    // Moves the slider but leaves the swatches alone; a caller must follow with SendPalette, as
    // OnCreate and the set message do.
    void Set(const GuildCliCape& design)
    {
        const uint32_t* words = VnTabardWords(design);
        for (uint32_t c = 0; c < VN_TABARD_COLORS; ++c) {
            // Only the low byte of the word is unpacked; higher bits are dropped.
            const ConstColorGuild color = ConstColorGuildUnpack(words[VNTABCOLOR_WORD[c]] & 0xFF);
            m_colors[c] = color;
        }
        CtlSliderSetValue(Child(VN_TABARD_COLOR_CHILD_BRIGHTNESS),
                          int32_t(m_colors[m_current].brightness));
    }

    // Copies the whole design out, replaces words 0 to 2 and copies it back, so pattern, variant,
    // emblem and cape flags keep the caller's values. The design must therefore be filled in
    // beforehand.
    void Write(GuildCliCape* design) const
    {
        ASSERT_MSG(design, "tabard");
        uint32_t words[VN_TABARD_WORDS];
        std::memcpy(words, design, sizeof(words));
        for (uint32_t c = 0; c < VN_TABARD_COLORS; ++c)
            words[VNTABCOLOR_WORD[c]] = ConstColorGuildPack(m_colors[c]);
        std::memcpy(design, words, sizeof(words));
    }

    void Random()
    {
        // Takes six draws, brightness before colour id, in the order background, emblem, pattern;
        // an injected source has to supply its values in that order. The mask 15 yields 0 to 15,
        // which covers all sixteen ids and every brightness step: a draw of 37 gives 5.
        for (auto& c : m_colors) {
            c.brightness = VnTabardRandom() & 15;
            c.colorId = VnTabardRandom() & 15;
        }
        SendPalette();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_TABARD_COLOR_CHILD_BACKGROUND:
            case VN_TABARD_COLOR_CHILD_EMBLEM:
            case VN_TABARD_COLOR_CHILD_PATTERN:
                if (rec.notifyId == CTLBTN_NOTIFY_CHECKED ||
                    rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    // The radio child codes 0 to 2 equal the editor colour indices, so the code
                    // serves as the index. It is stored first because the slider value and the
                    // palette below are both read through it. Changing which colour is edited
                    // leaves the design as it was, so the parent is not notified here.
                    m_current = rec.childCode;
                    CtlSliderSetValue(Child(VN_TABARD_COLOR_CHILD_BRIGHTNESS),
                                      int32_t(m_colors[m_current].brightness));
                    SendPalette();
                }
                return;
            case VN_TABARD_COLOR_CHILD_PICK:
                if (rec.notifyId == UI_CTL_COLOR_PICK_NOTIFY_SELECTED &&
                    rec.param < VN_TABARD_COLOR_IDS) {
                    // The palette depends on brightness alone, so a new colour id needs no
                    // SendPalette.
                    m_colors[m_current].colorId = uint32_t(rec.param);
                    FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
                }
                return;
            case VN_TABARD_COLOR_CHILD_BRIGHTNESS:
                if (rec.notifyId == CTLSLIDER_NOTIFY_CHANGED ||
                    rec.notifyId == CTLSLIDER_NOTIFY_ENDED) {
                    // The conversion to unsigned lets one comparison reject both ends: -1 becomes
                    // 4294967295, which is above 15.
                    const uint32_t value = uint32_t(int32_t(rec.param));
                    if (value > VN_TABARD_BRIGHTNESS_MAX)
                        return;
                    m_colors[m_current].brightness = value;
                    SendPalette();
                    FrameNotifyParent(m_frameId, VN_TABARD_NOTIFY_CHANGED, 0, 0);
                }
                return;
            default:
                return;
        }
    }
};

} // namespace

int32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VN_TABARD_MSG_RANDOM:
            UiCtlInstanceOf<CVnTabardColor>(hdr)->Random();
            return 0;
        case VN_TABARD_MSG_WRITE:
            UiCtlInstanceOf<CVnTabardColor>(hdr)->Write(static_cast<GuildCliCape*>(msg));
            return 0;
        case VN_TABARD_MSG_SET:
            // A null design is ignored here, while the write message asserts on one.
            if (msg) {
                CVnTabardColor* c = UiCtlInstanceOf<CVnTabardColor>(hdr);
                c->Set(*static_cast<const GuildCliCape*>(msg));
                c->SendPalette();
            }
            return 0;
        default:
            return UiCtlBoundProc<CVnTabardColor>(hdr, msg, out);
    }
}
