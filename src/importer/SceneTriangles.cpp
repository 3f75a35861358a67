/*
 * Walks the scene's node tree twice. The first walk counts triangles, checks depth and mesh
 * numbers and finds out whether a mesh with triangles has colours; the second places the corners
 * and sends them. The total and the colour flag must be known before the first triangle goes out,
 * since the opening record carries both. Vertex numbers and coordinates are checked in the second
 * walk, so a refusal can still follow triangles already sent.
 */
#include "SceneTriangles.h"

#include <algorithm>
#include <assimp/scene.h>
#include <cmath>
#include <vector>

namespace {
// Packs red into the lowest byte, then green and blue; alpha is dropped. A linear 0.5 goes through
// the sRGB curve to about 0.735 and becomes 188, while without Linear it becomes 128.
std::uint32_t ToColour(const aiColor4D &C, bool Linear)
{
    const auto byte = [Linear](float V) {
        // NaN passes through clamp unchanged and has no meaningful integer, so it becomes 0 first.
        if (std::isnan(V))
            return 0u;
        double c = std::clamp(double(V), 0.0, 1.0);
        if (Linear)
            c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
        return unsigned(std::lround(c * 255));
    };
    return byte(C.r) | byte(C.g) << 8 | byte(C.b) << 16;
}

// Good for one Run: the totals and the progress add up and are not reset.
class TSceneWalk {
  public:
    TSceneWalk(const aiScene &Scene, std::int64_t Max, bool Linear, int First, TTriangleStreamWriter &Out)
        : FScene(Scene), FMax(Max), FLinear(Linear), FFirst(First), FOut(Out)
    {
    }
    void Run()
    {
        if (!FScene.mRootNode)
            throw ESceneRefused("the file holds no triangles");
        Count(*FScene.mRootNode, 0);
        if (FTotal == 0)
            throw ESceneRefused("the file holds no triangles");
        FOut.Begin(std::uint64_t(FTotal), FColoured);
        Send(*FScene.mRootNode, aiMatrix4x4());
        FOut.End();
    }

  private:
    // A polygon of n corners gives n - 2 triangles; points and lines would give -1 and 0, hence
    // the floor at 0. The faces skipped here must be those SendMesh skips, or the total announced
    // would differ from the triangles sent.
    static std::int64_t Triangles(const aiMesh &M)
    {
        std::int64_t n = 0;
        if (M.mFaces && M.mVertices)
            for (unsigned f = 0; f < M.mNumFaces; ++f)
                n += M.mFaces[f].mIndices
                         ? std::max<std::int64_t>(std::int64_t(M.mFaces[f].mNumIndices) - 2, 0)
                         : 0;
        return n;
    }
    const aiMesh &MeshOf(const aiNode &Node, unsigned I) const
    {
        const unsigned m = Node.mMeshes[I];
        if (!FScene.mMeshes || m >= FScene.mNumMeshes || !FScene.mMeshes[m])
            throw ESceneRefused("a node refers to a missing mesh");
        return *FScene.mMeshes[m];
    }
    void Count(const aiNode &Node, int Depth)
    {
        // The root has depth 0. Send has no such check of its own: it recurses over the same tree
        // after this walk has passed it.
        if (Depth > MaxSceneNodeDepth)
            throw ESceneRefused("its nodes are nested more than " + std::to_string(MaxSceneNodeDepth) +
                                " deep");
        if (FCounts.empty())
            FCounts.assign(FScene.mNumMeshes, -1);
        for (unsigned i = 0; Node.mMeshes && i < Node.mNumMeshes; ++i) {
            const aiMesh &mesh = MeshOf(Node, i);
            // -1 marks a mesh not counted yet. Its faces are gone through once, but its count is
            // added for each node that shows it: 5000 triangles under 1000 nodes make 5000000.
            std::int64_t &n = FCounts[Node.mMeshes[i]];
            if (n < 0)
                n = Triangles(mesh);
            FTotal += n;
            if (n > 0 && mesh.mColors[0])
                FColoured = true;
            // Checked after each mesh, so that the walk stops soon after the limit is passed.
            if (FTotal > FMax)
                throw ESceneRefused("the mesh is too large: more than " + std::to_string(FMax) +
                                    " triangles");
        }
        for (unsigned c = 0; Node.mChildren && c < Node.mNumChildren; ++c)
            if (Node.mChildren[c])
                Count(*Node.mChildren[c], Depth + 1);
    }
    void Send(const aiNode &Node, const aiMatrix4x4 &Parent)
    {
        const aiMatrix4x4 place = Parent * Node.mTransformation;
        for (unsigned i = 0; Node.mMeshes && i < Node.mNumMeshes; ++i)
            SendMesh(MeshOf(Node, i), place);
        for (unsigned c = 0; Node.mChildren && c < Node.mNumChildren; ++c)
            if (Node.mChildren[c])
                Send(*Node.mChildren[c], place);
    }
    void SendMesh(const aiMesh &M, const aiMatrix4x4 &Place)
    {
        if (!M.mFaces || !M.mVertices)
            return;
        // A scale of (-1, 1, 1) has determinant -1 and reverses the winding; swapping the last two
        // corners turns it back.
        const bool mirrored = Place.Determinant() < 0;
        const aiColor4D *colours = M.mColors[0];
        // The number is checked before it indexes the vertices and the colours. A mesh without
        // colours gives white, which is sent when another mesh made the stream coloured.
        const auto corner = [&](unsigned V, float *P, std::uint32_t &C) {
            if (V >= M.mNumVertices)
                throw ESceneRefused("a triangle refers to a missing vertex");
            const aiVector3D at = Place * M.mVertices[V];
            if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
                throw ESceneRefused("a coordinate is not a finite number (NaN or infinite)");
            P[0] = at.x;
            P[1] = at.y;
            P[2] = at.z;
            C = colours ? ToColour(colours[V], FLinear) : 0xFFFFFFu;
        };
        const int a = mirrored ? 2 : 1, b = mirrored ? 1 : 2;
        for (unsigned f = 0; f < M.mNumFaces; ++f) {
            const aiFace &face = M.mFaces[f];
            if (!face.mIndices || face.mNumIndices < 3)
                continue;
            // The fan around the polygon's first corner.
            float p[3][3];
            std::uint32_t c[3];
            corner(face.mIndices[0], p[0], c[0]);
            // The second corner goes into the last slot because each turn of the loop first moves
            // that slot to the middle. Corners 0 1 2 3 give 0 1 2 and 0 2 3, or 0 2 1 and 0 3 2
            // when mirrored.
            corner(face.mIndices[1], p[2], c[2]);
            for (unsigned k = 2; k < face.mNumIndices; ++k) {
                std::copy(p[2], p[2] + 3, p[1]);
                c[1] = c[2];
                corner(face.mIndices[k], p[2], c[2]);
                float out[9];
                std::copy(p[0], p[0] + 3, out);
                std::copy(p[a], p[a] + 3, out + 3);
                std::copy(p[b], p[b] + 3, out + 6);
                const std::uint32_t colour[3] = {c[0], c[a], c[b]};
                FOut.Add(out, colour);
                Step();
            }
        }
    }
    void Step()
    {
        ++FDone;
        // Starting from 70 with 100 of 200 triangles done, this gives 70 + 30 * 100 / 200 = 85. A
        // record goes out when the number rises, not for each triangle.
        const int percent = FFirst + int((100 - FFirst) * FDone / std::max<std::int64_t>(1, FTotal));
        if (percent > FLast)
            FOut.Progress(FLast = percent);
    }

    const aiScene &FScene;
    std::int64_t FMax;
    bool FLinear;
    int FFirst, FLast = -1;
    TTriangleStreamWriter &FOut;
    std::vector<std::int64_t> FCounts;
    std::int64_t FTotal = 0, FDone = 0;
    bool FColoured = false;
};
} // namespace

void SendSceneTriangles(const aiScene &Scene, std::int64_t MaxTriangles, bool Linear, int FirstPercent,
                        TTriangleStreamWriter &Out)
{
    TSceneWalk(Scene, MaxTriangles, Linear, FirstPercent, Out).Run();
}
