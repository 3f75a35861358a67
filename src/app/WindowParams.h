#pragma once
// What a parameter file keeps of the window besides the fractal: the colour bar,
// Auto-Color, shading, sides, culling, the mirror and its environment, the
// background, the lights and the fractal's material as the dialogs edit them, and the
// view's position, turn and scale. Taken from the window and given back to it whole,
// so that a file is read completely before anything changes.
#include "ColorBands.h"
#include "FractalDisplay.h"
#include "FractalSettings.h"
#include "GLLights.h"
#include "Matrices.h"

#include <QJsonObject>
#include <array>

class TForm1;

struct TWindowParams {
    TFractalSettings Fractal;
    // The lock buttons of the four boxes (pressed: X, Y and Z edited one by one).
    bool MandelMinLock = false, MandelMaxLock = false, BoxMinLock = false, BoxMaxLock = false;

    TColorCount ColorCount = dc32;
    int BandCount = 0;
    // The band colours before the hue offset, and the boundaries.
    std::array<TColor, MaxColorBands> BandColors{};
    std::array<std::int32_t, MaxColorBands> BandBottoms{};
    std::int64_t HueOffset = 0;
    bool AutoColor = true;

    TFractalLook Look;
    bool FrontBack = false;
    TColor Background = clBlack;

    struct TLight {
        bool Enabled = false;
        TLightType Type = ltPoint;
        TGLVector4 Ambient, Diffuse, Specular, Position, Direction;
        TGLVector3 SpotDirection;
        float SpotCutoff = 15;
        float Attenuation[3] = {1, 0, 0};
    };
    std::array<TLight, 8> Lights;
    TGLVector4 Ambient;

    // The fractal mesh's material (set again after each build of a file opened).
    TGLVector4 Emission, Specular;
    float Shininess = 10;
    bool Transparent = false, UserBlend = false, DepthCheck = false, BlendBackground = false;
    double Transparency = 0;
    std::uint32_t BlendSource = 0, BlendDest = 0;

    T3DVector ViewPosition;
    TQuaternion ViewOrientation;
    double ViewScale = 1;
};

// The window as its controls, view and fractal mesh show it now.
TWindowParams WindowParams(TForm1 &Window);
// Sets the controls, the view and the lights; the material goes to the fractal mesh.
// Builds nothing.
void ApplyWindowParams(TForm1 &Window, const TWindowParams &P);
// The material part alone (after a build cleared the mesh's material).
void ApplyFractalMaterial(TForm1 &Window, const TWindowParams &P);

QJsonObject WindowParamsJson(const TWindowParams &P);
// Reads Root over P; throws EParamsError (P unchanged then).
void ReadWindowParams(const QJsonObject &Root, TWindowParams &P);
