// The parties view of the tournament window: the tournament's details, the
// instance and sort selectors and the parties of the shown instance.
#include "base/os/win32/exe/errassert.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/autotourn/atnint.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t ATNVIEW_TEXT_BACK = 27;
const uint32_t ATNVIEW_TEXT_CLOSE = 40;
const uint32_t ATNVIEW_TEXT_INSTANCE = 63454;
const uint32_t ATNVIEW_TEXT_INSTANCE_MINE = 63060;
const uint32_t ATNVIEW_TEXT_INSTANCE_OTHER = 63059;
const uint32_t ATNVIEW_TEXT_SORT_PAIRS = 64051;
const uint32_t ATNVIEW_TEXT_SORT_SINGLE = 64053;
const uint32_t ATNVIEW_TIP_SORT_PAIRS = 64052;
const uint32_t ATNVIEW_TIP_SORT_SINGLE = 64054;
const float ATNVIEW_BUTTON_WIDTH = 120;
const float ATNVIEW_SELECTOR_WIDTH = 140;

// The sort menu's art: two icons for each sort mode, the button's
// backgrounds (released, pressed) and the hover highlight.
const uint32_t ATNSORT_ART_ICONS = 280212;
const uint32_t ATNSORT_ART_BACKGROUNDS = 293022;
const uint32_t ATNSORT_ART_HIGHLIGHT = 152636;
const float ATNSORT_SIDE = 24;
const uint32_t ATNSORT_ICON_MSG_HOT = 70; // msg: flag, sent by the drop menu's entry
const uint32_t ATNSORT_HOT = 0x80000000;  // in an icon's user data, beside its value

// Image lists shared by every sort button and entry icon, made with the
// first and released with the last.
struct AtnSortArt
{
    unsigned users = 0;
    HFrameImageList icons = nullptr;
    HFrameImageList backgrounds = nullptr;
    HFrameImageList highlights = nullptr;
};
AtnSortArt s_atnSortArt;

void AtnSortArtAcquire()
{
    if (s_atnSortArt.users++)
        return;
    s_atnSortArt.icons =
        UiCtlImageListFromArt(19, 7, 18, GrDims{24, 24}, GrDims{128, 32}, ATNSORT_ART_ICONS, 4);
    s_atnSortArt.backgrounds = UiCtlImageListFromArt(19, 7, 18, GrDims{24, 24}, GrDims{64, 64},
                                                     ATNSORT_ART_BACKGROUNDS, 3);
    s_atnSortArt.highlights = UiCtlImageListFromArt(21, 14, 0x100000, GrDims{32, 32},
                                                    GrDims{32, 32}, ATNSORT_ART_HIGHLIGHT, 1);
}

void AtnSortArtRelease()
{
    ASSERT_MSG(s_atnSortArt.users, "s_atnSortArt.users");
    if (--s_atnSortArt.users)
        return;
    for (HFrameImageList* list :
         {&s_atnSortArt.icons, &s_atnSortArt.backgrounds, &s_atnSortArt.highlights}) {
        HandleClose(*list);
        *list = nullptr;
    }
}

// The one look of the sort button and its entries' icons: the background
// (pressed or not), the icon of the sort mode and, while hot, the highlight.
void AtnSortDraw(uint32_t frameId, const FrameContentBuiltRec& built, uint32_t sort, bool pressed,
                 bool hot)
{
    const FrameRect& r = built.clientRect;
    if (built.invalidLayers & 0x1)
        FrameSetLayerImage(frameId, r, s_atnSortArt.backgrounds, pressed ? 2 : 1, 0, nullptr);
    if (built.invalidLayers & 0x2)
        FrameSetLayerImage(frameId, r, s_atnSortArt.icons, (sort ? 2 : 0) + (hot ? 1 : 0), 1,
                           nullptr);
    if ((built.invalidLayers & 0x4) && hot)
        FrameSetLayerImage(frameId, r, s_atnSortArt.highlights, 0, 2, nullptr);
}

// What the button and the entries' icons do alike: hold the shared art
// while they live and measure 24 x 24. True when the message is answered.
bool AtnSortCommon(const FrameMsgHdr* hdr, void* msg)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            AtnSortArtAcquire();
            return false;
        case FRAME_MSG_DESTROY:
            AtnSortArtRelease();
            return false;
        case FRAME_MSG_MEASURE:
            *static_cast<const FrameMeasureRec*>(msg)->size =
                FramePoint{ATNSORT_SIDE, ATNSORT_SIDE};
            return true;
        default:
            return false;
    }
}

// The sort menu's button: shows the sort mode the party list uses.
int32_t AtnSortButtonProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    if (AtnSortCommon(hdr, msg))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_DRAW:
            // The icon stands for the check box.
            if (static_cast<const FrameDrawRec*>(msg)->element == CTLBTN_DRAW_BOX)
                return 0;
            break;
        case FRAME_MSG_MOUSE_FOCUS:
        case FRAME_MSG_ENABLE:
            FrameInvalidateContent(frameId);
            break;
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const bool hot = FrameIsEnabled(frameId) && FrameHasMouseFocus(frameId);
            AtnSortDraw(frameId, *static_cast<const FrameContentBuiltRec*>(msg),
                        PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), CtlBtnGetChecked(frameId),
                        hot);
            return result;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The icon of a sort menu entry; its create parameter is the entry's sort
// mode.
int32_t AtnSortIconProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    if (AtnSortCommon(hdr, msg))
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameSetUserData(frameId, AtnWordOf(msg ? *static_cast<void**>(msg) : nullptr) & 1);
            FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
            break;
        case ATNSORT_ICON_MSG_HOT: {
            const uint32_t value = FrameGetUserData(frameId) & ~ATNSORT_HOT;
            FrameSetUserData(frameId, value | (msg ? ATNSORT_HOT : 0));
            FrameInvalidateContent(frameId);
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const int32_t result = FrameCallBaseProc(hdr, msg, out);
            const uint32_t data = FrameGetUserData(frameId);
            AtnSortDraw(frameId, *static_cast<const FrameContentBuiltRec*>(msg),
                        data & ~ATNSORT_HOT, false, (data & ATNSORT_HOT) != 0);
            return result;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The sort menu's entries: one by one, then paired.
void AtnSortFill(uint32_t menu)
{
    const struct
    {
        uint32_t value;
        uint32_t text;
    } entries[] = {{1, ATNVIEW_TEXT_SORT_SINGLE}, {0, ATNVIEW_TEXT_SORT_PAIRS}};
    for (const auto& e : entries) {
        const UiCtlDropMenuEntry entry{
            e.value, {nullptr, AtnSortIconProc, AtnWord(e.value), TextEncodeId(e.text)}};
        UiCtlDropMenuAdd(menu, entry, true);
    }
}

enum : uint32_t
{
    ATNVIEW_DETAIL = 0,
    ATNVIEW_BACK = 1,
    ATNVIEW_CLOSE = 2,
    ATNVIEW_TITLE = 3,
    ATNVIEW_INSTANCES = 4,
    ATNVIEW_SORT = 5,
    ATNVIEW_PARTIES = 6,
};

class CAtnPartiesView : public CtlInstance<CAtnPartiesView>
{
  public:
    void OnCreate(const FrameMsgHdr*, void*) override
    {
        FrameCreate(m_frameId, 0, ATNVIEW_DETAIL, AtnDetailProc, nullptr, u"Detail");
        FrameCreate(m_frameId, 0, ATNVIEW_BACK, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(ATNVIEW_TEXT_BACK)), u"BtnBack");
        FrameCreate(m_frameId, 0, ATNVIEW_CLOSE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncodeId(ATNVIEW_TEXT_CLOSE)), u"BtnClose");
        const uint32_t title =
            FrameCreate(m_frameId, 0x80300, ATNVIEW_TITLE, CtlTextProc, nullptr, u"Title");
        FrameSetTextStyle(title, 8);
        FrameCreate(m_frameId, 0x100, ATNVIEW_INSTANCES, UiCtlDropListProc, nullptr, u"Instances");
        static UiCtlDropMenuCreate s_sortMenu{AtnSortButtonProc, nullptr};
        FrameCreate(m_frameId, 0x100, ATNVIEW_SORT, UiCtlDropMenuProc, &s_sortMenu, u"Sort");
        FrameCreate(m_frameId, 0, ATNVIEW_PARTIES, AtnPartyListProc, nullptr, u"PartyList");
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    const MissionCliTournament* Tournament() const { return MissionCliGetTournament(m_tournId); }

    // The tournament is gone: back to the list, or closed when there is none.
    void Gone()
    {
        FrameNotifyParent(m_frameId,
                          FrameIsShown(Child(ATNVIEW_BACK)) ? ATN_PARTIES_NOTIFY_BACK
                                                            : ATN_PARTIES_NOTIFY_CLOSE,
                          0, 0);
    }

    void Title(const MissionCliTournament& tourn)
    {
        const char16_t* text =
            tourn.period == 0 || tourn.period == 5 ? TextEncodeId(59860)
            : tourn.period == 1
                ? TextEncodeId(59858)
                : TextEncode(73505, TEXT_PARAM_CODED_1, AtnTournamentFormat(tourn), TEXT_PARAM_END);
        CtlTextSetCoded(Child(ATNVIEW_TITLE), text);
    }

    void BuildInstances()
    {
        const uint32_t list = Child(ATNVIEW_INSTANCES);
        m_quiet = true;
        CtlDropListClear(list);
        const uint32_t registered = MissionCliGetRegisteredInstance(m_tournId);
        for (uint32_t i = 1; i <= m_instanceCount; ++i) {
            const uint32_t text = m_stage == 0      ? ATNVIEW_TEXT_INSTANCE
                                  : i == registered ? ATNVIEW_TEXT_INSTANCE_MINE
                                                    : ATNVIEW_TEXT_INSTANCE_OTHER;
            CtlDropListAddItem(list, TextEncode(text, TEXT_PARAM_NUMBER_1, i, TEXT_PARAM_END), i);
        }
        if (m_instance >= 1 && m_instance <= m_instanceCount)
            CtlDropListSetSelection(list, m_instance - 1);
        m_quiet = false;
        FrameShow(list, m_instanceCount != 0);
        FrameShow(Child(ATNVIEW_SORT), m_stage != 0 && m_instanceCount != 0);
        FrameUpdateRect(m_frameId);
    }

    void Bind(uint32_t tournId)
    {
        m_tournId = tournId;
        FrameSendMessage(Child(ATNVIEW_DETAIL), ATN_DETAIL_MSG_BIND, AtnWord(tournId), nullptr);
        const MissionCliTournament* tourn = Tournament();
        m_instanceCount = tourn ? tourn->instanceCount : 0;
        m_stage = tourn ? AtnStageOf(*tourn) : 0;
        BuildInstances();
    }

    void SetInstance(uint32_t instance)
    {
        ASSERT_MSG(instance, "instanceId");
        m_instance = instance;
        if (instance <= CtlDropListGetCount(Child(ATNVIEW_INSTANCES))) {
            m_quiet = true;
            CtlDropListSetSelection(Child(ATNVIEW_INSTANCES), instance - 1);
            m_quiet = false;
        }
        const uint32_t show[2] = {m_tournId, instance};
        FrameSendMessage(Child(ATNVIEW_PARTIES), ATN_PARTY_LIST_MSG_SHOW,
                         const_cast<uint32_t*>(show), nullptr);
    }

    void SetSort(uint32_t sort)
    {
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, sort);
        const uint32_t button = UiCtlDropMenuGetButton(Child(ATNVIEW_SORT));
        FrameInvalidateContent(button);
        const char16_t* tip =
            TextEncodeId(sort == 0 ? ATNVIEW_TIP_SORT_PAIRS : ATNVIEW_TIP_SORT_SINGLE);
        FrameSetTooltip(button, 0, UiGetTipProc(), const_cast<char16_t*>(tip),
                        unsigned((std::char_traits<char16_t>::length(tip) + 1) * sizeof(char16_t)));
        FrameSendMessage(Child(ATNVIEW_PARTIES), ATN_PARTY_LIST_MSG_SORT, AtnWord(sort), nullptr);
    }

    void Refresh()
    {
        const MissionCliTournament* tourn = Tournament();
        if (!tourn) {
            Gone();
            return;
        }
        FrameSendMessage(Child(ATNVIEW_PARTIES), ATN_PARTY_LIST_MSG_REFRESH, nullptr, nullptr);
        FrameSendMessage(Child(ATNVIEW_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        Title(*tourn);
        FrameUpdateRect(m_frameId);
    }

    void TournamentsChanged()
    {
        const MissionCliTournament* tourn = Tournament();
        if (!tourn) {
            Gone();
            return;
        }
        FrameSendMessage(Child(ATNVIEW_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        const uint32_t stage = AtnStageOf(*tourn);
        if (tourn->instanceCount != m_instanceCount || stage != m_stage) {
            m_instanceCount = tourn->instanceCount;
            m_stage = stage;
            BuildInstances();
        }
    }

    void OnNotify(const FrameNotifyRec& rec)
    {
        switch (rec.childCode) {
            case ATNVIEW_BACK:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_BACK, 0, 0);
                break;
            case ATNVIEW_CLOSE:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_CLOSE, 0, 0);
                break;
            case ATNVIEW_INSTANCES:
                if (rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION && !m_quiet)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_INSTANCE, rec.param + 1, 0);
                break;
            case ATNVIEW_SORT:
                if (rec.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
                    AtnSortFill(rec.childId);
                else if (rec.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                    FrameNotifyParent(m_frameId, ATN_PARTIES_NOTIFY_SORT, uint32_t(rec.param), 0);
                break;
            default:
                break;
        }
    }

    void Layout(float width, float height)
    {
        const float font = FrameGetFontHeight(m_frameId);
        FrameRect margins{0, 0, width, height};
        FramePlace(Child(ATNVIEW_DETAIL), 0x130, &margins);
        FrameMarginsInset(font, FRAME_MARGINS_TOP, &margins);
        // The title line: the title at the left, the selectors at the right.
        const uint32_t title = Child(ATNVIEW_TITLE);
        const uint32_t sort = Child(ATNVIEW_SORT);
        const uint32_t instances = Child(ATNVIEW_INSTANCES);
        float line = FrameMeasure(title, FramePoint{width, height}).y;
        FramePoint sizes[2] = {};
        const uint32_t selectors[2] = {sort, instances};
        for (unsigned i = 0; i < 2; ++i) {
            if (!FrameIsShown(selectors[i]))
                continue;
            sizes[i] = FrameMeasure(selectors[i], FramePoint{ATNVIEW_SELECTOR_WIDTH, height});
            line = std::max(line, sizes[i].y);
        }
        // The sort menu keeps its own width; the instance list a fixed one.
        sizes[1].x = ATNVIEW_SELECTOR_WIDTH;
        float right = width;
        const float y = margins.top - line;
        for (unsigned i = 0; i < 2; ++i) {
            if (!FrameIsShown(selectors[i]))
                continue;
            FrameSetRect(selectors[i], FramePoint{right - sizes[i].x, y + (line - sizes[i].y) / 2},
                         FramePoint{sizes[i].x, sizes[i].y});
            right -= sizes[i].x + 4;
        }
        FrameSetRect(title, FramePoint{0, y}, FramePoint{std::max(right, 0.0f), line});
        margins.top = y - font / 2;
        // The buttons at the bottom right.
        const uint32_t close = Child(ATNVIEW_CLOSE);
        const uint32_t back = Child(ATNVIEW_BACK);
        const float button = FrameMeasure(close, FramePoint{ATNVIEW_BUTTON_WIDTH, height}).y;
        FrameSetRect(close, FramePoint{width - ATNVIEW_BUTTON_WIDTH, 0},
                     FramePoint{ATNVIEW_BUTTON_WIDTH, button});
        FrameSetRect(back, FramePoint{width - 2 * ATNVIEW_BUTTON_WIDTH, 0},
                     FramePoint{ATNVIEW_BUTTON_WIDTH, button});
        margins.bottom += button + font;
        FramePlace(Child(ATNVIEW_PARTIES), 0x60, &margins);
    }

    uint32_t m_instanceCount = 0;
    uint32_t m_instance = 0;
    uint32_t m_stage = 4;
    uint32_t m_tournId = 0;
    bool m_quiet = false;
};

} // namespace

int32_t AtnPartiesViewProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            CAtnPartiesView::Create(hdr, msg);
            return 0;
        case FRAME_MSG_DESTROY:
            CAtnPartiesView::Destroy(hdr);
            return 0;
        case FRAME_MSG_NOTIFY:
            CAtnPartiesView::Ptr(hdr)->OnNotify(*static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            CAtnPartiesView::Ptr(hdr)->Layout(size[0], size[1]);
            break;
        }
        case ATN_PARTIES_MSG_BACK_SHOWN:
            FrameShow(FrameGetChild(hdr->frameId, ATNVIEW_BACK), AtnWordOf(msg) != 0);
            return 0;
        case ATN_PARTIES_MSG_REFRESH:
            CAtnPartiesView::Ptr(hdr)->Refresh();
            return 0;
        case ATN_PARTIES_MSG_INSTANCE:
            CAtnPartiesView::Ptr(hdr)->SetInstance(AtnWordOf(msg));
            return 0;
        case ATN_PARTIES_MSG_SORT:
            CAtnPartiesView::Ptr(hdr)->SetSort(AtnWordOf(msg));
            return 0;
        case ATN_PARTIES_MSG_TOURNAMENTS:
            CAtnPartiesView::Ptr(hdr)->TournamentsChanged();
            return 0;
        case ATN_PARTIES_MSG_BIND:
            CAtnPartiesView::Ptr(hdr)->Bind(AtnWordOf(msg));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
