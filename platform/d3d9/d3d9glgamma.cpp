/*
 * Applies a gamma ramp of 256 entries per channel to an image by drawing it over the target with a
 * shader that looks up each colour channel in a ramp texture. SetRamp only stores the ramp and
 * marks it dirty; Draw builds the GL objects on first use, uploads a dirty ramp and then draws.
 * Draw and the destructor make GL calls and so need the owning context current. Draw writes to
 * whatever framebuffer is bound and puts back the state it has queried.
 */
#include "platform/d3d9/d3d9glgamma.h"

#include "base/rtl/rtllog.h"

namespace D3d9Gl {

namespace {

// Texture units of the pass: above those the device's programs sample and
// its upload unit.
const GLenum GAMMA_IMAGE_UNIT = 14;
const GLenum GAMMA_RAMP_UNIT = 15;

// Positions come from gl_VertexID alone, so no vertex buffer is read. IDs 0, 1 and 2 give corners
// (0,0), (4,0) and (0,4), hence clip positions (-1,-1), (3,-1) and (-1,3), which cover the whole
// viewport.
const char* const GAMMA_VERTEX = R"(#version 330 core
out vec2 vUv;
void main()
{
    // One triangle over the whole target; v = 0 at the top of the window.
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    vUv = vec2(corner.x * 0.5, 1.0 - corner.y * 0.5);
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

// The channel value is rounded to the nearest of 256 entries: 0.5 becomes floor(127.5 + 0.5) =
// 128. texelFetch then reads that entry unfiltered, so neighbouring entries never blend.
const char* const GAMMA_FRAGMENT = R"(#version 330 core
uniform sampler2D uImage;
uniform sampler2D uRamp;
in vec2 vUv;
out vec4 oColor;
float Ramp(float value, int channel)
{
    float index = floor(clamp(value, 0.0, 1.0) * 255.0 + 0.5);
    return texelFetch(uRamp, ivec2(int(index), 0), 0)[channel];
}
void main()
{
    vec3 c = texture(uImage, vUv).rgb;
    oColor = vec4(Ramp(c.r, 0), Ramp(c.g, 1), Ramp(c.b, 2), 1.0);
}
)";

// Returns 0 on failure after logging the driver's message, cut to fit the buffer.
GLuint Compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        LogMsg(2, "d3d9gl: the gamma program does not compile: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Scales each 16-bit entry to 8 bits with rounding and compares it with its index. Entry 128
// holding 32896 gives 128 and passes; entry 255 holding 65280 gives 254, so that ramp is not an
// identity. The largest product still fits in 32 bits.
bool GammaRampIsIdentity(const D3d9GammaRamp& ramp)
{
    const uint16_t* channels[3] = {ramp.red, ramp.green, ramp.blue};
    for (const uint16_t* channel : channels)
        for (unsigned i = 0; i < 256; ++i)
            if ((unsigned(channel[i]) * 255 + 32767) / 65535 != i)
                return false;
    return true;
}

CGammaPass::~CGammaPass()
{
    // GL ignores the name 0 in these calls, so objects that were never created need no check.
    glDeleteProgram(m_program);
    glDeleteTextures(1, &m_rampTexture);
    glDeleteSamplers(1, &m_imageSampler);
    glDeleteSamplers(1, &m_rampSampler);
}

void CGammaPass::SetRamp(const D3d9GammaRamp& ramp)
{
    m_ramp = ramp;
    m_identity = GammaRampIsIdentity(ramp);
    m_rampDirty = true;
}

bool CGammaPass::Build()
{
    GLuint vs = Compile(GL_VERTEX_SHADER, GAMMA_VERTEX);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, GAMMA_FRAGMENT);
    // One of the two may have compiled; deleting shader 0 does nothing.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return false;
    }
    m_program = glCreateProgram();
    glAttachShader(m_program, vs);
    glAttachShader(m_program, fs);
    glLinkProgram(m_program);
    // An attached shader is only flagged here and lives until the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
    // m_program stays non-zero on this path, so it is m_failed in Draw that keeps the unlinked
    // program from being used.
    if (!ok) {
        LogMsg(2, "d3d9gl: the gamma program does not link");
        return false;
    }
    // glUniform1i acts on the current program. Draw saves the caller's program only after Build,
    // so Build has to restore it itself.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(m_program);
    glUniform1i(glGetUniformLocation(m_program, "uImage"), GLint(GAMMA_IMAGE_UNIT));
    glUniform1i(glGetUniformLocation(m_program, "uRamp"), GLint(GAMMA_RAMP_UNIT));
    glUseProgram(GLuint(previous));

    glGenTextures(1, &m_rampTexture);
    glGenSamplers(1, &m_imageSampler);
    glGenSamplers(1, &m_rampSampler);
    glSamplerParameteri(m_imageSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(m_imageSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(m_rampSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(m_rampSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLuint samplers[2] = {m_imageSampler, m_rampSampler};
    for (GLuint sampler : samplers) {
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return true;
}

bool CGammaPass::Draw(GLuint texture, int width, int height)
{
    // A failed build is final: later calls return at once, without compiling or logging again.
    if (m_failed)
        return false;
    if (!m_program && !Build()) {
        m_failed = true;
        return false;
    }
    GLint program = 0, active = 0, viewport[4] = {}, writeMask[4] = {};
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_COLOR_WRITEMASK, writeMask);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    // GL_FRAMEBUFFER_SRGB is included so that ramp output is not converted a second time on
    // writing.
    const GLenum capabilities[] = {GL_BLEND,        GL_DEPTH_TEST,   GL_CULL_FACE,
                                   GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB};
    GLboolean enabled[6];
    for (unsigned i = 0; i < 6; ++i) {
        enabled[i] = glIsEnabled(capabilities[i]);
        glDisable(capabilities[i]);
    }

    glActiveTexture(GL_TEXTURE0 + GAMMA_RAMP_UNIT);
    glBindTexture(GL_TEXTURE_2D, m_rampTexture);
    glBindSampler(GAMMA_RAMP_UNIT, m_rampSampler);
    if (m_rampDirty) {
        uint16_t texels[256 * 3];
        for (unsigned i = 0; i < 256; ++i) {
            texels[i * 3] = m_ramp.red[i];
            texels[i * 3 + 1] = m_ramp.green[i];
            texels[i * 3 + 2] = m_ramp.blue[i];
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, texels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_rampDirty = false;
    }
    glActiveTexture(GL_TEXTURE0 + GAMMA_IMAGE_UNIT);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(GAMMA_IMAGE_UNIT, m_imageSampler);

    glUseProgram(m_program);
    glViewport(0, 0, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Unbound again: the back buffer is drawn into by the next frame.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(GAMMA_IMAGE_UNIT, 0);
    glActiveTexture(GL_TEXTURE0 + GAMMA_RAMP_UNIT);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(GAMMA_RAMP_UNIT, 0);
    // Comes after the unbinding, which works on whichever unit is active.
    glActiveTexture(GLenum(active));
    glUseProgram(GLuint(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glColorMask(GLboolean(writeMask[0]), GLboolean(writeMask[1]), GLboolean(writeMask[2]),
                GLboolean(writeMask[3]));
    glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode[0]));
    for (unsigned i = 0; i < 6; ++i)
        if (enabled[i])
            glEnable(capabilities[i]);
    return true;
}

} // namespace D3d9Gl
