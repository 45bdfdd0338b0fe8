// The DATABASE steps from 75071 on: the signing of medical records
// completed (record status, cancellation of a signature, the lookup file of
// MOTCONSU and the delete check of signed or changed records), the
// messaging checks moved into the insert sections of MSG_MESSAGES and
// MSG_RECEIVING with SendMessage taking sender and receiver types, the
// replication module's version 5, the worklist carriers of the laboratory,
// the minimum-dose and measure-factor functions of the drug stock, archive
// flags of stock dictionaries, the web-planning objects re-created three
// times, the invoice references of payment lines cleared when an invoice
// goes, patient synchronisation and the roots of movement chains.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

namespace steps_75071_cpp {

// ------------------------------------------------------------ helpers

// The choice list of the record status.
QStringList recordStatusLookup()
{
    return LookupLines("W,D,A", "\"Не требует подписи\",\"Требует подписи\",\"Подписанная\"");
}

// The standard custom lines of a mask and a type code, as a list.
QStringList flagLines(quint8 mask, quint8 typeCode)
{
    TStringList lines;
    BuildFieldCustomFlags(lines, mask, typeCode);
    QStringList out;
    for (int i = 0; i < lines.Count(); ++i)
        out << lines.Strings(i);
    return out;
}

// The lookup file of the record table, each key written and the rest of
// the file kept; without a database folder nothing is written (the warning
// line is OpenClientIni's).
void writeRecordLookups(TdmMedicine &dm, const std::function<void(TIniFileFake &)> &write)
{
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("MOTCONSU.FLD"))) {
        write(*fld);
        fld->UpdateFile();
    }
}

// The text of an object's version: db_<object>_<version>.
QString objectText(const char *name, int version)
{
    return ResourceProcedureText(
        QStringLiteral("db_%1_%2").arg(QString::fromLatin1(name).toLower(), QString::number(version)));
}

// A function dropped when it is there, created from its text and granted
// to public ("GRANT  EXECUTE  ON [dbo].[<name>]  TO [public]").
QStringList createFunctionTexts(const char *name, int version)
{
    const QString n = QString::fromLatin1(name);
    return {DropFunctionText(n), objectText(name, version),
            QStringLiteral("GRANT  EXECUTE  ON [dbo].%1  TO [public]").arg(SqlBracketedName(n))};
}

// Texts of server objects, each one batch, in one transaction on SQL
// Server, then the metadata cache is forgotten; another server runs and
// forgets nothing.
void runServerTexts(TdmMedicine &dm, const QStringList &texts)
{
    if (OnMssql(dm))
        RunProcedures(dm, texts);
}

// ------------------------------------------------------------ the steps

// ---- the signing of records

// Every signed record becomes one that needs no signature, the signing of
// these versions starting afresh; a signed or changed record can no longer
// be deleted, before what the delete section held so far.
void SetVersion75071(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("MOTCONSU"), QStringLiteral("MOTCONSU_ID"),
                        QStringLiteral("UPDATE MOTCONSU SET REC_STATUS = 'W' WHERE MOTCONSU_ID BETWEEN :FIRST_VALUE "
                                       "AND :LAST_VALUE AND REC_STATUS = 'A'"));
    QStringList section{QStringLiteral("/* Контроль удаления подтвержденной записи */"),
                        QStringLiteral("if exists(select MOTCONSU_ID from deleted where REC_STATUS = 'A' OR CHANGED = 1)"),
                        QStringLiteral("begin"),
                        QStringLiteral("    select @ERRNO = 50002,"),
                        QStringLiteral("    @ERRMSG = 'Attemp to delete approved motconsu.' "),
                        QStringLiteral("    goto error"),
                        QStringLiteral("end"),
                        QString()};
    section << TextLines(dm.GetMetaData(QStringLiteral("MOTCONSU"), QStringLiteral("DELETE_BODY")));
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AlterField("REC_STATUS", st::String(1), "", "Статус записи",
                    QStringList{"System=T", "CanModify=F", "IsVisible=F", "MdGloss=F"} + recordStatusLookup())
        .TriggerLines(tpDeleteBody, section);
}

// The message's sender and the receiver are of a type: a user, a patient
// or an address; a message without a receiver has no receiving row.
void SetVersion75072(TdmMedicine &dm) { runServerTexts(dm, {objectText("SendMessage", 75072)}); }

void SetVersion75073(TdmMedicine &dm)
{
    writeRecordLookups(dm, [](TIniFileFake &fld) {
        const QString section = QStringLiteral("MEDECINS_CANCEL_ID");
        fld.WriteString(section, QStringLiteral("SearchTable"), QStringLiteral("MEDECINS"));
        fld.WriteString(section, QStringLiteral("SearchKey"), QStringLiteral("MEDECINS_ID"));
        fld.WriteString(section, QStringLiteral("SearchCodes"), QStringLiteral("NOM"));
        fld.WriteString(section, QStringLiteral("LabelFields"), QStringLiteral("NOM"));
    });
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .NoBooleanFill()
        .AlterField("REC_STATUS", st::String(1), "", "Статус записи",
                    QStringList{"System=T", "CanModify=F", "CanEdit=F", "IsVisible=T", "MdGloss=F", "LockFormula=T"} +
                        recordStatusLookup())
        .AlterField("PUBLISHED", st::Logical, "", "Запись опубликована", flagLines(25, 4))
        .AlterField("CHANGED", st::Logical, "", "Запись изменена", flagLines(25, 4))
        .AddField("CANCEL_DATE_TIME", st::DateTime, "", "Дата отмены подписи", flagLines(25, 6))
        .AddField("MEDECINS_CANCEL_ID", st::Integer, "", "Врач, отменивший подпись", flagLines(25, 7))
        .Link("MEDECINS_CANCEL_ID", "MEDECINS", daRestrict, "", "Врач, отменивший подпись")
        .Idx("idxMEDECINS_CANCEL_ID", "MEDECINS_CANCEL_ID");
}

void SetVersion75074(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 5); }

// ---- branches, goods

void SetVersion75075(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("RM_DATABASES")
        .AddField("FM_ORG_ID", st::Integer, "", "Филиал")
        .Link("FM_ORG_ID", "FM_ORG", daRestrict, "", "Филиал");
}

void SetVersion75076(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS").AlterLink("DM_PACK_MEAS_ID", "DM_PACK_MEAS", daSetNull, "", "Форма выпуска");
}

void SetVersion75077(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_MEDS")
        .AlterField("DM_PACK_MEAS_ID", st::Integer, "", "Форма выпуска")
        .AlterField("PACKING", st::Integer, "", "Фасовка");
}

// The record status's type line, the cancellation fields as they are.
void SetVersion75078(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AlterField("REC_STATUS", st::String(1), "", "Статус записи", flagLines(25, 5) + recordStatusLookup())
        .AlterField("CANCEL_DATE_TIME", st::DateTime, "", "Дата отмены подписи", flagLines(25, 6))
        .AlterField("MEDECINS_CANCEL_ID", st::Integer, "", "Врач, отменивший подпись", flagLines(25, 7));
}

// ---- the worklist carriers of the laboratory

QStringList positionTypeLookup()
{
    return LookupLines("D,R,Q", "\"Контрольная позиция\",\"Проба пациента\",\"Контроль качества\"");
}

void SetVersion75079(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DS_ITEMS").AddField("OPTIONS", st::Integer, "", "Параметры источника данных");
    const QStringList dimensionCode = LookupLines("N,C", "\"Число\",\"Символ\"");
    b.AlterTable("LAB_DEVS")
        .AddField("CAR_DIM1", st::Integer, "", "Размерность #1 штатива")
        .AddField("CAR_DIM2", st::Integer, "", "Размерность #2 штатива")
        .AddField("CAR_DIM1_CODE", st::String(1), "", "Код размерности #1 штатива", dimensionCode)
        .AddField("CAR_DIM2_CODE", st::String(1), "", "Код размерности #2 штатива", dimensionCode);
    b.AlterTable("LAB_METHODS")
        .AddField("EXPR_VAL", st::Memo, "", "Выражение для вычисления значения методики")
        .AddField("EXPR_STATE", st::Memo, "", "Выражение для вычисления статуса методики")
        .AddField("EXPR_QC", st::Memo, "", "Выражение для вычисления значения контроля методики");
    b.CreateTable("LAB_WLCARTYPES", "Типы штативов")
        .AddField("LAB_WLCARTYPES_ID", st::Autoinc, "R")
        .AddField("LAB_DEVS_ID", st::Integer, "R", "Анализатор/группа методик")
        .AddField("LABEL", st::String(100), "", "Наименование")
        .Pk("LAB_WLCARTYPES_ID")
        .Link("LAB_DEVS_ID", "LAB_DEVS", daCascade, "", "Анализатор/группа методик");
    b.CreateTable("LAB_WLCARCFG", "Конфигурация штативов для контейнеров с биоматериалом")
        .AddField("LAB_WLCARCFG_ID", st::Autoinc, "R")
        .AddField("LAB_WLCARTYPES_ID", st::Integer, "R", "Тип штатива")
        .AddField("LABEL", st::String(50), "", "Наименование")
        .AddField("CAR_POS", st::Integer, "", "Позиция в штативе")
        .AddField("CAR_POSX", st::Integer, "", "Позиция в штативе #1")
        .AddField("CAR_POSY", st::Integer, "", "Позиция в штативе #2")
        .AddField("POS_TYPE", st::String(1), "", "Тип позиции", positionTypeLookup())
        .AddField("LAB_METHODS_ID", st::Integer, "", "Методика")
        .Pk("LAB_WLCARCFG_ID")
        .Link("LAB_WLCARTYPES_ID", "LAB_WLCARTYPES", daCascade, "", "Тип штатива")
        .Link("LAB_METHODS_ID", "LAB_METHODS", daCascade, "", "Методика");
    b.CreateTable("LAB_WLCARRIERS", "Штативы для контейнеров с биоматериалом")
        .AddField("LAB_WLCARRIERS_ID", st::Autoinc, "R")
        .AddField("LAB_WORKLISTS_ID", st::Integer, "R", "Рабочий лист")
        .AddField("LAB_WLCARTYPES_ID", st::Integer, "R", "Тип штатива")
        .AddField("NUM", st::String(50), "", "Номер рабочего листа")
        .AddField("LAB_METHODS_ID", st::Integer, "", "Методика")
        .Pk("LAB_WLCARRIERS_ID")
        .Link("LAB_WORKLISTS_ID", "LAB_WORKLISTS", daCascade, "", "Рабочий лист")
        .Link("LAB_WLCARTYPES_ID", "LAB_WLCARTYPES", daRestrict, "", "Тип штатива")
        .Link("LAB_METHODS_ID", "LAB_METHODS", daRestrict, "", "Методика");
    b.AlterTable("LAB_WLDATA")
        .AddField("LAB_WLCARRIERS_ID", st::Integer, "", "Штатив")
        .AddField("LAB_WLCARCFG_ID", st::Integer, "", "Конфигурация позиции в штативе")
        .AddField("CAR_POSX", st::Integer, "", "Позиция в штативе #1")
        .AddField("CAR_POSY", st::Integer, "", "Позиция в штативе #2")
        .AddField("POS_TYPE", st::String(1), "", "Тип позиции", positionTypeLookup())
        .AddField("DATE_BIO", st::DateTime, "", "Дата и время забора биоматериала")
        .Link("LAB_WLCARRIERS_ID", "LAB_WLCARRIERS", daCascade, "", "Штатив")
        .Link("LAB_WLCARCFG_ID", "LAB_WLCARCFG", daRestrict, "", "Конфигурация позиции в штативе");
    b.AlterTable("DS_RESTESTS")
        .AddField("LAB_WLCARRIERS_ID", st::Integer, "", "Штатив для контейнеров с биоматериалом")
        .AddField("LAB_WLDATA_ID", st::Integer, "", "Данные рабочих листов")
        .AddField("SRC_VAL", st::String(50), "", "Исходное значение методики")
        .Link("LAB_WLCARRIERS_ID", "LAB_WLCARRIERS", daRestrict, "", "Штатив для контейнеров с биоматериалом")
        .Link("LAB_WLDATA_ID", "LAB_WLDATA", daRestrict, "", "Данные рабочих листов");
}

// ---- accepted answer transfers, the web planning, requests

void SetVersion75080(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DIR_ANSW_TRANSFERS").AddField("ACCEPTED", st::Logical, "", "Подтвержден");
}

// Every answer transfer takes the acceptance of its stock document.
void SetVersion75081(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("DIR_ANSW_TRANSFERS"), QStringLiteral("DIR_ANSW_TRANSFERS_ID"),
                        QStringLiteral("update DAT set DAT.ACCEPTED = D.ACCEPTED from DIR_ANSW_TRANSFERS DAT\r\n"
                                       "join DM_TRANSFERS T on T.DM_TRANSFERS_ID = DAT.DM_TRANSFERS_ID join DM_DOC D "
                                       "on D.DM_DOC_ID = T.DM_DOC_ID\r\n"
                                       "where DAT.DIR_ANSW_TRANSFERS_ID between :FIRST_VALUE and :LAST_VALUE"));
}

void SetVersion75082(TdmMedicine &dm) { RebuildWebPlan(dm, WebPlanCreateComponents(20)); }

void SetVersion75083(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LOC_REQ").AlterField("LABEL", st::LangString(100), "", "Наименование");
}

void SetVersion75084(TdmMedicine &dm) { RebuildWebPlan(dm, WebPlanCreateComponents(20)); }

// ---- the minimum dose, archive flags

void SetVersion75085(TdmMedicine &dm) { runServerTexts(dm, createFunctionTexts("dmCalcMinDose", 75085)); }

void SetVersion75086(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"DM_GROUPS", "DM_MEASURE", "DM_COUNTRY"})
        b.AlterTable(QLatin1String(table)).AddField("ARCHIVE", st::Logical, "", "Архив", {"ArchiveValues=1"});
}

void SetVersion75087(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MANUF").AddField("ARCHIVE", st::Logical, "", "Архив", {"ArchiveValues=1"});
}

// ---- the checks of the messaging tables in their insert sections

// A message's sender is a user (type 0), a patient (type 1) or none; the
// kernel's reference check of the sender as a user goes.
void SetVersion75088(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MSG_MESSAGES")
        .DropLink("SENDER_ID", "MEDECINS")
        .TriggerLines(tpInsertHead, {"@VALIDCNT_NULL int,", "@VALIDCNT_0 int,", "@VALIDCNT_1 int"})
        .TriggerSql(tpInsertBody, "db_msg_messages_75088_insert_body");
}

void SetVersion75089(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDIVALS").AlterField("NOMVAL", st::LangString(100), "", "Название");
}

void SetVersion75090(TdmMedicine &) {}

void SetVersion75091(TdmMedicine &dm) { runServerTexts(dm, {objectText("dmCalcMinDose", 75091)}); }

// The measure factor of a drug's goods, and the minimum dose through it.
void SetVersion75092(TdmMedicine &dm)
{
    runServerTexts(dm, createFunctionTexts("dmCalcMeasureFactor", 75092) << objectText("dmCalcMinDose", 75092));
}

void SetVersion75093(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("VALEURS")
        .AddField("IS_RESTESTS_VAL", st::Logical, "", "Результаты измерений брать из DS_RESTESTS");
}

// A receiver is a user (type 0) or a patient (type 1).
void SetVersion75094(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MSG_RECEIVING")
        .DropLink("USER_ID", "MEDECINS")
        .TriggerLines(tpInsertHead, {"@VALIDCNT_0 int,", "@VALIDCNT_1 int"})
        .TriggerSql(tpInsertBody, "db_msg_receiving_75094_insert_body");
}

void SetVersion75095(TdmMedicine &dm) { RebuildWebPlan(dm, WebPlanCreateComponents(20)); }

// ---- invoices, messages of replication, names

// A deleted invoice leaves its payment lines: a negative invoice amount
// stays, any other goes with the reference.
void SetVersion75096(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET_PAY").AlterLink("FM_INVOICE_ID", "FM_INVOICE", daNone, "", "Счет");
    b.AlterTable("FM_INVOICE")
        .TriggerLines(tpDeleteBody,
                      {QString(), QStringLiteral("update FM_BILLDET_PAY"),
                       QStringLiteral("set INVOICE_AMOUNT = case when isnull(INVOICE_AMOUNT, 0) >= 0 then NULL else "
                                      "INVOICE_AMOUNT end, FM_INVOICE_ID = NULL"),
                       QStringLiteral("from deleted, FM_BILLDET_PAY"),
                       QStringLiteral("where deleted.FM_INVOICE_ID = FM_BILLDET_PAY.FM_INVOICE_ID"), QString()});
}

// The replication's messages go through SendMessage, from a user to a
// user.
void SetVersion75097(TdmMedicine &dm)
{
    runServerTexts(dm, {DropProcedureText(QStringLiteral("SendRPL_message")), objectText("SendRPL_message", 75097),
                       QStringLiteral("GRANT  EXECUTE  ON [dbo].[SendRPL_message]  TO [public]")});
}

void SetVersion75098(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("VALEURS").AlterField("NOM", st::LangString(100), "", "Наименование измерения");
    b.AlterTable("NORM_PRM").AlterField("NAME", st::LangString(64), "", "Наименование параметра измерения");
    b.AlterTable("NORM_RNG").AlterField("NAME", st::LangString(64), "", "Наименование интервала");
}

void SetVersion75099(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_WLCARCFG")
        .AddField("LAB_METHODS_ID1", st::Integer, "", "Методика (дополнительная)")
        .Link("LAB_METHODS_ID1", "LAB_METHODS", daCascade, "", "Методика (дополнительная)");
}

void SetVersion75100(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"PL_PARAM", "PL_SUBJ", "PL_EXAM"})
        b.AlterTable(QLatin1String(table)).AddField("INFOKIOSK_ACCESS", st::Logical, "", "Доступ через инфокиоск");
}

// The signing fields are flagged in the record table's lookup file.
void SetVersion75101(TdmMedicine &dm)
{
    writeRecordLookups(dm, [](TIniFileFake &fld) {
        for (const char *field : {"REC_STATUS", "CHANGED", "PUBLISHED", "APPROVED_DATE_TIME", "MEDECINS_APPROVED_ID",
                                  "CANCEL_DATE_TIME", "MEDECINS_CANCEL_ID"})
            fld.WriteInteger(QStringLiteral("Flags"), QLatin1String(field), 1);
    });
}

// ---- patients synchronised, roots of movement chains

void SetVersion75102(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PATIENTS_DATA_SYNC", "Синхронизация пациентов с центральной базой")
        .AddField("PATIENTS_DATA_SYNC_ID", st::Autoinc, "R")
        .AddField("PATIENTS_ID", st::Integer, "R", "Пациент")
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент")
        .AddField("DATE_MODIFY", st::DateTime, "", "Дата последних изменений")
        .AddField("DATE_SYNC", st::DateTime, "", "Дата последней синхронизации")
        .Pk("PATIENTS_DATA_SYNC_ID")
        .Idx("idxPATIENTS_ID", "PATIENTS_ID", "U");
}

void SetVersion75103(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DATA_TRANSFERS")
        .AddField("ROOT_TRANSFERS_ID", st::Integer, "", "Корневая запись движения")
        .Link("ROOT_TRANSFERS_ID", "DATA_TRANSFERS", daRestrict, "", "Корневая запись движения", "DATA_TRANSFERS_ID");
}

// The most ids one statement of 75104 names.
constexpr int RootUpdateBatch = 500;

// Every movement below a root (a row without parent), depth first, gets
// the root as its root: one list per root, sent in statements of at most
// RootUpdateBatch ids.  A row whose parents do not end in a root (a cycle,
// a missing parent) is not reached and keeps its value; no row is visited
// twice.
void SetVersion75104(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    const std::unique_ptr<TDBCache> rows =
        LoadAll(dm, QStringLiteral("DATA_TRANSFERS"), QStringLiteral("DATA_TRANSFERS_ID,ROOT_TRANSFERS_ID,PARENT_TRANSFERS_ID"));
    QList<int> roots;
    QHash<int, QList<int>> children;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const int id = rows->FieldByName(QStringLiteral("DATA_TRANSFERS_ID"))->Value().toInt();
        const QVariant parent = rows->FieldByName(QStringLiteral("PARENT_TRANSFERS_ID"))->Value();
        if (parent.isNull())
            roots << id;
        else
            children[parent.toInt()] << id;
    }
    std::sort(roots.begin(), roots.end());
    for (QList<int> &list : children)
        std::sort(list.begin(), list.end());
    QSet<int> visited;
    for (const int root : std::as_const(roots)) {
        QList<int> chain;
        QList<int> stack{root};
        while (!stack.isEmpty()) {
            const int id = stack.takeLast();
            if (visited.contains(id))
                continue;
            visited.insert(id);
            chain << id;
            const QList<int> below = children.value(id);
            for (auto it = below.crbegin(); it != below.crend(); ++it)
                stack << *it;
        }
        for (qsizetype from = 0; from < chain.size(); from += RootUpdateBatch) {
            QStringList ids;
            for (qsizetype i = from; i < std::min(chain.size(), from + RootUpdateBatch); ++i)
                ids << QString::number(chain.at(i));
            RunOnLightQuery(dm, QStringLiteral("update DATA_TRANSFERS set ROOT_TRANSFERS_ID = %1 where "
                                               "DATA_TRANSFERS_ID in (%2)")
                                    .arg(QString::number(root), ids.join(u',')));
        }
    }
}

const TStepEntry Entries[] = {
    {"SetVersion75071", &SetVersion75071, {72222}},
    {"SetVersion75072", &SetVersion75072, {72307, 72308, 72309}},
    {"SetVersion75073", &SetVersion75073, {72223}},
    {"SetVersion75074", &SetVersion75074, {72204}},
    {"SetVersion75075", &SetVersion75075, {72201, 71235}},
    {"SetVersion75076", &SetVersion75076, {72190}},
    {"SetVersion75077", &SetVersion75077, {72191}},
    {"SetVersion75078", &SetVersion75078, {72224}},
    {"SetVersion75079", &SetVersion75079, {71233, 72202}},
    {"SetVersion75080", &SetVersion75080, {72205}},
    {"SetVersion75081", &SetVersion75081, {72206}},
    {"SetVersion75082", &SetVersion75082, {72225}},
    {"SetVersion75083", &SetVersion75083, {72203}},
    {"SetVersion75084", &SetVersion75084, {72226}},
    {"SetVersion75085", &SetVersion75085, {72207}},
    {"SetVersion75086", &SetVersion75086, {72208}},
    {"SetVersion75087", &SetVersion75087, {72208}},
    {"SetVersion75088", &SetVersion75088, {72307, 72308, 72309}},
    {"SetVersion75089", &SetVersion75089, {72227}},
    {"SetVersion75090", &SetVersion75090},
    {"SetVersion75091", &SetVersion75091, {72207}},
    {"SetVersion75092", &SetVersion75092, {72207}},
    {"SetVersion75093", &SetVersion75093, {71237, 72231}},
    {"SetVersion75094", &SetVersion75094, {72307, 72308, 72309}},
    {"SetVersion75095", &SetVersion75095, {72228}},
    {"SetVersion75096", &SetVersion75096, {71253, 72229}},
    {"SetVersion75097", &SetVersion75097, {72307, 72308, 72309}},
    {"SetVersion75098", &SetVersion75098, {72230}},
    {"SetVersion75099", &SetVersion75099},
    {"SetVersion75100", &SetVersion75100, {72233}},
    {"SetVersion75101", &SetVersion75101, {72232}},
    {"SetVersion75102", &SetVersion75102, {72432}},
    {"SetVersion75103", &SetVersion75103, {72240}},
    {"SetVersion75104", &SetVersion75104, {72241}},
};

} // namespace steps_75071_cpp

extern const TStepTable Steps75071 = StepTable("steps_75071.cpp", steps_75071_cpp::Entries);
