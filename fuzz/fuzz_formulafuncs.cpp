// The built-in formula functions with hostile arguments: a formula text
// whose calls of the function names reach the function classes, and whose
// fields ([name]) stand for awkward values (NaN, infinities, the largest
// numbers, nulls, lists, empty and long texts).  Argument and conversion
// errors are the normal answers; anything else is a fault.
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/expr/formulafuncs.h"

#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace fuzz_formulafuncs_cpp {

QVariant fieldValue(const QString &name)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QString n = name.trimmed().toLower();
    if (n == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (n == u"inf")
        return inf;
    if (n == u"-inf")
        return -inf;
    if (n == u"max")
        return std::numeric_limits<double>::max();
    if (n == u"min")
        return std::numeric_limits<double>::lowest();
    if (n == u"tiny")
        return std::numeric_limits<double>::denorm_min();
    if (n == u"i64")
        return std::numeric_limits<qint64>::max();
    if (n == u"-i64")
        return std::numeric_limits<qint64>::min();
    if (n == u"i32")
        return std::numeric_limits<int>::min();
    if (n == u"null")
        return QVariant();
    if (n == u"nullstr")
        return QVariant(QMetaType(QMetaType::QString));
    if (n == u"list")
        return QVariantList{QVariant(), QString()};
    if (n == u"empty")
        return QString();
    if (n == u"long")
        return QString(70000, u'9');
    if (n == u"true")
        return true;
    if (n.startsWith(u"n:")) {
        bool ok = false;
        const double d = n.mid(2).toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    return name;
}

} // namespace fuzz_formulafuncs_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz_support::app();
    // Message functions and statements do nothing while formulas are tried.
    FormulaTestMode() = true;
    static TStringList *names = [] {
        auto *l = new TStringList();
        l->SetCaseSensitive(false);
        for (const QString &n : FormulaFunctionNameList())
            if (IsClassFormulaFunction(n))
                l->Add(n);
        return l;
    }();
    // The first byte picks the decimal separator and the editor state.
    const uint8_t mode = data[0];
    FormatSettings().DecimalSeparator = (mode & 1) ? QLatin1Char(',') : QLatin1Char('.');
    CurrentEditorState() = (mode >> 1) & 3;
    TExprParser p;
    p.UserFunctions = names;
    p.OnField = [](TExprParser *ps, const QString &t) -> TExprNode * {
        return new TConstNode(ps, fuzz_formulafuncs_cpp::fieldValue(t));
    };
    p.OnUserFunction = [](TExprParser *ps, const QString &name) -> TExprNode * {
        TExprNodeList args;
        ps->ParseArguments(args);
        if (TExprNode *n = CreateClassFormulaFunctionNode(ps, name, args))
            return n;
        return new TConstNode(ps, QVariant());
    };
    p.Text = fuzz_support::text(data + 1, size - 1);
    try {
        if (TExprNode *root = p.Parse()) {
            root->GetText();
            root->Eval();
        }
    } catch (const Exception &) {
    }
    return 0;
}
