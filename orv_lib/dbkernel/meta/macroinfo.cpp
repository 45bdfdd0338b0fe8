#include "orv_lib/dbkernel/meta/macroinfo.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include "orv_lib/dbkernel/meta/ffparser.h"

#include <QtCore/QList>

#include <algorithm>
#include <utility>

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

// What one expansion keeps while it runs: the calls that led to the current
// one, the expansions already made, and the work done.
struct TMacroInfo::TExpansion
{
    struct TKey
    {
        int macro;
        // No argument list ("%name") differs from an empty one ("%name()").
        bool hasArguments;
        QStringList arguments;
        bool operator==(const TKey &o) const
        {
            return macro == o.macro && hasArguments == o.hasArguments && arguments == o.arguments;
        }
        friend size_t qHash(const TKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.macro, k.hasArguments, k.arguments);
        }
    };
    // A body's expansion, and how many levels below the body its calls went
    // (-1: none), since the depth is bounded.  Which macros a body calls
    // depends on its text alone (arguments are expanded before the call,
    // replacements are not scanned again), so one that expanded once calls
    // none of the chain that leads to it later: that would be a loop.
    struct TDone
    {
        QString text;
        int height;
    };
    QList<int> chain;
    QHash<TKey, TDone> done;
    qint64 calls = 0;
    qint64 work = 0;
    qint64 workLimit = 0;
    // Of the body being expanded: the deepest level that expanded calls
    // (-1: none).
    int deepest = -1;
};

void TMacroInfo::Expand(const QString &text, const std::optional<QStringList> &arguments, QString &result) const
{
    TExpansion state;
    state.workLimit = text.size() + MaxExpansionWork;
    expand(text, arguments, state, 0, result);
}

void TMacroInfo::expand(const QString &text, const std::optional<QStringList> &arguments, TExpansion &state,
                        int depth, QString &result) const
{
    using namespace macroinfo_cpp;
    if (!text.contains(u'%')) {
        result = text;
        return;
    }
    QList<int> &chain = state.chain;
    // The calls that led here, and last (none: -1) after them.
    auto chainText = [&](int last) {
        QStringList n;
        for (int i : chain)
            n << QLatin1Char('%') + names_[i];
        if (last >= 0)
            n << QLatin1Char('%') + names_[last];
        return n.join(QStringLiteral(" -> "));
    };
    auto failure = [&](const QString &what, int last) {
        const QString where = chainText(last);
        return EParserError(what + (where.isEmpty() ? QString() : QStringLiteral(": ") + where));
    };
    auto tooLong = [&](int last) {
        return failure(Format(QStringLiteral("SQL macro expansion grows by more than %d characters"),
                              MaxExpansionGrowth),
                       last);
    };
    auto addWork = [&](qint64 characters, int last) {
        state.work += characters;
        if (state.work > state.workLimit)
            throw failure(Format(QStringLiteral("SQL macro expansion builds more than %d characters besides its text"),
                                 MaxExpansionWork),
                          last);
    };
    state.deepest = std::max(state.deepest, depth);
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
    // A body's expansion for these arguments: an earlier one where it gives
    // what a new one would (also its errors: none), else a new one.
    auto body = [&](int index, const std::optional<QStringList> &callArgs) {
        if (++state.calls > MaxMacroCalls)
            throw failure(Format(QStringLiteral("SQL macro expansion makes more than %d calls"), MaxMacroCalls), index);
        TExpansion::TKey key{index, callArgs.has_value(), callArgs.value_or(QStringList())};
        qint64 keySize = 0;
        for (const QString &a : key.arguments)
            keySize += a.size();
        addWork(keySize, index);
        const int level = depth + 1;
        const auto found = state.done.constFind(key);
        if (found != state.done.cend() && (found->height < 0 || level + found->height < MaxMacroDepth)) {
            if (found->height >= 0)
                state.deepest = std::max(state.deepest, level + found->height);
            return found->text;
        }
        const int outerDeepest = std::exchange(state.deepest, -1);
        chain.append(index);
        QString text;
        expand(bodies_[index], callArgs, state, level, text);
        chain.removeLast();
        TExpansion::TDone made{text, state.deepest < 0 ? -1 : state.deepest - level};
        state.deepest = std::max(state.deepest, outerDeepest);
        state.done.insert(std::move(key), std::move(made));
        return text;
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
                    expand(a, arguments, state, depth + 1, e);
                    expanded << e;
                }
                callArgs = expanded;
                callEnd = p.Token() == ')' ? p.TokenEndPos() : text.size();
                k = p.NextToken();
            }
            if (chain.contains(index))
                throw EParserError(Format(QStringLiteral("SQL macro %%%s calls itself: %s"), names_[index],
                                          chainText(index)));
            replace(callStart, callEnd, body(index, callArgs), index);
        } else if (k == fftInteger && !arguments && chain.isEmpty()) {
            // In the text itself, outside every macro body, there are no
            // arguments a number could stand for: "@n % 100" is the modulo
            // operator and stays as written.
            k = p.NextToken();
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
    addWork(total, -1);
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
