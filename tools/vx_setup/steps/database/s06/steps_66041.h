#pragma once
// The routines of the DATABASE steps from 66041 on that the tests call.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TTableProps;

namespace steps_66041_cpp {

// How the audit columns of a table's existing rows are filled.
enum class TAuditFill {
    None,         // a view, or a table no rule names
    RecordDates,  // DATA...: from the row's medical record
    OwnColumns,   // from the row's own creation and change columns
    Answers,      // DIR_ANSW: increasing dates, users of the referring record
    Batched       // the bills, payments, invoices and transactions: in key ranges
};
TAuditFill AuditFillOf(const TTableProps &Table);

// The statement lines that fill the audit columns of the table's rows
// without them (empty for None).  Batched statements keep ":FIRST_VALUE"
// and ":LAST_VALUE" for the key range.
QStringList AuditFillLines(const TTableProps &Table);

// The lines of the trigger parts the steps write (tests look at them).
QStringList PatientsUpdatePart();

} // namespace steps_66041_cpp
