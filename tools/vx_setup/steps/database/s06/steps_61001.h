#pragma once
// The routines of the DATABASE steps from 61001 on that tests and later
// steps call by themselves: captions of export modules, the anonymous
// discounts, the index questions about patient data tables, the summary of
// programme codes and the raise of a right's level.

#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class TDBAccess;
class TdmMedicine;

namespace steps61001 {

// The caption of a known export module (letter case ignored), else empty.
QString ExportModuleLabel(const QString &Module);

// A new FM_DISCOUNT row named Name (code and label), percentage 0, rank 1,
// neither unconditional nor calculated, inserted through the setup form's
// request with the table's triggers off; its key.
int AddAnonymousDiscount(TdmMedicine &dm, const QString &Name);

// Whether sp_indexes_rowset lists an index of that name (letter case
// ignored) for the table.
bool IsRowsetIndex(TDBAccess *Access, const QString &Table, const QString &IndexName);

// Whether the table has a unique index on exactly the key columns; Unique
// tells whether the index found is unique.  An index that the first entry
// of the catalogue names and sp_indexes_rowset lists gives no at once.
bool FindKeyIndex(TDBAccess *Access, const QString &Table, const QStringList &KeyColumns, bool &Unique);

// Whether no two rows of the table (key <Table>_ID) share the values of
// all the key columns, NULL counting as 0.
bool KeyValuesUnique(TDBAccess *Access, const QString &Table, const QStringList &KeyColumns);

// The first unique index of the table on exactly PATIENTS_ID and
// DATE_CONSULTATION: true with its name in IndexName.
bool FindUniquePatientDateIndex(TDBAccess *Access, const QString &Table, QString &IndexName);

// Whether the table has an index of that name whose keys hold both
// PATIENTS_ID and DATE_CONSULTATION.
bool PatientDateIndexExists(TDBAccess *Access, const QString &Table, const QString &IndexName);


// One level higher for an enumeration right above 0 and below its class's
// greatest value; a null value, and with OwnOnly a value the profile does
// not hold itself, stay as they are.
void RaiseRightLevel(const IRTValuePtr &Value, bool OwnOnly);

} // namespace steps61001
