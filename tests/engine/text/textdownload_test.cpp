// A missing string file comes through the registered download function: the
// function asks the real file client, which fetches the file from the test
// realm's file server on loopback into the default archive, where the string
// cache finds it on a later poll.
#include "engine/text/text.h"
#include "tests/support/realm/realmclienttest.h"
#include "tools/strfile/strfilelib.h"
#include "tests/support/wait/testwait.h"

#include <string>
#include <vector>

namespace {

const uint32_t STRING_BASE_ID = 0x3000;
const uint32_t STRING_FILE_ID = 0x300002;

std::vector<uint32_t> s_requested;
std::vector<std::u16string> s_texts;

// The game's download function: the file's name is its base id.
void DownloadThroughFileClient(uint32_t baseId)
{
    s_requested.push_back(baseId);
    FileCliRequest(&baseId, 1, 0);
}

void OnText(void*, const char16_t* text)
{
    s_texts.emplace_back(text);
}

} // namespace

class TextDownload : public CRealmClientTest
{
};

TEST_F(TextDownload, MissingStringFileArrivesThroughTheFileClient)
{
    s_requested.clear();
    s_texts.clear();
    // The realm's content with one string file of 1,024 records added.
    std::vector<StrFileRecord> records(STRFILE_STRINGS_PER_FILE);
    records[9] = StrFileRecordPlain(u"Downloaded %num1% string[s]");
    AddItem(STRING_BASE_ID, STRING_FILE_ID, StrFileBuild(records));
    ASSERT_NO_FATAL_FAILURE(Start());

    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(STRING_BASE_ID, name);
    const char16_t* names[] = {name};
    TextSetDownloadFunc(DownloadThroughFileClient, STRFILE_STRINGS_PER_FILE);
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, 1, names);
    TextDecode(TextEncode(9, TEXT_PARAM_NUMBER_1, 2u, TEXT_PARAM_END), OnText, nullptr);
    TextBufferRecycle();
    EXPECT_TRUE(s_texts.empty());
    EXPECT_EQ(s_requested, std::vector<uint32_t>{STRING_BASE_ID});

    // The client's updates: events, the file client, the text cache.
    const auto deadline = std::chrono::steady_clock::now() + TEST_WAIT_GUARD;
    uint32_t last = ExeTimeGetMs();
    while (s_texts.empty() && std::chrono::steady_clock::now() < deadline) {
        const uint32_t now = ExeTimeGetMs();
        Step();
        TextCacheUpdate(now - last);
        TextBufferRecycle();
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(s_texts, std::vector<std::u16string>{u"Downloaded 2 strings"});
    EXPECT_EQ(s_requested.size(), 1u);
}
