#pragma once
// The report information form (TfStatInfo): the title, name, group, scope,
// lock and comment of a report header.  Mode 0 edits the properties of an
// existing report, mode 1 makes a new one; the header reads the form back
// through IStatReportInfoForm (AssignFromInfoForm).
//
// The name becomes an identifier when the field is left and on OK; it must
// not be empty, and a shared report may not be called "groups" (the name of
// the groups file of its folder).  A new report's file must not exist yet.
// The lock box is switched on only by a right click with Ctrl and Alt on
// the lock image or the lock and scope labels.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/stat/header/statreport.h"

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TLC;
class TDBAccess;
class TReportServer;
class TorvMultiLangEdit;

// A row of the batch items panel: a report item of the batch tree and,
// when marked for copying, the header prepared for its copy.
struct TCopyBatchItemRow {
    int ID = 0;
    // The node's key in the batch tree.
    QString KeyName;
    bool IsCopy = false;
    QString FileName;
    QString ReportName;
    QString NewFileName;
    QString NewReportName;
    bool IsGlobal = false;
    // The item's own header (read on first use) and its copy's header.
    std::shared_ptr<TStatReport> Src;
    std::shared_ptr<TStatReport> Dest;
};

class TfStatInfo : public TorvCustomForm, public IStatReportInfoForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfStatInfo, TorvCustomForm)
public:
    explicit TfStatInfo(QWidget *Owner = nullptr);
    ~TfStatInfo() override;

    QLabel *lTitle, *lFiles, *lGroup, *lGlobal, *lLocked, *lComment, *imgLock;
    TorvMultiLangEdit *eTitle;
    QLineEdit *eMask;
    QComboBox *cbGroup;
    QCheckBox *cbGlobal, *cbLocked;
    QPlainTextEdit *eComment;
    QPushButton *bOk, *bCancel;
    // The batches using a batch item (not for a new one).
    QPushButton *btnShowBatchItemUsage;
    // The items of a batch being copied (mode 2 of a batch only): a click
    // in the first column marks an item for copying under a new name.
    QWidget *pnlCopyBatchItems;
    QTableWidget *gCopyBatchItems;
    std::vector<TCopyBatchItemRow> CopyItems;
    // The form class of the items' own forms.
    QString FormClass = QStringLiteral("TfStatInfo");
    TLC *LC1;
    // Given to the usage dialog's batch list.
    TDBAccess *Access = nullptr;
    TReportServer *Server = nullptr;

    // Fills the form from the header for the mode (0 properties, 1 new,
    // 2 copy, 3 copy to the other kind) and the create scope (3 both roots,
    // 2 shared only, 1 private only).  A copy starts unlocked, and in mode 3
    // shared, with the target kind of the other kind (0 and 2 swap).
    void Setup(int Mode, const TStatReport &Report, int CreateScope);
    // A header-only copy (the batch items panel) deletes no existing file
    // on OK.
    bool HeaderOnly = false;
    int Mode() const { return mode_; }
    int TargetKind() const { return kind_; }
    // The full name of the file the form's values point to.
    QString TargetFileName() const;
    bool NameValid() const;

    // The steps of the controls.
    void NameExit();
    void UpdateState();
    // The checks of OK; true (ModalResult 1) when the form may close.
    bool OkClick();
    // Marks or clears a row of the batch items panel.  Marking asks for the
    // item copy's name and title in a header-only form, shown again until
    // the title is given and no other row takes that file or title; Cancel
    // leaves the row unmarked.
    void ToggleCopyItem(int Row);
    // Puts a prepared copy's values into the editable fields.
    void Propose(const TStatReport &Report);

    // ---- IStatReportInfoForm
    QString InfoName() const override;
    QString InfoReportName() const override;
    QString InfoTitle() const override;
    qint32 InfoGroupID() const override;
    bool InfoShared() const override;
    bool InfoLocked() const override;
    QString InfoComment() const override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    int mode_ = 0;
    int kind_ = 0;
    std::unique_ptr<TStatReport> item_;
    QString sourceName_;
    QString sourceFile_;
    bool sourceShared_ = false;
    int createScope_ = 3;
    void fillCopyItems(const TStatReport &Batch);
    void showCopyItems();
};

// The information form of that class (TfStatInfo or a registered class
// descending from it); an unknown class raises an error naming it.
std::unique_ptr<TfStatInfo> CreateStatInfoForm(const QString &FormClass, QWidget *Parent = nullptr);

// Writes the header's REPORT keys into its full file name (the folder made
// when missing) and sets its FileName and Folder to that file.
void SaveStatReportHeader(TStatReport &Report);

// A new report of the kind in the group, shared when the scope is 2,
// through the form in mode 1; saved into its new file after OK, nullptr
// after Cancel.
std::unique_ptr<TStatReport> NewStatReport(const QString &FormClass, qint32 GroupID, int Kind, int CreateScope,
                                           QWidget *Parent = nullptr);
// The properties of a report (mode 0, scope fixed); true and the header
// saved after OK.
bool EditStatReportProperties(const QString &FormClass, TStatReport &Report, int CreateScope,
                              QWidget *Parent = nullptr);

// A copy of the report under the name, title and root chosen in the form
// (mode 2, or mode 3 to the other kind): its definition with an empty view,
// every file of its base name, its result models (not for the other kind)
// and its model subfolder's settings, and its result grid settings.  The
// new header belongs to the caller; nullptr after Cancel.
std::unique_ptr<TStatReport> CopyStatReport(const QString &FormClass, const TStatReport &Source, int CreateScope,
                                            bool ToOtherKind, QWidget *Parent = nullptr);
// The copy behind it.  With Prepared the form is not shown and no question
// is asked (the files are written over); with HeaderOnly only the header
// made from the form is returned and no file is touched.
std::unique_ptr<TStatReport> CopyStatReportEx(const QString &FormClass, const TStatReport &Source, int CreateScope,
                                              bool ToOtherKind, const TStatReport *Prepared, bool HeaderOnly,
                                              QWidget *Parent = nullptr);

// The header of a copy of Source made from an accepted form: unlocked, in
// the report folder of its own root and kind (the other kind in mode 3).
std::unique_ptr<TStatReport> StatCopyHeader(const TStatReport &Source, TfStatInfo &Form);

// In the model files of a copied batch, the references of the copied items'
// nodes in "Batch Report Models" that name a model of the old item are
// renamed to the item copy's name.
void RenameBatchModelReferences(const TStatReport &Batch, const std::vector<TCopyBatchItemRow> &Items);

// The batch and its items copied under Folder's "DBKERNEL\STAT\BATCHES\"
// tree, marked shared, with the batch's model folder and the items' link
// files in "DBKERNEL\RPTGEN\BATCHES\<batch>\".  An item name of the batch
// file that is not a plain file name raises an error.
void ExportBatchCopy(const TStatReport &Batch, const QString &Folder);
