/*
 * Reads a table's metadata row, columns, indexes and links into row lists, lays an upgrade
 * description over them, and writes the marked rows back as a description of the differences or of
 * the whole table. The load order matters, because the link step uses the column and index rows.
 * Each load step keeps a copy of the rows as read before the overlay; the comparison and a
 * repeated overlay start from those copies. Marks on the rows (none, create, alter, drop) carry
 * the outcome to the write-back. Nearly all reading goes through one shared query, so a result
 * must be used up before the next statement is set.
 */
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace structengine_cpp {

// Indexed by the numeric delete action, so the order must follow TDeleteAction.
const char *const deleteActionTexts[5] = {"None", "Cascade", "Restrict", "Set null", "No Delete"};

// Blanks and control characters removed at both ends.
QString trimText(const QString &s)
{
    // Cuts characters up to code 32 only. QString::trimmed goes by Unicode white space instead, so
    // it would also take a no-break space and would leave a control character such as code 1.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Memo texts compare without their outer blanks and line-break style.
QString memoKey(const QString &s)
{
    // "\r\nA\r\nB " and "A\nB" give the same key, so a memo that merely passed through an editor
    // with other line breaks does not count as changed.
    QString t = trimText(s);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}
bool sameMemo(const QString &a, const QString &b) { return memoKey(a) == memoKey(b); }

// Compares with SameDbName, the rule for names used across the engine, where QStringList::contains
// would want the exact spelling.
bool listHasName(const QStringList &list, const QString &name)
{
    return std::any_of(list.begin(), list.end(), [&](const QString &s) { return SameDbName(s, name); });
}

QString dataTypeName(int dataType)
{
    // Codes 1 to 19 have a name; 0 and anything outside give an empty text instead of reading past
    // the table.
    return dataType > 0 && dataType < 20 ? QString::fromLatin1(DataTypeNames[dataType]) : QString();
}

// The code may come from metadata, so it is checked before the cast; a number outside the enum
// becomes dtUnknown.
TDataType toDataType(int code) { return code >= 0 && code <= int(dtFmtMemo) ? TDataType(code) : dtUnknown; }

bool isIntegerOrAutoinc(int dataType) { return dataType == dtInteger || dataType == dtAutoinc; }

// A declared index's columns as the engine keeps them: a comma list.  The
// declarations separate the columns by "," or by ";" (the form the
// descriptions of the class library write), alike.
QString declaredIndexFields(const QString &fields)
{
    // "A;B" and "A,B" both become "A,B", which lets later code split and compare index columns by
    // comma alone.
    return SplitNameList(fields, TNameSeparators::CommaOrSemicolon, TNameEmpties::Keep).join(QLatin1Char(','));
}

// A statistics index the server made, which the structure leaves out.
bool isStatistics(const QString &name) { return name.contains(QLatin1String("_WA_Sys_")); }

struct TSysIndex
{
    // In sysindexes indid 1 is the clustered index. In status, bit 0x2 marks a unique index and
    // bit 0x800 a primary key.
    int indid = 0;
    QString name;
    int keycnt = 0;
    int status = 0;
    QStringList keys; // the first key columns, read with the row
};

// The key columns read with each index row (index_col answers NULL past
// the last one).
constexpr int kKeysWithRow = 16;

// FieldFlag's answer; of a plain boolean column (its texts "True" and
// "False") without making the text.
bool flagOf(TField *field)
{
    // The exact class is compared, not a cast tried, because a derived field may read its value in
    // another way. Such a field, or one with display texts of its own, goes through FieldFlag.
    // Null reads as false.
    if (field && field->metaObject() == &TBooleanField::staticMetaObject &&
        static_cast<TBooleanField *>(field)->DisplayValues().isEmpty())
        return !field->IsNull() && field->AsBoolean();
    return FieldFlag(field);
}

// The columns of a result read row by row: a value from its stored cell
// when the field's readers give that cell as it stands, else through the
// field.  Text, Int and Flag answer what FieldText, FieldInt and flagOf
// answer.
class TRowColumns
{
public:
    explicit TRowColumns(TLightQuery *q) : cells_(q->GetDataSet()) {}

    // A column and the cell its reader takes (-1: through the field).
    struct TColumn
    {
        TField *field = nullptr;
        int cell = -1;
    };

    // The cells are known once a record is current.
    static TColumn TextOf(TField *field) { return {field, TCellReader::StoredCell(field, orvdata::SlotKind::Text)}; }
    // A whole number may be stored in 32 or 64 bits, so both cell kinds are tried. If neither
    // fits, cell stays below 0 and Int reads through the field.
    static TColumn IntOf(TField *field)
    {
        int cell = TCellReader::StoredCell(field, orvdata::SlotKind::Int32);
        if (cell < 0)
            cell = TCellReader::StoredCell(field, orvdata::SlotKind::Int64);
        return {field, cell};
    }
    static TColumn FlagOf(TField *field)
    {
        // flagOf reads a plain boolean column without making its text.
        const bool plain = field && field->metaObject() == &TBooleanField::staticMetaObject &&
                           static_cast<TBooleanField *>(field)->DisplayValues().isEmpty();
        // The test for a plain boolean must match the one in flagOf; otherwise the cell and the
        // field could answer differently for the same column.
        return {field, plain ? TCellReader::StoredCell(field, orvdata::SlotKind::Bool) : -1};
    }

    // Takes the current record.
    void Load() { cells_.Load(); }

    QString Text(const TColumn &c) const
    {
        if (c.cell < 0)
            return FieldText(c.field);
        // A null cell gives an empty text here, 0 in Int and false in Flag. Load must have taken
        // the current record first, as the cells are those of the last Load.
        return cells_.IsNull(c.cell) ? QString() : TCellReader::Decode(cells_.Text(c.cell));
    }
    int Int(const TColumn &c) const
    {
        if (c.cell < 0)
            return FieldInt(c.field);
        return cells_.IsNull(c.cell) ? 0 : int(cells_.Integer(c.cell));
    }
    bool Flag(const TColumn &c) const
    {
        if (c.cell < 0)
            return flagOf(c.field);
        return !cells_.IsNull(c.cell) && cells_.Boolean(c.cell);
    }

private:
    TCellReader cells_;
};

struct TMetaField
{
    // The facts of one METAFIELD row, which loadFields collects by column name before it walks the
    // live columns.
    int dataType = 0, size = 0, prec = 0;
    bool required = false, visible = false;
    QString custom, metaType;
};

} // namespace structengine_cpp

// ----------------------------------------------------------------- engine

TTableStructEngine::TTableStructEngine(QObject *owner)
    : TComponent(owner), TS(new TTableStruct(this)), TSR(new TTableStruct(this)), q_(new TLightQuery(this))
{
    // TS holds the description being edited, and TSR is the work description that is filled and
    // executed step by step when changes are applied.
    TS->System = false;
    TSR->System = true;
    q_->MacroCheck = false;
    // The four texts of one table, found once.
    const TLC *kinds = FindLCCTable(QStringLiteral("lcLinkTableKind"));
    // The position in this list equals the kind, which lets loadLinks and overlayLinks index it by
    // kind directly.
    LinkKinds.reserve(4);
    for (int kind = 0; kind < 4; ++kind)
        LinkKinds << TLinkKindRow{kind, kinds->GetConst(kind)};
}

TTableStructEngine::~TTableStructEngine() = default;

QString TTableStructEngine::DeleteActionText(int action)
{
    return action >= 0 && action < 5 ? QString::fromLatin1(structengine_cpp::deleteActionTexts[action]) : QString();
}

QString TTableStructEngine::GetLinkTableKindText(int kind) { return LCText(QStringLiteral("lcLinkTableKind"), kind); }

int TTableStructEngine::GetServerType() const
{
    // Without a connection the server type cannot be known, and a default would pick the wrong
    // catalogue queries, so this raises.
    if (!access_)
        RaiseDBKernelError(QStringLiteral("Table struct error: not assigned DBAccess."));
    return access_->GetServerType();
}

QString TTableStructEngine::GetCaptionPrefix() const
{
    return Action == TStructAction::Create ? QStringLiteral("New table") : QStringLiteral("Alter table");
}

// Hands out the same query object each time. Setting a new text closes the former result, so a
// caller must not read from an earlier pointer after calling this again; parameters and Open are
// left to the caller.
TLightQuery *TTableStructEngine::query(const QString &text)
{
    q_->Close();
    q_->SetSQL(text);
    return q_;
}

int TTableStructEngine::findField(const QString &fieldName) const
{
    // Searches the present names in FIELD_NAME, not NEW_NAME. A renamed column is therefore found
    // by its old name until the change is applied.
    for (qsizetype i = 0; i < FieldRows.size(); ++i)
        if (SameDbName(FieldRows[i].FIELD_NAME, fieldName))
            return int(i);
    return -1;
}

// Gives positions in FieldRows, not the rows themselves. Rows with ORDER 3, 1, 2 give 1, 2, 0;
// equal ORDER values keep their place in the list because the sort is stable.
QList<int> TTableStructEngine::FieldOrder() const
{
    QList<int> order;
    order.reserve(FieldRows.size());
    for (qsizetype i = 0; i < FieldRows.size(); ++i)
        order << int(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return FieldRows[a].ORDER < FieldRows[b].ORDER; });
    return order;
}

// ---------------------------------------------------------------- binding

void TTableStructEngine::LoadTableStruct(TTableStruct *ts)
{
    TDBVersion *version = ts->DBVersion();
    if (!version)
        RaiseDBKernelError(QStringLiteral("Not assigned DBVersion for TableStruct ") + ts->Name());
    if (!version->Access())
        RaiseDBKernelError(QStringLiteral("Not assigned DBAccess for DBVersion ") + version->Name());
    if (ts->UpgradeAction == uaDrop)
        RaiseDBKernelError(QStringLiteral("Cannot edit TableStruct with upgarde action drop"));

    wrongTableName_ = false;
    source_ = ts;
    access_ = version->Access();
    q_->SetAccess(access_);
    // Editing works on a copy. The caller's description changes only when StoreStructure assigns
    // the result back through source_.
    TS->Assign(*ts);
    TS->OwnAccess = access_;
    TS->SetDBVersion(version);
    TSR->SetDBVersion(version);
    SkipLinkRules = version->SkipLinkRules;

    // A load always reads the live table afresh: the table may have changed
    // since it was bound (an earlier description of the same version).
    boundTableName_.clear();
    LiveColumns.clear();
    Action = ts->UpgradeAction == uaCreate ? TStructAction::Create : TStructAction::Alter;
    TableRow = TStructTableRow();
    TableRow.TABLE_NAME = TS->GetTableName();
    if (Action == TStructAction::Alter) {
        try {
            // If the table cannot be opened, the error is shown and loadAll is not reached. The
            // bound name is cleared again because bindTableQueries sets it before its query runs.
            bindTableQueries(TableRow.TABLE_NAME);
        } catch (const Exception &e) {
            boundTableName_.clear();
            if (!WindowShown())
                wrongTableName_ = true;
            ShowErrorMessage(e.Message());
            return;
        }
    }
    // A table being created gets here without a bound name or live columns, so the index and link
    // steps read nothing and the rows come from the description.
    loadAll();
}

void TTableStructEngine::bindTableQueries(const QString &name)
{
    boundTableName_ = name;
    LiveColumns.clear();
    // The condition 0=1 returns no rows; only the column definitions of the result are wanted, in
    // the table's own order.
    TLightQuery *q = query(QStringLiteral("select * from ") + SqlName(name) + QStringLiteral(" where 0=1"));
    q->Open();
    const TFieldDefs &defs = q->GetFieldDefs();
    for (int i = 0; i < defs.Count(); ++i)
        LiveColumns << defs.Items(i);
    q->Close();
    // The owner-qualified name goes to index_col as a text value, which is why it is kept apart
    // from the bound name.
    keysTableName_ = QStringLiteral("[dbo].") + SqlBracketedName(name);
    // Tells readMSSQLIndexes that LiveColumns is fresh enough to go into the run's catalogue.
    // loadAll clears it when the load ends, also after an exception.
    columnsJustRead_ = true;
}

void TTableStructEngine::SetTableName(const QString &tableName)
{
    TableRow.TABLE_NAME = tableName;
    bindTableQueries(tableName);
    // Reads a table as the model for a new one: columns and indexes found are marked for creation
    // and no empty primary key is added. The guard resets the switch even if the load raises.
    readingExisting_ = true;
    const auto done = OnScopeExit([this] { readingExisting_ = false; });
    loadAll();
}

bool TTableStructEngine::ReadTableStructure(TTableStruct *ts, const QString &tableName)
{
    // Clearing first makes sure nothing of the old description is laid over the table read.
    // LoadTableStruct makes ts the source, so StoreStructure(true) fills this same object with the
    // whole structure as new.
    ts->Clear();
    LoadTableStruct(ts);
    SetTableName(tableName);
    return StoreStructure(true);
}

void TTableStructEngine::OpenExistingTable(TDBAccess *access, const QString &tableName)
{
    // Loads the indexes alone. LiveColumns is left empty, so nothing is put into the run's
    // catalogue, and columns, links and the table row are not read.
    access_ = access;
    q_->SetAccess(access);
    boundTableName_ = tableName;
    keysTableName_ = tableName;
    LiveColumns.clear();
    Action = TStructAction::Alter;
    loadIndexes();
}

bool TTableStructEngine::StoreStructure(bool createAll)
{
    // On a failed validation the source description stays untouched.
    if (!ValidateStructure(false))
        return false;
    AssignStructure(createAll, true);
    // There is no source after OpenExistingTable alone, so the result may stay in TS only.
    if (source_)
        source_->Assign(*TS);
    return true;
}

void TTableStructEngine::OverlayDescription()
{
    // Lays the description over the rows again from the copies as read, without reading the table
    // anew. Starting from the copies matters: laid over rows that already carry marks, added
    // columns would be found as existing and skipped.
    if (source_)
        TS->Assign(*source_);
    TableRow = liveTableRow_;
    overlayTableRow();
    FieldRows = SrcFieldRows;
    overlayFields();
    IndexRows = SrcIndexRows;
    overlayIndexes();
    LinkRows = SrcLinkRows;
    overlayLinks();
}

void TTableStructEngine::loadAll()
{
    const auto done = OnScopeExit([this] { columnsJustRead_ = false; });
    // The order is needed: overlayLinks takes the key of a link to the table itself from the index
    // rows and writes link numbers into the column rows, so both must be complete before it runs.
    loadTableRow();
    loadFields();
    loadIndexes();
    loadLinks();
    loaded_ = true;
}

// ------------------------------------------------------------- table row

void TTableStructEngine::loadTableRow()
{
    using namespace structengine_cpp;
    MirrorKeys.clear();
    metaRow_ = TMetaTableRow();
    TMetaTableRow &m = metaRow_;
    // Within a run the row the run keeps, else the query's; a column the
    // table lacks reads as nothing either way.
    std::function<bool(const char *)> has;
    // The three readers hide where the row comes from. They capture kept and q by reference and so
    // are used only inside this method, before the query is closed.
    std::function<QString(const char *)> text;
    std::function<bool(const char *)> flag;
    TLightQuery *q = nullptr;
    TRunMetaRow kept;
    if (TRunCache *cache = Access() ? Access()->RunCache() : nullptr) {
        kept = cache->MetaRow(Access(), TableRow.TABLE_NAME);
        m.Found = kept.Found;
        has = [&](const char *c) { return kept.Has(c); };
        text = [&](const char *c) {
            const TRunCell cell = kept.Cell(c);
            return cell.Null ? QString() : cell.Text;
        };
        // A kept cell is text, so the flag is read from it: "1", "T", "true" or "Y", blanks
        // trimmed and letters in either case. Anything else, null included, is false.
        flag = [&](const char *c) {
            const QString v = text(c).trimmed();
            return v == QLatin1String("1") || v.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0 ||
                   v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                   v.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
        };
    } else {
        q = query(QStringLiteral("select * from METATABLE where TABLE_NAME=:TABLE_NAME"));
        q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(TableRow.TABLE_NAME);
        q->Open();
        m.Found = !q->IsEmpty();
        has = [&](const char *c) { return q->FindField(QLatin1String(c)) != nullptr; };
        text = [&](const char *c) { return FieldText(q->FindField(QLatin1String(c))); };
        flag = [&](const char *c) { return FieldFlag(q->FindField(QLatin1String(c))); };
    }
    // Whether the column exists is asked apart from its value, so the answer holds even when the
    // table has no metadata row.
    m.HasIsAux = has("IS_AUX");
    m.HasMirrorKeys = has("MIRROR_KEY_FIELDS");
    // Without a row the stored values stay empty or false, and AssignStructure then takes any text
    // in the table row as a change.
    if (m.Found) {
        m.CUSTOM = text("CUSTOM");
        m.INSERT_HEAD = text("INSERT_HEAD");
        m.INSERT_BODY = text("INSERT_BODY");
        m.UPDATE_HEAD = text("UPDATE_HEAD");
        m.UPDATE_BODY = text("UPDATE_BODY");
        m.DELETE_HEAD = text("DELETE_HEAD");
        m.DELETE_BODY = text("DELETE_BODY");
        m.REPL = flag("REPL");
        m.TRACE_LOG = flag("TRACE_LOG");
        m.IS_AUX = flag("IS_AUX");
        m.MIRROR_KEY_FIELDS = text("MIRROR_KEY_FIELDS").trimmed();
    }
    if (q)
        q->Close();
    AuxOffered = !NoAuxOptions && m.HasIsAux;

    rowRead_ = readsLive() && m.Found;
    if (rowRead_) {
        TableRow.CUSTOM = m.CUSTOM;
        TableRow.INSERT_HEAD = m.INSERT_HEAD;
        TableRow.INSERT_BODY = m.INSERT_BODY;
        TableRow.UPDATE_HEAD = m.UPDATE_HEAD;
        TableRow.UPDATE_BODY = m.UPDATE_BODY;
        TableRow.DELETE_HEAD = m.DELETE_HEAD;
        TableRow.DELETE_BODY = m.DELETE_BODY;
    }
    if (readsLive() && !readingExisting_) {
        // Mirror keys of the description win over the stored ones. They are kept as "A=B" pairs;
        // empty entries, as from a trailing comma, are removed.
        const QString keys = !TS->MirrorKeyFields.isEmpty() ? TS->MirrorKeyFields : m.MIRROR_KEY_FIELDS;
        MirrorKeys = SplitNameList(keys, TNameSeparators::Comma, TNameEmpties::Keep);
        MirrorKeys.removeAll(QString());
    }
    // Kept before the description is laid over it, so that OverlayDescription can start again from
    // this row.
    liveTableRow_ = TableRow;
    overlayTableRow();
}

void TTableStructEngine::overlayTableRow()
{
    const TMetaTableRow &m = metaRow_;
    TableRow.NEW_NAME = TS->NewName;
    // An empty text in the description normally means "not stated" and leaves the stored one. With
    // CustomChanged set it means the text was emptied on purpose and replaces it.
    if (!TS->Custom->Text().isEmpty() || TS->CustomChanged)
        TableRow.CUSTOM = TS->Custom->Text();
    // Bit 1 is the insert trigger; with it set, an empty head or body replaces the stored text.
    const bool insertChanged = TS->ChangedTriggerParts & 1;
    if (!TS->InsertHead->Text().isEmpty() || insertChanged)
        TableRow.INSERT_HEAD = TS->InsertHead->Text();
    if (!TS->InsertBody->Text().isEmpty() || insertChanged)
        TableRow.INSERT_BODY = TS->InsertBody->Text();
    if (!TS->UpdateHead->Text().isEmpty())
        TableRow.UPDATE_HEAD = TS->UpdateHead->Text();
    if (!TS->UpdateBody->Text().isEmpty())
        TableRow.UPDATE_BODY = TS->UpdateBody->Text();
    if (!TS->DeleteHead->Text().isEmpty())
        TableRow.DELETE_HEAD = TS->DeleteHead->Text();
    if (!TS->DeleteBody->Text().isEmpty())
        TableRow.DELETE_BODY = TS->DeleteBody->Text();
    // Comes after the texts, so a trigger listed for dropping ends empty even if the description
    // also carries a text for it.
    if (TS->DropTriggers.Contains(dtDelete))
        TableRow.DELETE_HEAD.clear(), TableRow.DELETE_BODY.clear();
    if (TS->DropTriggers.Contains(dtInsert))
        TableRow.INSERT_HEAD.clear(), TableRow.INSERT_BODY.clear();
    if (TS->DropTriggers.Contains(dtUpdate))
        TableRow.UPDATE_HEAD.clear(), TableRow.UPDATE_BODY.clear();
    // Without the column the flag is false whatever the description says. Otherwise enable gives
    // true, no action keeps the stored value if the row was read, and the remaining cases give
    // false.
    if (!m.HasIsAux)
        TableRow.IS_AUX = false;
    else if (TS->AuxFlagAction == faEnable)
        TableRow.IS_AUX = true;
    else if (TS->AuxFlagAction == faNone && rowRead_)
        TableRow.IS_AUX = m.IS_AUX;
    else
        TableRow.IS_AUX = false;
    // Taken from the description alone. AssignStructure compares it with the stored flag to find
    // out whether replication changed.
    TableRow.REPL = TS->Replication;
}

// --------------------------------------------------------------- columns

void TTableStructEngine::loadFields()
{
    using namespace structengine_cpp;
    FieldRows.clear();
    SrcFieldRows.clear();
    if (readsLive() && !LiveColumns.isEmpty()) {
        // Keyed by upper-case name, so that metadata and live columns meet whatever their
        // spelling.
        QHash<QString, TMetaField> meta;
        TLightQuery *q = query(QStringLiteral("select * from METAFIELD where TABLE_NAME=:TABLE_NAME"));
        q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(boundTableName_);
        q->Open();
        {
            TField *name = q->FieldByName(QStringLiteral("FIELD_NAME"));
            TRowColumns row(q);
            // The cells are known once a record is current.
            q->First();
            using TColumn = TRowColumns::TColumn;
            const TColumn nameCol = TRowColumns::TextOf(name);
            const TColumn dataType = TRowColumns::IntOf(q->FindField(QStringLiteral("DATATYPE")));
            const TColumn size = TRowColumns::IntOf(q->FindField(QStringLiteral("FSIZE")));
            const TColumn prec = TRowColumns::IntOf(q->FindField(QStringLiteral("FPREC")));
            const TColumn required = TRowColumns::FlagOf(q->FindField(QStringLiteral("REQUIRED")));
            const TColumn visible = TRowColumns::FlagOf(q->FindField(QStringLiteral("VISIBLE")));
            const TColumn custom = TRowColumns::TextOf(q->FindField(QStringLiteral("CUSTOM")));
            const TColumn metaType = TRowColumns::TextOf(q->FindField(QStringLiteral("METATYPE")));
            meta.reserve(q->GetDataSet()->RecordCount());
            for (; !q->Eof(); q->Next()) {
                row.Load();
                const QString key = ToUpperFast(row.Text(nameCol).trimmed());
                // On a repeated column name the first row counts and later ones are ignored.
                if (meta.contains(key))
                    continue;
                TMetaField f;
                f.dataType = row.Int(dataType);
                f.size = row.Int(size);
                f.prec = row.Int(prec);
                f.required = row.Flag(required);
                f.visible = row.Flag(visible);
                f.custom = row.Text(custom);
                f.metaType = row.Text(metaType).trimmed();
                meta.insert(key, f);
            }
        }
        // Must be closed before the loop below, where readSysColumns sets a new text on the same
        // shared query.
        q->Close();

        // The server's own column facts, read once when a column has no
        // metadata row.
        bool sysRead = false;
        QHash<QString, std::pair<bool, int>> sysColumns; // nullable, xusertype
        auto readSysColumns = [&] {
            if (sysRead)
                return;
            // Set before the query runs, so the catalogue is asked at most once per load even when
            // it returns no rows.
            sysRead = true;
            TLightQuery *s =
                query(QStringLiteral("select name,isnullable,xusertype from syscolumns where id = object_id(:TABLE_NAME)"));
            s->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(boundTableName_);
            s->Open();
            for (s->First(); !s->Eof(); s->Next())
                sysColumns.insert(FieldText(s->FieldByName(QStringLiteral("name"))).toUpper(),
                                  {FieldInt(s->FieldByName(QStringLiteral("isnullable"))) != 0,
                                   FieldInt(s->FieldByName(QStringLiteral("xusertype")))});
            s->Close();
        };

        for (qsizetype i = 0; i < LiveColumns.size(); ++i) {
            const TFieldDef &def = LiveColumns[i];
            TStructFieldRow row;
            row.FIELD_NAME = row.NEW_NAME = def.Name;
            // Places count from 1 in the live order, the starting point for FieldsOrder and for
            // finding moved columns.
            row.ORDER = int(i) + 1;
            const auto m = meta.constFind(ToUpperFast(def.Name));
            if (m != meta.cend()) {
                row.DATATYPE = m->dataType;
                row.SIZE = m->size;
                row.PREC = m->prec;
                row.REQUIRED = m->required;
                row.HIDDEN = !m->visible;
                row.CUSTOM = m->custom;
                row.METATYPE = m->metaType;
            } else {
                // A column without metadata takes its type and size from the live definition. A
                // float has no usable size there and gets 20 digits with 6 decimals.
                row.DATATYPE = FieldTypeToDataType(def.DataType);
                row.SIZE = def.Size;
                if (def.DataType == ftFloat) {
                    row.SIZE = 20;
                    row.PREC = 6;
                }
                // Only when reading an existing table does the server say more: a column that does
                // not allow null becomes required, and xusertype 258 is read as a boolean with
                // size 0.
                if (readingExisting_) {
                    if (GetServerType() == 1) {
                        readSysColumns();
                        const auto c = sysColumns.constFind(def.Name.toUpper());
                        if (c != sysColumns.cend()) {
                            row.REQUIRED = !c->first;
                            if (c->second == 258) {
                                row.DATATYPE = dtBoolean;
                                row.SIZE = 0;
                            }
                        }
                    }
                    // Hides integer columns whose name ends in "_ID". In CLIENT_ID it is found at
                    // 6 and 9 - 3 is 6; in ORDER_IDX it is found at 5, not 6. The test id >= 0
                    // matters for a name of two letters, where "not found" (-1) would equal 2 - 3.
                    const qsizetype id = def.Name.indexOf(QLatin1String("_ID"), 0, Qt::CaseInsensitive);
                    row.HIDDEN = isIntegerOrAutoinc(row.DATATYPE) && id >= 0 && id == def.Name.size() - 3;
                }
            }
            if (readingExisting_)
                row.UA = TStructMark::Create;
            row.DT = dataTypeName(row.DATATYPE);
            FieldRows << row;
        }
    }
    // Copied before the overlay: compareFieldRow needs the columns as read to tell what the
    // description really changes.
    SrcFieldRows = FieldRows;
    overlayFields();
}

void TTableStructEngine::overlayFields()
{
    using namespace structengine_cpp;
    for (int i = 0; i < TS->Fields->Count(); ++i) {
        const TFieldItem *item = TS->Fields->GetItem(i);
        if (item->FieldName.isEmpty())
            continue;
        const int at = findField(item->FieldName);
        TStructFieldRow *row = nullptr;
        // The action must fit the table. Creating a column that exists is passed over, as is
        // altering or dropping one that does not, so a description can be laid over a table that
        // already has its changes.
        if (at >= 0) {
            if (item->UpgradeAction == uaCreate)
                continue; // the column exists
            row = &FieldRows[at];
            if (item->UpgradeAction == uaAlter) {
                row->UA = TStructMark::Alter;
                // May be empty when the description does not rename the column; it is filled from
                // FIELD_NAME further down.
                row->NEW_NAME = item->NewName;
                if (row->SIZE != item->Size)
                    row->SIZE = item->Size;
                if (row->PREC != item->Precision)
                    row->PREC = item->Precision;
            } else {
                row->UA = TStructMark::Drop;
            }
        } else {
            if (item->UpgradeAction != uaCreate)
                continue; // nothing to alter or drop
            // A new column goes behind the highest place in use. After columns placed 1, 2 and 3
            // it gets 4, and the next new one 5.
            int next = 0;
            for (const TStructFieldRow &r : FieldRows)
                next = std::max(next, r.ORDER);
            TStructFieldRow added;
            added.UA = TStructMark::Create;
            added.ORDER = next + 1;
            added.SIZE = item->Size;
            added.PREC = item->Precision;
            FieldRows << added;
            row = &FieldRows.last();
        }
        row->FIELD_NAME = item->FieldName;
        if (row->NEW_NAME.isEmpty())
            row->NEW_NAME = row->FIELD_NAME;
        // An unknown type in the description leaves the type the row already has.
        if (item->DataType != dtUnknown) {
            row->DATATYPE = int(item->DataType);
            row->DT = dataTypeName(row->DATATYPE);
        }
        // Unlike the texts, these two flags are taken as they stand: an alter item without
        // foRequired makes the column optional.
        row->REQUIRED = item->Options.Contains(foRequired);
        row->HIDDEN = item->Options.Contains(foHidden);
        if (!item->Custom->Text().isEmpty())
            row->CUSTOM = item->Custom->Text();
        if (!item->MetaType.isEmpty())
            row->METATYPE = item->MetaType;
        // Runs once all values are in the row, and may take the mark away again if the item
        // changes nothing.
        if (row->UA == TStructMark::Alter)
            compareFieldRow(*row);
    }

    if (!TS->FieldsOrder.trimmed().isEmpty()) {
        // Listed columns get their place in the list, and an unknown name still uses one up:
        // "A,X,B" without a column X gives A place 1 and B place 3. Columns not listed keep their
        // old number, and FieldOrder settles ties by list order.
        const QStringList names = SplitNameList(TS->FieldsOrder, TNameSeparators::Comma, TNameEmpties::Keep);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const int at = findField(names[i]);
            if (at >= 0)
                FieldRows[at].ORDER = int(i) + 1;
        }
    }
}

void TTableStructEngine::compareFieldRow(TStructFieldRow &row) const
{
    using namespace structengine_cpp;
    const TStructFieldRow *src = nullptr;
    for (const TStructFieldRow &s : SrcFieldRows)
        if (SameDbName(s.FIELD_NAME, row.FIELD_NAME)) {
            src = &s;
            break;
        }
    // A column that was not read from the table has nothing to compare with and keeps its mark.
    if (!src)
        return;
    const bool required = row.REQUIRED != src->REQUIRED;
    const bool dataType = row.DATATYPE != src->DATATYPE;
    const bool size = row.SIZE != src->SIZE;
    const bool prec = row.PREC != src->PREC;
    const bool newName = !SameDbName(row.NEW_NAME, src->NEW_NAME);
    const bool other = !SameDbName(row.FIELD_NAME, src->FIELD_NAME) || row.METATYPE != src->METATYPE ||
                       !sameMemo(row.CUSTOM, src->CUSTOM) || row.DT != src->DT || row.ORDER != src->ORDER ||
                       row.HIDDEN != src->HIDDEN;
    row.RENAMED = row.REBUILD_INDEX = row.ONLY_META = false;
    // Nothing differs from the table as read, so the column is left out of the write-back.
    if (!(required || dataType || size || prec || newName || other)) {
        row.UA = TStructMark::None;
        return;
    }
    row.UA = TStructMark::Alter;
    row.RENAMED = newName;
    // Indexes must be re-created when nullability changes, when the type changes other than
    // between integer and autoinc, or when size or precision changes under the same type. A text
    // going from 20 to 30 needs it; integer to autoinc does not.
    row.REBUILD_INDEX = required || (dataType && !(isIntegerOrAutoinc(row.DATATYPE) && isIntegerOrAutoinc(src->DATATYPE))) ||
                        (!dataType && (size || prec));
    // True when only facts such as CUSTOM, HIDDEN or METATYPE differ. A change between integer and
    // autoinc with the same size and precision also ends up here, because it does not set
    // REBUILD_INDEX.
    row.ONLY_META = !row.RENAMED && !row.REBUILD_INDEX && !required && !size && !prec;
}

// --------------------------------------------------------------- indexes

void TTableStructEngine::loadIndexes()
{
    IndexRows.clear();
    SrcIndexRows.clear();
    if (readsLive() && !boundTableName_.isEmpty()) {
        // Server type 2 reads the Oracle catalogue; any other type goes through sysindexes.
        if (GetServerType() == 2)
            readOracleIndexes();
        else
            readMSSQLIndexes();
    }
    // RelinkChildren compares the key in this copy with the key after the overlay to see whether
    // the children's links need work.
    SrcIndexRows = IndexRows;
    overlayIndexes();
}

void TTableStructEngine::readMSSQLIndexes()
{
    using namespace structengine_cpp;
    // Within a run the indexes of a table are read once until a batch
    // changes it.
    TRunCache *cache = Access() && TRunCache::PlainName(boundTableName_) ? Access()->RunCache() : nullptr;
    const QList<TRunIndex> *kept = cache ? cache->Indexes(boundTableName_) : nullptr;
    QList<TRunIndex> read;
    if (!kept) {
        QHash<QString, int> statuses;
        // The statuses are collected only when there is a cache to keep them for.
        read = readMSSQLIndexRows(cache ? &statuses : nullptr);
        if (cache) {
            cache->SetIndexes(boundTableName_, read);
            // What the catalogue says of the table, as this load read it with
            // nothing but reads in between: the live columns and every
            // sysindexes row.  The probes of the apply that follows need not
            // read it again.
            if (columnsJustRead_ && !LiveColumns.isEmpty() && !cache->Catalogue(boundTableName_)) {
                TRunTableCatalogue c;
                c.Columns.reserve(LiveColumns.size());
                for (const TFieldDef &def : LiveColumns)
                    c.Columns.insert(TRunCache::Key(def.Name));
                c.IndexStatus = std::move(statuses);
                cache->SetCatalogue(boundTableName_, c);
            }
        }
    }
    auto rowOf = [&](const TRunIndex &ix, bool pk) {
        TStructIndexRow r;
        // The server's own name of the key is replaced by a fixed one, so a description can
        // address the key as "PRIMARY KEY" in any table.
        r.NAME = r.NEW_NAME = pk ? QStringLiteral("PRIMARY KEY") : ix.Name;
        r.FIELDS = ix.Fields;
        r.PK = pk;
        r.UNIQUE = ix.Status & 0x2;
        r.CLASTERED = ix.Id == 1;
        if (readingExisting_)
            r.UA = TStructMark::Create;
        return r;
    };
    // Two passes put the primary key in front and the other indexes behind it in indid order. Code
    // that needs the key's columns relies on this and takes the first row.
    for (const TRunIndex &ix : kept ? *kept : read)
        if (ix.Status & 0x800)
            IndexRows.prepend(rowOf(ix, true));
    for (const TRunIndex &ix : kept ? *kept : read)
        if (!(ix.Status & 0x800) && !isStatistics(ix.Name))
            IndexRows << rowOf(ix, false);
}

QList<TRunIndex> TTableStructEngine::readMSSQLIndexRows(QHash<QString, int> *statuses)
{
    using namespace structengine_cpp;
    std::vector<TSysIndex> found;
    const QString keysTable = SqlStr(keysTableName_);
    QString text;
    // Builds a select list of four fixed columns followed by KEY1 to KEY16, which brings the key
    // columns along with each index instead of one query per column.
    text.reserve(140 + kKeysWithRow * (keysTable.size() + 32) + 2 * boundTableName_.size());
    text += QLatin1String("select indid, name, keycnt,status");
    for (int n = 1; n <= kKeysWithRow; ++n) {
        const QString number = QString::number(n);
        text += QLatin1String(", index_col(");
        text += keysTable;
        text += QLatin1String(", indid, ");
        text += number;
        text += QLatin1String(") as KEY");
        text += number;
    }
    text += QLatin1String(" from sysindexes where id = object_id(");
    text += SqlStr(QStringLiteral("dbo.") + SqlName(boundTableName_));
    // Every row of the table: those outside indid 1 to 254 (the table's own
    // rows) count for the statuses alone.
    text += QLatin1String(") order by indid");
    TLightQuery *q = query(text);
    q->Open();
    // The columns by their place in the select list, not found by name for
    // every row; the cells are known once a record is current.
    q->First();
    using TColumn = TRowColumns::TColumn;
    const TColumn indid = TRowColumns::IntOf(q->GetField(0));
    const TColumn name = TRowColumns::TextOf(q->GetField(1));
    const TColumn keycnt = TRowColumns::IntOf(q->GetField(2));
    const TColumn status = TRowColumns::IntOf(q->GetField(3));
    // The key columns start at place 4 of the select list, so n = 0 is KEY1 and n = 15 is KEY16.
    // Changing the fixed columns before them means changing these numbers too.
    std::array<TColumn, kKeysWithRow> keyCols;
    for (int n = 0; n < kKeysWithRow; ++n)
        keyCols[size_t(n)] = TRowColumns::TextOf(q->GetField(4 + n));
    TRowColumns row(q);
    for (; !q->Eof(); q->Next()) {
        row.Load();
        TSysIndex ix{row.Int(indid), row.Text(name), row.Int(keycnt), row.Int(status), {}};
        // Rows that share a key have their status bits joined, so a bit set in one of them is not
        // lost.
        if (statuses)
            (*statuses)[TRunCache::Key(ix.name)] |= ix.status;
        if (ix.indid <= 0 || ix.indid >= 255)
            continue;
        // Only the keys a row is read for (those of a key and of the indexes
        // the structure shows), up to its key count: the columns past it
        // answer NULL.
        if ((ix.status & 0x800) || !isStatistics(ix.name)) {
            // A count of 20 reads 16 keys here and leaves the other 4 to keyColumns; a negative
            // count reads none.
            const int keys = std::clamp(ix.keycnt, 0, kKeysWithRow);
            ix.keys.reserve(keys);
            for (int n = 0; n < keys; ++n)
                ix.keys << row.Text(keyCols[size_t(n)]);
        }
        found.push_back(std::move(ix));
    }
    q->Close();

    // Joins an index's columns, the first 16 from the row and later ones by a query each: with 18
    // keys, numbers 17 and 18 are asked for. It must be called only for indexes whose keys were
    // read above, that is primary keys and indexes that are not statistics, or keys[n - 1] would
    // be out of range. It stops at the first empty name.
    auto keyColumns = [this](const TSysIndex &ix) {
        QStringList cols;
        TLightQuery *k = nullptr;
        for (int n = 1; n <= ix.keycnt; ++n) {
            if (n <= kKeysWithRow) {
                const QString col = ix.keys[n - 1];
                if (col.isEmpty())
                    break;
                cols << col;
                continue;
            }
            if (!k)
                k = query(QStringLiteral("select index_col(:TABLE_NAME, :indid, :nkey) col_name"));
            k->Close();
            k->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(keysTableName_);
            k->ParamByName(QStringLiteral("indid"))->SetAsInteger(ix.indid);
            k->ParamByName(QStringLiteral("nkey"))->SetAsInteger(n);
            k->Open();
            const QString col = FieldText(k->FieldByName(QStringLiteral("col_name")));
            if (col.isEmpty())
                break;
            cols << col;
        }
        if (k)
            k->Close();
        return cols.join(QLatin1Char(','));
    };
    // The keys of a primary key first, in the order the rows are used.
    QList<TRunIndex> rows;
    // Statistics stay in the result with empty Fields. readMSSQLIndexes filters them out when it
    // makes the rows.
    for (const TSysIndex &ix : found)
        rows.append({ix.indid, ix.name, ix.keycnt, ix.status, {}});
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].Status & 0x800)
            rows[i].Fields = keyColumns(found[size_t(i)]);
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!(rows[i].Status & 0x800) && !isStatistics(rows[i].Name))
            rows[i].Fields = keyColumns(found[size_t(i)]);
    return rows;
}

void TTableStructEngine::readOracleIndexes()
{
    using namespace structengine_cpp;
    struct TOraIndex
    {
        QString table, name;
        bool unique = false;
    };
    std::vector<TOraIndex> found;
    TLightQuery *q = query(QStringLiteral("select TABLE_NAME,INDEX_NAME,UNIQUENESS from SYS.ALL_INDEXES where "
                                          "(Upper(TABLE_NAME) = Upper(:TABLE_NAME))"));
    q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(boundTableName_);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        found.push_back({FieldText(q->FieldByName(QStringLiteral("TABLE_NAME"))),
                         FieldText(q->FieldByName(QStringLiteral("INDEX_NAME"))),
                         FieldText(q->FieldByName(QStringLiteral("UNIQUENESS"))) == QLatin1String("UNIQUE")});
    q->Close();
    QHash<QString, QStringList> columns; // by upper index name, in position order
    // Ordered by position across the indexes of the table, so appending each column to its own
    // index's list already gives the right order.
    q = query(QStringLiteral("select INDEX_NAME,COLUMN_NAME,COLUMN_POSITION from SYS.ALL_IND_COLUMNS A where "
                             "(Upper(TABLE_NAME) = Upper(:TABLE_NAME)) order by COLUMN_POSITION "));
    q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(boundTableName_);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        columns[FieldText(q->FieldByName(QStringLiteral("INDEX_NAME"))).toUpper()]
            << FieldText(q->FieldByName(QStringLiteral("COLUMN_NAME")));
    q->Close();
    // The primary key's name is built from the first index row, so there must be one.
    if (found.empty())
        return;
    const QString pkName = QStringLiteral("PK_") + found.front().table;
    for (const TOraIndex &ix : found) {
        // The index is taken for the primary key when it is called PK_ plus the table name: for
        // table CLIENT that is PK_CLIENT.
        const bool pk = SameDbName(ix.name, pkName);
        TStructIndexRow r;
        r.NAME = r.NEW_NAME = pk ? QStringLiteral("PRIMARY KEY") : ix.name;
        r.PK = pk;
        r.UNIQUE = ix.unique;
        r.FIELDS = columns.value(ix.name.toUpper()).join(QLatin1Char(','));
        if (readingExisting_)
            r.UA = TStructMark::Create;
        // The key goes to the front here as well, since other code reads it from the first row.
        if (pk)
            IndexRows.prepend(r);
        else
            IndexRows << r;
    }
}

void TTableStructEngine::overlayIndexes()
{
    using namespace structengine_cpp;
    for (int i = 0; i < TS->Indexes->Count(); ++i) {
        const TIndexItem *item = TS->Indexes->GetItem(i);
        if (item->Name.isEmpty())
            continue;
        const bool pk = item->Options.Contains(idxPrimary), unique = item->Options.Contains(idxUnique),
                   clustered = item->Options.Contains(idxClastered);
        const QString fields = declaredIndexFields(item->IndexFields);
        TStructIndexRow *row = nullptr;
        for (TStructIndexRow &r : IndexRows)
            if (SameDbName(r.NAME, item->Name)) {
                row = &r;
                break;
            }
        if (row) {
            // Creating an index of a name the table already has is passed over, even if its
            // columns differ.
            if (item->UpgradeAction == uaCreate)
                continue; // the index exists
            if (item->UpgradeAction == uaAlter) {
                row->UA = TStructMark::Alter;
                row->FIELDS = fields;
                row->NEW_NAME = item->NewName;
            } else {
                row->UA = TStructMark::Drop;
            }
        } else {
            if (item->UpgradeAction != uaCreate)
                continue;
            // A live index with the same columns and options is renamed
            // instead of created a second time.
            TStructIndexRow *same = nullptr;
            // Only unmarked rows qualify, so one live index cannot serve two new ones. If IX_A on
            // CODE is live and IX_B on CODE is declared with the same options, IX_A is altered to
            // the name IX_B.
            for (TStructIndexRow &r : IndexRows)
                if (r.UA == TStructMark::None && r.PK == pk && r.UNIQUE == unique && r.CLASTERED == clustered &&
                    SameNameList(r.FIELDS, fields, TNameSeparators::Comma, TNameEmpties::Keep)) {
                    same = &r;
                    break;
                }
            if (same) {
                same->UA = TStructMark::Alter;
                same->NEW_NAME = item->Name;
                continue;
            }
            TStructIndexRow added;
            added.UA = TStructMark::Create;
            added.FIELDS = fields;
            IndexRows << added;
            row = &IndexRows.last();
        }
        row->NAME = item->Name;
        // Covers new rows, drops, and alter items that give no new name.
        if (row->NEW_NAME.isEmpty())
            row->NEW_NAME = row->NAME;
        row->PK = pk;
        row->UNIQUE = unique;
        row->CLASTERED = clustered;
    }
    // Makes sure the structure has a primary key row to edit, with its columns still empty. A key
    // marked for dropping also counts as one, so no second row is added beside it.
    const bool hasKey = std::any_of(IndexRows.begin(), IndexRows.end(), [](const TStructIndexRow &r) { return r.PK; });
    if (!hasKey && !readingExisting_) {
        TStructIndexRow key;
        key.UA = TStructMark::Create;
        key.NAME = key.NEW_NAME = QStringLiteral("PRIMARY KEY");
        key.PK = key.UNIQUE = key.CLASTERED = true;
        IndexRows.prepend(key);
    }
}

// ----------------------------------------------------------------- links

void TTableStructEngine::loadLinks()
{
    using namespace structengine_cpp;
    LinkRows.clear();
    SrcLinkRows.clear();
    if (readsLive() && !boundTableName_.isEmpty()) {
        TLightQuery *q = query(QStringLiteral("select * from TABLELINK where CHILD=:TABLE_NAME"));
        q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(boundTableName_);
        q->Open();
        // The cells are known once a record is current.
        q->First();
        using TColumn = TRowColumns::TColumn;
        const TColumn parent = TRowColumns::TextOf(q->FieldByName(QStringLiteral("PARENT")));
        const TColumn keys = TRowColumns::TextOf(q->FieldByName(QStringLiteral("KEY_FIELDS")));
        const TColumn refs = TRowColumns::TextOf(q->FieldByName(QStringLiteral("REF_FIELDS")));
        const TColumn del = TRowColumns::TextOf(q->FindField(QStringLiteral("DEL_ACT")));
        const TColumn custom = TRowColumns::TextOf(q->FindField(QStringLiteral("CUSTOM")));
        const TColumn kind = TRowColumns::TextOf(q->FindField(QStringLiteral("KIND")));
        TRowColumns row(q);
        for (; !q->Eof(); q->Next()) {
            row.Load();
            TStructLinkRow r;
            r.MASTER = row.Text(parent).trimmed();
            r.KEY = row.Text(keys).trimmed();
            r.REFERENCE = row.Text(refs).trimmed();
            // The action indexes the text table directly on the next line, without a range check,
            // so DeleteActionFromCode has to answer 0 to 4.
            r.ACTION = int(DeleteActionFromCode(row.Text(del)));
            r.ACT = QString::fromLatin1(deleteActionTexts[r.ACTION]);
            r.CUSTOM = row.Text(custom);
            r.KIND = int(FindLinkKind(row.Text(kind)));
            r.KIND_LIB = LinkKinds[r.KIND].LABEL;
            // Numbers start at 1, because 0 in a column row means that it belongs to no link.
            r.LINK_ID = int(LinkRows.size()) + 1;
            LinkRows << r;
        }
        q->Close();
    }
    SrcLinkRows = LinkRows;
    overlayLinks();
}

void TTableStructEngine::overlayLinks()
{
    using namespace structengine_cpp;
    // Continues behind the numbers already given: with links 1 and 2 read, the first added link is
    // 3.
    int nextId = 0;
    for (const TStructLinkRow &r : LinkRows)
        nextId = std::max(nextId, r.LINK_ID);
    for (int i = 0; i < TS->Links->Count(); ++i) {
        const TLinkItem *item = TS->Links->GetItem(i);
        // Without a master and referencing columns a link cannot be told apart from others, so the
        // item is passed over.
        if (item->MasterTable.isEmpty() || item->MasterFields.isEmpty())
            continue;
        const QStringList refs = SplitNameList(item->MasterFields, TNameSeparators::Comma, TNameEmpties::Keep);
        TStructLinkRow *row = nullptr;
        // A link has no name of its own. Master table and referencing columns together identify
        // it.
        for (TStructLinkRow &r : LinkRows)
            if (SameDbName(r.MASTER, item->MasterTable) &&
                SameNameList(SplitNameList(r.REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep), refs)) {
                row = &r;
                break;
            }
        if (row) {
            if (item->UpgradeAction == uaCreate)
                continue;
            row->UA = item->UpgradeAction == uaAlter ? TStructMark::Alter : TStructMark::Drop;
        } else {
            if (item->UpgradeAction != uaCreate)
                continue;
            TStructLinkRow added;
            added.UA = TStructMark::Create;
            // A link to the table itself takes the key from the index rows, which already include
            // the changes of this description; the stored KEY_FIELDS would still be the old ones.
            if (SameDbName(item->MasterTable, TableRow.TABLE_NAME)) {
                added.KEY = IndexRows.isEmpty() ? QString() : IndexRows.first().FIELDS;
            } else if (!item->MasterKeyFields.isEmpty()) {
                // For another master the key comes from the first source that has it: the
                // description, the row the run keeps, and last a query on METATABLE.
                added.KEY = item->MasterKeyFields;
            } else if (const std::optional<TRunCell> kept = KeptMetaValue(Access(), item->MasterTable, "KEY_FIELDS")) {
                added.KEY = (kept->Null ? QString() : kept->Text).trimmed();
            } else {
                TLightQuery *q = query(QStringLiteral("select KEY_FIELDS from METATABLE where TABLE_NAME=:TABLE_NAME"));
                q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(item->MasterTable);
                q->Open();
                added.KEY = FieldText(q->FieldByName(QStringLiteral("KEY_FIELDS"))).trimmed();
                q->Close();
            }
            added.LINK_ID = ++nextId;
            LinkRows << added;
            row = &LinkRows.last();
        }
        row->MASTER = item->MasterTable;
        row->REFERENCE = item->MasterFields;
        row->ACTION = int(item->DeleteAction);
        // The values come from a description here, so they are checked before they are used as an
        // index; one outside the range gives an empty text.
        row->ACT = row->ACTION >= 0 && row->ACTION < 5 ? QString::fromLatin1(deleteActionTexts[row->ACTION]) : QString();
        row->KIND = int(item->Kind);
        row->KIND_LIB = row->KIND >= 0 && row->KIND < 4 ? LinkKinds[row->KIND].LABEL : QString();
        if (!item->Custom->Text().isEmpty())
            row->CUSTOM = item->Custom->Text();
    }

    // The referencing columns: each column knows its link, and a link whose
    // columns are renamed is altered.
    for (TStructLinkRow &link : LinkRows) {
        QStringList newRefs;
        const QStringList refs = SplitNameList(link.REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep);
        for (const QString &col : refs) {
            const int at = findField(col);
            if (at >= 0) {
                // A column used by several links keeps the number of the last one. RenameTable
                // only asks whether the number is 0, so which link it is does not matter there.
                FieldRows[at].LINK_ID = link.LINK_ID;
                newRefs << FieldRows[at].NEW_NAME;
            } else {
                newRefs << col; // not a column of the table: kept as named
            }
        }
        // If CLIENT_ID is renamed to OWNER_ID, the reference "CLIENT_ID,X" becomes "OWNER_ID,X".
        // REFERENCE keeps the old list, so both can be compared below.
        link.NEW_REFERENCE = newRefs.join(QLatin1Char(','));
        // A link already marked for creation, change or dropping keeps its mark.
        if (link.UA == TStructMark::None) {
            // The new list as its text splits: the names themselves when
            // none holds a comma or outer blanks and the text is not blank.
            const bool plain = !(newRefs.size() == 1 && newRefs.first().isEmpty()) &&
                               std::all_of(newRefs.cbegin(), newRefs.cend(), [](const QString &n) {
                                   return !n.contains(QLatin1Char(',')) && n.trimmed().size() == n.size();
                               });
            const bool same =
                plain ? SameNameList(newRefs, refs)
                      : SameNameList(link.NEW_REFERENCE, link.REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep);
            if (!same)
                link.UA = TStructMark::Alter;
        }
    }
}

// ------------------------------------------------------------ write-back

QString TTableStructEngine::GetColumnOrderChange() const
{
    // Returns the full column list in its new order, under the old names, or an empty text when
    // nothing moved. With live columns A and B, a new C at the end changes nothing, while C
    // between them gives "A,C,B". Dropped columns still take up their place.
    QStringList names;
    bool changed = false;
    const QList<int> order = FieldOrder();
    names.reserve(order.size());
    for (qsizetype pos = 0; pos < order.size(); ++pos) {
        const TStructFieldRow &row = FieldRows[order[pos]];
        names << row.FIELD_NAME;
        // One moved column settles the answer; the rest of the loop only completes the list of
        // names.
        if (changed)
            continue;
        // A live column stays where it is when the live column at its place
        // has its name: the names of a table's columns differ as the server
        // compares them, so no other live column has it.
        if (row.UA != TStructMark::Create)
            changed = pos >= LiveColumns.size() || !SameDbName(LiveColumns[pos].Name, row.FIELD_NAME);
        else
            changed = pos < LiveColumns.size();
    }
    return changed ? names.join(QLatin1Char(',')) : QString();
}

QString TTableStructEngine::GetMirrorKeyFields() const
{
    using namespace structengine_cpp;
    if (MirrorKeys.isEmpty())
        return QString();
    // Mirror keys have meaning only along a primary key, so without a key row the answer is empty.
    const TStructIndexRow *key = nullptr;
    for (const TStructIndexRow &r : IndexRows)
        if (r.PK) {
            key = &r;
            break;
        }
    if (!key)
        return QString();
    QList<std::pair<QString, QString>> pairs;
    for (const QString &pair : MirrorKeys) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Pairs are looked up by the old names and answered with the new ones. A pair with an
        // unknown or dropped column on either side is left out.
        const int a = findField(pair.left(eq).trimmed()), b = findField(pair.mid(eq + 1).trimmed());
        if (a < 0 || b < 0 || FieldRows[a].UA == TStructMark::Drop || FieldRows[b].UA == TStructMark::Drop)
            continue;
        pairs.append({FieldRows[a].NEW_NAME, FieldRows[b].NEW_NAME});
    }
    QStringList out;
    // The answer follows the order of the key, not that of the pairs: "B=Y,A=X" with the key "A,B"
    // gives "A=X,B=Y". A pair whose left column is not in the key is dropped.
    for (const QString &keyColumn : SplitNameList(key->FIELDS, TNameSeparators::Comma, TNameEmpties::Keep))
        for (const auto &p : pairs)
            if (SameDbName(p.first, keyColumn))
                out << p.first + QLatin1Char('=') + p.second;
    return out.join(QLatin1Char(','));
}

void TTableStructEngine::AssignStructure(bool createAll, bool withLinks)
{
    using namespace structengine_cpp;
    // Saved across Clear, because no row carries the trace action; it lives only in the
    // description.
    const TTraceLogAction trace = TS->TraceLogAction;
    TS->Clear();
    TS->TraceLogAction = trace;
    TS->AuxFlagAction = TableRow.IS_AUX ? faEnable : faDisable;
    // A new table is created in the order of its fields, so an order change is worked out only
    // when altering.
    if (Action == TStructAction::Alter && !createAll)
        TS->FieldsOrder = GetColumnOrderChange();
    TS->TableName = TableRow.TABLE_NAME;
    const QString newName = trimText(TableRow.NEW_NAME);
    TS->NewName = SameDbName(newName, TableRow.TABLE_NAME) ? QString() : newName;
    TS->Custom->SetText(trimText(TableRow.CUSTOM));
    TS->InsertHead->SetText(trimText(TableRow.INSERT_HEAD));
    TS->InsertBody->SetText(trimText(TableRow.INSERT_BODY));
    TS->UpdateHead->SetText(trimText(TableRow.UPDATE_HEAD));
    TS->UpdateBody->SetText(trimText(TableRow.UPDATE_BODY));
    TS->DeleteHead->SetText(trimText(TableRow.DELETE_HEAD));
    TS->DeleteBody->SetText(trimText(TableRow.DELETE_BODY));
    TS->Replication = TableRow.REPL;

    if (createAll || Action == TStructAction::Create) {
        TS->UpgradeAction = uaCreate;
        if (TS->Replication)
            TS->ReplicationChange = 1;
    } else {
        TS->UpgradeAction = uaAlter;
        const TMetaTableRow &m = metaRow_;
        // Compared with the row as stored in the database, not with the description laid over it,
        // so only real differences are written.
        TS->CustomChanged = !sameMemo(m.CUSTOM, TableRow.CUSTOM);
        if (!TS->CustomChanged)
            TS->Custom->Clear();
        struct TTrigger
        {
            int bit;
            TDropTriggerOption drop;
            const QString &head, &body, &oldHead, &oldBody;
            TStringList *tsHead, *tsBody;
        };
        // Each bit matches one trigger in ChangedTriggerParts: 1 insert, 2 update, 4 delete. The
        // entries hold references to the rows, so the comparison sees the texts before trimming.
        const TTrigger triggers[3] = {
            {1, dtInsert, TableRow.INSERT_HEAD, TableRow.INSERT_BODY, m.INSERT_HEAD, m.INSERT_BODY, TS->InsertHead,
             TS->InsertBody},
            {2, dtUpdate, TableRow.UPDATE_HEAD, TableRow.UPDATE_BODY, m.UPDATE_HEAD, m.UPDATE_BODY, TS->UpdateHead,
             TS->UpdateBody},
            {4, dtDelete, TableRow.DELETE_HEAD, TableRow.DELETE_BODY, m.DELETE_HEAD, m.DELETE_BODY, TS->DeleteHead,
             TS->DeleteBody}};
        for (const TTrigger &t : triggers) {
            if (!sameMemo(t.head, t.oldHead) || !sameMemo(t.body, t.oldBody)) {
                TS->ChangedTriggerParts |= t.bit;
                // A trigger whose head and body are both empty now, but were not before, is to be
                // dropped and not stored as an empty one.
                if (trimText(t.head).isEmpty() && trimText(t.body).isEmpty())
                    TS->DropTriggers.Include(t.drop);
            } else {
                // Unchanged texts are taken out, so the description states only what differs.
                t.tsHead->Clear();
                t.tsBody->Clear();
            }
        }
        if (TableRow.REPL != m.REPL) {
            // Switching replication marks all three triggers as changed. ReplicationChange is 1
            // for switching on and 2 for switching off.
            TS->ChangedTriggerParts |= 7;
            TS->ReplicationChange = TableRow.REPL ? 1 : 2;
        }
        // A trace setting the table already has is no change and goes back to the default.
        if ((TS->TraceLogAction == tlaEnable && m.TRACE_LOG) || (TS->TraceLogAction == tlaDisable && !m.TRACE_LOG))
            TS->TraceLogAction = tlaDefault;
    }

    // The columns come first because a dropped column may mark links for dropping, which
    // assignLinkItems then writes. The indexes come before the last loop of this method, because a
    // primary key sets further trigger bits there.
    assignFieldItems(createAll);
    assignIndexItems(createAll);
    if (withLinks)
        assignLinkItems(createAll);
    if (!createAll)
        TS->SetMirrorKeyFields(GetMirrorKeyFields());
    // A new replication flag or primary key stores every trigger part
    // again: the parts that did not change go back into the description, so
    // they are stored as they were, not emptied.
    const struct
    {
        int bit;
        const QString &head, &body;
        TStringList *tsHead, *tsBody;
    } parts[3] = {{1, TableRow.INSERT_HEAD, TableRow.INSERT_BODY, TS->InsertHead, TS->InsertBody},
                  {2, TableRow.UPDATE_HEAD, TableRow.UPDATE_BODY, TS->UpdateHead, TS->UpdateBody},
                  {4, TableRow.DELETE_HEAD, TableRow.DELETE_BODY, TS->DeleteHead, TS->DeleteBody}};
    // Only parts whose two texts are empty are filled, so texts already placed for a changed
    // trigger are not touched. A trigger to be dropped gets its empty texts back and stays empty.
    for (const auto &p : parts)
        if ((TS->ChangedTriggerParts & p.bit) && p.tsHead->Count() == 0 && p.tsBody->Count() == 0) {
            p.tsHead->SetText(trimText(p.head));
            p.tsBody->SetText(trimText(p.body));
        }
}

void TTableStructEngine::assignFieldItems(bool createAll)
{
    using namespace structengine_cpp;
    TS->Fields->Clear();
    // Items are added in the planned column order, which for a new table is the order of its
    // columns.
    for (int at : FieldOrder()) {
        const TStructFieldRow &row = FieldRows[at];
        // With createAll the marks on the rows do not matter: each row is written as a column to
        // create.
        const TStructMark mark = createAll ? TStructMark::Create : row.UA;
        if (mark == TStructMark::None)
            continue;
        TFieldItem *item = TS->Fields->Add();
        if (mark == TStructMark::Drop) {
            item->FieldName = row.FIELD_NAME;
            item->UpgradeAction = uaDrop;
            // The links through a dropped column go with it.
            for (TStructLinkRow &link : LinkRows)
                if (listHasName(SplitNameList(link.REFERENCE, TNameSeparators::Comma, TNameEmpties::Keep),
                                row.NEW_NAME))
                    link.UA = TStructMark::Drop;
            continue;
        }
        if (mark == TStructMark::Alter) {
            item->FieldName = row.FIELD_NAME;
            item->UpgradeAction = uaAlter;
            item->MetaOnly = row.ONLY_META;
            if (!SameDbName(row.NEW_NAME, row.FIELD_NAME))
                item->NewName = row.NEW_NAME;
        } else {
            // A column still to be created may have been given another name since it was added, so
            // the latest name is used and no rename is written.
            item->FieldName = row.NEW_NAME;
            item->UpgradeAction = uaCreate;
        }
        item->DataType = toDataType(row.DATATYPE);
        item->Size = row.SIZE;
        item->Precision = row.PREC;
        item->MetaType = row.METATYPE;
        item->Custom->SetText(row.CUSTOM);
        if (row.REQUIRED)
            item->Options.Include(foRequired);
        if (row.HIDDEN)
            item->Options.Include(foHidden);
    }
}

void TTableStructEngine::assignIndexItems(bool createAll)
{
    using namespace structengine_cpp;
    TS->Indexes->Clear();
    QStringList rebuilt; // new names of the columns whose indexes are re-created
    // Gathers the columns whose change needs their indexes made again, as decided by
    // compareFieldRow.
    for (const TStructFieldRow &row : FieldRows)
        if (row.UA == TStructMark::Alter && row.REBUILD_INDEX)
            rebuilt << row.NEW_NAME;
    for (const TStructIndexRow &row : IndexRows) {
        TStructMark mark = createAll ? TStructMark::Create : row.UA;
        if (mark == TStructMark::None) {
            const QStringList cols = SplitNameList(row.FIELDS, TNameSeparators::Comma, TNameEmpties::Keep);
            // An index without a change of its own is still written as altered if one of its
            // columns is in that list. When the size of CODE changes, an index on "NAME,CODE" is
            // re-created, while one on NAME alone is left out.
            if (!std::any_of(cols.begin(), cols.end(), [&](const QString &c) { return listHasName(rebuilt, c); }))
                continue;
            mark = TStructMark::Alter;
        }
        TIndexItem *item = TS->Indexes->Add();
        if (mark == TStructMark::Drop) {
            item->Name = row.NAME;
            item->UpgradeAction = uaDrop;
            continue;
        }
        if (mark == TStructMark::Alter) {
            item->Name = row.NAME;
            item->UpgradeAction = uaAlter;
            if (row.NEW_NAME != row.NAME)
                item->NewName = row.NEW_NAME;
        } else {
            item->Name = row.NEW_NAME;
            item->UpgradeAction = uaCreate;
        }
        item->IndexFields = row.FIELDS;
        // An index row may lack its old name; the new one then identifies it.
        if (row.NAME.isEmpty())
            item->Name = row.NEW_NAME;
        // A primary key that is created or altered marks all three triggers as changed. A dropped
        // key does not get here, because its branch above continues with the next row.
        if (row.PK) {
            item->Options.Include(idxPrimary);
            TS->ChangedTriggerParts |= 7;
        }
        if (row.UNIQUE)
            item->Options.Include(idxUnique);
        if (row.CLASTERED)
            item->Options.Include(idxClastered);
    }
}

void TTableStructEngine::assignLinkItems(bool createAll)
{
    TS->Links->Clear();
    // For a new table the links are written as new whatever their marks, just as with createAll.
    const bool all = createAll || TS->UpgradeAction == uaCreate;
    for (const TStructLinkRow &row : LinkRows) {
        const TStructMark mark = all ? TStructMark::Create : row.UA;
        if (mark == TStructMark::None)
            continue;
        TLinkItem *item = TS->Links->Add();
        item->MasterTable = row.MASTER;
        item->MasterFields = row.REFERENCE;
        // A drop needs only the master and the referencing columns, which identify the link; the
        // key, action and kind are left out.
        if (mark == TStructMark::Drop) {
            item->UpgradeAction = uaDrop;
            continue;
        }
        item->UpgradeAction = mark == TStructMark::Alter ? uaAlter : uaCreate;
        item->MasterKeyFields = row.KEY;
        item->Custom->SetText(row.CUSTOM);
        // Action and kind are plain numbers in the row and are checked before the casts: outside
        // the range the action becomes daNone and the kind tlkReference.
        item->DeleteAction = row.ACTION >= 0 && row.ACTION <= int(daNoDelete) ? TDeleteAction(row.ACTION) : daNone;
        item->Kind = row.KIND >= 0 && row.KIND <= int(tlkJoin) ? TTableLinkKind(row.KIND) : tlkReference;
    }
}
