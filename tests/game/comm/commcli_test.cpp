// Coded texts posted to the chat window: player-id parameters resolved, an
// invalid text or comm type dropped with a rate-limited log line; the server
// notice codes' texts.
#include "game/comm/commcli.h"

#include "base/rtl/rtllog.h"
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct CCommcliPosted
{
    int32_t commType;
    std::vector<char16_t> text;
};
std::vector<CCommcliPosted> s_commcliPosted;
std::mutex s_commcliLogMutex;
std::vector<std::u16string> s_commcliLog;

void CommcliOnUi(uint32_t msgId, const void* data)
{
    ASSERT_EQ(msgId, COMM_UI_MSG_CODED_TEXT);
    const auto* rec = static_cast<const CommCliCodedTextRec*>(data);
    const char16_t* end = rec->codedText;
    while (*end)
        ++end;
    s_commcliPosted.push_back({rec->commType, std::vector<char16_t>(rec->codedText, end)});
}

void CommcliLogSink(int, const char16_t* text)
{
    std::lock_guard<std::mutex> lock(s_commcliLogMutex);
    s_commcliLog.push_back(text);
}

class CommCliTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        s_commcliPosted.clear();
        s_commcliLog.clear();
        LogRepeatClear();
        LogAddSink(CommcliLogSink);
        CommCliSetUiObserver(CommcliOnUi);
    }
    void TearDown() override
    {
        CommCliSetUiObserver(nullptr);
        LogRemoveSink(CommcliLogSink);
        TextBufferRecycle();
    }
    static unsigned Dropped()
    {
        std::lock_guard<std::mutex> lock(s_commcliLogMutex);
        unsigned n = 0;
        for (const std::u16string& line : s_commcliLog)
            n += line.find(u"invalid coded text") != std::u16string::npos;
        return n;
    }
};

} // namespace

TEST_F(CommCliTest, PostsValidTextsWithPlayerParametersResolved)
{
    const std::u16string plain = TextEncode(5, TEXT_PARAM_NUMBER_1, 2u, TEXT_PARAM_END);
    CommCliShowCodedText(3, plain.c_str());
    // A player id (kind 13) of a player the client does not know becomes an
    // empty literal: the parameter's kind changes, the id is gone.
    CommCliShowCodedText(14, TextEncode(5, TEXT_PARAM_RESOLVE_1, 77u, TEXT_PARAM_END));
    ASSERT_EQ(s_commcliPosted.size(), 2u);
    EXPECT_EQ(s_commcliPosted[0].commType, 3);
    EXPECT_EQ(s_commcliPosted[0].text, std::vector<char16_t>(plain.begin(), plain.end()));
    EXPECT_EQ(s_commcliPosted[1].commType, 14);
    const std::vector<char16_t>& resolved = s_commcliPosted[1].text;
    EXPECT_EQ(std::u16string(resolved.begin(), resolved.end()).find(char16_t(0x100 + 77)),
              std::u16string::npos);
    EXPECT_EQ(Dropped(), 0u);
}

TEST_F(CommCliTest, DropsInvalidTextsWithOneLogLine)
{
    const char16_t* valid = TextEncode(5, TEXT_PARAM_END);
    const char16_t notCoded[] = {u'h', u'i', 0};
    const char16_t cut[] = {0x0105, 0x010A, 0};
    for (int round = 0; round < 3; ++round) {
        CommCliShowCodedText(0, notCoded);
        CommCliShowCodedText(0, cut);
        CommCliShowCodedText(COMM_TYPES, valid);
        CommCliShowCodedText(-1, valid);
    }
    EXPECT_TRUE(s_commcliPosted.empty());
    // Repeats of a line within the log's quiet time are dropped: one line for
    // each comm type.
    EXPECT_EQ(Dropped(), 3u);
}

TEST(CommCli, NoticeCodesMapToTheirTexts)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {2, 1646}, {118, 1646}, {23, 501}, {231, 83574}, {117, 1919}, {0, 0}, {3, 0}, {1000, 0}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(CommCliGetCodeTextId(code), text) << code;
}
