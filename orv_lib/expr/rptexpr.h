#pragma once
// Report expressions: every formula of the report generator (a calculated
// field, a group total, a detail cell, a virtual field) compiled with its
// own parser, whose hooks turn source field display names, [virtual
// fields], numbers, the aggregates SUM, AVG, MIN, STRSUM, MAX and COUNT,
// user functions and %macros% into nodes.  Aggregates become totals nodes
// bound to the run's accumulator; plain fields read the current row.  The
// expression records which fields it uses and how.

#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/rptgenintf.h"

class TRptExpr;

// Usage flags of a field in a report expression.
enum TFieldUsage : int {
    fuKey = 1,        // a key or level argument of an aggregate
    fuInFunction = 2, // read inside the arguments of a function
    fuDirect = 4,     // read directly
    fuAggregated = 8, // the first argument of an aggregate
};

// A source field read in the current row.
class TFieldNode : public TExprNode
{
public:
    TFieldNode(TExprParser *owner, TRptExpr *expression, const QString &fieldName);

    QString FieldName;
    TField *Field = nullptr;

    // Kind and length from a field: STRING with its size for text fields,
    // BOOL for boolean fields, else NUMERIC.
    void SetKindOf(const TField *field);
    // Binds the field of that name in dataSet (none when missing).
    void BindField(TDataSet *dataSet);
    QString GetText() const override { return FieldName; }
    // The generator's field-value event for a field of its source data
    // set, else a non-empty text of the generator's field-text hook, else
    // the field's value.
    QVariant Eval() override;

private:
    TRptExpr *expression_;
};

// A virtual field of the report.
class TVFieldNode : public TExprNode
{
public:
    TVFieldNode(TExprParser *owner, const TVirtualFieldInfo &info);

    QString DisplayName;
    std::function<QVariant()> Getter;

    QString GetText() const override { return DisplayName; }
    QVariant Eval() override { return Getter ? Getter() : QVariant(); }
};

// The field nodes of an expression with their usage flags.
class TFNList : public TObject
{
public:
    void Add(TFieldNode *node, int flags);
    int Count() const { return int(nodes_.size()); }
    TFieldNode *Items(int i) const { return nodes_.value(i); }
    int Flags(int i) const { return flags_.value(i); }
    void Clear();
    // Binds every node whose flags share a bit with mask to dataSet.
    void BindFieldNodes(TDataSet *dataSet, int mask);

private:
    QList<TFieldNode *> nodes_;
    QList<int> flags_;
};

// The number of a text; a text with the other decimal separator ("," when
// the locale's is ".", else ".") is read with the locale's; 0 when it is
// no number.
double StrToFloatLenient(const QString &text);
// The first field whose display name equals name (letter case ignored).
TField *FindFieldByDisplayName(TDataSet *dataSet, const QString &name);

class TRptExpr : public TObject
{
public:
    // Expression states.
    enum { esEmpty = 0, esParsed = 1, esAggregate = 2 };

    explicit TRptExpr(TAccumulator *accumulator = nullptr);
    ~TRptExpr() override;

    TAccumulator *Accumulator() const { return acc_; }
    // The accumulator's generator, or none.
    IRptGenerator *Generator() const;

    TDataSet *DataSet() const { return dataSet_; }
    // A new data set makes the upper-cased display names of its fields the
    // parser's variables.
    void SetDataSet(TDataSet *dataSet);

    const QString &Text() const { return text_; }
    // Compiles a changed text; EParseException on an error (a syntax error
    // as message 24 with the expression and the parser's message).
    void SetText(const QString &text);

    // The value, kind and length of the root node (the text is parsed
    // first when that has not happened); an empty expression is null,
    // NUMERIC, length 0.
    QVariant Evaluate();
    TExprKind GetKind();
    int GetLength();
    TExprNode *Root() const { return root_; }

    TAccFieldList &AccFields() { return accFields_; }
    TFNList &FieldNodes() { return fieldNodes_; }
    TUsedFieldList *UsedFields = nullptr; // attached by the generator
    bool SubtotalOnly = false;            // set for total expressions
    bool Distinct() const { return distinct_; }
    int State() const { return state_; }
    TExprParser &Parser() { return parser_; }

private:
    void setupHooks();
    void prepareParser();
    void parse();
    bool firstAggregateArgument(const TExprParser *p) const;
    TAccField *wrap(TExprParser *p, TExprNode *node);
    void useField(const QString &name, int flags);

    TExprNode *onNumber(TExprParser *p, const QString &text);
    TExprNode *onConstant(TExprParser *p, const QString &text);
    TExprNode *onVariable(TExprParser *p, const QString &name);
    TExprNode *onField(TExprParser *p, const QString &name);
    TExprNode *onFunction(TExprParser *p, const QString &name);
    TExprNode *onUserFunction(TExprParser *p, const QString &name);
    TExprNode *onMacro(TExprParser *p, const QString &name);

    TAccumulator *acc_;
    TExprParser parser_;
    TStringList userFunctions_;
    TDataSet *dataSet_ = nullptr;
    QString text_;
    TExprNode *root_ = nullptr;
    bool parsed_ = false;
    int state_ = esEmpty;
    // The aggregate whose arguments are being parsed (-1 none, 6 a user
    // function).
    int context_ = -1;
    bool distinct_ = false;
    QStringList macros_; // the macros being expanded
    TAccFieldList accFields_;
    TFNList fieldNodes_;
};
