#pragma once
// Handing a web address or a file to the desktop, and the texts of the ways that can
// fail.
#include <QString>
#include <stdexcept>

// Raised by OpenDocument; the message is one of ShellErrorText's.
class EShellError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The message for a failure code of the desktop's open request (the table runs 0..32
// with gaps); any other code gives the empty text. The texts for 5 and 32 end with a
// space.
QString ShellErrorText(int Code);

// Opens Target with the desktop's default handler, through QDesktopServices::openUrl:
// an http, https or mailto address as it stands, a file: address or anything else as a
// local file name (relative names from the working folder). Other URL schemes are never handed on;
// they are taken as file names and so are not found.
// Raises EShellError with ShellErrorText of: 2 when the file does not exist (or Target
// is empty), 3 when its folder does not exist, 5 when it cannot be read, 31 when
// nothing on the desktop opens it.
void OpenDocument(const QString &Target);
