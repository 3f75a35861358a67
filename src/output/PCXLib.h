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

// Reads the PCX file held in the stream into Bitmap as Format_RGB888. A body shorter
// than the header promises is decoded as far as it goes. Throws std::runtime_error
// "Invalid PCX File" for a header whose window is empty or inverted, and
// "Picture too large: ..." for an absurd size; Bitmap is unchanged on failure.
void ReadPCX(TMemoryStream &Stream, QImage &Bitmap);
