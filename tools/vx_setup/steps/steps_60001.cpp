// The DATABASE steps from 60001 on: the hotel tables (buildings, rooms,
// beds, reservations), repricing and invoice dates of stock documents, the
// schedule indexes and the orders of requests for goods.
#include "tools/vx_setup/steps/steps.h"

#include "tools/vx_setup/support/resloader.h"

#include <QThread>

namespace steps_60001_cpp {

// Carries out twelve numbered changes to tables, rows and triggers. SetVersion60001 just waits a
// millisecond; the other eleven first put a number to CacheHolds and leave without a change when
// the answer is true. Structure goes through TTableBuilder, data through runThroughRIns, and the
// one stored procedure through RunMssqlInTransaction. The steps lean on each other: 60004, 60006
// and 60007 alter the HO_RESERV that 60003 creates, so they have to run in rising order. Entries
// pairs the functions with their names for the step table at the end.
QStringList lookup(const QString &keys, const QStringList &captions)
{
    // For keys "N,P" and the captions Нет and Да нет, the result is the two lines LookupKeys=N,P
    // and LookupValues="Нет","Да нет". The quotes hold a caption with blanks together. Keys and
    // captions pair by position and their counts are not compared, so the caller has to pass as
    // many captions as keys; a quote mark inside a caption is not doubled.
    QStringList quoted;
    for (const QString &c : captions)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    return {QStringLiteral("LookupKeys=") + keys, QStringLiteral("LookupValues=") + quoted.join(u',')};
}

// A procedure text of the resources, with Windows line ends.
QString procedureText(const char *resourceName)
{
    QString text = ResourceText(QLatin1String(resourceName));
    // Bringing the text to bare LF first makes the result the same whichever line end the resource
    // was saved with. trimmed() then takes blank lines off both ends before the LFs become CRLF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.trimmed().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// One statement through the setup form's request RIns, at once.
void runThroughRIns(TdmMedicine &dm, const QStringList &lines)
{
    TDBRequest *request = dm.RIns;
    // Lines left by an earlier user of RIns would otherwise run together with these. If ExecSQL
    // throws, the Clear at the end is skipped, and this one covers for it on the next call.
    request->SQL().Clear();
    for (const QString &line : lines)
        request->SQL().Add(line);
    // The lines are sent together, so a caller may pass several statements, as SetVersion60007
    // does with four; they run in the order given.
    request->ExecSQL();
    request->SQL().Clear();
}

// A table of the hotel with its label, code and comment.
void labelCodeTable(TTableBuilder &b, const QString &table, const QString &caption)
{
    // The key name is built from the table name, so HO_ROOMTYPE gets HO_ROOMTYPE_ID, the name
    // HO_ROOM uses in its link. The builder is left standing at the new table; the caller has to
    // open another before adding fields meant for elsewhere.
    b.CreateTable(table, caption)
        .AddField(table + QStringLiteral("_ID"), st::Autoinc, "R")
        .Pk(table + QStringLiteral("_ID"))
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("CODE", st::String(16), "R", "Код")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
}

// ------------------------------------------------------------ the steps

void SetVersion60001(TdmMedicine &) { QThread::msleep(1); }

void SetVersion60002(TdmMedicine &dm)
{
    // The test stands ahead of the builder, so on a true answer the table is not even opened.
    if (dm.CacheHolds({54531}))
        return;
    TTableBuilder(dm).AlterTable("FM_BILL", "Талоны").AddField("DATE_CREATE", st::DateTime, "", "Дата создания талона");
}

void SetVersion60003(TdmMedicine &dm)
{
    if (dm.CacheHolds({54532}))
        return;
    TTableBuilder b(dm);
    // Masters are created before the tables that link to them: building, room type and room class
    // before the room, room and bed type before the bed, bed before the booked place. Moving a
    // block up past its master would leave its link without a target.
    b.CreateTable("HO_BUILDING", "Корпуса")
        .AddField("HO_BUILDING_ID", st::Autoinc, "R")
        .Pk("HO_BUILDING_ID")
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("CODE", st::String(16), "R", "Код")
        .AddField("FLOORS_CNT", st::Integer, "", "Кол-во этажей")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
    labelCodeTable(b, QStringLiteral("HO_ROOMTYPE"), QStringLiteral("Типы помещений"));
    labelCodeTable(b, QStringLiteral("HO_ROOMCLASS"), QStringLiteral("Классы помещений"));
    // The links cascade, and the chain is long: deleting a building deletes its rooms, through
    // HO_BED their beds, and through HO_RESDET the booked places on those beds. Deleting a room
    // type, a room class or a department sets off the same chain from the room down.
    b.CreateTable("HO_ROOM", "Комнаты (палаты)")
        .AddField("HO_ROOM_ID", st::Autoinc, "R")
        .Pk("HO_ROOM_ID")
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("HO_BUILDING_ID", st::Integer, "R")
        .Link("HO_BUILDING_ID", "HO_BUILDING", daCascade, "", "Корпус")
        .AddField("ROOM_NUM", st::String(16), "", "Номер комнаты")
        .AddField("PHONE", st::String(16), "", "Номер телефона")
        .AddField("HO_ROOMTYPE_ID", st::Integer, "R")
        .Link("HO_ROOMTYPE_ID", "HO_ROOMTYPE", daCascade, "", "Тип помещения")
        .AddField("HO_ROOMCLASS_ID", st::Integer, "R")
        .Link("HO_ROOMCLASS_ID", "HO_ROOMCLASS", daCascade, "", "Класс помещения")
        .AddField("FM_DEP_ID", st::Integer)
        .Link("FM_DEP_ID", "FM_DEP", daCascade, "", "Отделение")
        .AddField("FLOOR", st::Integer, "", "Этаж")
        .AddField("BEDS_CNT", st::Integer, "", "Количество мест")
        .AddField("READY", st::String(1), "", "Комната убрана",
                  lookup(QStringLiteral("Y,N"), {QStringLiteral("Комната убрана"), QStringLiteral("Комната не убрана")}))
        .AddField("COMMENT", st::Memo, "", "Комментарий");
    b.CreateTable("HO_BED_TYPE", "Типы мест")
        .AddField("HO_BED_TYPE_ID", st::Autoinc, "R")
        .Pk("HO_BED_TYPE_ID")
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("CODE", st::String(16), "R", "Код");
    b.CreateTable("HO_BED", "Места")
        .AddField("HO_BED_ID", st::Autoinc, "R")
        .Pk("HO_BED_ID")
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("HO_ROOM_ID", st::Integer, "R")
        .Link("HO_ROOM_ID", "HO_ROOM", daCascade, "", "Комната")
        .AddField("HO_BED_TYPE_ID", st::Integer, "R")
        .Link("HO_BED_TYPE_ID", "HO_BED_TYPE", daCascade, "", "Тип койки")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
    // The six state keys match the six captions by position, from P for "Предварительная" to R for
    // "Профилактика". SetVersion60006 shortens this list when reservations get a type of their
    // own. Both links to MEDECINS cascade, so deleting a user deletes the reservations that user
    // created or last changed.
    b.CreateTable("HO_RESERV", "Бронирование")
        .AddField("HO_RESERV_ID", st::Autoinc, "R")
        .Pk("HO_RESERV_ID")
        .AddField("REASON_DOC", st::String(64), "", "Основание (документ) для брони")
        .AddField("RES_STATE", st::String(1), "R", "Статус брони",
                  lookup(QStringLiteral("P,C,D,E,A,R"),
                         {QStringLiteral("Предварительная"), QStringLiteral("Подтвержденная"),
                          QStringLiteral("Действующая"), QStringLiteral("Завершенная"),
                          QStringLiteral("Аннулированная"), QStringLiteral("Профилактика")}))
        .AddField("FROM_DATE", st::DateTime, "R", "Дата начала брони")
        .AddField("TO_DATE", st::DateTime, "R", "Дата окончания брони")
        .AddField("VALID_TILL", st::DateTime, "R", "Бронь действительна до даты")
        .AddField("ARRIVE_DATE", st::DateTime, "", "Дата приезда")
        .AddField("DEPART_DATE", st::DateTime, "", "Дата отъезда")
        .AddField("FM_ORG_ID", st::Integer)
        .Link("FM_ORG_ID", "FM_ORG", daCascade, "", "Организация, оформившая бронь")
        .AddField("MEDECINS_CR_ID", st::Integer, "R")
        .Link("MEDECINS_CR_ID", "MEDECINS", daCascade, "", "Пользователь, создавший бронь")
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "R")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daCascade, "", "Пользователь, изменивший бронь")
        .AddField("CREATION_DATE", st::DateTime, "R", "Дата и время создания брони")
        .AddField("MODIFY_DATE", st::DateTime, "R", "Дата и время изменения брони")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
    // A booked place does not yet say which reservation it belongs to; SetVersion60004 adds that
    // reference. The name fields sit in the row itself, beside the link to PATIENTS.
    b.CreateTable("HO_RESDET", "Забронированные места")
        .AddField("HO_RESDET_ID", st::Autoinc, "R")
        .Pk("HO_RESDET_ID")
        .AddField("PATIENTS_ID", st::Integer)
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент ")
        .AddField("HO_BED_ID", st::Integer, "R")
        .Link("HO_BED_ID", "HO_BED", daCascade, "", "Забронированное место")
        .AddField("NOM", st::String(64), "", "Фамилия")
        .AddField("PRENOM", st::String(64), "", "Имя")
        .AddField("PATRONYME", st::String(64), "", "Отчество")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
}

void SetVersion60004(TdmMedicine &dm)
{
    if (dm.CacheHolds({54533}))
        return;
    TTableBuilder b(dm);
    b.AlterTable("HO_RESERV").AddField("RESERV_NUM", st::String(16), "R", "Номер брони");
    // Ties a booked place to its reservation, so that deleting the reservation deletes its places.
    // HO_BED_ID keeps its type but loses the "R" that SetVersion60003 gave it.
    b.AlterTable("HO_RESDET")
        .AddField("HO_RESERV_ID", st::Integer, "R")
        .Link("HO_RESERV_ID", "HO_RESERV", daCascade, "", "Бронь")
        .AlterField("HO_BED_ID", st::Integer);
}

void SetVersion60005(TdmMedicine &dm)
{
    if (dm.CacheHolds({54534}))
        return;
    // Changes the label and leaves the number, so documents of type 9, entered by SetVersion53013
    // as "Возврат от покупателя", show the new name from here on. Without a row 9 nothing happens.
    runThroughRIns(dm, {QStringLiteral("UPDATE DM_DOC_TYPE SET LABEL = 'Переоценка' WHERE DM_DOC_TYPE_ID = 9 ")});
}

void SetVersion60006(TdmMedicine &dm)
{
    if (dm.CacheHolds({54535}))
        return;
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC").AddField("INVOICE_DATE", st::DateTime, "", "Дата накладной");
    // The repriced lot is a second reference into DM_LOTS; daRestrict keeps a lot from being
    // deleted while a transfer names it there.
    b.AlterTable("DM_TRANSFERS")
        .AddField("DM_REPRICE_LOTS_ID", st::Integer)
        .Link("DM_REPRICE_LOTS_ID", "DM_LOTS", daRestrict, "", "Переоцененная партия");
    // Has to be created before HO_RESERV below links to it. Its rows follow in SetVersion60007.
    b.CreateTable("HO_RESERV_TYPE", "Типы броней")
        .AddField("HO_RESERV_TYPE_ID", st::Autoinc, "R")
        .Pk("HO_RESERV_TYPE_ID")
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("IS_SYSTEM", st::Logical, "H", "Системное");
    // The type field comes without "R", because reservations already stored have no type and the
    // table of types is still empty; SetVersion60007 fills the field and then alters it. RES_STATE
    // is declared anew with five keys: R is gone, and its caption "Профилактика" returns as a
    // reservation type.
    b.AlterTable("HO_RESERV", "Бронирование")
        .AddField("HO_RESERV_TYPE_ID", st::Autoinc)
        .Link("HO_RESERV_TYPE_ID", "HO_RESERV_TYPE", daRestrict, "", "Тип брони")
        .AlterField("RES_STATE", st::String(1), "R", "Статус брони",
                    lookup(QStringLiteral("P,C,D,E,A"),
                           {QStringLiteral("Предварительная"), QStringLiteral("Подтвержденная"),
                            QStringLiteral("Действующая"), QStringLiteral("Завершенная"),
                            QStringLiteral("Аннулированная")}));
}

void SetVersion60007(TdmMedicine &dm)
{
    if (dm.CacheHolds({54536}))
        return;
    // The order matters: types 1 and 2 are inserted before the update, since the link from
    // HO_RESERV accepts just numbers that exist in HO_RESERV_TYPE. The update has no condition, so
    // a reservation of whatever state gets type 1, "Обычная".
    runThroughRIns(dm, {QStringLiteral("DELETE HO_RESERV_TYPE "),
                        QStringLiteral("INSERT HO_RESERV_TYPE (HO_RESERV_TYPE_ID, LABEL, IS_SYSTEM) VALUES (1, 'Обычная', 1)"),
                        QStringLiteral("INSERT HO_RESERV_TYPE (HO_RESERV_TYPE_ID, LABEL, IS_SYSTEM) VALUES (2, 'Профилактика', 1)"),
                        QStringLiteral("UPDATE HO_RESERV SET HO_RESERV_TYPE_ID = 1")});
    // Follows the update so that no stored reservation is without a type when the field receives
    // its "R".
    TTableBuilder(dm)
        .AlterTable("HO_RESERV", "Бронирование")
        .AlterField("HO_RESERV_TYPE_ID", st::Autoinc, "R")
        .AlterLink("HO_RESERV_TYPE_ID", "HO_RESERV_TYPE", daRestrict, "", "Тип брони");
}

void SetVersion60008(TdmMedicine &dm)
{
    if (dm.CacheHolds({54530}))
        return;
    TTableBuilder b(dm);
    b.AlterTable("PLANNING").Idx("idxPL_SUBJ_ID", "PL_SUBJ_ID");
    b.AlterTable("DIR_ANSW").Idx("idxPATDIREC_ID", "PATDIREC_ID");
    b.AlterTable("PATDIREC").Idx("idxPATIENTS_ID", "PATIENTS_ID");
}

void SetVersion60009(TdmMedicine &dm)
{
    if (dm.CacheHolds({54531}))
        return;
    TTableBuilder(dm).AlterTable("FM_BILLDET").AddField("DATE_CREATE", st::DateTime, "", "Дата создания");
}

void SetVersion60010(TdmMedicine &dm)
{
    if (dm.CacheHolds({54537}))
        return;
    TTableBuilder b(dm);
    // Keys and captions pair by position in both lists: Q is "Срочное", and in DEMAND_STATE the
    // middle key P stands for a partly satisfied request. Both fields hold a single letter.
    b.AlterTable("DM_DEMANDS")
        .AddField("DEMAND_TYPE", st::String(1), "", "Тип требования",
                  lookup(QStringLiteral("Q,W,M"),
                         {QStringLiteral("Срочное"), QStringLiteral("На неделю"), QStringLiteral("На месяц")}))
        .AddField("DEMAND_STATE", st::String(1), "", "Статус",
                  lookup(QStringLiteral("N,P,S"), {QStringLiteral("Не удовлетворено"),
                                                   QStringLiteral("Частично удовлетворено"),
                                                   QStringLiteral("Полностью удовлетворено")}));
    // QUANTITY is st::Numeric(12, 6), twelve digits with six of them after the point, so the
    // largest amount it can hold is 999999.999999.
    b.CreateTable("DM_DEM_GOODS_TREE", "Заказы по требованиям")
        .AddField("DM_DEM_GOODS_TREE_ID", st::Autoinc, "R")
        .Pk("DM_DEM_GOODS_TREE_ID")
        .AddField("DM_DEM_GOODS_ID", st::Autoinc, "R")
        .Link("DM_DEM_GOODS_ID", "DM_DEM_GOODS", daRestrict, "", "Товар заказа")
        .AddField("DM_DEM_GOODS_DET_ID", st::Autoinc, "R")
        .Link("DM_DEM_GOODS_ID", "DM_DEM_GOODS", daRestrict, "", "Товар требования")
        .AddField("QUANTITY", st::Numeric(12, 6), "R", "Заказано");
}

// Requests for goods follow the documents that satisfy them.  A trigger
// part reads one document (later steps take every row of the statement).
void SetVersion60011(TdmMedicine &dm)
{
    if (dm.CacheHolds({54538}))
        return;
    // The procedure is put in place before the triggers further down that call it. Oracle is
    // answered with NotSupported here, where the procedure steps of 53011 pass RunNothing.
    dm.RunMssqlInTransaction(
        {QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[SetDemandStatus]') and "
                        "OBJECTPROPERTY(id, N'IsProcedure') = 1)  drop procedure [dbo].[SetDemandStatus]"),
         procedureText("db_setdemandstatus_60011")},
        TOnOracle::NotSupported);
    dm.InvalidateMetadataCache();
    // Builds the trigger lines for one of the two row sets SQL Server offers a trigger.
    // body("inserted") begins with SET @DocId = (SELECT DM_DOC_ID FROM inserted). In an update,
    // UPDATE(ACCEPTED) tells that the statement assigns the column, even if the value stays the
    // same, so SetDemandStatus may be called without a real change; documents of a type other than
    // 4 are passed over.
    const auto body = [](const char *rows) {
        return QStringList{QStringLiteral("SET @DocId = (SELECT DM_DOC_ID FROM %1)").arg(QLatin1String(rows)),
                           QStringLiteral("IF ( UPDATE(ACCEPTED) AND (SELECT dm_doc_type_id FROM %1) = 4 )")
                               .arg(QLatin1String(rows)),
                           QStringLiteral("  EXEC SetDemandStatus @DocId ")};
    };
    // The head part declares @DocId and the body uses it, so the two have to be set together for
    // each event. A deletion has its rows in "deleted"; insert and update read the new state from
    // "inserted".
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .TriggerLines(tpDeleteHead, {QStringLiteral("@DocId int")})
        .TriggerLines(tpDeleteBody, body("deleted"))
        .TriggerLines(tpUpdateHead, {QStringLiteral("@DocId int")})
        .TriggerLines(tpUpdateBody, body("inserted"))
        .TriggerLines(tpInsertHead, {QStringLiteral("@DocId int")})
        .TriggerLines(tpInsertBody, body("inserted"));
}

void SetVersion60012(TdmMedicine &dm)
{
    if (dm.CacheHolds({54539}))
        return;
    TTableBuilder b(dm);
    b.AlterTable("FM_CLINK", "Медицинские программы");
    // Billed services hold their medical program in place through daRestrict, while the three
    // tables in the loop cascade: deleting a program takes its rows there along, unless a billed
    // service still refers to it.
    b.AlterTable("FM_BILLDET").AlterLink("FM_CLINK_ID", "FM_CLINK", daRestrict, "", "Медицинская программа");
    for (const char *t : {"FM_CLINK_PATIENTS", "FM_CLINK_PROG", "FM_PROG_SERV"})
        b.AlterTable(QLatin1String(t)).AlterLink("FM_CLINK_ID", "FM_CLINK", daCascade, "", "Медицинская программа");
}

// The engine's name for a step and its function stand side by side with nothing to check that they
// match, so a step added above needs both written here.
const TStepEntry Entries[] = {
    {"SetVersion60001", &SetVersion60001}, {"SetVersion60002", &SetVersion60002},
    {"SetVersion60003", &SetVersion60003}, {"SetVersion60004", &SetVersion60004},
    {"SetVersion60005", &SetVersion60005}, {"SetVersion60006", &SetVersion60006},
    {"SetVersion60007", &SetVersion60007}, {"SetVersion60008", &SetVersion60008},
    {"SetVersion60009", &SetVersion60009}, {"SetVersion60010", &SetVersion60010},
    {"SetVersion60011", &SetVersion60011}, {"SetVersion60012", &SetVersion60012},
};

} // namespace steps_60001_cpp

// Without extern this const would stay local to the source file and could not be named from
// another one.
extern const TStepTable Steps60001 = StepTable("steps_60001.cpp", steps_60001_cpp::Entries);
