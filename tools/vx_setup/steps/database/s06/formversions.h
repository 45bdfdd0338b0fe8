#pragma once
// The versions 45201 to 50002 of module DATABASE that the step data module
// declares as components (its form versions), read from the declaration
// text formversions.txt, and their handlers.

#include "tools/vx_setup/modules/tabledecl.h"

class TdmMedicine;

namespace formversions {

// The declaration text carried by the program.
QString DeclarationText();

// The text's name in errors ("Domain form versions") and its trigger parts
// (db_<set>_<part>).
const tabledecl::TDeclSource &Source();

// The version components and their tables, owned by Owner, in the text's
// order; the handlers bound to Owner's methods.
QList<TDBVersion *> Declare(TdmMedicine *Owner);

// The version numbers of the text, ascending without repeats, and the
// highest of them (50002).
QList<int> Numbers();
int HighestVersion();

} // namespace formversions
