/*
 * Registers both formula windows with the form factory and fills the hooks through which other
 * windows reach them; finalizing clears the hooks and leaves the form registrations standing.
 */
#include "orv_lib/expr/ui/exprstartupui.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/expr/ui/eventformulas.h"
#include "orv_lib/expr/ui/formevalexpr.h"
#include "orv_lib/expr/ui/formulaeditor.h"
#include "orv_lib/proto/ui/editors/editform.h"

void InitExprWindows()
{
    RegisterFormClass<TfEvalExprEditFormula>();
    RegisterFormClass<TfEvalExprEventFormulasEditor>();
    InstallFormulaTools();
    EventFormulasEditorHook() = [](TExprsOfContent *Formulas, QWidget *Owner) {
        return EditEventFormulas(Formulas, nullptr, Owner);
    };
}

void FinalizeExprWindows()
{
    EventFormulasEditorHook() = nullptr;
    UninstallFormulaTools();
}
