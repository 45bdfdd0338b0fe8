/*
 * Offers a list of report items as a popup menu and passes the chosen one to a callback. MenuPopup
 * settles which items are allowed before BuildMenu turns Items into actions; a triggered action
 * goes through RunItem to OnRun. PopupMenu refills a menu marked out of date when it is read.
 */
#include "orv_lib/proto/ui/panels/reportviewer.h"

#include "orv_lib/platform/rtl/cleanup.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace reportviewer_cpp {

TReportViewerFactory &factory()
{
    static TReportViewerFactory f;
    return f;
}

} // namespace reportviewer_cpp

TReportViewer::TReportViewer(QObject *owner) : TComponent(owner), popup_(new QMenu())
{
    setObjectName(QStringLiteral("ReportViewer"));
}

TReportViewer::~TReportViewer() { delete popup_; }

QMenu *TReportViewer::PopupMenu() const
{
    if (menuOutOfDate_ && !fillingMenu_) {
        // Filling the menu changes no setting of the viewer, only what the
        // menu shows of them.  A read from inside the filling gets the menu
        // as it stands.
        auto *self = const_cast<TReportViewer *>(this);
        // Cleared before the fill, so a mark set while FillMenu runs survives for the next read.
        menuOutOfDate_ = false;
        self->fillingMenu_ = true;
        const auto done = OnScopeExit([self] { self->fillingMenu_ = false; });
        self->FillMenu();
    }
    return popup_;
}

void TReportViewer::SetToolButton(QAction *Button)
{
    toolButton_ = Button;
    if (Button)
        Button->setMenu(popup_);
}

void TReportViewer::InsertItem(int Index, const QString &Name, const QString &DisplayName)
{
    // Positions out of range are clamped: with three items, 10 appends at 3 and -1 inserts at 0.
    Items.insert(qBound(0, Index, int(Items.size())), TReportViewerItem{Name, DisplayName});
}

void TReportViewer::BuildMenu()
{
    popup_->clear();
    for (int i = 0; i < Items.size(); ++i) {
        QAction *a = popup_->addAction(Items[i].DisplayName.isEmpty() ? Items[i].Name : Items[i].DisplayName);
        a->setVisible(Items[i].PopupAllowed);
        // The position is captured by value, so after Items is reordered the entries match it
        // again only once BuildMenu has run.
        connect(a, &QAction::triggered, this, [this, i] { RunItem(i); });
    }
    ReportEntries.clear();
    BatchEntries.clear();
    if (AddLinkedReportItems) {
        AddLinkedReportItems(this, false, false);
        AddLinkedReportItems(this, false, true);
        AddLinkedReportItems(this, true, false);
        AddLinkedReportItems(this, true, true);
    }
}

void TReportViewer::RunItem(int Index)
{
    bool handled = false;
    if (OnRun)
        OnRun(this, Index, handled);
}

void TReportViewer::MenuPopup()
{
    for (int i = 0; i < Items.size(); ++i) {
        // An item stays visible unless OnItemPopup refuses it; the answer must be stored before
        // BuildMenu reads it.
        bool allow = true;
        if (OnItemPopup)
            OnItemPopup(this, i, allow);
        Items[i].PopupAllowed = allow;
    }
    if (OnMenuPopup)
        OnMenuPopup(this);
    BuildMenu();
}

void SetReportViewerFactory(const TReportViewerFactory &Factory) { reportviewer_cpp::factory() = Factory; }

TReportViewer *CreateReportViewer(QObject *Owner)
{
    // A factory that answers null falls through to the plain viewer.
    if (reportviewer_cpp::factory())
        if (TReportViewer *v = reportviewer_cpp::factory()(Owner))
            return v;
    return new TReportViewer(Owner);
}
