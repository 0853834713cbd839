// Encoders and the validator of coded strings.
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"

//============================================================================
// Validation
//============================================================================

namespace {

// One validation pass; `m_reason` names the check that failed.
struct CValidator
{
    // One past the last readable word. It is compared with before each read, so a string cut off
    // in mid-number or mid-text fails instead of being read past its end.
    const char16_t* m_term;
    const char* m_reason = nullptr;

    const char16_t* Fail(const char* reason)
    {
        if (!m_reason)
            m_reason = reason;
        return nullptr;
    }

    // Steps over a number, whose words carry WORD_BIT_MORE on all but the last. With that bit
    // masked off, a word must still be at least WORD_VALUE_BASE.
    const char16_t* SkipNumber(const char16_t* data)
    {
        for (;;) {
            if (data >= m_term)
                return Fail("data < term");
            const char16_t word = *data++;
            if ((word & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
                return Fail("(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
            if (!(word & WORD_BIT_MORE))
                return data;
        }
    }

    const char16_t* SkipChars(const char16_t* data)
    {
        for (;;) {
            if (data >= m_term)
                return Fail("data < term");
            const char16_t word = *data++;
            if (word == TERM_INTERMEDIATE)
                return data;
            if (word < STRING_CHAR_FIRST)
                return Fail("(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
        }
    }

    // A list of items; a nested list ends with TERM_INTERMEDIATE, the whole
    // string with TERM_FINAL as the last word. Returns the word after the end.
    const char16_t* List(const char16_t* data, bool nested, unsigned depth = 0)
    {
        // While this is set, the next word goes straight to SkipNumber instead of being read as a
        // terminator or a concatenation mark, so a segment id has to follow CONCAT_CODED.
        bool segmentNext = false; // after CONCAT_CODED
        for (;;) {
            if (data >= m_term)
                return Fail("data < term");
            char16_t word = *data;
            if (segmentNext)
                segmentNext = false;
            else if (word == TERM_INTERMEDIATE) {
                // A nested list cannot end the string: the outer list still needs its own final
                // word, so at least one word has to follow.
                if (data + 1 >= m_term)
                    return Fail("data + 1 < term");
                return nested ? data + 1 : Fail("data + 1 == term");
            } else if (word == TERM_FINAL) {
                // TERM_FINAL is accepted at the outermost level only and as the very last word, so
                // success returns m_term, the value Validate compares with. A lone TERM_FINAL
                // passes as an empty list.
                if (data + 1 != m_term || nested)
                    return Fail("data + 1 == term");
                return data + 1;
            } else if (word == CONCAT_LITERAL) {
                if (!(data = SkipChars(data + 1)))
                    return nullptr;
                continue;
            } else if (word == CONCAT_CODED) {
                ++data;
            }
            // A segment: string id, optional key, parameters.
            if (!(data = SkipNumber(data)))
                return nullptr;
            // The key is recognised by WORD_BIT_MORE on the word behind the id; a word without
            // that bit is left for the parameter loop.
            if (data < m_term && (*data & WORD_BIT_MORE) && !(data = SkipNumber(data)))
                return nullptr;
            for (;;) {
                if (data >= m_term)
                    return Fail("data < term");
                word = *data;
                // Control words end the parameters. The terminators and CONCAT_LITERAL stay unread
                // for the outer loop, while CONCAT_CODED is consumed just below.
                if (word <= CONCAT_LITERAL)
                    break;
                if (IsParamSegment(word)) {
                    // Server strings nest only so deep: the recursive walks
                    // over them stay within the stack.
                    if (depth + 1 >= TEXT_NESTING_MAX)
                        return Fail("depth < TEXT_NESTING_MAX");
                    // The outermost list has depth 0, so nested lists reach at most depth
                    // TEXT_NESTING_MAX - 1. Behind the nested list, the parameters of this segment
                    // go on.
                    if (!(data = List(data + 1, true, depth + 1)))
                        return nullptr;
                    continue;
                }
                if (!IsParam(word))
                    return Fail("IsParam(data)");
                data = IsParamLiteral(word) ? SkipChars(data + 1) : SkipNumber(data + 1);
                if (!data)
                    return nullptr;
            }
            if (word == CONCAT_CODED) {
                ++data; // the next segment follows at once
                segmentNext = true;
            }
        }
    }
};

} // namespace

// Logs eight words a line, each as four hex digits and a space, so a full line takes 40 characters
// and the terminator. Ten words give a line of eight and one of two.
static void TextLogWords(const char16_t* begin, const char16_t* term)
{
    char line[8 * 5 + 1];
    unsigned used = 0;
    for (const char16_t* p = begin; p < term; ++p) {
        StrPrintfA(line + used, sizeof(line) - used, "%04x ", unsigned(*p));
        used += 5;
        if (used == 8 * 5 || p + 1 == term) {
            LogMsg(2, "%s", line);
            used = 0;
        }
    }
    LogMsg(2, "%s", ""); // a blank line after the dump
}

void TextParserDump(const char16_t* begin, const char16_t* term)
{
    LogMsg(2, "Text parser data string:");
    TextLogWords(begin, term);
    const TextContext* context = TextContextGet();
    if (context->parserDebugTemplate) {
        LogMsg(2, "Text parser substitute string %u:", context->parserDebugStringId);
        const char16_t* templ = context->parserDebugTemplate;
        TextLogWords(templ, templ + StrLen(templ));
    }
}

// Returns `term` when the words from `begin` form one complete coded string, and null otherwise.
// On failure a strict call also dumps the words and raises an assertion naming the failed check; a
// call that is not strict leaves the text context alone.
const char16_t* CParser::Validate(const char16_t* begin, const char16_t* term, bool strict)
{
    ASSERT_MSG(begin && begin <= term, "data <= term");
    TextContext* context = strict ? TextContextGet() : nullptr;
    // A strict check may run inside a walk (a resolve function encodes):
    // the walk's own record comes back afterwards.
    const char16_t* outer = nullptr;
    if (context) {
        outer = context->parserDebugDataStart;
        context->parserDebugDataStart = begin;
    }
    CValidator validator{term};
    const char16_t* end = validator.List(begin, false);
    if (context)
        context->parserDebugDataStart = outer;
    if (end == term)
        return term;
    if (strict) {
        TextParserDump(begin, term);
        ErrAssert(validator.m_reason ? validator.m_reason : "data + 1 == term", __FILE__, __LINE__);
    }
    return nullptr;
}

// The first word is tested separately because Validate also accepts a lone TERM_FINAL or a leading
// literal run. TextDecode asserts the same condition, so text that passes here meets its
// precondition.
bool TextValidateCoded(const char16_t* text)
{
    ASSERT(text);
    if ((text[0] & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
        return false;
    const char16_t* term = text + StrLen(text) + 1;
    return CParser::Validate(text, term, false) == term;
}

//============================================================================
// Encoding
//============================================================================

static void TextPushNumber(CTextBuffer* buffer, uint32_t value)
{
    // Digits in base TEXT_NUMBER_RADIX are written highest first, with WORD_BIT_MORE on all but
    // the last. With R for the radix, 2 * R + 5 gives e = R, then digit 2 with the bit and digit 5
    // without it. R * R + 7 gives 1, 0 and 7. A value below R, 0 included, takes one word.
    if (value >= TEXT_NUMBER_RADIX) {
        uint64_t e = TEXT_NUMBER_RADIX;
        while (value / e >= TEXT_NUMBER_RADIX)
            e *= TEXT_NUMBER_RADIX;
        for (; e != 1; e /= TEXT_NUMBER_RADIX)
            buffer->Push(
                char16_t((value / e) % TEXT_NUMBER_RADIX + WORD_VALUE_BASE + WORD_BIT_MORE));
    }
    buffer->Push(char16_t(value % TEXT_NUMBER_RADIX + WORD_VALUE_BASE));
}

static void TextEncodeParams(CTextBuffer* buffer, va_list params);

// The bit table holds 32 strings a word: id 70 is bit 6 of word 2. Ids from strCount on count as
// not encrypted.
static bool TextIsEncrypted(uint32_t stringId)
{
    const TextContext* context = TextContextGet();
    if (stringId >= context->strCount)
        return false;
    return (context->encryptedBits[stringId / 32] >> (stringId & 31)) & 1;
}

// Appends one segment with its parameters to `buffer`, which is empty or
// ends with TERM_FINAL.
static void TextEncodeSegment(CTextBuffer* buffer, uint32_t stringId, va_list params)
{
    // The old final word becomes the joint: A and TERM_FINAL turn into A, CONCAT_CODED and the new
    // segment. A buffer holding just the final word is emptied, so the string starts with the id
    // and not with a concatenation mark.
    if (buffer->Count()) {
        ASSERT_MSG(buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
        if (buffer->Count() == 1)
            buffer->Truncate(0);
        else
            buffer->Top() = CONCAT_CODED;
    }
    // No key is written here, so a string marked as encrypted is replaced by string 0. The
    // parameters of the call still follow.
    if (TextIsEncrypted(stringId)) {
        LogMsg(2, "Text: Encoding encrypted string (%u). Check this string's security field.",
               stringId);
        stringId = 0;
    }
    TextPushNumber(buffer, stringId);
    TextEncodeParams(buffer, params);
}

// Writes the (kind, value) pairs up to kind 0 and the final word.
static void TextEncodeParams(CTextBuffer* buffer, va_list params)
{
    // The argument list has to end with TEXT_PARAM_END, and each value must have the type its kind
    // asks for: a pointer for literal and coded kinds, a uint32_t for the rest.
    for (;;) {
        const unsigned kind = va_arg(params, unsigned);
        if (kind == TEXT_PARAM_END)
            break;
        ASSERT_MSG(kind <= TEXT_PARAM_KINDS, "IsParam(data)");
        buffer->Push(char16_t(WORD_VALUE_BASE + kind));
        if (kind >= TEXT_PARAM_LITERAL_1 && kind <= TEXT_PARAM_LITERAL_3) {
            const char16_t* text = va_arg(params, const char16_t*);
            ASSERT_MSG(text, "string");
            for (; *text; ++text) {
                char16_t ch = *text;
                // Units below the first character cannot be carried: control
                // characters in a player's or a server's text become spaces.
                if (ch < STRING_CHAR_FIRST)
                    ch = u' ';
                // Brackets and backslashes are escaped: a[b] is written as a\[b\].
                if (ch == u'[' || ch == u'\\' || ch == u']')
                    buffer->Push(u'\\');
                buffer->Push(ch);
            }
            buffer->Push(TERM_INTERMEDIATE);
        } else if (kind >= TEXT_PARAM_CODED_1 && kind <= TEXT_PARAM_CODED_3) {
            // A coded parameter becomes a nested list, copied without its final word and closed
            // with TERM_INTERMEDIATE. The length is tested because Validate alone accepts an empty
            // string.
            const char16_t* coded = va_arg(params, const char16_t*);
            ASSERT_MSG(coded, "codedString");
            const unsigned length = StrLen(coded);
            ASSERT_MSG(
                length && CParser::Validate(coded, coded + length + 1, true),
                "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
            buffer->Append(coded, length);
            buffer->Push(TERM_INTERMEDIATE);
        } else {
            TextPushNumber(buffer, va_arg(params, uint32_t));
        }
    }
    ASSERT_MSG(buffer->Top() > CONCAT_LITERAL || buffer->Top() == TERM_INTERMEDIATE,
               "*m_buffer->Top() != TERM_FINAL");
    buffer->Push(TERM_FINAL);
}

// The whole string is checked again because nesting adds up: a coded parameter at the deepest
// level allowed passes its own check, which starts at depth 0, but is one level too deep inside
// another string.
static const char16_t* TextFinish(CTextBuffer* buffer)
{
    ASSERT_MSG(CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
               "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
    return buffer->Ptr();
}

static void TextCheckBuffer(const CTextBuffer* buffer)
{
    ASSERT(buffer);
    ASSERT_MSG(!buffer->Count() ||
                   CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
               "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == "
               "buffer->Term())");
}

// The buffer comes from the pool, so the returned text lasts until TextBufferRecycle; a caller
// that needs it longer has to copy it.
const char16_t* TextEncodeV(uint32_t stringId, va_list params)
{
    CTextBuffer* buffer = TextBufferGet();
    va_list copy;
    // Reading the arguments uses up a va_list, so the encoder gets a copy and the caller's list
    // stays where it was.
    va_copy(copy, params);
    TextEncodeSegment(buffer, stringId, copy);
    va_end(copy);
    return TextFinish(buffer);
}

const char16_t* TextEncode(uint32_t stringId, ...)
{
    va_list params;
    va_start(params, stringId);
    const char16_t* result = TextEncodeV(stringId, params);
    va_end(params);
    return result;
}

const char16_t* TextEncodeId(uint32_t stringId)
{
    return TextEncode(stringId, TEXT_PARAM_END);
}

// Replaces the contents of `buffer`. The parameters must not point into it, since it is emptied
// and refilled while they are read.
const char16_t* TextEncodeToBuffer(CTextBuffer* buffer, uint32_t stringId, ...)
{
    ASSERT(buffer);
    buffer->Truncate(0);
    va_list params;
    va_start(params, stringId);
    TextEncodeSegment(buffer, stringId, params);
    va_end(params);
    return TextFinish(buffer);
}

const char16_t* TextEncodeIdToBuffer(CTextBuffer* buffer, uint32_t stringId)
{
    return TextEncodeToBuffer(buffer, stringId, TEXT_PARAM_END);
}

const char16_t* TextBufferAppend(CTextBuffer* buffer, uint32_t stringId, ...)
{
    TextCheckBuffer(buffer);
    va_list params;
    va_start(params, stringId);
    TextEncodeSegment(buffer, stringId, params);
    va_end(params);
    return TextFinish(buffer);
}

const char16_t* TextBufferAppendId(CTextBuffer* buffer, uint32_t stringId)
{
    return TextBufferAppend(buffer, stringId, TEXT_PARAM_END);
}

static const char16_t* TextEncodeAppendV(const char16_t* existing, uint32_t stringId,
                                         va_list params)
{
    ASSERT(existing);
    const char16_t* existingTerm = existing + StrLen(existing) + 1;
    ASSERT_MSG(!existing[0] || CParser::Validate(existing, existingTerm, true) == existingTerm,
               "!existing[0] || (CParser::Validate(existing, existingTerm, true ) == "
               "existingTerm)");
    CTextBuffer* buffer = TextBufferGet();
    // The terminator is copied along, because TextEncodeSegment expects TERM_FINAL at the top and
    // turns it into CONCAT_CODED. An empty `existing` is left out, so the result is the new
    // segment alone.
    if (existing[0])
        buffer->Append(existing, unsigned(existingTerm - existing));
    TextEncodeSegment(buffer, stringId, params);
    return TextFinish(buffer);
}

const char16_t* TextEncodeAppend(const char16_t* existing, uint32_t stringId, ...)
{
    va_list params;
    va_start(params, stringId);
    const char16_t* result = TextEncodeAppendV(existing, stringId, params);
    va_end(params);
    return result;
}

const char16_t* TextEncodeAppendId(const char16_t* existing, uint32_t stringId)
{
    return TextEncodeAppend(existing, stringId, TEXT_PARAM_END);
}

// Reuses the id and key of the first segment with new parameters; its old parameters and any
// further segments are dropped. As the key comes along, the table of encrypted strings is not
// consulted.
const char16_t* TextEncodeFromCoded(const char16_t* codedString, ...)
{
    ASSERT_MSG(codedString, "codedString");
    ASSERT_MSG((codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE,
               "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    // The head: the id's words, then the key's when the next word has bit 15.
    const char16_t* data = codedString;
    // The first turn steps over the id, the second over the key. For a two-word id without a key,
    // the second turn breaks off with `data` two words in.
    for (unsigned number = 0; number < 2; ++number) {
        if (number && !(*data & WORD_BIT_MORE))
            break;
        while (*data & WORD_BIT_MORE)
            ++data;
        ASSERT_MSG(*data >= WORD_VALUE_BASE, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        ++data;
    }
    CTextBuffer* buffer = TextBufferGet();
    buffer->Append(codedString, unsigned(data - codedString));
    va_list params;
    va_start(params, codedString);
    TextEncodeParams(buffer, params);
    va_end(params);
    return TextFinish(buffer);
}

const char16_t* TextConcatCoded(const char16_t* existing, const char16_t* codedString)
{
    ASSERT(existing);
    ASSERT_MSG(codedString, "codedString");
    const char16_t* existingTerm = existing + StrLen(existing) + 1;
    ASSERT_MSG(!existing[0] || CParser::Validate(existing, existingTerm, true) == existingTerm,
               "!existing[0] || (CParser::Validate(existing, existingTerm, true ) == "
               "existingTerm)");
    CTextBuffer* buffer = TextBufferGet();
    if (existing[0]) {
        buffer->Append(existing, unsigned(existingTerm - existing));
        buffer->Top() = CONCAT_CODED;
    }
    buffer->Append(codedString, StrLen(codedString) + 1);
    return TextFinish(buffer);
}

// The buffer's final word becomes the joint, and the final word of `codedString`, included by
// length + 1, becomes the new end.
const char16_t* TextBufferAppendCoded(CTextBuffer* buffer, const char16_t* codedString)
{
    TextCheckBuffer(buffer);
    ASSERT_MSG(codedString, "codedString");
    ASSERT_MSG(codedString[0], "codedString[0]");
    const unsigned length = StrLen(codedString);
    ASSERT_MSG(CParser::Validate(codedString, codedString + length + 1, true) ==
                   codedString + length + 1,
               "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
    if (buffer->Count())
        buffer->Top() = CONCAT_CODED;
    buffer->Append(codedString, length + 1);
    return TextFinish(buffer);
}

// What `resolve` supplies may be malformed, so the result is checked without the strict flag. A
// bad one is replaced by string 0 without parameters instead of raising an assertion.
const char16_t* TextResolveParams(const char16_t* codedString, unsigned firstKind,
                                  unsigned lastKind, TextResolveFunc resolve)
{
    ASSERT_MSG(codedString, "codedString");
    ASSERT(resolve);
    ASSERT(firstKind <= lastKind);
    CTextBuffer* buffer = TextBufferGet();
    TextParserResolveParams(codedString, firstKind, lastKind, resolve, buffer);
    if (CParser::Validate(buffer->Ptr(), buffer->Term(), false) != buffer->Term()) {
        buffer->Truncate(0);
        TextPushNumber(buffer, 0);
        buffer->Push(TERM_FINAL);
    }
    return buffer->Ptr();
}
