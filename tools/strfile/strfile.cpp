// strfile: writes the string files of one language into a folder (0.str,
// 1.str ..., 1,024 records each) from lines "ID<tab>TEXT" on standard input
// (UTF-8; \n stands for a line feed, \\ for a backslash).
//
//   strfile --folder DIR [--bits B --base N] [--key HEX] [--input FILE]
#include "tools/strfile/strfilelib.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

// Appends to out without clearing it, so after a false return out can still hold what came before
// the bad sequence. The lead byte gives the top bits of the code point and the number of
// continuation bytes to fold in.
static bool Utf8ToUtf16(const std::string& in, std::u16string* out)
{
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = in[i];
        uint32_t cp;
        unsigned extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // A byte of the form 10xxxxxx found here is a continuation byte without a lead, and
            // 0xF8 to 0xFF start no sequence.
            return false;
        }
        // The last continuation byte, at i + extra, must lie inside the string, or the loop below
        // would read past the end.
        if (i + extra >= in.size() + (extra ? 0 : 1))
            return false;
        for (unsigned k = 1; k <= extra; ++k) {
            if ((in[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 =
            // 0xE9.
            cp = cp << 6 | (in[i + k] & 0x3F);
        }
        i += 1 + extra;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF take a surrogate pair: 0x1F600 leaves 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out->push_back(char16_t(0xD800 + (cp >> 10)));
            out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(char16_t(cp));
        }
    }
    return true;
}

// Converts every input line before StrFileWriteFolder runs, so a bad line ends the program with
// the folder untouched. One set of bits, base and key holds for all strings of a run. Returns 2
// for bad arguments and 1 for failed input or output.
int main(int argc, char** argv)
{
    std::string folder;
    unsigned bits = 16;
    int base = 0;
    uint64_t key = 0;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else if (arg == "--bits" && i + 1 < argc)
            bits = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--base" && i + 1 < argc)
            base = int(std::strtol(argv[++i], nullptr, 0));
        else if (arg == "--key" && i + 1 < argc)
            key = std::strtoull(argv[++i], nullptr, 16);
        else if (arg == "--input" && i + 1 < argc)
            input = argv[++i];
        else {
            // An option that lacks its value also ends up here, since those branches ask for a
            // following argument.
            std::fprintf(stderr, "usage: strfile --folder DIR [--bits B --base N] [--key HEX] "
                                 "[--input FILE] (lines ID<tab>TEXT)\n");
            return 2;
        }
    }
    // The record header stores the base in 16 bits, so a wider one would be cut by the int16_t
    // cast below.
    if (folder.empty() || bits < 1 || bits > 16 || base < -32768 || base > 32767) {
        std::fprintf(stderr, "strfile: a folder, bits 1 to 16 and a 16-bit base are needed\n");
        return 2;
    }
    std::vector<StrFileString> strings;
    std::string line;
    unsigned lineNumber = 0;
    std::ifstream file;
    if (!input.empty()) {
        file.open(input);
        if (!file) {
            std::fprintf(stderr, "strfile: cannot read %s\n", input.c_str());
            return 1;
        }
    }
    std::istream& in = input.empty() ? std::cin : file;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty())
            continue;
        const size_t tab = line.find('\t');
        char* end = nullptr;
        const unsigned long id = std::strtoul(line.c_str(), &end, 10);
        // The number must end exactly at the first tab, so "12x<tab>" is refused. Later tabs
        // belong to the text.
        if (tab == std::string::npos || end != line.c_str() + tab) {
            std::fprintf(stderr, "strfile: line %u is not ID<tab>TEXT\n", lineNumber);
            return 1;
        }
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            // After a backslash any character but n stands for itself, which covers the double
            // backslash. A lone backslash at the end of the line is kept.
            if (line[i] == '\\' && i + 1 < line.size()) {
                text.push_back(line[i + 1] == 'n' ? '\n' : line[i + 1]);
                ++i;
            } else {
                text.push_back(line[i]);
            }
        }
        StrFileString s;
        s.id = uint32_t(id);
        if (!Utf8ToUtf16(text, &s.text)) {
            std::fprintf(stderr, "strfile: line %u is not UTF-8\n", lineNumber);
            return 1;
        }
        s.bits = bits;
        s.base = int16_t(base);
        s.key = key;
        strings.push_back(s);
    }
    const unsigned files = StrFileWriteFolder(folder, strings);
    if (!files) {
        std::fprintf(stderr, "strfile: nothing written (a character does not fit the codes, or "
                             "the folder cannot be written)\n");
        return 1;
    }
    std::printf("%u string file(s) written to %s\n", files, folder.c_str());
    return 0;
}
