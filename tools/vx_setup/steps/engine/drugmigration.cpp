// The drug units from the old drug cache: the migration and the body of
// the step that runs it with its log file.
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tools/vx_setup/migrations/migratedrugs.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <optional>

namespace drugmigration_cpp {

QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

QString text(int N) { return dmMigrateDrugs()->LC->GetConst(N); }

// Text 4 of a key: "ID : <key>".
QString idText(int Key) { return Format(text(4), Key); }

// A key of the cache reader as the statements take it: a null is 0.
int keyOf(TLightQuery &Query, const char *Name)
{
    TField *field = Query.FieldByName(QLatin1String(Name));
    return field->IsNull() ? 0 : field->AsInteger();
}

QString textOf(TLightQuery &Query, const char *Name) { return Query.FieldByName(QLatin1String(Name))->AsString(); }

// The select of the old drugs with their release form, unit and goods item.
const char *const CacheSql = "select O.OLD_PR_DRUGS_ID, O.CODE, O.FULL_NAME, O.DM_PACK_MEAS_ID, O.DM_MEASURE_ID, "
                             "O.DM_MEDS_ID,\r\n"
                             "  PM.LABEL PM_LABEL, PM.CODE PM_CODE, PM.FULL_NAME PM_FULL_NAME,\r\n"
                             "  M.LABEL M_LABEL, M.CODE M_CODE, M.FULL_NAME M_FULL_NAME,\r\n"
                             "  DMM.CODE DMM_CODE, DMM.LABEL DMM_LABEL, DMM.DM_MEASURE_ID DMM_MEASURE_ID\r\n"
                             "from OLD_PR_DRUGS O\r\n"
                             "  left join DM_PACK_MEAS PM on PM.DM_PACK_MEAS_ID = O.DM_PACK_MEAS_ID\r\n"
                             "  left join DM_MEASURE M on M.DM_MEASURE_ID = O.DM_MEASURE_ID\r\n"
                             "  left join DM_MEDS DMM on DMM.DM_MEDS_ID = O.DM_MEDS_ID\r\n"
                             "order by O.OLD_PR_DRUGS_ID, O.DM_PACK_MEAS_ID, O.DM_MEASURE_ID";

// The work query: the statement run (a select opened) on the step access.
class TWork
{
public:
    explicit TWork(TDBAccess *Access)
    {
        query_.SetAccess(Access);
        query_.ParamCheck = false;
        query_.MacroCheck = false;
    }
    // Whether the select returns a row.
    bool Any(const QString &Sql)
    {
        query_.Close();
        query_.SetSQL(Sql);
        query_.Open();
        const bool any = !query_.IsEmpty();
        query_.Close();
        return any;
    }
    void Exec(const QString &Sql)
    {
        query_.Close();
        query_.SetSQL(Sql);
        query_.ExecSQL();
    }

private:
    TLightQuery query_;
};

} // namespace drugmigration_cpp

void TdmMedicine::MigrateDrugsFromOldDrugsCache(TStringList &Log)
{
    using namespace drugmigration_cpp;
    Log.Clear();
    ProcessPendingMessages();
    TDBAccess *access = StepAccess();
    const QString error = text(36);

    // A fatal error: logged as "Ошибка : <message>" and raised with that text.
    const auto fatal = [&](const auto &Work) {
        try {
            return Work();
        } catch (const std::exception &e) {
            const QString line = Format(QStringLiteral("%s : %s"), error, messageOf(e));
            Log.Add(line);
            RaiseDBKernelError(line);
        }
    };
    // An error of an insertion or of the update: logged, then the user
    // decides whether the migration goes on with the next operation.
    const auto asking = [&](const auto &Work) {
        try {
            Work();
        } catch (const std::exception &e) {
            const QString message = messageOf(e);
            Log.Add(Format(QStringLiteral("%s : %s"), error, message));
            if (!AskYesNo(error + QStringLiteral(" : ") + message + QStringLiteral("\r\n") + text(37))) {
                Log.Add(text(40));
                RaiseDBKernelError(error + QStringLiteral(" : ") + message + QStringLiteral("\r\n") + text(40));
            }
        }
    };

    TWork work(access);
    TLightQuery drugs, cache;
    for (TLightQuery *q : {&drugs, &cache}) {
        q->SetAccess(access);
        q->ParamCheck = false;
        q->MacroCheck = false;
    }

    // The placeholder release form R.  Its blank label is stored empty in
    // a column made under ANSI_PADDING OFF, as the kernel's session makes
    // them, where "like ' '" would never find it again and every run would
    // add one more: "=" ignores trailing blanks.
    const int release = fatal([&] {
        TLightQuery found;
        found.SetAccess(access);
        found.SetSQL(QStringLiteral("select DM_PACK_RELEASE_ID from DM_PACK_RELEASE where LABEL = ' '"));
        found.Open();
        if (!found.IsEmpty())
            return found.FieldByName(QStringLiteral("DM_PACK_RELEASE_ID"))->AsInteger();
        const int key = access->GetID(QStringLiteral("DM_PACK_RELEASE"));
        work.Exec(Format(QStringLiteral("insert DM_PACK_RELEASE (DM_PACK_RELEASE_ID, LABEL) values(%d, ' ')"), key));
        return key;
    });

    // The drugs by key: their release form (none when null).
    QHash<int, std::optional<int>> drugReleases;
    fatal([&] {
        drugs.SetSQL(QStringLiteral("select PR_DRUGS_ID, PACKING_MEASURE_ID, ACTIVE_MEASURE_ID, DM_PACK_RELEASE_ID, "
                                    "DM_MEDS_ID\r\nfrom PR_DRUGS"));
        drugs.Open();
        for (drugs.First(); !drugs.Eof(); drugs.Next()) {
            TField *r = drugs.FieldByName(QStringLiteral("DM_PACK_RELEASE_ID"));
            drugReleases.insert(drugs.FieldByName(QStringLiteral("PR_DRUGS_ID"))->AsInteger(),
                                r->IsNull() ? std::nullopt : std::optional<int>(r->AsInteger()));
        }
        cache.SetSQL(QString::fromLatin1(CacheSql));
        cache.Open();
        return 0;
    });
    if (cache.IsEmpty())
        return;

    const std::unique_ptr<TStepProgress> progress = StartProgress(text(3), cache.GetRecordCount(), true);
    for (cache.First(); !cache.Eof(); cache.Next(), progress->Step()) {
        if (progress->StopRequested()) {
            Log.Add(text(40));
            RaiseDBKernelError(text(40));
        }
        const int drug = keyOf(cache, "OLD_PR_DRUGS_ID");
        const QString code = textOf(cache, "CODE");
        progress->SetText(Format(QStringLiteral("%s ; %s"), idText(drug), Format(text(5), code)));

        const auto found = drugReleases.constFind(drug);
        if (found == drugReleases.constEnd()) {
            Log.Add(Format(text(39), Format(QStringLiteral("%s ; %s ; %s"), idText(drug), Format(text(5), code),
                                            Format(text(6), textOf(cache, "FULL_NAME")))));
            continue;
        }
        // A drug on a real release form has its units already.
        if (found->has_value() && **found != release)
            continue;
        if (cache.FieldByName(QStringLiteral("DM_PACK_MEAS_ID"))->IsNull())
            continue;
        const int oldForm = keyOf(cache, "DM_PACK_MEAS_ID");
        const bool formThere = fatal([&] {
            return work.Any(Format(QStringLiteral("select DM_PACK_MEAS_ID from DM_PACK_MEAS\r\n"
                                                  "where DM_PACK_MEAS_ID = %d"),
                                   oldForm));
        });
        if (!formThere) {
            Log.Add(Format(QStringLiteral("%s. %s"), text(30), Format(text(54), idText(oldForm))));
            continue;
        }
        if (cache.FieldByName(QStringLiteral("DM_MEASURE_ID"))->IsNull())
            continue;
        const int active = keyOf(cache, "DM_MEASURE_ID");
        const bool unitThere = fatal([&] {
            return work.Any(
                Format(QStringLiteral("select DM_MEASURE_ID from DM_MEASURE\r\nwhere DM_MEASURE_ID = %d"), active));
        });
        if (!unitThere) {
            Log.Add(Format(QStringLiteral("%s. %s"), text(32), Format(text(55), idText(active))));
            continue;
        }
        const int packing = fatal([&] {
            return dmMigrateDrugs()->GetAddMeasure(textOf(cache, "PM_LABEL"), textOf(cache, "PM_CODE"),
                                                   textOf(cache, "PM_FULL_NAME"), access);
        });

        asking([&] {
            if (!work.Any(Format(QStringLiteral("select DM_MEASURE_PACKING_ID, DM_PACK_RELEASE_ID, DM_MEASURE_ID\r\n"
                                                "from DM_MEASURE_PACKING\r\n"
                                                "where (DM_PACK_RELEASE_ID = %d) and (DM_MEASURE_ID = %d)"),
                                 release, packing)))
                work.Exec(Format(QStringLiteral("insert DM_MEASURE_PACKING (DM_MEASURE_PACKING_ID, "
                                                "DM_PACK_RELEASE_ID, DM_MEASURE_ID) values(%d, %d, %d)"),
                                 access->GetID(QStringLiteral("DM_MEASURE_PACKING")), release, packing));
        });
        asking([&] {
            if (!work.Any(Format(QStringLiteral("select DM_MEASURE_ACTIVE_ID, DM_PACK_RELEASE_ID, DM_MEASURE_ID\r\n"
                                                "from DM_MEASURE_ACTIVE\r\n"
                                                "where (DM_PACK_RELEASE_ID = %d) and (DM_MEASURE_ID = %d)"),
                                 release, active)))
                work.Exec(Format(QStringLiteral("insert DM_MEASURE_ACTIVE (DM_MEASURE_ACTIVE_ID, "
                                                "DM_PACK_RELEASE_ID, DM_MEASURE_ID) values(%d, %d, %d)"),
                                 access->GetID(QStringLiteral("DM_MEASURE_ACTIVE")), release, active));
        });
        asking([&] {
            work.Exec(Format(QStringLiteral("update PR_DRUGS set PACKING_MEASURE_ID = %d, ACTIVE_MEASURE_ID = %d, "
                                            "DM_PACK_RELEASE_ID = %d\r\nwhere PR_DRUGS_ID = %d"),
                             packing, active, release, drug));
        });
        if (cache.FieldByName(QStringLiteral("DM_MEDS_ID"))->IsNull())
            continue;
        const int goods = keyOf(cache, "DM_MEDS_ID");
        const int goodsUnit = keyOf(cache, "DMM_MEASURE_ID");
        asking([&] {
            if (work.Any(Format(QStringLiteral("select PR_DRUGS_MEDS_ID\r\nfrom PR_DRUGS_MEDS\r\n"
                                               "where (PR_DRUGS_ID = %d) and (DM_MEDS_ID = %d) and "
                                               "(DM_MEASURE_ID = %d)"),
                                drug, goods, goodsUnit)))
                return;
            if (!work.Any(Format(QStringLiteral("select DM_MEASURE_ID, LABEL, CODE, FULL_NAME\r\nfrom DM_MEASURE\r\n"
                                                "where DM_MEASURE_ID = %d"),
                                 goodsUnit))) {
                Log.Add(text(34) + QStringLiteral("\r\n") + Format(text(52), idText(goodsUnit)));
                return;
            }
            work.Exec(Format(QStringLiteral("insert PR_DRUGS_MEDS (PR_DRUGS_MEDS_ID, PR_DRUGS_ID, DM_MEDS_ID, "
                                            "DM_MEASURE_ID) values(%d, %d, %d, %d)"),
                             access->GetID(QStringLiteral("PR_DRUGS_MEDS")), drug, goods, goodsUnit));
        });
    }
}

void TdmMedicine::UpgradeDrugsMeds()
{
    using namespace drugmigration_cpp;
    TDBAccess *access = StepAccess();
    access->LoadMetadata();
    if (!access->FindTableProps(QStringLiteral("OLD_PR_DRUGS")))
        return;
    const QString name = Format(QStringLiteral("UpgradeDrugsMeds (%s).log"),
                                FormatDateTime(QStringLiteral("dd.mm.yyyy hh-nn-ss"), KrnServerNow(access)));
    const QString file = ClientFileName(name);
    TStringList log;
    if (file.isEmpty()) {
        WriteLog(QStringLiteral("Warning: no database folder is known; %1 is not written.").arg(name));
    } else {
        const QString folder = orvwin::LocalPath(DatabaseFolder());
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw Exception(QStringLiteral("The folder %1 cannot be created.").arg(DatabaseFolder()));
        log.SaveToFile(orvwin::LocalPath(file));
    }

    // The problems met: in the file, which the user may open; without a
    // file, in the run's log.
    const auto report = [&] {
        if (log.Count() == 0)
            return;
        if (file.isEmpty()) {
            for (int i = 0; i < log.Count(); ++i)
                WriteLog(log[i]);
            return;
        }
        log.SaveToFile(orvwin::LocalPath(file));
        if (!AskYesNo(text(56) + QStringLiteral("\r\n") + Format(text(57), file) + QStringLiteral("\r\n") + text(58)))
            return;
        const quint32 result = ShellExecuteFile(orvwin::LocalPath(file), QString(), QString(), 1);
        if (result <= 32)
            ShowErrorMessage(ShellExecuteErrorMessage(int(result), file));
    };
    try {
        MigrateDrugsFromOldDrugsCache(log);
    } catch (const std::exception &) {
        // The migration's error goes on, whatever the report meets.
        try {
            report();
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("The drug migration log %1 is not saved: %2").arg(file, messageOf(e)));
        }
        throw;
    }
    report();
}
