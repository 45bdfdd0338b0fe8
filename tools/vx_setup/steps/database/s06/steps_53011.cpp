// The DATABASE steps 53011 to 53033: the procedures of service
// compositions (CopyComposition, RecalcComposition, RecalcCompositions,
// NeedRecalcComposition) and their normative and actual elements, payment
// sections and retail sale, advance payments, virtual disks of the patient
// documents and rubric types.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <memory>

namespace steps_53011_cpp {

// The columns the disk caches are loaded with. A column that postDisk sets or diskOf reads has to
// be in this list.
const QString DiskFields = QStringLiteral("VIRTUAL_DISKS_ID,LOGICAL_NAME,PHYSICAL_PATH,IS_DEFAULT");

// Every disk, ordered by its path.
std::unique_ptr<TDBCache> loadDisks(TdmMedicine &dm)
{
    std::unique_ptr<TDBCache> disks = LoadAll(dm, QStringLiteral("VIRTUAL_DISKS"), DiskFields);
    // diskOf searches with FindKey and a path as its single value, so the index must be on
    // PHYSICAL_PATH alone.
    disks->SetIndexFieldNames(QStringLiteral("PHYSICAL_PATH"));
    return disks;
}

// Adds one disk to the given cache. The caller supplies the key, because VIRTUAL_DISKS_ID is a
// plain integer and not an Autoinc field.
void postDisk(TDBCache &disks, int id, const QString &name, const QString &path, bool isDefault)
{
    disks.Append();
    disks.FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"))->SetValue(id);
    disks.FieldByName(QStringLiteral("LOGICAL_NAME"))->SetValue(name);
    disks.FieldByName(QStringLiteral("PHYSICAL_PATH"))->SetValue(path);
    disks.FieldByName(QStringLiteral("IS_DEFAULT"))->SetValue(isDefault);
    disks.Post();
}

// The key of the disk whose path is path, a new disk named by its path
// when there is none.
int diskOf(TdmMedicine &dm, TDBCache &disks, const QString &path)
{
    // A hit leaves the cache on the found row, so the key can be read from it directly.
    if (disks.FindKey({path}))
        return disks.FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"))->AsInteger();
    // The key is drawn before the row is appended, as the column is required and has no automatic
    // value.
    const int id = dm.StepAccess()->GetID(QStringLiteral("VIRTUAL_DISKS"));
    // The new row goes into the same cache that is searched above, so the next file from this
    // folder finds it and no second disk is made. It is not marked as default.
    postDisk(disks, id, path, path, false);
    return id;
}

// Tells whether a disk has this key. The cache is indexed by path, so the rows are walked one by
// one. The walk moves the cursor, and callers must not count on its old position.
bool hasDisk(TDBCache &disks, int id)
{
    for (disks.First(); !disks.Eof(); disks.Next())
        if (disks.FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"))->AsInteger() == id)
            return true;
    return false;
}

// ------------------------------------------------------------ the steps

// Copying a service's latest composition to today, repricing one and all.
void SetVersion53011(TdmMedicine &dm)
{
    // The three composition procedures are dropped before they are created. ProcessCostPrices was
    // already made by step 52007 and only gets its next text.
    RunProcedures(dm, {DropProcedureText(QStringLiteral("CopyComposition")),
                       DropProcedureText(QStringLiteral("RecalcComposition")),
                       DropProcedureText(QStringLiteral("RecalcCompositions")),
                       ResourceProcedureText("db_copycomposition_53011"), ResourceProcedureText("db_recalccomposition_53011"),
                       ResourceProcedureText("db_recalccompositions_53011"), ResourceProcedureText("db_processcostprices_53011")});
}

void SetVersion53012(TdmMedicine &dm)
{
    // This table has to exist before step 53014 links the payments to it.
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
    RunProcedures(dm, {ResourceProcedureText("db_processcostprices_53013")});
    TTableBuilder b(dm);
    b.AlterTable("DM_DOC", "Документы").AddSameNameField("ECR_NUM", st::String(20), "", "Номер ККМ");
    b.AlterTable("DM_TRANSFERS", "Перемещения").AddSameNameField("CHECK_NUM", st::Integer, "", "Номер чека");
    // Types 8 and 9 have fixed keys, so rows that already hold them are deleted first; otherwise
    // the inserts would clash with them.
    RunThroughRIns(dm, {QStringLiteral("DELETE DM_DOC_TYPE WHERE DM_DOC_TYPE_ID IN (8, 9) "),
                        QStringLiteral("INSERT DM_DOC_TYPE (DM_DOC_TYPE_ID, LABEL) VALUES(8, 'Продажа в розницу') "),
                        QStringLiteral("INSERT DM_DOC_TYPE (DM_DOC_TYPE_ID, LABEL) VALUES(9, 'Возврат от покупателя')")});
}

void SetVersion53014(TdmMedicine &dm)
{
    // The column is not required, so older payments remain without a section. A section that
    // payments name cannot be deleted.
    TTableBuilder(dm)
        .AlterTable("FM_PAYMENTS", "Оплата по задолженностям за услуги")
        .AddField("FM_PAY_SECTION_ID", st::Integer)
        .Link("FM_PAY_SECTION_ID", "FM_PAY_SECTION", daRestrict, "", "Секция оплаты");
}

void SetVersion53015(TdmMedicine &dm)
{
    // CODE was made as a string of 20 in step 53012 and becomes an integer here; the index on it
    // is set in the same chain.
    TTableBuilder(dm)
        .AlterTable("FM_PAY_SECTION", "Секции оплаты")
        .AlterField("CODE", st::Integer, "R", "Код секции")
        .Pk("FM_PAY_SECTION_ID")
        .AlterIdx("idxCODE", "CODE", "U");
}

void SetVersion53016(TdmMedicine &dm)
{
    // The table is linked to itself: RETAIL_ITEM_ID names the transfer that was the sale.
    // daRestrict keeps a sale from being deleted while another transfer refers to it.
    TTableBuilder(dm)
        .AlterTable("DM_TRANSFERS", "Перемещения")
        .AddField("IS_ACPT_RETAIL", st::Logical, "", "Товар проведен")
        .AddField("RETAIL_ITEM_ID", st::Integer)
        .Link("RETAIL_ITEM_ID", "DM_TRANSFERS", daRestrict, "", "Ссылка на продажу");
}

void SetVersion53017(TdmMedicine &dm)
{
    // This link lasts only until step 53021, which removes both the link and its column.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET", "Оказанные услуги")
        .Link("DM_FACT_SPRICE_ID", "DM_SERVPRICE", daCascade, "", "Фактический состав");
}

// The cost price of a composition.
void SetVersion53018(TdmMedicine &dm) { RunProcedures(dm, {ResourceProcedureText("db_recalccomposition_53018")}); }

void SetVersion53019(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_SERV_MEDS", "Состав услуг").AddField("COST_SUM", st::Money, "", "Сумма по затрате");
}

void SetVersion53020(TdmMedicine &dm)
{
    // A self-link from a document to the one it came from. Deleting the source leaves the derived
    // document and empties its reference.
    TTableBuilder(dm)
        .AlterTable("IMAGES", "Документы и изображения пациента")
        .AddField("IMAGES_SRC_ID", st::Integer)
        .Link("IMAGES_SRC_ID", "IMAGES", daSetNull, "", "Исходный файл");
}

void SetVersion53021(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // DM_SERV_MEDS_NORM_ID lets an element point at its normative element in the same table. Step
    // 53025 later fills it and IS_ACTIVE for the rows that exist by then.
    b.AlterTable("DM_SERV_MEDS", "Состав услуг")
        .AddField("DM_SERV_MEDS_NORM_ID", st::Integer)
        .Link("DM_SERV_MEDS_NORM_ID", "DM_SERV_MEDS", daSetNull, "", "Ссылка на норму")
        .AddField("IS_DELETED", st::Logical, "", "Затрата удалена")
        .AddField("IS_ACTIVE", st::Logical, "", "Активная затрата")
        .AddField("COST_GROUP", st::Integer, "", "Группа затраты");
    // The link goes before the field, since a column cannot be dropped while a foreign key is
    // defined on it.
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
    // The procedures get texts for the norm, deleted and active columns, which steps 53021 and
    // 53022 have added before this point.
    RunProcedures(dm, {ResourceProcedureText("db_recalccomposition_53023"), ResourceProcedureText("db_copycomposition_53023")});
}

void SetVersion53024(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Keys and captions pair up by position: S is Услуга, P is Аванс, G is Товар, D is
    // Скидка/Надбавка.
    b.AlterTable("FM_SERV", "Услуги")
        .AlterField("SERV_TYPE", st::String(1), "", "Тип услуги",
                    {"LookupKeys=S,P,G,D", "LookupValues=Услуга,Аванс,Товар,Скидка/Надбавка"});
    b.AlterTable("FM_INVOICE", "Счета").AddField("PREPAID", st::Logical, "", "Авансовый счет");
    // Nine keys stand against nine captions, from X for Внесение аванса to O for Перевод на другой
    // ЛС. The captions with spaces are quoted so that each stays one list item. A key added in the
    // middle needs its caption at the same place.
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
    // The order matters: the actual compositions are deleted first, so that only the remaining
    // headers are made their own norm. Header 7 ends with DM_SERVPRICE_NORM_ID 7. The columns
    // filled here come from steps 53021, 53022 and 52003.
    const QPair<const char *, const char *> texts[] = {
        {"DM_SERVPRICE", "DELETE DM_SERVPRICE WHERE IS_FACT = 'F' "},
        {"DM_SERVPRICE", "UPDATE DM_SERVPRICE SET DM_SERVPRICE_NORM_ID = DM_SERVPRICE_ID "},
        {"DM_SERV_MEDS", "UPDATE DM_SERV_MEDS SET DM_SERV_MEDS_NORM_ID = DM_SERV_MEDS_ID "},
        {"DM_SERV_MEDS", "UPDATE DM_SERV_MEDS SET IS_ACTIVE = 1 "},
        {"DM_MEDS", "UPDATE DM_MEDS SET CAN_RETURN = 1"},
    };
    // The statements run one after another in the order of the list, and the table name goes along
    // with its statement. They are plain ASCII, so fromLatin1 is enough.
    for (const auto &[table, sql] : texts)
        dm.ExecTableSQLInTransaction(QLatin1String(table), QString::fromLatin1(sql));
}

void SetVersion53026(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The key is a plain integer because step 53027 gives the first disks the fixed keys 1 and 2,
    // which step 53031 then relies on.
    b.CreateTable("VIRTUAL_DISKS", "Виртуальные диски")
        .AddField("VIRTUAL_DISKS_ID", st::Integer, "R")
        .Pk("VIRTUAL_DISKS_ID")
        .AddField("LOGICAL_NAME", st::String(60), "R", "Логическое имя диска")
        .AddField("PHYSICAL_PATH", st::String(255), "R", "Физический путь")
        .AddField("IS_DEFAULT", st::Logical, "", "Выбран по умолчанию");
    // The column is optional, since existing images have no disk until step 53027 assigns one.
    // With daRestrict a disk that still holds images cannot be deleted.
    b.AlterTable("IMAGES", "Документы и изображения пациента")
        .AddField("VIRTUAL_DISKS_ID", st::Integer)
        .Link("VIRTUAL_DISKS_ID", "VIRTUAL_DISKS", daRestrict, "", "Виртуальный диск");
}

// The images' files move onto virtual disks: disk 1 for the images and
// disk 2 for letters and templates under the database folder, one more for
// each folder the images' file names hold.  Each row is written at once;
// the first two disks are made only when missing, so that a run that
// failed after them can run again.
void SetVersion53027(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Step 53026 has just added VIRTUAL_DISKS_ID to IMAGES and created VIRTUAL_DISKS, so both are
    // read anew before a cache is opened on them.
    access->ReloadTableMetadata(QStringLiteral("IMAGES"), false);
    access->ReloadTableMetadata(QStringLiteral("VIRTUAL_DISKS"), false);
    // The subfolder names are appended without a separator, so this path has to end with a
    // backslash.
    const QString folder = dm.DatabaseFolder();
    std::unique_ptr<TDBCache> disks = loadDisks(dm);
    const struct
    {
        int id;
        const char *name, *path;
        // Only the image disk is the default one.
        bool isDefault;
    } firstDisks[] = {{1, "Изображения", "IMAGES\\", true}, {2, "Письма и макеты", "LETTERS\\", false}};
    for (const auto &d : firstDisks) {
        // Asked by key and not by path, because later steps refer to these two disks as 1 and 2.
        if (hasDisk(*disks, d.id))
            continue;
        disks->Append();
        disks->FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"))->SetValue(d.id);
        // A key of the pool drawn and left unused.
        access->GetID(QStringLiteral("VIRTUAL_DISKS"));
        // The names are Cyrillic and need fromUtf8; the paths are ASCII.
        disks->FieldByName(QStringLiteral("LOGICAL_NAME"))->SetValue(QString::fromUtf8(d.name));
        disks->FieldByName(QStringLiteral("PHYSICAL_PATH"))->SetValue(folder + QLatin1String(d.path));
        disks->FieldByName(QStringLiteral("IS_DEFAULT"))->SetValue(d.isDefault);
        disks->Post();
    }

    std::unique_ptr<TDBCache> images =
            LoadAll(dm, QStringLiteral("IMAGES"), QStringLiteral("IMAGES_ID,VIRTUAL_DISKS_ID,FileName"));
    TField *fileName = images->FieldByName(QStringLiteral("FileName"));
    TField *disk = images->FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"));
    for (images->First(); !images->Eof(); images->Next()) {
        // Folder and file name are both cut from this upper-case form, so two spellings of a
        // folder that differ only in case lead to one disk.
        const QString name = fileName->AsString().toUpper().trimmed();
        // A row without a file name has nothing to move. A row with a disk was handled before, and
        // its FileName no longer holds the folder, so taking it again would put it on the wrong
        // disk.
        if (name.isEmpty() || !disk->IsNull())
            continue;
        // The folder ends at the last backslash or colon, whichever comes later; -1 means that the
        // name has neither. For "C:\DOCS\A.DOC" the cut is 7, which gives the path "C:\DOCS\" and
        // the file "A.DOC".
        const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char(':')));
        // A bare file name belongs to the IMAGES folder of the database, which is the path given
        // to disk 1 above.
        QString path = cut >= 0 ? name.left(cut + 1) : folder + QStringLiteral("IMAGES\\");
        // Needed when the cut fell on a colon: "C:A.DOC" gives "C:", which becomes "C:\". Disk
        // paths thus end with a backslash and compare equal for the same folder.
        if (!path.endsWith(QLatin1Char('\\')))
            path += QLatin1Char('\\');
        const int id = diskOf(dm, *disks, path);
        images->Edit();
        // With a cut of -1 this is mid(0), the whole name. File name and disk are posted together,
        // so a row never has one without the other.
        fileName->SetValue(name.mid(cut + 1));
        disk->SetValue(id);
        images->Post();
    }
    // Both caches are released before the metadata they were opened with is invalidated.
    images.reset();
    disks.reset();
    dm.InvalidateMetadataCache();
}

// A graphic field's line "*IMAGES\<name>" becomes "*images_id=<key>" of
// the IMAGES row of that file, made when the file is in the database
// folder's IMAGES and no row names it.
void SetVersion53028(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    // What the walk needs to know of a table with graphic fields: the names of those fields, and
    // whether it has a patient and a consultation date to pass on to a new image.
    struct TTable
    {
        QString name;
        QStringList graphics;
        bool patient = false, date = false;
    };
    QList<TTable> tables;
    for (int i = 0; access->TablePropsList && i < access->TablePropsList->Count(); ++i) {
        const TTableProps *t = access->TablePropsList->GetItem(i);
        // Views and entries with a base table are left out, so a stored row is not visited a
        // second time under another name.
        if (!t || !t->BaseTable.trimmed().isEmpty() || t->IsView)
            continue;
        // The two flags are not listed and keep their default, false, until the loop over the
        // fields finds the columns.
        TTable table{t->TableName, {}};
        for (int f = 0; f < t->GetFieldCount(); ++f) {
            const TFieldProps *field = t->GetField(f);
            if (field->DataType == dtGraphic)
                table.graphics << field->FieldName;
            if (field->FieldName == QLatin1String("PATIENTS_ID"))
                table.patient = true;
            if (field->FieldName == QLatin1String("DATE_CONSULTATION"))
                table.date = true;
        }
        // Tables without a graphic field are dropped here, so their rows are never read.
        if (!table.graphics.isEmpty())
            tables << table;
    }
    const QString folder = dm.DatabaseFolder();
    // New disks, new image rows and the lines that refer to them are written inside one
    // transaction, since a line is of use only together with its image row.
    access->InTransaction([&] {
        access->ReloadTableMetadata(QStringLiteral("IMAGES"), false);
        access->ReloadTableMetadata(QStringLiteral("VIRTUAL_DISKS"), false);
        std::unique_ptr<TDBCache> disks = loadDisks(dm);
        // Three caches with separate jobs: the keys of the table, the row being changed, and the
        // image looked up for it. Loading an image thus does not disturb the walk or the open
        // edit.
        std::unique_ptr<TDBCache> keys = NewCache(dm);
        std::unique_ptr<TDBCache> row = NewCache(dm);
        std::unique_ptr<TDBCache> images = NewCache(dm);
        for (const TTable &t : tables) {
            // The key column is taken to be the table name with "_ID" after it, as in IMAGES and
            // IMAGES_ID.
            const QString key = t.name + QStringLiteral("_ID");
            // The field list is built per table, because naming a column that the table lacks
            // would make the query fail.
            QString fields = key;
            if (t.patient)
                fields += QStringLiteral(",PATIENTS_ID");
            if (t.date)
                fields += QStringLiteral(",DATE_CONSULTATION");
            for (const QString &g : t.graphics)
                fields += QLatin1Char(',') + g;
            // Only the keys are loaded for the whole table, from 0 to the largest signed 32-bit
            // integer. The graphic contents, which may be large, are read below for one row at a
            // time.
            TStepHelpers::LoadWholeRange(keys.get(), t.name, key, {0}, {2147483647}, key);
            for (keys->First(); !keys->Eof(); keys->Next()) {
                row->LoadKey(t.name, key, {keys->FieldByName(key)->Value()}, fields);
                row->First();
                // The row may be gone since its key was read.
                if (row->Eof())
                    continue;
                // A table without a consultation date gives its new images the present moment.
                const QVariant date = t.date ? row->FieldByName(QStringLiteral("DATE_CONSULTATION"))->Value()
                                             : QVariant(QDateTime::currentDateTime());
                // -1 stands for no patient column; the test for 1 or more below then leaves the
                // image without a patient.
                const int patient = t.patient ? row->FieldByName(QStringLiteral("PATIENTS_ID"))->AsInteger() : -1;
                for (const QString &g : t.graphics) {
                    TField *field = row->FieldByName(g);
                    TStringList lines;
                    lines.SetText(field->AsString());
                    // Only the first line with the mark is converted, and -1 means there is none.
                    // The comparison is in upper case. A converted line such as "*images_id=42"
                    // has no backslash after the word, so it is not matched again.
                    int at = -1;
                    for (int i = 0; i < lines.Count() && at < 0; ++i)
                        if (lines.Get(i).toUpper().contains(QLatin1String("*IMAGES\\")))
                            at = i;
                    if (at < 0)
                        continue;
                    // "*IMAGES\" is eight characters long, so "*IMAGES\SCAN1.JPG" gives
                    // "SCAN1.JPG". The name is cut to 255 characters.
                    const QString name = lines.Get(at).mid(8).left(255);
                    // Equal lower and upper bounds make this a search for exactly one file name.
                    images->LoadRange(QStringLiteral("IMAGES"), QStringLiteral("FileName"), {name}, {name},
                                      QStringLiteral("IMAGES_ID,PATIENTS_ID,DATE_CONSULTATION,FileName,Descriptor,"
                                                     "VIRTUAL_DISKS_ID "));
                    images->First();
                    if (images->Eof()) {
                        const QString file = folder + QStringLiteral("IMAGES\\") + name;
                        // With neither a row nor a file there is nothing to refer to, so the field
                        // keeps its old line.
                        if (!QFileInfo::exists(orvwin::LocalPath(file)))
                            continue;
                        // For a plain file name this is the database's IMAGES folder, the path
                        // step 53027 gave to disk 1, so that disk is normally found and none is
                        // made.
                        const int diskId = diskOf(dm, *disks, file.left(file.lastIndexOf(QLatin1Char('\\')) + 1));
                        images->Append();
                        images->FieldByName(QStringLiteral("IMAGES_ID"))->SetValue(access->GetID(QStringLiteral("IMAGES")));
                        images->FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"))->SetValue(diskId);
                        // An image without a known patient is left with an empty column, not with
                        // 0 or -1.
                        if (patient >= 1)
                            images->FieldByName(QStringLiteral("PATIENTS_ID"))->SetValue(patient);
                        images->FieldByName(QStringLiteral("DATE_CONSULTATION"))->SetValue(date);
                        images->FieldByName(QStringLiteral("FileName"))->SetValue(name);
                        images->FieldByName(QStringLiteral("Descriptor"))->SetValue(name);
                        images->Post();
                    }
                    // The image cache stands on the row found or on the one just posted, so both
                    // ways end with its key. Image 42 gives "*images_id=42"; the other lines of
                    // the field are left as they were.
                    lines.Put(at, QStringLiteral("*images_id=") +
                                      images->FieldByName(QStringLiteral("IMAGES_ID"))->AsString());
                    // A row can have several graphic fields. The first one changed opens the edit,
                    // and later ones join it.
                    if (row->State() != dsEdit && row->State() != dsInsert)
                        row->Edit();
                    field->SetValue(lines.Text());
                }
                // One post for the whole row, and none when no field was changed.
                if (row->State() == dsEdit || row->State() == dsInsert)
                    row->Post();
            }
        }
    });
    dm.InvalidateMetadataCache();
}

void SetVersion53029(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    // Deleting a disk only empties this column, unlike the link of IMAGES, where images in use
    // hold the disk back.
    TTableBuilder(dm)
        .AlterTable("RUBRICS", "Рубрики документов и изображений пациента")
        .AddField("VIRTUAL_DISKS_ID", st::Integer)
        .Link("VIRTUAL_DISKS_ID", "VIRTUAL_DISKS", daSetNull, "", "Виртуальный диск");
}

void SetVersion53030(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder b(dm);
    // RUBRIC_TYPES is created before RUBRICS is altered below, because the new link needs its
    // target to exist.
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

// The rubric types of images, letters and templates; every rubric gets the
// type after its TYPE and the disk of that type.  The reload under the
// name RUBRICS_TYPES and the three keys drawn are kept as they always were.
void SetVersion53031(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // The types and the rubrics that refer to them are written in one transaction.
    access->InTransaction([&] {
        access->ReloadTableMetadata(QStringLiteral("RUBRICS_TYPES"), false);
        // That name is no table: the two tables the step writes are loaded
        // themselves (both changed after the access last loaded them).
        access->ReloadTableMetadata(QStringLiteral("RUBRIC_TYPES"), false);
        access->ReloadTableMetadata(QStringLiteral("RUBRICS"), false);
        std::unique_ptr<TDBCache> cache = NewCache(dm);
        cache->LoadRange(QStringLiteral("RUBRIC_TYPES"), QStringLiteral("RUBRIC_TYPES_ID"), {0}, {2147483647},
                         QStringLiteral("*"));
        // The keys are fixed, because the rubrics below compute them from TYPE. The disks are the
        // two that step 53027 made: 1 for images, 2 for letters and templates.
        const struct
        {
            int id;
            const char *name;
            int disk;
        } types[] = {{1, "Изображения", 1}, {2, "Письма", 2}, {3, "Макеты", 2}};
        for (const auto &t : types) {
            cache->Append();
            cache->FieldByName(QStringLiteral("RUBRIC_TYPES_ID"))->SetValue(t.id);
            access->GetID(QStringLiteral("VIRTUAL_DISKS"));
            cache->FieldByName(QStringLiteral("NAME"))->SetValue(QString::fromUtf8(t.name));
            cache->FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"))->SetValue(t.disk);
            cache->Post();
        }
        // The cache is closed here because the same object is loaded with RUBRICS next.
        cache->CloseCache();
        TStepHelpers::LoadWholeRange(cache.get(), QStringLiteral("RUBRICS"), QStringLiteral("RUBRICS_ID"), {0},
                                     {2147483647});
        for (cache->First(); !cache->Eof(); cache->Next()) {
            cache->Edit();
            TField *type = cache->FieldByName(QStringLiteral("TYPE"));
            // A missing TYPE counts as 0 and is stored as such, so the rubric ends up among the
            // images.
            if (type->IsNull())
                type->SetValue(0);
            // TYPE counts from 0 and the type keys from 1: 0, 1 and 2 become 1, 2 and 3.
            const int rubricType = type->AsInteger() + 1;
            cache->FieldByName(QStringLiteral("RUBRIC_TYPES_ID"))->SetValue(rubricType);
            // This repeats the disks of the types table above: type 1 goes to disk 1, types 2 and
            // 3 to disk 2. A change there has to be made here too.
            cache->FieldByName(QStringLiteral("VIRTUAL_DISKS_ID"))->SetValue(rubricType == 1 ? 1 : 2);
            cache->Post();
        }
        cache->CloseCache();
    });
    dm.InvalidateMetadataCache();
}

// Compositions are recalculated only when they drifted beyond a bound.
void SetVersion53032(TdmMedicine &dm)
{
    // The bound is kept as a row of FM_PARAMS, with the value 5, and is inserted before the
    // procedures are created. NeedRecalcComposition is new in this step and is dropped first; the
    // other two get new texts.
    RunProcedures(dm, {DropProcedureText(QStringLiteral("NeedRecalcComposition")),
                       QStringLiteral("INSERT FM_PARAMS (PRM_NAME, PRM_VALUE) VALUES ('COST_RECALC_BOUND', 5)"),
                       ResourceProcedureText("db_needrecalccomposition_53032"), ResourceProcedureText("db_recalccompositions_53032"),
                       ResourceProcedureText("db_getmiddlecostprice_53032")});
}

void SetVersion53033(TdmMedicine &dm)
{
    // A cost cannot be deleted while an element of a composition still uses it.
    TTableBuilder(dm)
        .AlterTable("DM_SERV_MEDS", "Состав услуг")
        .AlterLink("DM_COSTS_ID", "DM_COSTS", daRestrict, "", "Затрата");
}

// The pairs run from 53011 to 53033 without a gap. The name and the function of a pair must carry
// the same number, which the compiler does not check.
const TStepEntry Entries[] = {
    {"SetVersion53011", &SetVersion53011}, {"SetVersion53012", &SetVersion53012},
    {"SetVersion53013", &SetVersion53013}, {"SetVersion53014", &SetVersion53014},
    {"SetVersion53015", &SetVersion53015}, {"SetVersion53016", &SetVersion53016},
    {"SetVersion53017", &SetVersion53017}, {"SetVersion53018", &SetVersion53018},
    {"SetVersion53019", &SetVersion53019}, {"SetVersion53020", &SetVersion53020},
    {"SetVersion53021", &SetVersion53021}, {"SetVersion53022", &SetVersion53022},
    {"SetVersion53023", &SetVersion53023}, {"SetVersion53024", &SetVersion53024},
    {"SetVersion53025", &SetVersion53025}, {"SetVersion53026", &SetVersion53026},
    {"SetVersion53027", &SetVersion53027}, {"SetVersion53028", &SetVersion53028},
    {"SetVersion53029", &SetVersion53029}, {"SetVersion53030", &SetVersion53030},
    {"SetVersion53031", &SetVersion53031}, {"SetVersion53032", &SetVersion53032},
    {"SetVersion53033", &SetVersion53033},
};

} // namespace steps_53011_cpp

// Without extern this const would stay private to the source file, and the linker could not find
// the table.
extern const TStepTable Steps53011 = StepTable("steps_53011.cpp", steps_53011_cpp::Entries);
