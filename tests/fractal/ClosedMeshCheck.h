#pragma once
// Whether a mesh is closed the way a printer needs it: its corners welded by exact
// position, the triangles with two corners at one position left out (as every
// writer leaves them out), every remaining edge used once in each direction.
#include "GLMesh.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace testkit {
struct TClosedCheck {
    int Triangles = 0;     // kept: no two corners at one position
    int Dropped = 0;       // two corners at one position
    int Positions = 0;     // distinct corner positions of the kept triangles
    int Edges = 0;         // distinct undirected edges
    int UnpairedEdges = 0; // a direction without its opposite
    int RepeatedEdges = 0; // a direction used more than once
    double SignedVolume = 0;
    bool Closed() const { return Triangles > 0 && UnpairedEdges == 0 && RepeatedEdges == 0; }
};

inline TClosedCheck CheckClosed(const TGLMesh &Mesh)
{
    TClosedCheck r;
    std::map<std::tuple<double, double, double>, int> ids;
    const auto id = [&ids](const T3DVector &V) {
        return ids.emplace(std::make_tuple(V.X, V.Y, V.Z), int(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        T3DTriangle tri;
        Mesh.GetTriangle(t, tri);
        const T3DVector *v = tri;
        const int a = id(v[0]), b = id(v[1]), c = id(v[2]);
        if (a == b || b == c || c == a) {
            ++r.Dropped;
            continue;
        }
        ++r.Triangles;
        ++directed[{a, b}];
        ++directed[{b, c}];
        ++directed[{c, a}];
        r.SignedVolume += VectorDot(v[0], VectorCross(v[1], v[2])) / 6;
    }
    for (const auto &[edge, count] : directed) {
        if (count > 1)
            ++r.RepeatedEdges;
        if (!directed.count({edge.second, edge.first}))
            ++r.UnpairedEdges;
        if (edge.first < edge.second || !directed.count({edge.second, edge.first}))
            ++r.Edges;
    }
    std::map<int, bool> used;
    for (const auto &[edge, count] : directed)
        used[edge.first] = true;
    r.Positions = int(used.size());
    return r;
}
} // namespace testkit
