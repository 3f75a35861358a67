// Help > Contents, F1 and the about box's link open the help shipped beside the
// program in a window of its own; a missing help says where it was looked for.
#include "FormulaPage.h"
#include "FormulaTable.h"
#include "GLViewer.h"
#include "HelpWindow.h"
#include "KestruneAbout.h"
#include "KestruneMain.h"
#include "LinkLabel.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cfenv>
#include <gtest/gtest.h>

namespace {
// The help as the build ships it beside the program.
const QString Shipped = QStringLiteral(KESTRUNE_SHIPPED_HELP);

// Narrows the help lookup to the shipped page for the length of one test. HelpPageCandidates()
// hands out a reference to a list that outlives the fixture, so a change made here or in a test
// body would reach later tests unless the saved list is put back.
class HelpTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        FOldPlaces = HelpPageCandidates();
        // The list is set before the base class sets up, so nothing the base SetUp does can see
        // the usual places.
        HelpPageCandidates() = {Shipped + QStringLiteral("/index.html")};
        TWindowTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the base class tears down while the test's list is still in
        // force, and the saved list comes back last. This also undoes a list that a test body
        // assigned itself.
        TWindowTest::TearDown();
        HelpPageCandidates() = FOldPlaces;
    }
    // Asked anew at each call, because the answer changes during a test: it is null until a help
    // page has been opened.
    THelpWindow *Help() const { return HelpWindowOf(Window.get()); }

  private:
    QStringList FOldPlaces;
};

// The targets of src="..." and href="..." in an HTML page.
QStringList Targets(const QString &Html, const char *Attribute)
{
    // For "src" the pattern becomes src\s*=\s*"([^"]*)", in either letter case. Only double-quoted
    // values match, so a page that quotes a target with single quotes would have that target left
    // out of the checks.
    QStringList found;
    const QRegularExpression re(QStringLiteral("%1\\s*=\\s*\"([^\"]*)\"").arg(QLatin1String(Attribute)),
                                QRegularExpression::CaseInsensitiveOption);
    // Group 1 is the text between the quotes, so the targets come back in page order and with
    // repeats kept.
    for (auto m = re.globalMatch(Html); m.hasNext();)
        found << m.next().captured(1);
    return found;
}

// A file that cannot be opened and an empty one both give an empty string; callers that need to
// notice either test isEmpty().
QString ReadText(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

TEST_F(HelpTest, ContentsAndF1OpenTheShippedHelpInAWindowOfItsOwn)
{
    EXPECT_TRUE(Window->Contents1->isEnabled());
    EXPECT_EQ(Window->Contents1->shortcut(), QKeySequence(Qt::Key_F1));
    Window->Contents1->trigger();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    THelpWindow *help = Help();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->Browser->source(), QUrl::fromLocalFile(Shipped + "/index.html"));
    EXPECT_EQ(help->Browser->documentTitle(), QStringLiteral("Kestrune Help"));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Kestrune Help"));
    EXPECT_TRUE(help->Browser->toPlainText().contains(QStringLiteral("Mandebox")));
    QTest::qWait(200);
    viewkit::KeepShot(help->grab().toImage(), "help-window");

    // A link to another part of the help is followed inside the window, and Back returns.
    const QStringList links = Targets(ReadText(Shipped + "/index.html"), "href");
    // Takes the first link to another file of the help: "#top" and "https:..." are passed over,
    // "page.html#part" is taken.
    const auto internal = std::find_if(
        links.begin(), links.end(), [](const QString &L) { return !L.startsWith('#') && !L.contains(':'); });
    ASSERT_NE(internal, links.end());
    // The signal is emitted directly, so the test does not depend on where the link lies on the
    // laid-out page.
    emit help->Browser->anchorClicked(QUrl(*internal));
    // Only file names are compared, so an anchor in the link, as in "page.html#part", does not
    // matter here.
    EXPECT_EQ(help->Browser->source().fileName(), QUrl(*internal).fileName());
    EXPECT_TRUE(help->BackBtn->isEnabled());
    viewkit::KeepShot(help->grab().toImage(), "help-window-link");
    help->BackBtn->click();
    EXPECT_EQ(help->Browser->source().fileName(), QStringLiteral("index.html"));

    // F1 brings back the same window, at the first page.
    help->close();
    // F1 is a shortcut of the main window's action, and Qt delivers such shortcuts only in the
    // active window. Without this step the key could be lost after the help window closes.
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::keyClick(Window->PageControl1, Qt::Key_F1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, 2000));
    EXPECT_EQ(Help(), help);
    // The same pointer and a single child of that name together show that closing only hid the
    // window and that F1 did not make a second one.
    EXPECT_EQ(Window->findChildren<QWidget *>(QStringLiteral("KestruneHelp")).size(), 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(HelpTest, EveryPictureAndLinkOfTheShippedPagesIsThere)
{
    const QDir dir(Shipped);
    const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    // Counts the pictures so that the test cannot pass merely because the pattern found none.
    int pictures = 0;
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString html = ReadText(dir.filePath(page));
        ASSERT_FALSE(html.isEmpty());
        for (const QString &src : Targets(html, "src")) {
            ++pictures;
            const QImage img(dir.filePath(src));
            // A QImage is null when its file is missing or cannot be decoded. The width limit
            // alone would let that through, as a null image is 0 wide.
            EXPECT_FALSE(img.isNull()) << src.toStdString();
            EXPECT_LE(img.width(), 1000) << src.toStdString();
        }
        for (const QString &href : Targets(html, "href")) {
            if (href.contains(':'))
                continue; // addresses outside the help
            // Splits at the first '#': "a.html#part" gives file "a.html" and anchor "part",
            // "#part" gives an empty file, which stands for the page itself, and "a.html" gives an
            // empty anchor.
            const QString file = href.section('#', 0, 0);
            const QString anchor = href.section('#', 1);
            const QString target = file.isEmpty() ? page : file;
            ASSERT_TRUE(QFileInfo(dir.filePath(target)).isFile()) << href.toStdString();
            if (!anchor.isEmpty()) {
                const QString text = ReadText(dir.filePath(target));
                // An anchor may be either an id or a name attribute, but it has to be written
                // exactly like this, with double quotes and no spaces round the equals sign.
                EXPECT_TRUE(text.contains(QStringLiteral("id=\"%1\"").arg(anchor)) ||
                            text.contains(QStringLiteral("name=\"%1\"").arg(anchor)))
                    << href.toStdString();
            }
        }
    }
    EXPECT_GT(pictures, 0);
}

TEST_F(HelpTest, TheAboutBoxLinkOpensTheSameHelp)
{
    bool shown = false;
    QString caption;
    // The trigger below does not return until the about box closes, so the clicks are queued first
    // and run from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        TAboutDlg *about = AboutDlg();
        // Leaving early keeps shown false, which the check after the trigger reports.
        if (!about)
            return;
        shown = about->LinkLabel1->isVisible();
        caption = about->LinkLabel1->text();
        // The click is expected to close the box itself, with Accepted. If it does not, the reject
        // below ends the dialog so that the test cannot hang, and the result check then fails.
        QTest::mouseClick(about->LinkLabel1, Qt::LeftButton);
        if (about->isVisible())
            about->reject();
    });
    Window->About1->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, QStringLiteral("Kestrune Help"));
    ASSERT_NE(AboutDlg(), nullptr);
    EXPECT_FALSE(AboutDlg()->isVisible());
    EXPECT_EQ(AboutDlg()->result(), QDialog::Accepted);
    THelpWindow *help = Help();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser->source(), QUrl::fromLocalFile(Shipped + "/index.html"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(HelpTest, AMissingHelpSaysWhereItWasLookedFor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("help/index.html"));
    const QString second = dir.filePath(QStringLiteral("share/kestrune/help/index.html"));
    HelpPageCandidates() = {first, second};
    // Run twice to show that a failed try leaves nothing behind that changes the next one. Errors
    // is not cleared, so it holds one message after the first pass and two after the second.
    for (int time = 0; time < 2; ++time) {
        Window->Contents1->trigger();
        ASSERT_EQ(Errors.size(), time + 1);
        EXPECT_TRUE(Errors.back().startsWith(QStringLiteral("The help was not found")));
        EXPECT_TRUE(Errors.back().contains(first)) << Errors.back().toStdString();
        EXPECT_TRUE(Errors.back().contains(second)) << Errors.back().toStdString();
        EXPECT_EQ(Help(), nullptr);
    }
    // Once the folder is there, the same command opens it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(first).path()));
    // Only the page is copied, without its pictures, and only to the first place; the second stays
    // missing.
    ASSERT_TRUE(QFile::copy(Shipped + "/index.html", first));
    Window->Contents1->trigger();
    // Still the two messages from the loop: the successful try added none.
    EXPECT_EQ(Errors.size(), 2);
    ASSERT_NE(Help(), nullptr);
    EXPECT_EQ(Help()->Browser->source(), QUrl::fromLocalFile(first));
}

// The help's pictures of the window (help/make-pictures.sh runs this with
// KESTRUNE_SHOTS set): the start Mandelbulb on the first page, the start Mandelbox on
// the others, the lighting and materials dialogs.
TEST_F(HelpTest, PicturesForTheHelp)
{
    if (!std::getenv("KESTRUNE_SHOTS"))
        GTEST_SKIP() << "KESTRUNE_SHOTS names no folder";
    Window->resize(1000, 640);
    QTest::mouseClick(Window->GenMandelBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 120000));
    const char *names[] = {"window-mandelbrot", "window-mandelbox", "window-colors", "window-surface"};
    // The limit of 4 is the length of names, so a further tab does not read past the array.
    for (int page = 0; page < Window->PageControl1->count() && page < 4; ++page) {
        if (page == 1) {
            QTest::mouseClick(Window->GenBoxBtn, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 120000));
        }
        Window->PageControl1->setCurrentIndex(page);
        QTest::qWait(300);
        viewkit::KeepShot(Window->grab().toImage(), names[page]);
    }
    // The Formulas page with a formula of the library built.
    TFormulaPage &formulas = *Window->FormulaPage1;
    Window->PageControl1->setCurrentWidget(&formulas);
    const auto &table = FormulaTable();
    // The row is the formula's index in FormulaTable(), so this relies on the list showing the
    // formulas in table order.
    formulas.List->setCurrentRow(
        int(std::find(table.begin(), table.end(), FindFormula("juliabulb")) - table.begin()));
    // Set after the row is chosen, since the model keeps a separate grid for each formula.
    formulas.GridSpin->SetValue(100);
    QTest::mouseClick(formulas.GenerateBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window->Building(); }, 120000));
    QTest::qWait(300);
    viewkit::KeepShot(Window->grab().toImage(), "window-formulas");
    Window->LightingMnu->trigger();
    Window->Materials1->trigger();
    QTest::qWait(300);
    // The dialogs are found among the top-level widgets by a word in their titles, so renaming a
    // title to lack "light" or "material" would silently drop its picture.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == Window.get())
            continue;
        const QString title = w->windowTitle().toLower();
        if (title.contains(QStringLiteral("light")))
            viewkit::KeepShot(w->grab().toImage(), "dialog-lighting");
        else if (title.contains(QStringLiteral("material")))
            viewkit::KeepShot(w->grab().toImage(), "dialog-materials");
    }
}

// Where the help window goes: its preferred size where the screen has room, less where
// it has not, over its owner and always within the screen's free area.
TEST(HelpPlace, FitsTheAvailableAreaOverItsOwner)
{
    // With 40 added for the frame, the wanted size is 800 by 680. For the owner at the bottom
    // right, centring gives x = 900 + 150 - 400 = 650 and y = 800 + 100 - 340 = 560, which are
    // pulled back to 1280 - 800 = 480 and 1024 - 680 = 344.
    const QSize preferred(760, 640);
    const struct {
        const char *Name;
        QRect Avail, Owner, Expected;
    } cases[] = {
        {"room for it, over the owner", {0, 0, 1280, 1024}, {240, 172, 800, 680}, {240, 172, 800, 680}},
        {"a screen lower than the window", {0, 0, 1024, 600}, {0, 0, 1024, 600}, {112, 0, 800, 600}},
        {"an owner at the bottom right", {0, 0, 1280, 1024}, {900, 800, 300, 200}, {480, 344, 800, 680}},
        {"an owner mostly off the screen", {0, 0, 1280, 1024}, {-900, -500, 400, 300}, {0, 0, 800, 680}},
        {"no owner, a second screen below a panel", {1280, 30, 1920, 1050}, {}, {1840, 215, 800, 680}},
        {"a screen smaller than the frame's room", {0, 0, 30, 20}, {0, 0, 30, 20}, {0, 0, 41, 41}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Without an owner the free area's centre counts: 1280 + (1920 - 800) / 2 = 1840 and 30 +
        // (1050 - 680) / 2 = 215. On the tiny screen the size stops at 41, one more than the
        // frame's 40, even though that is larger than the screen.
        EXPECT_EQ(HelpWindowPlace(c.Avail, c.Owner, preferred, 40), c.Expected);
    }
}

// On screen: the main window near the bottom right corner, the help opens over it,
// whole within the screen's free area, and opened again it stays where the user put it.
TEST_F(HelpTest, OpensWithinTheScreenWhereverTheWindowIs)
{
    const QRect avail = Window->screen()->availableGeometry();
    Window->move(avail.right() - 300, avail.bottom() - 200);
    // A move may take effect only after the window system has answered, so the test waits until
    // the window's top is really in the lower half.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->frameGeometry().top() > avail.center().y(); }, 2000));
    Window->Contents1->trigger();
    THelpWindow *help = Help();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    QTest::qWait(100);
    viewkit::KeepShot(help->screen()->grabWindow(0).toImage(), "help-window-screen");
    // The frame geometry includes the title bar and borders, which must be on the screen too.
    const QRect frame = help->frameGeometry();
    EXPECT_TRUE(avail.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_TRUE(frame.intersects(Window->frameGeometry())); // by the window it helps with
    EXPECT_LE(help->width(), THelpWindow::PreferredSize.width());
    EXPECT_LE(help->height(), THelpWindow::PreferredSize.height());

    help->close();
    // Moved while hidden; opening it again must not compute a new place, so the corner checked
    // below is exactly this one.
    help->move(avail.topLeft() + QPoint(10, 20));
    Window->Contents1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(help->frameGeometry().topLeft(), avail.topLeft() + QPoint(10, 20));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}
