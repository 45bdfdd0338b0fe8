/*
 * Shows a field's value as a choice from a second data set and writes the chosen key back.
 * RefillList copies the list rows into the combo, with the display text as label and the key as
 * item data; dataChange then selects the item matching the field. A user's choice goes through
 * chosen, which stores the key and calls dataChange again, so the combo ends up showing what the
 * field really holds.
 */
#include "orv_lib/proto/ui/controls/dblookupcombo.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtGui/QKeyEvent>

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent) : QComboBox(parent), link_(std::make_unique<TFieldDataLink>())
{
    setEditable(false);
    setMaxVisibleItems(7);
    link_->OnDataChange = [this](TObject *) { dataChange(); };
    link_->OnActiveChange = [this](TObject *) { dataChange(); };
    // The activated signal comes only from a user's choice, so selecting an item in dataChange
    // does not write to the field.
    connect(this, &QComboBox::activated, this, &TDBLookupComboBox::chosen);
}

TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetDataSource(TDataSource *Source)
{
    link_->SetDataSource(Source);
    dataChange();
}

void TDBLookupComboBox::SetDataField(const QString &Name)
{
    link_->SetFieldName(Name);
    dataChange();
}

void TDBLookupComboBox::SetListSource(TDataSource *Source)
{
    listSource_ = Source;
    RefillList();
}

void TDBLookupComboBox::SetKeyField(const QString &Name)
{
    keyField_ = Name;
    RefillList();
}

void TDBLookupComboBox::SetListField(const QString &Name)
{
    listField_ = Name;
    RefillList();
}

void TDBLookupComboBox::RefillList()
{
    const QSignalBlocker block(this);
    clear();
    TDataSet *ds = listSource_ ? listSource_->DataSet() : nullptr;
    if (ds && ds->Active() && !keyField_.isEmpty()) {
        TField *key = ds->FindField(keyField_);
        TField *text = ds->FindField(listField_.isEmpty() ? keyField_ : listField_);
        if (key && text) {
            // Filling walks the data set's own cursor, so the record number is kept and restored,
            // with controls disabled to stop bound controls from following the walk.
            const int at = ds->RecNo();
            ds->DisableControls();
            ds->First();
            while (!ds->Eof()) {
                addItem(text->DisplayText(), key->Value());
                ds->Next();
            }
            if (at > 0)
                ds->SetRecNo(at);
            ds->EnableControls();
        }
    }
    // Clearing the items lost the selection, so it is looked up again from the field.
    dataChange();
}

void TDBLookupComboBox::dataChange()
{
    TField *f = link_->Field();
    const QSignalBlocker block(this);
    if (!f || !f->DataSet() || !f->DataSet()->Active() || f->IsNull()) {
        setCurrentIndex(-1);
        return;
    }
    // Keys are compared as strings, so an integer 5 matches the text "5". The first match wins,
    // and a key not in the list leaves the combo blank.
    const QString key = f->AsString();
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i)
        if (itemData(i).toString() == key)
            found = i;
    setCurrentIndex(found);
}

void TDBLookupComboBox::chosen(int Index)
{
    TField *f = link_->Field();
    if (!f || link_->ReadOnly || !f->CanModify() || Index < 0) {
        // A refused choice has already changed the combo, so the field's value is selected again.
        dataChange();
        return;
    }
    try {
        if (link_->Edit())
            f->SetValue(itemData(Index));
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
    dataChange();
}

void TDBLookupComboBox::showPopup()
{
    if (listSource_)
        RefillList();
    QComboBox::showPopup();
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    // Arrow and letter keys would change the selection, so a read-only combo keeps only the Tab
    // keys and leaves the others to the parent.
    if (link_->ReadOnly && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}
