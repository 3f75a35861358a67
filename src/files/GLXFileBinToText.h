#pragma once
// Turns a binary X file into the equivalent X text, which the text parser then reads.
// Only the blocks the parser uses are converted (templates, Header, Frame,
// FrameTransformMatrix, Mesh, MeshNormals, MeshTextureCoords, MeshMaterialList,
// Material, TextureFilename, MeshVertexColors); any other object becomes one
// "//Skipping: " comment line. Numbers are written as the writer writes them.
#include "GLXFileGlobal.h"

#include <string>

// Converts the whole of Stream (from position 0) into Text, every line followed by
// CR LF. Throws EXFileError with the message of the first fault ("Invalid File",
// "Only Binary Files Support", "Missing Open Brace", "Syntax Error: ...", and
// "Unexpected end of file" for a token, length, count or object the data end
// inside).
void BinaryXFileToText(TMemoryStream &Stream, std::string &Text, const TProgressSetting &Setting);
