#pragma once
// A batch over the generator's fixture: the batch items Clients (root),
// Visits (per client) and Items (per visit) saved as definitions in the
// shared batch item folder, and a parameter form that links a child to its
// parent the way the link filters of the real form do: each PARAMS line
// COLUMN=OFFER makes the condition COLUMN = the value of the offered parent
// field, none when it has no value (in the independent-nodes mode COLUMN
// in the distinct parent values, when the node answers with them).
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "tests/stat/design/build_fixture.h"

namespace batch_fixture {

class TLinkForm : public IBatchParamForm
{
public:
    void BindNode(TBatchReportNode *node, QObject *) override { Node = node; }
    void RefreshActiveFilters() override {}
    void SetSkipLookupRefresh(bool value) override { SkipLookups = value; }
    void SetParamState(const TParamStateSections &state) override { State = state; }
    void GetParamState(TParamStateSections &state) override { state = State; }
    void ApplyFilters(TDBRequest *target, bool keepCache) override
    {
        KeptCache = keepCache;
        TDBRequest *design = Node->DesignRequest();
        target->Where().Assign(design->Where());
        for (int i = 0; i < target->Select().Count(); ++i)
            target->Select().GetItem(i)->Assign(*design->Select().GetItem(i));
        QList<TActiveFilterOffer> offers;
        if (TBatchReportNode *parent = Node->GetParentNode())
            parent->OfferFields([&](const TActiveFilterOffer &o) { offers << o; });
        for (const QString &line : *State.Find(QStringLiteral("PARAMS"))) {
            const QString column = line.section(QLatin1Char('='), 0, 0);
            const QString name = line.section(QLatin1Char('='), 1);
            QString list;
            if (Node->GetParentKeyValues(name, column, list)) {
                target->Where().Add()->SetText(QStringLiteral("%1 in (%2)").arg(column, list));
                continue;
            }
            // A parent field without a value filters nothing.
            for (const TActiveFilterOffer &o : offers)
                if (o.Name.compare(name, Qt::CaseInsensitive) == 0 && !o.Field->IsNull())
                    target->Where().Add()->SetText(
                        QStringLiteral("%1 = %2").arg(column, QString::number(o.Field->AsInteger())));
        }
        if (OnApplied)
            OnApplied(target, 7);
    }
    bool PrepareParamQuery(TLightQuery &query, const QString &text) override
    {
        // As the form's: any failure answers false.
        try {
            query.SQL()->SetText(text);
            query.Open();
            return query.Active();
        } catch (const std::exception &) {
            return false;
        }
    }
    TBatchReportNode *Node = nullptr;
    TParamStateSections State;
    bool SkipLookups = false, KeptCache = false;
};

class BatchTest : public build_fixture::BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        SetBatchParamFormMaker([] { return std::make_unique<TLinkForm>(); });
        SaveItem(QStringLiteral("Clients"), QStringLiteral("CLIENTS"), {"CLIENTS_ID", "NAME"});
        SaveItem(QStringLiteral("Visits"), QStringLiteral("VISITS"), {"VISITS_ID", "CLIENTS_ID", "ITEMS_ID"});
        SaveItem(QStringLiteral("Items"), QStringLiteral("ITEMS"), {"ITEMS_ID", "CODE"});
        batch = std::make_unique<TBatchReport>();
        batch->DBAccess = &access;
        batch->GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Daily"), QStringLiteral("Daily batch"), 1,
                                                      false, true, 0));
        batch->OnBeforeOpenRequest = [this](TDBRequest *, const QString &file) { opened << file; };
    }
    void TearDown() override
    {
        batch.reset();
        SetBatchParamFormMaker({});
        BuildTest::TearDown();
    }
    // A batch item of one table and its columns, with REPORT keys added.
    void SaveItem(const QString &name, const QString &table, std::initializer_list<const char *> columns,
                  const QList<std::pair<const char *, QString>> &keys = {})
    {
        TfStatQuery &h = Holder();
        h.ClearDefinition();
        h.SetHeader(CreateStatReport(name, name, 2, false, true, 0));
        const int node = Root(table);
        for (const char *c : columns)
            Field(node, QString::fromLatin1(c));
        const QString file = GetFullFileName(*h.GetStatReport());
        ASSERT_TRUE(h.SaveDefinition(file));
        if (!keys.isEmpty()) {
            TIniFileFake ini(file);
            for (const auto &[key, value] : keys)
                ini.WriteString(QStringLiteral("REPORT"), QString::fromLatin1(key), value);
        }
    }
    TBatchReportNode *Add(TBatchReportNode *parent, const QString &name, const QString &link = QString())
    {
        TBatchReportNode *n = batch->AddNode(parent);
        n->LoadReportHeader(QStringLiteral("Daily"), name, 2, false, true, 0, name);
        n->ItemId = ++batch->LastItemID;
        if (!link.isEmpty())
            n->ParamState.Find(QStringLiteral("PARAMS"))->append(link);
        return n;
    }
    // Clients, their Visits and the visits' Items.
    void ThreeLevels()
    {
        clients = Add(nullptr, QStringLiteral("Clients"));
        visits = Add(clients, QStringLiteral("Visits"), QStringLiteral("CLIENTS_ID=Clients.CLIENTS_ID"));
        items = Add(visits, QStringLiteral("Items"), QStringLiteral("ITEMS_ID=Visits.ITEMS_ID"));
    }
    // The root's rows as the run form reads them (whereCondition: one more
    // condition of its request).
    void OpenRoot(const QString &whereCondition = QString())
    {
        batch->PrepareNodes(false);
        clients->OpenEmpty();
        if (!whereCondition.isEmpty())
            clients->RunRequest()->Where().Add()->SetText(whereCondition);
        clients->Cache()->CloseCache();
        clients->Cache()->Open();
    }
    // "id:key>master" of every row of a node's cache in its order, with the
    // filter in force.
    static QStringList Keys(TBatchReportNode *node, const char *id)
    {
        QStringList out;
        TDBCache *c = node->Cache();
        if (!c || !c->Active())
            return out;
        for (c->First(); !c->Eof(); c->Next()) {
            TField *master = c->FindField(QString::fromLatin1(BatchMasterKey));
            out << QStringLiteral("%1:%2>%3")
                       .arg(c->FieldByName(QString::fromLatin1(id))->AsString(),
                            c->FieldByName(QString::fromLatin1(BatchRecordKey))->AsString(),
                            master ? master->AsString() : QStringLiteral("-"));
        }
        return out;
    }
    std::unique_ptr<TBatchReport> batch;
    TBatchReportNode *clients = nullptr, *visits = nullptr, *items = nullptr;
    QStringList opened;
};

} // namespace batch_fixture
