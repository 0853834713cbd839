// The rows of party search: a category section (a collapsible group of
// advertising parties with counts in its title), the advertising party's
// row (which doubles as its own detailed tooltip) and the hero and henchman
// rows. A value from the server that does not fit (a category outside the
// five, a count going below zero, a request change for a party not listed)
// is logged and dropped.
#include "game/ui/game/party/ptsearch.h"

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/chat/ctfilter.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/constattrib.h"
#include "game/lang/lang.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/party/partysearch.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictllink.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/party/ptutil.h"
#include "game/ui/uicolor.h"
#include "game/const/const.h"
#include "game/ui/uitext.h"
#include "game/ui/uitip.h"

#include <algorithm>
#include <string>

namespace {

// Categories run from 0 to 4. A section made without a category takes this count as its value,
// which puts it outside the range checks below.
const unsigned PTSENTRY_CATEGORIES = 5;
// Indexed by category. The flags do not follow from the index by adding a base (category 0 has 39
// but category 4 has 38), so look them up here. A set flag means the section is collapsed.
const unsigned PTSENTRY_CATEGORY_PREFS[PTSENTRY_CATEGORIES] = {39, 40, 41, 42, 38};
// Title with two numbers, shown and total, for a section where the filter hides some parties; the
// next one carries the total alone.
const uint32_t PTSENTRY_TEXT_TITLE_SHOWN = 57885;
const uint32_t PTSENTRY_TEXT_TITLE = 57884;
const uint32_t PTSENTRY_TEXT_IN_PARTY = 57760;
const uint32_t PTSENTRY_TEXT_REQ_BOTH = 57772;
const uint32_t PTSENTRY_TEXT_REQ_IN = 57770;
const uint32_t PTSENTRY_TEXT_REQ_OUT = 57771;
// A table of three rows by three columns, indexed as row + column. The rows are: joining stays
// below the limit, fills it exactly, goes over it. The columns are: no second number, second
// number in the tip, second number in the list row. PtSearchSizeText relies on this order.
const uint32_t PTSENTRY_TEXT_SIZES[9] = {52271, 57787, 57788, 52272, 57789,
                                         57790, 52273, 57791, 57792};
const uint32_t PTSENTRY_TEXT_SIZE_TIP = 57778;
// In this pair and the next, index 1 is for territory two and index 0 for the others.
const uint32_t PTSENTRY_TEXT_DISTRICT_HERE[2] = {52270, 57762}; // by territory two
const uint32_t PTSENTRY_TEXT_DISTRICT[2] = {52269, 57761};
const uint32_t PTSENTRY_TEXT_DISTRICT_TIP = 57776;
const uint32_t PTSENTRY_TEXT_MESSAGE = 57736;
const uint32_t PTSENTRY_TEXT_MESSAGE_TIP = 57775;
const uint32_t PTSENTRY_TEXT_OWN_MODE = 64898;
const uint32_t PTSENTRY_TEXT_MODE_ON = 64057;
const uint32_t PTSENTRY_TEXT_MODE_OFF = 64056;
const uint32_t PTSENTRY_ART_REQUEST = 265576;
// Image 0 is an incoming request, 1 an outgoing one, 2 both; RequestImage picks by these
// positions.
const unsigned PTSENTRY_REQUEST_IMAGES = 3;
const float PTSENTRY_ROW_HEIGHT = 24;
const float PTSENTRY_NAME_WIDTH = 200;
const float PTSENTRY_SIZE_WIDTH = 50;
const float PTSENTRY_DISTRICT_WIDTH = 60;
const float PTSENTRY_IMAGE_WIDTH = 32;
// Upper bound of the tooltip's width, and its width when the measure gives no limit.
const float PTSENTRY_TIP_WIDTH = 400;
// Bit of the listing's flags that puts a mode text around the party's message, or in its place
// when there is no message.
const uint32_t PTSENTRY_MODE_FLAG = 0x1;

// The listing's fields by their meaning here.
uint32_t PtsentryFlags(const PartySearchListing& l)
{
    // Read as a set of bits here, not as a count; PtSearchMessageText tests PTSENTRY_MODE_FLAG in
    // it.
    return l.countB;
}
uint32_t PtsentryDistrict(const PartySearchListing& l)
{
    // Compared with the own district number and printed as the number in the district text.
    return l.kind;
}
uint32_t PtsentryRegion(const PartySearchListing& l)
{
    // Holds a language value: it is compared with MissionCliGetDistrictLanguage and turned into a
    // language name for the district text.
    return l.valueC;
}
uint32_t PtsentryMembers(const PartySearchListing& l)
{
    // The number added to the own party size when checking against the map's limit.
    return l.valueD;
}
uint32_t PtsentrySecond(const PartySearchListing& l)
{
    // An optional further number for the size text; 0 selects the texts without it.
    return l.valueE;
}

// One image set shared by the list rows. Each row that acquires it must release it once, which
// CPtSearchParty tracks in m_counted; tooltips do not take it.
UiCtlSharedImages s_images = {UiCtlBlendedArt(GR_FORMAT_DXT3, {32, 16}, {128, 16},
                                              PTSENTRY_ART_REQUEST, PTSENTRY_REQUEST_IMAGES)};
// The kind of row being made (the hero and henchman rows share a class).
bool s_creatingHero = false;

// A coded text that may be missing, as a string (empty when missing).
std::u16string PtsentryCoded(const char16_t* coded)
{
    // Building a std::u16string from a null pointer is undefined, so results that may be null pass
    // through here first.
    return coded ? coded : u"";
}

bool PtsentryIsOwn(uint32_t searchId)
{
    // The test for 0 comes first so that an entry without a party does not count as the own one
    // while the own search id is 0 too.
    return searchId && searchId == PartyCliGetSearchId();
}

uint32_t PtsentryRequestFlags(uint32_t searchId)
{
    // Asking is a request from that party to us (in), asked is one from us to it (out). Both can
    // be set at once.
    return (PartyCliListingIsAsking(searchId) ? PT_SEARCH_REQUEST_IN : 0) |
           (PartyCliListingIsAsked(searchId) ? PT_SEARCH_REQUEST_OUT : 0);
}

// Places a row's children from left to right with gaps of 2; an id of 0 for highlight, image, name
// or rest leaves that piece out. For a party row 600 wide: image at 4, name at 38, size at 240,
// district at 292, and the message at 354 with the remaining 242.
void PtsentryLayoutRow(uint32_t frameId, float width, float height, uint32_t highlight,
                       uint32_t image, uint32_t name, std::initializer_list<std::pair<uint32_t, float>> columns,
                       uint32_t rest)
{
    if (highlight)
        FrameSetRect(highlight, FramePoint{0, 2}, FramePoint{width, std::max(height - 4, 0.0f)});
    // Two units stay free above and below, so a row of 24 gives children of 20. The clamp keeps a
    // very low row from giving a negative height.
    const float inner = std::max(height - 4, 0.0f);
    float x = 4;
    // The slot is kept even while the image is hidden, so names line up between rows with and
    // without a request.
    if (image) {
        FrameSetRect(image, FramePoint{x, 2}, FramePoint{PTSENTRY_IMAGE_WIDTH, inner});
        x += PTSENTRY_IMAGE_WIDTH + 2;
    }
    if (name) {
        FrameSetRect(name, FramePoint{x, 2}, FramePoint{PTSENTRY_NAME_WIDTH, inner});
        x += PTSENTRY_NAME_WIDTH + 2;
    }
    for (const auto& [child, w] : columns) {
        FrameSetRect(child, FramePoint{x, 2}, FramePoint{w, inner});
        x += w + 2;
    }
    // The last piece ends 4 before the right edge and shrinks to width 0 in a row too narrow for
    // the fixed columns.
    if (rest)
        FrameSetRect(rest, FramePoint{x, 2}, FramePoint{std::max(width - x - 4, 0.0f), inner});
    (void)frameId;
}

} // namespace

// Filter and texts ----------------------------------------------------------

bool PtSearchIsFiltered(uint32_t searchId)
{
    // A party is hidden when it is from another language's district, in territory two, with the
    // "other districts" preference off. A missing record counts as not filtered.
    const PartySearchListing* l = PartyCliGetListing(searchId);
    // A party with a request in either direction stays visible whatever its district, so that the
    // request can still be seen and answered.
    if (!l || !PtUtilIsTerritoryTwo() || PtsentryRequestFlags(searchId))
        return false;
    if (PrefGetFlag(PT_SEARCH_PREF_OTHER_DISTRICTS))
        return false;
    // Compares the language alone: another district number of the same language is not filtered.
    return PtsentryRegion(*l) != MissionCliGetDistrictLanguage();
}

bool PtSearchPartiesFit(unsigned ownSize, uint32_t searchId)
{
    // The limit itself still fits: with a limit of 8, an own size of 3 and a party of 5 pass, and
    // 3 with 6 do not. A party without a record does not fit.
    const PartySearchListing* l = PartyCliGetListing(searchId);
    return l && ownSize + PtsentryMembers(*l) <= PtUtilGetMapPartyLimit();
}

const char16_t* PtSearchSizeText(uint32_t searchId, bool tipForm)
{
    // Without a record the text is the "none" text, not null, so the size child stays shown.
    const PartySearchListing* l = PartyCliGetListing(searchId);
    if (!l)
        return TextEncodeId(CONST_TEXT_NONE);
    // Henchmen are left out of the own size here, so they do not make a listed party look too
    // large to join.
    const unsigned own = PtUtilGetPartySizeNoHenchmen(0);
    const uint32_t c = PtsentryMembers(*l);
    const uint32_t d = PtUtilGetMapPartyLimit();
    // The own party takes the first row since it does not join itself. Example: own size 3, listed
    // 5, limit 8 fills the party exactly, so row 3; with a second number in a list row the column
    // is 2, and index 5 gives text 57790.
    const unsigned row = PtsentryIsOwn(searchId) || own + c < d ? 0 : own + c == d ? 3 : 6;
    const unsigned col = PtsentrySecond(*l) == 0 ? 0 : tipForm ? 1 : 2;
    // A local copy, needed as a parameter of the tip text. Its buffer ends with this function,
    // which is why the list form below encodes again and returns TextEncode's own pointer.
    const std::u16string text =
        TextEncode(PTSENTRY_TEXT_SIZES[row + col], TEXT_PARAM_NUMBER_1, c, TEXT_PARAM_NUMBER_2, d,
                   TEXT_PARAM_NUMBER_3, PtsentrySecond(*l), TEXT_PARAM_END);
    if (!tipForm)
        return TextEncode(PTSENTRY_TEXT_SIZES[row + col], TEXT_PARAM_NUMBER_1, c, TEXT_PARAM_NUMBER_2,
                          d, TEXT_PARAM_NUMBER_3, PtsentrySecond(*l), TEXT_PARAM_END);
    return TextEncode(PTSENTRY_TEXT_SIZE_TIP, TEXT_PARAM_CODED_1, text.c_str(), TEXT_PARAM_END);
}

const char16_t* PtSearchDistrictText(uint32_t searchId, bool tipForm)
{
    const PartySearchListing* l = PartyCliGetListing(searchId);
    if (!l)
        return TextEncodeId(CONST_TEXT_NONE);
    const unsigned two = PtUtilIsTerritoryTwo() ? 1 : 0;
    // District number and language must both match, as the same number can exist for several
    // languages. The own party gets the plain text even when it is here.
    const bool here = !PtsentryIsOwn(searchId) &&
                      PtsentryDistrict(*l) == uint32_t(MissionCliGetDistrict()) &&
                      PtsentryRegion(*l) == MissionCliGetDistrictLanguage();
    // The tip has room for the language's name; the narrow column of the row takes its label.
    const uint32_t language = tipForm ? LangGetNameTextId(PtsentryRegion(*l))
                                      : LangGetLabelTextId(PtsentryRegion(*l));
    const std::u16string name = TextEncodeId(language);
    // As in PtSearchSizeText, this copy serves the tip form, and the list form is encoded anew for
    // the return.
    const std::u16string text =
        TextEncode(here ? PTSENTRY_TEXT_DISTRICT_HERE[two] : PTSENTRY_TEXT_DISTRICT[two],
                   TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_NUMBER_1, PtsentryDistrict(*l),
                   TEXT_PARAM_END);
    if (!tipForm)
        return TextEncode(here ? PTSENTRY_TEXT_DISTRICT_HERE[two] : PTSENTRY_TEXT_DISTRICT[two],
                          TEXT_PARAM_CODED_1, name.c_str(), TEXT_PARAM_NUMBER_1,
                          PtsentryDistrict(*l), TEXT_PARAM_END);
    return TextEncode(PTSENTRY_TEXT_DISTRICT_TIP, TEXT_PARAM_CODED_1, text.c_str(),
                      TEXT_PARAM_END);
}

const char16_t* PtSearchMessageText(uint32_t searchId, bool tipForm)
{
    // Unlike the size and district texts this can return null, which SetMl turns into a hidden
    // child.
    const PartySearchListing* l = PartyCliGetListing(searchId);
    if (!l)
        return nullptr;
    const bool mode = PtsentryFlags(*l) & PTSENTRY_MODE_FLAG;
    if (!l->name[0] && !mode)
        return nullptr;
    // The outer text wraps the message. The own party has its own mode text; for others the mode
    // text depends on PartyCliIsMissionFlag. Without the mode the literal form passes the message
    // through.
    uint32_t outer;
    if (PtsentryIsOwn(searchId))
        outer = mode ? PTSENTRY_TEXT_OWN_MODE : UI_TEXT_LITERAL;
    else if (mode)
        outer = PartyCliIsMissionFlag() ? PTSENTRY_TEXT_MODE_ON : PTSENTRY_TEXT_MODE_OFF;
    else
        outer = UI_TEXT_LITERAL;
    // The mode flag must be set to get here with an empty message, because the case of neither has
    // returned above; the mode text then stands alone.
    if (!l->name[0])
        return TextEncodeId(outer);
    // The player's words go in as a literal parameter, and the result then goes into the outer
    // text as a coded one. Swapping the two kinds would have typed text read as codes.
    const std::u16string message =
        TextEncode(tipForm ? PTSENTRY_TEXT_MESSAGE_TIP : PTSENTRY_TEXT_MESSAGE,
                   TEXT_PARAM_LITERAL_1, l->name, TEXT_PARAM_END);
    return TextEncode(outer, TEXT_PARAM_CODED_1, message.c_str(), TEXT_PARAM_END);
}

namespace {

// The advertising party's row ----------------------------------------------

void PtsentryNotifyPress(uint32_t frameId, const void* msg);
void PtsentryPlaceTip(uint32_t frameId, const float* rect);

// One class for two looks, told apart by PT_SEARCH_ENTRY_STYLE_TIP. A list row has the request
// image and the highlight; a tooltip has a request text instead. Both have name, size, district
// and message, filled by Refresh, and code for one look skips children that the other does not
// have.
class CPtSearchParty : public CPtControl
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const uint32_t* searchId = FrameCreateParam<uint32_t>(msg);
        // Returning here leaves the entry without children and without a hold on the shared
        // images; its search id stays 0.
        if (!searchId) {
            LOG_AT(1, "Party search: an entry without a party; left empty");
            return;
        }
        m_searchId = *searchId;
        // Read from the party client once, at creation. After that the flags change through
        // SetRequest alone; Refresh shows them but does not read them again.
        m_request = PtsentryRequestFlags(m_searchId);
        if (!Tip()) {
            // m_counted records the acquire so that the destructor releases exactly what was
            // taken.
            CtlImageRecord icon{UiCtlSharedImagesAcquire(&s_images), 0};
            m_counted = true;
            // Starts hidden; RequestImage shows it when a request flag is set.
            FrameShow(FrameCreate(m_frameId, 0, PT_SEARCH_ENTRY_CHILD_IMAGE, CtlImageListProc,
                                  &icon, u"Request"),
                      0);
            const uint32_t highlight = FrameCreate(m_frameId, 0, PT_SEARCH_ENTRY_CHILD_HIGHLIGHT,
                                                   GmCtlSelectionProc, nullptr, u"Selection");
            FrameSetDepth(highlight, -1);
        }
        const uint32_t name = FrameCreate(
            m_frameId,
            CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT,
            PT_SEARCH_ENTRY_CHILD_NAME, CtlTextProc, nullptr, u"Name");
        // The tooltip spells the request out in words, in the child code that list rows leave
        // empty. Refresh uses the presence of this child to tell whether to write the text.
        if (Tip()) {
            FrameSetTextStyle(name, 8);
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT,
                        PT_SEARCH_ENTRY_CHILD_REQUEST, CtlTextProc, nullptr, u"Request");
        }
        for (uint32_t code : {PT_SEARCH_ENTRY_CHILD_SIZE, PT_SEARCH_ENTRY_CHILD_DISTRICT,
                              PT_SEARCH_ENTRY_CHILD_MESSAGE}) {
            // One line each, but for the whole message in a tip.
            const uint32_t styles =
                FRAME_STYLE_PARENT_RELAYOUT |
                (code == PT_SEARCH_ENTRY_CHILD_MESSAGE && Tip() ? 0 : CTLTEXTML_STYLE_SINGLE_LINE);
            const uint32_t child =
                FrameCreate(m_frameId, styles, code, CtlTextMlProc, nullptr, u"Text");
            // Clears the mouse flags of the text so that it does not take the presses and hovering
            // meant for the row.
            FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
        }
        // Makes the message child hand its text to OnChildNotify for filtering. It is switched on
        // before the first Refresh so that the first text is covered too. Size and district hold
        // no typed words and go without.
        FrameSendMessage(FrameGetChild(m_frameId, PT_SEARCH_ENTRY_CHILD_MESSAGE),
                         CTLTEXTML_MSG_SET_FILTER, reinterpret_cast<void*>(1), nullptr);
        // Has to follow the creation of the children, since Refresh finds them by their codes.
        Refresh(true);
        // When the filter level changes, the procedure answers this message with Partial(2), which
        // sets the message text again and so sends it through the filter at the new level.
        FrameRegisterMessage(m_frameId, DLG_OPT_MSG_CHAT_FILTER);
    }

    // The message's text through the chat filter.
    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        // The notification carries the address of the text's array in its data, and the filter
        // changes the characters in place. An empty array is passed over.
        if (rec->childCode == PT_SEARCH_ENTRY_CHILD_MESSAGE &&
            rec->notifyId == CTLTEXTML_NOTIFY_FILTER && rec->data) {
            auto* text = reinterpret_cast<TArray<char16_t>*>(rec->data);
            if (text->Count())
                ChatFilterText(text->Ptr(), PrefGetChatFilterLevel());
        }
    }
    void OnMouseDown(void* msg) override
    {
        KeepFromBase();
        // A tooltip has no list to report to, so presses on it are dropped.
        if (!Tip())
            PtsentryNotifyPress(m_frameId, msg);
    }
    void OnMouseHover(void* msg) override
    {
        FrameSendMessage(Child(PT_SEARCH_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_HOVER,
                         msg, nullptr);
    }
    void OnMove(void* msg) override
    {
        // The tooltip's side depends on where the row is, so it is worked out again each time the
        // row moves.
        if (!Tip())
            PtsentryPlaceTip(m_frameId, static_cast<const float*>(msg));
    }
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        // A list row answers the width offered and a fixed height; a tooltip answers the size of
        // its shown texts.
        FrameAnswerMeasure(msg, Measure(rec->maxWidth));
        KeepFromBase(1);
    }

    ~CPtSearchParty() override
    {
        // Tooltips and entries made without a party did not acquire the images and must not
        // release them.
        if (m_counted)
            UiCtlSharedImagesRelease(&s_images);
    }

    bool Tip() const { return FrameTestStyles(m_frameId, PT_SEARCH_ENTRY_STYLE_TIP) != 0; }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Null text hides the child. Measure and Layout skip hidden children, so a missing message
    // leaves no empty line in a tooltip.
    static void SetMl(uint32_t child, const char16_t* coded)
    {
        if (!child)
            return;
        FrameShow(child, coded ? 1 : 0);
        if (coded)
            CtlTextMlSetCoded(child, coded);
    }

    void Look()
    {
        // Tooltips keep their default colours and have no highlight to set.
        if (Tip())
            return;
        const bool selected = m_selection & 1;
        FrameSendMessage(Child(PT_SEARCH_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>(uintptr_t(selected)), nullptr);
        const bool own = PtsentryIsOwn(m_searchId);
        // The own party is dimmed, in a separate shade while selected so that it stays readable on
        // the highlight.
        const uint32_t color = own ? (selected ? UI_COLOR_DIM_SELECTED : UI_COLOR_DIM)
                                   : (selected ? UI_COLOR_LABEL : UI_COLOR_TEXT);
        // The text controls are given the colour by address, so it is kept in a member and not in
        // a local.
        m_color = color;
        CtlTextSetColor(Child(PT_SEARCH_ENTRY_CHILD_NAME), color);
        for (uint32_t code : {PT_SEARCH_ENTRY_CHILD_SIZE, PT_SEARCH_ENTRY_CHILD_DISTRICT,
                              PT_SEARCH_ENTRY_CHILD_MESSAGE})
            FrameSendMessage(Child(code), CTLTEXTML_MSG_SET_TEXT_COLOR, &m_color, nullptr);
    }

    void RequestImage()
    {
        const uint32_t image = Child(PT_SEARCH_ENTRY_CHILD_IMAGE);
        if (!image)
            return;
        const bool in = m_request & PT_SEARCH_REQUEST_IN, out = m_request & PT_SEARCH_REQUEST_OUT;
        // With neither flag the image is hidden, and the index 1 chosen below does not show.
        FrameShow(image, in || out ? 1 : 0);
        CtlImageListSetIndex(image, in && out ? 2 : in ? 0 : 1);
    }

    void SetTip()
    {
        if (Tip())
            return;
        // The tooltip is this same procedure with the tip style and the search id as its creation
        // parameter, so it reads the party's listing and request flags afresh when it is made.
        uint32_t id = m_searchId;
        FrameSetTooltip(m_frameId, PT_SEARCH_ENTRY_STYLE_TIP, PartySearchPartyProc, &id,
                        sizeof(id));
    }

    void Refresh(bool withTip)
    {
        const PartySearchListing* l = PartyCliGetListing(m_searchId);
        // The record can be gone while the row still stands; the row then keeps its last texts
        // instead of going blank.
        if (!l) {
            LOG_AT(1, "Party search: entry of party %u that has no record; not refreshed",
                   m_searchId);
            return;
        }
        Look();
        SetMl(Child(PT_SEARCH_ENTRY_CHILD_SIZE), PtSearchSizeText(m_searchId, Tip()));
        SetMl(Child(PT_SEARCH_ENTRY_CHILD_MESSAGE), PtSearchMessageText(m_searchId, Tip()));
        SetMl(Child(PT_SEARCH_ENTRY_CHILD_DISTRICT), PtSearchDistrictText(m_searchId, Tip()));
        RequestImage();
        // Copied before the next encoding, and through PtsentryCoded because the profession text
        // may be missing.
        const std::u16string prof =
            PtsentryCoded(GmFormatProfessionText(l->valueF, l->valueG, int32_t(l->valueH)));
        CtlTextSetCoded(Child(PT_SEARCH_ENTRY_CHILD_NAME),
                        TextEncode(PT_UTIL_TEXT_MEMBER, TEXT_PARAM_CODED_1, prof.c_str(),
                                   TEXT_PARAM_LITERAL_2, l->text, TEXT_PARAM_END));
        // Present in tooltips alone; for list rows the lookup gives 0 and RequestImage above has
        // done the work.
        if (const uint32_t request = Child(PT_SEARCH_ENTRY_CHILD_REQUEST)) {
            const bool in = m_request & PT_SEARCH_REQUEST_IN;
            const bool out = m_request & PT_SEARCH_REQUEST_OUT;
            FrameShow(request, in || out ? 1 : 0);
            if (in || out)
                CtlTextSetCoded(request,
                                TextEncode(in && out ? PTSENTRY_TEXT_REQ_BOTH
                                           : in      ? PTSENTRY_TEXT_REQ_IN
                                                     : PTSENTRY_TEXT_REQ_OUT,
                                           TEXT_PARAM_LITERAL_1, l->text, TEXT_PARAM_END));
        }
        // Partial passes false because it sets the tooltip itself at its end.
        if (withTip)
            SetTip();
        FrameInvalidate(m_frameId);
    }

    // Bit 1 updates the size text, bit 2 the message, and 3 does both. 0 stands for everything,
    // not for nothing, and is the one value that also renews name and district. The tooltip is
    // renewed in each case.
    void Partial(uint32_t bits)
    {
        if (bits == 0) {
            Refresh(false);
        } else {
            if (bits & 1)
                SetMl(Child(PT_SEARCH_ENTRY_CHILD_SIZE), PtSearchSizeText(m_searchId, Tip()));
            if (bits & 2)
                SetMl(Child(PT_SEARCH_ENTRY_CHILD_MESSAGE),
                      PtSearchMessageText(m_searchId, Tip()));
        }
        SetTip();
    }

    void SetRequest(const PtSearchRequestRec& rec)
    {
        // Bits outside the mask keep their state. With an incoming request (1), mask 2 and value 2
        // give 3, both directions; mask 3 and value 0 clear both.
        const uint32_t flags = (m_request & ~rec.mask) | (rec.value & rec.mask);
        // Stops when nothing changed, so a repeated request message does not set up the tooltip
        // again.
        if (!UiCtlChange(&m_request, flags))
            return;
        RequestImage();
        SetTip();
    }

    void Layout(float width, float height) override
    {
        if (Tip()) {
            // Heights count from the bottom, so the stack starts at the full height and works
            // down. In a tip 100 high with a name of 14, the name is placed at 86.
            float top = height;
            const float gap = FrameGetFontHeight(m_frameId);
            for (uint32_t code : {PT_SEARCH_ENTRY_CHILD_NAME, PT_SEARCH_ENTRY_CHILD_REQUEST,
                                  PT_SEARCH_ENTRY_CHILD_SIZE, PT_SEARCH_ENTRY_CHILD_DISTRICT,
                                  PT_SEARCH_ENTRY_CHILD_MESSAGE}) {
                const uint32_t child = Child(code);
                // Hidden texts take no room, the same rule as in Measure; the two must stay in
                // step or the texts no longer fill the tip.
                if (!child || !FrameIsShown(child))
                    continue;
                const float h = FrameMeasure(child, FramePoint{width, 100000}).y;
                FrameSetRect(child, FramePoint{0, top - h}, FramePoint{width, h});
                // One blank line parts the heading from the details: below the request text if
                // that is shown, otherwise below the name. It is added once per tip.
                top -= h + (code == PT_SEARCH_ENTRY_CHILD_REQUEST ||
                                    (code == PT_SEARCH_ENTRY_CHILD_NAME &&
                                     !FrameIsShown(Child(PT_SEARCH_ENTRY_CHILD_REQUEST)))
                                ? gap
                                : 0);
            }
            return;
        }
        PtsentryLayoutRow(m_frameId, width, height, Child(PT_SEARCH_ENTRY_CHILD_HIGHLIGHT),
                          Child(PT_SEARCH_ENTRY_CHILD_IMAGE), Child(PT_SEARCH_ENTRY_CHILD_NAME),
                          {{Child(PT_SEARCH_ENTRY_CHILD_SIZE), PTSENTRY_SIZE_WIDTH},
                           {Child(PT_SEARCH_ENTRY_CHILD_DISTRICT), PTSENTRY_DISTRICT_WIDTH}},
                          Child(PT_SEARCH_ENTRY_CHILD_MESSAGE));
    }
    FramePoint Measure(float width) const
    {
        if (!Tip())
            return FramePoint{width, PTSENTRY_ROW_HEIGHT};
        // A width of 0 or less means no limit and gives 400; 250 stays 250, and 900 is cut to 400.
        const float w = std::min(width > 0 ? width : PTSENTRY_TIP_WIDTH, PTSENTRY_TIP_WIDTH);
        // Starts with one font height for the single gap that Layout puts below the heading.
        float h = FrameGetFontHeight(m_frameId);
        for (uint32_t code : {PT_SEARCH_ENTRY_CHILD_NAME, PT_SEARCH_ENTRY_CHILD_REQUEST,
                              PT_SEARCH_ENTRY_CHILD_SIZE, PT_SEARCH_ENTRY_CHILD_DISTRICT,
                              PT_SEARCH_ENTRY_CHILD_MESSAGE}) {
            const uint32_t child = Child(code);
            if (child && FrameIsShown(child))
                h += FrameMeasure(child, FramePoint{w, 100000}).y;
        }
        return FramePoint{w, h};
    }

    // 0 for an entry made without a party.
    uint32_t m_searchId = 0;
    // PT_SEARCH_REQUEST_IN and _OUT bits; the category's sorting reads them through
    // PT_SEARCH_ENTRY_MSG_GET_STATE.
    uint32_t m_request = 0;
    // Bit 0 is the selection; the category sets it by message and keeps it to one entry.
    uint32_t m_selection = 0;
    uint32_t m_color = UI_COLOR_TEXT;
    // True while this entry holds the shared images.
    bool m_counted = false;
};

// Places the tooltip of an entry on the side away from the screen's centre.
void PtsentryPlaceTip(uint32_t frameId, const float* rect)
{
    // The rectangle holds position and size within the parent, so its middle is converted from the
    // parent's space. The horizontal place alone decides the side.
    const FramePoint centre = FrameConvertPoint(
        FrameGetParent(frameId), FramePoint{rect[0] + rect[2] / 2, rect[1] + rect[3] / 2}, 0);
    UiTipPlaceTowardsMiddle(frameId, centre.x);
}

void PtsentryNotifyPress(uint32_t frameId, const void* msg)
{
    const auto* mouse = static_cast<const FrameMouseRec*>(msg);
    // Button 0 is the left one; the others are left unreported.
    if (!mouse || mouse->button != 0)
        return;
    // A double click is reported by its own notification in place of a press, so a receiver that
    // selects on a press has to handle both.
    FrameNotifyParent(
        frameId, mouse->doubleClick ? PT_SEARCH_ENTRY_NOTIFY_DOUBLE : PT_SEARCH_ENTRY_NOTIFY_PRESS,
        FrameGetCode(frameId), 0);
}

// The hero and henchman rows ------------------------------------------------

class CPtSearchMember : public CPtControl
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const uint32_t* id = FrameCreateParam<uint32_t>(msg);
        // A hero id or an agent id, depending on the kind of row; the two are looked up in
        // different places below.
        m_id = id ? *id : 0;
        // Valid during creation, so it is read here once. The kind is not stored, as nothing after
        // OnCreate depends on it.
        const bool hero = s_creatingHero;
        const uint32_t name = FrameCreate(
            m_frameId,
            CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT,
            PT_MEMBER_ENTRY_CHILD_NAME, CtlTextProc, nullptr, u"Name");
        const uint32_t inParty = FrameCreate(
            m_frameId,
            CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT,
            PT_MEMBER_ENTRY_CHILD_IN_PARTY, CtlTextProc, nullptr, u"InParty");
        CtlTextSetCoded(inParty, TextEncodeId(PTSENTRY_TEXT_IN_PARTY));
        // Shown by Recolour once the in-party flag is set.
        FrameShow(inParty, 0);
        FrameSetDepth(FrameCreate(m_frameId, 0, PT_MEMBER_ENTRY_CHILD_HIGHLIGHT,
                                  GmCtlSelectionProc, nullptr, u"Selection"),
                      -1);
        if (hero) {
            const CharCliHeroData* data = CharCliHeroGetById(m_id);
            // The row is still made so that the list stays complete; it merely has no name.
            if (!data) {
                LOG_AT(1, "Party search: hero %u has no record; listed without a name", m_id);
            } else {
                const std::u16string prof = PtsentryCoded(GmFormatProfessionText(
                    data->values[0], data->values[1], int32_t(data->level)));
                // A name in the hero's record wins and is inserted literally. Without one the name
                // comes from the constant hero table as coded text, or is the "none" text when the
                // table has no row, hence the different parameter kinds.
                if (data->name[0]) {
                    CtlTextSetCoded(name, TextEncode(PT_UTIL_TEXT_MEMBER, TEXT_PARAM_CODED_1,
                                                     prof.c_str(), TEXT_PARAM_LITERAL_2,
                                                     data->name, TEXT_PARAM_END));
                } else {
                    const ConstHero* row = ConstHeroGet(data->hero);
                    const std::u16string heroName =
                        TextEncodeId(row ? row->text[0] : CONST_TEXT_NONE);
                    CtlTextSetCoded(name, TextEncode(PT_UTIL_TEXT_MEMBER, TEXT_PARAM_CODED_1,
                                                     prof.c_str(), TEXT_PARAM_CODED_2,
                                                     heroName.c_str(), TEXT_PARAM_END));
                }
            }
        } else {
            const std::u16string prof = PtsentryCoded(GmFormatAgentProfessionText(m_id, true));
            const char16_t* agentName = CharCliAgentGetName(m_id);
            // Agent names are coded text, so this goes in as a coded parameter. A null or empty
            // name falls back to the "none" text.
            const std::u16string nameText =
                agentName && agentName[0] ? agentName : TextEncodeId(CONST_TEXT_NONE);
            CtlTextSetCoded(name, TextEncode(PT_UTIL_TEXT_MEMBER, TEXT_PARAM_CODED_1,
                                             prof.c_str(), TEXT_PARAM_CODED_2, nameText.c_str(),
                                             TEXT_PARAM_END));
        }
        Recolour();
    }

    void OnMouseDown(void* msg) override
    {
        KeepFromBase();
        PtsentryNotifyPress(m_frameId, msg);
    }
    void OnMouseHover(void* msg) override
    {
        FrameSendMessage(FrameGetChild(m_frameId, PT_MEMBER_ENTRY_CHILD_HIGHLIGHT),
                         GM_CTL_SELECTION_MSG_SET_HOVER, msg, nullptr);
    }
    void OnMeasure(void* msg) override
    {
        FrameAnswerMeasureRow(msg, PTSENTRY_ROW_HEIGHT);
        KeepFromBase(1);
    }

    void SetFlag(uint32_t flag, bool on)
    {
        // Selection and party membership are separate bits, so changing one leaves the other;
        // Recolour then shows the combination.
        m_flags = on ? (m_flags | flag) : (m_flags & ~flag);
        Recolour();
    }

    void Recolour()
    {
        const bool selected = m_flags & PT_MEMBER_ENTRY_FLAG_SELECTED;
        const bool inParty = m_flags & PT_MEMBER_ENTRY_FLAG_IN_PARTY;
        FrameSendMessage(FrameGetChild(m_frameId, PT_MEMBER_ENTRY_CHILD_HIGHLIGHT),
                         GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>(uintptr_t(selected)), nullptr);
        // Four cases: being in the party dims the name, and being selected picks the shade that
        // suits the highlight.
        CtlTextSetColor(FrameGetChild(m_frameId, PT_MEMBER_ENTRY_CHILD_NAME),
                        selected ? (inParty ? UI_COLOR_DIM_SELECTED : UI_COLOR_LABEL)
                                 : (inParty ? UI_COLOR_DIM : UI_COLOR_TEXT));
        const uint32_t mark = FrameGetChild(m_frameId, PT_MEMBER_ENTRY_CHILD_IN_PARTY);
        CtlTextSetColor(mark, selected ? UI_COLOR_DIM_SELECTED : UI_COLOR_DIM);
        // Layout gives the mark room only while it is shown, so this also decides how wide the
        // name may be.
        FrameShow(mark, inParty ? 1 : 0);
        FrameInvalidate(m_frameId);
    }

    void Layout(float width, float height) override
    {
        const uint32_t mark = FrameGetChild(m_frameId, PT_MEMBER_ENTRY_CHILD_IN_PARTY);
        const float inner = std::max(height - 4, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, PT_MEMBER_ENTRY_CHILD_HIGHLIGHT),
                     FramePoint{0, 2}, FramePoint{width, inner});
        // Laid out from the right, so that the name gets what the mark leaves. At width 300 with a
        // mark of 60, the mark starts at 236 and the name has 230; without the mark it has 292.
        float right = width - 4;
        if (FrameIsShown(mark)) {
            const float w = FrameMeasureUnbounded(mark).x;
            right -= w;
            FrameSetRect(mark, FramePoint{right, 2}, FramePoint{w, inner});
            right -= 2;
        }
        FrameSetRect(FrameGetChild(m_frameId, PT_MEMBER_ENTRY_CHILD_NAME), FramePoint{4, 2},
                     FramePoint{std::max(right - 4, 0.0f), inner});
    }

    uint32_t m_id = 0;
    uint32_t m_flags = 0;
};

// The category section -------------------------------------------------------

int PtsentrySort(uint32_t itemA, uint32_t itemB);

// Holds a header and a list of party rows keyed by search id. Filtered parties stay in the list as
// hidden items, so they count in the total but not in the shown number. Whoever changes either
// count must call Title afterwards, except for quiet adds.
class CPtSearchCategory : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        KeepFromBase();
        const uint32_t* category = FrameCreateParam<uint32_t>(msg);
        // Without a parameter the category is put out of range, which is logged below and leaves
        // the section without a preference flag.
        m_category = category ? *category : PTSENTRY_CATEGORIES;
        if (m_category >= PTSENTRY_CATEGORIES)
            LOG_AT(1, "Party search: section of category %u, which is none of the five",
                   m_category);
        const uint32_t header = FrameCreate(
            m_frameId,
            UI_CTL_GROUP_HEADER_STYLE_NAME_MUTE | FRAME_STYLE_PARENT_QUEUE |
                FRAME_STYLE_PARENT_UPDATE,
            PT_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
            const_cast<char16_t*>(TextEncodeId(PtUtilGetCategoryTextId(m_category))), u"Header");
        const uint32_t list =
            FrameCreate(m_frameId, CTLFRAMELIST_STYLE_FIT_WIDTH | FRAME_STYLE_PARENT_UPDATE,
                        PT_CATEGORY_CHILD_LIST, CtlFrameListProc, nullptr, u"List");
        // Header and list are both set from the saved preference, so the arrow and the list's
        // visibility agree from the start.
        const bool expanded = !Collapsed();
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN,
                         reinterpret_cast<void*>(uintptr_t(expanded)), nullptr);
        FrameShow(list, expanded ? 1 : 0);
        Title();
    }

    // The preference flag that keeps the category collapsed; PREF_FLAGS
    // (past the last) for one without.
    unsigned PrefFlag() const
    {
        // The range check also protects the table lookup from a category outside the five.
        return m_category < PTSENTRY_CATEGORIES ? PTSENTRY_CATEGORY_PREFS[m_category]
                                                : PREF_FLAGS;
    }
    bool Collapsed() const
    {
        return PrefFlag() != PREF_FLAGS && PrefGetFlag(PrefFlag());
    }
    uint32_t List() const { return FrameGetChild(m_frameId, PT_CATEGORY_CHILD_LIST); }
    // Gives 0 for a party that is not listed, which the callers use as their membership test.
    uint32_t Item(uint32_t id) const { return CtlFrameListGetItemFrameId(List(), id); }

    void Title()
    {
        const std::u16string title = TextEncodeId(PtUtilGetCategoryTextId(m_category));
        // With 12 parties of which 4 are filtered, the title shows 8 and 12; with none filtered it
        // shows 12 alone. The text is kept in a member because PT_CATEGORY_MSG_GET_TITLE hands out
        // a pointer to it.
        m_title = m_countUnfiltered < m_countTotal
                      ? TextEncode(PTSENTRY_TEXT_TITLE_SHOWN, TEXT_PARAM_CODED_1, title.c_str(),
                                   TEXT_PARAM_NUMBER_1, m_countUnfiltered, TEXT_PARAM_NUMBER_2,
                                   m_countTotal, TEXT_PARAM_END)
                      : TextEncode(PTSENTRY_TEXT_TITLE, TEXT_PARAM_CODED_1, title.c_str(),
                                   TEXT_PARAM_NUMBER_1, m_countTotal, TEXT_PARAM_END);
        FrameSendMessage(FrameGetChild(m_frameId, PT_CATEGORY_CHILD_HEADER),
                         UI_CTL_GROUP_HEADER_MSG_SET_NAME, const_cast<char16_t*>(m_title.c_str()),
                         nullptr);
    }

    void Add(const void* rec, bool title)
    {
        if (!rec)
            return;
        uint32_t id = *static_cast<const uint32_t*>(rec);
        // A second item for the same id would raise the counts twice while Remove lowers them
        // once.
        if (!id || Item(id)) {
            LOG_AT(1, "Party search: party %u added twice or without an id; dropped", id);
            return;
        }
        // The search id is both the item's code in the list and the row's creation parameter, so
        // FrameGetCode on an item gives back its party.
        const uint32_t item = CtlFrameListAddItem(List(), 0, id, PartySearchPartyProc, &id);
        if (!item)
            return;
        // Counted after the item exists, so a failed add leaves the counts as they were.
        ++m_countTotal;
        if (PtSearchIsFiltered(id))
            CtlFrameListShowItem(List(), id, false);
        else
            ++m_countUnfiltered;
        // A quiet add leaves the title behind the counts; a later message that calls Title, such
        // as PT_CATEGORY_MSG_FILTER, brings it up to date. This suits adding many parties in a
        // row.
        if (title)
            Title();
        Changed();
    }

    bool Remove(uint32_t id)
    {
        if (!Item(id))
            return false;
        // Asked before the item is removed, since afterwards its visibility can no longer be told
        // and the shown count could not be corrected.
        const bool shown = CtlFrameListIsItemShown(List(), id);
        // Forgets the selection so that the next Select does not look for a row that is gone.
        if (m_selected == id)
            m_selected = 0;
        CtlFrameListRemoveItem(List(), id);
        Uncount(&m_countTotal, "total");
        if (shown)
            Uncount(&m_countUnfiltered, "shown");
        Title();
        Changed();
        return true;
    }
    void Uncount(unsigned* count, const char* what)
    {
        // The counts are unsigned: going below zero would wrap to a huge number in the title.
        if (!*count) {
            LOG_AT(1, "Party search: %s count of category %u would go below zero; kept at zero",
                   what, m_category);
            return;
        }
        --*count;
    }

    template <typename F>
    void EachItem(F f)
    {
        // The next sibling is taken after f returns, so f must not remove or move the item it is
        // given.
        for (uint32_t item = FrameGetRelative(List(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_NEXT_SIBLING, item))
            f(item);
    }

    // Re-evaluates one entry's filter; true when its visibility changed.
    bool Filter(uint32_t id)
    {
        const bool shown = CtlFrameListIsItemShown(List(), id);
        const bool show = !PtSearchIsFiltered(id);
        // The count is adjusted by one, and just on a real change; repeating the call does not
        // shift it. The title is left to the caller.
        if (shown == show)
            return false;
        CtlFrameListShowItem(List(), id, show);
        if (show)
            ++m_countUnfiltered;
        else
            Uncount(&m_countUnfiltered, "shown");
        return true;
    }

    void FilterAll()
    {
        // Counts again from zero, so the result does not depend on what the count was before.
        m_countUnfiltered = 0;
        EachItem([this](uint32_t item) {
            const uint32_t id = FrameGetCode(item);
            const bool show = !PtSearchIsFiltered(id);
            CtlFrameListShowItem(List(), id, show);
            m_countUnfiltered += show ? 1 : 0;
        });
        Title();
        Changed();
    }

    bool Request(const PtSearchRequestRec& rec)
    {
        const uint32_t item = Item(rec.searchId);
        if (!item) {
            LOG_AT(1, "Party search: request change for party %u not listed in category %u; "
                      "dropped",
                   rec.searchId, m_category);
            return false;
        }
        // The row must have its new flags before the sort below, because PtsentrySort asks the row
        // for them.
        FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_REQUEST, const_cast<PtSearchRequestRec*>(&rec),
                         nullptr);
        CtlFrameListSortItem(List(), rec.searchId);
        // A request can bring a filtered party into view, and its end can hide it again. The
        // filter asks the party client for the flags, not rec.
        if (Filter(rec.searchId))
            Title();
        Changed();
        return true;
    }

    void Select(uint32_t id)
    {
        // The old row is deselected first, unless it is the same one, so no two rows are
        // highlighted at once. An old row that is no longer listed is passed over.
        if (m_selected && m_selected != id)
            if (const uint32_t old = Item(m_selected))
                FrameSendMessage(old, PT_SEARCH_ENTRY_MSG_DESELECT, nullptr, nullptr);
        m_selected = 0;
        // An id of 0, or one not in this section, ends with nothing selected. That is how a
        // section gives up its selection to another.
        if (const uint32_t item = id ? Item(id) : 0) {
            FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_SELECT, nullptr, nullptr);
            m_selected = id;
        }
    }

    uint32_t SelectFirst()
    {
        uint32_t first = 0;
        EachItem([&](uint32_t item) {
            // The walk goes on to the end, but the first shown item is kept. With none shown the
            // answer is 0 and the selection stays as it was.
            if (!first && CtlFrameListIsItemShown(List(), FrameGetCode(item)))
                first = FrameGetCode(item);
        });
        if (first)
            Select(first);
        return first;
    }

    void Broadcast(uint32_t msgId, uintptr_t value)
    {
        EachItem([&](uint32_t item) {
            // The value travels in the message pointer itself; the rows read it as a number and do
            // not follow it.
            FrameSendMessage(item, msgId, reinterpret_cast<void*>(value), nullptr);
        });
    }

    void Changed()
    {
        FrameInvalidate(m_frameId);
        // The parent is invalidated too, because the section's height changes with its rows and
        // with its opening.
        if (const uint32_t parent = FrameGetParent(m_frameId))
            FrameInvalidate(parent);
    }

    void OnChildNotify(void* msg) override
    {
        KeepFromBase();
        const FrameNotifyRec& rec = *static_cast<const FrameNotifyRec*>(msg);
        if (rec.childCode == PT_CATEGORY_CHILD_HEADER) {
            if (rec.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
                // The flag stores "collapsed", the opposite of the header's open state: opening
                // writes 0, closing writes 1.
                if (PrefFlag() != PREF_FLAGS)
                    PrefSetFlag(PrefFlag(), rec.param ? 0 : 1);
                FrameShow(List(), rec.param ? 1 : 0);
                Changed();
            }
            return;
        }
        const FrameNotifyRec* item = CtlFrameListItemNotify(rec);
        if (rec.childCode != PT_CATEGORY_CHILD_LIST || !item)
            return;
        if (item->notifyId == PT_SEARCH_ENTRY_NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATED, 0, 0);
        // The section does not select the row itself; it reports the search id upward and waits
        // for PT_CATEGORY_MSG_SELECT, so the owner can clear the other sections.
        if (item->notifyId == PT_SEARCH_ENTRY_NOTIFY_PRESS ||
            item->notifyId == PT_SEARCH_ENTRY_NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTED, item->childCode, 0);
    }

    void OnDestroy() override { KeepFromBase(); }
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Place(size.x, size.y, nullptr);
    }
    void OnMeasure(void* msg) override
    {
        auto* rec = static_cast<FrameMeasureRec*>(msg);
        // Measuring and sizing share Place so that both use the same header height; the height
        // passed here is not used.
        Place(rec->maxWidth, 0, rec);
        KeepFromBase(1);
    }

    // The header along the top (at least a line high: the header does not
    // measure itself), the list below it filling the rest.
    void Place(float width, float height, FrameMeasureRec* measure)
    {
        const uint32_t header = FrameGetChild(m_frameId, PT_CATEGORY_CHILD_HEADER);
        const uint32_t list = List();
        const float headerH = std::max(FrameMeasure(header, FramePoint{width, 100000}).y,
                                       FrameGetFontHeight(header) + 6);
        if (measure) {
            // A collapsed section is as high as its header alone.
            const float listH =
                FrameIsShown(list) ? FrameMeasure(list, FramePoint{width, 100000}).y : 0;
            FrameAnswerMeasure(measure, FramePoint{width, headerH + listH});
            return;
        }
        // Heights count from the bottom: in a section 200 high with a header of 20, the header
        // sits at 180 and the list fills 0 to 180.
        FrameSetRect(header, FramePoint{0, std::max(height - headerH, 0.0f)},
                     FramePoint{width, headerH});
        if (FrameIsShown(list))
            FrameSetRect(list, FramePoint{0, 0}, FramePoint{width, std::max(height - headerH, 0.0f)});
    }

    uint32_t m_category = 0;
    uint32_t m_marked = 0;
    // The selected party's search id, 0 for none.
    uint32_t m_selected = 0;
    // Listed parties, hidden ones included.
    unsigned m_countTotal = 0;
    // The parties that pass the filter; a collapsed list does not change this number.
    unsigned m_countUnfiltered = 0;
    std::u16string m_title;
};

// The request class of an entry: both flags 0, outgoing only 1, incoming
// only 2, neither 3.
unsigned PtsentryClass(uint32_t flags)
{
    const bool in = flags & PT_SEARCH_REQUEST_IN, out = flags & PT_SEARCH_REQUEST_OUT;
    return in && out ? 0 : out ? 1 : in ? 2 : 3;
}

int PtsentrySort(uint32_t itemA, uint32_t itemB)
{
    // Zeroed so that a row which does not answer counts as one without requests.
    uint32_t a[2] = {}, b[2] = {};
    FrameSendMessage(itemA, PT_SEARCH_ENTRY_MSG_GET_STATE, nullptr, a);
    FrameSendMessage(itemB, PT_SEARCH_ENTRY_MSG_GET_STATE, nullptr, b);
    const unsigned ca = PtsentryClass(a[0]), cb = PtsentryClass(b[0]);
    // The request class decides first: an entry with an incoming request (2) against one with none
    // (3) is settled without looking at the listings. The answer is 1 when A's class is greater
    // and 0 otherwise.
    if (ca != cb)
        return ca > cb;
    const PartySearchListing* la = PartyCliGetListing(FrameGetCode(itemA));
    const PartySearchListing* lb = PartyCliGetListing(FrameGetCode(itemB));
    // Within one class the greater valueI gives 1. Equal values, or a party without a record, give
    // 0.
    return la && lb && la->valueI > lb->valueI;
}

// The opening of an entry's procedure: the base is the plain frame and the
// frame's own messages go to the binding; the entry's own messages come back
// with the bound object. Null, with the answer in *result, when the message
// ended here.
template <class T>
T* PtsentryEntryMessage(const FrameMsgHdr* hdr, void* msg, void* out, int32_t* result)
{
    if (hdr->msgId == FRAME_MSG_GET_BASE) {
        *result = FrameAnswerBase(msg, FrameDefProc);
        return nullptr;
    }
    if (hdr->msgId < FRAME_MSG_EX) {
        *result = UiCtlBoundProc<T>(hdr, msg, out);
        return nullptr;
    }
    return UiCtlInstanceOf<T>(hdr);
}

} // namespace

int32_t PartySearchPartyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    int32_t answer;
    CPtSearchParty* entry = PtsentryEntryMessage<CPtSearchParty>(hdr, msg, out, &answer);
    if (!entry)
        return answer;
    switch (hdr->msgId) {
        case PT_SEARCH_ENTRY_MSG_DESELECT:
        case PT_SEARCH_ENTRY_MSG_SELECT:
            entry->m_selection = hdr->msgId == PT_SEARCH_ENTRY_MSG_SELECT ? 1 : 0;
            entry->Look();
            return 0;
        case PT_SEARCH_ENTRY_MSG_SIZE:
            // The value sent with the message is not used; the size text reads the own party size
            // itself.
            entry->Partial(1);
            return 0;
        case PT_SEARCH_ENTRY_MSG_REFRESH:
            entry->Refresh(true);
            return 0;
        case PT_SEARCH_ENTRY_MSG_REQUEST:
            if (msg)
                entry->SetRequest(*static_cast<const PtSearchRequestRec*>(msg));
            return 0;
        case PT_SEARCH_ENTRY_MSG_PARTIAL:
            // The bits are packed into the message pointer; see Partial for their meaning.
            entry->Partial(uint32_t(uintptr_t(msg)));
            return 0;
        case PT_SEARCH_ENTRY_MSG_GET_STATE:
            if (out) {
                static_cast<uint32_t*>(out)[0] = entry->m_request;
                static_cast<uint32_t*>(out)[1] = entry->m_selection;
            }
            return 0;
        case DLG_OPT_MSG_CHAT_FILTER:
            entry->Partial(2);
            return 0;
        default:
            return UiCtlBoundProc<CPtSearchParty>(hdr, msg, out);
    }
}

namespace {

int32_t PtsentryMemberProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    int32_t answer;
    CPtSearchMember* entry = PtsentryEntryMessage<CPtSearchMember>(hdr, msg, out, &answer);
    if (!entry)
        return answer;
    switch (hdr->msgId) {
        case PT_SEARCH_ENTRY_MSG_DESELECT:
        case PT_SEARCH_ENTRY_MSG_SELECT:
            entry->SetFlag(PT_MEMBER_ENTRY_FLAG_SELECTED,
                           hdr->msgId == PT_SEARCH_ENTRY_MSG_SELECT);
            return 0;
        case PT_SEARCH_ENTRY_MSG_SET_UNAVAILABLE:
            // The pointer serves as a yes or no: any value but null marks the member as in the
            // party.
            entry->SetFlag(PT_MEMBER_ENTRY_FLAG_IN_PARTY, msg != nullptr);
            return 0;
        case PT_SEARCH_ENTRY_MSG_GET_STATE:
            if (out) {
                // Unlike a party row, this answers the PT_MEMBER_ENTRY_FLAG bits, selection
                // included, in the first word and 0 in the second. A caller must know which kind
                // of row it asks.
                static_cast<uint32_t*>(out)[0] = entry->m_flags;
                static_cast<uint32_t*>(out)[1] = 0;
            }
            return 0;
        default:
            return UiCtlBoundProc<CPtSearchMember>(hdr, msg, out);
    }
}

} // namespace

int32_t PartySearchHeroProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Passes the flag along so that OnCreate finds it set for a hero row; the shared procedure has
    // no other way to tell the two kinds apart.
    return PtUtilCallWithCreateFlag(&s_creatingHero, PtsentryMemberProc, hdr, msg, out);
}

int32_t PartySearchHenchmanProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // Calls the shared procedure without the flag, so OnCreate treats the id as an agent's.
    return PtsentryMemberProc(hdr, msg, out);
}

int32_t PartySearchCategoryProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    int32_t answer;
    CPtSearchCategory* cat = PtsentryEntryMessage<CPtSearchCategory>(hdr, msg, out, &answer);
    if (!cat)
        return answer;
    switch (hdr->msgId) {
        case PT_CATEGORY_MSG_ADD:
        case PT_CATEGORY_MSG_ADD_QUIET:
            cat->Add(msg, hdr->msgId == PT_CATEGORY_MSG_ADD);
            return 0;
        case PT_CATEGORY_MSG_MARK_OWN: {
            // A full mask with value 0 clears the request flags of any row it reaches. The search
            // id can stay 0, as rows do not look at it.
            const PtSearchRequestRec clear{0, 0, 0, 0xffffffff};
            cat->EachItem([&](uint32_t item) {
                FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_REQUEST,
                                 const_cast<PtSearchRequestRec*>(&clear), nullptr);
            });
            cat->m_marked = uint32_t(uintptr_t(msg));
            // Follows the clearing so that the new colours and texts are drawn with the final
            // flags. Which row is the own one is asked of the party client during the refresh.
            cat->Broadcast(PT_SEARCH_ENTRY_MSG_REFRESH, 0);
            return 0;
        }
        case PT_CATEGORY_MSG_OWN_SIZE:
            cat->Broadcast(PT_SEARCH_ENTRY_MSG_SIZE, uintptr_t(msg));
            return 0;
        case PT_CATEGORY_MSG_SORT:
            // The sort order is set with the first sort message, not at creation, and is then in
            // place for the single-item sort in Request.
            CtlFrameListSetSortHandler(cat->List(), PtsentrySort);
            CtlFrameListSort(cat->List());
            return 0;
        case PT_CATEGORY_MSG_COUNT:
            // The number of parties passing the filter; the full number has its own message below.
            FrameAnswerValue<uint32_t>(out, cat->m_countUnfiltered);
            return 0;
        case PT_CATEGORY_MSG_GET_TOTAL:
            FrameAnswerValue<uint32_t>(out, cat->m_countTotal);
            return 0;
        case PT_CATEGORY_MSG_GET_TITLE:
            // Points into m_title, so it holds until the title is next rebuilt or the section
            // goes; a caller that needs it longer must copy it.
            FrameAnswerValue<const char16_t*>(out, cat->m_title.c_str());
            return 0;
        case PT_CATEGORY_MSG_REMOVE: {
            const bool removed = cat->Remove(uint32_t(uintptr_t(msg)));
            FrameAnswerValue<uint32_t>(out, removed ? 1 : 0);
            return 0;
        }
        case PT_CATEGORY_MSG_SELECT_FIRST: {
            const uint32_t id = cat->SelectFirst();
            FrameAnswerValue<uint32_t>(out, id);
            return 0;
        }
        case PT_CATEGORY_MSG_REQUEST: {
            const bool listed = msg && cat->Request(*static_cast<const PtSearchRequestRec*>(msg));
            FrameAnswerValue<uint32_t>(out, listed ? 1 : 0);
            return 0;
        }
        case PT_CATEGORY_MSG_SELECT:
            cat->Select(uint32_t(uintptr_t(msg)));
            return 0;
        case PT_CATEGORY_MSG_REFRESH_ALL:
            // A value of 0 refreshes the rows completely, as Partial defines it.
            cat->Broadcast(PT_SEARCH_ENTRY_MSG_PARTIAL, uintptr_t(msg));
            return 0;
        case PT_CATEGORY_MSG_FILTER:
            cat->FilterAll();
            return 0;
        case PT_CATEGORY_MSG_UPDATE: {
            const auto* rec = static_cast<const PtSearchUpdateRec*>(msg);
            const uint32_t item = rec ? cat->Item(rec->searchId) : 0;
            // An unlisted party is answered with 0 and not logged, unlike in Request. The row is
            // neither sorted nor filtered again here.
            if (item)
                FrameSendMessage(item, PT_SEARCH_ENTRY_MSG_PARTIAL,
                                 reinterpret_cast<void*>(uintptr_t(rec->bits)), nullptr);
            FrameAnswerValue<uint32_t>(out, item ? 1 : 0);
            return 0;
        }
        default:
            return UiCtlBoundProc<CPtSearchCategory>(hdr, msg, out);
    }
}
