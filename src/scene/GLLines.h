#pragma once
// A set of independent line segments, each with its own colour, width and stipple,
// drawn unlit. Segments are filed into the culling grid like a mesh's triangles, so
// only segments of cells in view (plus those that span cells) are sent.
#include "GLLibrary.h"
#include "GLOctTree.h"
#include "GLRenderer.h"
#include "HugeArry.h"
#include "StrokeFontLib.h"

#include <memory>

struct T3DLine {
    T3DVector A, B;
};

struct TLineProperties {
    std::int32_t Width = 1;
    bool Stipple = false;
    std::uint16_t Pattern = 0;
    std::int32_t Factor = 1;
};

class TLinePropertyArray : public THugeTyped<TLineProperties> {
  public:
    explicit TLinePropertyArray(int InitialCapacity) : THugeTyped(InitialCapacity) {}
    using THugeTyped::Add;
};

class TGLLines : public TGLRenderer {
  public:
    TGLLines();
    ~TGLLines() override;

    // Widens the bounds by both ends (the first segment sets them) and appends the
    // segment; returns its index.
    int AddLineEx(const T3DLine &Line, TColor Color, const TLineProperties &Props);
    int AddLineWidth(const T3DLine &Line, TColor Color, int Width);
    int AddLine(const T3DLine &Line, TColor Color) { return AddLineWidth(Line, Color, 1); }
    void AddLinePoints(const T3DVector &A, const T3DVector &B, TColor Color) { AddLine({A, B}, Color); }
    int LineCount() const { return FLineProps->Count(); }

    void Clear() override;
    void Assign(const TGLObject &Source) override;
    void Render() override;
    // Colour of segment 0; white for an empty set.
    TColor GetColor() const override;
    void SetColor(TColor C) override;

    std::unique_ptr<THuge3DVectorEx> FVertices;
    std::unique_ptr<THugeInteger> FLineColors;
    std::unique_ptr<TLinePropertyArray> FLineProps;
    bool FTreeBuilt = false;
    std::unique_ptr<TOctTree> FTree;
    std::unique_ptr<TStrokeFont> FStrokeFont;

  private:
    static void DrawSegment(void *Target, int Index, int Cell);
};

class TGLLineList : public TGLObjectList {
  public:
    // Creates a line set named "Lines-" and its index plus one.
    TGLLines *AddLines();
    TGLObject *AddNew() override { return AddLines(); }
    TGLLines *Items(int I) const { return static_cast<TGLLines *>(Item(I)); }
    void Assign(const TGLObjectList &Source) override;
};
