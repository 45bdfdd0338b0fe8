/*
 * Carries the events of a data set to the controls that show it, through a source that several
 * links may share. The source caches the data set's state and passes events on to its links. A
 * link turns them into active and editing flags, a window of buffered rows and calls of its
 * virtual hooks, which the field link narrows to handlers for one field. Requests to edit go the
 * other way, from link to source to data set. The pointers between them do not own, so sources and
 * links unregister when they are destroyed.
 */
#pragma once
// Data sources and data links: the notifications between a data set and the
// controls that show it.

#include "orv_lib/platform/data/dataset.h"

// ---------------------------------------------------------------- sources

class TDataSource : public TComponent
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet *ds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool b);
    // When false, Edit() does nothing, so a control cannot start an edit through this source.
    bool AutoEdit = true;
    TDataSetState State() const { return state_; }
    void Edit();
    bool IsLinkedTo(TDataSet *ds) const;

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

    void DataEvent(TDataEvent event, qintptr info);
    void addLink(TDataLink *l);
    void removeLink(TDataLink *l);
    const QList<TDataLink *> &links() const { return links_; }

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    void updateState();
    TDataSet *dataSet_ = nullptr;
    bool enabled_ = true;
    TDataSetState state_ = dsInactive;
    QList<TDataLink *> links_;
};

class TDataLink : public TObject
{
public:
    TDataLink();
    ~TDataLink() override;

    TDataSource *DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource *s);
    TDataSet *DataSet() const;
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly = false;
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int n);
    // Position of the current record among the buffered ones.
    int ActiveRecord() const;
    // Lets the fields read another buffered record (0 .. RecordCount - 1).
    void SetActiveRecord(int i);
    int RecordCount() const;
    bool Edit();
    void UpdateRecord();

    void DataEvent(TDataEvent event, qintptr info);

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    // By default each coarser change ends in RecordChanged(nullptr), so a link that overrides just
    // that one still hears of scrolls and layout changes.
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance);
    virtual void EditingChanged() {}
    virtual void FocusControl(TField **field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField *field) { (void)field; }
    virtual void UpdateData() {}

private:
    void setActive(bool b);
    void setEditing(bool b);
    int adjustWindow();
    TDataSource *dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    // True while UpdateRecord runs; it holds back RecordChanged.
    bool updating_ = false;
    int bufferCount_ = 1;
    // View position of the first buffered row; adjustWindow keeps the current record inside the
    // window that starts here.
    int firstRecord_ = 0;
};

// The link of a control that shows one field.
class TFieldDataLink : public TDataLink
{
public:
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString &name);
    TField *Field() const { return field_; }
    bool Modified() const { return modified_; }
    void SetModified() { modified_ = true; }
    void Reset();

    TNotifyEvent OnDataChange, OnEditingChange, OnUpdateData, OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField *field) override;
    void UpdateData() override;

private:
    void updateField();
    QString fieldName_;
    TField *field_ = nullptr;
    bool modified_ = false;
};
