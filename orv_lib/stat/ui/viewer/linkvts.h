#pragma once
// The template dialog of a report viewer: per report item, the template
// workbooks it offers (template 0 is the item's own and can be neither
// deleted nor renamed), their menu captions, orientation, visibility, page
// settings and which one is the item's default.  It works on copies of
// the viewer's items; OK and apply copy them back and save the viewer's
// settings.

#include "orv_lib/stat/viewer/reportitems.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;
class TColumn;
class TDataSource;
class TLC;
class TOrvClientDataSet;
class TPowerDBGrid;
class TStatReportViewer;

// Whether a report has a template parameter: its name and value, and
// whether the template grid is still shown.  Host programs may set it;
// empty by default.
using TTemplateParamHook = std::function<bool(const QString &ReportName, QString &Name, QString &Value, bool &ShowGrid)>;
TTemplateParamHook &TemplateParamHook();
// Chooses a template workbook in Dir (false: cancelled); replaceable for
// tests (none: the file dialog).
using TTemplateFileChooser =
    std::function<bool(const QString &Dir, const QString &Filter, const QString &Title, QString &FileName)>;
TTemplateFileChooser &TemplateFileChooser();
// The folder of the template workbooks: the viewer's report server's, else
// the program's.
QString ViewerTemplateDir(TStatReportViewer *Viewer);
// A template workbook chosen by the user: its file name without folder, or
// empty when cancelled.  A file outside Dir ends with the user-abort
// exception carrying Lc text 7.
QString ChooseTemplateFile(const QString &Dir, TLC *Lc);
// The texts both set-up dialogs share.
void SetTemplateDialogTexts(TLC *Lc);

class TfmLinkVTS : public QDialog
{
    Q_OBJECT
public:
    TfmLinkVTS(QWidget *Owner, TStatReportViewer *Viewer);
    ~TfmLinkVTS() override;

    QListWidget *lbReports;
    TPowerDBGrid *PowerDBGrid1;
    TOrvClientDataSet *CDS;
    TDataSource *DS;
    QToolButton *tbAddMaket, *tbDeleteMaket, *tbCustomize;
    QWidget *pVtsParam;
    QLineEdit *edVtsParam, *edVtsParamVal;
    QPushButton *btnOK, *btnCancel, *btnApply;
    TLC *LC1;

    // The copy shown (none without a selection).
    TReportItem *CurrentItem() const;
    int CopyCount() const { return int(copies_.size()); }
    TReportItem *Copy(int Index) const { return copies_.at(size_t(Index)).copy; }
    // The grid row (from 0) and its template.
    int CurrentRow() const;
    void SetCurrentRow(int Row);

    void ShowItem();
    void UpdateButtons();
    // A click in IsDefault or Visible of the current row.
    void ToggleDefault();
    void ToggleVisible();
    void AddTemplate();
    void DeleteTemplate();
    void CustomizeTemplate();
    void Apply();

private:
    void fill(int KeepRow);
    void rowPosted();
    void changed();
    struct Pair {
        TReportItem *source;
        TReportItem *copy;
    };
    TStatReportViewer *viewer_;
    TReportViewerSettings copiesOwner_;
    std::vector<Pair> copies_;
    TColumn *cLabel_ = nullptr;
    bool filling_ = false;
};

// Opens the template dialog of Viewer modally (the viewer's set-up entry).
void ShowLinkVTSDialog(TStatReportViewer *Viewer);
