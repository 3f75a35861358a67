// Drawing of the mesh: the cell grid that culls it, the three shade modes and the
// vertex normals drawn as lines.
#include "GLMesh.h"

#include "GLTexture.h"
#include "OpenGL15.h"

void TGLMesh::BuildOctTree()
{
    FOctTree->Clear();
    FOctTree->SetBounds(MakeBox(GetMin(), GetMax()));
    const int T = TriangleCount();
    for (int t = 0; t < T; ++t) {
        T3DTriangle tri;
        GetTriangle(t, tri);
        FOctTree->AddTriangle(tri, t);
    }
    FOctTreeValid = true;
}

namespace {
inline void SendColor(TColor C, double Alpha)
{
    float r, g, b;
    ColorToGL(C, r, g, b);
    GL::glColor4f(r, g, b, GLfloat(Alpha));
}
} // namespace

void TGLMesh::DrawWireTriangle(void *Target, int t, int)
{
    auto *m = static_cast<TGLMesh *>(Target);
    SendColor(m->FColors->GetColor(t), m->Alpha());
    const T3DVector *v = m->FVertices->At(3 * t);
    GL::glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 3; ++k)
        GL::glVertex3dv(&v[k].X);
    GL::glEnd();
}

void TGLMesh::DrawFlatTriangle(void *Target, int t, int)
{
    auto *m = static_cast<TGLMesh *>(Target);
    SendColor(m->FColors->GetColor(t), m->Alpha());
    GL::glNormal3dv(&m->FFaceNormals->At(t)->X);
    const bool explicitCoords = m->FTexture->FMapping == tmExplicit;
    const T3DVector *v = m->FVertices->At(3 * t);
    for (int k = 0; k < 3; ++k) {
        if (explicitCoords && 3 * t + k < m->FTexture->FTexCoords->Count()) {
            const T2DVector uv = m->FTexture->FTexCoords->GetItem(3 * t + k);
            GL::glTexCoord2f(GLfloat(uv.X), GLfloat(uv.Y));
        }
        GL::glVertex3dv(&v[k].X);
    }
}

void TGLMesh::DrawSmoothTriangle(void *Target, int t, int)
{
    auto *m = static_cast<TGLMesh *>(Target);
    const double alpha = m->Alpha();
    const TColorTriple &c = *m->FColors->At(t);
    SendColor(c.C[0], alpha);
    const bool explicitCoords = m->FTexture->FMapping == tmExplicit;
    const T3DVector *v = m->FVertices->At(3 * t);
    for (int k = 0; k < 3; ++k) {
        GL::glNormal3dv(&m->FVertexNormals->At(3 * t + k)->X);
        SendColor(c.C[k], alpha);
        if (explicitCoords && 3 * t + k < m->FTexture->FTexCoords->Count()) {
            const T2DVector uv = m->FTexture->FTexCoords->GetItem(3 * t + k);
            GL::glTexCoord2f(GLfloat(uv.X), GLfloat(uv.Y));
        }
        GL::glVertex3dv(&v[k].X);
    }
}

void TGLMesh::DrawNormalLines(void *Target, int t, int)
{
    auto *m = static_cast<TGLMesh *>(Target);
    for (int k = 0; k < 3; ++k) {
        const T3DVector p = m->FVertices->GetItem(3 * t + k);
        const T3DVector q =
            VectorAdd(p, VectorScale(m->FVertexNormals->GetItem(3 * t + k), m->FNormalLength));
        GL::glVertex3dv(&p.X);
        GL::glVertex3dv(&q.X);
    }
}

void TGLMesh::Render()
{
    TAttribGuard saved;
    if (!FOctTreeValid)
        BuildOctTree();
    if (!FTexCoordsValid) {
        FTexture->ComputeTexCoords(*FVertices, GetMin(), GetMax());
        FTexCoordsValid = true;
    }
    TGLRenderer::Render();
    FOctTree->Cull();
    // The per-corner arrays can be out of step after a failed growth; never read past them.
    const bool complete = FColors->Count() >= TriangleCount() && FFaceNormals->Count() >= TriangleCount() &&
                          FVertexNormals->Count() >= FVertices->Count();
    if (!complete)
        return;
    switch (FShadeMode) {
    case smWire:
        GL::glShadeModel(GL_FLAT);
        FOctTree->ForEachVisible(DrawWireTriangle, this);
        break;
    case smFlat:
        GL::glShadeModel(GL_FLAT);
        GL::glBegin(GL_TRIANGLES);
        FOctTree->ForEachVisible(DrawFlatTriangle, this);
        GL::glEnd();
        break;
    case smSmooth:
        GL::glShadeModel(GL_SMOOTH);
        GL::glBegin(GL_TRIANGLES);
        FOctTree->ForEachVisible(DrawSmoothTriangle, this);
        GL::glEnd();
        break;
    }
    if (FShowNormals)
        DrawNormals();
}

void TGLMesh::DrawNormals()
{
    FNormalLength = 0.1 * VectorLength(VectorSubtract(GetMax(), GetMin()));
    float r, g, b;
    ColorToGL(FNormalColor, r, g, b);
    GL::glColor4f(r, g, b, 1.0f);
    GL::glDisable(GL_LIGHTING);
    GL::glBegin(GL_LINES);
    FOctTree->ForEachVisible(DrawNormalLines, this);
    GL::glEnd();
}
