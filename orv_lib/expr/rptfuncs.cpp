/*
 * Supplies the nodes behind function calls in report expressions: a fixed set of report functions
 * and the calc procedures a host program registers. CreateReportFunctionNode looks a name up among
 * the fixed names first, where its index selects a maker that builds and initializes the node, and
 * then in the registry, which leads to a TExternalFunction. Initialize checks the arguments and
 * sets Kind and Length when the node is made; Eval computes the value later. An external call
 * looks its procedure up again by name at each Eval, so a procedure unregistered in between gives
 * a null value.
 */
#include "orv_lib/expr/rptfuncs.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <cmath>
#include <limits>

namespace rptfuncs_cpp {

// The position of a name selects the entry of Makers, so both tables must keep the same order:
// "SUBSTR" is 7 and Makers[7] builds TSUBSTRFunc. Names must be upper case, because
// ReportFunctionIndex compares them with an upper-cased text.
const char *const Names[ReportFunctionCount] = {"IF",        "YEAR",      "MONTH",       "DAY",      "HOUR",
                                                "MINUTE",    "SECOND",    "SUBSTR",      "UPPERCASE", "LOWERCASE",
                                                "INTTOSTR",  "STRTOINT",  "FLOATTOSTR",  "DATESTR",  "NUMERICNULL"};

// Selects the exception class that RaiseArgumentError throws; xkStr has no case of its own there
// and takes the default branch.
enum TExcKind { xkNone, xkStr, xkCJ, xkDate, xkTime };

// Base of the report functions: message 26 alone, as the function's
// exception class, for every argument error.
class TReportFunc : public TExUserFuncNode
{
public:
    // Classes that inherit this constructor get xkStr, so their argument errors are
    // ESTRFuncException.
    TReportFunc(TExprParser *owner, const QString &name, const TExprNodeList &args, TExcKind exc = xkStr)
        : TExUserFuncNode(owner, name, args), exc_(exc)
    {
    }
    // Tells apart the functions that share one class; Make sets it after construction and before
    // Initialize.
    int Part = 0;

protected:
    [[noreturn]] void RaiseArgumentError() const override
    {
        // Every branch of the switch throws, which [[noreturn]] requires; a kind added without a
        // case ends in the default.
        const QString text = GetExprMessage(26);
        switch (exc_) {
        case xkCJ: throw ECJException(text);
        case xkDate: throw EDATEFuncException(text);
        case xkTime: throw ETIMEFuncexception(text);
        case xkNone: throw EParseException(text);
        default: throw ESTRFuncException(text);
        }
    }
    void Result(TExprKind kind, int length = 0)
    {
        Kind = kind;
        Length = length;
    }
    // At least min arguments, the first of that kind.
    void CheckFirst(int min, int max, TExprKind first) const
    {
        // The count is checked before Arg(0) is touched; every caller passes a minimum of 1, so
        // the first argument exists when its kind is read.
        CheckArgumentCount(min, max);
        if (Arg(0)->Kind != first)
            RaiseArgumentError();
    }
    QVariant ArgValue(int i) const { return Arg(i)->Eval(); } // from 0

private:
    TExcKind exc_;
};

// The IF function: a Boolean condition and two branches that must be of one kind, since the node
// can declare only one Kind.
class TCJFunc : public TReportFunc
{
public:
    TCJFunc(TExprParser *o, const QString &n, const TExprNodeList &a) : TReportFunc(o, n, a, xkCJ) {}
    void Initialize() override
    {
        CheckArguments({ekBool, AnyKind, AnyKind});
        if (Arg(1)->Kind != Arg(2)->Kind)
            RaiseArgumentError();
        const TExprKind kind = Arg(1)->Kind;
        // A string result takes the longer branch so that either value fits: lengths 10 and 25
        // give 25. For other kinds the second argument's length is used.
        Result(kind, kind == ekString ? std::max(Arg(1)->Length, Arg(2)->Length) : Arg(1)->Length);
    }
    // Only the chosen branch is evaluated, so an error or a costly call in the other one has no
    // effect.
    QVariant Eval() override { return VariantToBool(ArgValue(0)) ? ArgValue(1) : ArgValue(2); }
};

// YEAR, MONTH, DAY (Part 0, 1, 2).
class TDATEFunc : public TReportFunc
{
public:
    // The exception kind is a parameter so that TTIMEFunc can reuse Initialize and Eval and still
    // raise its own class.
    TDATEFunc(TExprParser *o, const QString &n, const TExprNodeList &a, TExcKind x = xkDate) : TReportFunc(o, n, a, x)
    {
    }
    void Initialize() override
    {
        CheckArguments({ekNumeric});
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        try {
            // Four slots, because the time decoder fills a fourth part after hour, minute and
            // second; the date decoder uses three. Part picks one of the first three.
            int p[4] = {};
            decode(VariantToFloat(ArgValue(0)), p);
            return int(qint16(p[Part]));
        } catch (const std::exception &) {
            // A failing conversion or decoding gives 0, so one bad value does not stop the report.
            return 0;
        }
    }

protected:
    // The only step that differs between date and time functions; Eval calls it with the converted
    // number.
    virtual void decode(double d, int *p) { DecodeDate(d, p[0], p[1], p[2]); }
};

// HOUR, MINUTE, SECOND (Part 0, 1, 2).
class TTIMEFunc : public TDATEFunc
{
public:
    TTIMEFunc(TExprParser *o, const QString &n, const TExprNodeList &a) : TDATEFunc(o, n, a, xkTime) {}

protected:
    void decode(double d, int *p) override { DecodeTime(d, p[0], p[1], p[2], p[3]); }
};

// The characters from position from (a start of 0 or less is the first
// character), count of them.
class TSUBSTRFunc : public TReportFunc
{
public:
    using TReportFunc::TReportFunc;
    void Initialize() override
    {
        CheckArguments({ekString, ekNumeric, ekNumeric});
        // Only a constant count is known at this point: SUBSTR(x, 2, 5) declares length 5, while a
        // computed count, or a constant that cannot be read as a number, leaves 256.
        auto *c = dynamic_cast<TConstNode *>(Arg(2));
        int length = 256;
        if (c) {
            try {
                // The bound is applied before narrowing to int: -3 becomes 0 and a count above the
                // int range becomes its maximum.
                length = int(qBound<qint64>(0, VariantToInt(c->Value()), qint64(std::numeric_limits<int>::max())));
            } catch (const std::exception &) {
            }
        }
        Result(ekString, length);
    }
    QVariant Eval() override
    {
        try {
            const QString s = VariantToStr(ArgValue(0));
            const qint64 from = std::max<qint64>(1, VariantToInt(ArgValue(1)));
            const qint64 count = VariantToInt(ArgValue(2));
            // Nothing is left to copy when the count is not positive or the start lies behind the
            // last character.
            if (count <= 0 || from > s.size())
                return QString();
            // Positions count from 1 but mid counts from 0. For "ABCDE", start 4 and count 10
            // become mid(3, 5), which stops at the end and gives "DE".
            return s.mid(from - 1, qMin<qint64>(count, s.size()));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

// LOWERCASE (Part 0) and UPPERCASE (Part 1).
class TSTRCASEFunc : public TReportFunc
{
public:
    using TReportFunc::TReportFunc;
    void Initialize() override
    {
        CheckArguments({ekString});
        Result(ekString, Arg(0)->Length);
    }
    QVariant Eval() override
    {
        const QString s = VariantToStr(ArgValue(0));
        // Part comes from the Makers entry: 1 at the place of UPPERCASE, 0 at that of LOWERCASE.
        return Part == 1 ? AnsiUpperCase(s) : AnsiLowerCase(s);
    }
};

// Formats the first argument as a whole number; a value that cannot be converted gives an empty
// text.
class TIntToStrFunc : public TReportFunc
{
public:
    using TReportFunc::TReportFunc;
    void Initialize() override
    {
        // The upper limit is the int maximum, so further arguments are accepted and ignored.
        CheckFirst(1, std::numeric_limits<int>::max(), ekNumeric);
        Result(ekString, 30);
    }
    QVariant Eval() override
    {
        try {
            return QString::number(VariantToInt(ArgValue(0)));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

// Reads a decimal whole number from a text; the result is 0 rather than an error when the text is
// none.
class TStrToIntFunc : public TReportFunc
{
public:
    using TReportFunc::TReportFunc;
    void Initialize() override
    {
        CheckFirst(1, std::numeric_limits<int>::max(), ekString);
        Result(ekNumeric);
    }
    QVariant Eval() override
    {
        bool ok = false;
        // The whole trimmed text must be a number that fits 64 bits: " 42 " gives 42, while "4.5",
        // "12a" and an empty text give 0.
        const qint64 v = VariantToStr(ArgValue(0)).trimmed().toLongLong(&ok, 10);
        return ok ? v : qint64(0);
    }
};

// Formats a number with an optional format text as second argument.
class TFloatToStrFunc : public TReportFunc
{
public:
    using TReportFunc::TReportFunc;
    void Initialize() override
    {
        CheckFirst(1, std::numeric_limits<int>::max(), ekNumeric);
        Result(ekString, 30);
    }
    QVariant Eval() override
    {
        try {
            // The kind of the second argument is not checked in Initialize; it is turned into text
            // here. Without it two decimals are shown.
            const QString format = ArgCount() > 1 ? VariantToStr(ArgValue(1)) : QStringLiteral("0.00");
            return FormatFloat(format, VariantToFloat(ArgValue(0)));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

// Formats the date part of a number, with an optional format text as second argument.
class TDATESTRFunc : public TReportFunc
{
public:
    using TReportFunc::TReportFunc;
    void Initialize() override
    {
        CheckFirst(1, 2, ekNumeric);
        Result(ekString, 30);
    }
    QVariant Eval() override
    {
        try {
            // A second argument that is not of string kind is passed over in favour of the default
            // format instead of being refused.
            const QString format = ArgCount() > 1 && Arg(1)->Kind == ekString ? VariantToStr(ArgValue(1))
                                                                              : QStringLiteral("dd/mm/yyyy");
            // The fraction of a date value is its time of day; trunc drops it, so 45000.75 is
            // formatted as 45000 and a format with hours shows midnight.
            return FormatDateTime(format, std::trunc(VariantToFloat(ArgValue(0))));
        } catch (const std::exception &) {
            return QString();
        }
    }
};

// A numeric null for report columns.
class TNumericNullFunc : public TReportFunc
{
public:
    TNumericNullFunc(TExprParser *o, const QString &n, const TExprNodeList &a) : TReportFunc(o, n, a, xkNone) {}
    // The arguments are not checked, so a call may carry any number of them. The kind stays
    // numeric although the value is null.
    void Initialize() override { Result(ekNumeric); }
    QVariant Eval() override { return QVariant(); }
};

using TMaker = TExprNode *(*)(TExprParser *, const QString &, const TExprNodeList &);

// Gives each class and part pair a plain function of the same signature, so that all of them fit
// in the Makers table.
template <class T, int P = 0>
TExprNode *Make(TExprParser *p, const QString &n, const TExprNodeList &a)
{
    auto *node = new T(p, n, a);
    node->Part = P;
    try {
        node->Initialize();
    } catch (...) {
        // When Initialize refuses the arguments the caller never receives the node, so it is
        // deleted here before the exception goes on.
        delete node;
        throw;
    }
    return node;
}

// The classes in name order.
const TMaker Makers[ReportFunctionCount] = {
    &Make<TCJFunc>,         &Make<TDATEFunc, 0>,   &Make<TDATEFunc, 1>,     &Make<TDATEFunc, 2>,
    &Make<TTIMEFunc, 0>,    &Make<TTIMEFunc, 1>,   &Make<TTIMEFunc, 2>,     &Make<TSUBSTRFunc>,
    &Make<TSTRCASEFunc, 1>, &Make<TSTRCASEFunc, 0>, &Make<TIntToStrFunc>,   &Make<TStrToIntFunc>,
    &Make<TFloatToStrFunc>, &Make<TDATESTRFunc>,   &Make<TNumericNullFunc>,
};

// Wraps a procedure in a TObject, since a string list can attach only objects to its names.
class TCalcEntry : public TObject
{
public:
    explicit TCalcEntry(TCalcProcedure p) : Procedure(std::move(p)) {}
    TCalcProcedure Procedure;
};

// Built at the first call and never destroyed, so host code can register from static initializers
// and unregister during shutdown.
TStringList &registry()
{
    static TStringList *list = [] {
        // The list owns its entries, so deleting a name also frees its TCalcEntry.
        auto *l = new TStringList(true);
        l->SetCaseSensitive(false);
        // Find searches by halves and needs the sorted order, with the letter case rule it was
        // sorted by.
        l->SetSorted(true);
        l->SetDuplicates(dupError);
        return l;
    }();
    return *list;
}

// The content between the "(" at open and its matching ")"; false when
// the brackets do not close.
bool bracketContent(const QString &text, qsizetype open, QString &content)
{
    // Depth reaches 0 at the bracket that closes the first one. In "F(a(b)c)" with open 1 it goes
    // 1, 2, 1, 0 and ends at position 7, so the content is mid(2, 5), "a(b)c".
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'(') {
            ++depth;
        } else if (text[i] == u')' && --depth == 0) {
            content = text.mid(open + 1, i - open - 1);
            return true;
        }
    }
    return false;
}

} // namespace rptfuncs_cpp

// Positions in this sorted list differ from those of ReportFunctionIndex: IF has index 0 there but
// stands behind DATESTR here. Never use a position from this list to pick a maker.
const TStringList &ReportFunctionNames()
{
    static const TStringList *names = [] {
        auto *l = new TStringList();
        for (const char *n : rptfuncs_cpp::Names)
            l->Add(QString::fromLatin1(n));
        l->SetCaseSensitive(false);
        l->SetSorted(true);
        return l;
    }();
    return *names;
}

int ReportFunctionIndex(const QString &name)
{
    // Blanks around the name and letter case do not matter: " year " gives 1.
    const QString upper = name.trimmed().toUpper();
    for (int i = 0; i < ReportFunctionCount; ++i)
        if (upper == QLatin1String(rptfuncs_cpp::Names[i]))
            return i;
    return -1;
}

// ---------------------------------------------------------- calc procedures

TFunctionParams::TFunctionParams(const QString &argText, int flags, TCalcArgGetter argGetter, QObject *owner)
    : Params(new TStringList()), Flags(flags), ArgGetter(std::move(argGetter)), Owner(owner)
{
    // Delimiter and quote character must be set before the text, which is split at once by them:
    // a;"b;c" gives the two items a and b;c.
    Params->SetDelimiter(u';');
    Params->SetQuoteChar(u'"');
    Params->SetDelimitedText(argText);
}

TFunctionParams::~TFunctionParams() { delete Params; }

const TStringList &CalcProcedureRegistry() { return rptfuncs_cpp::registry(); }

void RegisterCalcProcedure(const QString &name, TCalcProcedure procedure)
{
    TStringList &r = rptfuncs_cpp::registry();
    const QString key = name.trimmed();
    int i = 0;
    // An empty name is refused in the same way as a taken one. Find ignores letter case, so "calc"
    // is taken once "CALC" is registered.
    if (key.isEmpty() || r.Find(key, i))
        throw ECalcProcedureError(Format(LCText(QStringLiteral("rep_proc"), 21), key));
    r.AddObject(key, new rptfuncs_cpp::TCalcEntry(std::move(procedure)));
    // Parsers accept calls of registered names.
    SetCalcProcedureNameTest(&IsCalcProcedureName);
}

// An unknown name is ignored. Nodes already built for the name stay usable and evaluate to null.
void UnregisterCalcProcedure(const QString &name)
{
    TStringList &r = rptfuncs_cpp::registry();
    int i = 0;
    if (r.Find(name.trimmed(), i))
        r.Delete(i);
}

// Also handed to the parsers as their test for callable names, so it must accept what
// RunCalcProcedure can find.
bool IsCalcProcedureName(const QString &name)
{
    int i = 0;
    return rptfuncs_cpp::registry().Find(name.trimmed(), i);
}

QString FormatCalcError(const QString &callText, const QString &message)
{
    return Format(QStringLiteral("[%s]: \"%s\""), callText, message);
}

bool RunCalcProcedure(QString &callText, QString &resultText, QVariant &value, int flags,
                      const TCalcArgGetter &argGetter, QObject *owner)
{
    using namespace rptfuncs_cpp;
    TStringList &r = registry();
    // The procedure of the exact name before the bracket.
    const qsizetype open = callText.indexOf(u'(');
    // Without a bracket the whole text is the name, so a registered name alone still gets as far
    // as the missing bracket error below.
    const QString name = (open < 0 ? callText : callText.left(open)).trimmed();
    int index = 0;
    if (name.isEmpty() || !r.Find(name, index))
        return false;
    // A copy, so the procedure can unregister its own name while it runs without destroying the
    // function being executed.
    const TCalcProcedure procedure = static_cast<TCalcEntry *>(r.GetObject(index))->Procedure;
    // Only ECalcProcedureError becomes a result text; other exceptions pass on to the caller.
    try {
        QString argText;
        if (open < 0 || !bracketContent(callText, open, argText))
            throw ECalcProcedureError(LCText(QStringLiteral("rep_proc"), 20));
        if (!argGetter)
            throw ECalcProcedureError(QStringLiteral("Not assigned default calc procedure"));
        // The parameters live only for this call, so a procedure must not keep a reference to
        // them.
        TFunctionParams params(argText, flags, argGetter, owner);
        return procedure(params, callText, resultText, value);
    } catch (const ECalcProcedureError &e) {
        resultText = FormatCalcError(callText, e.Message());
        // Text and value both carry the error and the answer is true, so the message shows in the
        // report where the value would stand.
        value = resultText;
        return true;
    }
}

TExternalFunction::TExternalFunction(TExprParser *owner, const QString &name, const TExprNodeList &args)
    : TExUserFuncNode(owner, name, args)
{
}

// What a procedure returns is unknown before it runs, so every call is declared as a string and
// the arguments are not checked.
void TExternalFunction::Initialize()
{
    Kind = ekString;
    Length = 255;
}

void TExternalFunction::GetArgText(int index, QString &text, QVariant &value)
{
    if (index < 0 || index >= ArgCount()) {
        text.clear();
        value = QVariant();
        return;
    }
    // An argument is evaluated only when the procedure asks for it, and again each time it asks.
    value = Arg(index)->Eval();
    text = Arg(index)->GetText();
}

QVariant TExternalFunction::Eval()
{
    // The brackets are needed because RunCalcProcedure refuses a call without them. They stay
    // empty: Params holds no argument texts here, and the procedure reads its arguments through
    // the getter.
    QString callText = Name + QStringLiteral("()");
    QString resultText;
    QVariant value;
    // The getter refers to this node, so it must not be kept beyond the call.
    const TCalcArgGetter getter = [this](int i, QString &text, QVariant &v) { GetArgText(i, text, v); };
    if (RunCalcProcedure(callText, resultText, value, 1, getter, Owner()))
        return value;
    return QVariant();
}

TExprNode *CreateReportFunctionNode(TExprParser *parser, const QString &name, const QString &argText,
                                    const TExprNodeList &args)
{
    (void)argText;
    // The fixed functions come first, so a calc procedure registered as YEAR is not reached from a
    // report expression.
    const int index = ReportFunctionIndex(name);
    if (index >= 0)
        return rptfuncs_cpp::Makers[index](parser, name.trimmed().toUpper(), args);
    if (IsCalcProcedureName(name))
        return TExUserFuncNode::Create<TExternalFunction>(parser, name.trimmed(), args);
    return nullptr;
}
