/*
 * Picks a picture writer from a file name's extension and tests output paths before any work is
 * spent on them. SavePictureFile is the path that data takes: BMP is encoded here through Qt,
 * while other extensions are looked up in the picture registry, whose class saves the picture
 * after PictureForFormat has changed its pixel format. The registry is filled on demand, so
 * callers need no set-up. Problems found here are thrown as std::runtime_error with the quoted
 * file name in the text.
 */
#include "OutputFiles.h"

#include "AtomicSave.h"
#include "ImageLib.h"
#include "StreamIO.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// "scan.tif" gives "TIF" and "a.tar.gz" gives "GZ". A name without an extension, and also ".bmp",
// whose leading dot starts a plain name, gives an empty string.
std::string UpperExtension(const std::string &FileName)
{
    std::string ext = std::filesystem::path(FileName).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    // The lambda takes unsigned char because std::toupper is undefined for the negative values a
    // plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return ext;
}

const TPictureClass *RegisteredClass(const std::string &FileName)
{
    RegisterPictureClasses(); // registering again changes nothing
    return FindPictureClass(FileName);
}

void SaveBMP(const std::string &FileName, const QImage &Picture)
{
    // The picture is encoded in memory first, so an encoder error is thrown before the file itself
    // is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (!writer.write(Picture))
        throw std::runtime_error("Cannot write picture " + Quoted(FileName) + ": " +
                                 writer.errorString().toStdString());
    TMemoryStream(bytes.constData(), std::size_t(bytes.size())).SaveToFile(FileName);
}
} // namespace

bool IsPictureFileName(const std::string &FileName)
{
    return UpperExtension(FileName) == "BMP" || RegisteredClass(FileName) != nullptr;
}

std::string PictureFileExtensions()
{
    RegisterPictureClasses();
    // BMP is written without the registry, so it is put into the list by hand.
    std::string list = "BMP";
    for (const TPictureClass &c : PictureClasses())
        list += ", " + c.Extension;
    return list;
}

QImage PictureForFormat(const QImage &Picture, const std::string &Extension)
{
    const bool alpha = Picture.hasAlphaChannel();
    // One-bit pictures count as indexed too: their two colours come from a colour table.
    const bool indexed = Picture.format() == QImage::Format_Indexed8 ||
                         Picture.format() == QImage::Format_Mono ||
                         Picture.format() == QImage::Format_MonoLSB;
    if (Extension == "TGA")
        return Picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    // Order matters here: palette pictures pass unchanged, 8-bit grey becomes a palette picture,
    // and whatever is left turns into 24-bit colour, which drops an alpha channel.
    if (Extension == "TIF" || Extension == "TIFF") {
        if (indexed)
            return Picture;
        if (Picture.format() == QImage::Format_Grayscale8)
            return Picture.convertToFormat(QImage::Format_Indexed8);
        return Picture.convertToFormat(QImage::Format_RGB888);
    }
    return Picture;
}

void SavePictureFile(const std::string &FileName, const QImage &Picture)
{
    const std::string ext = UpperExtension(FileName);
    if (ext == "BMP") {
        SaveBMP(FileName, Picture);
        return;
    }
    const TPictureClass *c = RegisteredClass(FileName);
    if (!c)
        throw std::runtime_error("Cannot write picture " + Quoted(FileName) +
                                 ": the extension names no known format (" + PictureFileExtensions() + ")");
    // The conversion goes by the extension of the class found, not by the one typed in the file
    // name.
    c->Save(FileName, PictureForFormat(Picture, c->Extension));
}

void CheckOutputFile(const std::string &FileName)
{
    const std::filesystem::path path(FileName);
    // A bare name such as "out.png" has an empty parent path and means the current folder.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // Throws on every call, so each test below is reached only when those before it have passed.
    const auto cannot = [&](const std::string &Why) {
        throw std::runtime_error("Cannot write " + Quoted(FileName) + ": " + Why);
    };
    struct stat st {};
    if (FileName.empty() || path.filename().empty())
        cannot("it names a folder, not a file");
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        cannot("the folder " + Quoted(folder.string()) + " does not exist");
    // A failing stat is no error at this point: the file may simply not exist yet.
    if (::stat(FileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        cannot("it is a folder");
    // The rest as the save will find it: links followed to the end (a loop is an
    // error), the file they name and its folder writable, no write-protected file.
    try {
        (void)CheckSaveTarget(FileName);
    } catch (const ESaveError &e) {
        // Takes the bare reason, so that the message gets the same beginning as the others.
        cannot(e.Reason());
    }
}
