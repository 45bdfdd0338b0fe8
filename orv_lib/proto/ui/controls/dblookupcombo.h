#pragma once
// TDBLookupComboBox: a drop-down list bound to a key field of a data
// source.  Its items come from the current rows of a list source: the text
// of ListField is shown, the value of KeyField is what the bound field
// stores.  Choosing an item puts the bound data set into edit and writes
// the key; a key the list lacks shows no item.
//
// The list is read again when the list source is set, when KeyField or
// ListField change and each time the list drops down.  DropDownRows is the
// number of rows the open list shows at most.

#include "orv_lib/platform/data/datasource.h"

#include <QtWidgets/QComboBox>

#include <functional>
#include <memory>

class TDBLookupComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBLookupComboBox(QWidget *parent = nullptr);
    ~TDBLookupComboBox() override;

    TDataSource *DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource *Source);
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString &Name);
    TField *Field() const { return link_->Field(); }
    bool ReadOnly() const { return link_->ReadOnly; }
    void SetReadOnly(bool Value) { link_->ReadOnly = Value; }

    // The rows offered (nullptr: none yet).
    TDataSource *ListSource() const { return listSource_; }
    void SetListSource(TDataSource *Source);
    QString KeyField() const { return keyField_; }
    void SetKeyField(const QString &Name);
    QString ListField() const { return listField_; }
    void SetListField(const QString &Name);
    int DropDownRows() const { return maxVisibleItems(); }
    void SetDropDownRows(int Rows) { setMaxVisibleItems(Rows); }

    // The combo's own key handler: set, it is asked before the editor's
    // keys (Key 0 drops the key).
    std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;

    // Reads the items from the list source again.
    void RefillList();

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void dataChange();
    void chosen(int Index);

    std::unique_ptr<TFieldDataLink> link_;
    TDataSource *listSource_ = nullptr;
    QString keyField_, listField_;
};
