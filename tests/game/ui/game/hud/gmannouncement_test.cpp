// The announcement window: a second announcement replaces the first, and a
// text that does not decode opens an empty window.
#include "game/ui/game/hud/gmannouncement.h"

#include "base/rtl/array.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliint.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <cstring>

// Plays the server by handing announcement records straight to the character client's broadcast
// handler, then reads back what the announcement dialog holds. Announce builds the record, and
// Shown walks from the dialog through its view to the page and asks that for its coded text,
// giving an empty string when there is none. The one test compares window ids as well as texts.
class GmAnnouncementTest : public GmMsgTest
{
  protected:
    // The announcement the server sends: its id and the text (64 characters).
    static void Announce(const char16_t* text)
    {
        // A 4-byte id, then room for 64 UTF-16 units. The copy leaves the terminator out, so a
        // text must stay below 64 units for the zeroed rest to end it.
        uint8_t record[4 + 128] = {};
        const uint32_t id = 0x33;
        std::memcpy(record, &id, 4);
        std::memcpy(record + 4, text, std::char_traits<char16_t>::length(text) * 2);
        CharCliOnBroadcast(record, nullptr);
    }
    std::u16string Shown()
    {
        const uint32_t window = Dialog(GM_DLG_ANNOUNCEMENT);
        const uint32_t page = CtlViewGetPage(FrameGetChild(window, ANNOUNCEMENT_CHILD_VIEW));
        const TArray<char16_t> coded = FrameAsk<TArray<char16_t>>(page, CTLTEXTML_MSG_GET_CODED);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
};

TEST_F(GmAnnouncementTest, ASecondAnnouncementReplacesTheFirst)
{
    Create();
    const std::u16string first = TextEncodeId(823), second = TextEncodeId(836);
    Announce(first.c_str());
    const uint32_t window = Dialog(GM_DLG_ANNOUNCEMENT);
    ASSERT_TRUE(window);
    EXPECT_EQ(Shown(), first);
    Announce(second.c_str());
    Step();
    ASSERT_TRUE(Dialog(GM_DLG_ANNOUNCEMENT));
    // The id kept from before must be dead: a window that merely swapped its text would pass the
    // text check but not this one.
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_EQ(Shown(), second);

    // Counted beforehand, so that only a message logged by this announcement can raise it.
    const unsigned before = Logged("not a coded text");
    Announce(u"plain words");
    EXPECT_TRUE(Dialog(GM_DLG_ANNOUNCEMENT));
    EXPECT_EQ(Shown(), u"");
    EXPECT_GT(Logged("not a coded text"), before);
}
