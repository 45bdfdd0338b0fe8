#include "orv_lib/dbkernel/meta/macroinfo.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include "orv_lib/dbkernel/meta/ffparser.h"

#include <QtCore/QList>

#include <algorithm>

namespace macroinfo_cpp {

int closerOf(int kind)
{
    switch (kind) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    default:
        return 0;
    }
}

// Reads the argument list after "(" (the current token); ends with the
// closing ")" as the current token, or at the end of the text.
QStringList readArguments(TFFParser &p, const QString &text)
{
    QStringList args;
    qint64 argStart = -1;
    bool afterComma = false;
    QList<int> groups;
    for (;;) {
        const int k = p.NextToken();
        if (k == fftEnd) {
            if (argStart >= 0)
                args << text.mid(argStart);
            else if (afterComma)
                args << QString();
            return args;
        }
        if (p.InName()) {
            // A quoted name hides its commas and brackets.
            if (argStart < 0)
                argStart = p.SourcePos();
            continue;
        }
        if (groups.isEmpty() && (k == ',' || k == ')')) {
            if (argStart >= 0)
                args << text.mid(argStart, p.SourcePos() - argStart);
            else if (k == ',')
                args << QString();
            argStart = -1;
            afterComma = k == ',';
            if (k == ')')
                return args;
            continue;
        }
        if (argStart < 0)
            argStart = p.SourcePos();
        if (const int closer = closerOf(k))
            groups.append(closer);
        else if (!groups.isEmpty() && k == groups.last())
            groups.removeLast();
    }
}

} // namespace macroinfo_cpp

TMacroInfo::TMacroInfo() = default;
TMacroInfo::~TMacroInfo() = default;

void TMacroInfo::Clear()
{
    names_.clear();
    bodies_.clear();
    index_.reset();
}

void TMacroInfo::AddMacros(const QString &text)
{
    index_.reset();
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(u'\r', u'\n');
    const QStringList lines = all.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // A trailing line break gives no extra empty line.
        if (i == lines.size() - 1 && lines[i].isEmpty() && i > 0)
            break;
        QString line = lines[i];
        int b = 0;
        while (b < line.size() && line[b].unicode() <= 32)
            ++b;
        line = line.mid(b);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            names_ << QString();
            bodies_ << QString();
            continue;
        }
        names_ << line.mid(1, eq - 1);
        bodies_ << line.mid(eq + 1);
    }
}

int TMacroInfo::IndexOf(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    if (!index_) {
        index_ = std::make_unique<QHash<QString, int>>();
        // The first of equal names answers.
        for (int i = int(names_.size()) - 1; i >= 0; --i)
            if (!names_[i].isEmpty())
                index_->insert(AnsiUpperCase(names_[i]), i);
    }
    return index_->value(AnsiUpperCase(name), -1);
}

void TMacroInfo::Expand(const QString &text, const std::optional<QStringList> &arguments, QString &result) const
{
    QList<int> chain;
    expand(text, arguments, chain, 0, result);
}

void TMacroInfo::expand(const QString &text, const std::optional<QStringList> &arguments, QList<int> &chain,
                        int depth, QString &result) const
{
    using namespace macroinfo_cpp;
    if (!text.contains(u'%')) {
        result = text;
        return;
    }
    // The calls that led here, and last (none: -1) after them.
    auto chainText = [&](int last) {
        QStringList n;
        for (int i : chain)
            n << QLatin1Char('%') + names_[i];
        if (last >= 0)
            n << QLatin1Char('%') + names_[last];
        return n.join(QStringLiteral(" -> "));
    };
    auto tooLong = [&](int last) {
        const QString where = chainText(last);
        return EParserError(Format(QStringLiteral("SQL macro expansion grows by more than %d characters"),
                                   MaxExpansionGrowth) +
                            (where.isEmpty() ? QString() : QStringLiteral(": ") + where));
    };
    if (depth >= MaxMacroDepth)
        throw EParserError(Format(QStringLiteral("SQL macro calls are nested more than %d levels deep"), MaxMacroDepth));
    TFFParser p;
    p.EncloseStrings = true;
    p.SkipComments = true;
    p.QuotedNames = true;
    p.SetText(text);
    p.Reset();
    // Changes are made in order: the result is the text between them and
    // their replacements, joined once at the end.
    QList<QStringView> pieces;
    QStringList replacements;
    const qsizetype calls = text.count(u'%');
    pieces.reserve(2 * calls + 1);
    replacements.reserve(calls);
    qint64 copied = 0;
    // Length of the result so far; it may grow past the text's own length
    // by MaxExpansionGrowth at most.
    qint64 length = 0;
    const qint64 limit = text.size() + qint64(MaxExpansionGrowth);
    auto replace = [&](qint64 from, qint64 to, const QString &with, int macro) {
        length += (from - copied) + with.size();
        if (length > limit)
            throw tooLong(macro);
        pieces.append(QStringView(text).mid(copied, from - copied));
        replacements.append(with);
        pieces.append(QStringView(replacements.last()));
        copied = std::min<qint64>(to, text.size());
    };
    int k = p.Token();
    while (k != fftEnd) {
        if (k != '%') {
            k = p.NextToken();
            continue;
        }
        const qint64 callStart = p.SourcePos();
        k = p.NextToken();
        if (k == fftIdent) {
            const int index = IndexOf(p.TokenString());
            if (index < 0) {
                k = p.NextToken();
                continue;
            }
            qint64 callEnd = p.TokenEndPos();
            std::optional<QStringList> callArgs;
            k = p.NextToken();
            if (k == '(') {
                const QStringList raw = readArguments(p, text);
                QStringList expanded;
                for (const QString &a : raw) {
                    QString e;
                    expand(a, arguments, chain, depth + 1, e);
                    expanded << e;
                }
                callArgs = expanded;
                callEnd = p.Token() == ')' ? p.TokenEndPos() : text.size();
                k = p.NextToken();
            }
            if (chain.contains(index))
                throw EParserError(Format(QStringLiteral("SQL macro %%%s calls itself: %s"), names_[index],
                                          chainText(index)));
            chain.append(index);
            QString body;
            expand(bodies_[index], callArgs, chain, depth + 1, body);
            chain.removeLast();
            replace(callStart, callEnd, body, index);
        } else if (k == fftInteger) {
            const QString number = p.TokenString();
            int n = 0;
            if (number.size() <= 4 && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
                n = number.toInt();
            else
                n = StrToInt(number);
            QString with;
            if (arguments && n <= arguments->size()) {
                if (n < 1)
                    throw EStringListError(Format(QStringLiteral("List index out of bounds (%d)"), n - 1));
                with = arguments->at(n - 1);
            }
            replace(callStart, p.TokenEndPos(), with, -1);
            k = p.NextToken();
        } else if (k != fftEnd) {
            k = p.NextToken();
        }
    }
    pieces.append(QStringView(text).mid(copied));
    qsizetype total = 0;
    for (const QStringView &v : pieces)
        total += v.size();
    if (total > limit)
        throw tooLong(-1);
    QString out(total, Qt::Uninitialized);
    QChar *to = out.data();
    for (const QStringView &v : pieces) {
        std::copy_n(v.data(), v.size(), to);
        to += v.size();
    }
    result = out;
}

quint32 CategoriesToMask(const QString &commaText)
{
    quint32 mask = 0;
    if (commaText.isEmpty())
        return 0;
    for (const QString &item : commaText.split(u',')) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        if (ok && n >= 1 && n <= 32)
            mask |= quint32(1) << (n - 1);
    }
    return mask;
}
