// Request views on the stand-in: the view, its metadata and its links, and
// the view description's own checks.
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include "tests/dbkernel/patient_fixture.h"

#include <gtest/gtest.h>

namespace test_dbrequest_view_cpp {

class ViewDb : public patientfixture::LinksDb
{
protected:
    void SetUp() override
    {
        LinksDb::SetUp();
        kernel_db::CreateSchemaMetadataTables(access);
    }
    // Visits with the patient's name: V updates, P joined through the link.
    TDBRequest *visitsWithNames()
    {
        auto *r = request("VR");
        metafixture::AddFrom(r, "VISITS", "V")->SetUpdates(true);
        metafixture::AddFrom(r, "PATIENTS", "P", "V");
        metafixture::AddColumn(r, "VISITS_ID", "V");
        metafixture::AddColumn(r, "REMARK", "V");
        metafixture::AddColumn(r, "NOM", "P");
        r->ViewName = "VISIT_VIEW";
        return r;
    }
    QString error(const std::function<void()> &fn)
    {
        try {
            fn();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    QStringList fieldNames(const TTableProps *t)
    {
        QStringList r;
        for (int i = 0; i < t->GetFieldCount(); ++i)
            r << t->GetField(i)->FieldName;
        return r;
    }
    QStringList links(const TTableProps *t)
    {
        QStringList r;
        for (const TLinkInfo *l : t->ParentLinks.Items())
            r << l->Parent + ":" + l->RefFields + ":" + l->KeyFields + ":" + l->GetLabel();
        std::sort(r.begin(), r.end());
        return r;
    }
};

TEST_F(ViewDb, ViewOfAJoinGetsMetadataKeyAndLinks)
{
    TDBRequest *r = visitsWithNames();
    r->ViewTitle = "Visits with names";
    r->CreateView(false);

    // The view answers like the joined tables.
    EXPECT_EQ(access.SelectValue("select count(*) from VISIT_VIEW where NOM = 'P1'").toInt(), 2);

    TTableProps *t = access.FindTableProps("VISIT_VIEW");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsView);
    EXPECT_EQ(t->KeyFields, "VISITS_ID");
    EXPECT_EQ(t->BaseTable, "VISITS");
    EXPECT_EQ(t->GetLabel(), "Visits with names");
    // The patient's key was not selected: the visit's reference column
    // joins the view so that it can point at its patient.
    EXPECT_EQ(fieldNames(t), (QStringList{"VISITS_ID", "REMARK", "NOM", "PATIENTS_ID"}));
    EXPECT_EQ(links(t), (QStringList{"PATIENTS:PATIENTS_ID:PATIENTS_ID:Visited patient",
                                     "VISITS:VISITS_ID:VISITS_ID:Visit"}));
    const TFieldProps *nom = t->FindField("NOM");
    EXPECT_EQ(nom->DataType, dtString);
    EXPECT_EQ(nom->GetLabel(), "Name");
    EXPECT_EQ(nom->Origin, "PATIENTS");
    EXPECT_EQ(nom->NativeName, "NOM");
    // The request itself keeps its select list.
    EXPECT_EQ(r->Select().Count(), 3);

    // Created again over the existing view.
    r->ViewTitle.clear();
    r->CreateView(false);
    EXPECT_EQ(access.FindTableProps("VISIT_VIEW")->GetLabel(), "Visit");
    EXPECT_EQ(access.SelectValue("select count(*) from METATABLE where TABLE_NAME = 'VISIT_VIEW'").toInt(), 1);
}

TEST_F(ViewDb, GroupingAndAutoCreateLinksDecideWhichTablesAreLinked)
{
    // Grouped by the patient's name: no row of either table per view row.
    auto *g = request("GR");
    metafixture::AddFrom(g, "VISITS", "V")->SetUpdates(true);
    metafixture::AddFrom(g, "PATIENTS", "P", "V");
    metafixture::AddColumn(g, "NOM", "P");
    TSelectItem *n = metafixture::AddColumn(g, "count(*)", "");
    n->IsExpr = true;
    n->SetAlias("N");
    n->DataType = dtInteger;
    TGroupItem *gi = g->Group().Add();
    gi->SetText("NOM");
    gi->Origin = "P";
    g->ViewName = "VISIT_COUNTS";
    g->CreateView(true);
    TTableProps *t = access.FindTableProps("VISIT_COUNTS");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ParentLinks.Count(), 0);
    EXPECT_EQ(fieldNames(t), (QStringList{"NOM", "N"}));
    EXPECT_EQ(t->FindField("N")->Origin, "VISIT_COUNTS");
    EXPECT_EQ(access.SelectValue("select N from VISIT_COUNTS where NOM = 'P1'").toInt(), 2);

    // A child table joined to the main table repeats the main rows: no link
    // for it, the main table keeps its key link.
    auto *c = request("CR");
    metafixture::AddFrom(c, "PATIENTS", "P")->SetUpdates(true);
    metafixture::AddFrom(c, "VISITS", "V", "P");
    metafixture::AddColumn(c, "PATIENTS_ID", "P");
    metafixture::AddColumn(c, "REMARK", "V");
    c->ViewName = "PATIENT_VISITS";
    c->CreateView(false);
    t = access.FindTableProps("PATIENT_VISITS");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(links(t), (QStringList{"PATIENTS:PATIENTS_ID:PATIENTS_ID:Patient"}));
    EXPECT_EQ(fieldNames(t), (QStringList{"PATIENTS_ID", "REMARK"}));

    // Without AutoCreateLinks a table whose key is not selected has no link
    // and the view has only the selected columns.
    TDBRequest *r = visitsWithNames();
    r->AutoCreateLinks = false;
    r->CreateView(false);
    t = access.FindTableProps("VISIT_VIEW");
    EXPECT_EQ(fieldNames(t), (QStringList{"VISITS_ID", "REMARK", "NOM"}));
    EXPECT_EQ(links(t), (QStringList{"VISITS:VISITS_ID:VISITS_ID:Visit"}));
}

TEST_F(ViewDb, ErrorsLeaveNoView)
{
    TDBRequest *r = visitsWithNames();
    r->ViewName.clear();
    EXPECT_EQ(error([&] { r->CreateView(); }), "VR: cannot create view. Not specified view name");

    access.ExecSQL("create table NOMETA(ID int)");
    auto *bare = request("BR");
    metafixture::AddFrom(bare, "NOMETA", "N");
    metafixture::AddColumn(bare, "ID", "N");
    bare->ViewName = "BARE_VIEW";
    EXPECT_EQ(error([&] { bare->CreateView(); }), "Cannot create view: properties for table 'NOMETA' not found");

    // A failure while the metadata is written rolls the view back too.
    r->ViewName = "VISIT_VIEW";
    db->InjectError(50000, 1, "insert into METAFIELD");
    EXPECT_FALSE(error([&] { r->CreateView(false); }).isEmpty());
    EXPECT_FALSE(TableExistsInDatabase("VISIT_VIEW", &access));
    EXPECT_EQ(access.SelectValue("select count(*) from METATABLE where TABLE_NAME = 'VISIT_VIEW'").toInt(), 0);
    EXPECT_EQ(access.FindTableProps("VISIT_VIEW"), nullptr);

    // A given text is the view's text.
    r->CreateView(false, "select VISITS_ID, REMARK, 'x' as NOM, PATIENTS_ID from VISITS");
    EXPECT_EQ(access.SelectValue("select count(*) from VISIT_VIEW where NOM = 'x'").toInt(), 3);
}

TEST_F(ViewDb, ViewDescriptionChecksItsFieldItemsFirst)
{
    TStringList lines;
    lines.SetText("select VISITS_ID from VISITS");
    TTableStruct ts;
    ts.TableName = "V2";
    ts.Fields->Add()->FieldName = "VISITS_ID";
    EXPECT_EQ(error([&] { ts.CreateViewFromSQL(&access, lines); }), "TableStruct V2 field VISITS_ID is unknown datatype.");
    ts.Fields->GetItem(0)->DataType = dtInteger;
    ts.Fields->Add()->DataType = dtString;
    EXPECT_EQ(error([&] { ts.CreateViewFromSQL(&access, lines); }),
              "TableStruct V2: not specified FieldName for field item 1.");
    EXPECT_FALSE(TableExistsInDatabase("V2", &access));
    ts.Fields->Delete(1);
    // A name that needs quoting stays one identifier.
    ts.TableName = "V 2";
    ts.CreateViewFromSQL(&access, lines);
    EXPECT_EQ(access.SelectValue("select count(*) from [V 2]").toInt(), 3);
    ASSERT_NE(access.FindTableProps("V 2"), nullptr);
}

} // namespace test_dbrequest_view_cpp
