// kestrune: the program's window. "kestrune FILE.x" opens a scene file at start,
// "kestrune FILE.ply" (or .stl, .obj, .gltf, .glb, .3mf) a mesh, "kestrune
// FILE.kestrune" a parameter file; without a file the last session comes back.
#include "CaptureAttach.h"
#include "ImageLib.h"
#include "KestruneCapture.h"
#include "KestruneMain.h"

#include <QApplication>
#include <cfenv>
#include <cstdio>
#include <cstring>

namespace {
const char Usage[] = "Usage: kestrune [FILE]\n"
                     "Opens the Kestrune window: builds Mandelbulb and Mandelbox surfaces, shows,\n"
                     "colours and exports them.\n"
                     "\n"
                     "  FILE           opened at start: a parameter file (.kestrune), a scene file\n"
                     "                 (.x) or a mesh (.ply, .stl, .obj, .gltf, .glb, .3mf)\n"
                     "  --help, -h     show this text\n"
                     "  --version      show the program's version\n"
                     "\n"
                     "kestrune-mesh builds the same surfaces without a window (kestrune-mesh --help).\n";
} // namespace

int main(int argc, char **argv)
{
    // Answered before Qt starts, so that they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kestrune %s\n", KESTRUNE_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    // Floating-point exceptions stay masked for the whole run (and for the build
    // threads, which inherit it): divisions by zero give infinities.
    fedisableexcept(FE_ALL_EXCEPT);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    RegisterPictureClasses();
    TForm1 window;
    // The capture options dialog comes last at start and holds the movie capture.
    TCaptureDlg captureDlg(&window);
    AttachCapture(window, captureDlg);
    window.show();
    // The file named on the command line, else the last session.
    const QStringList args = QApplication::arguments();
    window.StartSession(args.size() > 1 ? args.at(1) : QString());
    return QApplication::exec();
}
