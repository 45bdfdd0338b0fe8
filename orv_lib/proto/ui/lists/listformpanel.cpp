// The list window's ties to the rest of the program: its active filters
// (the cache's, the table's list, the barcode filter) and the record panel
// beside its grid.
#include "orv_lib/proto/ui/lists/listform.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listregistry.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>

#include <algorithm>

namespace listformpanel_cpp {

const QString barcodeName = QStringLiteral("BARCODE");

} // namespace listformpanel_cpp

// ------------------------------------------------------------ active filters

QString TDBListForm::ActiveFilterFieldName(const QString &Name) const
{
    // A prefix, when set, takes the place of the settings key, so the same filter name yields
    // different fields under different prefixes.
    return MakeActiveFilterFieldName(ActiveFilterPrefix.isEmpty() ? SettingsSubKey : ActiveFilterPrefix, Name);
}

// Undoes both registrations made by RegisterActiveFilters. It may run when nothing was registered:
// the barcode part is then skipped, because barcodeSet_ is null.
void TDBListForm::dropActiveFilterEntries()
{
    TActiveFilterForTable::Unregister(this);
    if (barcodeSet_) {
        // The barcode filter goes with its set.
        if (TActiveFiltersSet *set = FindActiveFiltersSet())
            set->RemoveDataSet(barcodeSet_);
        // The set is given the pointer above, so the deletion has to come after it.
        delete barcodeSet_;
        barcodeSet_ = nullptr;
    }
}

void TDBListForm::RegisterActiveFilters()
{
    TDBCache *c = Cache();
    if (!c)
        return;
    ::RegisterActiveFilters(c, ActiveFilterPrefix);
    // Must come before the new registration: it removes every entry of this list, and would
    // otherwise take the fresh one too. It also frees the previous barcode dataset, which has no
    // parent to delete it.
    dropActiveFilterEntries();
    TActiveFilterForTable::Register(TDBCache::GetDataSetTableName(c), this);

    barcodeSet_ = new TOrvClientDataSet(nullptr);
    barcodeSet_->setObjectName(QStringLiteral("BarcodeFilter"));
    barcodeSet_->FieldDefs().Add(QStringLiteral("_ID"), ftInteger);
    const bool withBarcode = !go->BarcodeSearch.isEmpty();
    // Without a barcode search the field is never made, and SetBarcodeFilter then finds nothing
    // and returns.
    if (withBarcode)
        barcodeSet_->FieldDefs().Add(ActiveFilterFieldName(listformpanel_cpp::barcodeName), ftMemo);
    barcodeSet_->SetLogChanges(false);
    barcodeSet_->CreateDataSet();
    if (withBarcode)
        SetBarcodeFilter(QVariant());
}

void TDBListForm::SetBarcodeFilter(const QVariant &Value)
{
    // The name is built again from the current prefix or key, so it matches only while these are
    // the same as when the dataset was made.
    const QString name = ActiveFilterFieldName(listformpanel_cpp::barcodeName);
    if (!barcodeSet_ || !barcodeSet_->FindField(name))
        return;
    // With the label "Goods" and the prefix "P" the title begins "Goods (P)."; with no cache or
    // table the label part stays empty.
    TTableProps *table = Cache() ? Cache()->GetTableProps() : nullptr;
    QString title = table ? table->GetLabel() : QString();
    if (!ActiveFilterPrefix.isEmpty())
        title += QStringLiteral(" (%1)").arg(ActiveFilterPrefix);
    title += QLatin1Char('.') + QString::fromUtf8("Текущий штрих-код");
    SetConstActiveFilter(barcodeSet_, name, Value, title);
}

// ------------------------------------------------------------ record panel

void TDBListForm::removeRecordPanel()
{
    // Puts the grid back into the layout before the splitter goes, since deleting the splitter
    // deletes its children, the grid among them. panelPosition_ is left for the caller to reset.
    if (!panelSplitter_)
        return;
    auto *layout = static_cast<QBoxLayout *>(GridPanel->layout());
    Grid->setParent(GridPanel);
    layout->insertWidget(0, Grid, 1);
    // Qt hides a widget when its parent changes, so the grid has to be shown again.
    Grid->show();
    if (panel_)
        panel_->SetCache(nullptr);
    delete panelSplitter_.data();
}

void TDBListForm::SetRecordPanelPosition(int Position)
{
    // 1 puts the panel above the grid, 2 below, 3 before it and 4 after it in a horizontal row;
    // any other number means no panel.
    if (Position < 1 || Position > 4)
        Position = 0;
    if (Position == panelPosition_ && panelSplitter_) {
        // Nothing is rebuilt here, but a cache opened or replaced since the last call gets bound
        // to the panel.
        bindRecordPanel();
        return;
    }
    removeRecordPanel();
    panelPosition_ = 0;
    if (Position == 0)
        return;

    const bool vertical = Position <= 2;
    const bool before = Position == 1 || Position == 3;
    auto *layout = static_cast<QBoxLayout *>(GridPanel->layout());
    auto *splitter = new QSplitter(vertical ? Qt::Vertical : Qt::Horizontal, GridPanel);
    splitter->setObjectName(QStringLiteral("RecordPanelSplitter"));
    splitter->setOpaqueResize(false);
    splitter->setChildrenCollapsible(false);
    auto *box = new QScrollArea(splitter);
    box->setObjectName(QStringLiteral("RecordPanelBox"));
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    layout->removeWidget(Grid);
    if (before) {
        splitter->addWidget(box);
        splitter->addWidget(Grid);
    } else {
        splitter->addWidget(Grid);
        splitter->addWidget(box);
    }
    // When the window is resized the grid takes the extra space and the panel box keeps its size.
    splitter->setStretchFactor(splitter->indexOf(Grid), 1);
    splitter->setStretchFactor(splitter->indexOf(box), 0);
    layout->insertWidget(0, splitter, 1);
    // Set before the panel is made, because removeRecordPanel in the handler below works through
    // panelSplitter_ to bring the grid back.
    panelSplitter_ = splitter;
    panelBox_ = box;
    panelPosition_ = Position;
    try {
        auto *panel = new TFormDsgnControl(box);
        panel->setObjectName(QStringLiteral("RecordPanel"));
        panel->AlwaysReadOnly = true;
        box->setWidget(panel);
        panel_ = panel;
        bindRecordPanel();
    } catch (...) {
        removeRecordPanel();
        panelPosition_ = 0;
        throw;
    }
    const int size = std::max(go->ExtFldsW, 20);
    QList<int> sizes;
    // The total leaves the grid at least 40 pixels even before layout: with a size of 200, a
    // height of 600 gives 200 and 400, while a height of 100 is raised to 240 and gives 200 and
    // 40.
    const int total = vertical ? std::max(GridPanel->height(), size + 40) : std::max(GridPanel->width(), size + 40);
    sizes << (before ? size : total - size) << (before ? total - size : size);
    splitter->setSizes(sizes);
}

void TDBListForm::bindRecordPanel()
{
    TDBCache *c = Cache();
    // A closed cache leaves the panel unbound; a later call tries again. A panel already on this
    // cache is left alone, which keeps the sizes the user has dragged.
    if (!panel_ || !c || !c->Active() || panel_->Cache() == c)
        return;
    panel_->SetCache(c);
    // The file name is set before loading, so each settings key has its own panel configuration.
    panel_->ConfigFileName = GetSettingsKey() + QStringLiteral("_ExtP.cfg");
    panel_->LoadConfigurations({});
    if (panelSplitter_) {
        const int size = std::max(go->ExtFldsW, 20);
        QList<int> sizes = panelSplitter_->sizes();
        const int boxIndex = panelSplitter_->indexOf(panelBox_);
        const int total = sizes.value(0) + sizes.value(1);
        sizes[boxIndex] = size;
        // The splitter holds just two widgets, so 1 - boxIndex is the grid. Sizes of 500 and 100
        // with the box second and a wanted size of 200 become 400 and 200; a total below the
        // wanted size gives the grid 0, not a negative number.
        sizes[1 - boxIndex] = std::max(total - size, 0);
        panelSplitter_->setSizes(sizes);
    }
}

QScrollArea *TDBListForm::RecordPanelBox() const { return panelBox_; }
QSplitter *TDBListForm::RecordPanelSplitter() const { return panelSplitter_; }
TFormDsgnControl *TDBListForm::RecordPanel() const { return panel_; }

int TDBListForm::GetRecordPanelSize() const
{
    // 0 means there is no panel; an existing panel reports at least 20.
    if (!panelBox_ || panelPosition_ == 0)
        return 0;
    // Before the window is laid out the box has no size of its own yet.
    const int size = !panelBox_->isVisible() ? go->ExtFldsW
                     : panelPosition_ <= 2   ? panelBox_->height()
                                             : panelBox_->width();
    return std::max(size, 20);
}
