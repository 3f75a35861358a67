/*
 * Scales and shifts vertex positions so that a mesh gets the printed size asked for. The work
 * takes two passes: the first grows a box over the positions, the second maps each position with
 * the scale and origin taken from that box. PlaceExportMesh does both on a welded mesh in memory,
 * while CornerPlacement does only the first over a mesh's corners and leaves applying the result
 * to its caller.
 */
#include "ExportPlacement.h"

#include <algorithm>

TExportPlacement::TExportPlacement(const TPositionBox &Box, double Length)
{
    // Written as a negated test so that a NaN length also moves nothing.
    if (Box.Empty || !(Length > 0))
        return;
    double longest = 0;
    for (int a = 0; a < 3; ++a)
        longest = std::max(longest, double(Box.Max[a]) - double(Box.Min[a]));
    if (!(longest > 0))
        return; // a single point has no size to scale
    FMoves = true;
    FScale = Length / longest;
    // For x and y from -2 to 2, z from -1 to 1 and Length 100, the scale is 25 and the origin (0,
    // 0, -1), so the top at z = 1 lands on 50.
    FOrigin = {(double(Box.Min[0]) + double(Box.Max[0])) / 2, (double(Box.Min[1]) + double(Box.Max[1])) / 2,
               double(Box.Min[2])};
}

void TExportPlacement::ApplyInPlace(float *Positions, std::size_t N) const
{
    if (!FMoves)
        return;
    for (std::size_t i = 0; i < N; ++i) {
        const std::array<float, 3> p = Apply(Positions + 3 * i);
        std::copy(p.begin(), p.end(), Positions + 3 * i);
    }
}

double PlacementLength(TMeshFormat Format, double SizeMm)
{
    const bool metres = Format == TMeshFormat::Glb || Format == TMeshFormat::Gltf;
    return metres ? SizeMm / 1000 : SizeMm;
}

void PlaceExportMesh(TExportMesh &Mesh, double Length)
{
    TPositionBox box;
    const std::size_t n = Mesh.Positions.size() / 3;
    for (std::size_t i = 0; i < n; ++i)
        box.Add(&Mesh.Positions[3 * i]);
    const TExportPlacement place(box, Length);
    if (!place.Moves())
        return;
    place.ApplyInPlace(Mesh.Positions.data(), n);
    // Measured again from the rounded positions, so the bounds equal stored values exactly.
    TPositionBox placed;
    for (std::size_t i = 0; i < n; ++i)
        placed.Add(&Mesh.Positions[3 * i]);
    Mesh.Min = placed.Min;
    Mesh.Max = placed.Max;
}

TExportPlacement CornerPlacement(const TGLMesh &Mesh, double Length)
{
    if (!(Length > 0))
        return {};
    TPositionBox box;
    const THuge3DVectorEx &corners = *Mesh.FVertices;
    for (int t = 0; t < Mesh.TriangleCount(); ++t) {
        if (ExportLeavesOut(Mesh, t))
            continue;
        for (int k = 0; k < 3; ++k) {
            const T3DVector &c = *corners.At(3 * t + k);
            const float p[3] = {float(c.X), float(c.Y), float(c.Z)};
            box.Add(p);
        }
    }
    return TExportPlacement(box, Length);
}
