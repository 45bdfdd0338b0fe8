#pragma once
// The editor of a right's per-computer restriction in the global profile:
// the computers that keep the full right and the limit that holds on every
// other computer.

#include "orv_lib/rights/ui/rtedit.h"

class QListWidget;
class QPushButton;
class QToolButton;

class TRTCompList : public TRTEdit
{
    ORV_COMPONENT_CLASS(TRTCompList, TRTEdit)
public:
    explicit TRTCompList(QWidget *parent = nullptr);
    QWidget *Panel;
    QLineEdit *Edit;
    QToolButton *Button;
    QMenu *PopupMenu;
    TLC *LC1;

    void SetValue(const IRTValuePtr &value) override;
    // "<Все компьютеры>" for an empty list, else the computers' names.
    void ValueText(const IRTValuePtr &value, QString &text) override;
    int GetValueImageIndex(const IRTValuePtr &value) override;
    bool GetImage(QPixmap &bitmap, int index) override;
    QWidget *GetEditControl() override { return Panel; }
    // The value changes only through the choice window.
    void ApplyEdit() override {}
    QMenu *GetValueMenu(const TRTValueClass *valueClass) override;
    // Item 0 with a bound value: a new restriction of the same right, as
    // the user chose it in the choice window; nullptr when cancelled.
    IRTValuePtr MakeMenuValue(int index) override;

    // Lets the user choose the computers and the limit of a restriction
    // (the limit's editor reads over access); false for no value or when
    // the user cancels (the value is then unchanged).
    static bool EditCompositeValue(const IRTValuePtr &value, TDBAccess *access);
};

// The choice window of EditCompositeValue: the chosen computers (each an
// 8-digit code and a name) and, below, the limit editor's control.
class TfrmRTCompChoice : public TForm
{
    ORV_COMPONENT_CLASS(TfrmRTCompChoice, TForm)
public:
    explicit TfrmRTCompChoice(QWidget *parent = nullptr);
    QListWidget *lbComputers;
    QLineEdit *edName;
    QPushButton *btnAdd, *btnThis, *btnRemove;
    QWidget *pnlLimit;
    QPushButton *btnOK, *btnCancel;
    TLC *LC1;

    // Fills the list from two comma texts and places the limit editor's
    // control.
    void Prepare(const QString &caption, const QString &codes, const QString &names, TRTEdit *limitEditor);
    // The list as two comma texts.
    void Entries(QString &codes, QString &names) const;
    // Adds a computer by name (upper-cased; its code follows from the
    // name); false with a message for an empty name, nothing for one
    // already listed.
    bool AddComputer(const QString &name);
    // Shows the window until OK or Cancel; true for OK.
    bool ShowModal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void accept();
    TRTEdit *limitEditor_ = nullptr;
    int result_ = 0;
};
