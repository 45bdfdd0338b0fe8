#pragma once
// The result options of one run: the row limit, the result kind (report,
// grid, dBase, Paradox, spreadsheet file, a user-defined export format,
// pivot table) with the options each kind uses, and the result file.  The
// run form copies the values from the report header and back on OK.

#include <QtWidgets/QDialog>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class TADOExportList;

// Result kinds 1 to 7, as the report header counts them.
struct StatResultKind {
    static constexpr int Report = 1;
    static constexpr int Grid = 2;
    static constexpr int DBase = 3;
    static constexpr int Paradox = 4;
    static constexpr int Excel = 5;
    static constexpr int ADO = 6;
    static constexpr int PivotTable = 7;
};

// The values of one run.
struct TStatResultOptions {
    int TopRows = 0;
    bool UseTopRows = false;
    int ResultKind = StatResultKind::Report;
    bool ExcelNumbers = false;
    bool OpenAfterSave = false;
    QString FileName;
    QString ADOExportTypeName;
    bool SelectFile = false;
    bool OnlyVisibleFields = false;
};

class TfStatResOptions : public QDialog
{
    Q_OBJECT
public:
    // Reads the export formats of ADOExport.ini beside the settings file.
    explicit TfStatResOptions(QWidget *parent = nullptr);
    ~TfStatResOptions() override;

    QGroupBox *gbTopRecs, *gbResult;
    QWidget *pTopRecs, *pResult;
    QCheckBox *fTopRep;
    QLineEdit *fNTopRep;
    QRadioButton *fReport, *fGrid, *fDBase, *fParadox, *fExcel, *rbADO, *fPivotTable;
    QButtonGroup *ResultButtons;
    QCheckBox *cbNumbers, *cbOpenExcelFileAfterSave, *fSelect, *chbOnlyVisibleFilds;
    QLabel *lFile, *lblADOName;
    QLineEdit *fFile;
    QToolButton *btnADO;
    QMenu *pmADO;
    QPushButton *bOk, *bCancel;

    TADOExportList *ExportList() const { return exportList_.get(); }

    // The controls take the values.
    void SetOptions(const TStatResultOptions &options);
    // The values as OK takes them back (the last ones taken).
    const TStatResultOptions &Options() const { return options_; }
    void SetOpenAfterSave(bool on);
    int SelectedKind() const;

    // The enabling rules of the chosen kind; clearing the only-visible box
    // when it becomes disabled.
    void ResultKindClick();
    // "Result file name is required" for a file kind without a name (the
    // dialog stays open), else the values are taken back and it closes.
    void bOkClick();

private:
    void applyKindRules(bool clearDisabled);
    std::unique_ptr<TADOExportList> exportList_;
    TStatResultOptions options_;
};
