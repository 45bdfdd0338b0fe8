#pragma once
// TRPropForm: the window in which a statistic report is run and its result
// presented.  The page "Filters" carries the report's parameter form, the
// page "Presentation of repport" the layout of the tabular result (columns,
// groups, subtotals, sort order) with its result models; the tool bar runs
// the report with a result kind (report, grid, dBase, Paradox, spreadsheet
// or export file, pivot view).  The designer's run entry, the batch run
// dialog (a subclass) and the list windows' grid reports (through
// IRPropForm, without a parameter form) create it.
//
// The run itself (PrepareData, NeedsQuery, ExportToFile, ProduceReport and
// the steps of RunReport around them) belongs to the report run; the bodies
// here are the form's defaults.

#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/stat/registry/reportslist.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <memory>

class TfmFastCubeStatReportResultView;
class QComboBox;
class QFrame;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class TADOExportList;
class TDataFieldInfo;
class TfStatList;
class TfStatPrm;
class TLC;
class TModelInfo;
class TModelList;
class TPrintTask;
class TRptDetailList;
class TRptFieldList;
class TRptGen;
class TRptGroupListBox;
class TRptSortList;
class TRptSource;
class TRPropForm;
struct TDrilldownReportRunParams;
struct TExtendedParam;
struct TDocumentOpenParams;

// The items of a model combo: the title of the model at the row's index of
// the combo's list, 2 pixels from the left; a global model of a row that is
// not selected in the highlight colour.  Default and local models in the
// text colour.
class TModelComboDelegate : public QStyledItemDelegate
{
public:
    TModelComboDelegate(TRPropForm *Form, QComboBox *Combo);
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override;
    // The title drawn for a row and whether it is drawn in the highlight
    // colour (unselected global models).
    QString Title(int Row) const;
    bool Marked(int Row, bool Selected) const;

private:
    TRPropForm *form_;
    QComboBox *combo_;
};

class TRPropForm : public TorvCustomForm, public IRPropForm, public IStatRunForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TRPropForm, TorvCustomForm)
public:
    explicit TRPropForm(QWidget *Owner = nullptr);
    ~TRPropForm() override;

    // ---- components
    QMenuBar *MainMenu;
    QMenu *mOptions;
    QAction *mResult, *mFilter, *mModels;
    QToolBar *ToolBar1;
    QToolButton *tbPreview, *btnReopen, *tbPrint, *tbUpdate, *tbConfig, *ExitBtn;
    QMenu *ppResultKind, *pmiExport, *mOpen2;
    QAction *miReport, *miGrid, *miDBaseFile, *miParadoxFile, *miExcelFile, *miADOExport, *MenuItem1;
    QComboBox *cbRunModels;
    // The pages: "Debug" (never shown), "Filters" and "Presentation of
    // repport".  A page may be visible while its tab is not.
    QTabBar *PageTabs;
    QStackedWidget *PageControl;
    QWidget *tsDebug, *tsFilters, *tsPresentation;
    QScrollArea *sbUserParams;
    QFrame *pPresentationTool, *pRresentation, *p11;
    QComboBox *cbDesignModels;
    QToolButton *tbSaveAs, *tbRename, *tbDelMod, *tbAddField, *tbDelField, *tbFieldProp;
    QMenu *mFieldList;
    QAction *miCopy, *miPaste, *N1, *N2;
    QSplitter *Splitter3;
    TRptFieldList *RptFieldList1;
    TRptDetailList *RptDetailList1;
    TRptGroupListBox *RptGroupListBox1;
    TRptSortList *RptSortList1;
    TRptGen *RGen;
    TRptSource *RSrc;
    TLC *LC1;

    // ---- operations for callers
    // Binds the form to its report; called once, after TakeGridColumns or
    // TakeDataSetColumns when those are used.  Without a parameter form the
    // form keeps a copy of Header.
    void SetReport(TStatReport *Header, TfStatPrm *ParamForm, QObject *ExportNode);
    void SetDesignModels(TModelList *Models);
    void SetSource(TRptSource *Source);
    TRptSource *CurrentSource() const { return source_; }
    // Mode 1 prints; any other mode views the result (or writes the
    // spreadsheet file for result kind 5).
    virtual void RunReport(int Mode, const TOpenReportExtParams *Params);
    void ShowForm();
    void SelectRunModel(const QString &Name);
    // "Error at RPropForm: not assigned report." without a header.
    TStatReport *GetReport() const;
    QString GetReportTitle() const;
    bool IsReportOrExcelKind() const;
    void SetModified() { modified_ = true; }
    bool Modified() const { return modified_; }
    void SetResultKind(int Kind);
    int ResultKind() const { return resultKind_; }
    void UpdateADOExportItem();
    TfStatPrm *ParamForm() const;
    TModelList *RunModels() const { return runModels_.get(); }
    TModelList *DesignModels() const { return designModels_; }
    TADOExportList *ExportList() const { return exportList_.get(); }
    QObject *ExportNode() const { return exportNode_; }
    IReportParams *Receiver = nullptr;
    // While set, showing the form runs nothing of FormShow (a report run
    // sets it while the form is put aside).
    bool ShowHandlerOff = false;
    // Whether closing frees the form (not when a caller owns it, as the
    // grid reports' callers do).
    bool FreeOnClose = true;
    // The update of the result in place of the parameter form's own update
    // dialog (not set: the parameter form's ExecuteUpdateDialog).
    std::function<void(TfStatPrm *ParamForm)> ExecuteUpdateDialog;
    // Whether a page, or its tab, is shown.
    bool PageVisible(QWidget *Page) const;
    bool TabVisible(QWidget *Page) const;
    QWidget *ActivePage() const;
    void SetActivePage(QWidget *Page);
    // Shows or hides a page and, on its own, its tab (the current page
    // moves to a visible one); nothing for a widget that is not a page.
    void SetPageVisible(QWidget *Page, bool Visible, bool TabVisible);

    // ---- IRPropForm (the grid reports of lists)
    // The columns taken from a grid or a data set are named by the fields'
    // display names, as the generator finds them in the source.
    void SetSourceDataSet(TDataSet *DataSet) override;
    void SetCaption(const QString &Caption) override;
    void TakeGridColumns(TCustomPowerDBGrid *Grid) override;
    void TakeDataSetColumns(TDataSet *DataSet) override;
    void SetReport(TStatReport *Header) override { SetReport(Header, nullptr, nullptr); }
    int ShowModal() override { return TorvCustomForm::ShowModal(); }
    void RunReport(bool Preview) override { RunReport(Preview ? 0 : 1, nullptr); }

    // ---- IStatRunForm (the registry of open reports)
    TLC *RunTexts() const override { return LC1; }
    void ShowRunForm() override;

    // ---- added operations
    virtual bool QuerySaveModel();
    // The parameter form prepares the result into the source; false when
    // there is nothing to present: a report whose result is an external
    // file (opened with the shell) or an empty result (text 45, or 55 when
    // the report is empty without filter and none was given; the result
    // cache is closed).
    virtual bool PrepareData();
    virtual bool NeedsQuery();
    virtual void BeforeDeleteModel(TModelInfo *) {}
    virtual void AfterSaveModelAs(TModelInfo *) {}
    // Result kinds 3, 4 and 6: the source's data set written as a dBase or
    // Paradox table or in the report's export format, to the output file
    // (chosen in the save dialog with SelectFile; the next free
    // RESULT<n> of the output folder when only a folder is given; an
    // existing file replaced after the question when the report asks for
    // it), then text 51 with the file (unless the run-form show flag is
    // set).  Nothing for a batch.
    virtual void ExportToFile(TExtendedParam &Params);
    // Mode 0 prints, 1 and 4 view, 3 writes the spreadsheet file; a
    // FastReport report through the report engine, else the tabular report
    // of the current source.
    virtual void ProduceReport(int Mode, TExtendedParam &Params);
    virtual void SyncModelCombos(TModelList *Models);
    // Asked before a preview or a one-off run of another result kind: false
    // refuses the run.  RunClickDone follows every run it allowed, also
    // after a failure.
    virtual bool QueryRunClick() { return true; }
    virtual void RunClickDone() {}

    // ---- the run's own steps (rpropform_run.cpp)
    // What a run carries besides the generator's parameters.
    struct TRunFlags {
        bool AskForFile = false;
        bool OnlyVisibleFields = false;
        bool OpenAfterSave = false;
    };
    TRunFlags RunFlags;
    // The windows a run puts aside: the show handling of the run form and
    // of the catalogue window created last is off until Restore, which (at
    // the end of the run, or when the run ends early or fails) shows the
    // catalogue again when it is hidden, the run form when it is hidden and
    // the report's run flags have none of the bits 1, 2 and 8, turns the
    // show handling back on and focuses the run form; with the
    // run-and-close flag only the show handling comes back.  A form that
    // the end of the run shows for the first time runs FormShow then, so
    // that it never shows without it.
    class TRunWindows
    {
    public:
        TRunWindows(TRPropForm &Form, bool RunAndClose);
        ~TRunWindows();
        TRunWindows(const TRunWindows &) = delete;
        TRunWindows &operator=(const TRunWindows &) = delete;
        void Restore();

    private:
        QPointer<TRPropForm> form_;
        QPointer<TfStatList> list_;
        bool runAndClose_;
        bool formHandlerOff_ = false, listHandlerOff_ = false, done_ = false;
    };
    // The names the presentation uses (run with the server-cursor switch
    // of the parameter form on): the fields the formulas of the calculated
    // columns read, the fields of the groups and the report columns.
    void CollectUsedNames();
    const QStringList &UsedNames() const { return usedNames_; }
    // A report column of that name, or a collected name.
    bool IsNameUsed(const QString &Name) const;
    // The output file name of a run: the file-name query of FileName (a
    // select the parameter form can prepare), else FileName under the
    // run-time folder (ST_REP_SAVE_PATH, STB_REP_SAVE_PATH for a batch)
    // and its base folders; a name without extension is a folder.  The
    // header's FileName takes the run-time folder as the run does.
    QString ResolveOutputFileName();
    // The report columns are required; more than 253 refused with text 69
    // (not for FastReport); then printed, written as a spreadsheet file
    // (text 51 afterwards, opened with the shell when asked) or viewed.
    void GenerateReport(int Mode, TExtendedParam &Params);
    // The spreadsheet file of result kind 5 (as ExportToFile names its
    // files, with ".XLS"); false when the user cancels or refuses to
    // replace the file.
    bool ChooseExcelFile(TExtendedParam &Params);
    // A print task of the report engine's bridge for a layout file: the
    // report's title, the output file, the page-width setting and the
    // report's name.
    TPrintTask *AddFastReportTask(const QString &FileName, const TExtendedParam &Params);
    // Before a format of the export menu runs: the parameter form's result
    // cache gets its filter back and is closed, so the data is read again;
    // then the data is prepared into the source and the export list takes
    // the source's data set.  Answers the report header; for a batch with
    // an export node the list takes the node and none is answered.
    void BeforeExportFormat();
    TStatReport *GetExportSubject();
    // The result grid window over the source's data set, modal; its
    // settings file in the templates folder of the report's scope.
    void ShowResultGrid();
    // The save dialog of an output file (none set: the platform's file
    // dialog): the start folder and name, the title and the filter; true
    // with the chosen name.
    struct TSaveFileRequest {
        QString Folder, FileName, Title, Filter, DefaultExt;
    };
    using TSaveDialogRunner = std::function<bool(const TSaveFileRequest &Request, QString &Chosen)>;
    static TSaveDialogRunner &SaveDialogRunner();

    // ---- handlers
    void FormShow();
    void FormActivate();
    void tbPreviewClick();
    void btnReopenClick();
    void tbPrintClick();
    void MenuItem1Click();
    void tbUpdateClick();
    // A run with the item's result kind (tag + 1); the previous kind is set
    // again afterwards, also after a failure.
    void miExcelFileClick(QAction *Item);
    void miGridClick(QAction *Item);
    void mResultClick();
    void mFilterClick();
    void mModelsClick();
    void SwitchModel(QComboBox *Combo);
    // The pressed button: the form's own model buttons work on the design
    // models, any other on the run models.
    void RenameModel(QObject *Button);
    void SaveModelAs(QObject *Button);
    void DeleteModel(QObject *Button);
    void UpdateModelButtons();
    void ViewProperty();
    // The column operations (no control of the form is bound to them): the
    // field selected in the field list becomes the last report column when
    // it is not one yet; the column selected in the column list stops being
    // a report column; no field stays a report column.
    void RightBtnClick();
    void LeftBtnClick();
    void LeftAllBtnClick();
    void RptFieldList1Click();
    void tbDelFieldClick();
    void miCopyClick();
    void miPasteClick();
    void ExitbtnClick() { close(); }

    // Process-wide: the run-form show flag (ShowForm runs FormShow without
    // showing the window) and the hook called at the end of FormShow.
    // Nothing in the system sets them; a host program may.
    static bool &RunFormShowFlag();
    static std::function<void(TRPropForm *Form)> &RunFormShownHook();
    // The registry of open reports releases a closed run form (and frees
    // its parameter form); without it the form frees itself.
    static std::function<void(TRPropForm *Form)> &ReleaseRunFormHook();
    // The dialogs the form asks the user with (none set: the model
    // properties, result options and model order dialogs, shown modally).
    // Each receives the dialog filled and answers whether OK was pressed.
    using TDialogRunner = std::function<bool(QDialog *Dialog)>;
    static TDialogRunner &DialogRunner();

protected:
    void FormCreate() override;
    void MarkRequiredLabels() override;
    bool HasTaskPanelButton() const override { return true; }
    bool event(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void produceFastReport(int Mode, TExtendedParam &Params);
    void applyResultKind();
    void runOnce(int Kind);
    bool askSaveModel();
    int modelRights() const;
    bool rightsAllow(bool Global) const;
    bool runDialog(QDialog *Dialog);
    QComboBox *comboOf(const TModelList *Models) const;
    TModelList *listOf(const QObject *Button) const;
    void fillCombo(QComboBox *Combo, const TModelList *Models);
    void setPageVisible(QWidget *Page, bool Visible, bool TabVisible);
    void refreshTabs();
    TDataFieldInfo *selectedField() const;
    void formClose();

    TRptSource *source_ = nullptr;
    int resultKind_ = 0;
    std::unique_ptr<TStatReport> ownHeader_;
    QPointer<TfStatPrm> paramForm_;
    // The pivot view made by the last run of kind 7, until the run brings
    // it to the front.
    QPointer<TfmFastCubeStatReportResultView> olapView_;
    std::unique_ptr<TModelList> runModels_;
    TModelList *designModels_ = nullptr;
    std::unique_ptr<TADOExportList> exportList_;
    std::unique_ptr<TDataFieldInfo> copiedField_;
    QStringList usedNames_;
    QPointer<QObject> exportNode_;
    bool modified_ = false;
    bool closing_ = false;
    // Whether FormShow has run since the form was made.
    bool formShowRan_ = false;
    struct TPageState {
        bool Visible = true;
        bool Tab = true;
    };
    TPageState pages_[3];
};

// "RESULT<n>" with the extension, n the first number from 1 whose file the
// folder (Windows form) does not hold, letter case ignored.
QString StatResultFileName(const QString &Folder, const QString &Extension);

// The drill-down handler of grid reports (the main form's opening of a
// document by name, registered by the main-form base).  HasDrilldownHandler
// tells whether its code is set; RunDrilldownHandler calls it with the five
// arguments, the run parameters as the document's open parameters, and
// does nothing when it is not set.
using TDrilldownHandlerCode = std::function<void(const QString &Name, const QString &BaseTable, const QString &Title,
                                                 bool Shared, const TDocumentOpenParams *Params)>;
void SetDrilldownHandler(QObject *Object, const TDrilldownHandlerCode &Code);
bool HasDrilldownHandler();
void RunDrilldownHandler(const QString &Name, const QString &BaseTable, const QString &Title, bool Shared,
                         const TDrilldownReportRunParams *Params);
// The run parameters of a drill-down as a document's open parameters: the
// option names, and the values of the "name=value" lines.
TDocumentOpenParams DrilldownOpenParams(const TDrilldownReportRunParams &Params);
