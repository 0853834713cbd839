// The message-of-the-day panel and its announcements.
#include "game/ui/uimotd.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/const/programmer/constchar.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauth.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uiactevent.h"
#include "game/ui/uiurl.h"
#include "game/ui/uicolor.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Builds a list of announcements from three sources: sections of a server-sent profile text, fixed
// calendar windows and two weekly picks. CUiMotd::Build gathers territory, language, server data
// and time, has ActMotdCollect fill m_items, then adds one CUiMotdItem frame per entry, which
// folds and unfolds its body. File sections are filtered by bit masks: ActMotdClientMask makes the
// client's bits and ActMotdParseFlags those a section asks for. A language change or a territory
// or message event rebuilds the list from nothing, so what the player folded or unfolded is not
// kept.
struct UimotdToken
{
    const char16_t* name;
    uint32_t bit;
};

// Languages take bits 0 to 10 and territories start at bit 16. ActMotdClientMask computes the same
// bits by shifting, so a value changed here alone would match sections to the wrong clients.
const UimotdToken UIMOTD_TOKENS[] = {
    {u"LangEnglish", 0x1},  {u"LangKorean", 0x2},    {u"LangFrench", 0x4},
    {u"LangGerman", 0x8},   {u"LangItalian", 0x10},  {u"LangSpanish", 0x20},
    {u"LangCHT", 0x40},     {u"LangCHS", 0x80},      {u"LangJPN", 0x100},
    {u"LangPolish", 0x200}, {u"LangRussian", 0x400}, {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000}, {u"LocEurope", 0x40000}, {u"LocCHT", 0x80000},
    {u"LocJPN", 0x100000},  {u"LocCHS", 0x200000},   {u"LocCHN", 0x400000},
};
const unsigned UIMOTD_TOKEN_CHARS = 256;

// Calendar rows: start and end (month, day, hour; the end may be in the next
// year), header and body strings.
struct UimotdCalendarRow
{
    unsigned startMonth, startDay, startHour;
    unsigned endYears, endMonth, endDay, endHour;
    uint32_t header, body;
};

// Windows are worked out for the year of the current time. The row from 12 December therefore
// covers only that December; in January its window has moved on to the next winter, and the row
// from 1 January, with the same strings, covers the remaining days.
const UimotdCalendarRow UIMOTD_CALENDAR[ACT_MOTD_CALENDAR_ROWS] = {
    {1, 24, 20, 0, 2, 7, 20, 99835, 99836},   {6, 20, 19, 0, 7, 4, 19, 99845, 99846},
    {10, 11, 19, 0, 11, 2, 20, 99855, 99856}, {12, 12, 20, 1, 1, 2, 20, 99859, 99860},
    {1, 1, 0, 0, 1, 2, 20, 99859, 99860},     {3, 7, 19, 0, 3, 21, 19, 99837, 99838},
    {4, 1, 7, 0, 4, 2, 7, 99839, 99840},      {4, 3, 19, 0, 4, 17, 19, 99841, 99842},
    {4, 15, 19, 0, 5, 6, 19, 99843, 99844},   {7, 17, 19, 0, 7, 31, 19, 99847, 99848},
    {8, 18, 19, 0, 9, 1, 19, 99849, 99850},   {9, 6, 19, 0, 9, 20, 19, 99851, 99852},
    {10, 1, 7, 0, 11, 1, 8, 99853, 99854},    {11, 14, 20, 0, 11, 28, 20, 99857, 99858},
};

struct UimotdWeeklyRow
{
    uint32_t pick, header, body;
};

// Rows are found by equal pick, so their order is free and a pick without a row adds no item.
const UimotdWeeklyRow UIMOTD_WEEKLY_A[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
const UimotdWeeklyRow UIMOTD_WEEKLY_B[] = {
    {28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};

const uint32_t UIMOTD_TEXT_ANNOUNCE = 33250;
const uint32_t UIMOTD_TEXT_STYLE_ANNOUNCE = 8;
const float UIMOTD_FADE_SECONDS = 0.25f;
const uint32_t UIMOTD_TITLE_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t UIMOTD_BODY_STYLES = FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_HIDDEN;
const float UIMOTD_ITEM_WIDTH = 310;
const float UIMOTD_INDENT = 20;
const float UIMOTD_GAP = 10;
const float UIMOTD_BUTTON_SIZE = 16;
const float UIMOTD_BUTTON_DROP = 13;
const unsigned UIMOTD_LINK_CHARS = 256;
const char16_t UIMOTD_CHAT_FILTER[] = u"ChatFilter";

// Days from 2001-01-01 to the date (proleptic Gregorian calendar).
int64_t UimotdDays(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts a leap day at the end of the year: January and
    // February belong to the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = unsigned(year - era * 400);
    // Day of the March-based year: 1 March gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // For 2001-01-01 the year is 2000, era 5, yoe 0 and doe 306, so the result is 5 * 146097 + 306
    // - 730791 = 0. For 2001-03-01 doe is 365 and the result 59.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 730791; // 730791: 0000-03-01 to 2001-01-01
}

// Seconds from 2001-01-01 00:00, the scale that the current time is compared on: 2001-01-02 at
// hour 1 gives 86400 + 3600 = 90000.
uint32_t UimotdSeconds(unsigned year, unsigned month, unsigned day, unsigned hour)
{
    const int64_t seconds = UimotdDays(year, month, day) * 86400 + int64_t(hour) * 3600;
    return uint32_t(seconds); // compared as unsigned 32-bit values
}

void UimotdAdd(std::vector<ActMotdItem>* items, const std::u16string& header,
               const std::u16string& body, uint32_t headerId, uint32_t bodyId)
{
    // The last value is true only while the list is still empty, so the first item added, from
    // whichever source, is the one that starts unfolded.
    items->push_back({header, body, headerId, bodyId, items->empty()});
}

// The weekly row of a pick, or null.
const UimotdWeeklyRow* UimotdWeekly(const UimotdWeeklyRow* rows, unsigned count, uint32_t pick)
{
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].pick == pick)
            return &rows[i];
    return nullptr;
}

// The file's text: UTF-16 with its byte-order mark, else UTF-8.
std::u16string UimotdFileText(const uint8_t* data, unsigned bytes)
{
    if (bytes >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        // The two mark bytes are left out, and an odd last byte is dropped by the division. The
        // copy goes through memcpy because the bytes need not be aligned for char16_t.
        std::u16string text((bytes - 2) / 2, u'\0');
        std::memcpy(text.data(), data + 2, text.size() * 2);
        return text;
    }
    std::string narrow(reinterpret_cast<const char*>(data), bytes);
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so this size holds the text and
    // its terminator; the resize then cuts it to the converted length.
    std::u16string text(narrow.size() + 1, u'\0');
    text.resize(StrFromUtf8(text.data(), narrow.c_str(), unsigned(text.size())));
    return text;
}

// The coded text of an item's string: the file's text goes through the
// filter of the mark-up control, so the string id is only a carrier.
const char16_t* UimotdCoded(uint32_t id)
{
    return TextEncodeId(id == ACT_MOTD_TEXT_AS_IS ? 0 : id);
}

class CUiMotdItem : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void Toggle(bool byPlayer);
    FramePoint Layout(bool place);

    // A copy, since Build clears the panel's vector while the text filter and the layout still
    // work from the item.
    ActMotdItem m_item;
    // Starts false to agree with the body's hidden style; after that Toggle alone changes it,
    // together with the body's visibility and the button's check mark.
    bool m_expanded = false;
};

void CUiMotdItem::OnCreate(void* msg)
{
    const auto* item = *static_cast<const ActMotdItem* const*>(msg);
    // Filled before the children exist: their string ids come from it, and OnChildNotify answers
    // the filter with its texts.
    if (item)
        m_item = *item;
    const bool cht = TextGetLanguage() == TEXT_LANGUAGE_CHT;
    FrameCreate(m_frameId, 0, ACT_MOTD_ITEM_BUTTON, UiCtlBtnExpandProc, nullptr, u"BtnExpand");
    const uint32_t title =
        FrameCreate(m_frameId, UIMOTD_TITLE_STYLES, ACT_MOTD_ITEM_TITLE, CtlTextMlProc,
                    const_cast<char16_t*>(UimotdCoded(m_item.headerId)), u"Title");
    FrameSetTextStyle(title, cht ? 1 : 7);
    CtlTextMlSetHoverColor(title, cht ? 0xFFFFFFFF : UI_COLOR_TEXT);
    const uint32_t body =
        FrameCreate(m_frameId, UIMOTD_BODY_STYLES | FRAME_STYLE_HIDDEN, ACT_MOTD_ITEM_BODY,
                    CtlTextMlProc, const_cast<char16_t*>(UimotdCoded(m_item.bodyId)), u"Body");
    // The file's texts replace the carrier's once decoded.
    for (auto [frame, asIs] : {std::pair{title, m_item.headerId == ACT_MOTD_TEXT_AS_IS},
                               std::pair{body, m_item.bodyId == ACT_MOTD_TEXT_AS_IS}}) {
        // Header and body are handled apart, as each has its own id. An item with string ids keeps
        // the filter off and shows the decoded string directly.
        CtlTextMlSetFilter(frame, asIs);
        if (asIs)
            CtlTextMlFlush(frame);
    }
    // Comes last because Toggle needs the button and the body. The flag is false so that no sound
    // plays for an item that opens by itself.
    if (m_item.expanded)
        Toggle(false);
}

void CUiMotdItem::Toggle(bool byPlayer)
{
    if (byPlayer) {
        UiPlaySoundFile(UI_SOUND_CHOICE);
    }
    m_expanded = !m_expanded;
    FrameShow(FrameGetChild(m_frameId, ACT_MOTD_ITEM_BODY), m_expanded);
    FrameSendMessage(FrameGetChild(m_frameId, ACT_MOTD_ITEM_BUTTON), CTLBTN_MSG_SET_CHECKED,
                     reinterpret_cast<void*>(uintptr_t(m_expanded)), nullptr);
    // The height depends on m_expanded, so both this frame and its parent must be laid out again,
    // or the neighbouring items would keep their old places.
    FrameUpdateRect(m_frameId);
    if (const uint32_t parent = FrameGetParent(m_frameId))
        FrameUpdateRect(parent);
}

void CUiMotdItem::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    switch (rec.childCode) {
        case ACT_MOTD_ITEM_BUTTON:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                Toggle(true);
            return;
        case ACT_MOTD_ITEM_TITLE:
            // The title answers clicks as the button does, and accepts the notification of either
            // control type.
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED || rec.notifyId == CTLTEXTML_NOTIFY_CLICKED)
                Toggle(true);
            // The length passed counts the terminator, hence the size plus one; the body's filter
            // does the same.
            if (rec.notifyId == CTLTEXTML_NOTIFY_FILTER && rec.data)
                reinterpret_cast<TArray<char16_t>*>(rec.data)->Assign(
                    m_item.header.c_str(), unsigned(m_item.header.size() + 1));
            return;
        case ACT_MOTD_ITEM_BODY:
            if (rec.notifyId == CTLTEXTML_NOTIFY_FILTER && rec.data) {
                reinterpret_cast<TArray<char16_t>*>(rec.data)->Assign(
                    m_item.body.c_str(), unsigned(m_item.body.size() + 1));
            } else if (rec.notifyId == CTLTEXTML_NOTIFY_CLICKED) {
                // A link: its parameter, else its text, through the root's
                // confirmation and address rule.
                char16_t link[UIMOTD_LINK_CHARS] = {};
                const uint32_t body = FrameGetChild(m_frameId, ACT_MOTD_ITEM_BODY);
                CtlTextMlGetAnchorParam(body, int32_t(rec.param), UIMOTD_LINK_CHARS, link);
                // The buffer starts zeroed, so an anchor without a parameter leaves it empty and
                // the anchor's text is taken as the address.
                if (!link[0])
                    CtlTextMlGetAnchorText(body, int32_t(rec.param), UIMOTD_LINK_CHARS, link);
                link[UIMOTD_LINK_CHARS - 1] = 0;
                UiOpenUrlW(link);
            }
            return;
        default:
            return;
    }
}

// Measures the item and, with place set, also positions its children. OnMeasure and OnSize share
// it so that the size reported and the places given cannot drift apart.
FramePoint CUiMotdItem::Layout(bool place)
{
    const uint32_t title = FrameGetChild(m_frameId, ACT_MOTD_ITEM_TITLE);
    const uint32_t body = FrameGetChild(m_frameId, ACT_MOTD_ITEM_BODY);
    // The width is fixed and the height practically unlimited, so long text wraps instead of being
    // cut.
    const FramePoint bounds{UIMOTD_ITEM_WIDTH, 1e6f};
    const FramePoint titleSize = title ? FrameMeasure(title, bounds) : FramePoint{0, 0};
    const FramePoint bodySize = body && m_expanded ? FrameMeasure(body, bounds) : FramePoint{0, 0};
    // An unfolded body takes the low y values and pushes the title on. With a title 20 high and a
    // body 100 high, titleY is 10 + 100 + 10 = 120 and the height 20 + 20 + 100 + 10 = 150;
    // folded, they are 10 and 40.
    const float titleY = m_expanded ? UIMOTD_GAP + bodySize.y + UIMOTD_GAP : UIMOTD_GAP;
    if (place) {
        if (body && m_expanded)
            FrameSetRect(body, FramePoint{UIMOTD_INDENT, UIMOTD_GAP}, bodySize);
        if (title)
            FrameSetRect(title, FramePoint{UIMOTD_INDENT, titleY}, titleSize);
        // The button is placed from the title's far edge, so it stays by the last stretch of a
        // title of several lines: in the example above it starts at 120 + 20 - 13 = 127.
        if (const uint32_t button = FrameGetChild(m_frameId, ACT_MOTD_ITEM_BUTTON))
            FrameSetRect(button, FramePoint{0, titleY + titleSize.y - UIMOTD_BUTTON_DROP},
                         FramePoint{UIMOTD_BUTTON_SIZE, UIMOTD_BUTTON_SIZE});
    }
    float height = titleSize.y + 2 * UIMOTD_GAP;
    if (m_expanded)
        height += bodySize.y + UIMOTD_GAP;
    return FramePoint{titleSize.x + UIMOTD_INDENT, height};
}

void CUiMotdItem::OnSize(void*)
{
    Layout(true);
}

void CUiMotdItem::OnMeasure(void* msg)
{
    FrameAnswerMeasure(msg, Layout(false));
}

class CUiMotd : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnAppEvent(void* msg) override;
    void OnLanguageChange(void* msg) override;
    void OnSize(void* msg) override;

    void Build();

    // Handed to the item frames by address, so it must not grow between filling and creating them.
    std::vector<ActMotdItem> m_items;
};

void CUiMotd::OnCreate(void*)
{
    FrameCreate(m_frameId, 0, ACT_MOTD_CHILD_ANNOUNCE, CtlTextProc,
                const_cast<char16_t*>(TextEncodeId(UIMOTD_TEXT_ANNOUNCE)), u"Announce");
    FrameSetTextStyle(FrameGetChild(m_frameId, ACT_MOTD_CHILD_ANNOUNCE),
                      UIMOTD_TEXT_STYLE_ANNOUNCE);
    const uint32_t list =
        FrameCreate(m_frameId, 0, ACT_MOTD_CHILD_LIST, CtlFrameListProc, nullptr, u"List");
    FrameSubclass(list, UiCtlListProc, 0);
    // Starts invisible; Build fades the panel in only when there is something to show.
    FrameSetOpacity(m_frameId, 0);
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    FrameRegisterMessage(m_frameId, FRAME_MSG_EVENT_MESSAGE);
    // Needs the list child made above. The messages are registered first, so data that arrives
    // later leads to another Build.
    Build();
    FrameSetForm(m_frameId, u"Motd");
}

void CUiMotd::OnAppEvent(void* msg)
{
    const auto* rec = static_cast<const FrameEventMessageRec*>(msg);
    // Territory and message data are separate inputs of Build, so either one arriving calls for a
    // new list.
    if (rec->messageCode == ACT_SERVER_EVENT_TERRITORY || rec->messageCode == ACT_SERVER_EVENT_MOTD)
        Build();
}

void CUiMotd::OnLanguageChange(void*)
{
    Build();
}

void CUiMotd::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    const uint32_t announce = FrameGetChild(m_frameId, ACT_MOTD_CHILD_ANNOUNCE);
    const FramePoint head = FrameMeasure(announce, size);
    // The announcement gets its measured height at the high end of y, and the list fills what is
    // left from 0.
    FrameSetRect(announce, FramePoint{0, size.y - head.y}, FramePoint{size.x, head.y});
    FrameSetRect(FrameGetChild(m_frameId, ACT_MOTD_CHILD_LIST), FramePoint{0, 0},
                 FramePoint{size.x, size.y - head.y});
}

void CUiMotd::Build()
{
    const uint32_t list = FrameGetChild(m_frameId, ACT_MOTD_CHILD_LIST);
    FrameFadeOpacity(m_frameId, 1, 0, UIMOTD_FADE_SECONDS, 0);
    // Frames go before the data they were created from. Both are emptied ahead of the early
    // return, so an unknown territory leaves no old items behind.
    CtlFrameListClear(list);
    m_items.clear();
    uint32_t territory = 0;
    if (GcApiGetClientTerritory(&territory) == -1)
        return; // hidden until the log-in server tells the territory
    uint32_t mask = 0;
    // With a zero mask, only sections whose exact and partial flags are both empty can pass the
    // filter.
    if (!ActMotdClientMask(int32_t(territory), TextGetLanguage(), &mask))
        mask = 0; // no file section that asks for a territory or a language
    const uint8_t* data = nullptr;
    uint32_t crc = 0;
    const unsigned bytes = GcAuthGetServerData(&data, &crc);
    const std::u16string text = bytes ? UimotdFileText(data, bytes) : std::u16string();
    ActMotdCollect(bytes ? text.c_str() : nullptr, mask, TimeGetSeconds(), ConstCharWeeklyPickA(),
                   ConstCharWeeklyPickB(), &m_items);
    // Runs after the vector is complete, because an append could move the elements whose addresses
    // are passed here.
    for (unsigned i = 0; i < m_items.size(); ++i)
        CtlFrameListAddItem(list, 0, i, ActMotdItemProc, &m_items[i]);
    if (!m_items.empty())
        FrameFadeOpacity(m_frameId, 0, 1, UIMOTD_FADE_SECONDS, 0);
}

} // namespace

// Turns names parted by blanks or tabs into a mask: "LangEnglish LocEurope" gives 0x1 | 0x40000 =
// 0x40001. Null or blank text succeeds with 0. An unknown name fails the whole text, and the mask
// may then hold the bits of earlier names, so callers must check the result.
bool ActMotdParseFlags(const char16_t* text, uint32_t* mask)
{
    *mask = 0;
    const char16_t* p = text ? text : u"";
    while (*p) {
        while (*p == u' ' || *p == u'\t')
            ++p;
        const char16_t* start = p;
        while (*p && *p != u' ' && *p != u'\t')
            ++p;
        // Reached with trailing blanks: nothing is left to read, which is not an error.
        if (p == start)
            break;
        char16_t token[UIMOTD_TOKEN_CHARS];
        // The count includes the terminator, and a longer name is cut to fit the buffer.
        StrCopy(token, start, std::min<unsigned>(unsigned(p - start) + 1, UIMOTD_TOKEN_CHARS));
        bool known = false;
        for (const UimotdToken& t : UIMOTD_TOKENS)
            if (!StrCmpI(token, t.name)) {
                *mask |= t.bit;
                known = true;
                break;
            }
        if (!known) {
            // One UTF-16 unit needs at most three bytes in UTF-8.
            char narrow[UIMOTD_TOKEN_CHARS * 3];
            StrToUtf8(narrow, token, sizeof(narrow));
            LogMsg(1, "Unknown flag token '%s' in MotD file", narrow);
            return false;
        }
    }
    return true;
}

bool ActMotdClientMask(int32_t territory, unsigned language, uint32_t* mask)
{
    *mask = 0;
    if (territory == -1)
        territory = 0;
    // Checked before the shifts, which are undefined for counts past the width of the type. On
    // failure the mask stays 0.
    if (territory < 0 || uint32_t(territory) >= ACT_MOTD_TERRITORIES ||
        language >= ACT_MOTD_LANGUAGES) {
        LogMsg(1, "MotD: no mask for territory %d and language %u", territory, language);
        return false;
    }
    *mask = (ACT_MOTD_TERRITORY_BIT << territory) | (1u << language);
    // One territory bit and one language bit: language 2 gives 0x4, the bit of LangFrench.
    return true;
}

unsigned ActMotdYearOf(uint32_t seconds)
{
    // Dividing by the longest year can only guess too low, and the loop then climbs to the right
    // year. For 2005-01-01, day 1461, the guess is 2001 + 3 = 2004 and one step makes it 2005.
    unsigned year = 2001 + seconds / (366u * 86400);
    while (UimotdSeconds(year + 1, 1, 1, 0) <= seconds && year < 2200)
        ++year;
    return year;
}

void ActMotdCalendarWindow(unsigned row, unsigned year, uint32_t* start, uint32_t* end)
{
    // A row past the table falls back to row 0 instead of reading beyond it.
    const UimotdCalendarRow& r = UIMOTD_CALENDAR[row < ACT_MOTD_CALENDAR_ROWS ? row : 0];
    *start = UimotdSeconds(year, r.startMonth, r.startDay, r.startHour);
    *end = UimotdSeconds(year + r.endYears, r.endMonth, r.endDay, r.endHour);
}

void ActMotdCollect(const char16_t* fileText, uint32_t mask, uint32_t now, uint32_t pickA,
                    uint32_t pickB, std::vector<ActMotdItem>* items)
{
    items->clear();
    if (fileText) {
        HProfile profile = ProfileCreate();
        ProfileLoadText(profile, fileText);
        HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
        while (const char16_t* section = ProfileSectionEnumNext(sections)) {
            // This section shares the file but is no announcement.
            if (!StrCmpI(section, UIMOTD_CHAT_FILTER))
                continue;
            uint32_t exact = 0, partial = 0;
            if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact) ||
                !ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0),
                                   &partial))
                continue;
            // All exact bits must be in the mask, but one partial bit is enough; a zero value asks
            // for nothing. For mask 0x10001, exact 0x1 and partial 0x50000 pass, while exact
            // 0x40001 fails.
            if ((exact & mask) != exact || (partial && !(partial & mask)))
                continue;
            UimotdAdd(items, ProfileGetString(profile, section, u"header", u"", 0),
                      ProfileGetString(profile, section, u"text", u"", 0), ACT_MOTD_TEXT_AS_IS,
                      ACT_MOTD_TEXT_AS_IS);
        }
        // The texts were copied into the items, so the profile can go; the enumeration made from
        // it is closed first.
        HandleClose(sections);
        HandleClose(profile);
    }
    const unsigned year = ActMotdYearOf(now);
    for (unsigned row = 0; row < ACT_MOTD_CALENDAR_ROWS; ++row) {
        uint32_t start, end;
        ActMotdCalendarWindow(row, year, &start, &end);
        // Both ends are exclusive, and windows may overlap: on 16 April the rows from 3 April and
        // from 15 April each add an item.
        if (start < now && now < end)
            UimotdAdd(items, u"", u"", UIMOTD_CALENDAR[row].header, UIMOTD_CALENDAR[row].body);
    }
    // The weekly items come last, so one of them starts unfolded only if neither the file nor the
    // calendar gave anything.
    if (const UimotdWeeklyRow* row = UimotdWeekly(
            UIMOTD_WEEKLY_A, sizeof(UIMOTD_WEEKLY_A) / sizeof(*UIMOTD_WEEKLY_A), pickA))
        UimotdAdd(items, u"", u"", row->header, row->body);
    if (const UimotdWeeklyRow* row = UimotdWeekly(
            UIMOTD_WEEKLY_B, sizeof(UIMOTD_WEEKLY_B) / sizeof(*UIMOTD_WEEKLY_B), pickB))
        UimotdAdd(items, u"", u"", row->header, row->body);
}

int32_t ActMotdProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CUiMotd, FrameDefProc>(hdr, msg, out);
}

// Build passes this to the frame list with the address of an ActMotdItem, which
// CUiMotdItem::OnCreate reads from the creation message.
int32_t ActMotdItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return UiCtlBoundProc<CUiMotdItem, FrameDefProc>(hdr, msg, out);
}
