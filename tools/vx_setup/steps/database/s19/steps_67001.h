#pragma once
// The routines of the DATABASE steps 67001 to 67050 that the tests and the
// step data module call.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TDBRequest;

namespace steps_67001_cpp {

// The script of 67035 that makes the Agent job cancelling expired
// referrals of a database ("JOB_CANCELING_EXCEED_PATDIR_<name>", deleted
// first when there is one), the name in it as a quoted literal.
QString CancelExceedJobScript(const QString &DatabaseName);
// The ranged update of 67037 that cuts a table's creation stamps to whole
// seconds (":FIRST_VALUE" and ":LAST_VALUE" bound the key).
QString CreationStampUpdateText(const QString &Table);
// The request of the view RECETTES_TP_VIEW over CPMAIN (its view name and
// title, the first level of paying organisation), as the step data module
// declares it.
void DeclareRequestCreateTPVIEW(TDBRequest &request);
// The lines that redefine RECETTES_TP_VIEW as one row per consultation
// and level of paying organisation.
QStringList RecettesTpViewLines();

} // namespace steps_67001_cpp
