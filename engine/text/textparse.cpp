// The parser's walks over coded strings: collecting the string ids a decode
// can ask for, finding a string's key, replacing a string id by its filled
// template, and resolving numeric parameters into nested strings. The walks
// take validated strings; anything else is a broken invariant.
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"

namespace {

// A walk over one coded string; checks fail after the dump.
struct CWalk
{
    // The start of the words being walked. The walking functions move their own data pointers, so
    // this stays put for the failure dump.
    const char16_t* m_begin;

    [[noreturn]] void Fail(const char* reason, const char* path, unsigned line)
    {
        // The end handed to the dump lies one past the zero word, so the final word is part of the
        // dumped range.
        const char16_t* term = m_begin + StrLen(m_begin) + 1;
        TextParserDump(m_begin, term);
        ErrAssert(reason, path, line);
    }
};

// A macro rather than a function, so that __FILE__ and __LINE__ name the check that failed. The
// do/while form makes it a single statement, which keeps it usable in an unbraced if.
#define WALK_CHECK(walk, expr, text)                                                               \
    do {                                                                                           \
        if (!(expr))                                                                               \
            (walk).Fail(text, __FILE__, __LINE__);                                                 \
    } while (0)

// Reads a number stored most significant digit first, one digit a word, and leaves data on the
// word after it. WORD_BIT_MORE marks that another digit follows: digits 2 (marked) and 5 give 2 *
// TEXT_NUMBER_RADIX + 5.
uint64_t ReadNumber(CWalk& walk, const char16_t*& data)
{
    uint64_t value = 0;
    for (;;) {
        const char16_t word = *data++;
        // Terminators and concat words lie below the digit range, so a number cut short fails here
        // instead of running on past the end of the string.
        WALK_CHECK(walk, (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE,
                   "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        value = value * TEXT_NUMBER_RADIX + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(word & WORD_BIT_MORE))
            return value;
    }
}

// Moves past characters up to and including TERM_INTERMEDIATE.
const char16_t* SkipChars(CWalk& walk, const char16_t* data)
{
    while (*data != TERM_INTERMEDIATE) {
        // Any other control word inside a run fails here, which keeps the loop from passing the
        // end of the string when the closing word is absent.
        WALK_CHECK(walk, *data >= STRING_CHAR_FIRST, "data < term");
        ++data;
    }
    return data + 1;
}

// Reads a segment's head: the id, then the key when the next word has bit 15.
uint32_t ReadHead(CWalk& walk, const char16_t*& data, uint64_t* key)
{
    // The id is read first because the key is recognised just by the marked word after it. A key
    // therefore takes at least two words; an unmarked word there is already the first parameter or
    // the end of the segment.
    const uint64_t id = ReadNumber(walk, data);
    *key = (*data & WORD_BIT_MORE) ? ReadNumber(walk, data) : 0;
    return uint32_t(id);
}

// Moves past one parameter whose kind word is at data (not nested).
const char16_t* SkipParam(CWalk& walk, const char16_t* data)
{
    const char16_t kind = *data++;
    WALK_CHECK(walk, IsParam(kind), "IsParam(data)");
    // A nested list needs a recursive walk, so callers must test for IsParamSegment before they
    // come here.
    WALK_CHECK(walk, !IsParamSegment(kind), "!IsParamSegment(data)");
    if (IsParamLiteral(kind))
        return SkipChars(walk, data);
    ReadNumber(walk, data);
    return data;
}

//----------------------------------------------------------------------------
// Collecting ids
//----------------------------------------------------------------------------

// Walks a list up to and including its end word; `anySegment` tells whether
// it held a segment.
const char16_t* CollectList(CWalk& walk, const char16_t* data, TArray<uint32_t>* ids,
                            bool* anySegment)
{
    // One turn handles one literal run or one segment. A segment may start with its id directly,
    // but one that follows another's parameters needs CONCAT_CODED in front, because a bare word
    // there would be taken for a further parameter.
    for (;;) {
        const char16_t word = *data;
        if (word == TERM_FINAL || word == TERM_INTERMEDIATE)
            return data + 1;
        if (word == CONCAT_LITERAL) {
            data = SkipChars(walk, data + 1);
            continue;
        }
        if (word == CONCAT_CODED)
            ++data;
        uint64_t key;
        const uint32_t id = ReadHead(walk, data, &key);
        bool resolvable = true;
        // Words above CONCAT_LITERAL are parameter kinds; the terminators and concat words end the
        // parameter list and are left for the outer loop.
        while (*data > CONCAT_LITERAL) {
            if (IsParamSegment(*data)) {
                bool inner = false;
                // Nested ids go into the same list ahead of the outer one. If B is a segment in a
                // parameter of A, only B is pushed: A cannot be filled until B has become literal
                // text.
                data = CollectList(walk, data + 1, ids, &inner);
                if (inner)
                    resolvable = false;
            } else {
                data = SkipParam(walk, data);
            }
        }
        *anySegment = true;
        // Nothing filters duplicates, so an id used by two resolvable segments is pushed twice.
        if (resolvable)
            ids->Push(id);
    }
}

// Walks the whole list without stopping at a match, so a later segment overwrites the key of an
// earlier one, and a nested segment that of the outer one with the same id. A later match without
// a key sets it back to 0.
const char16_t* FindKeyList(CWalk& walk, const char16_t* data, uint32_t stringId, uint64_t* key)
{
    for (;;) {
        const char16_t word = *data;
        if (word == TERM_FINAL || word == TERM_INTERMEDIATE)
            return data + 1;
        if (word == CONCAT_LITERAL) {
            data = SkipChars(walk, data + 1);
            continue;
        }
        if (word == CONCAT_CODED)
            ++data;
        uint64_t segmentKey;
        if (ReadHead(walk, data, &segmentKey) == stringId)
            *key = segmentKey;
        while (*data > CONCAT_LITERAL) {
            if (IsParamSegment(*data))
                data = FindKeyList(walk, data + 1, stringId, key);
            else
                data = SkipParam(walk, data);
        }
    }
}

//----------------------------------------------------------------------------
// Filling templates
//----------------------------------------------------------------------------

const char16_t* s_placeholders[] = {u"num1%", u"num2%", u"num3%", u"num4%", u"num5%",
                                    u"num6%", u"str1%", u"str2%", u"str3%"};

// 1 to 9 for the placeholder names, 0 for any other name.
unsigned PlaceholderNumber(const char16_t* name)
{
    // Compares five characters including the closing percent sign, so "num10%" does not match
    // "num1%". Case is ignored, and a name cut off by the end of the template stops at its zero
    // word.
    for (unsigned n = 0; n < 9; ++n) {
        const char16_t* p = s_placeholders[n];
        unsigned i = 0;
        for (; i < 5; ++i) {
            if (!name[i] || StrCharToLower(name[i]) != p[i])
                break;
        }
        if (i == 5)
            return n + 1;
    }
    return 0;
}

// Writes without a bounds check and adds no terminator; the caller's array must have room for the
// text.
void PushAscii(char16_t** out, const char* text)
{
    for (; *text; ++text)
        *(*out)++ = char16_t(*text);
}

// Writes the value in decimal with a [sep] tag between groups of three digits and a plural tag at
// the end. 1234567 becomes 1[sep]234[sep]567[plur], 1 becomes 1[sing] and 0 becomes 0[plur].
void PushNumber(CTextBuffer* destination, uint32_t value)
{
    char digits[12];
    unsigned count = 0;
    uint32_t v = value;
    // Digits come out lowest first and are read back in reverse below. Testing after the first
    // turn gives zero its one digit.
    do {
        digits[count++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    // Ten digits, three separators of five characters and the plural tag.
    char16_t text[10 + 3 * 5 + 6];
    char16_t* out = text;
    while (count) {
        *out++ = char16_t(digits[--count]);
        // The count is now the number of digits still to write, so a separator goes in when a
        // multiple of three is left, but not after the last digit.
        if (count && count % 3 == 0)
            PushAscii(&out, "[sep]");
    }
    PushAscii(&out, value == 1 ? "[sing]" : "[plur]");
    destination->Append(text, unsigned(out - text));
}

// Writes the parameter of kind `number` (1 to 9) of the parameters at data.
void FillPlaceholder(CWalk& walk, const char16_t* data, unsigned number, CTextBuffer* destination)
{
    while (*data > CONCAT_LITERAL) {
        const char16_t kindWord = *data;
        WALK_CHECK(walk, IsParam(kindWord), "IsParam(data)");
        unsigned kind = kindWord - WORD_VALUE_BASE;
        // A coded parameter answers to the same placeholder as the literal one of its position:
        // TEXT_PARAM_CODED_2 is treated as TEXT_PARAM_LITERAL_2. A string parameter can thus
        // arrive as plain text or as a nested string already resolved.
        const unsigned matchKind = kind >= TEXT_PARAM_CODED_1 && kind <= TEXT_PARAM_CODED_3
                                       ? kind - (TEXT_PARAM_CODED_1 - TEXT_PARAM_LITERAL_1)
                                       : kind;
        if (matchKind != number) {
            if (IsParamSegment(kindWord)) {
                bool any = false;
                TArray<uint32_t> ignored;
                // CollectList serves here just to step over the nested list; the ids it finds are
                // dropped.
                data = CollectList(walk, data + 1, &ignored, &any);
            } else {
                data = SkipParam(walk, data);
            }
            continue;
        }
        ++data;
        if (IsParamLiteral(kindWord)) {
            for (; *data != TERM_INTERMEDIATE; ++data)
                destination->Push(*data);
        } else if (IsParamSegment(kindWord)) {
            // The nested list must hold nothing but literal runs by now, which NestedResolved
            // establishes for a substitution. Their markers are left out, so the characters join
            // the run being written. TERM_INTERMEDIATE closes both a run and the list: the inner
            // loop stops at the first kind, the outer one at the second.
            while (*data != TERM_INTERMEDIATE) {
                WALK_CHECK(walk, *data == CONCAT_LITERAL, "*data == CONCAT_LITERAL");
                for (++data; *data != TERM_INTERMEDIATE; ++data)
                    destination->Push(*data);
                ++data;
            }
        } else {
            PushNumber(destination, uint32_t(ReadNumber(walk, data)));
        }
        // The first matching parameter wins. If none matches, the loop runs out and the
        // placeholder yields no text.
        return;
    }
}

// Moves past the parameters at data (to the word 0 to 3 after them).
const char16_t* SkipParams(CWalk& walk, const char16_t* data)
{
    while (*data > CONCAT_LITERAL) {
        if (IsParamSegment(*data)) {
            bool any = false;
            TArray<uint32_t> ignored;
            data = CollectList(walk, data + 1, &ignored, &any);
        } else {
            data = SkipParam(walk, data);
        }
    }
    return data;
}

// Copies the template's plain text and replaces each placeholder. The parameters are searched from
// their start every time, so placeholders may come in any order and repeat. No run markers are
// written; a caller that needs a literal run adds them around the call.
const char16_t* FillTemplate(CWalk& walk, const char16_t* params, const char16_t* templ,
                             CTextBuffer* destination)
{
    const char16_t* t = templ;
    for (;;) {
        const char16_t* run = t;
        while (*t && *t != u'%')
            ++t;
        destination->Append(run, unsigned(t - run));
        if (!*t)
            break;
        // A doubled percent sign stands for one: "50%%" gives "50%".
        if (t[1] == u'%') {
            destination->Push(u'%');
            t += 2;
            continue;
        }
        const unsigned number = PlaceholderNumber(t + 1);
        const char16_t* close = t + 1;
        while (*close && *close != u'%')
            ++close;
        // A percent sign without a partner ends the fill; the text before it is already written
        // and the rest is dropped.
        if (!*close)
            break;
        t = close + 1;
        // An unknown name between percent signs is removed from the output, as the position has
        // already moved past it.
        if (number)
            FillPlaceholder(walk, params, number, destination);
    }
    // The parameters are passed over once here, whichever of them the template used, so that the
    // caller can carry on at the word that ends the segment.
    return SkipParams(walk, params);
}

//----------------------------------------------------------------------------
// Substituting
//----------------------------------------------------------------------------

struct CSubstitute
{
    // The source is still being read while the destination grows, so the two must be different
    // buffers.
    CWalk walk;
    uint32_t stringId;
    const char16_t* templ;
    CTextBuffer* destination;
    TArray<uint32_t>* ids;

    // Copies a number as it stands.
    const char16_t* CopyNumber(const char16_t* data)
    {
        const char16_t* start = data;
        ReadNumber(walk, data);
        destination->Append(start, unsigned(data - start));
        return data;
    }

    // Whether each nested parameter of the parameters at data is free of
    // segments.
    bool NestedResolved(const char16_t* data)
    {
        while (*data > CONCAT_LITERAL) {
            if (IsParamSegment(*data)) {
                // The caller's id list doubles as scratch space: whatever CollectList pushes is
                // cut off again at the mark, so ids reported earlier stay and none are added.
                const unsigned mark = ids->Count();
                bool any = false;
                data = CollectList(walk, data + 1, ids, &any);
                ids->Truncate(mark);
                if (any)
                    return false;
            } else {
                data = SkipParam(walk, data);
            }
        }
        return true;
    }

    // Copies one list up to and including its end word, calling itself for nested ones. It sets
    // unresolved when a segment remains in this list and replaced when one was filled directly in
    // it. Neither flag is ever cleared, so the caller starts them at false.
    const char16_t* List(const char16_t* data, bool* unresolved, bool* replaced)
    {
        for (;;) {
            const char16_t word = *data;
            if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
                destination->Push(word);
                return data + 1;
            }
            if (word == CONCAT_LITERAL) {
                const char16_t* end = SkipChars(walk, data + 1);
                destination->Append(data, unsigned(end - data));
                data = end;
                continue;
            }
            const char16_t* head = data;
            if (word == CONCAT_CODED)
                ++data;
            uint64_t key;
            const uint32_t id = ReadHead(walk, data, &key);
            // A matching segment that still has segments inside is copied instead of filled. With
            // id 5 nested in id 5, this pass fills the inner one and reports 5 again for the outer
            // one.
            if (id == stringId && NestedResolved(data)) {
                // The filled text gets its own run markers, so the output remains a coded string
                // that can be walked again. An empty template leaves an empty run.
                destination->Push(CONCAT_LITERAL);
                data = FillTemplate(walk, data, templ, destination);
                destination->Push(TERM_INTERMEDIATE);
                *replaced = true;
                continue;
            }
            // Copies the words from the optional CONCAT_CODED through the key unchanged, since a
            // later pass needs both the id and the key.
            destination->Append(head, unsigned(data - head));
            *unresolved = true;
            bool allFree = true;
            // Shared by all nested parameters of this segment, so one replacement in any of them
            // is enough.
            bool anyReplaced = false;
            while (*data > CONCAT_LITERAL) {
                const char16_t kind = *data;
                if (IsParamSegment(kind)) {
                    destination->Push(kind);
                    bool innerUnresolved = false;
                    data = List(data + 1, &innerUnresolved, &anyReplaced);
                    if (innerUnresolved)
                        allFree = false;
                } else if (IsParamLiteral(kind)) {
                    const char16_t* end = SkipChars(walk, data + 1);
                    destination->Append(data, unsigned(end - data));
                    data = end;
                } else {
                    WALK_CHECK(walk, IsParam(kind), "IsParam(data)");
                    destination->Push(kind);
                    data = CopyNumber(data + 1);
                }
            }
            // Reports the segment only if this pass removed its last obstacle. With B and C nested
            // in A, filling B reports nothing; filling C afterwards reports A. A segment that had
            // no nested segments to begin with is not reported, as TextParserCollectIds already
            // yields it.
            if (allFree && anyReplaced)
                ids->Push(id);
        }
    }
};

//----------------------------------------------------------------------------
// Resolving parameters
//----------------------------------------------------------------------------

struct CResolve
{
    CWalk walk;
    unsigned firstKind;
    unsigned lastKind;
    TextResolveFunc resolve;
    CTextBuffer* destination;

    // Copies the list as it stands except for numeric parameters from firstKind to lastKind.
    // Nested lists are handled by recursion, so parameters at any depth are resolved.
    const char16_t* List(const char16_t* data)
    {
        for (;;) {
            const char16_t word = *data;
            if (word == TERM_FINAL || word == TERM_INTERMEDIATE) {
                destination->Push(word);
                return data + 1;
            }
            if (word == CONCAT_LITERAL) {
                const char16_t* end = SkipChars(walk, data + 1);
                destination->Append(data, unsigned(end - data));
                data = end;
                continue;
            }
            const char16_t* head = data;
            if (word == CONCAT_CODED)
                ++data;
            uint64_t key;
            ReadHead(walk, data, &key);
            destination->Append(head, unsigned(data - head));
            while (*data > CONCAT_LITERAL) {
                const char16_t kindWord = *data;
                // A word below the parameter range wraps to a huge unsigned value, misses the
                // range test and ends up in SkipParam, whose check rejects it.
                const unsigned kind = kindWord - WORD_VALUE_BASE;
                if (IsParamSegment(kindWord)) {
                    destination->Push(kindWord);
                    data = List(data + 1);
                } else if (IsParamLiteral(kindWord)) {
                    const char16_t* end = SkipChars(walk, data + 1);
                    destination->Append(data, unsigned(end - data));
                    data = end;
                } else if (kind >= firstKind && kind <= lastKind) {
                    // The range comes from the caller and must cover numeric kinds only.
                    WALK_CHECK(walk, IsParamNumeric(kindWord), "IsParamNumeric(checkData)");
                    ++data;
                    const uint32_t value = uint32_t(ReadNumber(walk, data));
                    const char16_t* result = resolve(value);
                    if (result) {
                        // The distance from firstKind picks the coded slot: firstKind + 1 becomes
                        // TEXT_PARAM_CODED_2. There are three such slots, so the range must not
                        // span more than three kinds.
                        destination->Push(
                            char16_t(WORD_VALUE_BASE + TEXT_PARAM_CODED_1 + kind - firstKind));
                        // The result goes in without its final zero word, which would end the
                        // whole string early; the TERM_INTERMEDIATE below closes it as a nested
                        // list. It is not walked itself, so numeric parameters inside it stay as
                        // they are.
                        destination->Append(result, StrLen(result));
                    } else {
                        // Without a string the parameter becomes an empty literal of the same
                        // position, which keeps the segment well formed.
                        destination->Push(
                            char16_t(WORD_VALUE_BASE + TEXT_PARAM_LITERAL_1 + kind - firstKind));
                    }
                    destination->Push(TERM_INTERMEDIATE);
                } else {
                    const char16_t* end = SkipParam(walk, data);
                    destination->Append(data, unsigned(end - data));
                    data = end;
                }
            }
        }
    }
};

// Records the string under way for failure dumps.
struct CDebugScope
{
    // Kept from construction, so the destructor clears the same context that was marked.
    TextContext* m_context;
    CDebugScope(const char16_t* data, uint32_t stringId = 0, const char16_t* templ = nullptr)
        : m_context(TextContextGet())
    {
        // Walks with a scope must not overlap in one context. The resolve callback runs inside
        // such a scope, so it must not start another of these walks there.
        ASSERT(!m_context->parserDebugDataStart);
        m_context->parserDebugDataStart = data;
        m_context->parserDebugStringId = stringId;
        m_context->parserDebugTemplate = templ;
    }
    ~CDebugScope()
    {
        m_context->parserDebugDataStart = nullptr;
        m_context->parserDebugTemplate = nullptr;
    }
};

} // namespace

void TextParserCollectIds(const char16_t* codedString, TArray<uint32_t>* ids)
{
    CDebugScope scope(codedString);
    CWalk walk{codedString};
    bool any = false;
    CollectList(walk, codedString, ids, &any);
}

uint64_t TextParserFindKey(const char16_t* codedString, uint32_t stringId)
{
    CDebugScope scope(codedString);
    CWalk walk{codedString};
    uint64_t key = 0;
    // The result is 0 both when the id does not occur and when its last segment carries no key.
    FindKeyList(walk, codedString, stringId, &key);
    return key;
}

void TextParserSubstitute(const char16_t* source, uint32_t stringId, const char16_t* templ,
                          CTextBuffer* destination, TArray<uint32_t>* ids)
{
    CDebugScope scope(source, stringId, templ);
    CSubstitute substitute{CWalk{source}, stringId, templ, destination, ids};
    bool unresolved = false;
    bool replaced = false;
    // The flags matter between nesting levels; at the outermost level they are just required
    // arguments. The caller learns about progress from ids.
    substitute.List(source, &unresolved, &replaced);
}

const char16_t* TextParserFillTemplate(const char16_t* params, const char16_t* templ,
                                       CTextBuffer* destination)
{
    // Opens no debug scope, so it can also run while one is active. A failure dump starts at the
    // parameters, not at the head of their segment.
    CWalk walk{params};
    return FillTemplate(walk, params, templ, destination);
}

void TextParserResolveParams(const char16_t* source, unsigned firstKind, unsigned lastKind,
                             TextResolveFunc resolve, CTextBuffer* destination)
{
    CDebugScope scope(source);
    CResolve walker{CWalk{source}, firstKind, lastKind, resolve, destination};
    walker.List(source);
}
