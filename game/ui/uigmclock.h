// The clock dial: a square that a dark sweep covers clockwise as time
// passes, drawn over the skill icons that recharge.
#pragma once

#include "engine/gr/gr.h"

class GmClock
{
  public:
    // Builds the dial's geometry; the material is shared by all dials.
    void Init();
    void Release();
    // elapsed at most total (seconds).
    void SetTime(float elapsed, float total);
    // True while time remains; the elapsed time stops at the total.
    bool Advance(float seconds);
    // The dial's model over the rect {x0, y0, x1, y1} (the caller closes it).
    HGrModel Render(const float rect[4]);
    // Where the sweep's edge stands on a dial of that size: the whole unit
    // its edge point takes, 0 and 0 once no time remains. A dial drawn again
    // for the same place looks the same.
    void SweepPlace(float width, float height, int32_t place[2]) const;

    float GetElapsed() const { return m_elapsed; }
    float GetTotal() const { return m_total; }

  private:
    float m_elapsed = 0;
    float m_total = 0;
    bool m_initialized = false;
};
