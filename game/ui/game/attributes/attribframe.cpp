/*
 * Builds the character window: a doll, the name and professions, a statistics panel and three tab
 * pages. Each part is a frame proc that handles a few game messages itself and passes the rest to
 * a bound instance class, which creates the children and places or measures them. Data is pulled
 * from the character client when a frame is created and again when a registered message reports a
 * change. Layout runs from the top down in a running offset, then is turned into rectangles whose
 * origin is the bottom left corner. The selected tab lives in one file-level variable, so it
 * outlasts the window.
 */
#include "game/ui/game/attributes/attribframe.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcliprof.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/const.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/controls/uictlstatline.h"
#include "game/ui/game/attributes/attriblist.h"
#include "game/ui/game/attributes/attribpages.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/hud/gmcharstat.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uitext.h"
#include "game/ui/uitip.h"
#include "game/agentview/agentview.h"

#include <algorithm>
#include <string>

namespace {

// The summary page registers for all three and treats them alike: each may carry a
// CharCliAcctNameData pointer or null.
const uint32_t ATTRIBFRAME_UI_MSG_ACCOUNT_NAME = 0x1000002a;
const uint32_t ATTRIBFRAME_UI_MSG_ACCOUNT_NAME_B = 0x1000002b;
const uint32_t ATTRIBFRAME_UI_MSG_ACCOUNT_COUNTERS = 0x1000002c;

const uint32_t ATTRIBFRAME_TEXT_EXPERIENCE = 776;
const uint32_t ATTRIBFRAME_TEXT_TO_LEVEL = 774;
const uint32_t ATTRIBFRAME_TEXT_TO_LEVEL_HIGH = 775;
const uint32_t ATTRIBFRAME_TEXT_TAB_FACTIONS = 27539;
const uint32_t ATTRIBFRAME_TEXT_TAB_TITLES = 27540;
const uint32_t ATTRIBFRAME_TEXT_TAB_SUMMARY = 61659;
const uint32_t ATTRIBFRAME_TEXT_SUMMARY = 59946;
const uint32_t ATTRIBFRAME_TEXT_ACCOUNT = 59947;
const uint32_t ATTRIBFRAME_TEXT_COUNTERS = 68600;
// The summary page's counter (counter 2 of the account record).
const uint32_t ATTRIBFRAME_TEXT_COUNTER = 68598;
// From this level on, the tooltip uses the second "to level" text: level 19 takes 774, level 20
// takes 775.
const uint32_t ATTRIBFRAME_LEVEL_HIGH = 20;

const uint32_t ATTRIBFRAME_STATS_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t ATTRIBFRAME_DOLL_STYLES = DOLL_STYLE_COMPOSITE | FRAME_STYLE_PARENT_QUEUE;
const uint32_t ATTRIBFRAME_TABS_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t ATTRIBFRAME_SUMMARY_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t ATTRIBFRAME_TEXT_STYLES = CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_QUEUE;
const int32_t ATTRIBFRAME_NAME_TEXT_STYLE = 8;
const int32_t ATTRIBFRAME_PROF_TEXT_STYLE = 7;
const uint32_t ATTRIBFRAME_STAT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t ATTRIBFRAME_BAR_STYLES = ATTRIBFRAME_STAT_STYLES;
const uint32_t ATTRIBFRAME_BAR_SKIN = 4;
const uint32_t ATTRIBFRAME_BAR_MOUSE = FRAME_MOUSE_HOVER | FRAME_MOUSE_LEFT;

// The doll is a square of this side, set in the top left corner. The tops and gaps below are
// distances downward from the window's top edge.
const float ATTRIBFRAME_DOLL = 52;
const float ATTRIBFRAME_NAME_LEFT = 10;
const float ATTRIBFRAME_NAME_TOP = 8;
const float ATTRIBFRAME_NAME_GAP = 6;
const float ATTRIBFRAME_STATS_GAP = 2;
const float ATTRIBFRAME_TABS_GAP = 4;
const float ATTRIBFRAME_BAR_HEIGHT = 14;
// Lower bound for the width given to children 4 and 5 of the summary page, even when the page
// itself is narrower.
const float ATTRIBFRAME_COUNTERS_MIN_WIDTH = 120;

// The page the window opens on, for the program's lifetime.
uint32_t s_lastPage = ATTRIB_PAGE_SUMMARY;

// Reads the message's first 32-bit word, here a stat number or an agent id. A null message reads
// as 0.
uint32_t AttribframeWord(const void* msg)
{
    return msg ? *static_cast<const uint32_t*>(msg) : 0;
}

// A child's measured height for the width.
float AttribframeHeight(uint32_t child, float width)
{
    // A missing or hidden child counts as height 0, so the layouts that add up these heights close
    // the space it would have taken.
    if (!child || !FrameIsShown(child))
        return 0;
    // The very large height leaves the width as the practical limit, so wrapped text reports the
    // full height it needs.
    return FrameMeasure(child, FramePoint{width, 100000}).y;
}

// The experience tooltip.
class CAttribframeExpTip : public IUiTipText
{
  public:
    // The tip comes from MEM_NEW in the factory and frees itself here, so the object must not be
    // used after this call.
    void Destroy(uint32_t) override { MEM_DELETE(this); }
    // The text is built afresh from the current stats at each call. It is held in m_text because
    // the returned pointer must outlive the function; the next call replaces it.
    const char16_t* GetCodedText() override
    {
        const uint32_t x = CharCliGetStat(ATTRIB_STAT_EXPERIENCE);
        uint32_t start = 0, term = 0;
        CharCliExperienceGetBounds(x, &start, &term);
        m_text = AttribExpTipText(x, CharCliGetStat(ATTRIB_STAT_LEVEL), start, term);
        return m_text.c_str();
    }
    // True just for a change of experience. The id is tested first, so the word is not read from
    // messages with another payload.
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        return hdr->msgId == GM_MSG_STAT_CHANGED && AttribframeWord(msg) == ATTRIB_STAT_EXPERIENCE;
    }
    void GetMessages(TArray<uint32_t>* msgIds) override { msgIds->Push(GM_MSG_STAT_CHANGED); }

  private:
    std::u16string m_text;
};

// Both parameters are unused, which is why the panel's tip record passes two zeros.
IUiTipText* AttribframeExpTipFactory(uintptr_t, uintptr_t)
{
    return MEM_NEW(CAttribframeExpTip);
}

// ---------------------------------------------------------------------------
// The statistics panel

void AttribframeUpdateBar(uint32_t bar)
{
    // Fills the bar with progress inside the level but labels it with total experience. With x
    // 2500 in a level from 2000 to 4600 the maximum is 2600, the value 500 and the text shows
    // 2500. If AttribExpBar refuses the numbers, the bar keeps its earlier fill and text.
    const uint32_t x = CharCliGetStat(ATTRIB_STAT_EXPERIENCE);
    uint32_t start = 0, term = 0, value = 0, maximum = 0;
    CharCliExperienceGetBounds(x, &start, &term);
    if (!AttribExpBar(x, start, term, &value, &maximum))
        return;
    // The maximum goes first, so the new value is set with its own level's range already in place.
    CtlProgressSetMax(bar, maximum);
    CtlProgressSetCurrent(bar, value);
    CtlProgressSetCoded(
        bar, TextEncode(ATTRIBFRAME_TEXT_EXPERIENCE, TEXT_PARAM_NUMBER_1, x, TEXT_PARAM_END));
}

// The panel with the experience bar and two statistics. The class creates and places them; later
// changes of experience reach the bar through AttribStatsProc, which finds it by its child code.
class CAttribStats : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        // The stat number itself travels in the pointer-sized create parameter; it is not an
        // address and must not be dereferenced.
        FrameCreate(m_frameId, ATTRIBFRAME_STAT_STYLES, ATTRIB_STATS_CHILD_LEVEL, GmCharStatProc,
                    reinterpret_cast<void*>(uintptr_t(ATTRIB_STAT_LEVEL)), u"Level");
        FrameCreate(m_frameId, ATTRIBFRAME_STAT_STYLES, ATTRIB_STATS_CHILD_PAIR, GmCharStatProc,
                    reinterpret_cast<void*>(uintptr_t(ATTRIB_STAT_PAIR)), u"Pair");
        // A stat bar, as the HUD's level progress: its skin 4 is a fill of
        // its own (the action bar's skin 4 would be none).
        const uint32_t bar = FrameCreate(m_frameId, ATTRIBFRAME_BAR_STYLES, ATTRIB_STATS_CHILD_BAR,
                                         UiCtlProgressStatProc, nullptr, u"Experience");
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN,
                         reinterpret_cast<void*>(uintptr_t(ATTRIBFRAME_BAR_SKIN)), nullptr);
        FrameSetMouseFlags(bar, ATTRIBFRAME_BAR_MOUSE, 0);
        UiTipFactoryRec tip = {AttribframeExpTipFactory, {0, 0}};
        FrameSetTooltip(bar, 0, UiTipFactoryProc, &tip, sizeof(tip));
        FrameSetTooltipPlacement(bar, 8, 1, FramePoint{0, 0});
        // Messages report changes from now on, so the bar needs this first fill from the current
        // stats.
        AttribframeUpdateBar(bar);
        FrameRegisterMessage(m_frameId, GM_MSG_STAT_CHANGED);
    }

    void OnDestroy() override { KeepFromBase(); }
    // The bar on top, the two statistics side by side below it.
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
};

// The taller of the two statistics.
float AttribStatsRowHeight(uint32_t frameId, float width)
{
    // Each statistic is measured at half the width because OnSize gives each one half. Measuring
    // at the full width could miss a line wrap.
    return std::max(AttribframeHeight(FrameGetChild(frameId, ATTRIB_STATS_CHILD_LEVEL), width / 2),
                    AttribframeHeight(FrameGetChild(frameId, ATTRIB_STATS_CHILD_PAIR), width / 2));
}

float AttribStatsBarHeight(uint32_t frameId, float width)
{
    // The bar gets at least ATTRIBFRAME_BAR_HEIGHT, even when it measures less or is hidden.
    return std::max(ATTRIBFRAME_BAR_HEIGHT,
                    AttribframeHeight(FrameGetChild(frameId, ATTRIB_STATS_CHILD_BAR), width));
}

void CAttribStats::OnSize(void* msg)
{
    // Rectangles are given by their lower left corner and y grows upward, so the top bar sits at
    // size.y - barHeight. With height 40, bar 14 and row 20, the bar starts at 26 and the row at
    // 6.
    const FramePoint size = FrameRectChangedSize(msg);
    const float barHeight = AttribStatsBarHeight(m_frameId, size.x);
    const float rowHeight = AttribStatsRowHeight(m_frameId, size.x);
    FrameSetRect(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_BAR),
                 FramePoint{0, size.y - barHeight}, FramePoint{size.x, barHeight});
    // In a panel too short for both, the row is held at the bottom edge instead of going below it,
    // and then overlaps the bar: height 30 with the same sizes gives -4, raised to 0.
    const float rowBottom = std::max(size.y - barHeight - rowHeight, 0.0f);
    FrameSetRect(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_LEVEL), FramePoint{0, rowBottom},
                 FramePoint{size.x / 2, rowHeight});
    FrameSetRect(FrameGetChild(m_frameId, ATTRIB_STATS_CHILD_PAIR),
                 FramePoint{size.x / 2, rowBottom}, FramePoint{size.x / 2, rowHeight});
}

void CAttribStats::OnMeasure(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    // Uses the same two helpers as OnSize, so the height asked for is the height the placement
    // uses up. Change them together.
    FrameAnswerMeasureRow(msg, AttribStatsBarHeight(m_frameId, rec->maxWidth) +
                                   AttribStatsRowHeight(m_frameId, rec->maxWidth));
}

// ---------------------------------------------------------------------------
// The summary page

class CAttribSummary : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        // Child codes 1, 2, 4 and 5 also index m_place, and Place decides the order on the page,
        // not the order of creation here.
        FrameCreate(m_frameId, 0, 2, CtlTextMlProc,
                    const_cast<char16_t*>(TextEncodeId(ATTRIBFRAME_TEXT_SUMMARY)), u"Summary");
        const uint32_t account = FrameCreate(m_frameId, 0, 1, CtlTextMlProc, nullptr, u"Account");
        // Hidden until ShowAccount has a name to show; while hidden it takes neither height nor
        // gap in Place.
        FrameShow(account, 0);
        const uint32_t group = FrameCreate(
            m_frameId, 0, 4, CtlTextProc,
            const_cast<char16_t*>(TextEncodeId(ATTRIBFRAME_TEXT_COUNTERS)), u"Counters");
        FrameSetTextStyle(group, ATTRIBFRAME_NAME_TEXT_STYLE);
        const uint32_t counter = FrameCreate(m_frameId, 0, 5, UiCtlStatProc, nullptr, u"Counter");
        FrameSendMessage(counter, UI_CTL_STAT_MSG_SET_NAME,
                         const_cast<char16_t*>(TextEncodeId(ATTRIBFRAME_TEXT_COUNTER)), nullptr);
        // The account data may have arrived before the page was opened, in which case no further
        // message need come. Without it, the messages registered below fill the page later.
        if (const CharCliAcctNameData* data = CharCliGetAccountNameData())
            ShowAccount(data);
        FrameRegisterMessage(m_frameId, ATTRIBFRAME_UI_MSG_ACCOUNT_NAME);
        FrameRegisterMessage(m_frameId, ATTRIBFRAME_UI_MSG_ACCOUNT_NAME_B);
        FrameRegisterMessage(m_frameId, ATTRIBFRAME_UI_MSG_ACCOUNT_COUNTERS);
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        // Place needs the full height to turn its offsets from the top into positions from the
        // bottom, so it must be stored before the call.
        m_height = size.y;
        Place(size.x, true);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        // The same stacking as in OnSize with moving switched off: slots are recalculated, but no
        // child is moved and m_height is not read.
        FrameAnswerMeasureRow(msg, Place(rec->maxWidth, false));
    }

    // Expects a non-null record; both callers test for that. The name within it may be null or
    // empty, which hides the account line. The counter is updated in either case.
    void ShowAccount(const CharCliAcctNameData* data)
    {
        const uint32_t account = FrameGetChild(m_frameId, 1);
        const bool named = data->name && data->name[0];
        if (named)
            CtlTextSetCoded(account, TextEncode(ATTRIBFRAME_TEXT_ACCOUNT, TEXT_PARAM_LITERAL_1,
                                                data->name, TEXT_PARAM_END));
        FrameShow(account, named ? 1 : 0);
        // The counter of this page: the record's sixth value.
        FrameSendMessage(FrameGetChild(m_frameId, 5), UI_CTL_STAT_MSG_SET_NUMBER,
                         reinterpret_cast<void*>(uintptr_t(data->values[5])), nullptr);
    }

    // Stacks the children from the top; returns the height used.
    float Place(float width, bool move)
    {
        // First pass measures and stacks, second pass moves. With heights 20, 60, 16 and 18 and a
        // gap of 12, the tops are 0, 32, 104 and 120 and the result is 138. With the account line
        // hidden they become 0, 72 and 88, and the result is 106.
        float top = 0;
        const float gap = FrameGetFontHeight(m_frameId);
        const uint32_t order[] = {1, 2, 4, 5};
        float height = 0;
        for (uint32_t code : order) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            const float w = code >= 4 ? std::max(width, ATTRIBFRAME_COUNTERS_MIN_WIDTH) : width;
            const float h = AttribframeHeight(child, w);
            // An absent or hidden child adds no height and no gap.
            if (!h)
                continue;
            m_place[code] = {top, h, w};
            // A gap of one font height follows children 1 and 2. Children 4 and 5 stand directly
            // under each other, as a heading and its counter.
            top += h + (code < 4 ? gap : 0);
            height = top;
        }
        if (move) {
            for (uint32_t code : order) {
                const uint32_t child = FrameGetChild(m_frameId, code);
                // Flips the offset: in a page 138 high, a child with top 120 and height 18 lands
                // at y 0.
                if (child && FrameIsShown(child))
                    FrameSetRect(child,
                                 FramePoint{0, m_height - m_place[code].top - m_place[code].h},
                                 FramePoint{m_place[code].w, m_place[code].h});
            }
        }
        return height;
    }

    struct Slot
    {
        float top, h, w;
    };
    // Indexed by child code, so it needs one slot more than the highest code in Place's order;
    // slots 0 and 3 stay unused. A child with a higher code needs a larger array.
    Slot m_place[6] = {};
    float m_height = 0;
};

// ---------------------------------------------------------------------------
// The window

const char16_t* AttribframeProfessionsText()
{
    // Returns coded text for both professions, for the primary alone, or null. No controlled agent
    // counts as no professions.
    const uint32_t agent = CharCliAgentGetControlled();
    uint32_t primary = agent ? CharCliAgentGetProfPrimary(agent) : 0;
    uint32_t secondary = agent ? CharCliAgentGetProfSecondary(agent) : 0;
    // Professions the server has not told (or outside the table) are none.
    primary = primary < CHAR_PROFESSIONS ? primary : 0;
    // Checked separately from the primary, so a bad secondary still leaves the primary's name on
    // show.
    secondary = secondary < CHAR_PROFESSIONS ? secondary : 0;
    if (primary && secondary)
        return TextEncode(UI_TEXT_PROFESSION_PAIR, TEXT_PARAM_CODED_1,
                          TextEncodeId(ConstCharGetProfessionText(primary)), TEXT_PARAM_CODED_2,
                          TextEncodeId(ConstCharGetProfessionText(secondary)), TEXT_PARAM_END);
    if (primary)
        return TextEncodeId(ConstCharGetProfessionText(primary));
    // Reached whenever there is no primary, even if a secondary is known. UpdateProfessions turns
    // the null into an empty text.
    return nullptr;
}

// The window itself. It creates the children and remembers the selected tab, while AttributesProc
// calls Layout after a size change and UpdateProfessions when the controlled agent's professions
// change.
class CAttributes : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, ATTRIBFRAME_STATS_STYLES, ATTRIB_CHILD_STATS, AttribStatsProc,
                    nullptr, u"Stats");
        const uint32_t doll = FrameCreate(m_frameId, ATTRIBFRAME_DOLL_STYLES, ATTRIB_CHILD_DOLL,
                                          GmDollProc, nullptr, u"Doll");
        const uint32_t agent = CharCliAgentGetControlled();
        // The look comes from the local player's record, which may not exist yet. Without a player
        // id or record, no appearance is sent to the doll here.
        if (doll && agent) {
            if (const CharCliClassRec* rec =
                    (CharCliGetLocalPlayerId() ? CharCliPlayerGetRecord(CharCliGetLocalPlayerId())
                                               : nullptr)) {
                uint32_t appearance = rec->word[CHAR_CLASS_WORD_APPEARANCE];
                FrameSendMessage(doll, GM_DOLL_MSG_APPEARANCE, &appearance, nullptr);
            }
        }
        const uint32_t tabs = FrameCreate(m_frameId, ATTRIBFRAME_TABS_STYLES, ATTRIB_CHILD_TABS,
                                          UiCtlPageProc, nullptr, u"Tabs");
        CtlPageAdd(tabs, TextEncodeId(ATTRIBFRAME_TEXT_TAB_FACTIONS), 0, ATTRIB_PAGE_FACTIONS,
                   AttribFactionsProc, nullptr);
        CtlPageAdd(tabs, TextEncodeId(ATTRIBFRAME_TEXT_TAB_TITLES), 0, ATTRIB_PAGE_TITLES,
                   AttribTitlesProc, nullptr);
        // The summary can be taller than the tab, so it is wrapped: the tab holds a scrolling
        // view, the view's page is a frame list, and the summary is that list's single item.
        CtlViewCreateRec list{0, CtlFrameListProc, nullptr};
        const uint32_t view =
            CtlPageAdd(tabs, TextEncodeId(ATTRIBFRAME_TEXT_TAB_SUMMARY), ATTRIBFRAME_SUMMARY_STYLES,
                       ATTRIB_PAGE_SUMMARY, UiCtlViewProc, &list);
        if (view)
            CtlFrameListAddItem(CtlViewGetPage(view), 0, 0, AttribSummaryProc, nullptr);
        // Comes after the three pages are added, since the remembered page can be any of them.
        CtlPageSelect(tabs, s_lastPage);
        const uint32_t professions =
            FrameCreate(m_frameId, ATTRIBFRAME_TEXT_STYLES, ATTRIB_CHILD_PROFESSIONS, CtlTextProc,
                        nullptr, u"Professions");
        FrameSetTextStyle(professions, ATTRIBFRAME_PROF_TEXT_STYLE);
        const uint32_t name = FrameCreate(m_frameId, ATTRIBFRAME_TEXT_STYLES, ATTRIB_CHILD_NAME,
                                          CtlTextProc, nullptr, u"Name");
        FrameSetTextStyle(name, ATTRIBFRAME_NAME_TEXT_STYLE);
        if (agent)
            if (const char16_t* coded = CharCliAgentGetName(agent))
                CtlTextSetCoded(name, coded);
        // Looks the text control up by its child code, so it must run after that control is
        // created.
        UpdateProfessions();
        FrameRegisterMessage(m_frameId, AV_MSG_PROFESSIONS);
    }

    void OnDestroy() override { KeepFromBase(); }

    // The page shown last is the one the window opens on next time.
    void OnChildNotify(void* msg) override
    {
        // Both the child and the notification id are tested, because a notification number has
        // meaning only together with the control that sent it.
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == ATTRIB_CHILD_TABS && rec->notifyId == CTLPAGE_NOTIFY_SELECTED)
            s_lastPage = uint32_t(rec->param);
    }

    void UpdateProfessions()
    {
        // A null text is replaced by the empty one, so professions shown earlier are cleared and
        // do not linger.
        const char16_t* text = AttribframeProfessionsText();
        CtlTextSetCoded(FrameGetChild(m_frameId, ATTRIB_CHILD_PROFESSIONS),
                        text ? text : TextEncodeId(UI_TEXT_EMPTY));
    }

    // Works downward in top and converts to a bottom origin for each rectangle. For 300 by 400
    // with name 18, professions 14 and statistics 40 high: the doll is at y 348, the name at 374,
    // the professions at 354, the statistics at 306, and the tabs fill 0 to 302.
    void Layout(float width, float height)
    {
        const uint32_t doll = FrameGetChild(m_frameId, ATTRIB_CHILD_DOLL);
        const uint32_t name = FrameGetChild(m_frameId, ATTRIB_CHILD_NAME);
        const uint32_t prof = FrameGetChild(m_frameId, ATTRIB_CHILD_PROFESSIONS);
        const uint32_t stats = FrameGetChild(m_frameId, ATTRIB_CHILD_STATS);
        const uint32_t tabs = FrameGetChild(m_frameId, ATTRIB_CHILD_TABS);
        FrameSetRect(doll, FramePoint{0, height - ATTRIBFRAME_DOLL},
                     FramePoint{ATTRIBFRAME_DOLL, ATTRIBFRAME_DOLL});
        const float textLeft = ATTRIBFRAME_DOLL + ATTRIBFRAME_NAME_LEFT;
        // Held at 0 for a window narrower than the doll and its margin, so the texts are not
        // measured with a negative width.
        const float textWidth = std::max(width - textLeft, 0.0f);
        float top = ATTRIBFRAME_NAME_TOP;
        const float nameHeight = AttribframeHeight(name, textWidth);
        FrameSetRect(name, FramePoint{textLeft, height - top - nameHeight},
                     FramePoint{textWidth, nameHeight});
        top += nameHeight + ATTRIBFRAME_NAME_GAP;
        const float profHeight = AttribframeHeight(prof, textWidth);
        FrameSetRect(prof, FramePoint{textLeft, height - top - profHeight},
                     FramePoint{textWidth, profHeight});
        // The statistics start below whichever reaches lower, the doll or the texts. In the
        // example the texts end at 46 and the doll at 52, so top becomes 54.
        top = std::max(top + profHeight, ATTRIBFRAME_DOLL) + ATTRIBFRAME_STATS_GAP;
        const float statsHeight = AttribframeHeight(stats, width);
        FrameSetRect(stats, FramePoint{0, height - top - statsHeight},
                     FramePoint{width, statsHeight});
        top += statsHeight + ATTRIBFRAME_TABS_GAP;
        // The tabs take whatever height remains and shrink to 0 when the parts above use up the
        // window.
        FrameSetRect(tabs, FramePoint{0, 0}, FramePoint{width, std::max(height - top, 0.0f)});
    }
};

} // namespace

// Converts total experience into a bar value and maximum relative to the level's start. On false,
// the two outputs are left untouched, so callers must test the result.
bool AttribExpBar(uint32_t x, uint32_t levelStart, uint32_t levelTerm, uint32_t* value,
                  uint32_t* maximum)
{
    // CHAR_LEVEL_TERM_LAST marks a level without an upper bound, so it is tested before any
    // subtraction. The bar is then shown full, as 1 of 1.
    if (levelTerm == CHAR_LEVEL_TERM_LAST) {
        if (x < levelStart)
            return false;
        *value = 1;
        *maximum = 1;
        return true;
    }
    // The values are unsigned: x below the start would wrap to a huge number, and an empty level
    // would give a maximum of 0. x equal to levelTerm is accepted and gives a full bar.
    if (x < levelStart || x > levelTerm || levelTerm <= levelStart)
        return false;
    *maximum = levelTerm - levelStart;
    *value = x - levelStart;
    return true;
}

const char16_t* AttribExpTipText(uint32_t x, uint32_t level, uint32_t levelStart,
                                 uint32_t levelTerm)
{
    // The level selects just the wording; the number shown is the same for both texts.
    const uint32_t textId =
        level < ATTRIBFRAME_LEVEL_HIGH ? ATTRIBFRAME_TEXT_TO_LEVEL : ATTRIBFRAME_TEXT_TO_LEVEL_HIGH;
    // Also keeps the unsigned subtraction below from wrapping. A level without an upper bound is
    // an ordinary case and is not logged.
    if (levelTerm == CHAR_LEVEL_TERM_LAST || x < levelStart || x > levelTerm) {
        // The server's experience lies outside its level: the level line alone.
        if (levelTerm != CHAR_LEVEL_TERM_LAST)
            LOG_AT(1, "Experience %u lies outside its level [%u, %u]", x, levelStart, levelTerm);
        return GmCharStatTipText(ATTRIB_STAT_LEVEL);
    }
    // The number is the experience still missing: 4600 - 2500 gives 2100, and 0 when x has reached
    // levelTerm.
    return TextEncode(textId, TEXT_PARAM_NUMBER_1, levelTerm - x, TEXT_PARAM_END);
}

uint32_t AttributesGetLastPage()
{
    return s_lastPage;
}

void AttributesSetLastPage(uint32_t page)
{
    // Takes effect the next time the window is created; a window already open keeps its current
    // tab. Expects one of the ATTRIB_PAGE values.
    s_lastPage = page;
}

int32_t AttribStatsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case GM_MSG_STAT_CHANGED:
            // A stat change ends here whichever stat it names and is not passed on to
            // CAttribStats. Just experience touches the bar.
            if (AttribframeWord(msg) == ATTRIB_STAT_EXPERIENCE)
                AttribframeUpdateBar(FrameGetChild(hdr->frameId, ATTRIB_STATS_CHILD_BAR));
            return 0;
        default:
            return UiCtlBoundProc<CAttribStats>(hdr, msg, out);
    }
}

int32_t AttribSummaryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ATTRIBFRAME_UI_MSG_ACCOUNT_NAME:
        case ATTRIBFRAME_UI_MSG_ACCOUNT_NAME_B:
        case ATTRIBFRAME_UI_MSG_ACCOUNT_COUNTERS:
            // A null message carries no new data: the page keeps what it shows and is merely
            // invalidated.
            if (msg)
                UiCtlInstanceOf<CAttribSummary>(hdr)->ShowAccount(
                    static_cast<const CharCliAcctNameData*>(msg));
            FrameInvalidate(hdr->frameId);
            return 0;
        default:
            return UiCtlBoundProc<CAttribSummary>(hdr, msg, out);
    }
}

int32_t AttributesProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_RECT_CHANGED: {
            // The window's frame places its client area first.
            const int32_t result = UiCtlBoundProc<CAttributes>(hdr, msg, out);
            const FramePoint size = FrameRectChangedSize(msg);
            // Layout is skipped while the window has no area. The bound proc's result is returned
            // unchanged either way.
            if (size.x > 0 && size.y > 0)
                UiCtlInstanceOf<CAttributes>(hdr)->Layout(size.x, size.y);
            return result;
        }
        case AV_MSG_PROFESSIONS:
            // The message names the agent whose professions changed. Other agents' changes are
            // ignored, as the window shows the controlled character.
            if (AttribframeWord(msg) == CharCliAgentGetControlled()) {
                UiCtlInstanceOf<CAttributes>(hdr)->UpdateProfessions();
                FrameInvalidate(hdr->frameId);
            }
            return 0;
        default:
            return UiCtlBoundProc<CAttributes>(hdr, msg, out);
    }
}

void AttributesRegister()
{
    // Registers just the window's own proc under its name. The statistics and summary procs need
    // no entry here, since CAttributes::OnCreate hands them over as function pointers.
    UiScreenRegister(u"AttributesProc", AttributesProc);
}
