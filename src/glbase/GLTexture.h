#pragma once
// Textures of scene objects: an RGBA image (rows bottom-up, as OpenGL expects), its
// OpenGL texture name, and how texture coordinates come about (generated planes,
// sphere map, or explicit per-corner coordinates). The mirror surface is a sphere
// map; the view's background is a TGLBackTexture.
//
// A texture name is made in the current context when the image is first uploaded,
// never in a constructor, so an object made without a context (or in another
// view's context) holds no name, and a feature never used makes none.
#include "HugeArry.h"
#include "Vectors.h"

#include <GL/gl.h>
#include <functional>
#include <memory>
#include <string>

class QImage;

enum TTextureMapping : std::uint8_t { tmGenerated, tmExplicit, tmCubeMap };
enum TTexGenMode : std::uint8_t { tgObjectLinear, tgEyeLinear, tgSphereMap };
enum TTextureProjection : std::uint8_t { tpPlanar, tpCylindrical, tpSpherical };

class TGLBaseBitmap {
  public:
    TGLBaseBitmap();
    virtual ~TGLBaseBitmap();
    TGLBaseBitmap(const TGLBaseBitmap &) = delete;
    TGLBaseBitmap &operator=(const TGLBaseBitmap &) = delete;

    virtual void Changed();
    virtual void Assign(const TGLBaseBitmap &Source);
    // Takes any picture; row 0 of the image is the picture's bottom line, alpha 255.
    void LoadFromBitmap(const QImage &Bitmap);
    // Loads one of the program's built-in pictures by name (e.g. "SPHEREMAP1").
    // Throws std::runtime_error when there is no such picture.
    void LoadFromResource(const std::string &Name);
    // Gives the image to OpenGL with its full mipmap chain, making the texture name
    // first when there is none.
    void Upload();
    // The context that held the name is gone (or going): drop the name without
    // deleting it, so the next upload makes a new one in the current context.
    virtual void ForgetGLNames();

    GLuint FTextureID = 0; // 0 until the first upload
    std::unique_ptr<THugeByte> FPixels;
    int FWidth = 0, FHeight = 0;
    bool FEnabled = false;
    std::function<void(TGLBaseBitmap *Sender)> FOnChange;
};

// Six face images and the generation settings of a cube map. Carried in the data;
// the program never selects cube mapping.
class TGLCubeMap {
  public:
    TGLCubeMap();
    ~TGLCubeMap();
    TGLCubeMap(const TGLCubeMap &) = delete;
    TGLCubeMap &operator=(const TGLCubeMap &) = delete;
    void Assign(const TGLCubeMap &Source);
    // Drops the cube texture's name (see TGLBaseBitmap::ForgetGLNames).
    void ForgetGLNames();
    // The one cube texture made from the six faces on the first Begin; the faces
    // themselves are only images and get no names.
    GLuint FTextureID = 0;
    bool FUploaded = false;
    TGLVector4 FSPlane{1, 0, 0, 0}, FTPlane{0, 1, 0, 0}, FRPlane{0, 0, 1, 0};
    bool FReflectionMap = false;
    T3DVector FScale{1, 1, 1}, FOffset{0, 0, 0};
    std::unique_ptr<TGLBaseBitmap> FFaces[6];
    void Begin();
    void End();
};

class TGLObjectTexture : public TGLBaseBitmap {
  public:
    TGLObjectTexture();
    void Changed() override;
    void Assign(const TGLBaseBitmap &Source) override;
    // Drops the image's name and the cube map's; both are uploaded again on next use.
    void ForgetGLNames() override;

    void SetProjection(TTextureProjection P);
    void SetTexScale(const T2DVector &V);
    void SetTexOffset(const T2DVector &V);
    void SetProjectAngles(double A1, double A2);
    void SetTexRotation(double A);
    void SetSPlane(const TGLVector4 &P);
    void SetTPlane(const TGLVector4 &P);
    void SetHighlight(bool H);
    // The mirror surface: on with one of the built-in environment pictures, or off.
    // The picture is taken with MirrorLitShare kept (see KeepLitShare).
    void SetMirror(bool On, bool Highlight, const std::string &ResourceName);

    // Called around the owner's drawing while FEnabled is true.
    void BeginTexture();
    void EndTexture();
    // Fills FTexCoords (three per triangle) for explicit mapping.
    void ComputeTexCoords(const THuge3DVector &Vertices, const T3DVector &Min, const T3DVector &Max);

    TTextureProjection FProjection = tpPlanar;
    T2DVector FTexScale{1, 1};
    T2DVector FTexOffset{0, 0};
    double FProjectAngles[2] = {0, 0};
    TGLVector4 FTPlane{0, 1, 0, 0};
    TGLVector4 FSPlane{1, 0, 0, 0};
    bool FUploaded = false;
    bool FHighlight = false;
    double FTexRotation = 0;
    std::unique_ptr<THuge2DVector> FTexCoords;
    TTextureMapping FMapping = tmGenerated;
    TTexGenMode FTexGenMode = tgObjectLinear;
    std::unique_ptr<TGLCubeMap> FCubeMap;
};

// The share of its lit colour a mirror surface keeps, whatever its environment.
constexpr double MirrorLitShare = 0.4;
// Lifts every colour byte of Bitmap's pixels from V to Share x 255 + (1 - Share) x V
// (alpha kept; Share in [0, 1]). The texture modulates the lit surface, so a mirror
// made from the lifted picture shows lit x (Share + (1 - Share) x environment): a dark
// environment dims the surface without hiding it on a black background, a light one
// changes little, and the reflections still move with every turn.
void KeepLitShare(TGLBaseBitmap &Bitmap, double Share);

class TGLBackTexture : public TGLBaseBitmap {
  public:
    T3DVector FRasterOffset{0, 0, -10};
    T2DVector FPixelZoom{1, 1};
    // Draws the image with its lower-left corner offset from the view's centre.
    void DrawBackground();
};
