/*
 * Tracks each open report designer and batch editor as an item and controls how long its run form
 * and parameter form live. Forms are handed in through the Set methods, matched to an item by
 * designer or batch, and deleted at once when nothing matches. A closing run form comes back
 * through ReleaseRunForm, and a designer or editor being destroyed through RemoveFromReportsList.
 * Because destroying a form can call back into the list, an item's pointer is cleared, or the item
 * taken out of the list, before its own form is deleted. The registry pointer and the finalizing
 * flag are shared by the free functions at the end.
 */
#include "orv_lib/stat/registry/reportslist.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"

#include <QtCore/QObject>

namespace reportslist_cpp {

TReportsList *registry = nullptr;
// True while FreeReportsList runs. RemoveFromReportsList then returns at once instead of searching
// a list that is being torn down.
bool finalizing = false;

} // namespace reportslist_cpp

// ------------------------------------------------------------ items

TCustomStatReportItem::~TCustomStatReportItem() { freeForms(); }

// Both pointers end up null, so a second call does nothing. The subclass destructors rely on this,
// since the base destructor calls it again.
void TCustomStatReportItem::freeForms()
{
    delete RunForm;
    RunForm = nullptr;
    delete ParamForm;
    ParamForm = nullptr;
}

void TCustomStatReportItem::Show()
{
    if (RunForm)
        RunForm->ShowRunForm();
    else
        ShowOwnForm();
}

// The forms of the run go before the designer they belong to. FreeForm has to be called here and
// not in the base destructor, where the subclass part is already gone and a virtual call would no
// longer reach it.
TStatReportItem::~TStatReportItem()
{
    freeForms();
    FreeForm();
}

QString TStatReportItem::GetFileName() const
{
    const TStatReport *report = designer_ ? designer_->Report() : nullptr;
    return report ? GetFullFileName(*report) : QString();
}

bool TStatReportItem::IsRunOnly() const { return designer_ && designer_->Headless; }

QObject *TStatReportItem::GetForm() const { return designer_; }

// The pointer is cleared before the delete. The designer reports its own destruction to the list,
// and FindByForm must not find this item again and delete it a second time.
void TStatReportItem::FreeForm()
{
    TfStatQuery *designer = designer_;
    designer_ = nullptr;
    delete designer;
}

void TStatReportItem::ShowOwnForm()
{
    if (designer_ && designer_->Window)
        designer_->Window->ShowWindow();
}

void TStatReportItem::HideOwnForm()
{
    if (designer_ && designer_->Window)
        designer_->Window->HideWindow();
}

TBatchReportItem::~TBatchReportItem()
{
    freeForms();
    FreeForm();
}

QString TBatchReportItem::GetFileName() const { return editor_ ? editor_->BatchFileName() : QString(); }

QObject *TBatchReportItem::GetForm() const { return editor_ ? editor_->EditorObject() : nullptr; }

// Cleared before the delete for the same reason as in TStatReportItem::FreeForm.
void TBatchReportItem::FreeForm()
{
    IStatBatchEditor *editor = editor_;
    editor_ = nullptr;
    delete editor;
}

bool TBatchReportItem::IsForBatch(const TBatchReport *Batch) const
{
    // Batches are compared by address, so two objects for the same file do not match.
    return editor_ && Batch && editor_->Batch() == Batch;
}

void TBatchReportItem::ShowOwnForm()
{
    if (editor_)
        editor_->ShowEditor();
}

void TBatchReportItem::HideOwnForm()
{
    if (editor_)
        editor_->HideEditor();
}

// ------------------------------------------------------------ the list

TReportsList::TReportsList()
{
    // The constructor enters the object as the registry, which is why GetReportsList can drop the
    // result of its new.
    reportslist_cpp::registry = this;
    SetExprMessageProvider(this);
}

TReportsList::~TReportsList()
{
    // Only its own registration is taken back; a provider installed later by someone else stays.
    if (ExprMessageProvider() == this)
        SetExprMessageProvider(nullptr);
    current_texts_ = nullptr;
    if (reportslist_cpp::registry == this)
        reportslist_cpp::registry = nullptr;
    // Each item leaves the list before it goes, so that the forms it frees
    // find nothing of it here.
    while (!items_.isEmpty()) {
        TCustomStatReportItem *item = items_.takeLast();
        if (current_ == item)
            current_ = nullptr;
        delete item;
    }
}

void TReportsList::append(TCustomStatReportItem *Item)
{
    Item->list_ = this;
    items_.append(Item);
    // The item added last is the current one.
    current_ = Item;
}

// Takes the item out without deleting it. If it was current, the last remaining item follows: of
// A, B and C with C current, taking C makes B current.
void TReportsList::take(TCustomStatReportItem *Item)
{
    items_.removeOne(Item);
    if (current_ == Item)
        current_ = items_.isEmpty() ? nullptr : items_.last();
    Item->list_ = nullptr;
}

TStatReportItem *TReportsList::AddQuery(TfStatQuery *Designer)
{
    auto *item = new TStatReportItem(Designer);
    append(item);
    return item;
}

TBatchReportItem *TReportsList::AddBatchEditor(IStatBatchEditor *Editor, bool RunOnly)
{
    auto *item = new TBatchReportItem(Editor, RunOnly);
    append(item);
    return item;
}

TCustomStatReportItem *TReportsList::FindByFileName(const QString &FileName) const
{
    for (TCustomStatReportItem *item : items_)
        if (item->GetFileName().compare(FileName, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

TCustomStatReportItem *TReportsList::FindByForm(const QObject *Form) const
{
    if (!Form)
        return nullptr;
    for (TCustomStatReportItem *item : items_)
        if (item->GetForm() == Form)
            return item;
    return nullptr;
}

TCustomStatReportItem *TReportsList::FindByRunForm(const IStatRunForm *RunForm) const
{
    if (!RunForm)
        return nullptr;
    for (TCustomStatReportItem *item : items_)
        if (item->RunForm == RunForm)
            return item;
    return nullptr;
}

void TReportsList::Activate(const QString &FileName)
{
    if (TCustomStatReportItem *item = FindByFileName(FileName))
        item->Show();
}

void TReportsList::SetParamForm(QObject *ParamForm, TfStatQuery *Designer)
{
    TCustomStatReportItem *item = FindByForm(Designer);
    if (!item) {
        delete ParamForm;
        return;
    }
    // Setting the same form again must not delete it, hence the comparison.
    if (item->ParamForm != ParamForm)
        delete item->ParamForm;
    item->ParamForm = ParamForm;
}

void TReportsList::SetRunForm(IStatRunForm *RunForm, TfStatQuery *Designer)
{
    TCustomStatReportItem *item = FindByForm(Designer);
    if (!item) {
        delete RunForm;
        return;
    }
    item->HideOwnForm();
    // The new texts are set before the old run form is deleted. If that form calls ForgetRunForm
    // as it goes, its texts no longer equal the current ones and the new ones stay.
    current_texts_ = RunForm ? RunForm->RunTexts() : nullptr;
    if (item->RunForm != RunForm)
        delete item->RunForm;
    item->RunForm = RunForm;
}

void TReportsList::SetBatchParamForm(QObject *ParamForm, const TBatchReport *Batch)
{
    for (TCustomStatReportItem *item : items_)
        if (item->IsForBatch(Batch)) {
            if (item->ParamForm != ParamForm)
                delete item->ParamForm;
            item->ParamForm = ParamForm;
            return;
        }
    delete ParamForm;
}

// Unlike SetRunForm this leaves current_texts_ alone, so without current texts the formula
// messages come from the first item that has a run form.
void TReportsList::SetBatchRunForm(IStatRunForm *RunForm, const TBatchReport *Batch)
{
    for (TCustomStatReportItem *item : items_)
        if (item->IsForBatch(Batch)) {
            item->HideOwnForm();
            if (item->RunForm != RunForm)
                delete item->RunForm;
            item->RunForm = RunForm;
            return;
        }
    delete RunForm;
}

bool TReportsList::ReleaseRunForm(IStatRunForm *RunForm)
{
    TCustomStatReportItem *item = FindByRunForm(RunForm);
    if (!item)
        return false;
    current_texts_ = nullptr;
    // Cleared first, so that deleting a run-only item below does not delete the run form, which is
    // still closing.
    item->RunForm = nullptr;
    QObject *paramForm = item->ParamForm;
    item->ParamForm = nullptr;
    delete paramForm;
    if (item->IsRunOnly()) {
        // Taken out of the list before the delete, so that the designer's or editor's report of
        // its own end finds no item.
        take(item);
        delete item;
    } else {
        item->ShowOwnForm();
    }
    return true;
}

void TReportsList::RemoveForm(QObject *Form)
{
    TCustomStatReportItem *item = FindByForm(Form);
    if (!item)
        return;
    // The form is already being destroyed, so the item must forget it or its destructor would
    // delete it again.
    item->ForgetForm();
    take(item);
    // Compared before the item is deleted, because the run form has to be alive to give its texts.
    if (current_texts_ && item->RunForm && item->RunForm->RunTexts() == current_texts_)
        current_texts_ = nullptr;
    delete item;
}

void TReportsList::ForgetRunForm(IStatRunForm *RunForm)
{
    if (TCustomStatReportItem *item = FindByRunForm(RunForm))
        item->RunForm = nullptr;
    // The form is asked for its texts here, so the call must come while it can still answer.
    if (RunForm && current_texts_ && current_texts_ == RunForm->RunTexts())
        current_texts_ = nullptr;
}

TLC *TReportsList::ProvidedTexts() const
{
    if (current_texts_)
        return current_texts_;
    for (TCustomStatReportItem *item : items_)
        if (item->RunForm)
            return item->RunForm->RunTexts();
    return nullptr;
}

QString TReportsList::ExprMessage(int N)
{
    // A text the run form lacks gives the default message.
    const TLC *texts = ProvidedTexts();
    // The texts are looked up by the number written as text, so message 12 has the name 12.
    if (!texts || texts->Consts()->IndexOfName(QString::number(N)) < 0)
        return QString();
    return texts->GetConst(N);
}

// ------------------------------------------------------------ process-wide

TReportsList *GetReportsList()
{
    if (!reportslist_cpp::registry)
        new TReportsList;
    return reportslist_cpp::registry;
}

bool ReportsListExists() { return reportslist_cpp::registry != nullptr; }

void FreeReportsList()
{
    using namespace reportslist_cpp;
    if (!registry || finalizing)
        return;
    finalizing = true;
    // The destructor itself resets registry, so a later GetReportsList sees null and makes a new
    // list.
    delete registry;
    finalizing = false;
}

void RemoveFromReportsList(QObject *Form)
{
    using namespace reportslist_cpp;
    if (finalizing || !registry)
        return;
    registry->RemoveForm(Form);
}
