// Data sources and data links: how controls hear of a data set's changes.
#include "orv_lib/platform/data/datasource.h"

#include "orv_lib/platform/rtl/cleanup.h"

namespace datasource_cpp {
// dsInsert counts as editing just as dsEdit does, since both hold changes that are not yet posted.
bool editModes(TDataSetState s) { return s == dsEdit || s == dsInsert; }
} // namespace datasource_cpp

TDataSource::TDataSource(QObject *owner) : TComponent(owner) {}

TDataSource::~TDataSource()
{
    // The loop walks a copy because SetDataSource(nullptr) calls removeLink, which shortens links_
    // meanwhile.
    for (TDataLink *l : QList<TDataLink *>(links_))
        l->SetDataSource(nullptr);
    if (dataSet_)
        dataSet_->removeDataSource(this);
}

void TDataSource::SetDataSet(TDataSet *ds)
{
    if (ds == dataSet_)
        return;
    if (dataSet_)
        dataSet_->removeDataSource(this);
    dataSet_ = ds;
    if (ds)
        ds->addDataSource(this);
    updateState();
}

void TDataSource::SetEnabled(bool b)
{
    enabled_ = b;
    updateState();
}

void TDataSource::Edit()
{
    if (AutoEdit && dataSet_ && state_ == dsBrowse)
        dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet *ds) const
{
    return ds && dataSet_ == ds;
}

void TDataSource::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == dataSet_)
        SetDataSet(nullptr);
}

void TDataSource::updateState()
{
    // A disabled source reports dsInactive even if its data set is open, so its links go inactive
    // while the data set stays as it is. state_ is stored before the links are told, because each
    // link reads State() back while handling the event.
    TDataSetState s = (enabled_ && dataSet_) ? dataSet_->State() : dsInactive;
    if (s == state_)
        return;
    state_ = s;
    for (TDataLink *l : QList<TDataLink *>(links_))
        l->DataEvent(deUpdateState, 0);
    if (OnStateChange)
        OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, qintptr info)
{
    if (event == deUpdateState) {
        updateState();
        return;
    }
    // An inactive source drops the event; otherwise the links hear it first and the source's own
    // handler after them.
    if (state_ == dsInactive)
        return;
    for (TDataLink *l : QList<TDataLink *>(links_))
        l->DataEvent(event, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, (event == deFieldChange || event == deRecordChange) ? reinterpret_cast<TField *>(info) : nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default: break;
    }
}

void TDataSource::addLink(TDataLink *l)
{
    if (!links_.contains(l))
        links_.append(l);
}

void TDataSource::removeLink(TDataLink *l) { links_.removeAll(l); }

// ------------------------------------------------------------------ links

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    if (dataSource_)
        dataSource_->removeLink(this);
}

void TDataLink::SetDataSource(TDataSource *s)
{
    if (s == dataSource_)
        return;
    if (dataSource_) {
        dataSource_->removeLink(this);
    }
    // This must name the new source before deUpdateState is handled below, as the active and
    // editing flags are computed from it. With nullptr both become false.
    dataSource_ = s;
    if (s)
        s->addLink(this);
    DataEvent(deUpdateState, 0);
}

TDataSet *TDataLink::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::setActive(bool b)
{
    if (b == active_)
        return;
    active_ = b;
    firstRecord_ = 0;
    if (b)
        adjustWindow();
    ActiveChanged();
}

void TDataLink::setEditing(bool b)
{
    if (b == editing_)
        return;
    editing_ = b;
    EditingChanged();
}

void TDataLink::SetBufferCount(int n)
{
    bufferCount_ = n < 1 ? 1 : n;
    if (active_) {
        adjustWindow();
        DataSetChanged();
    }
}

// Moves the window of buffered rows just far enough to hold the current record and returns how far
// its first row moved. With 5 buffered rows from 0 and the current record at 7 of 10, the window
// starts at 3 and the result is 3. If the view then shrinks to 6 rows with position 5, the start
// is pulled back to 1 and the result is -2.
int TDataLink::adjustWindow()
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return 0;
    int n = ds->viewCount();
    int p = ds->viewPosition();
    int old = firstRecord_;
    if (p < 0)
        p = 0;
    if (p < firstRecord_)
        firstRecord_ = p;
    else if (p >= firstRecord_ + bufferCount_)
        firstRecord_ = p - bufferCount_ + 1;
    int maxFirst = std::max(0, n - bufferCount_);
    if (firstRecord_ > maxFirst)
        firstRecord_ = maxFirst;
    if (firstRecord_ < 0)
        firstRecord_ = 0;
    return firstRecord_ - old;
}

int TDataLink::ActiveRecord() const
{
    TDataSet *ds = DataSet();
    if (!active_ || !ds)
        return 0;
    return std::max(0, ds->viewPosition() - firstRecord_);
}

void TDataLink::SetActiveRecord(int i)
{
    TDataSet *ds = DataSet();
    if (!active_ || !ds)
        return;
    int p = firstRecord_ + i;
    ds->setDisplayPosition(p == ds->viewPosition() ? -1 : p);
}

int TDataLink::RecordCount() const
{
    TDataSet *ds = DataSet();
    if (!active_ || !ds)
        return 0;
    int n = ds->viewCount();
    // A record being inserted into an empty view still needs one row to be shown in.
    if (ds->State() == dsInsert && n == 0)
        return 1;
    return std::clamp(n - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Edit()
{
    if (!ReadOnly && dataSource_)
        dataSource_->Edit();
    // Read back from editing_, which setEditing changes when a deUpdateState event arrives, so the
    // answer is false if the data set did not enter an edit state.
    return editing_;
}

void TDataLink::UpdateRecord()
{
    updating_ = true;
    {
        // While updating_ is set, field changes caused by UpdateData do not come back as
        // RecordChanged. The flag is cleared even if a handler raises.
        const auto cleanUp = OnScopeExit([&] { updating_ = false; });
        UpdateData();
    }
}

void TDataLink::DataSetScrolled(int distance)
{
    (void)distance;
    DataSetChanged();
}

void TDataLink::DataEvent(TDataEvent event, qintptr info)
{
    // Handled even while inactive, as this event is what makes a link active.
    if (event == deUpdateState) {
        bool a = dataSource_ && dataSource_->State() != dsInactive;
        setActive(a);
        setEditing(a && datasource_cpp::editModes(dataSource_->State()));
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(reinterpret_cast<TField *>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        // The window moves before the hooks run, so ActiveRecord and RecordCount already fit the
        // new position. A scroll inside the window gives a shift of 0.
        int shift = adjustWindow();
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(shift);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: {
        TField *f = reinterpret_cast<TField *>(info);
        FocusControl(&f);
        break;
    }
    default: break;
    }
}

// ------------------------------------------------------------ field links

void TFieldDataLink::SetFieldName(const QString &name)
{
    if (name == fieldName_)
        return;
    fieldName_ = name;
    updateField();
}

void TFieldDataLink::updateField()
{
    // An inactive link has no field, so field_ returns to nullptr on closing.
    TField *f = nullptr;
    if (Active() && !fieldName_.isEmpty() && DataSet())
        f = DataSet()->FieldByName(fieldName_);
    if (f != field_) {
        field_ = f;
        modified_ = false;
        if (OnDataChange)
            OnDataChange(this);
    }
}

void TFieldDataLink::Reset()
{
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged()
{
    updateField();
    if (OnActiveChange)
        OnActiveChange(this);
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange(this);
}

void TFieldDataLink::LayoutChanged()
{
    updateField();
}

void TFieldDataLink::RecordChanged(TField *field)
{
    // A null field stands for the whole record; a change of some other field is ignored and leaves
    // modified_ alone.
    if (!field || field == field_) {
        modified_ = false;
        if (OnDataChange)
            OnDataChange(this);
    }
}

void TFieldDataLink::UpdateData()
{
    if (modified_) {
        if (field_ && OnUpdateData)
            OnUpdateData(this);
        // Cleared only after the handler returns, so if it raises the control's change is still
        // marked as unsaved.
        modified_ = false;
    }
}
