#pragma once
// TfStatDrillDownLink: the window that binds a drill-down target's
// parameters to the source report's result fields.  It holds the target's
// parameter form (in drill-down mode, so that every result field of the
// source is offered as an active filter, with or without a value); OK
// ("Применить") takes the form's parameter state into the binding, Cancel
// ("Отмена") leaves the binding as it was.

#include <QtWidgets/QDialog>

#include <functional>

class QPushButton;
class QScrollArea;
class TfStatPrm;
class TfStatQuery;
struct TStatDrilldown;

class TfStatDrillDownLink : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatDrillDownLink(QWidget *Parent = nullptr);

    QScrollArea *sbParams;
    QPushButton *bOk, *bCancel;
    // The target's parameter form shown in the scroll box (owned by the
    // window while it is set).
    TfStatPrm *Params = nullptr;
};

// Edits the binding of a source definition's field: the source's request
// built (its result fields known), the target loaded from the shared
// report folder of its kind (a name that leaves the folder raises), its
// parameter form bound and given the binding's state, the window shown
// with the caption "Setup DrillDown Binding - " and the target's title.
// Errors while loading the target pass on with the binding unchanged.
void EditStatDrilldownBinding(TfStatQuery &Source, TStatDrilldown &Binding);
// Process-wide: how the window is shown (none: modally); true for OK.
using TDrillDownLinkRunner = std::function<bool(TfStatDrillDownLink &Window)>;
TDrillDownLinkRunner &DrillDownLinkRunner();
