// Master/detail links, active-filter constants and the request field
// helpers, on a small patient fixture of the stand-in.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QTemporaryDir>

#include "tests/dbkernel/meta_fixture.h"
#include "tests/dbkernel/patient_fixture.h"

#include <gtest/gtest.h>

namespace test_cachelinks_cpp {

using patientfixture::LinksDb;

// ------------------------------------------------------ request field helpers

TEST(CacheLinkNames, EmbeddedRequestIdBracketedNamesAndUnderscores)
{
    EXPECT_EQ(ParseEmbeddedRequestID("EMB_DBREQ12"), 12);
    EXPECT_EQ(ParseEmbeddedRequestID("EMB_DBREQx"), 0);
    EXPECT_EQ(ParseEmbeddedRequestID("X_EMB_DBREQ1"), 0);
    EXPECT_EQ(ParseEmbeddedRequestID("EMB_DBREQ"), 0);

    QString t = "keep", f = "keep";
    EXPECT_TRUE(SplitBracketedName("<PATIENTS.NOM>", t, f));
    EXPECT_EQ(t, "PATIENTS");
    EXPECT_EQ(f, "NOM");
    EXPECT_TRUE(SplitBracketedName("<A.B.C>", t, f));
    EXPECT_EQ(t, "A");
    EXPECT_EQ(f, "B.C");
    for (const char *bad : {"<PATIENTS>", "PATIENTS.NOM", "<PATIENTS.NOM", "<", ""})
        EXPECT_FALSE(SplitBracketedName(bad, t, f)) << bad;

    EXPECT_EQ(SpacesToUnderscores("Current patient  id"), "Current_patient__id");
}

TEST_F(LinksDb, RequestFieldSQLFromSelectItemsAndFromItems)
{
    access.Macros.AddMacros("%UP=upper(%1)");
    auto *r = request("R");
    EXPECT_EQ(GetRequestFieldSQL(r, "X"), "X"); // no FROM items
    metafixture::AddFrom(r, "VISITS", "V");
    metafixture::AddFrom(r, "PATIENTS", "");
    r->UpdateTarget = QString();
    metafixture::AddColumn(r, "REMARK", "V");
    metafixture::AddColumn(r, "NOM", "");
    TSelectItem *e = metafixture::AddColumn(r, "%UP(V.REMARK)", "");
    e->IsExpr = true;
    e->SetAlias("UREMARK");

    EXPECT_EQ(GetRequestFieldSQL(r, "remark"), "V.REMARK");
    EXPECT_EQ(GetRequestFieldSQL(r, "NOM"), "NOM");
    EXPECT_EQ(GetRequestFieldSQL(r, "UREMARK"), "upper(V.REMARK)");
    // Not selected: the main table's FROM item qualifies the name.
    EXPECT_EQ(GetRequestFieldSQL(r, "VISITS_ID"), "V.VISITS_ID");
    r->From().GetItem(1)->SetUpdates(true);
    EXPECT_EQ(GetRequestFieldSQL(r, "NE_LE"), "PATIENTS.NE_LE");

    // The display form: the alias of an expression, the first FROM item.
    EXPECT_EQ(GetRequestFieldSQLLang(r, "UREMARK"), "UREMARK");
    EXPECT_EQ(GetRequestFieldSQLLang(r, "NE_LE"), "V.NE_LE");
    e->SetAlias(QString());
    EXPECT_EQ(GetRequestFieldSQLLang(r, "%UP(V.REMARK)"), "%UP(V.REMARK)");
}

TEST_F(LinksDb, RequestFieldSQLQuotesTheNameOfAFieldNotSelected)
{
    auto *r = request("R");
    const QString hostile = "REMARK = 'zz' or 1=1 or REMARK";
    EXPECT_EQ(GetRequestFieldSQL(nullptr, "a]b"), "[a]]b]");
    EXPECT_EQ(GetRequestFieldSQL(r, "ORDER"), "[ORDER]"); // no FROM items
    EXPECT_EQ(GetRequestFieldSQLLang(r, "VISIT NOTE"), "[VISIT NOTE]");
    metafixture::AddFrom(r, "VISITS", "V");
    EXPECT_EQ(GetRequestFieldSQL(r, "VISIT NOTE"), "V.[VISIT NOTE]");
    EXPECT_EQ(GetRequestFieldSQL(r, hostile), "V.[" + hostile + "]");
    EXPECT_EQ(GetRequestFieldSQLLang(r, "x]"), "V.[x]]]");
    EXPECT_THROW(GetRequestFieldSQL(r, ""), EInvalidArgument);

    // On the server the name is one column: the odd one is found, the
    // hostile one is an unknown column instead of a condition on all rows.
    access.ExecSQL("alter table VISITS add [VISIT NOTE] varchar(10)");
    access.ExecSQL("update VISITS set [VISIT NOTE] = 'n' where VISITS_ID = 11");
    auto touched = [&](const QString &field) {
        return access.ExecSQL("update V set REMARK = REMARK from VISITS V where " + GetRequestFieldSQL(r, field) +
                              " = 'n'");
    };
    EXPECT_EQ(touched("VISIT NOTE"), 1);
    EXPECT_THROW(touched(hostile), Exception);
}

TEST_F(LinksDb, RequestFieldSQLLangExtractsTheSessionLanguageOfLangColumns)
{
    access.SetLanguage(2);
    auto *r = request("R");
    metafixture::AddFrom(r, "PATIENTS", "P");
    metafixture::AddColumn(r, "NOTE", "P");
    const QString sql = GetRequestFieldSQLLang(r, "NOTE");
    EXPECT_EQ(sql, access.GetLangTextSQL("P.NOTE"));
    EXPECT_TRUE(sql.contains("CHARINDEX")) << sql.toStdString();
    // Not selected, found through the first FROM item's table.
    auto *r2 = request("R2");
    metafixture::AddFrom(r2, "PATIENTS", "P");
    EXPECT_EQ(GetRequestFieldSQLLang(r2, "NOTE"), access.GetLangTextSQL("P.NOTE"));
    EXPECT_EQ(GetRequestFieldSQLLang(r2, "NOM"), "P.NOM");
    // The plain form never wraps.
    EXPECT_EQ(GetRequestFieldSQL(r, "NOTE"), "P.NOTE");
}

TEST_F(LinksDb, FindMasterLinkPrefersTheLinkOnTheMasterKey)
{
    master->Open();
    TLinkInfo *l = FindMasterLink(master, "VISITS");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->RefFields, "PATIENTS_ID");
    // Two links to TRANSFERS: the one on the master's key fields.
    l = FindMasterLink(master, "transfers");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->RefFields, "PATIENTS_ID");
    EXPECT_EQ(l->Child, "TRANSFERS");
    // A table's link to itself is never a master link; no link at all: nil.
    EXPECT_EQ(FindMasterLink(master, "PATIENTS"), nullptr);
    EXPECT_EQ(FindMasterLink(master, "METATABLE"), nullptr);
}

// ------------------------------------------------------------ master/detail

TEST_F(LinksDb, DetailFollowsItsMasterThroughTheTableLink)
{
    master->Open();
    ASSERT_TRUE(master->Locate("PATIENTS_ID", 1, 0));
    OpenLinkAndActivate(master, detail);
    // One condition added, from the single link VISITS.PATIENTS_ID.
    ASSERT_EQ(detailReq->Where().Count(), 1);
    EXPECT_EQ(detailReq->Where().GetItem(0)->GetText(), "V.PATIENTS_ID = :PATIENTS_ID");
    EXPECT_EQ(detailKeys(), (QList<int>{10, 11}));

    // Same master record: nothing reloads, no second condition.
    const qsizetype before = mark();
    OpenLinkAndActivate(master, detail);
    EXPECT_EQ(mark(), before);
    EXPECT_TRUE(detail->Active());
    EXPECT_EQ(detailReq->Where().Count(), 1);

    // The master scrolls: the detail closes and loads the new record's rows.
    ASSERT_TRUE(master->Locate("PATIENTS_ID", 2, 0));
    OpenLink(master, detail);
    EXPECT_FALSE(detail->Active());
    detail->Open();
    EXPECT_EQ(detailKeys(), (QList<int>{20}));
    EXPECT_EQ(detailReq->Where().Count(), 1);

    ASSERT_TRUE(master->Locate("PATIENTS_ID", 3, 0));
    OpenLinkAndActivate(master, detail);
    EXPECT_TRUE(detail->Active());
    EXPECT_TRUE(detail->IsEmpty());
}

TEST_F(LinksDb, ExistingParameterIsReusedAndOnlyItsValueChanges)
{
    detailReq->Where().Add()->SetText("V.PATIENTS_ID = :PATIENTS_ID");
    master->Open();
    ASSERT_TRUE(master->Locate("PATIENTS_ID", 2, 0));
    OpenLinkAndActivate(master, detail);
    EXPECT_EQ(detailReq->Where().Count(), 1);
    EXPECT_EQ(detailReq->Where().GetItem(0)->Params.FindParam("PATIENTS_ID")->AsInteger(), 2);
    EXPECT_EQ(detailKeys(), (QList<int>{20}));
    OpenLink(master, detail);
    EXPECT_TRUE(detail->Active()); // value unchanged: stays open
}

TEST_F(LinksDb, LinkFieldsComeFromTheCallerThenMasterFields)
{
    // TRANSFERS has two links to PATIENTS; MasterFields names the column.
    auto *r = request("TR");
    metafixture::AddFrom(r, "TRANSFERS", "T");
    metafixture::AddColumn(r, "*", "T");
    TDBCache transfers(&owner);
    transfers.SetName("Transfers");
    transfers.SetRequest(r);
    transfers.MasterFields = "FROM_ID";
    master->Open();
    OpenLink(master, &transfers);
    EXPECT_EQ(r->Where().GetItem(0)->GetText(), "T.FROM_ID = :PATIENTS_ID");
    // The caller's text wins over MasterFields (a fresh request).
    r->Where().Clear();
    OpenLink(master, &transfers, "PATIENTS_ID");
    EXPECT_EQ(r->Where().GetItem(0)->GetText(), "T.PATIENTS_ID = :PATIENTS_ID");
}

TEST_F(LinksDb, OpenLinkErrorsAndHandler)
{
    const auto message = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const EDBKernelError &e) {
            return QString(e.Message());
        }
        return QString();
    };
    EXPECT_EQ(message([&] { OpenLink(master, detail); }), "Cannot open link for closed dataset");
    master->Open();
    TDBCache bare(&owner);
    bare.SetName("Bare");
    EXPECT_EQ(message([&] { OpenLink(master, &bare); }), "Cannot open link Bare: not assigned request.");
    EXPECT_EQ(message([&] { OpenLink(master, detail, "PATIENTS_ID,REMARK"); }),
              "Error opening link Visits: master fields count not corresponding master keys count.");
    // The handler takes the link over.
    TDBCache *seenMaster = nullptr, *seenLink = nullptr;
    detailReq->Where().Clear();
    detail->OnOpenLink = [&](TDBCache *m, TDBCache *l) {
        seenMaster = m;
        seenLink = l;
    };
    OpenLink(master, detail);
    EXPECT_EQ(seenMaster, master);
    EXPECT_EQ(seenLink, detail);
    EXPECT_EQ(detailReq->Where().Count(), 0);
}

// ------------------------------------------- archive filter, active filters

TEST_F(LinksDb, ArchiveFilterOfTheFieldsTheCacheHas)
{
    EXPECT_EQ(GetArchiveFilter(master), ""); // closed: no table metadata
    master->Open();
    EXPECT_EQ(GetArchiveFilter(master), "(ARCHIVE <> 1)");
    // Usable as the cache's own filter: the archived patient disappears.
    access.ExecSQL("update PATIENTS set ARCHIVE = 1 where PATIENTS_ID = 3");
    master->Close();
    master->Open();
    master->SetFilter(GetArchiveFilter(master));
    master->SetFiltered(true);
    EXPECT_EQ(master->RecordCount(), 2);
}

TEST_F(LinksDb, ActiveFilterConstantsOfCurrentRecordReferencesAndDates)
{
    master->Options = CacheOption(coAutoDisplay);
    master->Open();
    RegisterActiveFilters(master, "M");
    TActiveFiltersSet *set = GetActiveFiltersSet();
    const int current = set->IndexOf("M_PATIENTS.PATIENTS_ID");
    ASSERT_GE(current, 0);
    EXPECT_EQ(set->GetTitle(current), QString::fromUtf8("(M) Patient.Текущая запись"));
    EXPECT_EQ(set->GetFieldName(current), "PATIENTS_ID");
    const int born = set->IndexOf("M_PATIENTS.NE_LE");
    ASSERT_GE(born, 0);
    EXPECT_EQ(set->GetTitle(born), "(M) Patient.Born");
    const int count = set->GetCount();
    RegisterActiveFilters(master, "M"); // twice: nothing changes
    EXPECT_EQ(set->GetCount(), count);

    // A detail's reference to its parent, labelled by the link.
    detail->Open();
    RegisterActiveFilters(detail);
    const int ref = set->IndexOf("VISITS.PATIENTS_ID");
    ASSERT_GE(ref, 0);
    EXPECT_EQ(set->GetTitle(ref), "Visit.Visited patient");
    EXPECT_GE(set->IndexOf("VISITS.VISITS_ID"), 0);

    // Inserting removes the current-record constant.
    master->Insert();
    RegisterActiveFilters(master, "M");
    EXPECT_LT(set->IndexOf("M_PATIENTS.PATIENTS_ID"), 0);
    master->Cancel();

    // Closing a cache takes its constants away.
    master->Close();
    EXPECT_LT(set->IndexOf("M_PATIENTS.NE_LE"), 0);
    EXPECT_GE(set->IndexOf("VISITS.PATIENTS_ID"), 0);
    UnregisterActiveFilters(detail);
    EXPECT_EQ(set->GetCount(), 0);
}

TEST_F(LinksDb, ActiveFilterDisplayTextNamesTheTableOfTheValue)
{
    detail->Open();
    QString buffer;
    QString seenText;
    const auto cb = [&](void *user, TField *field, QString &buf, const QString &text, const QString &extra) {
        EXPECT_EQ(user, &buffer);
        buf = field->FieldName() + "|" + extra;
        seenText = text;
    };
    GetActiveFilterDisplayText(detail, "VISITS_ID", buffer, cb, &buffer, QString(), "x");
    EXPECT_EQ(seenText, "VISITS");
    EXPECT_EQ(buffer, "VISITS_ID|x");
    GetActiveFilterDisplayText(detail, "PATIENTS_ID", buffer, cb, &buffer, QString(), "");
    EXPECT_EQ(seenText, "PATIENTS");
    GetActiveFilterDisplayText(detail, "REMARK", buffer, cb, &buffer, QString(), "");
    EXPECT_EQ(seenText, "");
    GetActiveFilterDisplayText(detail, "REMARK", buffer, cb, &buffer, "given", "");
    EXPECT_EQ(seenText, "given");
    EXPECT_THROW(GetActiveFilterDisplayText(detail, "NOPE", buffer, cb, &buffer, QString(), ""), EDatabaseError);
}

} // namespace test_cachelinks_cpp
