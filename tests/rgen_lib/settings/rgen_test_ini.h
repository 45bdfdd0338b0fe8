#pragma once
// Small helpers of the report settings tests: a scratch INI image, a file
// on disk whose image the cache forgets, the locale's decimal separator for
// one scope, and a section as "key=value" lines.

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

namespace rgentest {

// Runs op on one scratch image (rolled back and forgotten afterwards).
inline void WithScratchIni(const TIniOperation &op) { RunIniOperations({op}); }

inline QStringList SectionLines(TIniFileFake *ini, const QString &section)
{
    TStringList lines;
    ini->ReadSectionValues(section, &lines);
    QStringList out;
    for (int i = 0; i < lines.Count(); ++i)
        out << lines[i];
    return out;
}

// The process's locale values changed for one scope.
class TLocaleGuard
{
public:
    TLocaleGuard() : saved_(FormatSettings()) {}
    ~TLocaleGuard() { FormatSettings() = saved_; }
    TLocaleGuard(const TLocaleGuard &) = delete;
    TLocaleGuard &operator=(const TLocaleGuard &) = delete;

private:
    TFormatSettings saved_;
};

inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace rgentest
