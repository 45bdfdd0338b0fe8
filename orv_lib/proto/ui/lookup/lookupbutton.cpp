/*
 * Opens the record chooser behind a lookup's search button and turns the user's choice back into
 * the lookup's code, text and master record. One click runs through bRunClick: the form's
 * condition goes by way of OnGetFilter and core_->ExtraWhere into a temporary where item of the
 * search request, a registered chooser shows the rows, and the chosen keys are resolved through
 * the core. Scope guards put the filter, the where item and the flags back on every way out.
 * LookupChooseKey runs the same click on a temporary lookup. The administrator menu handlers
 * change the bound document or the master filter and then let a registered saver store it.
 */
#include "lookupbutton.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/ui/krncontrols.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/directory/addirectory.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QToolButton>

namespace lookupbutton_cpp {

// The three hook slots are function-local statics, built on first use, so a unit can register its
// hook during its own static initialisation.
TLookupNameAssignedProc &nameAssigned()
{
    static TLookupNameAssignedProc p;
    return p;
}
TLookupDocMenuSaverProc &docMenuSaver()
{
    static TLookupDocMenuSaverProc p;
    return p;
}
TSelectStatReportFileProc &statFileSelector()
{
    static TSelectStatReportFileProc p;
    return p;
}

// Whether the search request had a lookup condition at the last click.
const char *const HadConditionProperty = "orvLookupHadCondition";

// The text goes in before the switch, so filtering is not turned on with the previous text.
void setClientFilter(TDBCache *source, const QString &filter, bool filtered)
{
    source->SetFilterText(filter);
    source->SetFiltered(filtered);
}

// The cache is closed in either case. In document mode the caller passes false and the source
// stays closed.
void reopen(TDBCache *source, bool reopen)
{
    source->CloseCache();
    if (reopen)
        source->Open();
}

} // namespace lookupbutton_cpp

TLookupNameAssignedProc &LookupNameAssigned() { return lookupbutton_cpp::nameAssigned(); }
TLookupDocMenuSaverProc &LookupDocMenuSaver() { return lookupbutton_cpp::docMenuSaver(); }
TSelectStatReportFileProc &LookupStatReportFileSelector() { return lookupbutton_cpp::statFileSelector(); }

// The condition goes into ExtraWhere, a part of the search request, and the client filter argument
// is left as it came.
void TLookupFilter::OnGetFilter(TDBLookup *Lookup, QString &)
{
    if (Lookup)
        Lookup->ExtraWhere() = Filter;
}

// ------------------------------------------------------------ the button

void TDBLookup::bRunClick()
{
    using namespace lookupbutton_cpp;
    buttonClickRunning_ = true;
    // Cleared up front, so that an early return or an exception reads as nothing chosen;
    // LookupChooseKey relies on this.
    ChooserResult = false;
    const auto done = OnScopeExit([this] {
        ChooserPreFilter.clear();
        buttonClickRunning_ = false;
    });
    bool handled = false;
    // A handler that sets handled replaces the whole click, and the chooser below does not open.
    if (OnButtonClick)
        OnButtonClick(bRun, handled);
    if (handled)
        return;
    try {
        CommitCode(false);
    } catch (const Exception &) {
        // An unknown code stays typed; the chooser shows what there is.
    }
    // Tested after the handler and the commit, so a button that either of them disabled stops
    // here.
    if (!bRun->isEnabled())
        return;
    if (LookupsFolder().isEmpty())
        RaiseDBKernelError(QStringLiteral("Non defined lookups configuration path"));
    SetFocusSafe(Code);
    if (core_->SetupError().isEmpty())
        core_->PrepareSearchSource(true);
    TDBCache *source = core_->SearchSource();
    TDBRequest *request = source ? source->Request() : nullptr;
    if (!source || !request)
        return;

    // Emptied before the handler is asked, so a condition of the previous click does not carry
    // over. The handler can answer in two ways: filter narrows the rows the cache holds,
    // ExtraWhere becomes a where item of the request.
    core_->ExtraWhere.clear();
    QString filter;
    if (OnGetFilter)
        OnGetFilter(this, filter);
    const QString savedFilter = source->Filter();
    const bool savedFiltered = source->Filtered();
    if (core_->Style == lsParamList)
        core_->SelectedKeys = core_->ParamKeys;
    setClientFilter(source, filter, !filter.isEmpty());
    // The item exists for this click only. Without a condition it stays disabled, so the empty
    // text adds nothing to the query.
    TWhereItem *temp = request->Where().Add();
    temp->SetText(core_->ExtraWhere);
    temp->SetEnabled(!core_->ExtraWhere.isEmpty());
    request->LookupSavedWhere = core_->ExtraWhere;
    // Guards run in reverse order: the chooser flags fall first, then this one restores the
    // source, and the guard at the top ends the click. The item is looked up again by IndexOf
    // because the where list may have changed while the chooser was open.
    const auto restore = OnScopeExit([this, source, request, temp, savedFilter, savedFiltered] {
        setClientFilter(source, savedFilter, savedFiltered);
        const int i = request->Where().IndexOf(temp);
        if (i >= 0)
            request->Where().Delete(i);
        SetFocusSafe(Code);
        if (ChooserFocusNext) {
            ChooserFocusNext = false;
            // The walk stops at the first visible, enabled control that takes Tab, or back at Code
            // when the chain has none. In that last case, and when the control found lies inside
            // this lookup, the focus stays where it is.
            QWidget *next = Code->nextInFocusChain();
            while (next && next != Code &&
                   !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
                next = next->nextInFocusChain();
            if (next && next != Code && !isAncestorOf(next))
                next->setFocus(Qt::TabFocusReason);
        }
    });

    // The rows of the last code search, or of another condition, give way
    // to the rows the condition asks for now (whatever the packet size, so
    // that the condition always holds in the chooser).
    const bool outsideDocument = !core_->DocumentMode;
    const bool hasCondition = !core_->ExtraWhere.isEmpty();
    if (!request->LookupSearchText.isEmpty()) {
        request->LookupSearchText.clear();
        reopen(source, outsideDocument);
    } else if (request->property(HadConditionProperty).toBool() || hasCondition) {
        // The property makes this branch run when just the last click had a condition. After a
        // click with "A = 1" and then one without, the cache still holds the narrowed rows and has
        // to be loaded again.
        reopen(source, outsideDocument);
    }
    request->setProperty(HadConditionProperty, hasCondition);
    setClientFilter(source, filter, !filter.isEmpty());
    // Covers a source that was not opened yet and one whose rows are all gone, so the chooser does
    // not start on a stale empty cache.
    if (!source->Active() || source->IsEmpty()) {
        source->CloseCache();
        if (outsideDocument)
            source->Open();
    }

    bool confirmed = false;
    {
        chooserOpen_ = true;
        core_->ChooserOpen = true;
        const auto closed = OnScopeExit([this] {
            chooserOpen_ = false;
            core_->ChooserOpen = false;
            ChooserPanel = nullptr;
        });
        // A document lookup without a registered document chooser falls back to the table chooser.
        // With neither one the click ends with ChooserResult false.
        if (core_->DocumentMode && LookupDocumentChooser())
            confirmed = LookupDocumentChooser()(this, filter);
        else if (LookupTableChooser())
            confirmed = LookupTableChooser()(this, filter, ChooserMode);
        else
            return;
        ChooserResult = confirmed;
        if (!confirmed)
            return;
        ChosenKeyCount = int(core_->SelectedKeys.size());
        // Confirming with no key is a choice too: it empties the lookup, including the items and
        // keys of a parameter list.
        if (core_->SelectedKeys.isEmpty()) {
            Clear(true);
            core_->Items.clear();
            core_->ParamKeys.clear();
        } else {
            const QString previousText = Code->currentText();
            // Copied because the clearing below can take the selection with it. With the code text
            // empty, ResolveCode has the restored keys to work from.
            const QStringList keys = core_->SelectedKeys;
            core_->CodeText.clear();
            core_->CommittedText.clear();
            core_->ClearDisplay();
            core_->SelectedKeys = keys;
            core_->ResolveCode(false, false);
            if (core_->Style == lsParamList) {
                // The entry shown before the choice is kept when the new list still has it; the
                // comparison ignores case. Its text is then resolved like a typed code.
                const int i = Code->findText(previousText, Qt::MatchFixedString);
                if (i >= 0) {
                    Code->setCurrentIndex(i);
                    core_->ItemIndex = i;
                    core_->CodeText = Code->itemText(i);
                    core_->ResolveCode(true, false);
                }
            } else {
                Code->SetTextQuietly(core_->CodeText);
            }
        }
    }
    // Placed after the inner block, so the chooser flags are already down here, while the
    // temporary where item is still in the request.
    SetMaster(core_->ChosenRecords());
    RememberCommitted();
}

// A right click without modifier keys opens the conversation. Errors are shown here because Qt
// does not support exceptions leaving an event handler.
void TDBLookup::bRunMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift)
{
    if (Button != Qt::RightButton ||
        (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    try {
        OpenLookupConversation(core_);
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

// The filter just listens: the press goes on to the base class, so the button's normal click still
// works.
bool TDBLookup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bRun && event->type() == QEvent::MouseButtonPress) {
        auto *m = static_cast<QMouseEvent *>(event);
        bRunMouseDown(m->button(), m->modifiers());
    }
    return TOrvFrame::eventFilter(watched, event);
}

// ------------------------------------------------------ the configuration

void TDBLookup::LoadLookupConfig()
{
    ::LoadLookupConfig(core_, SaveTale, ListKey, ConfigFlags);
    SetSearchCodes(core_->SearchCodes);
    SetHintFields(core_->HintFields);
    // Items and ParamKeys belong together by index, so lists of different length, say three texts
    // and two keys, are not taken over.
    if (core_->Style == lsParamList && !core_->ParamKeys.isEmpty() &&
        core_->Items.size() == core_->ParamKeys.size()) {
        quietText_ = true;
        Code->clear();
        Code->addItems(core_->Items);
        Code->setCurrentIndex(-1);
        quietText_ = false;
        paramListFilled_ = true;
        itemsFromConfig_ = true;
    }
}

// --------------------------------------------------- administrator menu

void TDBLookup::SetStatDocName(const QString &Name)
{
    // The name is kept even when its document cannot be loaded; the core then works without a
    // document.
    statDocName_ = Name;
    try {
        SetDocFileName(Name);
    } catch (const Exception &) {
        core_->SetDocFileName(QString());
    }
    // The bound field again, so that the lookup shows it through the
    // document.
    const QString field = DataField();
    SetDataField(QString());
    SetDataField(field);
}

void TDBLookup::SetUseMasterFilter(bool Value)
{
    // The option bit and the check mark of the menu item change together.
    core_->Options = Value ? TLookupOptions(core_->Options | loMasterFilter)
                           : TLookupOptions(core_->Options & ~loMasterFilter);
    miMasterFilter->setChecked(Value);
}

void TDBLookup::miChangeDocNameClick()
{
    const QString name = LookupStatReportFileSelector() ? LookupStatReportFileSelector()() : QString();
    // A cancelled choice and an unregistered selector both give an empty name, and the binding
    // stays as it was.
    if (name.trimmed().isEmpty())
        return;
    SetStatDocName(name);
    if (LookupDocMenuSaver())
        LookupDocMenuSaver()(this);
}

void TDBLookup::miDeleteDocNameClick()
{
    SetStatDocName(QString());
    if (LookupDocMenuSaver())
        LookupDocMenuSaver()(this);
}

void TDBLookup::miMasterFilterClick()
{
    SetUseMasterFilter(!GetUseMasterFilter());
    if (LookupDocMenuSaver())
        LookupDocMenuSaver()(this);
}

// ------------------------------------------------------- LookupChooseKey

qint64 LookupChooseKey(TDBAccess *Access, const QString &Table, const QString &DocFile, int ChooserMode,
                       const TLookupChooserContext &Context, const QString &Caption, QString &ChosenText,
                       const QString &Filter)
{
    ChosenText.clear();
    if (Table.isEmpty() && DocFile.isEmpty())
        return 0;
    QWidget form;
    auto *lookup = new TDBLookup(&form);
    lookup->SetStyle(lsSingleSelect);
    lookup->SetAccess(Access);
    lookup->SetSearchTable(Table);
    lookup->SetDocFileName(DocFile);
    // The handler holds filter by reference, which works because bRunClick finishes before this
    // function returns. The lookup is a child of form and is destroyed with it.
    TLookupFilter filter(Filter);
    lookup->OnGetFilter = [&filter](TDBLookup *l, QString &f) { filter.OnGetFilter(l, f); };
    if (!Caption.isEmpty())
        lookup->setWindowTitle(Caption);
    lookup->ChooserContext = Context;
    lookup->ChooserMode = ChooserMode;
    lookup->bRunClick();
    if (!lookup->ChooserResult)
        return 0;
    ChosenText = lookup->Code->currentText();
    return lookup->GetKeyValue();
}
