#pragma once
// The modal about box: the program's name and what it does, the version built from
// the program file's date and the build number, the notice, the contact and a link
// to the program's help.
#include <QDate>
#include <QDialog>
#include <functional>

class QLabel;
class QFrame;
class TWebLinkLabel;
class TFancyButton;

// "Version 1.<year without its first two digits>.<month>.<day>.<build>", numbers
// without leading zeros except the year's (5 January 2001, build 7: Version
// 1.01.1.5.7); an empty build leaves the text ending in a dot.
QString VersionText(const QDate &FileDate, const QString &BuildNumber);
// The date the program file was last written (local time); today's date when the file
// cannot be read.
QDate ProgramFileDate();

// The about box. Its labels are filled once, when it is made: the version from the
// program file's date and this build's version strings, the notice with that date's
// year. The link ("Kestrune Help") shows only once the box is told how to open the
// help (SetOpenHelp); a click closes the box with Accepted and opens the help. "OK"
// closes it with Accepted.
class TAboutDlg : public QDialog {
  public:
    // Builds the box (307 x 180, black, captioned "About Kestrune") and fills its
    // labels from the program file and this build's version.
    explicit TAboutDlg(QWidget *Parent = nullptr);

    // The version and notice labels for a program file dated FileDate and a build
    // number: the notice ends in the date's four-digit year.
    void FillAboutLabels(const QDate &FileDate, const QString &BuildNumber);
    // The same for this program file and this build.
    void FillAboutLabels();

    // What the help link opens; an empty function hides the link.
    void SetOpenHelp(std::function<void()> OpenHelp);

    QLabel *About2;
    QFrame *Panel1;
    QLabel *ProductName;
    QLabel *Display1;
    QLabel *VersionLabel;
    QLabel *CopyRightLabel;
    QLabel *Display4;
    TWebLinkLabel *LinkLabel1;
    TFancyButton *FancyButton1;
};

// The notice before the year, and the contact the box shows.
extern const char *const KestruneNotice;
extern const char *const KestruneContact;

// Shows the one about box modally over Owner's window (made on the first call, kept
// while that window lives), its link opening the help through OpenHelp (no link without
// it), and returns when the user closes it: the dialog's result, QDialog::Accepted for
// "OK" and for the link.
int ShowAboutDialog(QWidget *Owner, std::function<void()> OpenHelp = {});
// The about box made by ShowAboutDialog, or null before the first call.
TAboutDlg *AboutDlg();
