/*
 * Keeps one process-wide pointer to the statistic report implementation and hands it out to
 * callers. StatReports() gives the registered object or, when the pointer is null, a built-in base
 * object, so callers always get something to call. In the base, the two open-window members are
 * harmless, with nothing reported open and activation doing nothing, while the other operations
 * throw through missing().
 */
#include "orv_lib/proto/ui/documents/statreports.h"

#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace statreports_cpp {

[[noreturn]] void missing() { throw Exception(QStringLiteral("statistic reports not available")); }

IStatReports *&registered()
{
    static IStatReports *r = nullptr;
    return r;
}

} // namespace statreports_cpp

QString IStatReports::GetStatReportFolder(bool, TStatReportKind) { statreports_cpp::missing(); }
bool IStatReports::IsReportOpen(const QString &) { return false; }
void IStatReports::ActivateReport(const QString &) {}
std::unique_ptr<TStatReport> IStatReports::LoadStatReportFile(TDBAccess *, const QString &)
{
    statreports_cpp::missing();
}
void IStatReports::OpenStatReport(TDBAccess *, TStatReport *, bool, int, int, const TOpenReportExtParams *,
                                  const TStatDrilldownHook &)
{
    statreports_cpp::missing();
}
void IStatReports::OpenReport(TDBAccess *, const QString &, bool, int) { statreports_cpp::missing(); }
void IStatReports::ShowLinkList(const TStatListLinkRequest &) { statreports_cpp::missing(); }
std::unique_ptr<IRPropForm> IStatReports::CreateRunForm() { statreports_cpp::missing(); }

// Only the pointer is stored, so the object must outlive its registration; pass nullptr before
// destroying it.
void SetStatReports(IStatReports *Reports) { statreports_cpp::registered() = Reports; }

IStatReports *StatReports()
{
    static IStatReports base;
    IStatReports *r = statreports_cpp::registered();
    return r ? r : &base;
}

bool StatReportsAvailable() { return statreports_cpp::registered() != nullptr; }
