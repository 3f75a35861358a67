#pragma once
// GLU opened at run time (libGLU.so.1). A missing library or entry point makes the
// call do nothing and return an error value.
#include <GL/gl.h>

namespace GLU {
bool Available();
void *Resolve(const char *Name);
GLint gluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format,
                        GLenum type, const void *data);
void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
               GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);
} // namespace GLU
