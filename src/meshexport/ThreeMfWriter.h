#pragma once
// 3MF, written by us: a zip package holding [Content_Types].xml, _rels/.rels,
// 3D/3dmodel.model and, when given, Metadata/thumbnail.png, as the 3MF core
// specification lays them out. The model is in millimetres (our units as they are),
// with its Title (the object's name), Designer (empty), CreationDate (the day, UTC)
// and Application metadata; the mesh is one object "NAME", or with PartsAsObjects each
// connected part an object of its own ("NAME 1", "NAME 2", ... for several) with its own
// build item, holding its positions once each and its triangles. A coloured mesh gives every vertex its
// colour through the materials extension's colour group (m:colorgroup, one entry per distinct colour, each
// triangle corner naming its vertex's); an uncoloured one gets the material's colour as its base material.
// Positions are the single-precision values written in the shortest form that reads back to the same float.
//
// The model's XML is made in pieces of about a megabyte on the worker threads and
// deflated as it goes (TZipPackage): memory beyond the mesh stays bounded.
#include "AtomicSave.h"
#include "ExportMesh.h"
#include "Progress.h"

#include <string>

// Writes Mesh (welded by position: TExportNormals::None) into Save (its temporary; the
// zip goes back to fill in sizes through TAtomicSave::WriteAt). Mesh has at least one
// triangle (the caller refuses an empty mesh: 3MF has no empty object). Thumbnail:
// PNG bytes, or empty for none. Progress runs 0..100 over the triangles; OnCancel is
// asked after every few pieces and throws EOperationCancelled. Throws ESaveError
// naming FileName for any write that fails, std::runtime_error for a coordinate that
// is not a finite number.
void Write3mf(TAtomicSave &Save, const std::string &FileName, const TExportMesh &Mesh,
              const std::string &Thumbnail = {}, bool PartsAsObjects = false,
              const TProgressProc &OnProgress = {}, const TCancelCheck &OnCancel = {});
