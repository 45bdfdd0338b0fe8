#pragma once
// What the formula language asks of the report generator that runs it; the
// report generator implements it.

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class TDataSet;
class TExprNode;
class TExprNodeList;
class TExprParser;
class TField;
class TStrings;

// A virtual (calculated) field of a report: its value getter (which
// evaluates the field's own expression), the kind and length of that
// expression and its display name.
struct TVirtualFieldInfo {
    std::function<QVariant()> Getter;
    int Kind = 0;
    int Length = 0;
    QString DisplayName;
};

class IRptGenerator
{
public:
    virtual ~IRptGenerator() = default;
    // The generator's field-value event: true when it gave the value.
    virtual bool GetFieldValue(TDataSet *dataSet, TField *field, QVariant &value) = 0;
    // For a negative level, the group id that many steps up from groupId;
    // -1 when an id is missing.
    virtual int GetAncestorGroupId(int groupId, int level) = 0;

    // The data set whose rows the report runs over.
    virtual TDataSet *SourceDataSet() const { return nullptr; }
    // The field of a source display name (letter case ignored), or none.
    virtual TField *FindSourceField(const QString &name)
    {
        (void)name;
        return nullptr;
    }
    // A virtual field of that name; false when there is none.
    virtual bool FindVirtualField(const QString &name, TVirtualFieldInfo &info)
    {
        (void)name, (void)info;
        return false;
    }
    // The function-value event (a user function without a node of its
    // own): true when the event is set and gave result.
    virtual bool GetFunctionValue(TDataSet *dataSet, const QString &name, double &result, const QString &argText)
    {
        (void)dataSet, (void)name, (void)result, (void)argText;
        return false;
    }
    // The function-node event: a node (owned by parser) for a user
    // function that the report functions do not know; none: the call's
    // value comes from the function-value event.
    virtual TExprNode *GetFunctionNode(TExprParser *parser, const QString &name, const QString &argText,
                                       const TExprNodeList &args)
    {
        (void)parser, (void)name, (void)argText, (void)args;
        return nullptr;
    }
    // The macro-value event: the text of %name% (empty: none).
    virtual bool GetMacroValue(const QString &name, QString &text)
    {
        (void)name, (void)text;
        return false;
    }
    // Called when a macro gives no text.
    virtual void MacroNotFound(const QString &name) { (void)name; }
    // User function names: calls with parsed arguments (UserFunction) and
    // calls whose argument is raw text (UserFunction2); none: no names.
    virtual const TStrings *UserFunction() const { return nullptr; }
    virtual const TStrings *UserFunction2() const { return nullptr; }
};

// The generator's global field-text hook (data set, field, out text): a
// non-empty text replaces the field's value in report expressions.
using TGeneratorFieldTextHook = std::function<bool(TDataSet *dataSet, TField *field, QString &text)>;
TGeneratorFieldTextHook &GeneratorFieldTextHook();
