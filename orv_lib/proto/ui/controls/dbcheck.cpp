/*
 * Both controls mirror one field through a data link: new data, a change of the active state,
 * another source or another field name makes them read the field again. A click on the check box
 * writes to the field first, and the mark then shows what the field holds.
 */
#include "orv_lib/proto/ui/controls/dbcheck.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"

TDBCheckBox::TDBCheckBox(QWidget *parent) : QCheckBox(parent), link_(std::make_unique<TFieldDataLink>())
{
    link_->OnDataChange = [this](TObject *) { dataChange(); };
    link_->OnActiveChange = [this](TObject *) { dataChange(); };
}

TDBCheckBox::~TDBCheckBox() = default;

void TDBCheckBox::SetDataSource(TDataSource *Source)
{
    link_->SetDataSource(Source);
    dataChange();
}

void TDBCheckBox::SetDataField(const QString &Name)
{
    link_->SetFieldName(Name);
    dataChange();
}

void TDBCheckBox::dataChange()
{
    TField *f = link_->Field();
    const bool on = f && f->DataSet() && f->DataSet()->Active() && !f->IsNull() && f->AsBoolean();
    // Showing a record must not emit toggled as if the user had clicked.
    const QSignalBlocker block(this);
    setChecked(on);
}

void TDBCheckBox::nextCheckState()
{
    TField *f = link_->Field();
    // The base version is not called, so on a refused click the mark stays as it was.
    if (!f || link_->ReadOnly || !f->CanModify())
        return;
    try {
        if (!link_->Edit())
            return;
        // isChecked() still gives the old state here, so its opposite is the new value.
        f->SetAsBoolean(!isChecked());
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
    // After an error this brings the mark back to the field's value.
    dataChange();
}

TDBText::TDBText(QWidget *parent) : QLabel(parent), link_(std::make_unique<TFieldDataLink>())
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    link_->OnDataChange = [this](TObject *) { dataChange(); };
    link_->OnActiveChange = [this](TObject *) { dataChange(); };
}

TDBText::~TDBText() = default;

void TDBText::SetDataSource(TDataSource *Source)
{
    link_->SetDataSource(Source);
    dataChange();
}

void TDBText::SetDataField(const QString &Name)
{
    link_->SetFieldName(Name);
    dataChange();
}

void TDBText::dataChange()
{
    TField *f = link_->Field();
    setText(f && f->DataSet() && f->DataSet()->Active() ? f->DisplayText() : QString());
}
