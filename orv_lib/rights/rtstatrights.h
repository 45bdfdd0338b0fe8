#pragma once
// Rights on statistic reports.
//
// The statistic-report windows ask their questions through the class
// registered with SetStatRights: may the user use, change, create or
// delete reports (global and local ones apart), configure the look of
// reports, read common or other users' saved filters.  TRTStatRights
// answers from the "dsk" rights of the current user.
//
// The user's level on one report is 0 (none), 1 (use) or 2 (full).  The
// rights kept for a report are entries "u<user id>", "r<role id>" and "r-1"
// (all users) with a level each, stored as a protected rights text in a
// file beside the report definition (its name followed by ".rts").  A
// report without entries is open to every user (level 2); otherwise the
// user's own entry holds, else the higher of the role's entry and the
// all-users entry, else level 0.

#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QMap>

#include <functional>
#include <memory>

// The operations of the rights on statistic reports.  Slots 9 to 11 work
// on what an instance read; the others answer from the current user's
// rights alone.
class TStatRights : public TObject
{
public:
    virtual bool CanUseReport(const QString &reportName) = 0;
    virtual bool CanChangeReport(const QString &reportName, bool global) = 0;
    virtual bool CanDeleteReport(const QString &reportName, bool global) = 0;
    virtual bool CanCreateReport(bool global) = 0;
    // Bit 0: may configure the local look; bit 1: the global look.
    virtual quint8 ReportLookRights(const QString &reportName) = 0;
    virtual bool AllAllowed() = 0;
    // Bit 0 use, bit 1 change, bit 2 create, bit 3 delete.
    virtual quint8 AccessMask(bool global) = 0;
    virtual IRTValuePtr CommonFiltersRight() = 0;
    virtual IRTValuePtr AlienFiltersRight() = 0;
    virtual void LoadReportRights(const QString &reportName) = 0;
    virtual void SaveReportRightsAs(const QString &reportName) = 0;
    virtual bool HasReportRights() = 0;
    virtual void ShowReportRights(const QString &reportNames) = 0;
    virtual void ReportCreated(const QString &reportName) = 0;
};

// The class reference of a TStatRights family member: callers make an
// instance when they need one.
struct TStatRightsClass {
    QString ClassName;
    std::function<std::unique_ptr<TStatRights>()> Create;
};

class TRTStatRights : public TStatRights
{
public:
    TRTStatRights();
    ~TRTStatRights() override;
    QString ClassName() const override { return QStringLiteral("TRTStatRights"); }
    static const TStatRightsClass *ClassType();

    bool CanUseReport(const QString &reportName) override;
    bool CanChangeReport(const QString &reportName, bool global) override;
    bool CanDeleteReport(const QString &reportName, bool global) override;
    bool CanCreateReport(bool global) override;
    quint8 ReportLookRights(const QString &reportName) override;
    // The login of the server module's connection is the database owner.
    bool AllAllowed() override;
    quint8 AccessMask(bool global) override;
    // GetUserRight("dskCommonStatFltrs"), GetUserRight("dskAlienStatFltrs").
    IRTValuePtr CommonFiltersRight() override;
    IRTValuePtr AlienFiltersRight() override;
    // Reads the entries kept for the report (none when it has no file); a
    // changed file is refused.
    void LoadReportRights(const QString &reportName) override;
    // Keeps the entries read under another report's name (a copy or a
    // rename); without entries that name's file is removed.
    void SaveReportRightsAs(const QString &reportName) override;
    bool HasReportRights() override { return !entries_.isEmpty(); }
    // Opens the window of the users' rights on the reports (comma text)
    // through the hook of SetReportRightsWindow; ERTError without one.
    void ShowReportRights(const QString &reportNames) override;
    // A new report starts without entries (a file left under its name by
    // an earlier report goes).
    void ReportCreated(const QString &reportName) override;

    // The current user's level on a report (0, 1 or 2).
    int ReportLevel(const QString &reportName);
    // The entries read or to be kept: "u<id>", "r<id>", "r-1" -> level.
    const QMap<QString, int> &Entries() const { return entries_; }
    void SetEntries(const QMap<QString, int> &entries) { entries_ = entries; }
    // The file that keeps the entries of a report.
    static QString RightsFileName(const QString &reportName);

private:
    QMap<QString, int> entries_;
};

// The window of users' rights on reports, registered by the program's
// window layer.
void SetReportRightsWindow(const std::function<void(const QString &reportNames)> &show);
