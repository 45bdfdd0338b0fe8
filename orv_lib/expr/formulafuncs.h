#pragma once
// The built-in functions of form formulas: the fixed list of function names
// (the index is the function id) and the function classes that check their
// arguments at parse time and compute their values.

#include "orv_lib/expr/funcnodes.h"

// Number of formula function names.
constexpr int FormulaFunctionCount = 189;
// The names in id order, case kept.
const QStringList &FormulaFunctionNameList();
// The id of a name (case-insensitive), -1 when none.
int FormulaFunctionId(const QString &name);
// True for the 1-based positions 122 to 139 and 142 (data-set and form functions).
bool IsDataSetFunctionId(int position);
// True when the id has a function class here.
bool HasFormulaFunctionClass(int id);
bool IsClassFormulaFunction(const QString &name);
// The built-in node of a name with a class, or none.
TExprNode *CreateClassFormulaFunctionNode(TExprParser *parser, const QString &name, const TExprNodeList &args);

// Set by the formula editor while it test-evaluates; message functions do nothing then.
bool &FormulaTestMode();
// 1 browse, 2 edit, 3 insert; kept by the record editor form.
int &CurrentEditorState();

// A number in Russian words ("ноль" for 0).
QString NumberToRussianText(double value);

class TLC;

// The call templates the formula editor shows: LCFunc, 188 lines for the
// ids 0 to 187 (key = 100 + the id, the data-set and form functions keyed
// by their names), and LCFuncEx with the extended FIND and FINDNEAREST.
class TdmEvalExprComFunc : public QObject
{
public:
    TdmEvalExprComFunc();
    TLC *LCFunc, *LCFuncEx;
};
TdmEvalExprComFunc *GetEvalExprComFunc();
// The key of the first line of lc whose text starts with name and "(";
// the empty text when none.  Answers are kept per name.
QString FindFunctionDescriptionKey(const QString &name, TLC *lc);
