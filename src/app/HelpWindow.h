#pragma once
// The program's own help: HTML pages shipped in a "help" folder beside the program (or
// in share/kestrune/help of the installation), shown in a small window of its own that
// follows the pages' links and shows their pictures.
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QTextBrowser;
class QToolButton;

// Where the help's first page is looked for, in order: help/index.html beside the
// program, then share/kestrune/help/index.html of the installation (next to the
// program's bin folder, then under the prefix it was built for). Tests may replace the
// list.
QStringList &HelpPageCandidates();
// The first of the candidates that exists, or an empty string.
QString FindHelpPage();

// Where the help window goes when it is first shown, as a frame rectangle: Preferred
// held to the available area Avail less FrameRoom in each direction (the frame and
// title bar the desktop adds), centred over Owner (the owner's frame; centred in
// Avail when null), then moved as little as needed to lie wholly within Avail.
QRect HelpWindowPlace(const QRect &Avail, const QRect &Owner, QSize Preferred, int FrameRoom);

// A non-modal window showing the help pages: Back, Forward and Contents above the page.
// Links to other pages of the help and to places within a page are followed inside the
// window; links elsewhere are handed to the desktop.
class THelpWindow : public QWidget {
  public:
    explicit THelpWindow(QWidget *Parent = nullptr);
    // Shows the page (a local file name) and brings the window to the front. The first
    // time, the window is sized and placed within the available area of its owner's
    // screen (see HelpWindowPlace).
    void ShowPage(const QString &FileName);
    // The size the window asks for when the screen has room for it.
    static constexpr QSize PreferredSize{760, 640};

    QTextBrowser *Browser;
    QToolButton *BackBtn, *ForwardBtn, *HomeBtn;

  private:
    void PlaceOnScreen();
    QString FHome;
    bool FPlaced = false;
};

// The help window Owner's window owns, or null before the first ShowHelp.
THelpWindow *HelpWindowOf(QWidget *Owner);
// Opens the help over Owner's window: the one help window it owns is made on the first
// call, shown at the first page, raised. Throws std::runtime_error naming every place
// looked in when no help is found.
THelpWindow *ShowHelp(QWidget *Owner);
