#pragma once
// The report viewer of list and editor windows with the statistic reports
// present: its report items run their templates through the report server,
// its groups print several templates and linked reports in one go, and its
// settings live in the shared and the per-user LinkVTS.ini (reportitems.h).
//
// The menu, in order: the window's own entries and the report items (one
// entry per item with a visible template; two or more visible templates
// make a sub-menu), the groups, the linked statistic and batch reports of
// the shared and then of the local link files (through the window's link
// handlers), the default-choice sub-menu (a copy of everything above), a
// separator, the preview toggle, the template and group set-up entries
// (AllowCustomizeTemplates), the link command and the hide-filter toggle
// (LinksEnabled).  The entry DefaultMenuPath names is shown bold and runs
// on a click of the print button.  The default-choice sub-menu gets its
// copy when it first opens.  BuildMenu leaves the building to the menu's
// next read or showing (PopupMenu), since a window builds its viewer when
// it opens and most menus are never opened there.

#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/proto/ui/panels/reportviewer.h"
#include "orv_lib/stat/viewer/reportitems.h"

#include <QtCore/QPointer>

class QAction;
class QMenu;

class TBatchReport;
class TStatReportViewer;

using TReportRunNotify2 =
    std::function<void(TStatReportViewer *Viewer, TReportItem *Item, int Copies, TReportAction &Action)>;
using TReportMenuPopup = std::function<void(TStatReportViewer *Viewer, TReportItem *Item, bool &Allow)>;
using TStatViewerNotify = std::function<void(TStatReportViewer *Viewer)>;

class TStatReportViewer : public TReportViewer
{
    Q_OBJECT
public:
    explicit TStatReportViewer(QObject *owner = nullptr);
    ~TStatReportViewer() override;
    QString ClassName() const override { return QStringLiteral("TReportViewer"); }

    bool AllowCustomizeTemplates = false;
    TReportItems &ReportItems() { return settings_.Items; }
    std::vector<std::unique_ptr<TPrintGroup>> &Groups() { return settings_.Groups; }
    TReportViewerSettings &Settings() { return settings_; }
    TReportServer *Server() const { return settings_.Server; }
    void SetServer(TReportServer *Server);
    TReportAction GetReportAction() const { return settings_.ReportAction; }
    void SetReportAction(TReportAction Action);
    bool HideReportFilter() const { return settings_.HideReportFilter; }
    QString DefaultMenuPath() const { return settings_.DefaultMenuPath; }
    void SetDefaultMenuPath(const QString &Path) { settings_.DefaultMenuPath = Path; }

    QString Ident;
    bool LinkStatReports = true;
    bool LinkBatchReports = true;
    bool ShowPreviewItem = true;

    TReportRunNotify OnReportRun;
    TReportRunNotify2 OnReportRun2;
    TReportMenuPopup OnMenuPopup2;
    TReportMenuPopup OnShowCustomizeDialog;
    std::function<void(QString &Text)> OnGetWatermarkText;
    std::function<void(TStatReportViewer *Viewer, const QString &FileName, bool &Allow)> OnBeforeTemplateRun;
    TStatViewerNotify OnMenuItemsAdded;
    TStatViewerNotify OnMenuBuilt;
    // The template and group set-up dialogs (none: the settings are only
    // read again).
    TStatViewerNotify OnCustomizeTemplates;
    TStatViewerNotify OnGroupPrintSetup;
    // One run of a group step's linked statistic or batch report with the
    // forced result kind (5 saved, 1 printed; none: the report opened and
    // run by name from the shared report folder).
    std::function<void(TStatReportViewer *Viewer, TStatPrintGroupItem *Step, int ResultKind)> OnRunReportStep;
    // Opens a file a group step saved (none: the shell's "open").
    std::function<void(const QString &File)> OnOpenExportedFile;
    // Whether a step's linked report is open (none: the registry of open
    // reports, shared folder of the step's kind).
    std::function<bool(TStatPrintGroupItem *Step, const TStatReportDescription &Link)> IsLinkedReportOpen;

    // The settings key: Ident; else none without owner; a list window's
    // document name; "<class>.<button>" for a record editor with a print
    // button; else the owner's class name.
    QString GetIdent() const override;
    void LoadLinks() override { LoadLinks(false); }
    // Reload: the shared file is read again when it changed on disk.
    void LoadLinks(bool Reload);
    void SaveLinks();
    // Marks the menu out of date: PopupMenu and the menu's showing build it.
    void BuildMenu() override { SetMenuOutOfDate(); }
    // Index: the window's own entries first, then the report items.
    void RunItem(int Index) override;
    void MenuPopup() override;
    bool ToolButtonClick() override;

    // The server's answer; false when nothing ran.
    bool RunReportItem(TReportItem *Item, TReportAction Action, int Copies);
    void RunTemplate(TReportItem *Item, const QString &FileName, int Copies, const TReportPageInfo &PageInfo);
    // The item's first visible template, with its page settings.
    void RunItemTemplate(TReportItem *Item, TDefaultReportTemplate *Template);
    void RunGroup(TPrintGroup *Group);
    bool GroupRunning() const { return groupRun_; }
    // A batch step's hooks on its batch: the step's page settings stand in
    // for the batch's page setup while it generates, and the saved file is
    // opened after it; nothing once Live is false.
    void BindBatchStep(TBatchReport &Batch, TBatchPrintGroupItem &Step, const std::shared_ptr<const bool> &Live);

    // The entry of a comma path of captions (case-insensitive), else none.
    QAction *FindMenuItemByPath(const QString &Path) const;
    // The captions from Item up to the menu root, as comma text.
    QString GetMenuItemPath(QAction *Item) const;
    // The hide-filter entry's position (-1 until built).
    int HideFilterIndex() const
    {
        PopupMenu();
        return hideFilterIndex_;
    }
    int VisibleCount() const
    {
        PopupMenu();
        return visibleCount_;
    }

    // The captions of the link-reports and link-templates entries, fixed
    // when the viewer is made: the main form's report-menu texts 3 and 4
    // when it has more than three, else the viewer's own.
    QString LinkReportsCaption() const { return linkReportsCaption_; }
    QString LinkTemplatesCaption() const { return linkTemplatesCaption_; }

    // The page settings of the run in progress (none between runs).
    const TReportPageInfo *RunPageInfo() const { return runPageInfo_.get(); }

protected:
    void FillMenu() override;

private:
    void openFiles(std::unique_ptr<TIniFileFake> &Shared, std::unique_ptr<TIniFileFake> &User, bool Reload) const;
    // Reached: the server was asked to run the item.
    bool runItem(TReportItem *Item, TReportAction Action, int Copies, bool &Reached);
    void runStep(TPrintGroupItem *Step);
    // A saving template step's file: the template's %EXCEL_FILE_NAME macro.
    void stepExportFileName(TPrintGroupItem *Step, TReportRunnable *Processor, QString &Name);
    // After a step's export: the saved file opened when the step asks.
    void stepAfterExport(TPrintGroupItem *Step, TReportRunnable *Processor);
    void openExported(const QString &File);
    // The first Count entries of From (all when negative).
    void copyEntries(QMenu *From, QMenu *To, int Count = -1);
    void markDefault();
    TReportViewerSettings settings_;
    int visibleCount_ = 0;
    int hideFilterIndex_ = -1;
    bool groupRun_ = false;
    TReportItem *running_ = nullptr;
    QString savedCaption_;
    std::unique_ptr<TReportPageInfo> runPageInfo_;
    QPointer<QMenu> defaultChoice_;
    QString linkReportsCaption_, linkTemplatesCaption_;
};

class TComponentTranslator;
// The translation hook of the viewers: every report item with a name gets
// the translation of "<viewer>_DLbl_<index>", its name as the default.
bool TranslateReportViewer(TComponentTranslator *Translator);

// Every report viewer among the form's children, in order.
void ForEachReportViewer(QObject *Form, const std::function<void(TReportViewer *Viewer)> &Proc);
// The report-link page settings of a processor: with a CustomSectionPrefix,
// the template of its first source file (else template 0) of the item of
// that prefix gives Settings; the processor's no-page-break flag follows
// Settings in every case.
void LoadReportLinkPageInfo(TReportRunnable *Processor, TReportPageInfo &Settings);
// The viewer factory and the servers' default page setup.
void RegisterStatReportViewer();
void UnregisterStatReportViewer();
