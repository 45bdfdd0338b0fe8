// Schema description components and the temporary-table metadata built
// from them.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_tablestruct_cpp {

// Runs fn and returns the text of the E it throws, so a test can compare the whole message and not
// just the exception type. E has to be named by the caller while F is deduced. An exception of
// another type is not caught here and fails the test; if nothing is thrown, the placeholder text
// comes back and shows up in the failed comparison.
template <class E, class F> QString messageOf(F &&fn)
{
    try {
        fn();
    } catch (const E &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// Appends a field to ts.Fields and returns the item still held by that collection, so callers can
// go on setting what has no parameter here, such as Precision or Custom. Callers must not delete
// it. Fields keep the order of the calls, which the index-based checks in the tests rely on.
TFieldItem *addField(TTableStruct &ts, const QString &name, TDataType type, int size = 0, TFieldOptions options = {})
{
    TFieldItem *f = ts.Fields->Add();
    f->FieldName = name;
    f->DataType = type;
    f->Size = size;
    f->Options = options;
    return f;
}

} // namespace test_tablestruct_cpp

using test_tablestruct_cpp::addField;
using test_tablestruct_cpp::messageOf;

TEST(TableStruct, DefaultsNamesClearAndKeyFields)
{
    TTableStruct ts;
    EXPECT_TRUE(ts.System);
    EXPECT_TRUE(ts.FillNewBooleans);
    EXPECT_EQ(ts.TraceLogAction, tlaDefault);
    // Counts cannot be negative, so a sum of zero proves that all three collections start empty.
    EXPECT_EQ(ts.Fields->Count() + ts.Indexes->Count() + ts.Links->Count(), 0);
    // The names are looked up by position, so inserting or reordering an entry before index 15
    // breaks this check.
    EXPECT_STREQ(DataTypeNames[15], "String international");

    ts.TableName = QStringLiteral("tmp_rows");
    // The name was given in lower case and comes back in upper case.
    EXPECT_EQ(ts.GetTableName(), QStringLiteral("TMP_ROWS"));
    EXPECT_EQ(ts.GetKeyFields(), QString());
    // Three indexes tell the possible rules apart: the first is not primary, the second and third
    // both are. GetKeyFields must give "A,B", which means the first primary index wins; it neither
    // takes the first index of any kind ("B") nor joins in the later primary one ("C").
    TIndexItem *i1 = ts.Indexes->Add();
    i1->Name = QStringLiteral("IX");
    i1->IndexFields = QStringLiteral("B");
    TIndexItem *i2 = ts.Indexes->Add();
    i2->IndexFields = QStringLiteral("A,B");
    i2->Options = {idxPrimary};
    TIndexItem *i3 = ts.Indexes->Add();
    i3->IndexFields = QStringLiteral("C");
    i3->Options = {idxPrimary, idxUnique};
    EXPECT_EQ(ts.GetKeyFields(), QStringLiteral("A,B"));
    EXPECT_EQ(i1->GetDisplayName(), QStringLiteral("IX(B)"));

    addField(ts, QStringLiteral("CODE"), dtString, 20);
    // Lookup by name ignores case and gives null for an unknown name, whereas an index out of
    // range throws. With one field present, index 1 is the first invalid one.
    EXPECT_EQ(ts.Fields->FindField(QStringLiteral("code")), ts.Fields->GetItem(0));
    EXPECT_EQ(ts.Fields->FindField(QStringLiteral("none")), nullptr);
    EXPECT_THROW(ts.Fields->GetItem(1), EListError);

    // System starts as true, so setting it to false here lets the checks after Clear tell a kept
    // value from a reset one. Clear keeps System and UpgradeAction, but puts TraceLogAction back
    // to tlaDefault and empties the name, the collections and Custom.
    ts.System = false;
    ts.UpgradeAction = uaAlter;
    ts.TraceLogAction = tlaEnable;
    ts.Custom->Add(QStringLiteral("Label=Rows"));
    ts.Clear();
    EXPECT_FALSE(ts.System);
    EXPECT_EQ(ts.UpgradeAction, uaAlter);
    EXPECT_EQ(ts.TraceLogAction, tlaDefault);
    EXPECT_TRUE(ts.TableName.isEmpty());
    EXPECT_EQ(ts.Fields->Count() + ts.Indexes->Count() + ts.Custom->Count(), 0);
}

TEST(TableStruct, NormalizeSizesKeepsOnlyWhatTheTypeUses)
{
    // Each row holds the size and precision put in and those expected after normalizing. A string
    // of 20 with precision 3 becomes 20 and 0, an integer of size 4 becomes 0 and 0, and a numeric
    // of 12 and 2 stays as it is.
    struct Case
    {
        TDataType type;
        int size, precision, wantSize, wantPrecision;
    } cases[] = {
        {dtString, 20, 3, 20, 0}, {dtInteger, 4, 0, 0, 0}, {dtNumeric, 12, 2, 12, 2}, {dtLangString, 30, 1, 30, 0},
    };
    TTableStruct ts;
    for (const Case &c : cases) {
        TFieldItem *f = addField(ts, QStringLiteral("F"), c.type, c.size);
        f->Precision = c.precision;
    }
    ts.NormalizeSizes();
    // Fields were added in the order of the rows, so field i belongs to cases[i]. All of them
    // share the name "F", which is why they are reached by index; the streamed i names the failing
    // row.
    for (int i = 0; i < ts.Fields->Count(); ++i) {
        EXPECT_EQ(ts.Fields->GetItem(i)->Size, cases[i].wantSize) << i;
        EXPECT_EQ(ts.Fields->GetItem(i)->Precision, cases[i].wantPrecision) << i;
    }
}

TEST(TableStruct, AssignCopiesTheDescriptionButNotVersionOrAccess)
{
    // Declared before src, which points to both, so that they are destroyed after it.
    TDBVersion version;
    TDBAccess access;
    TTableStruct src;
    src.SetDBVersion(&version);
    src.OwnAccess = &access;
    src.TableName = QStringLiteral("lower");
    src.Replication = true;
    src.DropTriggers = {dtUpdate};
    src.Custom->Add(QStringLiteral("Label=L"));
    src.InsertBody->Add(QStringLiteral("select 1"));
    TFieldItem *f = addField(src, QStringLiteral("ID"), dtAutoinc, 0, {foRequired});
    f->Custom->Add(QStringLiteral("Identity=1"));
    // MetaOnly and Origin are set side by side because Assign treats them differently: the copy
    // has MetaOnly set but an empty Origin.
    f->MetaOnly = true;
    f->Origin = QStringLiteral("X");
    TLinkItem *l = src.Links->Add();
    l->MasterTable = QStringLiteral("M");
    l->MasterFields = QStringLiteral("M_ID");
    l->MasterKeyFields = QStringLiteral("ID");
    // ChildTable is another value that does not travel with Assign, unlike the master names, the
    // key fields and Kind set around it.
    l->ChildTable = QStringLiteral("C");
    l->Kind = tlkParent;

    TTableStruct dst;
    dst.Assign(src);
    // The source was given "lower", so the copy also shows the upper-case form of the name.
    EXPECT_EQ(dst.TableName, QStringLiteral("LOWER"));
    EXPECT_EQ(dst.DBVersion(), nullptr);
    EXPECT_EQ(dst.OwnAccess, nullptr);
    EXPECT_TRUE(dst.Replication);
    EXPECT_TRUE(dst.DropTriggers == TDropTriggerOptions({dtUpdate}));
    EXPECT_EQ(dst.Custom->Text(), src.Custom->Text());
    EXPECT_EQ(dst.InsertBody->Text(), src.InsertBody->Text());
    ASSERT_EQ(dst.Fields->Count(), 1);
    const TFieldItem *df = dst.Fields->GetItem(0);
    EXPECT_EQ(df->FieldName, QStringLiteral("ID"));
    EXPECT_TRUE(df->Options.Contains(foRequired));
    EXPECT_TRUE(df->MetaOnly);
    EXPECT_TRUE(df->Origin.isEmpty());
    EXPECT_EQ(df->Custom->Values(QStringLiteral("Identity")), QStringLiteral("1"));
    const TLinkItem *dl = dst.Links->GetItem(0);
    EXPECT_EQ(dl->MasterKeyFields, QStringLiteral("ID"));
    EXPECT_TRUE(dl->ChildTable.isEmpty());
    EXPECT_EQ(dl->Kind, tlkParent);
    // A link is found by its master table together with its master fields, and case is ignored in
    // both.
    EXPECT_EQ(dst.Links->FindLink(QStringLiteral("m"), QStringLiteral("m_id")), dl);
    // Items of another kind do not mix.
    EXPECT_THROW(dst.Fields->GetItem(0)->Assign(*src.Links->GetItem(0)), EConvertError);
}

TEST(TableStruct, AccessAndVersionReferences)
{
    auto ts = std::make_unique<TTableStruct>();
    ts->setObjectName(QStringLiteral("TMP_DESC"));
    // With neither an access of its own nor a version to ask, the description throws, and the
    // message carries the class and the object name so the component can be identified.
    EXPECT_EQ(messageOf<EDBKernelError>([&] { ts->GetAccess(); }),
              QStringLiteral("TTableStruct TMP_DESC: not assigned DBAccess."));
    auto version = std::make_unique<TDBVersion>();
    version->setObjectName(QStringLiteral("DBVersion1"));
    EXPECT_EQ(messageOf<EDBKernelError>([&] { version->GetServerType(); }),
              QStringLiteral("DBVersion DBVersion1: not assigned DBAccess."));
    {
        // The access lives only inside this block, while version and ts outlive it. That lets the
        // check after the block see what version holds once its access has been destroyed.
        TDBAccess access;
        version->SetAccess(&access);
        ts->SetDBVersion(version.get());
        // ts has no OwnAccess here, so the access it returns is reached through the version.
        EXPECT_EQ(ts->GetAccess(), &access);
        EXPECT_EQ(ts->GetServerType(), 1);
    }
    // A removed access or version is forgotten.
    EXPECT_EQ(version->Access(), nullptr);
    // The same is checked one step further up: the version is destroyed while ts still refers to
    // it, and ts must then return null and not a dangling pointer.
    version.reset();
    EXPECT_EQ(ts->DBVersion(), nullptr);
}

TEST(TableStruct, TableVariableDeclaration)
{
    TDBAccess access;
    TTableStruct ts;
    ts.OwnAccess = &access;
    ts.TableName = QStringLiteral("@rows");
    addField(ts, QStringLiteral("ID"), dtAutoinc, 0, {foRequired});
    addField(ts, QStringLiteral("NAME"), dtString, 40);
    // The size of a dtLangString field is not the column width: 10 here turns into VARCHAR(60) in
    // the declaration.
    addField(ts, QStringLiteral("TITLE"), dtLangString, 10);
    addField(ts, QStringLiteral("SUM"), dtNumeric, 12)->Precision = 2;
    addField(ts, QStringLiteral("OK"), dtBoolean);
    // A name holding a space and a comma must come out in brackets. Unquoted, it would read as a
    // column NOTE of type int followed by a second column X.
    addField(ts, QStringLiteral("NOTE int, X"), dtString, 5);
    // The text is compared exactly, so the CRLF line ends, the two-space indent and the doubled
    // spaces all count. Only ID has foRequired and gets NOT NULL; the others state NULL
    // explicitly. The autoinc field becomes an IDENTITY column in a table variable.
    EXPECT_EQ(ts.GetTableVariableSQL(), QStringLiteral("declare @ROWS table(\r\n"
                                                       "  ID INT IDENTITY(1, 1) NOT  NULL ,\r\n"
                                                       "  NAME VARCHAR(40)  NULL ,\r\n"
                                                       "  TITLE VARCHAR(60)  NULL ,\r\n"
                                                       "  SUM NUMERIC(12,2) NULL ,\r\n"
                                                       "  OK BIT NULL ,\r\n"
                                                       "  [NOTE int, X] VARCHAR(5)  NULL \r\n)"));
    // A created table keeps an Autoinc column a plain INT unless marked.
    EXPECT_EQ(ts.GetFieldSQL(ts.Fields->GetItem(0), false), QStringLiteral(" ID INT NOT  NULL "));
}

// ------------------------------------------------------ temporary tables

class TempTables : public ::testing::Test
{
protected:
    // Registers a master table PATIENTS in the access and describes a table variable @VISITS that
    // links to it. The master has to be there before a test builds TTempTableProps, because the
    // link's master table is looked up by name at that point.
    void SetUp() override
    {
        // A named object, so it stays alive until SetUp returns and spans the property changes
        // below.
        TCustomPropEditScope editing;
        auto *patients = new TTableProps(&access);
        patients->TableName = QStringLiteral("PATIENTS");
        patients->KeyFields = QStringLiteral("PATIENTS_ID");
        // The pointer is handed over to the table list; the fixture never deletes it.
        access.TablePropsList->AddTable(patients);

        desc.OwnAccess = &access;
        desc.TableName = QStringLiteral("@VISITS");
        desc.Custom->Add(QStringLiteral("Label=Visits"));
        addField(desc, QStringLiteral("VISIT_ID"), dtInteger, 0, {foRequired});
        addField(desc, QStringLiteral("PATIENTS_ID"), dtInteger);
        addField(desc, QStringLiteral("NOTE"), dtString, 30, {foHidden})->Custom->Add(QStringLiteral("Label=Note"));
        TIndexItem *pk = desc.Indexes->Add();
        pk->IndexFields = QStringLiteral("VISIT_ID");
        pk->Options = {idxPrimary};
        // ChildTable and MasterKeyFields are left unset on purpose, since building TTempTableProps
        // is expected to fill them in.
        TLinkItem *l = desc.Links->Add();
        l->MasterTable = QStringLiteral("PATIENTS");
        l->MasterFields = QStringLiteral("PATIENTS_ID");
        l->DeleteAction = daCascade;
        l->Custom->Add(QStringLiteral("Label=Patient"));
    }

    // Must stay above desc: members are destroyed in reverse order, so desc goes before the access
    // it points to.
    TDBAccess access;
    TTableStruct desc;
};

TEST_F(TempTables, ADescriptionBecomesTablePropsAndFillsItsLinkItems)
{
    // The constructor reads desc and also writes to it, completing its link items, so desc is not
    // the same afterwards.
    auto props = std::make_unique<TTempTableProps>(&access, &desc);
    EXPECT_EQ(props->TableName, QStringLiteral("@VISITS"));
    EXPECT_EQ(props->KeyFields, QStringLiteral("VISIT_ID"));
    EXPECT_EQ(props->GetRawLabel(), QStringLiteral("Visits"));
    EXPECT_TRUE(props->IsSystem);
    EXPECT_EQ(props->TableVariableSQL, desc.GetTableVariableSQL());
    ASSERT_EQ(props->GetFieldCount(), 3);
    const TFieldProps *note = props->FieldByName(QStringLiteral("NOTE"));
    EXPECT_EQ(note->TableName, QStringLiteral("@VISITS"));
    EXPECT_EQ(note->DataType, dtString);
    EXPECT_EQ(note->Size, 30);
    // Follows from foHidden on NOTE; Required is false because foRequired was not given.
    EXPECT_FALSE(note->Visible);
    EXPECT_FALSE(note->Required);
    EXPECT_EQ(note->GetRawLabel(), QStringLiteral("Note"));
    EXPECT_TRUE(props->FieldByName(QStringLiteral("VISIT_ID"))->Required);

    // The report's link item learns its detail table and the master's keys.
    const TLinkItem *item = desc.Links->GetItem(0);
    EXPECT_EQ(item->ChildTable, QStringLiteral("@VISITS"));
    // Taken from the KeyFields of the PATIENTS properties registered in SetUp, as the description
    // itself never names them.
    EXPECT_EQ(item->MasterKeyFields, QStringLiteral("PATIENTS_ID"));

    ASSERT_EQ(props->ParentLinks.Count(), 1);
    const TLinkInfo *link = props->ParentLinks.GetItem(0);
    EXPECT_EQ(link->Parent, QStringLiteral("PATIENTS"));
    EXPECT_EQ(link->Child, QStringLiteral("@VISITS"));
    // KeyFields belong to the parent and RefFields to the child; both columns happen to be called
    // PATIENTS_ID here.
    EXPECT_EQ(link->KeyFields, QStringLiteral("PATIENTS_ID"));
    EXPECT_EQ(link->RefFields, QStringLiteral("PATIENTS_ID"));
    EXPECT_EQ(link->DelAction, daCascade);
    EXPECT_EQ(link->GetRawLabel(), QStringLiteral("Patient"));
    EXPECT_TRUE(link->Optional); // PATIENTS_ID is not required
}

TEST_F(TempTables, SenderAndMasterErrors)
{
    // A TDBVersion is accepted by the compiler as the sender, so its class is checked at run time.
    // A null sender ends in the same message.
    TDBVersion notADescription;
    EXPECT_EQ(messageOf<EDBKernelError>([&] { TTempTableProps p(&access, &notADescription); }),
              QStringLiteral("Impossible to create temp table props: invalid sender class."));
    EXPECT_EQ(messageOf<EDBKernelError>([&] { TTempTableProps p(&access, nullptr); }),
              QStringLiteral("Impossible to create temp table props: invalid sender class."));

    // The link now names a master that the access does not know, so construction fails with the
    // lookup's own error.
    desc.Links->GetItem(0)->MasterTable = QStringLiteral("NO_SUCH");
    EXPECT_EQ(messageOf<EDBKernelError>([&] { TTempTableProps p(&access, &desc); }),
              QStringLiteral("Properties for table 'NO_SUCH' not found."));
}

TEST_F(TempTables, StoragePerReportFindsReplacesAndRemoves)
{
    const QString report = QStringLiteral("VisitsReport");
    // Passing null for a report that has no entry yet must do nothing, and in particular must not
    // leave an empty entry behind.
    access.SetTempTableProps(report, QStringLiteral("@VISITS"), nullptr);
    EXPECT_EQ(access.TempTableStorage->Count(), 0);
    EXPECT_EQ(access.FindTempTableProps(report, QStringLiteral("@VISITS")), nullptr);

    auto *first = new TTempTableProps(&access, &desc);
    access.SetTempTableProps(report, QStringLiteral("@VISITS"), first);
    EXPECT_EQ(access.TempTableStorage->Count(), 1);
    // Both the report and the table name must match for a hit, and the table name is compared
    // without regard to case.
    EXPECT_EQ(access.FindTempTableProps(report, QStringLiteral("@visits")), first);
    EXPECT_EQ(access.FindTempTableProps(QStringLiteral("Other"), QStringLiteral("@VISITS")), nullptr);
    EXPECT_EQ(access.FindTempTableProps(report, QStringLiteral("@OTHER")), nullptr);
    // Not part of the database's metadata.
    EXPECT_EQ(access.FindTableProps(QStringLiteral("@VISITS")), nullptr);

    // Removes NOTE, so the second properties object has two fields where the first had three and
    // the two can be told apart. The first was built before this change.
    desc.Fields->Delete(2);
    auto *second = new TTempTableProps(&access, &desc);
    access.SetTempTableProps(report, QStringLiteral("@VISITS"), second);
    EXPECT_EQ(access.FindTempTableProps(report, QStringLiteral("@VISITS")), second);
    EXPECT_EQ(second->GetFieldCount(), 2);
    // Storing under the same report and table replaces the entry, so the report still holds one
    // table and not two. The test does not touch first again after this.
    EXPECT_EQ(access.TempTableStorage->Find(report)->Tables->Count(), 1);

    access.SetTempTableProps(report, QStringLiteral("@VISITS"), nullptr);
    EXPECT_EQ(access.FindTempTableProps(report, QStringLiteral("@VISITS")), nullptr);
    // Null removed the table, but the report's own entry remains, so the count stays at 1.
    EXPECT_EQ(access.TempTableStorage->Count(), 1);
}

TEST(TableStruct, ComponentStreamRoundTrip)
{
    // Owns the components created with its address and frees them at the end of the test, which is
    // why none of them is deleted by hand.
    TComponent module;
    auto *version = new TDBVersion(&module);
    version->SetName(QStringLiteral("DBVersion1"));
    version->Version = 3;
    version->ModuleName = QStringLiteral("JOBS");
    auto *ts = new TTableStruct(&module);
    ts->SetName(QStringLiteral("JOB_CATEGORIES"));
    ts->SetDBVersion(version);
    ts->TableName = QStringLiteral("JOB_CATEGORIES");
    ts->Custom->Add(QStringLiteral("Label=Categories"));
    ts->InsertBody->Add(QStringLiteral("select 1"));
    ts->TraceLogAction = tlaEnable;
    TFieldItem *id = addField(*ts, QStringLiteral("JOB_CATEGORIES_ID"), dtAutoinc, 0, {foRequired});
    id->Custom->Add(QStringLiteral("Identity=1"));
    addField(*ts, QStringLiteral("PRICE"), dtNumeric, 12)->Precision = 2;
    TIndexItem *pk = ts->Indexes->Add();
    pk->Name = QStringLiteral("PrimaryKey");
    pk->IndexFields = QStringLiteral("JOB_CATEGORIES_ID");
    pk->Options = {idxPrimary, idxClastered};
    TLinkItem *l = ts->Links->Add();
    l->UpgradeAction = uaDrop;
    l->MasterTable = QStringLiteral("JOBS");
    l->MasterFields = QStringLiteral("JOBS_ID");
    l->DeleteAction = daSetNull;
    l->Kind = tlkJoin;

    const TStreamComponent tree = ComponentToStream(ts);
    QStringList names;
    for (const TStreamProperty &p : tree.Properties)
        names << p.Name;
    // Both the set of properties and their order are fixed here. The component itself also writes
    // properties this test never set, such as System and Replication, in contrast to the items
    // below.
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("DBVersion,TableName,UpgradeAction,Fields,Indexes,Links,Custom.Strings,"
                             "InsertBody.Strings,System,DropTriggers,Replication,TraceLogAction"));
    // An item writes only what differs from its defaults.
    const TStreamProperty *fields = tree.Find(QStringLiteral("Fields"));
    ASSERT_NE(fields, nullptr);
    QStringList idProps;
    for (const TStreamProperty &p : fields->Value.Items.at(0).Properties)
        idProps << p.Name;
    EXPECT_EQ(idProps.join(QLatin1Char(',')), QStringLiteral("Custom.Strings,FieldName,DataType,Options"));

    // Goes through the written form and back, so the equality check covers the writer and the
    // reader together.
    const TStreamComponent back = ReadComponentStream(WriteComponentStream(tree), QStringLiteral("jobs.dfm"));
    EXPECT_EQ(back, tree);
    TComponent other;
    // The stream refers to the version by name. A version with that name under the new owner is
    // therefore needed for the copy to link to, and the copy must end up with this one, not with
    // the original in module.
    auto *otherVersion = new TDBVersion(&other);
    otherVersion->SetName(QStringLiteral("DBVersion1"));
    auto *copy = dynamic_cast<TTableStruct *>(CreateComponentFromStream(back, &other, QStringLiteral("jobs.dfm")));
    // The cast gives null if another class was created, so stop here before copy is dereferenced.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->DBVersion(), otherVersion);
    EXPECT_EQ(copy->TraceLogAction, tlaEnable);
    EXPECT_EQ(copy->Custom->Text(), ts->Custom->Text());
    EXPECT_EQ(copy->InsertBody->Text(), ts->InsertBody->Text());
    ASSERT_EQ(copy->Fields->Count(), 2);
    EXPECT_EQ(copy->Fields->GetItem(1)->Precision, 2);
    EXPECT_EQ(copy->Fields->GetItem(0)->Custom->Values(QStringLiteral("Identity")), QStringLiteral("1"));
    EXPECT_EQ(copy->GetKeyFields(), QStringLiteral("JOB_CATEGORIES_ID"));
    EXPECT_TRUE(copy->Indexes->GetItem(0)->Options == TIndexStructOptions({idxPrimary, idxClastered}));
    const TLinkItem *cl = copy->Links->GetItem(0);
    EXPECT_EQ(cl->UpgradeAction, uaDrop);
    EXPECT_EQ(cl->DeleteAction, daSetNull);
    EXPECT_EQ(cl->Kind, tlkJoin);
    EXPECT_EQ(cl->MasterFields, QStringLiteral("JOBS_ID"));
    // Streaming the copy again must give the same tree, which also catches properties that have no
    // check of their own above.
    EXPECT_EQ(ComponentToStream(copy), tree);

    // The version is streamed separately, as the tree of ts holds only a reference to it and not
    // its Version or ModuleName.
    const TStreamComponent vtree = ComponentToStream(version);
    TComponent third;
    auto *vcopy = dynamic_cast<TDBVersion *>(CreateComponentFromStream(vtree, &third, QStringLiteral("jobs.dfm")));
    ASSERT_NE(vcopy, nullptr);
    EXPECT_EQ(vcopy->Version, 3);
    EXPECT_EQ(vcopy->ModuleName, QStringLiteral("JOBS"));
}
