#pragma once
// PCX pictures. The writer stores any picture as a version-5 file with three 8-bit
// colour planes, run-length coded; the reader takes the common layouts (1, 2 or 8
// bits in one plane, 1 bit in 3 or 4 planes, 8 bits in 3 planes) and gives a 24-bit
// picture. The resolution travels as dots per inch in the file and dots per metre
// in the picture.
#include <QImage>

class TMemoryStream;

// Appends the PCX file of Bitmap (converted to 24 bits first) to the stream. Rows
// of odd width are padded to an even byte count per plane, as readers expect.
void WritePCX(TMemoryStream &Stream, const QImage &Bitmap);

// Reads the PCX file held in the stream into Bitmap as Format_RGB888. Throws
// std::runtime_error "Invalid PCX File" for a file without the PCX mark, a window
// that is inverted or rows too short for their pixels,
// "Unsupported PCX Format: P planes of B bits" for a layout it does not read,
// "Unexpected end of PCX file" for a header, body or palette the data do not hold
// (checked before the rows are allocated), and "Picture too large: ..." for an
// absurd size; Bitmap is unchanged on failure.
void ReadPCX(TMemoryStream &Stream, QImage &Bitmap);
