// Coded strings: the word format of numbers and parameters, appending, and
// the validator.
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned> Words(const char16_t* coded)
{
    std::vector<unsigned> words;
    do
        words.push_back(*coded);
    while (*coded++);
    return words;
}

typedef std::vector<unsigned> W;

} // namespace

TEST(TextCoded, EncodesStringIdsInBase32512)
{
    const struct
    {
        uint32_t id;
        W words;
    } cases[] = {
        {0, {0x0100, 0}},
        {32511, {0x7FFF, 0}},
        {32512, {0x8101, 0x0100, 0}},
        {100000, {0x8103, 0x0AA0, 0}},
        {4294967295u, {0x8104, 0x8908, 0x08FF, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Words(TextEncodeId(c.id)), c.words) << c.id;
        EXPECT_TRUE(TextValidateCoded(TextEncodeId(c.id)));
    }
    TextBufferRecycle();
}

TEST(TextCoded, EncodesParameters)
{
    const char16_t* inner = TextEncodeId(7);
    const char16_t* coded = TextEncode(5, TEXT_PARAM_NUMBER_2, 40000u, TEXT_PARAM_LITERAL_1,
                                       u"a[b]\\", TEXT_PARAM_CODED_3, inner, TEXT_PARAM_END);
    const W expected = {0x0105, 0x0102, 0x8101, 0x0100 + 7488, 0x0107, u'a',   92,     u'[', u'b',
                        92,     u']',   92,     u'\\',         1,      0x010C, 0x0107, 1,    0};
    EXPECT_EQ(Words(coded), expected);
    EXPECT_TRUE(TextValidateCoded(coded));
    // Control characters of a player's text cannot be carried: they become spaces.
    EXPECT_EQ(Words(TextEncode(1, TEXT_PARAM_LITERAL_1, u"a\tb", TEXT_PARAM_END)),
              (W{0x0101, 0x0107, u'a', u' ', u'b', 1, 0}));
    TextBufferRecycle();
}

TEST(TextCoded, AppendsWithConcatenationOnlyAfterAString)
{
    CTextBuffer buffer;
    EXPECT_EQ(Words(TextBufferAppendId(&buffer, 3)), (W{0x0103, 0}));
    EXPECT_EQ(Words(TextBufferAppendId(&buffer, 4)), (W{0x0103, 2, 0x0104, 0}));
    EXPECT_EQ(Words(TextEncodeIdToBuffer(&buffer, 9)), (W{0x0109, 0}));

    const char16_t empty[] = {0};
    EXPECT_EQ(Words(TextEncodeAppendId(empty, 6)), (W{0x0106, 0}));
    EXPECT_EQ(Words(TextEncodeAppend(TextEncodeId(6), 8, TEXT_PARAM_NUMBER_1, 1u, TEXT_PARAM_END)),
              (W{0x0106, 2, 0x0108, 0x0101, 0x0101, 0}));
    TextBufferRecycle();
}

TEST(TextCoded, ValidatorRefusesBrokenStrings)
{
    const struct
    {
        W words;
        bool valid;
    } cases[] = {
        {{0}, false},                            // empty
        {{3, u'a', 1, 0x0101, 0}, false},        // begins with a literal run
        {{2, 0x0101, 0}, false},                 // begins with a concatenation
        {{0x0101, 0x0107, u'a', 1, 0}, true},    // literal parameter
        {{0x0101, 0x0107, 5, 1, 0}, false},      // character below 10
        {{0x0101, 0x0110, 0x0101, 0}, false},    // kind word 272
        {{0x0101, 0x010A, 0x0102, 1, 0}, true},  // nested coded string
        {{0x0101, 0x010A, 0x0102, 0}, false},    // nested string never ends
        {{0x0101, 3, u'x', 1, 0x0102, 0}, true}, // literal run, then a segment
        {{0x8101, 0}, false},                    // number never ends
        {{0x0101, 2, 0, 0}, false},              // concatenation of nothing
        {{0x0101, 1, 0}, false},                 // intermediate end outside a nested list
        {{0x0101, 0x8101, 0x0100, 0x0102, 0x0105, 0}, true}, // key, then a number
        {{0x0101, 0x0200, 0x0102, 0}, false},                // key of one word: read as a kind word
        {{0x0101, 0x0101, 0x0100, 2, 0x0102, 3, u'x', 1, 0}, true}, // mixed items
    };
    for (const auto& c : cases) {
        std::vector<char16_t> text(c.words.begin(), c.words.end());
        EXPECT_EQ(TextValidateCoded(text.data()), c.valid) << ::testing::PrintToString(c.words);
    }
    // Words after the final word before the given end.
    const char16_t trailing[] = {0x0101, 0, 0x0101, 0};
    EXPECT_EQ(CParser::Validate(trailing, trailing + 4, false), nullptr);
}

TEST(TextCoded, ProtectedStringsEncodeAsZero)
{
    uint32_t bits[2] = {0, 1u << 3}; // id 35
    TextSetEncryptedStrings(64, bits);
    EXPECT_EQ(Words(TextEncodeId(35)), (W{0x0100, 0}));
    EXPECT_EQ(Words(TextEncodeId(34)), (W{0x0122, 0}));
    const uint32_t none[2] = {0, 0};
    TextSetEncryptedStrings(64, none);
    TextBufferRecycle();
}

TEST(TextCodedDeathTest, StrictValidationIsFatal)
{
    const char16_t broken[] = {0x0101, 0x0110, 0};
    EXPECT_DEATH(CParser::Validate(broken, broken + 3, true), "IsParam");
}

TEST(TextCoded, NestingIsLimited)
{
    // Nested strings 31 deep pass; one more level is refused, so the walkers
    // never recurse without bound on a server's string.
    for (unsigned depth : {TEXT_NESTING_MAX - 1, TEXT_NESTING_MAX}) {
        std::vector<char16_t> text = {0x0101};
        for (unsigned i = 0; i < depth; ++i) {
            text.push_back(0x010A);
            text.push_back(0x0101);
        }
        text.insert(text.end(), depth, 1);
        text.push_back(0);
        EXPECT_EQ(TextValidateCoded(text.data()), depth < TEXT_NESTING_MAX) << depth;
    }
}

TEST(TextCoded, EncodesFromAndJoinsCodedStrings)
{
    // The head of a string with a key is copied word for word.
    const char16_t keyed[] = {0x0109, 0x8101, 0x0102, 0x0105, 0x0100, 0};
    EXPECT_EQ(Words(TextEncodeFromCoded(keyed, TEXT_PARAM_NUMBER_1, 7u, TEXT_PARAM_END)),
              (W{0x0109, 0x8101, 0x0102, 0x0101, 0x0107, 0}));
    EXPECT_EQ(Words(TextConcatCoded(u"", TextEncodeId(4))), (W{0x0104, 0}));
    EXPECT_EQ(Words(TextConcatCoded(TextEncodeId(3), TextEncodeId(4))), (W{0x0103, 2, 0x0104, 0}));
    CTextBuffer buffer;
    EXPECT_EQ(Words(TextBufferAppendCoded(&buffer, TextEncodeId(6))), (W{0x0106, 0}));
    EXPECT_EQ(Words(TextBufferAppendCoded(&buffer, TextEncodeId(7))), (W{0x0106, 2, 0x0107, 0}));
    TextBufferRecycle();
}

namespace {

const char16_t* ResolveEven(uint32_t value)
{
    return value % 2 ? nullptr : TextEncodeId(value + 1);
}

} // namespace

TEST(TextCoded, ResolvesParameters)
{
    // Kinds 13 and 14 become nested strings (kinds 10, 11) or empty literal
    // text (kinds 7, 8); kind 1 and the nested string's own kind 13 inside
    // are handled as they stand and recursively.
    const char16_t* inner = TextEncode(9, TEXT_PARAM_RESOLVE_1, 4u, TEXT_PARAM_END);
    const char16_t* coded =
        TextEncode(5, TEXT_PARAM_RESOLVE_1, 2u, TEXT_PARAM_RESOLVE_2, 3u, TEXT_PARAM_NUMBER_1, 2u,
                   TEXT_PARAM_CODED_1, inner, TEXT_PARAM_END);
    const char16_t* resolved =
        TextResolveParams(coded, TEXT_PARAM_RESOLVE_1, TEXT_PARAM_RESOLVE_3, ResolveEven);
    EXPECT_EQ(Words(resolved), (W{0x0105, 0x010A, 0x0103, 1, 0x0108, 1, 0x0101, 0x0102, 0x010A,
                                  0x0109, 0x010A, 0x0105, 1, 1, 0}));
    EXPECT_TRUE(TextValidateCoded(resolved));
    // Nothing in range: an equal copy.
    const char16_t* plain = TextEncode(5, TEXT_PARAM_NUMBER_2, 2u, TEXT_PARAM_END);
    EXPECT_EQ(Words(TextResolveParams(plain, 13, 15, ResolveEven)), Words(plain));
    // A range that makes kinds past the table gives string id 0.
    EXPECT_EQ(Words(TextResolveParams(coded, 1, 15, ResolveEven)), (W{0x0100, 0}));
    TextBufferRecycle();
}
