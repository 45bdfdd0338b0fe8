#pragma once
// The selection dialog: a check list of texts with OK and Cancel.  With a
// single choice, checking an item unchecks the others (items of the same
// text, letter case ignored, stay checked together).  OK is enabled only
// while an item is checked.

#include "tools/faultlens/crewdesk.h"

#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;

// The texts the dialog offers.
class IStrList
{
public:
    virtual ~IStrList() = default;
    virtual int Count() = 0;
    virtual QString Text(int Index) = 0;
};

// The tracker's open tasks as texts: their captions.  It keeps no
// reference to the list; its creator frees it.
class TStrListImpl : public IStrList
{
public:
    explicit TStrListImpl(ITaskList *List) : list_(List) {}
    int Count() override { return list_->Count(); }
    QString Text(int Index) override { return list_->Item(Index)->Caption(); }

private:
    ITaskList *list_;
};

class TfmSelectStrListItemDialog : public QDialog, public TObject, public IOrvFormObject
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfmSelectStrListItemDialog, TForm)
public:
    explicit TfmSelectStrListItemDialog(QWidget *parent = nullptr);
    void Loaded() override {}
    void DoFormCreate() override {}

    // Fills the list; Checked: indexes checked at start (others ignored).
    void Fill(IStrList *List, bool MultiSelect, const QList<int> &Checked);
    // The indexes of the checked items in list order.
    QList<int> CheckedIndexes() const;

    QListWidget *chklstItems;
    QPushButton *btnOK;
    QPushButton *btnCancel;

private:
    void itemChanged(QListWidgetItem *Item);
    QStringList checkedTexts() const;

    bool multiSelect_ = false;
    bool updating_ = false;
    QStringList checkedBefore_;
};

// Runs the dialog modally.  An empty Caption keeps the form's caption.
// Selected: the checked indexes after OK, else none; true after OK.
bool RunSelectDialog(IStrList *List, bool MultiSelect, const QString &Caption, const QList<int> &Checked,
                     QList<int> &Selected);

// Registers the dialog's form class.
void InitCheckListDialogUnit();
