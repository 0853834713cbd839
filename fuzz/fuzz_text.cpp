// Coded strings and string files. Input: byte 0 the language (low bits,
// modulo the language count) and the gender (bit 7); then the coded string
// as 16-bit words up to its first 0 word; the rest is a string file, which
// every string file of the language reads as. Each input gets a property
// context of its own, so that nothing cached carries over.
//
// A coded string the validator accepts is decoded through the string cache
// (the strict checks of the decoder must hold for it), parameters resolved
// and strings joined by the encoders (which check their results strictly);
// the decode ends with exactly one result.
#include "base/rtl/file.h"
#include "base/rtl/rtlprop.h"
#include "engine/text/text.h"
#include "fuzz/fuzzcommon.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Strings per file: every string id has a file, all of them the input's.
const unsigned TEXT_FUZZ_PER_FILE = 1024;
const unsigned TEXT_FUZZ_FILES = (TEXT_STRING_COUNT + TEXT_FUZZ_PER_FILE - 1) / TEXT_FUZZ_PER_FILE;

std::vector<uint8_t> s_file;

void* FileOpenAny(const char16_t*)
{
    return &s_file;
}

uint32_t FileSize(void*)
{
    // An empty file would read as one still on its way.
    return s_file.empty() ? 1 : uint32_t(s_file.size());
}

const void* FileRead(void*, uint32_t* bytes)
{
    static const uint8_t s_zero = 0;
    *bytes = uint32_t(s_file.size());
    return s_file.empty() ? &s_zero : s_file.data();
}

void FileNop(void*, const void*) {}
void FileNopClose(void*) {}

const TextFileSource s_source = {FileOpenAny, FileSize, FileRead, FileNop, FileNopClose};

struct Result
{
    unsigned calls = 0;
    std::u16string text;
};

void OnResult(void* param, const char16_t* text)
{
    Result* result = static_cast<Result*>(param);
    ++result->calls;
    result->text = text;
}

const char16_t* ResolveNumber(uint32_t value)
{
    if (value % 3 == 0)
        return nullptr;
    return TextEncode(value % 50, TEXT_PARAM_NUMBER_1, value, TEXT_PARAM_END);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    CFuzzInput in(data, size);
    const uint8_t head = in.Byte();
    std::vector<char16_t> coded;
    while (in.Left() >= 2) {
        const char16_t word = char16_t(in.Byte() | in.Byte() << 8);
        coded.push_back(word);
        if (!word)
            break;
    }
    if (coded.empty() || coded.back())
        coded.push_back(0);
    s_file = in.Rest();

    static std::vector<std::u16string> s_names;
    static std::vector<const char16_t*> s_namePtrs;
    if (s_names.empty()) {
        for (unsigned n = 0; n < TEXT_FUZZ_FILES; ++n) {
            char16_t name[FILE_ID_NAME_CHARS];
            FileIdToName(0x10000 + n, name);
            s_names.emplace_back(name);
        }
        for (const std::u16string& name : s_names)
            s_namePtrs.push_back(name.c_str());
        TextSetFileSource(&s_source);
    }

    PropContext* outer = PropContextGet();
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    const unsigned language = (head & 0x7F) % LANGUAGES;
    TextSetDownloadFunc(nullptr, TEXT_FUZZ_PER_FILE);
    TextSetLanguageFiles(language, TEXT_FUZZ_FILES, s_namePtrs.data());
    TextSetLanguage(language);
    TextSetGender(head >> 7);

    // The validator and the parser agree, and a string it takes passes the
    // strict checks of every user below.
    const char16_t* term = coded.data() + coded.size();
    const bool valid = TextValidateCoded(coded.data());
    if ((coded[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE)
        FUZZ_CHECK(valid == (CParser::Validate(coded.data(), term, false) == term));
    if (valid) {
        Result result;
        TextDecode(coded.data(), OnResult, &result);
        for (unsigned step = 0; step < 8 && !result.calls; ++step)
            TextCacheUpdate(100);
        FUZZ_CHECK(result.calls == 1);

        const char16_t* resolved = TextResolveParams(coded.data(), TEXT_PARAM_NUMBER_1,
                                                     TEXT_PARAM_NUMBER_3, ResolveNumber);
        FUZZ_CHECK(TextValidateCoded(resolved));
        Result second;
        TextDecode(TextConcatCoded(coded.data(), resolved), OnResult, &second);
        for (unsigned step = 0; step < 8 && !second.calls; ++step)
            TextCacheUpdate(100);
        FUZZ_CHECK(second.calls == 1);
        CTextBuffer buffer;
        TextBufferAppendCoded(&buffer, coded.data());
        FUZZ_CHECK(TextValidateCoded(
            TextEncodeFromCoded(buffer.Ptr(), TEXT_PARAM_NUMBER_2, 7u, TEXT_PARAM_END)));
        TextBufferRecycle();
    }
    PropContextSet(outer);
    PropContextDestroy(context);
    return 0;
}
