// The clock dial: a rectangle that a dark sweep covers clockwise from
// 12 o'clock as time passes, drawn over the skill icons that recharge.
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/grgeom.h"

class GmClock
{
  public:
    // Elapsed 0 of `total` seconds over an empty rectangle; the first dial
    // makes the material all dials share.
    void Init(float total);
    void Release();
    // A recharge time past its total (or not a number) stops at the total.
    void SetTime(float elapsed, float total);
    // True while time remains; the elapsed time stops at the total.
    bool Advance(float seconds);
    // The dial's model over the rect {left, bottom, right, top}: the dial's
    // geometry with the shared material, sort group 6; the caller closes it.
    HGrModel Render(const float rect[4]);
    // Where the sweep's edge stands on a dial of that size: the whole unit
    // its edge point takes, 0 and 0 once no time remains. A dial drawn again
    // for the same place looks the same.
    void SweepPlace(float width, float height, int32_t place[2]) const;

    float GetElapsed() const { return m_elapsed; }
    float GetTotal() const { return m_total; }

  private:
    void Rebuild();

    HGrDynaset m_dynaset = nullptr;
    float m_elapsed = 0;
    float m_rect[4] = {};
    float m_total = 0;
};
