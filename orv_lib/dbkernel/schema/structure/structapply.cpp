// Applying the structure engine's model to the database: in place through
// the work description, or by a rebuild through a copy (structrebuild.cpp);
// the hand-written triggers of the table kept across both, the rename of a
// table, the links of the tables that point to it, and dropping a table.
// Every failure raises: the version that runs the engine rolls it back.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace structapply_cpp
{

// One TABLELINK row as the engine moves and re-creates it.
struct TLinkRowData {
    // DelAct and Kind keep the stored codes. RelinkChildren turns them into enum values with
    // DeleteActionFromCode and FindLinkKind when it writes the link again.
    QString Parent, Child, KeyFields, RefFields, DelAct, Custom, Kind;
    // True only when the query also selects OBJECT_KIND and it reads "V", in either case. The
    // plain TABLELINK queries of DropStructure do not join that column in.
    bool ChildIsView = false;
};

// Copies the whole result and closes the query before returning. The callers need that, because
// the query is the engine's single shared one and the next statement replaces its result.
QList<TLinkRowData> readLinkRows(TLightQuery *q)
{
    QList<TLinkRowData> rows;
    q->Open();
    TField *kind = q->FindField(QStringLiteral("OBJECT_KIND"));
    for (q->First(); !q->Eof(); q->Next()) {
        TLinkRowData r;
        r.Parent = FieldText(q->FieldByName(QStringLiteral("PARENT"))).trimmed();
        r.Child = FieldText(q->FieldByName(QStringLiteral("CHILD"))).trimmed();
        r.KeyFields = FieldText(q->FieldByName(QStringLiteral("KEY_FIELDS"))).trimmed();
        r.RefFields = FieldText(q->FieldByName(QStringLiteral("REF_FIELDS"))).trimmed();
        r.DelAct = FieldText(q->FindField(QStringLiteral("DEL_ACT")));
        r.Custom = FieldText(q->FindField(QStringLiteral("CUSTOM")));
        r.Kind = FieldText(q->FindField(QStringLiteral("KIND")));
        r.ChildIsView = FieldText(kind).trimmed().compare(QLatin1String("V"), Qt::CaseInsensitive) == 0;
        rows << r;
    }
    q->Close();
    return rows;
}

// The rows grouped by child, in the order each child first appears.
QList<QList<TLinkRowData>> byChild(const QList<TLinkRowData> &rows)
{
    QList<QList<TLinkRowData>> groups;
    for (const TLinkRowData &r : rows) {
        // A group is created with its first row, so first() is valid for each group. Children B,
        // C, B give two groups, B with two rows and C with one, and so one work description per
        // child.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const QList<TLinkRowData> &g) { return SameDbName(g.first().Child, r.Child); });
        if (it == groups.end())
            groups.append({r});
        else
            it->append(r);
    }
    return groups;
}

// Takes the texts from the table row, which holds them whole, whereas AssignStructure clears the
// unchanged trigger texts from TS.
void setTriggerTexts(TTableStruct *ts, const TStructTableRow &row)
{
    ts->InsertHead->SetText(row.INSERT_HEAD);
    ts->InsertBody->SetText(row.INSERT_BODY);
    ts->UpdateHead->SetText(row.UPDATE_HEAD);
    ts->UpdateBody->SetText(row.UPDATE_BODY);
    ts->DeleteHead->SetText(row.DELETE_HEAD);
    ts->DeleteBody->SetText(row.DELETE_BODY);
}

} // namespace structapply_cpp

// ---------------------------------------------------------------- helpers

QString TTableStructEngine::renameTarget() const
{
    // An empty result means no rename: either no new name was given or SameDbName finds it equal
    // to the present one.
    const QString n = TS->NewName.trimmed();
    return n.isEmpty() || SameDbName(n, TableRow.TABLE_NAME) ? QString() : n;
}

QString TTableStructEngine::finalTableName() const
{
    const QString n = renameTarget();
    return n.isEmpty() ? TableRow.TABLE_NAME : n;
}

// Must come before any other setting of the work description, since it clears it. The action
// starts as create, so callers that alter or drop set UpgradeAction afterwards.
void TTableStructEngine::resetWork()
{
    TSR->Clear();
    TSR->UpgradeAction = uaCreate;
    TSR->IsTemporaryCopy = false;
    TSR->FillNewBooleans = true;
    TSR->OwnAccess = access_;
}

void TTableStructEngine::executeWork() { TSR->ApplyDescription(); }

// ---------------------------------------------------------------- applying

void TTableStructEngine::ApplyChanges()
{
    // Validation and the rename check come first, so a refused change stops before any trigger is
    // saved or any statement alters the table.
    ValidateStructure(true);
    CheckRenameAllowed();
    ExternalTriggers.clear();
    const bool rebuild = Action == TStructAction::Alter && NeedsRebuild();
    const QString newName = renameTarget();
    // Triggers must be read while the old table still stands: a rebuild drops the table and its
    // triggers with it, and a rename makes their texts name a table that is gone. Without either,
    // the list stays empty and the restore at the end does nothing.
    if (rebuild || !newName.isEmpty())
        SaveExternalTriggers(TableRow.TABLE_NAME, newName);
    if (rebuild) {
        CreateCopyTable();
        MoveChildrenAndDrop();
        RenameCopyBack();
        // The links of the children are made again even with an unchanged key, because false
        // switches off the early return for an equal key.
        RelinkChildren(false);
        AddIndexesAndLinks();
    } else {
        AssignStructure(false, true);
        resetWork();
        TSR->Assign(*TS);
        // Only the work copy loses the new name, so this run alters the table under its old name.
        // TS keeps it, and renameTarget still finds it for the separate rename step below.
        TSR->NewName.clear();
        executeWork();
        // RenameTable relinks the children itself. Without a rename they need work only when the
        // primary key changed.
        if (!renameTarget().isEmpty())
            RenameTable();
        else
            RelinkChildren(true);
    }
    RestoreExternalTriggers();
    // Ready for the next description.
    boundTableName_.clear();
    Action = TStructAction::None;
}

// Applies only to a session whose UserID is 0, as other users return at once. The rename is
// refused when one of the two lists names the table; a list whose table the database lacks is
// skipped.
void TTableStructEngine::CheckRenameAllowed()
{
    if (renameTarget().isEmpty() || access_->UserID != 0)
        return;
    static const char *const lists[][2] = {
        {"editor_tables", "select editor_tables_id from editor_tables where table_name = %1"},
        {"ext_guids", "select ext_guids_id from ext_guids where table_name = %1"}};
    for (const auto &list : lists) {
        if (!access_->TableExists(QLatin1String(list[0])))
            continue;
        TLightQuery *q = query(QString::fromLatin1(list[1]).arg(SqlStr(TableRow.TABLE_NAME)));
        q->Open();
        const bool listed = !q->IsEmpty();
        q->Close();
        if (listed)
            RaiseDBKernelError(QStringLiteral("You can rename this table only in Tessaron."));
    }
}

bool TTableStructEngine::NeedsRebuild() const
{
    // A moved column or a renamed column that stays cannot be done in place. A renamed column that
    // is also dropped does not count, as it does not survive the change.
    if (!GetColumnOrderChange().isEmpty())
        return true;
    return std::any_of(FieldRows.begin(), FieldRows.end(),
                       [](const TStructFieldRow &r) { return r.RENAMED && r.UA != TStructMark::Drop; });
}

// ---------------------------------------------------------------- triggers

QString TTableStructEngine::ReplaceTableName(const QString &text, const QString &oldName, const QString &newName)
{
    if (newName.trimmed().isEmpty() || oldName.compare(newName, Qt::CaseInsensitive) == 0 || oldName.isEmpty())
        return text;
    // The old name is a name, not a pattern: its characters stand for
    // themselves.
    static const QRegularExpression::PatternOptions none = QRegularExpression::NoPatternOption;
    // The lookahead wants the end of the text, a blank, a tab, a line break, a comma or a dot
    // after the name, and leaves that character in place. With the old name ORD, "ORD.ID" is
    // changed but "ORDERS" is not, because an E follows.
    const QRegularExpression re(QRegularExpression::escape(oldName) + QStringLiteral("(?=$|[\\t\\n\\r ,.])"), none);
    QString out = text;
    out.replace(re, newName);
    return out;
}

void TTableStructEngine::SaveExternalTriggers(const QString &oldName, const QString &newName)
{
    // The statement reads the system tables of SQL Server, server type 1. It leaves out the tI_,
    // tU_ and tD_ triggers of the table, so only the others are kept.
    if (GetServerType() != 1)
        return;
    TLightQuery *q = query(QStringList{
        QStringLiteral("select object_name(id) trigger_name, colid, convert(text, text) text"),
        QStringLiteral("from syscomments"), QStringLiteral("where id in"),
        QStringLiteral("  (select id from sysobjects"),
        QStringLiteral("   where parent_obj = object_id(Upper(:TABLE_NAME))"), QStringLiteral("     and type = 'TR'"),
        QStringLiteral("     and Upper(name) not in (Upper(:tI), Upper(:tU), Upper(:tD)))"),
        QStringLiteral("order by id, colid")}
                               .join(QStringLiteral("\r\n")));
    q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(oldName);
    q->ParamByName(QStringLiteral("tI"))->SetAsString(QStringLiteral("tI_") + oldName);
    q->ParamByName(QStringLiteral("tU"))->SetAsString(QStringLiteral("tU_") + oldName);
    q->ParamByName(QStringLiteral("tD"))->SetAsString(QStringLiteral("tD_") + oldName);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        const QString name = FieldText(q->FieldByName(QStringLiteral("trigger_name")));
        QString chunk = FieldText(q->FieldByName(QStringLiteral("text")));
        if (q->FieldByName(QStringLiteral("colid"))->AsInteger() == 1 && !newName.isEmpty())
            chunk = ReplaceTableName(chunk, oldName, newName);
        // The server splits a long trigger text over several rows. Ordered by id and colid, the
        // pieces of one trigger follow each other, so comparing with the last entry is enough to
        // join them.
        if (!ExternalTriggers.isEmpty() && ExternalTriggers.last().first == name)
            ExternalTriggers.last().second += chunk;
        else
            ExternalTriggers.append({name, chunk});
    }
    q->Close();
}

void TTableStructEngine::RestoreExternalTriggers()
{
    if (GetServerType() != 1) {
        ExternalTriggers.clear();
        return;
    }
    if (ExternalTriggers.isEmpty())
        return;
    TLightQuery text;
    text.SetAccess(access_);
    // Trigger bodies may hold characters that the query would take for parameters or macros, so
    // both checks are off for this query.
    text.ParamCheck = false;
    text.MacroCheck = false;
    while (!ExternalTriggers.isEmpty()) {
        const auto &[name, body] = ExternalTriggers.first();
        // After a rename in place the trigger still exists, and creating it again under the same
        // name would fail. The drop is a batch of its own because SQL Server wants "create
        // trigger" first in its batch.
        text.SetSQL(QStringLiteral("if exists (select * from sysobjects where id = object_id(%1) and type = 'TR') drop "
                                   "trigger %2")
                        .arg(SqlStr(QStringLiteral("dbo.") + SqlName(name)), SqlName(name)));
        text.ExecSQL();
        // The stored text as it was: colons in it are not parameters.
        text.SetSQL(body);
        text.ExecSQL();
        // Removed only after both statements ran, because name and body refer into this entry. If
        // one raises, the entry stays in the list.
        ExternalTriggers.removeFirst();
    }
}

// ---------------------------------------------------------------- children

void TTableStructEngine::RelinkChildren(bool onlyIfKeyChanged)
{
    using namespace structapply_cpp;
    if (Action == TStructAction::Create)
        return;
    // The first index row stands for the key, as the index readers put the primary key at the
    // front.
    const QString key = IndexRows.isEmpty() ? QString() : IndexRows.first().FIELDS;
    const QString srcKey = SrcIndexRows.isEmpty() ? QString() : SrcIndexRows.first().FIELDS;
    bool dropLinks = false;
    // A key of another length cannot match the old referencing columns, so links and columns are
    // dropped: "A" to "A,B" is 1 against 2. From "A" to "C" the count stays 1, and the links are
    // made again on the new key.
    if (!SameNameList(key, srcKey, TNameSeparators::Comma))
        dropLinks = SplitNameList(key, TNameSeparators::Comma).size() !=
                    SplitNameList(srcKey, TNameSeparators::Comma).size();
    else if (onlyIfKeyChanged)
        return;

    // The links are looked up under the final name, so a rename must have been executed before
    // this point.
    const QString parent = finalTableName();
    TLightQuery *q = query(QStringLiteral("select L.*, T.OBJECT_KIND\r\nfrom TABLELINK L, METATABLE T\r\n"
                                          "where L.PARENT=:PARENT\r\n  and L.CHILD = T.TABLE_NAME"));
    q->ParamByName(QStringLiteral("PARENT"))->SetAsString(parent);
    const QList<QList<TLinkRowData>> children = byChild(readLinkRows(q));
    for (const QList<TLinkRowData> &links : children) {
        const QString child = links.first().Child;
        // The child's columns as its metadata knows them.
        QList<std::pair<QString, bool>> columns;
        q = query(QStringLiteral("select FIELD_NAME, REQUIRED from METAFIELD where TABLE_NAME=:TABLE_NAME"));
        q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(child);
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            columns.append({FieldText(q->FieldByName(QStringLiteral("FIELD_NAME"))).trimmed(),
                            FieldFlag(q->FieldByName(QStringLiteral("REQUIRED")))});
        q->Close();

        resetWork();
        TSR->UpgradeAction = uaAlter;
        TSR->TableName = child;
        TSR->IsView = links.first().ChildIsView;
        for (const TLinkRowData &r : links) {
            for (const QString &ref : SplitNameList(r.RefFields, TNameSeparators::Comma)) {
                const auto col = std::find_if(columns.begin(), columns.end(), [&](const std::pair<QString, bool> &c) {
                    return SameDbName(c.first, ref);
                });
                // A referencing column without a metadata row is left out of the fields, but the
                // link itself is still written below.
                if (col == columns.end())
                    continue;
                TFieldItem *f = TSR->Fields->Add();
                f->FieldName = col->first;
                if (col->second)
                    f->Options.Include(foRequired);
                if (dropLinks) {
                    f->UpgradeAction = uaDrop;
                } else {
                    f->UpgradeAction = uaAlter;
                    f->KeepColumn = true;
                }
            }
            TLinkItem *l = TSR->Links->Add();
            l->UpgradeAction = dropLinks ? uaDrop : uaCreate;
            l->MasterTable = parent;
            l->DeleteAction = DeleteActionFromCode(r.DelAct);
            l->Kind = FindLinkKind(r.Kind);
            // The link takes the parent's present key, while the referencing columns stay those of
            // the stored row.
            l->MasterKeyFields = key;
            l->MasterFields = r.RefFields;
            l->Custom->SetText(r.Custom);
        }
        executeWork();
    }
    resetWork();
}

void TTableStructEngine::RenameTable()
{
    const QString newName = renameTarget();
    resetWork();
    TSR->UpgradeAction = uaAlter;
    TSR->TableName = TableRow.TABLE_NAME;
    TSR->NewName = newName;
    structapply_cpp::setTriggerTexts(TSR, TableRow);
    for (int at : FieldOrder()) {
        const TStructFieldRow &row = FieldRows[at];
        // Only columns that take part in a link are listed. overlayLinks numbers links from 1, so
        // 0 means the column has none.
        if (row.LINK_ID == 0 || row.UA == TStructMark::Drop)
            continue;
        TFieldItem *f = TSR->Fields->Add();
        f->FieldName = row.NEW_NAME;
        f->UpgradeAction = uaAlter;
        f->KeepColumn = true;
        f->DataType = row.DATATYPE >= 0 && row.DATATYPE <= int(dtFmtMemo) ? TDataType(row.DATATYPE) : dtUnknown;
        f->Size = row.SIZE;
        f->Precision = row.PREC;
        if (row.REQUIRED)
            f->Options.Include(foRequired);
        if (row.HIDDEN)
            f->Options.Include(foHidden);
    }
    for (const TStructLinkRow &row : LinkRows) {
        if (row.UA == TStructMark::Drop)
            continue;
        TLinkItem *l = TSR->Links->Add();
        l->UpgradeAction = uaCreate;
        l->MasterTable = row.MASTER;
        l->MasterKeyFields = row.KEY;
        l->MasterFields = row.NEW_REFERENCE;
        l->DeleteAction = row.ACTION >= 0 && row.ACTION <= int(daNoDelete) ? TDeleteAction(row.ACTION) : daNone;
        l->Custom->SetText(row.CUSTOM);
        l->Kind = row.KIND >= 0 && row.KIND <= int(tlkJoin) ? TTableLinkKind(row.KIND) : tlkReference;
    }
    // 7 is the insert, update and delete bits together (1, 2 and 4): the trigger texts set above
    // count as changed in full.
    TSR->ChangedTriggerParts = TS->ChangedTriggerParts | 7;
    executeWork();

    RelinkChildren(false);

    // The delete trigger under the new name (a work description with a link
    // whose master is the table asks the generator for it).
    resetWork();
    TSR->UpgradeAction = uaAlter;
    TSR->TableName = newName;
    TLinkItem *self = TSR->Links->Add();
    self->MasterTable = newName;
    // This description is not executed; it only feeds the generator, so its queries are bound here
    // by hand.
    TSR->BindWorkQueries(access_);
    {
        TTriggerGenerator gen(*TSR);
        gen.BuildDeleteTrigger(newName, newName);
    }
    resetWork();
}

// ---------------------------------------------------------------- dropping

void TTableStructEngine::DropStructure(TTableStruct *ts)
{
    using namespace structapply_cpp;
    // Binds the engine to the description without loading it: the row lists are not filled, and
    // the links come straight from TABLELINK.
    TDBVersion *version = ts->DBVersion();
    if (!version)
        RaiseDBKernelError(QStringLiteral("Not assigned DBVersion for TableStruct ") + ts->Name());
    if (!version->Access())
        RaiseDBKernelError(QStringLiteral("Not assigned DBAccess for DBVersion ") + version->Name());
    source_ = ts;
    access_ = version->Access();
    q_->SetAccess(access_);
    TSR->SetDBVersion(version);
    const QString table = ts->GetTableName();

    // The links of the tables that point to it, child by child.
    TLightQuery *q = query(QStringLiteral("select * from TABLELINK where PARENT=:TABLE_NAME"));
    q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(table);
    for (const QList<TLinkRowData> &links : byChild(readLinkRows(q))) {
        // Only links are added here, so unlike RelinkChildren this leaves the referencing columns
        // in the child. The links go before the table they point to is dropped.
        resetWork();
        TSR->UpgradeAction = uaAlter;
        TSR->TableName = links.first().Child;
        for (const TLinkRowData &r : links) {
            TLinkItem *l = TSR->Links->Add();
            l->UpgradeAction = uaDrop;
            l->MasterTable = r.Parent;
            l->MasterKeyFields = r.KeyFields;
            l->MasterFields = r.RefFields;
        }
        executeWork();
    }

    // The table with its own links.
    resetWork();
    TSR->UpgradeAction = uaDrop;
    TSR->TableName = table;
    q = query(QStringLiteral("select * from TABLELINK where CHILD=:TABLE_NAME"));
    q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(table);
    for (const TLinkRowData &r : readLinkRows(q)) {
        TLinkItem *l = TSR->Links->Add();
        l->UpgradeAction = uaDrop;
        l->MasterTable = r.Parent;
        l->MasterKeyFields = r.KeyFields;
        l->MasterFields = r.RefFields;
    }
    executeWork();
}
