/*
 * Turns cut-scene script text into the byte stream of statements, and such bytes into hex send
 * lines. CinScriptAssemble takes the text line by line: CinScriptSplit cuts a line into words, the
 * first word picks a statement definition, and that definition decides how many values must follow
 * and how wide each is written. Numbers go through CinScriptNumber, CinScriptFits and
 * CinScriptPut, texts through CinScriptText, and all output is appended in script order with the
 * low byte first. The first bad line ends the run with a message carrying its number.
 */
#include "tools/cinscript/cinscript.h"

#include "game/cinematic/cinecommand.h"

#include <cstdlib>
#include <sstream>

namespace {

// The two vectors run in parallel: quoted[i] tells whether words[i] stood in quotes. Quoted words
// keep their backslash escapes, which CinScriptText decodes later.
struct CinScriptLine
{
    std::vector<std::string> words;
    std::vector<bool> quoted;
};

// Decodes the UTF-8 character at *at and leaves *at on its last byte, so the caller's own ++i
// moves past it. For the bytes c3 a9, cp starts as 3 and becomes 3 << 6 | 0x29 = 0xe9.
void CinScriptAppendUtf8(std::u16string* out, const std::string& text, size_t* at, bool* ok)
{
    const unsigned char c = static_cast<unsigned char>(text[*at]);
    uint32_t cp = c;
    unsigned extra = 0;
    if (c >= 0xf0)
        cp = c & 0x07, extra = 3;
    else if (c >= 0xe0)
        cp = c & 0x0f, extra = 2;
    else if (c >= 0xc0)
        cp = c & 0x1f, extra = 1;
    else if (c >= 0x80)
        *ok = false;
    for (unsigned i = 0; i < extra; ++i) {
        if (*at + 1 >= text.size()) {
            *ok = false;
            return;
        }
        cp = cp << 6 | (static_cast<unsigned char>(text[++*at]) & 0x3f);
    }
    // Characters past the 16-bit range become a surrogate pair: 0x1f600 less 0x10000 is 0xf600,
    // which gives 0xd83d and 0xde00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        *out += char16_t(0xd800 + (cp >> 10));
        *out += char16_t(0xdc00 + (cp & 0x3ff));
    } else {
        *out += char16_t(cp);
    }
}

// Splits a line into words and quoted texts; false on an open quote.
bool CinScriptSplit(const std::string& line, CinScriptLine* out)
{
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // An escape is copied as a pair, so that an escaped quote does not close the text
                // and a # inside it starts no comment.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    text += line[i];
                    text += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                text += line[i++];
            }
            if (!closed)
                return false;
            out->words.push_back(text);
            out->quoted.push_back(true);
            continue;
        }
        // A bare word also ends at #, so a comment may follow it without a blank. A quote in the
        // middle of a word is an ordinary character.
        size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '#' &&
               line[end] != '\r')
            ++end;
        out->words.push_back(line.substr(i, end - i));
        out->quoted.push_back(false);
        i = end;
    }
    return true;
}

// Base 0 lets strtoll take 0x as hexadecimal and a leading 0 as octal, so 010 is 8. The whole word
// must be used up: 12x fails.
bool CinScriptNumber(const std::string& word, long long* value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoll(word.c_str(), &end, 0);
    return end && !*end;
}

bool CinScriptText(const std::string& text, std::u16string* out)
{
    bool ok = true;
    for (size_t i = 0; i < text.size() && ok; ++i) {
        if (text[i] != '\\') {
            CinScriptAppendUtf8(out, text, &i, &ok);
            continue;
        }
        const char e = text[++i];
        if (e == 'n')
            *out += u'\n';
        else if (e == 't')
            *out += u'\t';
        else if (e == '"' || e == '\\')
            *out += char16_t(e);
        else if (e == 'u' && i + 4 < text.size()) {
            *out += char16_t(std::strtoul(text.substr(i + 1, 4).c_str(), nullptr, 16));
            i += 4;
        } else
            ok = false;
    }
    for (char16_t c : *out)
        ok = ok && c != 0;
    return ok;
}

void CinScriptPut(std::vector<uint8_t>* out, uint32_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

// Accepts the signed and the unsigned range of a field together: one byte takes -128 to 255, and
// -1 and 255 both come out as 0xff. The shift needs bytes to stay below 8.
bool CinScriptFits(long long value, unsigned bytes)
{
    const long long top = 1ll << (8 * bytes);
    return value >= -(top / 2) && value < top;
}

} // namespace

// *out is emptied first and filled as lines pass, so after a failure it holds the statements
// before the error. *error is written only on failure.
bool CinScriptAssemble(const std::string& text, std::vector<uint8_t>* out, std::string* error)
{
    out->clear();
    std::istringstream in(text);
    std::string line;
    unsigned number = 0;
    bool haveFormat = false;
    bool grouped = false;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        CinScriptLine words;
        if (!CinScriptSplit(line, &words))
            return fail("a text is not closed");
        if (words.words.empty())
            continue;
        const std::string& head = words.words[0];
        if (head == "format") {
            long long flag = 0;
            // A statement before the format line is refused further down, so the flag is always
            // the first output byte. Any value from 1 to 255 turns the group column on and is
            // written as given.
            if (haveFormat || words.words.size() != 2 || !CinScriptNumber(words.words[1], &flag) ||
                flag < 0 || flag > 255)
                return fail("\"format 0\" or \"format 1\" once, before the statements");
            haveFormat = true;
            grouped = flag != 0;
            out->push_back(uint8_t(flag));
            continue;
        }
        if (!haveFormat)
            return fail("the script starts with its format");
        const CineCommandDef* def = CineCommandFind(head.c_str());
        long long type = 0;
        if (!def && CinScriptNumber(head, &type) && type >= 0 && type < CINE_STATEMENTS)
            def = CineCommandGetDef(unsigned(type));
        if (!def)
            return fail("no statement \"" + head + "\"");
        // The exact count keeps every index w below within the line. A statement with a header and
        // four arguments needs seven values under a grouped format and six otherwise.
        const size_t headerWords = def->header ? (grouped ? 3 : 2) : 0;
        if (words.words.size() != 1 + headerWords + def->argCount)
            return fail(std::string(def->name) + " takes " +
                        std::to_string(headerWords + def->argCount) + " values");
        out->push_back(def->type);
        size_t w = 1;
        if (def->header) {
            const unsigned widths[3] = {1, 1, 4};
            // Starting at 1 leaves out the group, both in the script's columns and in the bytes.
            // CinScriptFits alone would let negatives through, hence the separate test.
            for (unsigned h = grouped ? 0 : 1; h < 3; ++h, ++w) {
                long long value = 0;
                if (words.quoted[w] || !CinScriptNumber(words.words[w], &value) || value < 0 ||
                    !CinScriptFits(value, widths[h]))
                    return fail("\"" + words.words[w] + "\" is no group, scene or time");
                CinScriptPut(out, uint32_t(value), widths[h]);
            }
        }
        for (unsigned a = 0; a < def->argCount; ++a, ++w) {
            const CineField& field = def->args[a];
            // Texts are stored as two-byte units closed by a zero unit: "Hi" becomes 48 00 69 00
            // 00 00.
            if (field.wire == CINE_WIRE_TEXT) {
                std::u16string text16;
                if (!words.quoted[w] || !CinScriptText(words.words[w], &text16))
                    return fail("argument " + std::to_string(a + 1) + " is a text");
                for (char16_t c : text16)
                    CinScriptPut(out, c, 2);
                CinScriptPut(out, 0, 2);
                continue;
            }
            // For the other kinds, wire is the field's size in bytes. In a two-byte field -400 is
            // written as 70 fe.
            long long value = 0;
            if (words.quoted[w] || !CinScriptNumber(words.words[w], &value) ||
                !CinScriptFits(value, field.wire))
                return fail("\"" + words.words[w] + "\" does not fit in " +
                            std::to_string(field.wire) + " bytes");
            CinScriptPut(out, uint32_t(value), field.wire);
        }
    }
    // Reached without a format when the script is empty or has only blank and comment lines.
    if (!haveFormat)
        return fail("the script starts with its format");
    return true;
}

// A chunk size of 0 or above 1024 falls back to 1024. 2500 bytes give lines of 1024, 1024 and 452
// bytes, then the closing "-" line; no bytes give the closing line alone.
std::string CinScriptRealmLines(const std::vector<uint8_t>& bytes, unsigned chunkBytes)
{
    static const char HEX[] = "0123456789abcdef";
    if (!chunkBytes || chunkBytes > 1024)
        chunkBytes = 1024;
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += chunkBytes) {
        text += "send 0x103 ";
        for (size_t i = at; i < bytes.size() && i < at + chunkBytes; ++i) {
            text += HEX[bytes[i] >> 4];
            text += HEX[bytes[i] & 15];
        }
        text += '\n';
    }
    text += "send 0x103 -\n";
    return text;
}
