#pragma once
// Formulas over the data of a form: the formula text scanner (references in
// braces or square brackets, quoted texts, comments), the named data sets
// of a form and the executor that converts references into valN names,
// parses and evaluates a formula.

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/expr/exprparser.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

class TDataSet;
class TField;
class TExprNodeList;
class TLC;

// An error of the formula text scanner: message, start and length of the
// faulty piece of the text.
class EExprError : public Exception
{
public:
    EExprError(const QString &message, int start, int length) : Exception(message), Start(start), Length(length) {}
    QString ClassName() const override { return QStringLiteral("EExprError"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new EExprError(*this); }
    int Start;
    int Length;
};
// Refuses an action with a message (the message functions raise it).
ORV_DECLARE_EXCEPTION(EMsgError, EDBKernelUserAbort);
// Ends an action silently.
ORV_DECLARE_EXCEPTION(EMsgAbort, EAbort);
// A reference that cannot be converted.
ORV_DECLARE_EXCEPTION(EExprExecConv, Exception);

// The texts of the formula layer: LC1, LCExprEvents, LCEventDescr and
// lcEvalExprParseErr.
class TdmEvalExprConst : public QObject
{
public:
    TdmEvalExprConst();
    TLC *LC1, *LCExprEvents, *LCEventDescr, *lcEvalExprParseErr;
};
TdmEvalExprConst *GetEvalExprConst();

// The formula text scanner (no state).
class TEditorUtils
{
public:
    // Token kinds given to the callback.
    enum { tkString = 0, tkBracketed = 1, tkSeparator = 2, tkWord = 3 };
    using TTokenCallback = std::function<bool(QString &token, int start, int kind)>;

    static QChar PairChar(QChar c);
    // Takes the enclosing pair off a trimmed text; the opening character,
    // or 0 when the text is not enclosed.
    static QChar Unquote(QString &text);
    static QString ParseErrText(int n);
    static QString ParseErrTextByName(const QString &name);
    // Splits text into strings, bracketed pieces, separators and words; the
    // callback may change a token or stop the scan (false).  An open bracket
    // or string at the end raises EExprError with text 116 or 117.
    static void Tokenize(const QString &text, const QString &openChars, const QString &quoteChars, QStringList &result,
                         const TTokenCallback &callback);
    static void TokenizeQuiet(const QString &text, const QString &openChars, const QString &quoteChars,
                              QStringList &result, const TTokenCallback &callback);
    static bool IsValName(const QString &text);
    static QString ValName(int n);
    static int ValIndex(const QString &text);
    // Removes /* ... */ comments outside single-quoted texts.
    static void StripComments(QString &text);
};

class TExprDataset : public TObject
{
public:
    QPointer<TDataSet> DataSet;
    QString Name;
    QString Title;
    bool Passive = false;
    bool HasReadOnly = false;
};

class TExprDatasets : public TIdxStringList
{
public:
    TExprDatasets();
    // An existing name stays as it is.
    TExprDataset *Add(TDataSet *dataSet, const QString &name, bool passive = false, const QString &title = QString());
    TExprDataset *FindByName(const QString &name) const;
    TExprDataset *FindByDataSet(const TDataSet *dataSet) const;
    TExprDataset *Item(int i) const { return static_cast<TExprDataset *>(GetObject(i)); }
    void AssignFrom(const TExprDatasets &other);
};

// One reference of a converted formula.
class TFldDescr : public TObject
{
public:
    QChar Bracket;
    bool IsFilter = false;
    bool NoCheck = false;
    QString DataSetName;
    QString FieldName;
    bool IsNull = false;
    // The field found last and its data set (checked before each use).
    TDataSet *CachedDataSet = nullptr;
    TField *CachedField = nullptr;
};

class TConvExpr : public TObject
{
public:
    QString Text;
    std::vector<std::unique_ptr<TFldDescr>> Fields;
};

// A host's functions: a node for a name the built-in functions do not
// build, or none.
using TFormulaFunctionFactory = std::function<TExprNode *(TExprParser *parser, const QString &name,
                                                          const QString &argText, const TExprNodeList &args)>;
TFormulaFunctionFactory &FormulaFunctionFactory();
// The names of the formula functions (the parser's UserFunctions).
TStringList &FormulaFunctionNames();
// Refills a list with the built-in function names, sorted.
void RestoreFormulaFunctionNames(TStringList &list);
// The built-in function node of a name, or none.
using TBuiltinFunctionMaker = std::function<TExprNode *(TExprParser *parser, const QString &name,
                                                        const QString &argText, const TExprNodeList &args)>;
void SetBuiltinFunctionMaker(TBuiltinFunctionMaker maker);
TExprNode *CreateFormulaFunctionNode(TExprParser *parser, const QString &name, const QString &argText,
                                     const TExprNodeList &args);

class TCompiledFormula;

class TExprExecutor : public TObject
{
public:
    TExprExecutor();
    ~TExprExecutor() override;

    TExprDatasets &Datasets() { return datasets_; }
    // Put before the messages of errors ("name: ").
    QString Name;

    // The value of a formula text; an empty text gives an invalid value.
    void Evaluate(const QString &text, QVariant &value);
    void EvaluateText(const QString &text, QVariant &value);
    TConvExpr *Convert(const QString &text);
    void Execute(TConvExpr *conv, QVariant &value);
    // A formula converted and parsed once, evaluated again for every row:
    // its references read the current values at each evaluation.
    std::unique_ptr<TCompiledFormula> Compile(const QString &text);

    TDataSet *GetDataSetByName(const QString &name) const;
    TField *FindFieldOf(const QString &dataSetName, const QString &fieldName) const;

    virtual TExprNode *ResolveIdentifier(TExprParser *parser, const QString &text);
    // A variable's value; false when there is none.
    virtual bool GetVariable(const QString &name, QVariant &value);
    virtual void GetReferenceValue(TFldDescr *descr, bool &isText, QVariant &value);

    // The field a reference reads (none when missing).
    TField *ReferenceField(const TFldDescr *descr) const;

private:
    friend class TCompiledFormula;
    void setupParser(TExprParser &parser);
    TExprNode *resolveFunction(TExprParser *parser, const QString &name);

    TExprDatasets datasets_;
    TConvExpr *current_ = nullptr;
};

class TCompiledFormula
{
public:
    ~TCompiledFormula();
    QVariant Eval();
    TExprNode *Root() const { return root_; }

private:
    friend class TExprExecutor;
    TCompiledFormula() = default;
    std::unique_ptr<TConvExpr> conv_;
    std::unique_ptr<TExprParser> parser_;
    TExprNode *root_ = nullptr;
};

// The event kinds of event formulas as lines "1=caption", ...; each line's
// object (an integer, not a pointer) tells what the kind needs: 0 nothing,
// 1 a data set, 2 a data set and a result field.
void FillEventKinds(TStrings &list);
QString EventKindCaption(int kind);
// Which kind a field's value has in formulas.
TExprKind FieldValueKind(const TField *field);
bool IsTextField(const TField *field);
