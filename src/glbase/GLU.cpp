/*
 * Forwards GLU calls to the system library, which is opened at run time so that the program also
 * starts without it. Each wrapper looks up its function on first use, keeps the pointer in a
 * static, and does nothing or returns a failure value when there is none. The functions that draw
 * on GL state also require a current context; the tessellator ones do not.
 */
#include "GLU.h"

#include "OpenGL15.h"

#include <dlfcn.h>

namespace GLU {
namespace {
void *Library()
{
    // Opened once and never closed, so the function pointers kept by the wrappers stay valid. A
    // failed attempt is remembered too and not repeated.
    static void *lib = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
    return lib;
}
} // namespace

bool Available()
{
    return Library() != nullptr;
}

void *Resolve(const char *Name)
{
    void *lib = Library();
    return lib ? dlsym(lib, Name) : nullptr;
}

// Returns GL_INVALID_OPERATION when the function or the context is missing, otherwise GLU's own
// result, where 0 means success.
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
    using Fn =
        void (*)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
    static auto f = reinterpret_cast<Fn>(Resolve("gluLookAt"));
    if (f && GL::HasCurrentContext())
        f(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
}
} // namespace GLU

namespace GLU {
namespace {
// The cast is unchecked: Fn must match the C signature exactly.
template <typename Fn> Fn Entry(const char *Name)
{
    return reinterpret_cast<Fn>(Resolve(Name));
}
} // namespace

// May return null; the wrappers below accept that and do nothing, so callers can run the whole
// sequence regardless.
GLUtesselator *gluNewTess()
{
    static auto f = Entry<GLUtesselator *(*)()>("gluNewTess");
    return f ? f() : nullptr;
}
void gluDeleteTess(GLUtesselator *tess)
{
    static auto f = Entry<void (*)(GLUtesselator *)>("gluDeleteTess");
    if (f && tess)
        f(tess);
}
// The value of which decides the arguments GLU passes to fn, so fn must really have that
// signature.
void gluTessCallback(GLUtesselator *tess, GLenum which, TessCallback fn)
{
    static auto f = Entry<void (*)(GLUtesselator *, GLenum, TessCallback)>("gluTessCallback");
    if (f && tess)
        f(tess, which, fn);
}
void gluTessProperty(GLUtesselator *tess, GLenum which, GLdouble value)
{
    static auto f = Entry<void (*)(GLUtesselator *, GLenum, GLdouble)>("gluTessProperty");
    if (f && tess)
        f(tess, which, value);
}
void gluTessNormal(GLUtesselator *tess, GLdouble x, GLdouble y, GLdouble z)
{
    static auto f = Entry<void (*)(GLUtesselator *, GLdouble, GLdouble, GLdouble)>("gluTessNormal");
    if (f && tess)
        f(tess, x, y, z);
}
void gluTessBeginPolygon(GLUtesselator *tess, void *data)
{
    static auto f = Entry<void (*)(GLUtesselator *, void *)>("gluTessBeginPolygon");
    if (f && tess)
        f(tess, data);
}
void gluTessBeginContour(GLUtesselator *tess)
{
    static auto f = Entry<void (*)(GLUtesselator *)>("gluTessBeginContour");
    if (f && tess)
        f(tess);
}
// GLU keeps the data pointer and hands it to the callbacks later, so what it points to must live
// until gluTessEndPolygon returns.
void gluTessVertex(GLUtesselator *tess, GLdouble *location, void *data)
{
    static auto f = Entry<void (*)(GLUtesselator *, GLdouble *, void *)>("gluTessVertex");
    if (f && tess)
        f(tess, location, data);
}
void gluTessEndContour(GLUtesselator *tess)
{
    static auto f = Entry<void (*)(GLUtesselator *)>("gluTessEndContour");
    if (f && tess)
        f(tess);
}
// The tessellation can run its callbacks inside this call, so whatever they use must still exist
// here.
void gluTessEndPolygon(GLUtesselator *tess)
{
    static auto f = Entry<void (*)(GLUtesselator *)>("gluTessEndPolygon");
    if (f && tess)
        f(tess);
}
} // namespace GLU
