#pragma once
// The colours of a mesh's triangles: one triple per triangle, a colour per corner.
#include "HugeArry.h"

struct TColorTriple {
    TColor C[3] = {0, 0, 0};
    bool operator==(const TColorTriple &) const = default;
};

class TGLColorArray : public THugeTyped<TColorTriple> {
  public:
    explicit TGLColorArray(int InitialCapacity) : THugeTyped(InitialCapacity) {}
    using THugeTyped::Add;
    // Appends (Color, Color, Color).
    int AddColor(TColor Color) { return Add(TColorTriple{{Color, Color, Color}}); }
    // The first colour of the triple.
    TColor GetColor(int Index) const { return At(Index)->C[0]; }
    void SetColors(int Index, TColor C1, TColor C2, TColor C3) { *At(Index) = {{C1, C2, C3}}; }
    void SetColor(int Index, TColor Color) { SetColors(Index, Color, Color, Color); }
};
