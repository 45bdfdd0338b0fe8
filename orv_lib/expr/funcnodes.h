#pragma once
// Function calls of the formula tree: a call whose value an outside
// evaluator gives, and the base of the built-in functions, whose argument
// nodes are evaluated into an array.

#include "orv_lib/expr/exprparser.h"

#include <initializer_list>

// Argument errors of the function classes (formula and report functions).
ORV_DECLARE_EXCEPTION(ECJException, EParseException);
ORV_DECLARE_EXCEPTION(ESTRFuncException, EParseException);
ORV_DECLARE_EXCEPTION(EDATEFuncException, EParseException);
ORV_DECLARE_EXCEPTION(ETIMEFuncexception, EParseException);

// The evaluator of a TCommonFuncNode: name, raw argument text, out value.
using TFuncEvaluator = std::function<void(const QString &name, const QString &argText, double &value)>;

class TCommonFuncNode : public TExprNode
{
public:
    TCommonFuncNode(TExprParser *owner, const QString &name, const QString &argText, TFuncEvaluator evaluator = {});

    QString Name;
    QString ArgText;
    TFuncEvaluator Evaluator;

    QString GetText() const override;
    // The evaluator's value; 0 without one.
    QVariant Eval() override;
};

// A call with argument nodes (still owned by the parser).  Create builds a
// node and runs its Initialize, where function classes check their
// arguments and fix their kind and length.
class TExUserFuncNode : public TCommonFuncNode
{
public:
    // Any kind of argument, for CheckArguments.
    static constexpr int AnyKind = -1;

    TExUserFuncNode(TExprParser *owner, const QString &name, const TExprNodeList &args);

    template <class T, class... A>
    static T *Create(A &&...args)
    {
        T *node = new T(std::forward<A>(args)...);
        node->Initialize();
        return node;
    }

    virtual void Initialize() {}
    void SetTag(qintptr tag) override;
    // Evaluates every argument into Values, in order; gives null.
    QVariant Eval() override;

    int ArgCount() const { return Args.Count(); }
    TExprNode *Arg(int index) const { return Args.GetNode(index); } // from 0
    // Value of argument i (from 1) after Eval.
    QVariant Value(int i) const { return Values.value(i - 1); }

    TExprNodeList Args;
    QVariantList Values;

protected:
    // "NAME: " and message 26; function classes raise their own class.
    [[noreturn]] virtual void RaiseArgumentError() const;
    // The arguments must be exactly these kinds (AnyKind: not checked).
    void CheckArguments(std::initializer_list<int> kinds) const;
    void CheckArgumentCount(int min, int max) const;
};
