#pragma once
// The routines of the DATABASE steps from 65001 on that the tests and the
// step data module call.

#include <QtCore/QStringList>

class TDBRequest;

namespace steps_65001_cpp {

// The request of the act view CMP_VIEW over CPMAIN (its view name and
// title), as the step data module declares it.
void DeclareRequestCreateCPM(TDBRequest &request);
// The nine lines that redefine CMP_VIEW as one row per act column of
// CPMAIN, N the column's number.
QStringList CmpViewLines();
// The SIGEMS block of the patients' update part: one event per updated
// patient unless SIGEMS_IPP was updated, queued only at the trigger's first
// level (the kernel's own update of the audit columns fires the trigger
// again, recursive triggers being on).
QStringList PatientSigemsUpdateBlock();

} // namespace steps_65001_cpp
