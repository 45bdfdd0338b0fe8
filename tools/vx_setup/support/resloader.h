#pragma once
// The text resources of the setup program: SQL scripts, procedure texts and
// trigger parts stored as files of the program's resources under
// ":/vx_setup/sql" (and any other program part that adds files there),
// found by name whatever the letter case, the extension ".sql" optional.
// A text is Windows-1251 bytes, read unchanged.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

class TStrings;

ORV_DECLARE_EXCEPTION(EResNotFound, Exception);

// The loader class of the process: one class-level operation that fills a
// list with a named text.
class TResourceDataLoader
{
public:
    virtual ~TResourceDataLoader() = default;
    virtual void LoadText(const QString &Name, TStrings *Strings) const = 0;
};

// The program's own resources.  A missing name raises EResNotFound
// "Resource <name> not found" and leaves the list as it was.
class TDefaultResourceDataLoaderClass : public TResourceDataLoader
{
public:
    void LoadText(const QString &Name, TStrings *Strings) const override;
    // The bytes of a resource as stored; the same error when missing.
    static QByteArray LoadBytes(const QString &Name);
    // The resource path of a name, empty when there is none.
    static QString FindResource(const QString &Name);
};

// The current loader (the default one is installed by the first request).
const TResourceDataLoader *GetResourceDataLoader();
void LoadResourceText(TStrings *Strings, const QString &ResourceName);
// The whole text of a resource (its lines joined by CR LF).
QString ResourceText(const QString &ResourceName);
// A procedure text of the resources: trimmed, with Windows line ends.
QString ResourceProcedureText(const char *ResourceName);
QString ResourceProcedureText(const QString &ResourceName);
