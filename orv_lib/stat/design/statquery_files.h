#pragma once
// The line forms shared by the definition writer and reader of the holder:
// comma lines with their quoted items, titles kept against their default
// title, and the values whose blanks or quotes the INI engine would change.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TDBAccess;
class TIniFileFake;

namespace statquery_files {

// A comma line being built: bare items as they stand (quoted when they hold
// a comma, a double quote, blanks or control characters), quoted items
// between double quotes with every double quote inside doubled.
class TCommaLine
{
public:
    TCommaLine &bare(const QString &item);
    TCommaLine &bare(int item) { return bare(QString::number(item)); }
    TCommaLine &flag(bool item) { return bare(item ? QStringLiteral("1") : QStringLiteral("0")); }
    TCommaLine &quoted(const QString &item);
    QString text() const { return items_.join(QLatin1Char(',')); }

private:
    QStringList items_;
};

// The items of a stored comma line (the string lists' comma rules).
QStringList SplitCommaLine(const QString &line);
// Items past the end read as empty; a flag is true exactly for "1".
QString Item(const QStringList &items, int index);
bool FlagItem(const QStringList &items, int index);
int IntItem(const QStringList &items, int index, int def);

// A title as stored against its default: per language the title's part
// where it is not empty and differs from the default's, else nothing; a
// title equal to its default gives an empty text.
QString StoreTitle(const TDBAccess *access, const QString &title, const QString &defaultTitle);
// The title read back: per language the stored part where it is not empty
// and differs from the default's, else the default's part, joined with the
// current language's part first; an empty stored text gives the default,
// and four equal parts give that plain text.
QString ReadTitle(const TDBAccess *access, const QString &stored, const QString &defaultTitle);

// The text as reading gives it back once it is wrapped in the blank markers
// (every marker inside is lost, and a text ending in "^@" would lose more):
// the form that reads back unchanged at every later save.
QString MarkerStableText(const QString &text);
// The text wrapped in the blank markers, in that form.
QString WrapStable(const QString &text);
// A value the INI engine keeps as given goes as it stands; one it would
// change (blanks at either end, a leading single quote) goes between the
// blank markers, which reading removes.
QString SafeValue(const QString &value);
void WriteSafe(TIniFileFake &ini, const QString &section, const QString &key, const QString &value);
// A numbered list: CountKey = the number of lines, Prefix0, Prefix1, ...
// the lines, each through SafeValue.
void WriteSafeLines(TIniFileFake &ini, const QString &section, const QString &countKey, const QString &prefix,
                    const QStringList &lines);

// The name part of a stored resource reference ({R}[Q]NAME.ini gives
// NAME.ini); a text without a reference is kept.
QString ReduceRef(const QString &text);

} // namespace statquery_files
