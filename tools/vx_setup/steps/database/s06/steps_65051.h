#pragma once
// The routines of the DATABASE steps from 65051 on that the tests call.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace steps_65051_cpp {

// The update of the cancel and block marks of service lines from their
// payment lines, for the rows the last line (a where clause) names.
QStringList MarksUpdateLines(const QString &where);
// That update for the key range of a batched update (":FIRST_VALUE",
// ":LAST_VALUE"), its lines joined by CR LF.
QString MarksBatchedUpdateSQL();

} // namespace steps_65051_cpp
