/*
 * Gives the program a namespaced set of OpenGL functions whose addresses are found while it runs.
 * One macro list names the entry points: it is expanded here into prototypes and in OpenGL15.cpp
 * into bodies, so the two stay in step. A call passes from its wrapper to Lookup, which checks the
 * thread, compares the wrapper's stored generation with the current one, and asks ResolveProc for
 * the address only when they differ. The resolver, the generation and the owning thread are shared
 * by all wrappers and change together in SetProcResolver, which must therefore run again, on the
 * drawing thread, whenever another context becomes current.
 */
#pragma once
// OpenGL 1.x entry points resolved at run time through the current context.
//
// Nothing links against libGL: the view registers a resolver (its context's
// getProcAddress) while its context is current, and every entry point is looked up
// by name on first use in that context. With no current context every call does
// nothing (and queries leave their outputs untouched), so the whole scene layer runs
// and is testable without a display. A name the driver does not know is never called.
//
// Calls are written GL::glEnable(...): the names are OpenGL's own, the namespace
// keeps them apart from any system declarations.
#include <GL/gl.h>

#include <functional>

namespace GL {
using TProcResolver = std::function<void *(const char *Name)>;

// Makes Resolver the source of entry points for the context now current; an empty
// resolver means no context is current. Each call starts a new generation, so entry
// points are looked up again for the next context. The context is current on the
// calling thread only: on every other thread GL calls stay no-ops.
void SetProcResolver(TProcResolver Resolver);
// Answers from the registered state alone and does not ask the driver: true only on the thread
// that last passed a non-empty resolver to SetProcResolver. The thread is compared first, because
// the resolver is an ordinary object that other threads must not read. After an empty resolver the
// owner is a default thread id, which equals no running thread, so the answer is false everywhere.
// A worker thread gets false even while the GUI thread has a context. GetMatrix relies on this
// test to leave its output alone.
bool HasCurrentContext();
// Looks a name up in the current context; null with no context or an unknown name.
void *ResolveProc(const char *Name);

// Each entry is X(return type, name, parameters, arguments). The inner parentheses keep the commas
// of a parameter list inside one macro argument, and the arguments must repeat the parameter names
// in the same order, since they are forwarded as written. The name is also turned into the string
// that is looked up, so it must be spelled exactly as OpenGL spells it. When no address is found
// the wrapper returns ret(): glGetError then gives 0, which is GL_NO_ERROR, and glGenLists gives
// 0, which is no valid list. Callers of glGenTextures or glGetIntegerv should set their outputs
// beforehand, as these stay unwritten.
#define KESTRUNE_GL_FUNCTIONS(X)                                                                             \
    X(void, glMatrixMode, (GLenum mode), (mode))                                                             \
    X(void, glLoadIdentity, (), ())                                                                          \
    X(void, glLoadMatrixd, (const GLdouble *m), (m))                                                         \
    X(void, glMultMatrixd, (const GLdouble *m), (m))                                                         \
    X(void, glPushMatrix, (), ())                                                                            \
    X(void, glPopMatrix, (), ())                                                                             \
    X(void, glTranslated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                                   \
    X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                      \
    X(void, glRotated, (GLdouble a, GLdouble x, GLdouble y, GLdouble z), (a, x, y, z))                       \
    X(void, glScaled, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                                       \
    X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                          \
    X(void, glFrustum, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),             \
      (l, r, b, t, n, f))                                                                                    \
    X(void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),               \
      (l, r, b, t, n, f))                                                                                    \
    X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                              \
    X(void, glGetDoublev, (GLenum pname, GLdouble * params), (pname, params))                                \
    X(void, glGetIntegerv, (GLenum pname, GLint * params), (pname, params))                                  \
    X(void, glGetFloatv, (GLenum pname, GLfloat * params), (pname, params))                                  \
    X(GLenum, glGetError, (), ())                                                                            \
    X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                        \
    X(void, glClear, (GLbitfield mask), (mask))                                                              \
    X(void, glEnable, (GLenum cap), (cap))                                                                   \
    X(void, glDisable, (GLenum cap), (cap))                                                                  \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                           \
    X(void, glCullFace, (GLenum mode), (mode))                                                               \
    X(void, glFrontFace, (GLenum mode), (mode))                                                              \
    X(void, glHint, (GLenum target, GLenum mode), (target, mode))                                            \
    X(void, glPushAttrib, (GLbitfield mask), (mask))                                                         \
    X(void, glPopAttrib, (), ())                                                                             \
    X(GLint, glRenderMode, (GLenum mode), (mode))                                                            \
    X(void, glSelectBuffer, (GLsizei size, GLuint * buffer), (size, buffer))                                 \
    X(void, glInitNames, (), ())                                                                             \
    X(void, glPushName, (GLuint name), (name))                                                               \
    X(void, glPopName, (), ())                                                                               \
    X(void, glLoadName, (GLuint name), (name))                                                               \
    X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))                                         \
    X(void, glShadeModel, (GLenum mode), (mode))                                                             \
    X(void, glBlendFunc, (GLenum s, GLenum d), (s, d))                                                       \
    X(void, glDepthFunc, (GLenum f), (f))                                                                    \
    X(void, glDepthMask, (GLboolean f), (f))                                                                 \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat *params), (light, pname, params))          \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param))                    \
    X(void, glGetLightfv, (GLenum light, GLenum pname, GLfloat * params), (light, pname, params))            \
    X(void, glLightModelfv, (GLenum pname, const GLfloat *params), (pname, params))                          \
    X(void, glLightModeli, (GLenum pname, GLint param), (pname, param))                                      \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat *params), (face, pname, params))         \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param))                   \
    X(void, glColorMaterial, (GLenum face, GLenum mode), (face, mode))                                       \
    X(void, glFogi, (GLenum pname, GLint param), (pname, param))                                             \
    X(void, glFogf, (GLenum pname, GLfloat param), (pname, param))                                           \
    X(void, glFogfv, (GLenum pname, const GLfloat *params), (pname, params))                                 \
    X(void, glBegin, (GLenum mode), (mode))                                                                  \
    X(void, glEnd, (), ())                                                                                   \
    X(void, glVertex3dv, (const GLdouble *v), (v))                                                           \
    X(void, glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                                     \
    X(void, glVertex2d, (GLdouble x, GLdouble y), (x, y))                                                    \
    X(void, glNormal3dv, (const GLdouble *v), (v))                                                           \
    X(void, glNormal3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                                     \
    X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                           \
    X(void, glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))                                         \
    X(void, glTexCoord2f, (GLfloat s, GLfloat t), (s, t))                                                    \
    X(void, glLineWidth, (GLfloat w), (w))                                                                   \
    X(void, glLineStipple, (GLint factor, GLushort pattern), (factor, pattern))                              \
    X(void, glPointSize, (GLfloat s), (s))                                                                   \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                                    \
    X(void, glDeleteTextures, (GLsizei n, const GLuint *textures), (n, textures))                            \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                               \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))             \
    X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))                 \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))                   \
    X(void, glTexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param))                     \
    X(void, glTexGenfv, (GLenum coord, GLenum pname, const GLfloat *params), (coord, pname, params))         \
    X(void, glTexImage2D,                                                                                    \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,        \
       GLenum format, GLenum type, const void *pixels),                                                      \
      (target, level, internalformat, width, height, border, format, type, pixels))                          \
    X(void, glRasterPos3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                                  \
    X(void, glBitmap,                                                                                        \
      (GLsizei w, GLsizei h, GLfloat xo, GLfloat yo, GLfloat xm, GLfloat ym, const GLubyte *bitmap),         \
      (w, h, xo, yo, xm, ym, bitmap))                                                                        \
    X(void, glPixelZoom, (GLfloat x, GLfloat y), (x, y))                                                     \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                                      \
    X(void, glDrawPixels, (GLsizei w, GLsizei h, GLenum format, GLenum type, const void *pixels),            \
      (w, h, format, type, pixels))                                                                          \
    X(void, glReadBuffer, (GLenum mode), (mode))                                                             \
    X(void, glReadPixels,                                                                                    \
      (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *pixels),                    \
      (x, y, w, h, format, type, pixels))                                                                    \
    X(void, glFinish, (), ())                                                                                \
    X(void, glFlush, (), ())                                                                                 \
    X(GLuint, glGenLists, (GLsizei range), (range))                                                          \
    X(void, glDeleteLists, (GLuint list, GLsizei range), (list, range))                                      \
    X(void, glNewList, (GLuint list, GLenum mode), (list, mode))                                             \
    X(void, glEndList, (), ())                                                                               \
    X(void, glCallList, (GLuint list), (list))                                                               \
    X(void, glListBase, (GLuint base), (base))                                                               \
    X(void, glCallLists, (GLsizei n, GLenum type, const void *lists), (n, type, lists))                      \
    X(void, glEnableClientState, (GLenum array), (array))                                                    \
    X(void, glDisableClientState, (GLenum array), (array))                                                   \
    X(void, glPushClientAttrib, (GLbitfield mask), (mask))                                                   \
    X(void, glPopClientAttrib, (), ())                                                                       \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void *p),                       \
      (size, type, stride, p))                                                                               \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const void *p), (type, stride, p))                \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void *p),                        \
      (size, type, stride, p))                                                                               \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void *p),                     \
      (size, type, stride, p))                                                                               \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                   \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void *indices),                  \
      (mode, count, type, indices))                                                                          \
    X(void, glDrawRangeElements,                                                                             \
      (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void *indices),              \
      (mode, start, end, count, type, indices))                                                              \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                       \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint *buffers), (n, buffers))                               \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                  \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void *data, GLenum usage),                  \
      (target, size, data, usage))

// Turns one entry into a prototype. The parameters arrive with their own parentheses, so none are
// added here: X(GLuint, glGenLists, (GLsizei range), (range)) becomes GLuint glGenLists (GLsizei
// range); and an entry with () becomes a function without parameters. The args part is not used in
// a declaration but has to be accepted, because the list passes four parts to whichever macro it
// is given; only the defining macro in OpenGL15.cpp forwards them to the driver's function.
#define KESTRUNE_GL_DECLARE(ret, name, params, args) ret name params;
// Expanded inside namespace GL, so these are functions distinct from the global ones that the
// system header declares, and unqualified calls within the namespace, such as glGetDoublev in
// GetMatrix, reach the wrappers. No semicolon follows because every entry brings its own. A new
// entry point needs only a line in the list: the prototype appears here and the body, with its own
// address slot, in OpenGL15.cpp. The helper macro is undefined afterwards so that it does not leak
// into including files, while the list itself must stay defined for the second expansion.
KESTRUNE_GL_FUNCTIONS(KESTRUNE_GL_DECLARE)
#undef KESTRUNE_GL_DECLARE

// Captures the current matrix of the given kind (GL_MODELVIEW_MATRIX or
// GL_PROJECTION_MATRIX) into M; M is left as it was when there is no context.
void GetMatrix(GLenum Which, double *M);
} // namespace GL
