#pragma once
// The routines of the DATABASE steps from 62036 on that the tests call.

class TdmMedicine;
class QString;

namespace steps_62036_cpp {

// A numbering counter under its key name, unless one is there: a key of
// COUNTERS is drawn on every call.  An empty template stands for
// "%VALUE%".  Runs in the caller's transaction.
void CreateCounter(TdmMedicine &dm, const QString &name, const QString &keyName, const QString &templateText,
                   bool isSystem);

} // namespace steps_62036_cpp
