// The user-department rows of the users' departments and the conversion
// of a field to numeric(19,4), called by test steps that the real engine
// runs on a database at 66083 (with the user and department columns that
// later steps add).
#include "tests/tools/vx_setup/steps/steprows.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/support/query_rows.h"

#include <gtest/gtest.h>

namespace test_usersync_cpp {

// The columns that later steps give the users and their departments, and
// a table whose fields are converted.
void SetVersion90001(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AddField("TYPE", st::Integer)
        .AddField("SPECIALISATION_ID", st::Integer)
        .AlterTable("MEDDEP")
        .AddField("SPECIALISATION_ID", st::Integer)
        .AddField("ARCHIVE", st::Logical)
        .CreateTable("ST_AMOUNTS")
        .AddField("ST_AMOUNTS_ID", st::Integer, "R")
        .Pk("ST_AMOUNTS_ID")
        .AddField("COST", st::Integer, "RH")
        .AddField("PRICE", st::Integer, "", "Цена", {"CanEdit=F", "MdGloss=T"});
}

void SetVersion90002(TdmMedicine &dm) { Synchronize_MEDDEP_and_MEDECINS(dm); }

// The table and field 90003 converts, and the field it declared (none: "").
QString ConvTable, ConvField, Declared;

void SetVersion90003(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable(ConvTable);
    ConvertFieldToNumeric(dm, dm.DbStruct.get(), ConvField);
    TTableStruct *t = dm.DbStruct->Table;
    Declared.clear();
    if (t->Fields->Count() == 0) {
        dm.DbStruct->ResetTable();
        return;
    }
    const TFieldItem *f = t->Fields->GetItem(0);
    QStringList d = {f->FieldName, f->DataType == dtNumeric ? QStringLiteral("numeric") : QStringLiteral("other"),
                     QStringLiteral("%1,%2").arg(QString::number(f->Size), QString::number(f->Precision)),
                     f->UpgradeAction == uaAlter ? QStringLiteral("alter") : QStringLiteral("other")};
    if (f->Options.Contains(foRequired))
        d << QStringLiteral("required");
    if (f->Options.Contains(foHidden))
        d << QStringLiteral("hidden");
    Declared = d.join(u' ') + QStringLiteral(": ") + f->Custom->Text().replace(QLatin1String("\r\n"), QLatin1String("|"));
}

const TStepEntry Entries[] = {{"SetVersion90001", &SetVersion90001},
                              {"SetVersion90002", &SetVersion90002},
                              {"SetVersion90003", &SetVersion90003}};
const TStepTable Table = StepTable("test_usersync.cpp", Entries);

// A progress bar that keeps its caption, maximum and position.
class TRecordingBar : public IProgressBarIndicator
{
public:
    explicit TRecordingBar(const QString &caption) : Caption(caption) {}
    bool GetHidden() const override { return hidden_; }
    void SetHidden(bool Value) override { hidden_ = Value; }
    int GetPosition() const override { return Position; }
    void SetPosition(int Value) override { Position = Value; }
    void SetText(const QString &Value) override { Q_UNUSED(Value); }
    void GetText(QString &Value) const override { Value = Caption; }
    int GetMin() const override { return 0; }
    int GetMax() const override { return Max; }
    void StepBy(int Delta) override { Position += Delta; }
    void SetMax(int Value) override { Max = Value; }
    QString Caption;
    int Max = 0, Position = 0;

private:
    bool hidden_ = false;
};

class UserSync : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        StepRows::SetUp();
        OpenAt(66083);
        run(90001);
        access.ExecSQL(QStringLiteral("delete MEDDEP"));
        // A user's archive flag may be null on databases of other series.
        access.ExecSQL(QStringLiteral("alter table MEDECINS alter column ARCHIVE bit null"));
        for (int dep : {10, 20, 30})
            insert(QStringLiteral("FM_DEP"), QStringLiteral("FM_DEP_ID,CODE"), QStringLiteral("%1,'D%1'").arg(dep));
        TdmKernel::SetWaitWindowMaker([this](const QString &caption) {
            bars.push_back(std::make_shared<TRecordingBar>(caption));
            return bars.back();
        });
    }
    void TearDown() override
    {
        TdmKernel::SetWaitWindowMaker(nullptr);
        StepRows::TearDown();
    }
    // The test steps from the stored version to Version through the real
    // engine; the lines the step context logged.
    QStringList run(int version, bool silent = false)
    {
        InitSchemaEngine();
        QStringList lines;
        TStringList log;
        TStepRunHost host(&access, &log);
        stepdb::TStepsUpTo steps({&Table}, version);
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        dm->SetCatalog(&steps.Catalog());
        dm->Log = [&lines](const QString &line) { lines << line; };
        auto &factory = TOrvAppComponentFactory::Instance();
        const unsigned char mode = factory.GetMode();
        if (silent)
            factory.SetMode(AppModeSilent);
        bool cont = true;
        dm->MainVersionBeforeExecute(cont);
        factory.SetMode(mode);
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version) << log.Text().toStdString();
        return lines;
    }
    void setStored(int version)
    {
        access.ExecSQL(QStringLiteral("update VERSION set VERSION = %1 where MODULE = 'DATABASE'").arg(version));
    }
    // A user: the key, type, department, speciality and archive (SQL
    // values).
    void user(int id, const char *type, const char *dep, const char *spec, const char *archive)
    {
        insert(QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID,NOM,TYPE,FM_DEP_ID,SPECIALISATION_ID,ARCHIVE"),
               QStringLiteral("%1,'U%1',%2,%3,%4,%5")
                   .arg(QString::number(id), QLatin1String(type), QLatin1String(dep), QLatin1String(spec),
                        QLatin1String(archive)));
    }
    QString meddep()
    {
        return rows(QStringLiteral("select MEDECINS_ID, FM_DEP_ID, SPECIALISATION_ID, cast(ARCHIVE as int) from "
                                   "MEDDEP order by MEDECINS_ID, FM_DEP_ID"));
    }
    int count(const QString &sql) { return test_support::Value(access, sql).toInt(); }
    std::vector<std::shared_ptr<TRecordingBar>> bars;
};

// ------------------------------------------------------------ the synchronisation

TEST_F(UserSync, EveryUserOfType1GetsARowForHisDepartmentOnce)
{
    access.ExecSQL(QStringLiteral("update MEDECINS set TYPE = 2"));
    const int others = count(QStringLiteral("select count(*) from MEDECINS"));
    // (user, type, department, speciality, archive)
    user(101, "1", "null", "5", "1");     // no department: counted, no row
    user(102, "1", "10", "null", "null"); // only the three keys
    user(103, "1", "10", "7", "1");       // archive true
    user(104, "1", "20", "8", "0");       // archive false
    user(105, "1", "20", "9", "1");       // has his row already
    user(106, "2", "10", "4", "0");       // another type
    user(107, "null", "10", "4", "0");    // no type
    user(108, "1", "30", "null", "1");    // a row for another department only
    insert(QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID,MEDECINS_ID,FM_DEP_ID,SPECIALISATION_ID,ARCHIVE"),
           QStringLiteral("900001,105,20,null,0"));
    insert(QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID,MEDECINS_ID,FM_DEP_ID"), QStringLiteral("900002,108,10"));
    const QString expected = QStringLiteral("102|10|NULL|NULL;103|10|7|1;104|20|8|0;105|20|NULL|0;108|10|NULL|NULL;108|30|NULL|1");

    run(90002);
    EXPECT_EQ(meddep(), expected);
    // New keys from the key pool, each once.
    EXPECT_EQ(count(QStringLiteral("select count(distinct MEDDEP_ID) from MEDDEP where MEDDEP_ID < 900001")), 4);
    // The window: the stored version, one step per user of type 1.
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->Caption, QStringLiteral("Version 90001"));
    EXPECT_EQ(bars[0]->Max, 6);
    EXPECT_EQ(bars[0]->Position, 6);
    EXPECT_EQ(others + 8, count(QStringLiteral("select count(*) from MEDECINS")));

    // A second run adds nothing; in silent mode the window is a log line.
    setStored(90001);
    const QStringList lines = run(90002, true);
    EXPECT_EQ(meddep(), expected);
    EXPECT_TRUE(lines.contains(QStringLiteral("Version 90001"))) << lines.join(u'\n').toStdString();
}

TEST_F(UserSync, WithoutUsersOfType1NothingIsShownOrInserted)
{
    access.ExecSQL(QStringLiteral("update MEDECINS set TYPE = 2"));
    user(101, "2", "10", "null", "null");
    const QStringList lines = run(90002, true);
    EXPECT_EQ(meddep(), QString());
    EXPECT_TRUE(bars.empty());
    EXPECT_FALSE(lines.contains(QStringLiteral("Version 90001"))) << lines.join(u'\n').toStdString();
}

// A failing insert fails the step; the rows before it stay, and the next
// run adds the rest.
TEST_F(UserSync, RowsBeforeAFailureStayAndARerunAddsTheRest)
{
    access.ExecSQL(QStringLiteral("update MEDECINS set TYPE = 2"));
    user(101, "1", "10", "null", "null");
    user(102, "1", "20", "null", "0");
    user(103, "1", "10", "7", "null"); // the first insert with a speciality fails
    user(104, "1", "30", "null", "null");
    db->InjectError(1205, 1, QStringLiteral("SPECIALISATION_ID) values"));
    InitSchemaEngine();
    {
        TStringList log;
        TStepRunHost host(&access, &log);
        stepdb::TStepsUpTo steps({&Table}, 90002);
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        dm->SetCatalog(&steps.Catalog());
        bool cont = true;
        EXPECT_ANY_THROW(dm->MainVersionBeforeExecute(cont));
    }
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 90001);
    EXPECT_EQ(meddep(), QStringLiteral("101|10|NULL|NULL;102|20|NULL|0"));
    run(90002);
    EXPECT_EQ(meddep(), QStringLiteral("101|10|NULL|NULL;102|20|NULL|0;103|10|7|NULL;104|30|NULL|NULL"));
}

// ------------------------------------------------------------ the conversion

TEST_F(UserSync, AFieldBecomesNumericWithItsCaptionAndFlags)
{
    struct Case
    {
        const char *table, *field;
        const char *declared; // what 90003 declared ("": nothing)
        const char *metafield; // the METAFIELD row after it (DATATYPE 8: numeric)
        const char *column;    // xtype, prec, scale, isnullable of the column
    };
    const Case cases[] = {
        {"ST_AMOUNTS", "COST", "COST numeric 19,4 alter required hidden: Label=COST|", "COST|8|19|4|True|False|Label=COST",
         "108|19|4|0"},
        {"ST_AMOUNTS", "PRICE", "PRICE numeric 19,4 alter: CanEdit=F|MdGloss=T|Label=Цена|",
         "PRICE|8|19|4|False|True|CanEdit=F\\nMdGloss=T\\nLabel=Цена", "108|19|4|1"},
        {"ST_NO_SUCH", "COST", "", "", ""},
        {"ST_AMOUNTS", "NO_SUCH", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        ConvTable = QLatin1String(c.table);
        ConvField = QLatin1String(c.field);
        setStored(90002);
        run(90003);
        EXPECT_EQ(Declared, QString::fromUtf8(c.declared));
        if (!*c.metafield)
            continue;
        const QStringList dump = stepdb::SchemaDump(access, {QStringLiteral("ST_AMOUNTS")});
        EXPECT_TRUE(dump.contains(QStringLiteral("  field ") + QString::fromUtf8(c.metafield))) << dump.join(u'\n').toStdString();
        EXPECT_EQ(rows(QStringLiteral("select xtype, prec, scale, isnullable from syscolumns where id = "
                                      "object_id('ST_AMOUNTS') and name = %1")
                           .arg(SqlStr(ConvField))),
                  QLatin1String(c.column));
    }
}

TEST_F(UserSync, TheConversionNeedsADescription)
{
    TStringList log;
    TStepRunHost host(&access, &log);
    std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
    dm->SetHost(&host);
    try {
        ConvertFieldToNumeric(*dm, nullptr, QStringLiteral("COST"));
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("procedure TdmMedicine710.ConvertFieldToNumeric: AStruc is not assigned"));
    }
}

} // namespace test_usersync_cpp
