#pragma once
// What the mesh reader checks of a file before the library reads it: the files on
// which the library would stop the program or make room for data the file does not
// hold. Each check returns why the file is refused, or "" when the library may read it.
#include "Progress.h"

#include <string>

// A 3MF file is a ZIP archive: every entry has a plain name, no more data than its
// packed bytes can give, and unpacks whole (its checksum right); every 3D model its
// relationships (_rels/.rels, well-formed XML) name is an entry with data. OnCancel
// is asked between blocks of unpacked data; EOperationCancelled follows when it says so.
std::string ThreeMfFault(const std::string &Path, const TCancelCheck &OnCancel = {});

// A GLB file's header and chunks: no length larger than the bytes the file has after
// it (the library makes room for a chunk before it reads it).
std::string GlbFault(const std::string &Path);
