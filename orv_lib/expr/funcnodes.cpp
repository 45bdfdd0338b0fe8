/*
 * Gives formula function calls their text, argument checks and evaluation. A plain call hands its
 * raw argument text to an evaluator callback, while a call with argument nodes rebuilds that text
 * from them and evaluates them into Values. Derived classes run the checks from Initialize, which
 * Create calls after construction.
 */
#include "orv_lib/expr/funcnodes.h"

TCommonFuncNode::TCommonFuncNode(TExprParser *owner, const QString &name, const QString &argText,
                                 TFuncEvaluator evaluator)
    : TExprNode(owner), Name(name), ArgText(argText), Evaluator(std::move(evaluator))
{
}

QString TCommonFuncNode::GetText() const { return Name + QLatin1Char('(') + ArgText + QLatin1Char(')'); }

QVariant TCommonFuncNode::Eval()
{
    double value = 0;
    if (Evaluator)
        Evaluator(Name, ArgText, value);
    return value;
}

TExUserFuncNode::TExUserFuncNode(TExprParser *owner, const QString &name, const TExprNodeList &args)
    : TCommonFuncNode(owner, name, QString())
{
    Args.AssignFrom(args);
    QStringList texts;
    for (TExprNode *a : Args.Nodes()) {
        texts << a->GetText();
        // One level above the deepest argument: argument depths 0 and 2 give at least 3.
        Depth = std::max(Depth, a->Depth + 1);
    }
    ArgText = texts.join(u',');
}

void TExUserFuncNode::SetTag(qintptr tag)
{
    TExprNode::SetTag(tag);
    for (TExprNode *a : Args.Nodes())
        a->SetTag(tag);
}

QVariant TExUserFuncNode::Eval()
{
    // Cleared first, so a repeated evaluation does not append behind the old values and shift the
    // positions Value reads.
    Values.clear();
    for (TExprNode *a : Args.Nodes())
        Values.append(a->Eval());
    return QVariant();
}

void TExUserFuncNode::RaiseArgumentError() const
{
    throw EParseException(Name + QStringLiteral(": ") + GetExprMessage(26));
}

void TExUserFuncNode::CheckArgumentCount(int min, int max) const
{
    if (ArgCount() < min || ArgCount() > max)
        RaiseArgumentError();
}

void TExUserFuncNode::CheckArguments(std::initializer_list<int> kinds) const
{
    // The count is compared first, so Arg(i) below stays within the arguments.
    if (ArgCount() != int(kinds.size()))
        RaiseArgumentError();
    int i = 0;
    for (int k : kinds) {
        if (k != AnyKind && Arg(i)->Kind != k)
            RaiseArgumentError();
        ++i;
    }
}
