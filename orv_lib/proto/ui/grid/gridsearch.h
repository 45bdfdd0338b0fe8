#pragma once
// The grid's search and filter dialogs: the search dialog (F7), the
// incremental-search pop-up that opens when the user types in a cell, the
// wait window of a long search and the filter builder (F4).  Their texts
// come from the grid text table when they are shown.

#include "orv_lib/proto/ui/grid/gridfilterrows.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>

#include <functional>

class TCustomPowerDBGrid;
class TDataSet;
class TField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

// Text n (1 to 37) of the grid text table in the current language; its
// design text while no language is loaded.
QString GridText(int n);
// The captions of the filter conditions (texts 26 to 36).
QString FilterConditionCaption(int condition);

// Whether only fixed values make sense for a field in the filter builder
// (equal, not equal, empty, filled).  A process-wide hook the main form
// installs; without it no field counts as one.
using TIsFixedValueField = std::function<bool(TField *Field)>;
void SetIsFixedValueFieldHook(TIsFixedValueField Hook);
bool IsFixedValueField(TField *Field);

class TPfSearch : public QDialog
{
    Q_OBJECT
public:
    explicit TPfSearch(QWidget *parent = nullptr);

    QLineEdit *ES;
    QCheckBox *cbIgnoreCase, *cbFromStart, *cbSubString, *cbWhole, *cbAddFilter;
    QPushButton *bOk, *bCancel;
    bool Accepted = false;
    QString TitleSuffix;

protected:
    void showEvent(QShowEvent *e) override;
};

// The incremental search: a pop-up beside the cell showing what was typed;
// each character searches again, the navigation keys go to the grid.
class TfSearch2 : public QFrame
{
    Q_OBJECT
public:
    explicit TfSearch2(QWidget *owner);

    QLabel *Panel1;
    // The search: true when a record was found for the text.
    std::function<bool(const QString &Text)> Locate;
    // The grid the navigation keys go to.
    QPointer<QWidget> Owner;
    QString Text() const { return text_; }
    void SetText(const QString &text);

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void show_();
    void locate();
    QString text_;
};

// The wait window of a search: Escape, Cancel or closing it set the
// caller's flag.
class TfWait : public QDialog
{
    Q_OBJECT
public:
    explicit TfWait(QWidget *parent = nullptr);
    QLabel *Label1;
    QPushButton *bCancel;
    bool *CancelFlag = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};

// The filter builder: rows of field, condition and value joined by AND or
// OR, read from and written to the grid's own part of the Filter text.
class TfPFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TfPFilter(QWidget *parent = nullptr);

    // The fields offered (names and captions cut to 32 characters).
    void AddField(const QString &Name, const QString &Caption, TFieldType DataType, TFieldKind FieldKind,
                  bool FixedValue = false);
    // In: the grid's own filter part; out (when Accepted): the new one.
    QString FilterText;
    bool Accepted = false;
    // False when FilterText could not be read as rows (the builder then
    // starts empty).
    bool Parsed = true;
    TCustomPowerDBGrid *Grid = nullptr;

    TFilterRows &Rows() { return rows_; }
    const QList<TFilterRow> &Conditions() const { return conditions_; }
    // Reads FilterText into the rows; CollectFilter writes them back.
    bool ParseFilter();
    bool CollectFilter(QString *error = nullptr);
    int CurrentRow() const;
    void SelectRow(int index);

    QListWidget *ListBox2;
    QPushButton *bNew, *bDel, *bClear, *bOk, *bCancel;
    QToolButton *bAnd, *bOr, *bValue, *bData, *bFields;
    QLabel *Label1;
    QComboBox *cbFields, *cbCondition, *cbFields2, *cbData;
    QLineEdit *eValue;
    QWidget *pCondition;

    void NewRow();
    void DeleteRow();
    void ClearRows();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void showCondition();
    void restrictConditions();
    void updateValueEditors();
    void rebuildCondition();
    void fetchDistinct();
    void okClick();
    QString convert(bool toDataSet, const QString &text) const;
    void refreshRowText(int index);

    TFilterRows rows_;
    QList<TFilterRow> conditions_;
    bool updating_ = false;
};
