#pragma once
// What a document list asks of the statistic report side: the parameter
// form of the document's query with its saved parameter sets
// ("templates"), and the runner of a column's drill-down.  The statistic
// report library registers their makers in DocListReportHooks() at
// start-up; without them a document list gets a parameter form without
// parameters or saved sets (TPlainDocParamsForm), and a drill-down finds no
// runner and does nothing.

#include "orv_lib/proto/ui/gridoperator/filterpickers.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TDataSet;
class TDBListForm;
class TDBRequest;
class TStatReport;
struct TDrilldownReportRunParams;
struct TStatDrilldown;

// The parameter and filter form of a document's query.
class IDocParamsForm : public IStatParamsForm
{
public:
    // Binds the form to the list and to the panel of the filter form that
    // hosts it.
    virtual void BindList(TDBListForm *List, QWidget *Panel) = 0;
    // Builds the field menu from the document definition.
    virtual void BuildFieldMenu(const QString &DocumentFile) = 0;
    // Called when the parameters change.
    virtual void SetChangeHandler(const std::function<void()> &Handler) = 0;
    // Copies the list's own conditions into a request the form builds.
    virtual void SetConditionCopier(const std::function<void(TDBRequest *Target)> &Copier) = 0;
    virtual void SetCaptionText(const QString &Text) = 0;
    // The values of a drill-down run and the callback that gives them.
    virtual void SetDrilldownValues(const std::function<void(TDrilldownReportRunParams &)> &Callback,
                                    const TDrilldownReportRunParams &Params) = 0;
    // The query has parameters to fill in.
    virtual bool HasParams() = 0;
    virtual bool HasDefaultParamSet() = 0;
    // Loads a saved parameter set by name and fires the changed event.
    virtual void ApplySavedParamSet(const QString &Name) = 0;
    // Lists the saved parameter sets (reads them from their store).
    virtual void ListSavedParamSets() = 0;
    // Fills Menu with an item per saved set (the item's text is the set's
    // name), each clicking Handler.
    virtual void FillSavedParamSetMenu(QMenu *Menu, const std::function<void(QAction *Item)> &Handler) = 0;
    // The saved sets are read (active) and how many there are.
    virtual bool TemplatesActive() = 0;
    virtual int TemplateCount() = 0;
    // The first-open state of the form (it then shows the default set).
    virtual bool FirstOpen() const = 0;
    virtual void SetFirstOpen(bool Value) = 0;
    // Looks up the values of the lookup parameters again.
    virtual void SearchLookupParams() = 0;
    // Writes the current filters into the request (before a reload).
    virtual void WriteFilters(TDBRequest *Request) = 0;
    // The form's window (nullptr for a form without one).
    virtual QWidget *Widget() = 0;
};

// The parameter form of a query without parameters: no saved sets, no
// default, the filters unchanged.
class TPlainDocParamsForm : public IDocParamsForm
{
public:
    explicit TPlainDocParamsForm(TDBCache *DataSet = nullptr) : dataSet_(DataSet) {}
    void DockParamToolbar(QToolBar *, int) override {}
    QString GetOwnerCaption(int) override { return QString(); }
    void ApplyFilters() override {}
    void SaveParamSetAs() override {}
    void SaveDefaultModel(const QString &) override {}
    void EditInputOrder() override {}
    void RefreshActiveFilters() override {}
    void FocusFirstParam() override {}
    QString GetReport() override { return QString(); }
    QString DefaultSetName() const override { return QString(); }
    void SetDefaultSetName(const QString &) override {}
    int DefaultSetOwner() const override { return 0; }
    TDBCache *DataSet() override { return dataSet_; }
    void SetSaveHandler(const std::function<void()> &) override {}
    void SetParamSetLoadedHandler(const std::function<void(const QString &, int)> &) override {}
    void BindList(TDBListForm *, QWidget *) override {}
    void BuildFieldMenu(const QString &) override {}
    void SetChangeHandler(const std::function<void()> &) override {}
    void SetConditionCopier(const std::function<void(TDBRequest *)> &) override {}
    void SetCaptionText(const QString &) override {}
    void SetDrilldownValues(const std::function<void(TDrilldownReportRunParams &)> &,
                            const TDrilldownReportRunParams &) override
    {
    }
    bool HasParams() override { return false; }
    bool HasDefaultParamSet() override { return false; }
    void ApplySavedParamSet(const QString &) override {}
    void ListSavedParamSets() override {}
    void FillSavedParamSetMenu(QMenu *, const std::function<void(QAction *)> &) override {}
    bool TemplatesActive() override { return false; }
    int TemplateCount() override { return 0; }
    bool FirstOpen() const override { return firstOpen_; }
    void SetFirstOpen(bool Value) override { firstOpen_ = Value; }
    void SearchLookupParams() override {}
    void WriteFilters(TDBRequest *) override {}
    QWidget *Widget() override { return nullptr; }

private:
    TDBCache *dataSet_;
    bool firstOpen_ = false;
};

// The runner of one drill-down: bound to the drill-down, the data set of
// the row and the document's report header, then run.
class IDrilldownReportRunner
{
public:
    virtual ~IDrilldownReportRunner() = default;
    virtual void Bind(const TStatDrilldown &Drilldown, TDataSet *DataSet, const TStatReport *Report) = 0;
    virtual void Run() = 0;
};

struct TDocListReportHooks {
    // The parameter form of a list's document (nullptr or unset: a plain
    // form).
    std::function<std::unique_ptr<IDocParamsForm>(TDBListForm *List)> MakeParamsForm;
    // The drill-down runner of a list (nullptr or unset: drill-downs do
    // nothing).
    std::function<std::unique_ptr<IDrilldownReportRunner>(TDBListForm *List)> MakeDrilldownRunner;
};
TDocListReportHooks &DocListReportHooks();
