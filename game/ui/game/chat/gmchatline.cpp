// The chat box's lines: the channel of each tab with its designator, the
// colours of the channels, the composed line, the slash words the box runs
// itself and the call key.
#include "game/ui/game/chat/gmchat.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/event/evtinput.h"
#include "game/agentview/agentview.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/uiurl.h"

#include <cstring>

namespace {

// Lookups index the table straight by tab code, so a row's place must equal the code in its first
// field; a row added out of order would give a tab another tab's channel and designator.
struct GmchatTab
{
    uint32_t tab;
    int32_t commType;
    char16_t designator;
};

// By tab code.
const GmchatTab GMCHAT_TABS[CHAT_TABS] = {
    {GM_CHAT_TAB_ALL, 3, u'!'},   {GM_CHAT_TAB_ALLIANCE, 0, u'%'}, {GM_CHAT_TAB_GUILD, 9, u'@'},
    {GM_CHAT_TAB_TEAM, 11, u'#'}, {GM_CHAT_TAB_TRADE, 12, u'$'},   {GM_CHAT_TAB_WHISPER, 14, u'"'},
};

// The characters a typed line may begin with to pick its own channel.
const char16_t GMCHAT_DESIGNATORS[] = u"!\"#$%/@";

// Frame key codes of the tab keys.
const uint32_t GMCHAT_KEY_QUOTE = 3;
const uint32_t GMCHAT_KEY_1 = 49;

// Each word is accepted whatever language the game runs in, because GmChatRunSlashWord walks the
// whole list without asking for the language.
const char16_t* const GMCHAT_HELP_WORDS[] = {
    u"help",         u"\uB3C4\uC6C0", u"\uB3C4\uC6C0\uC904", u"aide",  u"hilfe", u"aiuto", u"ayuda",
    u"\u5E6B\u52A9", u"\u5E2E\u52A9", u"\u30D8\u30EB\u30D7", u"pomoc",
};

bool GmchatIsBlank(char16_t ch)
{
    return ch == 32 || (ch >= 9 && ch <= 13);
}

// A slash line's word (after the "/", up to a blank, at most a line's
// length) and its argument (after the blanks that follow the word).
bool GmchatSplitWord(const char16_t* typed, std::u16string* word, const char16_t** argument)
{
    // A refused line leaves both outputs untouched, so callers must test the result before they
    // use the argument.
    if (!typed || typed[0] != u'/')
        return false;
    const char16_t* p = typed + 1;
    // The word is appended to, so it must come in empty. "/wiki  sword" gives the word "wiki" and
    // an argument that starts at "sword".
    while (*p && !GmchatIsBlank(*p) && word->size() < GM_CHAT_LINE_CHARS)
        word->push_back(*p++);
    // Skips what is left of a word longer than the cap, so that its tail is not taken for the
    // argument.
    while (*p && !GmchatIsBlank(*p))
        ++p;
    // The terminator is not a blank, so a line without an argument leaves the pointer on it and
    // callers can test argument[0]. The pointer runs into the typed text and lives no longer than
    // that does.
    while (GmchatIsBlank(*p))
        ++p;
    *argument = p;
    return true;
}

// Bytes of a character in the search address: letters, digits, "_" and
// the space stay one byte, every other UTF-8 byte becomes "%XX".
unsigned GmchatEncodedBytes(char32_t ch)
{
    if (ch < 0x80) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                           (ch >= '0' && ch <= '9') || ch == '_' || ch == ' ';
        return plain ? 1 : 3;
    }
    // Two UTF-8 bytes at three characters each: U+00E9 becomes "%C3%A9", which is 6.
    if (ch < 0x800)
        return 6;
    if (ch < 0x10000)
        return 9;
    return 12;
}

// Opens the wiki's search for the argument, cut at a whole character so
// that the address never ends inside an escape or a UTF-8 sequence.
void GmchatOpenWikiSearch(const char16_t* argument)
{
    char prefix[GM_CHAT_URL_CHARS];
    UrlGet(URL_ID_WIKI, "?search=", GM_CHAT_URL_CHARS, prefix);
    const unsigned used = unsigned(std::strlen(prefix));
    // The address ends with its terminator; the search's own page buffer
    // holds "?search=" as well.
    const unsigned pageRoom = GM_CHAT_URL_CHARS - 1 - unsigned(std::strlen("?search="));
    // The test before the subtraction keeps the unsigned result from wrapping to a huge room when
    // the prefix already fills the buffer.
    const unsigned urlRoom = used < GM_CHAT_URL_CHARS - 1 ? GM_CHAT_URL_CHARS - 1 - used : 0;
    // Both limits must hold, so the smaller one counts.
    const unsigned room = pageRoom < urlRoom ? pageRoom : urlRoom;
    std::u16string cut;
    unsigned bytes = 0;
    for (const char16_t* p = argument; *p;) {
        char32_t ch = *p;
        unsigned units = 1;
        // Looking at p[1] is in bounds because *p is not the terminator. A pair counts as one
        // character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, 12 bytes in the address.
        // A lone surrogate stays one unit and counts as 9.
        if (ch >= 0xD800 && ch <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (p[1] - 0xDC00);
            units = 2;
        }
        const unsigned need = GmchatEncodedBytes(ch);
        // Stops at the first character that does not fit instead of trying shorter ones after it,
        // so the search text stays an unbroken beginning of the argument.
        if (bytes + need > room)
            break;
        bytes += need;
        cut.append(p, units);
        p += units;
    }
    // Not even the first character fitted, so the wiki's plain page opens instead of an empty
    // search.
    if (cut.empty()) {
        UiOpenUrlById(GM_CHAT_URL_WIKI);
        return;
    }
    char url[GM_CHAT_URL_CHARS];
    UrlGetSearch(cut.c_str(), GM_CHAT_URL_CHARS, url);
    UiOpenUrl(url);
}

} // namespace

// Walks every key bound to the call action and answers true as soon as one is held; an observer
// gets false whatever is pressed.
bool GmChatIsInputActive()
{
    if (MissionCliIsObserver())
        return false;
    unsigned index = 0;
    uint32_t osKey = 0;
    while (FrameEnumKeyRemap(GM_CHAT_KEY_ACTION_CALL, &index, &osKey)) {
        if (EventIsKeyDown(osKey))
            return true;
    }
    return false;
}

uint32_t GmChatGetTextColor(int32_t commType)
{
    switch (commType) {
        case 0:
        case 1:
        case 9:
        case 11:
        case 14:
            return 0xFFE0E0E0;
        case 2:
            return 0xFFC0D0FF;
        case 3:
        case 6:
            return 0xFFFFFFFF;
        case 4:
            return 0xFFB0B0B0;
        case 5:
        case 8:
            return 0xFF50FFDF;
        case 10:
            return 0xFF80FF80;
        case 12:
            return 0xFFFFC4C0;
        case 13:
            return 0xFFFF9020;
        // Takes channel 7 and any value outside the known channels.
        default:
            return 0xFFCCCCCC;
    }
}

uint32_t GmChatGetNameColor(int32_t commType)
{
    switch (commType) {
        case 0:
            return 0xFFFFC060;
        case 1:
            return 0xFF60A0FF;
        case 2:
        case 6:
        case 10:
        case 13:
            // These channels show name and text in one colour, so a change to their text colour
            // carries over to the name.
            return GmChatGetTextColor(commType);
        case 3:
            return 0xFFFFFF80;
        case 5:
            return 0xFF50FFDF;
        case 9:
            return 0xFF00FF60;
        case 11:
        case 14:
            return 0xFF80C0FF;
        case 12:
            return 0xFFFFC0C4;
        default:
            return 0xFFCCCCCC;
    }
}

float GmChatGetLinePadding(unsigned language)
{
    return language == 1 || language == 6 || language == 7 || language == 8 ? 6.0f : 2.0f;
}

int32_t GmChatTabToCommType(uint32_t tab)
{
    // An unknown tab gives COMM_TYPES, one past the last channel, which callers can tell from a
    // real one; GmChatTabDesignator asserts on such a tab instead.
    return tab < CHAT_TABS ? GMCHAT_TABS[tab].commType : COMM_TYPES;
}

char16_t GmChatTabDesignator(uint32_t tab)
{
    ASSERT_MSG(tab < CHAT_TABS, "COMM_TYPES != commType");
    return GMCHAT_TABS[tab].designator;
}

// The number keys follow their own order, not that of the tab codes, hence a switch and no
// arithmetic: key 50 is the guild tab, key 53 the alliance tab.
uint32_t GmChatKeyToTab(uint32_t osKey)
{
    switch (osKey) {
        case GMCHAT_KEY_QUOTE:
            return GM_CHAT_TAB_WHISPER;
        case GMCHAT_KEY_1:
            return GM_CHAT_TAB_ALL;
        case GMCHAT_KEY_1 + 1:
            return GM_CHAT_TAB_GUILD;
        case GMCHAT_KEY_1 + 2:
            return GM_CHAT_TAB_TEAM;
        case GMCHAT_KEY_1 + 3:
            return GM_CHAT_TAB_TRADE;
        case GMCHAT_KEY_1 + 4:
            return GM_CHAT_TAB_ALLIANCE;
        default:
            return GM_CHAT_TAB_NONE;
    }
}

uint32_t GmChatGetTypedColor(uint32_t tab, const char16_t* typed, uint32_t checkFlags)
{
    // Indexed by tab code. Alliance, guild, team and trade repeat the name colours of their
    // channels, while all and whisper repeat the text colours, so a change there has to be made
    // here too.
    static const uint32_t s_colors[CHAT_TABS] = {0xFFFFFFFF, 0xFFFFC060, 0xFF00FF60,
                                                 0xFF80C0FF, 0xFFFFC0C4, 0xFFE0E0E0};
    // White also covers a slash line and any set check flag, whatever the tab.
    if (checkFlags || (typed && typed[0] == u'/') || tab >= CHAT_TABS)
        return 0xFFFFFFFF;
    return s_colors[tab];
}

std::u16string GmChatComposeText(uint32_t tab, const char16_t* typed, const char16_t* name)
{
    ASSERT_MSG(tab < CHAT_TABS, "tab < CHAT_TABS");
    if (!typed)
        typed = u"";
    std::u16string line;
    line.reserve(GM_CHAT_LINE_CHARS);
    // The count of 7 covers the designators without the array's terminator and must change with
    // the list. Such a line goes out as typed, whatever the tab.
    if (typed[0] && std::char_traits<char16_t>::find(GMCHAT_DESIGNATORS, 7, typed[0])) {
        line = typed;
        return line;
    }
    line.push_back(GmChatTabDesignator(tab));
    // A whisper carries its receiver up to the comma: "hi" to Ann becomes "\"Ann,hi", where the
    // same text on the team tab becomes "#hi".
    if (tab == GM_CHAT_TAB_WHISPER) {
        line += name ? name : u"";
        line.push_back(u',');
    }
    line += typed;
    return line;
}

GmChatWordResult GmChatRunGmCommand(const char16_t* typed)
{
    std::u16string word;
    const char16_t* argument = nullptr;
    // For anyone but a game master the line is handed back unread, so these words behave there
    // like any other typed text.
    if (!MissionCliIsGameMaster() || !GmchatSplitWord(typed, &word, &argument))
        return GM_CHAT_WORD_SEND;
    // The dot belongs to the word, so the typed form is "/.examine", and the comparison heeds
    // case. An argument or a missing manual target hands the line back.
    if (word == u".examine") {
        if (argument[0] || !AvGetManualTarget())
            return GM_CHAT_WORD_SEND;
        FrameBroadcastMessage(GM_CHAT_UI_MSG_EXAMINE, nullptr, nullptr);
        return GM_CHAT_WORD_DONE;
    }
    if (word == u".toggleexamine") {
        FrameBroadcastMessage(GM_CHAT_UI_MSG_TOGGLE_EXAMINE, nullptr, nullptr);
        return GM_CHAT_WORD_DONE;
    }
    if (word == u".chatDump") {
        ChatLogDump();
        return GM_CHAT_WORD_DONE;
    }
    return GM_CHAT_WORD_SEND;
}

GmChatWordResult GmChatRunSlashWord(const char16_t* typed, uint32_t tab,
                                    const char16_t* whisperName)
{
    std::u16string word;
    const char16_t* argument = nullptr;
    if (!GmchatSplitWord(typed, &word, &argument))
        return GM_CHAT_WORD_SEND;
    if (word == u"wiki") {
        if (argument[0])
            GmchatOpenWikiSearch(argument);
        else
            UiOpenUrlById(GM_CHAT_URL_WIKI);
        return GM_CHAT_WORD_DONE;
    }
    if (word == u"report") {
        // Runs for the bare word on a whisper tab with a name filled in; in other cases the line
        // is handed back.
        if (tab != GM_CHAT_TAB_WHISPER || argument[0] || !whisperName || !whisperName[0])
            return GM_CHAT_WORD_SEND;
        // The record borrows the caller's name pointer and lives on the stack, so a receiver must
        // copy what it wants to keep past the broadcast.
        GmChatReportRec rec = {0, whisperName};
        FrameBroadcastMessage(GM_CHAT_UI_MSG_REPORT, &rec, nullptr);
        return GM_CHAT_WORD_DONE;
    }
    for (const char16_t* help : GMCHAT_HELP_WORDS) {
        // The argument is not looked at, so "/help trade" asks for help just as "/help" does.
        if (word == help) {
            FrameBroadcastMessage(GM_CHAT_UI_MSG_HELP, nullptr, nullptr);
            return GM_CHAT_WORD_DONE;
        }
    }
    return GM_CHAT_WORD_SEND;
}
