#pragma once
// Pictures of the view as files: the Windows bitmap the "Save Screen As Bitmap"
// command writes, and the other registered picture formats chosen by extension.
#include <QImage>
#include <string>
#include <vector>

// The picture as an uncompressed 32-bit BMP: 14-byte file header, 40-byte info
// header, no palette, rows from the bottom up, each pixel blue, green, red, fourth
// byte. Width x height x 4 bytes of pixels after the 54 header bytes.
std::vector<std::uint8_t> EncodeBitmap(const QImage &Picture);
// Writes EncodeBitmap(Picture) to FileName; a failed write leaves any previous file
// as it was. Throws std::runtime_error naming the file.
void WriteBitmapFile(const std::string &FileName, const QImage &Picture);
// The registered picture format of FileName's extension when there is one (other
// than BMP), else BMP.
void SavePictureFile(const std::string &FileName, const QImage &Picture);
// The format SavePictureFile writes FileName in: "BMP", "PNG", "TIFF", ...
std::string PictureFormatName(const std::string &FileName);
