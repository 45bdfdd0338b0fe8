// The document data module on the stand-in, with a fake query designer
// that reads a small definition of its own: the shared-before-private
// folder order, missing and refused names, loading once, the row count,
// copies and requests of a document, detail levels and the lookup use.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/statquery.h"

#include "tests/proto/lookup/lookup_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test_dbdata_cpp {

// Definition lines "KEY=value": TABLE, WHERE (a condition, may hold a
// parameter), LOCK, DISTINCT, INVALID (the tables do not validate) and
// FILTER (one filter row each).
class TFakeDesigner : public IStatQueryDesigner
{
public:
    // The filter set needs its NAME field and an open data set before LoadDefinition can append
    // rows to it.
    TFakeDesigner()
    {
        filters_.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        filters_.CreateDataSet();
    }
    void SetDBAccess(TDBAccess *) override {}
    // Drops the lines, the report and the filter rows together. LoadDefinition adds to what is
    // there, so a designer used twice would mix two definitions without this.
    void ClearDefinition() override
    {
        lines_.clear();
        report_ = TStatReport();
        filters_.EmptyDataSet();
    }
    void LoadDefinition(const QString &fileName) override
    {
        // Counted before the file is opened, so a failed read counts as well. The tests use the
        // number to prove that the designer was not asked at all.
        ++Loads;
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EDBKernelError(QStringLiteral("cannot read ") + fileName);
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Splits at the first equals sign, so a condition may hold others: "WHERE=T.DEPTS_ID =
            // :DEPT" gives the key WHERE and the value "T.DEPTS_ID = :DEPT".
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            lines_.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
        // Without a LOCK line the value is an empty text, which toInt turns into 0.
        report_.LockMode = lines_.value(QStringLiteral("LOCK")).toInt();
        report_.Title = lines_.value(QStringLiteral("TABLE"));
        // The multi-hash keeps repeated keys, so two FILTER lines give two rows. It returns the
        // newest value first, so the rows do not follow the order of the file.
        for (const QString &name : lines_.values(QStringLiteral("FILTER")))
            filters_.AppendRecord({name});
    }
    // The presence of the key decides, whatever its value, and the same holds for DISTINCT below.
    bool ValidateTables() override { return !lines_.contains(QStringLiteral("INVALID")); }
    bool ValidateFields() override { return true; }
    // Builds "all columns of T" from the lines read before, so LoadDefinition has to run first.
    // The table gets the alias T, and a WHERE line must use that alias in its condition.
    void BuildRequest(TDBRequest *request, TClientDataSet *, bool) override
    {
        TFromItem *from = request->From().Add();
        from->SetTableName(lines_.value(QStringLiteral("TABLE")));
        from->SetAlias(QStringLiteral("T"));
        TSelectItem *all = request->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(QStringLiteral("T"));
        if (lines_.contains(QStringLiteral("WHERE")))
            request->Where().Add()->SetText(lines_.value(QStringLiteral("WHERE")));
        request->Distinct = lines_.contains(QStringLiteral("DISTINCT"));
    }
    // Report and Filters hand out the designer's own members, so the pointers end with the
    // designer. A module that outlives it needs its own copies.
    const TStatReport *Report() const override { return &report_; }
    TClientDataSet *Filters() override { return &filters_; }
    // Static because the registered factory makes a new designer on request, and a test has no
    // instance to ask. SetUp sets it back to zero.
    static inline int Loads = 0;

private:
    QMultiHash<QString, QString> lines_;
    TStatReport report_;
    TClientDataSet filters_;
};

// Has data for file names ending in "stored.ini" and answers null for others, which sends the
// module on to the designer. It points at its own Data, so it must live as long as it is
// registered.
class TFakeStorage : public IStatReportsDataStorage
{
public:
    const TStatReportData *FindData(const QString &fileName) override
    {
        return fileName.endsWith(QLatin1String("stored.ini")) ? &Data : nullptr;
    }
    TStatReportData Data;
};

// Gives each test three temporary folders, the fake designer and a list of modules that is emptied
// before the database access goes.
class DBData : public lookup_fixture::LookupFixture
{
protected:
    DBData() : LookupFixture(QStringLiteral("dbdata")) {}
    // The base fixture comes first, since the access registered next belongs to it. The three
    // folder paths get a closing slash here because QTemporaryDir returns them without one.
    void SetUp() override
    {
        LookupFixture::SetUp();
        TDBAccess::RegisterDefaultDBAccess(&access);
        KrnEnv().SharedDocsPath = shared.path() + QLatin1Char('/');
        KrnEnv().PrivateTemplatesPath = personal.path() + QLatin1Char('/');
        KrnEnv().UserFormsPath = forms.path() + QLatin1Char('/');
        RegisterStatQueryDesigner([] { return std::make_unique<TFakeDesigner>(); });
        TFakeDesigner::Loads = 0;
    }
    void TearDown() override
    {
        // The modules go first, while the access and the environment they were loaded with are
        // still in place.
        modules.clear();
        RegisterStatQueryDesigner({});
        // The storage registered by a test is a local of its body and is already gone here, so the
        // pointer is cleared before anything can look up a document again.
        RegisterStatReportsDataStorage(nullptr);
        DBDataEditorHooks() = {};
        ResetEnvironment();
        FreeIniFileCash();
        TDBAccess::UnregisterDefaultDBAccess(&access);
        LookupFixture::TearDown();
    }
    // A failed ASSERT leaves this helper but not the calling test, which then goes on without the
    // file and reports the missing document too.
    void write(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The fixture owns the module. The returned pointer stays good when the vector grows, because
    // growing moves the unique_ptr and not the module.
    TDBData *module()
    {
        modules.emplace_back(CreateDataModule<TDBData>());
        return modules.back().get();
    }
    // Turns the outcome into text, so that a load which wrongly succeeds shows up as "<no error>"
    // in the comparison. Exceptions of other types pass through and fail the test.
    QString loadError(TDBData *m, const QString &name)
    {
        try {
            m->LoadDocument(name);
        } catch (const EDBKernelError &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }
    QTemporaryDir shared, personal, forms;
    std::vector<std::unique_ptr<TDBData>> modules;
};

TEST_F(DBData, TheSharedFolderComesFirstAndAMissingDocumentNamesBothPlaces)
{
    write(shared, QStringLiteral("both.ini"), "TABLE=DEPTS\n");
    write(personal, QStringLiteral("both.ini"), "TABLE=DOCTORS\n");
    write(personal, QStringLiteral("mine.ini"), "TABLE=DOCTORS\n");
    // The row counts tell the tables apart: DEPTS has 3 rows and DOCTORS has 5. For both.ini, 3
    // rows prove that the shared file won over the private one of the same name.
    const struct {
        const char *name;
        bool fromPrivate;
        const char *table;
        int rows;
    } cases[] = {{"both.ini", false, "DEPTS", 3}, {"mine.ini", true, "DOCTORS", 5}};
    for (const auto &c : cases) {
        TDBData *m = module();
        m->LoadDocument(QLatin1String(c.name));
        EXPECT_EQ(m->FromPrivateFolder, c.fromPrivate) << c.name;
        EXPECT_EQ(m->FileName, (c.fromPrivate ? personal : shared).filePath(QLatin1String(c.name))) << c.name;
        EXPECT_EQ(m->TemplateRequest->GetMainTableName(), QString::fromLatin1(c.table)) << c.name;
        // Chopping four characters takes off ".ini", so "both.ini" is expected as the document
        // name "both".
        EXPECT_EQ(m->GetDocumentName(), QString::fromLatin1(c.name).chopped(4));
        EXPECT_EQ(m->GetMainCache(), m->MainCache);
        m->MainCache->Open();
        EXPECT_EQ(m->MainCache->RecordCount(), c.rows) << c.name;
    }

    // A name holding a path is refused even where the file exists: "..\both.ini" ends in the name
    // of a real document. Each case takes a fresh module, since a loaded one ignores further
    // loads.
    const struct {
        const char *name, *error;
    } refused[] = {
        {"", "Document name is empty"},
        {"..\\both.ini", "Document name refused: ..\\both.ini"},
        {"sub/both.ini", "Document name refused: sub/both.ini"},
    };
    for (const auto &c : refused) {
        TDBData *m = module();
        EXPECT_EQ(loadError(m, QString::fromLatin1(c.name)), QString::fromLatin1(c.error)) << c.name;
        EXPECT_TRUE(m->FileName.isEmpty());
    }
    // The message lists both candidates in the order they are tried, the shared path first.
    EXPECT_EQ(loadError(module(), QStringLiteral("none.ini")),
              QStringLiteral("Document does not exist. Files: \r\n") + shared.filePath(QStringLiteral("none.ini")) +
                  QStringLiteral("\r\n") + personal.filePath(QStringLiteral("none.ini")));
    // The two good documents account for both loads. The refused names and the missing file failed
    // before the designer was asked to read.
    EXPECT_EQ(TFakeDesigner::Loads, 2);
}

TEST_F(DBData, LoadingOnceWithTheDesignerOrTheStoredData)
{
    write(shared, QStringLiteral("docs.ini"),
          "TABLE=DOCTORS\nWHERE=T.DEPTS_ID = :DEPT\nLOCK=1\nFILTER=Department\nFILTER=Code\n");
    // Without a designer the document cannot be read; nothing is kept.
    RegisterStatQueryDesigner({});
    TDBData *m = module();
    EXPECT_EQ(loadError(m, QStringLiteral("docs.ini")),
              QStringLiteral("Cannot load document docs.ini: statistic query designer not available"));
    EXPECT_TRUE(m->FileName.isEmpty());
    EXPECT_EQ(m->GetCacheCount(), 0);

    // The same module is used again on purpose: the failed attempt must leave it able to load.
    RegisterStatQueryDesigner([] { return std::make_unique<TFakeDesigner>(); });
    m->LoadDocument(QStringLiteral("docs.ini"));
    // Both further calls are ignored. The file other.ini was not written, so a real attempt to
    // load it would throw, and the load counter stays at 1.
    m->LoadDocument(QStringLiteral("docs.ini"));
    m->LoadDocument(QStringLiteral("other.ini"));
    EXPECT_EQ(TFakeDesigner::Loads, 1);
    EXPECT_EQ(m->Report->LockMode, 1);
    EXPECT_EQ(m->TFilters->RecordCount(), 2);
    // Copies the filter rows to the memory set, which then holds the same two, Department and
    // Code.
    m->SyncMemFilters();
    EXPECT_EQ(m->TMemFilters->RecordCount(), 2);
    EXPECT_TRUE(m->TemplateRequest->FindUpdatesFromItem());
    // The list of every row leaves the parameterised condition out.
    EXPECT_EQ(m->GetCacheCount(), 2);
    // With its condition switched off, the request needs no value for DEPT and returns all 5
    // doctors. The main cache keeps the condition, and DEPT = 7 leaves 3 of them.
    EXPECT_FALSE(m->AllCache->Request()->Where().GetItem(0)->Enabled());
    EXPECT_EQ(m->AllCache->PacketRecords, 50);
    m->AllCache->Open();
    EXPECT_EQ(m->AllCache->RecordCount(), 5);
    // The parameter has to be set before the main cache is opened, as its condition compares with
    // it.
    m->Request->GetParam(QStringLiteral("DEPT"))->SetAsInteger(7);
    m->MainCache->Open();
    EXPECT_EQ(m->MainCache->RecordCount(), 3);

    // A request filled from the document takes its lock mode.
    TDBRequest request;
    // The folder in the name is dropped and docs.ini is looked up in the document folders. This is
    // the second designer load of the test.
    LoadRequestFromDocument(&request, QStringLiteral("C:\\somewhere\\docs.ini"));
    EXPECT_EQ(request.GetMainTableName(), QStringLiteral("DOCTORS"));
    EXPECT_TRUE(request.NoLock);
    EXPECT_EQ(request.DBAccess(), &access);
    // An empty name and a null request both throw. Neither reaches the designer, as the load count
    // of 2 further down shows.
    EXPECT_THROW(LoadRequestFromDocument(&request, QString()), EDBKernelError);
    EXPECT_THROW(LoadRequestFromDocument(nullptr, QStringLiteral("docs.ini")), EDBKernelError);

    // Stored data of the file is taken without the designer.
    write(shared, QStringLiteral("stored.ini"), "TABLE=NOPE\n");
    TFakeStorage storage;
    TDBRequest stored;
    stored.SetDBAccess(&access);
    TFromItem *from = stored.From().Add();
    from->SetTableName(QStringLiteral("DEPTS"));
    from->SetAlias(QStringLiteral("D"));
    TSelectItem *all = stored.Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("D"));
    TStatReport report;
    report.LockMode = 2;
    // The storage holds plain pointers to these locals, so both have to live until the module has
    // loaded and opened its cache.
    storage.Data.Request = &stored;
    storage.Data.Report = &report;
    RegisterStatReportsDataStorage(&storage);
    TDBData *s = module();
    s->LoadDocument(QStringLiteral("stored.ini"));
    EXPECT_EQ(TFakeDesigner::Loads, 2);
    EXPECT_EQ(s->Report->LockMode, 2);
    s->MainCache->Open();
    EXPECT_EQ(s->MainCache->RecordCount(), 3);
}

TEST_F(DBData, TheRowCountAndCopiesOfADocument)
{
    write(shared, QStringLiteral("count.ini"), "TABLE=DOCTORS\n");
    write(shared, QStringLiteral("distinct.ini"), "TABLE=DOCTORS\nDISTINCT=1\n");
    // The list's settings ask for the count.
    TGridPropReader settings;
    // The settings are found by the document name without its extension and by the main table, so
    // "count" belongs to count.ini. They are saved before the load because the count is made
    // during it.
    settings.Name = QStringLiteral("count");
    settings.Key = QStringLiteral("DOCTORS");
    settings.NoRecordCount = false;
    settings.SaveAll();
    // Marks the present end of the statement journal, so that the next count takes in just what
    // this load sent.
    qsizetype from = mark();
    TDBData *counted = module();
    counted->LoadDocument(QStringLiteral("count.ini"));
    EXPECT_EQ(journalCount(QStringLiteral("count(*) CNT"), from), 1);
    EXPECT_EQ(counted->MainCache->TotalRecs(), 5);
    // A new mark leaves the first document's count query out. The second document has no saved
    // settings and is DISTINCT, and its cache is marked as not counted.
    from = mark();
    TDBData *uncounted = module();
    uncounted->LoadDocument(QStringLiteral("distinct.ini"));
    EXPECT_TRUE(uncounted->MainCache->HasOption(coNoCount));
    EXPECT_EQ(journalCount(QStringLiteral("count(*) CNT"), from), 0);

    // A copy works on the same document, from the saved request when
    // there is one.
    counted->RestoreOrSaveRequest();
    counted->TemplateRequest->Where().Add()->SetText(QStringLiteral("T.DEPTS_ID = 3"));
    // The caller owns the copy. It is a local here, so it is destroyed before TearDown takes the
    // access away.
    std::unique_ptr<TDBData> copy(counted->Duplicate());
    EXPECT_TRUE(copy->RequestOnly);
    EXPECT_EQ(copy->FileName, counted->FileName);
    EXPECT_EQ(copy->TemplateRequest->Where().Count(), 0);
    copy->MainCache->Open();
    EXPECT_EQ(copy->MainCache->RecordCount(), 5);
    counted->RestoreOrSaveRequest();
    EXPECT_EQ(counted->TemplateRequest->Where().Count(), 0);
}

TEST_F(DBData, DetailLevelsCopyACacheAndItsSiblings)
{
    TDBData *m = module();
    // The module lists its caches in the order of creation: master 0, detail 1, sibling 2. The
    // indexes used below rest on this order.
    auto *master = new TDBCache(m);
    auto *detail = new TDBCache(m);
    auto *sibling = new TDBCache(m);
    // Both caches share one master, which makes them siblings. Each gets a request of its own to
    // be copied from.
    for (TDBCache *c : {detail, sibling}) {
        auto *r = new TDBRequest(c);
        r->SetDBAccess(&access);
        c->SetRequest(r);
        c->OwnsRequest = true;
        c->SetMaster(master);
    }
    detail->setObjectName(QStringLiteral("Detail"));
    detail->Title = QStringLiteral("Level");
    detail->MasterFields = QStringLiteral("PARENT_ID");
    EXPECT_EQ(m->GetCacheCount(), 3);
    // Each level copies the detail and its sibling, so two levels add 2 * 2 caches to the 3
    // present, giving 7. Indexes 3 and 4 are level 1, and 5 and 6 are level 2.
    m->AddLevels(detail, 2);
    ASSERT_EQ(m->GetCacheCount(), 7);
    // Level 1 hangs under the detail, level 2 under level 1's copy of it.
    TDBCache *level1 = m->GetCache(3), *level2 = m->GetCache(5);
    EXPECT_EQ(level1->Master(), detail);
    EXPECT_EQ(m->GetCache(4)->Master(), detail);
    EXPECT_EQ(level2->Master(), level1);
    EXPECT_EQ(m->GetCache(6)->Master(), level1);
    EXPECT_EQ(level2->Title, QStringLiteral("Level"));
    EXPECT_EQ(level2->MasterFields, QStringLiteral("PARENT_ID"));
    try {
        // The top cache has no master and so no siblings to copy, which makes it an error. FAIL
        // ends the test if the call returns, so a missing exception cannot pass unnoticed.
        m->AddLevels(master, 1);
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot add levels to ") + master->Name() + QStringLiteral(": master is nil"));
    }
}

TEST_F(DBData, ALookupShowsItsTableOrItsSearchSource)
{
    TComponent owner;
    auto *lookup = new TDBLookupCore(&owner);
    lookup->SetAccess(&access);
    lookup->SetSearchTable(QStringLiteral("DEPTS"));
    TDBData *m = module();
    // With an empty document name the lookup decides. No file is read: the name is made of
    // "VLOOK_DOC_" and the search table.
    LoadDocumentFor(m, lookup, QString());
    EXPECT_EQ(m->FileName, QStringLiteral("VLOOK_DOC_DEPTS"));
    EXPECT_EQ(m->LookupTable, QStringLiteral("DEPTS"));
    EXPECT_FALSE(m->ApplyListSettings);
    m->MainCache->Open();
    EXPECT_EQ(m->MainCache->RecordCount(), 3);
    m->SetDefaultTitles();
    EXPECT_EQ(m->MainCache->Title, QStringLiteral("DEPTS"));

    // With a search source its request is taken and the list settings
    // apply.
    TDBData *withSource = module();
    auto *source = new TDBCache(&owner);
    auto *request = new TDBRequest(source);
    request->SetDBAccess(&access);
    TFromItem *from = request->From().Add();
    from->SetTableName(QStringLiteral("DEPTS"));
    from->SetAlias(QStringLiteral("D"));
    TSelectItem *all = request->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("D"));
    // The condition leaves 2 of the 3 departments, which tells the source's request from a plain
    // list of the table.
    request->Where().Add()->SetText(QStringLiteral("D.DEPTS_ID > 3"));
    source->SetRequest(request);
    lookup->SetSearchSource(source);
    withSource->LoadDocumentFrom(QString(), lookup);
    EXPECT_TRUE(withSource->ApplyListSettings);
    withSource->MainCache->Open();
    EXPECT_EQ(withSource->MainCache->RecordCount(), 2);

    // The source is taken off first, because its request would be used in place of the table name
    // under test.
    lookup->SetSearchSource(nullptr);
    lookup->SetSearchTable(QStringLiteral("NOPE"));
    // Without a lookup an empty name gets the plain error. With one, the unknown table is reported
    // instead.
    EXPECT_EQ(loadError(module(), QString()), QStringLiteral("Document name is empty"));
    TDBData *bad = module();
    try {
        bad->LoadDocumentFrom(QString(), lookup);
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot load doc: metadata for table NOPE was not found"));
    }

    // The record editors' registry answers for the table of a data set.
    EXPECT_EQ(m->GetTableEditorKind(m->MainCache), 0);
    DBDataEditorHooks().IsEditorRegistered = [](const QString &table) { return table == QLatin1String("DEPTS"); };
    EXPECT_EQ(m->GetTableEditorKind(m->MainCache), 1);
    EXPECT_EQ(m->GetEditorClass(m->MainCache), nullptr);
}

} // namespace test_dbdata_cpp
