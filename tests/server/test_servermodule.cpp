// The server data module against the stand-in: one module per process, the
// program settings it takes, the report folders in the registry, Connect
// through IServerAccess and the shared table caches; the record-code helpers.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/win/registry.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/server/recordcode.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"
#include "tests/support/recording_dialog.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_servermodule_cpp {

// Runs the server data module on an in-memory database: its creation and single-instance rule,
// connecting, shared table caches, record codes and image lists. SetUp fills the process-wide
// environment first, because the module takes its settings from there while it is being created.
// After that create() makes the module, and connect() prepares the tables, swaps the loading hooks
// of its DBAccess1 and passes the login data through an Info object. Caches can be asked for only
// after both. TearDown destroys the module before it takes back the listeners, the registered
// database and the environment.
class Info : public IServerConnectInfo
{
public:
    QString server, database, login, password;
    void GetServer(QString &v) override { v = server; }
    void GetDatabase(QString &v) override { v = database; }
    void GetLogin(QString &v) override { v = login; }
    void GetPassword(QString &v) override { v = password; }
};

class ServerModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sends registry access to a file in the temporary folder, so that the report folders
        // written at creation do not land in the user's own registry.
        orvwin::SetUserRegistryFile(dir.filePath(QStringLiteral("registry.ini")));
        TKrnEnvironment &env = KrnEnv();
        env.DatabaseDriver = QStringLiteral("Standin");
        env.SAPassword = QStringLiteral("s3cret");
        env.LocalCachePath = dir.path() + QStringLiteral("/cache/");
        // This path has no closing backslash while the next one has it; the creation test expects
        // both to come out with exactly one.
        env.ReportsPath = QStringLiteral("C:\\Tessaron\\Reports");
        env.ReportsTempPath = QStringLiteral("C:\\Temp\\Reports\\");
        db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
        // The name registered here is the part after "memory:" in the server name that connect()
        // uses.
        RegisterStandinDatabase(QStringLiteral("servertest"), db);
    }
    void TearDown() override
    {
        // The module goes first, while the database is still registered and the environment still
        // set, since its destruction calls the destruction listeners.
        server.reset();
        ServerCreationListeners().clear();
        ServerDestructionListeners().clear();
        UnregisterStandinDatabase(QStringLiteral("servertest"));
        ResetEnvironment();
        orvwin::SetUserRegistryFile(QString());
    }
    TServer *create()
    {
        // The new module is made before reset() lets go of an old one, so calling this while a
        // module is alive throws instead of replacing it. Reset the fixture's pointer first, as
        // the single-instance test does.
        server.reset(CreateServerModule());
        // The global is a second, non-owning pointer to the same object; it is expected to be null
        // again once the module is destroyed.
        ServerModule = server.get();
        return server.get();
    }
    // Connects the module to a database with the kernel's metadata tables and
    // a CODES table (CODES_ID, NAME, CODE, LIB) of two rows.
    void connect()
    {
        {
            // The inner block ends this session before the module opens its own connection.
            auto s = db->Connect();
            s->Execute(QStringLiteral("create table CODES(CODES_ID int, NAME varchar(30), CODE varchar(10), "
                                      "LIB varchar(30))"));
            s->Execute(QStringLiteral("insert into CODES values (1, 'First', 'C1', 'Lib one')"));
            s->Execute(QStringLiteral("insert into CODES values (2, 'Second', '', 'Lib two')"));
        }
        server->DBAccess1->GetConnectionParams().SetParam(QStringLiteral("DbProvider"), QStringLiteral("ADO"));
        // The version check simply agrees and the macro loader does nothing, so the connect needs
        // no version or macro data in the database. All three hooks must be in place before
        // Connect runs.
        server->DBAccess1->VersionChecker = [](TDBAccess *, bool) { return true; };
        server->DBAccess1->MacroLoader = [](TDBAccess *) {};
        // The metadata tables exist before the load of the connect.
        server->DBAccess1->MetadataLoader = [](TDBAccess *a) {
            kernel_db::CreateMetadataTables(*a);
            // CODES_ID is entered as the key field, which lets the tests find a row with
            // LoadKeyFields and a single number.
            a->ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values ('CODES', 'CODES_ID', '', 'T')"));
            int ord = 0;
            for (const char *f : {"CODES_ID", "NAME", "CODE", "LIB"}) {
                // The order starts at 1, and that also picks the type: CODES_ID is the first and
                // becomes an integer, the other three become strings.
                ++ord;
                a->ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('CODES', '%1', %2, %3, 'F', 'T', 30, '')")
                               .arg(QString::fromLatin1(f))
                               .arg(ord)
                               .arg(ord == 1 ? dtInteger : dtString));
            }
            // Comes last because it reads the rows just inserted; run earlier, it would not know
            // CODES.
            a->LoadMetadata();
        };
        Info info;
        info.server = QStringLiteral("memory:servertest");
        info.database = db->DatabaseName();
        info.login = QStringLiteral("sa");
        info.password = QStringLiteral("pw");
        server->Connect(&info);
    }

    // Declared first and so destroyed last: the registry file and the cache folder lie inside it.
    QTemporaryDir dir;
    std::shared_ptr<TSqlServerStandin> db;
    std::unique_ptr<TServer> server;
};

} // namespace test_servermodule_cpp

using test_servermodule_cpp::ServerModuleTest;

TEST_F(ServerModuleTest, OnlyOneModuleAtATimeAndTheCountDoesNotDrift)
{
    QList<TServer *> created, destroyed;
    ServerCreationListeners().append([&](TServer *s) { created << s; });
    ServerDestructionListeners().append([&](TServer *s) { destroyed << s; });
    TServer *first = create();
    EXPECT_EQ(first->objectName(), QStringLiteral("Server"));
    EXPECT_EQ(created, QList<TServer *>{first});
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), first->DBAccess1);
    EXPECT_EQ(TServer::InstanceCount(), 1);
    // The language store's hidden instance of the class is not a second module.
    RegisterServerModuleClass();
    QObject *hidden = nullptr;
    // The returned object is deleted at once, so afterwards the out pointer is only compared with
    // null.
    delete GetTranslator()->CreateTestInstance(TServer::ClassInfo(), &hidden);
    EXPECT_NE(hidden, nullptr);
    EXPECT_EQ(TServer::InstanceCount(), 1);
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), first->DBAccess1);

    // Two attempts, because a wrong count may show only on the second. If a refused creation
    // lowered the count from 1 to 0, the next one would be let through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            std::unique_ptr<TServer> other(CreateServerModule());
            FAIL() << "a second module was created";
        } catch (const EServerModuleError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Instance of TServer is already created. Can't create other one"));
        }
        EXPECT_EQ(TServer::InstanceCount(), 1);
    }
    // The refused attempts left the first module as it was.
    EXPECT_EQ(created.size(), 1);
    EXPECT_TRUE(destroyed.isEmpty());
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), first->DBAccess1);

    server.reset();
    EXPECT_EQ(destroyed, QList<TServer *>{first}); // called with ServerModule, once
    EXPECT_EQ(ServerModule, nullptr);
    EXPECT_EQ(TServer::InstanceCount(), 0);
    EXPECT_EQ(TDBAccess::GetDefaultDBAccess(), nullptr);
    // The list is emptied along with the module, so a listener has to be added again for the next
    // module.
    EXPECT_TRUE(ServerDestructionListeners().isEmpty());
    create(); // a new module after the first is gone
    EXPECT_EQ(TServer::InstanceCount(), 1);
    EXPECT_EQ(destroyed.size(), 1);
}

TEST_F(ServerModuleTest, CreationTakesTheProgramSettingsAndRecordsTheReportFolders)
{
    TServer *s = create();
    EXPECT_EQ(s->DBAccess1->GetConnectionParams().GetParam(QStringLiteral("DRIVER")), QStringLiteral("Standin"));
    EXPECT_EQ(s->DBAccess1->Password, QStringLiteral("s3cret"));
    EXPECT_EQ(s->DBAccess1->CacheFolder, KrnEnv().LocalCachePath);
    EXPECT_EQ(s->ReportServer->Access(), s->DBAccess1);
    EXPECT_EQ(s->ReportServer->RegPath, QStringLiteral("tessafin"));
    EXPECT_FALSE(s->ReportServer->DoTranslate);
    EXPECT_EQ(s->ReportServer->TemplateDir(), QStringLiteral("C:\\Tessaron\\Reports\\"));
    EXPECT_EQ(ReportImagesDir(), QStringLiteral("C:\\Tessaron\\Reports\\Images\\"));
    EXPECT_EQ(s->LC1->GetConstByName(QStringLiteral("Edit")), QString::fromUtf8("Редактировать"));
    EXPECT_EQ(s->imToolE->Width, 24);
    EXPECT_TRUE(s->imToolH->Transparent);

    // Reads back through the redirected registry what the creation wrote for the report server.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\tessafin")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Template")), QStringLiteral("C:\\Tessaron\\Reports\\"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("TempDir")), QStringLiteral("C:\\Temp\\Reports\\"));

    // The shared request's settings.
    TDBRequest *r = s->GetRequest();
    // Both calls give the same object, so a setting changed by one user of the shared request is
    // seen by the next.
    EXPECT_EQ(s->GetRequest(), r);
    EXPECT_EQ(r->DBAccess(), s->DBAccess1);
    EXPECT_EQ(r->PacketRecords, -1);
    EXPECT_FALSE(r->ParentPacketRecords);
    EXPECT_TRUE(r->AutoJoin);
    EXPECT_FALSE(r->Cached || r->Compiled() || r->Distinct || r->JoinOptimization);
}

TEST_F(ServerModuleTest, ConnectOnTheStandinAndSharedTableCaches)
{
    create();
    connect();
    ASSERT_TRUE(server->DBAccess1->GetConnected());
    EXPECT_EQ(server->DBAccess1->GetServerType(), 1);
    EXPECT_EQ(server->DBAccess1->Login, QStringLiteral("sa"));
    IServerAccess *sa = server.get();
    QString name;
    sa->GetDatabaseName(name);
    EXPECT_EQ(name, db->DatabaseName());
    // Inserted through the interface before the cache is opened; finding key 3 in the cache
    // further down shows that both work on the same database.
    sa->ExecSQL(QStringLiteral("insert into CODES values (3, 'Third', 'C3', '')"));
    try {
        sa->OpenSQL(QStringLiteral("select 1"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TServer.OpenSQL is NOT implemented"));
    }
    try {
        sa->GetBufferDir(name);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GetBufferDir is not implemented"));
    }
    // An unassigned info is refused.
    EXPECT_ANY_THROW(sa->Connect(nullptr));

    TDBCache *codes = server->GetCache(QStringLiteral("CODES"));
    ASSERT_NE(codes, nullptr);
    EXPECT_TRUE(codes->GetActive());
    // The name is matched without regard to case, and the same cache comes back, not a second one.
    EXPECT_EQ(server->GetCache(QStringLiteral("codes")), codes);
    ASSERT_TRUE(codes->LoadKeyFields(QStringLiteral("CODES"), QString(), {3}));
    EXPECT_EQ(codes->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Third"));
}

TEST_F(ServerModuleTest, WithoutADriverSettingTheConnectionKeepsItsOwn)
{
    // Cleared before create(), as the driver is taken over at creation. With an empty setting the
    // driver set by hand below has to survive the connect.
    KrnEnv().DatabaseDriver.clear();
    create();
    server->DBAccess1->GetConnectionParams().SetParam(QStringLiteral("DRIVER"), QStringLiteral("Standin"));
    connect();
    EXPECT_TRUE(server->DBAccess1->GetConnected());
    EXPECT_EQ(server->DBAccess1->GetConnectionParams().GetParam(QStringLiteral("DRIVER")), QStringLiteral("Standin"));
}

TEST_F(ServerModuleTest, RecordCodes)
{
    create();
    connect();
    TDBCache *c = server->GetCache(QStringLiteral("CODES"));
    // The row is 1, First, C1, Lib one. CODES has no LABEL column, so LIB is the first match and
    // wins over CODE.
    ASSERT_TRUE(c->LoadKeyFields(QStringLiteral("CODES"), QString(), {1}));

    // The first of LABEL, LIB, CODE the cache has.
    EXPECT_EQ(GetRecordCode(c), QStringLiteral("Lib one"));
    EXPECT_EQ(TRecordCodeReader(c).CodeOrUnknown(), QStringLiteral("Lib one"));
    // Code fields: a missing field between two present ones gives two blanks;
    // an empty first part adds no blank.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("CODE,NOSUCH,NAME"), QStringLiteral("C1  First")},
        {QStringLiteral("NAME, CODE"), QStringLiteral("First C1")},
        {QStringLiteral("NOSUCH,NAME"), QStringLiteral("First")},
    };
    for (const auto &cs : cases) {
        // Naming fields replaces the choice among LABEL, LIB and CODE. "CODE,NOSUCH,NAME" gives
        // "C1", a blank, nothing, a blank and "First", so two blanks in a row. With "NOSUCH,NAME"
        // the text is still empty when NAME is added, so no blank goes before it. The blank after
        // the comma in "NAME, CODE" is ignored.
        c->CodeFields = cs.first;
        EXPECT_EQ(GetRecordCode(c), cs.second) << cs.first.toStdString();
        // The row-by-row reader gives the same.
        EXPECT_EQ(TRecordCodeReader(c).CodeOrUnknown(), cs.second) << cs.first.toStdString();
    }
    c->CodeFields = QStringLiteral("NOSUCH");
    EXPECT_EQ(GetRecordCode(c), QString());
    EXPECT_EQ(GetRecordCodeOrUnknown(c), QStringLiteral("???"));
    EXPECT_EQ(TRecordCodeReader(c).CodeOrUnknown(), QStringLiteral("???"));
    EXPECT_EQ(GetQuotedRecordCode(c), QString());
    // The event wins over CodeFields, which still names the missing field. The quoted form brings
    // its own leading blank, so callers can append it directly to a word.
    c->OnGetRecordCode = [](TDBCache *, QString &v) { v = QStringLiteral("from the event"); };
    EXPECT_EQ(TRecordCodeReader(c).CodeOrUnknown(), QStringLiteral("from the event"));
    EXPECT_EQ(GetQuotedRecordCode(c), QStringLiteral(" 'from the event'"));

    // The deletion question.
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    // The factory is process-wide. The test keeps its own shared pointer so that it can read the
    // recorded messages and switch the answer.
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    EXPECT_TRUE(ConfirmRecordQuestion(c));
    EXPECT_EQ(dialog->messages,
              QStringList{QStringLiteral("Etes-vous certain de vouloir supprimer l'enregistrement 'from the event' ?")});
    EXPECT_EQ(lccLastRecordCode, QStringLiteral(" 'from the event'"));
    // Without the event the code is empty again, as CodeFields is still "NOSUCH". The question
    // must then close up to "l'enregistrement ?" with a single blank, and the last record code is
    // overwritten even though the answer is no.
    c->OnGetRecordCode = nullptr;
    dialog->yes = false;
    EXPECT_FALSE(ConfirmRecordQuestion(c));
    EXPECT_EQ(dialog->messages.value(1), QStringLiteral("Etes-vous certain de vouloir supprimer l'enregistrement ?"));
    EXPECT_EQ(lccLastRecordCode, QString());
    // Takes the recording dialog out of the factory so that later tests do not get it.
    TOrvAppComponentFactory::Instance().Reset();
}

namespace test_servermodule_cpp {

// The module's lists carry their pictures; a bitmap of one has the list's
// size and visible pixels.
TEST_F(ServerModuleTest, ImageListsCarryPicturesAndGiveBitmaps)
{
    TServer *s = create();
    struct Case {
        TSharedImageList *list;
        int size, count;
    };
    // The expected counts come from the name lists, so adding a picture name needs no change here.
    const int actions = int(SharedActionImageNames().size()), tree = int(SharedTreeImageNames().size());
    const Case cases[] = {{s->imTree, 16, tree},    {s->imMap, 16, tree},       {s->imMenu, 16, actions},
                          {s->imToolE, 24, actions}, {s->imTooltD, 24, actions}, {s->imToolH, 24, actions}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        EXPECT_EQ(c.list->Count(), c.count);
        for (int i = 0; i < c.list->Count(); ++i) {
            const QImage b = GetImageListBitmap(c.list, i);
            ASSERT_EQ(b.size(), QSize(c.size, c.size));
            EXPECT_EQ(b.format(), QImage::Format_ARGB32);
            // Counts the pixels that are not fully transparent. A blank picture of the right size
            // would pass the size check but give 0 here.
            int visible = 0;
            for (int y = 0; y < b.height(); ++y)
                for (int x = 0; x < b.width(); ++x)
                    visible += qAlpha(b.pixel(x, y)) > 0;
            EXPECT_GT(visible, 10) << "picture " << i << " is empty";
        }
    }
    // The greyed list: same shapes, no colour, fainter.
    const QImage e = GetImageListBitmap(s->imToolE, 1), d = GetImageListBitmap(s->imTooltD, 1);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // The halving is an integer division: 255 becomes 127 and 0 stays 0, so transparent
            // areas, and with them the shape, are kept.
            EXPECT_EQ(qAlpha(d.pixel(x, y)), qAlpha(e.pixel(x, y)) / 2);
            EXPECT_EQ(qRed(d.pixel(x, y)), qGreen(d.pixel(x, y)));
        }
    // Valid indexes run from 0 to the count less one, so the count itself is the first one
    // refused. A missing list raises the same error as a bad index.
    EXPECT_THROW(GetImageListBitmap(s->imMenu, actions), EListError);
    EXPECT_THROW(GetImageListBitmap(s->imMenu, -1), EListError);
    EXPECT_THROW(GetImageListBitmap(nullptr, 0), EListError);
    // A picture of another size is scaled to the list's.
    TSharedImageList own(nullptr, 16);
    QImage big(32, 32, QImage::Format_ARGB32);
    big.fill(Qt::red);
    // Add returns the index of the new picture, 0 in an empty list. The 32 pixel square must come
    // back at 16, and the point 8, 8 lies in the middle, away from any edge effects of the
    // scaling.
    EXPECT_EQ(own.Add(big), 0);
    EXPECT_EQ(GetImageListBitmap(&own, 0).pixelColor(8, 8), QColor(Qt::red));
}

} // namespace test_servermodule_cpp
