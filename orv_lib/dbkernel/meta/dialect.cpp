// The SQL dialect of an access: the macro table (built-in lines of the
// server type and the rows of META_MACRO), the server flags of
// _KRN_SYS_FLAGS, SQL type names and casts, small helpers.
#include "orv_lib/dbkernel/meta/dialect.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <memory>

namespace dialect_cpp {

// The slot lives inside the function, so it is built on first use and a layer may register even
// during static initialization. An empty function means that nothing is registered.
TDurationToSqlFunc &durationFunc()
{
    static TDurationToSqlFunc fn;
    return fn;
}

// A null pointer stands for "no class registered"; otherwise this owns the copy made by
// RegisterClass.
std::unique_ptr<TStatAppPrmClassRegistry::TClassInfo> &statClass()
{
    static std::unique_ptr<TStatAppPrmClassRegistry::TClassInfo> c;
    return c;
}

QString oneLine(QString text)
{
    // The CR LF pair goes first so that it yields one blank; taken after the single characters it
    // would yield two. The macro table is passed on as lines of text, where a break inside a body
    // would begin a new entry.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace dialect_cpp

void SetDurationToSqlFunc(const TDurationToSqlFunc &fn) { dialect_cpp::durationFunc() = fn; }
const TDurationToSqlFunc &DurationToSqlFunc() { return dialect_cpp::durationFunc(); }

// The pointer leads into the registry's own copy and is valid until the next RegisterClass or
// UnregisterClass, so callers should ask again instead of keeping it.
const TStatAppPrmClassRegistry::TClassInfo *TStatAppPrmClassRegistry::RegisteredClass() { return dialect_cpp::statClass().get(); }
void TStatAppPrmClassRegistry::RegisterClass(const TClassInfo &info)
{
    dialect_cpp::statClass() = std::make_unique<TClassInfo>(info);
}
void TStatAppPrmClassRegistry::UnregisterClass() { dialect_cpp::statClass().reset(); }

// Returns a reference to one shared static, so a changed name shows in the built-in lines of every
// access built afterwards.
QString &TDBAccess::TempStatResultMacroName()
{
    static QString name = QStringLiteral("TempStatResult");
    return name;
}

// The session number keeps sessions apart: session 57 gets ##ST_RESULT_57, where ## marks a global
// temporary table on SQL Server.
QString TDBAccess::GetTempStatResultName() const
{
    return QStringLiteral("##ST_RESULT_%1").arg(session_.SessionID);
}

// Each entry is name=body, with %1 to %4 left in the body as the macro's operands. Language,
// UseBooleanChar and the session number are written into the text here, so a later change of them
// needs another LoadMacros.
QStringList TDBAccess::BuiltInMacroLines() const
{
    QStringList l;
    if (GetServerType() == 2) {
        l << QStringLiteral("%add=||") << QStringLiteral("%coalesce=NVL(%1,%2)") << QStringLiteral("%join=(+)")
          << QStringLiteral("%user=uid") << QStringLiteral("%true='T'") << QStringLiteral("%false='F'")
          << QStringLiteral("%case=DECODE(%1,%2,%3,%4)");
        // Oracle leaves here, without the result table, language and duration macros added below.
        return l;
    }
    l << QStringLiteral("%add=+") << QStringLiteral("%coalesce=coalesce(%1,%2)") << QStringLiteral("%join=")
      << QStringLiteral("%user=user_id()");
    if (UseBooleanChar)
        l << QStringLiteral("%true='T'") << QStringLiteral("%false='F'");
    else
        l << QStringLiteral("%true=1") << QStringLiteral("%false=0");
    l << QStringLiteral("%case=case %1 when %2 then %3 else %4 end");
    l << QLatin1Char('%') + TempStatResultMacroName() + QLatin1Char('=') + GetTempStatResultName();
    l << QStringLiteral("%ParseLangString=") +
             dialect_cpp::oneLine(LangPartExtractionSQL(QStringLiteral("%1"), QStringLiteral("%2")));
    l << QStringLiteral("%ParseLangStringDef=") +
             dialect_cpp::oneLine(LangPartExtractionSQL(QStringLiteral("%1"), SqlStr(LangMarker(Language))));
    if (const TDurationToSqlFunc &fn = DurationToSqlFunc())
        l << QStringLiteral("%DurationToString=") + dialect_cpp::oneLine(fn(QStringLiteral(" %1 "), QStringLiteral(" ")));
    return l;
}

// Returns false and changes nothing when META_MACRO does not exist. Otherwise the built-in lines
// go in first and the table's rows after them; MacroLines keeps the built-in lines alone, while
// Macros gets both.
bool TDBAccess::LoadMacros()
{
    if (!TableExistsInDatabase(QStringLiteral("META_MACRO"), this))
        return false;
    TStringList lines;
    MacroLines.Clear();
    for (const QString &line : BuiltInMacroLines())
        lines.Add(line);
    MacroLines.Assign(lines);
    TLightQuery *q = InternalQuery();
    try {
        q->Close();
        q->SetSQL(QStringLiteral("select * from META_MACRO"));
        q->Open();
        TField *code = q->FieldByName(QStringLiteral("CODE"));
        TField *body = q->FieldByName(QStringLiteral("MACRO"));
        for (q->First(); !q->Eof(); q->Next()) {
            const QString name = code->AsString().trimmed();
            // The list already holds the rows accepted so far, so of two rows with the same code
            // the first wins, just as a built-in line wins over a row.
            if (lines.IndexOfName(name) >= 0) {
                ShowWarningMessage(QStringLiteral("Duplicate macros ") + name +
                                   QStringLiteral(" - the system macros kept, the stat module macros will be "
                                                  "inaccessible."));
                continue;
            }
            lines.Add(name + QLatin1Char('=') + dialect_cpp::oneLine(body->AsString()));
        }
    } catch (const std::exception &) {
        // What was read so far (at least the built-in lines) is the table.
    }
    q->Close();
    Macros.Clear();
    Macros.AddMacros(lines.Text());
    q->SetSQL(QString());
    return true;
}

// A flag without a row reads as 0, and that 0 is cached like a stored value, so the table is not
// asked for it again while the cache keeps it.
int TDBAccess::ReadKrnSysFlag(const QString &name)
{
    TRunCache *cache = RunCache();
    if (cache)
        if (const std::optional<int> kept = cache->Flag(name))
            return *kept;
    TLightQuery *q = InternalQuery();
    q->Close();
    // Oracle accepts a name with a leading underscore only between double quotes. Both queries
    // upper-case the two sides, so the case of the flag's name does not matter to the server.
    if (GetServerType() == 2)
        q->SetSQL(QStringLiteral("select \"_KRN_SYS_FLAGS\".\"VALUE\" from \"_KRN_SYS_FLAGS\" where Upper(FLAG) = "
                                 "Upper(%1)")
                      .arg(SqlStr(name)));
    else
        q->SetSQL(QStringLiteral("select VALUE from _KRN_SYS_FLAGS where Upper(FLAG) = Upper(%1)").arg(SqlStr(name)));
    int value = 0;
    {
        // Closes the shared query even when Open or the field access throws. The exception also
        // skips SetFlag below, so a failed read is not remembered as 0.
        const auto cleanUp = OnScopeExit([&] { q->Close(); });
        q->Open();
        if (!q->IsEmpty())
            value = q->FieldByName(QStringLiteral("VALUE"))->AsInteger();
    }
    if (cache)
        cache->SetFlag(name, value);
    return value;
}

// Index 0 asks how Booleans are stored, which on Oracle is 1 without a query; any other index
// reads the default language.
int TDBAccess::GetKrnSysFlag(int index)
{
    if (index == 0) {
        if (GetServerType() == 2)
            return 1;
        return ReadKrnSysFlag(QStringLiteral("USE_BOOLEAN_CHAR"));
    }
    return ReadKrnSysFlag(QStringLiteral("DB_DEFAULT_LANGUAGE"));
}

void TDBAccess::ReadDbDefaultLanguage()
{
    const int lang = GetKrnSysFlag(1);
    // Accepts 0 to 4 and otherwise leaves DbDefaultLanguage as it was. A missing flag row reads as
    // 0 and therefore selects language 0.
    if (lang >= 0 && lang < 5)
        DbDefaultLanguage = quint8(lang);
}

// Server type 1 is SQL Server and 2 is Oracle; for any other, Boolean and memo fields give an
// empty name. The size matters to ftString alone.
QString TDBAccess::SqlTypeName(TFieldType fieldType, int size) const
{
    const int server = GetServerType();
    switch (fieldType) {
    case ftString:
        return size > 0 ? QStringLiteral("varchar(%1)").arg(size) : QStringLiteral("varchar");
    case ftInteger:
        return QStringLiteral("int");
    case ftBoolean:
        // Has to agree with the %true and %false macros and with PrepareParams: where those use
        // letters, the type must hold a character.
        if (server == 1)
            return UseBooleanChar ? QStringLiteral("varchar(1)") : QStringLiteral("bit");
        if (server == 2)
            return QStringLiteral("varchar(1)");
        return QString();
    case ftFloat:
        return QStringLiteral("float");
    case ftCurrency:
        return server == 2 ? QStringLiteral("Numeric(20,6)") : QStringLiteral("money");
    case ftDate:
        return server == 1 ? QStringLiteral("datetime") : QStringLiteral("date");
    case ftTime:
        return server == 1 ? QStringLiteral("datetime") : QStringLiteral("time");
    case ftDateTime:
        return QStringLiteral("datetime");
    case ftMemo:
    case ftFmtMemo:
        if (server == 1)
            return QStringLiteral("text");
        if (server == 2)
            RaiseDBKernelError(QStringLiteral("Attempt cast expression as memo. Capability not supported by ORACLE."));
        return QString();
    default:
        return QStringLiteral("varchar");
    }
}

// For expression a, ftString and size 20, server type 1 gives convert(varchar(20),a) and the
// others cast(a as varchar(20)).
QString TDBAccess::BuildCastExpr(const QString &expr, TFieldType fieldType, int size) const
{
    const QString t = SqlTypeName(fieldType, size);
    // Both arguments go into one arg call, which substitutes in a single pass; chained calls would
    // also replace a %1 or %2 standing inside the expression.
    if (GetServerType() == 1)
        return QStringLiteral("convert(%1,%2)").arg(t, expr.isEmpty() ? QStringLiteral("null") : expr);
    return QStringLiteral("cast(%1 as %2)").arg(expr.isEmpty() ? QStringLiteral("''") : expr, t);
}

// Server SRV with database Main gives "SRV.Main", and with the type "SRV.Main (MSSQL)".
QString TDBAccess::GetConnectionCaption(bool withType) const
{
    QString s = GetServerName();
    if (!GetDatabaseName().isEmpty())
        s += QLatin1Char('.') + GetDatabaseName();
    if (withType) {
        const int server = GetServerType();
        s += QStringLiteral(" (") +
             (server == 1 ? QStringLiteral("MSSQL") : server == 2 ? QStringLiteral("ORACLE") : QString()) +
             QLatin1Char(')');
    }
    return s;
}

// Where Booleans are stored as characters, Boolean parameters must be turned into letters before
// they are compared with or written to such columns.
void TDBAccess::PrepareParams(TParams &params) const
{
    if (UseBooleanChar || GetServerType() == 2)
        BooleanParamsToLetters(params);
}

bool TDBAccess::IsCurrencyConversionAvailable() const
{
    const TStatAppPrmClassRegistry::TClassInfo *c = TStatAppPrmClassRegistry::RegisteredClass();
    // The order matters: the class may be null, and calling an empty std::function would throw, so
    // both are tested before the call.
    return HasMoneyFields && c && c->IsCurrencyConversionAvailable && c->IsCurrencyConversionAvailable();
}
