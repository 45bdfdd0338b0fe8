#include "orv_lib/proto/ui/gridoperator/listconfigparts.h"

#include "orv_lib/platform/data/dataset.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QListWidget>

namespace listconfigparts {

QString F(int i) { return QStringLiteral("F") + QString::number(i); }

TControlsOff::TControlsOff(TDataSet *ds) : ds_(ds)
{
    if (ds_)
        ds_->DisableControls();
}

TControlsOff::~TControlsOff()
{
    if (ds_)
        ds_->EnableControls();
}

void PostIfEditing(TDataSet *ds)
{
    if (ds && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->Post();
}

bool HasCaption(const QListWidget *List, const QString &Caption)
{
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->text() == Caption)
            return true;
    return false;
}

void TChosenFields::Append(const QString &Caption, const QString &Name)
{
    list_->addItem(Caption);
    names_ << Name;
    list_->setCurrentRow(list_->count() - 1);
}

void TChosenFields::Remove(int Index)
{
    delete list_->takeItem(Index);
    names_.removeAt(Index);
    if (list_->count() > 0)
        list_->setCurrentRow(Index > 0 ? Index - 1 : 0);
}

void TChosenFields::Move(int From, int To, QObject *Hold)
{
    const QSignalBlocker block(Hold);
    QListWidgetItem *it = list_->takeItem(From);
    list_->insertItem(To, it);
    names_.move(From, To);
    list_->setCurrentRow(To);
}

} // namespace listconfigparts
