// The DATABASE steps from 60001 on: the hotel tables (buildings, rooms,
// beds, reservations, tariffs, agents), repricing and invoice dates of
// stock documents, the schedule indexes, the orders of requests for goods
// and the triggers that keep them, medical programmes sold as services,
// the export links and the registry of exported documents.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "tools/vx_setup/support/resloader.h"

#include <QThread>

namespace steps_60001_cpp {

// The two custom lines of a lookup: the keys and the captions as the line
// holds them (a caption that stands unquoted is given as it stands).
QStringList lookupLines(const QString &keys, const QString &values)
{
    // The keys and captions are two parallel lists, matched by position. For example, the keys D,M
    // with the captions День,Месяц give the lines LookupKeys=D,M and LookupValues=День,Месяц.
    // Nothing here compares the lengths of the lists, so the caller has to keep them equal.
    return {QStringLiteral("LookupKeys=") + keys, QStringLiteral("LookupValues=") + values};
}

QStringList lookup(const QString &keys, const QStringList &captions)
{
    // Each caption is put in double quotes before the join, which keeps captions with blanks in
    // one piece. The keys Y,N with two captions give LookupValues="Комната убрана","Комната не
    // убрана". A double quote inside a caption is not escaped, so captions must not contain one.
    QStringList quoted;
    for (const QString &c : captions)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    return lookupLines(keys, quoted.join(u','));
}

// A table of the hotel with its label, code and comment.
void labelCodeTable(TTableBuilder &b, const QString &table, const QString &caption)
{
    // The key field takes its name from the table: HO_ROOMTYPE gets HO_ROOMTYPE_ID, used both as
    // the field and as the primary key. HO_ROOM links to these tables by exactly that name, so the
    // suffix must not be changed alone.
    b.CreateTable(table, caption)
        .AddField(table + QStringLiteral("_ID"), st::Autoinc, "R")
        .Pk(table + QStringLiteral("_ID"))
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("CODE", st::String(16), "R", "Код")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
}

// The insert and update parts of DM_DOC: the stock documents of the types
// the body names bring their requests for goods up to date, row by row; the
// delete parts are emptied.
void docTriggerParts(TTableBuilder &b, const char *updateBody)
{
    // The insert and update parts share this head because they also share one body. The variables
    // the body expects from outside have to be declared here, and the body has to work for both
    // events, which it can do through the inserted rows present in each.
    const QStringList head = {QStringLiteral("@DocId int,"), QStringLiteral("@DocTypeId int")};
    // The single empty string takes the place of the delete head and body that 60011 declared, so
    // deleting a document no longer calls SetDemandStatus from there. Steps 60013 and 60038 both
    // come through here with different bodies, and the later one replaces the earlier.
    b.AlterTable("DM_DOC")
        .TriggerLines(tpDeleteHead, {QString()})
        .TriggerLines(tpDeleteBody, {QString()})
        .TriggerLines(tpUpdateHead, head)
        .TriggerSql(tpUpdateBody, QLatin1String(updateBody))
        .TriggerLines(tpInsertHead, head)
        .TriggerSql(tpInsertBody, QLatin1String(updateBody));
}

// ------------------------------------------------------------ the steps

void SetVersion60001(TdmMedicine &) { QThread::msleep(1); }

void SetVersion60002(TdmMedicine &dm)
{
    // Optional, as bills stored before this step have no creation date to give.
    TTableBuilder(dm).AlterTable("FM_BILL", "Талоны").AddField("DATE_CREATE", st::DateTime, "", "Дата создания талона");
}

void SetVersion60003(TdmMedicine &dm)
{
    // The order of the tables follows their links. Buildings, room types and room classes come
    // before rooms, rooms and bed types before beds, and beds before the reserved places, because
    // a link needs its target table to exist.
    TTableBuilder b(dm);
    b.CreateTable("HO_BUILDING", "Корпуса")
        .AddField("HO_BUILDING_ID", st::Autoinc, "R")
        .Pk("HO_BUILDING_ID")
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("CODE", st::String(16), "R", "Код")
        .AddField("FLOORS_CNT", st::Integer, "", "Кол-во этажей")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
    labelCodeTable(b, QStringLiteral("HO_ROOMTYPE"), QStringLiteral("Типы помещений"));
    labelCodeTable(b, QStringLiteral("HO_ROOMCLASS"), QStringLiteral("Классы помещений"));
    // The required links cascade, so deleting a building also deletes its rooms and, through
    // HO_ROOM, their beds. The department link cascades too, although its field is optional: a
    // room without a department is allowed, but a room goes with the department it names.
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
    // Written out instead of calling labelCodeTable because this table has no COMMENT field.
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
    // The state is stored as one letter, matched by position with its caption, so C is shown as
    // Подтвержденная. Creator and last editor are both required, as are both dates, so a new
    // reservation has to fill the modification fields from the start. Step 60006 shortens the list
    // of states.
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
    // The patient link is optional and the name fields stand beside it, so a place can be held for
    // a person without a patient record. The link to the reservation itself is added by 60004, and
    // the bed moves to a table of its own in 60020.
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
    TTableBuilder b(dm);
    b.AlterTable("HO_RESERV").AddField("RESERV_NUM", st::String(16), "R", "Номер брони");
    // Each reserved place now belongs to a reservation and is deleted with it. HO_BED_ID is
    // declared again without R, which makes it optional, so a place can be entered before a bed is
    // chosen.
    b.AlterTable("HO_RESDET")
        .AddField("HO_RESERV_ID", st::Integer, "R")
        .Link("HO_RESERV_ID", "HO_RESERV", daCascade, "", "Бронь")
        .AlterField("HO_BED_ID", st::Integer);
}

void SetVersion60005(TdmMedicine &dm)
{
    // Changes the caption of one existing row, found by its fixed key. If no row has that key, the
    // statement changes nothing and adds nothing.
    RunThroughRIns(dm, {QStringLiteral("UPDATE DM_DOC_TYPE SET LABEL = 'Переоценка' WHERE DM_DOC_TYPE_ID = 9 ")});
}

void SetVersion60006(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC").AddField("INVOICE_DATE", st::DateTime, "", "Дата накладной");
    // A transfer gets a further link to DM_LOTS under a field name of its own, for the lot that
    // was repriced. With daRestrict that lot cannot be deleted while such a transfer refers to it.
    b.AlterTable("DM_TRANSFERS")
        .AddField("DM_REPRICE_LOTS_ID", st::Integer)
        .Link("DM_REPRICE_LOTS_ID", "DM_LOTS", daRestrict, "", "Переоцененная партия");
    // The table of types is created before HO_RESERV links to it. The new link field is still
    // optional, because the types have no rows yet; 60007 enters them, fills the field and makes
    // it required.
    b.CreateTable("HO_RESERV_TYPE", "Типы броней")
        .AddField("HO_RESERV_TYPE_ID", st::Autoinc, "R")
        .Pk("HO_RESERV_TYPE_ID")
        .AddField("LABEL", st::String(64), "R", "Название")
        .AddField("IS_SYSTEM", st::Logical, "H", "Системное");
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
    // The order matters. The table is emptied so that the fixed keys 1 and 2 are free, then both
    // types are inserted, and only then do the reservations point to type 1, which the link
    // requires to exist. Every existing reservation becomes Обычная, since the update has no
    // condition.
    RunThroughRIns(dm, {QStringLiteral("DELETE HO_RESERV_TYPE "),
                        QStringLiteral("INSERT HO_RESERV_TYPE (HO_RESERV_TYPE_ID, LABEL, IS_SYSTEM) VALUES (1, 'Обычная', 1)"),
                        QStringLiteral("INSERT HO_RESERV_TYPE (HO_RESERV_TYPE_ID, LABEL, IS_SYSTEM) VALUES (2, 'Профилактика', 1)"),
                        QStringLiteral("UPDATE HO_RESERV SET HO_RESERV_TYPE_ID = 1")});
    // Possible once the statements above have given every reservation a type; a NULL left in the
    // field would make the database refuse the required option.
    TTableBuilder(dm)
        .AlterTable("HO_RESERV", "Бронирование")
        .AlterField("HO_RESERV_TYPE_ID", st::Autoinc, "R")
        .AlterLink("HO_RESERV_TYPE_ID", "HO_RESERV_TYPE", daRestrict, "", "Тип брони");
}

void SetVersion60008(TdmMedicine &dm)
{
    // These fields are used to find appointments by subject, answers by referral and referrals by
    // patient. The indexes are not declared unique, so many rows may share one value.
    TTableBuilder b(dm);
    b.AlterTable("PLANNING").Idx("idxPL_SUBJ_ID", "PL_SUBJ_ID");
    b.AlterTable("DIR_ANSW").Idx("idxPATDIREC_ID", "PATDIREC_ID");
    b.AlterTable("PATDIREC").Idx("idxPATIENTS_ID", "PATIENTS_ID");
}

void SetVersion60009(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET").AddField("DATE_CREATE", st::DateTime, "", "Дата создания");
}

void SetVersion60010(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Both fields are optional, so requests entered earlier may stay without a type or a state.
    // The states go by position: N is not satisfied, P partly and S fully.
    b.AlterTable("DM_DEMANDS")
        .AddField("DEMAND_TYPE", st::String(1), "", "Тип требования",
                  lookup(QStringLiteral("Q,W,M"),
                         {QStringLiteral("Срочное"), QStringLiteral("На неделю"), QStringLiteral("На месяц")}))
        .AddField("DEMAND_STATE", st::String(1), "", "Статус",
                  lookup(QStringLiteral("N,P,S"), {QStringLiteral("Не удовлетворено"),
                                                   QStringLiteral("Частично удовлетворено"),
                                                   QStringLiteral("Полностью удовлетворено")}));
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
    // CREATE PROCEDURE fails if the name is taken, so an existing procedure is dropped first, and
    // the check keeps the drop from failing where there is none. The drop is an entry of its own
    // because CREATE PROCEDURE must be the first statement of its batch. The procedure is also in
    // place before the triggers below call it.
    dm.RunMssqlInTransaction(
        {QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[SetDemandStatus]') and "
                        "OBJECTPROPERTY(id, N'IsProcedure') = 1)  drop procedure [dbo].[SetDemandStatus]"),
         ResourceProcedureText("db_setdemandstatus_60011")},
        TOnOracle::NotSupported);
    dm.InvalidateMetadataCache();
    // Builds the trigger text for one of the two row sets that SQL Server gives a trigger. With
    // rows = "inserted" the first line reads SET @DocId = (SELECT DM_DOC_ID FROM inserted). Each
    // subquery has to return a single value, which is why this form handles one document per
    // statement.
    const auto body = [](const char *rows) {
        // UPDATE(ACCEPTED) asks whether the statement assigned the column, not whether its value
        // changed: setting it to the value it already has also counts. The procedure is called
        // just for documents of type 4.
        return QStringList{QStringLiteral("SET @DocId = (SELECT DM_DOC_ID FROM %1)").arg(QLatin1String(rows)),
                           QStringLiteral("IF ( UPDATE(ACCEPTED) AND (SELECT dm_doc_type_id FROM %1) = 4 )")
                               .arg(QLatin1String(rows)),
                           QStringLiteral("  EXEC SetDemandStatus @DocId ")};
    };
    // The delete part reads from deleted, because a removed document does not appear in inserted.
    // Step 60013 replaces these parts.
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
    TTableBuilder b(dm);
    // The caption of the table is the whole change here; no field is touched.
    b.AlterTable("FM_CLINK", "Медицинские программы");
    // The delete rules work together: a programme named in a rendered service cannot be deleted,
    // while its attachments, service sets and services in the loop below are removed along with
    // it. The restriction thus protects what has been billed.
    b.AlterTable("FM_BILLDET").AlterLink("FM_CLINK_ID", "FM_CLINK", daRestrict, "", "Медицинская программа");
    for (const char *t : {"FM_CLINK_PATIENTS", "FM_CLINK_PROG", "FM_PROG_SERV"})
        b.AlterTable(QLatin1String(t)).AlterLink("FM_CLINK_ID", "FM_CLINK", daCascade, "", "Медицинская программа");
}

// From here on every trigger part takes each row of the statement.
void SetVersion60013(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Both links lead to DM_DEM_GOODS. Deleting the ordered goods row now removes the tree row,
    // while a row referred to through DM_DEM_GOODS_DET_ID still cannot be deleted. SQL Server
    // accepts no two cascading paths between the same tables, so the two links cannot both
    // cascade. The delete trigger also fires for tree rows removed by the cascade.
    b.AlterTable("DM_DEM_GOODS_TREE", "Заказы по требованиям")
        .Link("DM_DEM_GOODS_DET_ID", "DM_DEM_GOODS", daRestrict, "", "Товар требования")
        .AlterLink("DM_DEM_GOODS_ID", "DM_DEM_GOODS", daCascade, "", "Товар заказа")
        .TriggerLines(tpDeleteHead, {QStringLiteral("@Qnty float,"), QStringLiteral("@DgQnty float,"),
                                     QStringLiteral("@DGId int")})
        .TriggerSql(tpDeleteBody, "db_dem_goods_tree_60013_delete_body");
    // An empty declaration between the tables (never applied).
    dm.DbStruct->NextTable();
    dm.DbStruct->NextTable();
    b.AlterTable("FM_BILL")
        .TriggerLines(tpDeleteHead, {QStringLiteral("@BillID int")})
        .TriggerSql(tpDeleteBody, "db_bill_60013_delete_body");
    // The declarations belong to the body loaded from the resource: the six names have to match
    // those it uses, and the last one carries no comma.
    b.AlterTable("FM_BILLDET", "Оказанные услуги")
        .TriggerLines(tpInsertHead, {QStringLiteral("@ServPrId int, "), QStringLiteral("@ServId int, "),
                                     QStringLiteral("@BillDate datetime, "), QStringLiteral("@MedecinId int, "),
                                     QStringLiteral("@BillId int, "), QStringLiteral("@BillDetId int ")})
        .TriggerSql(tpInsertBody, "db_billdet_60013_insert_body");
    // Replaces the one-document trigger parts of 60011, including the delete part, which becomes
    // empty.
    docTriggerParts(b, "db_doc_60013_update_body");
}

void SetVersion60014(TdmMedicine &dm)
{
    // AlterField states the type and the option again along with the caption, so what is written
    // here also decides whether the field may be empty. The user is required in FM_ACCOUNT_TRAN
    // and optional in the invoice, bill and attachment fields.
    TTableBuilder b(dm);
    b.AlterTable("FM_INVOICE")
        .AlterLink("FM_ORGPAY_ID", "FM_ORG", daRestrict, "", "Мед. учреждение")
        .AlterField("MEDECINS_ID", st::Integer, "", "Пользователь, создавший счет")
        .AlterField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, изменивший счет");
    b.AlterTable("FM_BILL")
        .AlterField("MEDECINS_CREATE_ID", st::Integer, "", "Пользователь, создавший талон")
        .AlterField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, изменивший талон");
    b.AlterTable("FM_ACCOUNT_TRAN").AlterField("MEDECINS_ID", st::Integer, "R", "Пользователь");
    b.AlterTable("FM_CLINK_PATIENTS").AlterField("MEDECINS_ID", st::Integer, "", "Пользователь, изменивший прикрепление");
}

void SetVersion60015(TdmMedicine &dm)
{
    // Only the link is declared, so PL_EXAM_ID has to exist in PLANNING already. Deleting a kind
    // of referral empties the field and keeps the appointment.
    TTableBuilder(dm).AlterTable("PLANNING").Link("PL_EXAM_ID", "PL_EXAM", daSetNull, "", "Тип направления",
                                                  QStringLiteral("PL_EXAM_ID"));
}

// The work is handed to the kernel's own upgrade, which gets the step's database access directly
// instead of declarations made through the table builder. Step 60021 does the same with the next
// kernel version.
void SetVersion60016(TdmMedicine &dm) { TKrnUpgrade::RunDBVer5(dm.StepAccess()); }

void SetVersion60017(TdmMedicine &dm)
{
    // The link to DEVERS is added to payments and transfers alike. The one on payments stays,
    // while 60018 takes it away from transfers and puts it on the document.
    TTableBuilder b(dm);
    for (const char *t : {"FM_BILLDET_PAY", "DM_TRANSFERS"})
        b.AlterTable(QLatin1String(t))
            .AddField("DEVERS_ID", st::Integer)
            .Link("DEVERS_ID", "DEVERS", daNoDelete, "", "Проводка");
}

void SetVersion60018(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_WAREHOUSE", "Остатки на складе");
    // The export row is now referred to by the document and no longer by each of its transfers.
    // The link is dropped before its field, as the foreign key would otherwise hold the column.
    // Step 60041 relies on DEVERS_ID being in DM_DOC.
    b.AlterTable("DM_TRANSFERS").DropLink("DEVERS_ID", "DEVERS").DropField("DEVERS_ID", st::Integer);
    b.AlterTable("DM_DOC").AddField("DEVERS_ID", st::Integer).Link("DEVERS_ID", "DEVERS", daNoDelete, "", "Проводка");
}

void SetVersion60019(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_PATGR").AddField("ARCHIVE", st::Logical, "", "Архив");
}

void SetVersion60020(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Sex, age group and category describe the guest expected, so they can be entered without a
    // patient record. The direct bed link is dropped, link before field, because beds are now held
    // in HO_RESDET_BEDS below. Sex is stored as M or W here and recoded by 60042 to 60044.
    b.AlterTable("HO_RESDET")
        .AddField("SEX", st::String(1), "", "Пол",
                  lookup(QStringLiteral("M,W"), {QStringLiteral("Мужской"), QStringLiteral("Женский")}))
        .AddField("SMOKE", st::Logical, "", "Курение")
        .AddField("AGE_STATUS", st::String(1), "", "Возрастная группа",
                  lookup(QStringLiteral("A,C"), {QStringLiteral("Взрослый"), QStringLiteral("Ребёнок")}))
        .AddField("VIP_STATUS", st::String(1), "", "Категория",
                  lookup(QStringLiteral("S,A,V"),
                         {QStringLiteral("Стандарт"), QStringLiteral("Улучшенный"), QStringLiteral("VIP")}))
        .DropLink("HO_BED_ID", "HO_BED")
        .DropField("HO_BED_ID", st::Integer);
    // The unique index allows one tariff for each pair of room class and bed type. Class 1 with
    // bed type 2 can have one row, and class 1 with bed type 3 another, but a second row for class
    // 1 and type 2 is refused.
    b.CreateTable("HO_BEDS_SERV", "Тарифы проживания")
        .AddField("HO_BEDS_SERV_ID", st::Autoinc, "R")
        .Pk("HO_BEDS_SERV_ID")
        .AddField("HO_ROOMCLASS_ID", st::Integer)
        .Link("HO_ROOMCLASS_ID", "HO_ROOMCLASS", daCascade, "", "Класс помещения")
        .AddField("HO_BED_TYPE_ID", st::Integer)
        .Link("HO_BED_TYPE_ID", "HO_BED_TYPE", daCascade, "", "Тип места")
        .AddField("FM_SERV_ID", st::Integer)
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга")
        .Idx("idxRClassBType", "HO_ROOMCLASS_ID,HO_BED_TYPE_ID", "U");
    // Joins reserved places with beds, so one place in a reservation can take several beds. The
    // rows go away with the reserved place; the link to the bed also cascades until 60024 changes
    // it.
    b.CreateTable("HO_RESDET_BEDS")
        .AddField("HO_RESDET_BEDS_ID", st::Autoinc, "R")
        .Pk("HO_RESDET_BEDS_ID")
        .AddField("HO_RESDET_ID", st::Integer)
        .Link("HO_RESDET_ID", "HO_RESDET", daCascade, "", "Деталь брони")
        .AddField("HO_BED_ID", st::Integer)
        .Link("HO_BED_ID", "HO_BED", daCascade, "", "Забронированное место");
}

void SetVersion60021(TdmMedicine &dm) { TKrnUpgrade::RunDBVer6(dm.StepAccess()); }

void SetVersion60022(TdmMedicine &dm)
{
    // The default price type is a convenience that may be missing: the field is optional, and
    // deleting the price type empties it while the row stays.
    TTableBuilder(dm)
        .AlterTable("FM_PROG")
        .AddField("FM_PRICETYPE_ID", st::Integer)
        .Link("FM_PRICETYPE_ID", "FM_PRICETYPE", daSetNull, "", "Тип цены по умолчанию");
}

void SetVersion60023(TdmMedicine &dm)
{
    // lookupLines is used because the captions are mixed: Организация stands without quotes and
    // the others with them, whereas lookup would quote all six. The pairing is by position, so F
    // stands for "Физическое лицо". The optional link to PATIENTS connects an organisation with a
    // patient, and deleting that patient deletes the organisation row.
    TTableBuilder(dm)
        .AlterTable("FM_ORG")
        .AlterField("ORG_TYPE", st::String(1), "R", "Тип организации",
                    lookupLines(QStringLiteral("I,E,O,C,P,F"),
                                QStringLiteral("\"Внутреннее мед. учреждение\",\"Внешнее  мед. учреждение\","
                                               "Организация,\"Страховая компания\",\"Поставщик товаров\","
                                               "\"Физическое лицо\"")))
        .AddField("PATIENTS_ID", st::Integer)
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент");
}

void SetVersion60024(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The three fields become required, so a tariff has to name its class, bed type and service.
    // Each field is declared anew together with its link. The rule for the service changes from
    // restrict to cascade, so deleting a service now removes its tariffs.
    b.AlterTable("HO_BEDS_SERV", "Тарифы проживания")
        .AlterField("HO_ROOMCLASS_ID", st::Integer, "R")
        .AlterLink("HO_ROOMCLASS_ID", "HO_ROOMCLASS", daCascade, "", "Класс помещения")
        .AlterField("HO_BED_TYPE_ID", st::Integer, "R")
        .AlterLink("HO_BED_TYPE_ID", "HO_BED_TYPE", daCascade, "", "Тип места")
        .AlterField("FM_SERV_ID", st::Integer, "R")
        .AlterLink("FM_SERV_ID", "FM_SERV", daCascade, "", "Услуга");
    // C is inserted between Z and G, and its caption Мед. программа takes the same third place
    // among the captions. A service of this kind can name the programme it sells and the length of
    // the attachment: CLINK_TERM 6 with CLINK_TERM_ED M means six months, with D six days.
    b.AlterTable("FM_SERV")
        .AlterField("SERV_TYPE", st::String(1), "R", "Тип услуги",
                    lookup(QStringLiteral("S,Z,C,G,D"),
                           {QStringLiteral("Услуга"), QStringLiteral("Аванс"), QStringLiteral("Мед. программа"),
                            QStringLiteral("Товар"), QStringLiteral("Скидка/Надбавка")}))
        .AddField("PERIODICAL", st::Logical, "", "Периодическая")
        .AddField("FM_CLINK_ID", st::Integer)
        .Link("FM_CLINK_ID", "FM_CLINK", daRestrict, "", "Медицинская программа")
        .AddField("CLINK_TERM", st::Integer, "", "Срок прикрепления")
        .AddField("CLINK_TERM_ED", st::String(1), "", "Ед. изм. срока прикрепления",
                  lookupLines(QStringLiteral("D,M"), QStringLiteral("День,Месяц")));
    b.AlterTable("FM_BILL")
        .AddField("HO_RESDET_ID", st::Integer)
        .Link("HO_RESDET_ID", "HO_RESDET", daCascade, "", "Забронированное место");
    // An attachment can point to the rendered service through which the programme was bought. The
    // cascade removes the attachment when that service line is deleted; attachments made without a
    // purchase leave the field empty.
    b.AlterTable("FM_CLINK_PATIENTS")
        .AddField("FM_BILLDET_ID", st::Integer)
        .Link("FM_BILLDET_ID", "FM_BILLDET", daCascade, "", "Покупка медицинской программы");
    // A further link to FM_BILL needs its own field beside FM_BILL_ID. FM_BILL_ID is declared
    // without R, so a row may exist without a current bill.
    b.AlterTable("FM_PATIENTS")
        .AddField("OLD_BILL_ID", st::Integer)
        .Link("OLD_BILL_ID", "FM_BILL", daCascade, "", "Уточненный талон")
        .AlterField("FM_BILL_ID", st::Integer);
    // The links to the organisation and to both users change from cascade to restrict. Under the
    // rules of 60003 deleting a user would have deleted every reservation that user made or
    // edited; now the deletion is refused while such reservations exist.
    b.AlterTable("HO_RESERV")
        .AddField("FM_CONTR_ID", st::Integer)
        .Link("FM_CONTR_ID", "FM_CONTR", daRestrict, "", "Договор")
        .AddField("PL_PATGR_ID", st::Integer)
        .Link("PL_PATGR_ID", "PL_PATGR", daRestrict, "", "Группа пациентов")
        .AddField("PAY_NOTE", st::String(100), "", "Примечания по оплате")
        .AlterLink("FM_ORG_ID", "FM_ORG", daRestrict, "", "Организация, оформившая бронь")
        .AlterLink("MEDECINS_CR_ID", "MEDECINS", daRestrict, "", "Пользователь, создавший бронь")
        .AlterLink("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Пользователь, изменивший бронь");
    // The same change from cascade to restrict protects reserved places against the deletion of a
    // patient and, in the next statement, of a bed.
    b.AlterTable("HO_RESDET").AlterLink("PATIENTS_ID", "PATIENTS", daRestrict, "", "Пациент ");
    b.AlterTable("HO_RESDET_BEDS").AlterLink("HO_BED_ID", "HO_BED", daRestrict, "", "Забронированное место");
}

void SetVersion60025(TdmMedicine &dm)
{
    // The update has no condition, so every service becomes non-periodical, including those where
    // the field added by 60024 has been set since. After it no NULL is left to prevent the field
    // from becoming required.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_SERV"), QStringLiteral("UPDATE FM_SERV SET PERIODICAL = 0"));
    TTableBuilder(dm).AlterTable("FM_SERV").AlterField("PERIODICAL", st::Logical, "R", "Периодическая");
}

void SetVersion60026(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AlterField("ARRIVE_DATE", st::DateTime, "", "Дата приезда")
        .AlterField("DEPART_DATE", st::DateTime, "", "Дата отъезда");
}

// The contract's reservation flag is declared with its own name as the new
// name.
void allowForReserv(TdmMedicine &dm, TUpgradeAction action, TFieldOptions options)
{
    // The temporary builder only selects the table. The declaration itself lives in DbStruct and
    // outlasts the builder, so the direct AddField call after it applies to FM_CONTR. The order of
    // the two statements must not be changed.
    TTableBuilder(dm).AlterTable("FM_CONTR");
    dm.DbStruct->AddField(QStringLiteral("ALLOW_FOR_RESERV"), QStringLiteral("ALLOW_FOR_RESERV"), dtBoolean, 0, 0,
                          options, action, QStringLiteral("Использовать при бронировании"));
}

// The flag is created without options and so may be empty; 60028 calls the same helper with
// uaAlter and foRequired after filling it.
void SetVersion60027(TdmMedicine &dm) { allowForReserv(dm, uaCreate, {}); }

void SetVersion60028(TdmMedicine &dm)
{
    // Sets the flag to 0 in all contracts, whatever they held, so that the required option below
    // meets no empty value.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CONTR"), QStringLiteral("UPDATE FM_CONTR SET ALLOW_FOR_RESERV = 0"));
    allowForReserv(dm, uaAlter, TFieldOptions{foRequired});
}

void SetVersion60029(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("DP_Boutons", st::Logical, "", "DP_Boutons");
}

void SetVersion60030(TdmMedicine &dm)
{
    // Overwrites the field added by 60029 in every row: existing models all start with the flag
    // on. The field stays optional, so rows created later may leave it empty.
    dm.ExecTableSQLInTransaction(QStringLiteral("MODELS"), QStringLiteral("UPDATE MODELS SET DP_Boutons = 1"));
}

void SetVersion60031(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The same index name is used for both tables, which works because SQL Server checks it within
    // each table.
    for (const char *t : {"FM_PATIENTS", "DIR_ANSW"})
        b.AlterTable(QLatin1String(t)).Idx("idxFM_BILL_ID", "FM_BILL_ID");
}

void SetVersion60032(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("HO_ROOM").AddField("SMOKE", st::Logical, "", "Номер для курящих");
    // The types are created ahead of HO_RES_AGENT, which has a required link to them.
    b.CreateTable("HO_AGENTS_TYPE", "Типы посредников")
        .AddField("HO_AGENTS_TYPE_ID", st::Autoinc, "R")
        .Pk("HO_AGENTS_TYPE_ID")
        .AddField("LABEL", st::String(150), "R", "Посредник");
    // Connects a reservation with the organisations that take part in it as agents; several rows
    // may belong to one reservation. PERC keeps four decimals, so 12.5 is stored as 12.5000.
    // Deleting the reservation, the organisation or the agent type removes the row.
    b.CreateTable("HO_RES_AGENT", "Посредники брони")
        .AddField("HO_RES_AGENT_ID", st::Autoinc, "R")
        .Pk("HO_RES_AGENT_ID")
        .AddField("HO_RESERV_ID", st::Integer, "R")
        .Link("HO_RESERV_ID", "HO_RESERV", daCascade, "", "Бронь")
        .AddField("FM_ORG_ID", st::Integer, "R")
        .Link("FM_ORG_ID", "FM_ORG", daCascade, "", "Посредник")
        .AddField("PERC", st::Numeric(10, 4), "", "Комиссия %")
        .AddField("HO_AGENTS_TYPE_ID", st::Integer, "R")
        .Link("HO_AGENTS_TYPE_ID", "HO_AGENTS_TYPE", daCascade, "", "Тип посредика")
        .AddField("COMMENT", st::Memo, "", "Комментарий");
}

void SetVersion60033(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_INVOICE").AddField("TOTAL_NDS", st::Money, "", "Н.Д.С.");
}

void SetVersion60034(TdmMedicine &dm)
{
    // Recalculates the tax of every invoice from its payment lines. Lines with 10, NULL and 5 give
    // 15. For an invoice without any line that has a tax amount, Sum over no rows gives NULL and
    // not 0, which the field accepts because 60033 declares it optional.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_INVOICE"),
                                 QStringLiteral("update FM_INVOICE set TOTAL_NDS =\r\n"
                                                "  (SELECT Sum(NDS) from FM_BILLDET_PAY\r\n"
                                                "    WHERE FM_BILLDET_PAY.NDS IS NOT NULL\r\n"
                                                "         and FM_BILLDET_PAY.FM_INVOICE_ID = FM_INVOICE.FM_INVOICE_ID)"));
}

void SetVersion60035(TdmMedicine &dm)
{
    // EXAM_ORDER becomes required below, so empty values are set to 0 first. Kinds of referral
    // that already have an order keep it.
    dm.ExecTableSQLInTransaction(QStringLiteral("PL_EXAM"),
                                 QStringLiteral("update PL_EXAM set EXAM_ORDER=0 where EXAM_ORDER is null "));
    dm.DbStruct->NextTable();
    TTableBuilder(dm)
        .AlterTable("PL_EXAM")
        .AlterField("EXAM_ORDER", st::Integer, "R", "Порядок сортировки")
        .AlterField("DUREE", st::String(64), "", "Длительность")
        .AlterField("COLOR", st::Integer, "", "Цвет ячейки")
        .AlterField("FONT", st::Integer, "", "Цвет шрифта")
        .AlterField("PRINT_LABEL", st::String(100), "", "Наименование для печати")
        .AlterField("PRINT_MEMO", st::Memo, "", "Комментарий для печати")
        .AlterField("CONTROL_EXPR", st::Memo, "", "Контрольное выражение")
        .AlterField("CODE", st::String(32), "", "Код направления");
}

void SetVersion60037(TdmMedicine &dm)
{
    // The field is created empty and optional. StructAfterExecute60037_1 fills it and so can run
    // only when this column exists.
    TTableBuilder(dm)
        .AlterTable("DM_LOTS", "Партии")
        .AddField("FM_TAXENSP_DET_ID", st::Integer)
        .Link("FM_TAXENSP_DET_ID", "FM_TAXE_DET", daRestrict, "", "Процент НСП");
}

// Every lot a document moved gets the rate of its sales tax valid at that
// document's date.
void StructAfterExecute60037_1(TdmMedicine &dm, bool &)
{
    // TOP 1 with the descending order takes the latest rate that had begun by the document's date.
    // With rates from 1 January and 1 March, a document of 15 February gets the January rate. If
    // none had begun, the lot gets NULL, which the optional field allows. T means FM_TAXE inside
    // the subquery and DM_TRANSFERS outside it, while D reaches in from the outer FROM. The text
    // uses SQL Server syntax.
    dm.ExecTableSQL(QStringLiteral("DM_LOTS"),
                    QStringLiteral("UPDATE DM_LOTS SET DM_LOTS.FM_TAXENSP_DET_ID =   (SELECT TOP 1 TD.FM_TAXE_DET_ID "
                                   "FROM FM_TAXE_DET TD, FM_TAXE T    WHERE DM_LOTS.FM_TAXENSP_ID = T.FM_TAXE_ID     "
                                   "     AND T.FM_TAXE_ID = TD.FM_TAXE_ID          AND D.CREATION_DATE >= "
                                   "TD.DATE_FROM ORDER BY TD.DATE_FROM DESC) FROM DM_TRANSFERS T, DM_DOC D WHERE "
                                   "T.DM_DOC_ID = D.DM_DOC_ID AND T.DM_LOTS_ID = DM_LOTS.DM_LOTS_ID"));
}

void SetVersion60038(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Exchanges the body set by 60013 in both the insert and the update part. The heads and the
    // empty delete parts are declared again with it and stay the same.
    docTriggerParts(b, "db_doc_60038_update_body");
}

void SetVersion60039(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // These indexes follow the path from a reservation to its places, and from a place to its beds
    // and bills. They also help the cascading deletes along this path, since SQL Server does not
    // index a foreign key by itself.
    b.AlterTable("HO_RESDET").Idx("idxHO_RESERV_ID", "HO_RESERV_ID");
    b.AlterTable("HO_RESDET_BEDS").Idx("idxHO_RESDET_ID", "HO_RESDET_ID");
    b.AlterTable("FM_BILL").Idx("idxHO_RESDET_ID", "HO_RESDET_ID");
}

void SetVersion60040(TdmMedicine &dm)
{
    // DOC_ID is a plain number without a link, because it may hold a key from one of several
    // tables, as 60041 shows. The database therefore does not check that the document exists.
    // Deleting the export row removes its registry rows. The unique index allows each pair of
    // MODULENAME and DOC_ID once.
    TTableBuilder(dm)
        .CreateTable("DEVERSDOCS", "Экспортированные документы")
        .AddField("DEVERSDOCS_ID", st::Autoinc, "R")
        .AddField("DEVERS_ID", st::Integer, "R")
        .Link("DEVERS_ID", "DEVERS", daCascade, "", "Экспорт")
        .AddField("DOC_ID", st::Integer, "R", "Ид.документа")
        .AddField("MODULENAME", st::String(20), "R", "Код экспорта")
        .Pk("DEVERSDOCS_ID")
        .Idx("idxDEVERS_ID", "DEVERS_ID")
        // The fields as declared, separated by ";".
        .Idx("idxMODULENAME_DOC_ID", "MODULENAME;DOC_ID", "U");
}

// The registry of exported documents starts with those exported so far:
// one row per document whose export row exists.
void SetVersion60041(TdmMedicine &dm)
{
    // The setup form's access: the transaction's and the queries' (the
    // main version runs on it).
    TDBAccess *access = dm.StepAccess();
    // Each entry names a table of exportable documents and its key field. The loop below expects a
    // DEVERS_ID field in each of them, so a table added here must have one too.
    const struct
    {
        const char *table, *key;
    } exported[] = {{"FM_INVOICE", "FM_INVOICE_ID"},
                    {"FM_ACCOUNT_TRAN", "FM_ACCOUNT_TRAN_ID"},
                    {"FM_BILLDET_PAY", "FM_BILLDET_PAY_ID"},
                    {"DM_DOC", "DM_DOC_ID"}};
    // One transaction surrounds all four tables, so the registry is written as a whole and not
    // table by table.
    access->InTransaction([&] {
        // Two queries are needed because the select stays open and keeps its position while a row
        // is inserted for each record it delivers. Both get the same access as the transaction, so
        // that their work belongs to it.
        TLightQuery select, insert;
        select.SetAccess(access);
        insert.SetAccess(access);
        // The text is set once, outside the loops; from row to row only the four parameters
        // change. Each of them has to be assigned before every ExecSQL, or it would keep the value
        // of the previous row.
        insert.SetSQL(QStringLiteral("INSERT INTO DEVERSDOCS (DEVERSDOCS_ID, MODULENAME, DOC_ID, DEVERS_ID) \r\n"
                                     "VALUES (:DEVERSDOCS_ID, :MODULENAME, :DOC_ID, :DEVERS_ID)"));
        for (const auto &e : exported) {
            const QString key = QLatin1String(e.key);
            select.Close();
            // The join drops documents with an empty DEVERS_ID or without a matching export row,
            // so each result can satisfy the required link of the registry. For DM_DOC the key
            // DM_DOC_ID takes the place of %1 and the table name that of %2. Passing both names in
            // one arg call keeps a replacement from being scanned for place markers again.
            select.SetSQL(QStringLiteral("SELECT T.DEVERS_ID, T.%1, D.MODULE FROM %2 T, DEVERS D\r\n"
                                         " WHERE T.DEVERS_ID = D.DEVERS_ID")
                              .arg(SqlName(key), SqlName(QLatin1String(e.table))));
            select.Open();
            for (select.First(); !select.Eof(); select.Next()) {
                // The key is requested for every row, as the insert names DEVERSDOCS_ID explicitly
                // and needs a new value each time.
                insert.ParamByName(QStringLiteral("DEVERSDOCS_ID"))->SetAsInteger(access->GetID(QStringLiteral("DEVERSDOCS")));
                insert.ParamByName(QStringLiteral("MODULENAME"))
                    ->SetAsString(select.FieldByName(QStringLiteral("MODULE"))->AsString());
                // The field is looked up by the plain key name from the table above, while the SQL
                // text uses the form that SqlName returns.
                insert.ParamByName(QStringLiteral("DOC_ID"))->SetAsInteger(select.FieldByName(key)->AsInteger());
                insert.ParamByName(QStringLiteral("DEVERS_ID"))
                    ->SetAsInteger(select.FieldByName(QStringLiteral("DEVERS_ID"))->AsInteger());
                insert.ExecSQL();
            }
            select.Close();
        }
    });
}

// The position gives the stored number: 0 is Мужской, 1 is Женский and 2 is FM. Steps 60042 and
// 60044 share the list, so the choices stay the same when the type of the column changes.
const QStringList SexLookup = {QStringLiteral("Мужской"), QStringLiteral("Женский"), QStringLiteral("FM")};

void SetVersion60042(TdmMedicine &dm)
{
    // First of three stages. The list changes to digits while the column stays a one-character
    // string, so the stored M and W still fit until 60043 recodes them; 60044 then changes the
    // type.
    TTableBuilder(dm).AlterTable("HO_RESDET").AlterField("SEX", st::String(1), "", "Пол",
                                                        lookup(QStringLiteral("0,1,2"), SexLookup));
}

void SetVersion60043(TdmMedicine &dm)
{
    // M becomes 0 and W becomes 1; empty values stay empty. The results are strings, as the column
    // still is one, and neither update touches the rows the other has produced, so their order is
    // free.
    dm.ExecTableSQLInTransaction(QStringLiteral("HO_RESDET"),
                                 QStringLiteral("update HO_RESDET set SEX = '0' where SEX = 'M'\r\n"
                                                "update HO_RESDET set SEX = '1' where SEX = 'W'"));
}

void SetVersion60044(TdmMedicine &dm)
{
    // Changing the column to an integer works only after 60043, because the database can convert
    // '0' and '1' to numbers but would fail on a remaining M or W.
    TTableBuilder(dm).AlterTable("HO_RESDET").AlterField("SEX", TColumnType{dtInteger, 1}, "", "Пол",
                                                        lookup(QStringLiteral("0,1,2"), SexLookup));
}

// The entries stand in the order of their numbers, and StructAfterExecute60037_1 comes directly
// after 60037, whose column it fills. It also takes a bool reference, unlike the other functions,
// so TStepEntry has to accept both signatures. A step written above but not entered here is not
// passed on to StepTable.
const TStepEntry Entries[] = {
    {"SetVersion60001", &SetVersion60001}, {"SetVersion60002", &SetVersion60002, {54531}},
    {"SetVersion60003", &SetVersion60003, {54532}}, {"SetVersion60004", &SetVersion60004, {54533}},
    {"SetVersion60005", &SetVersion60005, {54534}}, {"SetVersion60006", &SetVersion60006, {54535}},
    {"SetVersion60007", &SetVersion60007, {54536}}, {"SetVersion60008", &SetVersion60008, {54530}},
    {"SetVersion60009", &SetVersion60009, {54531}}, {"SetVersion60010", &SetVersion60010, {54537}},
    {"SetVersion60011", &SetVersion60011, {54538}}, {"SetVersion60012", &SetVersion60012, {54539}},
    {"SetVersion60013", &SetVersion60013}, {"SetVersion60014", &SetVersion60014},
    {"SetVersion60015", &SetVersion60015}, {"SetVersion60016", &SetVersion60016},
    {"SetVersion60017", &SetVersion60017, {54540}}, {"SetVersion60018", &SetVersion60018, {54541}},
    {"SetVersion60019", &SetVersion60019}, {"SetVersion60020", &SetVersion60020},
    {"SetVersion60021", &SetVersion60021}, {"SetVersion60022", &SetVersion60022},
    {"SetVersion60023", &SetVersion60023}, {"SetVersion60024", &SetVersion60024},
    {"SetVersion60025", &SetVersion60025}, {"SetVersion60026", &SetVersion60026},
    {"SetVersion60027", &SetVersion60027}, {"SetVersion60028", &SetVersion60028},
    {"SetVersion60029", &SetVersion60029}, {"SetVersion60030", &SetVersion60030},
    {"SetVersion60031", &SetVersion60031}, {"SetVersion60032", &SetVersion60032},
    {"SetVersion60033", &SetVersion60033}, {"SetVersion60034", &SetVersion60034},
    {"SetVersion60035", &SetVersion60035}, {"SetVersion60037", &SetVersion60037, {54543}},
    {"StructAfterExecute60037_1", &StructAfterExecute60037_1}, {"SetVersion60038", &SetVersion60038},
    {"SetVersion60039", &SetVersion60039}, {"SetVersion60040", &SetVersion60040},
    {"SetVersion60041", &SetVersion60041}, {"SetVersion60042", &SetVersion60042},
    {"SetVersion60043", &SetVersion60043}, {"SetVersion60044", &SetVersion60044},
};

} // namespace steps_60001_cpp

// The extern gives the const table external linkage, so other source files can refer to it. It is
// built from Entries, which has to be defined before it in this file to be initialised in time.
extern const TStepTable Steps60001 = StepTable("steps_60001.cpp", steps_60001_cpp::Entries);
