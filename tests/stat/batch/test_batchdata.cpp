// A batch's node data on the stand-in: the node requests with their key
// columns and result order, the rows of a three-level tree loaded in both
// modes with every row's keys, the rows a child filter shows for each
// parent row, the parameter forms' hooks, and the fields offered to a
// child's form.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/common/data/orvclientdataset.h"

namespace {

using batch_fixture::BatchTest;

// The rows a child shows for each row of its parent (all of the parent's
// rows), parent rows by id.
QStringList Shown(TBatchReportNode *parent, const char *parentId, TBatchReportNode *child, const char *childId)
{
    QStringList out;
    TDBCache *p = parent->Cache();
    // The parent may still be filtered from an earlier call. After the clients/visits pass the
    // visits cache shows the rows of client 3, which has none, so a visits/items pass would walk
    // nothing unless the filter came off first.
    p->SetFiltered(false);
    for (p->First(); !p->Eof(); p->Next()) {
        // The child's filter follows the parent's current row, so it is set again after each step
        // of the parent and before the child is walked.
        child->FilterByParentRow(p);
        QStringList ids;
        TDBCache *c = child->Cache();
        for (c->First(); !c->Eof(); c->Next())
            ids << c->FieldByName(QString::fromLatin1(childId))->AsString();
        // A parent row without children still gives an entry, such as "3:", so the lists show
        // empty parents too.
        out << p->FieldByName(QString::fromLatin1(parentId))->AsString() + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return out;
}

TEST_F(BatchTest, NodeRequestsCarryTheKeyColumnsAndTheResultOrder)
{
    ThreeLevels();
    struct Case {
        const char *Order;
        QStringList Expected;
    };
    // D gives a descending item, while A and the unknown X both give an ascending one. MISSING is
    // no field of the node and drops out, so "MISSING=D" leaves no order at all. Names match in
    // either letter case.
    const Case cases[] = {
        {"CLIENTS_ID=D,VISITS_ID=X,MISSING=A", {"CLIENTS_ID DESC", "VISITS_ID"}},
        {"visits_id=D", {"VISITS_ID DESC"}},
        {"", {}},
        {"MISSING=D", {}},
    };
    for (const Case &c : cases) {
        // The node is closed before its order changes, so the requests are built anew from the
        // ResultOrder set here and not from the previous case.
        visits->CloseData();
        visits->ResultOrder = QString::fromLatin1(c.Order);
        visits->BuildRequests();
        QStringList order;
        for (int i = 0; i < visits->RunRequest()->Order().Count(); ++i) {
            const TOrderItem *item = visits->RunRequest()->Order().GetItem(i);
            order << (item->FieldName().toUpper() + (item->Desc ? QStringLiteral(" DESC") : QString()));
        }
        EXPECT_EQ(order, c.Expected) << c.Order;
    }
    // Ids 14, 13, 12, 11, 10 by client descending, then visit ascending.
    visits->CloseData();
    // Client 2 comes first with visits 12, 13 and 14, then client 1 with 10 and 11.
    visits->ResultOrder = QStringLiteral("CLIENTS_ID=D,VISITS_ID=A");
    visits->OpenEmpty();
    // OpenEmpty builds the requests but brings no rows. Closing and reopening the cache reads them
    // in the order under test.
    visits->Cache()->CloseCache();
    visits->Cache()->Open();
    EXPECT_EQ(Column(visits->Cache(), QStringLiteral("VISITS_ID")), (QStringList{"12", "13", "14", "10", "11"}));

    for (TBatchReportNode *n : {clients, visits}) {
        n->BuildRequests();
        // The key column is selected as a typed null: the result gets an integer column without a
        // value, which the load fills in later. It is hidden because it is no field of the report.
        TSelectItem *record = n->DesignRequest()->FindSelectItem(QString::fromLatin1(BatchRecordKey));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->GetText(), QStringLiteral("convert(int,null)"));
        EXPECT_EQ(record->DisplayMode, dmHide);
        // A master key points at a parent's row, so the root node carries none.
        EXPECT_EQ(n->DesignRequest()->FindSelectItem(QString::fromLatin1(BatchMasterKey)) != nullptr,
                  n == visits);
        EXPECT_FALSE(n->RunRequest()->ParentPacketRecords);
        EXPECT_EQ(n->RunRequest()->PacketRecords, -1);
        EXPECT_TRUE(n->FiltersCopy()->Filtered());
    }
    // Opened empty: the fields and no rows.
    clients->OpenEmpty();
    EXPECT_TRUE(clients->Cache()->Active());
    EXPECT_TRUE(clients->Cache()->IsEmpty());
    EXPECT_TRUE(clients->Cache()->FindField(QString::fromLatin1(BatchRecordKey)));
    clients->OpenFirstRow();
    // The table holds three clients, so a count of one shows that the read stopped after the first
    // row.
    EXPECT_EQ(clients->Cache()->RecordCount(), 1);
    EXPECT_TRUE(batch->HasData());
    clients->CloseData();
    // One negated OR: the check fails if even one of the four objects outlives CloseData.
    EXPECT_FALSE(clients->Cache() || clients->RunRequest() || clients->DesignRequest() || clients->FiltersCopy());
    EXPECT_FALSE(batch->HasData());
}

TEST_F(BatchTest, AMissingDefinitionLeavesTheNodeWithoutData)
{
    TBatchReportNode *n = Add(nullptr, QStringLiteral("Gone"));
    EXPECT_ANY_THROW(n->OpenEmpty());
    // A failed open must not leave half-built requests behind, since a node with a cache or a
    // request would pass for one with data.
    EXPECT_FALSE(n->Cache() || n->RunRequest() || n->DesignRequest());
    // The node can be opened again once its report is there.
    SaveItem(QStringLiteral("Gone"), QStringLiteral("CLIENTS"), {"CLIENTS_ID"});
    n->OpenEmpty();
    EXPECT_TRUE(n->Cache()->Active());
}

TEST_F(BatchTest, DependentModeReadsEachChildPerParentRowWithItsKeys)
{
    ThreeLevels();
    // The root is opened on its own first; LoadData then reads the levels below it. That is why
    // the log of opened files further down has no Clients.ini.
    OpenRoot();
    batch->LoadData();
    // Each entry reads "id:record key>master key", with "-" for a node that has no master key
    // column.
    EXPECT_EQ(Keys(clients, "CLIENTS_ID"), (QStringList{"1:1>-", "2:2>-", "3:3>-"}));
    // Client 3 has no visits; every visit read once, keyed in reading order.
    EXPECT_EQ(Keys(visits, "VISITS_ID"), (QStringList{"10:1>1", "11:2>1", "12:3>2", "13:4>2", "14:5>2"}));
    // Item 100 is read for visit 10 and again for visit 12, and each copy has its own keys: visit
    // 12 has record key 3, so its copy is "100:3>3".
    EXPECT_EQ(Keys(items, "ITEMS_ID"), (QStringList{"100:1>1", "101:2>2", "100:3>3", "101:4>4", "101:5>5"}));
    // The reading goes depth first. Client 1 reads its visits and then the items of visits 10 and
    // 11, client 2 its visits and the items of three more, and client 3 only an empty set of
    // visits: eight reads.
    EXPECT_EQ(opened, (QStringList{"Visits.ini", "Items.ini", "Items.ini", "Visits.ini", "Items.ini", "Items.ini",
                                   "Items.ini", "Visits.ini"}));
    EXPECT_EQ(Shown(clients, "CLIENTS_ID", visits, "VISITS_ID"), (QStringList{"1:10,11", "2:12,13,14", "3:"}));
    // The grandchild follows each child row, those of the first root row
    // included.
    EXPECT_EQ(Shown(visits, "VISITS_ID", items, "ITEMS_ID"),
              (QStringList{"10:100", "11:101", "12:100", "13:101", "14:101"}));
    // The static_cast checks nothing at run time, so the fixture's form maker has to supply a
    // TLinkForm.
    auto *form = static_cast<batch_fixture::TLinkForm *>(visits->ParamForm());
    EXPECT_TRUE(form->SkipLookups);
    EXPECT_TRUE(form->KeptCache);
    EXPECT_EQ(form->Node, visits);
    // Key values written into the rows must not count as edits waiting to be saved.
    EXPECT_FALSE(visits->Cache()->HasPendingChanges());

    // A second run starts the keys again and reads nothing twice.
    opened.clear();
    OpenRoot(QStringLiteral("CLIENTS_ID = 2"));
    batch->LoadData();
    // Client 2 had record key 2 in the first run and now has 1. Its visits start at 1 again too,
    // and the item count of 3 shows that no rows of the first run stayed behind.
    EXPECT_EQ(Keys(clients, "CLIENTS_ID"), (QStringList{"2:1>-"}));
    EXPECT_EQ(Keys(visits, "VISITS_ID"), (QStringList{"12:1>1", "13:2>1", "14:3>1"}));
    EXPECT_EQ(items->Cache()->RecordCount(), 3);
}

TEST_F(BatchTest, ARootWithoutRowsLoadsChildrenOnlyInTheIndependentMode)
{
    for (const bool independent : {false, true}) {
        // The mode is set on an empty tree, before the nodes are added and opened, so neither pass
        // reuses nodes from the other.
        batch->ClearTree();
        batch->IndependedNodes = independent;
        ThreeLevels();
        // A condition that is never true gives an open root with no rows, which is not the same as
        // a root that was not opened.
        OpenRoot(QStringLiteral("1 = 0"));
        batch->LoadData();
        SCOPED_TRACE(independent);
        EXPECT_TRUE(Keys(clients, "CLIENTS_ID").isEmpty());
        // Independent: read once, with no parent value to link on.
        EXPECT_EQ(visits->Cache()->Active() ? visits->Cache()->RecordCount() : 0, independent ? 5 : 0);
        EXPECT_EQ(opened.count(QStringLiteral("Visits.ini")), independent ? 1 : 0);
        // The log outlives the tree, so it is emptied for the next mode's count.
        opened.clear();
    }
}

TEST_F(BatchTest, IndependentModeReadsEachChildOnceOnTheParentValues)
{
    batch->IndependedNodes = true;
    ThreeLevels();
    OpenRoot(QStringLiteral("CLIENTS_ID in (1, 2)"));
    batch->LoadData();
    // One read per child node for the whole tree, against eight for the same three levels in the
    // dependent mode.
    EXPECT_EQ(opened, (QStringList{"Visits.ini", "Items.ini"}));
    // Each parent row's key is its link value, each child's master key its
    // own link column.
    EXPECT_EQ(Keys(clients, "CLIENTS_ID"), (QStringList{"1:1>-", "2:2>-"}));
    // Visit 10 reads "10:100>1": its record key is the item it links to, its master key its
    // client. Record keys may therefore repeat, as 100 does for visits 10 and 12.
    EXPECT_EQ(Keys(visits, "VISITS_ID"), (QStringList{"10:100>1", "11:101>1", "12:100>2", "13:101>2", "14:101>2"}));
    // Nothing hangs below the items, so their record key stays empty.
    EXPECT_EQ(Keys(items, "ITEMS_ID"), (QStringList{"100:>100", "101:>101"}));
    EXPECT_EQ(Shown(clients, "CLIENTS_ID", visits, "VISITS_ID"), (QStringList{"1:10,11", "2:12,13,14"}));
    // Items 100 and 101 are held once each, yet every visit still finds its item, because the
    // filter compares link values and not row numbers.
    EXPECT_EQ(Shown(visits, "VISITS_ID", items, "ITEMS_ID"),
              (QStringList{"10:100", "11:101", "12:100", "13:101", "14:101"}));
}

TEST_F(BatchTest, ParentValuesAnswerOnlyForAnIntegerParentFieldInTheIndependentMode)
{
    ThreeLevels();
    OpenRoot();
    // The child needs its requests but no rows: the values come from the rows of the parent, and
    // the call writes into the child's run request.
    visits->OpenEmpty();
    QString list;
    // Four refusals: the dependent mode, a node without a parent, a parent field that is no
    // integer, and a field that does not exist.
    EXPECT_FALSE(visits->GetParentKeyValues(QStringLiteral("Clients.CLIENTS_ID"), QStringLiteral("C"), list));
    batch->IndependedNodes = true;
    EXPECT_FALSE(clients->GetParentKeyValues(QStringLiteral("Clients.CLIENTS_ID"), QStringLiteral("C"), list));
    EXPECT_FALSE(visits->GetParentKeyValues(QStringLiteral("Clients.NAME"), QStringLiteral("C"), list));
    EXPECT_FALSE(visits->GetParentKeyValues(QStringLiteral("Clients.NOTHING"), QStringLiteral("C"), list));
    // By title when no name fits.
    const QString title = QStringLiteral("Clients.") + clients->Cache()->FieldByName(QStringLiteral("CLIENTS_ID"))->DisplayLabel();
    // The upper-cased title shows that titles match without regard to letter case. The values come
    // back as a comma-separated list.
    ASSERT_TRUE(visits->GetParentKeyValues(title.toUpper(), QStringLiteral("V.CLIENTS_ID"), list));
    EXPECT_EQ(list, QStringLiteral("1,2,3"));
    // Success has a side effect: the child's own link column becomes the text of its master key
    // item, so the rows read next arrive with their parent's value.
    EXPECT_EQ(visits->RunRequest()->FindSelectItem(QString::fromLatin1(BatchMasterKey))->GetText(),
              QStringLiteral("V.CLIENTS_ID"));
    // A second child of the same parent gets the values too.
    ASSERT_TRUE(visits->GetParentKeyValues(QStringLiteral("clients.clients_id"), QStringLiteral("C"), list));
    EXPECT_EQ(list, QStringLiteral("1,2,3"));
}

TEST_F(BatchTest, AChildFormIsOfferedTheFieldsOfItsAncestors)
{
    ThreeLevels();
    QStringList names;
    // The call starts at the parent of items, so the items' own fields are not offered. The walk
    // puts the root's fields before those of the nearer ancestor.
    items->GetParentNode()->OfferFields([&](const TActiveFilterOffer &o) {
        names << o.Name + QLatin1Char('|') + o.ParentTable.toUpper();
        EXPECT_TRUE(o.Field);
        // A title is built like a name, with the part before the dot naming the node, so equal
        // field titles of two nodes stay apart.
        EXPECT_TRUE(o.Title.startsWith(o.Name.section(QLatin1Char('.'), 0, 0) + QLatin1Char('.')));
    });
    EXPECT_EQ(names, (QStringList{"Clients.CLIENTS_ID|CLIENTS", "Clients.NAME|CLIENTS", "Visits.VISITS_ID|VISITS",
                                  "Visits.CLIENTS_ID|VISITS", "Visits.ITEMS_ID|VISITS"}));
}

TEST_F(BatchTest, FormsOpenWithTheirOwnNodesReportFile)
{
    ThreeLevels();
    QList<std::pair<TDBRequest *, int>> prepared;
    batch->OnPrepareRequest = [&](TDBRequest *r, int v) { prepared << std::make_pair(r, v); };
    TDBRequest request;
    // Made without a node, the form belongs to the batch itself, and its OnBeforeOpen opens the
    // root's report file. Made for a node, it opens that node's file.
    const std::unique_ptr<IBatchParamForm> own = batch->CreateBatchParamForm();
    own->OnBeforeOpen(&request);
    own->OnApplied(&request, 3);
    const std::unique_ptr<IBatchParamForm> nodeForm = batch->CreateBatchParamForm(items);
    nodeForm->OnBeforeOpen(&request);
    EXPECT_EQ(opened, (QStringList{"Clients.ini", "Items.ini"}));
    // Only OnApplied reaches the batch's event, with its request and value unchanged; the two
    // OnBeforeOpen calls do not.
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(prepared[0], std::make_pair(&request, 3));

    SetBatchParamFormMaker({});
    // Without a maker the call throws, so callers never get a null form.
    EXPECT_THROW(batch->CreateBatchParamForm(), EStatBatchError);
}

TEST_F(BatchTest, LinkAndOrderDialogsChangeTheNodeOnlyOnOk)
{
    ThreeLevels();
    struct TDialog : IBatchLinkDialog {
        QObject *ParamsHost() override { return nullptr; }
        bool Execute(const QString &caption) override
        {
            *Caption = caption;
            // The dialog changes the live form before it answers, so a cancelled edit is one that
            // has already touched the form. What is tested is that this change does not reach the
            // node's saved state.
            static_cast<batch_fixture::TLinkForm *>(Node->ParamForm())->State.Find(QStringLiteral("PARAMS"))->append(
                QStringLiteral("CODE=Visits.CODE"));
            return Ok;
        }
        TBatchReportNode *Node = nullptr;
        QString *Caption = nullptr;
        bool Ok = false;
    };
    QString caption;
    // Cancel runs first, against the untouched single link; OK then adds the second.
    for (const bool ok : {false, true}) {
        BatchDialogs().MakeLinkDialog = [&, ok]() {
            auto d = std::make_unique<TDialog>();
            d->Node = items;
            d->Caption = &caption;
            d->Ok = ok;
            return d;
        };
        items->EditParentLink();
        EXPECT_EQ(caption, QStringLiteral("Items"));
        EXPECT_EQ(items->ParamState.Find(QStringLiteral("PARAMS"))->size(), ok ? 2 : 1);
        // After either answer the node is open again, so the edit may close it only for a while.
        EXPECT_TRUE(items->Cache()->Active());
        EXPECT_TRUE(visits->Cache());
    }
    // The maker refers to locals of this test and must not outlive them.
    BatchDialogs().MakeLinkDialog = {};
    for (const bool ok : {false, true}) {
        // The callback rewrites the design request even when it returns false, so the cancelled
        // pass shows that neither ResultOrder nor the run request picks the change up.
        BatchDialogs().EditOrder = [ok](TDBRequest *design, const QString &) {
            design->Order().Clear();
            TOrderItem *a = design->Order().Add();
            a->SetText(QStringLiteral("CODE"));
            a->Desc = true;
            design->Order().Add()->SetText(QStringLiteral("ITEMS_ID"));
            return ok;
        };
        items->EditResultOrder();
        // The order is kept as text, one "NAME=D" or "NAME=A" per item in sequence, the same form
        // ResultOrder is read from when the requests are built.
        EXPECT_EQ(items->ResultOrder, ok ? QStringLiteral("CODE=D,ITEMS_ID=A") : QString());
        EXPECT_EQ(items->RunRequest()->Order().Count(), ok ? 2 : 0);
    }
    BatchDialogs().EditOrder = {};
    // With no dialog installed both edits throw, so a missing dialog is not taken for a cancel.
    EXPECT_THROW(items->EditResultOrder(), EStatBatchError);
    EXPECT_THROW(items->EditParentLink(), EStatBatchError);
}

} // namespace
