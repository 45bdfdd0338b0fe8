#pragma once
// The event formulas of one form: each belongs to an event kind, a data set
// and, for some kinds, a result field; they run when the form's caches
// raise their events (field changes and new records batched by a 50 ms
// one-shot timer) and are stored as a small client data set in a file or a
// settings parameter.

#include "orv_lib/expr/exprexec.h"

#include <QtCore/QPair>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class TClientDataSet;
class TDbEvents;

// One event formula.
class TExprInfo : public TObject
{
public:
    QString Text;
    QString CacheName;
    QString ResField;
    int EventKind = 0;
    std::unique_ptr<TConvExpr> Conv; // made on first use
};

// Shows an event formula's error (message, formula, event caption, result
// field, data set name); none: errors are not shown.
using TFormulaErrorHook = std::function<void(const QString &message, const QString &formula,
                                             const QString &eventCaption, const QString &resField,
                                             const QString &dataSetName)>;
TFormulaErrorHook &FormulaErrorHook();
// Switches the controls of a field between read-only and editable (the
// record window registers it).
using TFieldReadOnlySwitch = std::function<void(TField *field, bool readOnly)>;
TFieldReadOnlySwitch &FieldReadOnlySwitch();

class TExprsOfContent : public TObject
{
public:
    TExprsOfContent();
    ~TExprsOfContent() override;

    QString Name;       // the settings parameter is "expr_" + Name
    QString OwnerClass; // class name of the owning form
    int ParamId = 0;
    bool Suppress = false;
    std::function<void(int kind, TDataSet *dataSet, bool &skip)> OnBeforeFire;
    std::function<void(int kind)> OnAfterFire;

    TExprExecutor *Executor() const { return executor_; }
    // Binds the executor and hooks its cached data sets.
    void SetExecutor(TExprExecutor *executor);
    void Assign(const TExprsOfContent &other);

    void AddFormula(const QString &text, int kind, const QString &resField, const QString &cacheName);
    void Delete(int i);
    void Clear();
    int GetCount() const { return int(formulas_.size()); }
    QString GetFormulaText(int i) const { return formulas_[size_t(i)]->Text; }
    void SetFormulaText(int i, const QString &text);
    int GetEventKind(int i) const { return formulas_[size_t(i)]->EventKind; }
    QString GetCacheName(int i) const { return formulas_[size_t(i)]->CacheName; }
    QString GetResField(int i) const { return formulas_[size_t(i)]->ResField; }
    QList<int> FindIndexes(const QString &cacheName, int kind, const QString &resField) const;

    void Fire(int kind, const QString &cacheName);
    void Schedule(int kind, const QString &cacheName);

    bool LoadFromFile(const QString &path);
    void SaveToFile(const QString &path);
    void LoadFromDataSet(TDataSet *dataSet);
    void SaveToDataSet(TClientDataSet *dataSet);
    QString ParamName() const { return QStringLiteral("expr_") + Name; }
    virtual bool LoadFromRtParam();
    virtual void SaveToRtParam();

private:
    void hook(TExprDataset *entry);
    void runQueue();
    void writeResult(TExprInfo *info, const QVariant &value);
    void releaseReadOnly(TExprDataset *entry);
    // The formulas as the text of a client data set.
    QString dataText();
    bool loadDataText(const QString &text);

    std::vector<std::unique_ptr<TExprInfo>> formulas_;
    std::map<QString, std::unique_ptr<TDbEvents>> handlers_;
    TExprExecutor *executor_ = nullptr;
    bool firing_ = false;
    std::unique_ptr<QTimer> timer_;
    QList<QPair<QString, int>> queue_;
};
