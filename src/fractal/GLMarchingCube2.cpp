/*
 * Walks the grid one cube at a time, i outermost and k innermost, and appends the triangles of
 * each cut cube to the mesh. Every cube passes through the one shared FCube: FillCube sets its
 * corners, GetCubeIndex derives its index from them, and EmitCubeTriangles reads both, so the
 * three must run in that order.
 */
#include "GLMarchingCube2.h"

#include "MarchingCubeTables.h"

#include <cmath>
#include <cstdint>

void TMarchingCubes::Polygonise(TGLMesh &Mesh, bool Reverse, const TProgressProc &Progress,
                                TFieldFunction Field, const TCancelCheck &Cancelled)
{
    FReverseWinding = Reverse;
    if (!Field)
        return;
    FFieldFunc = Field;
    FTriangleCount = 0;
    FEvaluations = 0;
    const int N = FGridSize;
    // The grid step is the same for every corner: divide once per run.
    FStep = VectorDivideBy(VectorSubtract(FMax, FMin), double(N));
    for (int i = 0; i < N; ++i) {
        if (Cancelled && Cancelled())
            throw EOperationCancelled();
        if (Progress)
            Progress(StepPercent(i, N));
        for (int j = 0; j < N; ++j) {
            // A slice of slow corners stops after a row.
            if (j > 0 && Cancelled && Cancelled())
                throw EOperationCancelled();
            for (int k = 0; k < N; ++k) {
                FillCube(i, j, k, k == 0);
                if (GetCubeIndex())
                    EmitCubeTriangles(Mesh);
            }
        }
    }
}

void TMarchingCubes::SampleCorner(TCubeCorner &Corner, int A, int B, int C)
{
    // Computed from the indices, not by adding up steps, so cubes that share a corner get the
    // identical position.
    Corner.Position = VectorAdd(VectorMultiply(FStep, {double(A), double(B), double(C)}), FMin);
    Corner.Value = FFieldFunc(Corner);
    ++FEvaluations;
}

void TMarchingCubes::FillCube(int I, int J, int K, bool First)
{
    TCubeCorner *c = FCube.Corners;
    const auto sample = [&](int corner) {
        SampleCorner(c[corner], I + CornerOffsets[corner][0], J + CornerOffsets[corner][1],
                     K + CornerOffsets[corner][2]);
    };
    // A row of N cubes costs 4 + 4N evaluations: 132 for N = 32, against 256 without sharing
    // faces.
    if (First) {
        for (int corner : {0, 1, 4, 5})
            sample(corner);
    } else {
        // The near face of this cube is the far face of the previous one.
        c[0] = c[3];
        c[1] = c[2];
        c[4] = c[7];
        c[5] = c[6];
    }
    // Sampled after the copies, which still need the old contents of these corners.
    for (int corner : {3, 2, 7, 6})
        sample(corner);
}

bool TMarchingCubes::GetCubeIndex()
{
    int index = 0;
    // The negated test puts NaN inside and exactly 1.0 outside. Corners 0 and 1 alone inside give
    // index 1 | 2 = 3.
    for (int c = 0; c < 8; ++c)
        if (!(FCube.Corners[c].Value >= 1.0))
            index |= 1 << c;
    FCube.CubeIndex = index;
    return EdgeTable[index] != 0;
}

void TMarchingCubes::EmitCubeTriangles(TGLMesh &Mesh)
{
    const int edges = EdgeTable[FCube.CubeIndex];
    // Only the cut edges are filled in; the triangle row used below names no others.
    T3DVector vert[12];
    for (int e = 0; e < 12; ++e)
        if (edges & (1 << e)) {
            const TCubeCorner &a = FCube.Corners[EdgeCorners[e][0]];
            const TCubeCorner &b = FCube.Corners[EdgeCorners[e][1]];
            vert[e] = VertexInterp(a.Position, b.Position, a.Value, b.Value);
        }
    const int *row = TriTable[FCube.CubeIndex];
    for (int t = 0; row[t] != -1; t += 3) {
        const T3DVector &A = vert[row[t]], &B = vert[row[t + 1]], &C = vert[row[t + 2]];
        // Swapping the first and last corners flips the normal.
        if (FReverseWinding)
            Mesh.AddTriangle(C, B, A, 255);
        else
            Mesh.AddTriangle(A, B, C, 255);
        ++FTriangleCount;
    }
}
