#include "orv_lib/dbkernel/schema/table/tablemeta.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <algorithm>
#include <optional>

namespace tablemeta_cpp {

void exec(TLightQuery *q, const QStringList &lines)
{
    SetWorkQueryLines(q, lines);
    q->ExecSQL();
}

// What a write of a table's metadata rows changes.
enum class TMetaWrite
{
    Rows,       // its rows, its fields, the links it is the child of
    AsParent,   // those and the links whose master it is
    TableRow,   // columns of its METATABLE row alone
    Fields,     // its METAFIELD rows alone
    FieldValues, // its METAFIELD rows alone, no row added and no ORD written
    FieldOrder, // the ORD of its METAFIELD rows alone
    Links,      // the links it is the child of alone (of the master parent)
    ActionlessLinks, // the same, neither the rows written nor those they replace with a delete action
};

// Runs a write of metadata rows (METATABLE, METAFIELD, TABLELINK) that
// concern the table alone: within a run only what is kept of that table
// and the write touched goes.
void execMeta(TLightQuery *q, const QString &table, TMetaWrite wrote = TMetaWrite::Rows,
              const QString &parent = QString())
{
    TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr;
    {
        const TRunCache::TOwnWrite own(cache);
        q->ExecSQL();
    }
    if (!cache)
        return;
    switch (wrote) {
    case TMetaWrite::Rows:
    case TMetaWrite::AsParent:
        cache->DropMetadataOf(table, wrote == TMetaWrite::AsParent);
        break;
    case TMetaWrite::TableRow:
        cache->DropTableRowOf(table);
        break;
    case TMetaWrite::Fields:
    case TMetaWrite::FieldValues:
        cache->FieldRowsWritten(table, wrote == TMetaWrite::FieldValues);
        break;
    case TMetaWrite::FieldOrder:
        cache->FieldOrderWritten(table);
        break;
    case TMetaWrite::Links:
    case TMetaWrite::ActionlessLinks:
        cache->ChildLinksWritten(table, parent, wrote == TMetaWrite::ActionlessLinks);
        break;
    }
}

// Runs a write that adds METAFIELD rows of the table alone, whose kept
// columns the run is told (all: the table has no other rows).
void execFieldRows(TLightQuery *q, const QString &table, const QList<TRunCache::TFieldRow> &rows, bool all)
{
    TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr;
    {
        const TRunCache::TOwnWrite own(cache);
        q->ExecSQL();
    }
    if (cache)
        cache->FieldRowsAdded(table, rows, all);
}

TRunCache::TFieldRow keptFieldRow(const TFieldItem *field)
{
    return TRunCache::FieldRow(field->FieldName, field->Options.Contains(foRequired), int(field->DataType));
}

// Runs a write of text columns of the table's METATABLE row alone: within
// a run the row kept takes the texts written.
void execTableRow(TLightQuery *q, const QString &table, const QList<QPair<QString, QString>> &texts)
{
    TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr;
    {
        const TRunCache::TOwnWrite own(cache);
        q->ExecSQL();
    }
    if (cache)
        cache->TableRowWritten(table, texts);
}

// The first column of the first row as text (empty without a row).
QString firstValue(TLightQuery *q, const QStringList &lines)
{
    SetWorkQueryLines(q, lines);
    q->Open();
    const QString v = q->IsEmpty() ? QString() : q->GetField(0)->AsString();
    q->Close();
    return v;
}

// The name=value lines as stored in a CUSTOM column (no final line break).
QString customText(const TStrings *lines)
{
    QString t = lines->Text();
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    return t;
}

void setText(TLightQuery *q, const QString &name, const QString &value) { q->ParamByName(name)->SetAsString(value); }

// A flag column: the text T or F on Oracle, a Boolean elsewhere.
void setFlag(TLightQuery *q, const QString &name, bool value, bool oracle)
{
    if (oracle)
        setText(q, name, value ? QStringLiteral("T") : QStringLiteral("F"));
    else
        q->ParamByName(name)->SetAsBoolean(value);
}

void setInt(TLightQuery *q, const QString &name, int value) { q->ParamByName(name)->SetAsInteger(value); }

// The statement that inserts the METAFIELD row of a field, its parameters
// named with the suffix; with order, its ORD too.
QStringList fieldRowInsert(const QString &suffix, bool order = false)
{
    const QString insert = QStringLiteral("insert into METAFIELD(TABLE_NAME,FIELD_NAME,REQUIRED,VISIBLE,METATYPE,CUSTOM,"
                                          "DATATYPE,FSIZE,FPREC,ORIGIN, NATIVE_NAME") +
                           (order ? QStringLiteral(",ORD)") : QStringLiteral(")"));
    if (suffix.isEmpty() && !order)
        return {insert, QStringLiteral("values (:TABLE_NAME,:FIELD_NAME,:REQUIRED,:VISIBLE,:METATYPE,:CUSTOM,:DATATYPE,"
                                       ":FSIZE,:FPREC,:ORIGIN, :NATIVE_NAME)")};
    // Each parameter's name gets the suffix.
    QString values;
    values.reserve(176);
    values += QLatin1String("values (");
    const char *const names[] = {"TABLE_NAME", "FIELD_NAME", "REQUIRED", "VISIBLE", "METATYPE",    "CUSTOM",
                                 "DATATYPE",   "FSIZE",      "FPREC",    "ORIGIN",  "NATIVE_NAME", "ORD"};
    for (const char *name : names) {
        if (name == names[11] && !order)
            break;
        if (name != names[0])
            values += name == names[10] ? QLatin1String(", ") : QLatin1String(",");
        values += QLatin1Char(':') + QLatin1String(name) + suffix;
    }
    values += QLatin1Char(')');
    return {insert, values};
}

// The parameters of a field's row in fieldRowInsert's order (ORD aside),
// each found by param(k).
template <typename TParamAt>
void setFieldRowParams(const TParamAt &param, const QString &table, const TFieldItem *field, bool oracle)
{
    const auto flag = [&](int k, bool value) {
        if (oracle)
            param(k)->SetAsString(value ? QStringLiteral("T") : QStringLiteral("F"));
        else
            param(k)->SetAsBoolean(value);
    };
    param(0)->SetAsString(table);
    param(1)->SetAsString(field->FieldName);
    flag(2, field->Options.Contains(foRequired));
    flag(3, !field->Options.Contains(foHidden));
    param(4)->SetAsString(field->MetaType);
    param(5)->SetAsString(customText(field->Custom));
    param(6)->SetAsInteger(int(field->DataType));
    param(7)->SetAsInteger(field->Size);
    param(8)->SetAsInteger(field->Precision);
    param(9)->SetAsString(field->Origin);
    param(10)->SetAsString(field->NativeName);
}

void setFieldRow(TLightQuery *q, const QString &table, const TFieldItem *field, const QString &suffix, bool oracle)
{
    static const char *const names[] = {"TABLE_NAME", "FIELD_NAME", "REQUIRED", "VISIBLE", "METATYPE", "CUSTOM",
                                        "DATATYPE",   "FSIZE",      "FPREC",    "ORIGIN",  "NATIVE_NAME"};
    setFieldRowParams([&](int k) { return q->ParamByName(QLatin1String(names[k]) + suffix); }, table, field, oracle);
}

// The lines of one batch of rows from..to-1 (one statement with a list of
// rows, or a statement each), made once a thread for the batches met.
const QStringList &fieldRowsInsert(int from, int to, bool order, bool rowList)
{
    thread_local QHash<quint64, QStringList> made;
    const quint64 key = quint64(from) << 34 | quint64(to) << 2 | quint64(order) << 1 | quint64(rowList);
    if (const auto it = made.constFind(key); it != made.cend())
        return *it;
    if (made.size() >= 64)
        made.clear();
    QStringList lines;
    for (int i = from; i < to; ++i) {
        QStringList row = fieldRowInsert(QString::number(i), order);
        if (!rowList)
            lines << row;
        else if (i == from)
            lines << row.at(0) << row.at(1);
        else
            lines << QLatin1Char(',') + row.at(1).mid(int(qstrlen("values ")));
    }
    return *made.insert(key, lines);
}

QString tf(bool value) { return value ? QStringLiteral("T") : QStringLiteral("F"); }

// Whether the server takes several rows in one VALUES list (SQL Server 2008 on).
bool manyRowValues(const TDBAccess *access, bool oracle)
{
    return access && !oracle && access->GetServerMajorVersion() >= 10;
}

} // namespace tablemeta_cpp

QString DeleteActionCode(int deleteAction)
{
    switch (TDeleteAction(deleteAction)) {
    case daCascade:
        return QStringLiteral("C");
    case daRestrict:
        return QStringLiteral("R");
    case daSetNull:
        return QStringLiteral("N");
    case daNoDelete:
        return QStringLiteral("X");
    default:
        return QStringLiteral(" ");
    }
}

// ------------------------------------------------------------ METATABLE

bool TTableStruct::InsertTableMetadata(bool columnOrder)
{
    using namespace tablemeta_cpp;
    const QString t = GetTableName();
    const bool oracle = GetServerType() == 2;
    TLightQuery *work = WorkQuery();
    if (!System) {
        const int i = Custom->IndexOfName(QStringLiteral("SystemTable"));
        if (i >= 0)
            Custom->Delete(i);
    }
    TLightQuery *q = StatementQuery(work, {QStringLiteral("insert into METATABLE(TABLE_NAME,KEY_FIELDS,SYSTEM,CUSTOM,OWNER_NAME,"),
                 QStringLiteral("INSERT_HEAD,INSERT_BODY,UPDATE_HEAD,UPDATE_BODY,DELETE_HEAD,DELETE_BODY,REPL,"),
                 QStringLiteral("BASE_TABLE, OBJECT_KIND,TRACE_LOG, MIRROR_KEY_FIELDS, IS_AUX)"),
                 QStringLiteral("values(:TABLE_NAME,:KEY_FIELDS,:SYSTEM,:CUSTOM,%1,").arg(SqlStr(OwnerName)),
                 QStringLiteral(":INSERT_HEAD,:INSERT_BODY,:UPDATE_HEAD,:UPDATE_BODY,:DELETE_HEAD,:DELETE_BODY,:REPL,"),
                 QStringLiteral(":BASE_TABLE, :OBJECT_KIND, :TRACE_LOG, :MIRROR_KEY_FIELDS, :IS_AUX)")});
    setText(q, "TABLE_NAME", t);
    setText(q, "KEY_FIELDS", GetKeyFields());
    setFlag(q, "SYSTEM", System, oracle);
    setText(q, "CUSTOM", customText(Custom));
    setText(q, "INSERT_HEAD", InsertHead->Text());
    setText(q, "INSERT_BODY", InsertBody->Text());
    setText(q, "UPDATE_HEAD", UpdateHead->Text());
    setText(q, "UPDATE_BODY", UpdateBody->Text());
    setText(q, "DELETE_HEAD", DeleteHead->Text());
    setText(q, "DELETE_BODY", DeleteBody->Text());
    setFlag(q, "REPL", Replication, oracle);
    setText(q, "BASE_TABLE", BaseTable);
    setText(q, "OBJECT_KIND", IsView ? QStringLiteral("V") : QStringLiteral("T"));
    setText(q, "TRACE_LOG", tf(TraceLogAction == tlaEnable));
    setText(q, "MIRROR_KEY_FIELDS", MirrorKeyFields);
    setText(q, "IS_AUX", tf(AuxFlagAction == faEnable));
    execMeta(q, t);

    TDBAccess *access = q->Access();
    // The columns of a table just made on SQL Server take their places in
    // the order of its fields: colorder is the field's position.
    const bool withOrder = columnOrder && !IsView && GetServerType() == 1 && access && access->RunCache();
    if (access && access->RunCache()) {
        // Within a run the rows of the fields go in batches (12 parameters a
        // row, within the server's 2100 a batch).
        constexpr int kRowsPerBatch = 150;
        // A server that takes several rows in one VALUES list gets them in
        // one statement (its insert trigger runs once for them all).
        const bool rowList = manyRowValues(access, oracle);
        // On SQL Server the rows written are all the table has (its
        // METATABLE row is new, and METAFIELD rows go with theirs): the run
        // keeps them as written.
        QList<TRunCache::TFieldRow> written;
        const bool told = GetServerType() == 1;
        for (int from = 0; from < Fields->Count(); from += kRowsPerBatch) {
            const int to = std::min(Fields->Count(), from + kRowsPerBatch);
            q = StatementQuery(work, fieldRowsInsert(from, to, withOrder, rowList));
            // The parameters come row by row in the text's order, each name
            // once: each row's are found by their place (by their names
            // should the list be otherwise).
            const int perRow = withOrder ? 12 : 11;
            TParams &params = q->Params();
            const auto placed = [&](int i) {
                const int last = (i - from + 1) * perRow - 1;
                const QString n = QString::number(i);
                return last < params.Count() &&
                       params.Items(last - perRow + 1)->Name == QLatin1String("TABLE_NAME") + n &&
                       params.Items(last)->Name == (withOrder ? QStringLiteral("ORD") : QStringLiteral("NATIVE_NAME")) + n;
            };
            for (int i = from; i < to; ++i) {
                const int base = (i - from) * perRow;
                if (placed(i)) {
                    setFieldRowParams([&](int k) { return params.Items(base + k); }, t, Fields->GetItem(i), oracle);
                    if (withOrder)
                        params.Items(base + 11)->SetAsInteger(i + 1);
                    continue;
                }
                setFieldRow(q, t, Fields->GetItem(i), QString::number(i), oracle);
                if (withOrder)
                    setInt(q, QStringLiteral("ORD") + QString::number(i), i + 1);
            }
            if (!told) {
                execMeta(q, t, TMetaWrite::Fields);
                continue;
            }
            for (int i = from; i < to; ++i)
                written.append(keptFieldRow(Fields->GetItem(i)));
            execFieldRows(q, t, written, true);
        }
    } else {
        for (int i = 0; i < Fields->Count(); ++i)
            InsertFieldRow(Fields->GetItem(i));
    }

    QString actions = QStringLiteral("select,insert,update,delete");
    if (!oracle && access && access->IsServer2005OrLater())
        actions += QStringLiteral(",alter");
    const QString grantee = oracle ? QStringLiteral("\"DEFAULT\"") : QStringLiteral("PUBLIC");
    q = work;
    exec(q, {IsView ? QStringLiteral("grant select on ") + SqlName(t) + QStringLiteral(" to ") + grantee
                    : QStringLiteral("grant ") + actions + QStringLiteral(" on ") + SqlName(t) +
                          QStringLiteral(" to ") + grantee});

    if (IsTemporaryCopy)
        return withOrder;
    const QStringList rights = IsView ? QStringList{QStringLiteral("S")}
                                      : QStringList{QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("U"),
                                                    QStringLiteral("D")};
    if (access && access->RunCache()) {
        // Within a run the rights go as one batch.
        QStringList lines;
        const bool rowList = manyRowValues(access, oracle);
        for (const QString &r : rights) {
            if (!rowList || lines.isEmpty())
                lines << QStringLiteral("insert into ROLEPERM(DBROLE_ID,TABLE_NAME,ACTION,KIND)")
                      << QStringLiteral("values(0,%1,%2,1)").arg(SqlStr(t), SqlStr(r));
            else
                lines << QStringLiteral(",(0,%1,%2,1)").arg(SqlStr(t), SqlStr(r));
        }
        exec(q, lines);
        return withOrder;
    }
    SetWorkQueryLines(q, {QStringLiteral("insert into ROLEPERM(DBROLE_ID,TABLE_NAME,ACTION,KIND)"),
                 QStringLiteral("values(0,%1,:ACTION,1)").arg(SqlStr(t))});
    for (const QString &r : rights) {
        setText(q, "ACTION", r);
        q->ExecSQL();
    }
    return withOrder;
}

void TTableStruct::UpdateTableMetadata()
{
    using namespace tablemeta_cpp;
    const QString t = GetTableName();
    TLightQuery *q = WorkQuery();
    // Within a run, a row that holds the mirror keys already and nothing
    // else to write is left as it is (METATABLE has no update trigger).
    if (!CustomChanged && ChangedTriggerParts == 0 && !AuxChanged && TraceLogAction == tlaDefault &&
        ReplicationChange == 0)
        if (const std::optional<TRunCell> kept = KeptMetaValue(q->Access(), t, "MIRROR_KEY_FIELDS"))
            if (kept->Row && !kept->Null && kept->Text == MirrorKeyFields)
                return;
    WorkLines->Clear();
    if (CustomChanged)
        WorkLines->Add(QStringLiteral("CUSTOM = :CUSTOM"));
    if (ChangedTriggerParts & 1)
        WorkLines->Add(QStringLiteral("INSERT_HEAD = :IH,INSERT_BODY = :IB"));
    if (ChangedTriggerParts & 2)
        WorkLines->Add(QStringLiteral("UPDATE_HEAD = :UH,UPDATE_BODY = :UB"));
    if (ChangedTriggerParts & 4)
        WorkLines->Add(QStringLiteral("DELETE_HEAD = :DH,DELETE_BODY = :DB"));
    WorkLines->Add(QStringLiteral("MIRROR_KEY_FIELDS = :MIRROR_KEY_FIELDS"));
    if (AuxChanged)
        WorkLines->Add(AuxFlagAction == faEnable ? QStringLiteral("IS_AUX = 'T'") : QStringLiteral("IS_AUX = 'F'"));
    QString set = WorkLines->ToStringList().join(QLatin1Char(','));
    if (TraceLogAction != tlaDefault)
        set += QStringLiteral(", ") + QStringLiteral("TRACE_LOG = ") +
               (TraceLogAction == tlaEnable ? QStringLiteral("'T'") : QStringLiteral("'F'"));
    QStringList lines{QStringLiteral("update METATABLE set ") + set};
    if (ReplicationChange != 0)
        lines << QStringLiteral(", REPL = :REPL");
    lines << QStringLiteral("where TABLE_NAME = %1").arg(SqlStr(t));
    SetWorkQueryLines(q, lines);
    setText(q, "MIRROR_KEY_FIELDS", MirrorKeyFields);
    if (CustomChanged)
        setText(q, "CUSTOM", customText(Custom));
    if (ChangedTriggerParts & 1) {
        setText(q, "IH", InsertHead->Text());
        setText(q, "IB", InsertBody->Text());
    }
    if (ChangedTriggerParts & 2) {
        setText(q, "UH", UpdateHead->Text());
        setText(q, "UB", UpdateBody->Text());
    }
    if (ChangedTriggerParts & 4) {
        setText(q, "DH", DeleteHead->Text());
        setText(q, "DB", DeleteBody->Text());
    }
    if (ReplicationChange != 0)
        q->ParamByName(QStringLiteral("REPL"))->SetAsBoolean(Replication);
    if (AuxChanged || TraceLogAction != tlaDefault || ReplicationChange != 0) {
        execMeta(q, t, TMetaWrite::TableRow);
    } else {
        QList<QPair<QString, QString>> texts{{QStringLiteral("MIRROR_KEY_FIELDS"), MirrorKeyFields}};
        if (CustomChanged)
            texts.append({QStringLiteral("CUSTOM"), customText(Custom)});
        if (ChangedTriggerParts & 1)
            texts << qMakePair(QStringLiteral("INSERT_HEAD"), InsertHead->Text())
                  << qMakePair(QStringLiteral("INSERT_BODY"), InsertBody->Text());
        if (ChangedTriggerParts & 2)
            texts << qMakePair(QStringLiteral("UPDATE_HEAD"), UpdateHead->Text())
                  << qMakePair(QStringLiteral("UPDATE_BODY"), UpdateBody->Text());
        if (ChangedTriggerParts & 4)
            texts << qMakePair(QStringLiteral("DELETE_HEAD"), DeleteHead->Text())
                  << qMakePair(QStringLiteral("DELETE_BODY"), DeleteBody->Text());
        execTableRow(q, t, texts);
    }
    if (AuxChanged)
        if (TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr)
            cache->AuxFlagWritten();

    if (ReplicationChange != 1)
        return;
    // Replication switched on: every row without a version gets one.
    const QString key = firstValue(q, {QStringLiteral("select KEY_FIELDS from METATABLE where TABLE_NAME = %1")
                                           .arg(SqlStr(t))})
                            .trimmed();
    if (key.isEmpty() || key.contains(QLatin1Char(',')))
        RaiseDBKernelError(
            QStringLiteral("TTableStruct %1: table %2 needs a key of one column to be replicated (key: \"%3\").")
                .arg(Name(), t, key));
    const bool patients =
        !firstValue(q, {QStringLiteral("select FIELD_NAME from METAFIELD where FIELD_NAME = 'PATIENTS_ID' and "
                                       "TABLE_NAME = %1")
                            .arg(SqlStr(t))})
             .isEmpty();
    const QString insert = patients
        ? QStringLiteral("insert REC_VERSION(TABLE_NAME,UNIREC_ID,REC_GUID,VERSION_GUID,ISDELETED,PATIENTS_ID)")
        : QStringLiteral("insert REC_VERSION(TABLE_NAME,UNIREC_ID,REC_GUID,VERSION_GUID,ISDELETED)");
    const QString select =
        QStringLiteral("select %1,%2,NEWID(),NEWID(),0%3 from %4 SRC")
            .arg(SqlStr(t), SqlName(key), patients ? QStringLiteral(",PATIENTS_ID") : QString(), SqlName(t));
    exec(q, {insert, select,
             QStringLiteral("where not exists(select * from REC_VERSION RV where RV.TABLE_NAME = %1 and "
                            "RV.UNIREC_ID = SRC.%2)")
                 .arg(SqlStr(t), SqlName(key))});
}

void TTableStruct::UpdateKeyFieldsRow(const TIndexItem *primaryIndex)
{
    using namespace tablemeta_cpp;
    TLightQuery *q = StatementQuery(WorkQuery(), {QStringLiteral("update METATABLE set KEY_FIELDS=:KEY_FIELDS, MIRROR_KEY_FIELDS = :MIRROR_KEY_FIELDS"),
                 QStringLiteral("where TABLE_NAME=:TABLE_NAME")});
    const QString keys = primaryIndex ? primaryIndex->IndexFields : GetKeyFields();
    setText(q, "KEY_FIELDS", keys);
    setText(q, "MIRROR_KEY_FIELDS", MirrorKeyFields);
    setText(q, "TABLE_NAME", GetTableName());
    execTableRow(q, GetTableName(),
                 {{QStringLiteral("KEY_FIELDS"), keys}, {QStringLiteral("MIRROR_KEY_FIELDS"), MirrorKeyFields}});
}

// ------------------------------------------------------------ METAFIELD

void TTableStruct::InsertFieldRow(const TFieldItem *field)
{
    using namespace tablemeta_cpp;
    const bool oracle = GetServerType() == 2;
    TLightQuery *q = StatementQuery(WorkQuery(), fieldRowInsert(QString()));
    setFieldRow(q, GetTableName(), field, QString(), oracle);
    if (GetServerType() == 1)
        execFieldRows(q, GetTableName(), {keptFieldRow(field)}, false);
    else
        execMeta(q, GetTableName(), TMetaWrite::Fields);
}

void TTableStruct::UpdateFieldRow(const TFieldItem *field)
{
    using namespace tablemeta_cpp;
    // The dialect of the version's access (the description's without one).
    const bool oracle = (DBVersion() && DBVersion()->Access() ? DBVersion()->GetServerType() : GetServerType()) == 2;
    TLightQuery *q = StatementQuery(WorkQuery(), {QStringLiteral("update METAFIELD set VISIBLE=:VISIBLE,CUSTOM = :CUSTOM,METATYPE=:METATYPE,"),
                 QStringLiteral("  REQUIRED=:REQUIRED,DATATYPE=:DATATYPE,FSIZE = :FSIZE,FPREC=:FPREC"),
                 QStringLiteral("where TABLE_NAME = :TABLE_NAME and FIELD_NAME = :FIELD_NAME")});
    setFlag(q, "VISIBLE", !field->Options.Contains(foHidden), oracle);
    setText(q, "CUSTOM", customText(field->Custom));
    setText(q, "METATYPE", field->MetaType);
    setFlag(q, "REQUIRED", field->Options.Contains(foRequired), oracle);
    setInt(q, "DATATYPE", int(field->DataType));
    setInt(q, "FSIZE", field->Size);
    setInt(q, "FPREC", field->Precision);
    setText(q, "TABLE_NAME", GetTableName());
    setText(q, "FIELD_NAME", field->FieldName);
    execMeta(q, GetTableName(), TMetaWrite::FieldValues);
}

void TTableStruct::DeleteFieldRow(const TFieldItem *field)
{
    using namespace tablemeta_cpp;
    TLightQuery *q = StatementQuery(WorkQuery(), {QStringLiteral("delete from  METAFIELD"),
                 QStringLiteral("where TABLE_NAME = :TABLE_NAME and FIELD_NAME = :FIELD_NAME")});
    setText(q, "TABLE_NAME", GetTableName());
    setText(q, "FIELD_NAME", field->FieldName);
    execMeta(q, GetTableName(), TMetaWrite::FieldValues);
}

// ------------------------------------------------------------ TABLELINK

void TTableStruct::InsertLinkRow(const TLinkItem *link, bool noOldRow)
{
    using namespace tablemeta_cpp;
    const QString child = link->ChildTable.isEmpty() ? GetTableName() : link->ChildTable;
    const QStringList insert{
        QStringLiteral("insert into TABLELINK(PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,CUSTOM, KIND)"),
        QStringLiteral("values(:PARENT,:CHILD,:KEY_FIELDS,:REF_FIELDS,:DEL_ACT,:CUSTOM, :KIND)")};
    TLightQuery *q = WorkQuery();
    // Within a run the old row goes and the new one comes in one batch.
    const bool inRun = q->Access() && q->Access()->RunCache();
    if (!inRun)
        DeleteLinkRow(link);
    q = StatementQuery(q, inRun ? QStringList{QStringLiteral("delete from TABLELINK where PARENT = :OLD_PARENT and "
                                                            "CHILD = :OLD_CHILD and REF_FIELDS = :OLD_REF_FIELDS")} +
                                     insert
                               : insert);
    if (inRun) {
        setText(q, "OLD_PARENT", link->MasterTable);
        setText(q, "OLD_CHILD", GetTableName());
        setText(q, "OLD_REF_FIELDS", link->MasterFields);
    }
    setText(q, "PARENT", link->MasterTable);
    setText(q, "CHILD", child);
    setText(q, "KEY_FIELDS", link->MasterKeyFields);
    setText(q, "REF_FIELDS", link->MasterFields);
    const QString action = DeleteActionCode(link->DeleteAction);
    setText(q, "DEL_ACT", action);
    setText(q, "CUSTOM", customText(link->Custom));
    setText(q, "KIND", GetLinkKindCode(link->Kind));
    // A row without a delete action (the server compares ' ' equal to '')
    // that replaces none leaves the joins that read only links with one
    // as they were.
    const bool actionless = noOldRow && child == GetTableName() && action.trimmed().isEmpty();
    execMeta(q, child, actionless ? TMetaWrite::ActionlessLinks : TMetaWrite::Links, link->MasterTable);
    if (inRun && child != GetTableName())
        q->Access()->RunCache()->ChildLinksWritten(GetTableName(), link->MasterTable);
}

void TTableStruct::DeleteLinkRow(const TLinkItem *link)
{
    using namespace tablemeta_cpp;
    TLightQuery *q = StatementQuery(WorkQuery(), {QStringLiteral("delete from TABLELINK where PARENT = :PARENT and CHILD = :CHILD and REF_FIELDS = "
                                ":REF_FIELDS")});
    setText(q, "PARENT", link->MasterTable);
    setText(q, "CHILD", GetTableName());
    setText(q, "REF_FIELDS", link->MasterFields);
    execMeta(q, GetTableName(), TMetaWrite::Links, link->MasterTable);
}

void TTableStruct::UpdateLinkRow(const TLinkItem *link)
{
    using namespace tablemeta_cpp;
    TLightQuery *q = WorkQuery();
    SetWorkQueryLines(q,
         {QStringLiteral("update TABLELINK set DEL_ACT=%1,CUSTOM=%2, KIND = %3")
              .arg(SqlStr(DeleteActionCode(link->DeleteAction)), SqlStr(customText(link->Custom)),
                   SqlStr(GetLinkKindCode(link->Kind))),
          QStringLiteral("where CHILD=%1 and PARENT=%2 and REF_FIELDS=%3")
              .arg(SqlStr(GetTableName()), SqlStr(link->MasterTable), SqlStr(link->MasterFields))});
    execMeta(q, GetTableName(), TMetaWrite::Links, link->MasterTable);
}

void TTableStruct::InsertLinkRows(bool afterDelete)
{
    // Within a run the rows that replace none go in one batch, in their
    // order among the others.
    const bool inRun = WorkQuery()->Access() && WorkQuery()->Access()->RunCache();
    QList<const TLinkItem *> fresh;
    for (int i = 0; i < Links->Count(); ++i) {
        const TLinkItem *link = Links->GetItem(i);
        if (link->UpgradeAction == uaDrop)
            continue;
        // A link written before with the same parent and fields left a row
        // this one replaces.
        bool noOldRow = afterDelete;
        for (int j = 0; noOldRow && j < i; ++j) {
            const TLinkItem *before = Links->GetItem(j);
            noOldRow = before->UpgradeAction == uaDrop ||
                       before->MasterTable.compare(link->MasterTable, Qt::CaseInsensitive) != 0 ||
                       before->MasterFields.compare(link->MasterFields, Qt::CaseInsensitive) != 0;
        }
        if (inRun && noOldRow) {
            fresh << link;
            continue;
        }
        insertNewLinkRows(fresh);
        fresh.clear();
        InsertLinkRow(link, noOldRow);
    }
    insertNewLinkRows(fresh);
}

void TTableStruct::insertNewLinkRows(const QList<const TLinkItem *> &links)
{
    using namespace tablemeta_cpp;
    if (links.isEmpty())
        return;
    TLightQuery *q = WorkQuery();
    TDBAccess *access = q->Access();
    const bool rowList = manyRowValues(access, GetServerType() == 2);
    const QString insert = QStringLiteral("insert into TABLELINK(PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,CUSTOM, KIND)");
    QStringList lines;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString values = QStringLiteral("(:PARENT%1,:CHILD%1,:KEY_FIELDS%1,:REF_FIELDS%1,:DEL_ACT%1,:CUSTOM%1, :KIND%1)")
                                   .arg(i);
        if (i == 0 || !rowList)
            lines << insert << QStringLiteral("values") + values;
        else
            lines << QLatin1Char(',') + values;
    }
    q = StatementQuery(q, lines);
    QStringList children;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const TLinkItem *link = links[i];
        const QString child = link->ChildTable.isEmpty() ? GetTableName() : link->ChildTable;
        const QString n = QString::number(i);
        const auto param = [&](const char *name) { return QLatin1String(name) + n; };
        setText(q, param("PARENT"), link->MasterTable);
        setText(q, param("CHILD"), child);
        setText(q, param("KEY_FIELDS"), link->MasterKeyFields);
        setText(q, param("REF_FIELDS"), link->MasterFields);
        setText(q, param("DEL_ACT"), DeleteActionCode(link->DeleteAction));
        setText(q, param("CUSTOM"), customText(link->Custom));
        setText(q, param("KIND"), GetLinkKindCode(link->Kind));
        children << child;
    }
    TRunCache *cache = access ? access->RunCache() : nullptr;
    {
        const TRunCache::TOwnWrite own(cache);
        q->ExecSQL();
    }
    if (!cache)
        return;
    // What is kept of each link's ends goes as after a write of its row alone.
    for (qsizetype i = 0; i < links.size(); ++i) {
        const TLinkItem *link = links[i];
        const bool actionless =
            children[i] == GetTableName() && DeleteActionCode(link->DeleteAction).trimmed().isEmpty();
        cache->ChildLinksWritten(children[i], link->MasterTable, actionless);
        if (children[i] != GetTableName())
            cache->ChildLinksWritten(GetTableName(), link->MasterTable);
    }
}

// ------------------------------------------------------------ drop, rename

void TTableStruct::DeleteTableMetadata()
{
    using namespace tablemeta_cpp;
    const QString t = SqlStr(GetTableName());
    TLightQuery *q = WorkQuery();
    // The rows of the table, and the links of which it is either end; within
    // a run as one batch.
    const QStringList statements{
        QStringLiteral("delete from METATABLE where TABLE_NAME = ") + t,
        QStringLiteral("delete from METAFIELD where TABLE_NAME = ") + t,
        QStringLiteral("delete from TABLELINK where PARENT = ") + t + QStringLiteral(" or CHILD = ") + t,
        QStringLiteral("delete from ROLEPERM where TABLE_NAME = ") + t};
    if (q->Access() && q->Access()->RunCache()) {
        SetWorkQueryLines(q, statements);
        execMeta(q, GetTableName(), TMetaWrite::AsParent);
        return;
    }
    for (const QString &sql : statements)
        exec(q, {sql});
}

void TTableStruct::RenameTableMetadata(const QString &newName)
{
    using namespace tablemeta_cpp;
    const QString n = SqlStr(newName), o = SqlStr(GetTableName());
    TLightQuery *q = WorkQuery();
    TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr;
    {
        const TRunCache::TOwnWrite own(cache);
        for (const char *table : {"METATABLE", "METAFIELD", "REC_VERSION"})
            exec(q, {QStringLiteral("update %1 set TABLE_NAME = %2 where TABLE_NAME = %3").arg(QLatin1String(table), n, o)});
    }
    if (cache)
        cache->MetadataRenamed(q->Access(), GetTableName(), newName);
}

void TTableStruct::RenameLinkAndRoleRows(const QString &newName)
{
    using namespace tablemeta_cpp;
    const QString n = SqlStr(newName), o = SqlStr(GetTableName());
    TLightQuery *q = WorkQuery();
    TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr;
    {
        const TRunCache::TOwnWrite own(cache);
        exec(q, {QStringLiteral("update TABLELINK set PARENT = %1 where PARENT = %2").arg(n, o)});
        exec(q, {QStringLiteral("update TABLELINK set CHILD = %1 where CHILD = %2").arg(n, o)});
        exec(q, {QStringLiteral("update ROLEPERM set TABLE_NAME = %1 where TABLE_NAME = %2").arg(n, o)});
    }
    if (cache)
        cache->LinksRenamed(q->Access(), GetTableName(), newName);
}

// ------------------------------------------------------------ field order

void SyncMetaFieldOrder(TDBAccess *access, const QString &tableName)
{
    if (!access)
        RaiseDBKernelError(QStringLiteral("SyncMetaFieldOrder: not assigned DBAccess."));
    if (access->GetServerType() != 1)
        return;
    // Within a run, a table whose ORD the run set and whose columns and
    // rows have not changed since would get the same values again.
    TRunCache *cache = access->RunCache();
    if (cache && !tableName.isEmpty() && cache->FieldOrderStands(tableName))
        return;
    QStringList lines{QStringLiteral("update METAFIELD set ORD = c.colorder"),
                      QStringLiteral("from syscolumns c, METAFIELD MF "),
                      QStringLiteral("where c.id = object_id(MF.TABLE_NAME) and c.name = MF.FIELD_NAME")};
    // Within a run the statement (no parameters in it) goes on the query the
    // thread keeps for plain texts: one of its own would be made and dropped
    // for every table.
    std::optional<TLightQuery> own;
    TLightQuery *q = tableName.isEmpty() ? nullptr : PlainStatementQuery(access);
    if (!q) {
        q = &own.emplace();
        q->SetAccess(access);
        q->MacroCheck = false;
    }
    if (tableName.isEmpty()) {
        // Every table's ORD alone: within a run the next metadata load
        // reads again the tables whose field order it finds changed.
        SetWorkQueryLines(q, lines);
        {
            const TRunCache::TOwnWrite write(cache);
            q->ExecSQL();
        }
        if (cache)
            cache->FieldColumnsWrittenOfAllTables({QStringLiteral("ORD")});
        return;
    }
    lines << QStringLiteral("and Upper(MF.TABLE_NAME) = Upper(%1)").arg(SqlStr(tableName));
    SetWorkQueryLines(q, lines);
    tablemeta_cpp::execMeta(q, tableName, tablemeta_cpp::TMetaWrite::FieldOrder);
    if (cache)
        cache->SetFieldOrderStands(tableName);
}

void TTableStruct::SyncFieldOrder()
{
    using namespace tablemeta_cpp;
    const QString name = NewName.isEmpty() ? GetTableName() : NewName;
    TLightQuery *q = WorkQuery();
    if (GetServerType() == 1) {
        SyncMetaFieldOrder(q->Access() ? q->Access() : GetAccess(), name);
        return;
    }
    // Other servers: the columns of an empty select against the stored
    // order; written only when they differ.
    TLightQuery *cols = WorkQuery2();
    SetWorkQueryLines(cols, {QStringLiteral("select * from ") + SqlName(name) + QStringLiteral(" where 0=1")});
    cols->Open();
    QStringList columns;
    for (int i = 0; i < cols->GetFieldCount(); ++i)
        columns << cols->GetField(i)->FieldName();
    cols->Close();
    SetWorkQueryLines(q, {QStringLiteral("select FIELD_NAME,ORD from METAFIELD where TABLE_NAME = :TABLE_NAME")});
    setText(q, "TABLE_NAME", name);
    q->Open();
    bool same = true;
    for (q->First(); !q->Eof() && same; q->Next()) {
        const QString field = q->FieldByName(QStringLiteral("FIELD_NAME"))->AsString();
        qsizetype pos = -1;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].compare(field, Qt::CaseInsensitive) == 0) {
                pos = i;
                break;
            }
        same = q->FieldByName(QStringLiteral("ORD"))->AsInteger() == pos + 1;
    }
    q->Close();
    if (same)
        return;
    SetWorkQueryLines(q, {QStringLiteral("update METAFIELD set ORD = :ORD where TABLE_NAME = :TABLE_NAME and FIELD_NAME = "
                                ":FIELD_NAME")});
    for (qsizetype i = 0; i < columns.size(); ++i) {
        setInt(q, "ORD", int(i + 1));
        setText(q, "TABLE_NAME", name);
        setText(q, "FIELD_NAME", columns[i]);
        q->ExecSQL();
    }
}

// ------------------------------------------------------------ trigger bodies

void TTableStruct::LoadTriggerBodies()
{
    if (TableName.isEmpty())
        RaiseDBKernelError(QStringLiteral("TTableStruct: Table name not defined."));
    TLightQuery q;
    q.SetAccess(OwnAccess);
    q.MacroCheck = false;
    SetWorkQueryLines(&q, {QStringLiteral("Select INSERT_BODY, UPDATE_BODY, DELETE_BODY from METATABLE where "
                                                "TABLE_NAME=:TABLE_NAME")});
    tablemeta_cpp::setText(&q, "TABLE_NAME", TableName);
    q.Open();
    const bool found = !q.IsEmpty();
    InsertBody->SetText(found ? q.FieldByName(QStringLiteral("INSERT_BODY"))->AsString() : QString());
    UpdateBody->SetText(found ? q.FieldByName(QStringLiteral("UPDATE_BODY"))->AsString() : QString());
    DeleteBody->SetText(found ? q.FieldByName(QStringLiteral("DELETE_BODY"))->AsString() : QString());
    q.Close();
}
