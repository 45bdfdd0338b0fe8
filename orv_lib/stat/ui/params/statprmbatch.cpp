/*
 * BindNode wraps a batch node in a small adapter, installs the form's hooks and then binds the
 * form to both adapter and host. Filter offers and parent keys come from the node through lambdas;
 * prepared and about-to-open requests go back through OnApplied and OnBeforeOpen. The remaining
 * methods forward to the form or its rows.
 */
#include "orv_lib/stat/ui/params/statprmbatch.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/stat/ui/params/statprm.h"

#include <QtWidgets/QScrollArea>

// The node as the form binds to it.
class TStatPrmBatchForm::TNodeSource : public QObject, public IStatPrmBatchNode
{
public:
    // Keeps a bare pointer and asks the node afresh on each call, so the node must outlive the
    // binding.
    explicit TNodeSource(TBatchReportNode *Node) : node_(Node) {}
    const TStatReport *NodeReport() const override { return node_->Header(); }
    TDBCache *NodeCache() const override { return node_->Cache(); }
    TDBRequest *NodeTargetRequest() const override { return node_->RunRequest(); }
    TDBRequest *NodeDefinitionRequest() const override { return node_->DesignRequest(); }
    TDataSet *NodeFilters() const override { return node_->FiltersCopy(); }
    TBatchReportNode *Node() const { return node_; }

private:
    TBatchReportNode *node_;
};

TStatPrmBatchForm::TStatPrmBatchForm() : form_(CreateForm<TfStatPrm>()) {}

TStatPrmBatchForm::~TStatPrmBatchForm()
{
    // The form goes before the source it was bound to. Both QPointers read null if the widget was
    // already destroyed elsewhere, and deleting null does nothing.
    delete form_.data();
    delete ownHost_.data();
    delete source_;
}

void TStatPrmBatchForm::BindNode(TBatchReportNode *Node, QObject *ParentControl)
{
    // Thrown before anything is replaced, so an earlier binding stays as it was.
    if (!Node)
        throw EStatBatchError(QStringLiteral("The parameter form is bound to no batch node."));
    delete source_;
    source_ = new TNodeSource(Node);
    auto *host = qobject_cast<QWidget *>(ParentControl);
    if (!host) {
        // The rows need a parent to be placed; this one is never shown.
        if (!ownHost_)
            ownHost_ = new QScrollArea;
        host = ownHost_;
    }
    TfStatPrm *form = form_;
    TStatFilterRows &rows = form->Rows();
    // The parent node's fields (its ancestors' first) are the active filters
    // offered; a root offers those of the open windows.
    form->Hooks.CollectActiveFilters = [Node](TStatFilterRows &r) {
        TBatchReportNode *parent = Node->GetParentNode();
        // False reports that there is no parent to offer fields.
        if (!parent)
            return false;
        parent->OfferFields([&r](const TActiveFilterOffer &o) {
            if (o.Field)
                r.AddActiveFilter(o.Field, o.Name, o.ParentTable, o.Title, o.Field->DataType());
        });
        return true;
    };
    // A lookup row linked to a parent field takes the parent's distinct
    // values in the independent-nodes mode; the entry chosen is current.
    rows.ParentKeyValues = [Node, &rows](const QString &alias, const QString &reference, QStringList &keys) {
        TDataSet *atf = rows.ActiveFilters();
        TField *name = atf ? atf->FindField(QStringLiteral("ALIAS")) : nullptr;
        if (!name)
            return false;
        // Alias "T" with reference "ID" asks for "T.ID"; an empty alias asks for plain "ID".
        const QString column = alias.isEmpty() ? reference : alias + QLatin1Char('.') + reference;
        QString list;
        if (!Node->GetParentKeyValues(name->AsString(), column, list))
            return false;
        TStringList items;
        // The node answers in one comma-separated string: "1,2,3" becomes three keys.
        items.SetCommaText(list);
        keys = items.ToStringList();
        return true;
    };
    // OnApplied is looked up when the hook fires, so it may be set or changed after binding.
    form->Hooks.RequestPrepared = [this](TDBRequest *target) {
        if (OnApplied)
            OnApplied(target, 0);
    };
    form->Hooks.BeforeOpen = [this](TDBRequest *request, const QString &) {
        if (OnBeforeOpen)
            OnBeforeOpen(request);
    };
    // Bind comes last so that the hooks are already in place for whatever it runs.
    form->Bind(source_, host);
}

void TStatPrmBatchForm::RefreshActiveFilters() { form_->RefreshActiveFilters(); }

void TStatPrmBatchForm::SetSkipLookupRefresh(bool Value) { form_->Rows().NoLookupRefresh = Value; }

void TStatPrmBatchForm::SetParamState(const TParamStateSections &State) { form_->Rows().SetParamState(State); }

void TStatPrmBatchForm::GetParamState(TParamStateSections &State) { form_->Rows().GetParamState(State); }

void TStatPrmBatchForm::ApplyFilters(TDBRequest *Target, bool KeepCache)
{
    if (Target)
        form_->Rows().ApplyFilters(Target, KeepCache);
}

bool TStatPrmBatchForm::PrepareParamQuery(TLightQuery &Query, const QString &Text)
{
    return form_->Rows().PrepareParamQuery(Query, Text);
}

void TStatPrmBatchForm::SetDrilldownFill(const TDrilldownFillParams &Fill)
{
    if (form_)
        form_->SetDrilldownFill(Fill);
}
