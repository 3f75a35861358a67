#pragma once
// The picture registry: which code loads and saves a picture file, chosen by the
// file's extension. The program's own codecs (TIFF, PCX, IFF, TGA), giflib for GIF
// and Qt's image I/O for PNG and JPEG all answer through it with a QImage.
#include <QImage>
#include <string>
#include <vector>

// One registered picture class: its extension (upper case, no dot), description,
// class name, and the functions that load a file into a picture and save one.
struct TPictureClass {
    std::string Extension;
    std::string Description;
    std::string ClassName;
    QImage (*Load)(const std::string &FileName);
    void (*Save)(const std::string &FileName, const QImage &Bitmap);
};

// Registers the nine extensions in their fixed order: LBM, PCX, TGA, TIF, TIFF,
// JPEG, PNG, GIF, JPG. Registering twice changes nothing.
void RegisterPictureClasses();
// Withdraws them again.
void UnregisterPictureClasses();
// The registered classes, in registration order.
const std::vector<TPictureClass> &PictureClasses();

// The class for a file name or a bare extension (letter case ignored), or nullptr.
const TPictureClass *FindPictureClass(const std::string &FileNameOrExtension);

// Load or save through the class of the file's extension; a save takes a picture of
// any pixel format (each class converts to what its format stores). Throw std::runtime_error
// "Unknown picture file extension: \"name\"" when none is registered, and pass on
// the codec's own errors.
QImage LoadPicture(const std::string &FileName);
void SavePicture(const std::string &FileName, const QImage &Bitmap);
