/*
 * Wraps a single in-memory client data set behind the container interface, passing most calls
 * straight to it. The constructor makes the data set at once, so definitions can be filled in
 * before Open turns them into a live, empty table.
 */
#include "orv_lib/rgen_lib/data/dscontainer.h"

#include "orv_lib/common/data/orvclientdataset.h"

TClientDSContainer::TClientDSContainer() { CreateDataSet(); }

TClientDSContainer::~TClientDSContainer() = default;

TDataSet *TClientDSContainer::GetDataSet() { return dataSet_.get(); }
TFieldDefs &TClientDSContainer::GetFieldDefs() { return dataSet_->FieldDefs(); }
TIndexDefs &TClientDSContainer::GetIndexDefs() { return dataSet_->IndexDefs(); }
QString TClientDSContainer::GetIndexName() { return dataSet_->IndexName(); }
void TClientDSContainer::SetIndexName(const QString &name) { dataSet_->SetIndexName(name); }

// Replaces the object itself, so data set pointers and definition references fetched earlier are
// dangling afterwards and must be fetched again.
void TClientDSContainer::CreateDataSet()
{
    dataSet_.reset();
    dataSet_ = std::make_unique<TOrvClientDataSet>();
}

void TClientDSContainer::ApplyRange() { dataSet_->ApplyRange(); }
void TClientDSContainer::SetRangeStart() { dataSet_->SetRangeStart(); }
void TClientDSContainer::SetRangeEnd() { dataSet_->SetRangeEnd(); }

void TClientDSContainer::SetRange(const QVariantList &startValues, const QVariantList &endValues)
{
    dataSet_->SetRange(startValues, endValues);
}

void TClientDSContainer::EditKey() { dataSet_->EditKey(); }
bool TClientDSContainer::GotoKey() { return dataSet_->GotoKey(); }

void TClientDSContainer::Open()
{
    // An open data set keeps its rows; definitions changed since then are not applied by calling
    // this again.
    if (dataSet_->Active())
        return;
    dataSet_->CreateDataSet();
    dataSet_->SetLogChanges(false);
}

// Nothing is written to disk here, so the folder is ignored.
void TClientDSContainer::SetFolder(const QString &folder) { (void)folder; }

std::unique_ptr<TAbstractDSContainer> NewDSContainer(bool onDisk)
{
    (void)onDisk;
    return std::make_unique<TClientDSContainer>();
}
