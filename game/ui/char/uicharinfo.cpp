// The character info panel and the card selector of character select.
#include "game/ui/char/uicharinfo.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constmission.h"
#include "game/const/consttext.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uicharsummary.h"
#include "game/ui/uicharview.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uipregame.h"
#include "game/ui/uitext.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Info panel

const uint32_t UICHARINFO_TEXT_LOCATION = 455;
const uint32_t UICHARINFO_TEXT_PVE = 456;
const uint32_t UICHARINFO_TEXT_PVP = 457;
const uint32_t UICHARINFO_TEXT_LEVEL = 458;
const uint32_t UICHARINFO_TEXT_INVALID = 460;
// The first value past the professions 1 to 10. It serves both as the upper bound in lookups and
// as the stored answer when there is no valid character.
const uint32_t UICHARINFO_PROFESSION_NONE = 11;
const float UICHARINFO_INSET = 15;
const float UICHARINFO_MIN_WIDTH = 256;
const float UICHARINFO_MIN_HEIGHT = 140;
const float UICHARINFO_ART_EXTRA = 36;
const uint32_t UICHARINFO_ART_SIZE = 256;
const uint32_t UICHARINFO_LINE_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const int32_t UICHARINFO_NAME_TEXT_STYLE = 8;

// The lines in their creation and display order.
const uint32_t s_uicharinfoOrder[] = {UI_CHARINFO_NAME,   UI_CHARINFO_PROFESSIONS,
                                      UI_CHARINFO_KIND,   UI_CHARINFO_CAMPAIGN,
                                      UI_CHARINFO_LEVEL,  UI_CHARINFO_LOCATION,
                                      UI_CHARINFO_INVALID};

// The names of the professions and campaigns: texts of the constant
// tables (0 for none).
uint32_t UicharinfoProfessionText(uint32_t profession)
{
    // 1 to 10 are looked up; 0, 11 and above give 0, which callers take as having no text.
    return profession >= 1 && profession < UICHARINFO_PROFESSION_NONE
               ? ConstCharGetProfessionText(profession)
               : 0;
}

uint32_t UicharinfoChapterText(uint32_t chapter)
{
    return chapter >= 1 && chapter <= 5 ? ConstChapterGetB(chapter) : 0;
}

// Shows one character as a column of text children. Show looks the character up by name, fills the
// lines and keeps the chapter, professions and flags, which UiCharInfoProc hands out when asked.
// Lines that are hidden are left out of the layout.
class CUiCharInfo : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        for (uint32_t code : s_uicharinfoOrder) {
            const uint32_t line =
                FrameCreate(m_frameId, code == UI_CHARINFO_INVALID ? 0 : UICHARINFO_LINE_STYLES,
                            code, CtlTextProc, nullptr, nullptr);
            if (code == UI_CHARINFO_NAME)
                FrameSetTextStyle(line, UICHARINFO_NAME_TEXT_STYLE);
        }
        // The creation parameter is a pointer to the name. If it is null the lines stay empty and
        // the members keep their defaults until a show message brings a name.
        const auto* name = *static_cast<const char16_t* const*>(msg);
        if (name)
            Show(name);
    }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Arrange(size.x, size.y, true);
    }

    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        float width = 0;
        // Runs the layout without placing anything and collects the widest line. A widest line of
        // 230 gives 245 with the inset, which is raised to 256; one of 260 gives 275.
        const float height = Arrange(rec->maxWidth, 0, false, &width);
        FrameAnswerMeasure(
            msg,
            FramePoint{width + UICHARINFO_INSET > UICHARINFO_MIN_WIDTH ? width + UICHARINFO_INSET
                                                                       : UICHARINFO_MIN_WIDTH,
                       height > UICHARINFO_MIN_HEIGHT ? height : UICHARINFO_MIN_HEIGHT});
    }

    // Stacks the visible lines from the top and returns the height used. OnMeasure and OnSize
    // share it so that their results agree; height matters only when place is true.
    float Arrange(float width, float height, bool place, float* widest = nullptr)
    {
        const float half = FrameGetFontHeight(m_frameId) / 2;
        float y = 0;
        for (uint32_t code : s_uicharinfoOrder) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            if (!line || !FrameIsShown(line))
                continue;
            y += half;
            // The width is clamped, so a panel narrower than the inset passes 0 instead of a
            // negative number.
            const FramePoint size =
                FrameMeasure(line, FramePoint{width > UICHARINFO_INSET ? width - UICHARINFO_INSET
                                                                       : 0,
                                              0});
            // Positions count from the bottom, so the distance used so far and the line's own
            // height are taken from the full height.
            if (place)
                FrameSetRect(line, FramePoint{UICHARINFO_INSET, height - y - size.y}, size);
            if (widest && size.x > *widest)
                *widest = size.x;
            y += size.y;
        }
        return y;
    }

    void SetLine(uint32_t code, const char16_t* coded)
    {
        const uint32_t line = FrameGetChild(m_frameId, code);
        // A line without a text stays empty and takes no room.
        if (!coded) {
            CtlTextSetText(line, u"");
            FrameShow(line, 0);
            return;
        }
        // Appends the suffix text, so m_suffix must be set before the call. A text does not unhide
        // the line: after an earlier null it stays hidden until ShowLine shows it.
        CtlTextSetCoded(line, TextConcatCoded(coded, TextEncodeId(m_suffix)));
    }

    void ShowLine(uint32_t code, bool show)
    {
        FrameShow(FrameGetChild(m_frameId, code), show ? 1 : 0);
    }

    // Rebuilds the panel for a name in a fixed order: read and decode the record, choose the
    // suffix, set which lines are visible, then fill them. An unknown name and an unreadable
    // summary both end in the branch that shows just the name and the notice.
    void Show(const char16_t* name)
    {
        StrCopy(m_name, name, GC_CHAR_NAME_CHARS);
        GcCharacter character = {};
        UiCharSummary summary;
        bool valid = false;
        // The record is accepted only if its own name equals the one asked for.
        if (GcApiGetCharacterByName(m_name, &character) &&
            !StrCmp(character.name, m_name)) {
            bool invalid = false;
            // The record's byte count is capped at the size of its array, so the decoder is not
            // told to read past the end.
            const unsigned bytes = character.summaryBytes < GC_CHAR_SUMMARY_BYTES
                                       ? character.summaryBytes
                                       : GC_CHAR_SUMMARY_BYTES;
            // Two conditions have to hold: the decoding succeeds and it does not raise the invalid
            // flag.
            valid = UiCharSummaryDecode(&summary, bytes, character.summary, &invalid) && !invalid;
        }
        // Chosen before the first SetLine, because SetLine appends it to each text.
        m_suffix = CharCliAppearanceGet(CHAR_APPEARANCE_SEX, summary.appearance)
                       ? UI_TEXT_FEMININE
                       : UI_TEXT_MASCULINE;
        SetLine(UI_CHARINFO_NAME,
                TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, m_name, TEXT_PARAM_END));
        if (!valid) {
            for (uint32_t code : s_uicharinfoOrder)
                if (code != UI_CHARINFO_NAME)
                    ShowLine(code, code == UI_CHARINFO_INVALID);
            SetLine(UI_CHARINFO_INVALID, TextEncodeId(UICHARINFO_TEXT_INVALID));
            // The stored answers are reset as well, or the queries in UiCharInfoProc would go on
            // reporting the character shown before.
            m_chapter = -1;
            m_primary = m_secondary = UICHARINFO_PROFESSION_NONE;
            m_flags = 0;
            FrameInvalidate(m_frameId);
            return;
        }
        // All lines except the notice are shown first. The SetLine calls below then hide those
        // without a text, so this loop has to stay ahead of them.
        for (uint32_t code : s_uicharinfoOrder)
            if (code != UI_CHARINFO_NAME)
                ShowLine(code, code != UI_CHARINFO_INVALID);
        m_chapter = int32_t(summary.chapter);
        m_primary = UiCharSummaryGetProfession(summary);
        m_secondary = summary.secondaryProfession;
        m_flags = UI_CHARINFO_FLAG_VALID | (summary.pvp ? UI_CHARINFO_FLAG_PVP : 0) |
                  (summary.flag14 ? UI_CHARINFO_FLAG_14 : 0);
        // Location.
        const char16_t* location = nullptr;
        // A location id takes precedence over the map. A map without data or without a name leaves
        // the location null, which hides the line.
        if (UiCharSummaryHasLocationId(summary)) {
            location = TextEncodeId(UI_TEXT_GUILD_HALL);
        } else if (summary.mapId) {
            const ConstMissionClientData* data = ConstMissionGetClientData(summary.mapId);
            if (data && data->name)
                location = TextEncodeId(data->name);
        }
        SetLine(UI_CHARINFO_LOCATION,
                location ? TextEncode(UICHARINFO_TEXT_LOCATION, TEXT_PARAM_CODED_1, location,
                                      TEXT_PARAM_END)
                         : nullptr);
        // Kind and campaign.
        if (summary.pvp) {
            SetLine(UI_CHARINFO_KIND, TextEncodeId(UICHARINFO_TEXT_PVP));
            // The loop above has shown this line, so a PvP character has to hide it again.
            ShowLine(UI_CHARINFO_CAMPAIGN, false);
        } else {
            SetLine(UI_CHARINFO_KIND, TextEncodeId(UICHARINFO_TEXT_PVE));
            const uint32_t chapterText =
                summary.chapter >= 1 && summary.chapter <= 5 ? UicharinfoChapterText(summary.chapter)
                                                              : 0;
            SetLine(UI_CHARINFO_CAMPAIGN, chapterText ? TextEncodeId(chapterText) : nullptr);
        }
        SetLine(UI_CHARINFO_LEVEL, TextEncode(UICHARINFO_TEXT_LEVEL, TEXT_PARAM_NUMBER_1,
                                              summary.level, TEXT_PARAM_END));
        // Professions.
        const uint32_t primaryText = UicharinfoProfessionText(m_primary);
        const uint32_t secondaryText = UicharinfoProfessionText(m_secondary);
        // The pair is used only when both professions have a text. A primary of 3 with a secondary
        // of 0 shows the primary alone, and without a primary text the line reads as none.
        if (m_secondary && m_secondary < UICHARINFO_PROFESSION_NONE && primaryText &&
            secondaryText)
            SetLine(UI_CHARINFO_PROFESSIONS,
                    TextEncode(UI_TEXT_PROFESSION_PAIR, TEXT_PARAM_CODED_1,
                               TextEncodeId(primaryText), TEXT_PARAM_CODED_2,
                               TextEncodeId(secondaryText), TEXT_PARAM_END));
        else
            SetLine(UI_CHARINFO_PROFESSIONS,
                    TextEncodeId(primaryText ? primaryText : UI_TEXT_NONE));
        FrameInvalidate(m_frameId);
    }

    char16_t m_name[GC_CHAR_NAME_CHARS] = {};
    // Signed so that -1 can mean that no valid character is shown.
    int32_t m_chapter = -1;
    uint32_t m_flags = 0;
    uint32_t m_primary = UICHARINFO_PROFESSION_NONE;
    uint32_t m_secondary = UICHARINFO_PROFESSION_NONE;
    uint32_t m_suffix = UI_TEXT_MASCULINE;
};

// ---------------------------------------------------------------------------
// Selector

const unsigned UICHARSELECTOR_REGION_UNKNOWN = 7;
const uint32_t UICHARSELECTOR_PORTRAIT_KEY = 39456;
const float UICHARSELECTOR_EYE_Y = 77.077f;
const float UICHARSELECTOR_EYE_Z = 27.728f;
const float UICHARSELECTOR_HALF_ANGLE = 0.21055f / 2;
const float UICHARSELECTOR_DEPTH = 1000;
const uint32_t UICHARSELECTOR_CAPS_RENDER_TARGETS = 0x80000;
const UiCardSelectParams s_uicharselectorParams = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};
const uint32_t UICHARSELECTOR_PICKER_STYLES = FRAME_STYLE_FILL_PARENT;
const uint32_t UICHARSELECTOR_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
// The portraits' background.
const uint32_t UICHARSELECTOR_PORTRAIT_COLOR = 0xFF1C2030;
const float UICHARSELECTOR_BACKGROUND_DEPTH = 0.999f;
const unsigned UICHARSELECTOR_STRIP_LAYER = 1;
const float UICHARSELECTOR_STRIP_HEIGHT = 256;
const float UICHARSELECTOR_STRIP_END = 502;
const uint32_t UICHARSELECTOR_STRIP_ART_W = 1024;
const uint32_t UICHARSELECTOR_STRIP_ART_H = 256;

// What the selector holds for one character. FreeCard gives back the model reference and closes
// both handles. The submodel and point lists are working space that DrawPortrait clears and fills
// on each call.
struct CUiCharCard
{
    GcCharacter character = {};
    CUiCharModel* model = nullptr;
    HGrMaterial region = nullptr;
    HGrModel regionQuad = nullptr; // the portrait's background
    TArray<HGrModel> submodels{64};
    TArray<float> points{21};
};

// Keeps a list of cards beside the picker child that displays them. A card's index in m_cards is
// also its index in the picker, so additions and clearing go to both, and a removed character
// leaves its slot in place. When render targets are available, the cards on screen get a freshly
// drawn portrait each frame.
class CUiCharSelector : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnChildNotify(void* msg) override;
    void OnShow(void* msg) override;
    void OnFrameRender(void* msg) override;
    void OnBuildContent(void* msg) override;

    uint32_t Picker() const { return FrameGetChild(m_frameId, 0); }
    void Add(const UiPregameSlotRec* rec);
    void Clear();
    void Select(const char16_t* name);
    void Remove(const char16_t* name);
    void Rename(const UiPregameRenameRec* rec);
    void FreeCard(unsigned index);
    void DrawPortrait(CUiCharCard* card, unsigned slot);

    // A null entry is a slot without a character. It still counts, because the index has to match
    // the picker's.
    TArray<CUiCharCard*> m_cards{8};
    HGrMaterial m_default = nullptr;
    // The target drawn into last, from 0 to UI_CHARSELECTOR_PORTRAITS - 1.
    unsigned m_ring = 0;
    HGrTexture m_targets[UI_CHARSELECTOR_PORTRAITS] = {};
    HGrMaterial m_portraits[UI_CHARSELECTOR_PORTRAITS] = {};
    // True only if all targets and their materials were made; OnFrameRender draws nothing
    // otherwise.
    bool m_renderToTexture = false;
    unsigned m_portraitsDrawn = 0;
};

// The living selectors, entered in OnCreate and taken out in OnDestroy. The pointers do not own
// anything; UiCharSelectorGetInfo searches them by frame id.
std::vector<CUiCharSelector*> s_uicharselectors;

void CUiCharSelector::OnCreate(void* /*msg*/)
{
    s_uicharselectors.push_back(this);
    const uint32_t picker =
        FrameCreate(m_frameId, UICHARSELECTOR_PICKER_STYLES, 0, UiCardSelectProc,
                    const_cast<UiCardSelectParams*>(&s_uicharselectorParams), nullptr);
    (void)picker;
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
    HGrDevice device = FrameGetDevice();
    if (device && (GrDeviceGetMetric(device, GR_METRIC_CAPS) & UICHARSELECTOR_CAPS_RENDER_TARGETS)) {
        m_renderToTexture = true;
        for (unsigned i = 0; i < UI_CHARSELECTOR_PORTRAITS; ++i) {
            m_targets[i] = GrTextureCreateRenderTarget(
                GrDims{UI_CHARSELECTOR_PORTRAIT_SIZE, UI_CHARSELECTOR_PORTRAIT_SIZE}, true);
            m_portraits[i] = UiMaterialFromTexture(m_targets[i]);
            // One failure switches portraits off, but the loop goes on; the block after it gives
            // back whatever was made.
            if (!m_targets[i] || !m_portraits[i]) {
                m_renderToTexture = false;
                continue;
            }
            // Drawn into once, so that the back end makes the target now.
            GrDeviceFlush(device);
            GrDeviceSetRenderTarget(device, m_targets[i], true);
            const uint32_t clear = 0;
            GrDeviceClear(device, 3, &clear);
            GrDeviceFlush(device);
            // Returns to the default target, so later drawing does not land in the portrait.
            GrDeviceSetRenderTarget(device, nullptr, true);
        }
        // Portraits work with the full set or not at all, so a partial success is released too,
        // including the slots that did get a target.
        if (!m_renderToTexture) {
            for (unsigned i = 0; i < UI_CHARSELECTOR_PORTRAITS; ++i) {
                UiCtlRelease(&m_portraits[i]);
                UiCtlRelease(&m_targets[i]);
            }
        }
    }
    // Made whether or not the device has render targets, since empty slots and cards without
    // region art use it.
    m_default = UiMaterialFromArt(UI_CHARSELECTOR_ART_CARD, UICHARSELECTOR_TEXTURE_FLAGS);
}

void CUiCharSelector::OnDestroy()
{
    // Taken out of the list before anything is freed, so a lookup cannot reach a selector that is
    // being torn down.
    std::erase(s_uicharselectors, this);
    FrameUnregisterMessage(m_frameId, FRAME_MSG_RENDER);
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        FreeCard(i);
    m_cards.Clear();
    for (unsigned i = 0; i < UI_CHARSELECTOR_PORTRAITS; ++i) {
        HandleCloseSafe(m_portraits[i]);
        HandleCloseSafe(m_targets[i]);
    }
    HandleCloseSafe(m_default);
}

// Frees a card but leaves its slot, now null, so the other indexes stay as they are. An empty slot
// is accepted, which lets the callers loop over all slots without a test.
void CUiCharSelector::FreeCard(unsigned index)
{
    CUiCharCard* card = m_cards[index];
    if (!card)
        return;
    if (card->model)
        card->model->Release();
    // The quad was built with the region material, so it is closed before the material.
    HandleCloseSafe(card->regionQuad);
    HandleCloseSafe(card->region);
    MEM_DELETE(card);
    m_cards[index] = nullptr;
}

// Without a record or a character, a null card is added and the picker shows the default art,
// which makes an empty slot.
void CUiCharSelector::Add(const UiPregameSlotRec* rec)
{
    CUiCharCard* card = nullptr;
    HGrMaterial material = m_default;
    if (rec && rec->character) {
        card = MEM_NEW(CUiCharCard);
        card->character = *rec->character;
        card->model = rec->model;
        // The card holds its own reference to the model; FreeCard releases it.
        if (card->model)
            card->model->AddRef();
        // If the art cannot be loaded the card keeps the default material and has no background
        // quad, and DrawPortrait then leaves the background at the clear color.
        card->region = UiMaterialFromArt(UiCharSelectorRegionArt(card->character), UICHARSELECTOR_TEXTURE_FLAGS);
        if (card->region) {
            material = card->region;
            // The whole render target, behind everything the portrait's
            // camera sees (drawn with identity transforms).
            const float rect[4] = {-1, -1, 1, 1}, uv[4] = {0, 0, 1, 1};
            card->regionQuad = UiCardSelectBuildQuad(rect, UICHARSELECTOR_BACKGROUND_DEPTH,
                                                     card->region, uv);
        }
    }
    // Pushed even when null, together with the picker's entry below, to keep both lists the same
    // length.
    m_cards.Push(card);
    UiCardSelectAddRec add{1, material, {0, 0, 1, 1}};
    FrameSendMessage(Picker(), UI_CARDSELECT_MSG_ADD, &add, nullptr);
}

void CUiCharSelector::Clear()
{
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        FreeCard(i);
    m_cards.Clear();
    FrameSendMessage(Picker(), UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
}

void CUiCharSelector::Select(const char16_t* name)
{
    // No name, or an empty one, sends -1 to the picker. A name that no card has leaves the
    // selection as it is.
    if (!name || !name[0]) {
        FrameSendMessage(Picker(), UI_CARDSELECT_MSG_SELECT_QUIET,
                         reinterpret_cast<void*>(intptr_t(-1)), nullptr);
        return;
    }
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        if (m_cards[i] && !StrCmp(m_cards[i]->character.name, name)) {
            FrameSendMessage(Picker(), UI_CARDSELECT_MSG_SELECT_QUIET,
                             reinterpret_cast<void*>(uintptr_t(i)), nullptr);
            return;
        }
}

void CUiCharSelector::Remove(const char16_t* name)
{
    if (!name)
        return;
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        if (m_cards[i] && !StrCmp(m_cards[i]->character.name, name)) {
            FreeCard(i);
            // The picker's entry gets the default art instead of being removed. Taking the
            // character out of slot 1 of three leaves the third card at index 2 in both lists.
            UiCardSelectMaterialRec rec{i, m_default};
            FrameSendMessage(Picker(), UI_CARDSELECT_MSG_SET_MATERIAL, &rec, nullptr);
            return;
        }
}

void CUiCharSelector::Rename(const UiPregameRenameRec* rec)
{
    if (!rec || !rec->oldName || !rec->newName)
        return;
    for (unsigned i = 0; i < m_cards.Count(); ++i)
        if (m_cards[i] && !StrCmp(m_cards[i]->character.name, rec->oldName)) {
            // Changes the card's copy of the name, by which Select and Remove find it; the model
            // and the art stay.
            StrCopy(m_cards[i]->character.name, rec->newName, GC_CHAR_NAME_CHARS);
            return;
        }
}

void CUiCharSelector::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if (rec.childCode != 0 || rec.notifyId != UI_CARDSELECT_NOTIFY_SELECT)
        return;
    // Signed, so that a negative index can stand for no card. The parent is told in any case, with
    // a null name for an empty slot or an index outside the list.
    const int32_t index = int32_t(rec.data);
    const CUiCharCard* card =
        index >= 0 && unsigned(index) < m_cards.Count() ? m_cards[unsigned(index)] : nullptr;
    // The record is on the stack and its name points into the card, so the parent must copy the
    // name if it needs it after the call.
    UiCharSelectorNotify notify{card ? card->character.name : nullptr, uint32_t(rec.param),
                                index};
    FrameNotifyParent(m_frameId, UI_CHARSELECTOR_NOTIFY_SELECT, 0, uintptr_t(&notify));
}

// The strip along the top edge: a left and a right end of the art and its
// middle stretched between them.
void CUiCharSelector::OnBuildContent(void* msg)
{
    const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
    if (!(built->invalidLayers & (1u << UICHARSELECTOR_STRIP_LAYER)))
        return;
    const float width = built->clientWidth, height = built->clientHeight;
    // A frame 1600 wide gets ends of 502 with 596 between them. One 800 wide gets two ends of 400
    // and no middle.
    const float end = width < 2 * UICHARSELECTOR_STRIP_END ? width / 2 : UICHARSELECTOR_STRIP_END;
    // Heights run upward, so the strip along the top edge starts 256 below the full height.
    const float bottom = height - UICHARSELECTOR_STRIP_HEIGHT;
    const GrDims art{UICHARSELECTOR_STRIP_ART_W, UICHARSELECTOR_STRIP_ART_H};
    // The part taken from the art follows the drawn width, so a narrow frame crops the ends
    // instead of squeezing them. For ends of 400 the right one starts at 1024 - 400 = 624 in the
    // art.
    const uint32_t endArt = uint32_t(end);
    // 1024 - 2 * 502 leaves 20 texels, which are stretched over the whole middle.
    const uint32_t middle = UICHARSELECTOR_STRIP_ART_W - 2 * uint32_t(UICHARSELECTOR_STRIP_END);
    UiCtlDrawArt(m_frameId, FrameRect{0, bottom, end, height}, UI_CHARSELECTOR_ART_STRIP, art,
                 GrPos{1, 1}, GrDims{endArt - 1, art.y - 2}, UICHARSELECTOR_STRIP_LAYER, nullptr);
    if (width > 2 * end)
        UiCtlDrawArt(m_frameId, FrameRect{end, bottom, width - end, height},
                     UI_CHARSELECTOR_ART_STRIP, art, GrPos{uint32_t(UICHARSELECTOR_STRIP_END), 1},
                     GrDims{middle, art.y - 2}, UICHARSELECTOR_STRIP_LAYER, nullptr);
    UiCtlDrawArt(m_frameId, FrameRect{width - end, bottom, width, height},
                 UI_CHARSELECTOR_ART_STRIP, art, GrPos{art.x - endArt, 1},
                 GrDims{endArt - 1, art.y - 2}, UICHARSELECTOR_STRIP_LAYER, nullptr);
}

void CUiCharSelector::OnShow(void* msg)
{
    // The message value is the new visibility itself, so the fade restarts on showing and not on
    // hiding.
    if (uintptr_t(msg))
        FrameSendMessage(Picker(), UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
}

// Renders a card's model into the target of the slot. The card must have a model and the targets
// must exist, both of which OnFrameRender checks. The transforms and the render target are put
// back before it returns.
void CUiCharSelector::DrawPortrait(CUiCharCard* card, unsigned slot)
{
    HGrDevice device = FrameGetDevice();
    card->points.Clear();
    TArray<float> directions{21};
    card->model->GetKeyedPoints(UICHARSELECTOR_PORTRAIT_KEY, &card->points, &directions);
    // The point to look at if the model yields fewer than the three coordinates of one point. The
    // eye is then at (0, 77.077, -32.272).
    GrVec3 target{0, 0, -60};
    if (card->points.Count() >= 3)
        target = GrVec3{card->points[0], card->points[1], card->points[2]};
    const GrVec3 eye{target.x, target.y + UICHARSELECTOR_EYE_Y, target.z + UICHARSELECTOR_EYE_Z};
    // Half the side of the square view: 1000 * tan(0.105275) is about 105.7, so the portrait
    // covers about 211 units each way.
    const float half = UICHARSELECTOR_DEPTH * std::tan(UICHARSELECTOR_HALF_ANGLE);
    // The portrait's own camera, not composed with the scene's.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, GrRect{-half, -half, half, half},
                        UICHARSELECTOR_DEPTH);
    // The up vector points along negative z, so the positive z offset of the eye puts it below the
    // target, looking slightly up.
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, GrVec3{0, 0, -1});
    card->submodels.Clear();
    card->model->GatherModels(&card->submodels);
    // Done while the portrait's camera is the current one; the background pass below swaps in
    // other transforms before the models are drawn.
    if (card->submodels.Count())
        GrModelsCaptureTransforms(card->submodels.Count(), card->submodels.Ptr());
    // A target is set only between frames of the device: what was queued
    // for the back buffer goes first.
    GrDeviceFlush(device);
    GrDeviceSetRenderTarget(device, m_targets[slot], true);
    GrDeviceClear(device, 3, &UICHARSELECTOR_PORTRAIT_COLOR);
    if (card->regionQuad) {
        // The quad spans -1 to 1, which fills the target only when no transform changes it. The
        // model's camera is pushed aside and comes back with the pops.
        for (unsigned transform : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
            GrTransformPush(transform);
            GrTransformIdentity(transform);
        }
        GrModelSetTransform(card->regionQuad, 0);
        GrModelsCaptureTransforms(1, &card->regionQuad);
        GrDeviceRenderModels(device, 1, &card->regionQuad, 0);
        for (unsigned transform : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
            GrTransformPop(transform, 1);
    }
    if (card->submodels.Count())
        GrDeviceRenderModels(device, card->submodels.Count(), card->submodels.Ptr(), 0);
    // The queued drawing has to finish before the target changes, or it would go to the back
    // buffer.
    GrDeviceFlush(device);
    GrDeviceSetRenderTarget(device, nullptr, true);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    ++m_portraitsDrawn;
}

void CUiCharSelector::OnFrameRender(void* /*msg*/)
{
    if (!m_renderToTexture || !FrameIsVisible(m_frameId))
        return;
    for (unsigned i = 0; i < m_cards.Count(); ++i) {
        CUiCharCard* card = m_cards[i];
        if (!card || !card->model)
            continue;
        // Cards off screen are skipped, so they cost no drawing and take no target from the ring.
        const uint32_t onScreen = FrameAsk<uint32_t>(Picker(), UI_CARDSELECT_MSG_IS_ON_SCREEN, 0,
                                                     reinterpret_cast<void*>(uintptr_t(i)));
        if (!onScreen)
            continue;
        // Each drawn card takes the next target, wrapping to 0 after the last, so a card's target
        // can differ from frame to frame and its material is sent anew each time. No more than
        // UI_CHARSELECTOR_PORTRAITS cards may be on screen at once, or a later one overwrites an
        // earlier one's portrait.
        m_ring = (m_ring + 1) % UI_CHARSELECTOR_PORTRAITS;
        DrawPortrait(card, m_ring);
        UiCardSelectMaterialRec rec{i, m_portraits[m_ring]};
        FrameSendMessage(Picker(), UI_CARDSELECT_MSG_SET_MATERIAL, &rec, nullptr);
    }
}

} // namespace

int32_t UiCharInfoBackgroundProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameCallBaseProc(hdr, msg, out);
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILT) {
        const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
        // The base procedure builds its content first, then the art is added on layer 0 if that
        // layer is being rebuilt.
        const int32_t result = FrameCallBaseProc(hdr, msg, out);
        if (built->invalidLayers & 1u) {
            FrameRect rect = built->clientRect;
            // Heights run upward, so this lets the art reach 36 units above the client area.
            rect.top += UICHARINFO_ART_EXTRA;
            UiCtlDrawArt(hdr->frameId, rect, UI_CHARINFO_ART_BACKGROUND,
                         GrDims{UICHARINFO_ART_SIZE, UICHARINFO_ART_SIZE}, GrPos{0, 0},
                         GrDims{UICHARINFO_ART_SIZE, UICHARINFO_ART_SIZE}, 0, nullptr);
        }
        return result;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t UiCharInfoProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The panel's own questions come after its creation: its object answers.
    const auto info = [hdr] { return UiCtlInstanceOf<CUiCharInfo>(hdr); };
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case FRAME_MSG_DRAW:
            return 0; // the page puts the panel's art behind it
        // This and the queries below read the panel's object, so they need a created panel and a
        // place for the answer. Without a valid character the chapter is -1, both professions are
        // 11 and the flags read 0.
        case UI_CHARINFO_MSG_GET_CHAPTER:
            ASSERT_MSG(out, "chapter");
            *static_cast<int32_t*>(out) = info()->m_chapter;
            return 0;
        case UI_CHARINFO_MSG_GET_PVP:
            ASSERT_MSG(out, "isPvp");
            *static_cast<uint32_t*>(out) = (info()->m_flags & UI_CHARINFO_FLAG_PVP) ? 1 : 0;
            return 0;
        case UI_CHARINFO_MSG_GET_PRIMARY:
            ASSERT_MSG(out, "profPrimary");
            *static_cast<uint32_t*>(out) = info()->m_primary;
            return 0;
        case UI_CHARINFO_MSG_GET_SECONDARY:
            ASSERT_MSG(out, "profSecondary");
            *static_cast<uint32_t*>(out) = info()->m_secondary;
            return 0;
        case UI_CHARINFO_MSG_GET_VALID:
            ASSERT_MSG(out, "summaryIsValid");
            *static_cast<uint32_t*>(out) = (info()->m_flags & UI_CHARINFO_FLAG_VALID) ? 1 : 0;
            return 0;
        case UI_CHARINFO_MSG_SHOW:
            // A null name is ignored and the panel keeps what it shows.
            if (msg)
                info()->Show(static_cast<const char16_t*>(msg));
            return 0;
        default:
            if (!hdr->param)
                return FrameCallBaseProc(hdr, msg, out);
            return UiCtlBoundProc<CUiCharInfo>(hdr, msg, out);
    }
}

uint32_t UiCharSelectorRegionArt(const GcCharacter& character)
{
    UiCharSummary summary;
    bool invalid = false;
    const unsigned bytes = character.summaryBytes < GC_CHAR_SUMMARY_BYTES ? character.summaryBytes
                                                                          : GC_CHAR_SUMMARY_BYTES;
    // Stays in force if the summary cannot be decoded, its map id is too high, the map has no
    // data, or its region lies outside the table's regions.
    unsigned region = UICHARSELECTOR_REGION_UNKNOWN;
    if (UiCharSummaryDecode(&summary, bytes, character.summary, &invalid) &&
        summary.mapId < UI_CHAR_SUMMARY_MAP_ALWAYS) {
        const ConstMissionClientData* data = ConstMissionGetClientData(summary.mapId);
        if (data && data->region < UI_CHARSELECTOR_REGIONS)
            region = data->region;
    }
    return UI_CHARSELECTOR_REGION_ART[region];
}

int32_t UiCharSelectorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE)
        return FrameAnswerBase(msg, FrameDefProc);
    if (!hdr->param)
        return FrameCallBaseProc(hdr, msg, out);
    // Takes the selector's own messages, up to the rename one, and only while an object is
    // attached. Everything else goes to the bound procedure.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= UI_CHARSELECTOR_MSG_RENAME && *hdr->param) {
        auto* selector = UiCtlInstanceOf<CUiCharSelector>(hdr);
        switch (hdr->msgId) {
            case UI_CHARSELECTOR_MSG_ADD:
                selector->Add(static_cast<const UiPregameSlotRec*>(msg));
                return 0;
            case UI_CHARSELECTOR_MSG_CLEAR:
                selector->Clear();
                return 0;
            case UI_CHARSELECTOR_MSG_SELECT:
                selector->Select(static_cast<const char16_t*>(msg));
                return 0;
            case UI_CHARSELECTOR_MSG_GET_SELECTED:
                ASSERT_MSG(out, "out");
                *static_cast<int32_t*>(out) = -1;
                FrameSendMessage(selector->Picker(), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, out);
                return 0;
            case UI_CHARSELECTOR_MSG_REMOVE:
                selector->Remove(static_cast<const char16_t*>(msg));
                return 0;
            // The range test above leaves the rename message for this branch. A new message
            // numbered inside that range needs its own case, or its data would be read as a rename
            // record.
            default:
                selector->Rename(static_cast<const UiPregameRenameRec*>(msg));
                return 0;
        }
    }
    return UiCtlBoundProc<CUiCharSelector>(hdr, msg, out);
}

// Fills in the state of the selector with this frame id. Id 0 matches none, and when false is
// returned info is left untouched.
bool UiCharSelectorGetInfo(uint32_t frameId, UiCharSelectorInfo* info)
{
    for (const CUiCharSelector* selector : s_uicharselectors) {
        if (!frameId || selector->m_frameId != frameId)
            continue;
        info->cards = selector->m_cards.Count();
        info->characters = 0;
        // Empty slots count as cards but not as characters: five slots with two empty give 5 and
        // 3.
        for (unsigned i = 0; i < selector->m_cards.Count(); ++i)
            info->characters += selector->m_cards[i] != nullptr;
        info->portraits = selector->m_renderToTexture;
        info->ringIndex = selector->m_ring;
        info->portraitsDrawn = selector->m_portraitsDrawn;
        return true;
    }
    return false;
}
