#pragma once
// Table descriptions read from a declaration text, one item a line, into
// TTableStruct components bound to version components.  The words, type
// names and option letters are those of the table builder (tablebuilder.h):
//
//   version <n> <component> ["alter versions"]
//     before|after <handler>         a version component of the module and
//                                    its handlers (DeclareVersions)
//   table <version>|<component> create|alter|drop <TABLE>|- ["caption"]
//                                    ("-": no table name; the version passes it over)
//     before|after <handler>         a handler, by name
//     system yes|no                  System (default yes)
//     replication yes|no             Replication (default no)
//     droptriggers <insert,update,delete>  the trigger kinds whose parts are emptied
//     order <FIELD,...>              the column order after the change
//     triggers <set>                 the trigger parts <prefix><set>_<insert|update|delete>_<head|body>
//                                    (text resources, at least one of the six)
//     custom <line>                  a custom line of the table (before its items)
//     field [change|drop] <NAME> [renamed <NEW>] <type> [size[,precision]] [R][H] ["caption"]
//     audit                          the four audit columns
//     index [alter|drop] "<name>" (<fields>) [P][U][C] [renamed "<new name>"]
//     link [alter|drop] <FIELDS> to <MASTER> (none|cascade|restrict|set null|no delete) [R] ["caption"]
//       custom <line>                a custom line of the item above (the rest of the line as it stands)
//       blank | empty                a custom line of one blank, or an empty one
//
// Blank lines and lines starting with "#" are passed over.

#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace tabledecl {

// A handler by the name the text gives; an empty function for a name the
// declaring module does not have.
using THandlerLookup = std::function<TExecuteNotifyEvent(const QString &name)>;

// What a text is called in its errors ("<Title>, line <n>: ...") and the
// prefix of its trigger-part resources.
struct TDeclSource
{
    QString Title;
    QString TriggerPrefix;
};

// Builds, in the text's order, the descriptions whose version is a key of
// versions (the others are read and passed over); each is owned by its
// version's owner and named <TABLE>_<version> (with a counter after a
// second description of the table in one version).  A line that cannot be
// read, an unknown handler or a missing trigger-part text raises
// EDBKernelError naming the line.
// A table line names its version by number (versions) or, where two
// components carry one number, by component name (byName).
QList<TTableStruct *> Declare(const QString &text, const QHash<int, TDBVersion *> &versions,
                              const THandlerLookup &handlers, const TDeclSource &source,
                              const QHash<QString, TDBVersion *> &byName = {});

// The version components of the text's "version" lines, in its order, owned
// by owner, of the module, with their AlterVersions and handlers.  Errors as
// Declare's.
QList<TDBVersion *> DeclareVersions(const QString &text, TComponent *owner, const QString &module,
                                   const THandlerLookup &handlers, const TDeclSource &source);

// The handler names the text binds, in order of appearance.
QStringList HandlerNames(const QString &text);

} // namespace tabledecl
