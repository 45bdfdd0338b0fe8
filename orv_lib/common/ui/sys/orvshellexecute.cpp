/*
 * Opens a file or URL through QDesktopServices and reports the outcome as a shell-style number.
 * The open helper sorts URLs from paths, checks that a path exists and picks the code;
 * OpenFileViaShellExecute then returns that code or throws.
 */
#include "orv_lib/common/ui/sys/orvshellexecute.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace orvshellexecute_cpp {
// Any value above 32 would count as success in the test below.
constexpr int Opened = 42;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int NoAssociation = 31;

// A text with a scheme of two letters or more ("https:", "mailto:") is a
// URL; "C:" is a drive.
bool isUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && !url.isLocalFile();
}

int open(const QString &fileName)
{
    if (isUrl(fileName))
        return QDesktopServices::openUrl(QUrl(fileName)) ? Opened : NoAssociation;
    if (fileName.isEmpty())
        return FileNotFound;
    const QFileInfo info(fileName);
    // When a.txt is missing from an existing folder the result is 2; when the folder is missing
    // too it is 3.
    if (!info.exists())
        return info.absoluteDir().exists() ? FileNotFound : PathNotFound;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? Opened : NoAssociation;
}
} // namespace orvshellexecute_cpp

int OpenFileViaShellExecute(const QString &fileName, bool raiseOnError)
{
    const int result = orvshellexecute_cpp::open(fileName);
    if (result <= 32 && raiseOnError)
        throw EWinShellExecuteException(ShellExecuteErrorMessage(result, fileName), result);
    return result;
}
