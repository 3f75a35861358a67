/*
 * Helpers shared by the editing dialogs: building buttons and page layout, finding the owner
 * window, repainting the view, and rounding. DetachControlEvents is the counterpart at the end of
 * a dialog's life, silencing both ways a control can call back.
 */
#include "DialogKit.h"

#include "CheckBoxExt.h"
#include "CheckedGroup.h"
#include "Compass.h"
#include "GLViewer.h"
#include "Graphbox.h"
#include "SpinButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

void RepaintView(TGLViewer *View)
{
    if (!View)
        return;
    // The frames are drawn by the OpenGL surface inside the view; without one the
    // view paints its empty area itself.
    if (QOpenGLWidget *surface = View->Surface())
        surface->update();
    else
        View->update();
}

QWidget *DialogOwner(TGLViewer &View)
{
    QWidget *w = View.window();
    return w == &View ? nullptr : w;
}

void DetachControlEvents(QWidget *Dialog)
{
    // The search is recursive, so controls nested in tabs and group boxes are found too.
    for (QObject *c : Dialog->findChildren<QObject *>()) {
        // This stops Qt signals only; the On... handlers are plain function members called
        // directly, so they are emptied by control type below.
        c->blockSignals(true);
        if (auto *spin = dynamic_cast<TCustomSpin *>(c))
            spin->OnChange = nullptr;
        else if (auto *box = dynamic_cast<TCheckBoxExt *>(c))
            box->OnClick = nullptr;
        else if (auto *track = dynamic_cast<TTrackBarExt *>(c))
            track->OnChange = nullptr;
        else if (auto *group = dynamic_cast<TCheckedGroup *>(c))
            group->OnCheckClick = nullptr;
        else if (auto *compass = dynamic_cast<TCompass *>(c)) {
            compass->OnChanging = nullptr;
            compass->OnChanged = nullptr;
        } else if (auto *graph = dynamic_cast<TGraphBox *>(c))
            graph->OnPaint = nullptr;
    }
}

int RoundHalfEven(double X)
{
    // nearbyint rounds in the current mode, which the program never changes from
    // round-to-nearest-even. NaN and values beyond an int are pinned, never converted.
    if (std::isnan(X))
        return 0;
    const double r = std::nearbyint(X);
    // Limits are tested on the double, since converting a value outside int is undefined; 3e9
    // gives 2147483647.
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return int(r);
}

QPushButton *DialogButton(const QString &Caption)
{
    auto *b = new QPushButton(Caption);
    b->setAutoDefault(false);
    return b;
}

void LayOutPagesOverButtons(QDialog &Dialog, QTabWidget *Pages, std::initializer_list<QPushButton *> Buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : Buttons)
        row->addWidget(b);
    // Installing the layout on Dialog makes it the parent of the pages and buttons, which
    // DialogButton creates without one.
    auto *form = new QVBoxLayout(&Dialog);
    form->setContentsMargins(6, 6, 6, 6);
    form->addWidget(Pages);
    form->addLayout(row);
    Pages->setCurrentIndex(0);
}
