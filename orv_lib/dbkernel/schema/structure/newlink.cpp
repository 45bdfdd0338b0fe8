/*
 * Builds a new link from the edited table to a master table. Tables are offered through AddTable,
 * ChooseMaster fills the key rows from the master's primary key, and the key and kind setters
 * adjust them. Accept then adds missing referencing columns and one link row to the engine's
 * working model. Until Accept the model is left alone, and Accept itself only marks rows as
 * created without changing the database. A master's own description takes precedence over the
 * metadata tables throughout.
 */
#include "orv_lib/dbkernel/schema/structure/newlink.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <algorithm>

namespace newlink_cpp {

// The type of a master key column as a new referencing column takes it.
struct TKeyType
{
    // Stays false when the master or its column is unknown; Accept then leaves the new column's
    // type, size and custom text at their defaults.
    bool found = false;
    int dataType = 0, size = 0, prec = 0;
    QString custom;
};

} // namespace newlink_cpp

TNewLinkModel::TNewLinkModel(TTableStructEngine *editor) : editor_(editor)
{
    // For a table that is itself being created the new columns start as required; without an
    // editor or source description they do not.
    Required = editor_ && editor_->Source() && editor_->Source()->UpgradeAction == uaCreate;
}

void TNewLinkModel::AddTable(const QString &name, TTableStruct *description)
{
    // Names are compared without regard to case and the first spelling is kept. A repeated call
    // can still add or replace the description, whose pointer is used again by ChooseMaster and
    // Accept and must stay valid until then.
    if (!tables_.contains(name, Qt::CaseInsensitive))
        tables_ << name;
    if (description)
        descriptions_.insert(name.toUpper(), description);
}

void TNewLinkModel::ChooseMaster(const QString &name)
{
    using namespace newlink_cpp;
    // The old rows go first, so a name that was not offered leaves a master without keys, which
    // Accept refuses unless rows are added by hand.
    Keys.clear();
    master_ = name;
    if (!tables_.contains(name))
        return;
    QString keyFields;
    // A description decides alone: if it has no primary index the key list stays empty and
    // METATABLE is not asked. The first primary index found is used.
    if (TTableStruct *d = descriptions_.value(name.toUpper())) {
        for (int i = 0; i < d->Indexes->Count(); ++i)
            if (d->Indexes->GetItem(i)->Options.Contains(idxPrimary)) {
                keyFields = d->Indexes->GetItem(i)->IndexFields;
                break;
            }
    } else if (editor_ && editor_->Access()) {
        TLightQuery q;
        q.SetAccess(editor_->Access());
        q.SetSQL(QStringLiteral("select KEY_FIELDS from METATABLE where TABLE_NAME = :TABLE_NAME"));
        q.ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(name);
        q.Open();
        if (!q.IsEmpty())
            keyFields = FieldText(q.FieldByName(QStringLiteral("KEY_FIELDS")));
        q.Close();
    }
    for (const QString &key : SplitNameList(keyFields, TNameSeparators::Comma))
        Keys << TNewLinkKeyRow{key, key, true, false};
}

bool TNewLinkModel::CanInsertOrDelete(int current) const
{
    // An index outside the list, such as -1 for no current row, counts as allowed, so a row can be
    // added to an empty list. Only a stored row blocks the change.
    return !master_.isEmpty() && !(current >= 0 && current < Keys.size() && Keys[current].STORED);
}

bool TNewLinkModel::AddKeyRow()
{
    if (master_.isEmpty())
        return false;
    Keys << TNewLinkKeyRow();
    return true;
}

bool TNewLinkModel::DeleteKeyRow(int at)
{
    // The range is tested again because CanInsertOrDelete accepts positions outside the list.
    if (!CanInsertOrDelete(at) || at < 0 || at >= Keys.size())
        return false;
    Keys.removeAt(at);
    return true;
}

bool TNewLinkModel::SetKey(int at, const QString &key)
{
    if (Keys[at].STORED)
        return false;
    Keys[at].KEY = key;
    // Only an empty reference takes over the key's name, so a referencing column that was already
    // entered survives a later change of the key.
    if (Keys[at].REFERENCE.isEmpty())
        Keys[at].REFERENCE = key;
    return true;
}

// A kind other than 0 forces Required on and locks it; kinds 1 and 2 also fix the delete action at
// 1. Going back to kind 0 unlocks both choices but keeps the forced values.
void TNewLinkModel::SetKind(int kind)
{
    kind_ = kind;
    if (kind != 0)
        Required = true;
    RequiredEnabled = kind == 0;
    if (kind == 1 || kind == 2) {
        DeleteAction = 1;
        DeleteActionEnabled = false;
    } else {
        DeleteActionEnabled = true;
    }
}

void TNewLinkModel::Accept()
{
    using namespace newlink_cpp;
    if (Keys.isEmpty())
        RaiseDBKernelError(QStringLiteral("Master fields is required"));
    QList<TStructFieldRow> &fields = editor_->FieldRows;
    QList<TStructLinkRow> &links = editor_->LinkRows;

    // The master's columns as METAFIELD describes them, for a master that
    // has no description of its own here.
    QHash<QString, TKeyType> metaTypes;
    TTableStruct *description = descriptions_.value(master_.toUpper());
    const bool offered = tables_.contains(master_);
    if (offered && !description && editor_->Access()) {
        TLightQuery q;
        q.SetAccess(editor_->Access());
        q.SetSQL(QStringLiteral("select * from METAFIELD where TABLE_NAME=:TABLE_NAME"));
        q.ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(master_);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            TKeyType t{true, FieldInt(q.FindField(QStringLiteral("DATATYPE"))),
                       FieldInt(q.FindField(QStringLiteral("FSIZE"))), FieldInt(q.FindField(QStringLiteral("FPREC"))),
                       FieldText(q.FindField(QStringLiteral("CUSTOM")))};
            // Stored trimmed and in upper case because keyType looks the key up in upper case; a
            // missing name yields an entry whose found is false.
            metaTypes.insert(FieldText(q.FieldByName(QStringLiteral("FIELD_NAME"))).trimmed().toUpper(), t);
        }
        q.Close();
    }
    auto keyType = [&](const QString &key) {
        TKeyType t;
        if (!offered)
            return t;
        if (description) {
            for (int i = 0; i < description->Fields->Count(); ++i) {
                const TFieldItem *f = description->Fields->GetItem(i);
                if (f->FieldName.compare(key, Qt::CaseInsensitive) == 0)
                    return TKeyType{true, int(f->DataType), f->Size, f->Precision, f->Custom->Text()};
            }
            return t;
        }
        return metaTypes.value(key.toUpper());
    };

    auto findField = [&](const QString &name) -> int {
        // Columns marked for dropping are passed over, so a reference to such a name gets a new
        // column instead of reviving the old one.
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (fields[i].NEW_NAME.compare(name, Qt::CaseInsensitive) == 0 && fields[i].UA != TStructMark::Drop)
                return int(i);
        return -1;
    };
    QStringList refs;
    for (TNewLinkKeyRow &k : Keys) {
        // Settled for all rows before any column is added, so it tells which columns were there
        // before this call.
        k.EXISTS = findField(k.REFERENCE) >= 0;
        refs << k.REFERENCE;
    }
    int order = 0;
    // New columns go behind the highest position in use: with positions 1 to 3 taken, two missing
    // columns get 4 and 5.
    for (const TStructFieldRow &f : fields)
        order = std::max(order, f.ORDER);

    for (const TNewLinkKeyRow &k : Keys) {
        // The search is repeated for each key, so two keys that name the same missing column share
        // the one created for the first.
        int at = findField(k.REFERENCE);
        if (at < 0) {
            TStructFieldRow row;
            row.UA = TStructMark::Create;
            row.ORDER = ++order;
            row.FIELD_NAME = row.NEW_NAME = k.REFERENCE;
            const TKeyType t = keyType(k.KEY);
            if (t.found) {
                // The referencing column stores values of the master's key and must not generate
                // its own, so an autoincrement key becomes a plain integer.
                row.DATATYPE = t.dataType == dtAutoinc ? int(dtInteger) : t.dataType;
                row.DT = row.DATATYPE > 0 && row.DATATYPE < 20 ? QString::fromLatin1(DataTypeNames[row.DATATYPE])
                                                              : QString();
                if (t.size)
                    row.SIZE = t.size;
                if (t.prec)
                    row.PREC = t.prec;
                row.CUSTOM = t.custom;
            }
            // Applies to created columns only; an existing referencing column keeps its own
            // setting and type.
            row.REQUIRED = Required;
            fields << row;
            at = int(fields.size()) - 1;
        }
        // The marker -1 holds the place until the link has its id. Ids given below start at 1, so
        // it cannot be mistaken for one of them or for the default 0.
        fields[at].LINK_ID = -1;
    }

    int linkId = 0;
    // The new id is one above the highest present: with links 1 and 3 it is 4, so a gap is not
    // filled again.
    for (const TStructLinkRow &l : links)
        linkId = std::max(linkId, l.LINK_ID);
    TStructLinkRow link;
    link.UA = TStructMark::Create;
    link.MASTER = master_;
    // The column names are joined in the order of the key rows, and both fields start equal
    // because a new link has no earlier names.
    link.REFERENCE = link.NEW_REFERENCE = refs.join(QLatin1Char(','));
    link.ACTION = DeleteAction;
    link.ACT = TTableStructEngine::DeleteActionText(DeleteAction);
    link.KIND = kind_;
    link.KIND_LIB = TTableStructEngine::GetLinkTableKindText(kind_);
    link.LINK_ID = linkId + 1;
    links << link;
    // Replaces the marker with the final id; a column that belonged to another link before now
    // points to this one.
    for (TStructFieldRow &f : fields)
        if (f.LINK_ID == -1)
            f.LINK_ID = link.LINK_ID;
}

bool ConfirmResourceAccess(int kind, const QString &name)
{
    (void)kind, (void)name;
    return true;
}
