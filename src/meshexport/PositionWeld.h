#pragma once
// Vertices at one position made one, whatever normals and colours the corners had.
#include "ExportMesh.h"
#include "Progress.h"

// Merges the vertices of Mesh at exactly the same position (-0 and +0 alike) into the
// first of them: its colour stays, the normal becomes the unit sum of the merged
// vertices' normals (the first one's when they cancel out). The triangles keep their
// order and their corners' positions; the vertices left keep their order.
// OnCancel is asked every million vertices (EOperationCancelled, Mesh unchanged).
void WeldByPosition(TExportMesh &Mesh, const TCancelCheck &OnCancel = {});
