// One window with every control of the program's own, for looking at them side by side.
// kestrune-gallery [--grab FILE]: with --grab the window saves a picture of itself,
// in the format the file's extension names, once it is shown and the program ends.
#include "CheckBoxExt.h"
#include "CheckedGroup.h"
#include "Compass.h"
#include "FancyButton.h"
#include "Fxcombo.h"
#include "Graphbox.h"
#include "OutputFiles.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "intspin.h"
#include "subtimer.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// The stretch under the control takes the spare height of the grid cell, so the control stays
// right below its caption instead of being spread over the cell. Label and control are made
// without a parent; adding them to the box's layout makes them children of the box, which deletes
// them with itself.
QWidget *Titled(const QString &Title, QWidget *Control)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(new QLabel(Title));
    l->addWidget(Control);
    l->addStretch();
    return box;
}

// Builds the window from top to bottom of its grid, four rows of three columns. The window has no
// parent, so the caller owns it and must delete it; the controls become its children through the
// layouts and go with it.
QWidget *BuildGallery()
{
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Kestrune controls"));
    auto *grid = new QGridLayout(window);

    auto *intSpin = new TIntegerSpin;
    intSpin->SetUseLimit(true);
    // The limits come before the value, so that 64 is set when the range 1 to 500 already holds.
    intSpin->SetMinValue(1);
    intSpin->SetMaxValue(500);
    intSpin->SetValue(64);
    grid->addWidget(Titled(QStringLiteral("Integer spin (grid size)"), intSpin), 0, 0);

    auto *hexSpin = new TIntegerSpin;
    hexSpin->SetHexMode(true);
    hexSpin->SetValue(255);
    grid->addWidget(Titled(QStringLiteral("Integer spin, hex"), hexSpin), 0, 1);

    auto *realSpin = new TRealSpin;
    realSpin->SetNumFormat(nfFixed);
    realSpin->SetDigits(2);
    realSpin->SetIncrement(0.1);
    realSpin->SetUnitsString(QStringLiteral("fps"));
    realSpin->SetValue(12.5);
    grid->addWidget(Titled(QStringLiteral("Real spin with units"), realSpin), 0, 2);

    auto *vector = new TVectorSpin;
    vector->SetVector(MakeVector(1.5, -2, 30));
    vector->setMinimumSize(240, 50);
    // Row 1, column 0, one row high and two columns wide: the next free cell of the row is column
    // 2, where the stopwatch goes.
    grid->addWidget(Titled(QStringLiteral("Vector spin"), vector), 1, 0, 1, 2);

    auto *timer = new TSubTimer;
    timer->SetResolution(rsAutoScale);
    timer->SetTime(75);
    timer->Display();
    timer->setMinimumSize(120, 22);
    grid->addWidget(Titled(QStringLiteral("Stopwatch"), timer), 1, 2);

    auto *outer = new TCheckedGroup(QStringLiteral("Mirror Surface"));
    outer->SetEnableChildren(true);
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(8, 24, 8, 8);
    auto *check = new TCheckBoxExt(QStringLiteral("Two-sided"));
    outerLayout->addWidget(check);
    auto *track = new TTrackBarExt;
    track->setRange(0, 10);
    track->SetRealPos(2.7);
    outerLayout->addWidget(track);
    auto *inner = new TCheckedGroup(QStringLiteral("Transparent"));
    inner->SetEnableChildren(true);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(8, 24, 8, 8);
    auto *alpha = new TRealSpin;
    alpha->SetValue(0.5);
    innerLayout->addWidget(alpha);
    outerLayout->addWidget(inner);
    // The nested groups are left in opposite states, the outer one checked and the inner one not,
    // so both can be compared in one look.
    outer->SetNoEventChecked(true);
    inner->SetNoEventChecked(false);
    grid->addWidget(outer, 2, 0);

    auto *combo = new TFXCombo;
    combo->addItems({QStringLiteral("x 1"), QStringLiteral("x 2"), QStringLiteral("x 4")});
    combo->SetItemIndex(1);
    grid->addWidget(Titled(QStringLiteral("Multiplier list"), combo), 2, 1);

    auto *compass = new TCompass;
    compass->SetLineWidth(2);
    compass->setFixedSize(121, 113);
    grid->addWidget(Titled(QStringLiteral("Compass"), compass), 2, 2);

    auto *graph = new TGraphBox;
    graph->setFixedSize(129, 121);
    graph->SetDefaultData(false);
    graph->SetXAxis(4, -50, 50);
    graph->SetYAxis(4, -50, 50);
    // The pointer is captured by value because the local variable is gone when the box is painted.
    // The box holds the function itself, so the pointer stays good for as long as the function can
    // be called.
    graph->OnPaint = [graph](QObject *) { graph->PlotMarker(20, 10, 4, clBlack, clRed); };
    grid->addWidget(Titled(QStringLiteral("Position pad"), graph), 3, 0);

    auto *bars = new TGraphBox;
    bars->setFixedSize(200, 150);
    bars->Title().SetCaption(QStringLiteral("Sample data"));
    bars->Title().SetShowCaption(true);
    bars->SetXAxis(3, 0, 150);
    bars->SetYAxis(3, 0, 120);
    grid->addWidget(Titled(QStringLiteral("Graph box, bars"), bars), 3, 1);

    auto *buttons = new QWidget;
    auto *bl = new QVBoxLayout(buttons);
    auto *fancy = new TFancyButton(QStringLiteral("OK"));
    fancy->SetGradient(true);
    fancy->setMinimumSize(90, 25);
    fancy->setDefault(true);
    bl->addWidget(fancy);
    auto *plain = new TFancyButton(QStringLiteral("Cancel"));
    plain->setMinimumSize(90, 25);
    bl->addWidget(plain);
    auto *zoom = new TAutoButton;
    zoom->setText(QStringLiteral("Zoom +"));
    zoom->SetDoRepeat(true);
    bl->addWidget(zoom);
    grid->addWidget(Titled(QStringLiteral("Buttons"), buttons), 3, 2);

    // The size hint is complete only when the last control is in the grid, so this has to follow
    // all the addWidget calls.
    window->resize(window->sizeHint());
    // The first spin holds the focus, so that its focus frame shows.
    intSpin->setFocus(Qt::OtherFocusReason);
    return window;
}

} // namespace

// Returns 2 for a file name without a picture extension, 1 when the picture cannot be written, and
// otherwise what the event loop ends with. The file is checked before the window is built, so a
// bad name is reported at once.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::string grabFile;
    const QStringList args = app.arguments();
    // The last --grab wins: "--grab a.png --grab b.png" saves b.png. Other arguments are passed
    // over.
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == QLatin1String("--grab") && i + 1 < args.size())
            grabFile = args[++i].toStdString();
    if (!grabFile.empty()) {
        if (!IsPictureFileName(grabFile)) {
            std::fprintf(
                stderr,
                "kestrune-gallery: --grab: \"%s\" must end in the extension of a picture format (%s)\n",
                grabFile.c_str(), PictureFileExtensions().c_str());
            return 2;
        }
        try {
            CheckOutputFile(grabFile);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "kestrune-gallery: %s\n", e.what());
            return 1;
        }
    }
    QWidget *window = BuildGallery();
    window->show();
    window->activateWindow();
    if (!grabFile.empty()) {
        // The timer fires only once app.exec() runs, half a second later, which gives the window
        // time to be laid out and painted. Capturing by reference works because main stays inside
        // exec() until then. Exceptions must not leave the function through Qt's event loop, so a
        // failed save becomes exit code 1.
        QTimer::singleShot(500, [&] {
            try {
                SavePictureFile(grabFile, window->grab().toImage());
                app.exit(0);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "kestrune-gallery: %s\n", e.what());
                app.exit(1);
            }
        });
    }
    const int rc = app.exec();
    // Widgets have to be destroyed while the QApplication still exists, so the window is deleted
    // here and not left until after main's locals are gone.
    delete window;
    return rc;
}
