#pragma once
// The formula language: a recursive-descent parser that turns a formula text
// into a tree of typed nodes, and the nodes' evaluation.  The parser knows
// operators, brackets, literals and the shapes of names; what a name means
// (a field, a variable, a function, a macro) is decided by the hooks its
// owner sets.

#include "orv_lib/platform/rtf/rtftext.h" // IsRtfText
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <vector>

// Value kinds of formulas.
enum TExprKind : int { ekNumeric = 0, ekString = 1, ekBool = 2 };

// Syntax and type errors of formulas.
ORV_DECLARE_EXCEPTION(EParseException, Exception);
// Joining a rich text with "+" when no rich-text support is installed.
ORV_DECLARE_EXCEPTION(ERichTextJoinError, Exception);

// Operator codes.
enum TExprOperator : int {
    opNone = 0,
    opAdd = 1,
    opSub = 2,
    opDiv = 3,
    opMul = 4,
    opEQ = 5,
    opGT = 6,
    opLT = 7,
    opGE = 8,
    opLE = 9,
    opNE = 10,
    opAnd = 11,
    opOr = 12,
    opNot = 13,
};
QString ExprOperatorText(int op);

// Null as 0 or the empty text.
bool VariantIsNull(const QVariant &v);
double VariantToFloat(const QVariant &v);
qint64 VariantToInt(const QVariant &v);
QString VariantToStr(const QVariant &v);
// By the variant rules: numbers are true when not 0, texts "true"/"false"
// or numbers; null and other texts raise EConvertError.
bool VariantToBool(const QVariant &v);

double MinFloat(double a, double b);
double MaxFloat(double a, double b);

class TExprParser;

// A node of a formula tree: a kind and text length fixed when it is built,
// and a pass tag.  Nodes belong to the parser that built them.
class TExprNode : public TObject
{
public:
    // Registers the node with its owner (none: the caller frees it).
    explicit TExprNode(TExprParser *owner);
    ~TExprNode() override;

    TExprKind Kind = ekNumeric;
    int Length = 0;
    // Pass tag: an integer or, for the totals, the call the node belongs to.
    qintptr Tag = 0;
    // Levels of nodes below and including this one (the parser bounds it,
    // since evaluation recurses over it).
    int Depth = 1;

    virtual void SetTag(qintptr tag) { Tag = tag; }
    virtual QString GetText() const = 0;
    virtual bool HasKind(TExprKind kind) { return Kind == kind; }
    virtual QVariant Eval() = 0;
    TExprParser *Owner() const { return owner_; }

private:
    friend class TExprParser;
    TExprParser *owner_;
};

// A constant value; made from a list of values it has alternatives, of
// which the first is the value, and it can switch to another alternative's
// kind when an operator needs it.
class TConstNode : public TExprNode
{
public:
    TConstNode(TExprParser *owner, const QVariant &value);

    QString GetText() const override;
    bool HasKind(TExprKind kind) override;
    QVariant Eval() override { return value_; }
    const QVariant &Value() const { return value_; }
    static TExprKind KindOf(const QVariant &v);

private:
    QVariant value_;
    QVariantList alternatives_;
};

// An operator with one or two operands.
class TOpNode : public TExprNode
{
public:
    // Checks the operands and the kinds (EParseException with messages 18,
    // 19 and 25) and fixes the node's kind, length and evaluation.
    TOpNode(TExprParser *owner, int op, TExprNode *left, TExprNode *right);

    void SetTag(qintptr tag) override;
    QString GetText() const override;
    QVariant Eval() override;

    int Operator() const { return op_; }
    bool Unary() const { return unary_; }
    TExprNode *Left() const { return left_; }
    TExprNode *Right() const { return right_; }
    // The kind of the operands (the node's own kind is BOOL for comparisons).
    TExprKind OperandKind() const { return operandKind_; }

private:
    int op_;
    TExprNode *left_;
    TExprNode *right_;
    bool unary_ = false;
    TExprKind operandKind_ = ekNumeric;
};

// Argument nodes of a call (not owned).
class TExprNodeList : public TObject
{
public:
    int Count() const { return int(nodes_.size()); }
    void AddNode(TExprNode *node) { nodes_.append(node); }
    TExprNode *GetNode(int index) const { return nodes_.value(index); }
    void AssignFrom(const TExprNodeList &other) { nodes_ = other.nodes_; }
    void Clear() { nodes_.clear(); }
    const QList<TExprNode *> &Nodes() const { return nodes_; }

private:
    QList<TExprNode *> nodes_;
};

// Field names (upper case) a report expression uses, with usage flags.
class TUsedFieldList : public TStringList
{
public:
    TUsedFieldList();
    // Adds the upper-cased name (or finds it), ORs flags into its set and
    // gives its index.
    int AddField(const QString &name, int flags);
    int GetFlags(int index) const;
};

// Where the messages of the expression language come from (the statistic
// reports install one); an empty answer gives the default text.
class IExprMessageProvider
{
public:
    virtual ~IExprMessageProvider() = default;
    virtual QString ExprMessage(int n) = 0;
};
void SetExprMessageProvider(IExprMessageProvider *provider);
IExprMessageProvider *ExprMessageProvider();
// The text of expression message n (10 to 27; 30 to 32 the steps of a
// report run; 33 and 34 of the column name check, 53 the page word of
// report footers; 64 to 68 the question of a stopped batch), and that text
// formatted.
QString GetExprMessage(int n);
QString FormatExprMessage(int n, const QVariantList &args);
QString DefaultExprMessage(int n);

// Joins two rich-text documents into one (the rich-text layer installs it).
class IRichTextJoiner
{
public:
    virtual ~IRichTextJoiner() = default;
    virtual QString JoinRichTexts(const QString &left, const QString &right) = 0;
};
void SetRichTextJoiner(IRichTextJoiner *joiner);

// Whether a name is a registered calc procedure (consulted for calls).
using TCalcProcedureNameTest = std::function<bool(const QString &name)>;
void SetCalcProcedureNameTest(TCalcProcedureNameTest test);

// Aggregate names known to every parser: SUM, MIN, STRSUM, MAX, AVG, COUNT.
const TStringList &AggregateNames();

using TExprParserHook = std::function<TExprNode *(TExprParser *parser, const QString &text)>;

enum TExprToken : int {
    etEnd,
    etLParen,
    etRParen,
    etComma,
    etPercent,
    etOperator,
    etNumber,
    etString,
    etField,
    etIdent,
};

class TExprParser : public TComponent
{
    Q_OBJECT
public:
    // Nesting of brackets and argument lists, and depth of the tree.
    static constexpr int MaxNesting = 200;
    static constexpr int MaxDepth = 1000;

    explicit TExprParser(QObject *owner = nullptr);
    ~TExprParser() override;

    QString Text;
    TStringList *Variables() const { return variables_; }
    void SetVariables(const TStrings &list);
    TStrings *UserFunctions = nullptr;
    TStringList *RawFunctionNames() const { return rawFunctionNames_; }
    void SetRawFunctionNames(const TStrings &list);
    bool FindRawFunctionName(const QString &name) const;
    bool CheckOnly = false;
    bool InArguments = false;
    int ArgSeparators = 0;

    TExprParserHook OnVariable;
    TExprParserHook OnField;
    TExprParserHook OnNumber;
    TExprParserHook OnConstant;
    TExprParserHook OnFunction;
    TExprParserHook OnMacro;
    TExprParserHook OnUserFunction;

    // Parses Text; the root node (none when a hook gave none).  On an error
    // the nodes built by this parse are freed.
    TExprNode *Parse();
    TExprNode *Parse(const QString &text)
    {
        Text = text;
        return Parse();
    }
    // Parses without building operator nodes; false with the message on an
    // error.
    bool CheckSyntax(QString &message);

    // For hooks that build calls: the argument list after the current token.
    void ParseArguments(TExprNodeList &list);
    void ParseRawArguments(TExprNodeList &list);
    void ReadParenText(bool keepPosition, QString &text);

    bool IsVariable(const QString &name) const;
    bool IsFunctionCall(const QString &name);
    bool IsUserFunctionCall(const QString &name);
    bool PeekOpenParen();

    // The current token.
    TExprToken Token() const { return token_; }
    int TokenOperator() const { return tokenOp_; }
    const QString &TokenText() const { return tokenText_; }
    int Position() const { return pos_; }

    // Frees every node this parser owns.
    void FreeNodes();
    int NodeCount() const { return int(nodes_.size()); }
    // Takes over every node of another parser (which then owns none).
    void AdoptNodes(TExprParser &from);

    [[noreturn]] void RaiseMessage(int n, const QVariantList &args = {}) const;

private:
    friend class TExprNode;

    void nextToken();
    TExprNode *logical();
    TExprNode *notExpr();
    TExprNode *comparison();
    TExprNode *additive();
    TExprNode *term();
    TExprNode *factor();
    TExprNode *primary();
    TExprNode *callHook(const TExprParserHook &hook, const QString &text);
    TExprNode *build(int op, TExprNode *left, TExprNode *right);
    void freeFrom(size_t mark);
    void enter();
    void leave() { --nesting_; }

    TStringList *variables_;
    TStringList *rawFunctionNames_;
    std::vector<TExprNode *> nodes_;
    bool freeing_ = false;

    int pos_ = 0;
    TExprToken token_ = etEnd;
    int tokenOp_ = opNone;
    QString tokenText_;
    int nesting_ = 0;
    int argDepth_ = 0;
};
