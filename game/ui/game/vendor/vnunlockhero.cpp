// The hero unlock page.
#include "game/ui/game/vendor/vnunlockhero.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/composite/composite.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/constattrib.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnbagselect.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"

#include <algorithm>

namespace {

// Text ids handed to TextEncodeId and TextEncode. The ids are tied to the parameters passed with
// them: UNLOCKED_NAMED gets one coded text, COST a number, ENTRY the hero's name and profession as
// two coded texts. A replacement id has to take the same parameters.
const uint32_t VNHERO_TEXT_INTRO = 54517;
const uint32_t VNHERO_TEXT_UNLOCKED_NAMED = 54559;
const uint32_t VNHERO_TEXT_COST = 54516;
const uint32_t VNHERO_TEXT_UNLOCK = 35046;
const uint32_t VNHERO_TEXT_ENTRY = 56262;
const uint32_t VNHERO_BTN_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNHERO_TEXT_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNHERO_PREVIEW_TEXT_STYLES =
    CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER | FRAME_STYLE_PARENT_QUEUE;
// The preview's hero name is a heading; its profession the plain line below.
const int32_t VNHERO_PREVIEW_NAME_TEXT_STYLE = 8;
const int32_t VNHERO_PREVIEW_PROFESSION_TEXT_STYLE = 7;
const uint32_t VNHERO_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNHERO_LIST_STYLES =
    CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST;
// Marks a dialog answer as a hero unlock. Unlock ORs the hero id into the low bits, so hero 5 goes
// out as 0x0E000005; ids therefore have to stay below 0x01000000.
const uint32_t VNHERO_ANSWER_UNLOCK = 0x0E000000;
// Hero entry messages.
const uint32_t VNHERO_ENTRY_MSG_UNSELECT = VN_ITEM_MSG_UNHIGHLIGHT;
const uint32_t VNHERO_ENTRY_MSG_SELECT = VN_ITEM_MSG_HIGHLIGHT;
const uint32_t VNHERO_ENTRY_MSG_GET_DEF = 72;
const uint32_t VNHERO_ENTRY_MSG_UNLOCKED = 73;
// Hero preview messages.
const uint32_t VNHERO_PREVIEW_MSG_HIDE = 70;
const uint32_t VNHERO_PREVIEW_MSG_SHOW = 71;
// Hero list notifications: an entry was double-clicked; the selection
// changed (param: the hero, 0 for none).
const uint32_t VNHERO_LIST_NOTIFY_ACTIVATED = 6;
const uint32_t VNHERO_LIST_NOTIFY_SELECTION = 7;
// The preview hides and shows its children as one set through this table. A child added to the
// preview has to be listed here as well, or it will not follow the selection.
const uint32_t VNHERO_PREVIEW_CHILDREN[] = {VN_HERO_PREVIEW_DOLL, VN_HERO_PREVIEW_NAME,
                                            VN_HERO_PREVIEW_PROFESSION, VN_HERO_PREVIEW_DESC};
// The preview's doll: scaled to the figure's height, turned by the mouse,
// zoomed on its head.
const uint32_t VNHERO_DOLL_STYLES = DOLL_STYLE_SCALED;
const uint32_t VNHERO_DOLL_VIEW = 4;
const uint32_t VNHERO_NAME_STYLES =
    CTLTEXT_STYLE_VCENTER | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t VNHERO_STATUS_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t VNHERO_ENTRY_FONT_FLAGS = GR_FONT_SOFT_SHADOW; // the name and the status
// The doll's width also fixes where the text column starts: VnheroLayoutPreview places the texts 4
// beyond it, at 100.
const float VNHERO_DOLL_WIDTH = 96;
const float VNHERO_PREVIEW_HEIGHT = 150;
const float VNHERO_LINE = 16;

// Puts a number into the pointer-sized message parameter. Going through uintptr_t makes the
// widening explicit where a pointer is larger than 32 bits.
void* VnheroWord(uint32_t v)
{
    return reinterpret_cast<void*>(uintptr_t(v));
}

// VnHeroDefFromOffer copies the profession word as it arrives, so its range is tested here, before
// the lookup. A value of CHAR_PROFESSIONS or more gives UI_TEXT_NONE.
uint32_t VnheroProfessionText(uint32_t profession)
{
    return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionText(profession) : UI_TEXT_NONE;
}

// Reads the stat afresh on each call and keeps no copy. That is why the entries and the page need
// no more than a redraw when GM_MSG_STAT_CHANGED names this stat.
uint32_t VnheroPoints()
{
    return CharCliGetStat(VN_REWARD_POINTS_STAT);
}

// The unlocked test comes first, so an unlocked hero is dimmed however few points there are.
// Otherwise having exactly the cost is enough: with a cost of 500, 499 points give the warning
// colour and 500 the normal one.
uint32_t VnheroStatusColor(const VnHeroDef& def)
{
    if (def.flags & VN_HERO_FLAG_UNLOCKED)
        return UI_COLOR_DIM;
    return VnheroPoints() < def.cost ? UI_COLOR_WARNING : UI_COLOR_TEXT;
}

// ---------------------------------------------------------------------------
// Hero entry

class CVnHeroEntry : public UiCtlInstance
{
  public:
    // The create message holds a pointer to the caller's VnHeroDef. It is copied before anything
    // else, since OnOffers passes a local that ends with its loop pass, and the texts below are
    // built from the copy. The hero id has to be inside the hero table, which VnHeroDefFromOffer
    // has checked.
    void OnCreate(void* msg) override
    {
        m_def = *static_cast<const VnHeroDef* const*>(msg)[0];
        const ConstHero* row = ConstHeroGet(m_def.hero);
        const uint32_t name = FrameCreate(m_frameId, VNHERO_NAME_STYLES, VN_HERO_ENTRY_NAME,
                                          CtlTextProc, nullptr, u"TxtName");
        CtlTextSetCoded(name, TextEncode(VNHERO_TEXT_ENTRY, TEXT_PARAM_CODED_1,
                                         TextEncodeId(row->text[0]), TEXT_PARAM_CODED_2,
                                         TextEncodeId(VnheroProfessionText(m_def.profession)),
                                         TEXT_PARAM_END));
        CtlTextSetColor(name, UI_COLOR_TEXT);
        CtlTextSetFlags(name, VNHERO_ENTRY_FONT_FLAGS);
        const uint32_t status = FrameCreate(m_frameId, VNHERO_STATUS_STYLES, VN_HERO_ENTRY_STATUS,
                                            CtlTextProc, nullptr, u"TxtStatus");
        CtlTextSetFlags(status, VNHERO_ENTRY_FONT_FLAGS);
        const uint32_t sel =
            FrameCreate(m_frameId, FRAME_STYLE_FILL_PARENT, VN_HERO_ENTRY_SELECTION,
                        GmCtlSelectionProc, nullptr, u"Selection");
        FrameSetDepth(sel, -1);
        // The name covers 4 to 204 and the status 210 to 296, which fits the fallback width of
        // 300. Both end at 34, inside the height of 36 that OnMeasure answers.
        FrameSetRect(name, FramePoint{4, 2}, FramePoint{200, 32});
        FrameSetRect(status, FramePoint{210, 2}, FramePoint{86, 32});
        // Fills in the status text and colour, so the status child has to exist by now.
        Refresh();
        // The entry listens for stat changes itself. Its cost changes colour without the page
        // having to walk the list.
        FrameRegisterMessage(m_frameId, GM_MSG_STAT_CHANGED);
    }
    // Passes the click to the shared item helper. VnHeroListProc waits for the double-click
    // notification of its entries and turns it into an unlock request.
    void OnMouseDown(void* msg) override { VnItemNotifyClick(m_frameId, msg); }
    void OnMouseHover(void* msg) override
    {
        FrameSendMessage(FrameGetChild(m_frameId, VN_HERO_ENTRY_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
    }
    // Takes the width on offer, or 300 when none is given, at a fixed height of 36. The 1 handed
    // to KeepFromBase matches what the preview returns for its own measure message.
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        FrameAnswerMeasure(msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 300, 36});
        KeepFromBase(1);
    }

    // Rewrites the status from m_def alone: the unlocked text when the flag is set, otherwise the
    // cost as a number. It can be called again at any time after OnCreate, and is, when the hero
    // gets unlocked or the reward points change.
    void Refresh()
    {
        const uint32_t status = FrameGetChild(m_frameId, VN_HERO_ENTRY_STATUS);
        if (m_def.flags & VN_HERO_FLAG_UNLOCKED)
            CtlTextSetCoded(status, TextEncodeId(VENDOR_TEXT_UNLOCKED));
        else
            CtlTextSetCoded(status, TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, m_def.cost,
                                               TEXT_PARAM_END));
        CtlTextSetColor(status, VnheroStatusColor(m_def));
    }

    // The entry's own copy of the offer. GET_DEF hands it out, and the preview and the page's
    // SelectedDef both work from it.
    VnHeroDef m_def = {};
};

int32_t VnHeroEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Without an instance behind the header there is no m_def to work on, so creation and other
    // early messages go straight to the bound procedure. Past this point e can be used.
    if (!hdr->param || !*hdr->param)
        return UiCtlBoundProc<CVnHeroEntry>(hdr, msg, out);
    auto* e = UiCtlInstanceOf<CVnHeroEntry>(hdr);
    switch (hdr->msgId) {
        case VNHERO_ENTRY_MSG_UNSELECT:
        // Both messages share one path: the selection frame gets the new state, and the name
        // switches between label and text colour. The status keeps its colour, because that one
        // tells whether the hero can be afforded.
        case VNHERO_ENTRY_MSG_SELECT: {
            const bool selected = hdr->msgId == VNHERO_ENTRY_MSG_SELECT;
            FrameSendMessage(FrameGetChild(hdr->frameId, VN_HERO_ENTRY_SELECTION),
                             GM_CTL_SELECTION_MSG_SET_SELECTED, VnheroWord(selected), nullptr);
            CtlTextSetColor(FrameGetChild(hdr->frameId, VN_HERO_ENTRY_NAME),
                            selected ? UI_COLOR_LABEL : UI_COLOR_TEXT);
            return 0;
        }
        // Copies the whole record into the caller's VnHeroDef, so the caller holds no pointer into
        // the entry, which OnOffers may remove and build anew.
        case VNHERO_ENTRY_MSG_GET_DEF:
            ASSERT_MSG(out, "heroDef");
            *static_cast<VnHeroDef*>(out) = e->m_def;
            return 0;
        // Sent by the page once an unlock has gone through. It adds the one flag bit and leaves
        // the others, then redraws, so the entry need not wait for a new offer message.
        case VNHERO_ENTRY_MSG_UNLOCKED:
            e->m_def.flags |= VN_HERO_FLAG_UNLOCKED;
            e->Refresh();
            return 0;
        // The message carries the id of the changed stat. Stats other than the reward points are
        // ignored, as is a message with no parameter.
        case GM_MSG_STAT_CHANGED:
            if (msg && *static_cast<const uint32_t*>(msg) == VN_REWARD_POINTS_STAT)
                e->Refresh();
            return 0;
        default:
            return UiCtlBoundProc<CVnHeroEntry>(hdr, msg, out);
    }
}

// ---------------------------------------------------------------------------
// Hero preview: the name, the profession and the description.

// The doll at the left over the whole height, the name and the profession
// beside it at the top, a line's gap, the description below.
void VnheroLayoutPreview(uint32_t preview)
{
    // A frame without a size yet leaves zeros here, and the next line puts 400 by
    // VNHERO_PREVIEW_HEIGHT in their place, so the children get usable rectangles even during
    // creation.
    FramePoint size{};
    FrameGetGeometry(preview, nullptr, &size, nullptr, nullptr);
    const float w = size.x > 0 ? size.x : 400, h = size.y > 0 ? size.y : VNHERO_PREVIEW_HEIGHT;
    const float x = VNHERO_DOLL_WIDTH + 4, textW = std::max(w - x, 0.0f);
    // Rectangles are given by their lower left corner, with y growing upwards. Negative bottoms
    // and heights are raised to 0, so a preview lower than its texts does not produce inverted
    // rectangles.
    auto place = [&](uint32_t code, float left, float bottom, float cw, float ch) {
        FrameSetRect(FrameGetChild(preview, code), FramePoint{left, std::max(bottom, 0.0f)},
                     FramePoint{cw, std::max(ch, 0.0f)});
    };
    // With the default 400 by 150, the doll takes 96 by 150, the name sits at 126 and the
    // profession at 106. The description fills 0 to 90, which is 150 less the 44 of the two lines
    // and the gap of 16. The three texts start at 100 and are 300 wide.
    place(VN_HERO_PREVIEW_DOLL, 0, 0, VNHERO_DOLL_WIDTH, h);
    place(VN_HERO_PREVIEW_NAME, x, h - 24, textW, 24);
    place(VN_HERO_PREVIEW_PROFESSION, x, h - 44, textW, 20);
    place(VN_HERO_PREVIEW_DESC, x, 0, textW, h - 44 - VNHERO_LINE);
}

// The doll shows the hero's creature, turned by the mouse, zoomed on the
// head's view.
void VnheroShowCreature(uint32_t doll, const VnHeroDef& def)
{
    const float origin[3] = {0, 0, 0};
    HModel model = nullptr;
    // The composite is needed here just to obtain the model for the doll. Both appearance words
    // come from the offer.
    HComposite composite =
        CompositeMonsterCreate(def.appearance1, def.appearance2, origin, &model, nullptr);
    const GmDollModel rec{model};
    // The doll is given the model while the local handle is still open; the handles are closed
    // after the message has returned. Closing them earlier would pass the doll a handle that is
    // already gone.
    FrameSendMessage(doll, GM_DOLL_MSG_SET_MODEL, const_cast<GmDollModel*>(&rec), nullptr);
    HandleCloseSafe(model);
    // Creation can leave the composite null, and then there is nothing to close.
    if (composite)
        CompositeClose(composite);
}

int32_t VnHeroPreviewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Builds the four children hidden, since nothing is selected at first;
        // VNHERO_PREVIEW_MSG_SHOW reveals them. The case breaks rather than returning, so the base
        // procedure sees the creation too.
        case FRAME_MSG_CREATE: {
            const uint32_t doll = FrameCreate(hdr->frameId, VNHERO_DOLL_STYLES,
                                              VN_HERO_PREVIEW_DOLL, GmDollProc, nullptr, u"Doll");
            GmDollRotate options{1, 1, VNHERO_DOLL_VIEW};
            FrameSendMessage(doll, GM_DOLL_MSG_ROTATE, &options, nullptr);
            FrameShow(doll, 0);
            // The two headings differ in child code and text style alone, so one loop creates
            // both.
            const struct
            {
                uint32_t code;
                int32_t textStyle;
            } texts[] = {{VN_HERO_PREVIEW_NAME, VNHERO_PREVIEW_NAME_TEXT_STYLE},
                         {VN_HERO_PREVIEW_PROFESSION, VNHERO_PREVIEW_PROFESSION_TEXT_STYLE}};
            for (const auto& t : texts) {
                const uint32_t text = FrameCreate(hdr->frameId, VNHERO_PREVIEW_TEXT_STYLES, t.code,
                                                  CtlTextProc, nullptr, u"Text");
                FrameSetTextStyle(text, t.textStyle);
                FrameShow(text, 0);
            }
            // 0x40000 is not a style the multi-line text reads; kept as the page had it.
            CtlViewCreateRec page = {0x40000, CtlTextMlProc, nullptr};
            FrameShow(FrameCreate(hdr->frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                                  VN_HERO_PREVIEW_DESC, UiCtlViewProc, &page, u"Description"),
                      0);
            VnheroLayoutPreview(hdr->frameId);
            break;
        }
        case FRAME_MSG_RECT_CHANGED:
            VnheroLayoutPreview(hdr->frameId);
            break;
        // Hides the children and leaves their contents, which the next show message overwrites
        // before they appear again.
        case VNHERO_PREVIEW_MSG_HIDE:
            for (uint32_t code : VNHERO_PREVIEW_CHILDREN)
                FrameShow(FrameGetChild(hdr->frameId, code), 0);
            return 0;
        // Fills in every child first and shows them afterwards, so the previous hero's name or
        // figure does not appear beside the new one's. The definition is read during the call and
        // not kept.
        case VNHERO_PREVIEW_MSG_SHOW: {
            const auto& def = *static_cast<const VnHeroDef*>(msg);
            const ConstHero* row = ConstHeroGet(def.hero);
            CtlTextSetCoded(FrameGetChild(hdr->frameId, VN_HERO_PREVIEW_NAME),
                            TextEncodeId(row->text[0]));
            CtlTextSetCoded(FrameGetChild(hdr->frameId, VN_HERO_PREVIEW_PROFESSION),
                            TextEncodeId(VnheroProfessionText(def.profession)));
            // The description is a scrolling view, and its text belongs to the page inside it. The
            // message therefore goes to CtlViewGetPage's frame and not to the child itself.
            FrameSendMessage(CtlViewGetPage(FrameGetChild(hdr->frameId, VN_HERO_PREVIEW_DESC)),
                             CTLTEXTML_MSG_SET_CODED,
                             const_cast<char16_t*>(TextEncodeId(row->text[2])), nullptr);
            VnheroShowCreature(FrameGetChild(hdr->frameId, VN_HERO_PREVIEW_DOLL), def);
            for (uint32_t code : VNHERO_PREVIEW_CHILDREN)
                FrameShow(FrameGetChild(hdr->frameId, code), 1);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            FrameAnswerMeasure(
                msg, FramePoint{rec->maxWidth > 0 ? rec->maxWidth : 400, VNHERO_PREVIEW_HEIGHT});
            return 1;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Page

class CVnUnlockHero : public CVendorFormPage
{
  public:
    // The selected hero's id, 0 for none. It is set from the list's notification and read by
    // Update and Unlock.
    uint32_t selection = 0;
    // The hero whose unlock has been requested and not yet answered, 0 for none. While it is set,
    // the unlock button stays disabled for every hero, so one request is out at a time.
    uint32_t pendingHero = 0;
    // Indexed by hero id and grown on demand. It is the page's own record beside the entries'
    // flags, so an unlock has to be written to both, as OnAnswer does.
    std::vector<bool> unlocked;

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t HeroList() const { return Child(VN_UNLOCK_HERO_LIST); }
    uint32_t Entries() const
    {
        return CtlViewGetPage(FrameGetChild(HeroList(), VN_HERO_LIST_VIEW));
    }
    // An id beyond the vector's end has not been marked yet and counts as locked.
    bool IsUnlocked(uint32_t hero) const { return hero < unlocked.size() && unlocked[hero]; }
    // Grows the vector just far enough: marking hero 5 in an empty one gives six elements, of
    // which 0 to 4 are false.
    void SetUnlocked(uint32_t hero)
    {
        if (hero >= unlocked.size())
            unlocked.resize(hero + 1, false);
        unlocked[hero] = true;
    }
    // Asks the selected entry for its record. It returns false, with def untouched, when nothing
    // is selected or the list has no entry for that id, so callers should set def up beforehand.
    bool SelectedDef(VnHeroDef* def) const
    {
        const uint32_t entry = selection ? CtlFrameListGetItemFrameId(Entries(), selection) : 0;
        if (!entry)
            return false;
        FrameSendMessage(entry, VNHERO_ENTRY_MSG_GET_DEF, nullptr, def);
        return true;
    }

    // Brings the status line and the unlock button in line with the page's state. Whatever changes
    // the selection, the pending hero, the unlocked set or the points has to call it afterwards.
    void Update()
    {
        VnHeroDef def = {};
        const bool has = SelectedDef(&def);
        const uint32_t status = Child(VN_UNLOCK_HERO_TXT_STATUS);
        FrameShow(status, has ? 1 : 0);
        if (has) {
            const ConstHero* row = ConstHeroGet(def.hero);
            if (IsUnlocked(def.hero)) {
                CtlTextSetCoded(status, TextEncode(VNHERO_TEXT_UNLOCKED_NAMED, TEXT_PARAM_CODED_1,
                                                   TextEncodeId(row->text[0]), TEXT_PARAM_END));
                CtlTextSetColor(status, UI_COLOR_DIM);
            } else {
                CtlTextSetCoded(status, TextEncode(VNHERO_TEXT_COST, TEXT_PARAM_NUMBER_1, def.cost,
                                                   TEXT_PARAM_END));
                CtlTextSetColor(status,
                                VnheroPoints() < def.cost ? UI_COLOR_WARNING : UI_COLOR_TEXT);
            }
        }
        // The button needs a selected hero with no request out, not yet unlocked and affordable.
        // Unlock relies on this result instead of repeating the tests, so a new condition belongs
        // here.
        FrameEnable(Child(VN_UNLOCK_HERO_BTN_UNLOCK),
                    has && !pendingHero && !IsUnlocked(def.hero) && VnheroPoints() >= def.cost ? 1
                                                                                               : 0);
    }

    void UpdatePoints()
    {
        CtlTextSetCoded(Child(VN_UNLOCK_HERO_TXT_POINTS),
                        TextEncode(VENDOR_TEXT_REWARD_POINTS, TEXT_PARAM_NUMBER_1, VnheroPoints(),
                                   TEXT_PARAM_END));
    }

    // Creates the children, then fills and places them, and registers for broadcasts last, so a
    // broadcast finds the children in place. Layout and Update look the children up by code and
    // have to follow their creation.
    void Create(const VendorServiceOffer& offer) override
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_UNLOCK_HERO,
                   "CHAR_TRANSACTION_UNLOCK_HERO == createParam.service");
        const uint32_t intro = FrameCreate(m_frameId, VNHERO_TEXT_STYLES, VN_UNLOCK_HERO_TXT_INTRO,
                                           CtlTextMlProc, nullptr, u"TxtIntro");
        FrameSendMessage(intro, CTLTEXTML_MSG_SET_CODED,
                         const_cast<char16_t*>(TextEncodeId(VNHERO_TEXT_INTRO)), nullptr);
        const uint32_t points =
            FrameCreate(m_frameId, VNHERO_TEXT_STYLES, VN_UNLOCK_HERO_TXT_POINTS, CtlTextProc,
                        nullptr, u"TxtPoints");
        CtlTextSetColor(points, UI_COLOR_LABEL);
        const uint32_t status =
            FrameCreate(m_frameId, VNHERO_TEXT_STYLES, VN_UNLOCK_HERO_TXT_STATUS, CtlTextProc,
                        nullptr, u"TxtStatus");
        FrameSetDepth(status, 1);
        FrameCreate(m_frameId, VNHERO_BTN_STYLES, VN_UNLOCK_HERO_BTN_UNLOCK, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VNHERO_TEXT_UNLOCK)), u"BtnUnlock");
        FrameCreate(m_frameId, VNHERO_BTN_STYLES, VN_UNLOCK_HERO_BTN_DONE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(VENDOR_TEXT_DONE)), u"BtnDone");
        FrameCreate(m_frameId, 0, VN_UNLOCK_HERO_LIST, VnHeroListProc, nullptr, u"HeroList");
        UpdatePoints();
        Layout();
        Update();
        const uint32_t heard[] = {GM_MSG_STAT_CHANGED, VENDOR_UI_MSG_ERROR, VN_UI_MSG_HERO_OFFERS, VENDOR_UI_MSG_DONE};
        for (uint32_t id : heard)
            FrameRegisterMessage(m_frameId, id);
    }

    // Joins the preview and the scrolling list of heroes and stands between them and the page. It
    // turns the frame list's notifications into the two VNHERO_LIST_NOTIFY ones, so the page does
    // not have to know how the list is built.
    static int32_t VnHeroListProc(const FrameMsgHdr* hdr, void* msg, void* out)
    {
        switch (hdr->msgId) {
            case FRAME_MSG_CREATE: {
                const uint32_t preview = FrameCreate(hdr->frameId, 0, VN_HERO_LIST_PREVIEW,
                                                     VnHeroPreviewProc, nullptr, u"Preview");
                CtlViewCreateRec page = {VNHERO_LIST_STYLES, CtlFrameListSelProc, nullptr};
                const uint32_t view =
                    FrameCreate(hdr->frameId, VNHERO_VIEW_STYLES, VN_HERO_LIST_VIEW, UiCtlViewProc,
                                &page, u"Heroes");
                // The preview covers 150 to 300 and the list 0 to 146 below it, which leaves a gap
                // of 4.
                FrameSetRect(preview, FramePoint{0, 150}, FramePoint{400, 150});
                FrameSetRect(view, FramePoint{0, 0}, FramePoint{400, 146});
                break;
            }
            case FRAME_MSG_NOTIFY: {
                const auto* rec = static_cast<const FrameNotifyRec*>(msg);
                // Notifications below FRAME_NOTIFY_EX, and those of other children, are left to
                // the base procedure.
                if (rec->notifyId < FRAME_NOTIFY_EX || rec->childCode != VN_HERO_LIST_VIEW)
                    break;
                const uint32_t preview = FrameGetChild(hdr->frameId, VN_HERO_LIST_PREVIEW);
                // The list uses hero ids as item codes, so the param leads to the entry's frame.
                // The preview is updated before the page hears of the new selection.
                if (rec->notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                    const uint32_t entry = CtlFrameListGetItemFrameId(CtlViewGetPage(rec->childId),
                                                                      uint32_t(rec->param));
                    VnHeroDef def = FrameAsk<VnHeroDef>(entry, VNHERO_ENTRY_MSG_GET_DEF);
                    FrameSendMessage(preview, VNHERO_PREVIEW_MSG_SHOW, &def, nullptr);
                    FrameNotifyParent(hdr->frameId, VNHERO_LIST_NOTIFY_SELECTION, rec->param, 0);
                } else if (rec->notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
                    FrameSendMessage(preview, VNHERO_PREVIEW_MSG_HIDE, nullptr, nullptr);
                    // A param of 0 tells the page that no hero is selected.
                    FrameNotifyParent(hdr->frameId, VNHERO_LIST_NOTIFY_SELECTION, 0, 0);
                } else if (const FrameNotifyRec* inner = CtlFrameListItemNotify(*rec)) {
                    // The double click carries no hero; the page unlocks the one it already holds
                    // as its selection.
                    if (inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                        FrameNotifyParent(hdr->frameId, VNHERO_LIST_NOTIFY_ACTIVATED, 0, 0);
                }
                return 0;
            }
            default:
                break;
        }
        return FrameCallBaseProc(hdr, msg, out);
    }

    // Measured from the lower left corner. On a page 400 high the introduction starts at 360, the
    // points at 320 and the status at 34, and the list fills 60 to 300. On a page of 160 or less
    // the list gets height 0.
    void Layout() override
    {
        const FramePoint size = VendorPageClientSize(m_frameId, VENDOR_FORM_SIZE);
        const float w = size.x, h = size.y;
        auto place = [&](uint32_t code, float x, float y, float cw, float ch) {
            FrameSetRect(Child(code), FramePoint{x, y}, FramePoint{cw, ch});
        };
        place(VN_UNLOCK_HERO_TXT_INTRO, 0, h - 40, w, 40);
        place(VN_UNLOCK_HERO_TXT_POINTS, 0, h - 80, w, 20);
        place(VN_UNLOCK_HERO_BTN_DONE, w - 100, 0, 100, 24);
        place(VN_UNLOCK_HERO_BTN_UNLOCK, w - 204, 0, 100, 24);
        place(VN_UNLOCK_HERO_TXT_STATUS, 0, 34, w, 20);
        const float bottom = 60, top = h - 100;
        place(VN_UNLOCK_HERO_LIST, 0, bottom, w, top > bottom ? top - bottom : 0);
    }

    // Adds the offers to the list without clearing it, so heroes from an earlier message stay.
    // Each entry is VN_HERO_OFFER_WORDS long, and one with an id beyond the hero table is skipped
    // while the rest go on.
    void OnOffers(const VnHeroOffersUi& ui)
    {
        for (uint32_t i = 0; i < ui.count && ui.entries; ++i) {
            VnHeroDef def;
            if (!VnHeroDefFromOffer(ui.entries + i * VN_HERO_OFFER_WORDS, &def))
                continue;
            if (def.flags & VN_HERO_FLAG_UNLOCKED)
                SetUnlocked(def.hero);
            // A hero that is offered again replaces its old entry. Without the removal, one id
            // would be added twice, and lookups by hero id need it to be unique.
            if (CtlFrameListGetItemFrameId(Entries(), def.hero))
                CtlFrameListRemoveItem(Entries(), def.hero);
            CtlFrameListAddItem(Entries(), 0, def.hero, VnHeroEntryProc, &def);
        }
        Update();
    }

    // Reached from the button and from a double click on an entry. The second way bypasses the
    // button, so the button's enabled state is tested here to apply the same conditions to both.
    void Unlock()
    {
        if (pendingHero || !selection || !FrameIsEnabled(Child(VN_UNLOCK_HERO_BTN_UNLOCK)))
            return;
        // A result other than 0 means the answer did not go out. The pending hero is then left at
        // 0 and the player can try again.
        if (CharCliDialogAnswer(selection | VNHERO_ANSWER_UNLOCK) != 0)
            return;
        pendingHero = selection;
        Update();
    }

    void OnNotify(const FrameNotifyRec& notify) override
    {
        const FrameNotifyRec* rec = &notify;
        if (rec->childCode == VN_UNLOCK_HERO_BTN_DONE && rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
        } else if (rec->childCode == VN_UNLOCK_HERO_BTN_UNLOCK &&
                   rec->notifyId == CTLBTN_NOTIFY_CLICKED) {
            Unlock();
        } else if (rec->childCode == VN_UNLOCK_HERO_LIST) {
            if (rec->notifyId == VNHERO_LIST_NOTIFY_SELECTION) {
                selection = uint32_t(rec->param);
                Update();
            } else if (rec->notifyId == VNHERO_LIST_NOTIFY_ACTIVATED) {
                Unlock();
            }
        }
    }

    // Ends the request whether it succeeded or failed, because otherwise pendingHero would keep
    // the button disabled. Answers that arrive with nothing pending, or that TakeAnswer does not
    // accept, change nothing.
    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        if (!pendingHero || !TakeAnswer(msgId, msg, CHAR_TRANSACTION_UNLOCK_HERO,
                                        VN_UNLOCK_HERO_ERROR, VENDOR_SOUND_BUY))
            return;
        if (msgId == VENDOR_UI_MSG_DONE) {
            // Uses pendingHero and not selection, since the player may have picked another hero
            // while the request was out. It is cleared after these lines for the same reason.
            SetUnlocked(pendingHero);
            if (const uint32_t entry = CtlFrameListGetItemFrameId(Entries(), pendingHero))
                FrameSendMessage(entry, VNHERO_ENTRY_MSG_UNLOCKED, nullptr, nullptr);
        }
        pendingHero = 0;
        Update();
    }

    // The page's own messages and broadcasts; -1 for every other.
    int32_t OnUiMessage(uint32_t msgId, void* msg)
    {
        switch (msgId) {
            case VN_UI_MSG_HERO_OFFERS:
                if (msg)
                    OnOffers(*static_cast<const VnHeroOffersUi*>(msg));
                return 0;
            case GM_MSG_STAT_CHANGED:
                // New points affect both the points line and the button, so both are refreshed.
                // The list entries hear the same broadcast themselves.
                if (msg && *static_cast<const uint32_t*>(msg) == VN_REWARD_POINTS_STAT) {
                    UpdatePoints();
                    Update();
                }
                return 0;
            default:
                return -1;
        }
    }
};

} // namespace

// The id is checked before ConstHeroGet uses it, and def stays untouched on failure. Words 0, 3,
// 5, 6 and 8 of the offer are used; the cost is read from the hero table and not from the offer.
bool VnHeroDefFromOffer(const uint32_t* entry, VnHeroDef* def)
{
    if (entry[0] >= CONST_HEROES) {
        LOG_AT(2, "Hero unlocks: hero %u beyond the hero table; skipped", entry[0]);
        return false;
    }
    def->hero = entry[0];
    def->profession = entry[3];
    def->appearance1 = entry[5];
    def->appearance2 = entry[6];
    def->flags = entry[8];
    def->cost = ConstHeroGet(entry[0])->value;
    return true;
}

int32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Until a page is bound to the frame this yields null, and the message, creation included,
    // goes to VendorPageProc. After that the two queries are answered first, then the page's own
    // messages.
    if (auto* page = UiCtlBoundAs<CVnUnlockHero>(hdr)) {
        if (hdr->msgId == VN_UNLOCK_HERO_MSG_GET_PENDING ||
            hdr->msgId == VN_UNLOCK_HERO_MSG_GET_SELECTION) {
            FrameAnswerValue<uint32_t>(out, hdr->msgId == VN_UNLOCK_HERO_MSG_GET_PENDING
                                                ? page->pendingHero
                                                : page->selection);
            return 0;
        }
        // A result of -1 means the page has no use for the message, and it continues to
        // VendorPageProc. The done and error messages registered in Create take that way.
        const int32_t handled = page->OnUiMessage(hdr->msgId, msg);
        if (handled >= 0)
            return handled;
    }
    return VendorPageProc<CVnUnlockHero>(hdr, msg, out);
}
