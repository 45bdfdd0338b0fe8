#pragma once
// The options of a statistic report ("Options"): the query (row limits,
// distinct, optimisation, lock hints, parallelism, the secondary node, the
// query hints), the report (row limit, manual filter, linked filters, the
// lookup table of a shared report, the resource file), the result (kind 1
// to 7 with the options each kind uses, the file name, the export format,
// FastReport), the initialisation script with its temporary-table result
// and external result file, and the query variables.  The dialog works on
// the header in memory; only OK stores, and the header reaches the
// report's file when the designer saves.  The lookup table, the resource
// file switch, the variables and the conversion of parameters belong to
// the definition: the designer that opens the dialog fills and stores them.

#include "orv_lib/stat/ui/options/queryhints.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TADOExportList;
class TDBAccess;
class TfStatQuery;
class TStatReport;

// Whether the user may change the initialisation script of a report: when
// rights on statistic reports are in force and the user is no
// administrator, the right dskModifInitScript decides.
bool StatInitScriptEditAllowed(TDBAccess *Access);

class TfStatOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatOptions(QWidget *Parent = nullptr);
    ~TfStatOptions() override;

    QWidget *pTop;
    QTabWidget *PC;
    QWidget *TabSheetMain, *TabSheetInit, *TabSheetVars;
    QGroupBox *gbQuery, *gbReport, *gbResult;
    // The query.
    QCheckBox *fTopSQL, *fDist, *fJoinOpt, *fEmptyOnVoidFilter, *chbRunOnSecond;
    QLineEdit *fNTopSQL, *edCntLoadAddIncrementReq, *edCntLoadAddLimitReq, *eMaxDOP;
    QComboBox *fNoLock, *fConvParamsState;
    QPushButton *Button2;
    // The report.
    QCheckBox *fTopRep, *fWhere, *cbUseLookupMasterFilters, *fSaveBinary;
    QLineEdit *fNTopRep;
    QWidget *pLookup;
    QLineEdit *fLookupTable;
    QPushButton *Button1;
    // The result.
    QRadioButton *fReport, *fGrid, *fDBase, *fParadox, *fExcel, *rbADO, *fPivotTable;
    QButtonGroup *ResultButtons;
    QLabel *lblADOName;
    QToolButton *btnADO, *btnDirMacros;
    QMenu *pmADO, *pmDirMacros;
    QLineEdit *fFile;
    QCheckBox *fSelect, *chbPromptOnReplace, *cbNumbers, *cbOpenExcelFileAfterSave, *chbOnlyVisibleFilds,
        *chbUseFastReport, *chbExcelFitPageWide;
    QToolButton *sbFastReportSettings;
    // The initialisation script.
    QWidget *pInit;
    QLineEdit *fProcTitle, *fExtFileName;
    QRadioButton *fAutoProc, *fManProc;
    QCheckBox *fUseTempTableResult, *fWordWrap;
    QStackedWidget *PCScript;
    QWidget *TabSheetScript, *TabSheetTempTable;
    QLabel *Panel4;
    QPlainTextEdit *fProcText;
    QTableWidget *gSelect;
    QMenu *pmSelect;
    QAction *mgSelAll, *mgUnselAll;
    QToolButton *btnChooseExtFileRes;
    // The variables.
    QPlainTextEdit *fVarsText;
    QPushButton *bOk, *bCancel;

    // Fills the dialog from the header (none: OK stays disabled).  With a
    // designer set, the temporary-table grid shows its select fields (those
    // of kind "P" left out) and their marks are remembered.
    void LoadFromReport(TStatReport *Report);
    TStatReport *Report() const { return report_; }
    // The designer the dialog was opened from (its select fields, its
    // connection for the secondary node and the script right).
    void SetDesigner(TfStatQuery *Designer);
    // The connection whose secondary node enables "run on the secondary".
    void SetAccess(TDBAccess *Access);
    // Makes the initialisation script panel and the temporary-table marks
    // read-only (false) or editable.
    void SetScriptEditable(bool Editable);
    bool ScriptEditable() const { return scriptEditable_; }

    int SelectedKind() const;
    // The enabling rules of the chosen result kind (a result radio's click).
    void fExcelClick();
    void chbUseFastReportClick();
    void fUseTempTableResultClick();
    // Checks the entries, stores them into the header and closes with OK;
    // a refused entry keeps the dialog open.
    void bOkClick();
    void Button2Click();
    // The temporary-table marks: the row's flag flipped (when editable), or
    // every row set or cleared.
    void ToggleTempTableMark(int Row);
    void SetAllTempTableMarks(bool On);
    // The IDs of the select fields marked for the temporary table.
    QList<int> TempTableMarks() const;
    // The external result file as chosen: the working folder becomes
    // "[WorkingDir]\" wherever it occurs, letter case ignored.
    void SetChosenExtResultFile(const QString &FileName);
    // Inserts a folder macro at the cursor of the result file name.
    void InsertDirMacro(const QString &Macro);

    // ---- what the dialog calls on (tests put their own)
    std::function<bool(QString &Table)> ChooseLookupTable;
    std::function<QString(const QString &StartFile)> ChooseExtResultFile;
    // The hints dialog on the record; true after its OK.
    std::function<bool(TQueryHintsInfo &Hints)> EditHints;
    // The FastReport files manager of the report.
    std::function<void(TStatReport &Report)> ManageFastReportFiles;

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    void buildMain();
    void buildInit();
    void fillTempTableGrid();
    void applyKindRules(bool ClearDisabled);
    void restoreTempTableMarks();
    bool hasTempTableMark() const;
    TStatReport *report_ = nullptr;
    QPointer<TfStatQuery> designer_;
    TDBAccess *access_ = nullptr;
    std::unique_ptr<TADOExportList> exportList_;
    TQueryHintsInfo hints_;
    QList<int> rememberedMarks_;
    bool scriptEditable_ = true;
    bool fillingGrid_ = false;
};

// The designer's options button: the dialog over the holder's header with
// the definition's values, the header and those values stored on OK.
// True after OK.
bool EditStatQueryOptions(TfStatQuery &Holder, QWidget *Parent = nullptr);
