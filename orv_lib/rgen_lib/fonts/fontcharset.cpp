/*
 * Picks the character set a font is stored with by looking its name up among the values of an ini
 * section chosen by the interface language. FontCharset asks a mutex-guarded table shared by the
 * whole process first and has isListed read the settings file on a miss.
 */
#include "orv_lib/rgen_lib/fonts/fontcharset.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>

namespace fontcharset_cpp {

struct Cache {
    QMutex Lock;
    QHash<QString, bool> Special;  // upper-cased font name -> listed
};

Cache &cache()
{
    static Cache c;
    return c;
}

bool isListed(const QString &fontName)
{
    TIniFileFake ini(GetSettingsFileName());
    TStringList lines;
    ini.ReadSectionValues(SpecialFontCharsetSection(), &lines);
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines[i];
        // The first '=' splits the line, so "1=Symbol" is compared as "Symbol"; a line without '='
        // is compared whole.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString value = eq < 0 ? line : line.mid(eq + 1);
        if (value.trimmed().compare(fontName.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace fontcharset_cpp

QString SpecialFontCharsetSection()
{
    static const char *const codes[] = {"ERR", "FRA", "RUS", "ENG", "???"};
    const int lang = int(GetCurrentLang());
    const QString code = QLatin1String(lang >= 0 && lang < 5 ? codes[lang] : codes[4]);
    return QStringLiteral("SPECIAL_FONT_CHARSET_") + code;
}

int FontCharset(const QString &fontName, int defaultCharset)
{
    fontcharset_cpp::Cache &c = fontcharset_cpp::cache();
    const QString key = fontName.trimmed().toUpper();
    bool listed = false;
    {
        QMutexLocker lock(&c.Lock);
        auto it = c.Special.constFind(key);
        if (it != c.Special.constEnd())
            return it.value() ? DEFAULT_CHARSET : defaultCharset;
    }
    // The file is read with the lock released, so two threads may both read it for one new name;
    // the second insert just replaces the first.
    listed = fontcharset_cpp::isListed(fontName);
    QMutexLocker lock(&c.Lock);
    c.Special.insert(key, listed);
    return listed ? DEFAULT_CHARSET : defaultCharset;
}
