// The table builder: each call one declaration, into the step buffer or a
// module setup's descriptions.
#include "tools/vx_setup/modules/tablebuilder.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/support/resloader.h"

namespace tablebuilder_cpp {

struct TTypeWord
{
    const char *word;
    TDataType type;
};

// "Logical" is the one word that differs from its type's name (dtBoolean). Words are compared
// whole, so "Date" and "DateTime" do not clash and the order of the entries is free.
const TTypeWord TypeWords[] = {
    {"Integer", dtInteger}, {"Autoinc", dtAutoinc}, {"String", dtString},     {"DateTime", dtDateTime},
    {"Date", dtDate},       {"Time", dtTime},       {"Money", dtMoney},       {"Numeric", dtNumeric},
    {"Memo", dtMemo},       {"Blob", dtBlob},       {"Logical", dtBoolean},   {"Graphic", dtGraphic},
    {"Cours", dtCours},     {"Taux", dtTaux},       {"LangString", dtLangString},
    {"DurationMinutes", dtDurationMinutes},         {"Bit", dtBit},           {"LangMemo", dtLangMemo},
    {"FmtMemo", dtFmtMemo}};

// Never returns, so the option loops simply stop at the first bad letter: a field option "X"
// gives: Unknown field option "X".
[[noreturn]] void unknownOption(const char *what, QChar letter)
{
    throw EDBKernelError(QStringLiteral("Unknown %1 option \"%2\".").arg(QLatin1String(what), letter));
}

// Appends to what the list already holds; a caller that wants to replace the lines has to clear it
// first. Empty lines are kept.
void addLines(TStrings &lines, const QStringList &more)
{
    for (const QString &line : more)
        lines.Add(line);
}

} // namespace tablebuilder_cpp

namespace tablebuilder {

TDataType TypeOfWord(const QString &word)
{
    for (const auto &t : tablebuilder_cpp::TypeWords)
        if (word.compare(QLatin1String(t.word), Qt::CaseInsensitive) == 0)
            return t.type;
    // An unknown word raises nothing here, so the caller has to test for dtUnknown.
    return dtUnknown;
}

// "RH" gives a required and hidden field, "" no options. Letters are case-sensitive, unlike type
// words: "r" raises.
TFieldOptions FieldOptions(const QString &letters)
{
    TFieldOptions out;
    for (QChar c : letters) {
        if (c == QLatin1Char('R'))
            out.Include(foRequired);
        else if (c == QLatin1Char('H'))
            out.Include(foHidden);
        else
            tablebuilder_cpp::unknownOption("field", c);
    }
    return out;
}

// "P" here sets only idxPrimary. Unlike Pk, an index declared through Idx with "P" keeps its given
// name and gets neither unique nor clustered unless "U" and "C" are written too.
TIndexStructOptions IndexOptions(const QString &letters)
{
    TIndexStructOptions out;
    for (QChar c : letters) {
        if (c == QLatin1Char('P'))
            out.Include(idxPrimary);
        else if (c == QLatin1Char('U'))
            out.Include(idxUnique);
        else if (c == QLatin1Char('C'))
            out.Include(idxClastered);
        else
            tablebuilder_cpp::unknownOption("index", c);
    }
    return out;
}

// Every letter is checked before the answer is given, so "RX" raises although it starts with a
// valid letter. Once the loop is through, a text that is not empty can only consist of R.
bool LinkRequired(const QString &letters)
{
    for (QChar c : letters)
        if (c != QLatin1Char('R'))
            tablebuilder_cpp::unknownOption("link", c);
    return !letters.isEmpty();
}

// Audit turns these options back into letters and knows only foHidden there; another option
// entered here would not reach the column without a change in Audit.
const TAuditColumn AuditColumns[4] = {{"KRN_CREATE_DATE", dtDateTime, {}},
                                      {"KRN_CREATE_USER_ID", dtInteger, {foHidden}},
                                      {"KRN_MODIFY_DATE", dtDateTime, {}},
                                      {"KRN_MODIFY_USER_ID", dtInteger, {foHidden}}};

// For a primary index the passed name and options are ignored in favour of the fixed ones; the new
// name, fields and action are still taken over.
TIndexItem *AddIndexItem(TTableStruct &table, const QString &name, const QString &newName, const QString &fields,
                         TIndexStructOptions options, TUpgradeAction action, bool primary)
{
    TIndexItem *i = table.Indexes->Add();
    i->Name = primary ? QStringLiteral("PRIMARY KEY") : name;
    i->NewName = newName;
    i->IndexFields = fields;
    i->Options = primary ? TIndexStructOptions{idxPrimary, idxUnique, idxClastered} : options;
    i->UpgradeAction = action;
    return i;
}

TLinkItem *AddLinkItem(TTableStruct &table, const QString &masterTable, const QString &masterFields,
                       const QString &newMasterFields, TDeleteAction deleteAction, TUpgradeAction action,
                       const QString &caption, TStrings *customList)
{
    // The item is returned with Required untouched; TTableBuilder::link sets it afterwards.
    TLinkItem *l = table.Links->Add();
    l->MasterTable = masterTable;
    l->MasterFields = masterFields;
    // An empty value leaves the item's own default in place.
    if (!newMasterFields.isEmpty())
        l->NewMasterFields = newMasterFields;
    l->UpgradeAction = action;
    l->DeleteAction = deleteAction;
    if (customList) {
        // Assign replaces the whole custom text, so it has to come before the label is inserted.
        // With the line "A=1" and the caption "X" the result is "Label=X", "A=1".
        l->Custom->Assign(*customList);
        customList->Clear();
    }
    if (!caption.isEmpty())
        l->Custom->Insert(0, QStringLiteral("Label=") + caption);
    return l;
}

// Hands out the table's own list, not a copy, so what the caller writes goes straight into the
// description.
TStringList *TriggerPartLines(TTableStruct &table, TTriggerPart part)
{
    switch (part) {
    case tpInsertHead:
        return table.InsertHead;
    case tpInsertBody:
        return table.InsertBody;
    case tpUpdateHead:
        return table.UpdateHead;
    case tpUpdateBody:
        return table.UpdateBody;
    case tpDeleteHead:
        return table.DeleteHead;
    case tpDeleteBody:
        return table.DeleteBody;
    }
    // Reached only by a value outside the six enumerators, such as a cast number.
    throw EDBKernelError(QStringLiteral("Table builder: unknown trigger part %1.").arg(int(part)));
}

} // namespace tablebuilder

// From here on a set db_ selects the step mode in Table, table and field. With a null pointer the
// builder works in the other mode, and what it creates has no owner to delete it.
TTableBuilder::TTableBuilder(ITableDeclarations *declarations) : db_(declarations) {}

TTableBuilder::TTableBuilder(QObject *owner) : owner_(owner) {}

// Makes the new version current for later tables but does not touch table_: until the next table
// is declared, Table() still gives the previous one.
TDBVersion *TTableBuilder::Version(int number, const QString &alterVersions)
{
    auto *v = new TDBVersion(owner_);
    v->SetName(QStringLiteral("DBVersion%1").arg(number));
    v->Version = number;
    v->AlterVersions = alterVersions;
    version_ = v;
    return v;
}

TTableBuilder &TTableBuilder::ForVersion(TDBVersion *version)
{
    version_ = version;
    return *this;
}

TTableStruct &TTableBuilder::Table() const
{
    // The buffer is asked on every call and the pointer is not kept, because NextTable can put
    // another table in its place.
    if (db_)
        return *db_->CurrentTable();
    if (!table_)
        throw EDBKernelError(QStringLiteral("Table builder: no table declared yet."));
    return *table_;
}

// Both modes leave the declared table as the current one, on which the chained calls then work. A
// step needs no version; a module setup cannot declare a table without one.
TTableBuilder &TTableBuilder::table(const QString &name, TUpgradeAction action, const QString &caption)
{
    if (db_) {
        TTableStruct *current = db_->CurrentTable();
        // An empty name means that the buffer's table is still unused, so the first declaration
        // fills it in directly. From the second on, the table before is filed first. The last
        // table is not filed here; it stays current.
        if (!current->TableName.isEmpty()) {
            db_->NextTable();
            current = db_->CurrentTable();
        }
        current->TableName = name;
        current->UpgradeAction = action;
        if (!caption.isEmpty())
            db_->SetLabel(caption);
        return *this;
    }
    if (!version_)
        throw EDBKernelError(QStringLiteral("Table builder: table %1 declared before a version.").arg(name));
    table_ = new TTableStruct(owner_);
    // For RT_NODE in version 1 this gives tsRT_NODE_v1. The version in the name keeps apart two
    // descriptions of one table under the same owner; Named can replace it.
    table_->SetName(QStringLiteral("ts%1_v%2").arg(name, QString::number(version_->Version)));
    table_->TableName = name;
    table_->UpgradeAction = action;
    table_->SetDBVersion(version_);
    if (!caption.isEmpty())
        table_->Custom->Add(QStringLiteral("Label=") + caption);
    return *this;
}

TTableBuilder &TTableBuilder::CreateTable(const QString &t, const QString &caption)
{
    return table(t, uaCreate, caption);
}

TTableBuilder &TTableBuilder::AlterTable(const QString &t, const QString &caption)
{
    return table(t, uaAlter, caption);
}

TTableBuilder &TTableBuilder::DropTable(const QString &t) { return table(t, uaDrop, QString()); }

TTableBuilder &TTableBuilder::Named(const QString &componentName)
{
    Table().SetName(componentName);
    return *this;
}

TTableBuilder &TTableBuilder::RenameTo(const QString &newName)
{
    Table().NewName = newName;
    return *this;
}

TTableBuilder &TTableBuilder::Custom(const QString &line)
{
    // Appends one line per call, so the order of the calls is the order of the lines, after a
    // "Label" line from the caption.
    Table().Custom->Add(line);
    return *this;
}

TTableBuilder &TTableBuilder::Before(const TExecuteNotifyEvent &handler)
{
    // One handler per table: a second call replaces the first.
    Table().BeforeExecute = handler;
    return *this;
}

TTableBuilder &TTableBuilder::After(const TExecuteNotifyEvent &handler)
{
    Table().AfterExecute = handler;
    return *this;
}

TTableBuilder &TTableBuilder::Order(const QString &fields)
{
    Table().FieldsOrder = fields;
    return *this;
}

TTableBuilder &TTableBuilder::System(bool value)
{
    Table().System = value;
    return *this;
}

TTableBuilder &TTableBuilder::Replication(bool value)
{
    Table().Replication = value;
    return *this;
}

TTableBuilder &TTableBuilder::NoBooleanFill()
{
    Table().FillNewBooleans = false;
    return *this;
}

TTableBuilder &TTableBuilder::TriggerSql(TTriggerPart part, const QString &resourceName)
{
    LoadResourceText(tablebuilder::TriggerPartLines(Table(), part), resourceName);
    return *this;
}

TTableBuilder &TTableBuilder::TriggerLines(TTriggerPart part, const QStringList &lines)
{
    TStringList *target = tablebuilder::TriggerPartLines(Table(), part);
    // The lines replace the part, so of two calls for the same part only the second counts.
    target->Clear();
    tablebuilder_cpp::addLines(*target, lines);
    return *this;
}

TTableBuilder &TTableBuilder::DropTriggers(TDropTriggerOptions kinds)
{
    // The set is assigned, not added to: name all kinds in one call, or the last call wins.
    Table().DropTriggers = kinds;
    return *this;
}

TTableBuilder &TTableBuilder::SharedCustom(TStrings &lines)
{
    // Only the address is kept, and the list is read again for each field. It must therefore live
    // until EndSharedCustom, and lines added to it meanwhile reach the fields that follow.
    shared_ = &lines;
    return *this;
}

TTableBuilder &TTableBuilder::EndSharedCustom()
{
    // Empties the caller's own list, so its lines cannot be used again afterwards. Without a
    // shared list the call does nothing.
    if (shared_)
        shared_->Clear();
    shared_ = nullptr;
    return *this;
}

TTableBuilder &TTableBuilder::field(const QString &name, const QString &newName, TColumnType type,
                                    TUpgradeAction action, const char *options, const QString &caption,
                                    const QStringList &custom)
{
    // Parsed before anything is added, so an unknown letter raises without leaving a half-filled
    // field behind.
    const TFieldOptions fieldOptions = tablebuilder::FieldOptions(QLatin1String(options));
    // The lines are collected in a local copy because the step buffer moves them out of the list
    // it is given; the shared list has to stay whole for the next field. Dropped fields receive no
    // shared lines.
    TStringList lines;
    if (shared_ && action != uaDrop)
        lines.AddStrings(*shared_);
    tablebuilder_cpp::addLines(lines, custom);
    if (db_) {
        db_->AddField(name, newName, type.Type, type.Size, type.Precision, fieldOptions, action, caption,
                      lines.Count() == 0 ? nullptr : &lines);
        return *this;
    }
    // With the shared line "System=T", the caption "X" and the custom line "A=1" the item's text
    // becomes "Label=X", "System=T", "A=1".
    TFieldItem *f = Table().Fields->Add();
    f->FieldName = name;
    f->NewName = newName;
    f->UpgradeAction = action;
    f->DataType = type.Type;
    f->Size = type.Size;
    f->Precision = type.Precision;
    f->Options = fieldOptions;
    // As in the declaration text: the caption, then the custom lines.
    if (!caption.isEmpty() && action != uaDrop)
        f->Custom->Add(QStringLiteral("Label=") + caption);
    f->Custom->AddStrings(lines);
    return *this;
}

TTableBuilder &TTableBuilder::AddField(const QString &f, TColumnType type, const char *options,
                                       const QString &caption, const QStringList &custom)
{
    return field(f, QString(), type, uaCreate, options, caption, custom);
}

TTableBuilder &TTableBuilder::AddSameNameField(const QString &f, TColumnType type, const char *options,
                                               const QString &caption, const QStringList &custom)
{
    return field(f, f, type, uaCreate, options, caption, custom);
}

TTableBuilder &TTableBuilder::AlterField(const QString &f, TColumnType type, const char *options,
                                         const QString &caption, const QStringList &custom)
{
    return field(f, QString(), type, uaAlter, options, caption, custom);
}

TTableBuilder &TTableBuilder::DropField(const QString &f, TColumnType type)
{
    // The action uaDrop also makes field() skip the shared lines, so a drop may stand between
    // SharedCustom and EndSharedCustom.
    return field(f, QString(), type, uaDrop, "", QString(), {});
}

TTableBuilder &TTableBuilder::RenameField(const QString &f, const QString &newName, TColumnType type,
                                          const char *options, const QString &caption, const QStringList &custom)
{
    // A rename is an alteration with a new name. The type and options are written into the item as
    // for AlterField, so they must be given in full.
    return field(f, newName, type, uaAlter, options, caption, custom);
}

TTableBuilder &TTableBuilder::Audit()
{
    // Goes through field() like any other column, so lines set by SharedCustom are added to the
    // audit columns too.
    for (const auto &c : tablebuilder::AuditColumns) {
        const char *options = c.Options.Contains(foHidden) ? "H" : "";
        field(QLatin1String(c.Name), QString(), TColumnType{c.Type}, uaCreate, options, QString(), {});
    }
    return *this;
}

TTableBuilder &TTableBuilder::index(const QString &name, const QString &newName, const QString &fields,
                                    TIndexStructOptions options, TUpgradeAction action, bool primary)
{
    // Works for both modes, since Table() already gives the step buffer's current table or the
    // builder's own.
    tablebuilder::AddIndexItem(Table(), name, newName, fields, options, action, primary);
    return *this;
}

TTableBuilder &TTableBuilder::Pk(const QString &fields) { return index(QString(), QString(), fields, {}, uaCreate, true); }

TTableBuilder &TTableBuilder::Idx(const QString &name, const QString &fields, const char *options,
                                  const QString &newName)
{
    return index(name, newName, fields, tablebuilder::IndexOptions(QLatin1String(options)), uaCreate, false);
}

TTableBuilder &TTableBuilder::AlterIdx(const QString &name, const QString &fields, const char *options,
                                       const QString &newName)
{
    return index(name, newName, fields, tablebuilder::IndexOptions(QLatin1String(options)), uaAlter, false);
}

TTableBuilder &TTableBuilder::DropIdx(const QString &name)
{
    // Only the name and the drop action carry meaning here; fields and options stay empty.
    return index(name, QString(), QString(), {}, uaDrop, false);
}

TTableBuilder &TTableBuilder::link(const QString &f, const QString &master, TDeleteAction deleteAction,
                                   TUpgradeAction action, const char *options, const QString &label,
                                   const QString &newMasterFields, const QStringList &custom)
{
    // Checked first, so a bad letter raises before a link is added.
    const bool required = tablebuilder::LinkRequired(QLatin1String(options));
    // AddLinkItem empties the list it is given, so it gets a local copy. Lines set by SharedCustom
    // are not added to links, only to fields.
    TStringList lines;
    tablebuilder_cpp::addLines(lines, custom);
    // The linking field `f` is passed as the master's fields: Link("RT_ROLE_ID", "RT_ROLE")
    // expects a column RT_ROLE_ID in RT_ROLE too. Where the names differ, newMasterFields carries
    // the master's.
    tablebuilder::AddLinkItem(Table(), master, f, newMasterFields, deleteAction, action, label,
                              lines.Count() == 0 ? nullptr : &lines)
        ->Required = required;
    return *this;
}

TTableBuilder &TTableBuilder::Link(const QString &f, const QString &master, TDeleteAction deleteAction,
                                   const char *options, const QString &label, const QString &newMasterFields,
                                   const QStringList &custom)
{
    return link(f, master, deleteAction, uaCreate, options, label, newMasterFields, custom);
}

TTableBuilder &TTableBuilder::AlterLink(const QString &f, const QString &master, TDeleteAction deleteAction,
                                        const char *options, const QString &label, const QString &newMasterFields,
                                        const QStringList &custom)
{
    return link(f, master, deleteAction, uaAlter, options, label, newMasterFields, custom);
}

TTableBuilder &TTableBuilder::DropLink(const QString &f, const QString &master)
{
    // A link has no name of its own, so field and master table together tell which one is dropped.
    return link(f, master, daNone, uaDrop, "", QString(), QString(), {});
}
