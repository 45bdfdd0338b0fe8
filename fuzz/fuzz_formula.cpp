// The formula parser and evaluation over any text: parse errors and
// conversion errors are the normal answers; anything else is a fault.
#include "orv_lib/expr/exprparser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the decimal separator and whether hooks are set.
    const uint8_t mode = data[0];
    FormatSettings().DecimalSeparator = (mode & 1) ? QLatin1Char(',') : QLatin1Char('.');
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TExprParser p;
    TStringList funcs;
    funcs.Add(QStringLiteral("F"));
    p.UserFunctions = &funcs;
    if (mode & 2) {
        p.OnField = [](TExprParser *ps, const QString &t) -> TExprNode * {
            return new TConstNode(ps, t.size() % 2 ? QVariant(t) : QVariant(QVariantList{QVariant(), QString()}));
        };
        p.OnUserFunction = [](TExprParser *ps, const QString &) -> TExprNode * {
            TExprNodeList args;
            ps->ParseArguments(args);
            return new TConstNode(ps, double(args.Count()));
        };
        p.OnMacro = [](TExprParser *ps, const QString &t) -> TExprNode * { return new TConstNode(ps, t); };
    }
    QString message;
    p.Text = text;
    p.CheckSyntax(message);
    try {
        if (TExprNode *root = p.Parse()) {
            root->GetText();
            root->Eval();
        }
    } catch (const Exception &) {
    }
    return 0;
}
