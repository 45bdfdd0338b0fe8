// The DATABASE steps 54501 to 54529: cancel flags of attachments, service
// types, contract flags, the schedule link of referrals, stock quantities,
// countries, the replication query of a patient by name and birth date,
// RenderServ without returns that leave no debt, and the captions that
// follow the setup program's language.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/meta/metadata.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_54501_cpp {

// One procedure text at once on SQL Server (the step's refusal on Oracle),
// then the metadata cache is forgotten.
void runProcedure(TdmMedicine &dm, const char *resourceName)
{
    // The text is found by its resource name, so a step passes just that name. The braces make a
    // list of one statement, since RunMssqlInTransaction takes a list; step 60011 in the other
    // step table passes two entries the same way.
    dm.RunMssqlInTransaction({ResourceProcedureText(resourceName)}, TOnOracle::NotSupported);
    // Comes after the transaction, so that whatever reads the metadata next does not work from a
    // picture taken before the procedure was changed.
    dm.InvalidateMetadataCache();
}

// Installations in French and Spanish carry fields of their own.
bool latinInstallation(TdmMedicine &dm) { return dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}); }

// ------------------------------------------------------------ the steps

void SetVersion54501(TdmMedicine &dm)
{
    // The flag starts as an optional field because the attachments already stored have no value
    // for it. Step 54502 fills the gaps and then makes it required; a new mandatory flag on a
    // filled table has to go through these same stages.
    TTableBuilder(dm)
        .AlterTable("FM_CLINK_PATIENTS", "Прикрепленные пациенты")
        .AddField("CANCEL", st::Logical, "", "Аннулировано");
}

void SetVersion54502(TdmMedicine &dm)
{
    // The fill has to run before the field becomes required, because a row still holding NULL
    // would make the database refuse the change. The condition on NULL keeps flags that were set
    // after 54501: a row with 1 stays 1, a row with NULL becomes 0.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CLINK_PATIENTS"),
                                 QStringLiteral("update FM_CLINK_PATIENTS set CANCEL = 0 where CANCEL is NULL"));
    TTableBuilder(dm)
        .AlterTable("FM_CLINK_PATIENTS", "Прикрепленные пациенты")
        .AlterField("CANCEL", st::Logical, "R", "Аннулировано");
}

void SetVersion54503(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder(dm)
        .CreateTable("IMG_SCHEMES", "Активные объекты схем")
        .AddField("IMG_SCHEMES_ID", st::Integer, "R", "Активный объект схемы")
        .AddField("SCHEME_FILE", st::String(100), "", "Файл схемы")
        .AddField("SCHEME_AOBJ", st::Memo, "", "Изображение активного объекта схемы")
        .AddField("SCHEME_OBJ_DATA", st::Memo, "", "Данные активного объекта схемы")
        .Pk("IMG_SCHEMES_ID");
}

// Every referral loses its schedule entry.
void SetVersion54504(TdmMedicine &dm)
{
    // The update is committed through its own call before the link is declared anew. With the
    // field emptied, no old value can contradict the link to PLANNING that the next statement sets
    // up.
    dm.ExecTableSQLInTransaction(QStringLiteral("PATDIREC"),
                                 QStringLiteral("update PATDIREC set PLANNING_ID = NULL where PLANNING_ID is not NULL "));
    TTableBuilder(dm)
        .AlterTable("PATDIREC", "Направления пациента")
        .AlterLink("PLANNING_ID", "PLANNING", daRestrict, "", "Запись в расписании");
}

void SetVersion54505(TdmMedicine &dm) { runProcedure(dm, "db_spsendpatientemkquery_54035"); }

void SetVersion54506(TdmMedicine &dm)
{
    // The link asks for set-null on deletion, so removing a user keeps the patient's documents and
    // just empties this field. For that reason the field has to stay optional. The last argument
    // names the key field of MEDECINS, as the linking field is called differently.
    TTableBuilder(dm)
        .AlterTable("IMAGES", "Документы и изображения пациента")
        .AddField("MEDECINS_CREATE_ID", st::Integer)
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daSetNull, "", "Пользователь, создавший запись", "MEDECINS_ID");
}

void SetVersion54507(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // One builder serves several tables: each AlterTable switches the table that the following
    // calls apply to. Both flags are optional at first and are filled and tightened by 54508.
    b.AlterTable("FM_CLINK", "Прикрепления").AddField("CANCEL", st::Logical, "", "Аннулировано");
    b.AlterTable("FM_CLINK_PROG", "Прикрепленные наборы услуг с ценами")
        .AddField("CANCEL_AN", st::Logical, "", "Аннулирован");
}

void SetVersion54508(TdmMedicine &dm)
{
    // Both tables are filled before either declaration is tightened, so the structure change meets
    // no NULL in CANCEL or CANCEL_AN. Values already set are left as they are.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CLINK"),
                                 QStringLiteral("update FM_CLINK set CANCEL = 0 where CANCEL is NULL"));
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CLINK_PROG"),
                                 QStringLiteral("update FM_CLINK_PROG set CANCEL_AN = 0 where CANCEL_AN is NULL"));
    TTableBuilder b(dm);
    b.AlterTable("FM_CLINK", "Прикрепления").AlterField("CANCEL", st::Logical, "R", "Аннулировано");
    b.AlterTable("FM_CLINK_PROG", "Прикрепленные наборы услуг с ценами")
        .AlterField("CANCEL_AN", st::Logical, "R", "Аннулирован");
}

void SetVersion54509(TdmMedicine &dm)
{
    // SERV_TYPE becomes required and gets a fixed list of keys, so the data is brought in line
    // first. A row with NULL becomes S and a row with P becomes Z; a row with G is untouched.
    // Neither update produces a value that the other one looks for, so their order does not change
    // the result.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_SERV"),
                                 QStringLiteral("update FM_SERV set SERV_TYPE = 'S' where SERV_TYPE is NULL\r\n"
                                                "update FM_SERV set SERV_TYPE = 'Z' where SERV_TYPE = 'P'"));
    // Keys and captions are paired by position: S goes with Услуга, Z with Аванс, G with Товар and
    // D with Скидка/Надбавка. A key added in the middle needs its caption at the same place. Step
    // 60024 later extends this list with C.
    TTableBuilder(dm)
        .AlterTable("FM_SERV", "Услуги")
        .AlterField("SERV_TYPE", st::String(1), "R", "Тип услуги",
                    {"LookupKeys=S,Z,G,D", "LookupValues=Услуга,Аванс,Товар,Скидка/Надбавка"});
}

void SetVersion54510(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PL_PARAM", "Модели").AlterField("DEBUT_TRANCHE", st::Integer, "", "Начало дня");
    b.AlterTable("PL_AGEND", "Модели расписания").AlterField("OWNER_TYPE", st::Integer, "", "Тип подчинения");
}

void SetVersion54511(TdmMedicine &dm)
{
    // Three separate updates travel in one text, one for each flag, so a contract with just one
    // missing flag has that one set to 0 and keeps the other two. All three have to be done before
    // the fields are declared required below.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CONTR"),
                                 QStringLiteral("update FM_CONTR set SUSPENDED = 0 where SUSPENDED is NULL\r\n"
                                                "update FM_CONTR set ANON_PAT = 0 where ANON_PAT is NULL\r\n"
                                                "update FM_CONTR set NO_CLINK_PATIENTS = 0 where NO_CLINK_PATIENTS is "
                                                "NULL"));
    TTableBuilder(dm)
        .AlterTable("FM_CONTR", "Договоры")
        .AlterField("SUSPENDED", st::Logical, "R", "Приостановлен")
        .AlterField("ANON_PAT", st::Logical, "R", "Не требует прикрепления пациента")
        .AlterField("NO_CLINK_PATIENTS", st::Logical, "R", "Оказывать услуги пациентам без прикрепления");
}

// Each rendered service is matched with the date and doctor of its own
// bill, also when one statement updates several bills.
void SetVersion54512(TdmMedicine &dm)
{
    // The head lines form one list of variable declarations, which is why each entry but the last
    // carries its own comma. The body from the resource depends on these names and types, so the
    // two parts have to be changed together.
    TTableBuilder(dm)
        .AlterTable("FM_BILL", "Талоны")
        .TriggerLines(tpUpdateHead, {"@ServId int, ", "@ServPrId int, ", "@SelPrId int, ", "@MedecId int, ",
                                     "@BillDate datetime, ", "@BillDetId int,", "@IsFact varchar(1)"})
        .TriggerSql(tpUpdateBody, "db_bill_54512_update_body");
}

void SetVersion54513(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The indexes sit on the fields that join payments, paid services, services and bills. An
    // index name has to be unique just within its table on SQL Server, which lets the same
    // idxFM_BILL_ID be used again for other tables by step 60031.
    b.AlterTable("FM_PAYMENTS", "Оплата по задолженностям за услуги").Idx("idxFM_BILLDET_PAY_ID", "FM_BILLDET_PAY_ID");
    b.AlterTable("FM_BILLDET_PAY", "Оплата за оказанные услуги").Idx("idxFM_BILLDET_ID", "FM_BILLDET_ID");
    b.AlterTable("MOTCONSU", "История заболевания").Idx("idxFM_BILL_ID", "FM_BILL_ID");
}

void SetVersion54514(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // These fields are created in French and Spanish installations alone, so code or later steps
    // that touch them must make the same check. The quantity changes further down apply to every
    // installation.
    if (latinInstallation(dm)) {
        b.AlterTable("PATIENTS").AddField("PATRONYME", st::String(50), "", "Patronyme");
        b.AlterTable("PLANNING").AddField("PATRONYME", st::String(100), "", "Patronyme");
        // AlterTable stands alone here because it makes MEDECINS the current table for the loop,
        // which then adds five fields to it. Another AlterTable between the two would send the KOD
        // fields elsewhere.
        b.AlterTable("MEDECINS");
        for (const char *kod : {"KOD1", "KOD2", "KOD3", "KOD4", "KOD5"})
            b.AddField(QLatin1String(kod), st::String(9));
    }
    // Numeric(12, 6) keeps twelve digits, six of them after the point, so the largest quantity is
    // 999999.999999. The option is part of each declaration: the quantity stays optional in
    // DM_LOTS and is required in DM_DEM_GOODS and in the tables of the loop.
    b.AlterTable("DM_DEM_GOODS").AlterField("QUANTITY", st::Numeric(12, 6), "R", "Запрошено");
    b.AlterTable("DM_LOTS").AlterField("QUANTITY", st::Numeric(12, 6), "", "Кол-во");
    for (const char *t : {"DM_TRANSFERS", "DM_RESERVE_MEDS", "DM_WAREHOUSE", "DM_MIXTURES", "DM_SERV_MEDS"})
        b.AlterTable(QLatin1String(t)).AlterField("QUANTITY", st::Numeric(12, 6), "R", "Кол-во");
}

void SetVersion54515(TdmMedicine &dm) { runProcedure(dm, "db_spsendpatientemkquery_54515"); }

void SetVersion54516(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The table of countries is declared before the link from DM_MANUF, which needs it as its
    // target. Deleting a country empties the field of its manufacturers and does not remove them,
    // so DM_COUNTRY_ID is optional.
    b.CreateTable("DM_COUNTRY", "Страны")
        .AddField("DM_COUNTRY_ID", st::Autoinc, "R")
        .Pk("DM_COUNTRY_ID")
        .AddField("LABEL", st::String(50), "R", "Название");
    b.AlterTable("DM_MANUF")
        .AddField("DM_COUNTRY_ID", st::Integer)
        .Link("DM_COUNTRY_ID", "DM_COUNTRY", daSetNull, "", "Страна");
}

void SetVersion54517(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS")
        .AlterField("LACK", st::Numeric(12, 6), "R", "Недостача")
        .AlterField("SPOILAGE", st::Numeric(12, 6), "R", "Некондиция");
}

void SetVersion54518(TdmMedicine &dm)
{
    // This link lasts for a few steps: 54523 removes both the link and the field again.
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .AddField("FM_BILL_ID", st::Integer)
        .Link("FM_BILL_ID", "FM_BILL", daRestrict, "", "Талон");
}

void SetVersion54519(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    // The delete rule of this link changes twice: 54504 declares it as daRestrict, this step as
    // daNoDelete, and 54522 returns it to daRestrict. A database taken through all the steps
    // therefore ends with daRestrict.
    TTableBuilder(dm)
        .AlterTable("PATDIREC", "Направления пациента")
        .AlterLink("PLANNING_ID", "PLANNING", daNoDelete, "", "Запись в расписании", "PLANNING_ID");
}

void SetVersion54520(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_ORG", "Организации").AddField("KPP", st::String(20), "", "КПП");
}

void SetVersion54521(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_WAREHOUSES")
        .AddField("FM_TAXE_ID", st::Integer)
        .Link("FM_TAXE_ID", "FM_TAXE", daRestrict, "", "НДС реализации")
        .AddField("USE_TAXE", st::Logical, "", "НДС реал. склада по умолчанию");
}

void SetVersion54522(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder(dm)
        .AlterTable("PATDIREC", "Направления пациента")
        .AlterLink("PLANNING_ID", "PLANNING", daRestrict, "", "Запись в расписании", "PLANNING_ID");
}

void SetVersion54523(TdmMedicine &dm)
{
    // The link goes before the field, because SQL Server refuses to drop a column that a foreign
    // key still uses.
    TTableBuilder(dm).AlterTable("PLANNING").DropLink("FM_BILL_ID", "FM_BILL").DropField("FM_BILL_ID", st::Integer);
}

void SetVersion54524(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET", "Оказанные услуги")
        .Idx("idxFM_CLINK_PATIENTS_ID", "FM_CLINK_PATIENTS_ID");
}

void SetVersion54525(TdmMedicine &dm)
{
    // Two links lead from DM_DOC to the same table, so each has a field and a caption of its own:
    // who received and who permitted. With daRestrict a user named in either role cannot be
    // deleted while the document exists.
    TTableBuilder(dm)
        .AlterTable("DM_DOC")
        .AddField("MEDECINS_REC_ID", st::Integer)
        .Link("MEDECINS_REC_ID", "MEDECINS", daRestrict, "", "Получил")
        .AddField("MEDECINS_PERM_ID", st::Integer)
        .Link("MEDECINS_PERM_ID", "MEDECINS", daRestrict, "", "Разрешил");
}

void SetVersion54526(TdmMedicine &dm)
{
    // The field stays an optional integer and gains a list of choices. The pairing is by position,
    // so the stored 1 is shown as Месяц and the stored 12 as Год.
    TTableBuilder(dm)
        .AlterTable("FM_CONTR", "Договоры")
        .AlterField("PAY_PERIODE", st::Integer, "", "Периодичность расчетов",
                    {"LookupKeys=1,4,6,12", "LookupValues=Месяц,Квартал,Полугодие,Год"});
}

void SetVersion54527(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_DAY", "Дни расписания").AlterField("NAME", st::String(100), "", "Наименование");
}

// The caption of the line number of every table that has one.
void SetVersion54528(TdmMedicine &dm)
{
    // The names are collected first and the tables altered afterwards, so the walk over the
    // metadata is finished before any new declaration is made.
    QStringList tables;
    for (const TTableProps *t : OwnTables(dm)) {
        for (int f = 0; f < t->GetFieldCount(); ++f)
            if (t->GetField(f)->FieldName == QLatin1String("N_LINE")) {
                tables << t->TableName;
                // One match is enough. Leaving the field loop here also keeps each table in the
                // list once.
                break;
            }
    }
    // The caption depends on the language of the installation: FRA and ESP get N°, the others get
    // №. Only the caption varies; the field is declared as an optional integer in both cases.
    const QString caption = latinInstallation(dm) ? QStringLiteral("N°") : QStringLiteral("№");
    TTableBuilder b(dm);
    for (const QString &t : tables)
        b.AlterTable(t).AlterField(QStringLiteral("N_LINE"), st::Integer, "", caption);
    dm.InvalidateMetadataCache();
}

void SetVersion54529(TdmMedicine &dm) { runProcedure(dm, "db_renderserv_54529"); }

// Pairs the name of each step with its function, in rising order. This array is all that StepTable
// receives below, so a new step has to be entered here as well as written above.
const TStepEntry Entries[] = {
    {"SetVersion54501", &SetVersion54501}, {"SetVersion54502", &SetVersion54502},
    {"SetVersion54503", &SetVersion54503}, {"SetVersion54504", &SetVersion54504},
    {"SetVersion54505", &SetVersion54505}, {"SetVersion54506", &SetVersion54506, {54040}},
    {"SetVersion54507", &SetVersion54507}, {"SetVersion54508", &SetVersion54508},
    {"SetVersion54509", &SetVersion54509}, {"SetVersion54510", &SetVersion54510},
    {"SetVersion54511", &SetVersion54511}, {"SetVersion54512", &SetVersion54512},
    {"SetVersion54513", &SetVersion54513}, {"SetVersion54514", &SetVersion54514},
    {"SetVersion54515", &SetVersion54515}, {"SetVersion54516", &SetVersion54516},
    {"SetVersion54517", &SetVersion54517}, {"SetVersion54518", &SetVersion54518},
    {"SetVersion54519", &SetVersion54519}, {"SetVersion54520", &SetVersion54520},
    {"SetVersion54521", &SetVersion54521}, {"SetVersion54522", &SetVersion54522},
    {"SetVersion54523", &SetVersion54523}, {"SetVersion54524", &SetVersion54524},
    {"SetVersion54525", &SetVersion54525}, {"SetVersion54526", &SetVersion54526, {54041}},
    {"SetVersion54527", &SetVersion54527}, {"SetVersion54528", &SetVersion54528},
    {"SetVersion54529", &SetVersion54529},
};

} // namespace steps_54501_cpp

// A const object at namespace level is private to its source file in C++, so extern is needed for
// other files to link to the table. Entries stands above it and is therefore initialised first.
extern const TStepTable Steps54501 = StepTable("steps_54501.cpp", steps_54501_cpp::Entries);
