// One-off SQL routines, SQL resources and cache positions.
#include "orv_lib/dbkernel/access/sqlroutines.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>

#include <memory>

namespace sqlroutines_cpp {

// The settings of Format mode: the process's, with a full stop as the
// decimal separator whatever the locale says.
const TFormatSettings &formatSettings()
{
    // Built once, on first use, so a later change of the process's settings is not seen here. The
    // full stop matters in SQL: 1.5 written as 1,5 would read as two list items.
    static const TFormatSettings fs = [] {
        TFormatSettings s = FormatSettings();
        s.DecimalSeparator = QLatin1Char('.');
        return s;
    }();
    return fs;
}

// Tabs and line breaks count too; ResolveSqlText uses this to tell a statement from a resource
// name.
bool hasBlank(const QString &text)
{
    for (const QChar c : text)
        if (c.isSpace())
            return true;
    return false;
}

// Only text may stand where a name is due, so a list of plain values given to a text with
// parameters raises an error in bindPairs.
bool isNameArgument(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

// Name/value pairs bound through bind(name, value).
template <typename Bind> void bindPairs(const QVariantList &args, Bind &&bind)
{
    // Checked before the first bind, so a list of odd length binds nothing. An empty list passes.
    if (args.size() % 2 != 0)
        RaiseDBKernelError(QStringLiteral("Invalid variant type."));
    for (qsizetype k = 0; k + 1 < args.size(); k += 2) {
        if (!isNameArgument(args.at(k)))
            RaiseDBKernelError(QStringLiteral("Invalid variant type."));
        bind(args.at(k).toString(), args.at(k + 1));
    }
}

// The batches of a script, split at lines that read "go".
QStringList batches(const QString &script)
{
    QStringList out;
    QString batch;
    bool split = false;
    for (QString line : script.split(QLatin1Char('\n'))) {
        // Every kept line gets its own CR LF below; without this a script with Windows line ends
        // would carry the CR twice.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The line may hold nothing else but blanks: "  GO " splits, "go 5" stays in the batch as
        // text.
        if (line.trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0) {
            split = true;
            if (!batch.trimmed().isEmpty())
                out << batch;
            batch.clear();
        } else {
            batch += line + QStringLiteral("\r\n");
        }
    }
    // A script without a separator goes back untouched, with its own line ends, even when empty.
    // With one, blank batches are dropped: the lines a, go, (empty), go, b give two batches, "a"
    // and "b", each ending in CR LF.
    if (!split)
        return {script};
    if (!batch.trimmed().isEmpty())
        out << batch;
    return out;
}

// Takes text already resolved. The text alone decides how args are read: as name/value pairs when
// it has parameters, otherwise as positional arguments of Format. Callers have to supply the
// matching form.
void prepareResolved(TLightQuery *query, const QString &text, const QVariantList &args)
{
    if (SqlUsesParams(text)) {
        query->SetSQL(text);
        query->ParamCheck = true;
        // The parameters must be parsed from the text before the pairs are bound, since
        // ParamByName looks them up by name.
        ParseParams(query->Params(), query->GetSQLText());
        bindPairs(args, [&](const QString &name, const QVariant &value) {
            SetParamFromVarRec(query->ParamByName(name), value);
        });
    } else {
        // The formatted text is sent as it stands: nothing in it is read as
        // a parameter.
        query->ParamCheck = false;
        query->SetSQL(FormatArgs(text, args, formatSettings()));
        query->Params().Clear();
    }
}

TDBAccess *accessOrDefault(TDBAccess *access) { return access ? access : TDBAccess::GetDefaultDBAccess(); }

// ---- resource folders

struct TFolder
{
    QString Path;
    bool Windows1251 = false;
};

// One index for the whole process. Lock guards every member, and each function that reads or
// changes them takes it first.
struct TResourceIndex
{
    QMutex Lock;
    QList<TFolder> Folders;
    // Upper-cased name (with and without ".sql") -> path and code page.
    QHash<QString, std::pair<QString, bool>> Names;
    bool Built = false;
};

// A static within the function exists from the first call on, so folders may be registered even
// while other static objects are still being set up.
TResourceIndex &resources()
{
    static TResourceIndex index;
    return index;
}

// With the lock held.
void buildIndex(TResourceIndex &index)
{
    if (index.Built)
        return;
    index.Names.clear();
    for (const TFolder &folder : index.Folders) {
        QDirIterator it(folder.Path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName().toUpper();
            // The first file found under a name keeps it, so a folder registered earlier wins over
            // a later one that holds the same file name.
            if (!index.Names.contains(name))
                index.Names.insert(name, {path, folder.Windows1251});
            // GETUSER.SQL is entered as GETUSER.SQL and, four characters shorter, as GETUSER,
            // unless a file already holds the short name.
            if (name.endsWith(QLatin1String(".SQL")) && !index.Names.contains(name.chopped(4)))
                index.Names.insert(name.chopped(4), {path, folder.Windows1251});
        }
    }
    index.Built = true;
}

// Gives an empty path for an unknown name; callers test for that. Case and outer blanks of the
// name do not matter.
std::pair<QString, bool> findResource(const QString &name)
{
    TResourceIndex &index = resources();
    QMutexLocker lock(&index.Lock);
    const QString key = name.trimmed().toUpper();
    buildIndex(index);
    if (!index.Names.contains(key)) {
        // A library may have registered its resources after the index was
        // built: look once more.
        index.Built = false;
        buildIndex(index);
    }
    return index.Names.value(key);
}

} // namespace sqlroutines_cpp

// ---------------------------------------------------------------- resources

void RegisterSqlResourceFolder(const QString &folder, bool windows1251)
{
    sqlroutines_cpp::TResourceIndex &index = sqlroutines_cpp::resources();
    QMutexLocker lock(&index.Lock);
    // A folder registered again under the same path text is ignored, and the code page given the
    // first time stands.
    for (const sqlroutines_cpp::TFolder &f : index.Folders)
        if (f.Path == folder)
            return;
    index.Folders.append({folder, windows1251});
    // The scan itself waits for the next lookup.
    index.Built = false;
}

QString FindSqlResource(const QString &name) { return sqlroutines_cpp::findResource(name).first; }

void LoadStringsFromResource(TStrings *strings, const QString &name)
{
    const auto [path, windows1251] = sqlroutines_cpp::findResource(name);
    QFile f(path);
    // Raised before strings is touched, so the caller's list keeps its contents when the resource
    // is missing or cannot be opened.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        RaiseDBKernelError(QStringLiteral("Resource ") + name + QStringLiteral(" not found"));
    const QByteArray bytes = f.readAll();
    strings->Clear();
    strings->SetText(windows1251 ? Cp1251::decode(bytes) : QString::fromUtf8(bytes));
}

QString LoadTextFromResource(const QString &name)
{
    TStringList lines;
    LoadStringsFromResource(&lines, name);
    return lines.Text();
}

// ------------------------------------------------------------ preparing SQL

bool SqlUsesParams(const QString &sql)
{
    // Only the first colon decides. "ID = :ID" has parameters; "%0:s" has a percent sign two
    // places before the colon and is Format text; "a::b" is no parameter either. A text without a
    // colon goes to Format.
    const qsizetype p = sql.indexOf(QLatin1Char(':'));
    if (p < 0)
        return false;
    if (p >= 2 && sql.at(p - 2) == QLatin1Char('%'))
        return false;
    if (p + 1 < sql.size() && sql.at(p + 1) == QLatin1Char(':'))
        return false;
    return true;
}

// A text without any blank is taken as a resource name, so a one-word statement such as
// "checkpoint" is looked up as a resource and raises an error if there is none. An empty text
// comes back empty.
QString ResolveSqlText(const QString &sql)
{
    if (!sql.isEmpty() && !sqlroutines_cpp::hasBlank(sql))
        return LoadTextFromResource(sql);
    return sql;
}

void PrepareQuerySql(TLightQuery *query, const QString &sql, const QVariantList &args)
{
    sqlroutines_cpp::prepareResolved(query, ResolveSqlText(sql), args);
}

// Does for a request what prepareResolved does for a query. The two must keep the same rule for
// choosing between parameters and Format, or one SQL text would behave differently in each.
void PrepareRequestSql(TDBRequest *request, const QString &sql, const QVariantList &args)
{
    const QString text = ResolveSqlText(sql);
    if (SqlUsesParams(text)) {
        request->SetSQL(text);
        ParseParams(request->Params(), request->SQL().Text());
        sqlroutines_cpp::bindPairs(args, [&](const QString &name, const QVariant &value) {
            SetParamFromVarRec(request->ParamByName(name), value);
        });
    } else {
        request->SetSQL(FormatArgs(text, args, sqlroutines_cpp::formatSettings()));
        request->Params().Clear();
    }
}

// ------------------------------------------------------------- running SQL

int SelectIntValue(const QString &sql, const QVariantList &args, int def, bool mustExist, TDBAccess *access)
{
    TLightQuery q;
    q.SetAccess(sqlroutines_cpp::accessOrDefault(access));
    PrepareQuerySql(&q, sql, args);
    q.Open();
    if (q.Eof()) {
        // Taken before the query is closed, and after formatting, so the error shows the statement
        // as it was sent.
        const QString sent = q.GetSQLText();
        q.Close();
        if (mustExist)
            RaiseDBKernelError(QStringLiteral("Record not found: ") + sent);
        return def;
    }
    // A null in the first column gives 0, not def: def stands only for an empty result. Further
    // rows and columns are not read.
    const int value = q.GetField(0)->IsNull() ? 0 : q.GetField(0)->AsInteger();
    q.Close();
    return value;
}

void ExecSql(const QString &sql, const QVariantList &args, TDBAccess *access)
{
    TDBAccess *a = sqlroutines_cpp::accessOrDefault(access);
    // The name is resolved once, before splitting, so a resource may hold several batches. No
    // transaction is opened here: when a batch raises an error, those before it have already run.
    for (const QString &batch : sqlroutines_cpp::batches(ResolveSqlText(sql))) {
        TLightQuery q;
        q.SetAccess(a);
        // Each batch gets the whole of args and chooses between parameters and Format for itself.
        // PrepareQuerySql would resolve the text a second time and could take a one-word batch for
        // a resource name.
        sqlroutines_cpp::prepareResolved(&q, batch, args);
        q.ExecSQL();
    }
}

// Each entry goes through ExecSql, so it may be a statement, a resource name or a script with "go"
// lines.
void ExecSqlList(const QStringList &sqls, TDBAccess *access)
{
    for (const QString &sql : sqls)
        ExecSql(sql, {}, access);
}

TDBCache *OpenCacheForSql(const QString &sql, const QVariantList &args, TDBAccess *access)
{
    // Held by the smart pointer until Open has succeeded, so an exception on the way frees the
    // cache. The caller owns what is returned.
    auto cache = std::make_unique<TDBCache>();
    auto *request = new TDBRequest(cache.get());
    request->SetDBAccess(sqlroutines_cpp::accessOrDefault(access));
    cache->SetRequest(request);
    cache->OwnsRequest = true;
    PrepareRequestSql(request, sql, args);
    cache->Open();
    return cache.release();
}

void ReopenCacheWithSql(TDBCache *cache, const QString &sql, const QVariantList &args)
{
    if (cache->GetActive())
        cache->CloseCache();
    // An empty text just leaves the cache closed; this comes before the request check, so a cache
    // without a request can be closed this way.
    if (sql.isEmpty())
        return;
    if (!cache->Request())
        RaiseDBKernelError(cache->Name() + QStringLiteral(": the cache has no request"));
    PrepareRequestSql(cache->Request(), sql, args);
    cache->Open();
}

// --------------------------------------------------------- stored routines

void DropRoutineIfExists(const QString &name, TDBAccess *access)
{
    // Argument 0 is the name as a literal, argument 1 as an identifier.
    static const char *const statements[] = {
        "if exists (select * from dbo.sysobjects where id = object_id(%0:s) and OBJECTPROPERTY(id, "
        "N'IsProcedure') = 1)  drop procedure %1:s",
        "if exists (select * from dbo.sysobjects where id = object_id(%0:s) and OBJECTPROPERTY(id, "
        "N'IsScalarFunction') = 1)  drop function %1:s",
        "if exists (select * from dbo.sysobjects where id = object_id(%0:s) and OBJECTPROPERTY(id, "
        "N'IsTableFunction') = 1)  drop function %1:s",
    };
    // The first colon of each statement is the one in "%0:s", so ExecSql takes Format mode and
    // these two are used by position.
    const QVariantList args{SqlNStr(name), SqlQualifiedName(name)};
    // All three are sent whatever the name is; the property test lets only the one matching the
    // object's kind drop it, and a missing object is no error.
    for (const char *statement : statements)
        ExecSql(QLatin1String(statement), args, access);
}

void DropRoutinesIfExist(const QStringList &names, TDBAccess *access)
{
    for (const QString &name : names)
        DropRoutineIfExists(name, access);
}

// Fits procedures and scalar functions; SQL Server has no execute permission on table functions,
// which take select instead.
void GrantExecuteToPublic(const QString &name, TDBAccess *access)
{
    ExecSql(QStringLiteral("grant execute on %s to public"), {SqlQualifiedName(name)}, access);
}

void GrantExecuteListToPublic(const QStringList &names, TDBAccess *access)
{
    for (const QString &name : names)
        GrantExecuteToPublic(name, access);
}

// ---------------------------------------------------------- lists and types

QString QuoteStringsForSql(const QStringList &strings)
{
    // An empty list gives an empty text, and "in ()" is not valid SQL, so callers have to deal
    // with that case themselves.
    QStringList quoted;
    quoted.reserve(strings.size());
    for (const QString &s : strings)
        quoted << SqlStr(s);
    return quoted.join(QLatin1Char(','));
}

QString StringsToSqlList(const QStringList &strings, bool numeric)
{
    if (!numeric)
        return QuoteStringsForSql(strings);
    QStringList items;
    for (const QString &s : strings) {
        const QString item = s.trimmed();
        bool ok = false;
        // The test ignores the locale: "1.5" passes, while "1,5" and a blank item raise an error.
        // The item is joined as it was typed, not as the parsed number, so long numbers lose no
        // digits.
        item.toDouble(&ok);
        if (!ok)
            RaiseDBKernelError(QStringLiteral("Not a number in a numeric list: ") + SqlStr(s));
        items << item;
    }
    return items.join(QLatin1Char(','));
}

// A type not listed, including one added to the enumeration later, counts as not numeric.
bool IsNumericFieldType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool IsNumericDataType(TDataType type)
{
    switch (type) {
    case dtInteger:
    case dtAutoinc:
    case dtMoney:
    case dtNumeric:
    case dtCours:
    case dtTaux:
    case dtDurationMinutes:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------- cache positions

namespace sqlroutines_cpp {

// The key fields are looked up as one field name. An empty answer means no key to compare, and
// RestoreCachePosition then trusts the bookmark alone.
QString keyText(TDBCache *cache, const QString &keyFields)
{
    TField *f = cache->FindField(keyFields);
    return f ? f->AsString() : QString();
}

} // namespace sqlroutines_cpp

void SaveCachePosition(TDBCache *cache, TFxBookmark &position)
{
    if (!cache) {
        // The other members keep their old values, which does no harm: RestoreCachePosition stops
        // at an empty bookmark.
        position.Bookmark.clear();
        return;
    }
    // The bookmark is raw bytes and the member is text, so it is stored as hex: bytes 01 FF become
    // "01ff". RestoreCachePosition turns it back.
    position.Bookmark = QString::fromLatin1(cache->GetBookmark().toHex());
    position.TableName = TDBCache::GetDataSetTableName(cache);
    position.KeyFields = cache->GetKeyFields();
    position.KeyValue = sqlroutines_cpp::keyText(cache, position.KeyFields);
}

void RestoreCachePosition(TDBCache *cache, const TFxBookmark &position, bool reread)
{
    if (!cache || position.Bookmark.isEmpty() || !cache->GetActive())
        return;
    const TBookmark bookmark = QByteArray::fromHex(position.Bookmark.toLatin1());
    if (cache->BookmarkValid(bookmark)) {
        // The cursor moves before the key can be compared; when the key differs, control falls
        // through to the search by key below.
        cache->GotoBookmark(bookmark);
        // After a reload a bookmark may name another record: it counts only
        // while the key is the one saved.
        if (position.KeyValue.isEmpty() ||
            sqlroutines_cpp::keyText(cache, position.KeyFields) == position.KeyValue)
            return;
    }
    bool isInteger = false;
    // Only a key that fits an int can be read again from the table: "17" can, "A17" or an empty
    // key cannot and goes straight to Locate.
    const int key = position.KeyValue.toInt(&isInteger);
    if (reread && isInteger)
        cache->RefreshRecordFromTable(key, position.TableName);
    // Comes after the reread so that it searches the refreshed cache. Its result is not passed on:
    // the caller is not told when no record has the key.
    cache->Locate(position.KeyFields, position.KeyValue, TLocateOptions());
}

void SetCacheFieldValues(TDBCache *cache, const QStringList &values, const QStringList &names)
{
    // Checked first, so lists of different length change no field. Values and names pair up by
    // position; starting the edit and posting it are left to the caller.
    if (values.size() != names.size())
        RaiseDBKernelError(QStringLiteral("SetCacheFieldValues: %1 values for %2 fields")
                               .arg(QString::number(values.size()), QString::number(names.size())));
    for (qsizetype i = 0; i < names.size(); ++i)
        cache->FieldByName(names.at(i))->SetAsString(values.at(i));
}
