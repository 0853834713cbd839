// The easing that every game control animates with: one smoothstep curve for
// timed fades and one critically damped spring for values that follow a
// target (flashes, sliding highlights).
#pragma once

#include <algorithm>

// The fade curve over the time left of a fade: 0 when the whole duration is
// left, rising smoothly to 1 when none is; 1 for a duration of 0 or less.
// With c = 1 - t / duration (kept within 0..1) it is 3c^2 - 2c^3.
inline float UiCtlProgressEase(float t, float duration)
{
    if (duration <= 0)
        return 1;
    const float c = std::clamp(1 - t / duration, 0.0f, 1.0f);
    return std::clamp(3 * c * c - 2 * c * c * c, 0.0f, 1.0f);
}

// A value drawn towards its target without overshoot. Each step solves the
// critically damped spring of angular frequency w = 2 / smoothTime exactly,
// but for e^(-w dt), which is taken from its series to the third power.
struct UiCtlSpring
{
    float level = 0;
    float target = 0;
    float velocity = 0;
};

inline void UiCtlSpringStep(UiCtlSpring* spring, float smoothTime, float dt)
{
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float e = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float change = spring->level - spring->target;
    const float temp = (spring->velocity + omega * change) * dt;
    spring->velocity = (spring->velocity - omega * temp) * e;
    spring->level = spring->target + (change + temp) * e;
}
