/*
 * Makes changed copies of inputs for fuzzing, and reads the word lists that feed them. Dictionary
 * text is split into lines, each parsed into one byte string, and the first bad line stops the
 * parse with its number. The mutator takes the inputs and words when it is built; each call copies
 * one input, cuts it to the size limit and applies a few random edits. Every choice is drawn from
 * one generator seeded at construction, so a result depends on all the draws made before it. The
 * edits that add bytes keep the result within the limit. A separate 64-bit hash of a byte block
 * stands beside these.
 */
#include "fuzz/fuzzmutate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

// This is 64-bit FNV-1a: each byte is XORed in before the multiplication, and the product wraps
// modulo 2^64. Empty input gives the starting constant.
uint64_t FuzzHash(const void* data, size_t bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        hash ^= p[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

namespace {

// Returns -1 for a character that is no hex digit, which lets the caller test and convert with the
// same function.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One line's word; false with what is wrong.
bool ParseWord(const std::string& line, std::vector<uint8_t>* word, const char** error)
{
    // Before the quote: nothing, or a name and an equals sign.
    const size_t open = line.find('"');
    // A quote at position 0 is treated apart because open - 1 would wrap around. In kw="ab" the
    // quote is at 3 and the last non-blank before it at 2, an equals sign, so the line is taken;
    // the name itself is not checked.
    const size_t before = open == std::string::npos || open == 0
                              ? std::string::npos
                              : line.find_last_not_of(" \t", open - 1);
    if (open == std::string::npos || (before != std::string::npos && line[before] != '=')) {
        *error = "a word is a quoted text, with an optional name and = before it";
        return false;
    }
    size_t i = open + 1;
    for (;;) {
        if (i >= line.size()) {
            *error = "the quote is not closed";
            return false;
        }
        const char c = line[i++];
        if (c == '"')
            break;
        if (c != '\\') {
            word->push_back(uint8_t(c));
            continue;
        }
        if (i >= line.size()) {
            *error = "the quote is not closed";
            return false;
        }
        // The character after a backslash is consumed here, so an escaped quote cannot end the
        // word.
        const char e = line[i++];
        if (e == '\\' || e == '"') {
            word->push_back(uint8_t(e));
        } else if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 &&
                   HexDigit(line[i + 1]) >= 0) {
            // For \x4A this gives 4 * 16 + 10 = 74; i stood on the first digit and moves past
            // both.
            word->push_back(uint8_t(HexDigit(line[i]) * 16 + HexDigit(line[i + 1])));
            i += 2;
        } else {
            *error = "an escape is \\\\, \\\" or \\x and two hex digits";
            return false;
        }
    }
    // A carriage return counts as blank, so lines ending in CR LF parse too.
    if (line.find_first_not_of(" \t\r", i) != std::string::npos) {
        *error = "text after the closing quote";
        return false;
    }
    if (word->empty()) {
        *error = "an empty word";
        return false;
    }
    return true;
}

} // namespace

// Appends to words without clearing it. On failure the words of the lines before the bad one stay
// in it.
bool FuzzParseDict(const std::string& text, std::vector<std::vector<uint8_t>>* words,
                   std::string* error)
{
    size_t start = 0;
    unsigned number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // When the last line has no newline, end is the text's size, so start goes one past it and
        // the loop ends.
        start = end + 1;
        // Counted before blank and # lines are skipped, so the number in an error is the line's
        // place in the text, from 1.
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<uint8_t> word;
        const char* what = nullptr;
        if (!ParseWord(line, &word, &what)) {
            *error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
        words->push_back(std::move(word));
    }
    return true;
}

bool FuzzReadDict(const char* path, std::vector<std::vector<uint8_t>>* words, std::string* error)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = "cannot read the file";
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return FuzzParseDict(text, words, error);
}

// A limit of 0 is raised to 1, so there is room for an empty input to grow.
CFuzzMutator::CFuzzMutator(uint64_t seed, std::vector<std::vector<uint8_t>> inputs,
                           std::vector<std::vector<uint8_t>> dict, size_t maxBytes)
    : m_random(seed), m_inputs(std::move(inputs)), m_dict(std::move(dict)),
      m_maxBytes(std::max<size_t>(maxBytes, 1))
{
}

// Replaces what out held. With no inputs it starts from empty data; the stored inputs are not
// changed. One to five edits follow, and a later edit may undo an earlier one.
void CFuzzMutator::Next(std::vector<uint8_t>* out)
{
    if (m_inputs.empty())
        out->clear();
    else
        *out = m_inputs[m_random.Below(m_inputs.size())];
    if (out->size() > m_maxBytes)
        out->resize(m_maxBytes);
    const size_t edits = 1 + m_random.Below(5);
    for (size_t i = 0; i < edits; ++i)
        Edit(out);
}

void CFuzzMutator::Insert(std::vector<uint8_t>* data, const uint8_t* bytes, size_t count)
{
    // The inner min keeps the subtraction from wrapping when data is already over the limit. With
    // a limit of 100 and 98 bytes held, 16 new bytes are cut to the first 2.
    count = std::min(count, m_maxBytes - std::min(m_maxBytes, data->size()));
    if (!count)
        return;
    // The + 1 lets the bytes also go after the last one.
    const size_t at = m_random.Below(data->size() + 1);
    // (the bytes may be the data's own)
    const std::vector<uint8_t> copy(bytes, bytes + count);
    data->insert(data->begin() + ptrdiff_t(at), copy.begin(), copy.end());
}

// Keeps the size unless data is empty, when it inserts instead. Bytes longer than data are cut to
// its size; for 4 bytes over 10, the place is 0 to 6.
void CFuzzMutator::Overwrite(std::vector<uint8_t>* data, const uint8_t* bytes, size_t count)
{
    if (data->empty())
        return Insert(data, bytes, count);
    count = std::min(count, data->size());
    const size_t at = m_random.Below(data->size() - count + 1);
    memmove(data->data() + at, bytes, count);
}

void CFuzzMutator::Edit(std::vector<uint8_t>* data)
{
    // Values at the edges of the sizes readers check.
    static const uint64_t s_interesting[] = {
        0,       1,          2,          0x7F,       0x80,
        0xFF,    0x100,      0x7FFF,     0x8000,     0xFFFF,
        0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull};
    // EDIT_KINDS must stay last, since it is the bound of the random choice; a new kind goes
    // before it and needs its own case below.
    enum
    {
        FLIP_BIT,
        RANDOM_BYTE,
        INTERESTING,
        ADD,
        ERASE,
        INSERT_BYTES,
        COPY_PART,
        SPLICE,
        DICT_WORD,
        TRUNCATE,
        EDIT_KINDS
    };
    // Taken before any change. The cases other than the two growing ones may rely on it being at
    // least 1, as they draw positions below it.
    const size_t size = data->size();
    // An empty input can only grow.
    const unsigned kind = size ? unsigned(m_random.Below(EDIT_KINDS))
                               : (m_random.Below(2) ? unsigned(INSERT_BYTES) : unsigned(DICT_WORD));
    switch (kind) {
        case FLIP_BIT:
            (*data)[m_random.Below(size)] ^= uint8_t(1u << m_random.Below(8));
            break;
        case RANDOM_BYTE:
            (*data)[m_random.Below(size)] = uint8_t(m_random.Next());
            break;
        case INTERESTING:
        case ADD: {
            // A little- or big-endian value of 1, 2, 4 or 8 bytes.
            const size_t width = std::min<size_t>(size_t(1) << m_random.Below(4), size);
            const size_t at = m_random.Below(size - width + 1);
            const bool big = m_random.Below(2);
            uint64_t value = 0;
            // Byte i counts from the least significant. The bytes 12 34 read as big-endian give
            // 0x1234, as i = 0 takes the second one; the write below uses the same order.
            for (size_t i = 0; i < width; ++i)
                value |= uint64_t((*data)[at + (big ? width - 1 - i : i)]) << (8 * i);
            if (kind == INTERESTING) {
                value =
                    s_interesting[m_random.Below(sizeof(s_interesting) / sizeof(*s_interesting))];
            } else {
                const uint64_t delta = 1 + m_random.Below(16);
                value = m_random.Below(2) ? value + delta : value - delta;
            }
            // Only the low width bytes are kept: 0x10000 in 2 bytes writes zeros, and 0 minus 1
            // writes FF FF.
            for (size_t i = 0; i < width; ++i)
                (*data)[at + (big ? width - 1 - i : i)] = uint8_t(value >> (8 * i));
            break;
        }
        case ERASE: {
            // The inner draw sets a cap of 1 to 64 and the outer one a count up to it, which
            // favours short cuts. The count can reach the whole size and leave data empty.
            const size_t count = 1 + m_random.Below(std::min<size_t>(size, 1 + m_random.Below(64)));
            const size_t at = m_random.Below(size - count + 1);
            data->erase(data->begin() + ptrdiff_t(at), data->begin() + ptrdiff_t(at + count));
            break;
        }
        case INSERT_BYTES: {
            uint8_t bytes[16];
            const size_t count = 1 + m_random.Below(sizeof(bytes));
            // Either a run of one value or a fresh random value for each byte.
            const bool repeat = m_random.Below(2);
            const uint8_t fill = uint8_t(m_random.Next());
            for (size_t i = 0; i < count; ++i)
                bytes[i] = repeat ? fill : uint8_t(m_random.Next());
            Insert(data, bytes, count);
            break;
        }
        case COPY_PART: {
            const size_t count = 1 + m_random.Below(size);
            const size_t from = m_random.Below(size - count + 1);
            const std::vector<uint8_t> part(data->begin() + ptrdiff_t(from),
                                            data->begin() + ptrdiff_t(from + count));
            if (m_random.Below(2))
                Insert(data, part.data(), part.size());
            else
                Overwrite(data, part.data(), part.size());
            break;
        }
        case SPLICE: {
            // The front of this input and the back of another, or a part of the
            // other put in.
            if (m_inputs.empty())
                break;
            // May be the very input this one began as. It is stored at full length, so the joined
            // result has to be cut to the limit below.
            const std::vector<uint8_t>& other = m_inputs[m_random.Below(m_inputs.size())];
            if (other.empty())
                break;
            if (m_random.Below(2)) {
                const size_t cut = m_random.Below(size + 1);
                const size_t otherCut = m_random.Below(other.size() + 1);
                data->resize(cut);
                data->insert(data->end(), other.begin() + ptrdiff_t(otherCut), other.end());
                if (data->size() > m_maxBytes)
                    data->resize(m_maxBytes);
            } else {
                const size_t count = 1 + m_random.Below(other.size());
                const size_t from = m_random.Below(other.size() - count + 1);
                Insert(data, other.data() + from, count);
            }
            break;
        }
        case DICT_WORD: {
            // Without a dictionary a random byte goes in, so an empty input still grows when this
            // kind is drawn.
            if (m_dict.empty()) {
                const uint8_t byte = uint8_t(m_random.Next());
                Insert(data, &byte, 1);
                break;
            }
            const std::vector<uint8_t>& word = m_dict[m_random.Below(m_dict.size())];
            if (size && m_random.Below(2))
                Overwrite(data, word.data(), word.size());
            else
                Insert(data, word.data(), word.size());
            break;
        }
        case TRUNCATE:
            // The new size is below the old one, so at least one byte goes, and possibly all of
            // them.
            data->resize(m_random.Below(size));
            break;
    }
}
