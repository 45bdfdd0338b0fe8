#pragma once
// The FastReport files manager ("Управление файлами FastReport"): the
// layouts (".fr3" files) of a report's FastReport folder with their titles
// and use-when-choosing flags.  Attaching, copying, renaming and deleting
// change the folder at once; the titles and flags reach the index FR.ini
// when the window closes with a file selected (an empty list leaves the
// index as it was).  An adapter opens a layout in the report engine's
// designer for a report (with its designer) or for a batch.

#include "orv_lib/stat/models/modellist.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

class IReportEngine;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TBatchReport;
class TfStatQuery;
class TStatReport;

class TCustomFRFilesManagerAdapter
{
public:
    virtual ~TCustomFRFilesManagerAdapter() = default;
    // Makes a new, empty layout ready for the report's data.
    virtual void PrepareNewReport(IReportEngine *Report);
    // Opens the layout in the engine's designer (without an engine: the
    // engine's error naming the file).
    virtual void EditReportFile(const QString &FileName);
};

// A report's layouts, designed over the result of its designer.
class TStatFRFilesManagerAdapter : public TCustomFRFilesManagerAdapter
{
public:
    explicit TStatFRFilesManagerAdapter(TfStatQuery *Holder);
    void EditReportFile(const QString &FileName) override;

private:
    QPointer<TfStatQuery> holder_;
};

// A batch's layouts, designed over its nodes.
class TBatchFRFilesManagerAdapter : public TCustomFRFilesManagerAdapter
{
public:
    explicit TBatchFRFilesManagerAdapter(TBatchReport *Batch) : batch_(Batch) {}
    void EditReportFile(const QString &FileName) override;
    QString FileName() const { return fileName_; }

private:
    TBatchReport *batch_;
    QString fileName_;
};

class TfmFRFilesManager : public QDialog
{
    Q_OBJECT
public:
    explicit TfmFRFilesManager(QWidget *Parent = nullptr);
    ~TfmFRFilesManager() override;

    QToolBar *tbMain;
    QToolButton *tbAddReportFile, *tbNewReportFile, *tbEdit, *tbCopyFile, *tbDelete;
    QMenu *pmEdit;
    QAction *miEditReport, *miRenameFile;
    QListWidget *lbFileList;
    QLineEdit *edReportName;
    QCheckBox *chbAvailable;
    QPushButton *bClose;

    // Fills the list from the report's folder (the first file selected).
    // Neither is owned; both must outlive the window.
    void SetReport(const TStatReport *Report, TCustomFRFilesManagerAdapter *Adapter);
    QString Folder() const { return folder_; }
    const QList<TFastReportFileInfo> &Files() const { return files_; }
    int SelectedIndex() const;
    void SelectFile(int Index);
    void UpdateButtons();

    // ---- the commands
    // Copies the chosen file into the folder (under its own name, else the
    // first free numbered one) and selects it.
    void AddReportFile(const QString &Source);
    void tbAddReportFileClick();
    // A new, empty layout of the name asked (".fr3" added), prepared by the
    // adapter, saved and opened for design.
    void tbNewReportFileClick();
    void miEditReportClick();
    void tbCopyFileClick();
    void miRenameFileClick();
    void tbDeleteClick();
    // The name check of the input boxes: a name that a file may have and no
    // file has is taken; otherwise a free name is proposed (OK takes it,
    // Cancel lets the user edit again).
    bool CheckFileName(QString &Name);
    // Writes FR.ini from the list when a file is selected.
    void WriteIndex();

    // ---- what the window calls on (tests put their own)
    // The validated input box; the chosen layout file of the open dialog.
    std::function<bool(const QString &Caption, const QString &Prompt, QString &Value,
                       const std::function<bool(QString &)> &Validator)>
        AskName;
    std::function<QString(const QString &Folder)> ChooseFile;

protected:
    void done(int Result) override;

private:
    void fill(const QString &Select);
    void guarded(const std::function<void()> &Command);
    QString fullName(const QString &Name) const;
    const TStatReport *report_ = nullptr;
    TCustomFRFilesManagerAdapter *adapter_ = nullptr;
    QString folder_;
    QList<TFastReportFileInfo> files_;
    bool filling_ = false;
};

// The manager for the report, filled and shown modally; the caller frees
// the adapter.
void ShowFastReportFilesManager(const TStatReport &Report, TCustomFRFilesManagerAdapter *Adapter,
                                QWidget *Parent = nullptr);
