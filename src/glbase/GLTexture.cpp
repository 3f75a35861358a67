/*
 * Holds the pictures that cover scene objects as RGBA bytes in memory and passes them to OpenGL
 * when a draw first needs them. Loading, assigning or altering a projection, scale or plane ends
 * in Changed, which in TGLObjectTexture clears FUploaded; the next BeginTexture finds the flag
 * cleared and uploads again, so edits themselves make no GL calls. BeginTexture and EndTexture
 * bracket a draw and both branch on FMapping, so it must not change between them. ForgetGLNames
 * zeroes the names, which also keeps the destructors from deleting them.
 */
#include "GLTexture.h"

#include "GLU.h"
#include "Matrices.h"
#include "OpenGL15.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

TGLBaseBitmap::TGLBaseBitmap() : FPixels(std::make_unique<THugeByte>(5)) {}

TGLBaseBitmap::~TGLBaseBitmap()
{
    if (FTextureID)
        GL::glDeleteTextures(1, &FTextureID);
}

void TGLBaseBitmap::ForgetGLNames()
{
    FTextureID = 0;
}

void TGLBaseBitmap::Changed()
{
    if (FOnChange)
        FOnChange(this);
}

// Copies pixels, size and the enabled flag, but neither FTextureID nor FOnChange: each object
// keeps its own GL name and its own listener. Changed is virtual, so a TGLObjectTexture also marks
// its upload as stale here.
void TGLBaseBitmap::Assign(const TGLBaseBitmap &Source)
{
    FPixels->Clear();
    FPixels->Assign(*Source.FPixels);
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    FEnabled = Source.FEnabled;
    Changed();
}

// Replaces the image and fires Changed once at the end. A null or empty picture leaves no pixels
// and a zero size, which Upload and DrawBackground test before they read the data.
void TGLBaseBitmap::LoadFromBitmap(const QImage &Bitmap)
{
    FPixels->Clear();
    // RGB32 stores one 32-bit value per pixel, which is what makes the cast of each scan line to
    // QRgb below valid.
    const QImage img = Bitmap.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    // Counted in 64 bits because SetCount takes an int: 23170 x 23170 pixels need 2147395600 bytes
    // and still fit, 23171 x 23171 do not.
    const std::int64_t bytes = std::int64_t(w) * h * 4;
    if (bytes > 0) {
        if (bytes > INT32_MAX)
            throw std::runtime_error("Picture too large for a texture");
        FPixels->SetCount(int(bytes));
        auto *out = static_cast<std::uint8_t *>(FPixels->Data());
        for (int a = 0; a < h; ++a) {
            const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(h - 1 - a));
            for (int i = 0; i < w; ++i) {
                *out++ = std::uint8_t(qRed(line[i]));
                *out++ = std::uint8_t(qGreen(line[i]));
                *out++ = std::uint8_t(qBlue(line[i]));
                *out++ = 255;
            }
        }
    }
    FWidth = w;
    FHeight = h;
    Changed();
}

void TGLBaseBitmap::LoadFromResource(const std::string &Name)
{
    const QImage img(QString::fromStdString(":/textures/" + Name + ".png"));
    // Thrown before the current image is touched, so an unknown name leaves the old picture in
    // place.
    if (img.isNull())
        throw std::runtime_error("Resource " + Name + " not found");
    LoadFromBitmap(img);
}

// Leaves the texture bound and does not record that it ran; BeginTexture keeps FUploaded so that
// this costs time only after a change.
void TGLBaseBitmap::Upload()
{
    if (FTextureID == 0)
        GL::glGenTextures(1, &FTextureID);
    GL::glBindTexture(GL_TEXTURE_2D, FTextureID);
    GL::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GL::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // Without enough bytes for the stated size the name exists but receives no image. The 3 asks
    // for RGB storage, so the alpha byte is read but not kept.
    if (FWidth > 0 && FHeight > 0 && FPixels->Count() >= FWidth * FHeight * 4)
        GLU::gluBuild2DMipmaps(GL_TEXTURE_2D, 3, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, FPixels->Data());
}

TGLCubeMap::TGLCubeMap()
{
    for (auto &f : FFaces)
        f = std::make_unique<TGLBaseBitmap>();
}

TGLCubeMap::~TGLCubeMap()
{
    if (FTextureID)
        GL::glDeleteTextures(1, &FTextureID);
}

void TGLCubeMap::ForgetGLNames()
{
    FTextureID = 0;
    FUploaded = false;
}

void TGLCubeMap::Assign(const TGLCubeMap &Source)
{
    FSPlane = Source.FSPlane;
    FTPlane = Source.FTPlane;
    FRPlane = Source.FRPlane;
    FReflectionMap = Source.FReflectionMap;
    FScale = Source.FScale;
    FOffset = Source.FOffset;
    for (int i = 0; i < 6; ++i)
        FFaces[i]->Assign(*Source.FFaces[i]);
    // The faces changed but the texture name stays, so the next Begin fills the same name again.
    FUploaded = false;
}

// Binds the cube texture, fills it when needed, and sets up the texture matrix and coordinate
// generation. The faces' own Changed does not reach FUploaded, so code that edits a face after the
// first Begin must clear that flag.
void TGLCubeMap::Begin()
{
    static const GLenum targets[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                      GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                      GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    if (FTextureID == 0) {
        GL::glGenTextures(1, &FTextureID);
        FUploaded = false;
    }
    GL::glBindTexture(GL_TEXTURE_CUBE_MAP, FTextureID);
    if (!FUploaded) {
        for (int i = 0; i < 6; ++i) {
            const TGLBaseBitmap &f = *FFaces[i];
            if (f.FWidth > 0 && f.FPixels->Count() >= f.FWidth * f.FHeight * 4)
                GL::glTexImage2D(targets[i], 0, GL_RGB, f.FWidth, f.FHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 f.FPixels->Data());
        }
        GL::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only level 0 is supplied per face. The default minifying filter expects mipmaps and
        // would leave the texture incomplete, so this line is needed for it to show.
        GL::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        FUploaded = true;
    }
    GL::glMatrixMode(GL_TEXTURE);
    GL::glLoadIdentity();
    // The matrix calls apply in reverse: a coordinate is scaled first and then shifted, so 0.5
    // with scale 2 and offset 1 becomes 2.
    GL::glTranslated(FOffset.X, FOffset.Y, FOffset.Z);
    GL::glScaled(FScale.X, FScale.Y, FScale.Z);
    GL::glMatrixMode(GL_MODELVIEW);
    const GLint mode = FReflectionMap ? GL_REFLECTION_MAP : GL_OBJECT_LINEAR;
    for (GLenum c : {GL_S, GL_T, GL_R})
        GL::glTexGeni(c, GL_TEXTURE_GEN_MODE, mode);
    if (!FReflectionMap) {
        GL::glTexGenfv(GL_S, GL_OBJECT_PLANE, FSPlane.data());
        GL::glTexGenfv(GL_T, GL_OBJECT_PLANE, FTPlane.data());
        GL::glTexGenfv(GL_R, GL_OBJECT_PLANE, FRPlane.data());
    }
    GL::glEnable(GL_TEXTURE_GEN_S);
    GL::glEnable(GL_TEXTURE_GEN_T);
    GL::glEnable(GL_TEXTURE_GEN_R);
    GL::glEnable(GL_TEXTURE_CUBE_MAP);
}

void TGLCubeMap::End()
{
    GL::glDisable(GL_TEXTURE_GEN_S);
    GL::glDisable(GL_TEXTURE_GEN_T);
    GL::glDisable(GL_TEXTURE_GEN_R);
    GL::glDisable(GL_TEXTURE_CUBE_MAP);
}

TGLObjectTexture::TGLObjectTexture()
    : FTexCoords(std::make_unique<THuge2DVector>(5)), FCubeMap(std::make_unique<TGLCubeMap>())
{
}

void TGLObjectTexture::Changed()
{
    FUploaded = false;
    TGLBaseBitmap::Changed();
}

void TGLObjectTexture::ForgetGLNames()
{
    TGLBaseBitmap::ForgetGLNames();
    FUploaded = false;
    FCubeMap->ForgetGLNames();
}

void TGLObjectTexture::Assign(const TGLBaseBitmap &Source)
{
    TGLBaseBitmap::Assign(Source);
    // A plain bitmap as source gives only its image; the mapping settings here then stay as they
    // are.
    if (auto *s = dynamic_cast<const TGLObjectTexture *>(&Source)) {
        FUploaded = false;
        FMapping = s->FMapping;
        FTexGenMode = s->FTexGenMode;
        SetProjection(s->FProjection);
        SetTexScale(s->FTexScale);
        SetTexOffset(s->FTexOffset);
        SetProjectAngles(s->FProjectAngles[0], s->FProjectAngles[1]);
        SetTexRotation(s->FTexRotation);
        SetSPlane(s->FSPlane);
        SetTPlane(s->FTPlane);
    }
}

// Like the setters below, this calls Changed only on a real difference, because each Changed makes
// the next draw rebuild the whole mipmap chain.
void TGLObjectTexture::SetProjection(TTextureProjection P)
{
    if (P != FProjection) {
        FProjection = P;
        Changed();
    }
}
void TGLObjectTexture::SetTexScale(const T2DVector &V)
{
    if (!Equal2DVector(V, FTexScale)) {
        FTexScale = V;
        Changed();
    }
}
void TGLObjectTexture::SetTexOffset(const T2DVector &V)
{
    if (!Equal2DVector(V, FTexOffset)) {
        FTexOffset = V;
        Changed();
    }
}
void TGLObjectTexture::SetProjectAngles(double A1, double A2)
{
    if (A1 != FProjectAngles[0] || A2 != FProjectAngles[1]) {
        FProjectAngles[0] = A1;
        FProjectAngles[1] = A2;
        Changed();
    }
}
void TGLObjectTexture::SetTexRotation(double A)
{
    if (A != FTexRotation) {
        FTexRotation = A;
        Changed();
    }
}
void TGLObjectTexture::SetSPlane(const TGLVector4 &P)
{
    if (!EqualGLVector4(P, FSPlane)) {
        FSPlane = P;
        Changed();
    }
}
void TGLObjectTexture::SetTPlane(const TGLVector4 &P)
{
    if (!EqualGLVector4(P, FTPlane)) {
        FTPlane = P;
        Changed();
    }
}
void TGLObjectTexture::SetHighlight(bool H)
{
    if (H != FHighlight) {
        FHighlight = H;
        Changed();
    }
}

void KeepLitShare(TGLBaseBitmap &Bitmap, double Share)
{
    const double keep = std::clamp(Share, 0.0, 1.0);
    std::uint8_t lifted[256];
    // One table entry per byte value spares the arithmetic per pixel. With Share 0.4, 0 becomes
    // 102, 100 becomes 162 and 255 stays 255.
    for (int v = 0; v < 256; ++v)
        lifted[v] = std::uint8_t(std::lround(255.0 * keep + (1.0 - keep) * v));
    auto *p = static_cast<std::uint8_t *>(Bitmap.FPixels->Data());
    // Rounds down to whole pixels, so the loop never writes past the end of an incomplete last
    // one.
    const std::int64_t bytes = Bitmap.FPixels->Count() / 4 * 4;
    for (std::int64_t i = 0; i < bytes; i += 4)
        for (int c = 0; c < 3; ++c)
            p[i + c] = lifted[p[i + c]];
    Bitmap.Changed();
}

void TGLObjectTexture::SetMirror(bool On, bool Highlight, const std::string &ResourceName)
{
    FEnabled = On;
    if (On) {
        // Loads afresh even when the mirror is already on: KeepLitShare works in place, and a
        // second pass over the same pixels would lift 0 to 102 and then to 163.
        LoadFromResource(ResourceName);
        KeepLitShare(*this, MirrorLitShare);
        FMapping = tmGenerated;
        FTexGenMode = tgSphereMap;
        SetHighlight(Highlight);
    }
}

void TGLObjectTexture::BeginTexture()
{
    // Separate specular adds the highlight after texturing, so a dark spot in the picture cannot
    // dim it. Set before the branch, it holds for cube maps too.
    GL::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                      FHighlight ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    if (FMapping == tmCubeMap) {
        FCubeMap->Begin();
        return;
    }
    if (!FUploaded) {
        Upload();
        FUploaded = true;
    }
    GL::glMatrixMode(GL_TEXTURE);
    GL::glLoadIdentity();
    if (FMapping == tmGenerated) {
        // Generated coordinates are rotated first, then shifted, then scaled, so the offset is
        // scaled as well: 0.25 with offset 0.5 and scale 2 gives 1.5. Explicit mapping keeps the
        // identity matrix, since ComputeTexCoords has already worked scale and offset into its
        // coordinates.
        GL::glScaled(FTexScale.X, FTexScale.Y, 1);
        GL::glTranslated(FTexOffset.X, FTexOffset.Y, 0);
        GL::glRotated(FTexRotation, 0, 0, 1);
        switch (FTexGenMode) {
        case tgObjectLinear:
            GL::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            GL::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            GL::glTexGenfv(GL_S, GL_OBJECT_PLANE, FSPlane.data());
            GL::glTexGenfv(GL_T, GL_OBJECT_PLANE, FTPlane.data());
            break;
        case tgEyeLinear:
            GL::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            GL::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            // OpenGL transforms an eye plane by the inverse of the modelview matrix current at
            // this call, so the modelview must be set as wanted before BeginTexture.
            GL::glTexGenfv(GL_S, GL_EYE_PLANE, FSPlane.data());
            GL::glTexGenfv(GL_T, GL_EYE_PLANE, FTPlane.data());
            break;
        case tgSphereMap:
            GL::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            GL::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            break;
        }
        GL::glEnable(GL_TEXTURE_GEN_S);
        GL::glEnable(GL_TEXTURE_GEN_T);
    } else {
        // EndTexture leaves generation enabled after a generated draw; left on, it would override
        // the explicit coordinates.
        GL::glDisable(GL_TEXTURE_GEN_S);
        GL::glDisable(GL_TEXTURE_GEN_T);
        GL::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        GL::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        GL::glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    GL::glMatrixMode(GL_MODELVIEW);
    GL::glBindTexture(GL_TEXTURE_2D, FTextureID);
    GL::glEnable(GL_TEXTURE_2D);
}

void TGLObjectTexture::EndTexture()
{
    if (FMapping == tmCubeMap)
        FCubeMap->End();
    else
        GL::glDisable(GL_TEXTURE_2D);
}

// Planar projection yields one coordinate per vertex; the other two work by triangle, and leftover
// vertices that make no full triangle get none. Here the offset is subtracted after scaling,
// unlike in the generated mapping.
void TGLObjectTexture::ComputeTexCoords(const THuge3DVector &Vertices, const T3DVector &, const T3DVector &)
{
    FTexCoords->Clear();
    const int n = Vertices.Count();
    if (FProjection == tpPlanar) {
        const TQuaternion q = QuaternionFromAngles(FTexRotation, FProjectAngles[0], FProjectAngles[1]);
        for (int i = 0; i < n; ++i) {
            const T3DVector p = QuaternionRotateVector(q, Vertices.GetItem(i));
            FTexCoords->Add(T2DVector{p.X * FTexScale.X - FTexOffset.X, p.Y * FTexScale.Y - FTexOffset.Y});
        }
        return;
    }
    const TQuaternion q = QuaternionFromAngles(0, FProjectAngles[1], 0);
    for (int t = 0; t + 2 < n; t += 3) {
        T3DVector c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = QuaternionRotateVector(q, Vertices.GetItem(t + k));
        // A triangle facing the back straddles the seam where the angle jumps from pi to -pi.
        const T3DVector nrm = TriangleNormal(c[0], c[1], c[2]);
        const double a = PolarAngle(nrm.X, nrm.Y);
        bool pos = false, neg = false;
        double u[3];
        for (int k = 0; k < 3; ++k) {
            const double b = PolarAngle(c[k].X, c[k].Y);
            (b >= 0 ? pos : neg) = true;
            u[k] = b / (2 * M_PI);
        }
        // Both signs alone are not enough: a triangle across angle 0 has them too, but it faces
        // front and must not be shifted.
        const bool seam = pos && neg && std::fabs(a) > M_PI / 2;
        for (int k = 0; k < 3; ++k) {
            const double v = FProjection == tpCylindrical
                                 ? c[k].Z * FTexScale.Y - FTexOffset.Y
                                 : PolarAngle(VectorLength(c[k]), c[k].Z) * FTexScale.Y / M_PI - FTexOffset.Y;
            double uu = u[k];
            // Moves the positive corners down one full turn. Angles 3.0 and -3.0 give 0.477 and
            // -0.477, almost the whole picture apart; after the shift they are -0.523 and -0.477,
            // a narrow strip.
            if (seam && uu > 0)
                uu -= 1;
            FTexCoords->Add(T2DVector{uu * FTexScale.X - FTexOffset.X, v});
        }
    }
}

void TGLBackTexture::DrawBackground()
{
    if (FWidth <= 0 || FHeight <= 0 || FPixels->Count() < FWidth * FHeight * 4)
        return;
    GL::glRasterPos3d(0, 0, FRasterOffset.Z);
    // An empty bitmap draws nothing but moves the raster position by the offset in pixels. Moving
    // it this way keeps the position valid even outside the window, where glRasterPos itself would
    // make it invalid and glDrawPixels would draw nothing.
    GL::glBitmap(0, 0, 0, 0, GLfloat(FRasterOffset.X), GLfloat(FRasterOffset.Y), nullptr);
    GL::glPixelZoom(GLfloat(FPixelZoom.X), GLfloat(FPixelZoom.Y));
    GL::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL::glDrawPixels(FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, FPixels->Data());
}
