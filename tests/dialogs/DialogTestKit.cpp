/*
 * Builds a one-square view, reads back its middle pixel and sends synthetic keys and clicks to Qt
 * widgets. Two guard classes swap a handler in their constructor and put it back or clear it in
 * their destructor. Their lambdas capture this, so a guard must stay in place while its handler is
 * installed, and a PaintCounter must go before its view.
 */
#include "DialogTestKit.h"

#include "GLShapes.h"
#include "NotifyEvent.h"

#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

namespace dialogkit {
std::unique_ptr<TGLViewer> MakeSquareView(TColor C)
{
    auto view = viewkit::MakeView(200, 200);
    // Without a context the view comes back with no square, so callers have to test
    // HasUsableContext themselves.
    if (!view->HasUsableContext())
        return view;
    TGLMesh *mesh = view->FFrame->FMeshes->Items(0);
    // Corners counter-clockwise seen from the camera:
    //   3 --- 2
    //   |     |
    //   0 --- 1
    mesh->AddQuad(MakeVector(-0.5, -0.5, 0), MakeVector(0.5, -0.5, 0), MakeVector(0.5, 0.5, 0),
                  MakeVector(-0.5, 0.5, 0), C);
    mesh->CalcNormals();
    mesh->FSpecular = {0, 0, 0, 1};
    return view;
}

unsigned CentrePixel(TGLViewer &View)
{
    const QImage img = View.GrabBitmap();
    return viewkit::Rgb(img, img.width() / 2, img.height() / 2);
}

void TypeInto(QLineEdit *Edit, const QString &Text)
{
    Edit->setFocus(Qt::OtherFocusReason);
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
}

namespace {
QRect ItemCheckRect(QListWidget *List, int Row)
{
    QStyleOptionViewItem opt;
    opt.initFrom(List->viewport());
    opt.rect = List->visualItemRect(List->item(Row));
    // The style reserves room for the check indicator when this flag is set; without it the
    // rectangle would be empty.
    opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = List->item(Row)->text();
    return List->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, List);
}
} // namespace

void ClickCheck(QListWidget *List, int Row)
{
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, ItemCheckRect(List, Row).center());
}

void ClickItem(QListWidget *List, int Row)
{
    const QRect r = List->visualItemRect(List->item(Row));
    // Ten pixels in from the right edge keeps clear of the check box, so the row is selected and
    // its mark stays.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 10, r.center().y()));
}

void KeepWidgetShot(QWidget *W, const std::string &Name)
{
    viewkit::KeepShot(W->grab().toImage(), Name);
}

PaintCounter::PaintCounter(TGLViewer &View) : FView(View)
{
    FView.OnPaint = [this](TGLViewer *) { ++Count; };
}

PaintCounter::~PaintCounter()
{
    FView.OnPaint = nullptr;
}

FailureRecorder::FailureRecorder() : FOld(ControlExceptionHandler())
{
    // FOld was copied before this assignment; nested recorders must therefore end in reverse
    // order.
    ControlExceptionHandler() = [this](const std::exception &E) { Messages.emplace_back(E.what()); };
}

FailureRecorder::~FailureRecorder()
{
    ControlExceptionHandler() = FOld;
}
} // namespace dialogkit
