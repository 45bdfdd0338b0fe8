// Multi-language texts of the access: a value holds one part per language,
// each part preceded by its marker #fra#, #rus#, #esp# or #eng#; a value
// without "#" is a plain text standing for every language.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/data/db.h"

namespace dbaccess_langtext_cpp {

const char *const kLangCodes[] = {"", "fra", "rus", "esp", "eng"};
constexpr int kDefaultLanguage = 2;

bool hasAnyMarker(const QString &text)
{
    for (int lang = 1; lang <= 4; ++lang)
        if (text.contains(TDBAccess::LangMarker(lang)))
            return true;
    return false;
}

} // namespace dbaccess_langtext_cpp

QString TDBAccess::LangCode(int lang)
{
    if (lang < 0 || lang > 4)
        return QString();
    return QString::fromLatin1(dbaccess_langtext_cpp::kLangCodes[lang]);
}

QString TDBAccess::LangMarker(int lang) { return QLatin1Char('#') + LangCode(lang) + QLatin1Char('#'); }

bool &TDBAccess::MultiLangDisabled()
{
    static bool disabled = false;
    return disabled;
}

bool TDBAccess::HasLangPart(const QString &value, int lang, int &pos) const
{
    // Positions count from 1; 0 means absent.
    pos = int(value.indexOf(LangMarker(lang))) + 1;
    return pos > 0;
}

namespace dbaccess_langtext_cpp {

QString extract(const TDBAccess *a, const QString &value, int lang, bool strict)
{
    if (value.isEmpty())
        return QString();
    const QString marker = TDBAccess::LangMarker(lang);
    const qsizetype at = value.indexOf(marker);
    if (at >= 0) {
        const qsizetype start = at + marker.size();
        const qsizetype end = value.indexOf(QLatin1Char('#'), start);
        return end < 0 ? value.mid(start) : value.mid(start, end - start);
    }
    if (value.contains(QLatin1Char('#'))) {
        if (strict)
            return QString();
        if (lang == a->GetDataLanguage())
            return extract(a, value, kDefaultLanguage, true);
        return extract(a, value, a->GetDataLanguage(), false);
    }
    return value;
}

} // namespace dbaccess_langtext_cpp

QString TDBAccess::ExtractLangText(const QString &value, int lang) const
{
    return dbaccess_langtext_cpp::extract(this, value, lang, false);
}

QString TDBAccess::GetLangTextStrict(const QString &value, int lang) const
{
    const QString result = dbaccess_langtext_cpp::extract(this, value, lang, true);
    if (result == value && lang != GetDataLanguage())
        return QString();
    return result;
}

QString TDBAccess::BuildLangString(const QStringList &texts) const
{
    const auto textOf = [&](int lang) { return lang < texts.size() ? texts.at(lang) : QString(); };
    const int dataLang = GetDataLanguage();
    QString result;
    const auto part = [&](int lang) {
        const QString t = textOf(lang);
        if (!t.isEmpty())
            result += LangMarker(lang) + t;
    };
    part(dataLang);
    for (int lang = 1; lang <= 4; ++lang)
        if (lang != dataLang)
            part(lang);
    return result;
}

void TDBAccess::MergeLangText(QString &value, const QString &newText) const
{
    if (value == newText)
        return;
    const bool complete = dbaccess_langtext_cpp::hasAnyMarker(newText);
    // A "#" inside a language's text would cut it in the stored format and
    // in the server's extraction; refuse it rather than store a value that
    // reads back differently.
    if (!complete && newText.contains(QLatin1Char('#')))
        RaiseDBKernelError(QStringLiteral("The text \"%1\" cannot be stored: the character '#' separates the "
                                          "language parts of a value.")
                               .arg(newText));
    if (MultiLangDisabled() || complete) {
        value = newText;
        return;
    }
    QStringList texts{QString(), QString(), QString(), QString(), QString()};
    for (int lang = 1; lang <= 4; ++lang) {
        if (lang == Language) {
            texts[lang] = newText;
            continue;
        }
        const QString part = GetLangTextStrict(value, lang);
        if (part != value)
            texts[lang] = part;
    }
    value = BuildLangString(texts);
}

void TDBAccess::MergeLangTextTo(const QString &oldValue, const QString &newText, QString &result) const
{
    result = oldValue;
    MergeLangText(result, newText);
}

QString LangPartExtractionSQL(const QString &col, const QString &m)
{
    const QString pos = QStringLiteral("CHARINDEX(%1,%2)").arg(m, col);
    const QString next = QStringLiteral("CHARINDEX('#', %1, %2 + DATALENGTH(%3))").arg(col, pos, m);
    const QString length = QStringLiteral("case when %1 = 0 then DATALENGTH(%2)").arg(next, col) +
                           QStringLiteral("\r\n") +
                           QStringLiteral("  else %1 - DATALENGTH(%2) - %3 end").arg(next, m, pos);
    return QStringLiteral("\r\n") + QStringLiteral("  case when %1 <> 0 then").arg(pos) + QStringLiteral("\r\n") +
           QStringLiteral("    SUBSTRING(%1, %2 + DATALENGTH(%3), %4)").arg(col, pos, m, length) +
           QStringLiteral("\r\n") + QStringLiteral("  else %1 end").arg(col) + QStringLiteral("\r\n");
}

QString TDBAccess::GetLangTextSQLFor(const QString &columnExpr, int lang) const
{
    if (GetServerType() != 1)
        return columnExpr;
    return LangPartExtractionSQL(columnExpr, SqlStr(LangMarker(lang)));
}

void TDBAccess::LangGetText(TField *field, QString &text) const { text = GetLangText(field->AsString()); }

void TDBAccess::LangSetText(TField *field, const QString &text) const
{
    QString value = field->AsString();
    MergeLangText(value, text);
    field->SetAsString(value);
}
