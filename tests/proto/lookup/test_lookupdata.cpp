// The data side of the lookup: shared search sources, typed codes and
// stored key lists turned into rows and SQL, display texts and the data
// cache, linked fields of the bound record, master and dependent lookups.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lookup/lookupdata.h"

#include "tests/proto/lookup/lookup_fixture.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace test_lookupdata {

// Drives TDBLookupCore against a test database and checks both the resulting state and the SQL
// that was sent. Most tests create cores with lookup, resolve them through typed (from a code) or
// fromKeys (from stored keys), and then look at keys, texts and the selects journaled since a
// mark. Cores share more than they seem to: search sources are registered by table and subset,
// LookupDataCache is one object for the process, and the hooks are global functions. A test that
// installs a hook therefore has to remove it again.
class LookupData : public lookup_fixture::LookupFixture
{
protected:
    LookupData() : LookupFixture(QStringLiteral("lookupdata")) {}
    TDBLookupCore *lookup(const QString &table, const QString &codes = QStringLiteral("CODE"))
    {
        // The core is handed to owner and not deleted here. Its name takes the owner's child
        // count, and the name matters because it opens the error text checked in
        // PreparationErrors.
        auto *l = new TDBLookupCore(&owner);
        l->SetName(QStringLiteral("Lookup%1").arg(owner.children().size()));
        l->SetAccess(&access);
        l->SetSearchTable(table);
        l->SearchCodes = codes;
        l->LabelFields = QStringLiteral("NAME");
        l->LookupOwner = &owner;
        return l;
    }
    // The lookup's selected keys read from keys text.
    bool fromKeys(TDBLookupCore *l, const QString &keys, bool useCache = false)
    {
        // An empty text would give one empty key and not an empty list, since that is how
        // QString::split works.
        l->SelectedKeys = keys.split(QLatin1Char(','));
        return l->ResolveCode(false, useCache);
    }
    bool typed(TDBLookupCore *l, const QString &code)
    {
        // The first argument of ResolveCode makes CodeText the input instead of SelectedKeys; the
        // second leaves the data cache out.
        l->CodeText = code;
        return l->ResolveCode(true, false);
    }
    // Counts the selects journaled since the mark that mention the table anywhere in their text,
    // in upper or lower case, so a select that merely joins the table counts too.
    int selectsOn(const QString &table, qsizetype from)
    {
        int n = 0;
        for (const QString &s : selects(from))
            n += s.contains(table, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
    TComponent owner;
};

TEST_F(LookupData, SearchSourcesAreSharedPerTableAndSubset)
{
    TDBLookupCore *a = lookup("DOCTORS"), *b = lookup("DOCTORS"), *c = lookup("DOCTORS");
    c->SetDataSubSetCode(QStringLiteral("ACTIVE"));
    a->PrepareSearchSource(true);
    b->PrepareSearchSource(true);
    c->PrepareSearchSource(true);
    ASSERT_NE(a->SearchSource(), nullptr);
    EXPECT_EQ(a->SearchSource(), b->SearchSource());
    EXPECT_NE(a->SearchSource(), c->SearchSource());
    // Three prepared lookups give two sources: a and b share the one without a subset, while c has
    // its own for ACTIVE.
    EXPECT_EQ(RegisteredSearchSourceCount(), 2);
    EXPECT_EQ(a->KeyField(), QStringLiteral("DOCTORS_ID"));
    // The registry falls back to the table alone.
    TDBLookupCore *d = lookup("DOCTORS");
    // No source was registered for OTHER, so the search ends at the one registered for DOCTORS
    // without a subset, the source of a.
    d->SetDataSubSetCode(QStringLiteral("OTHER"));
    EXPECT_EQ(d->FindSharedSearchSource(), a->SearchSource());
}

TEST_F(LookupData, HooksBuildTheRequestAndAFailedSetupIsRememberedAndRaisedAgain)
{
    // A failed ASSERT leaves the test at once, so the hooks are cleared by a scope guard. One of
    // them captures the local counter by reference and must not be called after the test has
    // ended.
    const auto unhook = OnScopeExit([] {
        LookupRequestBuilder() = nullptr;
        LookupDocumentProvider() = nullptr;
        LookupDataSubSetFilter() = nullptr;
    });
    // The subset filter may keep a subset from splitting the sources.
    LookupDataSubSetFilter() = [](TDBLookupCore *) { return false; };
    TDBLookupCore *subset = lookup("DEPTS");
    subset->SetDataSubSetCode(QStringLiteral("S1"));
    EXPECT_TRUE(subset->SubSetPart().isEmpty());

    // The hook supplies the whole request and returns true to say so. Its alias D shows up in the
    // condition as D.CODE, and NAME is left out on purpose, so the source has no such field even
    // though the lookup uses it as a label.
    LookupRequestBuilder() = [](const QString &table, TDBRequest *r) {
        TFromItem *f = r->From().Add();
        f->SetTableName(table);
        f->SetAlias(QStringLiteral("D"));
        f->SetUpdates(true);
        for (const char *name : {"DEPTS_ID", "CODE"}) {
            TSelectItem *s = r->Select().Add();
            s->SetText(QString::fromLatin1(name));
            s->SetOrigin(QStringLiteral("D"));
        }
        return true;
    };
    const qsizetype m = mark();
    ASSERT_TRUE(typed(subset, QStringLiteral("sur")));
    EXPECT_TRUE(selects(m).last().contains("D.CODE = 'SUR'")) << selects(m).last().toStdString();
    EXPECT_EQ(subset->SearchSource()->FindField("NAME"), nullptr);

    int calls = 0;
    LookupDocumentProvider() = [&](TDBLookupCore *, const QString &doc, QString &, bool) {
        ++calls;
        throw Exception(QStringLiteral("no document ") + doc);
    };
    TDBLookupCore *l = lookup("DOCTORS");
    l->SetDocFileName(QStringLiteral("doc1"));
    const QString expected = QStringLiteral("Ошибка настройки лукапа для таблицы DOCTORS:\nno document doc1");
    // Both rounds must raise the same text, made of the table name and the provider's own message.
    // The counter stays at 1, which shows that the second error is the remembered one and the
    // provider was not asked again.
    for (int i = 0; i < 2; ++i) {
        try {
            l->PrepareSearchSource(false);
            FAIL();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
    EXPECT_EQ(calls, 1);
    // Another document lets go of the error.
    LookupDocumentProvider() = nullptr;
    // Changing the document name is what drops the remembered error; with the provider gone, the
    // preparation then succeeds from the table alone.
    l->SetDocFileName(QStringLiteral("doc2"));
    l->PrepareSearchSource(true);
    EXPECT_NE(l->SearchSource(), nullptr);
}

TEST_F(LookupData, PreparationErrors)
{
    TDBLookupCore *l = lookup("NOSUCH");
    try {
        // Missing metadata is an error even with false as the argument. An empty table name,
        // tested next, is an error only with true, which demands a source; with false the lookup
        // just stays without one.
        l->PrepareSearchSource(false);
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), l->Name() + QStringLiteral(": metadata for table NOSUCH was not found"));
    }
    TDBLookupCore *empty = lookup(QString());
    empty->PrepareSearchSource(false);
    EXPECT_EQ(empty->SearchSource(), nullptr);
    EXPECT_THROW(empty->PrepareSearchSource(true), EDBKernelError);
    // Without database access there is nothing to search, and resolving reports false instead of
    // raising an error.
    empty->SetAccess(nullptr);
    EXPECT_FALSE(empty->ResolveCode(false, false));
}

TEST_F(LookupData, TypedCodeGivesRowDisplayAndQuotedCondition)
{
    TDBLookupCore *l = lookup("DOCTORS");
    l->HintFields = QStringLiteral("DEPTS_ID");
    qsizetype m = mark();
    // The lower-case d15 finds the row with key 15, and the text is replaced by the code as
    // stored, D15. Code, label and hint come from the same row, so one select is enough.
    ASSERT_TRUE(typed(l, QStringLiteral("d15")));
    EXPECT_EQ(l->SelectedKeys, QStringList{"15"});
    EXPECT_EQ(l->CodeText, QStringLiteral("D15"));
    EXPECT_EQ(l->LabelText, QStringLiteral("Petrov"));
    EXPECT_EQ(l->CodeHint, QStringLiteral("7"));
    EXPECT_EQ(l->CommittedText, QStringLiteral("D15"));
    ASSERT_EQ(selectsOn("DOCTORS", m), 1);
    EXPECT_TRUE(selects(m).last().contains("DOCTORS.CODE = 'D15'")) << selects(m).last().toStdString();

    // A quote in the code is doubled, the code upper-cased.
    m = mark();
    ASSERT_TRUE(typed(l, QStringLiteral("ab'c")));
    EXPECT_TRUE(selects(m).last().contains("DOCTORS.CODE = 'AB''C'")) << selects(m).last().toStdString();
    EXPECT_EQ(l->SelectedKeys, QStringList{"16"});

    // ExtraWhere joins the condition; a code not found keeps the last state.
    l->ExtraWhere = QStringLiteral("DOCTORS.DEPTS_ID = 3");
    m = mark();
    // D15 belongs to department 7, as the hint above showed, so the extra condition for department
    // 3 excludes it. Each part stands in its own brackets, so an "or" inside one cannot change the
    // meaning of the whole.
    EXPECT_FALSE(typed(l, QStringLiteral("D15")));
    EXPECT_TRUE(selects(m).last().contains("(DOCTORS.CODE = 'D15') and (DOCTORS.DEPTS_ID = 3)"));
    EXPECT_EQ(l->SelectedKeys, QStringList{"16"});
    // The helper had already overwritten CodeText with D15; the failed search puts back the text
    // of the last row found, along with its key 16.
    EXPECT_EQ(l->CodeText, QStringLiteral("ab'c"));
}

TEST_F(LookupData, SeveralCodeFieldsMultiSelectAndAmbiguousCode)
{
    // Several code fields: the display joins them; the typed text is the
    // first field's.
    TDBLookupCore *l = lookup("DOCTORS", QStringLiteral("CODE,NAME"));
    // Only D12 is typed and compared with CODE, the first field, while the display adds NAME after
    // a blank.
    ASSERT_TRUE(typed(l, QStringLiteral("D12")));
    EXPECT_EQ(l->CodeText, QStringLiteral("D12 Ivanov"));

    // Multiple select: each comma part is a code.
    TDBLookupCore *multi = lookup("DOCTORS");
    multi->Style = lsMultiSelect;
    // The text is split at the comma and each part is trimmed and upper-cased, so " d12 , D15"
    // gives the keys 12 and 15 in the typed order. Codes and labels are joined with a comma and a
    // blank.
    ASSERT_TRUE(typed(multi, QStringLiteral(" d12 , D15")));
    EXPECT_EQ(multi->SelectedKeys, (QStringList{"12", "15"}));
    EXPECT_EQ(multi->CodeText, QStringLiteral("D12, D15"));
    EXPECT_EQ(multi->LabelText, QStringLiteral("Ivanov, Petrov"));

    // A code of two rows resolves to the first and leaves both in the
    // search source for the chooser.
    TDBLookupCore *twin = lookup("DOCTORS");
    ASSERT_TRUE(typed(twin, QStringLiteral("twin")));
    EXPECT_EQ(twin->SelectedKeys, QStringList{"20"});
    EXPECT_EQ(twin->SearchSource()->RecordCount(), 2);
    // A rejected row is not taken.
    TDBLookupCore *picky = lookup("DOCTORS");
    // The row of D12 has key 12 and is found, but the callback turns it down; with no other row to
    // take, the code counts as not found.
    picky->OnAcceptRecord = [](TDBCache *s) { return s->FieldByName("DOCTORS_ID")->AsInteger() != 12; };
    EXPECT_FALSE(typed(picky, QStringLiteral("D12")));
}

TEST_F(LookupData, StoredKeysFetchMissingOnesInOneRefresh)
{
    TDBLookupCore *l = lookup("DOCTORS");
    l->Style = lsMultiSelect;
    qsizetype m = mark();
    ASSERT_TRUE(fromKeys(l, "12"));
    ASSERT_EQ(selectsOn("DOCTORS", m), 1);
    EXPECT_TRUE(selects(m).last().contains("DOCTORS.DOCTORS_ID in (12)")) << selects(m).last().toStdString();

    m = mark();
    // Key 12 is already in the source, yet the new select asks for 12 and 15 together. One refresh
    // then leaves both rows there, and the texts of both keys can be built without a select per
    // key.
    ASSERT_TRUE(fromKeys(l, "12,15"));
    ASSERT_EQ(selectsOn("DOCTORS", m), 1) << journal(m).join("\n").toStdString();
    // The pattern allows either case and an optional blank after the comma, so it fixes the key
    // list and not the formatting of the SQL.
    EXPECT_TRUE(selects(m).last().contains(QRegularExpression("(?i)DOCTORS_ID in \\(12, ?15\\)"))) << selects(m).last().toStdString();
    EXPECT_EQ(l->SelectedKeys, (QStringList{"12", "15"}));
    EXPECT_EQ(l->CodeText, QStringLiteral("D12, D15"));
    EXPECT_EQ(l->LabelText, QStringLiteral("Ivanov, Petrov"));
}

TEST_F(LookupData, KeysThatAreNoIntegersAreRefused)
{
    TDBLookupCore *l = lookup("DOCTORS");
    // Keys of an integer field go into the SQL unquoted, as in (12), so a text that is no integer
    // must be refused. The journal check shows that the error comes before a select is sent.
    for (const char *bad : {"12) or (1=1", "x", "12;drop table DOCTORS"}) {
        const qsizetype m = mark();
        l->SelectedKeys = QStringList{QString::fromLatin1(bad)};
        EXPECT_THROW(l->ResolveCode(false, false), EDBKernelError) << bad;
        EXPECT_EQ(selectsOn("DOCTORS", m), 0) << bad;
    }
    // Surrounding blanks are trimmed and a minus sign is accepted, so " 12" and "-3" become 12,-3.
    EXPECT_EQ(l->KeysSqlList({" 12", "-3"}), QStringLiteral("12,-3"));
    // Text keys are quoted.
    TDBLookupCore *codes = lookup("DOCTORS");
    // CODE is a text field, and making it the key switches the list from bare integers to quoted
    // strings with inner quotes doubled.
    codes->SetKeyField(QStringLiteral("CODE"));
    EXPECT_EQ(codes->KeysSqlList({"a'b"}), QStringLiteral("'a''b'"));
}

TEST_F(LookupData, DataCacheServesKnownKeysAndForgetsChangedRows)
{
    TDBLookupCore *l = lookup("DOCTORS");
    l->LookupCacheSize = 5;
    ASSERT_TRUE(fromKeys(l, "12", true));
    // A line holds the key, an equals sign, then code, label and hint separated by commas. No hint
    // fields are set here, hence the trailing comma.
    EXPECT_EQ(LookupDataCache()->Line(l->DataCacheKey(), "12"), QStringLiteral("12=D12,Ivanov,"));
    // Clearing the lookup first means that the label checked afterwards can only come from the new
    // resolution, which must find it in the cache without a select.
    l->Clear(false);
    qsizetype m = mark();
    ASSERT_TRUE(fromKeys(l, "12", true));
    EXPECT_EQ(selectsOn("DOCTORS", m), 0);
    EXPECT_EQ(l->LabelText, QStringLiteral("Ivanov"));

    // A save through another cache of the table reaches the search source:
    // the line goes and the next resolution reads the new name.
    TDBRequest request;
    request.SetDBAccess(&access);
    TFromItem *from = request.From().Add();
    from->SetTableName("DOCTORS");
    from->SetUpdates(true);
    TSelectItem *all = request.Select().Add();
    all->SetText("*");
    all->SetOrigin("DOCTORS");
    // The editor has a request of its own and shares nothing with the lookup except the table. Its
    // Post must still reach the cached line, or the lookup would go on showing Ivanov.
    TDBCache editor;
    editor.SetName("Editor");
    editor.SetRequest(&request);
    editor.Open();
    ASSERT_TRUE(editor.Locate("DOCTORS_ID", 12, 0));
    editor.Edit();
    editor.FieldByName("NAME")->SetAsString("Ivanova");
    editor.Post();
    EXPECT_EQ(LookupDataCache()->Line(l->DataCacheKey(), "12"), QString());
    l->Clear(false);
    // With the cached line gone, the same call now has to go past the cache, and it picks up the
    // name just saved.
    ASSERT_TRUE(fromKeys(l, "12", true));
    EXPECT_EQ(l->LabelText, QStringLiteral("Ivanova"));
    editor.SetRequest(nullptr);
}

TEST_F(LookupData, DataCacheKeepsTheNewestCacheKeys)
{
    // The first call makes sure the shared cache exists; creating a second one by hand must then
    // raise an exception.
    LookupDataCache();
    EXPECT_THROW(TDBLookupDataCache(), Exception);
    QStringList keys;
    for (const char *t : {"DEPTS", "DOCTORS", "VISITS"}) {
        TDBLookupCore *l = lookup(t);
        l->LookupCacheSize = 2;
        TDBLookupRecordData d{"1", "c", "l", "h"};
        LookupDataCache()->Add(l, d);
        // Keys are prepended to match the newest-first order of CacheKeys. After DEPTS, DOCTORS
        // and VISITS with a size of 2, VISITS and DOCTORS remain and DEPTS has been pushed out.
        keys.prepend(l->DataCacheKey());
    }
    EXPECT_EQ(LookupDataCache()->CacheKeys(), keys.mid(0, 2));
    // A new core finds the line that another core stored, so the cache key follows from the
    // lookup's settings and not from the object.
    TDBLookupCore *visits = lookup("VISITS");
    TDBLookupRecordData found;
    found.Key = QStringLiteral("1");
    ASSERT_TRUE(LookupDataCache()->Find(visits, found));
    EXPECT_EQ(found.Label, QStringLiteral("l"));
    TDBLookupCore *depts = lookup("DEPTS");
    EXPECT_FALSE(LookupDataCache()->Find(depts, found));
}

TEST_F(LookupData, ChosenKeyAndLinkedFieldsAreWrittenToTheRecord)
{
    TDBRequest request;
    request.SetDBAccess(&access);
    TFromItem *from = request.From().Add();
    from->SetTableName("VISITS");
    from->SetUpdates(true);
    TSelectItem *all = request.Select().Add();
    all->SetText("*");
    all->SetOrigin("VISITS");
    TDBCache visits;
    visits.SetName("Visits");
    visits.SetRequest(&request);
    visits.Open();
    TDataSource source;
    source.SetDataSet(&visits);

    TDBLookupCore *l = lookup("DOCTORS");
    l->SetDataSource(&source);
    l->DataField = QStringLiteral("DOCTORS_ID");
    // With this option, choosing a doctor also fills fields of the visit that the doctor's row can
    // supply: D15 writes 15 to DOCTORS_ID and that doctor's department 7 to DEPTS_ID.
    l->Options = loCopyCascadeRefs;
    int changes = 0;
    l->OnDataChange = [&](TObject *, TField *) { ++changes; };
    QStringList vetoed;
    // The list collects the fields the filter is asked about, not refused ones: the hook returns
    // true and lets them through.
    LookupCascadeFieldFilter() = [&](TDataSet *, TFieldProps *f) {
        vetoed << f->FieldName;
        return true;
    };
    const auto unhook = OnScopeExit([] { LookupCascadeFieldFilter() = nullptr; });
    ASSERT_TRUE(typed(l, QStringLiteral("D15")));
    EXPECT_EQ(visits.State(), dsEdit);
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 15);
    EXPECT_EQ(visits.FieldByName("DEPTS_ID")->AsInteger(), 7);
    EXPECT_TRUE(vetoed.contains("DEPTS_ID"));
    // Two fields were written, but the change is reported once per choice.
    EXPECT_EQ(changes, 1);

    // Without the option nothing but the key is written; a veto keeps a field.
    LookupCascadeFieldFilter() = [](TDataSet *, TFieldProps *) { return false; };
    // Cancel drops the unposted edit and with it the 7 in DEPTS_ID. The field being null after the
    // next choice then shows that the filter's false kept it from being written.
    visits.Cancel();
    ASSERT_TRUE(typed(l, QStringLiteral("D12")));
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    EXPECT_TRUE(visits.FieldByName("DEPTS_ID")->IsNull());
    visits.Cancel();
    visits.SetRequest(nullptr);
}

TEST_F(LookupData, MasterKeysFilterTheDependentLookup)
{
    TDBLookupCore *dept = lookup("DEPTS");
    TDBLookupCore *doctor = lookup("DOCTORS");
    doctor->Options = loMasterFilter;
    // Each lookup collects its own side of the link: the doctor lookup finds its master here, and
    // the department lookup learns of its dependent only when it is asked below.
    doctor->CollectLinkedLookups();
    ASSERT_EQ(doctor->MasterLookups().size(), 1);
    dept->CollectLinkedLookups();
    ASSERT_EQ(dept->DependentLookups().size(), 1);

    // A master without a search source adds nothing.
    doctor->PrepareSearchSource(true);
    QString filter = QStringLiteral("NAME <> ''"), where;
    doctor->BuildDependentFilter(doctor->SearchSource()->Request(), filter, where);
    EXPECT_EQ(filter, QStringLiteral("NAME <> ''"));
    EXPECT_TRUE(where.isEmpty());

    dept->Style = lsMultiSelect;
    // Resolving the keys gives the master its search source and the two values 3 and 7 that the
    // cases below expect in the filters.
    ASSERT_TRUE(fromKeys(dept, "3,7"));
    // The server condition uses names qualified by the table and "is NULL"; the client filter uses
    // bare field names and "= NULL". Including keys joins equalities with "or". Excluding them
    // needs "and", because "<> 3 or <> 7" would hold for any department.
    struct Case {
        bool inclusive, nullPart;
        const char *server, *client;
    } cases[] = {
        {true, true, "((DOCTORS.DEPTS_ID = 3 or DOCTORS.DEPTS_ID = 7) or DOCTORS.DEPTS_ID is NULL)",
         "(NAME <> '') and ((DEPTS_ID = 3 or DEPTS_ID = 7) or DEPTS_ID = NULL)"},
        {false, true, "((DOCTORS.DEPTS_ID <> 3 and DOCTORS.DEPTS_ID <> 7) or DOCTORS.DEPTS_ID is NULL)",
         "(NAME <> '') and ((DEPTS_ID <> 3 and DEPTS_ID <> 7) or DEPTS_ID = NULL)"},
        {true, false, "(DOCTORS.DEPTS_ID = 3 or DOCTORS.DEPTS_ID = 7)",
         "(NAME <> '') and (DEPTS_ID = 3 or DEPTS_ID = 7)"},
    };
    const auto unhook = OnScopeExit([] { LookupNullMasterFilter() = nullptr; });
    for (const Case &c : cases) {
        doctor->OnGetDependentMode = [&](TDBLookupCore *master, bool &inclusive) {
            EXPECT_EQ(master, dept);
            inclusive = c.inclusive;
        };
        LookupNullMasterFilter() = [&](const QString &table, TDBLookupCore *) {
            EXPECT_EQ(table, QStringLiteral("DEPTS"));
            return c.nullPart;
        };
        // Both texts are passed in and changed by the call, so they start fresh in each case. The
        // client filter keeps its old content in brackets and adds the new part with "and".
        filter = QStringLiteral("NAME <> ''");
        where.clear();
        doctor->BuildDependentFilter(doctor->SearchSource()->Request(), filter, where);
        EXPECT_EQ(where, QString::fromLatin1(c.server));
        EXPECT_EQ(filter, QString::fromLatin1(c.client));
    }
    // With the hook gone the null part is still expected in the typed search below, so including
    // it is the default.
    LookupNullMasterFilter() = nullptr;
    doctor->OnGetDependentMode = nullptr;

    // A typed code of the dependent lookup searches within the masters.
    qsizetype m = mark();
    // No doctor has the code D12x, so the result is false; the point is the select, which must
    // carry both the upper-cased code and the master condition.
    EXPECT_FALSE(typed(doctor, QStringLiteral("D12x")));
    EXPECT_TRUE(selects(m).last().contains(
        "(DOCTORS.CODE = 'D12X') and ((DOCTORS.DEPTS_ID = 3 or DOCTORS.DEPTS_ID = 7) or DOCTORS.DEPTS_ID is NULL)"))
        << selects(m).last().toStdString();
    ASSERT_TRUE(typed(doctor, QStringLiteral("D15")));

    // A new master choice clears the dependent lookup.
    TDataSet *changed = nullptr;
    dept->OnMasterChanged = [&](TDBLookupCore *, TDataSet *ds) { changed = ds; };
    // The department's current row becomes the new master. The callback receives that data set,
    // and the doctor chosen just before, key 15, must be dropped since it may not belong to the
    // new department.
    dept->SetMaster(dept->SearchSource());
    EXPECT_EQ(changed, dept->SearchSource());
    EXPECT_TRUE(doctor->SelectedKeys.isEmpty());

    // The validator may refuse the pair.
    LookupChildFilterValidator() = [](TDBLookupCore *, TLinkInfo *) { return false; };
    const auto unhook2 = OnScopeExit([] { LookupChildFilterValidator() = nullptr; });
    // The refusal acts while links are collected, so the validator has to be set before
    // CollectLinkedLookups runs on a fresh core.
    TDBLookupCore *other = lookup("DOCTORS");
    other->Options = loMasterFilter;
    other->CollectLinkedLookups();
    EXPECT_TRUE(other->MasterLookups().isEmpty());
}

TEST_F(LookupData, ParameterListFillsSortedItemsWithTheirKeys)
{
    TDBLookupCore *l = lookup("DEPTS", QStringLiteral("NAME"));
    l->Style = lsParamList;
    l->ExtraWhere = QStringLiteral("DEPTS.DEPTS_ID <> 9");
    // Items and ParamKeys run in parallel, so Cardiology at index 0 has key 3 and Surgery at index
    // 1 has key 7. The extra condition keeps department 9 out of both lists.
    l->FillDropDown();
    EXPECT_EQ(l->Items, (QStringList{"Cardiology", "Surgery"}));
    EXPECT_EQ(l->ParamKeys, (QStringList{"3", "7"}));
    // Unchanged: no second query.
    const qsizetype m = mark();
    l->FillDropDown();
    EXPECT_EQ(selectsOn("DEPTS", m), 0);
    // The chosen item resolves by its key.
    l->ItemIndex = 1;
    l->CodeText = QStringLiteral("Surgery");
    ASSERT_TRUE(l->ResolveCode(true, false));
    EXPECT_EQ(l->SelectedKeys, QStringList{"7"});
}

} // namespace test_lookupdata
