// textdecode: decodes a coded string, given as hexadecimal words, against a
// folder of string files of one language (0.str, 1.str ... as the strfile
// tool writes them) and prints the display text.
//
//   textdecode --folder DIR --language N [--female] WORD...
#include "base/rtl/file.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set by main before any decoding, because FolderOpen receives only a file name and takes the
// folder from here.
std::string s_folder;

// An open file, held whole in memory. FolderOpen allocates it, the text module carries it as a
// void pointer, and FolderClose deletes it.
struct FolderFile
{
    std::vector<uint8_t> bytes;
};

// Maps the name back to a file number: id 1 is 0.str, id 2 is 1.str. Id 0 is treated as no file,
// which is why ids start at 1. Null is returned when the file cannot be opened.
void* FolderOpen(const char16_t* name)
{
    const uint32_t fileId = FileIdFromName(name);
    if (!fileId)
        return nullptr;
    const std::string path = s_folder + "/" + std::to_string(fileId - 1) + ".str";
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return nullptr;
    FolderFile* file = new FolderFile;
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
        file->bytes.insert(file->bytes.end(), buffer, buffer + got);
    std::fclose(in);
    return file;
}

uint32_t FolderGetSize(void* file)
{
    return uint32_t(static_cast<FolderFile*>(file)->bytes.size());
}

const void* FolderReadAll(void* file, uint32_t* bytes)
{
    *bytes = FolderGetSize(file);
    // The pointer leads into the vector of the open file, so it holds only until FolderClose.
    // FolderRelease therefore has nothing to free.
    return static_cast<FolderFile*>(file)->bytes.data();
}

void FolderRelease(void*, const void*) {}

void FolderClose(void* file)
{
    delete static_cast<FolderFile*>(file);
}

const TextFileSource s_folderSource = {FolderOpen, FolderGetSize, FolderReadAll, FolderRelease,
                                       FolderClose};

std::string s_result;
// A separate flag, because an empty s_result may also be a finished text.
bool s_done = false;

// The lead byte carries the length and the top bits, and each further byte carries six bits:
// 0x20AC becomes E2 82 AC.
void PutUtf8(std::string* out, uint32_t cp)
{
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | cp >> 6));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | cp >> 12));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | cp >> 18));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Receives the decoded text from TextDecode's callback, converts it to UTF-8 and sets the flag
// that main waits for.
void OnText(void*, const char16_t* text)
{
    for (const char16_t* p = text; *p; ++p) {
        uint32_t cp = *p;
        // Looking at p[1] stays inside the string, since at worst it is the closing zero. D83D
        // DE00 joins to 0x1F600. A surrogate without its partner is passed on alone and comes out
        // as three bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        PutUtf8(&s_result, cp);
    }
    s_done = true;
}

int Usage()
{
    std::fprintf(stderr, "usage: textdecode --folder DIR --language N [--female] WORD...\n"
                         "  WORD: a word of the coded string in hexadecimal (0x0101 or 101)\n");
    return 2;
}

} // namespace

// Checks the coded words, registers the folder's files with the text module, starts one decode and
// drives the cache until OnText has run. Returns 2 for bad arguments and 1 when the decode cannot
// be done.
int main(int argc, char** argv)
{
    unsigned language = 0;
    unsigned female = 0;
    std::vector<char16_t> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) {
            s_folder = argv[++i];
        } else if (arg == "--language" && i + 1 < argc) {
            language = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--female") {
            female = 1;
        } else {
            char* end = nullptr;
            const unsigned long word = std::strtoul(argv[i], &end, 16);
            // Any other argument must be a hexadecimal word that fits 16 bits, so a misspelt
            // option also ends in the usage text.
            if (!end || *end || word > 0xFFFF)
                return Usage();
            words.push_back(char16_t(word));
        }
    }
    if (s_folder.empty() || words.empty() || language >= LANGUAGES)
        return Usage();
    // The closing zero may be left out on the command line; one that was given is not doubled.
    if (words.back() != 0)
        words.push_back(0);
    // The length test refuses a zero in the middle: 101 0 102 makes four words with the closing
    // zero, but StrLen + 1 is 2.
    if (!TextValidateCoded(words.data()) || words.size() != size_t(StrLen(words.data()) + 1)) {
        std::fprintf(stderr, "textdecode: not a valid coded string\n");
        return 1;
    }

    // Files named by the ids 1 up to the files present.
    std::vector<std::u16string> names;
    // Stops at the first number that cannot be opened, so with 0.str, 1.str and 3.str only two
    // files are registered.
    for (uint32_t n = 0;; ++n) {
        const std::string path = s_folder + "/" + std::to_string(n) + ".str";
        FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe)
            break;
        std::fclose(probe);
        char16_t name[FILE_ID_NAME_CHARS];
        FileIdToName(n + 1, name);
        names.emplace_back(name);
    }
    if (names.empty()) {
        std::fprintf(stderr, "textdecode: no string files (0.str ...) in %s\n", s_folder.c_str());
        return 1;
    }
    // Pointers are taken only once names is complete, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<const char16_t*> namePtrs;
    for (const std::u16string& name : names)
        namePtrs.push_back(name.c_str());

    TextSetFileSource(&s_folderSource);
    TextSetDownloadFunc(nullptr, 1024);
    TextSetLanguageFiles(language, unsigned(namePtrs.size()), namePtrs.data());
    TextSetLanguage(language);
    TextSetGender(female);
    TextDecode(words.data(), OnText, nullptr);
    // The flag is tested before the first update, so a text delivered during TextDecode needs
    // none. The limit of 100 steps turns a decode that never completes into an error instead of an
    // endless loop.
    for (unsigned step = 0; !s_done && step < 100; ++step)
        TextCacheUpdate(32);
    if (!s_done) {
        std::fprintf(stderr, "textdecode: the decode did not finish\n");
        return 1;
    }
    std::printf("%s\n", s_result.c_str());
    return 0;
}
