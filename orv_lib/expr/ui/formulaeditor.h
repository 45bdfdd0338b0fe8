#pragma once
// The formula editor: a modal window in which an administrator writes one
// formula over a window's data sets.  The memo colours the formula as it is
// typed (texts, references, function names); a combo offers the call
// templates of the functions, the insert menu the data sets' fields and the
// active filters, two snippet buttons the settings parameters and the
// language constants, and a test pane evaluates the formula or a part of it.
// Evaluating here (the test pane, the check on OK) runs with the formula
// test mode set, so statements, message boxes and the host's functions with
// side effects do nothing.

#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TExprDatasets;
class TExprExecutor;
class TLC;
class TStringList;

// What the snippet buttons need of the window they sit on.
class IFormulaEditor
{
public:
    virtual ~IFormulaEditor() = default;
    // Replaces the memo's selection with Text and focuses the memo.
    virtual void InsertText(const QString &Text) = 0;
    virtual QPlainTextEdit *GetEditControl() = 0;
};

// ----------------------------------------------------------- colouring

// One coloured piece of a formula (positions in the plain text).
struct TFormulaColourRange {
    int Start = 0;
    int Length = 0;
    QColor Color;
};

// Colours a document from the formula scanner: quoted texts blue,
// references in OpenChars brackets green, function names red (the name
// "CalcExpressions", in any case, navy), coloured pieces bold; the rest
// keeps the document's own format.  The text is scanned whole, so a quote
// or bracket opened on one line colours the lines after it.
class TFormulaHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    // Names: the function names (none: the editor's FunctionNames).
    explicit TFormulaHighlighter(QTextDocument *Document, const TStringList *Names = nullptr);

    QString OpenChars = QStringLiteral("{");
    // Further names coloured as functions (unused by the editors here).
    std::function<bool(const QString &Word)> ExtraNames;

    // Colours the whole text again (after the names changed).
    void Recolour();

    // The coloured pieces of a text, in order.
    static QList<TFormulaColourRange> ColourRanges(const QString &Text, const QString &OpenChars,
                                                   const TStringList *Names,
                                                   const std::function<bool(const QString &)> &ExtraNames = {});

protected:
    void highlightBlock(const QString &Text) override;

private:
    void ensureRanges();
    const QTextCharFormat &formatOf(const QColor &Color);
    const TStringList *names_;
    QHash<QRgb, QTextCharFormat> formats_;
    QList<TFormulaColourRange> ranges_;
    bool valid_ = false;
};

// ----------------------------------------------- process-wide settings

// Show data sets' titles and fields' labels in the insert menu (true).
bool &ShowDescriptions();
// List every function of the built-in table, not only those with a class
// of their own (false; only with host functions).
bool &ShowAllFunctions();
// The names the editor colours and offers (sorted, no duplicates); none
// before the first BuildFunctionNameList.
const TStringList *FunctionNames();
// Builds FunctionNames when missing, when the host's functions came or
// went since, or when ShowAll differs from ShowAllFunctions while the host
// has functions (ShowAllFunctions then takes ShowAll); true when it built
// the list.
bool BuildFunctionNameList(bool ShowAll);
// Colours Edit with the current names; the colouring stays on the edit's
// document (one highlighter per document) and follows later changes.
void HighlightFormulaMemo(QPlainTextEdit *Edit);

// The host's patient-data chooser: given the last table (Table), gives a
// table and its chosen fields; false when cancelled.  None: the editor
// offers no patient data.
using TPatientDataChooser = std::function<bool(QString &Table, QStringList &Fields)>;
TPatientDataChooser &PatientDataChooser();

// ------------------------------------------------------- snippet buttons

class TFormulaSnippets
{
public:
    // A flat 31 x 30 button right of Panel's rightmost control (Widen: the
    // panel then ends 32 pixels after that edge).  Its click asks the
    // registered parameter chooser, when the panel's window is a formula
    // editor.
    static QToolButton *AddRtParamButton(QWidget *Panel, bool Widen);
    static QToolButton *AddLCButton(QWidget *Panel, bool Widen);
    // The clicks themselves, on an editor.
    static void RtParamClick(IFormulaEditor *Editor);
    static void LCClick(IFormulaEditor *Editor);
    // The call text of a chosen parameter by its type code (empty for 7).
    static QString RtParamCall(const QString &Code, int TypeCode);
};

// ------------------------------------------------------------- the form

class TfEvalExprEditFormula : public TorvCustomForm, public IFormulaEditor
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfEvalExprEditFormula, TorvCustomForm)
public:
    explicit TfEvalExprEditFormula(QWidget *Owner = nullptr);
    ~TfEvalExprEditFormula() override;

    void InsertText(const QString &Text) override;
    QPlainTextEdit *GetEditControl() override { return Memo; }

    // Fills the function combo, the insert menu and the snippet buttons
    // from the executor's data sets; test mode off.
    void Prepare();

    // ---- components
    TLC *LC1;
    QWidget *pEditor, *pToolBar, *toolbarMain, *pTest, *pButtons;
    QPlainTextEdit *Memo, *mTstExpr, *mTstRes;
    QComboBox *cbFunctions;
    QToolButton *sbAddFunc, *tbInsert, *tbInsStrConst, *tbAddEmkData, *tbExec, *tbClose;
    QToolButton *sbRtParam = nullptr, *sbLC = nullptr;
    QCheckBox *chbExtFuncs;
    QMenu *pmInsert;
    QAction *miExtFunc, *miExtFuncSep, *miShowDescr;
    QLabel *pLbl;
    QPushButton *bOk, *bCancel, *bTest;
    TFormulaHighlighter *Highlighter;

    // ---- state
    bool TestMode = false;
    std::unique_ptr<TExprExecutor> Executor;
    QString LastPatientTable;
    QString EditorCaption;

    // ---- handlers
    void FormShow();
    void sbAddFuncClick();
    void tbInsStrConstClick();
    void miShowDescrClick();
    void chbExtFuncsClick();
    void tbAddEmkDataClick();
    void bTestClick();
    void tbExecClick();
    void tbCloseClick();
    void bOkClick();
    void PickField(const QString &DataSetName);
    // Mode 1: filters named "AF_...", 2: the others.
    void ActiveFilterClick(int Mode);

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void fillFunctions();
    void buildInsertMenu();
    void setTestMode(bool On);
};

// The formula editor over Datasets: caption Caption (text 5 when empty),
// Text in the memo; on OK Text receives the memo's text.  True on OK.
bool EditFormula(const TExprDatasets &Datasets, QString &Text, const QString &Caption, QWidget *Owner = nullptr);

