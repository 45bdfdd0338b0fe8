// Applying a table description: the DDL statements of a create, an alter,
// a drop and a rename, in the order that keeps the metadata rows and the
// generated triggers in step with the table.  Every name goes into the
// statements through SqlName (a plain name gives its exact text), every
// value through SqlStr or as a parameter.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablemeta.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "orv_lib/platform/ado/dbdriver.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QStringList>

#include <optional>

namespace tableddl_cpp {

// Statements test for one of these two values, and another server type takes the other branch: the
// row probe in ExecuteCreate then uses "top 1", and RenameTable uses "rename to".
constexpr int kSqlServer = 1;
constexpr int kOracle = 2;

// The texts for the default constraint spell this name out again in DF_<table>_KRN_GUID, so a
// change here has to be made there and in RenameTable too.
const QString kGuidField = QStringLiteral("KRN_GUID");

QString L(const char *text) { return QString::fromLatin1(text); }

// A list of columns separated by "," or ";" as a comma list, each name
// through SqlName; the blanks around the names stay as written.
QString columnList(const QString &list)
{
    // The list is copied because replace() changes a string in place. "A; B" becomes "A, B",
    // splits into "A" and " B", and plain names come out as "A, B". An empty list or a trailing
    // separator yields an empty part and raises.
    QStringList out;
    for (const QString &part : QString(list).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            RaiseDBKernelError(QStringLiteral("Empty column name in the column list \"%1\".").arg(list));
        // The trimmed name starts with a non-blank, so its first match is where the leading blanks
        // end: for " B " the lead is 1, and the blank on either side is put back around the
        // converted name.
        const qsizetype lead = part.indexOf(name);
        out << part.left(lead) + SqlName(name) + part.mid(lead + name.size());
    }
    return out.join(QLatin1Char(','));
}

// An Oracle name in double quotes.
QString oracleQuoted(const QString &name)
{
    // A quote inside the name is doubled so that it does not end the quoted name: A"B becomes
    // "A""B".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString guidDefaultText(const QString &table)
{
    // For a table ORDERS the constraint is DF_ORDERS_KRN_GUID. The names go into one arg() call,
    // which fills the places in a single pass, so a "%2" inside a table name is not taken for a
    // place.
    return QStringLiteral("alter table %1  add constraint %2  default convert(varchar(36), dbo.orv_guid()) for %3")
        .arg(SqlName(table), SqlName(QStringLiteral("DF_") + table + QStringLiteral("_KRN_GUID")), SqlName(kGuidField));
}

// The constraint name must match the one guidDefaultText builds, since the constraint is found by
// name alone.
QString dropGuidDefaultText(const QString &table)
{
    return QStringLiteral("alter table %1  drop constraint %2")
        .arg(SqlName(table), SqlName(QStringLiteral("DF_") + table + QStringLiteral("_KRN_GUID")));
}

// The first column of the first row as text (empty without a row).
QString firstValue(TLightQuery *q, const QStringList &lines)
{
    // A missing row, a null and an empty text all come back as an empty string, so callers can
    // test for "nothing found" with isEmpty() but cannot tell the three apart. The call replaces
    // the text and result of the query it is given; a caller must have finished reading that query
    // before.
    SetWorkQueryLines(q, lines);
    q->Open();
    const QString v = q->IsEmpty() || q->GetField(0)->IsNull() ? QString() : q->GetField(0)->AsString();
    q->Close();
    return v;
}

// A stored flag: a bit, or a text whose first character says yes.
bool storedFlag(const QString &text)
{
    // " true" and "Yes" count as set by their first letter, while digits must match as a whole:
    // "1" and "-1" are set, "10", "0" and an empty text are not.
    const QString s = text.trimmed().toUpper();
    return s.startsWith(QLatin1Char('T')) || s.startsWith(QLatin1Char('Y')) || s == QLatin1String("1") ||
           s == QLatin1String("-1");
}

// The server's error passes on with its class and number, the table named
// in front of its text.
template <class F> void namingServerErrors(const QString &table, F &&work)
{
    // Only an EOleException is reworded; other exceptions go through untouched. The work is done
    // on a copy, so what the error carries besides its text stays: "Invalid column" on ORDERS
    // becomes "Table ORDERS: Invalid column".
    try {
        work();
    } catch (const EOleException &e) {
        EOleException named(e);
        named.SetMessage(QStringLiteral("Table %1: %2").arg(table, e.Message()));
        throw named;
    }
}

// What the run read of a table's columns and indexes, carried through one
// statement of the table's own that adds a column (change 1), drops it (-1)
// or leaves its columns and indexes as they were (0): the statement's batch
// lets what was read go, and Done, after the statement ran, puts it back as
// the statement left it.
class TKeptColumns
{
public:
    TKeptColumns(TTableStruct &table, const QString &column, int change) : column_(column), change_(change)
    {
        // Build the object before the statement runs, because the statement makes the run's cache
        // forget the table. Without an access or a run, on Oracle, or when the work query is bound
        // to another access, cache_ stays null and Done does nothing.
        TDBAccess *access = table.GetAccess();
        TRunCache *cache = access ? access->RunCache() : nullptr;
        if (!cache || access->GetServerType() == kOracle || table.WorkQuery()->Access() != access)
            return;
        table_ = table.GetTableName();
        if (!TRunCache::PlainName(table_))
            return;
        // No catalogue means that the run holds nothing for this table, so there is nothing to
        // carry over. What is found is copied, as the cache's own entry does not outlast the
        // statement.
        if (const TRunTableCatalogue *read = cache->Catalogue(table_)) {
            before_ = *read;
            cache_ = cache;
        }
    }

    void Done() const
    {
        if (!cache_)
            return;
        // With columns A and B read before, a change of 1 for C stores A, B and C, a change of -1
        // for B stores A, and 0 stores the copy unchanged. Both edits go through Key(), so that a
        // column is removed under the same form it was inserted with.
        TRunTableCatalogue after = *before_;
        if (change_ > 0)
            after.Columns.insert(TRunCache::Key(column_));
        else if (change_ < 0)
            after.Columns.remove(TRunCache::Key(column_));
        cache_->SetCatalogue(table_, after);
    }

private:
    // Doubles as the sign that there is something to put back: it is set together with before_, so
    // Done may read before_ once this is not null.
    TRunCache *cache_ = nullptr;
    QString table_, column_;
    int change_;
    std::optional<TRunTableCatalogue> before_;
};

} // namespace tableddl_cpp

// ---------------------------------------------------------------- helpers

int TTableStruct::statementServer()
{
    // The bound access decides first, because the work queries send their statements there; the
    // description's own server type counts only while nothing is bound.
    TDBAccess *bound = Engine()->Access();
    return bound ? bound->GetServerType() : GetServerType();
}

void TTableStruct::execStatement(const QString &text)
{
    // This runs on the first work query and closes it, so a caller that loops over a result of
    // that query must gather the rows before it sends a statement. ParamCheck gets its former
    // value back even when the statement fails.
    TLightQuery *q = WorkQuery();
    q->Close();
    const bool paramCheck = q->ParamCheck;
    const auto restore = OnScopeExit([&] { q->ParamCheck = paramCheck; });
    // Statements are sent as written: no parameters.
    q->ParamCheck = false;
    // ParamCheck has to be off before this point, since a text is read for parameters when it is
    // set; a colon in a view's text or in a default would otherwise be taken for one.
    q->SetSQL(text);
    q->ExecSQL();
}

void TTableStruct::execColumnStatement(const QString &text, const QString &column, int change)
{
    // If the statement throws, Done is not reached: the cache then holds no assumed state, and the
    // next look at the columns has to read them anew.
    const tableddl_cpp::TKeptColumns kept(*this, column, change);
    execStatement(text);
    kept.Done();
}

// Stops at the first bad field. With create set, every field needs a known type; otherwise dropped
// and carried-over fields are let through without one.
void TTableStruct::validateFields(bool create) const
{
    // Descriptions made in code may have no component name: the table
    // names them then.
    const QString who = Name().isEmpty() ? TableName : Name();
    for (int i = 0; i < Fields->Count(); ++i) {
        const TFieldItem *f = Fields->GetItem(i);
        if (f->FieldName.trimmed().isEmpty())
            RaiseDBKernelError(QStringLiteral("TableStruct %1: not specified FieldName for field item %2.")
                                   .arg(who, QString::number(i)));
        // An alter's drop needs no type, nor a column that is only
        // carried over.
        const bool typed = create || (f->UpgradeAction != uaDrop && !f->KeepColumn);
        // The test relies on the order of the enumeration: a type is known when it lies above
        // dtUnknown and not above dtFmtMemo, so a type added after dtFmtMemo is refused until this
        // bound moves.
        if (typed && (f->DataType <= dtUnknown || f->DataType > dtFmtMemo))
            RaiseDBKernelError(QStringLiteral("TableStruct %1 field %2 is unknown datatype.").arg(who, f->FieldName));
    }
}

// The KRN_GUID column must be in the table already, so callers come here after the create table or
// the add of that column. On servers other than SQL Server nothing is sent.
void TTableStruct::AddGuidDefault()
{
    if (statementServer() != tableddl_cpp::kSqlServer)
        return;
    execStatement(tableddl_cpp::guidDefaultText(GetTableName()));
}

// Calls nest by a counter, and only the outermost pair reaches the server: disable, disable,
// enable, enable takes the count through 1, 2, 1, 0 and sends a statement at the first and the
// last call.
void TTableStruct::SetTriggersEnabled(bool enable)
{
    if (GetServerType() != tableddl_cpp::kSqlServer)
        return;
    if (!enable) {
        if (++TriggersDisabledCount > 1)
            return;
    } else {
        // The count does not go below zero, so an enable without an earlier disable leaves it at 0
        // and still sends its statement.
        if (TriggersDisabledCount > 0)
            --TriggersDisabledCount;
        if (TriggersDisabledCount != 0)
            return;
    }
    const QString text = QStringLiteral("alter table %1 %2 trigger all")
                             .arg(SqlName(GetTableName()), enable ? QStringLiteral("enable") : QStringLiteral("disable"));
    TDBAccess *access = GetAccess();
    // The switch leaves the table's columns and indexes as they were.
    const tableddl_cpp::TKeptColumns kept(*this, QString(), 0);
    // The switch avoids the first work query on purpose: fillNewBoolean has its update waiting
    // there, text and value set, while it calls this method.
    if (TLightQuery *plain = PlainStatementQuery(access)) {
        plain->SetSQL(text);
        plain->ExecSQL();
        kept.Done();
        return;
    }
    TLightQuery q;
    q.SetAccess(access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(text);
    q.ExecSQL();
    kept.Done();
}

// ---------------------------------------------------------------- Execute

TDBAccess *TTableStruct::prepareApply()
{
    TDBAccess *access = nullptr;
    // A description that belongs to a version uses that version's access, even where it has one of
    // its own.
    if (DBVersion()) {
        DBVersion()->GetServerType(); // "DBVersion %s: not assigned DBAccess."
        access = DBVersion()->Access();
    } else {
        access = GetAccess();
    }
    // A drop works from the table name alone, so its fields are not checked. For the other actions
    // the check comes before the queries are bound, and a bad description fails before a statement
    // is sent.
    if (UpgradeAction != uaDrop)
        validateFields(UpgradeAction == uaCreate);
    BindWorkQueries(access);
    return access;
}

void TTableStruct::applyStatements()
{
    // IsView is changed on the way, here from the stored kind and in ExecuteCreate to false; the
    // caller gets its own setting back, also after an error.
    const bool wasView = IsView;
    const auto restore = OnScopeExit([&] { IsView = wasView; });
    if (!IsView) {
        // The value kept by the run saves the query. A kept null counts as an empty kind, and a
        // missing METATABLE row gives the same, so both are treated as a table; "v " is a view.
        // The kind must be read before the action, as ExecuteDrop starts by deleting the metadata.
        const std::optional<TRunCell> kept = KeptMetaValue(GetAccess(), GetTableName(), "OBJECT_KIND");
        const QString kind =
            kept ? (kept->Null ? QString() : kept->Text)
                 : tableddl_cpp::firstValue(WorkQuery(), {QStringLiteral("select OBJECT_KIND from METATABLE where "
                                                                         "TABLE_NAME = %1")
                                                              .arg(SqlStr(GetTableName()))});
        IsView = kind.trimmed().compare(QLatin1String("V"), Qt::CaseInsensitive) == 0;
    }
    NormalizeSizes();
    if (!IsView)
        AddSystemColumns();
    switch (UpgradeAction) {
    case uaCreate:
        ExecuteCreate();
        break;
    case uaAlter:
        ExecuteAlter();
        break;
    case uaDrop:
        ExecuteDrop();
        break;
    }
}

void TTableStruct::Execute()
{
    // This stands outside the error wrapper, so an error from the checks or the binding carries no
    // table name in front.
    prepareApply();
    bool cont = true;
    tableddl_cpp::namingServerErrors(GetTableName(), [&] {
        UseBooleanChar = GetAccess()->GetKrnSysFlag(0) == 1;
        // A handler that clears cont ends the call quietly: no statement is sent, AfterExecute is
        // not called and no error is raised. AfterExecute gets the same flag, but its answer is
        // not looked at.
        if (BeforeExecute) {
            BeforeExecute(this, cont);
            if (!cont)
                return;
        }
        applyStatements();
        if (AfterExecute)
            AfterExecute(this, cont);
    });
}

// The same work as Execute without the two events, and without the table name put in front of
// server errors.
void TTableStruct::ApplyDescription()
{
    prepareApply();
    UseBooleanChar = GetAccess()->GetKrnSysFlag(0) == 1;
    applyStatements();
}

// ---------------------------------------------------------------- create

void TTableStruct::ExecuteCreate()
{
    using namespace tableddl_cpp;
    IsView = false;
    validateFields(true);
    const QString t = GetTableName();
    const int server = statementServer();

    // A table that holds rows is never dropped by a create: its data would
    // go with it.  An empty one is replaced.
    if (TableExists()) {
        // Either form reads at most one row: a table with rows gives "1", an empty one gives an
        // empty string.
        const QString probe = server == kOracle
                                  ? QStringLiteral("select 1 from %1 where ROWNUM = 1").arg(SqlName(t))
                                  : QStringLiteral("select top 1 1 from %1").arg(SqlName(t));
        if (!firstValue(WorkQuery(), {probe}).isEmpty())
            RaiseDBKernelError(QStringLiteral("TableStruct %1: table %2 exists and holds rows; a create would drop "
                                              "them, so nothing was changed (alter the table instead).")
                                   .arg(Name().isEmpty() ? t : Name(), t));
    }

    // Needed even when the table does not exist: ExecuteDrop deletes the metadata before it looks
    // for the table, so leftover rows do not meet the ones inserted below.
    ExecuteDrop();

    const QString name = server == kSqlServer ? QStringLiteral("dbo.") + SqlName(t) : SqlName(t);
    execStatement(QStringLiteral("create table ") + name + QStringLiteral("(\r\n") + GetColumnListSQL(false) +
                  QStringLiteral("\r\n)"));
    AddGuidDefault();
    if (server == kOracle) {
        const QString user = firstValue(WorkQuery(), {QStringLiteral("select USER from DUAL")});
        const QString synonym =
            firstValue(WorkQuery(), {QStringLiteral("select OBJECT_ID as id from ALL_OBJECTS where OBJECT_NAME = "
                                                    "UPPER(%1)and OBJECT_TYPE = 'SYNONYM' and OWNER = 'PUBLIC'")
                                         .arg(SqlStr(t))});
        // An existing public synonym of this name is dropped first, because the create would fail
        // on it. For ORDERS owned by KRN the new one reads: create public synonym "ORDERS" for
        // "KRN"."ORDERS".
        if (!synonym.isEmpty() && synonym != QLatin1String("0"))
            execStatement(QStringLiteral("drop public synonym %1").arg(SqlName(t)));
        execStatement(QStringLiteral("create public synonym %1 for %2.%1").arg(oracleQuoted(t), oracleQuoted(user)));
    }

    // The metadata goes in before the indexes, since a primary key makes createIndex update the
    // key fields in the table's row. The result tells whether the field order still has to be
    // synchronised at the end.
    const bool ordered = InsertTableMetadata(true);
    for (int i = 0; i < Indexes->Count(); ++i)
        if (Indexes->GetItem(i)->UpgradeAction != uaDrop)
            createIndex(Indexes->GetItem(i));
    InsertLinkRows(true);   // ExecuteDrop deleted the table's link rows
    {
        TTriggerGenerator gen(*this);
        gen.BuildInsertTrigger();
        gen.BuildUpdateTrigger();
        gen.RebuildDeleteTriggers();
    }
    // The key, indexes and triggers made since leave the columns where the
    // rows' ORD has them.
    if (!ordered)
        SyncFieldOrder();
    else if (TDBAccess *access = WorkQuery()->Access() ? WorkQuery()->Access() : GetAccess())
        if (TRunCache *cache = access->RunCache())
            cache->SetFieldOrderStands(t);
}

// ---------------------------------------------------------------- indexes

void TTableStruct::createIndex(const TIndexItem *index)
{
    using namespace tableddl_cpp;
    if (index->Name.startsWith(QLatin1String("_WA_Sys_"), Qt::CaseInsensitive))
        return; // a statistics object carried over from the live table
    const QString t = GetTableName();
    const int server = statementServer();
    // With Name IX_A and NewName IX_B, an alter drops IX_A in removeIndex and creates IX_B here.
    QString name = index->NewName.isEmpty() ? index->Name : index->NewName;
    // Index names are unique within a schema on Oracle, not within a table as on SQL Server, so a
    // taken name gets the table added: IX_A on ORDERS becomes IX_A_ORDERS.
    if (server == kOracle &&
        !firstValue(WorkQuery(), {L("select INDEX_NAME from ALL_INDEXES"),
                                  QStringLiteral("where INDEX_NAME = Upper(%1)").arg(SqlStr(name))})
             .isEmpty())
        name += QLatin1Char('_') + t;
    const QString fields = QLatin1Char('(') + columnList(index->IndexFields) + QLatin1Char(')');
    if (index->Options.Contains(idxPrimary)) {
        // The key is named after the table, whatever name the index item has; removeIndex and
        // RenameTable look for PK_<table>.
        QString text = QStringLiteral("alter table %1 add constraint %2 primary key ")
                           .arg(SqlName(t), SqlName(QStringLiteral("PK_") + t));
        // SQL Server makes a primary key clustered unless told otherwise, so the opposite has to
        // be written out. For the plain index below the default is nonclustered, and there
        // "clustered" is the word to write.
        if (server == kSqlServer && !index->Options.Contains(idxClastered))
            text += QStringLiteral("nonclustered ");
        execStatement(text + fields);
        UpdateKeyFieldsRow(index);
        return;
    }
    QString text = QStringLiteral("create ");
    if (index->Options.Contains(idxUnique))
        text += QStringLiteral("unique ");
    if (server == kSqlServer && index->Options.Contains(idxClastered))
        text += QStringLiteral("clustered ");
    execStatement(text + QStringLiteral("index ") + SqlName(name) + QStringLiteral(" on ") + SqlName(t) + fields);
}

void TTableStruct::removeIndex(const TIndexItem *index)
{
    using namespace tableddl_cpp;
    const QString t = GetTableName();
    if (index->Options.Contains(idxPrimary)) {
        if (ObjectExists(QStringLiteral("PK_") + t, QStringLiteral("INDEX")))
            execStatement(QStringLiteral("alter table %1 drop constraint %2")
                              .arg(SqlName(t), SqlName(QStringLiteral("PK_") + t)));
        return;
    }
    // An index that is not there is passed over, so an alter that lists it for removal does not
    // fail.
    if (!IndexExists(index->Name, {}))
        return;
    // Oracle drops an index by its name alone and stores unquoted names in capitals; SQL Server
    // needs the table in front, as in ORDERS.IX_A.
    if (statementServer() == kOracle)
        execStatement(QStringLiteral("drop index %1").arg(SqlName(index->Name.toUpper())));
    else
        execStatement(QStringLiteral("drop index %1.%2").arg(SqlName(t), SqlName(index->Name)));
}

// ---------------------------------------------------------------- alter

void TTableStruct::fillNewBoolean(const TFieldItem *field)
{
    TLightQuery *q = WorkQuery();
    q->Close();
    // Set explicitly because VAL must be recognised as a parameter when the text is set on the
    // next line.
    q->ParamCheck = true;
    q->SetSQL(QStringLiteral("update %1 set %2 = :VAL").arg(SqlName(GetTableName()), SqlName(field->FieldName)));
    // A dtBoolean column holds the letter F when flags are kept as characters; a dtBit column gets
    // a real false in either mode.
    if (UseBooleanChar && field->DataType == dtBoolean)
        q->ParamByName(QStringLiteral("VAL"))->SetAsString(QStringLiteral("F"));
    else
        q->ParamByName(QStringLiteral("VAL"))->SetAsBoolean(false);
    // The update touches every row of the table, and its triggers must not fire for a mere fill.
    SetTriggersEnabled(false);
    // The triggers go on again; on a failed fill, the fill's error is the
    // one reported.
    const auto triggersOn = OnScopeExit([&] { SetTriggersEnabled(true); });
    q->ExecSQL();
}

void TTableStruct::alterField(TFieldItem *field)
{
    const QString table = QStringLiteral("alter table ") + SqlName(GetTableName());
    switch (field->UpgradeAction) {
    case uaCreate:
        // If the column exists already the whole step ends here: no statement, no metadata row and
        // no fill.
        if (FieldExists(field->FieldName))
            return;
    {
        // A required flag is filled before it becomes required: added as
        // not null, it could not join a table that has rows.  So it is
        // filled also where the description leaves new flags empty.
        const bool flag = (FillNewBooleans || field->Options.Contains(foRequired)) &&
                          (field->DataType == dtBoolean || field->DataType == dtBit);
        const bool requiredFlag = flag && field->Options.Contains(foRequired);
        // Trace for a required dtBit field: it is added without the requirement, the option comes
        // back, the field row is written with it, the rows are filled with false, and the last
        // statement makes the column required. The guard below restores the option if the add
        // fails.
        if (requiredFlag)
            field->Options.Exclude(foRequired);
        const auto restore = OnScopeExit([&] {
            if (requiredFlag)
                field->Options.Include(foRequired);
        });
        execColumnStatement(table + QStringLiteral(" add ") + GetFieldSQL(field, false), field->FieldName, 1);
        if (requiredFlag)
            field->Options.Include(foRequired);
        if (field->FieldName.compare(tableddl_cpp::kGuidField, Qt::CaseInsensitive) == 0)
            AddGuidDefault();
        InsertFieldRow(field);
        if (flag)
            fillNewBoolean(field);
        if (requiredFlag)
            execColumnStatement(table + QStringLiteral(" alter column ") + GetFieldSQL(field, false),
                                field->FieldName, 0);
        return;
    }
    case uaDrop:
        if (!FieldExists(field->FieldName))
            return;
        execColumnStatement(table + QStringLiteral(" drop column ") + SqlName(field->FieldName), field->FieldName, -1);
        DeleteFieldRow(field);
        return;
    case uaAlter:
        // A field that is carried over needs neither a statement nor a change to its row.
        if (field->KeepColumn)
            return;
        // For a MetaOnly field, or one whose column is missing, only the metadata row is updated.
        if (!field->MetaOnly && FieldExists(field->FieldName))
            execColumnStatement(table + QStringLiteral(" alter column ") + GetFieldSQL(field, false),
                                field->FieldName, 0);
        UpdateFieldRow(field);
        return;
    }
}

void TTableStruct::ExecuteAlter()
{
    validateFields(false);
    // Indexes go first, because the server refuses to drop or change a column that an index still
    // uses. An item marked uaAlter passes this loop and the one after the fields, so it is dropped
    // and built again.
    for (int i = 0; i < Indexes->Count(); ++i)
        if (Indexes->GetItem(i)->UpgradeAction != uaCreate)
            removeIndex(Indexes->GetItem(i));
    for (int i = 0; i < Fields->Count(); ++i)
        alterField(Fields->GetItem(i));
    for (int i = 0; i < Indexes->Count(); ++i)
        if (Indexes->GetItem(i)->UpgradeAction != uaDrop)
            createIndex(Indexes->GetItem(i));
    for (int i = 0; i < Links->Count(); ++i) {
        const TLinkItem *l = Links->GetItem(i);
        switch (l->UpgradeAction) {
        case uaCreate:
            InsertLinkRow(l);
            break;
        case uaAlter:
            UpdateLinkRow(l);
            break;
        case uaDrop:
            DeleteLinkRow(l);
            break;
        }
    }
    UpdateTableMetadata();
    // A view has no triggers to build and is not renamed here; its alter ends with the metadata.
    if (IsView)
        return;
    // RenameTable builds the triggers itself, under the new name, hence the either-or.
    if (!NewName.isEmpty()) {
        RenameTable();
    } else {
        TTriggerGenerator gen(*this);
        gen.BuildInsertTrigger();
        gen.BuildUpdateTrigger();
        gen.RebuildDeleteTriggers();
    }
    SyncFieldOrder();
}

// ---------------------------------------------------------------- drop

void TTableStruct::ExecuteDrop()
{
    const QString t = GetTableName();
    // Done before the existence tests, so that metadata without a table or view behind it is
    // cleared too.
    DeleteTableMetadata();
    if (IsView) {
        if (ObjectExists(t, QStringLiteral("VIEW")))
            execStatement(QStringLiteral("drop view ") + SqlName(t));
        return;
    }
    if (!TableExists())
        return;
    {
        TTriggerGenerator gen(*this);
        gen.DropTableTriggers();
        gen.RebuildDeleteTriggers();
    }
    execStatement(QStringLiteral("drop table ") + SqlName(t));
}

// ---------------------------------------------------------------- rename

void TTableStruct::RenameTable()
{
    using namespace tableddl_cpp;
    const QString t = GetTableName();
    const QString n = NewName;
    const int server = statementServer();

    // The names of the default and of the key contain the table's name, and renaming the table
    // does not rename them. Both are therefore dropped and made again: ORDERS to SALES turns
    // PK_ORDERS into PK_SALES.
    const bool guidDefault = ObjectExists(QStringLiteral("DF_") + t + QStringLiteral("_KRN_GUID"), QStringLiteral("INDEX"));
    if (guidDefault)
        execStatement(dropGuidDefaultText(t));

    const QString pk = QStringLiteral("PK_") + t;
    if (ObjectExists(pk, QStringLiteral("INDEX"))) {
        // The key comes back as it was: clustered only when it was.
        bool clustered = false;
        // In sysindexes the clustered index has indid 1. It must be read before the constraint is
        // dropped, as its row goes with it.
        if (server == kSqlServer)
            clustered = firstValue(WorkQuery(), {QStringLiteral("select indid from sysindexes where id = "
                                                                "object_id(%1) and name = %2")
                                                     .arg(SqlStr(SqlName(t)), SqlStr(pk))}) == QLatin1String("1");
        // Still read under the old name, because the metadata is renamed further down.
        const QString keys =
            firstValue(WorkQuery(), {QStringLiteral("select KEY_FIELDS from METATABLE where TABLE_NAME=%1").arg(SqlStr(t))});
        execStatement(QStringLiteral("alter table %1 drop constraint %2").arg(SqlName(t), SqlName(pk)));
        execStatement(QStringLiteral("alter table %1 add constraint %2 primary key ")
                          .arg(SqlName(t), SqlName(QStringLiteral("PK_") + n)) +
                      (server == kSqlServer && !clustered ? QStringLiteral("nonclustered ") : QString()) +
                      QLatin1Char('(') + columnList(keys) + QLatin1Char(')'));
    }

    // The first argument of sp_rename is read as an identifier and may be quoted, so it passes
    // through SqlName. The second is taken literally: quoting it would make the quote marks part
    // of the new name.
    if (server == kSqlServer)
        execStatement(QStringLiteral("exec sp_rename %1,%2").arg(SqlStr(SqlName(t)), SqlStr(n)));
    else
        execStatement(QStringLiteral("alter table %1 rename to %2").arg(SqlName(t), SqlName(n)));
    if (guidDefault && server == kSqlServer)
        execStatement(guidDefaultText(n));

    RenameTableMetadata(n);
    TTriggerGenerator gen(*this);
    gen.DropTableTriggers();
    RenameLinkAndRoleRows(n);
    WorkLines->Clear();
    CreateOrAlterTrigger(GetAccess(), QStringLiteral("tI_") + t, gen.ServerType, *WorkLines);

    // The metadata already bears the new name here. A stored yes must be taken over before the
    // triggers are built; a TraceLogAction set in the description wins over the stored flag.
    if (TraceLogAction == tlaDefault &&
        storedFlag(firstValue(WorkQuery(), {QStringLiteral("select TRACE_LOG from METATABLE where TABLE_NAME = %1")
                                                .arg(SqlStr(n))})))
        TraceLogAction = tlaEnable;
    gen.BuildInsertTrigger();
    gen.BuildUpdateTrigger();
    gen.RebuildDeleteTriggers();

    // The delete triggers of the masters with an action on the table name
    // it in their text: those the description's links did not reach are
    // rebuilt too, else a delete on the master would fail on the old name.
    QStringList masters;
    {
        TLightQuery *q = WorkQuery();
        q->Close();
        q->SetSQL(QStringLiteral("select distinct PARENT from TABLELINK where CHILD = %1 and DEL_ACT <> ''")
                      .arg(SqlStr(n)));
        q->Open();
        // The names are gathered and the query closed before a trigger is built, because the next
        // statement on the work query would close this result.
        for (q->First(); !q->Eof(); q->Next())
            masters << q->GetField(0)->AsString().trimmed();
        q->Close();
    }
    for (const QString &m : masters) {
        // The table itself, under either name, and the masters in Links are skipped. With masters
        // A, B and the table itself, and a link to A, only B is rebuilt.
        bool done = m.compare(n, Qt::CaseInsensitive) == 0 || m.compare(t, Qt::CaseInsensitive) == 0;
        for (int i = 0; i < Links->Count() && !done; ++i)
            done = Links->GetItem(i)->MasterTable.compare(m, Qt::CaseInsensitive) == 0;
        if (!done)
            gen.BuildDeleteTrigger(m, m);
    }

    // The children's insert triggers check their master by its name, and
    // so do the delete triggers of their no-delete links: rebuilt from
    // their metadata rows.
    struct Child {
        QString Name;
        bool Auxiliary = false, NoDelete = false;
    };
    QList<Child> children;
    {
        TLightQuery *q = WorkQuery();
        q->Close();
        // A child with several links to this table gives several rows. The sort puts them side by
        // side, so comparing with the last entry is enough to merge them: rows with DEL_ACT "" and
        // "X" become one child with NoDelete set. The table's link to itself is left out.
        q->SetSQL(QStringLiteral("select L.CHILD, T.IS_AUX, L.DEL_ACT from TABLELINK L, METATABLE T where L.PARENT = %1 "
                                 "and L.CHILD <> %1 and T.TABLE_NAME = L.CHILD order by L.CHILD")
                      .arg(SqlStr(n)));
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            const QString name = q->GetField(0)->AsString().trimmed();
            if (children.isEmpty() || children.last().Name.compare(name, Qt::CaseInsensitive) != 0)
                children.append(Child{name, storedFlag(q->GetField(1)->AsString()), false});
            children.last().NoDelete |= q->GetField(2)->AsString().trimmed().compare(QLatin1String("X"),
                                                                                   Qt::CaseInsensitive) == 0;
        }
        q->Close();
    }
    for (const Child &child : children) {
        // A bare description stands in for the child, with its name, the access and the stored
        // auxiliary flag but no fields. The flag is set either way, so that the rebuilt trigger
        // follows the child's row and not a default.
        TTableStruct other;
        other.SetName(Name());
        other.OwnAccess = GetAccess();
        other.TableName = child.Name;
        other.UpgradeAction = uaAlter;
        other.AuxFlagAction = child.Auxiliary ? faEnable : faDisable;
        TTriggerGenerator childGen(other);
        childGen.RebuildInsertTrigger();
        if (child.NoDelete)
            childGen.RebuildDeleteTrigger();
    }
}

// ---------------------------------------------------------------- views

void TTableStruct::CreateViewFromSQL(TDBAccess *access, const TStrings &lines)
{
    if (!access)
        RaiseDBKernelError(QStringLiteral("TTableStruct %1: not assigned DBAccess.").arg(Name()));
    validateFields(true);
    OwnAccess = access;
    BindWorkQueries(access);
    const QString name = GetTableName();
    const auto run = [&] {
        // Makes ExecuteDrop take its view branch, which drops only an object found as a view. The
        // setting stays on the description after the call.
        IsView = true;
        ExecuteDrop();
        TLightQuery *q = WorkQuery();
        q->Close();
        TStringList text;
        // The lines are copied, so the heading goes into the copy and the caller's list stays as
        // it was.
        text.Assign(lines);
        text.Insert(0, QStringLiteral("create VIEW ") +
                           (statementServer() == tableddl_cpp::kSqlServer ? QStringLiteral("dbo.") : QString()) +
                           SqlName(name) + QStringLiteral(" as "));
        execStatement(text.ToStringList().join(QStringLiteral("\r\n")));
        InsertTableMetadata();
        InsertLinkRows();
        SyncFieldOrder();
    };
    tableddl_cpp::namingServerErrors(name, [&] {
        // A System description runs its steps directly, without a transaction opened here; for
        // others the drop, the create and the metadata form one transaction.
        if (System) {
            run();
            return;
        }
        access->InTransaction(run);
    });
    // Reached only when the steps went through; an error leaves the method before the reload.
    access->ReloadTableMetadata(name, false);
}

void TTableStruct::DropInTransaction(TDBAccess *access)
{
    if (!access)
        RaiseDBKernelError(QStringLiteral("TTableStruct %1: not assigned DBAccess.").arg(Name()));
    // The given access becomes the description's own only if neither it nor its version has one;
    // the work queries are bound to the given one in either case.
    if (!OwnAccess && !(DBVersion() && DBVersion()->Access()))
        OwnAccess = access;
    BindWorkQueries(access);
    // Keeps ExecuteDrop away from its table branch: the metadata for the name is deleted, but a
    // real table of that name is not dropped.
    IsView = true;
    tableddl_cpp::namingServerErrors(GetTableName(), [&] {
        access->InTransaction([&] { ExecuteDrop(); });
    });
}
