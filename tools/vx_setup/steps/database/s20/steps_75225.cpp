// The DATABASE steps from 75225 on: the stock unit of every product
// converted to its smallest unit with the log of what stands in the way,
// the stock routines re-installed, the web planning re-created, the
// laboratory and result-structure fields, the appointments' release of
// their direction answers, and the stored sums of document lines and lots.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/sqltext.h"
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

const TStepEntry Entries[] = {
    {"SetVersion75225", &SetVersion75225, {72325}}, {"SetVersion75226", &SetVersion75226},
    {"SetVersion75227", &SetVersion75227, {72324}}, {"SetVersion75228", &SetVersion75228, {72335}},
    {"SetVersion75229", &SetVersion75229},          {"SetVersion75230", &SetVersion75230},
    {"SetVersion75231", &SetVersion75231, {72315}}, {"SetVersion75232", &SetVersion75232, {72316}},
    {"SetVersion75233", &SetVersion75233, {72317}}, {"SetVersion75234", &SetVersion75234, {72340}},
    {"SetVersion75235", &SetVersion75235, {71263, 72319}}, {"SetVersion75236", &SetVersion75236},
    {"SetVersion75237", &SetVersion75237, {72339}}, {"SetVersion75238", &SetVersion75238, {72323}},
    {"SetVersion75239", &SetVersion75239, {72327}}, {"SetVersion75240", &SetVersion75240, {72327}},
};

} // namespace steps_75225_cpp

extern const TStepTable Steps75225 = StepTable("steps_75225.cpp", steps_75225_cpp::Entries);
