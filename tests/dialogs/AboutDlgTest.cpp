// The about box, its version strings and the desktop opener, with real files and the
// desktop's URL handlers standing in for a browser.
#include "DialogTestKit.h"
#include "FancyButton.h"
#include "KestruneAbout.h"
#include "LinkLabel.h"
#include "NetLib.h"
#include "Version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace {
// Takes the addresses the desktop is asked to open for one scheme, instead of a
// browser, while it lives.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    explicit UrlCatcher(const QString &Scheme) : FScheme(Scheme)
    {
        // Qt calls the handler by its name through the meta-object system, so Open must stay a
        // slot and the class needs Q_OBJECT. Renaming Open without changing this string would
        // still compile.
        QDesktopServices::setUrlHandler(FScheme, this, "Open");
    }
    // Gives the scheme back to the desktop, so the catch ends with this object. Qt holds one
    // handler per scheme, so two catchers for the same scheme must not overlap.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(FScheme); }
    QList<QUrl> Opened;

  public slots:
    void Open(const QUrl &Url) { Opened.append(Url); }

  private:
    QString FScheme;
};

class AboutBox : public ::testing::Test {
  protected:
    void SetUp() override { viewkit::EnsureApp(); }
    // Belongs to the fixture, so each test has its own list of messages and can check its exact
    // size.
    dialogkit::FailureRecorder Failures;
};

// The contrast of two colours as screens show them: (L1 + 0.05) / (L2 + 0.05) of
// their relative luminances, lighter over darker.
double Contrast(const QColor &A, const QColor &B)
{
    // Relative luminance: the sRGB curve is undone for each channel, then the channels are added
    // with weights that sum to 1, so black is 0 and white is 1.
    const auto luminance = [](const QColor &C) {
        const auto linear = [](double V) {
            return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(C.redF()) + 0.7152 * linear(C.greenF()) + 0.0722 * linear(C.blueF());
    };
    const double a = luminance(A), b = luminance(B);
    // The order of the colours does not matter. White on black gives 1.05 / 0.05 = 21, the largest
    // possible result, and the added 0.05 keeps the divisor above zero for black.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Turns the outcome of OpenDocument into text for a table: the error's message, or a fixed word if
// nothing was thrown. A target that opens when it should fail then shows as an ordinary mismatch.
// Exceptions of another type pass through and fail the test.
std::string ShellMessage(const QString &Target)
{
    try {
        OpenDocument(Target);
    } catch (const EShellError &e) {
        return e.what();
    }
    return "(opened)";
}
} // namespace

TEST(AboutVersion, TextFromTheFileDateAndBuildNumber)
{
    // The text is 1, the last two digits of the year, month, day and build number, joined by
    // points. Only the year is padded, so 2001 gives 01 while January gives 1. An empty build
    // number still leaves its point at the end.
    const struct {
        const char *Name;
        QDate Date;
        const char *Build;
        const char *Expected;
    } cases[] = {
        {"two-digit parts", QDate(2010, 6, 21), "10", "Version 1.10.6.21.10"},
        {"year keeps its zero, month and day none", QDate(2001, 1, 5), "7", "Version 1.01.1.5.7"},
        {"no build number", QDate(2026, 12, 15), "", "Version 1.26.12.15."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(VersionText(c.Date, QString::fromLatin1(c.Build)).toStdString(), c.Expected);
    }
    // The build number is the part after the last point, or the whole text if there is no point.
    EXPECT_EQ(BuildNumberOf("1.1.0.10"), "10");
    EXPECT_EQ(BuildNumberOf("7"), "7");
    EXPECT_EQ(BuildNumberOf(""), "");
}

TEST(AboutVersion, StringsAreReadByKeyFromTheTable)
{
    const TVersionInfo build;
    EXPECT_EQ(build.ProductName(), "Kestrune");
    EXPECT_EQ(build.FileDescription(), "3D Mandelbrot Generator");
    EXPECT_EQ(build.FileVersion(), KESTRUNE_TEST_PROJECT_VERSION);
    EXPECT_EQ(build.ProductVersion(), KESTRUNE_TEST_PROJECT_VERSION);
    EXPECT_TRUE(build.Comments().isEmpty());

    // An explicitly empty table, unlike the default construction above, which reads this build's
    // own strings. A missing key must give an empty string for each of the types.
    const TVersionInfo none{TVersionTable{}};
    for (int t = 0; t < VersionTypeCount; ++t)
        EXPECT_TRUE(none.GetVersionString(TVersionType(t)).isEmpty()) << t;

    // Keys are matched exactly: "LegalTrademarks" feeds LegalTradeMark, an unknown key
    // nothing.
    const TVersionInfo some{
        TVersionTable{{"LegalTrademarks", "TM"}, {"legaltrademarks", "no"}, {"Other", "x"}}};
    EXPECT_EQ(some.LegalTradeMark(), "TM");
    EXPECT_TRUE(some.CompanyName().isEmpty());
}

TEST_F(AboutBox, ShowsThisBuildAndTheProgramFileDate)
{
    TAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dialogkit::KeepWidgetShot(&dlg, "about");
    EXPECT_EQ(dlg.windowTitle(), "About Kestrune");
    EXPECT_EQ(dlg.size(), QSize(307, 180));
    EXPECT_EQ(dlg.ProductName->text(), "Kestrune");
    EXPECT_EQ(dlg.Display1->text(), "3D Mandelbrot Generator");
    EXPECT_EQ(dlg.Display4->text(), KestruneContact);
    EXPECT_EQ(dlg.FancyButton1->text(), "OK");
    EXPECT_FALSE(dlg.About2->pixmap().isNull());

    // The date of this test program's file, as the file system has it.
    const QDate date = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
    // The expected texts are put together from the program file's own date, so the test holds on
    // whatever day the program was built.
    const QString build = BuildNumberOf(KESTRUNE_TEST_PROJECT_VERSION);
    ASSERT_FALSE(build.isEmpty());
    EXPECT_EQ(dlg.VersionLabel->text(), VersionText(date, build));
    EXPECT_EQ(dlg.CopyRightLabel->text(),
              QString::fromUtf8(KestruneNotice) + " " + QString::number(date.year()));

    // The help link shows only once the box knows how to open the help.
    EXPECT_FALSE(dlg.LinkLabel1->isVisible());
    // An empty function is enough, since the link's visibility depends on whether a function is
    // set and not on what it does. Setting nullptr below hides the link again.
    dlg.SetOpenHelp([] {});
    EXPECT_TRUE(dlg.LinkLabel1->isVisible());
    EXPECT_EQ(dlg.LinkLabel1->text(), "Kestrune Help");
    EXPECT_EQ(dlg.LinkLabel1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(dlg.LinkLabel1->font().underline());
    dialogkit::KeepWidgetShot(&dlg, "about-with-help");
    dlg.SetOpenHelp(nullptr);
    EXPECT_FALSE(dlg.LinkLabel1->isVisible());

    // Every line reads on the black panel: at least the contrast small text needs
    // (7:1), also the red ones.
    const QColor back = dlg.Panel1->palette().color(QPalette::Window);
    EXPECT_EQ(back, QColor(Qt::black));
    for (QLabel *l : {dlg.ProductName, dlg.Display1, dlg.VersionLabel, dlg.CopyRightLabel, dlg.Display4,
                      static_cast<QLabel *>(dlg.LinkLabel1)}) {
        const QColor text = l->palette().color(QPalette::WindowText);
        // On black, 7:1 needs a luminance of at least 0.30, as (0.30 + 0.05) / 0.05 = 7. Pure red
        // has only 0.2126 and reaches about 5.3, so a red line has to be lightened to pass.
        EXPECT_GE(Contrast(text, back), 7.0) << l->text().toStdString() << " " << text.name().toStdString();
    }
    EXPECT_GT(dlg.Display1->palette().color(QPalette::WindowText).red(), 200); // still red

    // Fixed inputs check the labels without depending on the date of any file.
    dlg.FillAboutLabels(QDate(2010, 6, 21), "10");
    EXPECT_EQ(dlg.VersionLabel->text(), "Version 1.10.6.21.10");
    EXPECT_TRUE(dlg.CopyRightLabel->text().endsWith(" 2010"));
}

TEST_F(AboutBox, IsModalAndOkClosesIt)
{
    bool sawModal = false;
    // ShowAboutDialog does not return until the box closes, so the click has to be queued
    // beforehand. The timer fires once the dialog's own event loop runs.
    QTimer::singleShot(0, [&] {
        sawModal = QApplication::activeModalWidget() == AboutDlg();
        if (AboutDlg())
            QTest::mouseClick(AboutDlg()->FancyButton1, Qt::LeftButton);
    });
    EXPECT_EQ(ShowAboutDialog(nullptr), QDialog::Accepted);
    EXPECT_TRUE(sawModal);
    EXPECT_FALSE(AboutDlg()->isVisible());
    // The box still exists after closing, only hidden, so the test deletes it.
    delete AboutDlg();
}

TEST_F(AboutBox, TheHelpLinkClosesTheBoxAndOpensTheHelp)
{
    int opened = 0;
    // Starts as true, so the check below passes only if the callback ran and found the box already
    // hidden.
    bool openWhileShown = true;
    QTimer::singleShot(0, [&] {
        if (AboutDlg())
            QTest::mouseClick(AboutDlg()->LinkLabel1, Qt::LeftButton);
    });
    EXPECT_EQ(ShowAboutDialog(nullptr,
                              [&] {
                                  ++opened;
                                  openWhileShown = AboutDlg()->isVisible();
                              }),
              QDialog::Accepted);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(openWhileShown);
    EXPECT_TRUE(Failures.Messages.empty());
    // Shown again without a way to open the help, the box has no link.
    QTimer::singleShot(0, [&] {
        if (AboutDlg()) {
            EXPECT_FALSE(AboutDlg()->LinkLabel1->isVisible());
            AboutDlg()->reject();
        }
    });
    // This call passes no function, and the one from the first call must not linger: the link is
    // hidden and the count stays at 1. Rejected comes from the reject() in the timer, where the
    // link and OK give Accepted.
    EXPECT_EQ(ShowAboutDialog(nullptr), QDialog::Rejected);
    EXPECT_EQ(opened, 1);
    delete AboutDlg();
}

TEST_F(AboutBox, LinkOpensItsHintNotItsCaption)
{
    // Catches the address before a browser could start, and records it for the checks below.
    UrlCatcher web(QStringLiteral("https"));
    TAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Without a help function the box keeps its link hidden, so the test shows it to be able to
    // click it.
    dlg.LinkLabel1->show();
    // The caption and the hint hold different addresses, so opening the wrong one would show.
    dlg.LinkLabel1->setText(QStringLiteral("https://caption.example/"));
    dlg.LinkLabel1->SetHint(QStringLiteral("https://kestrune.example/page"));
    QTest::mouseClick(dlg.LinkLabel1, Qt::LeftButton);
    ASSERT_EQ(web.Opened.size(), 1);
    EXPECT_EQ(web.Opened[0], QUrl("https://kestrune.example/page"));
    EXPECT_TRUE(Failures.Messages.empty());

    // A link that cannot be opened says why; the box stays open.
    dlg.LinkLabel1->SetHint(QStringLiteral("/no/such/folder/page.html"));
    QTest::mouseClick(dlg.LinkLabel1, Qt::LeftButton);
    // The error is reported as a message and does not escape from the click. ASSERT is needed
    // because the next line reads the first entry.
    ASSERT_EQ(Failures.Messages.size(), 1u);
    EXPECT_EQ(Failures.Messages[0], "The specified path was not found.");
    EXPECT_TRUE(dlg.isVisible());
    // A right click opens nothing.
    QTest::mouseClick(dlg.LinkLabel1, Qt::RightButton);
    EXPECT_EQ(Failures.Messages.size(), 1u);
    EXPECT_EQ(web.Opened.size(), 1);
}

TEST(DesktopOpen, MessagesOfTheTable)
{
    // The trailing spaces in the texts for 5 and 32 belong to the expected messages. Codes without
    // an entry, below, between or above the listed ones, give an empty text and not an error.
    const struct {
        int Code;
        const char *Text;
    } cases[] = {
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {5, "The operating system denied access to the specified file. "},
        {11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
        {30,
         "The DDE transaction could not be completed because other DDE transactions were being processed."},
        {31, "There is no application associated with the given filename extension."},
        {32, "The specified dynamic-link library was not found. "},
        {1, ""},
        {33, ""},
        {-1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShellErrorText(c.Code).toStdString(), c.Text) << c.Code;
}

TEST_F(AboutBox, OpenDocumentHandsOnWebAddressesAndExistingFiles)
{
    // One catcher per scheme, so each check can tell which route a target took. The one for ftp is
    // there to show that it receives nothing.
    UrlCatcher web(QStringLiteral("https")), files(QStringLiteral("file")), ftp(QStringLiteral("ftp"));
    OpenDocument(QStringLiteral("https://kestrune.example/a?b=c"));
    ASSERT_EQ(web.Opened.size(), 1);
    EXPECT_EQ(web.Opened[0].toString(), "https://kestrune.example/a?b=c");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("notes.txt"));
    // The file has to exist on disk, because OpenDocument reports a missing one instead of passing
    // it on.
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kestrune");
    f.close();
    OpenDocument(name);
    // A plain path and a file URL for the same file must reach the desktop as the same address.
    OpenDocument(QUrl::fromLocalFile(name).toString());
    ASSERT_EQ(files.Opened.size(), 2);
    EXPECT_EQ(files.Opened[0].toLocalFile(), QFileInfo(name).absoluteFilePath());
    EXPECT_EQ(files.Opened[1], files.Opened[0]);

    // The message depends on what is missing. If the folder exists but the file does not, the file
    // was not found; if the folder is missing too, the path was not found. The ftp address is read
    // as a file name, and as its folder does not exist it gets the path message.
    const struct {
        const char *Name;
        QString Target;
        const char *Message;
    } failures[] = {
        {"missing file", dir.filePath(QStringLiteral("none.txt")), "The specified file was not found."},
        {"missing folder", dir.filePath(QStringLiteral("none/notes.txt")),
         "The specified path was not found."},
        {"empty", QString(), "The specified file was not found."},
        {"other scheme is a file name", QStringLiteral("ftp://kestrune.example/x"),
         "The specified path was not found."},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ShellMessage(c.Target), c.Message);
    }
    EXPECT_TRUE(ftp.Opened.isEmpty());
    // Still the two files opened earlier: none of the failing targets was handed to the desktop
    // before its error was raised.
    EXPECT_EQ(files.Opened.size(), 2);
}

#include "AboutDlgTest.moc"
