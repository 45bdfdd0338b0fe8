#pragma once
// The designer's modal SQL text editor: a condition edit (subquery markers
// protected, as in the designer's condition edits) under a tool bar whose
// "New Field" button drops down the designer's insert menu of the table
// tree's fields and macros.  "Ok" closes with OK, "Cancel" with Cancel.

#include <QtWidgets/QDialog>

class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TfStatQuery;
class TfStatQueryWindow;
class TStatConditionEdit;

class TfmStatSQLEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TfmStatSQLEditor(QWidget *Parent = nullptr);

    QToolBar *ToolBar;
    QToolButton *tbNewField;
    QMenu *pmFields;
    TStatConditionEdit *Editor;
    QPushButton *bOk, *bCancel;

    // The menu of "New Field" filled for the holder's tree (through the
    // designer window when it has one) as it opens; the chosen text goes
    // to the caret, never into a marker.
    void Bind(TfStatQuery *Holder, TfStatQueryWindow *Window);
    void SetText(const QString &Text);
    QString Text() const;
    // Fills the menu now (what opening it does).
    void FillMenu();

private:
    TfStatQuery *holder_ = nullptr;
    TfStatQueryWindow *window_ = nullptr;
};

// The designer's SQL editing of a text: true on OK with the edited text.
bool EditStatSQLText(TfStatQuery &Holder, QString &Text, QWidget *Parent = nullptr);
