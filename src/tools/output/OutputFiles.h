#pragma once
// The files the command-line tools write: pictures in the format their extension
// names, always through the atomic save (a failed save leaves an old file whole), and
// the check that an output file can be written at all, made before long work starts.
#include <QImage>
#include <string>

// True when SavePictureFile knows FileName's extension (letter case ignored).
bool IsPictureFileName(const std::string &FileName);
// "BMP, LBM, PCX, ...": the extensions SavePictureFile writes, for messages.
std::string PictureFileExtensions();

// Brings a picture into a pixel format the writer of Extension (upper case, no dot)
// takes: the TIFF writer takes palette, 15/16- and 24-bit pictures, the TGA writer
// only 24 and 32 bits; the others take anything. Palette pictures stay palette
// pictures where they can.
QImage PictureForFormat(const QImage &Picture, const std::string &Extension);

// Saves Picture as FileName in the format its extension names: BMP, and every
// format of the picture registry (PNG, JPEG, GIF, TIFF, TGA, PCX, LBM). Throws
// std::runtime_error naming the file for an unknown extension or a failed write.
void SavePictureFile(const std::string &FileName, const QImage &Picture);

// Throws std::runtime_error naming the file when it cannot be written, as the save
// would find it (see CheckSaveTarget): its folder does not exist or is not writable,
// the name is a folder, its symbolic links loop, the file is write-protected.
void CheckOutputFile(const std::string &FileName);
