#pragma once
// Two small data-aware controls over one field of a data source:
//   TDBCheckBox  a check box for a Boolean field (a null value shows
//                unchecked); a click puts the data set into edit mode and
//                writes the new state at once;
//   TDBText      a label that shows the field's display text.

#include "orv_lib/platform/data/datasource.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

#include <memory>

class TDBCheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBCheckBox(QWidget *parent = nullptr);
    ~TDBCheckBox() override;

    TDataSource *DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource *Source);
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString &Name);
    TField *Field() const { return link_->Field(); }
    bool ReadOnly() const { return link_->ReadOnly; }
    void SetReadOnly(bool Value) { link_->ReadOnly = Value; }

protected:
    void nextCheckState() override;

private:
    void dataChange();
    std::unique_ptr<TFieldDataLink> link_;
};

class TDBText : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource)
    Q_PROPERTY(QString DataField READ DataField)
public:
    explicit TDBText(QWidget *parent = nullptr);
    ~TDBText() override;

    TDataSource *DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource *Source);
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString &Name);
    TField *Field() const { return link_->Field(); }

private:
    void dataChange();
    std::unique_ptr<TFieldDataLink> link_;
};
