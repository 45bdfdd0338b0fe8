#pragma once
// A small builder for the schema of a module setup: versions, table
// descriptions and their fields, indexes and links, declared in code in the
// order the module's form lists them.

#include "orv_lib/dbkernel/schema/tablestruct.h"

#include <QtCore/QString>

namespace setupdecl {

// A version component of the setup (its module name and access are set by
// TModuleSetup when the setup is bound).
TDBVersion *Version(QObject *owner, int number, const QString &alterVersions = QString());

// A table description bound to version, with its caption as the "Label"
// line of its custom text.
TTableStruct *Table(QObject *owner, TDBVersion *version, const QString &name, TUpgradeAction action,
                    const QString &caption = QString());

// Field options: 'r' required, 'h' hidden.
TFieldItem *Field(TTableStruct *ts, const QString &name, TDataType type, int size = 0, const char *options = "",
                  TUpgradeAction action = uaCreate, const QString &newName = QString());
// Index options: 'p' primary, 'u' unique, 'c' clustered.
TIndexItem *Index(TTableStruct *ts, const QString &name, const QString &fields, const char *options = "",
                  TUpgradeAction action = uaCreate);
TLinkItem *Link(TTableStruct *ts, const QString &field, const QString &master, TDeleteAction deleteAction,
                bool required = false, TUpgradeAction action = uaCreate);

} // namespace setupdecl
