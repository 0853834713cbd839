// Runs the input probe with its scripted input: in a real window when a
// display is there (tools/test.sh starts a virtual one), else on SDL's dummy
// video driver.
#include "tests/tools/tooltest.h"

#include <cstdlib>
#include <string>

TEST(InputProbeTool, ScriptedInputComesOutAsRecordsAndEvents)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string out;
    ASSERT_EQ(ToolRun("inputprobe", {"--script"}, &out), 0) << out;
    const char* expected[] = {
        "msg KEY_DOWN x=0 y=0 value=65 flag=0\n",
        "event 25 KEY_DOWN key=65 flag=0 modifiers=4\n",
        // The A key of a French keyboard sits where Q is on a United States one.
        "event 25 KEY_DOWN key=81 flag=0 modifiers=0\n",
        "event 3 CHAR char=U+00E9 modifiers=0\n",
        "msg BUTTON_DOWN x=160 y=120 value=0 flag=1\n",
        "event 29 MOUSE button=0 value=1 x=0.2500 y=0.7479 buttons=1 modifiers=0\n",
        "msg WHEEL x=160 y=120 value=120 flag=0\n",
        "event 19 IME_STATE 0 1 4\n",
        "event 23 IME_COMPOSITION sel=0..2 caret=2 composing=1 runs=0 text=U+304B,U+306A\n",
        "event 17 IME_CAND_SHOW total=3 selected=0 page=0+9 strings=3\n",
        "event 20 IME_READING horizontal=1 count=2 error=-1\n",
        "event 21 bytes=0",
        "event 16 bytes=0",
        "event 23 IME_COMPOSITION sel=2..2 caret=2 composing=0 runs=0 text=U+4EEE,U+540D\n",
        "clipboard 7 characters\n",
        "quit\n",
    };
    for (const char* line : expected)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n--- output:\n" << out;
}
