// The builder of module setup schemas.
#include "tools/vx_setup/setupdecl.h"

#include "orv_lib/platform/rtl/classes.h"

namespace setupdecl {

// The component name is derived from the number, 3 giving DBVersion3, so versions under one owner
// need different numbers to have distinct names.
TDBVersion *Version(QObject *owner, int number, const QString &alterVersions)
{
    auto *v = new TDBVersion(owner);
    v->SetName(QStringLiteral("DBVersion%1").arg(number));
    v->Version = number;
    v->AlterVersions = alterVersions;
    return v;
}

// version must not be null, as its number goes into the component name: RT_NODE in version 2
// becomes tsRT_NODE_v2. The same table can therefore be described once per version under one
// owner.
TTableStruct *Table(QObject *owner, TDBVersion *version, const QString &name, TUpgradeAction action,
                    const QString &caption)
{
    auto *ts = new TTableStruct(owner);
    ts->SetName(QStringLiteral("ts%1_v%2").arg(name, QString::number(version->Version)));
    ts->TableName = name;
    ts->UpgradeAction = action;
    ts->SetDBVersion(version);
    // An empty caption adds no Label line at all.
    if (!caption.isEmpty())
        ts->Custom->Add(QStringLiteral("Label=") + caption);
    return ts;
}

TFieldItem *Field(TTableStruct *ts, const QString &name, TDataType type, int size, const char *options,
                  TUpgradeAction action, const QString &newName)
{
    TFieldItem *f = ts->Fields->Add();
    f->FieldName = name;
    f->DataType = type;
    f->Size = size;
    f->UpgradeAction = action;
    f->NewName = newName;
    // options must point to a terminated string; "" sets nothing. Letters may come in any order,
    // and unknown ones, capitals included, are skipped silently.
    for (const char *o = options; *o; ++o) {
        if (*o == 'r')
            f->Options.Include(foRequired);
        else if (*o == 'h')
            f->Options.Include(foHidden);
    }
    return f;
}

TIndexItem *Index(TTableStruct *ts, const QString &name, const QString &fields, const char *options,
                  TUpgradeAction action)
{
    TIndexItem *i = ts->Indexes->Add();
    i->Name = name;
    i->IndexFields = fields;
    i->UpgradeAction = action;
    // Letters add up: "u" gives a unique index, "puc" a primary, unique and clustered one.
    for (const char *o = options; *o; ++o) {
        if (*o == 'p')
            i->Options.Include(idxPrimary);
        else if (*o == 'u')
            i->Options.Include(idxUnique);
        else if (*o == 'c')
            i->Options.Include(idxClastered);
    }
    return i;
}

// Takes the referencing field before the master table, the reverse of TTableBuilder::link.
TLinkItem *Link(TTableStruct *ts, const QString &field, const QString &master, TDeleteAction deleteAction,
                bool required, TUpgradeAction action)
{
    TLinkItem *l = ts->Links->Add();
    l->MasterFields = field;
    l->MasterTable = master;
    l->DeleteAction = deleteAction;
    l->Required = required;
    l->UpgradeAction = action;
    return l;
}

} // namespace setupdecl
