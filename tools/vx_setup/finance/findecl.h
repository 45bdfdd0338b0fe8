#pragma once
// The table descriptions of the finance module, read from their declaration
// text (the resource fintables.txt, one item a line) into TTableStruct
// components bound to the module's version components.

#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

namespace findecl {

// A handler of the module by the name the text gives; an empty function
// for a name the module does not have.
using THandlerLookup = std::function<TExecuteNotifyEvent(const QString &name)>;

// The declaration text carried by the program.
QString DeclarationText();

// Builds, in the text's order, the descriptions whose version is a key of
// versions; each is owned by its version's owner and named
// <TABLE>_<version> (with a counter after a second description of the
// table in one version).  A line that cannot be read, an unknown handler or
// a missing trigger-part text raises EDBKernelError naming the line.
QList<TTableStruct *> Declare(const QString &text, const QHash<int, TDBVersion *> &versions,
                              const THandlerLookup &handlers);

// The handler names the text binds, in order of appearance.
QStringList HandlerNames(const QString &text);

} // namespace findecl
