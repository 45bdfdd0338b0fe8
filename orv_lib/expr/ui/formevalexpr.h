#pragma once
// Formula tools for windows: an executor that sees the data sets of a
// window, editing a formula text against them, evaluating a formula for a
// window now or after a delay (one timer per key, for the program's life),
// and the chooser of one registered active filter.

#include "orv_lib/proto/delayev.h"

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class QWidget;
class TExprExecutor;
class TLC;
class TOrvClientDataSet;

// The delay timer of one key: the request that waits.  Window is the
// window the formula belongs to (HasWindow: there was one; a window gone
// meanwhile evaluates nothing).
class TExprTimer : public TDelayEvent
{
    Q_OBJECT
public:
    explicit TExprTimer(QObject *owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TExprTimer"); }

    QPointer<QWidget> Form;
    bool HasForm = false;
    QString FormulaText;
    QString FormulaName;
};

// One registered active filter.
struct TActiveFilterData {
    QString Name, Title, TableName, FieldName;
};

// The rows the active-filter chooser shows: T with ID (auto-increment),
// NAME (150), TITLE (150, "Алиас"), TABLE_NAME (30), FIELD_NAME (30).
class TActiveFiltersLookupData : public TDataModule
{
    ORV_COMPONENT_CLASS(TActiveFiltersLookupData, TDataModule)
public:
    explicit TActiveFiltersLookupData(QObject *owner = nullptr);
    // T made again empty (no change log, the indexes idxNAME and idxTITLE).
    void RecreateTable();

    TOrvClientDataSet *T;
    TLC *LC1;
};

// The data module class the chooser makes (none: TActiveFiltersLookupData).
using TActiveFiltersLookupDataClass = std::function<TActiveFiltersLookupData *()>;

class TCommonFormEvalExpr
{
public:
    // A new executor over the data sets of Window (none: no data sets): a
    // list window's data set as the passive "Cache", a record window's
    // formula data sets.  The caller owns it; on an error it is freed and
    // the error goes on.
    static TExprExecutor *CreateFormExecutor(QWidget *Window);
    // The formula editor over the executor's data sets; true on OK.
    static bool EditFormulaText(TExprExecutor *Executor, QString &Text, const QString &Caption);
    // Value becomes unassigned; an empty text does nothing else.  DelayMs
    // not above 0: evaluated now by an executor over Window named Name;
    // otherwise the request goes to the timer of TimerKey.
    static void EvaluateFormFormula(QWidget *Window, const QString &Text, QVariant &Value,
                                    const QString &TimerKey = QString(), int DelayMs = 0,
                                    const QString &Name = QString());
    // The timer of a key, made on first use; lives until the program ends.
    static TExprTimer *GetExprTimer(const QString &TimerKey);
    // The user picks one registered active filter (Mode 1: names starting
    // with "AF_", 2: the others, else all); true when one was chosen.
    static bool ChooseActiveFilter(const TActiveFiltersLookupDataClass &DataModuleClass, TActiveFilterData &Filter,
                                   int Mode);

private:
    static void DelayedEvaluate(TExprTimer *Timer, QWidget *Window, const QString &Text, int DelayMs,
                                const QString &Name);
};

// The formula services of the user buttons and the barcode formula of the
// list dialogs (the expression windows' start-up).
void InstallFormulaTools();
void UninstallFormulaTools();
