// The pages of party search: the party list (the five category sections
// under a column header, one selection across them, the party client's
// search messages routed to the right section), the hero list, the henchman
// list, and the description control of the own advertisement.
#include "game/ui/game/party/ptsearch.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/party/partycli.h"
#include "game/party/partysearch.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/party/ptutil.h"

#include <algorithm>

namespace {

// Marks that no section holds the selection. Select and RemoveAnywhere pair it with id 0, and
// Select tests for it before it sends anything to a section.
const uint32_t PTSLIST_CATEGORY_NONE = PT_UTIL_SEARCH_CATEGORY_END;
const uint32_t PTSLIST_HEADER_TEXTS[4] = {47766, 47767, 47768, 47769};
// 0x2000: a class bit the text control does not read.
const uint32_t PTSLIST_HEADER_STYLES[4] = {
    CTLTEXT_STYLE_SINGLE_LINE | 0x2000, CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_CENTER,
    CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_CENTER, CTLTEXT_STYLE_SINGLE_LINE | 0x2000};
// Only the first three columns have a fixed width; the header's Layout gives the fourth whatever
// is left.
const float PTSLIST_HEADER_WIDTHS[3] = {200, 50, 60};
const float PTSLIST_HEADER_LEFT = 38;
const float PTSLIST_GAP = 2;
const uint32_t PTSLIST_HINT_TEXT = 57316;
const uint32_t PTSLIST_HERO_PROFESSIONS = 10;
// Bits of PartySearchChangeRec::mask. This one makes OnUiMessage move the entry to another section
// even if its update succeeded; the next one makes it refresh the entries of the other sections
// too.
const uint32_t PTSLIST_CHANGE_CATEGORY = 4;
const uint32_t PTSLIST_CHANGE_SECOND = 2;
const uint32_t PTSLIST_DEFAULT_CATEGORY = 1;
// OnCreate registers these ids and OnUiMessage has a case for each. An id added in only one of the
// two places has no effect.
const uint32_t PTSLIST_UI_MSGS[] = {PARTY_UI_MSG_LISTING_ADD,    PARTY_UI_MSG_LISTING_OWN,
                                    PARTY_UI_MSG_LISTING_ASKING, PARTY_UI_MSG_LISTING_UNASK,
                                    PARTY_UI_MSG_LISTING_ASKED,  PARTY_UI_MSG_LISTING_REMOVE,
                                    PARTY_UI_MSG_LISTING_CHANGE};

// A view filling its frame (the lists' scroll views).
void PtslistFill(uint32_t frameId, const void* msg)
{
    FrameSetRect(FrameGetChild(frameId, 0), FramePoint{0, 0}, FrameRectChangedSize(msg));
}

// The kind of list being made (the hero and henchman lists share a class).
bool s_creatingHeroList = false;

// Reads the first 32-bit word of a message payload, with a null payload reading as 0. It also
// works on larger records as long as the wanted id is their first member, which OwnParty relies
// on.
uint32_t PtslistU32(const void* msg)
{
    return msg ? *static_cast<const uint32_t*>(msg) : 0;
}

// The party list -------------------------------------------------------------

class CPtSearchList : public CPtControl
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        FrameCreate(m_frameId, 0, PT_SEARCH_LIST_CHILD_HEADER, PartySearchHeaderProc, nullptr,
                    u"Header");
        // The view scrolls a single page, and that page is the frame list holding the sections.
        // Sections are therefore items of CtlViewGetPage(view), not children of the view or of
        // this frame.
        CtlViewCreateRec content{CTLFRAMELIST_STYLE_FIT_WIDTH, CtlFrameListProc, nullptr};
        const uint32_t view =
            FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, PT_SEARCH_LIST_CHILD_VIEW,
                        UiCtlViewProc, &content, u"View");
        const uint32_t list = CtlViewGetPage(view);
        // The category serves as the item id, so Section can find a section by category and
        // OnChildNotify can read the category back from childCode. PtUtilGetSearchCategory decides
        // the order on screen.
        for (unsigned i = 0; i < PT_UTIL_SEARCH_CATEGORIES; ++i) {
            uint32_t category = PtUtilGetSearchCategory(i);
            const uint32_t section =
                CtlFrameListAddItem(list, 0, category, PartySearchCategoryProc, &category);
            // A section starts hidden both as a frame and as a list item. Visibility switches the
            // two together once the section has entries.
            FrameShow(section, 0);
            CtlFrameListShowItem(list, category, false);
        }
        unsigned index = 0;
        // The sections are filled first, then sorted and filtered once each in the next loop,
        // instead of once per listing. A listing whose category has no section is logged by
        // Section and skipped.
        while (const PartySearchListing* l = PartyCliEnumListings(&index)) {
            if (const uint32_t section = Section(l->countA, l->id)) {
                FrameSendMessage(section, PT_CATEGORY_MSG_ADD_QUIET, const_cast<uint32_t*>(&l->id),
                                 nullptr);
                Visibility(l->countA);
            }
        }
        for (unsigned i = 0; i < PT_UTIL_SEARCH_CATEGORIES; ++i) {
            const uint32_t category = PtUtilGetSearchCategory(i);
            FrameSendMessage(Section(category, 0), PT_CATEGORY_MSG_SORT, nullptr, nullptr);
            FrameSendMessage(Section(category, 0), PT_CATEGORY_MSG_FILTER, nullptr, nullptr);
        }
        for (unsigned i = 0; i < PT_UTIL_SEARCH_CATEGORIES; ++i) {
            const uint32_t category = PtUtilGetSearchCategory(i);
            // Set before the section is asked, so the section already counts as the current one
            // while it picks its entry: Select clears the old section only when the category
            // differs.
            m_category = category;
            if (!CtlFrameListIsItemShown(List(), category))
                continue;
            const uint32_t id =
                FrameAsk<uint32_t>(Section(category, 0), PT_CATEGORY_MSG_SELECT_FIRST);
            // The first shown section, in display order, that has an entry to select wins. Passing
            // false leaves the parent unnotified; it can ask with PT_SEARCH_PAGE_MSG_SELECTION.
            if (id) {
                Select(category, id, false);
                break;
            }
        }
        // Registered last, when the sections that OnUiMessage sends to exist and are filled.
        for (uint32_t id : PTSLIST_UI_MSGS)
            FrameRegisterMessage(m_frameId, id);
    }

    uint32_t List() const
    {
        return CtlViewGetPage(FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_VIEW));
    }
    // The section of a category; a category outside the five is logged.
    uint32_t Section(uint32_t category, uint32_t searchId) const
    {
        // A searchId of 0 means the caller is only walking the categories, so nothing is logged.
        // Callers routing a real listing pass its id to make a bad category show up in the log.
        // Both get 0 and must be ready for it.
        if (category >= PT_UTIL_SEARCH_CATEGORIES) {
            if (searchId)
                LOG_AT(1, "Party search: party %u has category %u, none of the five; dropped",
                       searchId, category);
            return 0;
        }
        return CtlFrameListGetItemFrameId(List(), category);
    }

    void Visibility(uint32_t category)
    {
        const uint32_t section = Section(category, 0);
        if (!section)
            return;
        // The section itself knows how many entries it has; this list keeps no count. Code that
        // adds or removes entries has to call Visibility afterwards, or an empty section stays on
        // screen or a filled one stays hidden.
        const uint32_t count = FrameAsk<uint32_t>(section, PT_CATEGORY_MSG_COUNT);
        CtlFrameListShowItem(List(), category, count != 0);
        FrameShow(section, count != 0 ? 1 : 0);
        FrameInvalidate(m_frameId);
    }
    void AllVisibility()
    {
        for (uint32_t c = 0; c < PT_UTIL_SEARCH_CATEGORIES; ++c)
            Visibility(c);
    }

    void Refresh()
    {
        // All filters run before the counts are asked, so that AllVisibility works with the
        // sections' state after filtering.
        for (uint32_t c = 0; c < PT_UTIL_SEARCH_CATEGORIES; ++c)
            FrameSendMessage(Section(c, 0), PT_CATEGORY_MSG_FILTER, nullptr, nullptr);
        AllVisibility();
    }

    // Moves the one selection that the sections share. With party 7 selected in category 1,
    // Select(3, 9, true) sends 9 to section 3, sends 0 to section 1, stores 9 and 3, and tells the
    // parent 9. Select(PTSLIST_CATEGORY_NONE, 0, true) only clears.
    void Select(uint32_t category, uint32_t id, bool notify)
    {
        if (category != PTSLIST_CATEGORY_NONE)
            FrameSendMessage(Section(category, 0), PT_CATEGORY_MSG_SELECT,
                             reinterpret_cast<void*>(uintptr_t(id)), nullptr);
        // The old section is cleared after the new one is set, so this must be skipped when both
        // are the same section: the 0 would undo the selection just made.
        if (m_selected && m_category != category && m_category != PTSLIST_CATEGORY_NONE)
            FrameSendMessage(Section(m_category, 0), PT_CATEGORY_MSG_SELECT, nullptr, nullptr);
        // The fields change only after both messages, because the test above still needs the old
        // selection and category.
        m_selected = id;
        m_category = category;
        if (notify)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTED, id, 0);
    }

    // Removes the party from whichever section holds it; its category, or
    // PTSLIST_CATEGORY_NONE when none did.
    uint32_t RemoveAnywhere(uint32_t id)
    {
        // The sections are searched one by one because the listing's record cannot be relied on
        // here: after a category change it already names the new category while the entry still
        // sits in the old section.
        for (uint32_t c = 0; c < PT_UTIL_SEARCH_CATEGORIES; ++c) {
            const uint32_t removed = FrameAsk<uint32_t>(Section(c, 0), PT_CATEGORY_MSG_REMOVE, 0,
                                                        reinterpret_cast<void*>(uintptr_t(id)));
            if (removed) {
                // Clears the selection in the section and notifies the parent with id 0, so that
                // the parent does not go on acting on a party that has left the list.
                if (m_selected == id)
                    Select(PTSLIST_CATEGORY_NONE, 0, true);
                Visibility(c);
                return c;
            }
        }
        return PTSLIST_CATEGORY_NONE;
    }

    // Changes the request bits of one entry. mask says which bits to touch and value what they
    // become, so a value and mask of PT_SEARCH_REQUEST_IN set that bit and leave
    // PT_SEARCH_REQUEST_OUT as it was.
    void Request(uint32_t id, uint32_t value, uint32_t mask)
    {
        const PartySearchListing* l = PartyCliGetListing(id);
        const uint32_t section = l ? Section(l->countA, id) : 0;
        // Two failures end here: no record, which is logged now, and a record with a category
        // outside the sections, which Section has already logged.
        if (!section) {
            if (!l)
                LOG_AT(1, "Party search: request change of party %u that has no record; dropped",
                       id);
            return;
        }
        PtSearchRequestRec rec{id, 1, value, mask};
        FrameSendMessage(section, PT_CATEGORY_MSG_REQUEST, &rec, nullptr);
        Visibility(l->countA);
    }

    void OnUiMessage(uint32_t msgId, const void* msg)
    {
        switch (msgId) {
            case PARTY_UI_MSG_LISTING_ADD: {
                const auto* l = static_cast<const PartySearchListing*>(msg);
                // A null payload and an unknown category both come out as section 0 and drop the
                // message.
                if (const uint32_t section = l ? Section(l->countA, l->id) : 0) {
                    FrameSendMessage(section, PT_CATEGORY_MSG_ADD, const_cast<uint32_t*>(&l->id),
                                     nullptr);
                    Visibility(l->countA);
                }
                return;
            }
            // The payload is only a party id without a category, so each section is told and finds
            // out for itself whether it holds that party. The filters and visibility are then
            // redone.
            case PARTY_UI_MSG_LISTING_OWN:
                for (uint32_t c = 0; c < PT_UTIL_SEARCH_CATEGORIES; ++c)
                    FrameSendMessage(Section(c, 0), PT_CATEGORY_MSG_MARK_OWN,
                                     reinterpret_cast<void*>(uintptr_t(PtslistU32(msg))), nullptr);
                Refresh();
                return;
            case PARTY_UI_MSG_LISTING_REMOVE:
                RemoveAnywhere(PtslistU32(msg));
                return;
            case PARTY_UI_MSG_LISTING_CHANGE: {
                const auto* rec = static_cast<const PartySearchChangeRec*>(msg);
                if (!rec || !rec->listing)
                    return;
                const PartySearchListing& l = *rec->listing;
                const bool own = l.id == PartyCliGetSearchId();
                // The two bits count only for the player's own listing. An own change with mask 5
                // leaves 5 & 6 = 4, a category change; the same mask on another party's listing
                // leaves 0, and its entry moves only if the update below finds it missing.
                const uint32_t flags =
                    own ? rec->mask & (PTSLIST_CHANGE_CATEGORY | PTSLIST_CHANGE_SECOND) : 0;
                uint32_t listed = 0;
                PtSearchUpdateRec update{l.id, flags};
                // The record already carries its current category, so this asks the section where
                // the entry belongs now. listed stays 0 when that category has no section.
                if (const uint32_t section = Section(l.countA, l.id))
                    listed = FrameAsk<uint32_t>(section, PT_CATEGORY_MSG_UPDATE, 0, &update);
                // Reached when the entry is not in the section its category names, or when the own
                // category changed. Removing it everywhere before adding it keeps a party from
                // being listed in two sections.
                if (!listed || (flags & PTSLIST_CHANGE_CATEGORY)) {
                    // Must be read before RemoveAnywhere, which resets m_selected. If the party
                    // was selected, the parent hears two notifications: first 0, then the id again
                    // once the entry is in its new section.
                    const bool wasSelected = m_selected == l.id;
                    RemoveAnywhere(l.id);
                    if (const uint32_t section = Section(l.countA, l.id)) {
                        FrameSendMessage(section, PT_CATEGORY_MSG_ADD,
                                         const_cast<uint32_t*>(&l.id), nullptr);
                        Visibility(l.countA);
                        if (wasSelected)
                            Select(l.countA, l.id, true);
                    }
                }
                // Since flags is 0 for other parties, only a change of the own listing refreshes
                // the entries of all sections.
                if (flags & PTSLIST_CHANGE_SECOND)
                    for (uint32_t c = 0; c < PT_UTIL_SEARCH_CATEGORIES; ++c)
                        FrameSendMessage(Section(c, 0), PT_CATEGORY_MSG_REFRESH_ALL,
                                         reinterpret_cast<void*>(uintptr_t(2)), nullptr);
                return;
            }
            case PARTY_UI_MSG_LISTING_ASKING:
                Request(PtslistU32(msg), PT_SEARCH_REQUEST_IN, PT_SEARCH_REQUEST_IN);
                return;
            case PARTY_UI_MSG_LISTING_UNASK:
                // Either direction may have ended: the entry reads both again.
                Request(PtslistU32(msg),
                        (PartyCliListingIsAsking(PtslistU32(msg)) ? PT_SEARCH_REQUEST_IN : 0) |
                            (PartyCliListingIsAsked(PtslistU32(msg)) ? PT_SEARCH_REQUEST_OUT : 0),
                        PT_SEARCH_REQUEST_IN | PT_SEARCH_REQUEST_OUT);
                return;
            case PARTY_UI_MSG_LISTING_ASKED:
                Request(PtslistU32(msg), PT_SEARCH_REQUEST_OUT, PT_SEARCH_REQUEST_OUT);
                return;
            default:
                return;
        }
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        // Unwraps a notification that a list item sent up through the view. Anything that did not
        // come from an item gives null and is ignored.
        const FrameNotifyRec* inner = CtlFrameListItemNotify(rec);
        if (rec.childCode != PT_SEARCH_LIST_CHILD_VIEW || !inner)
            return;
        // Carries no party id; the parent has to use the selection it was last told or ask for it.
        // In the other branch inner->childCode is the category, because the sections were added
        // under it, and param is the party id.
        if (inner->notifyId == PT_SEARCH_NOTIFY_ACTIVATED)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATED, 0, 0);
        else if (inner->notifyId == PT_SEARCH_NOTIFY_SELECTED)
            Select(inner->childCode, uint32_t(inner->param), true);
    }


    void Layout(float width, float height) override
    {
        const uint32_t header = FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_HEADER);
        // The height bound is simply far larger than needed, so the header answers with the height
        // it wants at this width.
        const float h = FrameMeasure(header, FramePoint{width, 100000}).y;
        // y grows upwards, so the header sits at the top edge. With height 300 and a header of 18,
        // the header covers 282 to 300 and the view 0 to 282. A frame lower than the header leaves
        // the view a height of 0.
        FrameSetRect(header, FramePoint{0, height - h}, FramePoint{width, h});
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_VIEW), FramePoint{0, 0},
                     FramePoint{width, std::max(height - h, 0.0f)});
    }

    // The selected party's id, 0 for none.
    uint32_t m_selected = 0;
    // The category whose section holds m_selected; it means something only while m_selected is not
    // 0.
    uint32_t m_category = PTSLIST_CATEGORY_NONE;
};

// The column header ------------------------------------------------------------

class CPtSearchHeader : public CPtControl
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        FrameSetTextStyle(m_frameId, 3);
        const uint32_t rule =
            FrameCreate(m_frameId, 0, 0, UiCtlPanelThinProc, nullptr, u"Rule");
        FrameSetMouseFlags(rule, 0, UI_CTL_MOUSE_ALL);
        // Child 0 is the rule, so the column texts take ids 1 to 4. Layout uses the same
        // numbering.
        for (uint32_t i = 0; i < 4; ++i)
            FrameCreate(m_frameId, PTSLIST_HEADER_STYLES[i], i + 1, CtlTextProc,
                        const_cast<char16_t*>(TextEncodeId(PTSLIST_HEADER_TEXTS[i])), u"Column");
    }
    void OnMeasure(void* msg) override
    {
        // The extra 6 includes the one-unit rule: a font height of 12 gives a row of 18, of which
        // Layout leaves 17 for the texts.
        FrameAnswerMeasureRow(msg, FrameGetFontHeight(m_frameId) + 6);
        KeepFromBase(1);
    }
    void Layout(float width, float height) override
    {
        FrameSetRect(FrameGetChild(m_frameId, 0), FramePoint{0, 0}, FramePoint{width, 1});
        // The columns start at 38, 240, 292 and 354, each one at the previous start plus its width
        // plus the gap of 2. At a width of 400 the last column gets 46; below 354 it gets 0.
        float x = PTSLIST_HEADER_LEFT;
        for (uint32_t i = 0; i < 4; ++i) {
            const float w = i < 3 ? PTSLIST_HEADER_WIDTHS[i] : std::max(width - x, 0.0f);
            FrameSetRect(FrameGetChild(m_frameId, i + 1), FramePoint{x, 1},
                         FramePoint{w, std::max(height - 1, 0.0f)});
            x += w + PTSLIST_GAP;
        }
    }
};

// The hero and henchman lists -------------------------------------------------

class CPtMemberList : public UiCtlInstance
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        // The static only describes the frame being created, and both lists go through it. The
        // copy is what later messages test.
        m_heroes = s_creatingHeroList;
        CtlViewCreateRec content{CTLFRAMELIST_STYLE_FIT_WIDTH, CtlFrameListProc, nullptr};
        FrameCreate(m_frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 0, UiCtlViewProc, &content, u"View");
        if (m_heroes) {
            // One pass over the account's heroes per profession groups the list by profession and
            // keeps the account's order inside each group. A hero whose values[0] is outside 1 to
            // 10 is not listed.
            for (uint32_t prof = 1; prof <= PTSLIST_HERO_PROFESSIONS; ++prof) {
                unsigned cursor = 0;
                while (const CharCliHeroData* hero = CharCliHeroEnumAccount(&cursor))
                    if (hero->values[0] == prof)
                        Add(hero->hero);
            }
            for (uint32_t id : {CHAR_UI_MSG_HERO_ACTIVATED, CHAR_UI_MSG_HERO_ADDED,
                                CHAR_UI_MSG_HERO_DEACTIVATED, PARTY_UI_MSG_OWN_PARTY})
                FrameRegisterMessage(m_frameId, id);
        } else {
            unsigned cursor = 0;
            while (const uint32_t agent = CharCliHenchmanEnum(&cursor))
                Add(agent);
            for (uint32_t id : {CHAR_UI_MSG_AGENT_WATCHED, CHAR_UI_MSG_AGENT_UNWATCHED,
                                PARTY_UI_MSG_OWN_PARTY, PARTY_UI_MSG_HENCHMAN_ADD,
                                PARTY_UI_MSG_HENCHMAN_REMOVE, PARTY_UI_MSG_HENCHMEN_CLEAR})
                FrameRegisterMessage(m_frameId, id);
        }
        // Comes after the list is filled, because marks are sent to existing items and a hero
        // without one would be logged as missing.
        Mark();
    }

    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_frameId, 0)); }
    // Returns 0 for id 0 without a lookup, so callers can pass an empty selection.
    uint32_t Item(uint32_t id) const { return id ? CtlFrameListGetItemFrameId(List(), id) : 0; }

    void Add(uint32_t id)
    {
        // The id is the item's key, so a second item under the same id would be ambiguous for
        // lookups and notifications. Id 0 is refused too, as it stands for no selection.
        if (!id || Item(id)) {
            LOG_AT(1, "Party search: %s %u listed twice; dropped", m_heroes ? "hero" : "henchman",
                   id);
            return;
        }
        CtlFrameListAddItem(List(), 0, id, m_heroes ? PartySearchHeroProc : PartySearchHenchmanProc,
                            &id);
        FrameInvalidate(m_frameId);
    }
    void Remove(uint32_t id)
    {
        if (!Item(id)) {
            LOG_AT(1, "Party search: removal of henchman %u that is not listed; dropped", id);
            return;
        }
        // Deselects while the item still exists, which also tells the parent that nothing is
        // selected any more.
        if (m_selected == id)
            Select(0);
        CtlFrameListRemoveItem(List(), id);
        FrameInvalidate(m_frameId);
    }
    void SetMark(uint32_t id, bool inParty)
    {
        // An unlisted hero is logged, but an unlisted henchman is passed over silently: the party
        // may hold one whose agent is not in this list.
        if (const uint32_t item = Item(id))
            FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_SET_UNAVAILABLE,
                             reinterpret_cast<void*>(uintptr_t(inParty)), nullptr);
        else if (m_heroes)
            LOG_AT(1, "Party search: hero %u is active but not listed", id);
    }
    void Mark()
    {
        // Rebuilds the marks from scratch. Clearing all items first removes marks of members who
        // have left; the second half then marks those in the party now.
        for (uint32_t item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
            FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_SET_UNAVAILABLE, nullptr, nullptr);
        if (m_heroes) {
            unsigned cursor = 0;
            while (const CharCliHeroActive* hero = CharCliHeroEnum(&cursor))
                SetMark(hero->hero, true);
        } else {
            for (unsigned i = 0; i < PartyCliGetHenchmanCount(0); ++i)
                if (const PartyCliHenchman* h = PartyCliGetHenchman(0, i))
                    SetMark(h->agentId, true);
        }
    }

    void Select(uint32_t id)
    {
        if (const uint32_t old = Item(m_selected))
            FrameSendMessage(old, PT_SEARCH_ENTRY_MSG_DESELECT, nullptr, nullptr);
        // An id that is not listed turns into 0, so m_selected never takes on an id without an
        // item. Selecting the same id again sends a deselect and a select and notifies the parent
        // once more.
        m_selected = Item(id) ? id : 0;
        if (const uint32_t item = Item(m_selected))
            FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_SELECT, nullptr, nullptr);
        FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTED, m_selected, 0);
    }

    static bool OwnParty(const void* msg)
    {
        // The records passed here begin with a party id. Id 0 and the player's own party id both
        // count as the own party. A null payload answers false, which lets callers read the record
        // without another null test.
        return msg && (PtslistU32(msg) == 0 || PtslistU32(msg) == PartyCliGetPlayerPartyId());
    }

    void OnUiMessage(uint32_t msgId, const void* msg)
    {
        // One switch serves both lists. OnCreate registers a different set of ids for each, so a
        // hero list does not get the henchman cases through registration, nor the other way round.
        switch (msgId) {
            case CHAR_UI_MSG_HERO_ACTIVATED:
                SetMark(PtslistU32(msg), true);
                return;
            case CHAR_UI_MSG_HERO_DEACTIVATED:
                SetMark(PtslistU32(msg), false);
                return;
            case CHAR_UI_MSG_HERO_ADDED:
                // Without this test a null payload would read as id 0 and Add would log it as a
                // duplicate.
                if (msg)
                    Add(PtslistU32(msg));
                return;
            case CHAR_UI_MSG_AGENT_WATCHED:
                if (msg)
                    Add(PtslistU32(msg));
                return;
            case CHAR_UI_MSG_AGENT_UNWATCHED:
                if (msg)
                    Remove(PtslistU32(msg));
                return;
            case PARTY_UI_MSG_HENCHMAN_ADD:
                if (OwnParty(msg)) {
                    const auto* rec = static_cast<const PartyCliEntryRec*>(msg);
                    if (const auto* h = static_cast<const PartyCliHenchman*>(rec->entry))
                        SetMark(h->agentId, true);
                }
                return;
            case PARTY_UI_MSG_HENCHMAN_REMOVE:
                if (OwnParty(msg))
                    SetMark(static_cast<const PartyCliIdRec*>(msg)->id, false);
                return;
            case PARTY_UI_MSG_HENCHMEN_CLEAR:
                // The own party has lost its henchmen, so clearing the marks is enough and the
                // party need not be read again.
                if (OwnParty(msg))
                    for (uint32_t item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
                         item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
                        FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_SET_UNAVAILABLE, nullptr,
                                         nullptr);
                return;
            case PARTY_UI_MSG_OWN_PARTY:
                // The marks may all belong to another party now, so they are rebuilt instead of
                // adjusted.
                Mark();
                return;
            default:
                return;
        }
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        const FrameNotifyRec* inner = CtlFrameListItemNotify(rec);
        if (!inner)
            return;
        // A double press selects as well, and does so first, so the selection is already in place
        // when the parent receives PT_SEARCH_NOTIFY_ACTIVATED.
        if (inner->notifyId == PT_SEARCH_ENTRY_NOTIFY_PRESS ||
            inner->notifyId == PT_SEARCH_ENTRY_NOTIFY_DOUBLE)
            Select(inner->childCode);
        if (inner->notifyId == PT_SEARCH_ENTRY_NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATED, 0, 0);
    }

    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override { PtslistFill(m_frameId, msg); }

    bool m_heroes = false;
    uint32_t m_selected = 0;
};

// The description of the own advertisement ------------------------------------

class CPtSearchDesc : public CPtControl
{
  public:
    void OnCreate(void*) override
    {
        KeepFromBase();
        const uint32_t edit =
            FrameCreate(m_frameId, 0, PT_DESC_CHILD_EDIT, UiCtlEditProc, nullptr, u"Description");
        CtlEditSetMaxChars(edit, PT_SEARCH_DESC_CHARS);
        CtlEditSetHint(edit, TextEncodeId(PTSLIST_HINT_TEXT));
        const uint32_t drop = FrameCreate(
            m_frameId,
            CTL_DROPLIST_STYLE_WRAP | FRAME_STYLE_PARENT_RELAYOUT,
            PT_DESC_CHILD_CATEGORY, UiCtlDropListProc, nullptr, u"Category");
        // Items go in by PtUtilGetSearchCategory order, and SelectCategory uses the position from
        // PtUtilFindSearchCategory as an item index, so the two must agree. The category itself
        // travels as item data for Category to read.
        for (unsigned i = 0; i < PT_UTIL_SEARCH_CATEGORIES; ++i) {
            const uint32_t category = PtUtilGetSearchCategory(i);
            CtlDropListAddItem(drop, TextEncodeId(PtUtilGetCategoryTextId(category)), category);
        }
        // Has to follow the loop, since choosing a category needs the items to be there.
        Reread(false);
    }

    uint32_t Category() const
    {
        const uint32_t drop = FrameGetChild(m_frameId, PT_DESC_CHILD_CATEGORY);
        // UINT32_MAX is the answer assumed when nothing is selected, and is turned into
        // PT_UTIL_SEARCH_CATEGORY_END for the callers.
        const uint32_t index = FrameAsk<uint32_t>(drop, CTL_DROPLIST_MSG_GET_SELECTION, UINT32_MAX);
        if (index == UINT32_MAX)
            return PT_UTIL_SEARCH_CATEGORY_END;
        return CtlDropListGetItemData(drop, index);
    }
    void SelectCategory(uint32_t category)
    {
        const int index = PtUtilFindSearchCategory(category);
        // A category that is not in the list gives a negative index and leaves the current choice
        // alone.
        if (index >= 0)
            FrameSendMessage(FrameGetChild(m_frameId, PT_DESC_CHILD_CATEGORY),
                             CTL_DROPLIST_MSG_SET_SELECTION,
                             reinterpret_cast<void*>(uintptr_t(index)), nullptr);
    }

    // Brings the controls in line with the own listing. If there is one, its category is shown and
    // its text too, unless clear asks for an empty text. If there is none, text and category the
    // player has entered survive unless clear is set.
    void Reread(bool clear)
    {
        const uint32_t edit = FrameGetChild(m_frameId, PT_DESC_CHILD_EDIT);
        if (const PartySearchListing* own = PartyCliGetListing(PartyCliGetSearchId())) {
            CtlEditSetText(edit, clear ? u"" : own->name);
            SelectCategory(own->countA);
            return;
        }
        if (clear)
            CtlEditSetText(edit, u"");
        // The default applies on a clear, or when nothing has been chosen yet, as on creation
        // without an own listing.
        if (clear || Category() == PT_UTIL_SEARCH_CATEGORY_END)
            SelectCategory(PTSLIST_DEFAULT_CATEGORY);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->childCode == PT_DESC_CHILD_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameNotifyParent(m_frameId, PT_DESC_NOTIFY_ENTER, 0, 0);
        else if (rec->childCode == PT_DESC_CHILD_CATEGORY &&
                 rec->notifyId == CTL_DROPLIST_NOTIFY_SELECTION)
            FrameNotifyParent(m_frameId, PT_DESC_NOTIFY_CATEGORY, Category(), 0);
    }

    void Layout(float width, float height) override
    {
        const uint32_t drop = FrameGetChild(m_frameId, PT_DESC_CHILD_CATEGORY);
        const FramePoint d = FrameMeasureUnbounded(drop);
        // The drop list keeps its measured width and is centred vertically; the edit takes the
        // rest after a gap of 4. In a 300 by 30 frame, a drop list of 80 by 24 sits at y 3, and
        // the edit starts at 84 and is 216 wide.
        const float dh = std::min(d.y, height);
        FrameSetRect(drop, FramePoint{0, (height - dh) / 2}, FramePoint{d.x, dh});
        FrameSetRect(FrameGetChild(m_frameId, PT_DESC_CHILD_EDIT), FramePoint{d.x + 4, 0},
                     FramePoint{std::max(width - d.x - 4, 0.0f), height});
    }
};

} // namespace

int32_t PartySearchListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case PT_SEARCH_PAGE_MSG_SELECTION:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CPtSearchList>(hdr)->m_selected);
            return 0;
        // The payload is handed on unread to each section; this list does not use the size itself.
        case PT_SEARCH_PAGE_MSG_OWN_SIZE: {
            const CPtSearchList* list = UiCtlInstanceOf<CPtSearchList>(hdr);
            for (uint32_t c = 0; c < PT_UTIL_SEARCH_CATEGORIES; ++c)
                FrameSendMessage(list->Section(c, 0), PT_CATEGORY_MSG_OWN_SIZE, msg, nullptr);
            return 0;
        }
        case PT_SEARCH_PAGE_MSG_REFRESH:
            UiCtlInstanceOf<CPtSearchList>(hdr)->Refresh();
            return 0;
        default:
            return PtUtilUiBoundProc<CPtSearchList>(hdr, msg, out);
    }
}

int32_t PartySearchHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CPtSearchHeader, FrameDefProc>(hdr, msg, out);
}

namespace {

int32_t PtslistMemberListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            return FrameAnswerBase(msg, FrameDefProc);
        case PT_SEARCH_PAGE_MSG_SELECTION:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CPtMemberList>(hdr)->m_selected);
            return 0;
        // Accepted and ignored, so the same page messages can be sent to this list as to the party
        // list.
        case PT_SEARCH_PAGE_MSG_OWN_SIZE:
        case PT_SEARCH_PAGE_MSG_REFRESH:
            return 0;
        default:
            return PtUtilUiBoundProc<CPtMemberList>(hdr, msg, out);
    }
}

} // namespace

int32_t PartySearchHeroListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // The flag's address goes along so that it can be set around creation; CPtMemberList::OnCreate
    // reads it there.
    return PtUtilCallWithCreateFlag(&s_creatingHeroList, PtslistMemberListProc, hdr, msg, out);
}

int32_t PartySearchHenchmanListProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Goes straight to the shared procedure and depends on s_creatingHeroList being false, which
    // makes OnCreate build the henchman list.
    return PtslistMemberListProc(hdr, msg, out);
}

int32_t PartySearchDescProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_DESC_MSG_GET_TEXT:
            // Here msg is not a pointer but the character count the caller wants, capped at
            // PT_SEARCH_DESC_CHARS, the limit also set on the edit. Without an output buffer
            // nothing is written.
            if (out)
                CtlEditGetText(FrameGetChild(hdr->frameId, PT_DESC_CHILD_EDIT),
                               std::min<uint32_t>(uint32_t(uintptr_t(msg)), PT_SEARCH_DESC_CHARS),
                               static_cast<char16_t*>(out));
            return 0;
        case PT_DESC_MSG_GET_LENGTH:
            FrameAnswerValue<uint32_t>(
                out, CtlEditGetTextLength(FrameGetChild(hdr->frameId, PT_DESC_CHILD_EDIT)));
            return 0;
        case PT_DESC_MSG_GET_CATEGORY:
            FrameAnswerValue<uint32_t>(out, UiCtlInstanceOf<CPtSearchDesc>(hdr)->Category());
            return 0;
        case PT_DESC_MSG_REREAD:
            // msg serves as a plain flag: any non-null value asks Reread to empty the text.
            UiCtlInstanceOf<CPtSearchDesc>(hdr)->Reread(msg != nullptr);
            return 0;
        default:
            return UiCtlBoundProc<CPtSearchDesc, FrameDefProc>(hdr, msg, out);
    }
}
