/*
 * Runs and edits formulas on behalf of a window and lets the user pick a registered active filter.
 * CreateFormExecutor turns a window into an executor with its data sets, which is then handed to
 * the editor or evaluated at once. A request with a delay is stored in the timer of its key
 * instead, and the timer's callback comes back to EvaluateFormFormula with no delay. The timers
 * are shared by the process and freed by a Qt post routine. InstallFormulaTools makes these paths
 * reachable from the user buttons and the barcode dialogs until UninstallFormulaTools empties the
 * hooks.
 */
#include "orv_lib/expr/ui/formevalexpr.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/ui/formulaeditor.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>

namespace formevalexpr_cpp {

// The timers by key (keys compare as written), freed when the program ends.
std::map<QString, std::unique_ptr<TExprTimer>> *&timers()
{
    // A pointer to the map, not the map itself, so that freeTimers can drop it at a known moment
    // and leave null as the sign that none exists.
    static std::map<QString, std::unique_ptr<TExprTimer>> *t = nullptr;
    return t;
}

// Registered by GetExprTimer as a post routine, so it runs while the application object is being
// destroyed and not among the static destructors. Resetting the pointer lets a later GetExprTimer
// build a new map instead of using a freed one.
void freeTimers()
{
    delete timers();
    timers() = nullptr;
}

} // namespace formevalexpr_cpp

// ------------------------------------------------------------------ timer

TExprTimer::TExprTimer(QObject *owner) : TDelayEvent(owner) {}

// ---------------------------------------------------- active-filter rows

TActiveFiltersLookupData::TActiveFiltersLookupData(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("ActiveFiltersLookupData"));
    T = new TOrvClientDataSet(this);
    T->setObjectName(QStringLiteral("T"));
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Выбор активного фильтра"), QStringLiteral("2=Название"),
                               QStringLiteral("3=Алиас")});
}

void TActiveFiltersLookupData::RecreateTable()
{
    T->Close();
    T->FieldDefs().Clear();
    T->IndexDefs().Clear();
    T->FieldDefs().Add(QStringLiteral("ID"), ftAutoInc);
    T->FieldDefs().Add(QStringLiteral("NAME"), ftString, 150);
    T->FieldDefs().Add(QStringLiteral("TITLE"), ftString, 150);
    T->FieldDefs().Add(QStringLiteral("TABLE_NAME"), ftString, 30);
    T->FieldDefs().Add(QStringLiteral("FIELD_NAME"), ftString, 30);
    T->CreateDataSet();
    T->FieldByName(QStringLiteral("TITLE"))->SetDisplayLabel(QStringLiteral("Алиас"));
    T->SetLogChanges(false);
    T->AddIndex(QStringLiteral("idxNAME"), QStringLiteral("NAME"), 0);
    T->AddIndex(QStringLiteral("idxTITLE"), QStringLiteral("TITLE"), 0);
}

// ------------------------------------------------------------------ tools

TExprExecutor *TCommonFormEvalExpr::CreateFormExecutor(QWidget *Window)
{
    auto executor = std::make_unique<TExprExecutor>();
    if (auto *list = dynamic_cast<TDBListForm *>(Window)) {
        executor->Datasets().Add(list->Cache(), QStringLiteral("Cache"), true);
    } else if (auto *editor = dynamic_cast<TDBEditForm *>(Window)) {
        // A record window without formulas, or whose formulas have no executor, yields an executor
        // with no data sets, as does a null window or one of another kind.
        if (TExprsOfContent *formulas = editor->Formulas(); formulas && formulas->Executor())
            executor->Datasets().AssignFrom(formulas->Executor()->Datasets());
    }
    return executor.release();
}

bool TCommonFormEvalExpr::EditFormulaText(TExprExecutor *Executor, QString &Text, const QString &Caption)
{
    TExprDatasets none;
    return EditFormula(Executor ? Executor->Datasets() : none, Text, Caption);
}

void TCommonFormEvalExpr::EvaluateFormFormula(QWidget *Window, const QString &Text, QVariant &Value,
                                              const QString &TimerKey, int DelayMs, const QString &Name)
{
    // Cleared before the checks, so an empty text or a delayed request returns with Value
    // unassigned; a delayed result is not delivered to the caller.
    Value = QVariant();
    if (Text.isEmpty())
        return;
    if (DelayMs > 0) {
        DelayedEvaluate(GetExprTimer(TimerKey), Window, Text, DelayMs, Name);
        return;
    }
    std::unique_ptr<TExprExecutor> executor(CreateFormExecutor(Window));
    executor->Name = Name;
    executor->Evaluate(Text, Value);
}

TExprTimer *TCommonFormEvalExpr::GetExprTimer(const QString &TimerKey)
{
    using namespace formevalexpr_cpp;
    if (!timers()) {
        timers() = new std::map<QString, std::unique_ptr<TExprTimer>>;
        qAddPostRoutine(&freeTimers);
    }
    // Indexing inserts an empty slot for a new key, which is filled below. The returned pointer
    // stays valid as more keys are added, because the map holds the timers through unique_ptr.
    auto &slot = (*timers())[TimerKey];
    if (!slot)
        slot = std::make_unique<TExprTimer>();
    return slot.get();
}

void TCommonFormEvalExpr::DelayedEvaluate(TExprTimer *Timer, QWidget *Window, const QString &Text, int DelayMs,
                                          const QString &Name)
{
    // A waiting request keeps its text, window and name.
    if (Timer->Enabled())
        return;
    // The callback reads the request from the timer's fields when it fires, and the fields are
    // filled after Schedule has accepted. A refused request therefore leaves the text, window and
    // name of the running one as they were.
    const bool scheduled = Timer->Schedule(nullptr, DelayMs, [Timer](TObject *) {
        const QPointer<QWidget> form = Timer->Form;
        // A window freed meanwhile (closed with delete-on-close, torn down)
        // evaluates nothing.
        if (Timer->HasForm && !form)
            return;
        QVariant ignored;
        // Zero delay makes this an immediate evaluation; a positive one would land in the timer
        // again. The form is null here only for a request made without a window.
        EvaluateFormFormula(form.data(), Timer->FormulaText, ignored, QString(), 0, Timer->FormulaName);
    });
    // Refused while the previous callback runs: the request is dropped.
    if (!scheduled)
        return;
    Timer->Form = Window;
    Timer->HasForm = Window != nullptr;
    Timer->FormulaText = Text;
    Timer->FormulaName = Name;
}

bool TCommonFormEvalExpr::ChooseActiveFilter(const TActiveFiltersLookupDataClass &DataModuleClass,
                                             TActiveFilterData &Filter, int Mode)
{
    // Emptied first, so a false return leaves no data of an earlier choice.
    Filter = TActiveFilterData();
    std::unique_ptr<TActiveFiltersLookupData> dm(
        DataModuleClass ? DataModuleClass() : CreateDataModule<TActiveFiltersLookupData>());
    dm->RecreateTable();
    TOrvClientDataSet *t = dm->T;
    // The in-memory rows number their auto-increment key here.
    int id = 0;
    if (TActiveFiltersSet *set = FindActiveFiltersSet())
        for (int i = 0; i < set->GetCount(); ++i) {
            const QString name = set->GetName(i);
            // With Mode 1 a filter named af_x is kept, because the prefix is compared ignoring
            // case, and with Mode 2 it is skipped.
            const bool own = name.startsWith(QLatin1String("AF_"), Qt::CaseInsensitive);
            if ((Mode == 1 && !own) || (Mode == 2 && own))
                continue;
            t->Append();
            t->FieldByName(QStringLiteral("ID"))->SetAsInteger(++id);
            t->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
            t->FieldByName(QStringLiteral("TITLE"))->SetAsString(set->GetTitle(i));
            auto *cache = dynamic_cast<TDBCache *>(set->GetDataSet(i));
            t->FieldByName(QStringLiteral("TABLE_NAME"))
                ->SetAsString(cache ? TDBCache::GetDataSetTableName(cache) : QString());
            t->FieldByName(QStringLiteral("FIELD_NAME"))->SetAsString(set->GetFieldName(i));
            t->Post();
        }
    // An empty set shows no picker.
    if (t->IsEmpty())
        return false;
    TFindTableDlg picker;
    picker.setWindowTitle(dm->LC1->GetConst(1));
    if (picker.G->Columns()->Count() > 0)
        picker.G->Columns()->Items(0)->Title()->SetCaption(dm->LC1->GetConst(3));
    if (picker.G->Columns()->Count() > 1)
        picker.G->Columns()->Items(1)->Title()->SetCaption(dm->LC1->GetConst(2));
    picker.setMinimumSize(630, 530);
    if (!picker.FillFromDataSet(t, QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("TITLE")))
        return false;
    // The chosen row is found by ID, numbered 1, 2, 3 in the loop above, so two filters with equal
    // names or titles stay distinct.
    if (!t->Locate(QStringLiteral("ID"), picker.TID(), 0))
        return false;
    Filter.Name = t->FieldByName(QStringLiteral("NAME"))->AsString();
    Filter.Title = t->FieldByName(QStringLiteral("TITLE"))->AsString();
    Filter.TableName = t->FieldByName(QStringLiteral("TABLE_NAME"))->AsString();
    Filter.FieldName = t->FieldByName(QStringLiteral("FIELD_NAME"))->AsString();
    return true;
}

// ---------------------------------------------------------- registrations

void InstallFormulaTools()
{
    TUserBtnServices &s = UserBtnServices();
    s.EvaluateFormFormula = [](TOrvLightForm *Window, const QString &Formula, const QString &FormulaName) {
        QVariant value;
        TCommonFormEvalExpr::EvaluateFormFormula(Window, Formula, value, QString(), 0, FormulaName);
        return VariantToStr(value);
    };
    s.EditFormulaText = [](TOrvLightForm *Window, const QString &Caption, QString &Formula) {
        std::unique_ptr<TExprExecutor> executor(TCommonFormEvalExpr::CreateFormExecutor(Window));
        return TCommonFormEvalExpr::EditFormulaText(executor.get(), Formula, Caption);
    };
    BarcodeFormulaEditHook() = [](TDBCache *Cache, QString &Formula) {
        // Lives on the stack for the whole modal edit. Without a cache the editor opens with no
        // data sets to offer.
        TExprExecutor executor;
        if (Cache)
            executor.Datasets().Add(Cache, QStringLiteral("Cache"));
        return TCommonFormEvalExpr::EditFormulaText(&executor, Formula, QString());
    };
}

void UninstallFormulaTools()
{
    UserBtnServices().EvaluateFormFormula = nullptr;
    UserBtnServices().EditFormulaText = nullptr;
    BarcodeFormulaEditHook() = nullptr;
}
