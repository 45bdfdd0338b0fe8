// An update query of the statistic parameter form run on 10,000 of 20,000
// rows of the stand-in (the report's request copied with its filter, the
// assignments and the modification audit columns added, the row mask kept)
// beside TDBRequest::ExecuteWithText of the same statement alone, side by
// side in one run.
#include "bench/sidebyside.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "tests/support/meta_tables.h"
#include "tests/support/standin_access.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollArea>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_statupdate_cpp {

// Must stay a multiple of 500. The inserts below are sent in batches of that size, and rows after
// the last full batch would never reach the table.
constexpr int kRows = 20000;

// Everything one run needs: the database, the report that updates it and the bound parameter form.
// The constructor goes strictly from tables to metadata to data to report to form, as each step
// uses the one before. The object lives through all rounds, so only the first pays for this setup.
struct TWorld {
    std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    QTemporaryDir dir, cache;
    TDBAccess access;
    TfStatQuery holder;
    QWidget host;
    QScrollArea *box = new QScrollArea(&host);
    // A plain pointer which the destructor deletes by hand, unlike the scroll area, which belongs
    // to the host widget.
    TfStatPrm *form = nullptr;
    TWorld()
    {
        RegisterStandinDatabase(QStringLiteral("bench_statupdate"), db);
        kernel_db::PointAtStandin(access, QStringLiteral("bench_statupdate"), db->DatabaseName());
        access.CacheFolder = cache.path();
        // Metadata and macros are skipped while connecting because their tables do not exist yet;
        // both are loaded explicitly further down.
        access.Connect(TDBAccess::coSkipMetadata | TDBAccess::coSkipMacros | TDBAccess::coSkipVersionCheck);
        kernel_db::CreateMetadataTables(access);
        // The two KRN_MODIFY columns are described along with the data columns, so that the audit
        // assignments of the update have columns to go to.
        kernel_db::DescribeTable(access, QStringLiteral("UPD"), QStringLiteral("UPD_ID"),
                                 {{QStringLiteral("UPD_ID"), dtInteger},
                                  {QStringLiteral("GRP"), dtInteger},
                                  {QStringLiteral("NAME"), dtString},
                                  {QStringLiteral("AMOUNT"), dtNumeric},
                                  {QStringLiteral("KRN_MODIFY_DATE"), dtDateTime},
                                  {QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger}},
                                 QStringLiteral("Label=Rows"), 40);
        access.LoadMetadata();
        // The macro table stays empty, but it has to exist before LoadMacros reads it.
        access.ExecSQL("create table META_MACRO(CODE varchar(30) not null, MACRO text null)");
        access.LoadMacros();
        // The columns match the description given above by name, with the same primary key.
        access.ExecSQL("create table UPD(UPD_ID int not null primary key, GRP int not null, NAME nvarchar(40) null, "
                       "AMOUNT numeric(10,2) null, KRN_MODIFY_DATE datetime null, KRN_MODIFY_USER_ID int null)");
        // The mask table receives every id of UPD, so keeping the mask adds its work to the update
        // without removing a row.
        access.ExecSQL("create table UPD_MASK(UPD_ID int not null primary key)");
        QString sql;
        for (int i = 1; i <= kRows; ++i) {
            // The group is i % 2, so odd ids get 1 and even ids 0, which is 10,000 rows each. Row
            // 501, for example, has group 1 and amount 1, and its id is written to both tables.
            sql += QStringLiteral("insert UPD values(%1, %2, N'n', %3, null, null) insert UPD_MASK values(%1) ")
                       .arg(QString::number(i), QString::number(i % 2), QString::number(i % 100));
            // Sending 500 rows as one text keeps the setup to 40 statements for the 20,000 rows.
            if (i % 500 == 0) {
                access.ExecSQL(sql);
                sql.clear();
            }
        }
        // Every row visible through the user's mask, which the update keeps.
        access.NameMap.Add(QStringLiteral("UPD=UPD_MASK"));
        KrnEnv().PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");

        holder.SetDBAccess(&access);
        holder.SetHeader(CreateStatReport(QStringLiteral("UPD"), QStringLiteral("Rows"), 0, false, false, 0));
        TStatReport *header = holder.GetStatReport();
        header->Folder = dir.path() + QStringLiteral("/Priv/");
        header->UpdateTable = QStringLiteral("UPD");
        // Each entry pairs a column with its title as COLUMN=title.
        header->UpdateFields = {QStringLiteral("NAME=Name"), QStringLiteral("AMOUNT=Amount")};
        holder.Request->SetDBAccess(&access);
        TFromItem *from = holder.Request->From().Add();
        from->SetTableName(QStringLiteral("UPD"));
        // The alias U ties three places together: this source, the selected key's origin and the
        // TABLE_ALIAS of the filter row. They must stay equal for the filter to refer to this
        // table.
        from->SetAlias(QStringLiteral("U"));
        TSelectItem *id = holder.Request->Select().Add();
        id->SetText(QStringLiteral("UPD_ID"));
        id->SetOrigin(QStringLiteral("U"));
        TOrvClientDataSet *f = holder.TFilters;
        f->SetIndexName(QString());
        f->Append();
        // A small helper that writes a field of the row being appended, so it may only be used
        // between Append and Post.
        auto set = [f](const char *name, const QVariant &v) { f->FieldByName(QString::fromLatin1(name))->SetAsVariant(v); };
        set("FILTER_ID", 1);
        set("ORDER", 1);
        set("TYPE", "F");
        set("IN_TYPE", "F");
        set("REQUEST", -1);
        set("TABLE_NAME", "UPD");
        set("TABLE_ALIAS", "U");
        set("NAME", "GRP");
        set("TITLE", "Group");
        set("FILTER_KIND", "V");
        f->Post();
        host.resize(700, 400);
        box->setGeometry(0, 0, 700, 400);
        form = CreateForm<TfStatPrm>();
        form->Bind(&holder, box);
        // GRP equal 1: half the rows.
        form->OperBoxClick(1, 2);
        TOrvClientDataSet *values = form->Rows().Values();
        // The filter row is made current first, because its F1 field names the column in which the
        // form keeps the value. F1 is not among the fields set above, so it is read only after
        // Bind.
        f->Locate(QStringLiteral("FILTER_ID"), 1, {});
        values->Edit();
        values->FieldByName(f->FieldByName(QStringLiteral("F1"))->AsString())->SetAsInteger(1);
        values->Post();
        // Comes after the filter value is posted. The rounds then fill in the record of new values
        // and press OK.
        form->PrepareUpdateDialog();
    }
    // The body runs before any member is destroyed, so the form goes while its host, holder and
    // access still exist. The connection is then closed before the database is taken off the
    // register.
    ~TWorld()
    {
        delete form;
        access.Disconnect(false, false);
        UnregisterStandinDatabase(QStringLiteral("bench_statupdate"));
    }
};

// Puts a new name into the record of update values and times only the OK click. The round number
// makes each text different, such as "name 3", so a round does not write the name the previous one
// left.
double formRound(TWorld &w, int round)
{
    TOrvClientDataSet *u = w.form->UpdateValues();
    // A field can be written only while its record is being edited. In any state but browse the
    // record is taken to be open for editing already, so Edit is called just for browse.
    if (u->State() == dsBrowse)
        u->Edit();
    u->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("name %1").arg(round));
    const double t0 = ThreadCpuSeconds();
    w.form->bOkClick();
    return ThreadCpuSeconds() - t0;
}

// Runs the prepared request against UPD and returns the CPU time in seconds; the number of changed
// rows goes back through the reference.
double anchorRound(TDBRequest &request, qint64 &rows)
{
    const double t0 = ThreadCpuSeconds();
    rows = request.ExecuteWithText(QStringLiteral("UPD"));
    return ThreadCpuSeconds() - t0;
}

void BM_UpdateTenThousandRows(benchmark::State &state)
{
    TWorld world;
    std::vector<double> own, anchor;
    // This round does more than warm up. It fills the form's UpdateRequest, which is copied below,
    // so it has to run before the copy is made.
    formRound(world, 0);
    // The same statement, compiled by ExecuteWithText alone.
    TDBRequest same;
    // The copy is taken once, after round 0, so the anchor repeats one statement while the form
    // builds its own again on each click.
    same.Assign(*world.form->UpdateRequest);
    qint64 rows = 0;
    anchorRound(same, rows);
    // Round 0 was used for the warm-up, so the measured names start at 1.
    int round = 1;
    for (auto _ : state) {
        // Both sides change the rows of group 1 and neither touches GRP, so the filter finds the
        // same 10,000 rows every time.
        own.push_back(formRound(world, round++));
        anchor.push_back(anchorRound(same, rows));
    }
    ReportSideBySide(state, own, anchor, "form_s", "execute_s");
    // The rows one update changes (the filter's half of the table).
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_UpdateTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace bench_statupdate_cpp

int main(int argc, char **argv)
{
    // Has to precede QApplication, which chooses its platform plugin while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    // These paths are set before the benchmark builds its world, since the form is created there.
    // The world is destroyed when the benchmark returns, before the temporary folder is removed.
    KrnEnv().UserProfilePath = settings.path() + QStringLiteral("/profile/");
    KrnEnv().UserFormsPath = settings.path() + QStringLiteral("/forms/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
