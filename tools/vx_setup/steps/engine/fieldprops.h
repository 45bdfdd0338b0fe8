#pragma once
// The field-property helpers of the steps: the standard custom lines of a
// field (METAFIELD.CUSTOM), one key of a stored field's custom lines, and
// the lookup definition of a reference field in the table's lookup file
// <TABLE>.FLD of the database folder.  They keep no state; each call is
// complete in itself.  A step source reaches them through steps.h.
//
//   BuildFieldCustomFlags(*dm.StepCustom, 21, 7);
//   TTableBuilder(dm).AlterTable("MOTCONSU").SharedCustom(*dm.StepCustom)
//       .AddField("MEDDEP_ID", st::Integer, "", "Отделение")
//       .EndSharedCustom();
//   if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni("MOTCONSU.FLD"))
//       WriteFieldLookupSection(*fld, "MEDDEP_ID", "Отделение", "MEDDEP", "MEDDEP_ID", "CODE", "LABEL",
//                               60, true, QString());

#include <QtCore/QString>
#include <QtCore/qglobal.h>

class TDBAccess;
class TIniFileFake;
class TStrings;

// Empties List, then adds exactly "System=", "CanModify=", "CanEdit=",
// "LockFormula=", "IsVisible=" and "MdGloss=", each "T" when bit 0 to 5 of
// Flags is set and "F" when not (bits 6 and 7 are ignored), and last the
// "VxType=" line of TypeCode 1 to 7 ($V01, $V0F, $V06, $V05, $V11, $V09,
// $V16); 0 and 8 to 255 add none.  TDbStruct::AddField then appends the
// field's "Label=" line after them.
void BuildFieldCustomFlags(TStrings &List, quint8 Flags, quint8 TypeCode);

// Sets Key to Value (an empty Value removes the line; the name is found
// ignoring letter case, a new line goes last) in the custom lines of the
// field as Access's loaded metadata holds them, and writes the lines into
// its METAFIELD row, also when nothing changed.  The loaded metadata stays
// as it is and no metadata cache version moves: the next metadata load
// sees the change.  A table or field the loaded metadata does not know
// raises Exception "UpdateFieldPropsKey: Table not found by name [T]" or
// "UpdateFieldPropsKey: Field not found by name [T.F]".
void UpdateFieldPropsKey(TDBAccess *Access, const QString &TableName, const QString &FieldName, const QString &Key,
                         const QString &Value);

// The lookup definition of FieldName in the lookup file Ini (the caller
// opens it with OpenClientIni("<TABLE>.FLD") and lets it go, which writes
// the file): [Flags] FieldName=0, [Fields] FieldName=Caption, then in
// section FieldName SearchTable, SearchKey, SearchCodes, LabelFields,
// DocFileName (each written; the INI engine keeps no key of an empty
// value), Mode "Table" or "Tree" (TableMode false) and CodeWidth.  Errors
// of the INI engine pass to the caller.
void WriteFieldLookupSection(TIniFileFake &Ini, const QString &FieldName, const QString &Caption,
                             const QString &SearchTable, const QString &SearchKey, const QString &SearchCodes,
                             const QString &LabelFields, int CodeWidth, bool TableMode, const QString &DocFileName);
