#pragma once
// Helpers for driving the dialogs on a real view: a view showing one lit square, the
// user's typing and clicks on the dialogs' controls, and pictures of the dialogs.
#include "GLViewer.h"
#include "ViewTestKit.h"

#include <QImage>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QWidget;

namespace dialogkit {
// A shown 200 x 200 view whose base mesh is a square of half-size 0.5 in colour C
// facing the camera, lit by the default light 0, without specular highlight: the
// middle 100 x 100 pixels show its lit colour.
std::unique_ptr<TGLViewer> MakeSquareView(TColor C = clWhite);
// The middle pixel of a fresh picture of the view, 0xRRGGBB.
unsigned CentrePixel(TGLViewer &View);
// Selects the edit's whole text and types Text over it, key by key.
void TypeInto(QLineEdit *Edit, const QString &Text);
// A click on the check box of a list item, and on its caption.
void ClickCheck(QListWidget *List, int Row);
void ClickItem(QListWidget *List, int Row);
// Keeps a picture of a window for a person to look at (KESTRUNE_SHOTS names a folder).
void KeepWidgetShot(QWidget *W, const std::string &Name);

// Counts the view's paints while it lives.
class PaintCounter {
  public:
    explicit PaintCounter(TGLViewer &View);
    ~PaintCounter();
    int Count = 0;

  private:
    TGLViewer &FView;
};

// Records the failures that controls' event handlers report, in place of the error
// box, while it lives.
class FailureRecorder {
  public:
    FailureRecorder();
    ~FailureRecorder();
    std::vector<std::string> Messages;

  private:
    std::function<void(const std::exception &)> FOld;
};
} // namespace dialogkit
