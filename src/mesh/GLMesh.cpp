/*
 * Joins the mesh data to scene-object behaviour and marks drawing state stale when the data
 * changes. CornersChanged outdates the cell grid, texture coordinates and draw arrays, while
 * ShadingChanged outdates only the arrays. Assign and CopyGeometry fill a separate TMeshData
 * first, then clear this mesh and swap the arrays in.
 */
#include "GLMesh.h"

#include "GLTexture.h"

TGLMesh::TGLMesh()
{
    FShadeMode = smFlat;
    FTexture->FOnChange = [this](TGLBaseBitmap *) { FTexCoordsValid = false; };
}

TGLMesh::~TGLMesh() = default;

void TGLMesh::CornersChanged()
{
    FOctTreeValid = false;
    FTexCoordsValid = false;
    // No cell grid for an empty mesh.
    if (TriangleCount() == 0)
        FOctTree.reset();
    FDrawArrays.Invalidate();
}

void TGLMesh::ShadingChanged()
{
    FDrawArrays.Invalidate();
}

void TGLMesh::ReportStage(const std::string &Msg, int Percent)
{
    if (OnProgress)
        OnProgress(this, Msg, Percent);
}

void TGLMesh::Clear()
{
    TGLRenderer::Clear();
    TMeshData::Clear();
}

void TGLMesh::Assign(const TGLObject &Source)
{
    if (&Source == this)
        return;
    const auto *m = dynamic_cast<const TGLMesh *>(&Source);
    // The copy is made first: when it fails, this mesh stays as it was.
    TMeshData copy;
    if (m)
        copy.CopyArrays(*m);
    // Runs for a source that is no mesh too: then only the renderer's state is taken and no
    // triangles remain.
    Clear();
    TGLRenderer::Assign(Source);
    if (m)
        SwapArrays(copy);
}

void TGLMesh::CopyGeometry(const TGLMesh &Source)
{
    if (&Source == this)
        return;
    TMeshData copy;
    copy.CopyArrays(Source);
    Clear();
    SwapArrays(copy);
}

void TGLMesh::TakeGeometry(TGLMesh &Source)
{
    if (&Source == this)
        return;
    // Clearing first means the swap hands Source empty arrays; clearing Source afterwards resets
    // its renderer state as well.
    Clear();
    SwapArrays(Source);
    Source.Clear();
}

void TGLMesh::Merge(const TGLObject &Other)
{
    const auto *m = dynamic_cast<const TGLMesh *>(&Other);
    if (m == this) {
        // Folding a mesh into itself folds in a copy of what it was.
        TGLMesh copy;
        copy.Assign(*this);
        // The copy is a different object, so this second call takes the ordinary path and recurses
        // no further.
        Merge(copy);
        return;
    }
    if (!m) {
        TGLRenderer::Merge(Other);
        return;
    }
    // The inverse first: a singular transform changes nothing.
    const T4DMatrix own = LocalMatrix();
    const T4DMatrix inverse = MatrixInvert(own);
    FoldIn(*m, own, inverse, m->LocalMatrix());
}

TColor TGLMesh::GetColor() const
{
    return FColors->Count() == 0 ? clWhite : FColors->GetColor(0);
}

void TGLMesh::SetShadeMode(TShadeMode Mode)
{
    // Compared before the base setter runs, while FShadeMode still holds the old mode.
    if (Mode != FShadeMode)
        FOctTreeValid = false;
    TGLRenderer::SetShadeMode(Mode);
}

void TGLMesh::SetColor(TColor Color)
{
    TGLRenderer::SetColor(Color);
    FillColors(Color);
}

TGLMesh *TGLMeshList::AddMesh()
{
    auto *m = new TGLMesh();
    // Named before Add, so the first mesh of an empty list is "Mesh-0".
    m->SetName("Mesh-" + std::to_string(Count()));
    Add(m);
    return m;
}

void TGLMeshList::Assign(const TGLObjectList &Source)
{
    if (!dynamic_cast<const TGLMeshList *>(&Source)) {
        TGLObjectList::Assign(Source);
        return;
    }
    Clear();
    for (int i = 0; i < Source.Count(); ++i)
        AddMesh()->Assign(*Source.Item(i));
}
