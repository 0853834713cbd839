// gmviewshot: the game view on the run command's world (flat ground, a
// slope, a wall and a prop under a sky dome) with two characters standing
// on it as block models, seen from the game camera behind the player, and
// the HUD's placeholder frames.
// gmviewshot prints the view's frame tree and compares it with a golden
// trace; gmviewshotgl draws it through the real graphics layer and writes
// the screenshot of the last step, or times frames (--frames N). The world
// takes --crowd N more characters in rows ahead of the player, --water H a
// sea H units over the flat ground and --size WxH another screen size.
#include "game/pref/pref.h"
#include "tools/ctlsandbox/sandboxrec.h"
#include "tools/gmviewshot/gmviewworld.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    // The world's own options; the rest go to the sandbox.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        unsigned w = 0, h = 0;
        if (valued && !std::strcmp(argv[i], "--crowd") && std::atoi(argv[i + 1]) >= 0)
            GmViewWorldSetCrowd(unsigned(std::atoi(argv[++i])));
        else if (valued && !std::strcmp(argv[i], "--water"))
            GmViewWorldSetWater(float(std::atof(argv[++i])));
        else if (valued && !std::strcmp(argv[i], "--size") &&
                 std::sscanf(argv[i + 1], "%ux%u", &w, &h) == 2 && w >= 320 && h >= 240 &&
                 w <= 4096 && h <= 4096) {
            Sandbox::SCREEN_W = float(w);
            Sandbox::SCREEN_H = float(h);
            ++i;
        } else
            rest.push_back(argv[i]);
    }
    rest.push_back(nullptr);
    if (!GmViewWorldOpenContent()) {
        std::fprintf(stderr, "gmviewshot: cannot make its archive\n");
        return 2;
    }
    // The view reads the player's preferences (their defaults here).
    PrefLoad();
    const int code = Sandbox::Main(int(rest.size() - 1), rest.data(), GmViewWorldProgram());
    Sandbox::CloseRecordingDevice();
    GmViewWorldCloseContent();
    return code;
}
