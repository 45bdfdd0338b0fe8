#pragma once
// The query designer that document lists use hidden: a headless holder
// that reads a definition file and builds its request and filter rows.

#include "orv_lib/proto/lists/statquery.h"

#include <memory>

class TfStatQuery;

class TStatQueryDesigner : public IStatQueryDesigner
{
public:
    TStatQueryDesigner();
    ~TStatQueryDesigner() override;
    void SetDBAccess(TDBAccess *access) override;
    void ClearDefinition() override;
    // The main query of the file; the header's lock mode follows the
    // definition's lock hint setting.
    void LoadDefinition(const QString &fileName) override;
    bool ValidateTables() override;
    bool ValidateFields() override;
    void BuildRequest(TDBRequest *request, TClientDataSet *filters, bool flag) override;
    const TStatReport *Report() const override;
    TClientDataSet *Filters() override;
    TfStatQuery &Holder() { return *holder_; }

private:
    std::unique_ptr<TfStatQuery> holder_;
};
