// The realm's English strings: the text of every string id the program
// names, with the slots the client fills (%num1% to %num6% numbers,
// %str1% to %str3% texts or nested coded strings, <a=N>...</a> links and the
// fix-up tags such as [s] after a number). content --strings writes them into
// the English string files; an id without a row keeps its placeholder.
#pragma once

#include <cstddef>
#include <cstdint>

struct ContentEnglishString
{
    uint32_t id;
    const char* text; // UTF-8
};

// Every row, grouped by the screen that shows it; each id once.
const ContentEnglishString* ContentEnglishStrings(size_t* count);
// The text of one id, null when the id has none.
const char* ContentEnglishText(uint32_t id);
