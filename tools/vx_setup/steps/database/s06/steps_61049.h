#pragma once
// The routines of the DATABASE steps from 61049 on that other code and the
// tests call.

#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QString>

class TdmMedicine;
class TFieldProps;
class TLinkInfo;
class TTableProps;

namespace steps_61049_cpp {

// A colour of FM_COLOR under its code (a new key), unless the code is there.
void AddColor(TdmMedicine &dm, const QString &code, const QString &caption, int colour);
// TInd anew with the indexes of a table: the primary key constraint's row
// first (NAME "PRIMARY KEY", NEW_NAME its index), then the other indexes in
// index order, statistics left out.
void LoadTableIndexes(TdmMedicine &dm, const QString &table);
// Whether the current TInd row's columns contain the table's key column,
// PATIENTS_ID, MOTCONSU_ID, DATE_CONSULTATION or N_LINE (as written).
bool IndexTouchesKeyColumns(TdmMedicine &dm, const QString &table);
// An enumeration right of 2 or more one lower; a null value, and with
// ownOnly a value the profile does not hold as its own, stay.
void LowerRightLevel(const IRTValuePtr &value, bool ownOnly);
// The data module's custom list: System=T, CanModify=F, IsVisible=F.
void FillAuditCustomLines(TdmMedicine &dm);
// The link of the table's metadata from field to master (case ignored).
const TLinkInfo *FindTableLink(const TTableProps *table, const QString &field, const QString &master);
// The metadata of a field of the table, or none.
const TFieldProps *FindStepTableField(const TTableProps *table, const QString &field);

} // namespace steps_61049_cpp
