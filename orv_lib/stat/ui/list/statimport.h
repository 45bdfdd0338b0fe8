#pragma once
// The import of report files (TfImportReports): report definitions ("*.ini")
// of one folder and result models ("*.rpt") of another, ticked in sorted
// check lists, are copied into the shared roots of ordinary reports.
//
// A definition goes with every file of its base name (request, numbered
// result and data files).  A name that a private report of the catalogue
// holds is not imported.  A shared report of that name is replaced only
// after a question, and its files are kept beside the new ones with ".bak"
// added to their names, so none of its old files runs with the new
// definition and nothing is lost.

#include "orv_lib/proto/ui/forms/customform.h"

#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class TLC;
class TStatReport;

class TfImportReports : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfImportReports, TorvCustomForm)
public:
    explicit TfImportReports(QWidget *Owner = nullptr);

    QLineEdit *eReports, *eModels;
    QPushButton *bBrowseReports, *bRefreshReports, *bBrowseModels, *bRefreshModels;
    QListWidget *clReports, *clModels;
    QPushButton *bAllReports, *bNoneReports, *bAllModels, *bNoneModels;
    QPushButton *bImport, *bClose;
    TLC *LC1;

    // The catalogue's loaded headers, looked up by name.
    const std::vector<std::unique_ptr<TStatReport>> *Reports = nullptr;

    // Lists the files of the folder fields.
    void RefreshReports();
    void RefreshModels();
    // Copies the ticked files and reports them; true once Import ran.
    bool Import();
    // The names imported by the last Import.
    QStringList Imported;

private:
    void browse(QLineEdit *Edit);
};

// The import dialog over the catalogue's headers; true when Import was
// pressed.
bool ImportStatReports(const std::vector<std::unique_ptr<TStatReport>> &Reports, QWidget *Parent = nullptr);
