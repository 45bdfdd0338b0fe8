// The data steps 53027, 53028 and 53031 on databases made by the program's
// own run, with a database folder of their own: the virtual disks of the
// existing images, the image references inside graphic fields and the
// rubric types.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/engine/stepengine.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/query_rows.h"

#include <QtCore/QDateTime>
#include <QtCore/QRandomGenerator>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace test_steps_53027_cpp {

class Steps53027 : public stepdb::StepDatabase
{
protected:
    // 53027 gives the database folder's images a disk of their own.
    void SetUp() override
    {
        StepDatabase::SetUp();
        RunStepsInOwnFolder();
    }
    QString rows(const QString &sql)
    {
        QString text = test_support::RowsText(access, sql);
        return text.replace(DatabaseFolderText(), QStringLiteral("<db>\\"));
    }
    void insert(const QString &table, const QString &columns, const QString &values)
    {
        QStringList cs = columns.split(u','), vs = values.split(u',');
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(table)))
            if (!cs.contains(c, Qt::CaseInsensitive)) {
                cs << c;
                vs << QStringLiteral("0");
            }
        access.ExecSQL(QStringLiteral("alter table %1 disable trigger all").arg(table));
        access.ExecSQL(QStringLiteral("insert %1(%2) values(%3)").arg(table, cs.join(u','), vs.join(u',')));
        access.ExecSQL(QStringLiteral("alter table %1 enable trigger all").arg(table));
    }
    void runTo(int version)
    {
        const stepdb::TChainRun run = RunTo(version);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version);
    }
    void file(const QString &relative)
    {
        const QString path = QDir(DatabaseFolder()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A table with its metadata: the key, then the columns given as
    // name:datatype (12 graphic, 1 integer, 4 date and time).
    void table(const QString &name, const QStringList &columns)
    {
        QStringList ddl = {name + QStringLiteral("_ID int not null primary key")};
        QStringList fields = {name + QStringLiteral("_ID:1")};
        for (const QString &c : columns) {
            const QString type = c.section(u':', 1);
            ddl << c.section(u':', 0, 0) + (type == QLatin1String("12")  ? QStringLiteral(" text null")
                                            : type == QLatin1String("4") ? QStringLiteral(" datetime null")
                                                                          : QStringLiteral(" int null"));
            fields << c;
        }
        access.ExecSQL(QStringLiteral("create table %1 (%2)").arg(name, ddl.join(u',')));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL) values('%1', '%1_ID', 0, 0)")
                           .arg(name));
        int ord = 0;
        for (const QString &f : fields)
            access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                          "DATATYPE, FSIZE, FPREC, ORD) select '%1', '%2', 0, 1, METATYPE, %3, 0, 0, %4 "
                                          "from METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'PATIENTS_ID'")
                               .arg(name, f.section(u':', 0, 0), f.section(u':', 1))
                               .arg(++ord));
    }
    // Past the metadata cached for databases of this name by earlier runs.
    void metadataChanged()
    {
        access.ExecSQL(QStringLiteral("update CACHESYS set VERSION = VERSION + %1 where upper(ALIAS) in "
                                      "('META_TABLES', 'META_FIELDS', 'META_LINKS')")
                           .arg(QRandomGenerator::global()->bounded(1 << 30) + (1 << 20)));
    }
    int counter(const char *key)
    {
        return test_support::Value(access, QStringLiteral("select isnull(max(LAST_VALUE), 0) from ID_VALUES where "
                                                          "KEY_NAME = '%1'")
                                               .arg(QLatin1String(key)))
            .toInt();
    }
    // The images of the disk cases, the key counter of the disks at 0.
    void images()
    {
        access.ExecSQL(QStringLiteral("delete ID_VALUES where KEY_NAME = 'VIRTUAL_DISKS'"));
        const char *names[] = {"'C:\\PICS\\A.JPG'", "'c:\\pics\\b.jpg'", "' x.jpg '", "''", "null",
                               "'D:\\OTHER\\Y.JPG'", "'E:Z.JPG'", "'\\\\SRV\\SHARE\\Q.PNG'"};
        int id = 0;
        for (const char *n : names)
            insert("IMAGES", "IMAGES_ID,FileName", QStringLiteral("%1,%2").arg(++id).arg(QLatin1String(n)));
        access.ExecSQL(QStringLiteral("insert VIRTUAL_DISKS(VIRTUAL_DISKS_ID, LOGICAL_NAME, PHYSICAL_PATH) "
                                      "values(9, 'other', 'D:\\OTHER\\') update IMAGES set VIRTUAL_DISKS_ID = 9 where "
                                      "IMAGES_ID = 6"));
    }
};

// The disks by path (the first two and the one there before by key too),
// each image with its disk's path.
const char *const DisksAfter =
    "1|Изображения|<db>\\IMAGES\\|1;2|Письма и макеты|<db>\\LETTERS\\|0;9|other|D:\\OTHER\\|;"
    "new|C:\\PICS\\|C:\\PICS\\|0;new|E:\\|E:\\|0;new|\\\\SRV\\SHARE\\|\\\\SRV\\SHARE\\|0";
const char *const ImagesAfter = "1|C:\\PICS\\|A.JPG;2|C:\\PICS\\|B.JPG;3|<db>\\IMAGES\\|X.JPG;4||;5||;"
                                "6|D:\\OTHER\\|D:\\OTHER\\Y.JPG;7|E:\\|Z.JPG;8|\\\\SRV\\SHARE\\|Q.PNG";

class Steps53027Disks : public Steps53027
{
protected:
    void checkDisks()
    {
        EXPECT_EQ(rows(QStringLiteral("select case when VIRTUAL_DISKS_ID in (1, 2, 9) then cast(VIRTUAL_DISKS_ID as "
                                      "varchar) else 'new' end, LOGICAL_NAME, PHYSICAL_PATH, cast(IS_DEFAULT as int) "
                                      "from VIRTUAL_DISKS order by case when VIRTUAL_DISKS_ID in (1, 2, 9) then "
                                      "VIRTUAL_DISKS_ID else 10 end, PHYSICAL_PATH"))
                      .replace(QStringLiteral("|NULL"), QStringLiteral("|")),
                  QString::fromUtf8(DisksAfter));
        EXPECT_EQ(rows(QStringLiteral("select I.IMAGES_ID, D.PHYSICAL_PATH, I.FileName from IMAGES I left join "
                                      "VIRTUAL_DISKS D on D.VIRTUAL_DISKS_ID = I.VIRTUAL_DISKS_ID order by 1"))
                      .replace(QStringLiteral("NULL"), QString()),
                  QString::fromUtf8(ImagesAfter));
        // The new disks' keys come from the key pool, past those drawn for
        // disks 1 and 2 and past the disks there before.
        EXPECT_EQ(rows(QStringLiteral("select count(*) from VIRTUAL_DISKS where VIRTUAL_DISKS_ID > 9")),
                  QStringLiteral("3"));
        EXPECT_GE(counter("VIRTUAL_DISKS"),
                  test_support::Value(access, QStringLiteral("select max(VIRTUAL_DISKS_ID) from VIRTUAL_DISKS")).toInt());
    }
};

// 53027: one disk per folder of the file names, the names cut to their
// name part in capitals; a name without a folder goes to disk 1; an image
// on a disk or without a name stays.
TEST_F(Steps53027Disks, ImagesMoveOntoVirtualDisks)
{
    OpenBefore(53027);
    images();
    EXPECT_EQ(counter("VIRTUAL_DISKS"), 0);
    runTo(53027);
    checkDisks();
}

// A run that failed after the first disks were written runs again.
TEST_F(Steps53027Disks, ARunThatFailedHalfwayRunsAgain)
{
    OpenBefore(53027);
    images();
    db->InjectError(50000, 1, QStringLiteral("IMAGES set"));
    const stepdb::TChainRun failed = RunTo(53027);
    ASSERT_FALSE(failed.Ok);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 53026);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from VIRTUAL_DISKS where VIRTUAL_DISKS_ID in (1, 2)")),
              QStringLiteral("2"));
    runTo(53027);
    checkDisks();
}

// 53028: the first image line of each graphic field names its IMAGES row;
// a file only on the disk gets a row (with the row's patient and date, or
// none and now), a file nowhere leaves its line.
TEST_F(Steps53027, ImageLinesOfGraphicFieldsNameTheirRows)
{
    OpenBefore(53028);
    table(QStringLiteral("DATA_G"), {"PATIENTS_ID:1", "DATE_CONSULTATION:4", "PIC1:12", "PIC2:12"});
    table(QStringLiteral("TAB_G"), {"PIC:12"});
    metadataChanged();
    file(QStringLiteral("IMAGES/scan1.bmp"));
    file(QStringLiteral("IMAGES/sub/deep.bmp"));
    insert("IMAGES", "IMAGES_ID,FileName,VIRTUAL_DISKS_ID", "50,'known.bmp',1");
    access.ExecSQL(QStringLiteral("delete ID_VALUES where KEY_NAME in ('VIRTUAL_DISKS', 'IMAGES') "
                                  "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('VIRTUAL_DISKS', 10) "
                                  "insert ID_VALUES(KEY_NAME, LAST_VALUE) values('IMAGES', 100)"));
    access.ExecSQL(QStringLiteral(
        "insert DATA_G values(1, 7, '20200102', 'first' + char(13) + char(10) + '*Images\\scan1.bmp' + char(13) + "
        "char(10) + '*IMAGES\\scan2.bmp', 'text' + char(13) + char(10) + '*IMAGES\\known.bmp') "
        "insert DATA_G values(2, 0, null, '*IMAGES\\missing.bmp', null) "
        "insert TAB_G values(1, '*images\\sub\\deep.bmp')"));
    runTo(53028);
    const auto lines = [](QString s) { return s.replace(QLatin1String("\r\n"), QLatin1String("/")); };
    EXPECT_EQ(lines(rows(QStringLiteral("select DATA_G_ID, PIC1, PIC2 from DATA_G order by 1"))),
              QStringLiteral("1|first/*images_id=101/*IMAGES\\scan2.bmp/|text/*images_id=50/;2|*IMAGES\\missing.bmp|NULL"));
    EXPECT_EQ(lines(rows(QStringLiteral("select PIC from TAB_G"))), QStringLiteral("*images_id=102/"));
    EXPECT_EQ(rows(QStringLiteral("select IMAGES_ID, VIRTUAL_DISKS_ID, PATIENTS_ID, convert(varchar, "
                                  "DATE_CONSULTATION, 112), FileName, Descriptor from IMAGES where IMAGES_ID > 50 "
                                  "order by 1"))
                  .replace(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd")), QStringLiteral("today")),
              QStringLiteral("101|1|7|20200102|scan1.bmp|scan1.bmp;102|11|NULL|today|sub\\deep.bmp|sub\\deep.bmp"));
    EXPECT_EQ(rows(QStringLiteral("select VIRTUAL_DISKS_ID, LOGICAL_NAME, PHYSICAL_PATH from VIRTUAL_DISKS where "
                                  "VIRTUAL_DISKS_ID > 2")),
              QStringLiteral("11|<db>\\IMAGES\\sub\\|<db>\\IMAGES\\sub\\"));
}

// 53031: the three rubric types; each rubric gets the type after its TYPE
// (none counting as 0) and the type's disk.
TEST_F(Steps53027, RubricsTakeTheirTypesAndDisks)
{
    OpenBefore(53031);
    const char *types[] = {"null", "0", "1", "2"};
    int id = 0;
    for (const char *t : types)
        insert("RUBRICS", "RUBRICS_ID,TYPE", QStringLiteral("%1,%2").arg(++id).arg(QLatin1String(t)));
    runTo(53031);
    EXPECT_EQ(rows(QStringLiteral("select RUBRIC_TYPES_ID, NAME, VIRTUAL_DISKS_ID from RUBRIC_TYPES order by 1")),
              QStringLiteral("1|Изображения|1;2|Письма|2;3|Макеты|2"));
    EXPECT_EQ(rows(QStringLiteral("select RUBRICS_ID, TYPE, RUBRIC_TYPES_ID, VIRTUAL_DISKS_ID from RUBRICS order by 1")),
              QStringLiteral("1|0|1|1;2|0|1|1;3|1|2|2;4|2|3|2"));
}

} // namespace test_steps_53027_cpp
