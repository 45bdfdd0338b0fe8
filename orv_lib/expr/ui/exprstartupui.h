#pragma once
// The start-up of the formula windows (after InitProtoWindows): the form
// classes of the formula editor and the event formulas editor, and the
// formula services of the windows below: the user buttons' formula editing
// and evaluation (UserBtnServices().EditFormulaText, .EvaluateFormFormula),
// the list and grid dialogs' barcode formula editor (BarcodeFormulaEditHook)
// and the record editors' event formulas editor (EventFormulasEditorHook).
void InitExprWindows();
// The services unset again.
void FinalizeExprWindows();
