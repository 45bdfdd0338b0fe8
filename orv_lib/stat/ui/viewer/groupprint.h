#pragma once
// The group print dialog of a report viewer: named groups of steps, each
// step a template report of the viewer or a linked statistic or batch
// report, with its print, save and open options, copies, template and page
// settings.  It edits copies of the viewer's groups; OK and apply put them
// back in list order and save the viewer's settings.

#include "orv_lib/stat/viewer/reportitems.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class TLC;
class TStatReportViewer;

class TfmGroupPrint : public QDialog
{
    Q_OBJECT
public:
    TfmGroupPrint(QWidget *Owner, TStatReportViewer *Viewer);
    ~TfmGroupPrint() override;

    QListWidget *lbGroups, *lbReports;
    QLineEdit *edGroupName, *edVTsName;
    QToolButton *tbAddGroup, *tbDeleteGroup, *tbAddReport, *tbDeleteReport;
    QGroupBox *GroupBox1;
    QCheckBox *chbNeedPrint, *chbNeedSave, *chbNeedOpenFile;
    QSpinBox *sedCopies;
    QLabel *Label6;
    QPushButton *btnSelectVTSFile, *btnPrintSettings;
    QMenu *pmSelectReport;
    QPushButton *btnOK, *btnCancel, *btnApply;
    TLC *LC1;

    int GroupCount() const { return int(groups_.size()); }
    TPrintGroup *Group(int Index) const { return groups_.at(size_t(Index)).get(); }
    TPrintGroup *CurrentGroup() const;
    TPrintGroupItem *CurrentStep() const;

    void ShowGroup();
    void ShowStep();
    void AddGroup();
    void DeleteGroup();
    void RenameGroup(const QString &Name);
    // Adds a step for the report choice entry Index of pmSelectReport.
    void AddStep(int Index);
    void DeleteStep();
    void SelectTemplateFile();
    void EditStepPageSettings();
    void Apply();

private:
    void buildReportChoice();
    void changed();
    TStatReportViewer *viewer_;
    std::vector<std::unique_ptr<TPrintGroup>> groups_;
    bool showing_ = false;
};

// Opens the group print dialog of Viewer modally (the viewer's set-up entry).
void ShowGroupPrintDialog(TStatReportViewer *Viewer);
