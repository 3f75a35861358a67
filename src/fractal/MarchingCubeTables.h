#pragma once
// Marching-cubes lookup tables. Corner c of a cube lies at grid offset
// (dx, dy, dz) = CornerOffsets[c]; edge e joins corners EdgeCorners[e]. Bit c of a
// cube index is set when corner c is inside. EdgeTable[i] has bit e set when edge e is
// cut for cube index i; TriTable[i] lists up to five triangles as edge triples, ended
// by -1.
extern const int EdgeTable[256];
extern const int TriTable[256][16];
extern const int EdgeCorners[12][2];
extern const int CornerOffsets[8][3];
