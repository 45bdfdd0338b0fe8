// What the steps reach through the step data module besides their
// declarations (the guard, the database folder and its client files, the
// data request, the language, the form's texts, SQL at once on SQL Server,
// the progress window, TInd), the builder's items as they reach the
// descriptions and the database, the declaration reader's source, and the
// SQL texts found from their folder.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/data/fields.h"
#include "tests/support/query_rows.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"
#include "tools/vx_setup/modules/tabledecl.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_stepcontext_cpp {

// ---- a fixture step module

QStringList Calls;

// The guard with one and with two numbers.
void SetVersion90001(TdmMedicine &dm)
{
    if (dm.CacheHolds({45202}))
        return;
    TTableBuilder(dm)
        .CreateTable(QStringLiteral("ST_G1"))
        .AddField(QStringLiteral("ST_G1_ID"), st::Integer, "R")
        .Pk(QStringLiteral("ST_G1_ID"));
}
void SetVersion90002(TdmMedicine &dm)
{
    if (dm.CacheHolds({62111, 65099}))
        return;
    TTableBuilder(dm)
        .CreateTable(QStringLiteral("ST_G2"))
        .AddField(QStringLiteral("ST_G2_ID"), st::Integer, "R")
        .Pk(QStringLiteral("ST_G2_ID"));
}

// Trigger parts from lines and from a resource, the column order, custom
// lines of fields and links, lines shared by several fields, the flags.
void SetVersion90003(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable(QStringLiteral("ST_TLOG"))
        .AddField(QStringLiteral("ST_TLOG_ID"), st::Integer, "R")
        .AddField(QStringLiteral("WHAT"), st::String(20))
        .Pk(QStringLiteral("ST_TLOG_ID"));
    dm.StepCustom->Add(QStringLiteral("System=T"));
    dm.StepCustom->Add(QStringLiteral("CanModify=F"));
    b.CreateTable(QStringLiteral("ST_TRG"), QStringLiteral("Triggered"))
        .Order(QStringLiteral("ST_TRG_ID,B,A,MEDECINS_ID"))
        .Replication(true)
        .AddField(QStringLiteral("ST_TRG_ID"), st::Integer, "R")
        .SharedCustom(*dm.StepCustom)
        .AddField(QStringLiteral("A"), st::Integer, "", QStringLiteral("First"))
        .AddField(QStringLiteral("B"), st::Integer, "", QString(), {QStringLiteral("IsVisible=T")})
        .EndSharedCustom()
        .AddField(QStringLiteral("MEDECINS_ID"), st::Integer, "", QStringLiteral("Doctor"),
                  {QString(), QStringLiteral(" "), QStringLiteral("LookupValues=\"a;b\",\"c\""), QStringLiteral("x,y")})
        .Pk(QStringLiteral("ST_TRG_ID"))
        .Idx(QStringLiteral("idxA"), QStringLiteral("A"))
        .Link(QStringLiteral("MEDECINS_ID"), QStringLiteral("MEDECINS"), daSetNull, "", QStringLiteral("Doctor"),
              QString(), {QStringLiteral("MdGloss=F"), QStringLiteral(" ")})
        .TriggerLines(tpInsertHead, {QStringLiteral("@n int")})
        .TriggerLines(tpInsertBody,
                      {QStringLiteral("select @n = count(*) from inserted"),
                       QStringLiteral("insert ST_TLOG(ST_TLOG_ID, WHAT) select ST_TRG_ID, 'insert' from inserted")})
        .TriggerSql(tpUpdateBody, QStringLiteral("step_trigger_update_body"));
    Calls << QStringLiteral("StepCustom after 90003: %1").arg(dm.StepCustom->Count());
}
// Only the delete body: the insert and update parts stay as stored.
void SetVersion90004(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable(QStringLiteral("ST_TRG"))
        .TriggerLines(tpDeleteBody, {QStringLiteral(
                                        "insert ST_TLOG(ST_TLOG_ID, WHAT) select ST_TRG_ID + 1000, 'delete' from deleted")})
        .AlterIdx(QStringLiteral("idxA"), QStringLiteral("A,B"), "", QStringLiteral("idxAB"));
}
// The insert trigger's parts go.
void SetVersion90005(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable(QStringLiteral("ST_TRG")).DropTriggers({dtInsert});
}

const TStepEntry Entries[] = {{"SetVersion90001", &SetVersion90001}, {"SetVersion90002", &SetVersion90002},
                              {"SetVersion90003", &SetVersion90003}, {"SetVersion90004", &SetVersion90004},
                              {"SetVersion90005", &SetVersion90005}};
const TStepTable FixtureTable = StepTable("test_stepcontext.cpp", Entries);

class StepContext : public setupmods_fixture::SetupModsDb
{
protected:
    StepContext() : SetupModsDb(QStringLiteral("stepcontext")) {}
    void SetUp() override
    {
        SetupModsDb::SetUp();
        InitSchemaEngine();
        Calls.clear();
        CurrentStepVersion = 0;
        host = std::make_unique<TStepRunHost>(&access, &log);
        dm.reset(CreateDataModule<TdmMedicine>());
        dm->SetHost(host.get());
        dm->Log = [this](const QString &line) { lines << line; };
        catalog = std::make_unique<TStepCatalog>(std::initializer_list<const TStepTable *>{&FixtureTable});
        dm->SetCatalog(catalog.get());
    }
    void TearDown() override
    {
        dm.reset();
        host.reset();
        SetupModsDb::TearDown();
    }
    void setStored(int version)
    {
        access.ExecSQL(QStringLiteral("delete VERSION where MODULE = 'DATABASE' "
                                      "insert VERSION(MODULE, VERSION) values('DATABASE', %1)")
                           .arg(version));
    }
    // Runs the DATABASE steps up to the highest one.
    void run()
    {
        bool cont = true;
        dm->MainVersionBeforeExecute(cont);
    }
    QString text(const QString &sql) { return access.SelectValue(sql).toString(); }
    TStringList log;
    QStringList lines;
    std::unique_ptr<TStepRunHost> host;
    std::unique_ptr<TStepCatalog> catalog;
    std::unique_ptr<TdmMedicine> dm;
};

// ---- the guard

TEST_F(StepContext, TheGuardAsksForTheModulesAliasesWithOneOrTwoNumbers)
{
    struct Case
    {
        const char *stored;   // the CACHESYS alias present (none: "")
        bool g1, g2;          // whether 90001 ({45202}) and 90002 ({62111, 65099}) pass over
    };
    const Case cases[] = {
        {"", false, false},
        {"DATABASE#45202", true, false},
        {"database#45202", true, false}, // letter case
        {"DATABASE#65099", false, true}, // the second of two numbers
        {"DATABASE#62111", false, true},
        {"DATABASE#45203", false, false},
        {"RELEASE#45202", false, false}, // another module
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        access.ExecSQL(QStringLiteral("delete CACHESYS where ALIAS like '%#4520%' or ALIAS like '%#62111' or "
                                      "ALIAS like '%#65099'"));
        for (const char *t : {"ST_G1", "ST_G2"})
            if (TableExistsInDatabase(QLatin1String(t), &access))
                access.ExecSQL(QStringLiteral("drop table ") + QLatin1String(t));
        if (*c.stored)
            access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('%1', 1)").arg(QLatin1String(c.stored)));
        setStored(90000);
        const TStepEntry entries[] = {Entries[0], Entries[1]};
        const TStepTable table{"guards", entries, 2};
        TStepCatalog guards({&table});
        dm->SetCatalog(&guards);
        run();
        dm->SetCatalog(catalog.get());
        EXPECT_EQ(TableExistsInDatabase(QStringLiteral("ST_G1"), &access), !c.g1);
        EXPECT_EQ(TableExistsInDatabase(QStringLiteral("ST_G2"), &access), !c.g2);
        // A guarded step still records its number.
        EXPECT_EQ(stored(QStringLiteral("DATABASE")), 90002);
    }
    // The host's guard is the run form's: an empty list asks nothing.
    const qsizetype before = mark();
    EXPECT_FALSE(dm->CheckAlter(QStringLiteral("DATABASE"), QString()));
    EXPECT_EQ(journalCount(QStringLiteral("CACHESYS"), before), 0);
    EXPECT_TRUE(dm->CheckAlter(QStringLiteral("DATABASE"), QStringLiteral(" 1 , 90002")));
}

// ---- the builder's items

TEST_F(StepContext, TheBuildersItemsReachTheDescriptionsAndTheDatabase)
{
    setStored(90002);
    ASSERT_NO_THROW(run()) << lines.join(u'\n').toStdString();
    ASSERT_EQ(stored(QStringLiteral("DATABASE")), 90005);
    EXPECT_EQ(Calls, QStringList{"StepCustom after 90003: 0"});
    const auto custom = [&](const char *field) {
        return text(QStringLiteral("select CUSTOM from METAFIELD where TABLE_NAME = 'ST_TRG' and FIELD_NAME = '%1'")
                        .arg(QLatin1String(field)));
    };
    // The shared lines went to A and B (before their own), not to the
    // fields after EndSharedCustom; an empty line, a blank line and lines
    // holding ";" or "," stay lines of their own.
    EXPECT_EQ(custom("A"), QStringLiteral("System=T\r\nCanModify=F\r\nLabel=First"));
    EXPECT_EQ(custom("B"), QStringLiteral("System=T\r\nCanModify=F\r\nIsVisible=T"));
    EXPECT_EQ(custom("ST_TRG_ID"), QString());
    EXPECT_EQ(custom("MEDECINS_ID"), QStringLiteral("\r\n \r\nLookupValues=\"a;b\",\"c\"\r\nx,y\r\nLabel=Doctor"));
    EXPECT_EQ(text(QStringLiteral("select CUSTOM from TABLELINK where CHILD = 'ST_TRG' and PARENT = 'MEDECINS'")),
              QStringLiteral("Label=Doctor\r\nMdGloss=F\r\n "));
    // The column order.
    EXPECT_EQ(test_support::Column(access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = "
                                                          "'ST_TRG' order by ORD"))
                  .mid(0, 4),
              QStringList({"ST_TRG_ID", "B", "A", "MEDECINS_ID"}));
    // The index renamed in 90004.  (The alter of 90004 also made the table
    // not replicated again, which stores every trigger part anew: the
    // update parts it did not name stayed.)
    EXPECT_EQ(value(QStringLiteral("select count(*) from sysindexes where id = object_id('ST_TRG') and name = 'idxAB'")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from sysindexes where id = object_id('ST_TRG') and name = 'idxA'")), 0);

    // The parts stored: 90004 replaced only the delete body, 90005 emptied
    // the insert parts.
    const auto part = [&](const char *column) {
        return text(QStringLiteral("select %1 from METATABLE where TABLE_NAME = 'ST_TRG'").arg(QLatin1String(column)));
    };
    EXPECT_EQ(part("INSERT_HEAD"), QString());
    EXPECT_EQ(part("INSERT_BODY"), QString());
    EXPECT_TRUE(part("UPDATE_BODY").contains(QLatin1String("ST_TRG_ID + 2000, 'update'")));
    EXPECT_TRUE(part("DELETE_BODY").contains(QLatin1String("ST_TRG_ID + 1000, 'delete'")));
    // And the triggers made from them (the generated insert trigger's own
    // update fires the update trigger).
    access.ExecSQL(QStringLiteral("insert ST_TRG(ST_TRG_ID, A, B) values(1, 1, 1)"));
    access.ExecSQL(QStringLiteral("delete ST_TRG"));
    EXPECT_EQ(test_support::Column(access, QStringLiteral("select WHAT from ST_TLOG order by ST_TLOG_ID")),
              QStringList({"delete", "update"}));
}

// Before a version runs: the parts kept when a step leaves them empty.
TEST_F(StepContext, ATriggerPartLeftEmptyKeepsTheStoredOne)
{
    setStored(90002);
    const TStepEntry entries[] = {Entries[2], Entries[3]};
    const TStepTable table{"parts", entries, 2};
    TStepCatalog two({&table});
    dm->SetCatalog(&two);
    ASSERT_NO_THROW(run()) << lines.join(u'\n').toStdString();
    const auto part = [&](const char *column) {
        return text(QStringLiteral("select %1 from METATABLE where TABLE_NAME = 'ST_TRG'").arg(QLatin1String(column)));
    };
    EXPECT_EQ(part("INSERT_HEAD").trimmed(), QStringLiteral("@n int"));
    EXPECT_TRUE(part("INSERT_BODY").startsWith(QLatin1String("select @n = count(*) from inserted\r\n")));
    EXPECT_TRUE(part("UPDATE_BODY").contains(QLatin1String("ST_TRG_ID + 2000, 'update'")));
    // (The generated insert trigger's own update fires the update trigger.)
    access.ExecSQL(QStringLiteral("insert ST_TRG(ST_TRG_ID, A, B) values(1, 1, 1)"));
    access.ExecSQL(QStringLiteral("delete ST_TRG"));
    EXPECT_EQ(test_support::Column(access, QStringLiteral("select WHAT from ST_TLOG order by ST_TLOG_ID")),
              QStringList({"insert", "delete", "update"}));
}

TEST(TableBuilder, ItemsOfAModuleSetupsDescription)
{
    TComponent owner;
    TTableBuilder b(&owner);
    b.Version(4);
    b.AlterTable(QStringLiteral("T"))
        .System(false)
        .Replication(true)
        .DropTriggers({dtUpdate, dtDelete})
        .TriggerLines(tpDeleteHead, {QStringLiteral("@a int,"), QString(), QStringLiteral(" ")})
        .AddField(QStringLiteral("A"), st::Integer, "", QStringLiteral("Caption"), {QString(), QStringLiteral("k=a;b")})
        .Idx(QStringLiteral("idxA"), QStringLiteral("A"), "U", QStringLiteral("idxNew"))
        .AlterLink(QStringLiteral("M_ID"), QStringLiteral("M"), daRestrict, "", QStringLiteral("Master"),
                   QStringLiteral("M2_ID"), {QStringLiteral("x=1")});
    TTableStruct &t = b.Table();
    EXPECT_FALSE(t.System);
    EXPECT_TRUE(t.Replication);
    EXPECT_EQ(t.DropTriggers, TDropTriggerOptions({dtUpdate, dtDelete}));
    EXPECT_EQ(t.DeleteHead->Count(), 3);
    EXPECT_EQ(t.DeleteHead->Get(1), QString());
    EXPECT_EQ(t.DeleteHead->Get(2), QStringLiteral(" "));
    // In a module setup's description the caption comes first.
    EXPECT_EQ(t.Fields->GetItem(0)->Custom->Text(), QStringLiteral("Label=Caption\r\n\r\nk=a;b\r\n"));
    EXPECT_EQ(t.Indexes->GetItem(0)->NewName, QStringLiteral("idxNew"));
    TLinkItem *l = t.Links->GetItem(0);
    EXPECT_EQ(l->UpgradeAction, uaAlter);
    EXPECT_EQ(l->NewMasterFields, QStringLiteral("M2_ID"));
    EXPECT_EQ(l->Custom->Text(), QStringLiteral("Label=Master\r\nx=1\r\n"));
    EXPECT_THROW(b.TriggerSql(tpInsertBody, QStringLiteral("no_such_text")), EResNotFound);
}

// ---- the rest of the step context

TEST_F(StepContext, MssqlInATransactionRunsEachTextAndRollsBackOnAnError)
{
    access.ExecSQL(QStringLiteral("create table ST_AT(N int)"));
    dm->RunningStep = QStringLiteral("SetVersion54005");
    dm->RunMssqlInTransaction({QStringLiteral("insert ST_AT values(1)"), QStringLiteral("insert ST_AT values(2)")});
    EXPECT_EQ(value(QStringLiteral("select count(*) from ST_AT")), 2);
    EXPECT_THROW(dm->RunMssqlInTransaction({QStringLiteral("insert ST_AT values(3)"), QStringLiteral("select 1/0")}),
                 Exception);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ST_AT")), 2);
    EXPECT_FALSE(access.Connection()->InTransaction());

    // Oracle: the step's own refusal, or nothing.
    TDBAccess oracle;
    oracle.GetConnectionParams().SetServerType(2);
    TStepRunHost oracleHost(&oracle);
    dm->SetHost(&oracleHost);
    struct Case
    {
        TOnOracle on;
        const char *message;
    };
    const Case cases[] = {{TOnOracle::NotSupported, "SetVersion54005 for Oracle not supported."},
                          {TOnOracle::MssqlOnly, "SetVersion54005 is supported only for Microsoft SQL Server."},
                          {TOnOracle::RunNothing, ""}};
    for (const Case &c : cases) {
        QString message;
        try {
            dm->RunMssqlInTransaction({QStringLiteral("insert ST_AT values(4)")}, c.on);
        } catch (const EDBKernelError &e) {
            message = e.Message();
        }
        EXPECT_EQ(message, QLatin1String(c.message));
    }
    dm->SetHost(host.get());
    EXPECT_EQ(value(QStringLiteral("select count(*) from ST_AT")), 2);
}

TEST_F(StepContext, ClientFilesAreWrittenInTheDatabaseFolderOnly)
{
    // Without a folder: nothing written, one warning line naming the file.
    EXPECT_EQ(dm->DatabaseFolder(), QString());
    EXPECT_EQ(dm->OpenClientIni(QStringLiteral("EDITOR.INI")), nullptr);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Warning:")) && lines[0].contains(QLatin1String("EDITOR.INI")))
        << lines[0].toStdString();

    QTemporaryDir dir;
    // Loaded from a folder: a folder without the version file is no database folder.
    EXPECT_FALSE(host->LoadDatabaseInfo(dir.path()));
    EXPECT_EQ(dm->DatabaseFolder(), QString());
    QFile ver(dir.filePath(QStringLiteral("VARNODEX.VER")));
    ASSERT_TRUE(ver.open(QIODevice::WriteOnly));
    ver.close();
    EXPECT_TRUE(host->LoadDatabaseInfo(dir.path()));
    EXPECT_EQ(dm->DatabaseFolder(), dir.path() + QLatin1Char('\\'));
    host->SetDatabaseFolder(QString());
    EXPECT_EQ(dm->DatabaseFolder(), QString());
    host->SetDatabaseFolder(dir.path());
    EXPECT_EQ(dm->ClientFileName(QStringLiteral("MOTCONSU.FLD")), dir.path() + QStringLiteral("\\MOTCONSU.FLD"));

    for (const char *name : {"EDITOR.INI", "HtmlTemplates\\FRA\\Settings.INI"}) {
        std::unique_ptr<TIniFileFake> ini = dm->OpenClientIni(QLatin1String(name));
        ASSERT_NE(ini, nullptr) << name;
        ini->WriteString(QStringLiteral("DataBases"), QStringLiteral("DATA_HL7"), QStringLiteral(",2340,RIS"));
    }
    FreeIniFileCash();
    for (const char *name : {"EDITOR.INI", "HtmlTemplates/FRA/Settings.INI"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(f.readAll().contains("DATA_HL7=,2340,RIS")) << name;
    }
    EXPECT_EQ(lines.size(), 1);
}

// A link planted in the database folder leads no client file out of it: a
// link at the file, a link at a folder on the way and a link to nowhere are
// each refused with a warning line naming the file, and nothing is written
// outside; a plain name beside them is written.
TEST_F(StepContext, AClientFileBehindALinkOutOfTheDatabaseFolderIsNotWritten)
{
    QTemporaryDir dir, outside;
    host->SetDatabaseFolder(dir.path());
    QFile victim(outside.filePath(QStringLiteral("victim.ini")));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("[Keep]\nA=1\n");
    victim.close();
    ASSERT_TRUE(QFile::link(victim.fileName(), dir.filePath(QStringLiteral("EDITOR.INI"))));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("HtmlTemplates"))));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("new.fld")), dir.filePath(QStringLiteral("MOTCONSU.FLD"))));
    const char *refused[] = {"EDITOR.INI", "HtmlTemplates\\FRA\\Settings.INI", "MOTCONSU.FLD", "..\\up.ini"};
    for (const char *name : refused)
        EXPECT_EQ(dm->OpenClientIni(QLatin1String(name)), nullptr) << name;
    ASSERT_EQ(lines.size(), qsizetype(std::size(refused)));
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(QLatin1String("Warning:")) && lines[i].contains(QLatin1String(refused[i])))
            << lines[i].toStdString();
    {
        std::unique_ptr<TIniFileFake> ini = dm->OpenClientIni(QStringLiteral("PATIENTS.FLD"));
        ASSERT_NE(ini, nullptr);
        ini->WriteString(QStringLiteral("Fields"), QStringLiteral("NOM"), QStringLiteral("Name"));
    }
    FreeIniFileCash();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("PATIENTS.FLD"))));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("[Keep]\nA=1\n"));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"victim.ini"});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir.path()).path() + QStringLiteral("/up.ini")));
}

TEST_F(StepContext, LanguageFormTextsDataRequestAndTInd)
{
    for (const auto &[code, frenchOrSpanish] : {std::pair{"fra", true}, {"ESP", true}, {"RUS", false}, {"ENG", false}}) {
        host->SetLangCode(QLatin1String(code));
        EXPECT_EQ(dm->LangCode(), QLatin1String(code));
        EXPECT_EQ(dm->LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}), frenchOrSpanish) << code;
    }
    EXPECT_EQ(dm->FormText(12), QString::fromUtf8("Для выполнения настройки требуется монопольное подключение к базе "
                                                  "данных. Это невозможно пока к базе подключены другие пользователи"));
    ASSERT_NE(dm->DBR(), nullptr);
    EXPECT_EQ(dm->DBR()->DBAccess(), &access);
    EXPECT_NE(dm->DBR(), host->StepRequest());

    EXPECT_FALSE(dm->TInd->Active());
    for (int round = 0; round < 2; ++round) {
        dm->ResetTInd();
        EXPECT_TRUE(dm->TInd->IsEmpty());
        QStringList names;
        for (int i = 0; i < dm->TInd->FieldCount(); ++i)
            names << dm->TInd->Fields().Fields(i)->FieldName();
        EXPECT_EQ(names, QStringList({"NAME", "UNIQUE", "CLASTERED", "FIELDS", "PK", "UA", "NEW_NAME"}));
        EXPECT_EQ(dm->TInd->FieldByName(QStringLiteral("NAME"))->Size(), 30);
        EXPECT_EQ(dm->TInd->FieldByName(QStringLiteral("FIELDS"))->Size(), 100);
        EXPECT_EQ(dm->TInd->FieldByName(QStringLiteral("UA"))->DisplayLabel(), QStringLiteral(" *"));
        EXPECT_EQ(dm->TInd->FieldByName(QStringLiteral("PK"))->DataType(), ftBoolean);
        dm->TInd->AppendRecord({QStringLiteral("PRIMARY KEY"), true, true, QStringLiteral("A"), true});
        EXPECT_EQ(dm->TInd->RecordCount(), 1);
    }
}

TEST_F(StepContext, TheProgressOfASilentRunGoesToTheLog)
{
    auto &factory = TOrvAppComponentFactory::Instance();
    const unsigned char mode = factory.GetMode();
    factory.SetMode(AppModeSilent);
    {
        std::unique_ptr<TStepProgress> p = dm->StartProgress(QStringLiteral("Update DBKernel system fields"), 2);
        p->SetText(QStringLiteral("Update Table: PATIENTS"));
        p->Step();
        EXPECT_EQ(p->Position(), 1);
    }
    factory.SetMode(mode);
    EXPECT_EQ(lines, QStringList({"Update DBKernel system fields", "Update Table: PATIENTS"}));
}

// ---- the declaration reader and the SQL texts

TEST(TableDeclarations, ATextIsNamedInItsErrorsAndReadsItsOwnTriggerParts)
{
    TComponent owner;
    const QHash<int, TDBVersion *> versions{{1, new TDBVersion(&owner)}};
    try {
        tabledecl::Declare(QStringLiteral("table 1 create T\n  triggers x"), versions, {},
                           {QStringLiteral("Domain tables"), QStringLiteral("dom_")});
        ADD_FAILURE() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Domain tables, line 2: no trigger parts \"x\"."));
    }
    // "step_" + "trigger" + "_update_body": the test resource.
    TComponent other;
    const QList<TTableStruct *> tables =
        tabledecl::Declare(QStringLiteral("table 1 alter T\n  triggers trigger\n"), {{1, new TDBVersion(&other)}}, {},
                           {QStringLiteral("Domain tables"), QStringLiteral("step_")});
    ASSERT_EQ(tables.size(), 1);
    EXPECT_TRUE(tables[0]->UpdateBody->Text().contains(QLatin1String("'update'")));
}

// Every file under tools/vx_setup/sql is a text of the program, found by its
// name whatever the letter case, with no list to keep; two names that
// differ only in letter case would make one of them unreachable.
TEST(SetupSqlTexts, EveryFileOfTheFolderIsFoundAndNoTwoNamesDifferOnlyInCase)
{
    const QString folder = QStringLiteral(ORV_TEST_FIXTURES "/../../tools/vx_setup/sql");
    QHash<QString, QString> seen;
    int count = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QString name = it.fileName();
        EXPECT_TRUE(name.endsWith(QLatin1String(".sql"))) << path.toStdString() << ": not a .sql text";
        const QString key = name.toUpper().chopped(name.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive) ? 4 : 0);
        EXPECT_FALSE(seen.contains(key)) << path.toStdString() << " and " << seen.value(key).toStdString()
                                         << " differ only in letter case";
        seen.insert(key, path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(TDefaultResourceDataLoaderClass::LoadBytes(name.toLower()), f.readAll()) << path.toStdString();
        ++count;
    }
    EXPECT_GT(count, 50);
}

} // namespace test_stepcontext_cpp
