// The DATABASE steps from 75225 on: the stock unit of every product
// converted to its smallest unit with the log of what stands in the way,
// the stock routines re-installed, the web planning re-created, the
// laboratory and result-structure fields, the appointments' release of
// their direction answers, the stored sums of document lines and lots,
// the reserve of unconfirmed expenses with the sections that keep it, and
// the studies of images in the imaging exchange.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/engine/fieldprops.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace steps_75225_cpp {

// ------------------------------------------------------------ helpers

QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// A line of the run's log.
void logLine(TdmMedicine &dm, const QString &Line)
{
    if (dm.Log)
        dm.Log(Line);
}

// The document lines whose unit is neither an alternative unit of their
// product nor its stock unit: the joins and the condition.
const char *const StrangeLinesFrom =
    "from dm_transfers t join dm_lots l on t.dm_lots_id = l.dm_lots_id join dm_meds m on m.dm_meds_id = "
    "l.dm_meds_id left join dm_meds_measures mm on mm.dm_meds_id = m.dm_meds_id and mm.dm_measure_id = "
    "t.dm_measure_id";
const char *const StrangeLinesWhere = "where mm.dm_measure_id is null and isnull(t.dm_measure_id, 0) <> m.dm_measure_id";

// The log of the conversion: a file of the database folder, saved at once
// and whenever something is added; without a folder its lines go to the
// run's log.
class TUnitLog
{
public:
    explicit TUnitLog(TdmMedicine &dm) : dm_(dm)
    {
        name_ = Format(QStringLiteral("UpdateMedsMinMeas (%s).log"),
                       FormatDateTime(QStringLiteral("dd-mm-yyyy hh-nn-ss"), KrnServerNow(dm.StepAccess())));
        file_ = dm.ClientFileName(name_);
        if (file_.isEmpty()) {
            logLine(dm, QStringLiteral("Warning: no database folder is known; %1 is not written.").arg(name_));
            return;
        }
        const QString folder = orvwin::LocalPath(dm.DatabaseFolder());
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw Exception(QStringLiteral("The folder %1 cannot be created.").arg(dm.DatabaseFolder()));
        Save();
    }
    void Add(const QString &Line) { lines_.Add(Line); }
    int Count() const { return lines_.Count(); }
    // The file's name as the messages give it (the log's name without one).
    QString Shown() const { return file_.isEmpty() ? name_ : file_; }
    void Save()
    {
        if (!file_.isEmpty())
            lines_.SaveToFile(orvwin::LocalPath(file_));
    }
    // Saved and opened for the user; without a file, written to the run's log.
    void SaveAndOpen()
    {
        if (file_.isEmpty()) {
            for (int i = 0; i < lines_.Count(); ++i)
                logLine(dm_, lines_[i]);
            return;
        }
        Save();
        const quint32 result = ShellExecuteFile(orvwin::LocalPath(file_), QString(), QString(), 1);
        if (result <= 32)
            logLine(dm_, ShellExecuteErrorMessage(int(result), file_));
    }

private:
    TdmMedicine &dm_;
    QString name_, file_;
    TStringList lines_;
};

// A check that stops the conversion when the count is above 0: the two
// texts, a line of "=" and the query that lists the rows logged, the log
// opened, and the error raised with the first text and text 40.
void checkBeforeConversion(TdmMedicine &dm, TUnitLog &Log, const QString &Count, int First, int Second,
                           const QString &Listing)
{
    const TStepRows counted = OpenRows(dm, Count);
    if (counted.IsEmpty() || counted.Values[0][0].toInt() <= 0)
        return;
    Log.Add(dm.ConnectionText(First));
    Log.Add(dm.ConnectionText(Second));
    Log.Add(QString(70, u'='));
    Log.Add(Listing);
    Log.SaveAndOpen();
    RaiseDBKernelError(dm.ConnectionText(First) + QStringLiteral("\r\n") +
                       Format(dm.ConnectionText(40), Log.Shown()));
}

// The products to convert, with the unit each takes: of the product's
// stock unit (factor 1) and its alternative units with both factors set,
// not 0 and not both 1 (factor measure factor / product's factor), the one
// of the lowest factor, the stock unit on a tie.
const char *const SmallestUnitsSql =
    "select m.DM_MEDS_ID, m.LABEL, m.DM_MEASURE_ID, ms.LABEL as MEAS_LABEL, u.DM_MEASURE_ID as MIN_MEASURE_ID, "
    "mn.LABEL as MIN_MEAS_LABEL\r\n"
    "from DM_MEDS m\r\n"
    "join (select mm.DM_MEDS_ID, mm.DM_MEASURE_ID, mm.MEASURE_FACTOR / mm.MEDS_MEASURE_FACTOR as MF\r\n"
    "      from DM_MEDS_MEASURES mm join DM_MEASURE x on x.DM_MEASURE_ID = mm.DM_MEASURE_ID\r\n"
    "      where isnull(mm.MEASURE_FACTOR, 0) <> 0 and isnull(mm.MEDS_MEASURE_FACTOR, 0) <> 0\r\n"
    "        and not (mm.MEASURE_FACTOR = 1 and mm.MEDS_MEASURE_FACTOR = 1)\r\n"
    "      union\r\n"
    "      select DM_MEDS_ID, DM_MEASURE_ID, 1 from DM_MEDS where DM_MEASURE_ID is not null) u\r\n"
    "  on u.DM_MEDS_ID = m.DM_MEDS_ID\r\n"
    "left join DM_MEASURE ms on ms.DM_MEASURE_ID = m.DM_MEASURE_ID\r\n"
    "left join DM_MEASURE mn on mn.DM_MEASURE_ID = u.DM_MEASURE_ID\r\n"
    "where m.DM_MEASURE_ID is not null\r\n"
    "order by m.LABEL, m.DM_MEDS_ID, u.MF, case when u.DM_MEASURE_ID = m.DM_MEASURE_ID then 0 else 1 end";

// ------------------------------------------------------------ the steps

// ---- the smallest unit of products

// Nothing is converted while a product names an alternative unit that
// does not exist or a document line a unit its product lacks (a line of
// factor 1 takes the stock unit first); a product that fails is logged
// and the others go on.
void SetVersion75225(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    TUnitLog log(dm);

    const QString badAlternatives =
        QStringLiteral("from dm_meds m join dm_meds_measures mm on mm.dm_meds_id = m.dm_meds_id left join dm_measure "
                       "ms on ms.dm_measure_id = mm.dm_measure_id where ms.dm_measure_id is null");
    checkBeforeConversion(dm, log, QStringLiteral("select count(*) ") + badAlternatives, 41, 42,
                          QStringLiteral("select distinct m.dm_meds_id, m.label ") + badAlternatives);

    dm.ExecTableSQL(QStringLiteral("DM_TRANSFERS"),
                    QStringLiteral("update dm_transfers set dm_measure_id = m.dm_measure_id %1 %2 and "
                                   "t.measure_factor = 1")
                        .arg(QLatin1String(StrangeLinesFrom), QLatin1String(StrangeLinesWhere)));

    checkBeforeConversion(
        dm, log,
        QStringLiteral("select count(*) %1 %2").arg(QLatin1String(StrangeLinesFrom), QLatin1String(StrangeLinesWhere)),
        43, 44,
        QStringLiteral("select d.dm_doc_id, d.accept_date, d.accepted, dt.label as doc_type, w.label as wh_label, "
                       "m.dm_meds_id, m.label as meds_label, t.dm_measure_id, ms.label as meas_label, "
                       "t.measure_factor, t.quantity, t.dm_transfers_id %1 join dm_doc d on d.dm_doc_id = t.dm_doc_id "
                       "left join dm_measure ms on ms.dm_measure_id = t.dm_measure_id left join dm_doc_type dt on "
                       "dt.dm_doc_type_id = d.dm_doc_type_id left join dm_warehouses w on w.dm_warehouses_id = "
                       "d.dm_warehouses_id %2")
            .arg(QLatin1String(StrangeLinesFrom), QLatin1String(StrangeLinesWhere)));

    // The first row of each product is its smallest unit.
    const TStepRows units = OpenRows(dm, QLatin1String(SmallestUnitsSql));
    struct TConversion
    {
        int Meds, Unit;
        QString Label, Text;
    };
    QList<TConversion> conversions;
    QVariant last;
    for (int i = 0; i < units.Count(); ++i) {
        const QVariant meds = units.Value(i, QStringLiteral("DM_MEDS_ID"));
        if (meds == last)
            continue;
        last = meds;
        const int stock = units.Value(i, QStringLiteral("DM_MEASURE_ID")).toInt();
        const int smallest = units.Value(i, QStringLiteral("MIN_MEASURE_ID")).toInt();
        if (stock == smallest)
            continue;
        const QString label = units.Value(i, QStringLiteral("LABEL")).toString();
        conversions.append({meds.toInt(), smallest, label,
                            Format(QStringLiteral("%s : %s -> %s"), label,
                                   units.Value(i, QStringLiteral("MEAS_LABEL")).toString(),
                                   units.Value(i, QStringLiteral("MIN_MEAS_LABEL")).toString())});
    }

    {
        const std::unique_ptr<TStepProgress> progress =
            dm.StartProgress(dm.ConnectionText(29), int(conversions.size()));
        for (const TConversion &c : conversions) {
            progress->SetText(c.Text);
            try {
                access->InTransaction([&] {
                    RunThroughRIns(dm, Format(QStringLiteral("exec dm_update_meds_measure %d, %d"), c.Meds, c.Unit));
                });
            } catch (const std::exception &e) {
                log.Add(Format(QStringLiteral("%s (%d): %s"), c.Label, c.Meds, messageOf(e)));
            }
            progress->Step();
        }
    }
    log.Save();
    if (log.Count() > 0) {
        // The run's log keeps the warning too: a silent run shows no box.
        const QString warning =
            dm.ConnectionText(30) + QStringLiteral("\r\n") + Format(dm.ConnectionText(31), log.Shown());
        logLine(dm, warning);
        ShowWarningMessage(warning);
        log.SaveAndOpen();
    }
}

// ---- the web planning and the stock routines

void SetVersion75226(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures3")}); }

// The stock update of one lot with the wide quantity, then every quantity
// and price column of the stock widened again.
void SetVersion75227(TdmMedicine &dm)
{
    RunThroughRIns(dm, ResourceProcedureText("db_updatewhquantity_75227"));
    const TColumnType wide = st::Numeric(20, 10);
    TTableBuilder b(dm);
    b.AlterTable("DM_LOTS")
        .AlterField("PRICE", wide, "", "Цена за ед.")
        .AlterField("QUANTITY", wide, "", "Количество")
        .AlterField("DEV_PRICE", wide, "", "Цена учета")
        .AlterField("SALE_SUM", wide, "", "Розничная цена")
        .AlterField("CREATOR_PRICE", wide, "", "Цена производителя");
    b.AlterTable("DM_WAREHOUSE").AlterField("QUANTITY", wide, "", "Количество");
    b.AlterTable("DM_MED_BACKLOG").AlterField("QUANTITY", wide, "", "Мин. остаток");
    b.AlterTable("DM_TRANSFERS")
        .AlterField("QUANTITY", wide, "", "Количество")
        .AlterField("LACK", wide, "", "Недостача")
        .AlterField("SPOILAGE", wide, "", "Некондиция")
        .AlterField("PRICE", wide, "", "Цена списания")
        .AlterField("SUM_NDS", wide, "", "Цена с НДС")
        .AlterField("NDS_IN_MONEY", wide, "", "Цена НДС")
        .AlterField("SUM_WOUT_NDS", wide, "", "Цена без НДС")
        .AlterField("SALE_SUM", wide, "", "Цена реализации")
        .AlterField("MEASURE_FACTOR", wide, "", "Коэффициент пересчета");
    b.AlterTable("DM_WAREHOUSE_DIFF")
        .AlterField("CALC_COUNT", wide, "", "Учетный остаток")
        .AlterField("CURRENT_COUNT", wide, "", "Рассчитанный остаток");
    b.AlterTable("DM_DEM_GOODS")
        .AlterField("PRICE", wide, "", "Цена за ед.")
        .AlterField("QUANTITY", wide, "", "Количество")
        .AlterField("MEASURE_FACTOR", wide, "", "Коэффициент пересчета");
    b.AlterTable("DM_DEM_GOODS_TREE").AlterField("QUANTITY", wide, "", "Количество");
    b.AlterTable("DM_MEDS_WRITEOFF")
        .AlterField("QUANTITY_TOTAL", wide, "", "Общее количество")
        .AlterField("QUANTITY_PROVIDED", wide, "", "Списанное количество");
    b.AlterTable("DM_MEDS_WRITEOFF_TRANSFERS").AlterField("QUANTITY", wide, "", "Количество");
}

void SetVersion75228(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESDET").AddField("ROOM_IS_RESERVED", st::Logical, "", "Зарезервирована палата");
}

// ---- laboratory and result structures

// A metadata row of a column that the table has not (left by a run that
// stopped) goes first, so that the column is added again.
void SetVersion75229(TdmMedicine &dm)
{
    if (OnMssql(dm))
        RunOnLightQuery(dm, QStringLiteral("if not exists (select * from syscolumns where id = object_id('DS_PARAMS') "
                                           "and name = 'MEDIVALS_COL_RESCODE_ID') and exists (select * from METAFIELD "
                                           "where TABLE_NAME = 'DS_PARAMS' and FIELD_NAME = 'MEDIVALS_COL_RESCODE_ID') "
                                           "delete from METAFIELD where TABLE_NAME = 'DS_PARAMS' and FIELD_NAME = "
                                           "'MEDIVALS_COL_RESCODE_ID'"));
    TTableBuilder b(dm);
    b.AlterTable("LAB_DEVS")
        .AddField("EXTCODE", st::String(20), "", "Код анализатора")
        .AddField("BMVOLUME", st::Numeric(20, 6), "", "Объем биоматериала для одной методики (в мл)");
    b.AlterTable("LAB_METHODS")
        .AlterField("DATATYPE", st::Integer, "", "Тип данного", LookupLines("0,1,2", "\"Общий\",\"Выборка\",\"Графика\""))
        .AddField("BMVOLUME", st::Numeric(20, 6), "", "Объем биоматериала для методики (в мл)");
    b.AlterTable("DS_RESTESTS")
        .AlterField("B_VAL_TYPE", st::Integer, "", "Тип двоичного значения",
                    LookupLines("0,1,2,3,4,5,6,7,8,9",
                                "\"Отсутствует\",\"Графика\",\"Строка\",\"Файл\",\"Рисунок PNG\",\"Рисунок JPG\","
                                "\"Рисунок BMP\",\"Рисунок PCX\",\"Рисунок TGA\",\"Рисунок TIF\""));
    const char *const unit = "Единица измерения (колонка динамической структуры)";
    const char *const comment = "Комментарий (колонка динамической структуры)";
    const char *const rescode = "Код результата (колонка динамической структуры)";
    const char *const reftext = "Референтный интервал (колонка динамической структуры)";
    b.AlterTable("DS_PARAMS")
        .AddField("MEDIVALS_ROWS_EXPR", st::Memo, "", "Условие для выбора строки динамической структуры")
        .AddField("MEDIVALS_ROWS_OPTIONS", st::Integer, "", "Параметры для выбора строки динамической структуры")
        .AddField("FIELD_UNIT_NAME", st::String(30), "", "Имя поля единицы измерения")
        .AddField("FIELD_REFTEXT_NAME", st::String(30), "", "Имя поля референтного интервала")
        .AddField("FIELD_COMMENT_NAME", st::String(30), "", "Имя поля комментария")
        .AddField("FIELD_RESCODE_NAME", st::String(30), "", "Имя поля кода результата")
        .AddField("MEDIVALS_COL_UNIT_ID", st::Integer, "", unit)
        .AddField("MEDIVALS_COL_COMMENT_ID", st::Integer, "", comment)
        .AddField("MEDIVALS_COL_RESCODE_ID", st::Integer, "", rescode)
        .AlterField("MEDIVALS_COL_REFTEXT_ID", st::Integer, "", reftext)
        .Link("MEDIVALS_COL_UNIT_ID", "MEDIVALS", daRestrict, "", unit, "MEDIVALS_ID")
        .Link("MEDIVALS_COL_COMMENT_ID", "MEDIVALS", daRestrict, "", comment, "MEDIVALS_ID")
        .Link("MEDIVALS_COL_RESCODE_ID", "MEDIVALS", daRestrict, "", rescode, "MEDIVALS_ID")
        .DropLink("MEDIVALS_COL_REFTEXT_ID", "MOTCONSU")
        .Link("MEDIVALS_COL_REFTEXT_ID", "MEDIVALS", daRestrict, "", reftext, "MEDIVALS_ID");
}

void SetVersion75230(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures3")}); }

void SetVersion75231(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_dmcalcdiffwarehouses_75231")}, TOnOracle::RunNothing);
}

void SetVersion75232(TdmMedicine &dm)
{
    dm.ExecResourceScript(QStringLiteral("dbo_dmCalcMeasureFactor_75232"));
    dm.ExecResourceScript(QStringLiteral("dbo_dmCalcMinDoze_75232"));
}

void SetVersion75233(TdmMedicine &dm) { dm.ExecResourceScript(QStringLiteral("dbo_dmCalcMeasureFactor_75233")); }

void SetVersion75234(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_TRANSFERS").AddField("CORRECTED", st::Logical, "", "Изменено количество");
}

void SetVersion75235(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("NORM_VALS")
        .AddField("USE_NORMEXPR", st::Logical, "", "Использовать формулы")
        .AddField("NORMVAL_STR", st::String(255), "", "Представление")
        .AddField("NORMVAL_EXPR", st::Memo, "", "Формула");
}

void SetVersion75236(TdmMedicine &) {}

// ---- appointments

// A cancelled or status-changed appointment releases the direction answer
// bound to it, for every appointment of the statement.
void SetVersion75237(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .TriggerLines(tpUpdateHead, {"@InsStatus int, ", "@InsCancel int, ", "@InsAnswLinked int "})
        .TriggerSql(tpUpdateBody, QStringLiteral("db_planning_75237_update_body"));
}

void SetVersion75238(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DS_RESTESTS").AddField("USE_NORMEXPR", st::Logical, "", "Использовать формулы");
}

void SetVersion75239(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_MIXTURES")
        .AddField("DM_MAIN_MIXTURES_ID", st::Integer, "", "Основной компонент")
        .Idx("idxDM_MAIN_MIXTURES_ID", "DM_MAIN_MIXTURES_ID")
        .Link("DM_MAIN_MIXTURES_ID", "DM_MIXTURES", daCascade, "", "Основной компонент", "DM_MIXTURES_ID");
}

// ---- stored sums of lines and lots

void SetVersion75240(TdmMedicine &dm)
{
    const TColumnType wide = st::Numeric(20, 10);
    TTableBuilder b(dm);
    b.AlterTable("DM_TRANSFERS")
        .AddField("TRANSFERS_SUM", wide, "", "Сумма по позиции")
        .AddField("TRANSFERS_NDS", wide, "", "Сумма НДС позиции");
    b.AlterTable("DM_LOTS")
        .AddField("INCOME_SUM", wide, "", "Сумма прихода включая НДС")
        .AddField("INCOME_NDS", wide, "", "Сумма НДС прихода")
        .AddField("INCOME_QUANTITY", wide, "", "Количество прихода в единицах прихода")
        .AddField("INCOME_PRICE", wide, "", "Количество прихода в единицах прихода");
}

// The line sums in key ranges: the price of the line's unit (by the
// document type) times its quantity, and the tax the sum holds.
void SetVersion75241(TdmMedicine &dm) { RunBatchedResource(dm, "DM_TRANSFERS", "db_dm_transfers_75241"); }

void SetVersion75242(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID"),
                        QStringLiteral("update L set L.INCOME_SUM = T.TRANSFERS_SUM, L.INCOME_NDS = T.TRANSFERS_NDS, "
                                       "L.INCOME_QUANTITY = T.QUANTITY, L.INCOME_PRICE = T.SALE_SUM * "
                                       "isnull(T.MEASURE_FACTOR, 1) from DM_LOTS L join DM_TRANSFERS T on "
                                       "L.DM_CREATE_TRANSFERS_ID = T.DM_TRANSFERS_ID where l.DM_CREATE_TRANSFERS_ID is "
                                       "not NULL and L.DM_LOTS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE"));
}

// ---- patients, the reserve of unconfirmed expenses

void SetVersion75243(TdmMedicine &dm)
{
    BuildFieldCustomFlags(*dm.StepCustom, 29, 4);
    TTableBuilder(dm)
        .AlterTable("PATIENTS")
        .SharedCustom(*dm.StepCustom)
        .AddField("NOT_IDENTIFIED", st::Logical, "", "Пациент не идентифицирован")
        .EndSharedCustom();
}

void SetVersion75244(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSE")
        .AddField("UNCONFIRMED_EXPENSE", st::Numeric(20, 10), "", "Неподтвержденный расход");
}

void SetVersion75245(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MIXTURES").AddField("NOT_MIX_COMPONENTS", st::Logical, "", "Не смешивать компоненты");
}

// Whether one of the five alternative versions of the reserve and lot
// sections is recorded: more numbers than a table entry holds.
bool reserveMadeElsewhere(TdmMedicine &dm) { return dm.CacheHolds({72341, 72342, 72343, 72344, 72345}); }

// The reserve of every stock row: the sum of the lines of its lot in the
// expense documents of its warehouse that are not accepted yet.
void fillUnconfirmedExpense(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DM_WAREHOUSE"), QStringLiteral("update DM_WAREHOUSE set UNCONFIRMED_EXPENSE = 0"));
    dm.ExecTableSQL(QStringLiteral("DM_WAREHOUSE"),
                    QStringLiteral("update w set UNCONFIRMED_EXPENSE = s.QUANTITY\r\n"
                                   "from DM_WAREHOUSE w\r\n"
                                   "join (select doc.DM_WAREHOUSES_ID, t.DM_LOTS_ID, sum(t.QUANTITY * "
                                   "t.MEASURE_FACTOR) as QUANTITY\r\n"
                                   "      from DM_TRANSFERS t join DM_DOC doc on t.DM_DOC_ID = doc.DM_DOC_ID\r\n"
                                   "      where isnull(doc.ACCEPTED, 0) = 0 and doc.DM_DOC_TYPE_ID in (2, 13, 7, 6, "
                                   "10, 11, 4)\r\n"
                                   "      group by doc.DM_WAREHOUSES_ID, t.DM_LOTS_ID) s\r\n"
                                   "  on w.DM_WAREHOUSES_ID = s.DM_WAREHOUSES_ID and w.DM_LOTS_ID = s.DM_LOTS_ID"));
}

// The reserve at once, then the sections of documents, lines and stock
// rows that keep it.
void SetVersion75246(TdmMedicine &dm)
{
    if (reserveMadeElsewhere(dm))
        return;
    fillUnconfirmedExpense(dm);
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC")
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_doc_75246_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_doc_75246_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_doc_75246_delete_body"));
    b.AlterTable("DM_TRANSFERS")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_transfers_75246_insert_body"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_transfers_75246_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_transfers_75246_delete_body"));
    b.AlterTable("DM_WAREHOUSE")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_warehouse_75246_insert_body"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_warehouse_75246_update_body"));
}

// The lots' insert section of its own replaces the old instead-of trigger.
void SetVersion75247(TdmMedicine &dm)
{
    if (reserveMadeElsewhere(dm))
        return;
    RunThroughRIns(dm, QStringLiteral("if exists (select * from dbo.sysobjects where id = "
                                      "object_id(N'[dbo].[tIOI_DM_LOTS]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) "
                                      "drop trigger [dbo].[tIOI_DM_LOTS]"));
    TTableBuilder(dm)
        .AlterTable("DM_LOTS")
        .AlterField("IS_RECALLED", st::Bit, "", "Изъято из обращения")
        .AlterField("SERIES_CLEAN", st::String(50), "", "Номер серии без спец.символов")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_lots_75247_insert_body"));
}

void SetVersion75248(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_LOTS").AddField("INCOME_MF", st::Numeric(20, 10), "", "Коэффициент прихода");
}

void SetVersion75249(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("DM_LOTS"), QStringLiteral("DM_LOTS_ID"),
                        QStringLiteral("update L set L.INCOME_MF = T.MEASURE_FACTOR from DM_LOTS L join DM_TRANSFERS T "
                                       "on L.DM_CREATE_TRANSFERS_ID = T.DM_TRANSFERS_ID where l.DM_CREATE_TRANSFERS_ID "
                                       "is not NULL and L.DM_LOTS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE"));
}

void SetVersion75250(TdmMedicine &) {}

void SetVersion75251(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .AddField("TRANSFERS_R_SUM", st::Numeric(20, 10), "", "Сумма по позиции (округл.)")
        .AddField("TRANSFERS_R_NDS", st::Numeric(20, 10), "", "Сумма НДС позиции (округл.)");
}

void SetVersion75252(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID"),
                        QStringLiteral("update DM_TRANSFERS set TRANSFERS_R_SUM = TRANSFERS_SUM, TRANSFERS_R_NDS = "
                                       "TRANSFERS_NDS where DM_TRANSFERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE"));
}

// No sum of a new line or lot is left out.
void SetVersion75253(TdmMedicine &dm)
{
    if (reserveMadeElsewhere(dm))
        return;
    TTableBuilder b(dm);
    b.AlterTable("DM_LOTS").TriggerSql(tpInsertBody, QStringLiteral("db_dm_lots_75253_insert_body"));
    b.AlterTable("DM_TRANSFERS").TriggerSql(tpInsertBody, QStringLiteral("db_dm_transfers_75253_insert_body"));
}

void SetVersion75254(TdmMedicine &dm) { TKrnUpgrade::GrantMetaPermissions(dm.StepAccess()); }

void SetVersion75255(TdmMedicine &dm)
{
    const TColumnType wide = st::Numeric(20, 10);
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .AlterField("TRANSFERS_SUM", wide, "", "Сумма позиции")
        .AlterField("TRANSFERS_R_SUM", wide, "", "Сумма позиции (точная)")
        .AlterField("TRANSFERS_R_NDS", wide, "", "Сумма НДС позиции (точная)");
}

// The line sums again from the lot's accounting price, in key ranges.
void SetVersion75256(TdmMedicine &dm) { RunBatchedResource(dm, "DM_TRANSFERS", "db_dm_transfers_75256"); }

// The reserve summed per warehouse and lot, then the summed sections of
// documents and lines.
void SetVersion75257(TdmMedicine &dm)
{
    if (reserveMadeElsewhere(dm))
        return;
    fillUnconfirmedExpense(dm);
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC")
        .TriggerSql(tpUpdateHead, QStringLiteral("db_dm_doc_75246_update_head"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_doc_75246_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_doc_75246_delete_body"));
    b.AlterTable("DM_TRANSFERS")
        .TriggerSql(tpInsertBody, QStringLiteral("db_dm_transfers_75253_insert_body"))
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_transfers_75246_update_body"))
        .TriggerSql(tpDeleteBody, QStringLiteral("db_dm_transfers_75246_delete_body"));
}

void SetVersion75258(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSE")
        .TriggerSql(tpUpdateBody, QStringLiteral("db_dm_warehouse_75258_update_body"));
}

void SetVersion75259(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_dmcalcdiffwarehouses_75259")}, TOnOracle::RunNothing);
}

// ---- the imaging exchange

// The study of each consultation whose images carry one, into its row of
// DATA_HL7 (a new row when it has none).
void SetVersion75260(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    const TStepRows rows = OpenRows(
        dm, QStringLiteral("select m.motconsu_id, m.date_consultation, m.patients_id, d.data_hl7_id, "
                           "max(i.EXT_DATA_IDX) as study_uid, max(i.EXT_DATA4) as accession_number from images i join "
                           "motconsu m on m.motconsu_id = i.motconsu_id left outer join data_hl7 d on m.motconsu_id = "
                           "d.motconsu_id where i.EXT_DATA_IDX <> '' and isnull(d.hl7_accession_number, '') = '' and "
                           "isnull(d.hl7_study_uid, '') = '' group by m.motconsu_id, m.date_consultation, "
                           "m.patients_id, d.data_hl7_id"));
    if (rows.IsEmpty())
        return;
    const std::unique_ptr<TStepProgress> progress = dm.StartProgress(QStringLiteral("Update DATA_HL7"), rows.Count());
    // A null stays null; any text goes in as a literal.
    const auto text = [](const QVariant &v) { return v.isNull() ? QStringLiteral("null") : SqlStr(v.toString()); };
    for (int i = 0; i < rows.Count(); ++i) {
        const QString accession = text(rows.Value(i, QStringLiteral("ACCESSION_NUMBER")));
        const QString study = text(rows.Value(i, QStringLiteral("STUDY_UID")));
        const int row = rows.Value(i, QStringLiteral("DATA_HL7_ID")).toInt();
        if (row != 0) {
            RunOnLightQuery(dm, QStringLiteral("update data_hl7 set hl7_accession_number = %1, hl7_study_uid = %2 "
                                               "where data_hl7_id = %3")
                                    .arg(accession, study, QString::number(row)));
        } else {
            // The consultation's date and patient as the consultation holds them.
            RunOnLightQuery(dm, QStringLiteral("insert into data_hl7 (data_hl7_id, motconsu_id, date_consultation, "
                                               "patients_id, hl7_accession_number, hl7_study_uid) select %1, "
                                               "motconsu_id, date_consultation, patients_id, %2, %3 from motconsu "
                                               "where motconsu_id = %4")
                                    .arg(QString::number(access->GetID(QStringLiteral("DATA_HL7"))), accession, study,
                                         QString::number(rows.Value(i, QStringLiteral("MOTCONSU_ID")).toInt())));
        }
        progress->Step();
    }
}

void SetVersion75261(TdmMedicine &) {}

void SetVersion75262(TdmMedicine &dm) { RunThroughRIns(dm, QStringLiteral("GRANT ALL ON dbo.dmGetSeriesClean TO public")); }

const TStepEntry Entries[] = {
    {"SetVersion75225", &SetVersion75225, {72325}}, {"SetVersion75226", &SetVersion75226},
    {"SetVersion75227", &SetVersion75227, {72324}}, {"SetVersion75228", &SetVersion75228, {72335}},
    {"SetVersion75229", &SetVersion75229},          {"SetVersion75230", &SetVersion75230},
    {"SetVersion75231", &SetVersion75231, {72315}}, {"SetVersion75232", &SetVersion75232, {72316}},
    {"SetVersion75233", &SetVersion75233, {72317}}, {"SetVersion75234", &SetVersion75234, {72340}},
    {"SetVersion75235", &SetVersion75235, {71263, 72319}}, {"SetVersion75236", &SetVersion75236},
    {"SetVersion75237", &SetVersion75237, {72339}}, {"SetVersion75238", &SetVersion75238, {72323}},
    {"SetVersion75239", &SetVersion75239, {72327}}, {"SetVersion75240", &SetVersion75240, {72327}},
    {"SetVersion75241", &SetVersion75241},          {"SetVersion75242", &SetVersion75242},
    {"SetVersion75243", &SetVersion75243, {72329}}, {"SetVersion75244", &SetVersion75244, {72328}},
    {"SetVersion75245", &SetVersion75245, {72327}},
    {"SetVersion75246", &SetVersion75246},
    {"SetVersion75247", &SetVersion75247},
    {"SetVersion75248", &SetVersion75248, {72327}}, {"SetVersion75249", &SetVersion75249},
    {"SetVersion75250", &SetVersion75250},          {"SetVersion75251", &SetVersion75251, {72327}},
    {"SetVersion75252", &SetVersion75252},
    {"SetVersion75253", &SetVersion75253},
    {"SetVersion75254", &SetVersion75254, {72332, 71264}}, {"SetVersion75255", &SetVersion75255, {72327}},
    {"SetVersion75256", &SetVersion75256},
    {"SetVersion75257", &SetVersion75257},
    {"SetVersion75258", &SetVersion75258},          {"SetVersion75259", &SetVersion75259, {72326}},
    {"SetVersion75260", &SetVersion75260, {72429}}, {"SetVersion75261", &SetVersion75261},
    {"SetVersion75262", &SetVersion75262},
};

} // namespace steps_75225_cpp

extern const TStepTable Steps75225 = StepTable("steps_75225.cpp", steps_75225_cpp::Entries);
