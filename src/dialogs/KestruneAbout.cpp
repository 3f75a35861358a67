/*
 * Builds a fixed-size about box and runs it modally, with a version line derived from the program
 * file's date. The constructor creates and places the labels, then fills the texts that depend on
 * the date and build number. Showing the box reuses one instance, so the owner and the help action
 * are set again each time before it starts its event loop.
 */
#include "KestruneAbout.h"

#include "FancyButton.h"
#include "LinkLabel.h"
#include "Vectors.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPointer>

// Contains a character outside ASCII, so it is read with fromUtf8; the plain contact text can go
// through fromLatin1.
const char *const KestruneNotice = "\u00A9 Kestrune developers";
const char *const KestruneContact = "kestrune@kestrune.org";

// The year loses its first two digits, and month and day are not padded: 7 March 2024 with build
// 15 gives "Version 1.24.3.7.15".
QString VersionText(const QDate &FileDate, const QString &BuildNumber)
{
    const QString yy = QString::number(FileDate.year()).mid(2);
    return QStringLiteral("Version 1.%1.%2.%3.%4")
        .arg(yy)
        .arg(FileDate.month())
        .arg(FileDate.day())
        .arg(BuildNumber);
}

QDate ProgramFileDate()
{
    const double seconds = FileDateTime(QCoreApplication::applicationFilePath().toStdString());
    // A time of zero or less counts as no usable file time, and today's date stands in for it.
    if (seconds <= 0)
        return QDate::currentDate();
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).date();
}

namespace {
// The box's red text: a light red, so the small bold lines read on black (pure red
// has too little light against it).
const QColor TextRed(255, 112, 100);

// Places nothing: the label has no useful geometry until the constructor stacks it. The text
// colour goes in through WindowText, the palette role a label draws with.
QLabel *PanelLabel(QWidget *Panel, const QString &Text, const QColor &Colour)
{
    auto *l = new QLabel(Text, Panel);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Colour);
    l->setPalette(p);
    return l;
}
} // namespace

// The window hints leave a title bar without a close button, so OK is the visible way out. The
// size is set early because Panel1 is placed from width() and height().
TAboutDlg::TAboutDlg(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("About Kestrune"));
    setModal(true);
    setFixedSize(307, 180);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(true);
    setFont(font);

    About2 = new QLabel(this);
    About2->setGeometry(0, 0, 119, 120);
    About2->setScaledContents(true);
    About2->setPixmap(QPixmap(QStringLiteral(":/logo/KestruneLogo.png")));

    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::NoFrame);
    // Starts at 307 - 186 = 121, just right of the 119 pixel wide logo, and spans the full height.
    Panel1->setGeometry(width() - 186, 0, 186, height());
    Panel1->setPalette(black);
    Panel1->setAutoFillBackground(true);

    ProductName = PanelLabel(Panel1, QStringLiteral("Kestrune"), Qt::yellow);
    QFont big(QStringLiteral("Arial"));
    big.setStyleHint(QFont::SansSerif);
    big.setPixelSize(35);
    big.setBold(true);
    ProductName->setFont(big);
    Display1 = PanelLabel(Panel1, QStringLiteral("3D Mandelbrot Generator"), TextRed);
    VersionLabel = PanelLabel(Panel1, QStringLiteral("Version 1.0"), TextRed);
    CopyRightLabel = PanelLabel(Panel1, QString(), TextRed);
    Display4 = PanelLabel(Panel1, QString::fromLatin1(KestruneContact), TextRed);

    LinkLabel1 = new TWebLinkLabel(Panel1);
    LinkLabel1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette lime = LinkLabel1->palette();
    lime.setColor(QPalette::WindowText, QColor(0, 255, 0));
    LinkLabel1->setPalette(lime);
    QFont linkFont = font;
    linkFont.setPixelSize(13);
    linkFont.setUnderline(true);
    LinkLabel1->setFont(linkFont);
    LinkLabel1->setText(QStringLiteral("Kestrune Help"));
    LinkLabel1->SetHint(QStringLiteral("Opens the program's help"));
    // Stays hidden until SetOpenHelp supplies something to open.
    LinkLabel1->hide();

    // Stacked from the top, each as wide as the panel.
    int top = 4;
    ProductName->setGeometry(0, top, 186, 41);
    // The next label starts at 4 + 41 + 6 = 51.
    top += 41 + 6;
    for (QLabel *l : {static_cast<QLabel *>(Display1), VersionLabel, CopyRightLabel, Display4,
                      static_cast<QLabel *>(LinkLabel1)}) {
        // Measured from each label's own font, so the larger link text gets a taller row. Fonts
        // must therefore be set before this loop.
        const int h = l->fontMetrics().height() + 4;
        l->setGeometry(0, top, 186, h);
        top += h;
    }

    FancyButton1 = new TFancyButton(QStringLiteral("OK"), this);
    FancyButton1->SetGradient(true);
    FancyButton1->SetGradColor1(clSilver);
    FancyButton1->SetGradColor2(clBlack);
    FancyButton1->SetColor(clBtnFace);
    QPalette yellow = FancyButton1->palette();
    yellow.setColor(QPalette::ButtonText, Qt::yellow);
    FancyButton1->setPalette(yellow);
    FancyButton1->setGeometry(20, 140, 79, 25);
    FancyButton1->setDefault(true);
    connect(FancyButton1, &QPushButton::clicked, this, &QDialog::accept);

    // Comes last because it writes into labels made above, replacing the initial version text.
    FillAboutLabels();
}

// The year is padded to four digits, so 987 would read 0987.
void TAboutDlg::FillAboutLabels(const QDate &FileDate, const QString &BuildNumber)
{
    CopyRightLabel->setText(QString::fromUtf8(KestruneNotice) + QLatin1Char(' ') +
                            QString::number(FileDate.year()).rightJustified(4, QLatin1Char('0')));
    VersionLabel->setText(VersionText(FileDate, BuildNumber));
}

void TAboutDlg::FillAboutLabels()
{
    FillAboutLabels(ProgramFileDate(), BuildNumberOf(TVersionInfo().FileVersion()));
}

void TAboutDlg::SetOpenHelp(std::function<void()> OpenHelp)
{
    // An empty function also drops the callback of an earlier show, since the same box is used
    // again.
    if (!OpenHelp) {
        LinkLabel1->OnClick = nullptr;
        LinkLabel1->hide();
        return;
    }
    // The box is modal: it closes first, so the help window it opens takes the input.
    LinkLabel1->OnClick = [this, Open = std::move(OpenHelp)] {
        accept();
        Open();
    };
    LinkLabel1->show();
}

namespace {
// Becomes null by itself when the parent window deletes the box, which tells ShowAboutDialog to
// make a new one.
QPointer<TAboutDlg> &Instance()
{
    static QPointer<TAboutDlg> dlg;
    return dlg;
}
} // namespace

TAboutDlg *AboutDlg()
{
    return Instance().data();
}

int ShowAboutDialog(QWidget *Owner, std::function<void()> OpenHelp)
{
    // The parent is the owner's top-level window, or none when Owner is null.
    QWidget *window = Owner ? Owner->window() : nullptr;
    QPointer<TAboutDlg> &dlg = Instance();
    if (!dlg)
        dlg = new TAboutDlg(window);
    else if (dlg->parentWidget() != window)
        dlg->setParent(window, dlg->windowFlags());
    // Set on every call, before exec, so the link acts for the present caller. exec then blocks
    // until the box closes and returns its result code.
    dlg->SetOpenHelp(std::move(OpenHelp));
    return dlg->exec();
}
