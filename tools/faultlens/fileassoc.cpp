/*
 * Registers the program as the handler of .erf files for the current user. Registry values name
 * the program and put it at the head of the OpenWithList. A MIME package, a desktop entry and a
 * default in mimeapps.list then do the same for a freedesktop.org desktop. The list and text edits
 * are worked out by functions that touch no file or registry, and files are rewritten only when
 * their content differs, so the registration can be repeated.
 */
#include "fileassoc.h"

#include "orv_lib/platform/win/registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

namespace fileassoc_cpp {

const QLatin1String fileExtsKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.erf");

// Keeps out value names that are not list entries, such as MRUList, which sits under the same key.
bool isLetterName(const QString &Name)
{
    return Name.size() == 1 && Name.at(0) >= QLatin1Char('a') && Name.at(0) <= QLatin1Char('z');
}

// Raises with the file's name when it cannot be written.
[[noreturn]] void cannotWrite(const QString &FileName)
{
    throw Exception(QStringLiteral("Cannot write %1").arg(FileName));
}

QByteArray readAll(const QString &FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file when its content differs; true when it was written.
bool writeIfChanged(const QString &FileName, const QByteArray &Content)
{
    // The existence test matters because readAll gives an empty result for an absent file, which
    // would equal an empty Content.
    if (QFileInfo::exists(FileName) && readAll(FileName) == Content)
        return false;
    if (!QDir().mkpath(QFileInfo(FileName).absolutePath()))
        cannotWrite(FileName);
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(Content) != Content.size() || !f.commit())
        cannotWrite(FileName);
    return true;
}

QString xmlEscape(const QString &Text) { return Text.toHtmlEscaped(); }

QString mimePackage()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>%2</comment>\n"
                          "    <glob pattern=\"*.erf\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(ErfMimeType(), xmlEscape(QStringLiteral("Errors Report File")));
}

QString desktopEntry(const QString &ExePath)
{
    // Both values go in through one arg call. With two calls, a path containing %2 would have the
    // MIME type put into it.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Faultlens\n"
                          "Comment=Errors Report File\n"
                          "Exec=%1\n"
                          "MimeType=%2;\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n")
        .arg(DesktopExecLine(ExePath), ErfMimeType());
}

} // namespace fileassoc_cpp

QString ErfMimeType() { return QStringLiteral("application/x-erf-report"); }

QString ErfDesktopFileName() { return QStringLiteral("faultlens.desktop"); }

TOpenWithUpdate OpenWithListUpdate(const QList<TOpenWithValue> &Values, const QString &MRUList,
                                   const QString &ExeName)
{
    TOpenWithUpdate u;
    // Holds the highest letter met before the loop ends. With entries a and b and a new program,
    // the letter becomes c and an MRUList of "ba" becomes "cba". If b already names the program, b
    // is used again and "ba" stays as it is.
    QChar highest = QLatin1Char('a');
    for (const TOpenWithValue &v : Values) {
        if (!fileassoc_cpp::isLetterName(v.Name))
            continue;
        // Surrounding spaces in the stored data are ignored, but case is not.
        if (v.Data.trimmed() == ExeName) {
            u.Letter = v.Name;
            break;
        }
        if (v.Name.at(0) > highest)
            highest = v.Name.at(0);
    }
    if (u.Letter.isEmpty()) {
        u.WriteLetter = true;
        if (Values.isEmpty())
            u.Letter = highest;
        else if (highest < QLatin1Char('z'))
            u.Letter = QChar(highest.unicode() + 1);
        else {
            // Every letter is taken: the least recently used one goes.
            u.Letter = QStringLiteral("z");
            // The list runs from the most to the least recently used, so the search starts at its
            // end. Characters that are not letters are passed over, and z stays the choice if none
            // is found.
            for (qsizetype i = MRUList.size() - 1; i >= 0; --i)
                if (fileassoc_cpp::isLetterName(MRUList.mid(i, 1))) {
                    u.Letter = MRUList.mid(i, 1);
                    break;
                }
        }
    }
    QString rest = MRUList;
    // Removes each occurrence of the letter, so it appears once, in front: "cab" with b becomes
    // "bca".
    rest.remove(u.Letter);
    u.MRUList = u.Letter + rest;
    return u;
}

// Reg must already have the OpenWithList key open; names are read from and written to whichever
// key is current.
void RegisterOpenWithList(TRegistry &Reg, const QString &ExeName)
{
    QList<TOpenWithValue> values;
    for (const QString &name : Reg.GetValueNames())
        values.append({name, Reg.ReadString(name)});
    const TOpenWithUpdate u = OpenWithListUpdate(values, Reg.ReadString(QStringLiteral("MRUList")), ExeName);
    // The entry is written before the order that refers to it.
    if (u.WriteLetter)
        Reg.WriteString(u.Letter, ExeName);
    Reg.WriteString(QStringLiteral("MRUList"), u.MRUList);
}

QString DesktopExecLine(const QString &ExePath)
{
    // Inside double quotes ", `, $ and \ take a backslash; the entry's own
    // string escapes then double every backslash, and % is doubled.
    QString quoted;
    // For /opt/a$b this loop gives /opt/a\$b, and the doubling below makes it /opt/a\\$b. A
    // backslash in the path itself ends up as four.
    for (const QChar c : ExePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    // The %f is added last so that its percent sign is not doubled with those of the path.
    return QLatin1Char('"') + quoted + QStringLiteral("\" %f");
}

QString MimeAppsWithDefault(const QString &Text, const QString &MimeType, const QString &DesktopFile)
{
    const QString section = QStringLiteral("[Default Applications]");
    const QString line = MimeType + QLatin1Char('=') + DesktopFile + QLatin1Char(';');
    QStringList lines = Text.split(QLatin1Char('\n'));
    // Text that ends in a line feed splits into one empty item too many. It is dropped because the
    // joins below add the final line feed back; otherwise the file would grow by a blank line on
    // each run.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == section) {
            start = i;
            break;
        }
    // No such section yet: it is added at the end, set off by a blank line unless the text is
    // empty or already ends in one.
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(section);
        lines.append(line);
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    qsizetype end = start + 1;
    // The section runs to the next line that starts with a bracket, or to the end. Equal keys in
    // other sections are left alone.
    while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
        ++end;
    bool done = false;
    for (qsizetype i = start + 1; i < end; ++i) {
        const QString key = lines[i].section(QLatin1Char('='), 0, 0).trimmed();
        if (lines[i].contains(QLatin1Char('=')) && key == MimeType) {
            if (done) {
                // Removing a line shifts the later ones up, so both the index and the section's
                // end step back; without that the next line would be skipped.
                lines.removeAt(i--);
                --end;
                continue;
            }
            // The whole line is replaced, so other programs listed for the type are dropped from
            // it.
            lines[i] = line;
            done = true;
        }
    }
    if (!done) {
        // After the section's last non-blank line.
        qsizetype at = end;
        // Stepping back over blank lines keeps the gap between this section and the next below the
        // new line.
        while (at > start + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, line);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Returns false at the first step that fails; what was written before it stays in place.
bool RegisterErfFileType(const QString &ExePath)
{
    try {
        const QString exeName = QFileInfo(ExePath).fileName();
        TRegistry reg(TRegRoot::CurrentUser);
        if (!reg.OpenKey(fileassoc_cpp::fileExtsKey, true))
            return false;
        reg.WriteString(QStringLiteral("Application"), exeName);
        if (!reg.OpenKey(fileassoc_cpp::fileExtsKey + QStringLiteral("\\OpenWithList"), true))
            return false;
        RegisterOpenWithList(reg, exeName);
        reg.CloseKey();

        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (data.isEmpty() || config.isEmpty())
            return false;
        const QString mimeDir = data + QStringLiteral("/mime");
        // The result is kept because the MIME database has to be rebuilt when this package has
        // changed.
        const bool packageChanged = fileassoc_cpp::writeIfChanged(
            mimeDir + QStringLiteral("/packages/x-erf-report.xml"), fileassoc_cpp::mimePackage().toUtf8());
        fileassoc_cpp::writeIfChanged(data + QStringLiteral("/applications/") + ErfDesktopFileName(),
                                      fileassoc_cpp::desktopEntry(QFileInfo(ExePath).absoluteFilePath()).toUtf8());
        const QString mimeApps = config + QStringLiteral("/mimeapps.list");
        const QString oldApps = QString::fromUtf8(fileassoc_cpp::readAll(mimeApps));
        fileassoc_cpp::writeIfChanged(mimeApps, MimeAppsWithDefault(oldApps, ErfMimeType(), ErfDesktopFileName()).toUtf8());

        const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        // Without the tool the rebuild is skipped and the registration still counts as done. A
        // missing cache asks for a rebuild even when the package is unchanged.
        if (!update.isEmpty() && (packageChanged || !QFileInfo::exists(mimeDir + QStringLiteral("/mime.cache")))) {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(update, {mimeDir});
            // Blocks for up to 60 seconds. A program that could not be started also makes
            // waitForFinished return false.
            if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                return false;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
