// The step builder: each call one TDbStruct declaration.
#include "tools/vx_setup/steps/stepbuilder.h"

#include "tools/vx_setup/steps/stepengine.h"

namespace stepbuilder_cpp {

// Turns chained calls into TDbStruct declarations: the public methods fix the action and pass
// their arguments to table, field and link, or straight to AddIndex, and the letter strings become
// option sets on the way. The builder holds no state beyond its reference to the module's buffer,
// so each field, index or link falls to the table declared last. A table call therefore has to
// come first. In the letter strings a null or empty string gives no options, and unknown letters
// are passed over.
TFieldOptions fieldOptions(const char *options)
{
    TFieldOptions out;
    for (const char *o = options; o && *o; ++o) {
        if (*o == 'r')
            out.Include(foRequired);
        else if (*o == 'h')
            out.Include(foHidden);
    }
    return out;
}

// The letters combine in any order: "uc" gives a unique clustered index.
TIndexStructOptions indexOptions(const char *options)
{
    TIndexStructOptions out;
    for (const char *o = options; o && *o; ++o) {
        if (*o == 'u')
            out.Include(idxUnique);
        else if (*o == 'c')
            out.Include(idxClastered);
    }
    return out;
}

// "a=1;b=2" as lines.
void fillCustom(TStringList &lines, const QString &custom)
{
    // Empty parts are dropped, so "a=1;;b=2" gives two lines; spaces around a part stay.
    for (const QString &line : custom.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        lines.Add(line);
}

} // namespace stepbuilder_cpp

// Dereferences DbStruct at once, so the buffer must exist before the builder and outlive it. A
// second builder on the same module carries on in the same buffer.
TStepBuilder::TStepBuilder(TdmMedicine &dm) : db_(*dm.DbStruct) {}

TTableStruct &TStepBuilder::Table() const { return *db_.Table; }

TStepBuilder &TStepBuilder::table(const QString &name, TUpgradeAction action, const QString &caption)
{
    // A blank name means the current description is still unused and is filled in place. With
    // CreateTable("A") then AlterTable("B"), the first call fills the blank one, and the second
    // files A and fills the next.
    if (!db_.Table->TableName.isEmpty())
        db_.NextTable();
    db_.Table->TableName = name;
    db_.Table->UpgradeAction = action;
    if (!caption.isEmpty())
        db_.SetLabel(caption);
    return *this;
}

TStepBuilder &TStepBuilder::CreateTable(const QString &t, const QString &caption) { return table(t, uaCreate, caption); }
TStepBuilder &TStepBuilder::AlterTable(const QString &t, const QString &caption) { return table(t, uaAlter, caption); }
TStepBuilder &TStepBuilder::DropTable(const QString &t) { return table(t, uaDrop, QString()); }

TStepBuilder &TStepBuilder::RenameTo(const QString &newName)
{
    db_.Table->NewName = newName;
    return *this;
}

// Takes the line whole; unlike a field's custom text it is not split at ";".
TStepBuilder &TStepBuilder::Custom(const QString &line)
{
    db_.Table->Custom->Add(line);
    return *this;
}

TStepBuilder &TStepBuilder::field(const QString &name, const QString &newName, TStepType type, TUpgradeAction action,
                                  const QString &caption, const char *options, const QString &custom)
{
    TStringList lines;
    stepbuilder_cpp::fillCustom(lines, custom);
    // AddField("FIND_ITEM", st::String(200)) arrives here as dtString, size 200, precision 0, no
    // options, uaCreate. Without custom text a null list is passed; otherwise the list lives only
    // until this method returns.
    db_.AddField(name, newName, type.Type, type.Size, type.Precision, stepbuilder_cpp::fieldOptions(options), action,
                 caption, custom.isEmpty() ? nullptr : &lines);
    return *this;
}

TStepBuilder &TStepBuilder::AddField(const QString &f, TStepType type, const QString &caption, const char *options,
                                     const QString &custom)
{
    return field(f, QString(), type, uaCreate, caption, options, custom);
}

TStepBuilder &TStepBuilder::AlterField(const QString &f, TStepType type, const QString &caption, const char *options,
                                       const QString &custom)
{
    return field(f, QString(), type, uaAlter, caption, options, custom);
}

// The name alone matters for a drop, so the type is the filler dtUnknown.
TStepBuilder &TStepBuilder::DropField(const QString &f)
{
    return field(f, QString(), TStepType{dtUnknown}, uaDrop, QString(), "", QString());
}

// A rename is an alteration that carries a new name, so the caller states the field's type as
// well; no options or custom lines go with it.
TStepBuilder &TStepBuilder::RenameField(const QString &f, const QString &newName, TStepType type,
                                        const QString &caption)
{
    return field(f, newName, type, uaAlter, caption, "", QString());
}

// The final true marks the primary key, which is declared without a name; the other index methods
// pass false.
TStepBuilder &TStepBuilder::Pk(const QString &fields)
{
    db_.AddIndex(QString(), QString(), fields, {}, uaCreate, true);
    return *this;
}

TStepBuilder &TStepBuilder::Idx(const QString &name, const QString &fields, const char *options)
{
    db_.AddIndex(name, QString(), fields, stepbuilder_cpp::indexOptions(options), uaCreate, false);
    return *this;
}

// Passes the whole field list and options again, not just what differs.
TStepBuilder &TStepBuilder::AlterIdx(const QString &name, const QString &fields, const char *options)
{
    db_.AddIndex(name, QString(), fields, stepbuilder_cpp::indexOptions(options), uaAlter, false);
    return *this;
}

TStepBuilder &TStepBuilder::DropIdx(const QString &name)
{
    db_.AddIndex(name, QString(), QString(), {}, uaDrop, false);
    return *this;
}

TStepBuilder &TStepBuilder::link(const QString &f, const QString &master, TDeleteAction deleteAction,
                                 TUpgradeAction action, const QString &label, const QString &newMasterFields)
{
    // AddLink wants the master table before the field, the reverse of this builder's own order.
    db_.AddLink(master, f, newMasterFields, deleteAction, action, label);
    return *this;
}

TStepBuilder &TStepBuilder::Link(const QString &f, const QString &master, TDeleteAction deleteAction,
                                 const QString &label, const QString &newMasterFields)
{
    return link(f, master, deleteAction, uaCreate, label, newMasterFields);
}

TStepBuilder &TStepBuilder::AlterLink(const QString &f, const QString &master, TDeleteAction deleteAction,
                                      const QString &label)
{
    return link(f, master, deleteAction, uaAlter, label, QString());
}

// The field and master together name the link to drop; daNone only fills the delete action's
// place.
TStepBuilder &TStepBuilder::DropLink(const QString &f, const QString &master)
{
    return link(f, master, daNone, uaDrop, QString(), QString());
}
