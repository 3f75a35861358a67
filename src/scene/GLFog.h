#pragma once
// Fixed-function fog of one view. Every setter that really changes a value issues
// the whole fog state to the current context at once.
#include "Vectors.h"

#include <cstdint>

enum TFogType : std::uint8_t { ftLinear, ftExp, ftExp2 };
enum TFogHint : std::uint8_t { fhFastest, fhNicest };

class TGLFog {
  public:
    // Zero-filled, then Reset through the setters (so the context gets the state).
    TGLFog() { Reset(); }
    // Squared exponential, density 0.1, white, nicest hint, start 0, end 1.
    void Reset();
    void SetFogType(TFogType T);
    void SetFogColor(TColor C);
    void SetFogHint(TFogHint H);
    void SetFogDensity(double D);
    void SetFogStart(double S);
    void SetFogEnd(double E);
    void Apply();

    TFogType FFogType = ftLinear;
    bool FEnabled = false;
    double FFogEnd = 0;
    double FFogDensity = 0;
    double FFogStart = 0;
    TColor FFogColor = 0;
    TFogHint FFogHint = fhFastest;
};
