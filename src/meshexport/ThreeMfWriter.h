#pragma once
// 3MF, written by us: a zip package (minizip, deflated) holding [Content_Types].xml,
// _rels/.rels and 3D/3dmodel.model as the 3MF core specification lays them out. The
// model is in millimetres (our units as they are), one object named ObjectName with
// the welded positions and the triangles, one build item of it. A coloured mesh gives
// every triangle corner its colour through the materials extension's colour group
// (m:colorgroup, one entry per distinct colour); an uncoloured one gets the material's
// colour as its base material. Positions are the single-precision values written in
// the shortest form that reads back to the same float.
//
// The model's XML is made piece by piece and handed to the zip in blocks: memory
// beyond the mesh stays bounded (a table of distinct positions for a coloured mesh,
// whose welded vertices repeat a position once per colour).
#include "AtomicSave.h"
#include "ExportMesh.h"
#include "Progress.h"

#include <string>

// Writes Mesh into Save (its temporary, or the file itself when written in place;
// the zip goes back to fill in sizes through TAtomicSave::WriteAt). Mesh has at
// least one triangle (the caller refuses an empty mesh: 3MF has no empty object).
// Progress runs 0..100 over the triangles; OnCancel is asked at every block and
// throws EOperationCancelled. Throws ESaveError naming FileName for any write that
// fails, std::runtime_error for a coordinate that is not a finite number.
void Write3mf(TAtomicSave &Save, const std::string &FileName, const TExportMesh &Mesh,
              const std::string &ObjectName, const TProgressProc &OnProgress = {},
              const TCancelCheck &OnCancel = {});
