#pragma once
// The upgrade run without its window: binds an access into every version,
// request and light query of the application's data modules, collects the
// versions above their module's stored version, orders them, executes them
// one by one with a log and a progress bar, and ends with a summary.  It
// also answers whether one of a list of alternative versions of a module
// was already applied (CheckAlter).  The run form (TfMainVer) owns one and
// forwards the steps below to its own virtual operations.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class QObject;
class TDBAccess;
class TDBVersion;
class TLC;
class TLightQuery;

// The guard against versions applied under another number: whether CACHESYS
// holds one of the aliases <Module>#<item> of the comma list Versions (items
// trimmed and upper-cased; the module as given), asked through Query ("select
// RES = count(*) from CACHESYS where Upper(ALIAS) in (...)") on Access when
// one is given, else on the query's own access.  An empty list (or one of
// blank items) answers false without a query.  The run form's CheckAlter and
// the step engine's guard both ask through it.
bool CheckAlterVersions(TLightQuery *Query, TDBAccess *Access, const QString &Module, const QString &Versions);

class TMainVerRunner
{
public:
    // The queries are owned by owner (the form) when one is given.
    explicit TMainVerRunner(QObject *owner = nullptr);
    virtual ~TMainVerRunner();

    // "select user_id() user_id"; "select MODULE,VERSION from VERSION"; the
    // work query of CheckAlter; a work query of the domain steps.
    TLightQuery *QUser, *QVersion, *QCheckAlter, *QDump;
    // The access last bound by BindAccess.
    TDBAccess *BoundAccess = nullptr;
    // Asks for exclusive use of the database around a run (nothing sets it).
    bool SingleUser = false;
    // Module names with their TDBVersion as object, in execution order.
    TStringList PendingVersions;

    // The texts of the run ("N=text" lines) and where they come from (the
    // form's LC2; by default a set of the runner's own).  Not owned.
    static QStringList DefaultTexts();
    void SetTexts(TLC *Texts);
    QString Text(int N) const;
    // A line of 55 "=".
    static QString Separator();

    void BindAccess(TDBAccess *Access);
    // Whether CACHESYS holds one of the aliases <Module>#<item> of the
    // comma list Versions (false for an empty list, without a query).
    bool CheckAlter(const QString &Module, const QString &Versions);
    // The run; Log and Progress (an object with the properties "value" and
    // "maximum") may be null.  A failing version raises EDBKernelError
    // "<Error at module M>" CR LF and its message; the versions before it
    // stay committed.
    bool RunUpgrade(TDBAccess *Access, TStrings *Log, QObject *Progress);

    // Where a version goes in PendingVersions (exposed for its tests).
    void AddPendingVersion(TDBVersion *Version);

    bool SetSingleUser(bool On);
    bool TrySetSingleUser(bool On);
    bool KillOtherConnections();
    // The first command-line parameter through the shell, when it names an
    // existing file (a switch, "lang=..." and "standart_gui" are not files).
    void StartProgramFromCommandLine();
    // The parameter StartProgramFromCommandLine would open; empty when none.
    static QString CommandLineFileToOpen();

protected:
    // Called once PendingVersions is ordered, before anything runs.
    virtual void AdjustVersionList() {}
    // The data modules searched, in the application's order.
    virtual QList<QObject *> DataModules() const;
    // The window is redrawn (after a version's header line).
    virtual void Repaint() {}
    // After a successful run: the settings are saved; with command-line
    // parameters the program's file is opened and the window closes.
    virtual void SaveSettings() {}
    virtual void CloseAfterRun() {}

private:
    void logHeader(TDBAccess *Access, TStrings *Log);
    void collect();
    void logSummary(TStrings *Log);
    TLC *ownTexts_;
    TLC *texts_;
};
