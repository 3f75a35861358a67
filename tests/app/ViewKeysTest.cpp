// The view answers the mouse wheel and the keyboard: the wheel brings the scene nearer
// or farther, the arrows turn it, Home brings it back whole, the way Reset Scale does.
#include "GLViewer.h"
#include "KestruneMain.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cfenv>
#include <gtest/gtest.h>

namespace {
class ViewKeysTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        if (!HasFatalFailure())
            Generate(Window->GenMandelBtn);
    }
    void Wheel(int Notches)
    {
        QWidget *view = Window->GLViewer1;
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
        QCoreApplication::processEvents();
    }
    void Key(int K)
    {
        QTest::keyClick(Window->GLViewer1, Qt::Key(K));
        QCoreApplication::processEvents();
    }
    // The pixels of the view that are not its background (the corner's colour).
    int Covered()
    {
        const QImage img = Window->GLViewer1->GrabBitmap();
        const unsigned background = viewkit::Rgb(img, 0, 0);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += viewkit::Rgb(img, x, y) != background ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F(ViewKeysTest, TheWheelZoomsBothWaysAndHomeBringsTheSceneBack)
{
    const int start = Covered();
    ASSERT_GT(start, 1000);
    Wheel(3);
    const int nearer = Covered();
    EXPECT_GT(nearer, start * 5 / 4);
    // Many notches in never pass the eye: the scene still shows.
    Wheel(200);
    EXPECT_GT(Covered(), 0);
    Key(Qt::Key_Home);
    EXPECT_EQ(Covered(), start);
    Wheel(-3);
    EXPECT_LT(Covered(), start * 4 / 5);
    Key(Qt::Key_Home);
    EXPECT_EQ(Covered(), start);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(ViewKeysTest, ArrowsTurnTheSceneByTheIncrement)
{
    const QImage start = Window->GLViewer1->GrabBitmap();
    struct Case {
        int Key;
        const char *Name;
    } cases[] = {
        {Qt::Key_Left, "left"}, {Qt::Key_Right, "right"}, {Qt::Key_Up, "up"}, {Qt::Key_Down, "down"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Key(c.Key);
        EXPECT_NE(Window->GLViewer1->GrabBitmap(), start);
        Key(Qt::Key_Home);
        EXPECT_EQ(Window->GLViewer1->GrabBitmap(), start);
    }
    // Turning right after left comes back where it was.
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    EXPECT_EQ(Window->GLViewer1->GrabBitmap(), start);
}

TEST_F(ViewKeysTest, ResizingTheWindowKeepsTheFractalFramed)
{
    const int start = Covered();
    // The fractal's extent in the view, and whether it keeps off every side.
    const auto framed = [this] {
        const QImage img = Window->GLViewer1->GrabBitmap();
        const unsigned background = viewkit::Rgb(img, 0, 0);
        for (int x = 0; x < img.width(); ++x)
            if (viewkit::Rgb(img, x, 0) != background || viewkit::Rgb(img, x, img.height() - 1) != background)
                return false;
        for (int y = 0; y < img.height(); ++y)
            if (viewkit::Rgb(img, 0, y) != background || viewkit::Rgb(img, img.width() - 1, y) != background)
                return false;
        return true;
    };
    ASSERT_TRUE(framed());
    for (const QSize size : {QSize(560, 700), QSize(1100, 380), QSize(1600, 1000), QSize(1100, 700)}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        Window->resize(size);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        EXPECT_TRUE(framed());
    }
    // Back at the first size, the fractal fills the view as it did.
    EXPECT_NEAR(Covered(), start, start / 100);
}

TEST_F(ViewKeysTest, TheMenusShowTheShortcutsAndF5GeneratesThePageShown)
{
    struct Case {
        QAction *Action;
        QKeySequence Key;
    } cases[] = {{Window->OpenMesh1, QKeySequence("Ctrl+O")},   {Window->SaveXFile1, QKeySequence("Ctrl+S")},
                 {Window->ExportMesh1, QKeySequence("Ctrl+E")}, {Window->Copy1, QKeySequence("Ctrl+C")},
                 {Window->Exit1, QKeySequence("Ctrl+Q")},       {Window->Generate1, QKeySequence("F5")}};
    for (const Case &c : cases)
        EXPECT_EQ(c.Action->shortcut(), c.Key) << c.Action->text().toStdString();
    // The Mandebox page shown, F5 builds the Mandelbox; on the Colors page, the fractal
    // built last (the Mandelbulb was built first, at another count).
    Window->MandelGridSpin->SetValue(20);
    // Shortcuts reach the active window only.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        Window->PageControl1->setCurrentIndex(page);
        QTest::keyClick(Window.get(), Qt::Key_F5);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 120000));
        EXPECT_EQ(Window->FractalMesh->TriangleCount(), 80152);
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Ctrl+E opens Export Mesh from every kind of number field, which keeps its text and
// its cursor: the field does not take the key as its move to the end of the line.
TEST_F(ViewKeysTest, CtrlEExportsWhileANumberFieldHasTheFocus)
{
    Generate(Window->GenMandelBtn);
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    const std::pair<const char *, QWidget *> fields[] = {
        {"whole number", Window->MandelGridSpin},
        {"real number", Window->FSpin},
        {"vector component", Window->MandelMaxSpin->findChild<QLineEdit *>()}};
    for (int round = 0; round < 2; ++round)
        for (const auto &[name, field] : fields) {
            SCOPED_TRACE(std::string(name) + (round ? ", second time" : ""));
            ASSERT_NE(field, nullptr);
            Window->PageControl1->setCurrentIndex(field == Window->FSpin ? 1 : 0);
            field->setFocus();
            QWidget *focus = QApplication::focusWidget();
            auto *edit = qobject_cast<QLineEdit *>(focus);
            ASSERT_NE(edit, nullptr) << (focus ? focus->metaObject()->className() : "no focus");
            edit->setCursorPosition(0);
            const QString text = edit->text();
            QString title;
            std::function<void()> answer = [&] {
                if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    title = dialog->windowTitle();
                    dialog->reject();
                } else
                    QTimer::singleShot(20, Window.get(), answer);
            };
            QTimer::singleShot(20, Window.get(), answer);
            QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 5000));
            EXPECT_EQ(title, QStringLiteral("Export Mesh"));
            EXPECT_EQ(edit->text(), text);
            EXPECT_EQ(edit->cursorPosition(), 0);
        }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}
