#pragma once
// The start-up of the formula windows (after InitProtoWindows): the
// formula editor's form class, and the formula services of the windows
// below: the user buttons' formula editing and evaluation
// (UserBtnServices().EditFormulaText, .EvaluateFormFormula) and the list
// and grid dialogs' barcode formula editor (BarcodeFormulaEditHook).
void InitExprWindows();
// The services unset again.
void FinalizeExprWindows();
