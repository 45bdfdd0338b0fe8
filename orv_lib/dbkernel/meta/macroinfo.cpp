#include "orv_lib/dbkernel/meta/macroinfo.h"

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>

namespace macroinfo_cpp {

enum TTokenKind : int { tkEnd = 0, tkIdent = 1, tkString = 2, tkInteger = 3, tkFloat = 4 };

// The scanner of the expansion: identifiers, quoted texts ('...' and #nn
// runs), quoted names ([...] and "...", a doubled closer inside, where
// asked), numbers and single characters, with the start of each token.
// Nothing inside quotes is a macro call.
class TScanner
{
public:
    // hideNames: "[...]" and "\"...\"" are quoted tokens too (statement
    // text); a macro body, which may bracket its placeholders ("[%1]"),
    // is scanned without.
    TScanner(const QString &text, bool hideNames) : s_(text), hideNames_(hideNames) {}

    int Pos() const { return pos_; }
    void SetPos(int p) { pos_ = p; }
    int Start() const { return start_; }
    int Kind() const { return kind_; }
    QString Text() const { return s_.mid(start_, pos_ - start_); }

    int Next()
    {
        const int n = int(s_.size());
        while (pos_ < n && s_[pos_].unicode() <= 32)
            ++pos_;
        start_ = pos_;
        if (pos_ >= n)
            return kind_ = tkEnd;
        const QChar c = s_[pos_];
        if (c == u'#' || c == u'\'') {
            while (pos_ < n && (s_[pos_] == u'#' || s_[pos_] == u'\'')) {
                if (s_[pos_] == u'#') {
                    ++pos_;
                    int v = 0;
                    while (pos_ < n && isDigit(s_[pos_]) && v <= 255) {
                        v = v * 10 + (s_[pos_].unicode() - '0');
                        ++pos_;
                    }
                } else {
                    ++pos_;
                    while (pos_ < n && s_[pos_] != u'\'')
                        ++pos_;
                    if (pos_ < n)
                        ++pos_;
                }
            }
            return kind_ = tkString;
        }
        if (hideNames_ && (c == u'[' || c == u'"')) {
            const QChar closer = c == u'[' ? QChar(u']') : QChar(u'"');
            ++pos_;
            while (pos_ < n) {
                if (s_[pos_] == closer) {
                    if (pos_ + 1 < n && s_[pos_ + 1] == closer) {
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                ++pos_;
            }
            return kind_ = tkString;
        }
        if (c == u'$' || c == u'-' || isDigit(c)) {
            ++pos_;
            while (pos_ < n && isHex(s_[pos_]))
                ++pos_;
            kind_ = tkInteger;
            if (pos_ < n && s_[pos_] == u'.') {
                ++pos_;
                while (pos_ < n && (isDigit(s_[pos_]) || s_[pos_] == u'+' || s_[pos_] == u'-' || s_[pos_] == u'E' ||
                                    s_[pos_] == u'e'))
                    ++pos_;
                if (pos_ < n && QStringLiteral("CDScds").contains(s_[pos_]))
                    ++pos_;
                kind_ = tkFloat;
            }
            return kind_;
        }
        if (isIdentStart(c)) {
            ++pos_;
            while (pos_ < n && (isIdentStart(s_[pos_]) || isDigit(s_[pos_])))
                ++pos_;
            return kind_ = tkIdent;
        }
        ++pos_;
        return kind_ = c.unicode();
    }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    static bool isHex(QChar c) { return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }
    static bool isIdentStart(QChar c)
    {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    }
    const QString &s_;
    bool hideNames_;
    int pos_ = 0;
    int start_ = 0;
    int kind_ = -1;
};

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

// Reads the argument list after "(" (the scanner stands after it); the
// scanner ends after the closing ")" or at the end of the text.
QStringList readArguments(TScanner &sc, const QString &text)
{
    QStringList args;
    int argStart = -1;
    bool afterComma = false;
    QList<int> groups;
    for (;;) {
        const int k = sc.Next();
        if (k == tkEnd) {
            if (argStart >= 0)
                args << text.mid(argStart);
            else if (afterComma)
                args << QString();
            return args;
        }
        if (groups.isEmpty() && (k == ',' || k == ')')) {
            if (argStart >= 0)
                args << text.mid(argStart, sc.Start() - argStart);
            else if (k == ',')
                args << QString();
            argStart = -1;
            afterComma = k == ',';
            if (k == ')')
                return args;
            continue;
        }
        if (argStart < 0)
            argStart = sc.Start();
        if (const int closer = closerOf(k))
            groups.append(closer);
        else if (!groups.isEmpty() && k == groups.last())
            groups.removeLast();
    }
}

} // namespace macroinfo_cpp

void TMacroInfo::Clear()
{
    names_.clear();
    bodies_.clear();
}

void TMacroInfo::AddMacros(const QString &text)
{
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
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TMacroInfo::Expand(const QString &text, const std::optional<QStringList> &arguments, QString &result) const
{
    using namespace macroinfo_cpp;
    result = text;
    if (!text.contains(u'%'))
        return;
    const QString source = text + u' ';
    TScanner sc(source, !arguments.has_value());
    // Every change so far lies before the scan position: the result's
    // position is the source's shifted by the growth of the result.
    auto replace = [&](int from, int to, const QString &with) {
        const int shift = int(result.size() - text.size());
        result.replace(from + shift, to - from, with);
    };
    while (sc.Next() != tkEnd) {
        if (sc.Kind() != '%')
            continue;
        const int callStart = sc.Start();
        const int k = sc.Next();
        if (k == tkIdent) {
            const int index = IndexOf(sc.Text());
            if (index < 0)
                continue;
            int callEnd = sc.Pos();
            std::optional<QStringList> callArgs;
            const int afterName = sc.Pos();
            if (sc.Next() == '(') {
                const QStringList raw = readArguments(sc, text);
                QStringList expanded;
                for (const QString &a : raw) {
                    QString e;
                    Expand(a, arguments, e);
                    expanded << e;
                }
                callArgs = expanded;
                callEnd = std::min(sc.Pos(), int(text.size()));
            } else {
                sc.SetPos(afterName);
            }
            QString body;
            Expand(bodies_[index], callArgs, body);
            replace(callStart, callEnd, body);
        } else if (k == tkInteger) {
            const int n = StrToInt(sc.Text());
            QString with;
            if (arguments && n <= arguments->size()) {
                if (n < 1)
                    throw EStringListError(Format(QStringLiteral("List index out of bounds (%d)"), n - 1));
                with = arguments->at(n - 1);
            }
            replace(callStart, sc.Pos(), with);
        }
    }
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
