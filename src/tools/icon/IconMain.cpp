// kestrune-icon FOLDER SIZE...: draws the program's icon into FOLDER/NxN/apps/kestrune.png
// for each size N given (the layout of share/icons/hicolor), through the atomic save.
#include "IconPicture.h"
#include "OutputFiles.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    fedisableexcept(FE_ALL_EXCEPT);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kestrune-icon FOLDER SIZE...\n");
        return 2;
    }
    try {
        for (int a = 2; a < argc; ++a) {
            const int size = std::atoi(argv[a]);
            const std::string px = std::to_string(size);
            const std::filesystem::path folder = std::filesystem::path(argv[1]) / (px + "x" + px) / "apps";
            std::filesystem::create_directories(folder);
            SavePictureFile((folder / "kestrune.png").string(), DrawIcon(size));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kestrune-icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
