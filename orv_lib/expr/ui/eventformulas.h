#pragma once
// The event formulas editor of a record window: browses the window's event
// formulas by level (the whole editor on the first tab, one data set, one
// field of it), marks in bold the events, the data set and the fields that
// have formulas, and adds, changes or clears formulas through the formula
// editor.  It works on a copy of the window's list, given back on OK.

#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class QToolButton;
class TDataSet;
class TExprExecutor;
class TExprsOfContent;
class TLC;
class TStrings;

class TfEvalExprEventFormulasEditor : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfEvalExprEventFormulasEditor, TorvCustomForm)
public:
    // One event kind of the catalogue: level 0 editor, 1 data set, 2 field.
    struct TEventEntry {
        int Kind = 0;
        int Level = 0;
        QString Caption;
    };

    explicit TfEvalExprEventFormulasEditor(QWidget *Owner = nullptr);
    ~TfEvalExprEventFormulasEditor() override;

    // Process-wide view options (false at start).
    static bool &ShowNames();
    static bool &SortFields();
    static bool &OnlyWithFormulas();

    // Appends kind=caption lines as editor-level kinds.
    void AddEditorEvents(const TStrings &Lines);
    // Copies the formulas of Source into Content; its executor gives the
    // data sets (it stays the caller's).
    void SetContent(const TExprsOfContent &Source);
    // Removes every formula of an open "Cache" whose result field it no
    // longer has, from the last to the first.
    void RemoveStaleFormulas();

    // ---- components
    TLC *LC1;
    QTabBar *TabControl;
    QSplitter *Splitter;
    QWidget *pFields, *pEvents;
    QListWidget *TblListBox, *FieldsListBox, *EventListBox;
    QLabel *lLegend;
    QPlainTextEdit *Memo;
    QToolButton *tbEdit, *tbDelete, *tbFind, *tbOptions;
    QMenu *pmOptions;
    QAction *miShowNames, *miSort, *miOnlyFrml;
    QPushButton *bOk, *bCancel;

    // ---- state
    std::unique_ptr<TExprsOfContent> Content;
    TExprExecutor *Executor = nullptr;
    QList<TEventEntry> Catalogue;
    int Level = -1;
    QString CurrentDataSet;
    QPointer<TDataSet> DataSet;
    int CurrentFormula = -1;
    QList<int> Formulas;
    QList<bool> EventHasFormula;
    bool DataSetHasFormula = false;
    bool Modified = false;
    // The data set name of each tab after the first.
    QStringList TabDataSets;

    // Whether a line of the field list is marked (it has a formula).
    bool FieldHasFormula(int Row) const;
    // The field name of the selected field line (empty: none).
    QString SelectedField() const;
    // The kind of the selected event (-1: none).
    int SelectedKind() const;

    // ---- handlers
    void FormShow();
    void TabControlChange();
    void TblListBoxClick();
    void FieldsListBoxClick();
    void EventListBoxClick();
    void ShowEvents(int NewLevel);
    void FillFields();
    void tbEditClick();
    // FromButton: asks text 3 first.
    void tbDeleteClick(bool FromButton = true);
    void tbFindClick();
    void miShowNamesClick();
    void miSortClick();
    void miOnlyFrmlClick();
    void bOkClick();
    void bCancelClick();
    // Whether the window may close without OK (asks text 2 when modified).
    bool CanCloseWithoutOk();

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void fillTabs();
    void refreshMarks();
    bool fieldListed(const QString &FieldName, bool Visible, bool HasFormula) const;
    QStringList resultFields() const;
    bool shown_ = false;
};

// Edits Content's event formulas in a modal window; ExtraEvents (may be
// none): further editor-level kinds as kind=caption lines.  On OK the stale
// formulas are removed and Content receives the edited list; true on OK.
bool EditEventFormulas(TExprsOfContent *Content, const TStrings *ExtraEvents, QWidget *Owner = nullptr);
