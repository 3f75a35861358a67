/*
 * Keeps one view's fog values and sends them to OpenGL. Each setter goes through Store and calls
 * Apply only when the value differs, and Reset uses the same setters. FEnabled has no setter, so
 * after changing it, or after writing a field directly, Apply must be called.
 */
#include "GLFog.h"

#include "OpenGL15.h"

void TGLFog::Reset()
{
    SetFogType(ftExp2);
    SetFogDensity(0.1);
    SetFogColor(clWhite);
    SetFogHint(fhNicest);
    SetFogStart(0);
    SetFogEnd(1);
}

namespace {
// Tells whether Field changed, which saves the GL calls for a repeated value.
template <typename T> bool Store(T &Field, T Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}
} // namespace

void TGLFog::SetFogType(TFogType T)
{
    if (Store(FFogType, T))
        Apply();
}
void TGLFog::SetFogColor(TColor C)
{
    if (Store(FFogColor, C))
        Apply();
}
void TGLFog::SetFogHint(TFogHint H)
{
    if (Store(FFogHint, H))
        Apply();
}
void TGLFog::SetFogDensity(double D)
{
    if (Store(FFogDensity, D))
        Apply();
}
void TGLFog::SetFogStart(double S)
{
    if (Store(FFogStart, S))
        Apply();
}
void TGLFog::SetFogEnd(double E)
{
    if (Store(FFogEnd, E))
        Apply();
}

void TGLFog::Apply()
{
    if (FEnabled)
        GL::glEnable(GL_FOG);
    else
        GL::glDisable(GL_FOG);
    static const GLint modes[] = {GL_LINEAR, GL_EXP, GL_EXP2};
    // A type beyond the table falls back to squared exponential.
    GL::glFogi(GL_FOG_MODE, modes[FFogType <= ftExp2 ? FFogType : ftExp2]);
    GL::glFogf(GL_FOG_DENSITY, GLfloat(FFogDensity));
    const TGLVector4 color = ColorToGLVector4(FFogColor, 1.0);
    GL::glFogfv(GL_FOG_COLOR, color.data());
    GL::glFogf(GL_FOG_START, GLfloat(FFogStart));
    GL::glFogf(GL_FOG_END, GLfloat(FFogEnd));
    GL::glHint(GL_FOG_HINT, FFogHint == fhFastest ? GL_FASTEST : GL_NICEST);
}
