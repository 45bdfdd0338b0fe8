#pragma once
// TReportViewer: the report menu and runner that list and editor windows
// carry on their print button.  The statistic report forms give the real
// one through SetReportViewerFactory; until then a window gets this base,
// which keeps its items and its menu but runs and links nothing.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>

class QAction;
class QMenu;
class TReportViewer;

// One entry of the viewer's menu: the window's own entries (the list and
// the marked rows of a list) and the linked reports.
struct TReportViewerItem {
    QString Name;
    QString DisplayName;
    // Set at each popup, cleared by the item popup event: the entry hides.
    bool PopupAllowed = true;
};

// The run event: the item chosen and the action (in: the viewer's report
// action; out: what the caller did, Handled true when it ran the item).
using TReportViewerRunEvent = std::function<void(TReportViewer *Viewer, int Index, bool &Handled)>;
// The main form's callback that adds the linked reports of a link file
// (global or local, reports or batches) to a viewer.
using TAddLinkedReportItems = std::function<void(TReportViewer *Viewer, bool Local, bool Batches)>;
// The link dialog of the viewer's section (Batches: the batches bound).
using TLinkReportsDialog = std::function<void(TReportViewer *Viewer, bool Batches)>;
// Before a linked report or batch runs: its file name, caption, batch and
// shared flags; Run (in: true) set false keeps it from running.
using TReportViewerBeforeRunEvent =
    std::function<void(const QString &FileName, const QString &Caption, bool Batch, bool Shared, bool &Run)>;

class TReportViewer : public TComponent
{
    Q_OBJECT
public:
    explicit TReportViewer(QObject *owner = nullptr);
    ~TReportViewer() override;
    QString ClassName() const override { return QStringLiteral("TReportViewer"); }

    // The print button's action: its drop-down menu is the viewer's popup.
    QAction *ToolButton() const { return toolButton_; }
    void SetToolButton(QAction *Button);
    // The popup; a build that BuildMenu left for later runs first.
    QMenu *PopupMenu() const;

    QList<TReportViewerItem> Items;
    // Inserts an item at Index (appended past the end).
    void InsertItem(int Index, const QString &Name, const QString &DisplayName);
    QString LinkSection;
    // The window offers linked reports and batches (list and editor
    // windows set it).
    bool LinksEnabled = false;
    // Per item when the menu pops up (Allow in: true; false hides the
    // item's entry), then the popup event, then the menu is rebuilt.
    std::function<void(TReportViewer *Viewer, int Index, bool &Allow)> OnItemPopup;
    std::function<void(TReportViewer *Viewer)> OnMenuPopup;
    int ReportAction = 0;
    bool Preview = false;
    bool HideFilters = false;
    TReportViewerRunEvent OnRun;
    TAddLinkedReportItems AddLinkedReportItems;
    TLinkReportsDialog LinkDialog;
    // The linked entries of the menu, reports and batches apart (filled
    // through AddLinkedReportItems, emptied when the menu is rebuilt), the
    // last report entry chosen and the event before one runs.
    QStringList ReportEntries;
    QStringList BatchEntries;
    QString LastReportEntry;
    TReportViewerBeforeRunEvent OnBeforeRun;
    // How reports run: 1 and 4 preview, other values run without.
    int PreviewMode = 0;

    // Reads the report links of the link section (nothing in the base).
    virtual void LoadLinks() {}
    // Fills the popup: the items, then (through AddLinkedReportItems) the
    // reports and batches of the global and of the local link file.
    virtual void BuildMenu();
    // Runs item Index: the run event first; the base runs nothing else.
    virtual void RunItem(int Index);
    // The popup: the item popup events, the popup event, BuildMenu.
    virtual void MenuPopup();
    // The settings key of the viewer (the base: LinkSection).
    virtual QString GetIdent() const { return LinkSection; }
    // The print button's click: true when the viewer ran its default
    // entry, false when the caller pops the menu up (the base: always).
    virtual bool ToolButtonClick() { return false; }

protected:
    // A viewer whose BuildMenu only marks the menu out of date: the next
    // read of PopupMenu (its showing included) calls FillMenu first.
    void SetMenuOutOfDate() { menuOutOfDate_ = true; }
    bool MenuOutOfDate() const { return menuOutOfDate_; }
    virtual void FillMenu() {}

private:
    QPointer<QAction> toolButton_;
    QMenu *popup_;
    mutable bool menuOutOfDate_ = false;
    bool fillingMenu_ = false;
};

// Makes the report viewer of a window (owner: the window).
using TReportViewerFactory = std::function<TReportViewer *(QObject *Owner)>;
void SetReportViewerFactory(const TReportViewerFactory &Factory);
// The registered factory's viewer, else a TReportViewer.
TReportViewer *CreateReportViewer(QObject *Owner);
