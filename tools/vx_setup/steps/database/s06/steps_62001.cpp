// The DATABASE steps from 62001 on: contract periods and attachments, the
// event link of directions and their answers, counters, group printing,
// direction statuses, doctors' schedules, the HL7 exchange (its queue, the
// modalities, the RIS examinations with their client files and the trigger
// blocks that fill the queue), the hotel tariffs and the log of sent HL7
// messages.
#include "tools/vx_setup/steps/database/s06/steps_62001.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include <memory>

namespace steps_62001_cpp {

// ------------------------------------------------------------ HL7 blocks

QChar Hl7Action(THl7Body body)
{
    // The letters are the keys of ACTION_TYPE in HL7_EVENTS (C, U, D, see SetVersion62020), so a
    // new action needs a change in both places.
    switch (body) {
    case THl7Body::Insert:
        return u'C';
    case THl7Body::Update:
        return u'U';
    case THl7Body::Delete:
        // Delete leaves the switch and takes the return below, so a value outside the enumeration
        // gives D as well.
        break;
    }
    return u'D';
}

QString rowSource(THl7Body body)
{
    // In a trigger the removed rows are found only in "deleted". For an insert or an update
    // "inserted" holds the new values, so an event carries the code as it is after the change.
    return body == THl7Body::Delete ? QStringLiteral("deleted") : QStringLiteral("inserted");
}

// The cursor's select: record id and external code of the rows to queue.
QString cursorSelect(const QString &table, THl7Body body, const QString &externalCode = QString())
{
    // Each select must give exactly two columns, the id first and the code second, because
    // cursorLines fetches them into @REC_ID and @EXT_CODE.
    const QString source = rowSource(body);
    // A custom code expression is used for PLANNING only; for the other tables externalCode is
    // ignored. Both values go into one arg call, so a percent mark followed by a digit inside the
    // expression is not replaced a second time.
    if (!externalCode.isEmpty() && table == QLatin1String("PLANNING"))
        return QStringLiteral("SELECT h.PLANNING_ID, %1 from %2 h inner join PL_SUBJ p ON p.PL_SUBJ_ID = h.PL_SUBJ_ID "
                              "inner join HL7_MODALITY mod ON mod.HL7_MODALITY_ID = p.HL7_MODALITY_ID and "
                              "mod.HL7_ENABLED = 1")
            .arg(externalCode, source);
    // Patients belong to no modality, so no join filters them: each touched row is queued, with
    // N_OMON as its external code.
    if (table == QLatin1String("PATIENTS"))
        return QStringLiteral("SELECT PATIENTS_ID, N_OMON from %1").arg(source);
    // The inner joins drop a planning row whose schedule has no modality, or one with HL7_ENABLED
    // other than 1. Such a row queues nothing, and the cursor just runs over fewer rows.
    if (table == QLatin1String("PLANNING"))
        return QStringLiteral("SELECT h.PLANNING_ID, h.HL7_ACCESSION_NUMBER from %1 h inner join PL_SUBJ p ON "
                              "p.PL_SUBJ_ID = h.PL_SUBJ_ID inner join HL7_MODALITY mod ON mod.HL7_MODALITY_ID = "
                              "p.HL7_MODALITY_ID and mod.HL7_ENABLED = 1")
            .arg(source);
    // An examination is queued only with an enabled modality, a PL_EXAM_ID and HL7_NEED_SEND = 1.
    // For a delete these conditions are tested on the values the row had before it was removed.
    if (table == QLatin1String("DATA_HL7"))
        return QStringLiteral("SELECT h.DATA_HL7_ID, h.HL7_ACCESSION_NUMBER from %1 h inner join HL7_MODALITY mod ON "
                              "mod.HL7_MODALITY_ID = h.HL7_MODALITY_ID and mod.HL7_ENABLED = 1 where h.PL_EXAM_ID is "
                              "not null and h.HL7_NEED_SEND = 1")
            .arg(source);
    // A table without a select stops the step here, before a trigger text with an empty cursor can
    // be built.
    throw Exception(QStringLiteral("No HL7 event block for the table %1.").arg(table));
}

// The cursor over the select that queues, for each fetched row, one event
// per record type.
QStringList cursorLines(const QString &cursor, const QString &select, const QString &recordTypes, QChar action,
                        const QString &indent)
{
    QStringList l;
    // The first FETCH stands before the loop because @@FETCH_STATUS tells only about the last
    // fetch. When the select gives no rows the body is skipped and the cursor is still closed.
    l << QStringLiteral("DECLARE %1 CURSOR FOR").arg(cursor) << QStringLiteral("  ") + select
      << QStringLiteral("OPEN %1").arg(cursor)
      << QStringLiteral("FETCH NEXT FROM %1 INTO @REC_ID, @EXT_CODE").arg(cursor)
      << QStringLiteral("WHILE @@FETCH_STATUS = 0") << QStringLiteral("BEGIN");
    // Each character of recordTypes is one record type. With "SR" and the action C, a single row
    // gives two events, S/C and R/C, each with its own id from up_get_id but with the same REC_ID
    // and EXT_CODE.
    for (const QChar type : recordTypes)
        l << QStringLiteral("  exec up_get_id 'HL7_EVENTS', 1, @HL7_EVENTS_ID output")
          << QStringLiteral("  insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, EXT_CODE, "
                            "CREATION_DATE)")
          << QStringLiteral("  values (@HL7_EVENTS_ID, @REC_ID, '%1', '%2', @EXT_CODE, GetDate())").arg(type, action);
    // The fetch at the end of the body moves the loop on; without it the loop would queue the
    // first row for ever. DEALLOCATE frees the cursor's name, so that it can be declared again on
    // the same connection.
    l << QStringLiteral("  FETCH NEXT FROM %1 INTO @REC_ID, @EXT_CODE").arg(cursor) << QStringLiteral("END")
      << QStringLiteral("CLOSE %1").arg(cursor) << QStringLiteral("DEALLOCATE %1").arg(cursor);
    for (QString &line : l)
        line.prepend(indent);
    return l;
}

QStringList indented(QStringList lines, const QString &indent)
{
    // The list is taken by value, so the caller's lines stay as they were. Empty lines get no
    // indent and remain truly empty.
    for (QString &line : lines)
        if (!line.isEmpty())
            line.prepend(indent);
    return lines;
}

QStringList Hl7EventBlock(const THl7Block &block)
{
    // With no columns to test, the cursor runs at every firing that passes the outer condition. A
    // delete is never tested by column, even if the caller has left columns in the block.
    const bool columnTest = block.Body != THl7Body::Delete && !block.Columns.isEmpty();
    // The examinations declare before the column test: the protocol block
    // after it uses the same variables.
    const bool declareFirst = block.Table == QLatin1String("DATA_HL7");
    // The three variables are used by the text of cursorLines, which declares none itself. T-SQL
    // variables live until the end of the batch or trigger body, not of the begin/end block, so a
    // body may declare them only once.
    const QStringList declarations = {QStringLiteral("DECLARE @HL7_EVENTS_ID int"), QStringLiteral("DECLARE @REC_ID int"),
                                      QStringLiteral("DECLARE @EXT_CODE varchar(64)")};
    QStringList l;
    l << QString() << QStringLiteral("/* синхронизация с HL7 модулем */");
    // Nothing is queued unless the parameter ISCHECKHL7 is '1'; it is read at each firing, so the
    // exchange can be switched without rebuilding the triggers. With RowCount set, the trigger
    // text around the block must already have declared and filled @numrows.
    l << QStringLiteral("if %1Exists(select PRM_VALUE from fm_params where PRM_NAME = 'ISCHECKHL7' and PRM_VALUE = '1')")
             .arg(block.RowCount ? QStringLiteral("(@numrows > 0) and ") : QString());
    l << QStringLiteral("begin");
    if (declareFirst)
        l << indented(declarations, QStringLiteral("  "));
    // Without a column test the cursor lines sit one level deep. The test opens a second begin, so
    // the indent grows to four spaces.
    QString indent = QStringLiteral("  ");
    if (columnTest) {
        QStringList tests;
        // For {"DATE_CONS", "HEURE"} the line becomes "if UPDATE(DATE_CONS) or UPDATE(HEURE)".
        // UPDATE() is true when the statement names the column, even if the value stays the same,
        // and it is true for every column on an insert.
        for (const QString &c : block.Columns)
            tests << QStringLiteral("UPDATE(%1)").arg(c);
        l << QStringLiteral("  if ") + tests.join(QStringLiteral(" or ")) << QStringLiteral("  begin");
        indent = QStringLiteral("    ");
    }
    if (!declareFirst)
        l << indented(declarations, indent);
    // The cursor stands inside the column test, if there is one, and its action letter comes from
    // the same Body that chose between inserted and deleted.
    l << cursorLines(QStringLiteral("HL7"), cursorSelect(block.Table, block.Body, block.ExternalCode), block.RecordTypes,
                     Hl7Action(block.Body), indent);
    // Closes the begin opened under the column test; both places must depend on the same flag or
    // the trigger text would not balance.
    if (columnTest)
        l << QStringLiteral("  end");
    // Inside comes after the end of the column test but before the end of the outer block. It
    // therefore runs whenever the exchange is on, whether or not one of the tested columns was
    // touched, and must bring its own test if it needs one.
    l << indented(block.Inside, QStringLiteral("  "));
    l << QStringLiteral("end") << QString();
    return l;
}

QStringList Hl7ProtocolBlock(THl7Body body)
{
    // This text has no DECLARE of its own and is valid only as the Inside of a DATA_HL7 block,
    // which declares @HL7_EVENTS_ID, @REC_ID and @EXT_CODE ahead of its column test.
    QStringList l;
    l << QString() << QStringLiteral("/* Обработка изменения протокола */") << QStringLiteral("if UPDATE(HL7_PROTOCOL)")
      << QStringLiteral("begin");
    // The cursor has a name of its own, HL7_P, apart from the HL7 cursor of the enclosing block.
    // The select is the one for DATA_HL7, so a changed protocol is queued as R only while
    // HL7_NEED_SEND is 1 and the modality is enabled.
    l << cursorLines(QStringLiteral("HL7_P"), cursorSelect(QStringLiteral("DATA_HL7"), body), QStringLiteral("R"),
                     Hl7Action(body), QStringLiteral("  "));
    l << QStringLiteral("end");
    return l;
}

// An update of a patient that names none of these columns queues no event. N_OMON is also the
// external code sent with the event.
const QStringList PatientColumns = {"NOM", "PRENOM", "PATRONYME", "NE_LE", "N_OMON"};
// HL7_ACCESSION_NUMBER is not among them, so an update that sets only the accession number queues
// no planning event; the extra update text in SetVersion62024 deals with that column.
const QStringList PlanningColumns = {"PL_SUBJ_ID", "DATE_CONS", "HEURE", "DUREE", "PATIENTS_ID", "PL_EXAM_ID"};

THl7Block block(const char *table, THl7Body body, const QStringList &columns, const char *types)
{
    // ExternalCode, Inside and RowCount keep the defaults of THl7Block, and callers change them on
    // the returned copy. Table and types are read as Latin-1, so they must be plain ASCII.
    THl7Block b;
    b.Table = QLatin1String(table);
    b.Body = body;
    // The column list is dropped for a delete, so callers can pass the same list for all three
    // bodies.
    b.Columns = body == THl7Body::Delete ? QStringList() : columns;
    b.RecordTypes = QLatin1String(types);
    return b;
}

// The insert, update and delete bodies of the table: its HL7 block each.
void declareBlocks(TTableBuilder &b, const char *table, const QStringList &columns, const char *types,
                   const QStringList &updateInside = {})
{
    // The builder must already stand on the table: the caller calls AlterTable first, with the
    // same name as table, since nothing here compares the two.
    b.TriggerLines(tpInsertBody, Hl7EventBlock(block(table, THl7Body::Insert, columns, types)));
    THl7Block update = block(table, THl7Body::Update, columns, types);
    // Only the update body takes the extra lines; the insert and delete bodies have none.
    update.Inside = updateInside;
    b.TriggerLines(tpUpdateBody, Hl7EventBlock(update));
    b.TriggerLines(tpDeleteBody, Hl7EventBlock(block(table, THl7Body::Delete, columns, types)));
}

// The examinations' insert and update bodies: the event block on the
// columns, the protocol block inside it when asked.
void declareExaminationBlocks(TTableBuilder &b, const QStringList &columns, const char *types, bool protocol)
{
    // Insert and update share the columns and record types and differ in the action letter, C or
    // U. The delete body is left to the caller.
    for (const THl7Body body : {THl7Body::Insert, THl7Body::Update}) {
        THl7Block e = block("DATA_HL7", body, columns, types);
        // The protocol block is built for the same body as the event block, so its R event carries
        // the same action letter as the S event beside it.
        if (protocol)
            e.Inside = Hl7ProtocolBlock(body);
        b.TriggerLines(body == THl7Body::Insert ? tpInsertBody : tpUpdateBody, Hl7EventBlock(e));
    }
}

const QStringList SystemHidden = {"System=T", "CanModify=F", "IsVisible=F", "MdGloss=F"};

// ------------------------------------------------------------ the steps

void SetVersion62001(TdmMedicine &) {}

// The field is declared before the link that uses it, an order the other steps here keep too.
void SetVersion62002(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .AddField("CALLS_ID", st::Integer, "", "Номер звонка")
        .Link("CALLS_ID", "CALLS", daRestrict, "", "Номер звонка");
}

void SetVersion62003(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // MIN_CALC_PERIOD holds a code and not a number of months: 1 is half a month, 3 is one and a
    // half months and 4 is a quarter. A calculation must translate it first.
    b.AlterTable("FM_CONTR")
        .AddField("PERIOD_CALC_TYPE", st::String(1), "", "Тип расчета периода",
                  {"LookupKeys=C,B", "LookupValues=\"Календарный\",\"От начала договора\""})
        .AddField("MIN_CALC_PERIOD", st::Integer, "", "Минимальный расчетный период",
                  {"LookupKeys=1,2,3,4,5,6",
                   "LookupValues=\"0.5 месяца\",\"Месяц\",\"1.5 месяца\",\"Квартал\",\"Полугодие\",\"Год\""});
    // Payment periods belong to a contract and go with it through the cascade. PERCENTAGE is a
    // share of the total amount and has two decimals here; SetVersion62006 widens it to five.
    b.CreateTable("FM_PAY_PERIODS", "Периоды выплат")
        .AddField("FM_PAY_PERIODS_ID", st::Autoinc, "R")
        .Pk("FM_PAY_PERIODS_ID")
        .AddField("FM_CONTR_ID", st::Integer, "R")
        .Link("FM_CONTR_ID", "FM_CONTR", daCascade, "", "Договор")
        .AddField("DATE_FROM", st::Date, "", "Дата начала периода")
        .AddField("DATE_TO", st::Date, "", "Дата окончания периода")
        .AddField("PERCENTAGE", st::Numeric(5, 2), "", "Процент выплаты от общей суммы");
    // Here the percentage is a share of the yearly amount, unlike that of FM_PAY_PERIODS, and it
    // keeps two decimals.
    b.CreateTable("FM_CLINK_PERIODS", "Минимальные сроки прикрепления")
        .AddField("FM_CLINK_PERIODS_ID", st::Autoinc, "R")
        .Pk("FM_CLINK_PERIODS_ID")
        .AddField("FM_CONTR_ID", st::Integer, "R")
        .Link("FM_CONTR_ID", "FM_CONTR", daCascade, "", "Договор")
        .AddField("MONTHS", st::Integer, "", "Количество месяцев в периоде")
        .AddField("PERCENTAGE", st::Numeric(5, 2), "", "Процент выплаты от годовой суммы");
}

void SetVersion62004(TdmMedicine &dm)
{
    // Joined with inserted, the statement marks just the rows touched by the firing statement,
    // however many there are.
    const QString changed = QStringLiteral("update FM_CLINK_PATIENTS set CHANGED = 1 from inserted, FM_CLINK_PATIENTS "
                                           "where FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID = inserted.FM_CLINK_PATIENTS_ID");
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET")
        .AddField("DATE_FROM", st::Date, "", "Дата начала периода")
        .AddField("DATE_TO", st::Date, "", "Дата окончания периода");
    // The update trigger writes to its own table. Its test names only the dates and the amount, so
    // setting CHANGED neither meets the test again nor prevents a later reset of CHANGED from
    // lasting.
    b.AlterTable("FM_CLINK_PATIENTS")
        .AddField("CHANGED", st::Logical, "", "Изменено")
        .TriggerLines(tpInsertBody, {changed})
        .TriggerLines(tpUpdateBody,
                      {QStringLiteral("IF (UPDATE (DATE_FROM) OR UPDATE (DATE_TO) OR UPDATE(DATE_CANCEL) OR "
                                      "UPDATE(AMOUNT_PER_PAT))"),
                       QStringLiteral("BEGIN"), QStringLiteral("  ") + changed, QStringLiteral("END")});
    // A new amount on the parent FM_CLINK row marks all its patient rows, found by FM_CLINK_ID,
    // because their own update trigger would not see that change.
    b.AlterTable("FM_CLINK").TriggerLines(
        tpUpdateBody, {QStringLiteral("IF UPDATE(AMOUNT_PER_PAT)"), QStringLiteral("BEGIN"),
                       QStringLiteral("  update FM_CLINK_PATIENTS set CHANGED = 1 from inserted, FM_CLINK_PATIENTS where "
                                      "FM_CLINK_PATIENTS.FM_CLINK_ID = inserted.FM_CLINK_ID"),
                       QStringLiteral("END")});
}

void SetVersion62005(TdmMedicine &dm)
{
    // Rows that existed before SetVersion62004 have never passed through its triggers, so all are
    // marked once. The column must exist by then.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CLINK_PATIENTS"), QStringLiteral("update FM_CLINK_PATIENTS set CHANGED = 1"));
}

void SetVersion62006(TdmMedicine &dm)
{
    // Numeric(8, 5) keeps three digits before the point, as Numeric(5, 2) did, so stored values
    // still fit: 33.33 stays as it is, and 33.33333 becomes possible.
    TTableBuilder(dm)
        .AlterTable("FM_PAY_PERIODS")
        .AlterField("PERCENTAGE", st::Numeric(8, 5), "", "Процент выплаты от общей суммы");
}

void SetVersion62007(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // SetVersion62021 declares these two trigger bodies again from newer texts, so a change made
    // only here does not carry over to that step.
    b.AlterTable("DIR_ANSW").TriggerSql(tpDeleteBody, "db_dir_answ_62007_delete_body");
    b.AlterTable("MOTCONSU").TriggerSql(tpUpdateBody, "db_motconsu_62007_update_body");
}

void SetVersion62008(TdmMedicine &dm)
{
    // A database without a LAB counter is left unchanged.
    dm.RunMssqlInTransaction({QStringLiteral("if exists (select * from COUNTERS where KEY_NAME = 'LAB') update COUNTERS "
                                             "set IS_SYSTEM = 1 where KEY_NAME = 'LAB'")},
                             TOnOracle::MssqlOnly);
}

void SetVersion62009(TdmMedicine &dm)
{
    // Deleting a bill line removes its DM_SERVPRICE row only where IS_FACT is 'F'; other prices
    // stay. It also marks the FM_CLINK_PATIENTS row the line pointed to, which completes the
    // marking begun in SetVersion62004. A line with a null reference matches no row.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET", "Оказанные услуги")
        .TriggerLines(tpDeleteBody, {QStringLiteral("DELETE DM_SERVPRICE FROM DM_SERVPRICE, deleted "),
                                     QStringLiteral("WHERE DM_SERVPRICE.DM_SERVPRICE_ID = deleted.DM_SERVPRICE_ID AND "),
                                     QStringLiteral("      DM_SERVPRICE.IS_FACT = 'F'"), QString(),
                                     QStringLiteral("update FM_CLINK_PATIENTS set CHANGED = 1"),
                                     QStringLiteral("  from FM_CLINK_PATIENTS,deleted"),
                                     QStringLiteral("  where FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID = "
                                                    "deleted.FM_CLINK_PATIENTS_ID")});
}

void SetVersion62010(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("TEMPLATE").Link("EXPRSYS_ID", "EXPRSYS", daSetNull, "", "Контрольное выражение");
}

void SetVersion62011(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET")
        .AddField("ORG1_PERC_MOD", st::Numeric(5, 2), "", "Модификатор процента 1-ой организации");
}

void SetVersion62012(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("IMAGES").AddField("OPTIONS", st::Memo, "", "Свойства");
}

void SetVersion62013(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The tables are made in the order of their links: configuration, its record types, their
    // templates. Each link then finds its target table in place.
    b.CreateTable("GP_CONFIGURATIONS", "Конфигурации групповой печати")
        .AddField("GP_CONFIGURATIONS_ID", st::Autoinc, "R")
        .Pk("GP_CONFIGURATIONS_ID")
        .AddField("NAME", st::String(100), "R", "Название конфигурации");
    b.CreateTable("GP_MODELS", "Типы записей конфигурации")
        .AddField("GP_MODELS_ID", st::Autoinc, "R")
        .Pk("GP_MODELS_ID")
        .AddField("GP_CONFIGURATIONS_ID", st::Integer, "R")
        .Link("GP_CONFIGURATIONS_ID", "GP_CONFIGURATIONS", daCascade, "", "Конфигурация")
        .AddField("MODELS_ID", st::Integer)
        .Link("MODELS_ID", "MODELS", daRestrict, "", "Тип записи");
    // Templates hang on GP_MODELS and not on the configuration itself, so the two cascades
    // together carry the removal of a configuration down to them.
    b.CreateTable("GP_TEMPLATES", "Макеты конфигурации")
        .AddField("GP_TEMPLATES_ID", st::Autoinc, "R")
        .Pk("GP_TEMPLATES_ID")
        .AddField("TEMPLATE_ID", st::Integer, "R")
        .Link("TEMPLATE_ID", "TEMPLATE", daRestrict, "", "Макет")
        .AddField("FORMULE", st::Memo, "", "Формула")
        .AddField("GP_MODELS_ID", st::Integer, "R")
        .Link("GP_MODELS_ID", "GP_MODELS", daCascade, "", "Тип записи конфигурации");
    // A print type restricts where GP_MODELS cascades: a configuration still named by a print type
    // cannot be deleted.
    b.CreateTable("GP_PRINTTYPES", "Типы групповой печати")
        .AddField("GP_PRINTTYPES_ID", st::Autoinc, "R")
        .Pk("GP_PRINTTYPES_ID")
        .AddField("NAME", st::String(100), "R", "Название типа")
        .AddField("QUERY", st::String(255), "R", "Запрос")
        .AddField("GP_CONFIGURATIONS_ID", st::Integer, "R")
        .Link("GP_CONFIGURATIONS_ID", "GP_CONFIGURATIONS", daRestrict, "", "Конфигурация");
}

void SetVersion62014(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // DIR_STATUS must come first, because PATDIREC links to it below. Its COLOR field lasts only
    // until SetVersion62017.
    b.CreateTable("DIR_STATUS", "Статусы направлений")
        .AddField("DIR_STATUS_ID", st::Autoinc, "R")
        .Pk("DIR_STATUS_ID")
        .AddField("CODE", st::String(20), "R", "Статус")
        .AddField("COLOR", st::Integer, "", "Цвет");
    b.AlterTable("PATDIREC")
        .AddField("CITO", st::Logical, "", "CITO")
        .AddField("DIR_STATUS_ID", st::Integer)
        .Link("DIR_STATUS_ID", "DIR_STATUS", daRestrict, "", "Статус")
        .Idx("idxDIR_STATUS", "DIR_STATUS_ID");
}

void SetVersion62015(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // One row joins one doctor to one schedule, and it disappears with either of them.
    b.CreateTable("MED_PLSUBJ", "Расписания врача")
        .AddField("MED_PLSUBJ_ID", st::Autoinc, "R")
        .Pk("MED_PLSUBJ_ID")
        .AddField("PL_SUBJ_ID", st::Integer, "R")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач");
    // SetVersion62033 drops this table and puts MED_PLPARAM in its place, with PL_PARAM as the
    // target of the link.
    b.CreateTable("MED_PLAGEND", "Модели расписаний врача")
        .AddField("MED_PLAGEND_ID", st::Autoinc, "R")
        .Pk("MED_PLAGEND_ID")
        .AddField("PL_AGEND_ID", st::Integer, "R")
        .Link("PL_AGEND_ID", "PL_AGEND", daCascade, "", "Модель расписания")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач");
}

void SetVersion62016(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AlterField("MEDECINS_ID", st::Integer, "", "Врач", SystemHidden)
        .AlterLink("MEDECINS_ID", "MEDECINS", daRestrict, "", "Врач", "MEDECINS_ID");
}

void SetVersion62017(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The colour gets a new field and the old one is dropped without copying, so colours stored in
    // COLOR are lost.
    b.AlterTable("DIR_STATUS").DropField("COLOR", st::Integer).AddField("CLR_CELL_STATUS", st::Integer, "", "Цвет");
    b.AlterTable("PATDIREC").AlterField("CITO", st::Logical, "", "CITO");
}

void SetVersion62018(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EXAM")
        .AddField("COUNTERS_BCODE_ID", st::Integer, "", "Счётчик кода биоматериала")
        .AddField("TEMPLATE_LABEL_ID", st::Integer, "", "Макет для печати этикетки")
        .Link("COUNTERS_BCODE_ID", "COUNTERS", daRestrict, "", "Счётчик кода биоматериала")
        .Link("TEMPLATE_LABEL_ID", "TEMPLATE", daRestrict, "", "Макет для печати этикетки");
}

void SetVersion62019(TdmMedicine &dm)
{
    // The planning trigger of SetVersion62024 goes from a planning row to its examinations through
    // this column, so it has to exist before that step.
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AddField("PLANNING_ID", st::Integer, "", "Запись на прием", SystemHidden)
        .Link("PLANNING_ID", "PLANNING", daRestrict, "", "Запись на прием", "PLANNING_ID")
        .Idx("IdxPlanningID", "PLANNING_ID");
}

// The captions pair by position with the keys P, B, O, S, R. SetVersion62031 adds a sixth to the
// end of this text, so it must not end with a comma. The text is UTF-8 and has to be read with
// fromUtf8.
const char *const EventKinds = "LookupValues=\"Пациент\",\"Запись в расписании\",\"Направление\",\"Исследование\","
                               "\"Протокол\"";

void SetVersion62020(TdmMedicine &dm)
{
    // REC_ID points to a different table for each REC_TYPE: PATIENTS for P, PLANNING for B,
    // DATA_HL7 for S and R. It therefore has no link, which also lets the event of a deleted row
    // stay in the queue.
    TTableBuilder(dm)
        .CreateTable("HL7_EVENTS", "Журнал HL7 событий")
        .AddField("HL7_EVENTS_ID", st::Autoinc, "R")
        .Pk("HL7_EVENTS_ID")
        .AddField("REC_ID", st::Integer, "R")
        .AddField("REC_TYPE", st::String(1), "R", "Тип записи",
                  {QStringLiteral("LookupKeys=P,B,O,S,R"), QString::fromUtf8(EventKinds)})
        .AddField("ACTION_TYPE", st::String(1), "R", "Тип события",
                  {"LookupKeys=C,U,D", "LookupValues=\"Создание\",\"Изменение\",\"Удаление\""})
        .AddField("EXT_CODE", st::String(100), "", "Внешний код записи")
        .AddField("CREATION_DATE", st::DateTime, "", "Дата создания");
}

void SetVersion62021(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DIR_ANSW")
        .TriggerSql(tpInsertBody, "db_dir_answ_62021_insert_body")
        .TriggerSql(tpDeleteBody, "db_dir_answ_62021_delete_body")
        .TriggerSql(tpUpdateBody, "db_dir_answ_62021_update_body");
    b.AlterTable("MOTCONSU").TriggerSql(tpUpdateBody, "db_motconsu_62021_update_body");
}

void SetVersion62022(TdmMedicine &dm)
{
    const QStringList lookup = {"System=F", "CanModify=F", "IsVisible=T", "VxType=$V16", "MdGloss=T"};
    TTableBuilder b(dm);
    // HL7_MODALITY comes first since both PL_SUBJ and DATA_HL7 link to it. HL7_ENABLED is the
    // switch that the selects of cursorSelect test for each modality.
    b.CreateTable("HL7_MODALITY", "Приборы")
        .AddField("HL7_MODALITY_ID", st::Autoinc, "R")
        .Pk("HL7_MODALITY_ID")
        .AddField("CODE", st::String(20), "R", "Код прибора")
        .Idx("IdxCODE", "CODE", "U")
        .AddField("NAME", st::String(100), "", "Прибор")
        .AddField("FM_ORG_ID", st::Integer, "", "Филиал")
        .Link("FM_ORG_ID", "FM_ORG", daSetNull, "", "Филиал")
        .AddField("FM_DEP_ID", st::Integer, "", "Отделение")
        .Link("FM_DEP_ID", "FM_DEP", daSetNull, "", "Отделение")
        .AddField("HL7_ENABLED", st::Logical, "", "HL7 синхронизация")
        .AddField("NOTE", st::String(255), "", "Примечание");
    // The modality is set on the schedule, not on the single planning row. A schedule without one
    // keeps all its planning rows out of the queue.
    b.AlterTable("PL_SUBJ")
        .AddField("HL7_MODALITY_ID", st::Integer, "", "Прибор")
        .Link("HL7_MODALITY_ID", "HL7_MODALITY", daRestrict, "", "Прибор")
        .Idx("IdxHL7_MODALITY_ID", "HL7_MODALITY_ID");
    b.AlterTable("PLANNING")
        .AddField("HL7_ACCESSION_NUMBER", st::String(16), "", "HL7 ExtCode")
        .Idx("IdxHL7_ACCESSION_NUMBER", "HL7_ACCESSION_NUMBER");
    // The unique index on MOTCONSU_ID allows one examination per MOTCONSU row.
    // HL7_ACCESSION_NUMBER has the same 16 characters as in PLANNING, so the value copied by the
    // trigger of SetVersion62024 fits.
    b.CreateTable("DATA_HL7", "RIS исследования")
        .AddField("DATA_HL7_ID", st::Autoinc, "R")
        .Pk("DATA_HL7_ID")
        .AddField("PATIENTS_ID", st::Integer, "R", "Пациент")
        .AddField("MOTCONSU_ID", st::Integer, "R", "MOTCONSU_ID")
        .AddField("DATE_CONSULTATION", st::DateTime, "", "Дата записи", {"System=T"})
        .Idx("idxPatients_ID_Date_Cons", "PATIENTS_ID,DATE_CONSULTATION")
        .Idx("idxMotconsu_ID", "MOTCONSU_ID", "U")
        .Idx("idxPatients_ID", "PATIENTS_ID")
        .AddField("HL7_MODALITY_ID", st::Integer, "", "Прибор", lookup)
        .Link("HL7_MODALITY_ID", "HL7_MODALITY", daRestrict, "", "Прибор")
        .AddField("PL_EXAM_ID", st::Integer, "", "Вид исследования", lookup)
        .Link("PL_EXAM_ID", "PL_EXAM", daRestrict, "", "Вид исследования")
        .AddField("HL7_NEED_SEND", st::Logical, "", "HL7_NEED_SEND", {"System=F", "CanModify=F", "IsVisible=T"})
        .AddField("HL7_ACCESSION_NUMBER", st::String(16), "", "HL7 ExtCode", SystemHidden)
        .Idx("IdxHL7_ACCESSION_NUMBER", "HL7_ACCESSION_NUMBER")
        .AddField("HL7_STUDY_UID", st::String(64), "", "HL7 Study UID", SystemHidden)
        .Idx("IdxHL7_STUDY_UID", "HL7_STUDY_UID")
        .AddField("CONS_STATE", st::Integer, "", "Состояние исследования",
                  {"System=F", "CanModify=F", "IsVisible=T", "VxType=$V11", "MdGloss=T", "LookupKeys=0,1,2,3",
                   "LookupValues=\"Начато\",\"Выполнено\",\"Завершено\",\"Подтверждено\""})
        .AddField("HL7_PROTOCOL", st::Memo, "", "Протокол",
                  {"System=F", "CanModify=F", "IsVisible=T", "VxType=$V0F", "MdGloss=T"});
}

// The examinations in the client: their editor entry and the lookups of
// the modality and the examination kind.
void SetVersion62023(TdmMedicine &dm)
{
    try {
        // Each file is handled by itself: when OpenClientIni gives no object, its entries are
        // skipped and the step goes on without an error.
        if (std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI")))
            editor->WriteString(QStringLiteral("DataBases"), QStringLiteral("DATA_HL7"), QStringLiteral(",2340,RIS исследования"));
        if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("DATA_HL7.FLD"))) {
            // Writes the caption under "Fields" and the search settings into a section named after
            // the field itself.
            const auto lookup = [&](const QString &field, const QString &caption, const QString &table) {
                fld->WriteString(QStringLiteral("Fields"), field, caption);
                fld->WriteString(field, QStringLiteral("SearchTable"), table);
                // The key name is built from the table name, HL7_MODALITY giving HL7_MODALITY_ID,
                // so the helper suits only tables whose key follows that pattern.
                fld->WriteString(field, QStringLiteral("SearchKey"), table + QStringLiteral("_ID"));
                fld->WriteString(field, QStringLiteral("SearchCodes"), QStringLiteral("CODE"));
                fld->WriteString(field, QStringLiteral("LabelFields"), QString());
                fld->WriteString(field, QStringLiteral("Mode"), QStringLiteral("Table"));
                fld->WriteInteger(field, QStringLiteral("CodeWidth"), 60);
            };
            fld->WriteString(QStringLiteral("Flags"), QStringLiteral("DATA_HL7_ID"), QStringLiteral("0"));
            lookup(QStringLiteral("HL7_MODALITY_ID"), QStringLiteral("Прибор"), QStringLiteral("HL7_MODALITY"));
            fld->WriteString(QStringLiteral("Flags"), QStringLiteral("PL_EXAM_ID"), QStringLiteral("0"));
            lookup(QStringLiteral("PL_EXAM_ID"), QStringLiteral("Вид исследования"), QStringLiteral("PL_EXAM"));
        }
    } catch (const std::exception &e) {
        // An error from either file ends the step with this message; the original text is kept at
        // its end and tells what really failed.
        throw Exception(QStringLiteral("Can not save metainformation in file Editor.ini\r\nCheck access to file for "
                                       "write.\r\n%1")
                            .arg(QString::fromUtf8(e.what())));
    }
}

void SetVersion62024(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Only the index depends on the check for 61109; the trigger blocks below are declared in both
    // cases.
    if (!dm.CacheHolds({61109}))
        b.AlterTable("MOTCONSU").Idx("idxPLANNING_ID", "PLANNING_ID");
    b.AlterTable("PATIENTS");
    declareBlocks(b, "PATIENTS", PatientColumns, "P");
    b.AlterTable("PLANNING");
    // The extra lines copy a new accession number from the planning row to its examinations by way
    // of MOTCONSU. The number is not in PlanningColumns, so they rely on standing outside the
    // column test. A null number is not copied, and an examination keeps the one it has.
    declareBlocks(b, "PLANNING", PlanningColumns, "B",
                  {QStringLiteral("if UPDATE(HL7_ACCESSION_NUMBER)"), QStringLiteral("begin"),
                   QStringLiteral("  update DATA_HL7 set HL7_ACCESSION_NUMBER = inserted.HL7_ACCESSION_NUMBER"),
                   QStringLiteral("    from inserted"),
                   QStringLiteral("    inner join MOTCONSU on MOTCONSU.PLANNING_ID = inserted.PLANNING_ID"),
                   QStringLiteral("    inner join DATA_HL7 on DATA_HL7.MOTCONSU_ID = MOTCONSU.MOTCONSU_ID"),
                   QStringLiteral("   where inserted.HL7_ACCESSION_NUMBER is not null"), QStringLiteral("end")});
    b.AlterTable("DATA_HL7");
    // The accession number is not among these columns, so the copy made by the planning trigger
    // queues no S event. The protocol has its own block and R event.
    declareExaminationBlocks(b, {"HL7_MODALITY_ID", "PL_EXAM_ID", "HL7_NEED_SEND", "CONS_STATE"}, "S", true);
    b.TriggerLines(tpDeleteBody, Hl7EventBlock(block("DATA_HL7", THl7Body::Delete, {}, "S")));
}

void SetVersion62025(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const auto &[table, type] : {std::pair{"PATIENTS", "P"}, std::pair{"PLANNING", "B"}, std::pair{"DATA_HL7", "S"}}) {
        THl7Block d = block(table, THl7Body::Delete, {}, type);
        // These delete blocks do without the @numrows test. A delete that removes no rows still
        // queues nothing, because the cursor over "deleted" is then empty.
        d.RowCount = false;
        b.AlterTable(QLatin1String(table)).TriggerLines(tpDeleteBody, Hl7EventBlock(d));
    }
}

void SetVersion62026(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("HO_ROOM").AddField("ARCHIVING_DATE", st::Date, "", "Дата архивирования");
    b.AlterTable("HO_BED")
        .AddField("DATE_START", st::Date, "", "Дата начала действия")
        .AddField("DATE_END", st::Date, "", "Дата конца действия");
    // BEDS_SERV_TYPE starts as optional because existing rates have no value yet. SetVersion62027
    // fills it and SetVersion62028 makes it required, so the three steps must run in this order.
    b.AlterTable("HO_BEDS_SERV")
        .AddField("BEDS_SERV_TYPE", st::String(1), "", "Тип тарифа",
                  {"LookupKeys=B,R", "LookupValues=\"Тариф по местам\",\"Тариф по номерам\""})
        .AddField("INCOMPLETE_DAY", st::Logical, "", "Тариф за неполный день")
        .AlterField("HO_BED_TYPE_ID", st::Integer)
        .AlterLink("HO_BED_TYPE_ID", "HO_BED_TYPE", daCascade, "", "Тип места");
    b.AlterTable("HO_RESERV")
        .AddField("INCOMPLETE_ARRIVE_DAY", st::Logical, "", "Неполный день приезда")
        .AddField("INCOMPLETE_DEPART_DAY", st::Logical, "", "Неполный день отъезда");
}

void SetVersion62027(TdmMedicine &dm)
{
    // There is no condition, so every rate becomes B, a rate per bed. Run again later, it would
    // also overwrite rates set to R.
    dm.ExecTableSQLInTransaction(QStringLiteral("HO_BEDS_SERV"), QStringLiteral("update HO_BEDS_SERV set BEDS_SERV_TYPE = 'B'"));
}

void SetVersion62028(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_BEDS_SERV")
        .AlterField("BEDS_SERV_TYPE", st::String(1), "R", "Тип тарифа",
                    {"LookupKeys=B,R", "LookupValues=\"Тариф по местам\",\"Тариф по номерам\""});
}

void SetVersion62029(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DATA_HL7");
    // With HL7_NEED_SEND as the only tested column, a change of CONS_STATE or of the modality
    // alone queues nothing in these bodies. Setting the flag to 1 queues an event; setting it to 0
    // does not, because cursorSelect asks for 1.
    declareExaminationBlocks(b, {"HL7_NEED_SEND"}, "S", false);
}

void SetVersion62030(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("SC_TABLES").AddField("AUTOPOST", st::Logical, "", "Автосохранение данных");
}

void SetVersion62031(TdmMedicine &dm)
{
    // Key and caption are both added at the end, M with the sixth caption, so the five earlier
    // pairs keep their positions.
    TTableBuilder(dm)
        .AlterTable("HL7_EVENTS")
        .AlterField("REC_TYPE", st::String(1), "R", "Тип записи",
                    {QStringLiteral("LookupKeys=P,B,O,S,R,M"),
                     QString::fromUtf8(EventKinds) + QStringLiteral(",\"Объединение ЭМК\"")});
}

void SetVersion62032(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DATA_HL7");
    // Each examination now queues an S and an R event together. The protocol block stays off, as
    // an update naming both HL7_NEED_SEND and HL7_PROTOCOL would otherwise queue R twice.
    declareExaminationBlocks(b, {"HL7_NEED_SEND"}, "SR", false);
}

void SetVersion62033(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The rows of MED_PLAGEND are not carried over; the new table starts empty and has to be
    // filled again.
    b.DropTable("MED_PLAGEND");
    b.CreateTable("MED_PLPARAM", "Модели расписаний врача")
        .AddField("MED_PLPARAM_ID", st::Autoinc, "R")
        .Pk("MED_PLPARAM_ID")
        .AddField("PL_PARAM_ID", st::Integer, "R")
        .Link("PL_PARAM_ID", "PL_PARAM", daCascade, "", "Модель расписания")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач");
}

void SetVersion62034(TdmMedicine &dm)
{
    // HL7_EVENTS_ID is a plain integer here and not an autoincrement, so whoever writes the log
    // supplies the number and can keep that of the queued event. All other fields are optional.
    TTableBuilder(dm)
        .CreateTable("HL7_EVENTS_LOG", "Журнал отправленных HL7 сообщений")
        .AddField("HL7_EVENTS_ID", st::Integer, "R")
        .Pk("HL7_EVENTS_ID")
        .AddField("REC_ID", st::Integer)
        .AddField("REC_TYPE", st::String(1), "", "Тип записи")
        .AddField("ACTION_TYPE", st::String(1), "", "Тип события")
        .AddField("EXT_CODE", st::String(100), "", "Внешний код записи")
        .AddField("CREATION_DATE", st::DateTime, "", "Дата создания")
        .AddField("SUCCESS", st::Logical, "", "Успешное подтверждение")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
}

void SetVersion62035(TdmMedicine &dm)
{
    // The restricting link keeps a user from being deleted while a service still names them as its
    // last editor.
    TTableBuilder(dm)
        .AlterTable("FM_SERV")
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, изменивший услугу")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Пользователь, изменивший услугу")
        .AddField("DATE_MODIFY", st::DateTime, "", "Дата последнего изменения услугу");
}

// Each name is a string beside its function pointer and nothing checks that they agree, so both
// must be changed together. Some entries add a list of older step numbers, and a number may occur
// twice: 61106 stands with 62014 and 62017, 61110 with 62015 and 62033. 61109 is in no list;
// SetVersion62024 asks for it itself.
const TStepEntry Entries[] = {
    {"SetVersion62001", &SetVersion62001}, {"SetVersion62002", &SetVersion62002, {61096}},
    {"SetVersion62003", &SetVersion62003, {61097}}, {"SetVersion62004", &SetVersion62004, {61098}},
    {"SetVersion62005", &SetVersion62005, {61099}}, {"SetVersion62006", &SetVersion62006, {61100}},
    {"SetVersion62007", &SetVersion62007, {61101}}, {"SetVersion62008", &SetVersion62008, {61102}},
    {"SetVersion62009", &SetVersion62009, {61103}}, {"SetVersion62010", &SetVersion62010},
    {"SetVersion62011", &SetVersion62011, {61104}}, {"SetVersion62012", &SetVersion62012},
    {"SetVersion62013", &SetVersion62013}, {"SetVersion62014", &SetVersion62014, {61106}},
    {"SetVersion62015", &SetVersion62015, {61110}}, {"SetVersion62016", &SetVersion62016, {61105}},
    {"SetVersion62017", &SetVersion62017, {61106}}, {"SetVersion62018", &SetVersion62018, {61112}},
    {"SetVersion62019", &SetVersion62019, {61107}}, {"SetVersion62020", &SetVersion62020},
    {"SetVersion62021", &SetVersion62021, {61108}}, {"SetVersion62022", &SetVersion62022},
    {"SetVersion62023", &SetVersion62023}, {"SetVersion62024", &SetVersion62024},
    {"SetVersion62025", &SetVersion62025}, {"SetVersion62026", &SetVersion62026},
    {"SetVersion62027", &SetVersion62027}, {"SetVersion62028", &SetVersion62028},
    {"SetVersion62029", &SetVersion62029}, {"SetVersion62030", &SetVersion62030},
    {"SetVersion62031", &SetVersion62031}, {"SetVersion62032", &SetVersion62032},
    {"SetVersion62033", &SetVersion62033, {61110}}, {"SetVersion62034", &SetVersion62034},
    {"SetVersion62035", &SetVersion62035},
};

} // namespace steps_62001_cpp

// A const object at file level is local to its source file by default; extern makes the table
// visible to others. It stands after Entries, which must be initialised before StepTable reads it.
extern const TStepTable Steps62001 = StepTable("steps_62001.cpp", steps_62001_cpp::Entries);
