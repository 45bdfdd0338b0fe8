#pragma once
// The sum filter dialog: the condition a summed field's rows must meet to
// count in its sums, typed with the fields' display labels (a menu inserts
// labels, AND and OR) and checked on the data set before it is taken.

#include <QtWidgets/QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class TClientDataSet;
class TDataSet;
class TLC;

class TfSumFlt : public QDialog
{
    Q_OBJECT
public:
    // Cache: the list's data set (its fields, display labels and current
    // record); FieldName: the summed field.
    TfSumFlt(TDataSet *Cache, const QString &FieldName, const QString &Condition, QWidget *parent = nullptr);
    ~TfSumFlt() override;

    QWidget *pMain = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *eFlt = nullptr;
    QMenu *pmFlt = nullptr;
    QToolButton *sbReset = nullptr;
    QWidget *pBottom = nullptr;
    QPushButton *bOk = nullptr;
    QPushButton *bCancel = nullptr;
    TLC *LC1 = nullptr;

    // The edited condition with the labels turned back into field names.
    QString NewCondition() const;
    // The last error shown (empty when none).
    QString LastError() const { return lastError_; }
    // Texts of names and labels swapped (whole words only).
    QString NamesToLabels(const QString &Text) const;
    QString LabelsToNames(const QString &Text) const;

    void bOkClick();
    void bCancelClick();
    void sbResetClick();
    // Inserts a menu item's text at the caret.
    void InsertText(const QString &Text);
    // Backspace: removes the word the caret is in (true when it did).
    bool DeleteWordAtCaret();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPair<QString, QString>> names_; // (name, label), longest label first
    QString condition_;
    QString lastError_;
    std::unique_ptr<TClientDataSet> test_;
};

// The dialog's modal result (OK or Cancel); NewCondition gets the edited
// condition on OK.  A field the cache lacks raises Exception with the
// dialog's text for it.
int ShowSumFilterDialog(const QString &FieldName, const QString &Condition, QString &NewCondition, TDataSet *Cache);
