#pragma once
// The lookup control: chooses one or several keys of a table, or edits a
// key field of a data set.  So far it holds its binding and its selected
// keys and answers its key value; the rest of the control comes with the
// configuration tree and base forms.

#include "orv_lib/proto/dblookup.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class TDBLookup : public QFrame
{
    Q_OBJECT
public:
    explicit TDBLookup(QWidget *parent = nullptr) : QFrame(parent) {}

    TDataSource *DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource *source) { dataSource_ = source; }
    QString DataField;
    QStringList SelectedKeys;

    qint64 GetKeyValue() const { return LookupKeyValue(dataSource_, DataField, SelectedKeys); }

private:
    QPointer<TDataSource> dataSource_;
};

// Connects the lookup control to the component helpers (a lookup holds a
// value when its key value is above 0); called once at program start.
void InitDBLookupControls();
