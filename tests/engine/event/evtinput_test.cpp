/*
 * Posts window messages and input method records, turns them into events with OsInputToEvents, and
 * checks the ids and payload words that land in the queue. Drain also hands each event to
 * EventTrackState, so the state queries answer for the input just read. That state outlives a
 * test, which is why SetUp resets it. The gamepad test works apart from the fixture: it polls an
 * SDL virtual controller through EventPostGamepad and reads its own queue.
 */
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/osgamepad.h"
#include "base/os/win32/osinput.h"
#include "engine/event/evtinput.h"
#include "engine/event/evtint.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One drained event with its own copy of the payload, which stays usable after the reader is
// finished. U and F read the 4-byte word at an index as an integer or a float; the caller must
// keep the index inside the data.
struct Ev
{
    unsigned id;
    std::vector<uint8_t> data;

    uint32_t U(unsigned word) const
    {
        uint32_t v;
        std::memcpy(&v, data.data() + 4 * word, 4);
        return v;
    }
    float F(unsigned word) const
    {
        float v;
        std::memcpy(&v, data.data() + 4 * word, 4);
        return v;
    }
};

class EventInputTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EventQueueInit(&m_queue);
        EventInputResetState();
    }
    void TearDown() override
    {
        // Takes out whatever a test left unread before the queue is destroyed.
        Drain();
        EventQueueDestroy(&m_queue);
    }

    static void Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        const OsWndMsg record = {0, message, wParam, lParam, nullptr};
        OsInputPostRecord(&record);
    }
    static void Key(SDL_Scancode scancode, bool down)
    {
        // The scancode sits in the low bits of lParam. A release also sets the up and repeat bits,
        // and the repeat bit is what comes back in word 1 of a key-up event.
        Post(down ? OS_WM_KEYDOWN : OS_WM_KEYUP, 0,
             intptr_t(scancode | (down ? 0u : OS_KEY_LPARAM_UP | OS_KEY_LPARAM_REPEAT)));
    }
    static void Mouse(uint32_t message, int x, int y) { Post(message, 0, OsWndMakePoint(x, y)); }

    // One step's input, dispatched through the tracked state.
    std::vector<Ev> Step()
    {
        OsInputToEvents(&m_queue);
        return Drain();
    }

    std::vector<Ev> Drain()
    {
        std::vector<Ev> out;
        EventQueueReader reader;
        EventQueueReaderAttach(&reader, &m_queue);
        unsigned id, bytes;
        bool source;
        const void* data;
        while (EventQueueReaderPop(&reader, &id, &bytes, &source, &data)) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            // Tracking happens record by record, in queue order, so after a Step the state
            // reflects its last event.
            EventTrackState(id, data);
            out.push_back({id, std::vector<uint8_t>(p, p + bytes)});
        }
        EventQueueReaderFinish(&reader);
        return out;
    }

    static std::vector<unsigned> Ids(const std::vector<Ev>& events)
    {
        std::vector<unsigned> ids;
        for (const Ev& e : events)
            ids.push_back(e.id);
        return ids;
    }

    EventQueue m_queue;
};

} // namespace

TEST_F(EventInputTest, KeysTrackModifiersAndAStrayReleaseIsDropped)
{
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_B, false);           // never pressed: dropped
    Key(SDL_SCANCODE_PRINTSCREEN, false); // Print Screen: a press is made up
    std::vector<Ev> ev = Step();
    ASSERT_EQ(Ids(ev), (std::vector<unsigned>{EVENT_KEY_DOWN, EVENT_KEY_DOWN, EVENT_KEY_DOWN,
                                              EVENT_KEY_UP}));
    // Word 0 is the key and word 2 the modifiers. The shift press already counts itself: its own
    // event carries EVENT_MOD_SHIFT.
    EXPECT_EQ(ev[0].U(0), 2u);
    EXPECT_EQ(ev[0].U(2), EVENT_MOD_SHIFT);
    EXPECT_EQ(ev[1].U(0), 65u);
    EXPECT_EQ(ev[1].U(2), EVENT_MOD_SHIFT);
    // The made-up press has no flags, while the real release behind it keeps its repeat flag. The
    // pair leaves key 16 up.
    EXPECT_EQ(ev[2].U(0), 16u);
    EXPECT_EQ(ev[2].U(1), 0u);
    EXPECT_EQ(ev[3].U(0), 16u);
    EXPECT_EQ(ev[3].U(1), uint32_t(OS_MSG_FLAG_REPEAT));
    EXPECT_TRUE(EventIsKeyDown(65));
    EXPECT_TRUE(EventIsKeyDown(2));
    EXPECT_FALSE(EventIsKeyDown(16));

    // Deactivating the window releases every held key, in key order.
    Post(OS_WM_ACTIVATE, 0, 0);
    Post(OS_WM_CHAR, 'x', 0);
    ev = Step();
    // Only keys 2 and 65 are still held. The character posted after the deactivation comes behind
    // both releases.
    ASSERT_EQ(Ids(ev), (std::vector<unsigned>{EVENT_KEY_UP, EVENT_KEY_UP, EVENT_CHAR}));
    EXPECT_EQ(ev[0].U(0), 2u);
    // Shift is out of the modifiers by the time its own release is reported.
    EXPECT_EQ(ev[0].U(2), 0u);
    EXPECT_EQ(ev[1].U(0), 65u);
    EXPECT_EQ(ev[2].U(0), uint32_t('x'));
    EXPECT_EQ(ev[2].U(2), 0u); // no modifier left
    EXPECT_FALSE(EventIsKeyDown(2));
    EXPECT_FALSE(EventIsKeyDown(65));
}

TEST_F(EventInputTest, MousePositionsAreFractionsOfTheClientArea)
{
    // Without a size every position is (0, 0).
    Mouse(OS_WM_LBUTTONDOWN, 50, 50);
    Mouse(OS_WM_LBUTTONUP, 50, 50);
    std::vector<Ev> ev = Step();
    ASSERT_EQ(Ids(ev), (std::vector<unsigned>{EVENT_MOUSE_DOWN, EVENT_MOUSE_UP}));
    EXPECT_EQ(ev[0].F(2), 0.0f);
    EXPECT_EQ(ev[0].F(3), 0.0f);

    // The point packs width and height here, just as it packs x and y for the mouse messages.
    Post(OS_WM_SIZE, 0, OsWndMakePoint(200, 100));
    Mouse(OS_WM_MOUSEMOVE, 50, 49);
    Mouse(OS_WM_MOUSEMOVE, 50, 49); // the same pixel again: nothing
    Mouse(OS_WM_RBUTTONDOWN, 100, 0);
    Mouse(OS_WM_RBUTTONDOWN, 100, 0); // already held: nothing
    // The wheel distance is the signed upper half of wParam's low 32 bits. Going through uint16_t
    // first keeps the sign of -240 from spreading into the higher bits: it is stored as 0xFF10.
    Post(OS_WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(-240))) << 16, OsWndMakePoint(0, 99));
    ev = Step();
    ASSERT_EQ(Ids(ev), (std::vector<unsigned>{EVENT_WINDOW_SIZE, EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN,
                                              EVENT_MOUSE_WHEEL}));
    EXPECT_EQ(EventGetScreenSize().width, 200);
    EXPECT_EQ(EventGetScreenSize().height, 100);
    EXPECT_EQ(ev[1].U(0), EVENT_BUTTON_NONE);
    // Across, 50 of 200 pixels is 0.25.
    EXPECT_FLOAT_EQ(ev[1].F(2), 0.25f);
    // Height is measured from the bottom pixel row: (100 - 1 - 49) / 100 = 0.5. So row 0 gives
    // 0.99 below, and row 99 gives 0.
    EXPECT_FLOAT_EQ(ev[1].F(3), 0.5f);
    EXPECT_EQ(ev[2].U(0), 2u);
    EXPECT_FLOAT_EQ(ev[2].F(2), 0.5f);
    EXPECT_FLOAT_EQ(ev[2].F(3), 0.99f);
    // Word 4 is a mask of the held buttons, with one bit per button number: 1 << 2 = 4 for the
    // right button.
    EXPECT_EQ(ev[2].U(4), 4u);
    EXPECT_EQ(int32_t(ev[3].U(0)), -240);
    EXPECT_FLOAT_EQ(ev[3].F(3), 0.0f);
    EXPECT_TRUE(EventIsButtonDown(2));
    EXPECT_FALSE(EventIsButtonDown(0));
}

TEST_F(EventInputTest, LosingTheCaptureReleasesEveryHeldButton)
{
    Post(OS_WM_SIZE, 0, OsWndMakePoint(100, 100));
    Mouse(OS_WM_LBUTTONDOWN, 10, 10);
    Mouse(OS_WM_RBUTTONDOWN, 20, 20);
    Post(OS_WM_CAPTURECHANGED, 0, 0);
    const std::vector<Ev> ev = Step();
    ASSERT_EQ(Ids(ev), (std::vector<unsigned>{EVENT_WINDOW_SIZE, EVENT_MOUSE_DOWN, EVENT_MOUSE_DOWN,
                                              EVENT_MOUSE_UP, EVENT_MOUSE_UP}));
    EXPECT_EQ(ev[3].U(0), 0u);
    // The mask is already empty at the first release, although the second button's release is only
    // the next event.
    EXPECT_EQ(ev[3].U(4), 0u);
    EXPECT_EQ(ev[4].U(0), 2u);
    EXPECT_EQ(ev[4].U(4), 0u);
    // The message brings no position, so the releases use the last one seen: 20 / 100 = 0.2.
    EXPECT_FLOAT_EQ(ev[4].F(2), 0.2f);
    EXPECT_FALSE(EventIsButtonDown(0));
    EXPECT_FALSE(EventIsButtonDown(2));
}

TEST_F(EventInputTest, WindowAndQuitMessages)
{
    Post(OS_WM_ACTIVATEAPP, 1, 0);
    Post(OS_WM_MOVE, 0, OsWndMakePoint(-5, 7));
    Post(OS_WM_SETFOCUS, 0, 0);
    Post(OS_WM_KILLFOCUS, 0, 0);
    // The timer message produces no event, so the list below has one entry fewer than there were
    // posts.
    Post(OS_WM_TIMER, 1, 0);
    Post(OS_WM_DEVICE_LOST, 0, 0);
    OsWndPostQuitMessage();
    const std::vector<Ev> ev = Step();
    ASSERT_EQ(Ids(ev), (std::vector<unsigned>{EVENT_ACTIVATE, EVENT_WINDOW_MOVE, EVENT_FOCUS_GAINED,
                                              EVENT_FOCUS_LOST, EVENT_DEVICE_LOST, EVENT_QUIT}));
    EXPECT_EQ(ev[0].U(0), 1u);
    // Window positions may be negative, so the word has to be read as signed.
    EXPECT_EQ(int32_t(ev[1].U(0)), -5);
    EXPECT_EQ(ev[1].U(1), 7u);
}

TEST(EventInputGamepad, AVirtualPadConnectsMovesAndUnplugs)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    EventQueue queue;
    EventQueueInit(&queue);
    EventInputResetState();
    // Needs payloads of whole words: the vector is sized by bytes / 4, while the copy takes all
    // the bytes.
    auto drain = [&queue]() {
        std::vector<std::pair<unsigned, std::vector<uint32_t>>> out;
        EventQueueReader reader;
        EventQueueReaderAttach(&reader, &queue);
        unsigned id, bytes;
        bool source;
        const void* data;
        while (EventQueueReaderPop(&reader, &id, &bytes, &source, &data)) {
            std::vector<uint32_t> words(bytes / 4);
            std::memcpy(words.data(), data, bytes);
            out.push_back({id, words});
        }
        EventQueueReaderFinish(&reader);
        return out;
    };

    // A real controller would add events of its own and upset the exact counts below, so an empty
    // first poll is required.
    EventPostGamepad(&queue);
    EXPECT_TRUE(drain().empty()) << "a game controller is attached to this machine";

    // Six axes, fifteen buttons and no hats.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);
    // A trigger uses the whole raw range, so -32768 is released and 0 would count as about half
    // pulled.
    SDL_JoystickSetVirtualAxis(joystick, 4, -32768); // triggers at rest
    SDL_JoystickSetVirtualAxis(joystick, 5, -32768);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    EventPostGamepad(&queue);
    auto ev = drain();
    // Connecting and the held button are reported by the same poll. No axes event comes with them,
    // because everything is at rest.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].first, unsigned(EVENT_PAD_CONNECT));
    EXPECT_EQ(ev[0].second[0], 0u);
    EXPECT_EQ(ev[1].first, unsigned(EVENT_PAD_BUTTON_DOWN));
    EXPECT_EQ(ev[1].second[1], 1u); // A

    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EventPostGamepad(&queue);
    ev = drain();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].first, unsigned(EVENT_PAD_AXES));
    float axes[6];
    // The six axis values follow word 0.
    std::memcpy(axes, ev[0].second.data() + 1, sizeof(axes));
    EXPECT_NEAR(axes[0], 1.0f, 0.01f);
    EXPECT_NEAR(axes[1], 0.0f, 1e-4f);
    EXPECT_EQ(axes[5], 1.0f);
    EXPECT_EQ(ev[1].first, unsigned(EVENT_PAD_BUTTON_DOWN));
    // One pull of the trigger shows twice: as axis 5 at 1.0 and as a press of button 10.
    EXPECT_EQ(ev[1].second[1], 10u); // right trigger

    // Unplugged with the stick pushed and buttons down.
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    EventPostGamepad(&queue);
    ev = drain();
    // The unplugged pad is first brought to rest, with axes at zero and both held buttons
    // released, and the disconnect comes last. A listener is therefore not left with a stuck stick
    // or button.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].first, unsigned(EVENT_PAD_AXES));
    std::memcpy(axes, ev[0].second.data() + 1, sizeof(axes));
    for (float a : axes)
        EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(ev[1].first, unsigned(EVENT_PAD_BUTTON_UP));
    EXPECT_EQ(ev[1].second[1], 1u);
    EXPECT_EQ(ev[2].first, unsigned(EVENT_PAD_BUTTON_UP));
    EXPECT_EQ(ev[2].second[1], 10u);
    EXPECT_EQ(ev[3].first, unsigned(EVENT_PAD_DISCONNECT));

    EventQueueDestroy(&queue);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(EventInputTest, InputMethodRecordsBecomeEventsWithTheirData)
{
    // A composition record of "ab" with one run, as the input method posts it.
    uint8_t* comp = static_cast<uint8_t*>(MEM_ALLOC(32 + 6 + 12));
    // Eight 4-byte words make the 32-byte head. The last two are the byte sizes of what follows: 6
    // for the text and 12 for the run.
    const int32_t head[8] = {0, 2, 1, 1, 0, 1, 6, 12};
    std::memcpy(comp, head, 32);
    // Two UTF-16 units and the terminator, 2 bytes each.
    std::memcpy(comp + 32, u"ab", 6);
    const int32_t run[3] = {0, 2, 1};
    // The run starts at 32 + 6 = 38, which is not a multiple of 4, so it is copied as bytes and
    // not written through an int32_t pointer.
    std::memcpy(comp + 38, run, 12);
    // The block goes along with the record: after the post the test neither frees nor touches it.
    OsWndMsg record = {0, OS_WM_TSF_COMPOSITION, 0, 0, comp};
    OsInputPostRecord(&record);

    uint8_t* reading = static_cast<uint8_t*>(MEM_ALLOC(16 + 4));
    // The last word is the text's size in bytes: "x" and its terminator in UTF-16.
    const int32_t rhead[4] = {1, 1, -1, 4};
    std::memcpy(reading, rhead, 16);
    std::memcpy(reading + 16, u"x", 4);
    record = {0, OS_WM_TSF_READING, 0, 0, reading};
    OsInputPostRecord(&record);

    // A state report: the tracked state follows it at once.
    OsMsg* state = static_cast<OsMsg*>(MEM_ALLOC(sizeof(OsMsg)));
    *state = {OS_MSG_IME_STATE, 1, 0, 1, 4, nullptr};
    record = {0, OS_WM_TSF_MSG, 0, 0, state};
    OsInputPostRecord(&record);

    const std::vector<Ev> ev = Step();
    ASSERT_EQ(Ids(ev),
              (std::vector<unsigned>{EVENT_IME_COMPOSITION, EVENT_IME_READING, EVENT_IME_STATE}));
    // The event's head is nine words, 36 bytes, against eight in the record. The text starts right
    // behind it and the run at 36 + 6 = 42.
    ASSERT_EQ(ev[0].data.size(), 36u + 18);
    EXPECT_EQ(ev[0].U(1), 2u);
    EXPECT_EQ(ev[0].U(8), 18u); // text and run bytes together
    EXPECT_EQ(std::memcmp(ev[0].data.data() + 36, u"ab", 6), 0);
    EXPECT_EQ(std::memcmp(ev[0].data.data() + 42, run, 12), 0);
    ASSERT_EQ(ev[1].data.size(), 20u);
    EXPECT_EQ(ev[2].U(0), 1u);
    EXPECT_EQ(ev[2].U(2), 4u);
    EXPECT_EQ(EventGetImeState(), 1);
    EXPECT_EQ(EventGetImeLanguage(), 4);
}
