// What the post-processing chain and its controls share: the base values
// that the chain's setters write into the controls, and the chain's target
// preparation that the controls' device test starts.
#pragma once

#include <cstdint>

struct PostProcBase
{
    float brightness;
    bool bloomAddSmooth;
    float tone[2];
    float tint[2];
    float tintColor[3];
};

PostProcBase* IPostProcBase();
// Clears the output effect mask until the next update.
void IPostProcClearEffectMask();

// The passes of the last frame, in order, for diagnostics: a copy from the
// back buffer (source 0) is the device's copy.
struct PostProcPassRecord
{
    unsigned pass; // EPostProcPass
    unsigned source, second, dest;
};
unsigned IPostProcFramePassCount();
const PostProcPassRecord* IPostProcFramePasses();
