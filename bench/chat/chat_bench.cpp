// The chat filter over whispers-sized lines with about 2,000 words in the
// player's filter file (built-in table, then the file's suppress and censor
// lists; the file's stamp is read at most once a second), one word list of
// 2,000 words applied alone, and the whisper-name candidate rebuild with a
// 500-member guild and 200 friends online. Reported as lines and names per
// second.
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "engine/event/evtint.h"
#include "game/chat/ctchatedit.h"
#include "game/chat/ctchatlog.h"
#include "game/chat/ctfilter.h"
#include "game/chat/ctsocial.h"
#include "game/friend/friendtable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times the chat filter and the whisper-name rebuild on generated data. ChatbenchWord feeds all
// three benchmarks: its words fill the filter file, the in-memory list, and the member and friend
// names. The two filter benchmarks run the texts of ChatbenchLines in turn through a local buffer.
// The one that uses the file calls ChatbenchWriteFilterFile first, which points HOME at a scratch
// folder for the rest of the process. The rebuild sets up an event context, the social sources and
// the friend table before the chat log and edit start.
const unsigned CHATBENCH_WORDS = 2000;
const unsigned CHATBENCH_MEMBERS = 500;
const unsigned CHATBENCH_FRIENDS = 200;

// A word made of letters that ordinary chat does not spell ("qx" first).
std::u16string ChatbenchWord(unsigned i)
{
    std::u16string word = u"qx";
    // Writes i + 1 in base 26, lowest digit first, with a standing for 0: i = 0 gives qxb, i = 25
    // gives qxab and i = 26 gives qxbb, the word that one of the chat lines contains. Starting
    // from i + 1 keeps the highest digit above zero, so no two indexes share a word.
    for (unsigned n = i + 1; n; n /= 26)
        word.push_back(char16_t(u'a' + n % 26));
    return word;
}

const std::vector<std::u16string>& ChatbenchLines()
{
    static const std::vector<std::u16string> lines = {
        u"are you coming to the outpost tonight, we need a healer",
        u"selling a green staff for 5k, whisper me with offers",
        u"lol that boss took forever but qxbb dropped the shield",
        u"brb dinner, keep the party together",
    };
    return lines;
}

// The process's user-data folder, below a scratch HOME, with the filter file.
void ChatbenchWriteFilterFile()
{
    // The benchmark library may call a benchmark function several times to settle its iteration
    // count; the flag keeps it to one folder and one file per process.
    static bool done;
    if (done)
        return;
    done = true;
    // mkdtemp overwrites the X's in place, so the template has to be a writable array.
    char home[] = "/tmp/tl-chatbench-XXXXXX";
    if (!mkdtemp(home))
        std::abort();
    setenv("HOME", home, 1);
    char16_t folder[MAX_PATH];
    InGetUserDataPath(folder, MAX_PATH);
    char posix[OS_POSIX_PATH_BYTES];
    OsPathToPosix(posix, folder, sizeof(posix));
    if (std::system(("mkdir -p '" + std::string(posix) + "'").c_str()))
        std::abort();
    std::u16string text = u"\xFEFF[ChatFilter]\r\n";
    // Every tenth word, from i = 0 on, is a suppress entry and the others are censor entries: 200
    // and 1,800 of the 2,000.
    for (unsigned i = 0; i < CHATBENCH_WORDS; ++i)
        text += ChatbenchWord(i) + (i % 10 ? u"=Censor,Word\r\n" : u"=Suppress\r\n");
    FILE* f = std::fopen((std::string(posix) + "/ChatFilter.ini").c_str(), "wb");
    std::fwrite(text.data(), 2, text.size(), f);
    std::fclose(f);
}

void BM_ChatFilterText(benchmark::State& state)
{
    ChatbenchWriteFilterFile();
    ChatFilterReset();
    char16_t line[256];
    size_t i = 0;
    for (auto _ : state) {
        const std::u16string& source = ChatbenchLines()[i++ % ChatbenchLines().size()];
        // Each pass filters a fresh copy, so nothing done to the buffer reaches a later pass. The
        // copy is part of the measured time.
        StrCopy(line, source.c_str(), 256);
        benchmark::DoNotOptimize(ChatFilterText(line, 1));
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatFilterText);

void BM_ChatFilterApplyOneList(benchmark::State& state)
{
    std::u16string list;
    for (unsigned i = 0; i < CHATBENCH_WORDS; ++i) {
        // An entry is a mode character, the word and a zero. Even indexes take
        // CHAT_FILTER_MODE_ANY, so qxbb (i = 26) is one of those.
        list.push_back(i % 2 ? CHAT_FILTER_MODE_WORD : CHAT_FILTER_MODE_ANY);
        list += ChatbenchWord(i);
        list.push_back(0);
    }
    // ChatFilterApply is given no length, so an empty entry has to mark the end of the list.
    list.push_back(0);
    char16_t line[256];
    size_t i = 0;
    for (auto _ : state) {
        StrCopy(line, ChatbenchLines()[i++ % ChatbenchLines().size()].c_str(), 256);
        benchmark::DoNotOptimize(ChatFilterApply(line, list.c_str(), true));
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChatFilterApplyOneList);

std::vector<std::u16string> s_chatbenchMembers;

void BM_ChatEditRebuildCandidates(benchmark::State& state)
{
    EventContext* context = EventContextInit(
        EVENT_CONTEXT_INTERACTIVE, [](const EventHdr*, const void*) {}, 0, nullptr, nullptr,
        nullptr);
    PropContextSet(context->m_property);
    EventContextStep(context, ExeTimeGetMs());
    s_chatbenchMembers.clear();
    for (unsigned i = 0; i < CHATBENCH_MEMBERS; ++i)
        s_chatbenchMembers.push_back(u"Member " + ChatbenchWord(i));
    ChatSetSocialSources({[]() -> const char16_t* { return u"Me"; },
                          [](unsigned* index, const char16_t** name, bool* online) {
                              // The caller owns the index: 0 yields "Member qxb" and leaves 1, and
                              // 500 ends the walk with name and online untouched. The names handed
                              // out point into s_chatbenchMembers, which therefore must not change
                              // while the sources are set.
                              if (*index >= s_chatbenchMembers.size())
                                  return false;
                              *name = s_chatbenchMembers[*index].c_str();
                              *online = true;
                              ++*index;
                              return true;
                          },
                          nullptr});
    FriendClear();
    for (unsigned i = 0; i < CHATBENCH_FRIENDS; ++i) {
        const std::u16string name = u"Friend " + ChatbenchWord(i);
        FriendTableAdd(FRIEND_CATEGORY_FRIEND, 1, nullptr, name.c_str(), name.c_str());
    }
    ChatLogCreate();
    ChatEditActivate();
    for (auto _ : state)
        ChatEditRebuild(); // unchanged: built and compared, nothing broadcast
    state.counters["names/s"] = benchmark::Counter(
        double(state.iterations()) * (CHATBENCH_MEMBERS + CHATBENCH_FRIENDS),
        benchmark::Counter::kIsRate);
    ChatEditDeactivate();
    ChatLogDestroy();
    FriendClear();
    ChatSetSocialSources({});
    EventContextPostQuit();
    while (EventContextStep(context, ExeTimeGetMs())) {
    }
    PropContextSet(nullptr);
}
BENCHMARK(BM_ChatEditRebuildCandidates);

} // namespace
