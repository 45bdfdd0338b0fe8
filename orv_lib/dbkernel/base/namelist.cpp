/*
 * Turns a text of names into a list and tells whether two lists agree. The text comparison splits
 * both sides and hands them to the list comparison, so one set of rules decides both.
 */
#include "orv_lib/dbkernel/base/namelist.h"

#include "orv_lib/platform/rtl/sysutils.h"

QStringList SplitNameList(const QString &text, TNameSeparators separators, TNameEmpties empties)
{
    QStringList out;
    // Tested ahead of the split, because splitting a blank text yields one empty part, which Keep
    // would return as a name.
    if (text.trimmed().isEmpty())
        return out;
    QString list = text;
    if (separators == TNameSeparators::CommaOrSemicolon)
        list.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() || empties == TNameEmpties::Keep)
            out << name;
    }
    return out;
}

bool SameNameList(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!SameDbName(a.at(i), b.at(i)))
            return false;
    return true;
}

bool SameNameList(const QString &a, const QString &b, TNameSeparators separators, TNameEmpties empties)
{
    return SameNameList(SplitNameList(a, separators, empties), SplitNameList(b, separators, empties));
}
