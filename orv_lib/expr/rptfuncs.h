#pragma once
// The functions of report expressions (15 names with their own, simpler
// rules than the formula functions of forms) and the calc procedures: named
// routines that a host program registers and that report expressions and
// the report processor call with the argument texts of a call.

#include "orv_lib/expr/funcnodes.h"

class QObject;

// A calc procedure failure that becomes the call's result text; also the
// refused duplicate registration.
ORV_DECLARE_EXCEPTION(ECalcProcedureError, Exception);

constexpr int ReportFunctionCount = 15;
// The 15 names, sorted (the report generator recognises calls with it).
const TStringList &ReportFunctionNames();
// The index of a name (letter case ignored) in the fixed order IF, YEAR,
// MONTH, DAY, HOUR, MINUTE, SECOND, SUBSTR, UPPERCASE, LOWERCASE, INTTOSTR,
// STRTOINT, FLOATTOSTR, DATESTR, NUMERICNULL; -1 when none.
int ReportFunctionIndex(const QString &name);

// Gives argument index's text and value (null outside the list).
using TCalcArgGetter = std::function<void(int index, QString &text, QVariant &value)>;

class TFunctionParams : public TObject
{
public:
    // argText is split at ";" (blanks outside double quotes separate too,
    // double quotes group).
    TFunctionParams(const QString &argText, int flags, TCalcArgGetter argGetter, QObject *owner);
    ~TFunctionParams() override;

    TStringList *Params; // owned
    // 1 when a report expression calls, 0 when the report processor does.
    int Flags;
    TCalcArgGetter ArgGetter;
    QObject *Owner;
};

// A calc procedure: parameters, the call text, out result text, out value;
// true when it handled the call.  ECalcProcedureError it raises becomes the
// result text.
using TCalcProcedure =
    std::function<bool(TFunctionParams &params, const QString &callText, QString &resultText, QVariant &value)>;

// The registry: names (letter case ignored) with their procedures.  Empty
// unless the host program registers procedures.
const TStringList &CalcProcedureRegistry();
// ECalcProcedureError (rep_proc 21) when the name is taken.
void RegisterCalcProcedure(const QString &name, TCalcProcedure procedure);
void UnregisterCalcProcedure(const QString &name);
bool IsCalcProcedureName(const QString &name);

// "[call text]: "message"".
QString FormatCalcError(const QString &callText, const QString &message);

// Runs the procedure whose name the call text names (the text before "(",
// blanks trimmed); false when no procedure has that name.  The argument
// text is the bracketed content after the name, brackets nesting, letter
// case kept.  A missing bracket pair, a missing argument getter or an
// ECalcProcedureError of the procedure make the result text and the value
// the bracketed error text, and the answer true.
bool RunCalcProcedure(QString &callText, QString &resultText, QVariant &value, int flags,
                      const TCalcArgGetter &argGetter, QObject *owner);

// A call of a calc procedure from a report expression: its value is what
// the procedure gave (unassigned when it did not handle the call).
class TExternalFunction : public TExUserFuncNode
{
public:
    TExternalFunction(TExprParser *owner, const QString &name, const TExprNodeList &args);
    void Initialize() override;
    QVariant Eval() override;
    // The value and text of argument node index; null outside the list.
    void GetArgText(int index, QString &text, QVariant &value);
};

// The node of a report function or calc procedure call; none for any other
// name.  Argument errors raise the function's exception class with message
// 26 alone.
TExprNode *CreateReportFunctionNode(TExprParser *parser, const QString &name, const QString &argText,
                                    const TExprNodeList &args);
