// The definition holder of the query designer: its data sets, the table
// tree with its aliases and titles, the select fields, removals, the tables
// offered for adding and the small helpers.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/design/design_fixture.h"

#include <QtCore/QCoreApplication>

namespace {

using design_fixture::DesignTest;

TEST_F(DesignTest, DataSetsHaveTheirColumnsIndexesAndFixedRows)
{
    TfStatQuery &h = Holder();
    struct Case {
        TDataSet *Set;
        int Columns;
        const char *Column;
        TFieldType Type;
        int Size;
    };
    // Each case gives the column count of a data set and one sample column with its type and size.
    // TTables and TSelect come more than once so that different kinds of column are checked, among
    // them the memo TITLE with size 0 and the lookup AGGR_LIB.
    const Case cases[] = {
        {h.TTables, 20, "JOIN_TYPE", ftString, 1},       {h.TTables, 20, "TITLE", ftMemo, 0},
        {h.TLook, 19, "IDX_TITLE", ftString, 255},        {h.TClass, 11, "TITLE", ftString, 150},
        {h.TFields, 9, "ORD", ftInteger, 0},              {h.TSelect, 54, "ALIAS", ftString, 150},
        {h.TSelect, 54, "DRILLDOWN_KIND", ftString, 100}, {h.TSelect, 54, "AGGR_LIB", ftString, 10},
        {h.TUnion, 4, "TITLE", ftString, 30},             {h.TFilters, 54, "DEF_VALUE", ftString, 15},
        {h.TAggr, 2, "LIB", ftString, 30},                {h.CDSJoinHint, 2, "VALUE", ftString, 30},
        {h.TDataSubSetInfo, 3, "CODE", ftString, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Set->Name().toStdString() + "." + c.Column);
        EXPECT_TRUE(c.Set->Active());
        EXPECT_EQ(c.Set->FieldCount(), c.Columns);
        TField *f = c.Set->FieldByName(QString::fromLatin1(c.Column));
        EXPECT_EQ(f->DataType(), c.Type);
        EXPECT_EQ(f->Size(), c.Size);
    }
    // As a lookup field AGGR_LIB is not written to; it derives its text from the row's AGGR_OP.
    // The end of the test relies on this: setting AGGR_OP to 5 is enough to make the title of the
    // maximum appear.
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("AGGR_LIB"))->FieldKind(), fkLookup);
    EXPECT_EQ(h.TFields->IndexName(), QStringLiteral("idxORD"));
    EXPECT_EQ(h.TFields->IndexDefs().Count(), 3);
    EXPECT_EQ(h.TSelect->IndexName(), QStringLiteral("idxORDER"));
    EXPECT_EQ(h.TLook->IndexName(), QStringLiteral("idxNAME"));
    EXPECT_EQ(h.TClass->IndexFieldCount(), 2);
    EXPECT_EQ(h.TFilters->IndexDefs().Find(QStringLiteral("idxGROUP"))->Fields,
              QStringLiteral("GROUP_ID;SUB_ID;SGROUP_ID;ORDER"));
    // Reading with value(2) gives an empty string and not an out-of-range error if the set has
    // fewer than three rows, so a short set fails the comparison cleanly. The third row is the
    // sum, the same operation 2 that a key field takes under grouping in a later test.
    EXPECT_EQ(Column(h.TAggr, QStringLiteral("LIB")).value(2), QStringLiteral("Сумма"));
    EXPECT_EQ(h.TAggr->RecordCount(), 11);
    EXPECT_EQ(Column(h.CDSJoinHint, QStringLiteral("TITLE")),
              (QStringList{QStringLiteral("Автоматически"), QStringLiteral("LOOP"), QStringLiteral("MERGE"),
                           QStringLiteral("HASH")}));
    EXPECT_FALSE(h.TTables->LogChanges());

    // The aggregate's title follows AGGR_OP, also after clearing.
    h.AddTable(QStringLiteral("ITEMS"), 0, nullptr, false);
    // The select list is filled first, so that the checks after ClearDefinition show rows really
    // being removed. Clearing keeps the data sets open and the aggregate titles in place: a new
    // row can be appended at once and still finds its title.
    SelectAll(h.Roots().at(0)->Node);
    h.ClearDefinition();
    EXPECT_TRUE(h.TSelect->IsEmpty());
    EXPECT_TRUE(h.TTables->IsEmpty());
    EXPECT_TRUE(h.Roots().isEmpty());
    EXPECT_EQ(h.FieldIDCounter, 0);
    h.TSelect->AppendRecord({});
    h.TSelect->Edit();
    h.TSelect->FieldByName(QStringLiteral("AGGR_OP"))->SetAsInteger(5);
    h.TSelect->Post();
    EXPECT_EQ(h.TSelect->FieldByName(QStringLiteral("AGGR_LIB"))->AsString(), QStringLiteral("Максимум"));
}

TEST_F(DesignTest, LanguageColumnsShowTheSessionLanguage)
{
    access.SetLanguage(4);
    TfStatQuery &h = Holder();
    // Table rows come only from AddTable.
    h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
    for (TDataSet *ds : {static_cast<TDataSet *>(h.TTables), static_cast<TDataSet *>(h.TSelect)}) {
        // AddTable has already made the row of TTables, so that one is edited, while TSelect is
        // empty and needs a new row.
        if (ds == h.TTables)
            ds->Edit();
        else
            ds->Append();
        ds->FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("#rus#Код#eng#Code"));
        ds->Post();
        EXPECT_EQ(ds->FieldByName(QStringLiteral("TITLE"))->DisplayText(), QStringLiteral("Code"));
    }
    // Typing replaces the session language's part only.
    h.TSelect->Edit();
    // SetText takes the way of typed input and changes the part for the session language, 4.
    // SetAsString above wrote the whole stored text with both parts. The stored value therefore
    // has Key for language 4 and still Код for language 2.
    h.TSelect->FieldByName(QStringLiteral("TITLE"))->SetText(QStringLiteral("Key"));
    h.TSelect->Post();
    const QString stored = h.TSelect->FieldByName(QStringLiteral("TITLE"))->AsString();
    EXPECT_EQ(access.GetLangTextStrict(stored, 4), QStringLiteral("Key"));
    EXPECT_EQ(access.GetLangTextStrict(stored, 2), QStringLiteral("Код"));
    access.SetLanguage(2);
}

TEST_F(DesignTest, TableNodesTakeUniqueAliasesTitlesAndJoinKinds)
{
    TfStatQuery &h = Holder();
    const int clients = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
    EXPECT_EQ(clients, 100001);
    const QString kindR = TTableStructEngine::GetLinkTableKindText(0);
    const QString kindB = TTableStructEngine::GetLinkTableKindText(2);
    struct Case {
        const char *Table;
        const char *LinkParent;
        const char *Alias, *Title, *JoinType;
    };
    const Case cases[] = {
        // The same table under one node: ITEMS, ITEMS_1, ITEMS_2.
        {"ITEMS", "CLIENTS", "ITEMS", "Items", "I"},
        {"ITEMS", "CLIENTS", "ITEMS_1", "Items", "I"},
        {"ITEMS", "CLIENTS", "ITEMS_2", "Items", "I"},
        // The link's StatAlias names the node and the title.
        {"VISITS", "CLIENTS", "PATIENT", "Visits (PATIENT)", "I"},
        {"VISITS", "CLIENTS", "PATIENT_1", "Visits (PATIENT)", "I"},
        // A base link: the child table joins left.
        {"CARDS", "CLIENTS", "CARDS", "Cards", "L"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Alias);
        // The nodes pile up under the same CLIENTS root, so each case depends on the aliases taken
        // before it: the third ITEMS becomes ITEMS_2 because ITEMS and ITEMS_1 are in use.
        // Reordering the cases would change the expected aliases.
        const int n = h.AddTable(QString::fromLatin1(c.Table), clients,
                                 Link(QString::fromLatin1(c.LinkParent), QString::fromLatin1(c.Table)), false);
        ASSERT_TRUE(h.TTables->Locate(QStringLiteral("NODE"), n, 0));
        EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("ALIAS"))->AsString(), QLatin1String(c.Alias));
        // Among these cases the left join and the base link occur together, so the kind text can
        // be picked by the join type. That is no general rule: the CLIENTS node added under VISITS
        // further down joins left with the other kind text.
        const QString kind = QLatin1String(c.JoinType) == QLatin1String("L") ? kindB : kindR;
        EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("TITLE"))->AsString(),
                  QLatin1String(c.Title) + QStringLiteral(" [") + kind + QLatin1Char(']'));
        EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("DEF_TITLE"))->AsString(),
                  h.TTables->FieldByName(QStringLiteral("TITLE"))->AsString());
        EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("JOIN_TYPE"))->AsString(), QLatin1String(c.JoinType));
        EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("PARENT_ALIAS"))->AsString(), QStringLiteral("CLIENTS"));
        EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("REFERENCE"))->AsString(), QStringLiteral("CLIENTS_ID"));
        EXPECT_EQ(h.FindTableRef(h.TTables->FieldByName(QStringLiteral("TID"))->AsInteger()),
                  access.FindTableProps(QString::fromLatin1(c.Table)));
        EXPECT_EQ(h.NodeLink(n), Link(QString::fromLatin1(c.LinkParent), QString::fromLatin1(c.Table)));
    }
    // Going up a reference that may be empty joins left: VISITS.CLIENTS_ID
    // is not required, VISITS.ITEMS_ID is.
    const int visits = h.AddTable(QStringLiteral("VISITS"), 0, nullptr, false);
    // Here the link is followed from the child up to its target. An inner join over the optional
    // CLIENTS_ID would lose visits without a client, while the required ITEMS_ID allows one. The
    // alias becomes PATIENT_2 although this is another root: aliases are unique over the whole
    // definition, and PATIENT and PATIENT_1 were taken under the first.
    const int owner = h.AddTable(QStringLiteral("CLIENTS"), visits, Link(QStringLiteral("CLIENTS"), QStringLiteral("VISITS")), false);
    const int item = h.AddTable(QStringLiteral("ITEMS"), visits, Link(QStringLiteral("ITEMS"), QStringLiteral("VISITS")), false);
    ASSERT_TRUE(h.TTables->Locate(QStringLiteral("NODE"), owner, 0));
    EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("JOIN_TYPE"))->AsString(), QStringLiteral("L"));
    EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("TITLE"))->AsString(),
              QStringLiteral("PATIENT (Clients) [") + kindR + QLatin1Char(']'));
    EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("ALIAS"))->AsString(), QStringLiteral("PATIENT_2"));
    ASSERT_TRUE(h.TTables->Locate(QStringLiteral("NODE"), item, 0));
    EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("JOIN_TYPE"))->AsString(), QStringLiteral("I"));
    // A root is titled with the table's label; no link.
    ASSERT_TRUE(h.TTables->Locate(QStringLiteral("NODE"), visits, 0));
    EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("Visits"));
    EXPECT_EQ(h.TTables->FieldByName(QStringLiteral("LID"))->AsInteger(), -1);
    // Union candidates and references: one per single-field link, and the
    // table itself.
    EXPECT_EQ(h.TUnion->RecordCount(), h.Nodes().size());
    // Without the filter the loop would also collect the references of the other nodes. Each entry
    // reads column>table, with a star on the row that stands for the table itself.
    h.TLook->SetFilter(QStringLiteral("NODE=%1").arg(visits));
    h.TLook->SetFiltered(true);
    QStringList refs;
    for (h.TLook->First(); !h.TLook->Eof(); h.TLook->Next())
        refs << h.TLook->FieldByName(QStringLiteral("REFERENCE"))->AsString() + QLatin1Char('>') +
                    h.TLook->FieldByName(QStringLiteral("TABLE_NAME"))->AsString() +
                    (h.TLook->FieldByName(QStringLiteral("SELF"))->AsBoolean() ? QStringLiteral("*") : QString());
    refs.sort();
    EXPECT_EQ(refs, (QStringList{QStringLiteral("CLIENTS_ID>CLIENTS"), QStringLiteral("ITEMS_ID>ITEMS"),
                                 QStringLiteral("VISITS_ID>VISITS*")}));
    // Tree order and the node identities.
    QStringList order;
    for (const TStatTableNode *n : h.Nodes())
        order << n->TableName;
    // The nodes come depth first, a parent before its children and siblings in the order they were
    // added: the CLIENTS root with its six children, then the VISITS root with its two. These are
    // the ten nodes that the row count of TUnion is compared with above.
    EXPECT_EQ(order.join(QLatin1Char(',')),
              QStringLiteral("CLIENTS,ITEMS,ITEMS,ITEMS,VISITS,VISITS,CARDS,VISITS,CLIENTS,ITEMS"));
    EXPECT_EQ(h.FindNode(item)->Parent->Node, visits);
}

TEST_F(DesignTest, UnknownTablesAndParentsAreRefusedByName)
{
    TfStatQuery &h = Holder();
    try {
        h.AddTable(QStringLiteral("NOWHERE"), 0, nullptr, false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Metadata for table 'NOWHERE' was not found"));
    }
    EXPECT_THROW(h.AddTable(QStringLiteral("ITEMS"), 4242, nullptr, false), Exception);
    // Both refusals have to come before anything is written, so that a failed AddTable leaves
    // neither a row nor a root behind.
    EXPECT_TRUE(h.TTables->IsEmpty());
    EXPECT_TRUE(h.Roots().isEmpty());
}

TEST_F(DesignTest, SelectFieldsTakeUniqueAliasesTitlesAndDefaults)
{
    TfStatQuery &h = Holder();
    // The column CODE of three ITEMS nodes: CODE, ITEMS_CODE, CODE_1.
    const int clients = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
    QList<int> items;
    for (int i = 0; i < 3; ++i)
        items << h.AddTable(QStringLiteral("ITEMS"), clients, Link(QStringLiteral("CLIENTS"), QStringLiteral("ITEMS")), false);
    for (int node : items) {
        h.SelectedNode = node;
        h.FillAvailableFields(node);
        // With no fields marked, AddSelectedFields takes the row the cursor stands on. Locate
        // therefore has to follow the refill and come before the call, or another column would be
        // added.
        ASSERT_TRUE(h.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), 0));
        h.MarkedFields.clear();
        h.AddSelectedFields();
    }
    // An alias is tried as the plain column name, then with the table name in front, then with a
    // number. The second node has the alias ITEMS_1, yet its prefix is ITEMS, so the table name
    // counts and not the node alias. The third node finds CODE and ITEMS_CODE taken and gets
    // CODE_1.
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("ALIAS")),
              (QStringList{QStringLiteral("CODE"), QStringLiteral("ITEMS_CODE"), QStringLiteral("CODE_1")}));
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("TITLE")),
              (QStringList{QStringLiteral("CODE"), QStringLiteral("CODE1"), QStringLiteral("CODE2")}));
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("ORDER")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("TABLE_TITLE")).value(0),
              QStringLiteral("Items [") + TTableStructEngine::GetLinkTableKindText(0) + QLatin1Char(']'));

    // Every column of CLIENTS, with a grouping on: the hidden NOTE is not
    // offered, the key is summed, the date filters by manual input, and the
    // title with an apostrophe is kept and made unique.
    h.GroupCounter = 1;
    SelectAll(clients);
    const int second = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
    SelectAll(second);
    QStringList rows;
    h.TSelect->SetFiltered(false);
    for (h.TSelect->First(); !h.TSelect->Eof(); h.TSelect->Next())
        if (h.TSelect->FieldByName(QStringLiteral("TABLE_NAME"))->AsString() == QLatin1String("CLIENTS"))
            rows << QStringList{h.TSelect->FieldByName(QStringLiteral("ALIAS"))->AsString(),
                                h.TSelect->FieldByName(QStringLiteral("TITLE"))->AsString(),
                                h.TSelect->FieldByName(QStringLiteral("AGGR_OP"))->AsString(),
                                h.TSelect->FieldByName(QStringLiteral("FILTER_SOURCE"))->AsString(),
                                h.TSelect->FieldByName(QStringLiteral("KIND"))->AsString(),
                                h.TSelect->FieldByName(QStringLiteral("SIZE"))->AsString()}
                        .join(QLatin1Char('|'));
    // The names go on from those given to ITEMS. The first CODE of CLIENTS becomes CLIENTS_CODE
    // with the title CODE3, since CODE, CODE1 and CODE2 are used titles. The second finds CODE,
    // CLIENTS_CODE and CODE_1 taken and becomes CODE_2 with the title CODE4. NAME and BIRTH have
    // no rival the first time and take the table name in front the second time.
    EXPECT_EQ(rows, (QStringList{
                        QStringLiteral("CLIENTS_ID|CLIENTS_ID|2||F|200"),
                        QStringLiteral("CLIENTS_CODE|CODE3|0||F|200"),
                        QStringLiteral("NAME|D'Arcy|0||F|200"),
                        QStringLiteral("BIRTH|BIRTH|0|M|F|200"),
                        QStringLiteral("CLIENTS_CLIENTS_ID|CLIENTS_ID1|2||F|200"),
                        QStringLiteral("CODE_2|CODE4|0||F|200"),
                        QStringLiteral("CLIENTS_NAME|D'Arcy1|0||F|200"),
                        QStringLiteral("CLIENTS_BIRTH|BIRTH1|0|M|F|200"),
                    }));
    // Added fields leave the available list, which stays on the node.
    h.SelectedNode = second;
    h.FillAvailableFields(second);
    EXPECT_TRUE(h.TFields->IsEmpty());
    // The filtered view is empty, but the node's four rows are still in the set. A selected field
    // is hidden and not deleted, so it can be offered again once it leaves the select list.
    EXPECT_EQ(RowsOfNode(h.TFields, second), 4);
    EXPECT_TRUE(h.MarkedFields.isEmpty());
}

TEST_F(DesignTest, AliasesStayWithinTheKernelsLimit)
{
    const QString longName = QStringLiteral("A").repeated(35);
    QSet<QString> taken;
    // Aliases are compared in upper case, so two that differ in case alone count as the same.
    const auto isTaken = [&](const QString &a) { return taken.contains(a.toUpper()); };
    QStringList made;
    for (int i = 0; i < 120; ++i) {
        const QString a = MakeFieldAlias(longName, QStringLiteral("T"), isTaken);
        taken.insert(a.toUpper());
        made << a;
    }
    EXPECT_EQ(taken.size(), 120);
    for (const QString &a : made)
        EXPECT_LE(a.size(), 31) << a.toStdString();
    // The name of 35 letters is cut to the limit of 31: bare it keeps 31, behind T_ it keeps 29.
    // Numbered names start from 28 letters, which leaves three places for the suffix, enough up to
    // _99; _100 needs four, so the base shrinks to 27. The first numbered alias is made[2], so the
    // number is the index less one, as with made[101] and _100.
    EXPECT_EQ(made[0], QStringLiteral("A").repeated(31));
    EXPECT_EQ(made[1], QStringLiteral("T_") + QStringLiteral("A").repeated(29));
    EXPECT_EQ(made[2], QStringLiteral("A").repeated(28) + QStringLiteral("_1"));
    EXPECT_EQ(made[10], QStringLiteral("A").repeated(28) + QStringLiteral("_9"));
    EXPECT_EQ(made[11], QStringLiteral("A").repeated(28) + QStringLiteral("_10"));
    EXPECT_EQ(made[101], QStringLiteral("A").repeated(27) + QStringLiteral("_100"));

    // Titles: once, then 1, then 2; a multi-language title numbers each part.
    QSet<QString> titles{QStringLiteral("Code"), QStringLiteral("Code1"), QStringLiteral("#rus#Код#eng#Code")};
    const auto titleTaken = [&](const QString &t) { return titles.contains(t); };
    EXPECT_EQ(MakeUniqueTitle(QStringLiteral("Name"), titleTaken), QStringLiteral("Name"));
    // Code and Code1 are both taken, so the third try is used. A title takes its number without an
    // underscore, and a multi-language title takes it behind each part, because a number at the
    // end would change the last language alone.
    EXPECT_EQ(MakeUniqueTitle(QStringLiteral("Code"), titleTaken), QStringLiteral("Code2"));
    EXPECT_EQ(MakeUniqueTitle(QStringLiteral("#rus#Код#eng#Code"), titleTaken), QStringLiteral("#rus#Код1#eng#Code1"));
    // The apostrophe is doubled, since a single one would end the string literal and leave the
    // rest of the filter text malformed.
    EXPECT_EQ(FilterEquals(QStringLiteral("TITLE"), QStringLiteral("D'Arcy")), QStringLiteral("TITLE='D''Arcy'"));
}

TEST_F(DesignTest, RemovingANodeTakesItsSubtreeFromEveryDataSet)
{
    for (bool root : {false, true}) {
        SCOPED_TRACE(root ? "root" : "middle");
        // Each pass needs a new holder because the first removes part of the tree. The tree is
        // CLIENTS over ITEMS and CARDS, with VISITS under ITEMS; the first pass removes ITEMS, the
        // second the root.
        holder.reset();
        TfStatQuery &h = Holder();
        auto header = CreateStatReport(QStringLiteral("rep"), QStringLiteral("Rep"), 0, false, true, 0);
        header->UpdateTable = QStringLiteral("VISITS");
        h.SetHeader(std::move(header));
        const int clients = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
        const int items = h.AddTable(QStringLiteral("ITEMS"), clients, Link(QStringLiteral("CLIENTS"), QStringLiteral("ITEMS")), false);
        const int visits = h.AddTable(QStringLiteral("VISITS"), items, Link(QStringLiteral("ITEMS"), QStringLiteral("VISITS")), false);
        const int cards = h.AddTable(QStringLiteral("CARDS"), clients, Link(QStringLiteral("CLIENTS"), QStringLiteral("CARDS")), false);
        for (int n : {clients, items, visits, cards})
            SelectAll(n);
        // A classifier level on the deepest node; a rate taken from ITEMS
        // (whose alias a user typed with an apostrophe) by a CLIENTS field.
        h.TClass->AppendRecord({visits, QStringLiteral("Level"), false, QStringLiteral("CL")});
        ASSERT_TRUE(h.TTables->Locate(QStringLiteral("NODE"), items, 0));
        h.TTables->Edit();
        h.TTables->FieldByName(QStringLiteral("ALIAS"))->SetAsString(QStringLiteral("O'Hara"));
        h.TTables->Post();
        ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NODE"), clients, 0));
        h.TSelect->Edit();
        // The rate refers to ITEMS by its alias and not by its node number, so deleting the rows
        // of the removed nodes does not reach it and the alias has to be searched for. An
        // apostrophe in that alias must be doubled wherever it goes into a filter text.
        h.TSelect->FieldByName(QStringLiteral("COURS_TABLE"))->SetAsString(QStringLiteral("O'Hara"));
        h.TSelect->FieldByName(QStringLiteral("COURS_FIELD"))->SetAsString(QStringLiteral("PRICE"));
        h.TSelect->FieldByName(QStringLiteral("CONVERT_CURRENCY"))->SetAsBoolean(true);
        h.TSelect->Post();
        h.UpdateFieldCount = 2;
        // The holder is put in an awkward state before the removal: the selected node lies in the
        // subtree that goes, and TFields is filtered to CLIENTS, which hides the rows of ITEMS and
        // VISITS. The removal has to reach the hidden rows too.
        h.SelectedNode = visits;
        h.TFields->SetFilter(QStringLiteral("NODE=%1").arg(clients));
        h.TFields->SetFiltered(true);

        h.RemoveTableNode(root ? clients : items);
        const QList<int> gone = root ? QList<int>{clients, items, visits, cards} : QList<int>{items, visits};
        for (int n : {clients, items, visits, cards}) {
            // TTables and TUnion have one row per node, so the nodes that stay can be checked
            // exactly. In the other four sets the number of rows differs from node to node, so
            // there just the removed nodes are checked, for zero rows.
            const int expectRows = gone.contains(n) ? 0 : 1;
            for (TDataSet *ds : {static_cast<TDataSet *>(h.TTables), static_cast<TDataSet *>(h.TUnion)})
                EXPECT_EQ(RowsOfNode(ds, n), expectRows) << ds->Name().toStdString() << " " << n;
            for (TDataSet *ds : {static_cast<TDataSet *>(h.TFields), static_cast<TDataSet *>(h.TSelect),
                                 static_cast<TDataSet *>(h.TLook), static_cast<TDataSet *>(h.TClass)}) {
                if (gone.contains(n)) {
                    EXPECT_EQ(RowsOfNode(ds, n), 0) << ds->Name().toStdString() << " " << n;
                }
            }
            EXPECT_EQ(h.FindNode(n) == nullptr, gone.contains(n));
        }
        EXPECT_FALSE(h.TFields->Filtered());
        EXPECT_EQ(h.SelectedNode, 0);
        EXPECT_EQ(h.UpdateFieldCount, 0);
        // VISITS is the update table and goes in both passes. A report that kept its name would
        // point at a table no longer in the definition, so the name is cleared together with the
        // count of update fields.
        EXPECT_TRUE(h.Report()->UpdateTable.isEmpty());
        if (!root) {
            // The CLIENTS field stays but loses its rate source: both names become null and the
            // conversion is turned off, since the table they referred to is gone.
            ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NODE"), clients, 0));
            EXPECT_TRUE(h.TSelect->FieldByName(QStringLiteral("COURS_TABLE"))->IsNull());
            EXPECT_TRUE(h.TSelect->FieldByName(QStringLiteral("COURS_FIELD"))->IsNull());
            EXPECT_FALSE(h.TSelect->FieldByName(QStringLiteral("CONVERT_CURRENCY"))->AsBoolean());
            EXPECT_EQ(h.Roots().at(0)->Children.size(), 1);
        } else {
            EXPECT_TRUE(h.Roots().isEmpty());
            EXPECT_TRUE(h.TTables->IsEmpty());
        }
        // A second removal is a no-op.
        const int before = h.TSelect->RecordCount();
        // The node number is unknown by now. The call must neither raise an error nor touch the
        // select rows of the nodes that stay.
        h.RemoveTableNode(root ? clients : items);
        EXPECT_EQ(h.TSelect->RecordCount(), before);
    }
}

TEST_F(DesignTest, TablesOfferedFollowSetupOrderVisibilityAndTheHiddenFlag)
{
    // The file is written before Holder() makes the holder, which already has the two visibility
    // entries before the first fill. A 0 hides CARDS. The order section puts VISITS and ITEMS
    // ahead of CLIENTS, which it does not name.
    Put(QStringLiteral("Stat/Setup.ini"),
        "[TABLES_VISIBLITY]\r\nCARDS=0\r\nITEMS=1\r\n[TABLES_ORDER]\r\nVISITS=1\r\nITEMS=2\r\n");
    TfStatQuery &h = Holder();
    EXPECT_EQ(h.TableVisibility.Count(), 2);
    const auto names = [&] {
        QStringList out;
        // The kernel's own tables aside.
        for (const TStatTableCandidate &c : h.TableList)
            if (!c.Props->TableName.startsWith(QLatin1String("KRN_")) && !c.Props->TableName.startsWith(QLatin1String("META")))
                out << c.Props->TableName;
        return out.join(QLatin1Char(','));
    };
    h.FillTableList();
    EXPECT_EQ(names(), QStringLiteral("VISITS,ITEMS,CLIENTS"));
    // Sorting by name sets the configured order aside but not the visibility, so CARDS stays out
    // of this list as well.
    h.SortTablesByName = true;
    h.FillTableList();
    EXPECT_EQ(names(), QStringLiteral("CLIENTS,ITEMS,VISITS"));
    EXPECT_EQ(h.TableList.at(0).Text, QStringLiteral("Clients"));
    h.SortTablesByName = false;
    // The table named in ViewName is left out of the offer, and the name is matched without regard
    // to case: visits removes VISITS.
    h.ViewName = QStringLiteral("visits");
    h.FillTableList();
    EXPECT_EQ(names(), QStringLiteral("ITEMS,CLIENTS"));
    h.ViewName.clear();

    // Linked to VISITS: its targets first; the used link is left out; the
    // link-kind filter applies.
    const int visits = h.AddTable(QStringLiteral("VISITS"), 0, nullptr, false);
    h.SelectedNode = visits;
    h.FillTableList();
    EXPECT_EQ(names(), QStringLiteral("ITEMS,CLIENTS"));
    EXPECT_TRUE(h.TableList.at(0).Link);
    h.AddTable(QStringLiteral("ITEMS"), visits, Link(QStringLiteral("ITEMS"), QStringLiteral("VISITS")), false);
    EXPECT_TRUE(h.IsLinkUsed(Link(QStringLiteral("ITEMS"), QStringLiteral("VISITS"))));
    EXPECT_FALSE(h.IsLinkUsed(Link(QStringLiteral("CLIENTS"), QStringLiteral("VISITS"))));
    h.FillTableList();
    EXPECT_EQ(names(), QStringLiteral("CLIENTS"));
    const int clients = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
    h.SelectedNode = clients;
    struct Case {
        int Filter;
        const char *Names;
    };
    // CARDS is hidden by the setup file even though its link is a base link.
    for (const Case &c : {Case{0, "VISITS,ITEMS"}, Case{1, "VISITS,ITEMS"}, Case{2, ""}, Case{3, ""}}) {
        h.LinkKindFilter = c.Filter;
        h.FillTableList();
        EXPECT_EQ(names(), QLatin1String(c.Names)) << c.Filter;
    }
    h.LinkKindFilter = 0;
    // Showing all tables drops the tie to the selected node and brings back the first list in its
    // setup order, still without CARDS. Headless, set next, outweighs this and empties the list.
    h.ShowAllTables = true;
    h.FillTableList();
    EXPECT_EQ(names(), QStringLiteral("VISITS,ITEMS,CLIENTS"));
    h.Headless = true;
    h.FillTableList();
    EXPECT_TRUE(h.TableList.isEmpty());
}

TEST_F(DesignTest, RemovingSelectFieldsRenumbersAndTakesSubqueriesAlong)
{
    TfStatQuery &h = Holder();
    const QString file = Put(QStringLiteral("Stat/rep.ini"),
                             "[REPORT]\r\nREPORT_NAME=Rep\r\n[TABLES_7]\r\nRoots=1\r\n[FIELDS_7]\r\nF0=x\r\n"
                             "[LINKSQL]\r\nLINK_7=a\r\nLINK_3=b\r\n[TABLES_3]\r\nRoots=1\r\n");
    h.SetHeader(LoadStatReportFile(&access, file));
    const int clients = h.AddTable(QStringLiteral("CLIENTS"), 0, nullptr, false);
    SelectAll(clients);
    // The lists write their entries opposite ways: SubqueryNames holds name=number, NewSubqueries
    // number=name, as does RemovedSubqueries. Number 7 is also in NewSubqueries and 3 is not, and
    // this decides how each of them is removed.
    h.SubqueryNames.Add(QStringLiteral("Saved=3"));
    h.SubqueryNames.Add(QStringLiteral("Fresh=7"));
    h.NewSubqueries.Add(QStringLiteral("7=Fresh"));
    // The ORDER of 10 + id puts expression -1 at 9 and -2 at 8, both behind the four CLIENTS
    // fields at 0 to 3. The SQL text names the subquery in brackets, which is how a removal finds
    // the subquery that goes with the row.
    const auto addExpression = [&](int id, const QString &sql) {
        h.TSelect->Append();
        h.TSelect->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        h.TSelect->FieldByName(QStringLiteral("KIND"))->SetAsString(QStringLiteral("E"));
        h.TSelect->FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Expr %1").arg(id));
        h.TSelect->FieldByName(QStringLiteral("SQL"))->SetAsString(sql);
        h.TSelect->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(10 + id);
        h.TSelect->Post();
    };
    addExpression(-1, QStringLiteral("select ([Saved])"));
    addExpression(-2, QStringLiteral("select ([Fresh]) + 1"));
    QStringList asked;
    bool answer = false;
    // The callback holds answer by reference, so changing the variable later changes the reply to
    // the next removal. It also records the questions, which shows that the refused pass asked
    // once.
    h.ConfirmDelete = [&](const QString &q) {
        asked << q;
        return answer;
    };
    // Refused: the expression stays.  Then the table field CODE and both
    // expressions go.
    h.MarkedSelect = {-1};
    h.RemoveSelectedFields();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Are you shure to delete expression 'Expr -1'?")});
    EXPECT_TRUE(h.TSelect->Locate(QStringLiteral("ID"), -1, 0));
    answer = true;
    ASSERT_TRUE(h.TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("CODE"), 0));
    const int codeId = h.TSelect->FieldByName(QStringLiteral("ID"))->AsInteger();
    h.MarkedSelect = {codeId, -1, -2};
    h.RemoveSelectedFields();
    EXPECT_TRUE(h.MarkedSelect.isEmpty());
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("NAME")),
              (QStringList{QStringLiteral("CLIENTS_ID"), QStringLiteral("NAME"), QStringLiteral("BIRTH")}));
    // The fields had the orders 0 to 3 with CODE at 1. After its removal the others close up to 0,
    // 1 and 2, so the numbering has no gap.
    EXPECT_EQ(Column(h.TSelect, QStringLiteral("ORDER")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    h.TFields->SetFiltered(false);
    ASSERT_TRUE(h.TFields->Locate(QStringLiteral("ID"), codeId, 0));
    EXPECT_FALSE(h.TFields->FieldByName(QStringLiteral("SELECTED"))->AsBoolean());
    // The saved subquery waits for the next save; the new one left the file.
    EXPECT_EQ(h.RemovedSubqueries.Count(), 1);
    // The two subqueries leave in different ways. Saved moves to RemovedSubqueries and keeps its
    // section and link in the file, so nothing saved is lost before the next save. Fresh is
    // deleted from the file at once, with its two sections and its LINK_7 key.
    EXPECT_EQ(h.RemovedSubqueries.Get(0), QStringLiteral("3=Saved"));
    EXPECT_EQ(h.SubqueryNames.Count(), 0);
    EXPECT_EQ(h.NewSubqueries.Count(), 0);
    FreeIniFileCash();
    TIniFileFake ini(file);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("TABLES_7")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("FIELDS_7")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("LINKSQL"), QStringLiteral("LINK_7")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("TABLES_3")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("LINKSQL"), QStringLiteral("LINK_3")));
    // SubqueryNames is empty and the removed list holds just 3, so 1 is the lowest free number.
    EXPECT_EQ(h.NextSubqueryNumber(), 1);
}

TEST_F(DesignTest, SmallAnswersOfTheHolder)
{
    TfStatQuery &h = Holder();
    // The next subquery number skips both lists' numbers.
    struct Case {
        QStringList Names, Removed;
        int Expected;
    };
    const Case cases[] = {
        {{}, {}, 1},
        {{QStringLiteral("A=1"), QStringLiteral("B=3")}, {}, 2},
        {{QStringLiteral("A=1"), QStringLiteral("B=3")}, {QStringLiteral("2=C")}, 4},
        {{QStringLiteral("A=2")}, {QStringLiteral("1=B"), QStringLiteral("4=C")}, 3},
    };
    // The answer is the lowest number from 1 up that neither list holds. With 1 and 3 in use and 2
    // waiting for removal it is 4; with 2 in use and 1 and 4 waiting it is 3. A removed number is
    // not given out again while it waits, because its sections can still be in the file.
    for (const Case &c : cases) {
        h.SubqueryNames.Assign(c.Names);
        h.RemovedSubqueries.Assign(c.Removed);
        EXPECT_EQ(h.NextSubqueryNumber(), c.Expected) << c.Names.join(QLatin1Char(',')).toStdString();
    }
    // The first flag gives the year four digits and the second adds the time; the two work
    // independently.
    EXPECT_EQ(MakeDateEditMask(false, false), QStringLiteral("!99/99/99"));
    EXPECT_EQ(MakeDateEditMask(true, false), QStringLiteral("!99/99/9999"));
    EXPECT_EQ(MakeDateEditMask(false, true), QStringLiteral("!99/99/99 99:99;1;"));
    EXPECT_EQ(MakeDateEditMask(true, true), QStringLiteral("!99/99/9999 99:99;1;"));
    // A value outside 0 to 2 falls back to 0 and not to the nearest end, so 3 gives 0 just as -1
    // does.
    for (auto [in, out] : {std::pair{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 0}})
        EXPECT_EQ(ClampTo0To2(in), out);

    try {
        h.GetStatReport();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error at fStatQuery: not assigned report."));
    }
    h.SetHeader(CreateStatReport(QStringLiteral("rep"), QStringLiteral("Rep"), 1, false, true, 0));
    h.SetReportTitle(QStringLiteral("Batch"));
    EXPECT_EQ(h.GetResourceType(), 3);
    EXPECT_EQ(h.GetResourceName(true), QStringLiteral("rep.ini"));
    EXPECT_TRUE(h.IsShared());
    TfStatQuery sub;
    sub.ParentQuery = &h;
    sub.SetSubqueryMode(true);
    // A renamed subquery has two names at once. With true the resource name is built from the
    // loaded one, Old, and with false from the present one, New; both follow the parent's file
    // name and an underscore.
    sub.LoadedSubqueryName = QStringLiteral("Old");
    sub.SubqueryName = QStringLiteral("New");
    EXPECT_EQ(sub.GetResourceType(), 5);
    EXPECT_EQ(sub.GetResourceName(true), QStringLiteral("rep.ini_Old"));
    EXPECT_EQ(sub.GetResourceName(false), QStringLiteral("rep.ini_New"));
    EXPECT_EQ(sub.GetReportTitle(), QStringLiteral("Batch"));

    h.Header->UpdateTable = QStringLiteral("VISITS");
    // Two fields are counted in and one out, which leaves 1 and keeps the update table. The last
    // one brings the count to 0, and that clears the table's name.
    h.CountUpdateField(true);
    h.CountUpdateField(true);
    h.CountUpdateField(false);
    EXPECT_EQ(h.Header->UpdateTable, QStringLiteral("VISITS"));
    h.CountUpdateField(false);
    EXPECT_EQ(h.UpdateFieldCount, 0);
    EXPECT_TRUE(h.Header->UpdateTable.isEmpty());

    TStringList lines;
    // The ^@^ marks enclose the second line and so preserve its outer spaces. Splitting takes them
    // off, which gives a=1 and a b with a space on either side. Joining puts CR LF between the
    // lines and does not restore the marks.
    SplitStatLines(QStringLiteral("a=1\r\n^@^ b ^@^"), lines);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(JoinStatLines(lines), QStringLiteral("a=1\r\n b "));
}

TEST_F(DesignTest, SharedHoldersAreMadeOnceAndFreedAtTheEnd)
{
    TfStatQuery *sub = GetSubqueryHolder(&access);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->parent(), QCoreApplication::instance());
    sub->Headless = true;
    sub->AddTable(QStringLiteral("ITEMS"), 0, nullptr, false);
    // The second request returns the same object but reset: the headless flag is off and the ITEMS
    // table is gone. A caller must not expect its definition to survive another request for the
    // holder.
    EXPECT_EQ(GetSubqueryHolder(&access), sub);
    EXPECT_FALSE(sub->Headless);
    EXPECT_TRUE(sub->TTables->IsEmpty());

    // The select fields of a holder cloned for a caller; a headless holder
    // offers no available fields.
    sub->AddTable(QStringLiteral("ITEMS"), 0, nullptr, false);
    TOrvClientDataSet target;
    // No field is selected yet, so there is nothing to copy and the call reports false.
    EXPECT_FALSE(CloneSelectFields(*sub, &target));
    sub->SelectedNode = sub->Roots().at(0)->Node;
    sub->Headless = true;
    sub->FillAvailableFields(sub->SelectedNode);
    EXPECT_EQ(RowsOfNode(sub->TFields, sub->SelectedNode), 0);
    sub->Headless = false;
    sub->FillAvailableFields(sub->SelectedNode);
    // No field is marked, so the current one alone is added and the copy below has a single row.
    sub->AddSelectedFields();
    ASSERT_TRUE(CloneSelectFields(*sub, &target));
    EXPECT_EQ(target.RecordCount(), 1);
    EXPECT_FALSE(target.Filtered());
    target.Close();

    // From here on sub points to a freed object and must not be used. Comparing it with the new
    // pointer would prove nothing, since the same address may be given out again.
    FreeStatSharedHolders();
    TfStatQuery *again = GetSubqueryHolder(&access);
    EXPECT_TRUE(again->TTables->IsEmpty());
    // Deleting the holder directly has to empty the shared slot. Otherwise the next request would
    // return a dangling pointer, and the final free would delete the object a second time.
    delete again;
    // A holder freed elsewhere leaves its slot empty: a new one is made.
    TfStatQuery *third = GetSubqueryHolder(&access);
    ASSERT_TRUE(third);
    FreeStatSharedHolders();
}

} // namespace
