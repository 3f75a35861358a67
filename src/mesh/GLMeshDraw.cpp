// Drawing of the mesh: the cell grid that culls it, the three shade modes through
// vertex arrays in the grid's cell order, and the vertex normals drawn as lines.
#include "GLMesh.h"

#include "GLTexture.h"
#include "OpenGL15.h"

void TGLMesh::BuildOctTree()
{
    if (!FOctTree)
        FOctTree = std::make_unique<TOctTree>();
    FOctTree->Clear();
    FOctTree->SetBounds(MakeBox(GetMin(), GetMax()));
    const int T = TriangleCount();
    for (int t = 0; t < T; ++t) {
        T3DTriangle tri;
        GetTriangle(t, tri);
        FOctTree->AddTriangle(tri, t);
    }
    FOctTreeValid = true;
    // The arrays follow the grid's order.
    FDrawArrays.Invalidate();
}

void TGLMesh::ForgetGLNames()
{
    TGLRenderer::ForgetGLNames();
    FDrawArrays.Forget();
}

TMeshDrawData TGLMesh::DrawData() const
{
    TMeshDrawData d;
    d.Vertices = FVertices->begin();
    d.VertexNormals = FVertexNormals->Normals().begin();
    d.NormalEntries = FVertexNormals->Entries();
    d.Colors = FColors->At(0);
    d.SameColors = FColors->AllSame();
    if (FTexture->FMapping == tmExplicit) {
        d.TexCoords = FTexture->FTexCoords->begin();
        d.TexCoordCount = FTexture->FTexCoords->Count();
    }
    d.NormalTexCoords = FTexture->FEnabled && FTexture->FMapping != tmExplicit;
    d.TriangleCount = TriangleCount();
    d.Alpha = Alpha();
    return d;
}

void TGLMesh::Render()
{
    if (TriangleCount() == 0) {
        ApplyTransform(); // placed as a drawn object is, with nothing to cull or draw
        return;
    }
    TAttribGuard saved;
    if (!FOctTreeValid)
        BuildOctTree();
    // Texture coordinates per corner are kept only while the texture is mapped by them;
    // the other mappings make theirs in OpenGL.
    if (FTexture->FMapping != tmExplicit) {
        if (FTexture->FTexCoords->Count() > 0)
            FTexture->FTexCoords->Clear();
        FTexCoordsValid = true;
    } else if (!FTexCoordsValid || FTexture->FTexCoords->Count() != FVertices->Count()) {
        // (Also when the mapping has just turned explicit.)
        FTexture->ComputeTexCoords(*FVertices, GetMin(), GetMax());
        FTexCoordsValid = true;
        FDrawArrays.Invalidate();
    }
    TGLRenderer::Render();
    FOctTree->Cull();
    // The per-corner arrays can be out of step after a failed growth; never read past them.
    const bool complete =
        FColors->Count() >= TriangleCount() && FVertexNormals->Count() >= FVertices->Count();
    if (!complete)
        return;
    switch (FShadeMode) {
    case smWire:
    case smFlat:
        GL::glShadeModel(GL_FLAT);
        break;
    case smSmooth:
        GL::glShadeModel(GL_SMOOTH);
        break;
    }
    // Wire and flat show each triangle in its first colour, smooth each corner in its own.
    FDrawArrays.Draw(DrawData(), *FOctTree, FShadeMode);
    if (FShowNormals)
        DrawNormals();
}

void TGLMesh::DrawNormals()
{
    if (!FOctTree || !FOctTreeValid)
        return; // drawn only after the triangles
    FNormalLength = 0.1 * VectorLength(VectorSubtract(GetMax(), GetMin()));
    float r, g, b;
    ColorToGL(FNormalColor, r, g, b);
    GL::glColor4f(r, g, b, 1.0f);
    GL::glDisable(GL_LIGHTING);
    TGLMeshArrays::DrawNormalLines(DrawData(), *FOctTree, FNormalLength);
}
