#pragma once
// The VAT calculator: a small tool window a record editor attaches to
// itself.  Whenever the focus enters an edit bound to one of AmountFields
// (amounts without VAT), the window sits right under that edit inside the
// editor and shows the VAT rate of the same record (RateFields, parallel to
// AmountFields) and the amount with VAT, rounded half away from zero to two
// decimals.  The user may type the amount with VAT instead; when the window
// loses the focus the amount without VAT is computed back from it, with the
// amount field's decimals (its description's precision, else 4 with
// FourDecimals or 2).
//
// The window follows the application's focus changes itself; the editor
// refreshes it after each mode change (IEditorVatCalculator).  The creator
// fills AmountFields and RateFields, gives the editor, binds EdVAT() to the
// editor's data source, and calls BindAmountEdit for the amount edits whose
// Enter and exit it wants served.  The window starts hidden: the creator
// shows it; from then on it follows the amount edits.

#include "orv_lib/dbkernel/cache/dbcache.h" // completes the editor's cache pointers
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/ui/editors/editform.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QFrame>

#include <optional>

class QLabel;
class QTimer;
class QToolButton;
class TDBEdit;
class TOrvClientDataSet;

class TfmTVACalculator : public QFrame, public IEditorVatCalculator
{
    Q_OBJECT
public:
    explicit TfmTVACalculator(QWidget *Editor);
    ~TfmTVACalculator() override;

    // Upper-cased names of the amount fields and, parallel, their rate
    // fields.
    QStringList AmountFields;
    QStringList RateFields;
    bool FourDecimals = false;

    QWidget *Editor() const { return editor_; }
    TDBEdit *AmountEdit() const { return amountEdit_; }
    TDBEdit *EdVAT() const { return edVAT; }
    TDBEdit *EdWithVAT() const { return edWithVAT; }
    QToolButton *PinButton() const { return sbPin; }
    // The one-shot refocus after a binding.
    QTimer *RefocusTimer() const { return Timer1; }
    TOrvClientDataSet *WithVATData() const { return cdsWithVAT; }
    QString Caption() const;
    bool HiddenByFocus() const { return hiddenByFocus_; }
    bool TabPressed() const { return tabPressed_; }
    std::optional<double> LastWithVAT() const { return lastWithVAT_; }
    // The amount with VAT shown (empty for none).
    std::optional<double> WithVAT() const;

    // A focus change of the editor.
    void FollowFocus(QWidget *Control);
    void RefreshCalc();
    void Refresh() override { RefreshCalc(); }
    // Enter in the amount edit goes to the amount with VAT; leaving it
    // refreshes the calculator.
    void BindAmountEdit(TDBEdit *Edit);

    void FormActivate();
    void FormDeactivate();
    void FormClose();
    void Timer1Timer();
    void edWithVATExit() { WriteBack(); }
    void WriteBack();

    // The amount with VAT of Amount at Rate percent, and back.
    static double WithVATOf(double Amount, double Rate);
    static double WithoutVATOf(double WithVAT, double Rate, int Decimals);

    static constexpr int ClientWidth = 220;
    static constexpr int ClientHeight = 133;
    static constexpr int RefocusMs = 50;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *Old, QWidget *Now);
    void moveUnder(TDBEdit *Edit);
    QString captionFor(TDBEdit *Edit) const;
    TDataSetState editorMode() const;
    int amountDecimals() const;
    void tabOut();
    bool onCalculator(const QWidget *w) const { return w && (w == this || isAncestorOf(w)); }

    QPointer<QWidget> editor_;
    QPointer<TDBEdit> amountEdit_;
    QWidget *caption_;
    QLabel *lblCaption;
    QToolButton *btnClose;
    QWidget *pN1;
    QLabel *lblVAT, *lblWithVAT;
    QToolButton *sbPin;
    TDBEdit *edVAT, *edWithVAT;
    TOrvClientDataSet *cdsWithVAT;
    TDataSource *dsWithVAT;
    QTimer *Timer1;
    bool hiddenByFocus_ = false;
    bool tabPressed_ = false;
    bool active_ = false;
    std::optional<double> lastWithVAT_;
};
