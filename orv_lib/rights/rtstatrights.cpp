/*
 * Decides what the current user may do with a statistic report by combining two sources: the
 * user's "dsk" rights, which open or close the operations, and the levels kept in a file beside
 * the report. Questions about one report read that file afresh, so a saved change counts from the
 * next question on. The entries an instance holds serve editing only: they are loaded or set, then
 * saved, and until then they do not affect the permission answers.
 */
#include "rtstatrights.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/rights/rtcurrent.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace rtstatrights_cpp {

std::function<void(const QString &)> &rightsWindow()
{
    static std::function<void(const QString &)> show;
    return show;
}

// Turns the value of a "dsk" right into AccessMask bits: 1 gives 7 (use, change, create), 2 gives
// 15 (delete as well), and other values, 0 included, leave 1 (use).
quint8 levelMask(int level) { return level == 1 ? 7 : level == 2 ? 15 : 1; }

// A report without a file yields an empty map, which ReportLevel takes as open to everyone; a file
// that exists but cannot be opened raises instead, so a read failure is not mistaken for that.
QMap<QString, int> readEntries(const QString &reportName)
{
    QMap<QString, int> entries;
    QFile f(TRTStatRights::RightsFileName(reportName));
    if (!f.exists())
        return entries;
    if (!f.open(QIODevice::ReadOnly))
        RaiseRightsError(QStringLiteral("Can not read the rights of report \"%s\": %s"), reportName, f.errorString());
    const TRTProfileText text = RTReadProfileText(f.readAll(), QStringLiteral("TRTStatRights"), -1);
    for (const TRTStoredRight &r : text.Rights) {
        // A level is exactly one byte, as SaveReportRightsAs writes it. Its range is not checked
        // here; ReportLevel clamps it to 0..2.
        if (r.Data.size() != 1)
            throw ERTError(Format(QStringLiteral("Corrupted rigths data (%s class)."), QStringLiteral("TRTStatRights")));
        entries.insert(Cp1251::decode(r.Name), quint8(r.Data[0]));
    }
    return entries;
}

} // namespace rtstatrights_cpp

TRTStatRights::TRTStatRights() = default;
TRTStatRights::~TRTStatRights() = default;

const TStatRightsClass *TRTStatRights::ClassType()
{
    static const TStatRightsClass cls{QStringLiteral("TRTStatRights"),
                                      [] { return std::unique_ptr<TStatRights>(new TRTStatRights); }};
    return &cls;
}

QString TRTStatRights::RightsFileName(const QString &reportName)
{
    return orvwin::LocalPath(reportName) + QStringLiteral(".rts");
}

bool TRTStatRights::AllAllowed()
{
    // Without a current user or an access the answer is no, and the ordinary rights decide.
    const TRTUserProfile *user = CurrentUserProfile();
    TDBAccess *a = user ? user->Access() : nullptr;
    return a && a->IsDbOwner();
}

int TRTStatRights::ReportLevel(const QString &reportName)
{
    const QMap<QString, int> entries = rtstatrights_cpp::readEntries(reportName);
    if (entries.isEmpty())
        return 2;
    const TRTUserProfile *user = CurrentUserProfile();
    if (user) {
        const auto own = entries.constFind(QStringLiteral("u") + QString::number(user->GetUserId()));
        // The user's own entry ends the search even when it is the lower one: with "u12" = 0 and
        // "r-1" = 2, user 12 gets 0.
        if (own != entries.constEnd())
            return qBound(0, own.value(), 2);
    }
    int level = entries.value(QStringLiteral("r-1"), 0);
    // With "r-1" = 1 and "r5" = 2, a user of role 5 gets 2. A role id still at -1 just finds the
    // all-users entry again.
    if (user)
        level = qMax(level, entries.value(QStringLiteral("r") + QString::number(user->GetRoleId()), 0));
    return qBound(0, level, 2);
}

quint8 TRTStatRights::AccessMask(bool global)
{
    if (AllAllowed())
        return 15;
    // Both rights are looked up whichever kind of report was asked about, and a null value in
    // either gives the full mask.
    if (FindUserRight(QStringLiteral("dskCfgStat"))->IsNull() || FindUserRight(QStringLiteral("dskCfgStatLocal"))->IsNull())
        return 15;
    const QString name = global ? QStringLiteral("dskCfgStat") : QStringLiteral("dskCfgStatLocal");
    return rtstatrights_cpp::levelMask(GetUserRight(name)->AsEnum());
}

bool TRTStatRights::CanUseReport(const QString &reportName) { return AllAllowed() || ReportLevel(reportName) > 0; }

bool TRTStatRights::CanChangeReport(const QString &reportName, bool global)
{
    // Both sources must agree: a "dsk" right of 1 gives mask 7, so a report at level 2 can be
    // changed but not deleted, while at level 1 it can only be used.
    return AllAllowed() || ((AccessMask(global) & 2) && ReportLevel(reportName) > 1);
}

bool TRTStatRights::CanDeleteReport(const QString &reportName, bool global)
{
    return AllAllowed() || ((AccessMask(global) & 8) && ReportLevel(reportName) > 1);
}

bool TRTStatRights::CanCreateReport(bool global) { return AllAllowed() || (AccessMask(global) & 4); }

quint8 TRTStatRights::ReportLookRights(const QString &reportName)
{
    const int level = ReportLevel(reportName);
    const bool all = AllAllowed();
    // The conditional applies to the whole "or" expression, so the owner gets 2 as well. The parts
    // are bits and add up: 2 global plus 1 local gives 3.
    const quint8 globalLook = all || (GetUserRight(QStringLiteral("dskCfgRep"))->AsBoolean() && level > 0) ? 2 : 0;
    if (all)
        return 3;
    const quint8 localLook = GetUserRight(QStringLiteral("dskCfgRepLocal"))->AsBoolean() && level > 0 ? 1 : 0;
    return quint8(localLook + globalLook);
}

IRTValuePtr TRTStatRights::CommonFiltersRight() { return GetUserRight(QStringLiteral("dskCommonStatFltrs")); }
IRTValuePtr TRTStatRights::AlienFiltersRight() { return GetUserRight(QStringLiteral("dskAlienStatFltrs")); }

// If reading raises, the assignment does not happen and the entries held before stay.
void TRTStatRights::LoadReportRights(const QString &reportName) { entries_ = rtstatrights_cpp::readEntries(reportName); }

void TRTStatRights::SaveReportRightsAs(const QString &reportName)
{
    const QString fileName = RightsFileName(reportName);
    if (entries_.isEmpty()) {
        if (QFile::exists(fileName) && !QFile::remove(fileName))
            RaiseRightsError(QStringLiteral("Can not remove the rights of report \"%s\""), reportName);
        return;
    }
    QList<TRTStoredRight> rights;
    for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it)
        rights.append({Cp1251::encode(it.key()), QByteArray(1, char(qBound(0, it.value(), 2)))});
    // QSaveFile replaces the target only on commit, so a failed write leaves the earlier rights
    // file in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(RTWriteProfileText(-1, QString(), rights)) < 0 || !f.commit())
        RaiseRightsError(QStringLiteral("Can not write the rights of report \"%s\": %s"), reportName, f.errorString());
}

void TRTStatRights::ShowReportRights(const QString &reportNames)
{
    const auto &show = rtstatrights_cpp::rightsWindow();
    if (!show)
        RaiseRightsError(QStringLiteral("The window of report rights is not available"));
    show(reportNames);
}

void TRTStatRights::ReportCreated(const QString &reportName)
{
    // An empty instance makes the save take its removal branch, and the entries held by this
    // object stay untouched.
    TRTStatRights fresh;
    fresh.SaveReportRightsAs(reportName);
}

void SetReportRightsWindow(const std::function<void(const QString &)> &show) { rtstatrights_cpp::rightsWindow() = show; }
