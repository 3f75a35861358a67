// kestrune-picture IN OUT
// Converts a picture between any two formats the picture registry knows, chosen by
// the files' extensions. Errors are reported on one line with a non-zero exit.
#include "ImageLib.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <string>

namespace {
// Brings a picture into a pixel format the target's writer takes: the TIFF writer
// takes palette, 15/16- and 24-bit pictures, the TGA writer only 24 and 32 bits;
// the others take anything. Palette pictures stay palette pictures where they can.
QImage ForTarget(const QImage &Picture, const std::string &Extension)
{
    const bool alpha = Picture.hasAlphaChannel();
    const bool indexed = Picture.format() == QImage::Format_Indexed8 ||
                         Picture.format() == QImage::Format_Mono ||
                         Picture.format() == QImage::Format_MonoLSB;
    if (Extension == "TGA")
        return Picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (Extension == "TIF" || Extension == "TIFF") {
        if (indexed)
            return Picture;
        if (Picture.format() == QImage::Format_Grayscale8)
            return Picture.convertToFormat(QImage::Format_Indexed8);
        return Picture.convertToFormat(QImage::Format_RGB888);
    }
    return Picture;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // lets Qt find its image format plugins
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrune-picture IN OUT\n"
                             "Converts a picture by the files' extensions "
                             "(LBM, PCX, TGA, TIF, TIFF, JPEG, PNG, GIF, JPG).\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    try {
        RegisterPictureClasses();
        const TPictureClass *target = FindPictureClass(out);
        if (!FindPictureClass(in))
            throw std::runtime_error("Unknown picture file extension: \"" + in + "\"");
        if (!target)
            throw std::runtime_error("Unknown picture file extension: \"" + out + "\"");
        const QImage picture = LoadPicture(in);
        if (picture.isNull())
            throw std::runtime_error("\"" + in + "\" holds no picture");
        SavePicture(out, ForTarget(picture, target->Extension));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kestrune-picture: %s\n", e.what());
        return 1;
    }
    return 0;
}
