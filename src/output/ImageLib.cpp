/*
 * Maps file extensions to pairs of load and save functions and sends each picture file through the
 * pair it finds. RegisterPictureClasses must run before the first load or save, since the table
 * starts empty. LoadPicture and SavePicture look up the class and call its function with the file
 * name. The loaders return a QImage; the savers first bring the picture to a pixel format their
 * codec takes, where that is needed. Most codecs work on a memory stream, so a picture is encoded
 * completely before its file is touched.
 */
#include "ImageLib.h"

#include "GIFFile.h"
#include "LBMLib.h"
#include "PCXLib.h"
#include "StreamIO.h"
#include "TGAImage.h"
#include "TifWrite.h"
#include "tifread.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace {
// FindPictureClass hands out pointers into this vector, so they hold only until the classes are
// registered or withdrawn again.
std::vector<TPictureClass> Registered;

TMemoryStream LoadStream(const std::string &FileName)
{
    TMemoryStream s;
    s.LoadFromFile(FileName);
    return s;
}

// Qt's image I/O works on a QByteArray here, so that files are read and written
// the same way as our own codecs (a save goes to a temporary file and is renamed).
QImage LoadWithQt(const std::string &FileName, const char *Format)
{
    TMemoryStream s = LoadStream(FileName);
    QByteArray bytes(reinterpret_cast<const char *>(s.Data.data()), qsizetype(s.Size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format);
    QImage image = reader.read();
    // Qt reports a failed read by a null picture; the reason has to be asked from the reader.
    if (image.isNull())
        throw std::runtime_error("Cannot read picture " + Quoted(FileName) + ": " +
                                 reader.errorString().toStdString());
    return image;
}

void SaveWithQt(const std::string &FileName, const QImage &Bitmap, const char *Format, int Quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    // A negative quality leaves the encoder at its own default, as SavePNG wants.
    if (Quality >= 0)
        writer.setQuality(Quality);
    if (!writer.write(Bitmap))
        throw std::runtime_error("Cannot write picture " + Quoted(FileName) + ": " +
                                 writer.errorString().toStdString());
    // Reached only after the encoder succeeded, so a picture Qt cannot write leaves an existing
    // file as it was.
    TMemoryStream(bytes.constData(), std::size_t(bytes.size())).SaveToFile(FileName);
}

QImage LoadPNG(const std::string &F)
{
    return LoadWithQt(F, "png");
}
void SavePNG(const std::string &F, const QImage &B)
{
    SaveWithQt(F, B, "png", -1);
}

// JPEG pictures come in as 24 bits and go out at the best quality.
QImage LoadJPG(const std::string &F)
{
    return LoadWithQt(F, "jpeg").convertToFormat(QImage::Format_RGB888);
}
void SaveJPG(const std::string &F, const QImage &B)
{
    SaveWithQt(F, B, "jpeg", 100);
}

QImage LoadGIF(const std::string &F)
{
    TMemoryStream s = LoadStream(F);
    return ReadGIF(s);
}
void SaveGIF(const std::string &F, const QImage &B)
{
    TMemoryStream s;
    WriteGIF(s, B);
    s.SaveToFile(F);
}

QImage LoadTGA(const std::string &F)
{
    TTGAImage tga;
    tga.LoadFromFile(F);
    return tga.Bitmap;
}
// The TGA writer stores 24- and 32-bit pictures: others (a palette, a grey
// picture, 16 bits) are widened, keeping an alpha channel where there is one.
void SaveTGA(const std::string &F, const QImage &B)
{
    TTGAImage tga;
    switch (B.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        tga.Bitmap = B;
        break;
    default:
        // An indexed picture counts as having alpha when its colour table has a transparent entry,
        // so a GIF loaded with a transparent colour goes out with 32 bits, and one without with
        // 24.
        tga.Bitmap = B.convertToFormat(B.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    }
    tga.SaveToFile(F);
}

QImage LoadTIFF(const std::string &F)
{
    TMemoryStream s = LoadStream(F);
    QImage image;
    ReadTIFF(s, image);
    return image;
}
// The TIFF writer stores palette pictures and 8-bit red, green, blue samples: a
// picture of the view (32 bits a pixel) goes out as 24 bits, a grey one with a
// palette of greys. TIFF files of ours carry no alpha.
void SaveTIFF(const std::string &F, const QImage &B)
{
    const QImage::Format f = B.format();
    const bool palette =
        f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    const QImage picture = palette                          ? B
                           : f == QImage::Format_Grayscale8 ? B.convertToFormat(QImage::Format_Indexed8)
                                                            : B.convertToFormat(QImage::Format_RGB888);
    // A conversion that runs out of memory returns a null picture. The test of B tells this from a
    // picture that was null when it came, which is left to WriteTIFF.
    if (!B.isNull() && picture.isNull())
        throw std::bad_alloc();
    TMemoryStream s;
    WriteTIFF(s, picture, false, true);
    s.SaveToFile(F);
}

QImage LoadPCX(const std::string &F)
{
    TMemoryStream s = LoadStream(F);
    QImage image;
    ReadPCX(s, image);
    return image;
}
void SavePCX(const std::string &F, const QImage &B)
{
    TMemoryStream s;
    WritePCX(s, B);
    s.SaveToFile(F);
}

QImage LoadLBM(const std::string &F)
{
    TMemoryStream s = LoadStream(F);
    QImage image;
    // ReadLBM fills in the header details too; the registry has no place for them, so they are
    // dropped here.
    TLBMInfo info;
    ReadLBM(s, image, info);
    return image;
}
void SaveLBM(const std::string &F, const QImage &B)
{
    TMemoryStream s;
    WriteLBM(s, B, true);
    s.SaveToFile(F);
}

std::string UpperExtension(const std::string &FileNameOrExtension)
{
    // "maps/a.tif" gives "TIF" through the path, and "tif" gives the same as a bare extension.
    // "maps/readme" has neither and gives an empty string, which matches no class. A plain
    // "readme" is taken for an extension and becomes "README".
    std::string ext = std::filesystem::path(FileNameOrExtension).extension().string();
    if (ext.empty() && FileNameOrExtension.find_first_of("./") == std::string::npos)
        ext = FileNameOrExtension; // a bare extension
    else if (!ext.empty())
        ext.erase(0, 1);
    // toupper is defined only for values of unsigned char, so a negative char must be converted
    // before the call.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return ext;
}

// Never returns null, so LoadPicture and SavePicture can call through the result directly.
const TPictureClass *Required(const std::string &FileName)
{
    const TPictureClass *c = FindPictureClass(FileName);
    if (!c)
        throw std::runtime_error("Unknown picture file extension: " + Quoted(FileName));
    return c;
}
} // namespace

void RegisterPictureClasses()
{
    // The whole list is assigned, not appended to, which keeps a second call from doubling the
    // entries. Extensions must be in upper case here because the lookup compares them exactly. Two
    // spellings of one format are two entries with the same functions.
    Registered = {
        {"LBM", "LBM Files", "TLBMBitmap", LoadLBM, SaveLBM},
        {"PCX", "PCX Files", "TPCXBitmap", LoadPCX, SavePCX},
        {"TGA", "TGA Files", "TTGABitmap", LoadTGA, SaveTGA},
        {"TIF", "TIFF-Format", "TTIFFBitmap", LoadTIFF, SaveTIFF},
        {"TIFF", "TIFF-Format", "TTIFFBitmap", LoadTIFF, SaveTIFF},
        {"JPEG", "JPEG Files", "TJPGBitmap", LoadJPG, SaveJPG},
        {"PNG", "PNG Files", "TPNGBitmap", LoadPNG, SavePNG},
        {"GIF", "GIF Files", "TGIFBitmap", LoadGIF, SaveGIF},
        {"JPG", "JPEG Files", "TJPGBitmap", LoadJPG, SaveJPG},
    };
}

void UnregisterPictureClasses()
{
    // From here on each lookup fails, and loading or saving throws the unknown extension error
    // until the classes are registered again.
    Registered.clear();
}

const std::vector<TPictureClass> &PictureClasses()
{
    return Registered;
}

const TPictureClass *FindPictureClass(const std::string &FileNameOrExtension)
{
    const std::string ext = UpperExtension(FileNameOrExtension);
    // The first match wins, so an extension entered twice would answer with its earlier entry.
    for (const TPictureClass &c : Registered)
        if (c.Extension == ext)
            return &c;
    return nullptr;
}

QImage LoadPicture(const std::string &FileName)
{
    return Required(FileName)->Load(FileName);
}

void SavePicture(const std::string &FileName, const QImage &Bitmap)
{
    Required(FileName)->Save(FileName, Bitmap);
}
