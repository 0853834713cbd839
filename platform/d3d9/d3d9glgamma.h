// The gamma ramp of a full-screen device: Present draws the back buffer
// through the ramp onto the window instead of copying it, whenever the ramp
// changes what an 8-bit channel shows.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/d3d9/d3d9.h"

namespace D3d9Gl {

class CGammaPass
{
  public:
    CGammaPass() = default;
    ~CGammaPass(); // with the device's context current
    CGammaPass(const CGammaPass&) = delete;
    CGammaPass& operator=(const CGammaPass&) = delete;

    void SetRamp(const D3d9GammaRamp& ramp);
    // True when every entry shows its own 8-bit value: nothing to draw.
    bool IsIdentity() const { return m_identity; }
    // Draws the colour texture, rows from the top, over the whole default
    // framebuffer of the given size through the ramp. The GL state it
    // changes is restored.
    bool Draw(GLuint texture, int width, int height);

  private:
    bool Build();

    D3d9GammaRamp m_ramp = {};
    bool m_identity = true;
    bool m_rampDirty = true;
    bool m_failed = false;
    GLuint m_program = 0, m_rampTexture = 0, m_imageSampler = 0, m_rampSampler = 0;
};

// Whether every entry of the ramp rounds to its own 8-bit value.
bool GammaRampIsIdentity(const D3d9GammaRamp& ramp);

} // namespace D3d9Gl
