/*
 * Hands a web address or a local file to the desktop and turns a failure into an exception.
 * OpenDocument passes its target to ShellOpen, which sorts it into address or file, checks a file
 * before the desktop is asked, and returns a code that ShellErrorText turns into the message.
 */
#include "NetLib.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <array>

QString ShellErrorText(int Code)
{
    struct TEntry {
        int Code;
        const char *Text;
    };
    static constexpr std::array<TEntry, 13> Table{{
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied access to the specified file. "},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred."},
        {27, "The filename association is incomplete or invalid."},
        {28, "The DDE transaction could not be completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not be completed because other DDE transactions were being "
             "processed."},
        {31, "There is no application associated with the given filename extension."},
        {32, "The specified dynamic-link library was not found. "},
    }};
    for (const TEntry &e : Table)
        if (e.Code == Code)
            return QString::fromLatin1(e.Text);
    // Codes in the table's gaps, such as 1 or 4, end here.
    return {};
}

namespace {
// Web addresses the desktop may have; every other scheme stays unopened.
bool IsWebAddress(const QUrl &Url)
{
    const QString scheme = Url.scheme().toLower();
    return Url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

// The failure code for opening Target, or 0 when the desktop took it. (Code 0 of the
// table, out of resources, is not one the desktop reports here.)
int ShellOpen(const QString &Target)
{
    // Strict parsing leaves a malformed address invalid, so it is tried as a file name instead.
    const QUrl url(Target, QUrl::StrictMode);
    if (IsWebAddress(url))
        return QDesktopServices::openUrl(url) ? 0 : 31;
    const QString name = url.isLocalFile() ? url.toLocalFile() : Target;
    if (name.isEmpty())
        return 2;
    const QFileInfo file(name);
    // The folder decides the code: a missing file in an existing folder gives 2, a missing folder
    // 3.
    if (!file.exists())
        return file.absoluteDir().exists() ? 2 : 3;
    if (!file.isReadable())
        return 5;
    // The path is made absolute because a file URL does not carry the working folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? 0 : 31;
}
} // namespace

void OpenDocument(const QString &Target)
{
    if (const int code = ShellOpen(Target))
        throw EShellError(ShellErrorText(code).toStdString());
}
