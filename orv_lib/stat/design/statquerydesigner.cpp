/*
 * Passes each call on to one owned TfStatQuery, which does the loading, checking and request
 * building. The constructor makes that holder headless before a definition can reach it, and
 * loading additionally adjusts the lock mode of the header.
 */
#include "orv_lib/stat/design/statquerydesigner.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/stat/design/statquery.h"

TStatQueryDesigner::TStatQueryDesigner() : holder_(std::make_unique<TfStatQuery>())
{
    holder_->Headless = true;
}

// Defaulted here because the unique_ptr needs the complete TfStatQuery type to delete it.
TStatQueryDesigner::~TStatQueryDesigner() = default;

void TStatQueryDesigner::SetDBAccess(TDBAccess *access) { holder_->SetDBAccess(access); }

void TStatQueryDesigner::ClearDefinition() { holder_->ClearDefinition(); }

void TStatQueryDesigner::LoadDefinition(const QString &fileName)
{
    holder_->LoadDefinition(fileName);
    // The header is tested since a load may leave none.
    if (holder_->Header)
        holder_->Header->LockMode = holder_->Header->RunOptions.NoLock;
}

bool TStatQueryDesigner::ValidateTables() { return holder_->ValidateTables(); }

bool TStatQueryDesigner::ValidateFields() { return holder_->ValidateFields(); }

void TStatQueryDesigner::BuildRequest(TDBRequest *request, TClientDataSet *filters, bool flag)
{
    holder_->BuildRequest(request, filters, flag);
}

const TStatReport *TStatQueryDesigner::Report() const { return holder_->Report(); }

TClientDataSet *TStatQueryDesigner::Filters() { return holder_->Filters(); }
