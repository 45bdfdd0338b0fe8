/*
 * Builds a scrollable record panel from a text layout and keeps it bound to a database row. A
 * layout goes through PlanLayout into rows of labelled controls, BuildLayout creates them on one
 * shared data source, and RepositionRows then places them and sizes the content widget. The shown
 * data set is the main cache or, when a table name is set, an extension cache holding the linked
 * row of that table, which follows the main cache through its post, cancel, open and scroll
 * events. Configurations hold one layout each; they are read from a file, chosen by role or
 * typical user, edited through a hook and written back. Layouts name fields by display label in
 * memory and by field name in the file, so loading and saving translate between the two.
 */
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/panels/withgloss.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/server/servermodule.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtGui/QFontInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>

#include <algorithm>

namespace formdsgncontrol_cpp {

Q_LOGGING_CATEGORY(panelLog, "orv.proto.recordpanel")

// Shows a blob's text, rich text as plain text.
void blobPlainText(TField *Sender, QString &Text, bool)
{
    Text = Sender->AsString();
    if (IsRtfText(Text))
        Text = RtfToPlainText(Text);
}

// A view-only check: nothing for false.
void boolViewText(TField *Sender, QString &Text, bool)
{
    // Null is tested before the value is read, so a null field shows the same empty text as a
    // false one.
    Text = !Sender->IsNull() && Sender->AsBoolean() ? GetBooleanText(Sender) : QString();
}

// Tells applyEditMask which fields take a number format instead of an edit mask. A type not listed
// here gets its mask unchanged.
bool isNumeric(TFieldType t)
{
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// QFontInfo gives the pixel size of the font really in use; QFont::pixelSize() would return -1 for
// a font set in points.
int fontHeight(const QWidget *w)
{
    return QFontInfo(w->font()).pixelSize();
}

} // namespace formdsgncontrol_cpp

// The hook is a local static, so it exists on first use whatever the initialisation order of other
// units. The reference lets an installer assign it, and EditConfigurations refuses to run while it
// is empty.
TFieldLayoutEditorHook &FieldLayoutEditorHook()
{
    static TFieldLayoutEditorHook hook;
    return hook;
}

// The handlers set here tie the extension row to the main record: it is posted, cancelled and
// requeried with it. The main cache need not exist yet, since SetCache attaches it to events_
// later.
TFormDsgnControl::TFormDsgnControl(QWidget *parent)
    : QScrollArea(parent), source_(new TDataSource(this)), content_(new QWidget), events_(new TDbEvents(this)),
      request_(new TDBRequest(this)), xml_(std::make_unique<TPanelConfigDocument>())
{
    // The extension row is written only after the main record has been posted. An inactive or
    // browsing cache has nothing to write.
    events_->AfterPost = [this](TDataSet *) {
        if (extCache_ && extCache_->State() != dsBrowse && extCache_->State() != dsInactive) {
            try {
                extCache_->Post();
            } catch (const EAbort &) {
                // An emptied row was cancelled or deleted.
            }
        }
    };
    events_->AfterCancel = [this](TDataSet *) {
        if (extCache_ && extCache_->State() != dsBrowse && extCache_->State() != dsInactive)
            extCache_->Cancel();
    };
    // The order matters: a pending extension row is written before its cache closes, and the keys
    // are resolved between Close and Open because they rebuild the condition the query runs with.
    events_->AfterOpen = [this](TDataSet *) {
        if (extCache_) {
            postExtPending();
            extCache_->Close();
            resolveExtKeys();
            extCache_->Open();
        }
        BuildLayout();
    };
    // Moving to another main record changes only the parameter value, not the query text, so the
    // controls stay and just the extension row is read again. The row being left is posted first,
    // as closing the cache would end its edit.
    events_->AfterScroll = [this](TDataSet *) {
        if (!extCache_ || !extCache_->Active() || linkField_.isEmpty())
            return;
        postExtPending();
        extCache_->Close();
        // Item 0 is the link condition that resolveExtKeys added, the only one this request gets.
        if (TWhereItem *w = request_->Where().Count() > 0 ? request_->Where().GetItem(0) : nullptr)
            if (TParam *p = w->Params.FindParam(linkField_))
                AssignParamFromField(cache_->FieldByName(linkField_), p);
        extCache_->Open();
    };
    setFrameShape(QFrame::NoFrame);
    // The content widget is sized by RepositionRows instead, which lets it grow beyond the
    // viewport and scroll.
    setWidgetResizable(false);
    content_->setObjectName(QStringLiteral("content"));
    setWidget(content_);
}

// building_ is set and left true so that RepositionRows returns at once during teardown. The
// controls go first, then the event and data source links, and only then the caches they refer to;
// the roles cache goes before the request it reads through.
TFormDsgnControl::~TFormDsgnControl()
{
    building_ = true;
    clearRows();
    tabs_.reset();
    events_->SetDBCache(nullptr);
    source_->SetDataSet(nullptr);
    delete extCache_;
    delete rolesCache_;
    delete rolesRequest_;
}

void TFormDsgnControl::SetAutoStretch(bool Value)
{
    autoStretch_ = Value;
    RepositionRows();
}

void TFormDsgnControl::SetShownDataSet(TDataSet *DataSet)
{
    shown_ = DataSet;
    BuildLayout();
}

// The strip is dropped because BuildLayout would otherwise carry the captions and active tab of
// the previous layout into the new plan.
void TFormDsgnControl::SetLayout(const QStringList &Lines)
{
    layout_ = Lines;
    DropTabs();
    BuildLayout();
}

// This is the width inside the frame, including any space taken by a scroll bar; RepositionRows
// uses the viewport width, which excludes it.
int TFormDsgnControl::ClientWidth() const
{
    return contentsRect().width();
}

int TFormDsgnControl::AbsFontHeight() const
{
    return formdsgncontrol_cpp::fontHeight(this);
}

// Searches the rows as they are built now and returns the first match, or null. Dividers have no
// field and are passed over. The pointer belongs to its row and is dead after the next
// BuildLayout.
TDataControl *TFormDsgnControl::FindDataControl(const QString &FieldName) const
{
    for (const auto &r : rows_)
        for (const auto &c : r->Controls)
            if (c->Field && c->Field->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
                return c.get();
    return nullptr;
}

// Calls nest through a counter, and just the outermost one turns painting off. Each call needs its
// EndLayoutUpdate, or the panel stays frozen.
void TFormDsgnControl::BeginLayoutUpdate()
{
    if (updateLock_++ == 0)
        setUpdatesEnabled(false);
}

void TFormDsgnControl::EndLayoutUpdate()
{
    // An unpaired call is reported here, before the counter could go below zero and upset later
    // pairs.
    if (updateLock_ == 0)
        throw Exception(QStringLiteral("TFormDsgnControl.EnableRedraw : RedrawEnabled = True"));
    if (--updateLock_ == 0) {
        setUpdatesEnabled(true);
        update();
    }
}

// The rows own their controls, so this destroys them and every TDataControl pointer handed out
// before.
void TFormDsgnControl::clearRows()
{
    rows_.clear();
}

// TTabsDsgn holds the bar as a plain pointer while content_ is its parent, so the bar is deleted
// here explicitly; otherwise it would stay visible until the panel itself goes.
void TFormDsgnControl::DropTabs()
{
    if (tabs_)
        delete tabs_->TabControl;
    tabs_.reset();
}

// Discards all controls and builds them again from layout_ and shown_. It runs on every change of
// data set, layout or tab, and when the main cache opens. Painting is off and building_ is true
// meanwhile, so intermediate states are neither shown nor laid out.
void TFormDsgnControl::BuildLayout()
{
    BeginLayoutUpdate();
    building_ = true;
    clearRows();
    TDataSet *ds = shown_;
    // With no data set, a closed one or one without fields, the panel ends up with no rows, while
    // an existing tab strip is kept.
    if (ds && ds->FieldCount() > 0 && ds->Active()) {
        shownFields_.clear();
        source_->SetDataSet(ds);
        // A token is matched against display labels, ignoring case, not against field names. This
        // is why configurations must be translated to labels before their layout gets here.
        const TLayoutFieldFinder finder = [ds](const QString &Name) {
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields()[i]->DisplayLabel().compare(Name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        };
        // The plan starts from a copy of the current tab state, so a rebuild after a tab change
        // keeps the active tab.
        TLayoutTabs tabState = tabs_ ? tabs_->State : TLayoutTabs();
        const QList<TLayoutRow> plan = PlanLayout(layout_, StringDelimiter, finder, tabState);
        if (tabState.Present) {
            ensureTabs();
            tabs_->State = tabState;
            // Only missing captions are added. A new bar makes its first tab current here, but its
            // signal is connected later in finishTabs, so this does not start a nested ChangeTab.
            while (tabs_->TabControl->count() < tabState.Captions.size())
                tabs_->TabControl->addTab(tabState.Captions.at(tabs_->TabControl->count()));
        }
        for (const TLayoutRow &pr : plan) {
            auto row = std::make_unique<TControlRow>(this);
            row->Spacing = pr.Spacing;
            for (const TLayoutElement &e : pr.Elements) {
                // Each element has its own handler: one that throws is logged and left out, and
                // the rest of the row is still built.
                try {
                    TDataControl *c = nullptr;
                    if (e.Divider) {
                        auto *d = new TDividerControl(row.get(), e.Caption);
                        c = d;
                        d->LeftIndent = e.Attrib.LeftIndent;
                        d->SetLabelPlacement(e.Attrib.LabelPlacement);
                        if (e.Attrib.Width >= 1) {
                            // Layout widths are given in font heights; a divider is measured with
                            // its label's font, which may differ from the panel's.
                            d->Width = FontHeightsToPixels(e.Attrib.Width, formdsgncontrol_cpp::fontHeight(d->Label()));
                            d->FixedWidth = true;
                        }
                        d->Bevel()->show();
                    } else {
                        c = createControl(row.get(), ds->Fields()[e.Field], e);
                    }
                    // From here on the row owns the control.
                    row->Controls.emplace_back(c);
                } catch (const Exception &ex) {
                    qCWarning(formdsgncontrol_cpp::panelLog) << "layout element" << e.Name << "skipped:" << ex.Message();
                }
            }
            rows_.push_back(std::move(row));
        }
        // Comes after the rows because the strip is put behind the last focusable control in the
        // tab order.
        finishTabs();
    }
    // Must be cleared before the next call, since RepositionRows does nothing while it is true.
    building_ = false;
    RepositionRows();
    // The controls are new and do not know the panel's state yet, so the stored value is applied
    // again.
    SetPanelReadOnly(readOnly_);
    EndLayoutUpdate();
}

// The mask is set on the field, not on the control, so it outlives the control and applies
// wherever else the field is shown.
void TFormDsgnControl::applyEditMask(TField *Field, const QString &Mask)
{
    // An empty mask leaves what the field has.
    if (Mask.isEmpty())
        return;
    const TFieldType t = Field->DataType();
    if (t == ftDate || t == ftTime || t == ftDateTime) {
        const QString m = NormalizeDateTimeMask(Mask);
        if (Field->EditMask() != m)
            Field->SetEditMask(m);
    } else if (formdsgncontrol_cpp::isNumeric(t)) {
        // A number has no edit mask here: the mask becomes a format used both while editing and
        // for display.
        const QString f = NumericFormatFromMask(Mask);
        Field->SetEditFormat(f);
        Field->SetDisplayFormat(f);
    } else if (Field->EditMask() != Mask) {
        Field->SetEditMask(Mask);
    }
}

// Settles the mask, lets ChooseDataControl pick the kind, creates and binds that control, then
// applies the attributes common to all kinds. The caller takes ownership of the result.
TDataControl *TFormDsgnControl::createControl(TControlRow *Row, TField *Field, const TLayoutElement &Element)
{
    const TFieldAttribRec &a = Element.Attrib;
    shownFields_ << Field->FieldName() + QLatin1Char('=') + Field->DisplayLabel();
    const QString caption = (a.Caption.isEmpty() ? Field->DisplayLabel() : a.Caption) + QLatin1Char(':');
    const TCacheFieldInfo info = FindCacheFieldInfo(Field);
    // A mask written in the layout wins; the field's own EditMask property is used only when the
    // layout has none.
    QString mask = a.EditMask;
    if (mask.isEmpty() && info.Props)
        mask = info.Props->GetCustomProp(QStringLiteral("EditMask"));
    applyEditMask(Field, mask);

    const TDataControlChoice choice = ChooseDataControl(Field, ViewOnly);
    // A handler already on the field is kept, so a special text conversion is not replaced by the
    // plain one.
    if (choice.Memo && !Field->OnGetText)
        Field->OnGetText = formdsgncontrol_cpp::blobPlainText;
    const int fh = AbsFontHeight();
    // Holds the control until the end, so an exception in any step below frees it before
    // BuildLayout logs the element as skipped.
    std::unique_ptr<TDataControl> owner;
    TDataControl *c = nullptr;
    switch (choice.Kind) {
    case dckLookup: {
        auto *d = new TDBLookUpDataControl(Row, caption);
        owner.reset(d);
        TDBLookup *lk = d->Lookup();
        lk->SetAccess(info.Access);
        lk->SetDataSource(source_);
        lk->SetSearchTable(choice.SearchTable);
        lk->SetDataField(Field->FieldName());
        // A request file that cannot be loaded does not cost the user the lookup: the error is
        // shown, the file name is reset, and the control is still built. A failure of the reset
        // itself is ignored.
        if (!a.RequestFile.isEmpty()) {
            try {
                lk->SetDocFileName(a.RequestFile);
            } catch (const Exception &e) {
                ShowErrorMessage(e.Message());
                try {
                    lk->SetDocFileName(QString());
                } catch (const Exception &) {
                }
            }
        }
        break;
    }
    case dckValuesCombo: {
        auto *d = new TDBValuesCBoxDataControl(Row, caption);
        owner.reset(d);
        TDBValuesComboBox *cb = d->Combo();
        cb->SetValues(CommaTextToList(info.Props->GetCustomProp(QStringLiteral("LookupKeys"))));
        cb->SetItems(CommaTextToList(info.Props->GetCustomPropResolved(QStringLiteral("LookupValues"))));
        // Nothing is selected until the binding below brings the field's value.
        cb->setCurrentIndex(-1);
        cb->SetDataField(Field->FieldName());
        cb->SetDataSource(source_);
        break;
    }
    case dckCheckBox: {
        auto *d = new TDBCheckBoxDataControl(Row, caption);
        owner.reset(d);
        d->CheckBox()->SetDataSource(source_);
        d->CheckBox()->SetDataField(Field->FieldName());
        break;
    }
    case dckDate: {
        auto *d = new TDBDateEditDataControl(Row, caption);
        owner.reset(d);
        const TFieldType t = Field->DataType();
        // The editor type follows the field type, and a field that is none of the three gets
        // etNone.
        d->DateEdit()->SetEditType(t == ftDate ? etDate : t == ftTime ? etTime : t == ftDateTime ? etDateTime : etNone);
        d->DateEdit()->SetText(QString());
        d->DateEdit()->SetDataSource(source_);
        d->DateEdit()->SetDataField(Field->FieldName());
        break;
    }
    case dckMultiLangMemo: {
        auto *d = new TMultiLangDBMemoDataControl(Row, caption);
        owner.reset(d);
        if (a.MemoHeight > 0)
            d->SetMemoHeight(FontHeightsToPixels(a.MemoHeight, fh));
        // Emptied before the data source is set, so the clearing cannot reach the field. The other
        // memo and text editors keep the same order.
        d->Memo()->SetText(QString());
        d->Memo()->SetDataSource(source_);
        d->Memo()->SetDataField(Field->FieldName());
        break;
    }
    case dckFmtMemo: {
        auto *d = new TDBFmtMemoDataControl(Row, caption);
        owner.reset(d);
        if (a.MemoHeight > 0)
            d->SetEditorHeight(FontHeightsToPixels(a.MemoHeight, fh));
        // The inner editor gets its own name with _RE_, apart from the name the outer control
        // receives at the end.
        d->Editor()->Editor()->setObjectName(objectName() + QStringLiteral("_RE_") + Field->FieldName());
        d->Editor()->SetDataSource(source_);
        d->Editor()->SetDataField(Field->FieldName());
        break;
    }
    case dckMemo: {
        auto *d = new TDbMemoDataControl(Row, caption);
        owner.reset(d);
        if (a.MemoHeight > 0)
            d->Memo()->resize(d->Memo()->width(), FontHeightsToPixels(a.MemoHeight, fh));
        d->Memo()->clear();
        d->Memo()->SetDataSource(source_);
        d->Memo()->SetDataField(Field->FieldName());
        break;
    }
    case dckMultiLangEdit: {
        auto *d = new TMultiLangDBEditDataControl(Row, caption);
        owner.reset(d);
        d->Edit()->SetText(QString());
        d->Edit()->SetDataSource(source_);
        d->Edit()->SetDataField(Field->FieldName());
        break;
    }
    case dckText: {
        auto *d = new TDBTextDataControl(Row, caption);
        owner.reset(d);
        TDBText *t = d->Text();
        // Memo text wraps in a fixed height of MemoHeight. Other text gets one line of the panel's
        // font plus 2 pixels, so 13 becomes 15; a boolean takes its size hint.
        if (choice.Memo) {
            t->setWordWrap(true);
            t->resize(t->width(), MemoHeight);
        } else if (Field->DataType() != ftBoolean) {
            t->resize(t->width(), fh + 2);
        } else {
            t->resize(t->width(), t->sizeHint().height());
        }
        // Unlike the memo handler above, this one replaces whatever handler the field had.
        if (Field->DataType() == ftBoolean)
            Field->OnGetText = formdsgncontrol_cpp::boolViewText;
        t->SetDataSource(source_);
        t->SetDataField(Field->FieldName());
        break;
    }
    case dckEdit:
    default: {
        auto *d = new TDBEditDataControl(Row, caption);
        owner.reset(d);
        d->Edit()->SetDataSource(source_);
        d->Edit()->SetDataField(Field->FieldName());
        break;
    }
    }
    c = owner.get();
    c->Field = Field;
    QWidget *w = c->GetControl();
    if (a.Width > 0) {
        // The formatted memo is measured with the panel's font, every other kind with the
        // control's own, so equal widths in a layout can differ in pixels.
        const int cfh = choice.Kind == dckFmtMemo ? fh : formdsgncontrol_cpp::fontHeight(w);
        c->Width = FontHeightsToPixels(a.Width, cfh);
        c->FixedWidth = true;
    }
    c->ReadOnlyAttr = a.ReadOnly;
    c->LeftIndent = a.LeftIndent;
    // The cast is unchecked, so each kind created in the switch must derive from
    // TLabeledDataControl. A new case has to keep to that.
    static_cast<TLabeledDataControl *>(c)->SetLabelPlacement(a.LabelPlacement);
    // The trailing number is the count of content_'s children at this moment, so it depends on
    // what was built before. To look up a control, use FindDataControl rather than this name.
    w->setObjectName(objectName() + QLatin1Char('_') + Field->FieldName() + QLatin1Char('_') +
                     QString::number(content_->children().size()));
    HookControl(w, c);
    w->show();
    return owner.release();
}

// An event filter sees only the events of the object it is installed on, and in a composite
// control an inner widget may get the focus and the keys. So the children are hooked too; ones
// created later are not covered.
void TFormDsgnControl::HookControl(QWidget *Control, TDataControl *)
{
    Control->installEventFilter(this);
    for (QWidget *child : Control->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void TFormDsgnControl::ensureTabs()
{
    if (tabs_)
        return;
    tabs_ = std::make_unique<TTabsDsgn>();
    tabs_->Panel = this;
    tabs_->TabControl = new QTabBar(content_);
    tabs_->TabControl->setObjectName(objectName() + QStringLiteral("_tabs"));
    // The height is provisional; finishTabs replaces it once there are tabs to measure.
    tabs_->TabControl->setGeometry(0, 0, content_->width(), 30);
    tabs_->TabControl->setExpanding(false);
    tabs_->TabControl->installEventFilter(this);
    tabs_->TabControl->show();
}

// Completes a new bar once. Finished makes later rebuilds return here, which keeps currentChanged
// from being connected a second time and running ChangeTab twice per click.
void TFormDsgnControl::finishTabs()
{
    if (!tabs_ || tabs_->State.Finished)
        return;
    QTabBar *bar = tabs_->TabControl;
    if (bar->count() > 0) {
        const QSignalBlocker block(bar);
        // An index past the end falls to the last tab: 5 with three tabs gives 2. The count test
        // above is required, because clamp needs an upper bound not below the lower one.
        tabs_->State.ActiveTab = std::clamp(tabs_->State.ActiveTab, 0, bar->count() - 1);
        bar->setCurrentIndex(tabs_->State.ActiveTab);
        bar->resize(bar->width(), bar->tabRect(0).height() + 9);
    }
    // The strip comes last in the panel's tab order.
    QWidget *last = nullptr;
    for (const auto &r : rows_)
        for (const auto &c : r->Controls)
            if (c->GetControl()->focusPolicy() != Qt::NoFocus)
                last = c->GetControl();
    if (last)
        QWidget::setTabOrder(last, bar);
    connect(bar, &QTabBar::currentChanged, this, [this](int Index) { ChangeTab(Index); });
    tabs_->State.Finished = true;
}

// Reached from the bar's signal, when the bar already shows Index, and from MoveTab, when it does
// not. The test against ActiveTab stops a repeated call for the same tab.
void TFormDsgnControl::ChangeTab(int Index)
{
    if (!tabs_ || Index == tabs_->State.ActiveTab || Index < 0 || Index >= tabs_->TabControl->count())
        return;
    tabs_->State.ActiveTab = Index;
    if (tabs_->TabControl->currentIndex() != Index) {
        // MoveTab's change is passed on to the bar with signals blocked, so the bar does not call
        // back into this method.
        const QSignalBlocker block(tabs_->TabControl);
        tabs_->TabControl->setCurrentIndex(Index);
    }
    // BuildLayout destroys the focused control, so it loses the focus first, while it and its
    // binding still exist to handle that.
    if (QWidget *f = QApplication::focusWidget(); f && content_->isAncestorOf(f))
        f->clearFocus();
    BuildLayout();
    // The focus to the first control after the strip.
    for (const auto &r : rows_)
        for (const auto &c : r->Controls)
            if (c->GetControl()->focusPolicy() != Qt::NoFocus) {
                c->GetControl()->setFocus();
                return;
            }
}

// Does not wrap round: on the last of three tabs, index 2, a step of +1 gives 3 and is ignored.
void TFormDsgnControl::MoveTab(int Delta)
{
    if (!tabs_)
        return;
    const int next = tabs_->State.ActiveTab + Delta;
    if (next >= 0 && next < tabs_->TabControl->count())
        ChangeTab(next);
}

// Stacks the rows from top to bottom, starting below the tab strip if there is one, and sizes the
// content to fit. It depends on the viewport width, so it runs after each build and each resize.
void TFormDsgnControl::RepositionRows()
{
    if (building_)
        return;
    int y = StartPositionY;
    // The sum is made in 64 bits and then clamped, so a large height cannot overflow int.
    if (tabs_)
        y = ClampLayoutExtent(qint64(y) + tabs_->TabControl->height());
    int right = 0;
    for (const auto &r : rows_) {
        r->Layout(y);
        for (const auto &c : r->Controls) {
            // QRect::right() is left plus width minus 1, so a control at 10 with width 100 gives
            // 109 and needs the 1 back to reach 110.
            right = std::max(right, c->GetControl()->geometry().right() + 1);
            // Tested against content_ rather than with isVisible(), which would be false for all
            // labels while the window is not shown yet.
            if (auto *l = dynamic_cast<TLabeledDataControl *>(c.get()); l && l->Label()->isVisibleTo(content_))
                right = std::max(right, l->Label()->geometry().right() + 1);
        }
        y = NextRowTop(y, r->Height(), r->Spacing, RowSpan);
    }
    // The content is at least as wide as the viewport. With a viewport of 400 and controls
    // reaching 650 it becomes 650 and scrolls sideways, up to LayoutExtentLimit.
    const int w = std::max(viewport()->width(), std::min(right, LayoutExtentLimit));
    content_->resize(w, std::max(y, 0));
    if (tabs_)
        tabs_->TabControl->resize(w, tabs_->TabControl->height());
}

// Remembers the requested state for later rebuilds. AlwaysReadOnly overrides it on the controls
// without changing the stored value, so clearing that flag takes effect at the next call.
void TFormDsgnControl::SetPanelReadOnly(bool Value)
{
    readOnly_ = Value;
    BeginLayoutUpdate();
    for (const auto &r : rows_)
        for (const auto &c : r->Controls)
            c->SetReadOnly(readOnly_ || AlwaysReadOnly);
    EndLayoutUpdate();
}

// Called by eventFilter when a control or one of its inner widgets gets the focus. It adapts the
// keyboard and the glossary to the field, then informs OnControlEntered, which also hears of
// controls without a field.
void TFormDsgnControl::ControlEntered(TDataControl *Control)
{
    if (Control && Control->Field) {
        const TCacheFieldInfo info = FindCacheFieldInfo(Control->Field);
        if (info.Props && !info.Props->Lang.isEmpty())
            SwitchKeyboardLayout(info.Props->Lang);
    }
    // The window's glossary learns the field of the control.
    if (Control && Control->Field)
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *form = qobject_cast<TWithGlossForm *>(w)) {
                // The nearest enclosing glossary form is used and the search stops there. Table
                // and key names are filled in only when the field's data set is a TDBCache.
                TGlossaryControlInfo info;
                info.FieldName = Control->Field->FieldName();
                info.DisplayLabel = Control->Field->DisplayLabel();
                if (auto *c = dynamic_cast<TDBCache *>(Control->Field->DataSet())) {
                    info.TableName = c->GetTableName();
                    info.KeyFields = c->GetKeyFields();
                }
                RegisterGlossaryControl(form, Control->GetControl(), info);
                break;
            }
    if (OnControlEntered)
        OnControlEntered(Control);
}

void TFormDsgnControl::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    RepositionRows();
}

// Watches the hooked controls and the tab bar: Ctrl+PageUp and Ctrl+PageDown change the tab, and a
// focus change is reported to ControlEntered.
bool TFormDsgnControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && tabs_) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_PageDown || k->key() == Qt::Key_PageUp)) {
            const int delta = k->key() == Qt::Key_PageDown ? 1 : -1;
            // Queued because changing the tab destroys the rows, including the control whose key
            // event is being delivered right now. The switch has to wait until that delivery is
            // over.
            QMetaObject::invokeMethod(this, [this, delta] { MoveTab(delta); }, Qt::QueuedConnection);
            // The key is consumed, so the control does not scroll as well.
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        auto *w = qobject_cast<QWidget *>(watched);
        // The focus may be in an inner widget, so the owner is found by ancestry. The event is
        // still passed on, as this only observes it.
        for (const auto &r : rows_)
            for (const auto &c : r->Controls)
                if (w && (c->GetControl() == w || c->GetControl()->isAncestorOf(w))) {
                    ControlEntered(c.get());
                    return QScrollArea::eventFilter(watched, event);
                }
    }
    return QScrollArea::eventFilter(watched, event);
}

// ------------------------------------------------------------ the data set

void TFormDsgnControl::SetCache(TDBCache *Value)
{
    cache_ = Value;
    events_->SetDBCache(Value);
    setupExtCache();
    SetShownDataSet(extCache_ ? static_cast<TDataSet *>(extCache_) : cache_);
}

void TFormDsgnControl::SetTableName(const QString &Value)
{
    tableName_ = Value;
    setupExtCache();
    SetShownDataSet(extCache_ ? static_cast<TDataSet *>(extCache_) : cache_);
}

// Removes the old extension cache and, if there are both a table name and a main cache, makes a
// new one. Callers must follow with SetShownDataSet, because shown_ may be null after this.
void TFormDsgnControl::setupExtCache()
{
    if (extCache_) {
        // Both references to the cache, shown_ and the data source, are cleared before it is
        // deleted.
        if (shown_ == extCache_)
            shown_ = nullptr;
        source_->SetDataSet(nullptr);
        extCache_->Close();
        delete extCache_;
        extCache_ = nullptr;
    }
    extKeyField_.clear();
    linkField_.clear();
    if (tableName_.isEmpty() || !cache_)
        return;
    // request_ is reused for every extension cache, so the parts left by the former table are
    // emptied first.
    request_->From().Clear();
    request_->Where().Clear();
    request_->SetDBAccess(cacheAccess());
    request_->Select().Clear();
    TFromItem *from = request_->From().Add();
    from->SetTableName(tableName_);
    from->SetUpdates(true);
    TSelectItem *all = request_->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(tableName_);
    extCache_ = new TDBCache(this);
    extCache_->SetName(objectName() + QStringLiteral("_ExtCache"));
    extCache_->Options = 6;
    extCache_->PacketRecords = 1;
    extCache_->BeforePost = [this](TDataSet *DataSet) { extBeforePost(DataSet); };
    extCache_->SetRequest(request_);
    // If the main cache is not open yet, the AfterOpen handler does the same two steps when it
    // opens.
    if (cache_->Active()) {
        resolveExtKeys();
        extCache_->Open();
    }
}

// The cache's own access comes first, then that of its request; the result is null when neither
// exists, and callers have to check.
TDBAccess *TFormDsgnControl::cacheAccess() const
{
    if (!cache_)
        return nullptr;
    if (TDBAccess *a = cache_->Access())
        return a;
    return cache_->Request() ? cache_->Request()->DBAccess() : nullptr;
}

// Finds the two keys of the extension row: extKeyField_ is the extension table's own key,
// linkField_ the main table's key, which must exist under the same name in the extension table.
// Each is used whole as one field name. The condition on the link field is then rebuilt with the
// current record's value.
void TFormDsgnControl::resolveExtKeys()
{
    if (!cache_ || !cache_->Active() || !extCache_)
        return;
    TDBAccess *access = cacheAccess();
    request_->SetDBAccess(access);
    const TTableProps *ext = access ? access->FindTableProps(tableName_) : nullptr;
    extKeyField_ = ext ? ext->KeyFields.trimmed() : QString();
    const TTableProps *own = cache_->GetTableProps();
    linkField_ = own ? own->KeyFields.trimmed() : cache_->GetKeyFields().trimmed();
    request_->Where().Clear();
    if (linkField_.isEmpty())
        return;
    TWhereItem *w = request_->Where().Add();
    w->SetText(SqlName(linkField_) + QStringLiteral(" = ") + SqlParamMarker(linkField_));
    if (TParam *p = w->Params.FindParam(linkField_))
        AssignParamFromField(cache_->FieldByName(linkField_), p);
}

// Must run before the extension cache is closed. The EAbort of an emptied row is expected and
// ignored; any other error goes on to the caller and prevents the close.
void TFormDsgnControl::postExtPending()
{
    if (!extCache_ || !extCache_->Active())
        return;
    if (extCache_->State() == dsEdit || extCache_->State() == dsInsert) {
        try {
            extCache_->Post();
        } catch (const EAbort &) {
        }
    }
}

// Decides what a post of the extension row means. A row with data gets its missing keys and is
// posted; an emptied one is cancelled or deleted instead and the post is aborted. For example,
// filling one field of a new row stores it with a new key, and clearing that field later deletes
// the stored row.
void TFormDsgnControl::extBeforePost(TDataSet *DataSet)
{
    auto isKey = [this](const QString &name) {
        return name.compare(extKeyField_, Qt::CaseInsensitive) == 0 ||
               name.compare(linkField_, Qt::CaseInsensitive) == 0;
    };
    // A new row counts once one of its fields has a value.
    bool hasData = false;
    if (DataSet->Active() && DataSet->State() != dsBrowse && (!DataSet->IsEmpty() || DataSet->State() == dsInsert))
        for (int i = 0; i < DataSet->FieldCount() && !hasData; ++i) {
            TField *f = DataSet->Fields()[i];
            // The two key fields do not count as data, or a stored row could never be seen as
            // emptied.
            hasData = !isKey(f->FieldName()) && !f->IsNull();
        }
    TField *key = extKeyField_.isEmpty() ? nullptr : DataSet->FindField(extKeyField_);
    TField *link = linkField_.isEmpty() ? nullptr : DataSet->FindField(linkField_);
    if (hasData) {
        if (key && key->IsNull()) {
            TDBAccess *access = cacheAccess();
            if (!access)
                throw Exception(QStringLiteral("TFormDsgnControl: no database access for a new key of %1").arg(tableName_));
            // The key is drawn only now, so a row that stays empty does not use one up.
            key->SetAsInteger(access->GetID(tableName_, QString(), 1));
        }
        // Filled only when null, so a row already linked stays with its record.
        if (link && link->IsNull())
            link->SetAsInteger(cache_->FieldByName(linkField_)->AsInteger());
        return;
    }
    // An emptied row goes: a new one is dropped, a stored one deleted.
    if (!key || key->IsNull()) {
        DataSet->Cancel();
    } else {
        // The edit is given up first, which returns the stored row to browsing, and then the row
        // is removed.
        DataSet->Cancel();
        DataSet->Delete();
    }
    // Stops the Post that called this handler, whose row no longer exists. The AfterPost handler
    // and postExtPending catch the exception.
    Abort();
}

TPanelFieldNames TFormDsgnControl::FieldNames() const
{
    TPanelFieldNames out;
    if (shown_)
        for (int i = 0; i < shown_->FieldCount(); ++i)
            out.append({shown_->Fields()[i]->FieldName(), shown_->Fields()[i]->DisplayLabel()});
    return out;
}

// Appends one record per field a layout may use. The target must have FieldCaption, while
// FieldName is optional. The keys, the link field and UPDATE_ID are left out by the same test as
// in EditConfigurations, so change both together.
void TFormDsgnControl::FillFieldsDataSet(TDataSet *DataSet)
{
    if (!shown_)
        return;
    const QString key = extCache_ ? extKeyField_ : (cache_ ? cache_->GetKeyFields().trimmed() : QString());
    for (int i = 0; i < shown_->FieldCount(); ++i) {
        TField *f = shown_->Fields()[i];
        const QString n = f->FieldName();
        if ((extCache_ && n.compare(linkField_, Qt::CaseInsensitive) == 0) ||
            (!key.isEmpty() && n.compare(key, Qt::CaseInsensitive) == 0) ||
            n.compare(QLatin1String("UPDATE_ID"), Qt::CaseInsensitive) == 0)
            continue;
        DataSet->Append();
        DataSet->FieldByName(QStringLiteral("FieldCaption"))->SetAsString(f->DisplayLabel() + StringDelimiter);
        if (TField *name = DataSet->FindField(QStringLiteral("FieldName")))
            name->SetAsString(n);
        DataSet->Post();
    }
}

// ------------------------------------------------------------ configurations

QString TFormDsgnControl::GetConfigFileName() const
{
    return ChoosePanelConfigFile(PanelConfigFileNames(ConfigFileName, ConfigFilePath, GetConfigFolder()));
}

void TFormDsgnControl::LoadXmlFile(const QString &FileName)
{
    // Read into a local document first, so a file that fails to load leaves xml_ as it was.
    TPanelConfigDocument doc;
    doc.LoadFromFile(FileName);
    *xml_ = std::move(doc);
}

void TFormDsgnControl::SaveXmlFile(const QString &FileName)
{
    // The .xml of UserExtFields may be the file while only the folder of
    // the .fields file was made.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    xml_->SaveToFile(FileName);
    // Recorded only after the save has succeeded.
    xml_->FileName = FileName;
}

// Opened once and kept. Without a server module or its database access the result is null, which
// callers must allow for.
TDBCache *TFormDsgnControl::GetRolesCache()
{
    if (rolesCache_ || !ServerModule || !ServerModule->DBAccess1)
        return rolesCache_;
    auto request = std::make_unique<TDBRequest>();
    request->SetDBAccess(ServerModule->DBAccess1);
    request->From().Add()->SetTableName(QStringLiteral("RT_ROLE"));
    request->Select().Add()->SetText(QStringLiteral("RT_ROLE_ID"));
    request->Select().Add()->SetText(QStringLiteral("CODE"));
    request->Order().Add()->SetText(QStringLiteral("CODE"));
    // Declared after the request, so it is destroyed before it if Open throws. The members are set
    // only after a successful open, and a later call can try again.
    auto cache = std::make_unique<TDBCache>();
    cache->SetRequest(request.get());
    cache->Open();
    rolesRequest_ = request.release();
    rolesCache_ = cache.release();
    return rolesCache_;
}

QString TFormDsgnControl::currentRoleCode() const
{
    TRTUserProfile *p = CurrentUserProfile();
    return p ? p->GetName() : QString();
}

// Picks the configuration for the current typical user or role from configs_ and takes its layout.
// No match gives an empty layout. It does not rebuild the panel, so callers do that afterwards.
void TFormDsgnControl::chooseConfiguration()
{
    currentCode_ = ChoosePanelConfigCode(configs_, TypicalUserCode(), TypicalUsersLookupFile(), currentRoleCode());
    const int i = configs_.IndexOfCode(currentCode_);
    layout_ = i >= 0 ? configs_.GetRoles(i)->Layout.ToStringList() : QStringList();
}

// Reads the panel's configurations from its file, or converts the legacy settings into a new file
// when there is none, then picks one and builds the panel. It does nothing without fields, since
// names cannot be turned into labels then.
void TFormDsgnControl::LoadConfigurations(const QStringList &DefaultLayout)
{
    if (!shown_ || shown_->FieldCount() == 0)
        return;
    const QString file = GetConfigFileName();
    const QFileInfo info(file);
    TConfigList loaded;
    QString caption = LinkContextCaption;
    // An empty file counts as missing unless ForceXmlLoad says otherwise.
    if (info.isFile() && (info.size() > 0 || ForceXmlLoad())) {
        // Read into a copy first: a damaged file changes nothing.
        const std::unique_ptr<TPanelConfigDocument> keep = std::make_unique<TPanelConfigDocument>();
        // LoadXmlFile may succeed and ReadPanelConfigurations still throw after it; the document
        // set aside here is then put back, so xml_ and configs_ stay in step.
        keep->Root = std::move(xml_->Root);
        keep->FileName = xml_->FileName;
        try {
            LoadXmlFile(file);
            ReadPanelConfigurations(*xml_, LinkContextCode, caption, DefaultLayout, loaded);
        } catch (...) {
            xml_->Root = std::move(keep->Root);
            xml_->FileName = keep->FileName;
            throw;
        }
        configFile_ = file;
    } else {
        // A new file: nothing of a file read before goes into it.
        xml_->Root.reset();
        xml_->FileName = file;
        TDBCache *roles = GetRolesCache();
        // Legacy settings name roles by number, and this function turns a number into the role's
        // code. An unknown role or an unavailable cache gives an empty code.
        loaded.LoadLegacy(ConfigFileName, [roles](int id) {
            if (!roles || !roles->Active() ||
                !roles->Locate(QStringLiteral("RT_ROLE_ID"), QVariant(id), TLocateOptions()))
                return QString();
            return roles->FieldByName(QStringLiteral("CODE"))->AsString();
        });
        // Set before the save below, which writes to configFile_.
        configFile_ = file;
        const QString link = LinkContextCode;
        // The converted settings are written with an empty context code. The guard puts the code
        // back even if the save throws.
        LinkContextCode.clear();
        configs_.AssignConfigs(loaded);
        {
            const auto restore = OnScopeExit([&] { LinkContextCode = link; });
            SaveConfigurations();
        }
        loaded.AssignConfigs(configs_);
        // Applied after the save, so the default layout affects this session's first configuration
        // without being written to the new file.
        if (!DefaultLayout.isEmpty() && loaded.Count() > 0)
            loaded.GetRoles(0)->Layout.Assign(DefaultLayout);
    }
    LinkContextCaption = caption;
    configs_.AssignConfigs(loaded);
    const TPanelFieldNames names = FieldNames();
    // The translation covers all configurations, not just the chosen one, because the editor and a
    // later save expect labels in each of them.
    for (int i = 0; i < configs_.Count(); ++i) {
        QStringList l = configs_.GetRoles(i)->Layout.ToStringList();
        LabelsFromFieldNames(l, names, StringDelimiter);
        configs_.GetRoles(i)->Layout.Assign(l);
    }
    chooseConfiguration();
    BuildLayout();
}

// Writes configs_ with field names in place of labels, so that the file does not depend on
// captions. A field NAME shown as "Full name" is stored as NAME, while the layout in memory keeps
// "Full name".
void TFormDsgnControl::SaveConfigurations()
{
    const TPanelFieldNames names = FieldNames();
    auto swap = [this, &names](bool toNames) {
        for (int i = 0; i < configs_.Count(); ++i) {
            QStringList l = configs_.GetRoles(i)->Layout.ToStringList();
            if (toNames)
                FieldNamesFromLabels(l, names, StringDelimiter);
            else
                LabelsFromFieldNames(l, names, StringDelimiter);
            configs_.GetRoles(i)->Layout.Assign(l);
        }
    };
    if (!xml_)
        throw Exception(QStringLiteral("TFormDsgnControl: can not save xml setting, XML object not assigned"));
    if (configFile_.isEmpty())
        configFile_ = PanelConfigFileNames(ConfigFileName, ConfigFilePath, GetConfigFolder()).Fields;
    swap(true);
    // Labels come back even when writing fails; otherwise configs_ would keep field names, which
    // the layout finder does not match.
    const auto restore = OnScopeExit([&] { swap(false); });
    WritePanelConfigurations(*xml_, LinkContextCode, LinkContextCaption, configs_);
    SaveXmlFile(configFile_);
}

// Checks administrator rights, then lets the hooked editor work on a copy of the configurations.
// If it returns false, nothing in the panel has changed.
void TFormDsgnControl::EditConfigurations()
{
    if (!shown_ || shown_->FieldCount() == 0)
        return;
    RequireAdministrator(cacheAccess(), 3);
    if (!FieldLayoutEditorHook())
        throw Exception(QStringLiteral("TFormDsgnControl: the field layout editor is not available"));
    TFieldLayoutEditorSetup setup;
    if (!TypicalUsersLookupFile().isEmpty())
        setup.RoleLookupFile = TypicalUsersLookupFile();
    else
        setup.RoleSearchTable = QStringLiteral("RT_ROLE");
    // With an extension table the excluded key is that table's own, and its link field is excluded
    // besides.
    const QString key = extCache_ ? extKeyField_ : (cache_ ? cache_->GetKeyFields().trimmed() : QString());
    for (int i = 0; i < shown_->FieldCount(); ++i) {
        TField *f = shown_->Fields()[i];
        const QString n = f->FieldName();
        if ((extCache_ && n.compare(linkField_, Qt::CaseInsensitive) == 0) ||
            (!key.isEmpty() && n.compare(key, Qt::CaseInsensitive) == 0) ||
            n.compare(QLatin1String("UPDATE_ID"), Qt::CaseInsensitive) == 0)
            continue;
        setup.FieldItems << f->DisplayLabel() + StringDelimiter;
    }
    setup.Configs.AssignConfigs(configs_);
    setup.CurrentCode = currentCode_;
    if (!FieldLayoutEditorHook()(this, setup))
        return;
    configs_.AssignConfigs(setup.Configs);
    // The choice is made again because the edit may have changed roles or removed the current
    // code. The panel shows what the current user gets, which need not be the configuration edited
    // last.
    chooseConfiguration();
    // Without a file name the changes last only as long as the panel.
    if (!ConfigFileName.isEmpty())
        SaveConfigurations();
    DropTabs();
    BuildLayout();
}

// Applies the editor's state to the panel. The layout is taken from the memo rather than chosen by
// role, so the panel shows the layout being edited even if it is meant for other users.
void TFormDsgnControl::ApplyEditorConfigurations(const TConfigList &EditorConfigs, const QStringList &MemoLayout)
{
    configs_.AssignConfigs(EditorConfigs);
    layout_ = MemoLayout;
    if (!ConfigFileName.isEmpty())
        SaveConfigurations();
    DropTabs();
    BuildLayout();
    // Also sets the stored state, so the panel stays read-only through later rebuilds until
    // SetPanelReadOnly is called with false.
    SetPanelReadOnly(true);
}
