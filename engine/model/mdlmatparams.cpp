// The material effect parameters: one set for the program, written on the
// game thread by scripted scenes and read by the effect materials.
#include "engine/model/model.h"

namespace {

MatEffectParams s_matEffectParams;

} // namespace

void MatEffectSetFadeTime(float seconds)
{
    s_matEffectParams.fadeTime = seconds;
}

void MatEffectSetAmount(float value)
{
    s_matEffectParams.amount = value;
}

void MatEffectSetPair(float value1, float value2)
{
    s_matEffectParams.pair[0] = value1;
    s_matEffectParams.pair[1] = value2;
}

void MatEffectSetScale(float value)
{
    s_matEffectParams.scale = value;
}

void MatEffectSetTint(float value1, const uint8_t rgb[3], float value2)
{
    s_matEffectParams.tint[0] = value1;
    s_matEffectParams.tint[1] = value2;
    for (unsigned i = 0; i < 3; ++i)
        s_matEffectParams.tintRgb[i] = rgb[i];
}

const MatEffectParams& MatEffectGetParams()
{
    return s_matEffectParams;
}
