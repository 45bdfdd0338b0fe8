#pragma once
// The options of a batch report ("Параметры пакета"): the result kind
// (report, dBase, Paradox or spreadsheet files, an export format), the
// result folder, the row limit, the empty result without main filters,
// the export options and, with the FastReport options switched on, the
// FastReport layouts and the loading of details in one query.  Only OK
// stores into the batch's header; the header reaches the batch file when
// the batch is saved.  A stored kind the batch does not offer (grid, pivot
// table) shows and stores as "Отчет".

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class TADOExportList;
class TBatchReport;

class TfBatchOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfBatchOptions(QWidget *Parent = nullptr);
    ~TfBatchOptions() override;

    QRadioButton *fReport, *fDBase, *fParadox, *fExcel, *rbADO;
    QButtonGroup *ResultButtons;
    QLineEdit *fPath, *fNTopRep;
    QCheckBox *fSelect, *fTopRep, *fEmptyOnVoidFilterN, *chbExportNumbers, *cbOpenExcelFileAfterSave,
        *chbOnlyVisibleFields, *chbUseFastReport, *fIndependedNodes, *chbExcelFitPageWide;
    QToolButton *bSelPath, *btnADO, *sbFastReportSettings;
    QMenu *PopupMenu1, *pmADO;
    QLabel *lblADOName;
    QPushButton *bOk, *bCancel;

    // Keeps the batch (not owned) and fills the dialog from its header.
    void SetBatch(TBatchReport *Batch);
    TBatchReport *Batch() const { return batch_; }
    int SelectedKind() const;
    // The enabling rules of the chosen kind (a kind radio's click).
    void fReportClick();
    void chbUseFastReportClick();
    // Stores the kind, the other values and the batch's flag; closes with OK.
    void bOkClick();
    void InsertDirMacro(const QString &Macro);

    // ---- what the dialog calls on (tests put their own)
    // The folder dialog titled "Каталог результата пакета"; empty: cancelled.
    std::function<QString(const QString &Start)> ChooseFolder;
    std::function<void(TBatchReport &Batch)> ManageFastReportFiles;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void applyKindRules(bool ClearDisabled);
    TBatchReport *batch_ = nullptr;
    std::unique_ptr<TADOExportList> exportList_;
};
