// Rebuilding a table through a copy, for an alter that renames or moves
// columns: a second table with the new structure gets the rows, the links
// of the child tables and the role permissions; the old table goes and
// the copy takes its name (or keeps the new name of a renamed table);
// indexes and the table's own links come last, on the final table.  All of
// it runs in the transaction of the running version.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/permissions.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/platform/rtl/cleanup.h"

namespace structrebuild_cpp
{

// The model keeps the type as a plain integer. A code below 0 or above dtFmtMemo becomes
// dtUnknown, so -1 never reaches the description as an invalid enum value.
TDataType toDataType(int code) { return code >= 0 && code <= int(dtFmtMemo) ? TDataType(code) : dtUnknown; }

// Same guard for the delete action of a link row: anything outside 0 to daNoDelete counts as
// daNone.
TDeleteAction toDeleteAction(int action)
{
    return action >= 0 && action <= int(daNoDelete) ? TDeleteAction(action) : daNone;
}

// A link kind out of range falls back to tlkReference.
TTableLinkKind toLinkKind(int kind) { return kind >= 0 && kind <= int(tlkJoin) ? TTableLinkKind(kind) : tlkReference; }

// Runs a statement as written: names and values are in its text.
void execText(TDBAccess *access, const QString &text)
{
    TLightQuery q;
    q.SetAccess(access);
    // Both checks are turned off before the text is set, so that a colon inside a quoted name or
    // literal is not taken for a parameter.
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(text);
    q.ExecSQL();
}

} // namespace structrebuild_cpp

QString TTableStructEngine::GetCopyTableName(const QString &tableName)
{
    // At most 25 + 5 = 30 characters. Two tables whose names share their first 25 characters get
    // the same result, so this name alone is no proof that it is free.
    return tableName.left(25) + QStringLiteral("_TEMP");
}

bool TTableStructEngine::NameTaken(const QString &name)
{
    // Adds two counts into one number: a name is taken when a server object has it, and also when
    // only a METATABLE row is left of it. The Oracle text compares upper-cased names on both
    // sides; the SQL Server text leaves the comparison to the server.
    TLightQuery *q =
        query(GetServerType() == 2
                  ? QStringLiteral("select (select count(*) from USER_OBJECTS where OBJECT_NAME = Upper(:NAME)) + "
                                   "(select count(*) from METATABLE where Upper(TABLE_NAME) = Upper(:NAME)) N "
                                   "from DUAL")
                  : QStringLiteral("select (select count(*) from sysobjects where id = object_id(:NAME)) + "
                                   "(select count(*) from METATABLE where TABLE_NAME = :NAME) N"));
    q->ParamByName(QStringLiteral("NAME"))->SetAsString(name);
    q->Open();
    const bool used = !q->IsEmpty() && q->GetField(0)->AsInteger() > 0;
    q->Close();
    return used;
}

QString TTableStructEngine::FreeCopyTableName(const QString &tableName)
{
    QString name = GetCopyTableName(tableName);
    // Each number shortens the kept part of the name by its own digits: _TEMP1 follows 24
    // characters, _TEMP10 follows 23 and _TEMP999 follows 22, so the length stays within 30.
    for (int n = 1; NameTaken(name); ++n) {
        // Reached with n = 1000 only after the name ending in _TEMP999 was found taken too.
        if (n > 999)
            RaiseDBKernelError(QStringLiteral("Table %1: no free name for its copy table.").arg(tableName));
        const QString number = QString::number(n);
        name = tableName.left(25 - int(number.size())) + QStringLiteral("_TEMP") + number;
    }
    return name;
}

// Creates the copy through TSR and then fills it with one insert from the old table. It must run
// first, because it sets CopyTableName, which the later steps read.
void TTableStructEngine::CreateCopyTable()
{
    using namespace structrebuild_cpp;
    const bool useBooleanChar = access_->GetKrnSysFlag(0) == 1;
    const QString newName = renameTarget();
    // The copy made under the new name would replace what has that name.
    if (!newName.isEmpty() && NameTaken(newName))
        RaiseDBKernelError(
            QStringLiteral("Table %1 cannot be renamed to %2: that name is taken.").arg(TableRow.TABLE_NAME, newName));
    // With a new name the copy is created under its final name at once and is never renamed.
    // Otherwise it gets a temporary name until RenameCopyBack.
    CopyTableName = newName.isEmpty() ? FreeCopyTableName(TableRow.TABLE_NAME) : newName;

    resetWork();
    TSR->UpgradeAction = uaCreate;
    TSR->TableName = CopyTableName;
    // The table keeps what its description says of it.
    TSR->System = TS->System;
    TSR->Custom->SetText(TableRow.CUSTOM);
    TSR->InsertHead->SetText(TableRow.INSERT_HEAD);
    TSR->InsertBody->SetText(TableRow.INSERT_BODY);
    TSR->UpdateHead->SetText(TableRow.UPDATE_HEAD);
    TSR->UpdateBody->SetText(TableRow.UPDATE_BODY);
    TSR->DeleteHead->SetText(TableRow.DELETE_HEAD);
    TSR->DeleteBody->SetText(TableRow.DELETE_BODY);
    TSR->Replication = TableRow.REPL;
    // The condition is the whole "or": tracing is enabled when either the METATABLE row as read or
    // the description asks for it.
    TSR->TraceLogAction = metaRow_.TRACE_LOG || TS->TraceLogAction == tlaEnable ? tlaEnable : tlaDefault;
    TSR->AuxFlagAction = TableRow.IS_AUX ? faEnable : faNone;
    TSR->SetMirrorKeyFields(GetMirrorKeyFields());

    // Parallel lists: entry n of source supplies the value for entry n of target, so both must
    // always be extended together.
    QStringList target, source;
    // The copy's columns are added in ORDER order, which is how a moved column gets its new place.
    // A dropped column is skipped, and its data goes with the old table.
    for (int at : FieldOrder()) {
        const TStructFieldRow &row = FieldRows[at];
        if (row.UA == TStructMark::Drop)
            continue;
        TFieldItem *f = TSR->Fields->Add();
        f->UpgradeAction = uaCreate;
        f->FieldName = row.NEW_NAME;
        f->DataType = toDataType(row.DATATYPE);
        f->Size = row.SIZE;
        f->Precision = row.PREC;
        f->Custom->SetText(row.CUSTOM);
        // The column's metadata type goes with it.
        f->MetaType = row.METATYPE;
        if (row.REQUIRED)
            f->Options.Include(foRequired);
        if (row.HIDDEN)
            f->Options.Include(foHidden);
        // An existing column is read under its old name and written under its new one. A new
        // column that is neither boolean nor bit enters neither list, so the insert does not
        // mention it.
        if (row.UA != TStructMark::Create) {
            target << SqlName(row.NEW_NAME);
            source << SqlName(row.FIELD_NAME);
        } else if (row.DATATYPE == dtBoolean || row.DATATYPE == dtBit) {
            // A new flag starts as false in every row.
            target << SqlName(row.NEW_NAME);
            // 'F' is used only for dtBoolean when system flag 0 is 1; dtBit gets 0 in either case.
            source << (useBooleanChar && row.DATATYPE == dtBoolean ? QStringLiteral("'F'") : QStringLiteral("0"));
        }
    }
    for (const TStructIndexRow &row : IndexRows) {
        if (!row.PK)
            continue;
        // Only the key columns for the copy's METATABLE row: no index yet.
        TIndexItem *key = TSR->Indexes->Add();
        key->UpgradeAction = uaDrop;
        key->Name = row.NEW_NAME;
        key->IndexFields = row.FIELDS;
        key->Options = {idxPrimary};
        break;
    }

    TSR->OwnAccess = access_;
    TSR->IsTemporaryCopy = true;
    {
        // Clears the flag even when executeWork raises, since TSR is reused by the following
        // steps. The inner block ends it before the rows are copied.
        const auto cleared = OnScopeExit([this] { TSR->IsTemporaryCopy = false; });
        executeWork();
    }

    // No column has a value to copy, and an insert with an empty column list would not be valid
    // SQL.
    if (target.isEmpty())
        return;
    // TSR still describes the copy here, so this must come before the next resetWork. The guard
    // switches the triggers on again even when the insert fails.
    TSR->SetTriggersEnabled(false);
    const auto enabled = OnScopeExit([this] { TSR->SetTriggersEnabled(true); });
    // Example, leaving quoting aside: column A renamed to B plus a new bit column C gives "insert
    // into copy(B,C) select A,0 from old".
    execText(access_, QStringLiteral("insert into %1(%2)\r\nselect %3 from %4")
                          .arg(SqlName(CopyTableName), target.join(QLatin1Char(',')), source.join(QLatin1Char(',')),
                               SqlName(TableRow.TABLE_NAME)));
}

// Reads the child links and role permissions into lists first, writes them again for the new
// parent, and drops the old table last. The rows must already have been copied by then.
void TTableStructEngine::MoveChildrenAndDrop()
{
    using namespace structrebuild_cpp;
    const QString oldName = TableRow.TABLE_NAME;
    const QString newParent = renameTarget().isEmpty() ? CopyTableName : renameTarget();

    struct TChild {
        QString Child, KeyFields, RefFields, DelAct, Custom, Kind;
    };
    QList<TChild> children;
    // The join leaves out a link whose child has no METATABLE row.
    TLightQuery *q = query(QStringLiteral("select L.*, T.OBJECT_KIND\r\nfrom TABLELINK L, METATABLE T\r\n"
                                          "where L.PARENT=:PARENT\r\n  and L.CHILD = T.TABLE_NAME"));
    q->ParamByName(QStringLiteral("PARENT"))->SetAsString(oldName);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        children.append({FieldText(q->FieldByName(QStringLiteral("CHILD"))).trimmed(),
                         FieldText(q->FieldByName(QStringLiteral("KEY_FIELDS"))).trimmed(),
                         FieldText(q->FieldByName(QStringLiteral("REF_FIELDS"))).trimmed(),
                         FieldText(q->FindField(QStringLiteral("DEL_ACT"))),
                         FieldText(q->FindField(QStringLiteral("CUSTOM"))),
                         FieldText(q->FindField(QStringLiteral("KIND")))});
    q->Close();

    struct TPermission {
        int RoleId = 0, Kind = 0;
        QString Action, Grantee;
    };
    QList<TPermission> permissions;
    q = query(QStringLiteral("select RP.*,R.DBNAME\r\nfrom ROLEPERM RP,DBROLE R\r\nwhere RP.TABLE_NAME=:TABLE_NAME\r\n"
                             "    and RP.DBROLE_ID=R.DBROLE_ID"));
    q->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(oldName);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        permissions.append({q->FieldByName(QStringLiteral("DBROLE_ID"))->AsInteger(),
                            q->FieldByName(QStringLiteral("KIND"))->AsInteger(),
                            FieldText(q->FieldByName(QStringLiteral("ACTION"))).trimmed(),
                            FieldText(q->FieldByName(QStringLiteral("DBNAME"))).trimmed()});
    q->Close();

    // The key the children point at: the description's, else the new
    // parent's as its metadata row has it, else each link's own.
    QString keyFields = TS->GetKeyFields();
    if (keyFields.isEmpty() && !children.isEmpty()) {
        // The new parent is the copy just created, whose METATABLE row got its key columns from
        // the key item added in CreateCopyTable.
        q = query(QStringLiteral("select KEY_FIELDS from METATABLE where TABLE_NAME = ") + SqlStr(newParent));
        q->Open();
        keyFields = q->IsEmpty() ? QString() : FieldText(q->GetField(0)).trimmed();
        q->Close();
    }
    // Only the parent's side changes. If key ID became CODE, a child link with REF_FIELDS
    // PARENT_ID keeps that and gets KEY_FIELDS CODE.
    for (const TChild &c : children) {
        q = query(QStringLiteral("insert into TABLELINK(PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,CUSTOM,KIND)\r\n"
                                 "values(:PARENT,:CHILD,:KEY_FIELDS,:REF_FIELDS,:DEL_ACT,:CUSTOM,:KIND)"));
        q->ParamByName(QStringLiteral("PARENT"))->SetAsString(newParent);
        q->ParamByName(QStringLiteral("CHILD"))->SetAsString(c.Child);
        q->ParamByName(QStringLiteral("KEY_FIELDS"))->SetAsString(keyFields.isEmpty() ? c.KeyFields : keyFields);
        q->ParamByName(QStringLiteral("REF_FIELDS"))->SetAsString(c.RefFields);
        q->ParamByName(QStringLiteral("DEL_ACT"))->SetAsString(c.DelAct);
        q->ParamByName(QStringLiteral("CUSTOM"))->SetAsString(c.Custom);
        q->ParamByName(QStringLiteral("KIND"))->SetAsString(c.Kind);
        // Within a run only what is kept of this link's ends goes.
        TRunCache *cache = access_ ? access_->RunCache() : nullptr;
        {
            const TRunCache::TOwnWrite own(cache);
            q->ExecSQL();
        }
        if (cache)
            cache->ChildLinksWritten(c.Child, newParent);
    }
    // The ROLEPERM row and the server statement go together, so that the metadata and the actual
    // rights on the new table agree.
    for (const TPermission &p : permissions) {
        q = query(QStringLiteral("insert into ROLEPERM(DBROLE_ID,TABLE_NAME,ACTION,KIND) values "
                                 "(:DBROLE_ID,:NEW_NAME,:ACTION,:KIND)"));
        q->ParamByName(QStringLiteral("DBROLE_ID"))->SetAsInteger(p.RoleId);
        q->ParamByName(QStringLiteral("NEW_NAME"))->SetAsString(newParent);
        q->ParamByName(QStringLiteral("ACTION"))->SetAsString(p.Action);
        q->ParamByName(QStringLiteral("KIND"))->SetAsInteger(p.Kind);
        q->ExecSQL();
        QString statement;
        BuildPermissionStatement(newParent, p.Grantee, p.Action, statement, GetServerType(), p.Kind);
        execText(access_, statement);
    }

    resetWork();
    TSR->UpgradeAction = uaDrop;
    TSR->TableName = oldName;
    executeWork();
}

void TTableStructEngine::RenameCopyBack()
{
    if (!renameTarget().isEmpty())
        return;
    resetWork();
    TSR->UpgradeAction = uaAlter;
    TSR->TableName = CopyTableName;
    // The old name is free only because MoveChildrenAndDrop has dropped the old table, so the two
    // steps cannot change places.
    TSR->NewName = TableRow.TABLE_NAME;
    TSR->SetMirrorKeyFields(GetMirrorKeyFields());
    TSR->IsTemporaryCopy = true;
    const auto cleared = OnScopeExit([this] { TSR->IsTemporaryCopy = false; });
    executeWork();
}

void TTableStructEngine::AddIndexesAndLinks()
{
    using namespace structrebuild_cpp;
    const QString oldName = TableRow.TABLE_NAME;
    const QString newName = renameTarget();
    const QString finalName = finalTableName();
    resetWork();
    TSR->UpgradeAction = uaAlter;
    TSR->TableName = finalName;
    TSR->SetMirrorKeyFields(GetMirrorKeyFields());
    // The link columns already exist in the final table; their items carry just the new name and
    // whether the column is required.
    for (int at : FieldOrder()) {
        const TStructFieldRow &row = FieldRows[at];
        if (row.LINK_ID == 0 || row.UA == TStructMark::Drop)
            continue;
        TFieldItem *f = TSR->Fields->Add();
        f->UpgradeAction = uaAlter;
        f->KeepColumn = true;
        f->FieldName = row.NEW_NAME;
        if (row.REQUIRED)
            f->Options.Include(foRequired);
    }
    // Unchanged indexes are created as well, because the copy was made without any.
    for (const TStructIndexRow &row : IndexRows) {
        if (row.UA == TStructMark::Drop)
            continue;
        TIndexItem *i = TSR->Indexes->Add();
        i->UpgradeAction = uaCreate;
        i->Name = row.NEW_NAME.isEmpty() ? row.NAME : row.NEW_NAME;
        i->IndexFields = row.FIELDS;
        if (row.PK)
            i->Options.Include(idxPrimary);
        if (row.UNIQUE)
            i->Options.Include(idxUnique);
        if (row.CLASTERED)
            i->Options.Include(idxClastered);
    }
    // Must follow the index loop: after the reset, the items added there are what tells TSR its
    // primary key.
    const QString ownKey = TSR->GetKeyFields();
    for (const TStructLinkRow &row : LinkRows) {
        if (row.UA == TStructMark::Drop)
            continue;
        TLinkItem *l = TSR->Links->Add();
        l->UpgradeAction = uaCreate;
        // A link of the table to itself has to follow the rename. If T becomes U, master T turns
        // into U, and the next line takes the key from the new index items instead of the stored
        // KEY, which may hold old column names.
        l->MasterTable = !newName.isEmpty() && SameDbName(row.MASTER, oldName) ? newName : row.MASTER;
        l->MasterKeyFields = SameDbName(l->MasterTable, finalName) && !ownKey.isEmpty() ? ownKey : row.KEY;
        // The columns already carry their new names here, so the stored REFERENCE would not fit
        // after a column rename.
        l->MasterFields = row.NEW_REFERENCE;
        l->DeleteAction = toDeleteAction(row.ACTION);
        l->Custom->SetText(row.CUSTOM);
        l->Kind = toLinkKind(row.KIND);
    }
    executeWork();
}
