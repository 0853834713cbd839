// Reads the first segment of a coded string back: its string id and its
// parameters by kind, for the tests of the tables that return coded strings.
#pragma once

#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

struct CodedRead
{
    uint32_t id = 0;
    std::map<unsigned, uint32_t> numbers;        // kinds 1 to 6
    std::map<unsigned, std::u16string> literals; // kinds 7 to 9, backslashes dropped
    std::map<unsigned, uint32_t> coded;          // kinds 10 to 12: the nested string id
};

inline uint32_t CodedReadNumber(const char16_t** words)
{
    uint32_t value = 0;
    for (;;) {
        const char16_t w = *(*words)++;
        value = value * TEXT_NUMBER_RADIX + ((w & 0x7FFF) - WORD_VALUE_BASE);
        if (!(w & WORD_BIT_MORE))
            return value;
    }
}

inline CodedRead CodedParse(const char16_t* words)
{
    EXPECT_TRUE(TextValidateCoded(words));
    CodedRead result;
    result.id = CodedReadNumber(&words);
    while (*words > CONCAT_LITERAL) {
        const unsigned kind = unsigned(*words++) - WORD_VALUE_BASE;
        if (kind >= TEXT_PARAM_LITERAL_1 && kind <= TEXT_PARAM_LITERAL_3) {
            std::u16string text;
            for (; *words != TERM_INTERMEDIATE; ++words) {
                if (*words == u'\\')
                    ++words;
                text += *words;
            }
            ++words;
            result.literals[kind] = text;
        } else if (kind >= TEXT_PARAM_CODED_1 && kind <= TEXT_PARAM_CODED_3) {
            result.coded[kind] = CodedReadNumber(&words);
            int depth = 1;
            while (depth) {
                const char16_t w = *words++;
                if (w == TERM_INTERMEDIATE)
                    --depth;
                else if (w >= WORD_VALUE_BASE + TEXT_PARAM_CODED_1 &&
                         w <= WORD_VALUE_BASE + TEXT_PARAM_CODED_3)
                    ++depth;
            }
        } else {
            result.numbers[kind] = CodedReadNumber(&words);
        }
    }
    return result;
}
