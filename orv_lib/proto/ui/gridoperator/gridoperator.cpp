/*
 * Runs a grid's search panel: it builds operator and value controls for a list of fields, turns
 * what the user enters into a search condition and applies that to the data cache behind the grid.
 * SetPowerDbGrid and SetSearchPanel attach the widgets, and SetCursor binds the cache and hooks
 * its events; SetCursor throws unless a grid with a data source is there first. Edits, combos and
 * keys all end in SearchChanged, which either filters at once or waits for a typing delay before a
 * request. The lists made by BuildSearchPanel (fields, edits, combos, last accepted values) run in
 * parallel, so one index finds a field's whole row.
 */
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/delayev.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/codekeys.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"

#include <QtCore/QSignalBlocker>

#include <utility>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QStylePainter>

namespace gridoperator_cpp {

// The low byte of a TColor is red and the third byte is blue, so qcolor turns 0x800000 into
// QColor(0, 0, 128).
constexpr TColor Navy = TColor(0x800000);
constexpr int RowTop = 20;
constexpr int ControlHeight = 21;
constexpr int ValueWidth = 107;
constexpr int BriefComboWidth = 43;
constexpr int ComboWidth = 97;

// Set while an owner's before-request hook runs: every search change is
// ignored meanwhile.
bool &beforeRequestRunning()
{
    // One flag serves all operators in the process: while one operator's hook runs, search changes
    // in the others are dropped too.
    static bool running = false;
    return running;
}

QColor qcolor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The shared pictures of the clear and link buttons: drawn once, released
// when an operator is freed.
QPixmap &clearGlyph()
{
    static QPixmap p;
    return p;
}
QPixmap &lookGlyph()
{
    static QPixmap p;
    return p;
}

// Each picture is drawn only while its pixmap is null, so repeated panel builds cost nothing, and
// a build after the destructor has reset the pixmaps draws them anew.
void ensureGlyphs()
{
    if (clearGlyph().isNull()) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.2));
        g.setBrush(QColor(0xF4, 0xE6, 0xA0));
        QPolygonF funnel({QPointF(1.5, 2.5), QPointF(11.5, 2.5), QPointF(7.5, 7.5), QPointF(7.5, 12.5),
                          QPointF(5.5, 11.5), QPointF(5.5, 7.5)});
        g.drawPolygon(funnel);
        g.setPen(QPen(QColor(0xC0, 0x10, 0x10), 2));
        g.drawLine(QPointF(10, 9), QPointF(15, 14));
        g.drawLine(QPointF(15, 9), QPointF(10, 14));
        clearGlyph() = p;
    }
    if (lookGlyph().isNull()) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setBrush(Qt::black);
        g.setPen(Qt::NoPen);
        for (int x : {3, 7, 11})
            g.drawRect(x, 10, 2, 2);
        lookGlyph() = p;
    }
}

// A combo box that shows each operator as the picture of the same index
// (the closed box and the drop-down list); the text stays its item text.
class TBriefComboDelegate : public QStyledItemDelegate
{
public:
    // The image list is borrowed, not owned, and may be null; paint then shows the item text
    // instead of a picture.
    TBriefComboDelegate(const TCfgImageList *images, QObject *parent)
        : QStyledItemDelegate(parent), images_(images)
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->fillRect(option.rect, option.state & QStyle::State_Selected ? option.palette.highlight()
                                                                        : option.palette.base());
        // The row number is the picture's index, so the order of the operator texts must match the
        // order of the image list.
        const QImage img = images_ ? images_->Image(index.row()) : QImage();
        if (img.isNull()) {
            p->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter, index.data().toString());
            return;
        }
        p->drawImage(QPoint(option.rect.left() + 1, option.rect.top() + (option.rect.height() - img.height()) / 2),
                     img);
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(24, 16); }

private:
    const TCfgImageList *images_;
};

// Pairs the delegate for the drop-down list with its own painting of the closed box, so both show
// the same picture for an index. The delegate is a child of the combo and goes with it.
class TBriefCombo : public QComboBox
{
public:
    TBriefCombo(const TCfgImageList *images, QWidget *parent) : QComboBox(parent), images_(images)
    {
        setItemDelegate(new TBriefComboDelegate(images, this));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // The text is kept before the option is cleared, because it is drawn by hand below when
        // there is no picture for the current index.
        const QString text = opt.currentText;
        opt.currentText.clear();
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        const QImage img = images_ && currentIndex() >= 0 ? images_->Image(currentIndex()) : QImage();
        p.fillRect(r, palette().base());
        if (img.isNull())
            p.drawText(r.adjusted(1, 0, 0, 0), Qt::AlignVCenter, text);
        else
            p.drawImage(QPoint(r.left() + 1, r.top() + (r.height() - img.height()) / 2), img);
    }

private:
    const TCfgImageList *images_;
};

// The factory used until another one is put in place through SearchDateEditFactory. The edit gets
// its mask here, which is what controlText and clearControl later look for.
QLineEdit *defaultDateEdit(QWidget *parent)
{
    auto *e = new TMaskEdit(parent);
    e->SetEditMask(SearchDateEditMask());
    return e;
}

// The text of a value control: a date edit without a whole date and an
// empty mask count as empty.
QString controlText(const QLineEdit *e)
{
    if (!e)
        return QString();
    // BuildSearchPanel sets this property on edits for date fields. It is needed because a
    // replaced factory may return an edit that is no TMaskEdit, which would otherwise pass as
    // plain text.
    if (e->property("orvSearchDate").toBool()) {
        const auto *m = qobject_cast<const TMaskEdit *>(e);
        // A date with a position still blank is no date yet.
        if (m && !m->EditMask().isEmpty() && m->text().contains(m->Mask().BlankChar()))
            return QString();
        // An edit without a mask of its own is checked against the standard search mask.
        // Normalizing serves only as the test: the text comes back as typed.
        const QString mask = m ? m->EditMask() : SearchDateEditMask();
        return NormalizeMaskedDateText(e->text(), mask).isEmpty() ? QString() : e->text();
    }
    if (const auto *m = qobject_cast<const TMaskEdit *>(e); m && !m->EditMask().isEmpty() && m->IsEmptyText())
        return QString();
    return e->text();
}

// The cast matters because QLineEdit::clear is not virtual: a masked edit has to be emptied
// through its own Clear. Clearing can emit textChanged, so callers that do not want a search block
// the signals first.
void clearControl(QLineEdit *e)
{
    if (auto *m = qobject_cast<TMaskEdit *>(e); m && !m->EditMask().isEmpty())
        m->Clear();
    else
        e->clear();
}

// A key event as the character a key press gives (Ctrl+letters as their
// control characters); a null character for keys that type nothing.
QChar pressedChar(const QKeyEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_Space)
            return QChar(u' ');
        // Letters are numbered from 1, so Ctrl+C gives 3 and Ctrl+V gives 22. By the same rule
        // Ctrl+H is 8, the backspace character, and Ctrl+M is 13, so valueKeyPress treats it like
        // Enter.
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
            return QChar(char16_t(e->key() - Qt::Key_A + 1));
        return QChar();
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(u'\r');
    case Qt::Key_Backspace:
        return QChar(u'\b');
    default:
        break;
    }
    // Input that yields several characters at once, or an unprintable one, counts as no key press
    // and goes to the edit unfiltered.
    const QString t = e->text();
    return t.size() == 1 && t.at(0).isPrint() ? t.at(0) : QChar();
}

} // namespace gridoperator_cpp

QString SearchControlText(const QLineEdit *Control) { return gridoperator_cpp::controlText(Control); }

// Returns a reference so that a program can assign its own factory. BuildSearchPanel uses the
// result at once, so a replacement must return a real edit; panels already built keep the edits
// they have.
TSearchDateEditFactory &SearchDateEditFactory()
{
    static TSearchDateEditFactory factory = gridoperator_cpp::defaultDateEdit;
    return factory;
}

// Always four-digit years, whatever the process's year policy.
QString SearchDateEditMask() { return QStringLiteral("!99/99/9999;1;_"); }

// Empty until a program assigns a dialog to it; Configure tests it and opens nothing when it is
// unset.
TGridConfigDialogProc &GridConfigDialogHook()
{
    static TGridConfigDialogProc hook;
    return hook;
}

// ----------------------------------------------------------------- life

TGridOperator::TGridOperator(QObject *owner, std::unique_ptr<IDelayClock> clock) : TBaseGridOperator(owner)
{
    delay_ = new TDelayEvent(this, std::move(clock));
    delay_->SetInterval(SearchDelay);
    events_ = new TDbEvents(this);
    lists_ = TSearchOperatorLists::Load();
    ConfigFile = KrnEnv().UserFormsPath + QStringLiteral("forms.ini");
}

// The texts, pictures and filter table of the operator, made when first
// needed (a list that is only looked at never needs them).
TdmGridOperator *TGridOperator::dm() const
{
    // The method is const but the new module needs a non-const owner, hence the cast. Later calls
    // return the same module.
    if (!dm_)
        dm_ = CreateDataModule<TdmGridOperator>(const_cast<TGridOperator *>(this));
    return dm_;
}

// The grid is let go first, because its callbacks hold a bare pointer to this operator; the
// cache's event handlers do the same and are taken off next.
TGridOperator::~TGridOperator()
{
    detachGrid();
    releaseCache();
    qDeleteAll(modelItems_);
    modelItems_.clear();
    // The shared button pictures go with any operator that is freed; the
    // next panel draws them again.
    gridoperator_cpp::clearGlyph() = QPixmap();
    gridoperator_cpp::lookGlyph() = QPixmap();
}

// Gives null both for a grid without an operator and for one whose operator is of another class.
TGridOperator *TGridOperator::GridOperatorOf(TCustomPowerDBGrid *Grid)
{
    return Grid ? dynamic_cast<TGridOperator *>(Grid->GridOperator()) : nullptr;
}

void TGridOperator::detachGrid()
{
    // A grid another operator took over keeps that one's hooks.
    if (!grid_ || grid_->GridOperator() != this)
        return;
    grid_->SetGridOperator(nullptr);
    grid_->OnColWidthChange = nullptr;
    grid_->OnSortChange = nullptr;
    grid_->OnSortState = nullptr;
}

// The three callbacks capture this, so detachGrid has to run before the operator dies or moves to
// another grid.
void TGridOperator::attachGrid()
{
    if (!grid_)
        return;
    grid_->SetGridOperator(this);
    grid_->OnColWidthChange = [this](TCustomPowerDBGrid *g) { GridColumnWidthChanged(g); };
    grid_->OnSortChange = [this](TCustomPowerDBGrid *g, const QString &text, QString &newText, quint8 direction) {
        SortRequest(g, text, newText, direction != 0);
    };
    // The grid keeps the direction as a number and GetSortState as a bool. The current direction
    // is passed in as the starting value, and whatever comes back is stored as 1 for ascending or
    // 0 for descending.
    grid_->OnSortState = [this](TCustomPowerDBGrid *g, QString &text, quint8 &direction) {
        bool ascending = direction != 0;
        GetSortState(g, text, ascending);
        direction = ascending ? 1 : 0;
    };
}

// The old grid must be detached before grid_ changes, since detachGrid works on grid_. No cache is
// bound here; that takes SetCursor.
void TGridOperator::SetPowerDbGrid(TPowerDBGrid *grid)
{
    if (grid_ == grid)
        return;
    detachGrid();
    grid_ = grid;
    attachGrid();
}

// The event filter moves with the panel, as double clicks on the panel's free area reach the
// operator only through it. The controls are not made here but in BuildSearchPanel.
void TGridOperator::SetSearchPanel(QWidget *panel)
{
    if (panel_)
        panel_->removeEventFilter(this);
    panel_ = panel;
    if (panel_)
        panel_->installEventFilter(this);
}

// Undoes what SetCursor bound. The handlers come off before events_ lets go of the cache, and the
// grouped view, summary filters and local tests that belong to the old data go as well. The cache
// itself is not closed, and without a bound cache nothing happens.
void TGridOperator::releaseCache()
{
    if (!cache_)
        return;
    events_->AfterOpen = nullptr;
    events_->AfterClose = nullptr;
    events_->OnFilterRecord = nullptr;
    events_->BeforeDelete = events_->AfterDelete = events_->OnAfterFilter = events_->AfterInsert = nullptr;
    events_->AfterPost = events_->OnAfterReloadRecord = events_->AfterScroll = nullptr;
    events_->OnDataChange = events_->AfterCancel = nullptr;
    events_->SetDBCache(nullptr);
    if (grouped_ && grouped_->Active())
        grouped_->Close();
    sumFilters_.reset();
    localTests_.clear();
    cache_ = nullptr;
}

// Binds a data set to the operator, always from scratch: the previous cache is released even when
// the same one is passed again. The scope guard lowers binding_ on the early return and on both
// exceptions too.
void TGridOperator::SetCursor(TDataSet *DataSet)
{
    binding_ = true;
    const auto bound = OnScopeExit([this] { binding_ = false; });
    releaseCache();
    if (!grid_)
        throw Exception(QStringLiteral("Grid not assigned."));
    if (!grid_->DataSource())
        throw Exception(
            QStringLiteral("TGridOperator.SetCursor: Grid %1 has no DataSource assigned.").arg(grid_->objectName()));
    auto *cache = dynamic_cast<TDBCache *>(DataSet);
    // A data set of another kind, or null, leaves the operator without a cache. The empty
    // TableName records that, and methods that need a cache test cache_ first.
    if (!cache) {
        TableName.clear();
        return;
    }
    cache_ = cache;
    TableName = TDBCache::GetDataSetTableName(cache);
    // The table name is known by now, and a handler of OnGetSaveKey may replace the default key.
    // Both are settled before LoadSettings at the end.
    SaveKey = DefaultSaveKey();
    if (OnGetSaveKey)
        OnGetSaveKey(this, SaveKey);
    if (grid_->DataSource()->DataSet() != cache)
        grid_->DataSource()->SetDataSet(cache);
    if (!UsePacketRecords)
        cache->PacketRecords = -1;
    // Case-insensitivity is added to the options already set, so the others stay as they were.
    cache->SetFilterOptions(cache->FilterOptions() | foCaseInsensitive);
    cacheClosed_ = false;
    // The handlers are assigned before events_ gets the cache below, so the first event already
    // finds them in place.
    events_->AfterOpen = [this](TDataSet *) {
        if (SettingsPending)
            ApplySettings();
        if (!pendingMarkerKey_.isEmpty() && grid_) {
            // The key is taken out and emptied before the column is made, so a later reopening of
            // the cache does not ask for the marker column again.
            const QString key = std::exchange(pendingMarkerKey_, QString());
            grid_->EnsureMarkerColumn(key);
        }
    };
    // ClearSearch lowers this flag before a search and reads it afterwards to learn whether the
    // cache was closed on the way.
    events_->AfterClose = [this](TDataSet *) { cacheClosed_ = true; };
    events_->OnFilterRecord = [this](TDataSet *ds, bool &accept) { FilterRecord(ds, accept); };
    bindGroupEvents();
    events_->SetDBCache(cache);
    // Applied now when the cache is open, else after it opens.
    LoadSettings();
}

// With UseIni and a visible owner the binding goes through SetDocFile. Otherwise the grid's
// current data set is bound again, even if it is the one already in use, which refreshes the event
// handlers and settings.
void TGridOperator::Reconnect()
{
    if (UseIni && grid_ && ownerVisible()) {
        SetDocFile(DocFile);
        return;
    }
    if (grid_ && grid_->DataSource())
        SetCursor(grid_->DataSource()->DataSet());
}

void TGridOperator::DataSetChanged(TDataSet *dataSet)
{
    // The grid showing the grouped view is no new data set.
    if (grouped_ && dataSet == grouped_)
        return;
    // Expanded groups and their members describe rows of the old view, so they are dropped even
    // when the data set turns out to be the same one.
    if (grouped_ && grouped_->GroupTree()) {
        grouped_->ExpandedGroups.clear();
        grouped_->GroupMembers.Clear();
    }
    if (dataSet != cache_)
        SetCursor(dataSet);
}

TDataSet *TGridOperator::GetCache() { return cache_; }

// The checks run in this order because each one reads through the pointer the previous one tested.
// Each failure has its own message text.
void TGridOperator::Configure(int Mode)
{
    if (!grid_)
        RaiseDBKernelError(dm()->LC1->GetConst(7));
    if (!grid_->DataSource())
        RaiseDBKernelError(dm()->LC1->GetConst(8));
    if (!grid_->DataSource()->DataSet())
        RaiseDBKernelError(dm()->LC1->GetConst(9));
    // When no cache is bound, the grid's own data set is tried. If that is no TDBCache either,
    // cache stays null and the dialog hook is called with null.
    TDBCache *cache = cache_ ? cache_.data() : dynamic_cast<TDBCache *>(grid_->DataSource()->DataSet());
    if (cache && !cache->Active())
        cache->Open();
    if (cache)
        DescendingSort = cache->Descending();
    SaveGridState(true);
    if (cache && BeforeRequestHook)
        BeforeRequestHook(cache);
    if (GridConfigDialogHook())
        GridConfigDialogHook()(this, grid_, cache, Mode);
}

// SetCursor reads this flag, so a change takes effect at the next binding and a cache already
// bound keeps its setting. Returns the operator so that calls can be chained.
TGridOperator *TGridOperator::SetUsePacketRecords(bool Value)
{
    UsePacketRecords = Value;
    return this;
}

// ------------------------------------------------------- grid questions

bool TGridOperator::CanSortColumn(const QString &fieldName)
{
    // A general ban on manual sorting wins without asking the handler. Otherwise sorting is
    // allowed unless the handler lowers the flag.
    if (DisableManualSort)
        return false;
    bool allow = true;
    if (OnChangeFieldSort)
        OnChangeFieldSort(fieldName, allow);
    return allow;
}

// -------------------------------------------------------- search panel

QString TGridOperator::SearchFieldCaption(const QString &FieldName) const
{
    // Stays null without a cache or for an unknown field; the caption is then made from the field
    // name and the column title, which may be empty.
    TField *field = cache_ ? cache_->FindField(FieldName) : nullptr;
    QString columnCaption;
    if (grid_) {
        TPowerDBGridColumns *cols = grid_->Columns();
        // The search runs from the last column to the first, so when two columns show the same
        // field, the later one gives the caption. The marker column never does.
        for (int i = cols->Count() - 1; i >= 0; --i) {
            TColumn *c = cols->Items(i);
            if (c != grid_->MarkerColumn() && c->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) {
                columnCaption = c->Title()->Caption();
                break;
            }
        }
    }
    // The leading :: is needed, because the method's own name hides the free function that chooses
    // between the captions.
    return ::SearchFieldCaption(field, FieldName, columnCaption);
}

// An empty result means that the field has no linked table. BuildSearchPanel then gives it neither
// the link operators nor a lookup button.
QString TGridOperator::LinkedTableOf(const QString &FieldName) const
{
    if (!cache_)
        return QString();
    TField *f = cache_->FindField(FieldName);
    if (!f || !IsLinkableSearchFieldType(f->DataType()))
        return QString();
    return GetLinkedTable(cache_->FindFieldProps(FieldName));
}

// Blocking the signals keeps textChanged from starting a search. A caller that does want one calls
// SearchChanged itself afterwards.
void TGridOperator::setTextSilently(QLineEdit *edit, const QString &text)
{
    const QSignalBlocker block(edit);
    edit->setText(text);
}

// An operator that tests for emptiness takes no value, so its edit is locked and given the button
// color. The colors come from the application palette, not from the edit, so unlocking restores
// the normal look.
void TGridOperator::setEmptinessState(QLineEdit *edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, readOnly ? QApplication::palette().color(QPalette::Button)
                                          : QApplication::palette().color(QPalette::Base));
    edit->setPalette(pal);
}

// Replaces the whole panel: old texts are emptied and their search withdrawn, old widgets deleted,
// then a row of controls made from left to right, and last the saved operators restored. With no
// usable field and no marked-rows box the panel is hidden and left empty.
void TGridOperator::BuildSearchPanel(const QString &Fields)
{
    using namespace gridoperator_cpp;
    if (!panel_)
        return;
    CurrentSearchFields = Fields;
    if (grid_)
        grid_->BeginPaintLock();
    // Releases the paint lock on each way out, including the early return below. grid_ is tested
    // again because it is read afresh at that moment.
    const auto unlock = OnScopeExit([this] {
        if (grid_)
            grid_->EndPaintLock();
    });
    bool hadText = false;
    // The edits are emptied with their signals blocked, so that a panel with several filled edits
    // causes one search below instead of one for each. If none held text, there is no search at
    // all.
    for (QLineEdit *e : edits_) {
        if (!controlText(e).isEmpty())
            hadText = true;
        const QSignalBlocker block(e);
        clearControl(e);
    }
    if (hadText)
        SearchChanged(nullptr);
    // The lists are emptied before the widgets they point to are deleted, so no list holds a
    // pointer to a freed control.
    AppliedValues.clear();
    combos_.clear();
    edits_.clear();
    valueCombos_.clear();
    searchFields_.clear();
    // Works on a copy, because deleting a child takes it out of the panel's own list during the
    // loop. Children that are no widgets stay.
    const QObjectList kids = panel_->children();
    for (QObject *child : kids)
        if (child->isWidgetType())
            delete child;

    int x = 4;
    if (ShowMarkedFilter) {
        auto *box = new QCheckBox(dm()->LC1->GetConst(13), panel_);
        QPalette pal = box->palette();
        pal.setColor(QPalette::WindowText, qcolor(Navy));
        box->setPalette(pal);
        box->setChecked(true);
        box->adjustSize();
        box->move(4, 23);
        // The box is connected through clicked, which setChecked does not emit. That is why
        // checking it above starts no search and MarkedFilterOn has to be set by hand below.
        connect(box, &QCheckBox::clicked, this, [this, box](bool on) {
            MarkedFilterOn = on;
            SearchChanged(box);
        });
        MarkedFilterOn = true;
        x = 104;
    }

    searchFields_ = ExistingSearchFields(Fields, cache_);
    // One entry per search field, in the same order. The operator index is kept as text, as
    // operatorChanged compares it that way.
    LastTexts = QStringList(searchFields_.size(), QString());
    LastComboIndexes = QStringList(searchFields_.size(), QStringLiteral("0"));
    // Nothing to search on: the panel stays hidden and empty.
    if (searchFields_.isEmpty() && !ShowMarkedFilter) {
        panel_->setVisible(false);
        return;
    }
    ensureGlyphs();
    for (int i = 0; i < searchFields_.size(); ++i) {
        const QString name = searchFields_[i];
        TField *field = cache_ ? cache_->FindField(name) : nullptr;
        // A field the cache cannot find is treated as text.
        const TFieldType type = field ? field->DataType() : ftString;

        auto *label = new QLabel(SearchFieldCaption(name), panel_);
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, qcolor(Navy));
        label->setPalette(lp);
        label->adjustSize();
        label->move(x + 2, 4);
        label->installEventFilter(this);
        // eventFilter reads this index to learn which edit a double click on the label should
        // empty.
        label->setProperty("orvSearchIndex", i);

        const QString linked = LinkedTableOf(name);
        const TSearchOperatorKind kind = SearchOperatorKindOf(type, !linked.isEmpty());
        // Other kinds have no pictures; a brief combo then falls back to drawing the operator's
        // text.
        const TCfgImageList *images = kind == sokNumber ? dm()->ImgNumLstCombo
                                      : kind == sokDate ? dm()->ImgDateLstCombo
                                      : kind == sokText ? dm()->ImgStrLstCombo
                                                        : nullptr;
        QComboBox *combo = BriefCombo ? new TBriefCombo(images, panel_) : new QComboBox(panel_);
        const int comboWidth = BriefCombo ? BriefComboWidth : ComboWidth;
        // Keeps the Tab key off the operator combos, so that it moves on to the edits.
        combo->setFocusPolicy(Qt::ClickFocus);
        // The list is filled and the default chosen before the signal is connected, so this starts
        // no search.
        combo->addItems(lists_.For(kind));
        combo->setCurrentIndex(DefaultOperatorIndex(kind, lists_));
        if (BriefCombo)
            combo->setToolTip(combo->currentText());
        combo->setGeometry(x, RowTop, comboWidth, ControlHeight);

        QLineEdit *edit = nullptr;
        if (IsDateSearchFieldType(type)) {
            edit = SearchDateEditFactory()(panel_);
            // Marks the edit for controlText, which treats an incomplete date as empty.
            edit->setProperty("orvSearchDate", true);
        } else {
            edit = new QLineEdit(panel_);
            // Only text fields limit the input; a size of 0 leaves the edit's own limit in place.
            if (field && field->Size() > 0 && (type == ftString || type == ftWideString || type == ftFixedChar))
                edit->setMaxLength(field->Size());
        }
        edit->setParent(panel_);
        {
            const QSignalBlocker block(edit);
            clearControl(edit);
        }
        edit->setGeometry(x + comboWidth + 4, RowTop, ValueWidth, ControlHeight);
        label->setBuddy(edit);
        if (SearchPopupMenu) {
            edit->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint &pos) {
                // Tested again when the menu is asked for, since it may have been unset after the
                // panel was built.
                if (SearchPopupMenu)
                    SearchPopupMenu->popup(edit->mapToGlobal(pos));
            });
        }
        edit->installEventFilter(this);
        edit->setProperty("orvSearchIndex", i);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { SearchChanged(edit); });
        // From here on the combo can report changes, but operatorChanged ignores them until the
        // combo joins combos_ at the end of this round.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { operatorChanged(combo); });

        // The row is as wide as the wider of its label and its two controls. With a brief combo at
        // x = 4 the edit starts at 51 and a short label gives 43 + 107 + 4 = 154, so the next
        // field starts at 162, or at 188 when a lookup button is added.
        int slot = std::max(label->width(), comboWidth + ValueWidth + 4);
        QComboBox *valueCombo = nullptr;
        // A field with a list of values shows a single combo. The operator combo and the edit
        // still exist but stay hidden, and the edit holds the key of the chosen value, so the rest
        // of the code can read it as usual.
        if (TDataSet *values = GetValueListDataSet(name)) {
            combo->hide();
            edit->hide();
            valueCombo = new QComboBox(panel_);
            // Entry 0 means no choice; valueListChosen turns it into an empty key.
            valueCombo->addItem(dm()->LC1->GetConst(5));
            TField *valueField = values->FindField(QStringLiteral("VALUE"));
            if (valueField) {
                values->First();
                while (!values->Eof()) {
                    valueCombo->addItem(valueField->AsString());
                    values->Next();
                }
            }
            int w = label->width();
            const QFontMetrics fm(valueCombo->font());
            for (int k = 0; k < valueCombo->count(); ++k)
                w = std::max(w, fm.horizontalAdvance(valueCombo->itemText(k)) + 36);
            valueCombo->setGeometry(x, RowTop, w, ControlHeight);
            valueCombo->setCurrentIndex(0);
            valueCombo->setProperty("orvSearchIndex", i);
            // Lets SearchChanged find the visible combo from the hidden edit when a request hook
            // fails.
            edit->setProperty("orvValueCombo", QVariant::fromValue<QObject *>(valueCombo));
            // The activated signal comes only from a choice by the user, so setting the index in
            // code does not count as choosing a value.
            connect(valueCombo, &QComboBox::activated, this, [this, valueCombo] { valueListChosen(valueCombo); });
            slot = w;
        }
        x += slot;
        // A linked field compares keys, so the link operators replace the usual ones. The index
        // starts at -1, which marks the operator as still open; the loop after
        // RestoreSearchOperators sets it to 0 if nothing was restored.
        if (!linked.isEmpty()) {
            combo->clear();
            {
                const QSignalBlocker block(combo);
                combo->addItems(lists_.Link);
                combo->setCurrentIndex(-1);
            }
            auto *button = new TLnkSpeedButton(panel_);
            button->setAutoRaise(true);
            button->setGeometry(x + 2, RowTop, 22, 22);
            button->setIcon(QIcon(lookGlyph()));
            button->TableName = linked;
            button->Edit = edit;
            connect(button, &QToolButton::clicked, this, [this, button] { linkButtonClicked(button); });
            x += 30;
        } else {
            x += 4;
        }
        // All three lists grow together, which keeps index i valid for each of them and for
        // searchFields_. A field without a value list adds a null to valueCombos_.
        edits_ << edit;
        combos_ << combo;
        valueCombos_ << valueCombo;
    }

    auto *clear = new QToolButton(panel_);
    clear->setAutoRaise(true);
    clear->setGeometry(x, RowTop, 22, 22);
    if (!clearGlyph().isNull())
        clear->setIcon(QIcon(clearGlyph()));
    clear->setLayoutDirection(Qt::RightToLeft);
    clear->setToolTip(dm()->LC1->GetConst(14));
    clear->setObjectName(QStringLiteral("ClearSearchButton"));
    connect(clear, &QToolButton::clicked, this, [this] { clearButtonClicked(); });

    // Comes after the loop because it needs the finished combos. Combos still without an operator
    // afterwards get the first one, with signals blocked.
    RestoreSearchOperators();
    for (QComboBox *c : combos_)
        if (c->currentIndex() < 0) {
            const QSignalBlocker block(c);
            c->setCurrentIndex(0);
        }
    // The accepted indexes are taken from the restored combos; otherwise operatorChanged would
    // compare the next choice with the initial "0".
    for (int i = 0; i < combos_.size(); ++i) {
        LastComboIndexes[i] = QString::number(combos_[i]->currentIndex());
        combos_[i]->setToolTip(BriefCombo ? combos_[i]->currentText() : QString());
    }
    // Controls made while the panel is on screen start hidden: every one not
    // hidden on purpose is shown.
    for (QObject *child : panel_->children())
        if (auto *w = qobject_cast<QWidget *>(child);
            w && (!w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            w->show();
    panel_->setVisible(!searchFields_.isEmpty());
}

// Finds the row of an edit, an operator combo or a value combo, or gives -1. The control must not
// be null, because valueCombos_ holds nulls for fields without a value list.
int TGridOperator::indexOfControl(QObject *control) const
{
    for (int i = 0; i < edits_.size(); ++i)
        if (edits_[i] == control || combos_[i] == control || valueCombos_[i] == control)
            return i;
    return -1;
}

// Asks the owner whether a new operator or text is acceptable; without a handler the answer is
// yes. After a refusal AllowTextChange stays false and SearchChanged does nothing, so the caller
// must raise it again once the old value is back.
bool TGridOperator::askChangeFindValue(int index, int comboIndex, const QString &text)
{
    AllowTextChange = true;
    if (OnChangeFindValue && index >= 0)
        OnChangeFindValue(GetSearchItem(index), comboIndex, text, AllowTextChange);
    return AllowTextChange;
}

// Serves the panel, its labels and its edits. A double click on the panel empties all searches,
// one on a label just that field. Key presses in an edit pass through valueKeyDown and, if still
// wanted, valueKeyPress; returning true keeps the key from the edit.
bool TGridOperator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == panel_) {
            ClearSearchValues(true);
            return true;
        }
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            const int i = label->property("orvSearchIndex").toInt();
            if (i >= 0 && i < edits_.size()) {
                // Signals are blocked so that emptying the edit causes just the one search started
                // explicitly on the next line but one.
                const QSignalBlocker block(edits_[i]);
                gridoperator_cpp::clearControl(edits_[i]);
                SearchChanged(edits_[i]);
            }
            return true;
        }
    }
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && event->type() == QEvent::KeyPress) {
        bool swallow = false;
        auto *ke = static_cast<QKeyEvent *>(event);
        valueKeyDown(edit, ke, swallow);
        if (!swallow)
            valueKeyPress(edit, ke, swallow);
        return swallow;
    }
    return TBaseGridOperator::eventFilter(watched, event);
}

void TGridOperator::valueKeyDown(QLineEdit *edit, QKeyEvent *e, bool &swallow)
{
    if (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier) {
        if (grid_)
            grid_->setFocus();
        swallow = true;
        return;
    }
    // Ctrl+Space in a search edit marks the current grid row: it is handed to the grid's key
    // handler, provided the marker column comes first and no cell editor is open.
    if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier) && grid_ && grid_->OnKeyDown &&
        grid_->Columns()->Count() > 0 && grid_->Columns()->Items(0) == grid_->MarkerColumn() &&
        !grid_->EditorShown()) {
        // pressedChar gives a space for the same event, and this flag makes valueKeyPress swallow
        // it, so marking does not type into the edit.
        SuppressKeyPress = true;
        int key = e->key();
        grid_->OnKeyDown(grid_, key, e->modifiers());
    }
    const int i = indexOfControl(edit);
    if (i < 0)
        return;
    // Handlers are registered by table name and upper-case field name. The handler works on a copy
    // of the edit's state, and only what it changed is written back; a key set to 0 tells that it
    // used the key up.
    if (TCodeKeyHandler *h = FindRegisteredObject(TableName, searchFields_[i].toUpper())) {
        TKeyDownParams p;
        p.Key = e->key();
        p.Text = edit->text();
        p.SelStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        p.SelLength = int(edit->selectedText().size());
        const TKeyDownParams before = p;
        h->KeyDown(p);
        if (p.Text != before.Text)
            setTextSilently(edit, p.Text);
        // A changed text also requires the selection to be set again, because setText moves the
        // cursor to the end.
        if (p.SelStart != before.SelStart || p.SelLength != before.SelLength || p.Text != before.Text)
            edit->setSelection(p.SelStart, p.SelLength);
        if (p.Key == 0)
            swallow = true;
    }
}

// Filters a typed character in a fixed order: Enter, backspace, the suppressed space, the integer
// test, control characters, the field's registered handler and last the owner's consent. What is
// not swallowed is typed by the edit itself.
void TGridOperator::valueKeyPress(QLineEdit *edit, QKeyEvent *e, bool &swallow)
{
    QChar key = gridoperator_cpp::pressedChar(e);
    if (key.isNull())
        return;
    if (key == QLatin1Char('\r')) {
        swallow = true;
        return;
    }
    if (key == QLatin1Char('\b'))
        return;
    if (SuppressKeyPress) {
        SuppressKeyPress = false;
        swallow = true;
        return;
    }
    const int i = indexOfControl(edit);
    if (i < 0)
        return;
    TField *field = cache_ ? cache_->FindField(searchFields_[i]) : nullptr;
    // This test runs before the one for control characters, so AcceptIntegerSearchChar is given
    // Ctrl+C and the like as well.
    if (field && field->DataType() == ftInteger && !AcceptIntegerSearchChar(key)) {
        swallow = true;
        return;
    }
    // Control characters (copy, paste, cut) are the edit's own work.
    if (key.unicode() < 32)
        return;
    if (TCodeKeyHandler *h = FindRegisteredObject(TableName, searchFields_[i].toUpper())) {
        TKeyPressParams p;
        p.Key = key;
        p.Text = edit->text();
        p.SelStart = edit->cursorPosition();
        const TKeyPressParams before = p;
        h->KeyPress(p);
        if (p.Text != before.Text)
            setTextSilently(edit, p.Text);
        if (p.SelStart != before.SelStart || p.Text != before.Text)
            edit->setCursorPosition(p.SelStart);
        // A null key means that the handler did the work itself. As its text was set silently, the
        // search has to be started here, and only if the text changed.
        if (p.Key.isNull()) {
            swallow = true;
            if (p.Text != before.Text)
                SearchChanged(edit);
            return;
        }
        // The handler exchanged the character, for instance for another letter case. The original
        // is swallowed and the new one inserted; insert emits textChanged, which starts the
        // search.
        if (p.Key != key) {
            swallow = true;
            edit->insert(QString(p.Key));
            return;
        }
    }
    // The text the key makes, asked for first: a refusal keeps the last
    // accepted text.
    QString next = edit->text();
    // With "bc" selected in "abc", typing x gives "ax"; with nothing selected and the cursor after
    // the a, it gives "axbc".
    if (edit->hasSelectedText())
        next.replace(edit->selectionStart(), edit->selectedText().size(), key);
    else
        next.insert(edit->cursorPosition(), key);
    const QComboBox *combo = effectiveCombo(i);
    if (askChangeFindValue(i, combo ? combo->currentIndex() : 0, next)) {
        // Recorded ahead of the edit, which types the character after this method returns.
        LastTexts[i] = next;
    } else {
        swallow = true;
        if (edit->text() != LastTexts[i])
            setTextSilently(edit, LastTexts[i]);
        AllowTextChange = true;
    }
}

// Handles a new choice of operator. A control not yet in the lists, or an index equal to the last
// accepted one, is ignored.
void TGridOperator::operatorChanged(QComboBox *combo)
{
    const int i = indexOfControl(combo);
    if (i < 0)
        return;
    combo->setToolTip(BriefCombo ? combo->currentText() : QString());
    const int index = combo->currentIndex();
    if (QString::number(index) == LastComboIndexes.value(i))
        return;
    QLineEdit *edit = edits_[i];
    setEmptinessState(edit, IsEmptinessOperatorText(combo->currentText()));
    SearchChanged(combo);
    if (askChangeFindValue(i, index, gridoperator_cpp::controlText(edit))) {
        LastComboIndexes[i] = QString::number(index);
    } else {
        // After a refusal the last accepted operator returns with signals blocked, so that going
        // back is not taken for another change. The edit's lock and the tooltip follow the
        // restored operator.
        const int old = LastComboIndexes.value(i).toInt();
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(old);
        setEmptinessState(edit, IsEmptinessOperatorText(combo->currentText()));
        combo->setToolTip(BriefCombo ? combo->currentText() : QString());
        AllowTextChange = true;
    }
}

// Translates the chosen text into its key by looking up VALUE in the list and reading KEY from
// that row. Entry 0, or a text that is not found, gives an empty key and so no value to search
// for.
void TGridOperator::valueListChosen(QComboBox *combo)
{
    const int i = indexOfControl(combo);
    if (i < 0)
        return;
    QLineEdit *edit = edits_[i];
    QString key;
    if (combo->currentIndex() > 0) {
        if (TDataSet *values = GetValueListDataSet(searchFields_[i])) {
            TField *k = values->FindField(QStringLiteral("KEY"));
            TField *v = values->FindField(QStringLiteral("VALUE"));
            if (k && v && values->Locate(QStringLiteral("VALUE"), combo->currentText(), {}))
                key = k->AsString();
        }
    }
    // A choice from a list is complete at once, so the typing delay is skipped. The edit is set
    // with signals blocked to leave a single search.
    Immediate = true;
    const QSignalBlocker block(edit);
    edit->setText(key);
    SearchChanged(edit);
}

// Does nothing while the edit is locked, as the operator then takes no value.
void TGridOperator::linkButtonClicked(TLnkSpeedButton *button)
{
    if (!button->Edit || button->Edit->isReadOnly())
        return;
    QString chosen;
    const qint64 key = LookupChooseKey(cache_ ? cache_->Access() : nullptr, button->TableName, QString(), 0,
                                       TLookupChooserContext{}, QString(), chosen, QString());
    button->LastKey = key;
    // Key 0 counts as no choice and empties the edit. Signals are left on here, so a changed text
    // starts the search through textChanged.
    button->Edit->setText(key ? QString::number(key) : QString());
}

void TGridOperator::clearButtonClicked()
{
    if (ClearHook)
        ClearHook();
    ClearSearchValues(true);
}

// Gives the combo the user actually sees: the value combo when the edit is hidden behind one,
// otherwise the operator combo. An index out of range gives null.
QComboBox *TGridOperator::effectiveCombo(int index) const
{
    if (index < 0 || index >= combos_.size())
        return nullptr;
    if (!edits_[index]->isHidden() || !valueCombos_[index])
        return combos_[index];
    return valueCombos_[index];
}

// --------------------------------------------------- search operations

void TGridOperator::AddExtraSearchControl(QLineEdit *Control, int Kind, const QString &FieldName)
{
    // The field name travels with the control as a property; without one, the control's object
    // name is used.
    Control->setProperty("orvSearchField", FieldName.isEmpty() ? Control->objectName() : FieldName);
    extra_.append({QPointer<QLineEdit>(Control), Kind});
    // A freed control leaves the list.
    connect(Control, &QObject::destroyed, this, [this] {
        // QObject clears guarded pointers before it emits destroyed, so the entry of the freed
        // control already reads null here.
        extra_.removeIf([](const QPair<QPointer<QLineEdit>, int> &e) { return e.first.isNull(); });
    });
}

QList<QLineEdit *> TGridOperator::ExtraSearchControls() const
{
    QList<QLineEdit *> out;
    for (const auto &e : extra_)
        if (e.first)
            out << e.first.data();
    return out;
}

TSearchItem TGridOperator::GetSearchItem(int Index) const
{
    TSearchItem item;
    if (Index < 0 || Index >= edits_.size())
        return item;
    item.Edit = edits_[Index];
    item.Combo = combos_[Index];
    item.FieldName = searchFields_[Index].toUpper();
    return item;
}

// For a field with a value list, ComboIndex is the position in that list and Text the key; for
// others they are the operator and the entered text. An index out of range gives an empty
// condition.
TSearchCondition TGridOperator::GetSearchCondition(int Index) const
{
    TSearchCondition c;
    if (Index < 0 || Index >= edits_.size())
        return c;
    const QComboBox *combo = effectiveCombo(Index);
    c.ComboIndex = combo ? combo->currentIndex() : 0;
    c.Text = gridoperator_cpp::controlText(edits_[Index]);
    return c;
}

// Puts a condition into the controls without starting a search. The accepted values are updated
// too, so that a later refusal returns to this condition.
void TGridOperator::SetSearchCondition(int Index, const TSearchCondition &Condition)
{
    if (Index < 0 || Index >= edits_.size())
        return;
    if (QComboBox *combo = effectiveCombo(Index)) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(Condition.ComboIndex);
        // Only operator combos have a last accepted index and can lock the edit; a value combo has
        // neither.
        if (combo == combos_[Index]) {
            LastComboIndexes[Index] = QString::number(combo->currentIndex());
            setEmptinessState(edits_[Index], IsEmptinessOperatorText(combo->currentText()));
        }
    }
    setTextSilently(edits_[Index], Condition.Text);
    LastTexts[Index] = Condition.Text;
}

// Looks at what the field edits hold now, applied or not, and leaves out the extra controls.
// IsSearchActive looks at the values of the last applied search instead.
bool TGridOperator::IsSearchEmpty() const
{
    for (const QLineEdit *e : edits_)
        if (!gridoperator_cpp::controlText(e).isEmpty())
            return false;
    return true;
}

bool TGridOperator::IsSearchActive() const { return IsAppliedValuesActive(AppliedValues); }

// Empties the field edits, value combos and extra controls without a search for each; with Apply,
// one search follows at the end. Chosen operators are kept, except those testing for emptiness,
// which would go on filtering without any text.
void TGridOperator::ClearSearchValues(bool Apply)
{
    for (int i = 0; i < edits_.size(); ++i) {
        QLineEdit *e = edits_[i];
        {
            const QSignalBlocker block(e);
            gridoperator_cpp::clearControl(e);
        }
        LastTexts[i].clear();
        if (IsEmptinessOperatorText(combos_[i]->currentText())) {
            setEmptinessState(e, false);
            const QSignalBlocker block(combos_[i]);
            combos_[i]->setCurrentIndex(0);
            LastComboIndexes[i] = QStringLiteral("0");
        }
        if (valueCombos_[i]) {
            const QSignalBlocker block(valueCombos_[i]);
            valueCombos_[i]->setCurrentIndex(0);
        }
    }
    for (QLineEdit *e : ExtraSearchControls()) {
        const QSignalBlocker block(e);
        gridoperator_cpp::clearControl(e);
    }
    if (Apply)
        SearchChanged(nullptr);
}

// Forgets the applied values and searches again at once, without touching the controls itself. If
// that search closed the cache, AfterClose has set cacheClosed_ and the extra Reopen is left out.
void TGridOperator::ClearSearch(bool Reload)
{
    AppliedValues.clear();
    cacheClosed_ = false;
    Immediate = true;
    SearchChanged(nullptr);
    if (Reload && cache_ && !cacheClosed_)
        cache_->Reopen(true);
}

// Runs a search still waiting for its delay right away; with none waiting it does nothing.
void TGridOperator::ApplyPendingSearch()
{
    if (delay_->Enabled())
        delay_->FireNow();
}

// Keeps one callback, for one use: a second call before the next finished search replaces the
// first.
void TGridOperator::SetAfterSearchCallback(TCustomPowerDBGrid *Grid,
                                           const std::function<void(QObject *, TCustomPowerDBGrid *)> &Callback,
                                           QObject *CallbackOwner)
{
    afterSearch_ = Callback;
    afterSearchOwner_ = CallbackOwner;
    afterSearchGrid_ = Grid;
}

// ------------------------------------------------------ models

int TGridOperator::GetSearchModelIndex() const { return SearchModelIndexOf(SearchModels, CurrentSearchFields); }

// Each action keeps its model's position in SearchModels, so the items have to be built again
// whenever that list changes.
void TGridOperator::BuildSearchModelItems()
{
    qDeleteAll(modelItems_);
    modelItems_.clear();
    for (int i = 0; i < SearchModels.size(); ++i) {
        auto *item = new QAction(
            SearchModelCaption(SearchModels[i], [this](const QString &f) { return SearchFieldCaption(f); }), this);
        connect(item, &QAction::triggered, this, [this, i, item] { applyModel(i, item); });
        modelItems_ << item;
    }
}

// The handler hears of each choice, but the panel is rebuilt only for another model, which keeps
// entered texts when the current one is picked again.
void TGridOperator::applyModel(int index, QObject *sender)
{
    if (OnBeforeSetModel)
        OnBeforeSetModel(sender);
    if (index != GetSearchModelIndex())
        BuildSearchPanel(SearchModels.value(index));
}

// Accepts a menu or a menu bar and ignores anything else. Each target owns its copies, so
// BuildSearchModelItems must have run before, and rebuilding the items later does not update
// copies already added.
void TGridOperator::AddSearchModelItems(QObject *Menu)
{
    QWidget *target = qobject_cast<QMenu *>(Menu);
    if (!target)
        target = qobject_cast<QMenuBar *>(Menu);
    if (!target)
        return;
    for (int i = 0; i < modelItems_.size(); ++i) {
        auto *copy = new QAction(modelItems_[i]->text(), target);
        connect(copy, &QAction::triggered, this, [this, i, copy] { applyModel(i, copy); });
        target->addAction(copy);
    }
}

// ------------------------------------------------ find as you type

void TGridOperator::SearchChanged(QObject *Sender)
{
    // A change is also dropped while AllowTextChange is false, that is, after a refusal whose old
    // value is not yet restored.
    if (gridoperator_cpp::beforeRequestRunning() || !AllowTextChange)
        return;
    // The old state is saved because handlers called from here may start a nested search; the
    // inner call must not lower Busy for the outer one.
    const bool wasBusy = Busy;
    Busy = true;
    if (OnBeforeSTextChange)
        OnBeforeSTextChange(Sender);
    Applying = true;
    const auto done = OnScopeExit([&] {
        Applying = false;
        Busy = wasBusy;
    });
    QString condition, values;
    BuildSearchCondition(!KeepMarkedRows, condition, values);
    SearchCondition = condition;
    if (cache_ && cache_->Request())
        cache_->Request()->SearchApplied = !(SearchCondition.trimmed().isEmpty() &&
                                             ExtraCondition.trimmed().isEmpty() &&
                                             ReloadCondition.trimmed().isEmpty());
    // The flag is used up at once, so a nested call is not mistaken for the delayed one.
    const bool delayed = fromDelay_;
    fromDelay_ = false;
    const bool local = CanFilterLocally(Sender, values);
    // Local filtering is applied at once, while a search that needs a request waits. When the
    // delay ends, this method runs again with fromDelay_ set and builds the condition afresh, so
    // it uses what the controls hold by then.
    if (!local && !Immediate && !delayed) {
        delayedSender_ = Sender;
        delay_->Schedule(nullptr, SearchDelay, [this](TObject *) {
            fromDelay_ = true;
            const auto reset = OnScopeExit([this] { fromDelay_ = false; });
            SearchChanged(delayedSender_.data());
        });
        return;
    }
    // Immediate holds for one search. Stopping the delay keeps a search scheduled earlier from
    // running again after this one.
    Immediate = false;
    delay_->SetEnabled(false);
    if (!local && BeforeRequestHook && cache_) {
        // Search changes made by the hook, such as setting an edit, are dropped while it runs.
        gridoperator_cpp::beforeRequestRunning() = true;
        // On failure, after the flag is down: the control that asked is
        // emptied again.
        auto emptied = OnScopeExit([&] {
            if (auto *combo = qobject_cast<QComboBox *>(Sender)) {
                const QSignalBlocker block(combo);
                combo->setCurrentIndex(-1);
            } else if (auto *edit = qobject_cast<QLineEdit *>(Sender)) {
                {
                    const QSignalBlocker block(edit);
                    gridoperator_cpp::clearControl(edit);
                }
                if (auto *vc = qobject_cast<QComboBox *>(edit->property("orvValueCombo").value<QObject *>())) {
                    const QSignalBlocker block(vc);
                    vc->setCurrentIndex(-1);
                }
            }
        });
        // Declared after the other guard, so it runs first when the hook throws: the flag goes
        // down, then the control is emptied. The exception leaves this method, and no search is
        // applied.
        const auto done = OnScopeExit([] { gridoperator_cpp::beforeRequestRunning() = false; });
        BeforeRequestHook(cache_);
        emptied.Dismiss();
    }
    ApplySearch(!local);
    // Recorded only after ApplySearch has returned, so if it throws, the values of the previous
    // search stay on record.
    AppliedValues = values;
    AppliedExtraCondition = ExtraCondition;
    if (OnAfterSTextChange)
        OnAfterSTextChange(Sender);
    Applying = false;
    if (afterSearch_) {
        // The callback is taken out of the member before the call, so it runs once and may itself
        // register the next one.
        const auto callback = std::move(afterSearch_);
        afterSearch_ = nullptr;
        callback(afterSearchOwner_.data(), afterSearchGrid_.data());
    }
}
