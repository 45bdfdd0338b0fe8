#include "orv_lib/expr/ui/exprstartupui.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/expr/ui/formevalexpr.h"
#include "orv_lib/expr/ui/formulaeditor.h"

void InitExprWindows()
{
    RegisterFormClass<TfEvalExprEditFormula>();
    InstallFormulaTools();
}

void FinalizeExprWindows() { UninstallFormulaTools(); }
