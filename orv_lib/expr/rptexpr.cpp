/*
 * Compiles a report expression into a node tree and evaluates it. SetText checks the syntax and
 * then parses; the parser calls back into the hooks, which build nodes for numbers, fields,
 * functions and macros. The hooks share context_, the function whose arguments are being read, and
 * state_, which records whether an aggregate was met. From these they decide whether a field is
 * read directly, serves as a key or feeds an accumulator. With CheckOnly set they build no nodes.
 * The tree belongs to the parser, and the field lists merely point into it.
 */
#include "orv_lib/expr/rptexpr.h"

#include "orv_lib/expr/rptfuncs.h"
#include "orv_lib/platform/rtl/cleanup.h"

namespace rptexpr_cpp {

// The context value of a user function's arguments.
constexpr int UserFunctionContext = 6;

bool isTextField(const TField *f)
{
    switch (f->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

} // namespace rptexpr_cpp

TGeneratorFieldTextHook &GeneratorFieldTextHook()
{
    static TGeneratorFieldTextHook hook;
    return hook;
}

// ------------------------------------------------------------ field nodes

TFieldNode::TFieldNode(TExprParser *owner, TRptExpr *expression, const QString &fieldName)
    : TExprNode(owner), FieldName(fieldName), expression_(expression)
{
}

void TFieldNode::SetKindOf(const TField *field)
{
    // Numeric is the default, so a missing field, a date or another type that is neither text nor
    // boolean ends up numeric with length 0.
    Kind = ekNumeric;
    Length = 0;
    if (!field)
        return;
    if (rptexpr_cpp::isTextField(field)) {
        Kind = ekString;
        Length = field->Size();
    } else if (field->DataType() == ftBoolean) {
        Kind = ekBool;
    }
}

void TFieldNode::BindField(TDataSet *dataSet)
{
    // A name the data set lacks leaves Field null and Eval then gives null, while Kind and Length
    // keep their earlier values.
    Field = dataSet ? dataSet->FindField(FieldName) : nullptr;
    if (Field)
        SetKindOf(Field);
}

// The generator's value comes first, but just for fields of its own source data set. Next comes a
// non-empty text from the hook, and last the field's current value.
QVariant TFieldNode::Eval()
{
    if (!Field)
        return QVariant();
    IRptGenerator *gen = expression_ ? expression_->Generator() : nullptr;
    if (gen && Field->DataSet() && Field->DataSet() == gen->SourceDataSet()) {
        QVariant v;
        if (gen->GetFieldValue(Field->DataSet(), Field, v))
            return v;
    }
    if (const TGeneratorFieldTextHook &hook = GeneratorFieldTextHook()) {
        QString text;
        if (hook(Field->DataSet(), Field, text) && !text.isEmpty())
            return text;
    }
    return Field->Value();
}

TVFieldNode::TVFieldNode(TExprParser *owner, const TVirtualFieldInfo &info)
    : TExprNode(owner), DisplayName(info.DisplayName), Getter(info.Getter)
{
    Kind = TExprKind(info.Kind);
    Length = info.Length;
}

void TFNList::Add(TFieldNode *node, int flags)
{
    // The two lists run in parallel: the flags at an index belong to the node at the same index,
    // so both must change together.
    nodes_.append(node);
    flags_.append(flags);
}

void TFNList::Clear()
{
    nodes_.clear();
    flags_.clear();
}

void TFNList::BindFieldNodes(TDataSet *dataSet, int mask)
{
    for (int i = 0; i < nodes_.size(); ++i)
        if (flags_[i] & mask)
            nodes_[i]->BindField(dataSet);
}

double StrToFloatLenient(const QString &text)
{
    double v = 0;
    if (TryStrToFloat(text, v))
        return v;
    // Retries with the other separator. With a comma as the system separator, "1.5" fails at
    // first, becomes "1,5" and gives 1.5. With a point, "1,234.5" becomes "1.234.5", fails again
    // and gives 0.
    const QChar sep = FormatSettings().DecimalSeparator;
    const QChar other = sep == u'.' ? u',' : u'.';
    if (!text.contains(other))
        return 0;
    QString t = text;
    t.replace(other, sep);
    return TryStrToFloat(t, v) ? v : 0;
}

TField *FindFieldByDisplayName(TDataSet *dataSet, const QString &name)
{
    if (!dataSet)
        return nullptr;
    for (int i = 0; i < dataSet->Fields().Count(); ++i) {
        TField *f = dataSet->Fields()[i];
        // Compares display names without regard to case; the first match in field order wins.
        if (AnsiSameText(f->DisplayName(), name))
            return f;
    }
    return nullptr;
}

// ------------------------------------------------------------- expression

TRptExpr::TRptExpr(TAccumulator *accumulator) : acc_(accumulator)
{
    userFunctions_.SetCaseSensitive(false);
    userFunctions_.SetDuplicates(dupIgnore);
    userFunctions_.SetSorted(true);
    setupHooks();
}

TRptExpr::~TRptExpr()
{
    // The nodes go before anything they point into.
    accFields_.Clear();
    fieldNodes_.Clear();
    parser_.FreeNodes();
}

IRptGenerator *TRptExpr::Generator() const { return acc_ ? acc_->Owner() : nullptr; }

void TRptExpr::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == dataSet_)
        return;
    dataSet_ = dataSet;
    TStringList names;
    if (dataSet_)
        for (int i = 0; i < dataSet_->Fields().Count(); ++i)
            names.Add(AnsiUpperCase(dataSet_->Fields()[i]->DisplayName()));
    // The parser learns the variable names here, so the data set has to be set before the text
    // that uses them. Nodes already built are left alone.
    parser_.SetVariables(names);
}

void TRptExpr::setupHooks()
{
    // The lambdas hold this, so they stay tied to this object; a copied parser hook would still
    // call back into it.
    parser_.OnNumber = [this](TExprParser *p, const QString &t) { return onNumber(p, t); };
    parser_.OnConstant = [this](TExprParser *p, const QString &t) { return onConstant(p, t); };
    parser_.OnVariable = [this](TExprParser *p, const QString &t) { return onVariable(p, t); };
    parser_.OnField = [this](TExprParser *p, const QString &t) { return onField(p, t); };
    parser_.OnFunction = [this](TExprParser *p, const QString &t) { return onFunction(p, t); };
    parser_.OnUserFunction = [this](TExprParser *p, const QString &t) { return onUserFunction(p, t); };
    parser_.OnMacro = [this](TExprParser *p, const QString &t) { return onMacro(p, t); };
}

// The user function names: the report functions and the generator's.
void TRptExpr::prepareParser()
{
    // Rebuilt before a parse, since the names depend on the current generator. The list ignores
    // case and duplicates, so a name given by both sources enters once.
    userFunctions_.Clear();
    const TStringList &names = ReportFunctionNames();
    for (int i = 0; i < names.Count(); ++i)
        userFunctions_.Add(names.Get(i));
    TStringList raw;
    if (IRptGenerator *gen = Generator()) {
        if (const TStrings *u = gen->UserFunction())
            for (int i = 0; i < u->Count(); ++i)
                userFunctions_.Add(u->Get(i));
        if (const TStrings *u = gen->UserFunction2())
            raw.Assign(*u);
    }
    parser_.UserFunctions = &userFunctions_;
    parser_.SetRawFunctionNames(raw);
}

void TRptExpr::SetText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    // The lists go first because they point at nodes that FreeNodes destroys.
    accFields_.Clear();
    fieldNodes_.Clear();
    parser_.FreeNodes();
    root_ = nullptr;
    parsed_ = false;
    context_ = -1;
    distinct_ = false;
    if (text_.isEmpty()) {
        state_ = esEmpty;
        return;
    }
    state_ = esParsed;
    prepareParser();
    parser_.Text = text_;
    QString message;
    if (!parser_.CheckSyntax(message)) {
        // The closing point of the message is cut so that a colon and the quoted text can follow
        // it; the parser's own message goes on the next line.
        QString head = GetExprMessage(24);
        if (head.endsWith(u'.'))
            head.chop(1);
        throw EParseException(head + QStringLiteral(": \"") + text_ + QStringLiteral("\".\n") + message);
    }
    parse();
}

void TRptExpr::parse()
{
    // Set before the parse, so a text that throws here is not parsed again by Evaluate, which then
    // gives null.
    parsed_ = true;
    context_ = -1;
    macros_.clear();
    try {
        root_ = parser_.Parse(text_);
    } catch (...) {
        // The parser freed what this parse built.
        root_ = nullptr;
        accFields_.Clear();
        fieldNodes_.Clear();
        context_ = -1;
        throw;
    }
}

QVariant TRptExpr::Evaluate()
{
    // Parses late when SetText stopped before parse, as after a syntax error; the error can then
    // surface here as well.
    if (!parsed_ && state_ != esEmpty) {
        prepareParser();
        parse();
    }
    return root_ ? root_->Eval() : QVariant();
}

TExprKind TRptExpr::GetKind()
{
    if (!parsed_ && state_ != esEmpty) {
        prepareParser();
        parse();
    }
    return root_ ? root_->Kind : ekNumeric;
}

int TRptExpr::GetLength()
{
    if (!parsed_ && state_ != esEmpty) {
        prepareParser();
        parse();
    }
    return root_ ? root_->Length : 0;
}

// ------------------------------------------------------------------ hooks

bool TRptExpr::firstAggregateArgument(const TExprParser *p) const
{
    // True before the first separator of an aggregate other than COUNT. In SUM(A, B), A is read at
    // 0 separators and accumulates, while B is read at 1 and becomes a key.
    return p->InArguments && context_ >= agSum && context_ < agCount && p->ArgSeparators == 0;
}

TAccField *TRptExpr::wrap(TExprParser *p, TExprNode *node)
{
    // The value to accumulate comes from a node here, so the field argument is null; onVariable
    // passes a field and no node.
    TAccField *f = context_ == agAvg ? new TAVGAccField(p, node, nullptr, acc_, this)
                                     : new TAccField(p, context_, node, nullptr, acc_, this);
    accFields_.Add(f);
    return f;
}

void TRptExpr::useField(const QString &name, int flags)
{
    if (UsedFields)
        UsedFields->AddField(name, flags);
}

TExprNode *TRptExpr::onNumber(TExprParser *p, const QString &text)
{
    if (p->CheckOnly)
        return nullptr;
    const double v = StrToFloatLenient(text);
    if (firstAggregateArgument(p))
        return new TAccConst(p, v, acc_);
    return new TConstNode(p, v);
}

TExprNode *TRptExpr::onConstant(TExprParser *p, const QString &text)
{
    if (p->CheckOnly)
        return nullptr;
    // A text constant cannot be accumulated, but it is accepted as a later argument.
    if (firstAggregateArgument(p))
        p->RaiseMessage(22, {text});
    return new TConstNode(p, text);
}

TExprNode *TRptExpr::onVariable(TExprParser *p, const QString &name)
{
    if (p->CheckOnly) {
        // The check run records the name with flags 0 and looks up no field, so an unknown name is
        // reported when the tree is built.
        useField(name, 0);
        return nullptr;
    }
    IRptGenerator *gen = Generator();
    TField *field = gen ? gen->FindSourceField(name) : FindFieldByDisplayName(dataSet_, name);
    if (!field)
        p->RaiseMessage(10, {name});
    // Outside function arguments the field is read directly, which SubtotalOnly forbids; inside a
    // user function it is allowed.
    const bool outside = !p->InArguments || context_ < 0;
    if (outside || context_ == rptexpr_cpp::UserFunctionContext) {
        if (SubtotalOnly && outside)
            p->RaiseMessage(23);
        const int flags = outside ? fuDirect : fuInFunction;
        auto *node = new TFieldNode(p, this, field->FieldName());
        node->SetKindOf(field);
        // Once an aggregate has set the state to esAggregate, the node stays without a field until
        // BindField supplies one, and Eval gives null until then.
        if (state_ == esParsed)
            node->Field = field;
        fieldNodes_.Add(node, flags);
        useField(name, flags);
        return node;
    }
    if (!firstAggregateArgument(p)) {
        // A key or level of an aggregate, or what COUNT counts.
        auto *node = new TFieldNode(p, this, field->FieldName());
        node->SetKindOf(field);
        // Bound at once whatever the state, unlike the plain field nodes above.
        node->Field = field;
        fieldNodes_.Add(node, fuKey);
        useField(name, fuKey);
        return node;
    }
    TAccField *f = context_ == agAvg ? new TAVGAccField(p, nullptr, field, acc_, this)
                                     : new TAccField(p, context_, nullptr, field, acc_, this);
    accFields_.Add(f);
    useField(name, fuAggregated);
    return f;
}

TExprNode *TRptExpr::onField(TExprParser *p, const QString &name)
{
    if (p->CheckOnly)
        return nullptr;
    TVirtualFieldInfo info;
    IRptGenerator *gen = Generator();
    if (!gen || !gen->FindVirtualField(name, info))
        p->RaiseMessage(22, {name});
    if (SubtotalOnly && !p->InArguments)
        p->RaiseMessage(23);
    // Falls back to the name in the formula, so the node has a name to show.
    if (info.DisplayName.isEmpty())
        info.DisplayName = name;
    auto *node = new TVFieldNode(p, info);
    if (firstAggregateArgument(p))
        return wrap(p, node);
    return node;
}

TExprNode *TRptExpr::onFunction(TExprParser *p, const QString &name)
{
    const int aggregate = AggregateIndexOf(name);
    if (!p->CheckOnly) {
        if (aggregate < 0 || !acc_)
            p->RaiseMessage(22, {name});
        // An aggregate directly inside another is refused unless the inner one is COUNT:
        // SUM(COUNT(A)) passes, COUNT(SUM(A)) raises message 21.
        if (p->InArguments && context_ >= agSum && context_ <= agCount && aggregate != agCount)
            p->RaiseMessage(21);
    }
    const int saved = context_;
    context_ = aggregate;
    TExprNodeList args;
    {
        // Restores the enclosing context even when an argument throws; otherwise later fields
        // would be taken for arguments of this aggregate.
        const auto cleanUp = OnScopeExit([&] { context_ = saved; });
        p->ParseArguments(args);
    }
    state_ = esAggregate;
    if (p->CheckOnly)
        return nullptr;
    auto *call = new TAccFunc(p, args, aggregate, acc_);
    // The aggregate built last decides; an outer call is built after its arguments, so it
    // overrides a nested one.
    distinct_ = call->Distinct();
    return call;
}

TExprNode *TRptExpr::onUserFunction(TExprParser *p, const QString &name)
{
    const int savedContext = context_;
    const int savedState = state_;
    // Shares context_ with the aggregate indexes, so this value must not equal one of them.
    context_ = rptexpr_cpp::UserFunctionContext;
    state_ = esParsed;
    QString raw;
    TExprNodeList args;
    auto restore = [&] {
        context_ = savedContext;
        // An aggregate among the arguments must stay recorded, so the saved state returns only
        // when none was met.
        if (state_ != esAggregate)
            state_ = savedState;
    };
    {
        const auto cleanUp = OnScopeExit([&] { restore(); });
        p->ReadParenText(true, raw);
        if (p->FindRawFunctionName(name))
            p->ParseRawArguments(args);
        else
            p->ParseArguments(args);
    }
    if (p->CheckOnly)
        return nullptr;
    // Three sources in order: the built-in report functions, a node from the generator, and last a
    // node that asks the generator for a number by name and raw text.
    TExprNode *node = CreateReportFunctionNode(p, name, raw, args);
    if (!node)
        if (IRptGenerator *gen = Generator())
            node = gen->GetFunctionNode(p, name, raw.trimmed(), args);
    if (!node) {
        const QString argText = raw.trimmed();
        // Reads the generator and dataSet_ when evaluated, not when parsed, so a later SetDataSet
        // takes effect. Without a generator the value is 0.
        TFuncEvaluator evaluator = [this](const QString &fn, const QString &text, double &value) {
            value = 0;
            if (IRptGenerator *gen = Generator())
                gen->GetFunctionValue(dataSet_, fn, value, text);
        };
        node = new TCommonFuncNode(p, name, argText, evaluator);
    }
    // The context is the enclosing one again here. In SUM(F(A)), A became a plain field node
    // inside F, and the whole call F(A) is wrapped as the accumulated value.
    if (firstAggregateArgument(p))
        return wrap(p, node);
    return node;
}

TExprNode *TRptExpr::onMacro(TExprParser *p, const QString &name)
{
    if (p->CheckOnly)
        return nullptr;
    IRptGenerator *gen = Generator();
    QString text;
    if (gen)
        gen->GetMacroValue(name, text);
    if (text.isEmpty()) {
        if (gen)
            gen->MacroNotFound(name);
        return nullptr;
    }
    const QString key = name.toUpper();
    // macros_ holds the expansions in progress, in upper case. If A contains B and B contains A,
    // the second A throws instead of recursing without end.
    if (macros_.contains(key))
        throw EParseException(Format(QStringLiteral("The macro %%%s%% refers to itself"), name));
    TExprParser sub;
    sub.OnNumber = p->OnNumber;
    sub.OnConstant = p->OnConstant;
    sub.OnVariable = p->OnVariable;
    sub.OnField = p->OnField;
    sub.OnFunction = p->OnFunction;
    sub.OnUserFunction = p->OnUserFunction;
    sub.OnMacro = p->OnMacro;
    sub.SetVariables(*p->Variables());
    sub.UserFunctions = p->UserFunctions;
    sub.SetRawFunctionNames(*p->RawFunctionNames());
    // The macro text is read as if it stood at this spot: as the first argument of SUM its field
    // accumulates, after one separator it becomes a key.
    sub.InArguments = p->InArguments;
    sub.ArgSeparators = p->ArgSeparators;
    macros_.append(key);
    TExprNode *root = nullptr;
    {
        // Removed when the expansion ends, also on an exception, so one formula may use the same
        // macro twice side by side.
        const auto cleanUp = OnScopeExit([&] { macros_.removeLast(); });
        root = sub.Parse(text);
    }
    // The nodes must move to the outer parser before sub is destroyed, because root is one of
    // them.
    p->AdoptNodes(sub);
    return root;
}
