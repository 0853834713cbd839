// The party search window: parties that advertise themselves, the player's
// heroes and the outpost's henchmen on three pages, the buttons that act on
// the selection of the page showing, the status line and the own party's
// advertisement.
#include "game/ui/game/party/ptsearch.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/party/partysearch.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cstring>

// Drives the window from three pieces of state: the id selected on each page, the active page and
// the own party's size without henchmen. PartySearchProc answers two queries itself, hands UI
// messages to OnUiMessage and leaves the rest to the bound procedure. Notifications and game
// messages update that state; RefreshButtons then derives two button masks from it, and
// RefreshStatus the text and the advertise row. A click or an activated entry ends in OnButton,
// which sends a request and leaves the buttons to later messages. OnCreate must build the children
// before the first refresh, which finds them by child code.
const uint32_t PT_SEARCH_BUTTON_CHILD[PT_SEARCH_BUTTONS] = {
    PT_SEARCH_CHILD_ADD_HERO, PT_SEARCH_CHILD_ADD_HENCHMAN, PT_SEARCH_CHILD_ACCEPT,
    PT_SEARCH_CHILD_DECLINE,  PT_SEARCH_CHILD_JOIN,         PT_SEARCH_CHILD_REMOVE,
    PT_SEARCH_CHILD_WITHDRAW, PT_SEARCH_CHILD_WHISPER,      PT_SEARCH_CHILD_LEADER_NAME};

namespace {

// Indexed by the button's child code, like the names below, and not by the mask order of
// PT_SEARCH_BUTTON_CHILD. A new button code needs an entry at the same position in both tables.
const uint32_t PTSEARCH_BUTTON_TEXTS[10] = {1219, 57768, 57765, 1220,  UI_TEXT_CLOSE,
                                            1210, 1209,  1211,  39926, 77606};
const char16_t* const PTSEARCH_BUTTON_NAMES[10] = {
    u"BtnAccept", u"BtnAddHero", u"BtnAddHenchman", u"BtnDecline", u"BtnClose",
    u"BtnJoin",   u"BtnRemove",  u"BtnWithdraw",    u"BtnWhisper", u"BtnLeaderName"};
const uint32_t PTSEARCH_TEXT_OTHER_DISTRICTS = 57829;
const uint32_t PTSEARCH_TEXT_ADVERTISE = 53637;
const uint32_t PTSEARCH_TEXT_PAGES[PT_SEARCH_LISTS] = {52140, 52139, 52138};
const uint32_t PTSEARCH_TEXT_STATUS = 52135;
const uint32_t PTSEARCH_TEXT_ADVERTISING = 57317;
const uint32_t PTSEARCH_TEXT_ADVERTISING_PLAIN = 57764;
const uint32_t PTSEARCH_TEXT_NOT_LEADER = 57318;
const uint32_t PTSEARCH_TEXT_HEROES = 57769;
const uint32_t PTSEARCH_TEXT_HENCHMEN = 57766;
const uint32_t PTSEARCH_TEXT_HENCHMEN_NOT_LEADER = 57767;
const uint32_t PTSEARCH_MAP_FLAG_NO_HEROES = 1u << 26;
const uint32_t PTSEARCH_UI_MSG_IS_OPEN = 0x100001A6;
const uint32_t PTSEARCH_UI_MSGS[] = {PTSEARCH_UI_MSG_IS_OPEN,
                                     CHAR_UI_MSG_AGENT_WATCHED,
                                     CHAR_UI_MSG_AGENT_UNWATCHED,
                                     CHAR_UI_MSG_HERO_ADDED,
                                     PARTY_UI_MSG_OWN_PARTY,
                                     PARTY_UI_MSG_REQUEST_STATUS,
                                     PARTY_UI_MSG_HENCHMAN_ADD,
                                     PARTY_UI_MSG_HENCHMEN_CLEAR,
                                     PARTY_UI_MSG_HENCHMAN_REMOVE,
                                     PARTY_UI_MSG_LEADER,
                                     PARTY_UI_MSG_LISTING_OWN,
                                     PARTY_UI_MSG_LISTING_ASKING,
                                     PARTY_UI_MSG_LISTING_UNASK,
                                     PARTY_UI_MSG_LISTING_ASKED,
                                     PARTY_UI_MSG_LISTING_CHANGE,
                                     PREF_MSG_FLAG_CHANGED};
// The first values of a request status message that make the window put its check box and
// description back to the real state; other values are ignored.
const uint32_t PTSEARCH_ERROR_CODES[] = {62, 72};
const uint32_t PTSEARCH_ACCEPT_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | FRAME_STYLE_PARENT_QUEUE;
const float PTSEARCH_BUTTON_MIN = 100;
const float PTSEARCH_DESC_WIDTH = 400;
const float PTSEARCH_GAP = 4;

// Button mask bits.
uint32_t PtsearchBit(uint32_t child)
{
    // The bit is the position in PT_SEARCH_BUTTON_CHILD, not the child code: Accept stands third
    // there, so its bit is 1 << 2 = 4. Reordering that table changes what PT_SEARCH_MSG_GET_MASKS
    // reports.
    for (unsigned i = 0; i < PT_SEARCH_BUTTONS; ++i)
        if (PT_SEARCH_BUTTON_CHILD[i] == child)
            return 1u << i;
    // Close is not in the table and gets 0, so it never enters the masks and RefreshButtons never
    // hides or disables it.
    return 0;
}

// The map allows parties to advertise: a mission row whose type is not 4,
// with party and player limits other than 1.
bool PtsearchMapAllowsParties()
{
    const uint32_t mapId = MissionCliGetMapId();
    // The id is checked against MISSIONS before the lookup; an id out of range counts as a map
    // without a row, and so as one that allows no parties.
    const ConstMissionClientData* row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    return row && row->mapType != PT_UTIL_MAP_TYPE_BATTLE_A && PtUtilGetMapPartyLimit() != 1 &&
           PtUtilGetMapPlayerLimit() != 1;
}

// One hero is enough: the enumeration starts from a fresh cursor and is asked just once. A map
// with the no-heroes flag disables the page even when the account has heroes.
bool PtsearchHeroesEnabled()
{
    unsigned cursor = 0;
    return !(MissionCliGetMapFlags() & PTSEARCH_MAP_FLAG_NO_HEROES) &&
           CharCliHeroEnumAccount(&cursor) != nullptr;
}

// Asks for the first henchman only. The answer can change while the window is open, so OnUiMessage
// asks again whenever an agent becomes watched or unwatched.
bool PtsearchHenchmenEnabled()
{
    unsigned cursor = 0;
    return CharCliHenchmanEnum(&cursor) != 0;
}

// The window's instance. m_shown and m_enabled are derived by RefreshButtons alone, so code that
// changes a selection, the active page or the own size has to call it afterwards, or the buttons
// and Activate work from old masks.
class CPtSearch : public CPtControl
{
  public:
    // Creates the children, then the pages, picks the starting page and only then registers for
    // messages, so that the handlers find a complete window.
    void OnCreate(void*) override
    {
        KeepFromBase();
        GmContext* context = GmContextGet();
        // The remembered page lives in the context and outlasts the window. It is checked before
        // use because it becomes a page code here and, through m_activeList, an index into
        // m_selection.
        if (context && context->partySearchTab >= PT_SEARCH_LISTS) {
            LOG_AT(1, "Party search: remembered page %u out of range; page 0 instead",
                   context->partySearchTab);
            context->partySearchTab = 0;
        }
        const uint32_t startTab = context ? context->partySearchTab : 0;
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_QUEUE, PT_SEARCH_CHILD_STATUS, CtlTextProc,
                    const_cast<char16_t*>(TextEncodeId(PTSEARCH_TEXT_STATUS)), u"Status");
        const uint32_t other =
            FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX | FRAME_STYLE_PARENT_QUEUE,
                        PT_SEARCH_CHILD_OTHER_DISTRICTS, UiCtlBtnProc, nullptr, u"OtherDistricts");
        CtlBtnSetCoded(other, TextEncodeId(PTSEARCH_TEXT_OTHER_DISTRICTS));
        const uint32_t advertise =
            FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX | FRAME_STYLE_PARENT_QUEUE,
                        PT_SEARCH_CHILD_ADVERTISE, UiCtlBtnProc, nullptr, u"Advertise");
        CtlBtnSetCoded(advertise, TextEncodeId(PTSEARCH_TEXT_ADVERTISE));
        FrameCreate(m_frameId, 0, PT_SEARCH_CHILD_DESCRIPTION, PartySearchDescProc, nullptr,
                    u"Description");
        // The loop variable is child code and table index in one, so the button codes from Accept
        // to LeaderName must be consecutive and stay below 10, the length of both tables.
        for (uint32_t code = PT_SEARCH_CHILD_ACCEPT; code <= PT_SEARCH_CHILD_LEADER_NAME; ++code) {
            const uint32_t button =
                FrameCreate(m_frameId, code == PT_SEARCH_CHILD_ACCEPT ? PTSEARCH_ACCEPT_STYLES : 0, code,
                            UiCtlBtnProc, nullptr, PTSEARCH_BUTTON_NAMES[code]);
            CtlBtnSetCoded(button, TextEncodeId(PTSEARCH_BUTTON_TEXTS[code]));
        }
        const uint32_t pages =
            FrameCreate(m_frameId, 0, PT_SEARCH_CHILD_PAGES, UiCtlPageProc, nullptr, u"Pages");
        const bool parties = PtsearchMapAllowsParties();
        // The page is added even where the map allows no parties, but without a procedure and
        // disabled. The tab stays visible in its place.
        CtlPageAdd(pages, TextEncodeId(PTSEARCH_TEXT_PAGES[0]), 0, PT_SEARCH_LIST_PARTIES,
                   parties ? PartySearchListProc : nullptr, nullptr);
        if (!parties)
            CtlPageDisable(pages, PT_SEARCH_LIST_PARTIES);
        CtlPageAdd(pages, TextEncodeId(PTSEARCH_TEXT_PAGES[1]), 0, PT_SEARCH_LIST_HEROES,
                   PartySearchHeroListProc, nullptr);
        CtlPageAdd(pages, TextEncodeId(PTSEARCH_TEXT_PAGES[2]), 0, PT_SEARCH_LIST_HENCHMEN,
                   PartySearchHenchmanListProc, nullptr);
        EnablePage(PT_SEARCH_LIST_HEROES, PtsearchHeroesEnabled());
        EnablePage(PT_SEARCH_LIST_HENCHMEN, PtsearchHenchmenEnabled());
        uint32_t tab = startTab;
        // Steps on from the remembered page to the first enabled one, wrapping at the end. With
        // three pages, 2 remembered and only 1 enabled, it tries 2, 0 and 1. The bound on i ends
        // the search when no page is enabled, and the remembered page is then selected anyway.
        for (unsigned i = 0; i < PT_SEARCH_LISTS && !CtlPageIsEnabled(pages, tab); ++i)
            tab = (tab + 1) % PT_SEARCH_LISTS;
        if (!CtlPageIsEnabled(pages, tab))
            tab = startTab;
        CtlPageSelect(pages, tab);
        // Must come before MakeActive, whose RefreshButtons compares this size with the selected
        // party's to decide whether Join and Accept are enabled.
        m_ownSize = PtUtilGetPartySizeNoHenchmen(0);
        m_activeList = tab;
        // Also writes the page to the context, so a fallback chosen above replaces the remembered
        // page for the next time the window opens.
        MakeActive(tab);
        // The pages exist by now, so they can be told the size; later changes reach them through
        // the party messages in OnUiMessage.
        SendPages(PT_SEARCH_PAGE_MSG_OWN_SIZE, m_ownSize);
        CtlBtnSetChecked(other, PrefGetFlag(PT_SEARCH_PREF_OTHER_DISTRICTS) != 0);
        FrameShow(other, PtUtilIsTerritoryTwo() ? 1 : 0);
        SendPage(PT_SEARCH_LIST_PARTIES, PT_SEARCH_PAGE_MSG_REFRESH, 0);
        PtUtilRegisterPartyMessages(m_frameId);
        for (uint32_t id : PTSEARCH_UI_MSGS)
            FrameRegisterMessage(m_frameId, id);
        FrameBroadcastMessage(PT_UTIL_UI_MSG_SEARCH_CREATED, nullptr, nullptr);
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Pages() const { return Child(PT_SEARCH_CHILD_PAGES); }
    uint32_t Page(uint32_t list) const { return CtlPageGetPageFrame(Pages(), list); }
    // A page without a frame is skipped, so callers can address any list without first checking
    // that its page exists. The value travels in the message pointer itself and must not be
    // dereferenced by the receiver.
    void SendPage(uint32_t list, uint32_t msgId, uintptr_t value)
    {
        if (const uint32_t page = Page(list))
            FrameSendMessage(page, msgId, reinterpret_cast<void*>(value), nullptr);
    }
    void SendPages(uint32_t msgId, uintptr_t value)
    {
        for (uint32_t list = 0; list < PT_SEARCH_LISTS; ++list)
            SendPage(list, msgId, value);
    }
    void EnablePage(uint32_t list, bool enabled)
    {
        if (enabled)
            CtlPageEnable(Pages(), list);
        else
            CtlPageDisable(Pages(), list);
    }

    // Makes the list the one that the buttons, the status line and Activate refer to. It does not
    // turn the page itself: callers select it through CtlPageSelect first, or are reacting to a
    // selection already made.
    void MakeActive(uint32_t list)
    {
        if (list >= PT_SEARCH_LISTS)
            return;
        // The selection is read afresh from the page instead of trusting the stored one, which may
        // be out of date after the page's entries changed. A page without a frame counts as having
        // no selection, 0.
        uint32_t selection = 0;
        if (const uint32_t page = Page(list))
            selection = FrameAsk<uint32_t>(page, PT_SEARCH_PAGE_MSG_SELECTION);
        m_selection[list] = selection;
        m_activeList = list;
        if (GmContext* context = GmContextGet())
            context->partySearchTab = list;
        RefreshButtons();
        RefreshStatus();
    }

    // A page that became disabled while showing passes on to the next
    // enabled one, searched cyclically from it.
    void Reevaluate(uint32_t list, bool enabled)
    {
        // The state is set even when the page is not showing. Enabling a page never switches to
        // it; only disabling the active one moves the window on.
        EnablePage(list, enabled);
        if (enabled || m_activeList != list)
            return;
        uint32_t tab = list;
        // Starts behind the disabled page: with three pages and 1 disabled, the order is 2, 0, 1.
        // The last step comes back to the page itself, which is disabled, so the test below fails
        // and the window stays on it when nothing else is enabled.
        for (unsigned i = 0; i < PT_SEARCH_LISTS; ++i) {
            tab = (tab + 1) % PT_SEARCH_LISTS;
            if (CtlPageIsEnabled(Pages(), tab))
                break;
        }
        if (tab != list && CtlPageIsEnabled(Pages(), tab)) {
            CtlPageSelect(Pages(), tab);
            MakeActive(tab);
        }
    }

    // Rebuilds both masks from nothing for the active page's selection and applies them to the
    // buttons. Each case may leave the switch early; what it has put into the masks by then still
    // counts, and an empty mask hides every button of the table.
    void RefreshButtons()
    {
        m_shown = 0;
        uint32_t disabled = 0;
        const uint32_t s = m_selection[m_activeList];
        switch (m_activeList) {
            case PT_SEARCH_LIST_PARTIES: {
                // The listing may be gone while its id is still selected; then no button of the
                // table is shown.
                const PartySearchListing* l = s ? PartyCliGetListing(s) : nullptr;
                if (!l)
                    break;
                const bool own = s == PartyCliGetSearchId();
                m_shown |= PtsearchBit(PT_SEARCH_CHILD_WHISPER);
                if (!own) {
                    m_shown |= PtsearchBit(PT_SEARCH_CHILD_LEADER_NAME);
                    // The button stays visible but is disabled when the listing's kind is not the
                    // player's current district.
                    if (l->kind != uint32_t(MissionCliGetDistrict()))
                        disabled |= PtsearchBit(PT_SEARCH_CHILD_LEADER_NAME);
                }
                // From here on the buttons send or answer requests for the whole party, so members
                // who do not lead it keep just the ones chosen above.
                if (!PartyCliIsLeader())
                    break;
                // The leader cannot whisper to the own listing and has nothing to join or answer
                // there.
                if (own) {
                    disabled |= PtsearchBit(PT_SEARCH_CHILD_WHISPER);
                    break;
                }
                const bool outgoing = PartyCliListingIsAsked(s);
                const bool incoming = PartyCliListingIsAsking(s);
                const bool fit = PtSearchPartiesFit(m_ownSize, s);
                // With requests in both directions, none of Join, Accept, Decline and Withdraw is
                // offered.
                if (outgoing && incoming)
                    break;
                if (outgoing) {
                    m_shown |= PtsearchBit(PT_SEARCH_CHILD_WITHDRAW);
                } else if (incoming) {
                    // Decline stays enabled when the parties do not fit together; only Accept is
                    // blocked. In mask terms, such a listing from the player's own district shows
                    // 0x18C (Accept 4, Decline 8, Whisper 0x80, LeaderName 0x100) and enables
                    // 0x188.
                    m_shown |= PtsearchBit(PT_SEARCH_CHILD_ACCEPT) |
                               PtsearchBit(PT_SEARCH_CHILD_DECLINE);
                    if (!fit)
                        disabled |= PtsearchBit(PT_SEARCH_CHILD_ACCEPT);
                } else {
                    m_shown |= PtsearchBit(PT_SEARCH_CHILD_JOIN);
                    if (!fit)
                        disabled |= PtsearchBit(PT_SEARCH_CHILD_JOIN);
                }
                break;
            }
            case PT_SEARCH_LIST_HEROES: {
                if (!s)
                    break;
                const CharCliHeroData* hero = CharCliHeroGetById(s);
                // Both buttons are shown and exactly one is enabled: Remove when the hero has an
                // agent, otherwise Add, which is also the case for a hero that is not found.
                m_shown = PtsearchBit(PT_SEARCH_CHILD_ADD_HERO) | PtsearchBit(PT_SEARCH_CHILD_REMOVE);
                disabled = hero && hero->agent ? PtsearchBit(PT_SEARCH_CHILD_ADD_HERO)
                                               : PtsearchBit(PT_SEARCH_CHILD_REMOVE);
                break;
            }
            case PT_SEARCH_LIST_HENCHMEN:
                if (!s || !PartyCliIsLeader())
                    break;
                m_shown = PtsearchBit(PT_SEARCH_CHILD_ADD_HENCHMAN) |
                          PtsearchBit(PT_SEARCH_CHILD_REMOVE);
                // The same pairing as for heroes, decided here by whether the henchman is found in
                // the party.
                disabled = PartyCliFindHenchman(0, s, nullptr)
                               ? PtsearchBit(PT_SEARCH_CHILD_ADD_HENCHMAN)
                               : PtsearchBit(PT_SEARCH_CHILD_REMOVE);
                break;
            default:
                break;
        }
        // Enabled is cut down to what is shown, so Activate can never trigger a hidden button.
        m_enabled = m_shown & ~disabled;
        for (unsigned i = 0; i < PT_SEARCH_BUTTONS; ++i) {
            const uint32_t button = Child(PT_SEARCH_BUTTON_CHILD[i]);
            FrameShow(button, (m_shown >> i) & 1);
            FrameEnable(button, (m_enabled >> i) & 1);
        }
        // Layout skips hidden buttons and sizes the rest by the tallest one shown, so a changed
        // set needs a new layout.
        FrameInvalidate(m_frameId);
    }

    void RefreshStatus()
    {
        const uint32_t ownId = PartyCliGetSearchId();
        const PartySearchListing* own = PartyCliGetListing(ownId);
        const uint32_t advertise = Child(PT_SEARCH_CHILD_ADVERTISE);
        const uint32_t desc = Child(PT_SEARCH_CHILD_DESCRIPTION);
        // The box follows the listing id and not the last click: a tick is kept only if the party
        // really has a listing when this runs.
        CtlBtnSetChecked(advertise, ownId != 0);
        const bool show = PtsearchMapAllowsParties() && PartyCliIsLeader();
        // Has to be read before FrameShow below changes it. The description is told whether it was
        // hidden until now along with the request to reread.
        const bool wasHidden = !FrameIsShown(desc);
        FrameShow(advertise, show ? 1 : 0);
        FrameShow(desc, show ? 1 : 0);
        FrameSendMessage(desc, PT_DESC_MSG_REREAD, reinterpret_cast<void*>(uintptr_t(wasHidden)),
                         nullptr);
        const char16_t* leaderName = PtUtilGetLeaderName(0);
        // The name may be null, which a std::u16string must not be built from; an empty string
        // stands in for it.
        const std::u16string leader = leaderName ? leaderName : u"";
        const char16_t* text = nullptr;
        switch (m_activeList) {
            case PT_SEARCH_LIST_PARTIES:
                // A leader gets the general text. Other members see the own party's advertisement
                // if there is one, worded differently when its name field is empty, and otherwise
                // a text that names the leader.
                if (PartyCliIsLeader())
                    text = TextEncodeId(PTSEARCH_TEXT_STATUS);
                else if (own)
                    text = TextEncode(own->name[0] ? PTSEARCH_TEXT_ADVERTISING
                                                   : PTSEARCH_TEXT_ADVERTISING_PLAIN,
                                      TEXT_PARAM_LITERAL_1, own->text, TEXT_PARAM_LITERAL_2,
                                      own->name, TEXT_PARAM_END);
                else
                    text = TextEncode(PTSEARCH_TEXT_NOT_LEADER, TEXT_PARAM_CODED_1, leader.c_str(),
                                      TEXT_PARAM_END);
                break;
            case PT_SEARCH_LIST_HEROES:
                text = TextEncodeId(PTSEARCH_TEXT_HEROES);
                break;
            default:
                text = PartyCliIsLeader()
                           ? TextEncodeId(PTSEARCH_TEXT_HENCHMEN)
                           : TextEncode(PTSEARCH_TEXT_HENCHMEN_NOT_LEADER, TEXT_PARAM_CODED_1,
                                        leader.c_str(), TEXT_PARAM_END);
                break;
        }
        CtlTextSetCoded(Child(PT_SEARCH_CHILD_STATUS), text);
        FrameInvalidate(m_frameId);
    }

    // Posts the own party's advertisement from the description and its category, or updates it.
    // The party argument is 0 when the player only advertises; Join passes the selected listing's
    // id, which goes out with the new listing.
    void Advertise(uint32_t party)
    {
        char16_t text[PT_SEARCH_DESC_CHARS + 1] = {};
        const uint32_t desc = Child(PT_SEARCH_CHILD_DESCRIPTION);
        FrameSendMessage(desc, PT_DESC_MSG_GET_TEXT,
                         reinterpret_cast<void*>(uintptr_t(PT_SEARCH_DESC_CHARS)), text);
        const uint32_t category = FrameAsk<uint32_t>(desc, PT_DESC_MSG_GET_CATEGORY);
        // A value outside the category range means that none is chosen, and nothing is sent.
        if (category >= PT_UTIL_SEARCH_CATEGORIES) {
            LOG_AT(1, "Party search: no category chosen; not advertised");
            return;
        }
        if (const PartySearchListing* own = PartyCliGetListing(PartyCliGetSearchId())) {
            // The comparison below covers all PT_SEARCH_DESC_CHARS characters and does not stop at
            // a terminator, so both buffers start out zeroed: two texts of 5 characters match only
            // if the rest behind them matches too. The name array must not be larger than this
            // buffer.
            char16_t ownText[PT_SEARCH_DESC_CHARS + 1] = {};
            std::memcpy(ownText, own->name, sizeof(own->name));
            if (std::char_traits<char16_t>::compare(ownText, text, PT_SEARCH_DESC_CHARS) == 0) {
                // With the text unchanged, a new category is posted alone, and if that is the same
                // as well nothing is sent. Only a changed text goes on to PartyCliInviteListing.
                if (own->countA != category)
                    PartyCliListingPost(category);
                return;
            }
        }
        PartyCliInviteListing(category, text, party);
    }

    // The primary button of the active list, or its fallback.
    void Activate()
    {
        // One row for each list in page order, the preferred button first. RefreshButtons never
        // enables both buttons of a row together, so the row works as a toggle: activating a hero
        // who already has an agent finds Add disabled and removes the hero instead.
        static const uint32_t primary[PT_SEARCH_LISTS][2] = {
            {PT_SEARCH_CHILD_JOIN, PT_SEARCH_CHILD_ACCEPT},
            {PT_SEARCH_CHILD_ADD_HERO, PT_SEARCH_CHILD_REMOVE},
            {PT_SEARCH_CHILD_ADD_HENCHMAN, PT_SEARCH_CHILD_REMOVE}};
        // If neither is enabled nothing happens; a listing that already has the party's request is
        // not withdrawn by activating it.
        for (uint32_t code : primary[m_activeList])
            if (m_enabled & PtsearchBit(code)) {
                OnButton(code);
                return;
            }
    }

    // Carries out a button for the active page's selection. The page and the selection are checked
    // again here instead of relying on the masks, since the listing may have gone after the last
    // refresh.
    void OnButton(uint32_t code)
    {
        const uint32_t s = m_selection[m_activeList];
        // Null on the other pages, without a selection or when the listing no longer exists;
        // Accept, Decline, Withdraw, Whisper and LeaderName then do nothing.
        const PartySearchListing* l =
            m_activeList == PT_SEARCH_LIST_PARTIES && s ? PartyCliGetListing(s) : nullptr;
        switch (code) {
            case PT_SEARCH_CHILD_ACCEPT:
                // Accepting sends the same request as joining does; the selected listing has
                // already asked, so the two requests meet.
                if (l)
                    PartyCliListingRequest(s);
                return;
            case PT_SEARCH_CHILD_ADD_HERO:
                if (m_activeList == PT_SEARCH_LIST_HEROES && s)
                    CharCliHeroAddToParty(s);
                return;
            case PT_SEARCH_CHILD_ADD_HENCHMAN:
                if (m_activeList == PT_SEARCH_LIST_HENCHMEN && s)
                    PartyCliAddHenchman(s);
                return;
            case PT_SEARCH_CHILD_DECLINE:
            // Refusing another party's request and taking back the own one are the same call on
            // the listing's id.
            case PT_SEARCH_CHILD_WITHDRAW:
                if (l)
                    PartyCliListingAnswer(s);
                return;
            case PT_SEARCH_CHILD_CLOSE:
                FrameClose(m_frameId);
                return;
            case PT_SEARCH_CHILD_JOIN:
                if (m_activeList != PT_SEARCH_LIST_PARTIES)
                    return;
                // A request needs a listing of the own party. Without one, the party is advertised
                // first and the target's id is passed along, so the description needs a category
                // here too.
                if (PartyCliGetSearchId())
                    PartyCliListingRequest(s);
                else
                    Advertise(s);
                return;
            case PT_SEARCH_CHILD_REMOVE:
                if (m_activeList == PT_SEARCH_LIST_HEROES && s)
                    CharCliHeroKickFromParty(s);
                else if (m_activeList == PT_SEARCH_LIST_HENCHMEN && s)
                    PartyCliKickHenchman(s);
                return;
            case PT_SEARCH_CHILD_WHISPER:
                if (l)
                    FrameBroadcastMessage(GM_MSG_WHISPER, const_cast<char16_t*>(l->text),
                                          nullptr);
                return;
            case PT_SEARCH_CHILD_LEADER_NAME:
                if (l) {
                    // The record lives on the stack for the length of the broadcast, so a receiver
                    // that needs it later has to copy it.
                    GmChatReportRec rec{0, l->text};
                    FrameBroadcastMessage(GM_CHAT_UI_MSG_REPORT, &rec, nullptr);
                }
                return;
            default:
                return;
        }
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        switch (rec.childCode) {
            case PT_SEARCH_CHILD_OTHER_DISTRICTS:
                if (rec.notifyId == CTLBTN_NOTIFY_CHECKED || rec.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                    SetOtherDistricts(rec.notifyId == CTLBTN_NOTIFY_CHECKED);
                return;
            case PT_SEARCH_CHILD_ADVERTISE:
                // Ticking uses the same path as Enter in the description, with 0 because no party
                // is being joined. RefreshStatus sets the box again once the listing is known.
                if (rec.notifyId == CTLBTN_NOTIFY_CHECKED)
                    Advertise(0);
                else if (rec.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                    PartyCliSearchRequest();
                return;
            case PT_SEARCH_CHILD_DESCRIPTION: {
                if (rec.notifyId == PT_DESC_NOTIFY_ENTER) {
                    // Enter advertises without a click on the box, so the box is ticked here to
                    // match.
                    CtlBtnSetChecked(Child(PT_SEARCH_CHILD_ADVERTISE), true);
                    Advertise(0);
                } else if (rec.notifyId == PT_DESC_NOTIFY_CATEGORY) {
                    const uint32_t length = FrameAsk<uint32_t>(Child(PT_SEARCH_CHILD_DESCRIPTION),
                                                               PT_DESC_MSG_GET_LENGTH);
                    // Choosing a category updates an existing advertisement or starts one if a
                    // text is already typed. With neither, it is only a preparation and nothing is
                    // sent.
                    if (PartyCliGetSearchId() || length)
                        Advertise(0);
                }
                return;
            }
            case PT_SEARCH_CHILD_PAGES:
                if (rec.notifyId == CTLPAGE_NOTIFY_SELECTED) {
                    MakeActive(uint32_t(rec.param));
                } else if (rec.notifyId == CTLPAGE_NOTIFY_PAGE && rec.param) {
                    // The page control wraps a notification from one of its pages: param is then a
                    // pointer to a record with the page's code and its own notification.
                    const auto& page = *reinterpret_cast<const CtlPageNotifyRec*>(rec.param);
                    if (page.notifyId == PT_SEARCH_NOTIFY_ACTIVATED) {
                        // Acts on the active page's stored selection, not on the record's page
                        // code or param.
                        Activate();
                    } else if (page.notifyId == PT_SEARCH_NOTIFY_SELECTED &&
                               page.pageCode < PT_SEARCH_LISTS) {
                        // Stored for any page, even one that is not showing, but the buttons
                        // belong to the active page and are refreshed only for it. The range check
                        // above keeps the index inside m_selection.
                        m_selection[page.pageCode] = uint32_t(page.param);
                        if (page.pageCode == m_activeList)
                            RefreshButtons();
                    }
                }
                return;
            default:
                // The buttons have the lowest child codes, up to LeaderName, so a single
                // comparison picks them out; the other children have their own cases above.
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && rec.childCode <= PT_SEARCH_CHILD_LEADER_NAME)
                    OnButton(rec.childCode);
                return;
        }
    }

    // Saves the choice as a preference and has the parties page refresh. The preference message
    // further down does the same for a change made elsewhere, and also sets the box.
    void SetOtherDistricts(bool on)
    {
        PrefSetFlag(PT_SEARCH_PREF_OTHER_DISTRICTS, on ? 1 : 0);
        SendPage(PT_SEARCH_LIST_PARTIES, PT_SEARCH_PAGE_MSG_REFRESH, 0);
        FrameInvalidate(m_frameId);
    }

    void OnUiMessage(uint32_t msgId, const void* msg, void* out)
    {
        // Many of these messages begin with an id or code, read here once for all cases. A message
        // that is not null must therefore have at least four readable bytes; null gives 0, which
        // the cases must tell apart from a real 0.
        const uint32_t first = msg ? *static_cast<const uint32_t*>(msg) : 0;
        switch (msgId) {
            case PTSEARCH_UI_MSG_IS_OPEN:
                // The answer comes from the window itself, so a sender that gets none knows that
                // no search window is there.
                FrameAnswerValue<uint32_t>(out, 1);
                return;
            case CHAR_UI_MSG_AGENT_WATCHED:
            case CHAR_UI_MSG_AGENT_UNWATCHED:
                Reevaluate(PT_SEARCH_LIST_HENCHMEN, PtsearchHenchmenEnabled());
                // Tested after Reevaluate, which may have left the page. If it is still active,
                // MakeActive reads the selection again, as the henchman selected before may no
                // longer be listed.
                if (m_activeList == PT_SEARCH_LIST_HENCHMEN)
                    MakeActive(PT_SEARCH_LIST_HENCHMEN);
                return;
            case CHAR_UI_MSG_HERO_ADDED:
                Reevaluate(PT_SEARCH_LIST_HEROES, PtsearchHeroesEnabled());
                return;
            case PARTY_UI_MSG_REQUEST_STATUS:
                for (uint32_t code : PTSEARCH_ERROR_CODES)
                    if (msg && first == code) {
                        // The box was ticked by the click before the request was answered, so
                        // after these codes it is set back to whether a listing exists, and the
                        // description rereads its contents.
                        CtlBtnSetChecked(Child(PT_SEARCH_CHILD_ADVERTISE), PartyCliGetSearchId() != 0);
                        FrameSendMessage(Child(PT_SEARCH_CHILD_DESCRIPTION), PT_DESC_MSG_REREAD,
                                         nullptr, nullptr);
                    }
                return;
            case PARTY_UI_MSG_LEADER:
            case PARTY_UI_MSG_LISTING_OWN:
                RefreshButtons();
                RefreshStatus();
                return;
            case PARTY_UI_MSG_LISTING_CHANGE: {
                const auto* rec = static_cast<const PartySearchChangeRec*>(msg);
                // The heroes and henchmen pages show nothing taken from a listing, in buttons or
                // status text, so the change is skipped there; MakeActive refreshes both when the
                // parties page comes back.
                if (m_activeList != PT_SEARCH_LIST_PARTIES || !rec || !rec->listing)
                    return;
                if (rec->listing->id == m_selection[PT_SEARCH_LIST_PARTIES])
                    RefreshButtons();
                if (rec->listing->id == PartyCliGetSearchId())
                    RefreshStatus();
                return;
            }
            // For these three the first value is the listing's id; only the selected one affects
            // the buttons.
            case PARTY_UI_MSG_LISTING_ASKING:
            case PARTY_UI_MSG_LISTING_UNASK:
            case PARTY_UI_MSG_LISTING_ASKED:
                if (m_activeList == PT_SEARCH_LIST_PARTIES &&
                    first == m_selection[PT_SEARCH_LIST_PARTIES])
                    RefreshButtons();
                return;
            case PREF_MSG_FLAG_CHANGED:
                if (first == PT_SEARCH_PREF_OTHER_DISTRICTS) {
                    CtlBtnSetChecked(Child(PT_SEARCH_CHILD_OTHER_DISTRICTS),
                                     PrefGetFlag(PT_SEARCH_PREF_OTHER_DISTRICTS) != 0);
                    SendPage(PT_SEARCH_LIST_PARTIES, PT_SEARCH_PAGE_MSG_REFRESH, 0);
                    FrameInvalidate(m_frameId);
                }
                return;
            case PARTY_UI_MSG_OWN_PARTY:
                RefreshButtons();
                return;
            default:
                break;
        }
        // Messages without a case above end up here, the henchman ones among them. Party id 0 is
        // taken as the own party, as is the player's party id. The null test is needed because a
        // missing message also reads as 0 and would pass for the own party.
        if (PtUtilIsPartyMessage(msgId) && msg &&
            (first == 0 || first == PartyCliGetPlayerPartyId())) {
            // The pages are told the new size and the buttons refreshed, because whether another
            // party fits depends on it.
            m_ownSize = PtUtilGetPartySizeNoHenchmen(0);
            SendPages(PT_SEARCH_PAGE_MSG_OWN_SIZE, m_ownSize);
            RefreshButtons();
        }
    }

    // The party buttons hear of the window's end.
    void OnDestroy() override
    {
        KeepFromBase();
        FrameBroadcastMessage(PT_UTIL_UI_MSG_SEARCH_DESTROYED, nullptr, nullptr);
    }

    // The y axis runs upwards: the buttons sit at 0 and top counts down from height. With height
    // 400, status 20, font height 10, advertise row 24, other-districts row 16 and buttons 25, top
    // goes 380, 370, 346, 330, 320; the pages get y 29 to 320, a height of 291.
    void Layout(float width, float height) override
    {
        const float line = FrameGetFontHeight(m_frameId);
        float top = height;
        const uint32_t status = Child(PT_SEARCH_CHILD_STATUS);
        // The height of 100000 is practically no limit, so the text wraps at the window's width
        // and reports the height it needs.
        const float sh = FrameMeasure(status, FramePoint{width, 100000}).y;
        top -= sh;
        FrameSetRect(status, FramePoint{0, top}, FramePoint{width, sh});
        top -= line;
        const uint32_t advertise = Child(PT_SEARCH_CHILD_ADVERTISE);
        // Stands for the description as well, since RefreshStatus shows and hides the two
        // together. When hidden, the row takes no space.
        if (FrameIsShown(advertise)) {
            const uint32_t desc = Child(PT_SEARCH_CHILD_DESCRIPTION);
            const FramePoint a = FrameMeasureUnbounded(advertise);
            const float rowH = std::max(a.y, FrameMeasureUnbounded(desc).y);
            top -= rowH;
            FrameSetRect(advertise, FramePoint{0, top}, FramePoint{a.x, rowH});
            // The description is aligned right, at most 400 wide and never negative. With the box
            // 120 wide, a window of 500 leaves 500 - 120 - 4 = 376; one of 600 would leave 476 and
            // is cut to 400.
            const float dw = std::min(PTSEARCH_DESC_WIDTH, std::max(width - a.x - PTSEARCH_GAP, 0.0f));
            FrameSetRect(desc, FramePoint{width - dw, top}, FramePoint{dw, rowH});
        }
        const uint32_t other = Child(PT_SEARCH_CHILD_OTHER_DISTRICTS);
        if (FrameIsShown(other)) {
            const FramePoint o = FrameMeasureUnbounded(other);
            top -= o.y;
            FrameSetRect(other, FramePoint{0, top}, o);
        }
        top -= line;
        float buttonH = 0;
        // All shown buttons share the height of the tallest, which keeps the row even. Close is
        // never hidden by RefreshButtons, so it counts here even when the masks are empty.
        for (uint32_t code = PT_SEARCH_CHILD_ACCEPT; code <= PT_SEARCH_CHILD_LEADER_NAME; ++code)
            if (FrameIsShown(Child(code)))
                buttonH = std::max(buttonH, FrameMeasureUnbounded(Child(code)).y);
        float left = 0;
        for (uint32_t code : {PT_SEARCH_CHILD_WHISPER, PT_SEARCH_CHILD_LEADER_NAME}) {
            const uint32_t b = Child(code);
            if (!FrameIsShown(b))
                continue;
            const float w = std::max(PTSEARCH_BUTTON_MIN, FrameMeasureUnbounded(b).x);
            FrameSetRect(b, FramePoint{left, 0}, FramePoint{w, buttonH});
            left += w + PTSEARCH_GAP;
        }
        float right = width;
        // Placed from the right edge inwards, so Close is outermost. At width 600 and the minimum
        // of 100, Close starts at 500 and the next shown button at 396. Hidden buttons leave no
        // gap.
        for (uint32_t code : {PT_SEARCH_CHILD_CLOSE, PT_SEARCH_CHILD_REMOVE,
                              PT_SEARCH_CHILD_ADD_HENCHMAN, PT_SEARCH_CHILD_ADD_HERO,
                              PT_SEARCH_CHILD_JOIN, PT_SEARCH_CHILD_WITHDRAW,
                              PT_SEARCH_CHILD_DECLINE, PT_SEARCH_CHILD_ACCEPT}) {
            const uint32_t b = Child(code);
            if (!FrameIsShown(b))
                continue;
            const float w = std::max(PTSEARCH_BUTTON_MIN, FrameMeasureUnbounded(b).x);
            right -= w;
            FrameSetRect(b, FramePoint{right, 0}, FramePoint{w, buttonH});
            right -= PTSEARCH_GAP;
        }
        const float bottom = buttonH + PTSEARCH_GAP;
        // The pages take what lies between the buttons and the rows above; in a window too low for
        // both, their height becomes 0 instead of negative.
        FrameSetRect(Pages(), FramePoint{0, bottom}, FramePoint{width, std::max(top - bottom, 0.0f)});
    }

    // The selected id of each page, 0 for none. Entries of pages that are not active are kept up
    // to date by notifications, and MakeActive reads them again.
    uint32_t m_selection[PT_SEARCH_LISTS] = {};
    uint32_t m_activeList = 0;
    unsigned m_ownSize = 0;
    // Both masks use PtsearchBit's bits, and m_enabled is always a subset of m_shown.
    uint32_t m_shown = 0;
    uint32_t m_enabled = 0;
};

} // namespace

int32_t PartySearchProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case PT_SEARCH_MSG_GET_MASKS:
            // The caller's buffer must hold two values, the shown mask and then the enabled one.
            // Null is accepted and answered with nothing.
            if (out) {
                const CPtSearch* window = UiCtlInstanceOf<CPtSearch>(hdr);
                static_cast<uint32_t*>(out)[0] = window->m_shown;
                static_cast<uint32_t*>(out)[1] = window->m_enabled;
            }
            return 0;
        case PT_SEARCH_MSG_GET_SELECTION:
            // The buffer must hold PT_SEARCH_LISTS + 1 values: the selection of each page,
            // followed by the active page.
            if (out) {
                const CPtSearch* window = UiCtlInstanceOf<CPtSearch>(hdr);
                std::memcpy(out, window->m_selection, sizeof(window->m_selection));
                static_cast<uint32_t*>(out)[PT_SEARCH_LISTS] = window->m_activeList;
            }
            return 0;
        default:
            // UI messages bypass the bound procedure because OnUiMessage needs the out pointer to
            // answer whether the window is open. Creation, notifications, layout and destruction
            // go through the bound procedure below.
            if (hdr->msgId >= FRAME_UI_MSG_FIRST && hdr->msgId <= FRAME_UI_MSG_LAST) {
                UiCtlInstanceOf<CPtSearch>(hdr)->OnUiMessage(hdr->msgId, msg, out);
                return 0;
            }
            return UiCtlBoundProc<CPtSearch, FrameDefProc>(hdr, msg, out);
    }
}
