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

// The polygon tessellator, used to fill glyph outlines. Every entry returns or does
// nothing when GLU is missing; NewTess then gives null.
namespace GLU {
struct GLUtesselator;
using TessCallback = void (*)();
GLUtesselator *gluNewTess();
void gluDeleteTess(GLUtesselator *tess);
void gluTessCallback(GLUtesselator *tess, GLenum which, TessCallback fn);
void gluTessProperty(GLUtesselator *tess, GLenum which, GLdouble value);
void gluTessNormal(GLUtesselator *tess, GLdouble x, GLdouble y, GLdouble z);
void gluTessBeginPolygon(GLUtesselator *tess, void *data);
void gluTessBeginContour(GLUtesselator *tess);
void gluTessVertex(GLUtesselator *tess, GLdouble *location, void *data);
void gluTessEndContour(GLUtesselator *tess);
void gluTessEndPolygon(GLUtesselator *tess);
// Constants of the tessellator (from GLU's own header).
constexpr GLenum TESS_BEGIN_DATA = 100106, TESS_VERTEX_DATA = 100107, TESS_END_DATA = 100108,
                 TESS_COMBINE_DATA = 100111, TESS_ERROR_DATA = 100109, TESS_EDGE_FLAG = 100104,
                 TESS_WINDING_RULE = 100140, TESS_WINDING_NONZERO = 100131, TESS_WINDING_ODD = 100130;
} // namespace GLU
