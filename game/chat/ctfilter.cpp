// The chat filter's word lists and their application.
#include "game/chat/ctfilter.h"

#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "game/net/cli/gcauth.h"
#include "net/gamelib/gmchattext.h"

namespace {

// The log-in server's message-of-the-day file as the network client keeps
// it: a stream of archive file 10.
const uint32_t CHAT_FILTER_SERVER_FILE_ID = 10;
const unsigned CHAT_FILTER_SERVER_STREAM = 2;

// One source's two lists, in the layout ChatFilterApply walks. loaded records that a load was
// tried, not that it succeeded: after a failed load both lists hold just their final 0.
struct ChatFilterLists
{
    TArray<char16_t> censor;   // finished: ends with its final 0
    TArray<char16_t> suppress; // finished
    bool loaded = false;
};

ChatFilterLists s_filterLocal;
ChatFilterLists s_filterServer;
// Needed beside s_filterCheckMs, whose starting 0 would pass for a recent check while TimeGetMs is
// still below 1000.
bool s_filterChecked;
uint32_t s_filterCheckMs;
uint64_t s_filterStamp;

// What may stand next to a word in mode "w". The 0 is listed so that a word at the very end of the
// text matches. A character not listed, such as "!", counts as part of the word.
bool ChatfilterIsBoundary(char16_t c)
{
    switch (c) {
        case 0:
        case u' ':
        case u'.':
        case u',':
        case u':':
        case u';':
        case u'<':
        case u'>':
        case u'"':
        case u'-':
            return true;
        default:
            return false;
    }
}

// Replaces both lists by the file's words, finished; an unreadable file
// gives empty lists.
void ChatfilterLoadLists(ChatFilterLists* lists, const char16_t* path, bool serverFile)
{
    lists->censor.Clear();
    lists->suppress.Clear();
    // The load only appends, so the lists are cleared before it and get their final 0 after it.
    ChatFilterLoadFile(path, &lists->censor, &lists->suppress, serverFile);
    *lists->censor.New() = 0;
    *lists->suppress.New() = 0;
    lists->loaded = true;
}

int ChatfilterApplyLists(char16_t* text, const ChatFilterLists& lists)
{
    // Suppress entries must see the text before censoring changes it: with "bad" censored first,
    // "bad dog" turns into "--- dog" and a suppress entry "bad dog" is no longer found.
    const int suppressed = ChatFilterApply(text, lists.suppress.Ptr(), false);
    if (!suppressed)
        ChatFilterApply(text, lists.censor.Ptr(), true);
    return suppressed;
}

// The local file's stage: reloads the lists when the file's stamp moved on
// (read at most once a second) and applies them. -1 when no lists were
// ever loaded.
int ChatfilterLocalStage(char16_t* text)
{
    // Players without a file are common: a missing file is looked for
    // again only a second later, as a present one's stamp is.
    const uint32_t now = TimeGetMs();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x2E8 it is 1000, so the check is due.
    if (!s_filterChecked || now - s_filterCheckMs >= CHAT_FILTER_CHECK_MS) {
        s_filterChecked = true;
        s_filterCheckMs = now;
        char16_t folder[MAX_PATH];
        char16_t path[MAX_PATH];
        InGetUserDataPath(folder, MAX_PATH);
        PathAddFilename(path, folder, CHAT_FILTER_FILE_NAME, MAX_PATH);
        unsigned error = 0;
        if (HFile file = folder[0] ? FileOpen(path, FILE_OPEN_READ, &error) : nullptr) {
            const uint64_t stamp = FileGetInfo(file);
            HandleClose(file);
            // The stamp is kept whether or not the load succeeds, so a rejected file is not read
            // again until its stamp grows. If the file disappears, the lists loaded last stay in
            // use.
            if (!s_filterLocal.loaded || stamp > s_filterStamp) {
                s_filterStamp = stamp;
                ChatfilterLoadLists(&s_filterLocal, path, false);
            }
        }
    }
    if (!s_filterLocal.loaded)
        return -1;
    return ChatfilterApplyLists(text, s_filterLocal);
}

} // namespace

bool ChatFilterLoadText(const char16_t* text, TArray<char16_t>* censorList,
                        TArray<char16_t>* suppressList)
{
    HProfile profile = ProfileCreate();
    ProfileLoadText(profile, text);
    // Words gather in local lists, so a file given up at the word limit leaves the caller's lists
    // unchanged.
    TArray<char16_t> censor;
    TArray<char16_t> suppress;
    unsigned words = 0;
    bool ok = true;
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, CHAT_FILTER_SECTION);
    while (const char16_t* key = ProfileKeyEnumNext(keys)) {
        const unsigned chars = StrLen(key);
        // An empty word would match every line.
        if (!chars)
            continue;
        if (chars > CHAT_FILTER_MAX_WORD_CHARS) {
            LOG_AT(1, "Chat filter word of %u characters skipped", chars);
            continue;
        }
        // Words with an unknown action count toward the limit too, because the action is read
        // later; empty and overlong ones do not.
        if (++words > CHAT_FILTER_MAX_WORDS) {
            LOG_AT(1, "Chat filter file with more than %u words ignored", CHAT_FILTER_MAX_WORDS);
            ok = false;
            break;
        }
        const char16_t* action = ProfileGetString(profile, CHAT_FILTER_SECTION, key, u"", 0);
        TArray<char16_t>* list;
        if (!action[0] || !StrCmpI(action, u"Censor"))
            list = &censor;
        else if (!StrCmpI(action, u"Suppress"))
            list = &suppress;
        else
            continue;
        const char16_t* mode = ProfileGetString(profile, CHAT_FILTER_SECTION, key, u"", 1);
        *list->New() = StrCmpI(mode, u"Word") ? CHAT_FILTER_MODE_ANY : CHAT_FILTER_MODE_WORD;
        // The extra character is the word's terminator: "Foo" in mode Word is stored as w, F, o,
        // o, 0.
        list->Append(key, chars + 1);
    }
    HandleClose(keys);
    HandleClose(profile);
    if (!ok)
        return false;
    censorList->Append(censor.Ptr(), censor.Count());
    suppressList->Append(suppress.Ptr(), suppress.Count());
    return true;
}

bool ChatFilterLoadFile(const char16_t* path, TArray<char16_t>* censorList,
                        TArray<char16_t>* suppressList, bool serverFile)
{
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    bool ok = false;
    if (file) {
        const uint32_t size = FileGetSize(file);
        if (size > CHAT_FILTER_FILE_MAX_BYTES) {
            LOG_AT(1, "Chat filter file of %u bytes ignored", size);
        } else {
            uint32_t bytes = 0;
            const void* data = FileReadAllEx(file, &bytes);
            if (data && bytes >= 2)
                ok = ChatFilterLoadText(static_cast<const char16_t*>(data), censorList,
                                        suppressList);
            FileRelease(file, data);
        }
        HandleClose(file);
    }
    if (!ok && serverFile)
        LogMsg(1, "Failed to load message of the day file.");
    return ok;
}

int ChatFilterApply(char16_t* text, const char16_t* list, bool censor)
{
    ASSERT(list);
    // The walk ends where a mode character would be 0. In {a, b, a, d, 0, 0} the first entry has 3
    // characters, so the next one starts at the last 0 and the loop stops.
    for (const char16_t* entry = list; *entry;) {
        const char16_t mode = entry[0];
        const char16_t* word = entry + 1;
        const unsigned chars = StrLen(word);
        entry = word + chars + 1;
        if (!chars)
            continue;
        char16_t* found = StrStrI(text, word);
        if (!found)
            continue;
        // The test for found > text prevents a read before the start of the text; found[chars] is
        // at the furthest the terminating 0, which is a boundary.
        if (mode == CHAT_FILTER_MODE_WORD &&
            ((found > text && !ChatfilterIsBoundary(found[-1])) ||
             !ChatfilterIsBoundary(found[chars])))
            continue;
        if (!censor) {
            text[0] = 0;
            return 1;
        }
        for (unsigned i = 0; i < chars; ++i)
            found[i] = u'-';
    }
    return 0;
}

int ChatFilterText(char16_t* text, unsigned level)
{
    ASSERT(text);
    ChatFilterApplyBuiltin(text, level);
    int result = ChatfilterLocalStage(text);
    if (result < 0)
        result = 0;
    if (!level)
        return result;
    // Unlike the local file, the server's lists are loaded once and kept until ChatFilterReset.
    // While the state is not 0 nothing is marked as loaded, so the next call asks again.
    if (!s_filterServer.loaded) {
        if (GcApiGetServerDataState() != 0)
            return result;
        char16_t name[FILE_ID_STREAM_NAME_CHARS];
        FileIdStreamToName(CHAT_FILTER_SERVER_FILE_ID, CHAT_FILTER_SERVER_STREAM, name);
        ChatfilterLoadLists(&s_filterServer, name, true);
    }
    // This replaces the local stage's result: a line the local file emptied usually gives 0 here,
    // as no word is found in empty text.
    return ChatfilterApplyLists(text, s_filterServer);
}

void ChatFilterReset()
{
    s_filterLocal = ChatFilterLists();
    s_filterServer = ChatFilterLists();
    // Makes the next call look for the local file at once instead of waiting out the second.
    s_filterChecked = false;
    s_filterCheckMs = 0;
    s_filterStamp = 0;
}
