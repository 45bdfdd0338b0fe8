#pragma once
// The table descriptions of the finance module: its declaration text (the
// resource fintables.txt) read by the setup program's declaration reader
// (tabledecl.h) into TTableStruct components bound to the module's version
// components.

#include "tools/vx_setup/modules/tabledecl.h"

namespace findecl {

using tabledecl::HandlerNames;
using tabledecl::THandlerLookup;

// The declaration text carried by the program.
QString DeclarationText();

// The finance text's name in errors ("Finance tables") and its trigger
// parts (fin_<set>_<part>).
const tabledecl::TDeclSource &Source();

// tabledecl::Declare with the finance text's source.
QList<TTableStruct *> Declare(const QString &text, const QHash<int, TDBVersion *> &versions,
                              const THandlerLookup &handlers);

} // namespace findecl
