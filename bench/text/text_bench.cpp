// Coded text: a burst of 2,000 decodes with the cache update and the buffer
// recycle (aim: under 2 ms), parsing a newly arrived string file of 1,024
// records (aim: under 1 ms), the fix-up rate, and beside it ICU's
// MessageFormat formatting an equivalent template.
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "engine/text/textint.h"
#include "tools/strfile/strfilelib.h"

#include <benchmark/benchmark.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <map>
#include <string>
#include <vector>

namespace {

// String files in memory by file id.
std::map<uint32_t, std::vector<uint8_t>> s_files;

// The handle is the address of the map's own vector, which stays valid until that entry is erased.
// It looks up with find, since indexing would add an empty file for a missing id instead of giving
// null.
void* MemOpen(const char16_t* name)
{
    auto it = s_files.find(FileIdFromName(name));
    return it == s_files.end() ? nullptr : &it->second;
}
uint32_t MemGetSize(void* file)
{
    return uint32_t(static_cast<std::vector<uint8_t>*>(file)->size());
}
const void* MemReadAll(void* file, uint32_t* bytes)
{
    *bytes = MemGetSize(file);
    return static_cast<std::vector<uint8_t>*>(file)->data();
}
// Nothing to free: a read hands out the map's own storage, not a copy.
void MemRelease(void*, const void*) {}
void MemClose(void*) {}
const TextFileSource s_source = {MemOpen, MemGetSize, MemReadAll, MemRelease, MemClose};

const uint32_t FILE_ID = 700;

// The records differ only in one letter, which repeats every 26: record 27 gets b, as record 1
// does. Each has grammar marks and two parameters, so a decode has both substitution and fix-up to
// do.
std::vector<uint8_t> MakeFile()
{
    std::vector<StrFileRecord> records(STRFILE_STRINGS_PER_FILE);
    for (unsigned i = 0; i < STRFILE_STRINGS_PER_FILE; ++i) {
        const std::u16string text = u"[le][m] guerrier " +
                                    std::u16string(1, char16_t(u'a' + i % 26)) +
                                    u" gagne %num1% pi\u00E8ce[s] d'or et %str1%.";
        records[i] = StrFileRecordPlain(text);
    }
    return StrFileBuild(records);
}

// A fresh text context over the string file.
struct CContext
{
    PropContext* outer;
    PropContext* context;
    CContext()
    {
        // Kept so that the destructor can make the caller's context current again.
        outer = PropContextGet();
        context = PropContextCreate(0);
        // Must come before the text calls below: they take no context argument and so work on the
        // current one.
        PropContextSet(context);
        TextSetFileSource(&s_source);
        TextSetDownloadFunc(nullptr, STRFILE_STRINGS_PER_FILE);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(FILE_ID, name);
        const char16_t* names[] = {name};
        TextSetLanguageFiles(TEXT_LANGUAGE_FRENCH, 1, names);
        TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    }
    ~CContext()
    {
        // Switched back before the destruction, so the current context is never a destroyed one.
        PropContextSet(outer);
        PropContextDestroy(context);
    }
};

unsigned s_delivered = 0;
void OnText(void*, const char16_t* text)
{
    // Adds one for a text with content and nothing for an empty one.
    s_delivered += text[0] != 0;
}

void BM_DecodeBurst(benchmark::State& state)
{
    s_files[FILE_ID] = MakeFile();
    CContext context;
    std::vector<std::vector<char16_t>> coded;
    // The 2,000 texts run over 1,024 records, so records 0 to 975 come twice, but with other
    // numbers: record 0 has 0 the first time and 37,888 (1,024 * 37) the second.
    for (unsigned i = 0; i < 2000; ++i) {
        const char16_t* c = TextEncode(i % STRFILE_STRINGS_PER_FILE, TEXT_PARAM_NUMBER_1, i * 37u,
                                       TEXT_PARAM_LITERAL_1, u"Ascalon", TEXT_PARAM_END);
        // Copied with the terminator, so the coded texts outlive later encodes and the recycle
        // below.
        coded.emplace_back(c, c + StrLen(c) + 1);
    }
    TextBufferRecycle();
    for (const auto& c : coded) // warm the cache
        TextDecode(c.data(), OnText, nullptr);
    for (auto _ : state) {
        for (const auto& c : coded)
            TextDecode(c.data(), OnText, nullptr);
        TextCacheUpdate(16);
        TextBufferRecycle();
    }
    // The rate divides by the measured time: 100 iterations in 0.2 s are 200,000 decodes, or
    // 1,000,000 a second. The 2,000 must match the loop above.
    state.counters["decodes/s"] =
        benchmark::Counter(double(state.iterations()) * 2000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeBurst)->Unit(benchmark::kMillisecond);

// Times only the arrival of a file. Each round takes a new context, decodes a text while the file
// is missing, puts the file back, and then times the one cache update that picks it up.
void BM_ParseArrivedFile(benchmark::State& state)
{
    s_files[FILE_ID] = MakeFile();
    const char16_t* coded = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        {
            CContext context;
            // Erased before the decode, which then finds no file; otherwise the work to be timed
            // could happen there, with the clock paused.
            s_files.erase(FILE_ID);
            coded = TextEncode(5, TEXT_PARAM_NUMBER_1, 1u, TEXT_PARAM_END);
            TextDecode(coded, OnText, nullptr);
            s_files[FILE_ID] = MakeFile();
            state.ResumeTiming();
            TextCacheUpdate(32); // reads, checks and stores the 1,024 records
            // Paused before the block ends, so that destroying the context is not timed.
            state.PauseTiming();
        }
        // The clock must run again here, because the next round begins by pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParseArrivedFile)->Unit(benchmark::kMicrosecond);

// Feeds the fix-up its input directly, a literal between its opening mark and its terminator, so
// neither the string file nor the cache takes part.
void BM_Fixup(benchmark::State& state)
{
    std::u16string source;
    source.push_back(CONCAT_LITERAL);
    source += u"[le][m] guerrier gagne 12[sep]345[plur] pi\u00E8ce[s] d'or et [un][f] "
              u"\u00E9p\u00E9e <c=@warning>Ascalon</c>.";
    source.push_back(TERM_INTERMEDIATE);
    TArray<char16_t> out;
    TextContext* context = TextContextGet();
    for (auto _ : state) {
        // The one output array serves all rounds and is emptied first, so a round never starts
        // with the last one's text.
        out.Truncate(0);
        TextFixup(context, &out, source.c_str(), TEXT_LANGUAGE_FRENCH, 0);
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.counters["texts/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fixup);

// ICU formatting an equivalent template (number with grouping, plural
// choice, a string argument).
void BM_IcuMessageFormat(benchmark::State& state)
{
    UErrorCode status = U_ZERO_ERROR;
    // The pattern is parsed once, outside the loop, so the loop times formatting alone.
    icu::MessageFormat format(
        icu::UnicodeString(
            u"le guerrier gagne {0, plural, one {# pi\u00E8ce} other {# pi\u00E8ces}} "
            u"d'or et une \u00E9p\u00E9e <c=@warning>{1}</c>."),
        icu::Locale::getFrench(), status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU MessageFormat failed");
        return;
    }
    // Matched by position: 12345 fills {0} and picks the plural's other branch, and the name fills
    // {1}.
    const icu::Formattable args[] = {icu::Formattable(int32_t(12345)),
                                     icu::Formattable(icu::UnicodeString(u"Ascalon"))};
    for (auto _ : state) {
        // A new string each round, because format appends to what it is given.
        icu::UnicodeString result;
        icu::FieldPosition position;
        format.format(args, 2, result, position, status);
        benchmark::DoNotOptimize(result.getBuffer());
    }
    state.counters["texts/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IcuMessageFormat);

} // namespace
