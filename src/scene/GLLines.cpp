/*
 * Stores line segments in parallel arrays and draws those that survive culling. Segment i owns
 * vertices 2i and 2i + 1, colour i and property record i, so the arrays must grow and be cleared
 * together. Adding, clearing or assigning marks the culling tree stale, and the next Render
 * refiles the segments before drawing. The tree holds segment indices, which DrawSegment turns
 * back into data.
 */
#include "GLLines.h"

#include "OpenGL15.h"

TGLLines::TGLLines()
    : FVertices(std::unique_ptr<THuge3DVectorEx>(THuge3DVectorEx::CreateForLines(5))),
      FLineColors(std::make_unique<THugeInteger>(5)), FLineProps(std::make_unique<TLinePropertyArray>(5)),
      FStrokeFont(std::make_unique<TStrokeFont>())
{
    FTreeBuilt = false;
    FPosition = {0, 0, 0};
    FHomePosition = {0, 0, 0};
    // Strokes from the font become ordinary solid segments of width 1 in this set. The callback
    // captures this object, which owns the font.
    FStrokeFont->OnSegment = [this](const T3DVector &A, const T3DVector &B, TColor C) {
        AddLinePoints(A, B, C);
    };
}

TGLLines::~TGLLines() = default;

int TGLLines::AddLineEx(const T3DLine &Line, TColor Color, const TLineProperties &Props)
{
    // The first segment replaces the bounds instead of widening them, so the cleared value (0, 0,
    // 0) does not pull the origin into the box.
    if (FLineProps->Count() == 0) {
        SetMin(VectorMin(Line.A, Line.B));
        SetMax(VectorMax(Line.A, Line.B));
    } else {
        SetMin(VectorMin(GetMin(), VectorMin(Line.A, Line.B)));
        SetMax(VectorMax(GetMax(), VectorMax(Line.A, Line.B)));
    }
    FVertices->Add(Line.A);
    FVertices->Add(Line.B);
    FLineColors->Add(std::int32_t(Color));
    FTreeBuilt = false;
    // The third segment gets index 2 and has its ends at vertices 4 and 5.
    return FLineProps->Add(Props);
}

int TGLLines::AddLineWidth(const T3DLine &Line, TColor Color, int Width)
{
    TLineProperties p;
    p.Width = Width;
    p.Stipple = false;
    p.Pattern = 0;
    p.Factor = 1;
    return AddLineEx(Line, Color, p);
}

void TGLLines::Clear()
{
    TGLRenderer::Clear();
    FVertices->Clear();
    FLineColors->Clear();
    FLineProps->Clear();
    FTreeBuilt = false;
    SetMin({0, 0, 0});
    SetMax({0, 0, 0});
}

void TGLLines::Assign(const TGLObject &Source)
{
    Clear();
    TGLRenderer::Assign(Source);
    if (const auto *s = dynamic_cast<const TGLLines *>(&Source)) {
        FVertices->Assign(*s->FVertices);
        FLineColors->Assign(*s->FLineColors);
        FLineProps->Assign(*s->FLineProps);
        FTreeBuilt = false;
    }
}

TColor TGLLines::GetColor() const
{
    return FLineColors->Count() == 0 ? clWhite : TColor(FLineColors->GetItem(0));
}

void TGLLines::SetColor(TColor C)
{
    // Colours are looked up by index while drawing, so the tree stays valid. An empty set has
    // nowhere to keep the colour and still reports white.
    for (std::int32_t &c : *FLineColors)
        c = std::int32_t(C);
}

void TGLLines::DrawSegment(void *Target, int i, int)
{
    auto *l = static_cast<TGLLines *>(Target);
    float r, g, b;
    ColorToGL(TColor(l->FLineColors->GetItem(i)), r, g, b);
    GL::glColor4f(r, g, b, GLfloat(l->Alpha()));
    const TLineProperties &p = *l->FLineProps->At(i);
    // Width and stipple cannot change between glBegin and glEnd, so each segment is sent as its
    // own pair.
    GL::glLineWidth(GLfloat(p.Width));
    if (p.Stipple) {
        GL::glLineStipple(p.Factor, p.Pattern);
        GL::glEnable(GL_LINE_STIPPLE);
    } else
        GL::glDisable(GL_LINE_STIPPLE);
    GL::glBegin(GL_LINES);
    GL::glVertex3dv(&l->FVertices->At(2 * i)->X);
    GL::glVertex3dv(&l->FVertices->At(2 * i + 1)->X);
    GL::glEnd();
}

void TGLLines::Render()
{
    if (FLineProps->Count() == 0) {
        ApplyTransform(); // placed as a drawn object is, with nothing to cull or draw
        return;
    }
    TAttribGuard saved;
    if (!FTreeBuilt) {
        if (!FTree)
            FTree = std::make_unique<TOctTree>();
        FTree->Clear();
        // The tree's box comes from the stored bounds, so they must already enclose the segments
        // being filed.
        FTree->SetBounds(MakeBox(GetMin(), GetMax()));
        const int n = FLineProps->Count();
        for (int i = 0; i < n && 2 * i + 1 < FVertices->Count(); ++i)
            FTree->AddLine(FVertices->GetItem(2 * i), FVertices->GetItem(2 * i + 1), i);
        FTreeBuilt = true;
    }
    TGLRenderer::Render();
    FTree->Cull();
    GL::glDisable(GL_LIGHTING);
    // The arrays can be out of step after a failed growth; never read past them.
    if (FLineColors->Count() < FLineProps->Count() || FVertices->Count() < 2 * FLineProps->Count())
        return;
    FTree->ForEachVisible(DrawSegment, this);
}

TGLLines *TGLLineList::AddLines()
{
    auto *l = new TGLLines();
    const int index = Add(l);
    l->SetName("Lines-" + std::to_string(index + 1));
    return l;
}

void TGLLineList::Assign(const TGLObjectList &Source)
{
    if (!dynamic_cast<const TGLLineList *>(&Source)) {
        TGLObjectList::Assign(Source);
        return;
    }
    Clear();
    for (int i = 0; i < Source.Count(); ++i)
        AddLines()->Assign(*Source.Item(i));
}
