/*
 * Loads the GLU library at run time and forwards calls to it, so the program can start without it.
 * A missing library or function makes the wrappers do nothing or return an error.
 */
#include "GLU.h"

#include "OpenGL15.h"

#include <dlfcn.h>

namespace GLU {
namespace {
void *Library()
{
    // The load is tried once; a failure is remembered too, so installing the library later takes a
    // restart.
    static void *lib = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
    return lib;
}
} // namespace

bool Available() { return Library() != nullptr; }

void *Resolve(const char *Name)
{
    void *lib = Library();
    return lib ? dlsym(lib, Name) : nullptr;
}

GLint gluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format,
                        GLenum type, const void *data)
{
    using Fn = GLint (*)(GLenum, GLint, GLint, GLint, GLenum, GLenum, const void *);
    static auto f = reinterpret_cast<Fn>(Resolve("gluBuild2DMipmaps"));
    // GLU calls into the GL of the current context: without one there is nothing to do.
    if (!f || !GL::HasCurrentContext())
        return GL_INVALID_OPERATION;
    return f(target, components, width, height, format, type, data);
}

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ)
{
    using Fn = void (*)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble,
                        GLdouble, GLdouble);
    static auto f = reinterpret_cast<Fn>(Resolve("gluLookAt"));
    // When the call is skipped, the current matrix is left unchanged and the caller gets no sign
    // of it.
    if (f && GL::HasCurrentContext())
        f(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
}
} // namespace GLU
