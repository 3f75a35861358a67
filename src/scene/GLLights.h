#pragma once
// The eight fixed-function lights of a view. Each is a point, spot or directional
// light with its own colours and attenuation. Lights are issued with an identity
// modelview, so positions and directions are in eye coordinates: the lights stay
// fixed relative to the viewer while the scene turns under them.
#include "Vectors.h"

#include <GL/gl.h>
#include <array>
#include <cstdint>
#include <memory>

enum TLightType : std::uint8_t { ltPoint, ltSpot, ltDirectional };

class TGLLightSource {
  public:
    TGLLightSource() { Reset(); }

    // Every field back to its default except FEnabled and FLightID.
    void Reset();
    // Disabled: one call that switches the light off. Enabled: loads the identity
    // modelview and issues colours, attenuation and position for the light's type.
    void Apply();

    bool FEnabled = false;
    TGLVector4 FAmbientColor;
    TGLVector4 FDiffuseColor;
    TGLVector4 FSpecularColor;
    float FSpotCutoff = 15;
    TGLVector4 FLightPosition;
    TGLVector3 FSpotDirection;
    TGLVector4 FDirection;
    GLenum FLightID = GL_LIGHT0;
    TLightType FLightType = ltPoint;
    float FConstantAttenuation = 1;
    float FLinearAttenuation = 0;
    float FQuadraticAttenuation = 0;
};

class TGLLightArray {
  public:
    TGLLightArray();
    // Source I, 0..7.
    TGLLightSource &Sources(int I) { return *FSources[std::size_t(I)]; }
    const TGLLightSource &Sources(int I) const { return *FSources[std::size_t(I)]; }
    void ApplyAll();
    // Resets all eight; each keeps its enabled state.
    void ResetAll();

  private:
    std::array<std::unique_ptr<TGLLightSource>, 8> FSources;
};
