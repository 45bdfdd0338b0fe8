/*
 * Reads extra update statements from an INI file into a list of TSQLUpgrade objects and puts table
 * and key names into their SQL. LoadFromIni walks the section that lists the entries, joins each
 * entry's numbered lines into a count query and an update, and stores both with a description.
 * Resolve is a separate step that turns such a text into SQL for one table, so the stored texts
 * keep their placeholders.
 */
#include "tools/keystamp/sqlupgrades.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QRegularExpression>

namespace sqlupgrades_cpp {

const QString kCrLf = QStringLiteral("\r\n");

// The numbered lines Prefix1, Prefix2 ... of the section, each preceded by
// CR LF; the reader's default for a missing key is "empty", which ends them.
QString numberedLines(TIniFileFake &ini, const QString &section, const QString &prefix)
{
    QString text;
    for (int i = 1;; ++i) {
        const QString line = ini.ReadString(section, prefix + QString::number(i), QStringLiteral("empty"));
        if (line == QLatin1String("empty"))
            break;
        text += kCrLf + line;
    }
    return text;
}

} // namespace sqlupgrades_cpp

QString TSQLUpgrade::Resolve(const QString &Text, const QString &TableName, const QString &KeyField)
{
    QString out = Text;
    // The names are put in one pass each, so a name holding a placeholder
    // is not replaced again.
    static const QRegularExpression placeholders(QStringLiteral("%(TableName|KeyField)%"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QString result;
    // End of the previous match in the source text. For "from %TableName% t" the match starts at
    // 5, so "from " is copied, the name follows, last becomes 16 and the tail " t" is added after
    // the loop.
    qsizetype last = 0;
    for (auto it = placeholders.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += out.mid(last, m.capturedStart() - last);
        result += m.captured(1).compare(QLatin1String("TableName"), Qt::CaseInsensitive) == 0 ? SqlName(TableName)
                                                                                               : SqlName(KeyField);
        last = m.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

QString TSQLUpgrades::DefaultCountSQL()
{
    return QStringLiteral("select count(*) REC_CNT, min(%KeyField%) MIN_ID, max(%KeyField%) MAX_ID from %TableName%");
}

void TSQLUpgrades::LoadFromIni(TIniFileFake &Ini)
{
    using namespace sqlupgrades_cpp;
    Clear();
    const QString list = QStringLiteral("UPGRADES");
    TStringList entries;
    Ini.ReadSection(list, &entries);
    for (int i = 0; i < entries.Count(); ++i) {
        const QString name = entries[i];
        if (name.isEmpty())
            continue;
        const QString update = numberedLines(Ini, name, QStringLiteral("SQL_UPD"));
        // An entry without update lines is dropped entirely, even when it has a count query.
        if (update.isEmpty())
            continue;
        QString count = numberedLines(Ini, name, QStringLiteral("SQL_CNT"));
        if (count.isEmpty())
            count = DefaultCountSQL();
        QString description = Ini.ReadString(list, name, QString());
        if (description.isEmpty())
            description = name;
        // The select must come directly after the update, because @@ROWCOUNT reports only the
        // statement just before it.
        Add(std::make_unique<TSQLUpgrade>(count, update + kCrLf + QStringLiteral("select @@ROWCOUNT AS ROW_COUNT"),
                                          description));
    }
}
