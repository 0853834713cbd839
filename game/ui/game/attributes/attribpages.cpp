/*
 * Builds two scrolling pages for the player's character, one with a row per faction and one with a
 * row per held title. A row's frame code is its faction or title index, and from that code alone
 * the row looks up its values in the character client. The page procedures react to messages that
 * change which rows exist, show or move; the row procedures refresh a single row. Whenever rows
 * are added, sorted or hidden, the page renumbers them afterwards, because a row's height and
 * separator depend on its being first or last among the shown ones.
 */
#include "game/ui/game/attributes/attribpages.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcliexplore.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constattrib.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constchar.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/attributes/attribframe.h"
#include "game/ui/game/map/gmmaphelp.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"
#include "game/ui/uicolor.h"
#include "game/ui/game/view/gmmsg.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

const uint32_t ATTRIBPAGES_TEXT_FACTION_BAR = 31262;
const uint32_t ATTRIBPAGES_TEXT_TITLE_POINTS = 32924;
const uint32_t ATTRIBPAGES_TEXT_TITLE_NAME = 30909;
const uint32_t ATTRIBPAGES_TEXT_TITLE_MAXED = 27531;
const uint32_t ATTRIBPAGES_TEXT_TITLE_MIN_TIER = 32619;

// Indexed by faction. The code reads a row's current for the bar, its total to decide which
// factions show and to fill the tooltip, and its tipText as the tooltip's text. The order of the
// rows must match the faction codes given to the list items.
const AttribFactionRow ATTRIBPAGES_FACTIONS[CHAR_FACTIONS] = {
    {1, 2, 695},
    {3, 4, 696},
    {11, 12, 27708},
    {5, 6, 95124},
};
// The faction that leads the list and is always shown.
const uint32_t ATTRIBPAGES_FACTION_FIRST = 2;
// The icons' placeholder colours.
const uint32_t ATTRIBPAGES_FACTION_COLORS[CHAR_FACTIONS] = {0xFF3C78C8, 0xFFC83C3C, 0xFFC8A03C,
                                                            0xFF3CA050};

const uint32_t ATTRIBPAGES_BAR_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t ATTRIBPAGES_NAME_STYLES = CTLTEXT_STYLE_SINGLE_LINE | ATTRIBPAGES_BAR_STYLES;
const uint32_t ATTRIBPAGES_BAR_SKIN = 6;
const uint32_t ATTRIBPAGES_BUTTON_STYLES =
    CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_ON_PRESS | ATTRIBPAGES_BAR_STYLES;
const uint32_t ATTRIBPAGES_SEPARATOR_COLOR = 0xFFB4B4B4;
const float ATTRIBPAGES_SEPARATOR_OPACITY = 0.5f;
const uint32_t ATTRIBPAGES_TIP_ANCHOR = 10;
const uint32_t ATTRIBPAGES_TIP_ALIGN = 3;
const float ATTRIBPAGES_TITLE_TIP_OFFSET = 32;

const float ATTRIBPAGES_GAP = 6;
const float ATTRIBPAGES_ROW = 32;
const float ATTRIBPAGES_ICON = 32;
const float ATTRIBPAGES_ICON_GAP = 4;
const float ATTRIBPAGES_SEPARATOR = 2;
const float ATTRIBPAGES_BUTTON = 24;

// Titles with CHAR_TITLE_FLAG_POINTS are measured against this fixed cap, not against the span of
// their tier. Both the bar and the sort fraction use it, so the two agree.
const uint32_t ATTRIBPAGES_POINTS_CAP = 1000;

// Reads the first word of a message. A message without data gives 0xFFFFFFFF, which equals no
// statistic in the faction table and fails the index limit check of the titles page, so callers
// need no null check of their own.
uint32_t AttribpagesWord(const void* msg)
{
    return msg ? *static_cast<const uint32_t*>(msg) : 0xFFFFFFFF;
}

// The tip of an entry: its text made from the entry's index each time it
// shows, and shown again when the UI message carries the word it watches
// (none: never).
class CAttribpagesTip : public IUiTipText
{
  public:
    typedef const char16_t* (*TextFunc)(unsigned index);
    CAttribpagesTip(TextFunc text, unsigned index, uint32_t msgId, std::optional<uint32_t> word)
        : m_makeText(text), m_index(index), m_msgId(msgId), m_word(word)
    {
    }
    void Destroy(uint32_t) override { MEM_DELETE(this); }
    // The text is made anew from the current values and kept in m_text, so the returned pointer
    // holds only until the next call or until the tip is destroyed.
    const char16_t* GetCodedText() override
    {
        m_text = m_makeText(m_index);
        return m_text.c_str();
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        // An empty m_word makes this false for each message. Otherwise the tip reacts only to its
        // own statistic or title, not to each change that arrives under the same message id.
        return hdr->msgId == m_msgId && m_word && AttribpagesWord(msg) == *m_word;
    }
    void GetMessages(TArray<uint32_t>* msgIds) override { msgIds->Push(m_msgId); }

  private:
    TextFunc m_makeText;
    unsigned m_index;
    uint32_t m_msgId;
    std::optional<uint32_t> m_word;
    std::u16string m_text;
};

// A flat placeholder drawing: a filled rectangle in one colour.
uint32_t AttribpagesCreateFill(uint32_t parent, uint32_t code, uint32_t color, const char16_t* name)
{
    const uint32_t frame = UiCtlCreateFill(parent, code, color, name);
    FrameSetMouseFlags(frame, 0, UI_CTL_MOUSE_ALL);
    return frame;
}

// The separator below an entry that is not the last.
void AttribpagesSetSeparator(uint32_t entry, uint32_t code, bool shown)
{
    const uint32_t separator = FrameGetChild(entry, code);
    if (shown && !separator) {
        const uint32_t made =
            AttribpagesCreateFill(entry, code, ATTRIBPAGES_SEPARATOR_COLOR, u"Separator");
        FrameSetOpacity(made, ATTRIBPAGES_SEPARATOR_OPACITY);
    } else if (!shown && separator) {
        FrameDestroy(separator);
    }
}

// The first entry has no gap above it, and the last has neither gap nor separator below it. A lone
// entry is 32 high, the first of several 32 + 6 + 2 = 40, a middle one 6 + 32 + 6 + 2 = 46 and the
// last 6 + 32 = 38. Row must divide the height by the same rule.
float AttribpagesEntryHeight(uint32_t flags)
{
    return (flags & ATTRIB_ENTRY_FIRST ? 0 : ATTRIBPAGES_GAP) + ATTRIBPAGES_ROW +
           (flags & ATTRIB_ENTRY_LAST ? 0 : ATTRIBPAGES_GAP + ATTRIBPAGES_SEPARATOR);
}

// An entry of a page's list: its row below the gap above it and, unless it
// is the last, a separator at its foot.
class CAttribpagesEntry : public UiCtlInstance
{
  public:
    void OnDestroy() override { KeepFromBase(); }

    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Layout(size.x, size.y);
    }

    // The height follows from the flags alone, so an entry measured before the renumbering answers
    // as a middle one, 46.
    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        FrameAnswerMeasureRow(msg, AttribpagesEntryHeight(m_flags));
    }

    // ATTRIB_ENTRY_MSG_FLAGS: the separator goes with the last place.
    void SetFlags(uint32_t flags)
    {
        // The XOR leaves only the bits that change, so the separator is touched only when the
        // entry gains or loses the last place. This has to come before m_flags is overwritten, or
        // no difference would be left to see.
        if ((flags ^ m_flags) & ATTRIB_ENTRY_LAST)
            AttribpagesSetSeparator(m_frameId, m_separatorCode, !(flags & ATTRIB_ENTRY_LAST));
        m_flags = flags;
        // The flags change the height that OnMeasure answers, which concerns the parent that
        // stacks the entries as well as the entry itself.
        FrameInvalidate(FrameGetParent(m_frameId));
        FrameInvalidate(m_frameId);
    }

  protected:
    explicit CAttribpagesEntry(uint32_t separatorCode) : m_separatorCode(separatorCode) {}

    // Called from OnSize with the new size. An implementation calls Row first, which places the
    // separator and gives the rectangle for the entry's own children.
    virtual void Layout(float width, float height) = 0;

    // The entry's progress bar, in the pages' skin.
    uint32_t CreateBar(uint32_t code) const
    {
        const uint32_t bar = FrameCreate(m_frameId, ATTRIBPAGES_BAR_STYLES, code,
                                         UiCtlProgressStatProc, nullptr, u"Bar");
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN,
                         reinterpret_cast<void*>(uintptr_t(ATTRIBPAGES_BAR_SKIN)), nullptr);
        return bar;
    }

    // The entry's tooltip, made by the factory for the index, shown beside
    // the entry x units in.
    void SetTip(UiTipFactory factory, unsigned index, float x) const
    {
        // The two values in braces reach the factory as its arguments; the factories here use the
        // first, the index, and ignore the second.
        UiTipFactoryRec tip = {factory, {index, 0}};
        FrameSetTooltip(m_frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
        FrameSetTooltipPlacement(m_frameId, ATTRIBPAGES_TIP_ANCHOR, ATTRIBPAGES_TIP_ALIGN,
                                 FramePoint{x, 0});
    }

    // The row of the entry; places the separator.
    FrameRect Row(float width, float height) const
    {
        const float top = height - (m_flags & ATTRIB_ENTRY_FIRST ? 0 : ATTRIBPAGES_GAP);
        if (const uint32_t separator = FrameGetChild(m_frameId, m_separatorCode))
            FrameSetRect(separator, FramePoint{0, 0}, FramePoint{width, ATTRIBPAGES_SEPARATOR});
        return FrameRect{0, top - ATTRIBPAGES_ROW, width, top};
    }

    // Starts as neither first nor last, which is why the derived OnCreate methods make a separator
    // at once: SetFlags acts on changes only and relies on the separator matching these flags.
    uint32_t m_flags = 0;

  private:
    uint32_t m_separatorCode;
};

// The procedure of an entry of class T, after its own messages.
template <class T>
int32_t AttribpagesEntryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == ATTRIB_ENTRY_MSG_FLAGS) {
        UiCtlInstanceOf<T>(hdr)->SetFlags(uint32_t(uintptr_t(msg)));
        return 0;
    }
    return UiCtlBoundProc<T>(hdr, msg, out);
}

// Gives every shown entry of the list its first and last flags.
void AttribpagesRenumber(uint32_t list)
{
    uint32_t shown[256];
    unsigned count = 0;
    for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item && count < 256;
         item = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, item))
        if (FrameIsShown(item))
            shown[count++] = item;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t flags =
            (i == 0 ? ATTRIB_ENTRY_FIRST : 0) | (i + 1 == count ? ATTRIB_ENTRY_LAST : 0);
        FrameSendMessage(shown[i], ATTRIB_ENTRY_MSG_FLAGS,
                         reinterpret_cast<void*>(uintptr_t(flags)), nullptr);
    }
}

// Returns the view's inner page, not the view: that is the frame which holds the items and which
// the list functions take. AttribpagesList finds the same frame again later.
uint32_t AttribpagesCreateList(uint32_t page)
{
    const uint32_t view = UiCtlFrameListViewCreate(page, 0, ATTRIB_PAGE_CHILD_LIST, u"List");
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t AttribpagesList(uint32_t page)
{
    const uint32_t view = FrameGetChild(page, ATTRIB_PAGE_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

// A page: its scrolling list fills it.
class CAttribpagesPage : public UiCtlInstance
{
  public:
    void OnSize(void* msg) override
    {
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_PAGE_CHILD_LIST), FramePoint{0, 0},
                     FrameRectChangedSize(msg));
    }
};

// ---------------------------------------------------------------------------
// Factions

const char16_t* AttribpagesFactionTipText(unsigned faction)
{
    // Keeps an index outside the table from being read; the factory below makes the same check
    // before it picks the statistic to watch.
    if (faction >= CHAR_FACTIONS)
        return TextEncodeId(UI_TEXT_NONE);
    const AttribFactionRow& row = ATTRIBPAGES_FACTIONS[faction];
    return TextEncode(row.tipText, TEXT_PARAM_NUMBER_1, CharCliGetStat(row.total), TEXT_PARAM_END);
}

IUiTipText* AttribpagesFactionTipFactory(uintptr_t faction, uintptr_t)
{
    const unsigned index = unsigned(faction);
    // Watches the total, not the current amount, because the total is the number the tip's text
    // shows.
    return MEM_NEW(CAttribpagesTip, AttribpagesFactionTipText, index, GM_MSG_STAT_CHANGED,
                   index < CHAR_FACTIONS ? std::optional(ATTRIBPAGES_FACTIONS[index].total)
                                         : std::nullopt);
}

class CAttribFaction : public CAttribpagesEntry
{
  public:
    CAttribFaction() : CAttribpagesEntry(ATTRIB_FACTION_CHILD_SEPARATOR) {}

    void OnCreate(void*) override
    {
        KeepFromBase();
        // The code given to CtlFrameListAddItem is the faction. It has to be stored and checked
        // before the lines below use it as an index.
        m_charFaction = FrameGetCode(m_frameId);
        ASSERT_MSG(m_charFaction < CHAR_FACTIONS, "m_charFaction < CHAR_FACTIONS");
        const uint32_t name = FrameCreate(
            m_frameId, ATTRIBPAGES_NAME_STYLES, ATTRIB_FACTION_CHILD_NAME, CtlTextProc,
            const_cast<char16_t*>(TextEncodeId(ConstCharGetFactionText(m_charFaction))), u"Name");
        CtlTextSetColor(name, UI_COLOR_LABEL);
        FrameSetMouseFlags(CreateBar(ATTRIB_FACTION_CHILD_BAR), 0, UI_CTL_MOUSE_ALL);
        AttribpagesCreateFill(m_frameId, ATTRIB_FACTION_CHILD_ICON,
                              ATTRIBPAGES_FACTION_COLORS[m_charFaction], u"Icon");
        SetTip(AttribpagesFactionTipFactory, m_charFaction, 0);
        AttribpagesSetSeparator(m_frameId, ATTRIB_FACTION_CHILD_SEPARATOR, true);
        // Comes after the children are made, because Update finds the bar by its child code.
        Update();
        FrameRegisterMessage(m_frameId, GM_MSG_STAT_CHANGED);
        // Each faction has its own message id for a changed maximum, so an entry registers only
        // for the one that concerns it.
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_FACTION_MAX + m_charFaction);
    }

    void Update()
    {
        const AttribFactionRow& row = ATTRIBPAGES_FACTIONS[m_charFaction];
        const uint32_t maximum = CharCliFactionGetMax(row.current);
        const uint32_t current = CharCliGetStat(row.current);
        const uint32_t bar = FrameGetChild(m_frameId, ATTRIB_FACTION_CHILD_BAR);
        CtlProgressSetMax(bar, maximum);
        // Only the bar is limited to the maximum; the caption keeps the real amount. With 12000 of
        // 10000 the bar is full and the caption is given 12000 and 10000.
        CtlProgressSetCurrent(bar, std::min(current, maximum));
        CtlProgressSetCoded(bar, TextEncode(ATTRIBPAGES_TEXT_FACTION_BAR, TEXT_PARAM_NUMBER_1,
                                            current, TEXT_PARAM_NUMBER_2, maximum, TEXT_PARAM_END));
    }

    // The icon takes the left 32 units and the text starts at 36, after a gap of 4. The name fills
    // the upper 16 units of the row and the bar the lower 16. At a width of 200 both are 164 wide;
    // below 36 their width stays at 0 and does not turn negative.
    void Layout(float width, float height) override
    {
        const FrameRect row = Row(width, height);
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_FACTION_CHILD_ICON), FramePoint{0, row.bottom},
                     FramePoint{ATTRIBPAGES_ICON, ATTRIBPAGES_ICON});
        const float left = ATTRIBPAGES_ICON + ATTRIBPAGES_ICON_GAP;
        const float w = std::max(width - left, 0.0f);
        const float half = ATTRIBPAGES_ROW / 2;
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_FACTION_CHILD_NAME),
                     FramePoint{left, row.bottom + half}, FramePoint{w, half});
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_FACTION_CHILD_BAR),
                     FramePoint{left, row.bottom}, FramePoint{w, half});
    }

    unsigned m_charFaction = 0;
};

int32_t AttribFactionProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // A statistic or the faction's maximum changed.
    if (hdr->msgId >= GM_MSG_STAT_CHANGED &&
        hdr->msgId <= CHAR_UI_MSG_FACTION_MAX + CHAR_FACTIONS - 1) {
        CAttribFaction* entry = UiCtlInstanceOf<CAttribFaction>(hdr);
        // A statistic message counts only if it names this faction's current amount. The other ids
        // in the range go straight to Update, as the entry registered for its own maximum only.
        if (hdr->msgId != GM_MSG_STAT_CHANGED ||
            AttribpagesWord(msg) == ATTRIBPAGES_FACTIONS[entry->m_charFaction].current)
            entry->Update();
        return 0;
    }
    return AttribpagesEntryProc<CAttribFaction>(hdr, msg, out);
}

// The four entries exist from the start and are only shown or hidden here, so this can run again
// whenever the totals change.
void AttribpagesArrangeFactions(uint32_t page)
{
    const uint32_t list = AttribpagesList(page);
    if (!list)
        return;
    const ConstMissionClientData* mission =
        MissionCliGetMapId() < MISSIONS ? ConstMissionGetClientData(MissionCliGetMapId()) : nullptr;
    uint32_t totals[CHAR_FACTIONS];
    for (unsigned f = 0; f < CHAR_FACTIONS; ++f)
        totals[f] = CharCliGetStat(ATTRIBPAGES_FACTIONS[f].total);
    uint32_t order[CHAR_FACTIONS];
    const unsigned count =
        AttribFactionArrange(mission && mission->world == MAP_FACTION_WORLD, totals, order);
    // The order array serves as a set here: a faction found among its first count elements is
    // shown. The position comes from the move below, which turns the creation order 0, 1, 2, 3
    // into 2, 0, 1, 3, the same order that AttribFactionArrange gives.
    for (unsigned f = 0; f < CHAR_FACTIONS; ++f)
        CtlFrameListShowItem(list, f, std::find(order, order + count, f) != order + count);
    CtlFrameListMoveItem(list, ATTRIBPAGES_FACTION_FIRST, CTLFRAMELIST_FIRST, 0);
    // Has to follow the showing and hiding, since it counts only shown entries.
    AttribpagesRenumber(list);
}

// ---------------------------------------------------------------------------
// Titles

struct CAttribpagesTitle
{
    // AttribpagesTitleOf fills these by position, so their order must stay in step with the list
    // of values there; as they share one type, the compiler would not notice a swap.
    uint32_t flags, points, tier, start, nextTier, threshold, minTier;
};

// Takes the record without asking whether the title is held, so the caller checks CharCliTitleHas
// first. The result is a copy of the values at the time of the call.
CAttribpagesTitle AttribpagesTitleOf(unsigned title)
{
    const uint32_t* v = CharCliTitleGet(title)->values;
    return {v[CHAR_TITLE_FIELD_FLAGS],     v[CHAR_TITLE_FIELD_POINTS],
            v[CHAR_TITLE_FIELD_TIER],      v[CHAR_TITLE_FIELD_TIER_START],
            v[CHAR_TITLE_FIELD_NEXT_TIER], v[CHAR_TITLE_FIELD_THRESHOLD],
            v[CHAR_TITLE_FIELD_MIN_TIER]};
}

bool AttribpagesTierValid(uint32_t tier)
{
    return tier < CharCliTitleGetEntryCount();
}

// An unknown tier gives 0, the same as a tier without a rank; callers read 0 as no rank to show or
// to sort by.
uint32_t AttribpagesTierRank(uint32_t tier)
{
    return AttribpagesTierValid(tier) ? CharCliTitleGetEntry(tier)->rank : 0;
}

// Gives 0 when there is no local player or no record of one. The names of the tiers are asked for
// with this value.
uint32_t AttribpagesSex()
{
    const CharCliClassRec* rec =
        (CharCliGetLocalPlayerId() ? CharCliPlayerGetRecord(CharCliGetLocalPlayerId()) : nullptr);
    return rec ? CharCliAppearanceGet(CHAR_APPEARANCE_SEX, rec->word[CHAR_CLASS_WORD_APPEARANCE])
               : 0;
}

// A tier's coded name (with its rank when asked), or null for a tier the
// server did not send.
const char16_t* AttribpagesTierName(uint32_t tier, bool withRank)
{
    if (!AttribpagesTierValid(tier))
        return nullptr;
    return CharCliTitleGetName(tier, AttribpagesSex(), withRank);
}

uint32_t AttribpagesTitleNameText(unsigned title)
{
    const ConstTitle* row = title < TITLES ? ConstTitleGet(title) : nullptr;
    return row ? row->text : UI_TEXT_NONE;
}

IUiTipText* AttribpagesTitleTipFactory(uintptr_t title, uintptr_t)
{
    const unsigned index = unsigned(title);
    // The title's index is also the word that the progress message carries, so the tip is remade
    // only for progress on its own title.
    return MEM_NEW(CAttribpagesTip, AttribTitleTipText, index, CHAR_UI_MSG_TITLE_PROGRESS,
                   std::optional(uint32_t(index)));
}

class CAttribTitle : public CAttribpagesEntry
{
  public:
    CAttribTitle() : CAttribpagesEntry(ATTRIB_TITLE_CHILD_SEPARATOR) {}

    void OnCreate(void*) override
    {
        KeepFromBase();
        m_title = FrameGetCode(m_frameId);
        FrameCreate(m_frameId, ATTRIBPAGES_BUTTON_STYLES, ATTRIB_TITLE_CHILD_BUTTON, UiCtlBtnProc,
                    nullptr, u"Display");
        CreateBar(ATTRIB_TITLE_CHILD_BAR);
        const uint32_t name = FrameCreate(m_frameId, ATTRIBPAGES_NAME_STYLES,
                                          ATTRIB_TITLE_CHILD_NAME, CtlTextProc, nullptr, u"Name");
        CtlTextSetColor(name, UI_COLOR_LABEL);
        SetTip(AttribpagesTitleTipFactory, m_title, ATTRIBPAGES_TITLE_TIP_OFFSET);
        AttribpagesSetSeparator(m_frameId, ATTRIB_TITLE_CHILD_SEPARATOR, true);
        // The row takes left presses itself, which OnMouseDown hands on to the display button.
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
        Update();
        // Each title entry listens for the player's displayed title, since showing one title must
        // also uncheck the button of the one shown before.
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_PLAYER_TITLE);
    }

    // The display button's click; the base never sees it.
    void OnChildNotify(void* msg) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // Returns before KeepFromBase, so other notifications still reach the base.
        if (rec->childCode != ATTRIB_TITLE_CHILD_BUTTON || rec->notifyId != CTLBTN_NOTIFY_CLICKED)
            return;
        KeepFromBase();
        OnButton();
    }

    // A left press on the row itself (not passed on from a child) works its
    // display button.
    void OnMouseDown(void* msg) override
    {
        const auto* press = static_cast<const FrameMouseRec*>(msg);
        if (!press || press->button != 0 || !press->over)
            return;
        KeepFromBase();
        CtlBtnClick(FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_BUTTON));
    }

    void Update()
    {
        // Without a record there is nothing to read, and the children stay as they were.
        if (!CharCliTitleHas(m_title))
            return;
        const CAttribpagesTitle t = AttribpagesTitleOf(m_title);
        const uint32_t button = FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_BUTTON);
        // Tiers are compared by index. With a minimum tier of 42 and a current tier of 40 the
        // button is hidden and disabled; from 42 on it appears, provided the tier's entry has
        // arrived.
        const bool displayable = t.tier >= t.minTier && AttribpagesTierValid(t.tier);
        // The displayed title is recognised by its tier, not by its title index.
        CtlBtnSetChecked(button, CharCliPlayerGetTitle(CharCliGetLocalPlayerId()) == t.tier);
        FrameEnable(button, displayable ? 1 : 0);
        FrameShow(button, displayable ? 1 : 0);

        uint32_t value = 0, maximum = 0;
        AttribTitleGetBar(m_title, &value, &maximum);
        const uint32_t bar = FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_BAR);
        CtlProgressSetMax(bar, maximum);
        CtlProgressSetCurrent(bar, value);
        const bool maxed = t.threshold == CHAR_TITLE_MAXED;
        // For a maxed title the threshold holds the CHAR_TITLE_MAXED marker and not an amount, so
        // the start of the tier stands in as the second number.
        if ((t.flags & CHAR_TITLE_KIND_MASK) == 2)
            CtlProgressSetCoded(bar, TextEncode(ATTRIBPAGES_TEXT_TITLE_POINTS, TEXT_PARAM_NUMBER_1,
                                                t.points, TEXT_PARAM_NUMBER_2,
                                                maxed ? t.start : t.threshold, TEXT_PARAM_END));
        else
            CtlProgressSetCoded(
                bar, TextEncode(CharCliTitleGetPointsLabel(m_title), TEXT_PARAM_CODED_1,
                                CharCliTitleGetPointsText(m_title, t.points), TEXT_PARAM_END));

        // A tier without a rank, or one that is not known, falls back to the title's plain name
        // from the constant table.
        const char16_t* ranked =
            AttribpagesTierRank(t.tier) ? AttribpagesTierName(t.tier, true) : nullptr;
        CtlTextSetCoded(FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_NAME),
                        ranked ? ranked
                               : TextEncode(ATTRIBPAGES_TEXT_TITLE_NAME, TEXT_PARAM_CODED_1,
                                            TextEncodeId(AttribpagesTitleNameText(m_title)),
                                            TEXT_PARAM_END));
        FrameInvalidate(m_frameId);
    }

    void OnButton()
    {
        // Reads the state that the click has left: checked means this title is to be displayed,
        // unchecked that the display is taken off.
        if (CtlBtnGetChecked(FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_BUTTON)))
            CharCliTitleDisplay(m_title);
        else
            CharCliTitleHide();
    }

    // The button is centred in a square of 32 with an inset of (32 - 24) / 2 = 4. The rest starts
    // at 36 and is halved between name and bar: at a width of 236 the name covers 36 to 136 and
    // the bar 136 to 236. The bar is 16 high and sits 8 above the row's foot.
    void Layout(float width, float height) override
    {
        const FrameRect row = Row(width, height);
        const float inset = (ATTRIBPAGES_ROW - ATTRIBPAGES_BUTTON) / 2;
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_BUTTON),
                     FramePoint{inset, row.bottom + inset},
                     FramePoint{ATTRIBPAGES_BUTTON, ATTRIBPAGES_BUTTON});
        const float left = ATTRIBPAGES_ROW + ATTRIBPAGES_ICON_GAP;
        const float rest = std::max(width - left, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_NAME),
                     FramePoint{left, row.bottom}, FramePoint{rest / 2, ATTRIBPAGES_ROW});
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_TITLE_CHILD_BAR),
                     FramePoint{left + rest / 2, row.bottom + ATTRIBPAGES_ROW / 4},
                     FramePoint{rest / 2, ATTRIBPAGES_ROW / 2});
    }

    unsigned m_title = 0;
};

int32_t AttribTitleProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case CHAR_UI_MSG_PLAYER_TITLE:
            if (AttribpagesWord(msg) == CharCliGetLocalPlayerId())
                UiCtlInstanceOf<CAttribTitle>(hdr)->Update();
            return 0;
        case ATTRIB_ENTRY_MSG_UPDATE:
            UiCtlInstanceOf<CAttribTitle>(hdr)->Update();
            return 0;
        default:
            return AttribpagesEntryProc<CAttribTitle>(hdr, msg, out);
    }
}

// Answers 1 when A belongs after B and 0 otherwise, with no negative result. The keys are read
// from the title records, not from what the entries show.
int AttribpagesTitleSort(uint32_t itemA, uint32_t itemB)
{
    return AttribTitleSortsAfter(AttribTitleGetKey(FrameGetCode(itemA)),
                                 AttribTitleGetKey(FrameGetCode(itemB)))
               ? 1
               : 0;
}

void AttribpagesAddTitle(uint32_t list, unsigned title)
{
    // A title that is not held or is already listed is left alone, so a title has at most one
    // entry. The caller renumbers afterwards.
    if (!CharCliTitleHas(title) || CtlFrameListGetItemFrameId(list, title))
        return;
    CtlFrameListAddItem(list, 0, title, AttribTitleProc, nullptr);
}

// The factions page: faction 2 first, the others where the map or the
// character's totals call for them.
class CAttribFactions : public CAttribpagesPage
{
  public:
    void OnCreate(void*) override
    {
        const uint32_t list = AttribpagesCreateList(m_frameId);
        for (uint32_t f = 0; f < CHAR_FACTIONS; ++f)
            CtlFrameListAddItem(list, 0, f, AttribFactionProc, nullptr);
        AttribpagesArrangeFactions(m_frameId);
        FrameRegisterMessage(m_frameId, GM_MSG_STAT_CHANGED);
    }
};

// The titles page: the character's titles in their order.
class CAttribTitles : public CAttribpagesPage
{
  public:
    void OnCreate(void*) override
    {
        const uint32_t list = AttribpagesCreateList(m_frameId);
        // Set before the first title is added, as no separate sort follows the loop.
        CtlFrameListSetSortHandler(list, AttribpagesTitleSort);
        // Each search starts one past the last hit and a negative result ends the loop. With
        // titles 3 and 7 held it asks from 0, 4 and 8.
        for (int32_t t = CharCliTitleFindNext(0); t >= 0; t = CharCliTitleFindNext(unsigned(t) + 1))
            AttribpagesAddTitle(list, unsigned(t));
        AttribpagesRenumber(list);
        FrameRegisterMessage(m_frameId, CHAR_UI_MSG_TITLE_PROGRESS);
    }
};

} // namespace

const AttribFactionRow& AttribFactionGetRow(unsigned faction)
{
    ASSERT_MSG(faction < CHAR_FACTIONS, "faction < CHAR_FACTIONS");
    return ATTRIBPAGES_FACTIONS[faction];
}

// The other three factions come together or not at all: the map or a single total other than that
// of faction 2 brings them in. Totals of {0, 500, 0, 0} give the order 2, 0, 1, 3 and the count 4.
// With nothing to call for them the count is 1 and the remaining elements of order are not
// written.
unsigned AttribFactionArrange(bool mapShowsAll, const uint32_t totals[CHAR_FACTIONS],
                              uint32_t order[CHAR_FACTIONS])
{
    const bool all = mapShowsAll || totals[0] || totals[1] || totals[3];
    unsigned count = 0;
    order[count++] = ATTRIBPAGES_FACTION_FIRST;
    if (all)
        for (uint32_t f : {0u, 1u, 3u})
            order[count++] = f;
    return count;
}

// Compares step by step, going on only while the keys are equal: maxed titles come first, then the
// lower class, then the higher rank, then the larger fraction. Equal fractions also answer true.
bool AttribTitleSortsAfter(const AttribTitleKey& p, const AttribTitleKey& q)
{
    if (p.maxed != q.maxed)
        return q.maxed;
    if (p.cls != q.cls)
        return p.cls > q.cls;
    if (p.rank != q.rank)
        return q.rank > p.rank;
    return !(p.fraction > q.fraction);
}

AttribTitleKey AttribTitleGetKey(unsigned title)
{
    if (!CharCliTitleHas(title))
        return {false, 2, 0, 0};
    const CAttribpagesTitle t = AttribpagesTitleOf(title);
    const bool maxed = t.threshold == CHAR_TITLE_MAXED;
    const uint32_t rank = AttribpagesTierRank(t.tier);
    // Titles without a rank get class 2; a ranked title without the points flag gets 0 and so
    // comes before them.
    const uint32_t cls = rank ? (t.flags & CHAR_TITLE_FLAG_POINTS) : 2;
    float fraction = 1;
    // With the points flag, 250 points give 250 / 1000 = 0.25. Without it the progress counts
    // within the tier: a start of 100, a threshold of 300 and 150 points give 50 / 200 = 0.25. A
    // maxed title without the flag keeps the 1 set above.
    if (t.flags & CHAR_TITLE_FLAG_POINTS)
        fraction = float(std::min(t.points, ATTRIBPAGES_POINTS_CAP)) / ATTRIBPAGES_POINTS_CAP;
    else if (!maxed)
        fraction = t.threshold > t.start
                       ? float(double(t.points > t.start ? t.points - t.start : 0) /
                               double(t.threshold - t.start))
                       : 0;
    return {maxed, cls, rank, fraction};
}

// The title must be held, as its record is read unchecked. With a start of 100, a threshold of 300
// and 150 points the bar is 50 of 200; fewer points than the start give 0 and more than the
// threshold a full bar. A maxed title, or a threshold not above the start, gives 1 of 1, which
// avoids both a maximum of 0 and an unsigned subtraction that would wrap.
void AttribTitleGetBar(unsigned title, uint32_t* value, uint32_t* maximum)
{
    const CAttribpagesTitle t = AttribpagesTitleOf(title);
    if (t.flags & CHAR_TITLE_FLAG_POINTS) {
        *maximum = ATTRIBPAGES_POINTS_CAP;
        *value = std::min(t.points, ATTRIBPAGES_POINTS_CAP);
    } else if (t.threshold == CHAR_TITLE_MAXED || t.threshold <= t.start) {
        *maximum = 1;
        *value = 1;
    } else {
        *maximum = t.threshold - t.start;
        *value = std::min(t.points > t.start ? t.points - t.start : 0, *maximum);
    }
}

const char16_t* AttribTitleTipText(unsigned title)
{
    if (!CharCliTitleHas(title))
        return TextEncodeId(UI_TEXT_NONE);
    const CAttribpagesTitle t = AttribpagesTitleOf(title);
    const char16_t* titleName = TextEncodeId(AttribpagesTitleNameText(title));
    const char16_t* text = nullptr;
    // A maxed title has no next tier to name, so its tip pairs the reached tier with the title's
    // name.
    if (t.threshold == CHAR_TITLE_MAXED) {
        const char16_t* tierName = AttribpagesTierName(t.tier, false);
        text = TextEncode(ATTRIBPAGES_TEXT_TITLE_MAXED, TEXT_PARAM_CODED_1,
                          tierName ? tierName : TextEncodeId(UI_TEXT_NONE), TEXT_PARAM_CODED_2,
                          titleName, TEXT_PARAM_END);
    } else {
        const char16_t* codedNextTierName = AttribpagesTierName(t.nextTier, false);
        // The server may not have sent the next tier's entry. The tip is still made, with the
        // empty text in place of the name, and the gap is logged.
        if (!codedNextTierName) {
            LOG_AT(1, "Title %u names next tier %u, which the server did not send", title,
                   t.nextTier);
            codedNextTierName = TextEncodeId(UI_TEXT_NONE);
        }
        text = TextEncode(CharCliTitleGetNextTierText(title), TEXT_PARAM_CODED_1, codedNextTierName,
                          TEXT_PARAM_CODED_2, CharCliTitleGetPointsText(title, t.threshold),
                          TEXT_PARAM_END);
    }
    // Adds a line with the lowest tier that can be displayed, under the same comparison that hides
    // the display button. The validity check comes first because AttribpagesTierName gives null
    // for an unknown tier.
    if (t.minTier > t.tier && AttribpagesTierValid(t.minTier)) {
        text = TextEncodeAppendId(text, UI_TEXT_LINE_BREAK);
        text = TextEncodeAppend(text, ATTRIBPAGES_TEXT_TITLE_MIN_TIER, TEXT_PARAM_CODED_1,
                                AttribpagesTierName(t.minTier, false), TEXT_PARAM_END);
    }
    return text;
}

int32_t AttribFactionsProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case GM_MSG_STAT_CHANGED: {
            const uint32_t stat = AttribpagesWord(msg);
            if (stat == ATTRIBPAGES_FACTIONS[0].total || stat == ATTRIBPAGES_FACTIONS[1].total)
                AttribpagesArrangeFactions(frameId);
            return 0;
        }
        default:
            return UiCtlBoundProc<CAttribFactions>(hdr, msg, out);
    }
}

int32_t AttribTitlesProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        case CHAR_UI_MSG_TITLE_PROGRESS: {
            const uint32_t list = AttribpagesList(frameId);
            const uint32_t title = AttribpagesWord(msg);
            // Also catches the 0xFFFFFFFF of a message without data.
            if (!list || title >= CHAR_TITLE_INDEX_LIMIT)
                return 0;
            // A listed title is refreshed and moved to its new place; one that has just been
            // gained gets its entry here.
            if (const uint32_t entry = CtlFrameListGetItemFrameId(list, title)) {
                FrameSendMessage(entry, ATTRIB_ENTRY_MSG_UPDATE, nullptr, nullptr);
                CtlFrameListSortItem(list, title);
            } else {
                AttribpagesAddTitle(list, title);
            }
            // Both a sort and an addition can change which entry is first or last, so the flags
            // are given out again in either case.
            AttribpagesRenumber(list);
            return 0;
        }
        default:
            return UiCtlBoundProc<CAttribTitles>(hdr, msg, out);
    }
}
