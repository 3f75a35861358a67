#pragma once
// GIF pictures through giflib: the first image of a file is read, one image is written.
#include <QImage>

class TMemoryStream;

// Reads the first image of the GIF file in the stream as a Format_Indexed8 picture of
// the logical screen's size (the frame placed at its offset, the rest in the
// background colour); a transparent colour gets alpha 0 in the colour table. Throws
// std::runtime_error "Invalid GIF File: <reason>", "Picture too large: ..." or
// "Unexpected end of GIF file" (a frame larger than the data left can code,
// checked before the picture is allocated).
QImage ReadGIF(TMemoryStream &Stream);

// Appends a GIF file of Bitmap (reduced to at most 256 colours); colours whose alpha
// is 0 become the transparent colour.
void WriteGIF(TMemoryStream &Stream, const QImage &Bitmap);
