#pragma once
// The filter window of a document list (TDBFilter), which hosts the
// parameter form of the list's statistic query, the choice of the saved
// parameter set that loads by default and an optional sort page, and the
// active-filter picker (TFindFilterDlg), a name/title chooser built on the
// table picker.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

class QCheckBox;
class QFrame;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolBar;
class TDBCache;
class TLC;
class TfListConfig;

// What the filter window uses of a statistic query's parameter form (the
// report subsystem implements it).
class IStatParamsForm
{
public:
    virtual ~IStatParamsForm() = default;
    // Moves the form's tool-bar panel into Bar at Position.
    virtual void DockParamToolbar(QToolBar *Bar, int Position) = 0;
    // The display text of a parameter set's owner.
    virtual QString GetOwnerCaption(int OwnerId) = 0;
    // Applies the filters to the query.
    virtual void ApplyFilters() = 0;
    // The save-as dialog of parameter sets.
    virtual void SaveParamSetAs() = 0;
    // Writes the default parameter set (and its owner) to its settings.
    virtual void SaveDefaultModel(const QString &Name) = 0;
    virtual void EditInputOrder() = 0;
    virtual void RefreshActiveFilters() = 0;
    virtual void FocusFirstParam() = 0;
    // The report's name (the section of the sort order in forms.ini).
    virtual QString GetReport() = 0;
    virtual QString DefaultSetName() const = 0;
    virtual void SetDefaultSetName(const QString &Name) = 0;
    virtual int DefaultSetOwner() const = 0;
    // The query's data set.
    virtual TDBCache *DataSet() = 0;
    // The form's save button runs Handler.
    virtual void SetSaveHandler(const std::function<void()> &Handler) = 0;
    // Called with the name and owner of each parameter set loaded.
    virtual void SetParamSetLoadedHandler(const std::function<void(const QString &, int)> &Handler) = 0;
};

// Builds the controls of the parameter form's required rows into a scroll
// box (the report subsystem installs it); nothing when unset or when an
// argument is missing.
using TPlaceParamControlsProc = std::function<void(QWidget *Form, QScrollArea *Box, IStatParamsForm *Params)>;
TPlaceParamControlsProc &PlaceRequiredParamControlsHook();
// Called with every filter window when it is shown (may be unset).
std::function<void(QWidget *Filter)> &DBFilterShowHook();

class TDBFilter : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TDBFilter, TorvCustomForm)
public:
    explicit TDBFilter(QWidget *Owner = nullptr);
    ~TDBFilter() override;

    // ---- components
    TLC *LC1;
    QToolBar *ToolBar1;
    QAction *tbSeparator1, *tbConfig;
    QFrame *Panel2;
    QTabWidget *PC;
    QWidget *pgSQL, *pgOrder;
    QScrollArea *sbUserParams;
    QFrame *Panel1;
    QPushButton *bOk, *bCancel;
    QCheckBox *fDefault;

    // ---- state
    IStatParamsForm *ParamsForm = nullptr;
    QString FilterName;
    int FilterOwner = 0;
    bool WasDefault = false;
    bool ShowOrder = false;
    TfListConfig *OrderFrame = nullptr;
    QString CaptionBase;
    QString CaptionSuffix;
    // The list loads its structure (no rows) before the window is shown.
    bool StructureFirst = false;
    // No window class styles here: always -1.
    int SavedClassStyle = -1;

    // ---- operations
    virtual void SetParamsForm(IStatParamsForm *Form);
    void SetFilterName(const QString &Name, int Owner);
    void SetCaptionBase(const QString &Text);
    QString GetFilterTitle() const;
    void SetOrderVisible(bool Value);

    // ---- handlers
    void bOkClick();
    void SaveFilter();
    void tbConfigClick();
    // The parameter rows colour their own labels: no pass here.
    void MarkRequiredLabels() override {}

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void formClose();
    bool closing_ = false;
};

// The active-filter picker "Активные фильтры": rows of ALIAS and TITLE.
class TFindFilterDlg : public TFindTableDlg
{
    Q_OBJECT
public:
    explicit TFindFilterDlg(QWidget *parent = nullptr);
    ~TFindFilterDlg() override;

    // The items (ID, ALIAS, TITLE); the same data set as T.
    TOrvClientDataSet *F = nullptr;

    // The current row.
    QString FALIAS() const;
    QString FTITLE() const;

    // name=title lines; false at once for no list.  True when closed with
    // OK and rows remain (the current row is the choice).
    bool Execute(const QStringList *Items);
    bool MatchesFilter() override;

protected:
    void CreateItemsDataSet() override;
    void AlignFilterPanels() override;
};
