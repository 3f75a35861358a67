#include "OffscreenPicture.h"

#include "OpenGL15.h"
#include "Progress.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifndef GL_MAX_RENDERBUFFER_SIZE
#define GL_MAX_RENDERBUFFER_SIZE 0x84E8
#endif
#ifndef GL_FRAMEBUFFER_BINDING
#define GL_FRAMEBUFFER_BINDING 0x8CA6
#endif

namespace {
std::string SizeText(int Width, int Height)
{
    return std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
}

// The limit a GL query gives, or Fallback when the query says nothing.
int GLLimit(GLenum Name, int Fallback)
{
    GLint v[2] = {0, 0};
    GL::glGetIntegerv(Name, v);
    return v[0] > 0 ? int(v[0]) : Fallback;
}

int QueryDrawableSide()
{
    int side = MaxPictureSide;
    side = std::min(side, GLLimit(GL_MAX_TEXTURE_SIZE, side));
    side = std::min(side, GLLimit(GL_MAX_RENDERBUFFER_SIZE, side));
    GLint viewport[2] = {0, 0};
    GL::glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    if (viewport[0] > 0 && viewport[1] > 0)
        side = std::min({side, int(viewport[0]), int(viewport[1])});
    return side;
}

// Rows Row to Row + Rows - 1 of the bound framebuffer (OpenGL's bottom row 0) into
// the picture, in strips (no second whole copy of a large picture).
void ReadRowsInto(QImage &Picture, int Row, int Rows)
{
    const int w = Picture.width(), h = Picture.height();
    const int strip = std::max(1, std::min(Rows, (8 << 20) / (w * 4)));
    std::vector<std::uint8_t> buffer(std::size_t(w) * std::size_t(strip) * 4);
    GL::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    GL::glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    GL::glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    GL::glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    GL::glReadBuffer(GL_COLOR_ATTACHMENT0);
    for (int y0 = Row; y0 < Row + Rows; y0 += strip) {
        const int rows = std::min(strip, Row + Rows - y0);
        GL::glReadPixels(0, y0, w, rows, GL_BGRA, GL_UNSIGNED_BYTE, buffer.data());
        for (int k = 0; k < rows; ++k)
            std::memcpy(Picture.scanLine(h - 1 - (y0 + k)),
                        buffer.data() + std::size_t(k) * std::size_t(w) * 4, std::size_t(w) * 4);
    }
}

// The pixels one band of a large picture holds: a band of the largest picture draws in
// about a tenth of a second here, so a stop asked for between bands comes soon.
constexpr long long BandPixels = 8LL << 20;

// Binds Target for the lifetime of the guard, and the view's own framebuffer again after.
class TBoundTarget {
  public:
    explicit TBoundTarget(QOpenGLFramebufferObject &Target)
    {
        GL::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &FBound);
        FOk = Target.bind();
    }
    ~TBoundTarget()
    {
        QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(FBound));
    }
    TBoundTarget(const TBoundTarget &) = delete;
    TBoundTarget &operator=(const TBoundTarget &) = delete;
    bool Ok() const { return FOk; }

  private:
    GLint FBound = 0;
    bool FOk = false;
};
} // namespace

void PictureFieldTangents(const TGLViewer &View, int Width, int Height, double &X, double &Y)
{
    double viewX = 0, viewY = 0;
    View.FieldTangents(viewX, viewY);
    // The angle (as a tangent) one pixel of the picture covers.
    const double perPixel = 2 * std::min(viewX, viewY) / std::max(1, std::min(Width, Height));
    X = Width * perPixel / 2;
    Y = Height * perPixel / 2;
}

int DrawablePictureSide(TGLViewer &View)
{
    int side = 0;
    View.WithContext([&] { side = QueryDrawableSide(); });
    return side;
}

QImage RenderViewPicture(TGLViewer &View, int Width, int Height,
                         const std::function<bool(int Done, int Rows)> &Progress)
{
    if (Width < MinPictureSide || Height < MinPictureSide || Width > MaxPictureSide ||
        Height > MaxPictureSide)
        throw EViewError("A picture of " + SizeText(Width, Height) + " cannot be made: each side must be " +
                         std::to_string(MinPictureSide) + " to " + std::to_string(MaxPictureSide) +
                         " pixels");
    double tanX = 0, tanY = 0;
    PictureFieldTangents(View, Width, Height, tanX, tanY);
    if (!(tanX > 0) || !(tanY > 0))
        throw EViewError("The view has no size to take a picture of");
    QImage picture;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    // The framebuffer belongs to the view's context: it goes with the context current,
    // also when the drawing stops or fails.
    struct TDropTarget {
        TGLViewer &View;
        std::unique_ptr<QOpenGLFramebufferObject> &Target;
        ~TDropTarget()
        {
            if (!Target)
                return;
            try {
                View.WithContext([this] { Target.reset(); });
            } catch (...) {
                Target.reset();
            }
        }
    } drop{View, target};
    View.WithContext([&] {
        const int side = QueryDrawableSide();
        if (Width > side || Height > side)
            throw EViewError("A picture of " + SizeText(Width, Height) +
                             " is larger than the OpenGL here can draw (at most " + std::to_string(side) +
                             " pixels a side)");
        picture = QImage(Width, Height, QImage::Format_RGB32);
        if (picture.isNull())
            throw EViewError("Not enough memory for a picture of " + SizeText(Width, Height));
        while (GL::glGetError() != GL_NO_ERROR) {
        }
        try {
            target =
                std::make_unique<QOpenGLFramebufferObject>(Width, Height, QOpenGLFramebufferObject::Depth);
        } catch (const std::bad_alloc &) {
            target.reset();
        }
        if (!target || !target->isValid()) {
            picture = QImage();
            throw EViewError("The OpenGL here cannot draw a picture of " + SizeText(Width, Height) +
                             " (not enough memory for its framebuffer)");
        }
    });
    // A background picture is laid over the whole viewport: with one, the scene is drawn
    // in one band.
    const int band =
        View.FBackTexture->FEnabled ? Height : int(std::clamp<long long>(BandPixels / Width, 1, Height));
    for (int drawn = 0; drawn < Height;) {
        // Top band first, as the picture's rows go.
        const int rows = std::min(band, Height - drawn), row = Height - drawn - rows;
        View.WithContext([&] {
            TBoundTarget bound(*target);
            if (!bound.Ok()) {
                picture = QImage();
                throw EViewError("The OpenGL here cannot draw a picture of " + SizeText(Width, Height) +
                                 " (not enough memory for its framebuffer)");
            }
            if (rows == Height)
                View.DrawSceneInto(Width, Height, tanX, tanY);
            else
                View.DrawSceneRows(Width, Height, row, rows, tanX, tanY);
            GL::glFinish();
            ReadRowsInto(picture, row, rows);
            if (GL::glGetError() == GL_OUT_OF_MEMORY) {
                picture = QImage();
                throw EViewError("The OpenGL here ran out of memory drawing a picture of " +
                                 SizeText(Width, Height));
            }
        });
        drawn += rows;
        if (Progress && !Progress(drawn, Height))
            throw EOperationCancelled();
    }
    return picture;
}
