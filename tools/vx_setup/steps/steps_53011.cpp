// The DATABASE steps 53011 to 53033: the procedures of service
// compositions (CopyComposition, RecalcComposition, RecalcCompositions,
// NeedRecalcComposition) and their normative and actual elements, payment
// sections and retail sale, advance payments, virtual disks of the patient
// documents and rubric types.
#include "tools/vx_setup/steps/steps.h"

#include "tools/vx_setup/support/resloader.h"

namespace steps_53011_cpp {

// The test of a stored procedure and its removal, as one text.
QString dropProcedureText(const QString &name)
{
    // The marker %1 stands twice, and one arg(name) call fills both places, so the procedure
    // tested is the procedure dropped. On a database that lacks it the test fails and the text
    // does nothing.
    return QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[%1]') and "
                          "OBJECTPROPERTY(id, N'IsProcedure') = 1)\r\n  drop procedure [dbo].[%1]")
        .arg(name);
}

// A procedure text of the resources, with Windows line ends.
QString procedureText(const char *resourceName)
{
    QString text = ResourceText(QLatin1String(resourceName));
    // Folding CRLF to LF first keeps the next replacement from turning a CRLF already there into
    // CR CR LF: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.trimmed().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// The texts as one transaction on SQL Server (nothing elsewhere), then the
// metadata cache is forgotten.
void runProcedures(TdmMedicine &dm, const QStringList &texts)
{
    dm.RunMssqlInTransaction(texts, TOnOracle::RunNothing);
    // Has to follow the run: forgotten earlier, the metadata could be read back in its old state
    // before the texts had taken effect.
    dm.InvalidateMetadataCache();
}

// An added field that names itself as its new name.
void addSameNameField(TdmMedicine &dm, const QString &name, TColumnType type, const QString &caption)
{
    // No table is named here. The field goes to the table dm.DbStruct stands at, so a caller has
    // to open that table just before the call.
    dm.DbStruct->AddField(name, name, type.Type, type.Size, type.Precision, TFieldOptions(), uaCreate, caption);
}

// ------------------------------------------------------------ the steps

// Copying a service's latest composition to today, repricing one and all.
void SetVersion53011(TdmMedicine &dm)
{
    // The removals stand ahead of the new texts in the same list, so the old procedures are gone
    // by the time their successors arrive, and one transaction covers both halves.
    runProcedures(dm, {dropProcedureText(QStringLiteral("CopyComposition")),
                       dropProcedureText(QStringLiteral("RecalcComposition")),
                       dropProcedureText(QStringLiteral("RecalcCompositions")),
                       procedureText("db_copycomposition_53011"), procedureText("db_recalccomposition_53011"),
                       procedureText("db_recalccompositions_53011"), procedureText("db_processcostprices_53011")});
}

void SetVersion53012(TdmMedicine &dm)
{
    // CODE begins as a string of 20 characters and becomes an integer in SetVersion53015.
    // SetVersion53014 links FM_PAYMENTS to this table, so this step has to come before both.
    TTableBuilder(dm)
        .CreateTable("FM_PAY_SECTION", "Секции оплаты")
        .AddField("FM_PAY_SECTION_ID", st::Autoinc, "R")
        .Pk("FM_PAY_SECTION_ID")
        .AddField("CODE", st::String(20), "R", "Код секции")
        .AddField("LABEL", st::String(100), "R", "Наименование секции");
}

// Costs keep their price when the stock gives none; the document types of
// retail sale and return.
void SetVersion53013(TdmMedicine &dm)
{
    runProcedures(dm, {procedureText("db_processcostprices_53013")});
    TTableBuilder(dm).AlterTable("DM_DOC", "Документы");
    // Lands in DM_DOC because the line above has just opened that table; the next pair does the
    // same for DM_TRANSFERS. Moving either call away from its AlterTable would put the field in
    // another table.
    addSameNameField(dm, QStringLiteral("ECR_NUM"), st::String(20), QStringLiteral("Номер ККМ"));
    TTableBuilder(dm).AlterTable("DM_TRANSFERS", "Перемещения");
    addSameNameField(dm, QStringLiteral("CHECK_NUM"), st::Integer, QStringLiteral("Номер чека"));
    // RIns belongs to dm and is shared, so it is cleared before use, lest older lines join this
    // text, and again afterwards.
    TDBRequest *request = dm.RIns;
    request->SQL().Clear();
    // Types 8 and 9 are removed first so that the two inserts meet no row with the same number.
    // The three lines are collected and sent by one ExecSQL, in this order. SetVersion60005 later
    // gives type 9 another label.
    request->SQL().Add(QStringLiteral("DELETE DM_DOC_TYPE WHERE DM_DOC_TYPE_ID IN (8, 9) "));
    request->SQL().Add(QStringLiteral("INSERT DM_DOC_TYPE (DM_DOC_TYPE_ID, LABEL) VALUES(8, 'Продажа в розницу') "));
    request->SQL().Add(QStringLiteral("INSERT DM_DOC_TYPE (DM_DOC_TYPE_ID, LABEL) VALUES(9, 'Возврат от покупателя')"));
    request->ExecSQL();
    request->SQL().Clear();
}

void SetVersion53014(TdmMedicine &dm)
{
    // With daRestrict a payment section that payments refer to cannot be deleted.
    TTableBuilder(dm)
        .AlterTable("FM_PAYMENTS", "Оплата по задолженностям за услуги")
        .AddField("FM_PAY_SECTION_ID", st::Integer)
        .Link("FM_PAY_SECTION_ID", "FM_PAY_SECTION", daRestrict, "", "Секция оплаты");
}

void SetVersion53015(TdmMedicine &dm)
{
    // The key FM_PAY_SECTION_ID stays as SetVersion53012 made it. What changes is CODE, from
    // st::String(20) to st::Integer, and the index idxCODE over it.
    TTableBuilder(dm)
        .AlterTable("FM_PAY_SECTION", "Секции оплаты")
        .AlterField("CODE", st::Integer, "R", "Код секции")
        .Pk("FM_PAY_SECTION_ID")
        .AlterIdx("idxCODE", "CODE", "U");
}

void SetVersion53016(TdmMedicine &dm)
{
    // RETAIL_ITEM_ID points back into DM_TRANSFERS itself, from one transfer row to the sale row
    // it refers to. daRestrict keeps that sale row from being deleted while another row names it.
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS", "Перемещения")
        .AddField("IS_ACPT_RETAIL", st::Logical, "", "Товар проведен")
        .AddField("RETAIL_ITEM_ID", st::Integer)
        .Link("RETAIL_ITEM_ID", "DM_TRANSFERS", daRestrict, "", "Ссылка на продажу");
}

void SetVersion53017(TdmMedicine &dm)
{
    // Adds a link but no field, so DM_FACT_SPRICE_ID has to be in FM_BILLDET already.
    // SetVersion53021 takes both the link and the field away again.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET", "Оказанные услуги")
        .Link("DM_FACT_SPRICE_ID", "DM_SERVPRICE", daCascade, "", "Фактический состав");
}

// The cost price of a composition.
void SetVersion53018(TdmMedicine &dm) { runProcedures(dm, {procedureText("db_recalccomposition_53018")}); }

void SetVersion53019(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_SERV_MEDS", "Состав услуг").AddField("COST_SUM", st::Money, "", "Сумма по затрате");
}

void SetVersion53020(TdmMedicine &dm)
{
    // The link runs from IMAGES to IMAGES. With daSetNull, deleting a source file leaves the files
    // made from it in place and just clears their IMAGES_SRC_ID.
    TTableBuilder(dm)
        .AlterTable("IMAGES", "Документы и изображения пациента")
        .AddField("IMAGES_SRC_ID", st::Integer)
        .Link("IMAGES_SRC_ID", "IMAGES", daSetNull, "", "Исходный файл");
}

void SetVersion53021(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // DM_SERV_MEDS_NORM_ID leads from an element to its normative element in the same table;
    // deleting the normative one empties the reference and keeps the element. SetVersion53025
    // fills this field and IS_ACTIVE for the rows already there.
    b.AlterTable("DM_SERV_MEDS", "Состав услуг")
        .AddField("DM_SERV_MEDS_NORM_ID", st::Integer)
        .Link("DM_SERV_MEDS_NORM_ID", "DM_SERV_MEDS", daSetNull, "", "Ссылка на норму")
        .AddField("IS_DELETED", st::Logical, "", "Затрата удалена")
        .AddField("IS_ACTIVE", st::Logical, "", "Активная затрата")
        .AddField("COST_GROUP", st::Integer, "", "Группа затраты");
    // The link goes before the field, since a column cannot be dropped while a foreign key still
    // rests on it. This undoes SetVersion53017.
    b.AlterTable("FM_BILLDET", "Оказанные услуги")
        .DropLink("DM_FACT_SPRICE_ID", "DM_SERVPRICE")
        .DropField("DM_FACT_SPRICE_ID");
}

void SetVersion53022(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_SERVPRICE", "Заголовок состава услуг")
        .Link("DM_SERVPRICE_NORM_ID", "DM_SERVPRICE", daSetNull, "", "Нормативный состав")
        .AddField("DM_SERVPRICE_NORM_ID", st::Integer);
}

// Normative and actual compositions: deleted and inactive elements, every
// element copied.
void SetVersion53023(TdmMedicine &dm)
{
    runProcedures(dm, {procedureText("db_recalccomposition_53023"), procedureText("db_copycomposition_53023")});
}

void SetVersion53024(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Keys and captions pair by position: S is "Услуга", P "Аванс", G "Товар" and D
    // "Скидка/Надбавка". One letter fills st::String(1), so a longer key would not fit.
    b.AlterTable("FM_SERV", "Услуги")
        .AlterField("SERV_TYPE", st::String(1), "", "Тип услуги",
                    {"LookupKeys=S,P,G,D", "LookupValues=Услуга,Аванс,Товар,Скидка/Надбавка"});
    b.AlterTable("FM_INVOICE", "Счета").AddField("PREPAID", st::Logical, "", "Авансовый счет");
    // Nine keys stand against nine captions, so the fifth key, B, reads "Возврат суммы". A new key
    // needs its caption at the same place in the second list, or the later ones shift.
    b.AlterTable("FM_ACCOUNT_TRAN", "Транзакции")
        .AlterField("TRAN_TYPE", st::String(1), "", "Тип транзакции",
                    {"LookupKeys=X,Y,Z,A,B,P,U,I,O",
                     "LookupValues=\"Внесение аванса\",\"Зачисление аванса\",\"Списание аванса\",\"Внесение суммы на "
                     "ЛС\",\"Возврат суммы\",\"Оплата оказанных услуг\",\"Отмена оплаты услуг\",\"Перевод  с другого "
                     "ЛС\",\"Перевод на другой ЛС\""});
}

// No actual composition is left; every header and element is its own
// normative one, every element active, every good returnable.
void SetVersion53025(TdmMedicine &dm)
{
    // The statements run in the order listed; the deletion comes first, so the updates of
    // DM_SERVPRICE touch just the headers that remain. A header with DM_SERVPRICE_ID 7 gets
    // DM_SERVPRICE_NORM_ID 7. The updates have no condition and overwrite whatever the fields
    // held. The two normative fields and IS_ACTIVE come from SetVersion53021 and SetVersion53022,
    // which have to run before.
    const QPair<const char *, const char *> texts[] = {
        {"DM_SERVPRICE", "DELETE DM_SERVPRICE WHERE IS_FACT = 'F' "},
        {"DM_SERVPRICE", "UPDATE DM_SERVPRICE SET DM_SERVPRICE_NORM_ID = DM_SERVPRICE_ID "},
        {"DM_SERV_MEDS", "UPDATE DM_SERV_MEDS SET DM_SERV_MEDS_NORM_ID = DM_SERV_MEDS_ID "},
        {"DM_SERV_MEDS", "UPDATE DM_SERV_MEDS SET IS_ACTIVE = 1 "},
        {"DM_MEDS", "UPDATE DM_MEDS SET CAN_RETURN = 1"},
    };
    // The texts are read as Latin-1, which suits these plain ASCII statements; Cyrillic letters
    // put in the table above would come out garbled.
    for (const auto &[table, sql] : texts)
        dm.ExecTableSQLInTransaction(QLatin1String(table), QString::fromLatin1(sql));
}

void SetVersion53026(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The disks are created first because the link added to IMAGES below names them as its master
    // table.
    b.CreateTable("VIRTUAL_DISKS", "Виртуальные диски")
        .AddField("VIRTUAL_DISKS_ID", st::Integer, "R")
        .Pk("VIRTUAL_DISKS_ID")
        .AddField("LOGICAL_NAME", st::String(60), "R", "Логическое имя диска")
        .AddField("PHYSICAL_PATH", st::String(255), "R", "Физический путь")
        .AddField("IS_DEFAULT", st::Logical, "", "Выбран по умолчанию");
    // A disk that still holds images cannot be deleted, as daRestrict says. For rubrics and rubric
    // types the later steps choose daSetNull, so there a deleted disk merely empties the
    // reference.
    b.AlterTable("IMAGES", "Документы и изображения пациента")
        .AddField("VIRTUAL_DISKS_ID", st::Integer)
        .Link("VIRTUAL_DISKS_ID", "VIRTUAL_DISKS", daRestrict, "", "Виртуальный диск");
}

void SetVersion53029(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder(dm)
        .AlterTable("RUBRICS", "Рубрики документов и изображений пациента")
        .AddField("VIRTUAL_DISKS_ID", st::Integer)
        .Link("VIRTUAL_DISKS_ID", "VIRTUAL_DISKS", daSetNull, "", "Виртуальный диск");
}

void SetVersion53030(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder b(dm);
    // RUBRIC_TYPES has to exist before RUBRICS can link to it, and VIRTUAL_DISKS, from
    // SetVersion53026, before either. Deleting a type leaves its rubrics without one.
    b.CreateTable("RUBRIC_TYPES", "Типы рубрик")
        .AddField("RUBRIC_TYPES_ID", st::Autoinc, "R")
        .Pk("RUBRIC_TYPES_ID")
        .AddField("NAME", st::String(64), "", "Наименование")
        .AddField("VIRTUAL_DISKS_ID", st::Integer)
        .Link("VIRTUAL_DISKS_ID", "VIRTUAL_DISKS", daSetNull, "", "Виртуальный диск по умолчанию");
    b.AlterTable("RUBRICS", "Рубрики документов и изображений пациента")
        .AddField("RUBRIC_TYPES_ID", st::Integer)
        .Link("RUBRIC_TYPES_ID", "RUBRIC_TYPES", daSetNull, "", "Тип рубрики");
}

// Compositions are recalculated only when they drifted beyond a bound.
void SetVersion53032(TdmMedicine &dm)
{
    // The bound is stored as the FM_PARAMS row COST_RECALC_BOUND with the value 5. It travels in
    // the same transaction as the procedure texts, so neither arrives without the other.
    runProcedures(dm, {dropProcedureText(QStringLiteral("NeedRecalcComposition")),
                       QStringLiteral("INSERT FM_PARAMS (PRM_NAME, PRM_VALUE) VALUES ('COST_RECALC_BOUND', 5)"),
                       procedureText("db_needrecalccomposition_53032"), procedureText("db_recalccompositions_53032"),
                       procedureText("db_getmiddlecostprice_53032")});
}

void SetVersion53033(TdmMedicine &dm)
{
    // A cost that a composition element refers to cannot be deleted once the link carries
    // daRestrict.
    TTableBuilder(dm)
        .AlterTable("DM_SERV_MEDS", "Состав услуг")
        .AlterLink("DM_COSTS_ID", "DM_COSTS", daRestrict, "", "Затрата");
}

// A step function is known outside this namespace through its row here, so a new one needs a row
// as well. The name is plain text that the compiler does not compare with the pointer beside it;
// both halves have to be changed together. The numbers have gaps: 53026 is followed by 53029, and
// 53030 by 53032.
const TStepEntry Entries[] = {
    {"SetVersion53011", &SetVersion53011}, {"SetVersion53012", &SetVersion53012},
    {"SetVersion53013", &SetVersion53013}, {"SetVersion53014", &SetVersion53014},
    {"SetVersion53015", &SetVersion53015}, {"SetVersion53016", &SetVersion53016},
    {"SetVersion53017", &SetVersion53017}, {"SetVersion53018", &SetVersion53018},
    {"SetVersion53019", &SetVersion53019}, {"SetVersion53020", &SetVersion53020},
    {"SetVersion53021", &SetVersion53021}, {"SetVersion53022", &SetVersion53022},
    {"SetVersion53023", &SetVersion53023}, {"SetVersion53024", &SetVersion53024},
    {"SetVersion53025", &SetVersion53025}, {"SetVersion53026", &SetVersion53026},
    {"SetVersion53029", &SetVersion53029}, {"SetVersion53030", &SetVersion53030},
    {"SetVersion53032", &SetVersion53032}, {"SetVersion53033", &SetVersion53033},
};

} // namespace steps_53011_cpp

// A const at namespace scope is local to its source file by default; extern gives the table
// external linkage, so other sources can refer to it.
extern const TStepTable Steps53011 = StepTable("steps_53011.cpp", steps_53011_cpp::Entries);
