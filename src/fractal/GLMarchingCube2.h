#pragma once
// Extracts the surface where a field crosses 1.0 as a soup of triangles. The box
// FMin..FMax is split into N x N x N cubes; each cube the surface cuts adds its
// triangles (from the standard tables) to the mesh, every triangle with its own three
// corners, coloured 255 (red). The normal (B - A) x (C - A) of every non-degenerate
// triangle points from inside (below 1) to outside; Reverse turns them all around.
#include "FractalFields.h"
#include "GLMesh.h"

#include <cmath>
#include <cstdint>

class TMarchingCubes {
  public:
    struct TGridCube {
        TCubeCorner Corners[8];
        int CubeIndex = 0;
    };

    bool FReverseWinding = false;
    T3DVector FMin{-1, -1, -1};
    T3DVector FMax{1, 1, 1};
    int FGridSize = 32;
    TGridCube FCube;
    int FTriangleCount = 0;
    std::uint64_t FEvaluations = 0; // field evaluations of the last run
    TFieldFunction FFieldFunc = nullptr;

    void SetGridSize(int N) { FGridSize = N; }
    // Runs the whole grid. Progress gets round(100 i / N) before each slice i (no 100
    // at the end). The mesh is not cleared. Without a field nothing is sampled.
    // Cancelled is asked before each slice and each row: true throws EOperationCancelled.
    void Polygonise(TGLMesh &Mesh, bool Reverse, const TProgressProc &Progress, TFieldFunction Field,
                    const TCancelCheck &Cancelled = {});

    // Crossing point on the edge from P1 (value V1) to P2 (value V2); exact tests, and a
    // comparison with a NaN counts as equal.
    static T3DVector VertexInterp(const T3DVector &P1, const T3DVector &P2, double V1, double V2)
    {
        const auto sameOrNaN = [](double x, double y) { return std::isnan(x) || std::isnan(y) || x == y; };
        if (sameOrNaN(std::fabs(V1), 1.0))
            return P1;
        if (sameOrNaN(std::fabs(V2), 1.0))
            return P2;
        if (sameOrNaN(V1, V2))
            return P1;
        const double mu = (1.0 - V1) / (V2 - V1);
        return {P1.X + mu * (P2.X - P1.X), P1.Y + mu * (P2.Y - P1.Y), P1.Z + mu * (P2.Z - P1.Z)};
    }

  private:
    T3DVector FStep; // (FMax - FMin) / N, set at the start of a run
    void SampleCorner(TCubeCorner &Corner, int A, int B, int C);
    void FillCube(int I, int J, int K, bool First);
    bool GetCubeIndex();
    void EmitCubeTriangles(TGLMesh &Mesh);
};
