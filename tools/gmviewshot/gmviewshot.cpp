// gmviewshot: the game view on the run command's world (flat ground, a
// slope, a wall and a prop under a sky dome) with two characters standing
// on it as block models, seen from the game camera behind the player, and
// the HUD's placeholder frames.
// gmviewshot prints the view's frame tree and compares it with a golden
// trace; gmviewshotgl draws it through the real graphics layer and writes
// the screenshot of the last step, or times frames (--frames N).
#include "game/pref/pref.h"
#include "tools/ctlsandbox/sandboxrec.h"
#include "tools/gmviewshot/gmviewworld.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!GmViewWorldOpenContent()) {
        std::fprintf(stderr, "gmviewshot: cannot make its archive\n");
        return 2;
    }
    // The view reads the player's preferences (their defaults here).
    PrefLoad();
    const int code = Sandbox::Main(argc, argv, GmViewWorldProgram());
    Sandbox::CloseRecordingDevice();
    GmViewWorldCloseContent();
    return code;
}
