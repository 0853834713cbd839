/*
 * Turns runs of consecutive string ids into string files: each id's text becomes one plain record,
 * in id order, and the finished bytes are paired with the file ids of the constant text table.
 */
#include "tools/content/contentstrings.h"

#include "base/rtl/rtlstr.h"
#include "game/const/consttext.h"
#include "tools/content/contentenglish.h"
#include "tools/strfile/strfilelib.h"

#include <cstring>

namespace {

// The text of one string: its English text, or for an id that nothing
// names the placeholder "Text N".
std::u16string ContentStringText(uint32_t id)
{
    const std::string placeholder = "Text " + std::to_string(id);
    const char* english = ContentEnglishText(id);
    const char* text = english ? english : placeholder.c_str();
    // UTF-8 never needs more UTF-16 units than it has bytes, so this size is enough; the resize
    // then cuts it to the count returned.
    std::u16string wide(std::strlen(text) + 1, u'\0');
    wide.resize(StrFromUtf8(wide.data(), text, unsigned(wide.size())));
    return wide;
}

} // namespace

std::vector<uint8_t> ContentStringFile(uint32_t first, uint32_t nameId, const std::u16string& name)
{
    std::vector<StrFileRecord> records;
    // Stops short of CONST_TEXT_NONE, so a file that reaches it holds fewer records.
    for (uint32_t id = first; id < first + STRFILE_STRINGS_PER_FILE && id < CONST_TEXT_NONE; ++id)
        records.push_back(StrFileRecordPlain(id == nameId ? name : ContentStringText(id)));
    return StrFileBuild(records);
}

std::vector<ContentArtFile> ContentEnglishStringFiles()
{
    std::vector<ContentArtFile> files;
    const ConstFileRef* refs = ConstTextGetFileIds(0);
    for (unsigned j = 0; j < CONST_TEXT_FILES; ++j) {
        const uint32_t first = j * STRFILE_STRINGS_PER_FILE;
        // A skipped slot still counts in j, so later files keep their ids: slot 2 starts at 2,048
        // regardless.
        if (!refs[j].file || first >= CONST_TEXT_NONE)
            continue;
        // The loop never reaches CONST_TEXT_NONE, so passing it as nameId replaces no text.
        files.push_back({refs[j].file, ContentStringFile(first, CONST_TEXT_NONE, u"")});
    }
    return files;
}
