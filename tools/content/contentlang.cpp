// Each language's name in that language itself.
#include "tools/content/contentlang.h"

#include "game/lang/lang.h"

// Joins a fixed table of language numbers and names with the text id LangGetNameTextId gives for
// each number, returning a new vector in table order.
std::vector<ContentLanguageName> ContentLanguageNames()
{
    // The names are written as UTF-16 escapes, so they don't depend on the source file's encoding.
    static const struct
    {
        unsigned language;
        const char16_t* name;
    } s_names[] = {
        {1, u"\uD55C\uAD6D\uC5B4"},
        {2, u"Fran\u00E7ais"},
        {3, u"Deutsch"},
        {4, u"Italiano"},
        {5, u"Espa\u00F1ol"},
        {6, u"\u7E41\u9AD4\u4E2D\u6587"},
        {7, u"\u7B80\u4F53\u4E2D\u6587"},
        {8, u"\u65E5\u672C\u8A9E"},
        {9, u"Polski"},
        {10, u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    };
    std::vector<ContentLanguageName> names;
    for (const auto& n : s_names)
        names.push_back({n.language, LangGetNameTextId(n.language), n.name});
    return names;
}
