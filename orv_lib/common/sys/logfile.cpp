#include "orv_lib/common/sys/logfile.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace logfile_cpp {

// The separators of the stamps are fixed, whatever the locale says.
const TFormatSettings &stampSettings()
{
    static const TFormatSettings fs = [] {
        TFormatSettings s;
        s.TimeSeparator = QLatin1Char(':');
        s.DateSeparator = QLatin1Char('-');
        return s;
    }();
    return fs;
}

// Position where the time stamp goes: before the extension, or at the end
// of a name without one.
qsizetype stampPosition(const QString &fileName)
{
    QString ext = ExtractFileExt(fileName);
    return fileName.size() - ext.size();
}

} // namespace logfile_cpp

QString RotatedLogFileName(const QString &FileName, TDateTime At)
{
    QString stamp = FormatDateTime(QStringLiteral(" (dd-mm-yyyy hh-nn)"), At, logfile_cpp::stampSettings());
    QString name = FileName;
    name.insert(logfile_cpp::stampPosition(FileName), stamp);
    return name;
}

bool RotateLogFile(const QString &FileName, qint64 MaxSize, TDateTime At)
{
    QFileInfo fi(FileName);
    if (!fi.exists() || !fi.isFile() || fi.size() <= MaxSize)
        return false;
    QString target = RotatedLogFileName(FileName, At);
    if (QFileInfo::exists(target)) {
        // Taken by a rotation earlier in the same minute: count on.
        QString base = target;
        qsizetype pos = logfile_cpp::stampPosition(base);
        for (int n = 2; n < 10000; ++n) {
            QString candidate = base;
            candidate.insert(pos, QStringLiteral(" (%1)").arg(n));
            if (!QFileInfo::exists(candidate)) {
                target = candidate;
                break;
            }
        }
    }
    return QFile::rename(FileName, target);
}

bool AppendLogLine(const QString &FileName, const QString &Line)
{
    QFile f(FileName);
    if (f.exists()) {
        QFile::Permissions p = f.permissions();
        if (!(p & QFileDevice::WriteOwner))
            f.setPermissions(p | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    } else {
        QString dir = QFileInfo(FileName).absolutePath();
        if (!QDir().mkpath(dir))
            return false;
    }
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes = Cp1251::encode(Line);
    bytes.append("\r\n");
    bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok;
}

bool WriteLogLine(const QString &FileName, const QString &Text, qint64 MaxSize, TDateTime At)
{
    if (Trim(Text).isEmpty())
        return false;
    try {
        if (MaxSize != 0)
            RotateLogFile(FileName, MaxSize, At);
        QString line = QLatin1Char('[') +
                       FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), At, logfile_cpp::stampSettings()) +
                       QStringLiteral("] ") + Text;
        return AppendLogLine(FileName, line);
    } catch (...) {
        return false;
    }
}

bool WriteLogLine(const QString &FileName, const QString &Text, qint64 MaxSize)
{
    return WriteLogLine(FileName, Text, MaxSize, Now());
}
