// kestrune: the program's window. "kestrune FILE.x" opens a scene file at start,
// "kestrune FILE.ply" (or .stl, .obj, .gltf, .glb, .3mf) a mesh, "kestrune
// FILE.kestrune" a parameter file; without a file the last session comes back.
#include "CaptureAttach.h"
#include "ImageLib.h"
#include "KestruneCapture.h"
#include "KestruneMain.h"

#include <QApplication>
#include <cfenv>

int main(int argc, char **argv)
{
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
