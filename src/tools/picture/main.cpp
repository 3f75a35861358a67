// kestrune-picture IN OUT
// Converts a picture between any two formats the picture registry knows, chosen by
// the files' extensions. Errors are reported on one line with a non-zero exit.
#include "ImageLib.h"
#include "OutputFiles.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <string>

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
        SavePicture(out, PictureForFormat(picture, target->Extension));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kestrune-picture: %s\n", e.what());
        return 1;
    }
    return 0;
}
