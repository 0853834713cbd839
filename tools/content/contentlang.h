// Each language's name in that language itself, for the string file of the
// language that holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ContentLanguageName
{
    unsigned language;
    uint32_t nameId; // the language's name string
    std::u16string name;
};

// Languages 1 to 10 (English's own name is its placeholder text).
std::vector<ContentLanguageName> ContentLanguageNames();
