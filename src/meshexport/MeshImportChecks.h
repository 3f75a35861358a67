#pragma once
// What the mesh reader checks of a file before the library reads it in the import
// helper: files for which the library would make room for data the file does not
// hold. The check returns why the file is refused, or "" when the library may read it.
#include "InputFile.h"

#include <string>

// A GLB file's header and chunks: no length larger than the bytes the file has after
// it (the library makes room for a chunk before it reads it).
std::string GlbFault(const TInputFile &File);
