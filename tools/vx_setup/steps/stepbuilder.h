#pragma once
// A small builder over TDbStruct, so that a step reads like its table of
// changes:
//
//   TStepBuilder b(dm);
//   b.CreateTable("RES_FIND_DATA", "Результаты поиска ресурсов")
//       .AddField("RES_FIND_DATA_ID", st::Autoinc, "", "r")
//       .AddField("FIND_ITEM", st::String(200), "Искомое значение")
//       .Pk("RES_FIND_DATA_ID")
//       .Link("RES_FIND_ITERATIONS_ID", "RES_FIND_ITERATIONS", daCascade, "Итерация поиска");
//   b.AlterTable("FM_BILLDET_PAY").AddField("FM_BILLDET_DONE_ID", st::Integer, "Оказанная услуга");
//
// Each table after the first files the one before it (TDbStruct::NextTable).
// Field options: 'r' required, 'h' hidden; index options: 'u' unique,
// 'c' clustered.  A custom list is its lines separated by ";".

#include "orv_lib/dbkernel/schema/tablestruct.h"

#include <QtCore/QString>

class TdmMedicine;
class TDbStruct;

struct TStepType
{
    TDataType Type;
    int Size = 0;
    int Precision = 0;
};

// The column types of the step tables: st::Integer, st::String(200) ...
namespace st {
inline constexpr TStepType Integer{dtInteger}, Autoinc{dtAutoinc}, DateTime{dtDateTime}, Date{dtDate}, Time{dtTime},
    Money{dtMoney}, Memo{dtMemo}, Blob{dtBlob}, Logical{dtBoolean}, Graphic{dtGraphic}, Cours{dtCours},
    Taux{dtTaux}, DurationMinutes{dtDurationMinutes}, Bit{dtBit}, LangMemo{dtLangMemo}, FmtMemo{dtFmtMemo};
constexpr TStepType String(int size) { return {dtString, size}; }
constexpr TStepType LangString(int size) { return {dtLangString, size}; }
constexpr TStepType Numeric(int size, int precision) { return {dtNumeric, size, precision}; }
} // namespace st

class TStepBuilder
{
public:
    explicit TStepBuilder(TdmMedicine &dm);

    TStepBuilder &CreateTable(const QString &table, const QString &caption = QString());
    TStepBuilder &AlterTable(const QString &table, const QString &caption = QString());
    TStepBuilder &DropTable(const QString &table);
    // The current table's new name.
    TStepBuilder &RenameTo(const QString &newName);
    // A line of the current table's custom properties.
    TStepBuilder &Custom(const QString &line);

    TStepBuilder &AddField(const QString &field, TStepType type, const QString &caption = QString(),
                           const char *options = "", const QString &custom = QString());
    TStepBuilder &AlterField(const QString &field, TStepType type, const QString &caption = QString(),
                             const char *options = "", const QString &custom = QString());
    TStepBuilder &DropField(const QString &field);
    TStepBuilder &RenameField(const QString &field, const QString &newName, TStepType type,
                              const QString &caption = QString());

    TStepBuilder &Pk(const QString &fields);
    TStepBuilder &Idx(const QString &name, const QString &fields, const char *options = "");
    TStepBuilder &AlterIdx(const QString &name, const QString &fields, const char *options = "");
    TStepBuilder &DropIdx(const QString &name);

    // link field → master.
    TStepBuilder &Link(const QString &field, const QString &master, TDeleteAction deleteAction = daNone,
                       const QString &label = QString(), const QString &newMasterFields = QString());
    TStepBuilder &AlterLink(const QString &field, const QString &master, TDeleteAction deleteAction = daNone,
                            const QString &label = QString());
    TStepBuilder &DropLink(const QString &field, const QString &master);

    TTableStruct &Table() const;

private:
    TStepBuilder &table(const QString &name, TUpgradeAction action, const QString &caption);
    TStepBuilder &field(const QString &name, const QString &newName, TStepType type, TUpgradeAction action,
                        const QString &caption, const char *options, const QString &custom);
    TStepBuilder &link(const QString &field, const QString &master, TDeleteAction deleteAction,
                       TUpgradeAction action, const QString &label, const QString &newMasterFields);
    TDbStruct &db_;
};
