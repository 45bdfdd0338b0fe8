#pragma once
// The builder of table descriptions declared in code: a step declares into
// the step data module's declaration buffer (ITableDeclarations, below), a
// module setup into table descriptions of its own, bound to the versions it
// makes.  A
// call reads like a line of the declaration text (tabledecl.h), with the same
// type names, the same option letters and the same order:
//
//   TTableBuilder b(dm);                                  // a step
//   b.CreateTable("RES_FIND_DATA", "Результаты поиска ресурсов")
//       .AddField("RES_FIND_DATA_ID", st::Autoinc, "R")
//       .AddField("FIND_ITEM", st::String(200), "", "Искомое значение")
//       .Audit()
//       .Pk("RES_FIND_DATA_ID")
//       .Link("RES_FIND_ITERATIONS_ID", "RES_FIND_ITERATIONS", daCascade, "", "Итерация поиска");
//   b.AlterTable("FM_BILLDET_PAY").AddField("FM_BILLDET_DONE_ID", st::Integer, "", "Оказанная услуга");
//
//   TTableBuilder b(this);                                // a module setup
//   b.Version(1);
//   b.CreateTable("JOBS", "Задания").AddField("JOBS_ID", st::Autoinc, "R").Idx("PrimaryKey", "JOBS_ID", "P");
//
// In a step each table after the first files the one before it
// (ITableDeclarations::NextTable).  In a module setup each table is a new
// description owned by the setup, named ts<TABLE>_v<version>, bound to the
// version made (Version) or named (ForVersion) last.
//
// Option letters: a field R required, H hidden; an index P primary,
// U unique, C clustered; a link R required.  Another letter raises
// EDBKernelError.  A caption is the "Label" line of the item's custom
// text, before the custom lines as in the declaration text (a step's
// buffer sets it after them, ITableDeclarations::AddField).  Custom lines
// are given as a list, each line as it stands: an empty line, a line of one
// blank and a line holding ";" or "," are lines of their own.
//
// A table's trigger parts (the head and body of its insert, update and
// delete triggers) come from a text resource (under tools/vx_setup/sql or a
// step chapter's sql folder, found by name ignoring case) or from lines; a
// part left empty keeps the part stored for the table, DropTriggers empties
// both parts of a kind:
//
//   b.AlterTable("FM_PAYMENTS")
//       .TriggerLines(tpInsertHead, {"@BillDetID int"})
//       .TriggerSql(tpInsertBody, "fm_payments_insert_body_50005")
//       .DropTriggers({dtUpdate});
//
// Lines that several fields in a row receive (a step's StepCustom):
//
//   dm.StepCustom->Clear();
//   dm.StepCustom->Add("System=T"); ...
//   b.AlterTable("PL_EXCL").SharedCustom(*dm.StepCustom)
//       .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи")
//       .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата последнего изменения записи")
//       .EndSharedCustom();                                // empties the list

#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class TdmMedicine;
class TStrings;

// A column type with its size (and precision).
struct TColumnType
{
    TDataType Type;
    int Size = 0;
    int Precision = 0;
};

// The column types: st::Integer, st::String(200) ...  The declaration text
// names them by the same words (Integer, String 200 ...).
namespace st {
inline constexpr TColumnType Integer{dtInteger}, Autoinc{dtAutoinc}, DateTime{dtDateTime}, Date{dtDate}, Time{dtTime},
    Money{dtMoney}, Memo{dtMemo}, Blob{dtBlob}, Logical{dtBoolean}, Graphic{dtGraphic}, Cours{dtCours},
    Taux{dtTaux}, DurationMinutes{dtDurationMinutes}, Bit{dtBit}, LangMemo{dtLangMemo}, FmtMemo{dtFmtMemo};
constexpr TColumnType String(int size) { return {dtString, size}; }
constexpr TColumnType LangString(int size) { return {dtLangString, size}; }
constexpr TColumnType Numeric(int size, int precision) { return {dtNumeric, size, precision}; }
} // namespace st

// The six trigger parts of a table (TTableStruct::InsertHead ... DeleteBody).
enum TTriggerPart { tpInsertHead, tpInsertBody, tpUpdateHead, tpUpdateBody, tpDeleteHead, tpDeleteBody };

namespace tablebuilder {

// The type of a type word (Integer, Autoinc, String, DateTime, Date, Time,
// Money, Numeric, Memo, Blob, Logical, Graphic, Cours, Taux, LangString,
// DurationMinutes, Bit, LangMemo, FmtMemo; case ignored), dtUnknown for
// another word.
TDataType TypeOfWord(const QString &word);
// The option letters of a field (R H), an index (P U C) and a link (R:
// true); another letter raises EDBKernelError "Unknown <what> option".
TFieldOptions FieldOptions(const QString &letters);
TIndexStructOptions IndexOptions(const QString &letters);
bool LinkRequired(const QString &letters);

// The audit columns, in their order: KRN_CREATE_DATE DateTime,
// KRN_CREATE_USER_ID Integer H, KRN_MODIFY_DATE DateTime,
// KRN_MODIFY_USER_ID Integer H.
struct TAuditColumn
{
    const char *Name;
    TDataType Type;
    TFieldOptions Options;
};
extern const TAuditColumn AuditColumns[4];

// An index item of table (the step buffer's and the builder's one way):
// a primary one is "PRIMARY KEY" with the options P, U and C.
TIndexItem *AddIndexItem(TTableStruct &table, const QString &name, const QString &newName, const QString &fields,
                         TIndexStructOptions options, TUpgradeAction action, bool primary);
// A link item of table: the lines of customList move into its custom text
// (the list is emptied), a caption goes first as its "Label" line.
TLinkItem *AddLinkItem(TTableStruct &table, const QString &masterTable, const QString &masterFields,
                       const QString &newMasterFields, TDeleteAction deleteAction, TUpgradeAction action,
                       const QString &caption = QString(), TStrings *customList = nullptr);
// The lines of a trigger part of table.
TStringList *TriggerPartLines(TTableStruct &table, TTriggerPart part);

} // namespace tablebuilder

// What the builder needs of a step's declaration buffer (the step engine's
// TDbStruct): the table declared now, the next one, its label and its
// items.
class ITableDeclarations
{
public:
    virtual ~ITableDeclarations() = default;
    // The table declared now.
    virtual TTableStruct *CurrentTable() = 0;
    // Files the current table and starts a new empty one.
    virtual void NextTable() = 0;
    // "Label=<caption>" as the first line of the current table's Custom.
    virtual void SetLabel(const QString &Caption) = 0;
    // The items of the current table; the custom lines of a list move into
    // the item.
    virtual TFieldItem *AddField(const QString &FieldName, const QString &NewName, TDataType DataType, int Size,
                                 int Precision, TFieldOptions Options, TUpgradeAction UpgradeAction,
                                 const QString &Caption, TStrings *CustomList) = 0;
    virtual TIndexItem *AddIndex(const QString &Name, const QString &NewName, const QString &IndexFields,
                                 TIndexStructOptions Options, TUpgradeAction UpgradeAction, bool Primary) = 0;
    virtual TLinkItem *AddLink(const QString &MasterTable, const QString &MasterFields,
                               const QString &NewMasterFields, TDeleteAction DeleteAction,
                               TUpgradeAction UpgradeAction, const QString &Caption, TStrings *CustomList) = 0;
};

class TTableBuilder
{
public:
    // A step: into the step data module's declaration buffer (defined by
    // the step engine, which knows the data module).
    explicit TTableBuilder(TdmMedicine &dm);
    // Into a declaration buffer (none: as a module setup without owner).
    explicit TTableBuilder(ITableDeclarations *declarations);
    // A module setup: descriptions owned by owner.
    explicit TTableBuilder(QObject *owner);

    // A module setup's version component DBVersion<number>, owned by the
    // owner; the tables that follow are bound to it.
    TDBVersion *Version(int number, const QString &alterVersions = QString());
    // The tables that follow are bound to version.
    TTableBuilder &ForVersion(TDBVersion *version);

    TTableBuilder &CreateTable(const QString &table, const QString &caption = QString());
    TTableBuilder &AlterTable(const QString &table, const QString &caption = QString());
    TTableBuilder &DropTable(const QString &table);
    // The current table's component name.
    TTableBuilder &Named(const QString &componentName);
    // The current table's new name.
    TTableBuilder &RenameTo(const QString &newName);
    // A line of the current table's custom properties.
    TTableBuilder &Custom(const QString &line);
    // The current table's handlers and column order.
    TTableBuilder &Before(const TExecuteNotifyEvent &handler);
    TTableBuilder &After(const TExecuteNotifyEvent &handler);
    TTableBuilder &Order(const QString &fields);
    // The current table's flags (a new description is System and not
    // replicated).
    TTableBuilder &System(bool value);
    TTableBuilder &Replication(bool value);
    // New Boolean and bit columns of the current table are not set to false
    // in the rows there before them, unless they are required
    // (TTableStruct::FillNewBooleans off).
    TTableBuilder &NoBooleanFill();
    // A trigger part of the current table: the text of a resource (the
    // part's lines replaced; a missing resource raises EResNotFound) or the
    // given lines.
    TTableBuilder &TriggerSql(TTriggerPart part, const QString &resourceName);
    TTableBuilder &TriggerLines(TTriggerPart part, const QStringList &lines);
    // The kinds of trigger whose stored parts the current table empties.
    TTableBuilder &DropTriggers(TDropTriggerOptions kinds);

    // Every field declared after SharedCustom (of any table) receives a copy
    // of the lines of the list before its own custom lines, until
    // EndSharedCustom, which empties the list.  The list is not owned.
    TTableBuilder &SharedCustom(TStrings &lines);
    TTableBuilder &EndSharedCustom();

    TTableBuilder &AddField(const QString &field, TColumnType type, const char *options = "",
                            const QString &caption = QString(), const QStringList &custom = {});
    // An added field that names itself as its new name (TFieldItem::NewName).
    TTableBuilder &AddSameNameField(const QString &field, TColumnType type, const char *options = "",
                                    const QString &caption = QString(), const QStringList &custom = {});
    TTableBuilder &AlterField(const QString &field, TColumnType type, const char *options = "",
                              const QString &caption = QString(), const QStringList &custom = {});
    // The type of a dropped column is not needed; a declaration may keep
    // the one the column had.
    TTableBuilder &DropField(const QString &field, TColumnType type = TColumnType{dtUnknown});
    TTableBuilder &RenameField(const QString &field, const QString &newName, TColumnType type,
                               const char *options = "", const QString &caption = QString(),
                               const QStringList &custom = {});
    // The four audit columns (tablebuilder::AuditColumns).
    TTableBuilder &Audit();

    // The index "PRIMARY KEY" with the options P, U and C.
    TTableBuilder &Pk(const QString &fields);
    // newName: the index's new name (TIndexItem::NewName).
    TTableBuilder &Idx(const QString &name, const QString &fields, const char *options = "",
                       const QString &newName = QString());
    TTableBuilder &AlterIdx(const QString &name, const QString &fields, const char *options = "",
                            const QString &newName = QString());
    TTableBuilder &DropIdx(const QString &name);

    // link field → master; newMasterFields: the master's columns when they
    // differ from field.  The custom lines go before the label's line.
    TTableBuilder &Link(const QString &field, const QString &master, TDeleteAction deleteAction = daNone,
                        const char *options = "", const QString &label = QString(),
                        const QString &newMasterFields = QString(), const QStringList &custom = {});
    TTableBuilder &AlterLink(const QString &field, const QString &master, TDeleteAction deleteAction = daNone,
                             const char *options = "", const QString &label = QString(),
                             const QString &newMasterFields = QString(), const QStringList &custom = {});
    TTableBuilder &DropLink(const QString &field, const QString &master);

    // The current table.
    TTableStruct &Table() const;

private:
    TTableBuilder &table(const QString &name, TUpgradeAction action, const QString &caption);
    TTableBuilder &field(const QString &name, const QString &newName, TColumnType type, TUpgradeAction action,
                         const char *options, const QString &caption, const QStringList &custom);
    TTableBuilder &index(const QString &name, const QString &newName, const QString &fields,
                         TIndexStructOptions options, TUpgradeAction action, bool primary);
    TTableBuilder &link(const QString &field, const QString &master, TDeleteAction deleteAction,
                        TUpgradeAction action, const char *options, const QString &label,
                        const QString &newMasterFields, const QStringList &custom);
    ITableDeclarations *db_ = nullptr; // a step's buffer
    QObject *owner_ = nullptr;         // a module setup
    TDBVersion *version_ = nullptr;
    TTableStruct *table_ = nullptr;
    TStrings *shared_ = nullptr;       // SharedCustom's list
};
