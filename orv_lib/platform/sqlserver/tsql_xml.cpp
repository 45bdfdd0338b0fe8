// The xml data type of the stand-in: values are kept as their text in the
// server's form (no declaration, double-quoted attributes, "<a />" for an
// empty element, white space between elements dropped).  The methods value(),
// query(), exist() and nodes() take the XPath the programs use (child,
// attribute, self and descendant steps, text(), node(), [n] and simple
// comparisons in predicates); FOR XML RAW and PATH build XML from rows.
#include "tsql_engine.h"
#include "tsql_parser.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <sqlite3.h>

#include <memory>

namespace tsql_xml_cpp {

using namespace TSql;

// A row of nodes(): the context node's XML after this mark (never a character of XML text).
const QChar kNodeMark = QChar(0x0001);

// One node of a parsed tree. Children are owned through shared pointers and hold no link back to
// their parent, so a walk can only go down. Namespace declarations sit in attrs next to ordinary
// attributes, which is why serialize writes them without special treatment while evalPath has to
// step over them.
struct Node
{
    enum Kind { Document, Element, Text, Comment, Instruction } kind = Element;
    QString name;                                   // element; instruction target
    QString ns;                                     // element: its namespace URI
    std::vector<std::pair<QString, QString>> attrs; // in document order, namespace declarations first
    QString text;                                   // text, comment, instruction data
    std::vector<std::shared_ptr<Node>> children;
};
using NodeP = std::shared_ptr<Node>;

// Thrown by the parser, the path parser and the evaluation with the server's message number. It
// has to be caught inside this unit: fnXmlMethod turns it into an SQLite function error,
// XmlFromValue into a ConversionError, and the Engine methods into RaiseError.
struct XmlError
{
    int number;
    QString text;
};

// The deepest level of nested nodes an xml value may hold: a top element is
// at level 1, its attributes, text and child nodes at level 2.
constexpr size_t kMaxXmlDepth = 128;

[[noreturn]] void tooDeep()
{
    throw XmlError{6335, QStringLiteral("XML datatype instance has too many levels of nested nodes. Maximum allowed "
                                        "depth is %1 levels.").arg(kMaxXmlDepth)};
}

// Parses XML text (a document or a fragment) into a document node; deeper
// nesting than the server allows is refused (6335), so that no walk of the
// tree goes deeper either.
NodeP parseXml(const QString &textIn)
{
    // The reader's tokens are turned into a tree with a stack of open elements. The stack holds
    // raw pointers, which stay valid because each node is already owned by its parent's children
    // when it is pushed, and growth of that vector moves the shared pointers, not the nodes.
    QString text = textIn;
    static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml\\b[^?]*\\?>"));
    // The declaration has to go before the text is wrapped: XML allows it at the very start only,
    // and behind the wrapper's tag it would be a parse error.
    text.remove(decl);
    if (text.contains(QLatin1String("<!DOCTYPE")))
        throw XmlError{kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support a DTD in XML.")};
    // The reader accepts one top element only. The wrapper supplies it, so a fragment such as
    // "<a/>b<c/>" parses as well and its three parts become children of the document node.
    QXmlStreamReader r(QStringLiteral("<__orv_x>") + text + QStringLiteral("</__orv_x>"));
    auto doc = std::make_shared<Node>();
    doc->kind = Node::Document;
    std::vector<Node *> stack;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            // The wrapper's start tag opens the document node instead of an element. The empty
            // stack marks it as the outermost one, so an element of the same name further inside
            // is still kept as data.
            if (stack.empty() && r.qualifiedName() == QLatin1String("__orv_x")) {
                stack.push_back(doc.get());
                continue;
            }
            // The stack holds the document and the open elements: a new
            // element is at level stack.size(), its attributes one deeper.
            if (stack.size() > kMaxXmlDepth)
                tooDeep();
            // An element without attributes may stand at level 128, when the stack already holds
            // 128 entries. With an attribute or a namespace declaration it would need level 129,
            // so it is refused.
            if (stack.size() == kMaxXmlDepth && (!r.attributes().isEmpty() || !r.namespaceDeclarations().isEmpty()))
                tooDeep();
            auto e = std::make_shared<Node>();
            e->name = r.qualifiedName().toString();
            e->ns = r.namespaceUri().toString();
            for (const QXmlStreamNamespaceDeclaration &n : r.namespaceDeclarations())
                e->attrs.emplace_back(n.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                           : QStringLiteral("xmlns:") + n.prefix().toString(),
                                      n.namespaceUri().toString());
            // These follow the namespace declarations in attrs. The order matters to XmlItem,
            // which names an attribute by its index in this vector.
            for (const QXmlStreamAttribute &a : r.attributes())
                e->attrs.emplace_back(a.qualifiedName().toString(), a.value().toString());
            stack.back()->children.push_back(e);
            stack.push_back(e.get());
        } else if (t == QXmlStreamReader::EndElement) {
            // The wrapper's end tag takes the document node off as well, so the stack is empty
            // after well-formed input.
            stack.pop_back();
        } else if (t == QXmlStreamReader::Characters) {
            // White space between elements is dropped here, while white space written as CDATA is
            // kept as data. Text that merely contains blanks, such as " a ", is not affected.
            if (r.isWhitespace() && !r.isCDATA())
                continue;
            // Inside an element at level 128 the stack has 129 entries, so text there would be at
            // level 129 and is refused. The same test guards comments and instructions below.
            if (stack.size() > kMaxXmlDepth)
                tooDeep();
            Node *p = stack.back();
            // The reader may deliver neighbouring text in pieces, for example plain text followed
            // by a CDATA section. Joining them keeps one text node, so text() gives one item for
            // "a<![CDATA[b]]>" with the value "ab". A comment between two texts still separates
            // them.
            if (!p->children.empty() && p->children.back()->kind == Node::Text) {
                p->children.back()->text += r.text();
            } else {
                auto n = std::make_shared<Node>();
                n->kind = Node::Text;
                n->text = r.text().toString();
                p->children.push_back(n);
            }
        } else if (t == QXmlStreamReader::Comment || t == QXmlStreamReader::ProcessingInstruction) {
            if (stack.size() > kMaxXmlDepth)
                tooDeep();
            auto n = std::make_shared<Node>();
            n->kind = t == QXmlStreamReader::Comment ? Node::Comment : Node::Instruction;
            n->name = r.processingInstructionTarget().toString();
            n->text = t == QXmlStreamReader::Comment ? r.text().toString() : r.processingInstructionData().toString();
            stack.back()->children.push_back(n);
        }
    }
    // An error also ends the loop, so it is tested here, before the half-built tree could be
    // returned.
    if (r.hasError()) {
        // Positions are counted in the text as given (the wrapper is on the first line).
        const qint64 line = r.lineNumber();
        // The wrapper "<__orv_x>" is 9 characters long and shifts the columns of the first line: a
        // reported column 14 there means 5. Later lines are not shifted.
        qint64 column = r.columnNumber();
        if (line == 1)
            column = std::max<qint64>(1, column - 9);
        throw XmlError{9400, QStringLiteral("XML parsing: line %1, character %2, %3")
                                 .arg(QString::number(line), QString::number(column), r.errorString().toLower())};
    }
    return doc;
}

// Escapes for element content. A carriage return is written as a character reference because an
// XML parser turns a literal one into a line feed, and the value would change the next time it is
// parsed.
QString escapeText(const QString &s)
{
    QString o;
    o.reserve(s.size());
    for (QChar c : s) {
        if (c == u'&')
            o += QLatin1String("&amp;");
        else if (c == u'<')
            o += QLatin1String("&lt;");
        else if (c == u'>')
            o += QLatin1String("&gt;");
        else if (c == u'\r')
            o += QLatin1String("&#xD;");
        else
            o += c;
    }
    return o;
}

// Attribute values are written between double quotes, so the quote needs escaping on top of what
// escapeText does. It runs second, since escapeText would otherwise turn the "&" of "&quot;" into
// "&amp;".
QString escapeAttr(const QString &s)
{
    QString o = escapeText(s);
    o.replace(u'"', QLatin1String("&quot;"));
    return o;
}

// Writes a node; `scope` holds the namespace prefixes declared by what is written around it, so
// that a node written alone (a row of nodes(), a result of query()) declares the namespaces it uses.
void serialize(const Node &n, QString &out, QHash<QString, QString> scope = {})
{
    // The scope is passed by value: what an element declares is seen by its children, but not by
    // its siblings or its caller.
    switch (n.kind) {
    case Node::Document:
        for (const NodeP &c : n.children)
            serialize(*c, out, scope);
        break;
    case Node::Element: {
        out += u'<' + n.name;
        // The declarations are collected before the element's own name is looked up, because they
        // apply to that element too. For "xmlns:p" mid(6) gives "p"; for plain "xmlns" it gives an
        // empty string, the key of the default namespace.
        for (const auto &a : n.attrs)
            if (a.first == QLatin1String("xmlns") || a.first.startsWith(QLatin1String("xmlns:")))
                scope.insert(a.first.mid(6), a.second);
        const QString prefix = n.name.contains(u':') ? n.name.section(u':', 0, 0) : QString();
        // A prefix that is not in scope yields an empty string, so an element without a namespace
        // adds nothing. If <b> from <a xmlns="u"><b/></a> is written alone, the scope is empty,
        // "u" differs from it, and the result is <b xmlns="u" />.
        if (scope.value(prefix) != n.ns) {
            out += (prefix.isEmpty() ? QStringLiteral(" xmlns") : QStringLiteral(" xmlns:") + prefix) +
                   QLatin1String("=\"") + escapeAttr(n.ns) + u'"';
            scope.insert(prefix, n.ns);
        }
        for (const auto &a : n.attrs)
            out += u' ' + a.first + QLatin1String("=\"") + escapeAttr(a.second) + u'"';
        if (n.children.empty()) {
            out += QLatin1String(" />");
        } else {
            out += u'>';
            for (const NodeP &c : n.children)
                serialize(*c, out, scope);
            out += QLatin1String("</") + n.name + u'>';
        }
        break;
    }
    case Node::Text: out += escapeText(n.text); break;
    case Node::Comment: out += QLatin1String("<!--") + n.text + QLatin1String("-->"); break;
    case Node::Instruction: out += QLatin1String("<?") + n.name + u' ' + n.text + QLatin1String("?>"); break;
    }
}

// The text below an element is joined in document order, and comments and instructions within it
// are left out: <a>x<!--c--><b>y</b></a> gives "xy". A comment or instruction that is itself the
// starting node gives its own text.
QString stringValue(const Node &n)
{
    if (n.kind == Node::Text)
        return n.text;
    if (n.kind == Node::Comment || n.kind == Node::Instruction)
        return n.text;
    QString s;
    for (const NodeP &c : n.children)
        if (c->kind == Node::Text || c->kind == Node::Element || c->kind == Node::Document)
            s += stringValue(*c);
    return s;
}

// ------------------------------------------------------------------ XPath

// An item of a sequence: a node, or an attribute of an element node.
struct XmlItem
{
    // A plain pointer into the tree. An item is usable only while the document that owns the node
    // is held, which is what Context is for.
    const Node *node = nullptr;
    // The index into node->attrs, or -1 when the item is the node itself.
    int attr = -1;
    QString value() const { return attr >= 0 ? node->attrs[size_t(attr)].second : stringValue(*node); }
};

struct PathExpr;
using PathP = std::shared_ptr<PathExpr>;

// One bracket, or one branch of an "and"/"or" tree. predicateHolds tests last first, then
// position, then op, so a parser change that sets more than one of them gives way to that order.
struct Predicate
{
    // Counted from 1. Zero means that this is no position test, so "[0]" cannot be stored as it is
    // and becomes -1.
    int position = 0;        // [n]
    bool last = false;       // [last()]
    // a comparison: left op right (operands are paths or literals); "and"/"or" join two predicates
    QString op;
    // For the op "exists", which the parser makes from a bare [path], only left is set.
    PathP left, right;
    std::shared_ptr<Predicate> a, b;
};

// One part of a path between slashes. A self step leaves the name empty; an attribute step holds
// the name without the "@".
struct Step
{
    enum Axis { Child, Attribute, Self, Descendant } axis = Child;
    QString name;            // "*" any; "text()", "node()" tests
    std::vector<Predicate> preds;
};

// What the parser makes of an operand: a literal, a variable, a grouped path with inner, or a list
// of steps. An absolute path without steps is "/" and selects the document. After parsing the tree
// is only read, so several threads can share one copy from the cache.
struct PathExpr
{
    bool literal = false;    // a string or number literal
    bool number = false;
    QString text;
    // The tree holds just the name and no value, so one cached path serves calls with different
    // values.
    QString variable;        // sql:variable("@name"): its value when the method runs
    bool absolute = false;
    std::vector<Step> steps;
    bool grouped = false;    // ( path ) [preds]
    PathP inner;
    std::vector<Predicate> groupPreds;
};

// A recursive descent parser over the path's text. The methods share the position i_ and move it
// forward only, so one object parses one path. Errors leave it as XmlError; the method name is
// needed for their messages alone.
class XPathParser
{
public:
    XPathParser(const QString &text, const QString &method) : s_(text), method_(method) {}

    PathP parse()
    {
        skip();
        if (QStringView(s_).mid(i_).startsWith(QLatin1String("declare ")))
            unsupported(QStringLiteral("a namespace declaration"));
        PathP p = parseOperand();
        skip();
        // parseOperand stops at the first thing it can't use. Whatever is left, such as the "]" in
        // "/a]", is therefore a syntax error and is not dropped silently.
        if (i_ < s_.size())
            syntax();
        return p;
    }

private:
    QString s_, method_;
    qsizetype i_ = 0;
    // Operands, brackets and predicates nest by recursion, and a chain of
    // "and"/"or" makes a tree as deep as it is long: past this depth the
    // path is refused as a statement nested too deeply is (191).
    static constexpr int kMaxNesting = 200;
    int depth_ = 0;
    // Checks the limit without changing depth_. The parameter lets a chain count its length on top
    // of the present depth.
    void deeper(int by = 1)
    {
        if (depth_ + by > kMaxNesting)
            throw XmlError{191, QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the "
                                               "query or break it up into smaller queries.")};
    }

    [[noreturn]] void syntax()
    {
        throw XmlError{2209, QStringLiteral("XQuery [%1()]: Syntax error near '%2'").arg(method_, s_.mid(i_, 10))};
    }
    [[noreturn]] void unsupported(const QString &what)
    {
        throw XmlError{kUnsupportedError,
                       QStringLiteral("The SQL Server stand-in does not support %1 in the XQuery of %2(): '%3'.")
                           .arg(what, method_, s_)};
    }
    void skip()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
    }
    // Skips blanks and then matches a plain prefix, without regard to where a word ends. Where one
    // token begins with another the callers have to try the longer one first: "//" before "/",
    // ".." before ".", "<=" before "<".
    bool accept(QLatin1String t)
    {
        skip();
        if (QStringView(s_).mid(i_).startsWith(t)) {
            i_ += t.size();
            return true;
        }
        return false;
    }
    // The colon counts as part of a name so that "p:a" and "child::a" are read whole; parseStep
    // can then refuse them with a fitting message instead of a syntax error in the middle.
    static bool nameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c == u':'; }
    QString name()
    {
        skip();
        const qsizetype from = i_;
        while (i_ < s_.size() && nameChar(s_[i_]))
            ++i_;
        if (from == i_)
            syntax();
        return s_.mid(from, i_ - from);
    }

    PathP parseOperand()
    {
        // The test comes before the count goes up, so 200 operands may be open at once and the
        // next one is refused. The scope guard lowers the count on each way out, exceptions
        // included.
        deeper();
        ++depth_;
        auto out = OnScopeExit([this] { --depth_; });
        skip();
        if (i_ >= s_.size())
            syntax();
        auto p = std::make_shared<PathExpr>();
        const QChar c = s_[i_];
        if (c == u'"' || c == u'\'') {
            // A string ends at the next quote of the same kind; the other kind may stand inside
            // it.
            const qsizetype end = s_.indexOf(c, i_ + 1);
            if (end < 0)
                syntax();
            p->literal = true;
            p->text = s_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return p;
        }
        // A minus belongs to the number only if a digit follows at once. The text is kept as
        // written and converted when it is compared, or in parseComparison when it turns out to be
        // a position.
        if (c.isDigit() || (c == u'-' && i_ + 1 < s_.size() && s_[i_ + 1].isDigit())) {
            const qsizetype from = i_++;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == u'.'))
                ++i_;
            p->literal = p->number = true;
            p->text = s_.mid(from, i_ - from);
            return p;
        }
        if (QStringView(s_).mid(i_).startsWith(QLatin1String("sql:variable("))) {
            // The length of "sql:variable(", including the bracket.
            i_ += 13;
            skip();
            if (i_ >= s_.size() || (s_[i_] != u'"' && s_[i_] != u'\''))
                syntax();
            const QChar q = s_[i_];
            const qsizetype end = s_.indexOf(q, i_ + 1);
            if (end < 0)
                syntax();
            p->variable = s_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            if (!accept(QLatin1String(")")))
                syntax();
            return p;
        }
        if (QStringView(s_).mid(i_).startsWith(QLatin1String("sql:")))
            unsupported(QStringLiteral("sql:column()"));
        if (c == u'(') {
            ++i_;
            // The predicates after the bracket go to the group and not to the last step. They
            // therefore count over the whole result, whereas those of a step count anew for each
            // context node.
            p->grouped = true;
            p->inner = parseOperand();
            if (!accept(QLatin1String(")")))
                syntax();
            p->groupPreds = parsePredicates();
            return p;
        }
        // data(path) and string(path) give the path's value
        for (const char *fn : {"data(", "string("}) {
            if (QStringView(s_).mid(i_).startsWith(QLatin1String(fn))) {
                i_ += qsizetype(qstrlen(fn));
                p = parseOperand();
                if (!accept(QLatin1String(")")))
                    syntax();
                return p;
            }
        }
        if (accept(QLatin1String("//"))) {
            p->absolute = true;
            parseSteps(*p, true);
        } else if (accept(QLatin1String("/"))) {
            p->absolute = true;
            skip();
            // A "/" with nothing usable behind it stays a path without steps. What follows is left
            // to the caller, as in "(/)" or "[/ = 1]".
            if (i_ < s_.size() && (nameChar(s_[i_]) || s_[i_] == u'@' || s_[i_] == u'*'))
                parseSteps(*p, false);
        } else {
            parseSteps(*p, false);
        }
        return p;
    }

    // The flag belongs to the step that follows the separator: in "a//b/c" it is set for b and
    // cleared again for c.
    void parseSteps(PathExpr &p, bool descendant)
    {
        for (;;) {
            p.steps.push_back(parseStep(descendant));
            skip();
            if (accept(QLatin1String("//")))
                descendant = true;
            else if (accept(QLatin1String("/")))
                descendant = false;
            else
                break;
        }
    }

    Step parseStep(bool descendant)
    {
        Step st;
        skip();
        if (accept(QLatin1String(".."))) {
            unsupported(QStringLiteral("the parent axis"));
        } else if (accept(QLatin1String("."))) {
            st.axis = Step::Self;
        } else if (accept(QLatin1String("@"))) {
            st.axis = Step::Attribute;
            st.name = accept(QLatin1String("*")) ? QStringLiteral("*") : name();
        } else if (accept(QLatin1String("*"))) {
            st.name = QStringLiteral("*");
        } else {
            // A bare name on the child axis. The checks below refuse axes first and prefixes
            // second, since "child::a" contains a single colon too and would otherwise get the
            // wrong message.
            st.name = name();
            if (st.name.contains(QLatin1String("::")))
                unsupported(QStringLiteral("an axis"));
            if (st.name.contains(u':'))
                unsupported(QStringLiteral("a namespace prefix"));
            skip();
            if (i_ < s_.size() && s_[i_] == u'(') {
                if (st.name == QLatin1String("text") || st.name == QLatin1String("node")) {
                    ++i_;
                    if (!accept(QLatin1String(")")))
                        syntax();
                    st.name += QLatin1String("()");
                } else {
                    unsupported(QStringLiteral("the function %1()").arg(st.name));
                }
            }
        }
        // "//" is folded into the step behind it by changing its axis from child to descendant.
        // Attribute and self steps have no such form here, so "//@id" is refused.
        if (descendant) {
            if (st.axis != Step::Child)
                unsupported(QStringLiteral("'//' before this step"));
            st.axis = Step::Descendant;
        }
        st.preds = parsePredicates();
        return st;
    }

    std::vector<Predicate> parsePredicates()
    {
        std::vector<Predicate> out;
        while (accept(QLatin1String("["))) {
            out.push_back(parseOr());
            if (!accept(QLatin1String("]")))
                syntax();
        }
        return out;
    }

    // "and" binds tighter, because parseOr takes its operands from parseAnd: "a or b and c"
    // becomes a or (b and c).
    Predicate parseOr()
    {
        Predicate p = parseAnd();
        for (int chain = 1; accept(QLatin1String("or ")); ++chain) {
            // Each further "or" puts the tree so far under a new node, so its depth grows with the
            // length of the chain and not with depth_. In a predicate of an outermost path depth_
            // is 1: 199 operators pass, and the 200th gives 201 and is refused.
            deeper(chain);
            Predicate o;
            o.op = QStringLiteral("or");
            o.a = std::make_shared<Predicate>(p);
            o.b = std::make_shared<Predicate>(parseAnd());
            p = o;
        }
        return p;
    }

    Predicate parseAnd()
    {
        Predicate p = parseComparison();
        for (int chain = 1; accept(QLatin1String("and ")); ++chain) {
            deeper(chain);
            Predicate o;
            o.op = QStringLiteral("and");
            o.a = std::make_shared<Predicate>(p);
            o.b = std::make_shared<Predicate>(parseComparison());
            p = o;
        }
        return p;
    }

    Predicate parseComparison()
    {
        Predicate p;
        skip();
        if (accept(QLatin1String("last()"))) {
            p.last = true;
            return p;
        }
        PathP left = parseOperand();
        skip();
        // The operators of two characters come first, else "<=" would be taken as "<" and leave
        // "=" to be read as an operand.
        static const char *const ops[] = {"!=", "<=", ">=", "=", "<", ">"};
        for (const char *op : ops) {
            if (accept(QLatin1String(op))) {
                p.op = QLatin1String(op);
                p.left = left;
                p.right = parseOperand();
                return p;
            }
        }
        // A number is a position only if no operator followed it, so "[2]" is one and "[2 = @n]" a
        // comparison. That is why the operators are tried first.
        if (left->literal && left->number && !left->text.contains(u'.')) {
            // A number too large for an int converts to 0 and so, like "[0]", ends up as the
            // position that matches nothing.
            p.position = left->text.toInt();
            if (p.position < 1)
                p.position = -1;   // never matches
            return p;
        }
        // [path]: true when the path selects something
        p.op = QStringLiteral("exists");
        p.left = left;
        return p;
    }
};

// Parsed paths by their text and method, shared by the sessions of the process.
PathP parsedPath(const QString &text, const QString &method)
{
    // The mutex guards only the hash. Parsing happens without it, so two threads may parse the
    // same path at once; the later insert then replaces an equal tree. A path that fails throws
    // before the insert and is parsed again the next time.
    static QMutex mutex;
    static QHash<QString, PathP> cache;
    // The method is part of the key because the parser's messages name it.
    const QString key = method + u'\n' + text;
    {
        QMutexLocker lock(&mutex);
        if (PathP p = cache.value(key))
            return p;
    }
    PathP p = XPathParser(text, method).parse();
    QMutexLocker lock(&mutex);
    // The cache is emptied as a whole once it holds more than 2000 paths. A caller still using a
    // path is not affected, since its shared pointer keeps the tree alive.
    if (cache.size() > 2000)
        cache.clear();
    cache.insert(key, p);
    return p;
}

std::vector<XmlItem> evalPath(const PathExpr &p, const XmlItem &context, const Node &doc);

// The values of sql:variable() while a method runs: text, and whether it is a number.
struct SqlVariable
{
    QVariant value;
    bool number = false;
};
// Set by fnXmlMethod and xmlNodesSource for the time of one evaluation, and null otherwise. It
// points to a local of theirs, so it must be reset before that local goes. Being per thread, it
// keeps sessions on different threads apart.
thread_local QHash<QString, SqlVariable> *sqlVariables = nullptr;

const SqlVariable *sqlVariable(const QString &name)
{
    if (!sqlVariables)
        return nullptr;
    // The names are stored in lower case by those who fill the hash, which makes the lookup
    // independent of case. The returned pointer is good as long as the hash is left unchanged.
    auto it = sqlVariables->constFind(name.toLower());
    return it == sqlVariables->constEnd() ? nullptr : &*it;
}

bool compareValues(const QString &op, const QString &l, const QString &r, bool numeric)
{
    int c;
    if (numeric) {
        bool okL = false, okR = false;
        const double a = l.trimmed().toDouble(&okL), b = r.trimmed().toDouble(&okR);
        // A side that is no number makes the comparison false for each operator, "!=" included.
        if (!okL || !okR)
            return false;
        c = a < b ? -1 : a > b ? 1 : 0;
    } else {
        // Compares by character code, with regard to case. As text "1.0" and "1" differ; as
        // numbers they are equal.
        c = l.compare(r);
    }
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("!="))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

// The position and count describe the item's place in the list filter is working on. They are
// passed down through "and"/"or", so a position also works as a part of a larger condition.
bool predicateHolds(const Predicate &pr, const XmlItem &item, int position, int count, const Node &doc)
{
    if (pr.last)
        return position == count;
    if (pr.position)
        return position == pr.position;
    if (pr.op == QLatin1String("and"))
        return predicateHolds(*pr.a, item, position, count, doc) && predicateHolds(*pr.b, item, position, count, doc);
    if (pr.op == QLatin1String("or"))
        return predicateHolds(*pr.a, item, position, count, doc) || predicateHolds(*pr.b, item, position, count, doc);
    // An operand becomes a list of strings: one for a literal, none for a variable that is NULL or
    // not given, and one per item for a path, taken relative to the item under test.
    auto values = [&](const PathP &x) {
        QStringList v;
        if (!x->variable.isEmpty()) {
            const SqlVariable *var = sqlVariable(x->variable);
            if (var && var->value.isValid() && !var->value.isNull())
                v << var->value.toString();
        } else if (x->literal)
            v << x->text;
        else
            for (const XmlItem &i : evalPath(*x, item, doc))
                v << i.value();
        return v;
    };
    if (pr.op == QLatin1String("exists"))
        return !values(pr.left).isEmpty();
    auto isNumber = [](const PathP &x) {
        if (!x->variable.isEmpty()) {
            const SqlVariable *var = sqlVariable(x->variable);
            return var && var->number;
        }
        return x->literal && x->number;
    };
    // One number literal or numeric variable makes the comparison numeric. With @n of "9", [@n <
    // 10] holds because 9 < 10; as text "9" would come after "10". Two paths are compared as text.
    const bool numeric = isNumber(pr.left) || isNumber(pr.right);
    // True as soon as one pair fits. An empty side gives no pair, so [@a != "x"] is false for an
    // element that has no attribute a.
    for (const QString &l : values(pr.left))
        for (const QString &r : values(pr.right))
            if (compareValues(pr.op, l, r, numeric))
                return true;
    return false;
}

// Each predicate sees only what the one before it left, with positions counted anew. With the
// items x, y, x the filter [. = "x"][2] first keeps two items and then picks the third of the
// original list.
std::vector<XmlItem> filter(const std::vector<XmlItem> &in, const std::vector<Predicate> &preds, const Node &doc)
{
    std::vector<XmlItem> cur = in;
    for (const Predicate &pr : preds) {
        std::vector<XmlItem> next;
        const int count = int(cur.size());
        for (int i = 0; i < count; ++i)
            if (predicateHolds(pr, cur[size_t(i)], i + 1, count, doc))
                next.push_back(cur[size_t(i)]);
        cur.swap(next);
    }
    return cur;
}

// Walks in document order, an element before its content. The node it starts from is not a result
// itself. Named tests match elements without a namespace, while "*" takes elements of any
// namespace.
void descendants(const Node *n, const QString &name, std::vector<XmlItem> &out)
{
    for (const NodeP &c : n->children) {
        if (c->kind == Node::Element && (name == QLatin1String("*") || (c->name == name && c->ns.isEmpty())))
            out.push_back(XmlItem{c.get()});
        else if (c->kind == Node::Text && name == QLatin1String("text()"))
            out.push_back(XmlItem{c.get()});
        if (c->kind == Node::Element)
            descendants(c.get(), name, out);
    }
}

std::vector<XmlItem> evalPath(const PathExpr &p, const XmlItem &context, const Node &doc)
{
    // Filtering the finished sequence is what sets "(/r/a/b)[1]" apart from "/r/a/b[1]". With two
    // a elements holding one b each, the first gives one item and the second gives two.
    if (p.grouped)
        return filter(evalPath(*p.inner, context, doc), p.groupPreds, doc);
    // The path starts with a single item, and each step replaces the list by what it selects from
    // it. A path without steps returns its starting item unchanged.
    std::vector<XmlItem> cur{p.absolute ? XmlItem{&doc} : context};
    for (const Step &st : p.steps) {
        std::vector<XmlItem> next;
        for (const XmlItem &it : cur) {
            std::vector<XmlItem> got;
            // An attribute has no children or attributes of its own, so only "." leads on from it;
            // another step gives nothing.
            if (it.attr >= 0) {
                if (st.axis == Step::Self)
                    got.push_back(it);
            } else if (st.axis == Step::Self) {
                got.push_back(it);
            } else if (st.axis == Step::Attribute) {
                for (size_t a = 0; a < it.node->attrs.size(); ++a) {
                    const QString &n = it.node->attrs[a].first;
                    // Namespace declarations share the vector with the attributes but are not
                    // attributes to a path. They are skipped while the index keeps counting,
                    // because the item needs the place in the whole vector.
                    if (n == QLatin1String("xmlns") || n.startsWith(QLatin1String("xmlns:")))
                        continue;
                    if (st.name == QLatin1String("*") || n == st.name)
                        got.push_back(XmlItem{it.node, int(a)});
                }
            } else if (st.axis == Step::Descendant) {
                descendants(it.node, st.name, got);
            } else {
                for (const NodeP &c : it.node->children) {
                    const bool match = st.name == QLatin1String("node()") ||
                                       (st.name == QLatin1String("text()") ? c->kind == Node::Text
                                                                          : c->kind == Node::Element &&
                                                                                (st.name == QLatin1String("*") ||
                                                                                 (c->name == st.name && c->ns.isEmpty())));
                    if (match)
                        got.push_back(XmlItem{c.get()});
                }
            }
            // The predicates run on the nodes found from one context item, so positions start
            // again at 1 for the next one.
            for (const XmlItem &g : filter(got, st.preds, doc))
                next.push_back(g);
        }
        cur.swap(next);
    }
    return cur;
}

// Whether value() of the path can only give one item (else the server refuses it).
bool singleton(const PathExpr &p)
{
    // Judged from the path's form alone, without looking at data. "/a/b[1]" fails because the step
    // a has no number, even if a document has just one a; "(/a/b)[1]" and "@id" pass. A text()
    // step is a child step and needs a number or a group as well.
    if (p.literal || !p.variable.isEmpty())
        return true;
    auto numbered = [](const std::vector<Predicate> &preds) {
        // Only a bracket that is a position or last() by itself counts; a position joined to
        // something by "and" or "or" does not.
        for (const Predicate &pr : preds)
            if (pr.position || pr.last)
                return true;
        return false;
    };
    if (p.grouped)
        return numbered(p.groupPreds) || singleton(*p.inner);
    for (const Step &st : p.steps)
        if ((st.axis == Step::Child || st.axis == Step::Descendant) && !numbered(st.preds))
            return false;
    return !p.steps.empty() || !p.absolute;
}

// The document of an xml value and its context item (a nodes() row's node, or the document).
struct Context
{
    NodeP doc;
    XmlItem item;
};

Context contextOf(const QString &value)
{
    Context c;
    if (value.startsWith(kNodeMark)) {
        c.doc = parseXml(value.mid(1));
        // The marked text holds the single node that xmlNodesSource wrote, so the first child is
        // that node and relative paths start from it. If the text parses to nothing, the document
        // stands in.
        c.item = XmlItem{c.doc->children.empty() ? c.doc.get() : c.doc->children.front().get()};
    } else {
        c.doc = parseXml(value);
        c.item = XmlItem{c.doc.get()};
    }
    return c;
}

QString itemsXml(const std::vector<XmlItem> &items)
{
    QString out;
    for (const XmlItem &i : items) {
        // An attribute has no XML form of its own, so it is an error here, while value() and
        // exist() accept one.
        if (i.attr >= 0)
            throw XmlError{2396, QStringLiteral("XQuery [query()]: Attribute may not appear outside of an element")};
        // Each item is written with an empty scope and so declares the namespace it uses, whatever
        // stood around it in the document.
        serialize(*i.node, out);
    }
    return out;
}

void xmlFail(sqlite3_context *ctx, const XmlError &e)
{
    FunctionFailed(ctx, e.number, e.text);
}

void xmlResultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    // SQLite has to take its own copy, because the byte array ends with this function. An empty
    // string gives an empty text, not NULL.
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

QString textArg(sqlite3_value *v)
{
    // The text must be asked for before the length, because this call may convert the value and so
    // change its number of bytes. A NULL arrives as an empty string.
    const unsigned char *t = sqlite3_value_text(v);
    return QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v));
}

// t_xml_method(value, path, method): value() as text, query() as xml, exist() as 0/1; NULL for a NULL value.
void fnXmlMethod(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // NULL in gives NULL out for all methods, so exist() on a NULL value is NULL and not 0.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString method = textArg(argv[2]);
    // The sql:variable() values follow: name, value, ...
    QHash<QString, SqlVariable> vars;
    // A value counts as a number by its SQLite storage type: 5 is compared as a number and '5' as
    // text. NULL is kept as an invalid QVariant, which gives an empty operand.
    for (int i = 3; i + 1 < argc; i += 2) {
        const int type = sqlite3_value_type(argv[i + 1]);
        vars.insert(textArg(argv[i]).toLower(),
                    SqlVariable{type == SQLITE_NULL ? QVariant() : QVariant(textArg(argv[i + 1])),
                                type == SQLITE_INTEGER || type == SQLITE_FLOAT});
    }
    sqlVariables = &vars;
    // Declared after vars, so it runs before vars is destroyed and the pointer doesn't outlast the
    // hash. The early return below is covered as well.
    auto restore = OnScopeExit([] { sqlVariables = nullptr; });
    try {
        const Context c = contextOf(textArg(argv[0]));
        const PathP p = parsedPath(textArg(argv[1]), method);
        // The document of a nodes() row contains just that node. A leading "/" would start there
        // and not at the document the row came from, so it is refused.
        if (p->absolute && c.item.node != c.doc.get())
            throw XmlError{kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support an absolute "
                                                             "path from a row of nodes() in %1().").arg(method)};
        // A literal or a variable has no steps, and evalPath would answer with the context item.
        // The value is therefore returned here, before the evaluation.
        if (method == QLatin1String("value") && (p->literal || !p->variable.isEmpty())) {
            const SqlVariable *var = p->variable.isEmpty() ? nullptr : sqlVariable(p->variable);
            if (p->literal)
                xmlResultText(ctx, p->text);
            else if (var && var->value.isValid())
                xmlResultText(ctx, var->value.toString());
            else
                sqlite3_result_null(ctx);
            return;
        }
        const std::vector<XmlItem> items = evalPath(*p, c.item, *c.doc);
        if (method == QLatin1String("exist")) {
            sqlite3_result_int(ctx, items.empty() ? 0 : 1);
        } else if (method == QLatin1String("query")) {
            xmlResultText(ctx, itemsXml(items));
        } else if (items.empty()) {
            sqlite3_result_null(ctx);
        } else {
            xmlResultText(ctx, items.front().value());
        }
    } catch (const XmlError &e) {
        // The exception must end here, since the caller is SQLite's C code and can't pass it on.
        xmlFail(ctx, e);
    }
}

// ------------------------------------------------------------------ FOR XML

// t_forxml(spec, name1, value1, ...): aggregate of one row's XML per step.
// spec: mode ("raw"/"path"), row element name (empty: none), ELEMENTS (1/0),
// separated by '\n'.  A name starting with '\x01' is an xml column's.
QString valueText(sqlite3_value *v)
{
    // Binary values have no text form in XML and are written as base64.
    if (sqlite3_value_type(v) == SQLITE_BLOB)
        return QString::fromLatin1(
            QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)).toBase64());
    return textArg(v);
}

void forXmlStep(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // SQLite hands out the same zeroed memory for all rows of a group, so a null pointer in it
    // means the first row. Only the pointer lives there; the string is on the heap until
    // forXmlFinal deletes it. No memory at all means that the allocation failed.
    auto **state = static_cast<QString **>(sqlite3_aggregate_context(ctx, sizeof(QString *)));
    if (!state)
        return;
    if (!*state)
        *state = new QString;
    QString &out = **state;
    const QStringList spec = textArg(argv[0]).split(u'\n');
    const bool raw = spec.value(0) == QLatin1String("raw");
    const QString row = spec.value(1);
    const bool elements = spec.value(2) == QLatin1String("1");
    QString attrs, body;
    QStringList openParts;   // the nested elements of PATH names open in body ("a/b")
    // Closes elements from the inside out until those still open are a leading part of keep. With
    // a/b open and a/c wanted, b is closed and a stays, so "a/b/x" and "a/c/y" give
    // <a><b><x>1</x></b><c><y>2</y></c></a>.
    auto closeTo = [&](const QStringList &keep) {
        while (openParts.size() > keep.size() ||
               (!openParts.isEmpty() && openParts != keep.mid(0, openParts.size()))) {
            body += QLatin1String("</") + openParts.takeLast() + u'>';
        }
    };
    for (int i = 1; i + 1 < argc; i += 2) {
        QString name = textArg(argv[i]);
        // The mark tells that the value is XML already, so it goes in as it is; escaping would
        // turn its tags into text.
        const bool isXml = name.startsWith(QChar(1));
        if (isXml)
            name.remove(0, 1);
        sqlite3_value *v = argv[i + 1];
        const bool null = sqlite3_value_type(v) == SQLITE_NULL;
        if (raw) {
            // In RAW mode a NULL column is left out, as an attribute and as an element alike.
            if (null)
                continue;
            const QString value = valueText(v);
            if (elements)
                body += u'<' + name + u'>' + (isXml ? value : escapeText(value)) + QLatin1String("</") + name + u'>';
            else
                attrs += u' ' + name + QLatin1String("=\"") + escapeAttr(value) + u'"';
            continue;
        }
        // PATH: '@a' an attribute of the row element, 'a/b' nested elements, no name or
        // '*' inline content, 'text()' text, 'data()' a value after a blank.
        if (name.startsWith(u'@')) {
            // Attributes are gathered apart from the body, because the row's start tag is put
            // together only after the last column. Nested elements that are open stay open.
            if (!null)
                attrs += u' ' + name.mid(1) + QLatin1String("=\"") + escapeAttr(valueText(v)) + u'"';
            continue;
        }
        if (name.isEmpty() || name == QLatin1String("*") || name == QLatin1String("text()") ||
            name == QLatin1String("data()") || name == QLatin1String("node()")) {
            closeTo({});
            if (!null) {
                const QString value = valueText(v);
                // The blank separates neighbouring values, so 1 and 2 give "1 2". None is put at
                // the start or after a tag. A ">" within escaped text is written as "&gt;" and is
                // not mistaken for a tag's end.
                if (name == QLatin1String("data()") && !body.isEmpty() && !body.endsWith(u'>'))
                    body += u' ';
                body += isXml ? value : escapeText(value);
            }
            continue;
        }
        QStringList parts = name.split(u'/');
        const QString leaf = parts.takeLast();
        // Done before the NULL test, so a NULL column still ends the elements it doesn't share.
        // With "a/b" = 1, "c" = NULL and "a/d" = 2 the result is <a><b>1</b></a><a><d>2</d></a>.
        closeTo(parts);
        if (null)
            continue;
        // closeTo has left the common leading part open, so only the missing levels are opened,
        // from the outside in.
        for (int k = int(openParts.size()); k < parts.size(); ++k) {
            body += u'<' + parts[k] + u'>';
            openParts << parts[k];
        }
        const QString value = valueText(v);
        body += u'<' + leaf + u'>' + (isXml ? value : escapeText(value)) + QLatin1String("</") + leaf + u'>';
    }
    closeTo({});
    // An empty row name, as in PATH(''), adds the bare content, which is how rows are strung
    // together into one text.
    if (row.isEmpty())
        out += body;
    else if (body.isEmpty())
        out += u'<' + row + attrs + QLatin1String(" />");
    else
        out += u'<' + row + attrs + u'>' + body + QLatin1String("</") + row + u'>';
}

void forXmlFinal(sqlite3_context *ctx)
{
    // A size of 0 asks for the existing memory without creating it. It is null if no row came, and
    // then the result is NULL and not an empty text.
    auto **state = static_cast<QString **>(sqlite3_aggregate_context(ctx, 0));
    if (!state || !*state) {
        sqlite3_result_null(ctx);
        return;
    }
    xmlResultText(ctx, **state);
    // The result was copied by SQLite in the line before, so the string can go.
    delete *state;
}

// t_xml_root(xml, name): the XML inside a root element (ROOT).
void fnXmlRoot(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString body = textArg(argv[0]), name = textArg(argv[1]);
    xmlResultText(ctx, body.isEmpty() ? u'<' + name + QLatin1String(" />")
                                   : u'<' + name + u'>' + body + QLatin1String("</") + name + u'>');
}

// The encoding a text's XML declaration names (lower case), or empty.
QString declaredEncoding(const QString &text)
{
    // The "[^?]*" keeps the search within the declaration, so the word "encoding" further down in
    // the document is not found.
    static const QRegularExpression re(QStringLiteral("^\\s*<\\?xml\\b[^?]*\\bencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).trimmed().toLower() : QString();
}

// The encodings that contradict a source held as Unicode; XmlFromValue answers them with error
// 9402.
bool singleByte(const QString &encoding)
{
    return encoding == QLatin1String("windows-1251") || encoding == QLatin1String("cp1251") ||
           encoding.startsWith(QLatin1String("iso-8859")) || encoding == QLatin1String("windows-1252") ||
           encoding == QLatin1String("ascii") || encoding == QLatin1String("us-ascii") ||
           encoding == QLatin1String("koi8-r") || encoding == QLatin1String("cp866");
}

} // namespace tsql_xml_cpp

namespace TSql {

using namespace tsql_xml_cpp;

void CheckXPath(const QString &path, const QString &method, int line)
{
    try {
        parsedPath(path, method);
    } catch (const XmlError &e) {
        // Other errors are dropped here, and as a failed path isn't cached, txXmlMethod or
        // xmlNodesSource meets the same error again when it parses the path.
        if (e.number != kUnsupportedError)
            return;   // raised when the statement runs, as the server's compile errors are
        TSqlMessage m;
        m.Number = e.number;
        m.Severity = 16;
        m.Line = line;
        m.Text = e.text;
        throw ESqlServerError(m);
    }
}

QVariant XmlFromValue(const QVariant &v, const TypeSpec &from, ConversionError &err)
{
    // Works out the text from the source type and the declared encoding, then parses and rewrites
    // it. On failure err is filled and an invalid QVariant returned, so the caller has to look at
    // err to tell this from a value.
    QString text;
    const TypeClass cls = ClassOf(from);
    if (v.metaType().id() == QMetaType::QByteArray) {
        // Bytes: UTF-8 unless the declaration names the Cyrillic code page.
        const QByteArray b = v.toByteArray();
        // Latin-1 maps each byte to one character, so the declaration, which is plain ASCII, can
        // be read before the real encoding is known. The first 200 bytes are enough for it.
        const QString enc = declaredEncoding(QString::fromLatin1(b.left(200)));
        text = enc == QLatin1String("windows-1251") || enc == QLatin1String("cp1251") ? Cp1251::decode(b)
                                                                                       : QString::fromUtf8(b);
    } else {
        text = v.toString();
        const QString enc = declaredEncoding(text);
        const bool unicodeSource = cls == TypeClass::NChar || (cls == TypeClass::Text && from.name != QLatin1String("text"));
        if (!enc.isEmpty() && unicodeSource && from.name != QLatin1String("xml") && singleByte(enc)) {
            err.number = 9402;
            // The position is that of the closing ">", counted from 1. In <?xml version="1.0"
            // encoding="cp866"?> the "?>" is found at index 36 and the message says 38.
            err.text = QStringLiteral("XML parsing: line 1, character %1, unable to switch the encoding")
                           .arg(text.indexOf(QLatin1String("?>")) + 2);
            return QVariant();
        }
        if (!unicodeSource && (enc == QLatin1String("utf-8") || enc == QLatin1String("utf8"))) {
            // The varchar's bytes are read as UTF-8.
            const QByteArray bytes = Cp1251::encode(text);
            text = QString::fromUtf8(bytes);
        }
    }
    try {
        QString out;
        // Writing the tree out again gives the stored form: <a x='1'></a> becomes <a x="1" />. The
        // limit on nesting is applied on the way, in parseXml.
        serialize(*parseXml(text), out);
        return out;
    } catch (const XmlError &e) {
        err.number = e.number;
        err.text = e.text;
        return QVariant();
    }
}

void Engine::registerXml()
{
    // Takes any number of arguments because of the sql:variable() pairs. Since those values arrive
    // as arguments and aren't looked up, equal arguments give equal results, as the deterministic
    // flag demands.
    sqlite3_create_function_v2(db, "t_xml_method", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this, fnXmlMethod, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_xml_root", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, this, fnXmlRoot, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "t_forxml", -1, SQLITE_UTF8, this, nullptr, forXmlStep, forXmlFinal, nullptr);
}

// XML methods need the SET options of indexed views (else 1934 names the first that is not so).
void Engine::checkXmlOptions()
{
    // The order of the tests decides which option is named when several are wrong. The last one is
    // the reverse of the others: it has to be off.
    const char *wrong = !opts.AnsiNulls              ? "ANSI_NULLS"
                        : !opts.AnsiPadding          ? "ANSI_PADDING"
                        : !opts.AnsiWarnings         ? "ANSI_WARNINGS"
                        : !opts.ArithAbort           ? "ARITHABORT"
                        : !opts.ConcatNullYieldsNull ? "CONCAT_NULL_YIELDS_NULL"
                        : !opts.QuotedIdentifier     ? "QUOTED_IDENTIFIER"
                        : opts.NumericRoundAbort     ? "NUMERIC_ROUNDABORT"
                                                     : nullptr;
    if (wrong)
        RaiseError(1934, QStringLiteral("SELECT failed because the following SET options have incorrect settings: "
                                        "'%1'. Verify that SET options are correct for use with indexed views and/or "
                                        "indexes on computed columns and/or filtered indexes and/or query "
                                        "notifications and/or XML data type methods and/or spatial index operations.")
                             .arg(QLatin1String(wrong)));
}

// @x.value(...), col.query(...), t.col.exist(...), n.value(...) of a nodes() row: nullopt for other calls.
std::optional<SqlExpr> Engine::txXmlMethod(const Expr &e, const Scope &scope)
{
    // A call counts as an XML method when its last part has a method's name and what stands before
    // it is a variable or a column. nullopt means that the call is something else; once the object
    // is known to exist, problems are raised as errors.
    if (e.parts.size() < 2)
        return std::nullopt;
    const QString method = e.parts.last();
    static const QStringList methods = {QStringLiteral("value"), QStringLiteral("query"), QStringLiteral("exist"),
                                        QStringLiteral("nodes"), QStringLiteral("modify")};
    if (!methods.contains(method))
        return std::nullopt;
    // The object: a variable or a column of the query's sources.
    auto obj = std::make_shared<Expr>();
    if (e.parts.first().startsWith(u'@')) {
        obj->kind = EK::Variable;
        obj->name = e.parts.first();
    } else {
        obj->kind = EK::Column;
        obj->parts = e.parts.mid(0, e.parts.size() - 1);
        // Only table and column are kept for the lookup: dbo.t.col.value(...) looks for t.col.
        while (obj->parts.size() > 2)
            obj->parts.removeFirst();
    }
    obj->pos = e.pos;
    SqlExpr x;
    try {
        x = tx(obj, scope);
    } catch (const ESqlServerError &) {
        // A variable can't be the schema of a function, so its error is real. For a column the
        // failure may just mean that dbo.value(...) is a user's function.
        if (obj->kind == EK::Variable)
            throw;
        return std::nullopt;   // not a column: a function of that name
    }
    if (x.type.name != QLatin1String("xml"))
        RaiseError(258, QStringLiteral("Cannot call methods on %1.").arg(x.type.name), 15);
    if (method == QLatin1String("modify") || method == QLatin1String("nodes"))
        RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support the xml method '%1()' "
                                                     "here.").arg(method));
    checkXmlOptions();
    const size_t want = method == QLatin1String("value") ? 2 : 1;
    if (e.args.size() != want || e.args[0]->kind != EK::Literal)
        RaiseError(8172, QStringLiteral("The argument 1 of the XML data type method \"%1\" must be a string literal.")
                             .arg(method), 15);
    const QString path = e.args[0]->value.toString();
    try {
        // Parsing now brings out errors before the statement runs, and it puts the path into the
        // cache under the key fnXmlMethod will use.
        PathP p = parsedPath(path, method);
        if (method == QLatin1String("value") && !singleton(*p))
            throw XmlError{2389, QStringLiteral("XQuery [value()]: 'value()' requires a singleton (or empty sequence), "
                                                "found operand of type 'xdt:untypedAtomic *'")};
    } catch (const XmlError &err) {
        RaiseError(err.number, err.text, 16);
    }
    // sql:variable("@v") values go with the call.
    QString extra;
    static const QRegularExpression varRef(QStringLiteral("sql:variable\\(\\s*[\"']([^\"']*)[\"']"));
    QStringList seen;
    for (QRegularExpressionMatchIterator it = varRef.globalMatch(path); it.hasNext();) {
        const QString name = it.next().captured(1);
        // One pair per variable is enough, as the lookup ignores case and covers every place where
        // the path uses the name.
        if (seen.contains(name, Qt::CaseInsensitive))
            continue;
        seen << name;
        auto v = std::make_shared<Expr>();
        v->kind = EK::Variable;
        v->name = name;
        v->pos = e.pos;
        // The pairs are name, then value, in the order fnXmlMethod reads them from its fourth
        // argument on.
        extra += QStringLiteral(", %1, %2").arg(bind(name), tx(v, scope).sql);
    }
    SqlExpr r;
    // The arguments are filled in by one call, so a "%1" that happens to be in the inserted SQL is
    // not replaced in turn.
    const QString call = QStringLiteral("t_xml_method(%1, %2, '%3'%4)").arg(x.sql, bind(path), method, extra);
    if (method == QLatin1String("exist")) {
        r.type = MakeType("bit");
        r.sql = call;
    } else if (method == QLatin1String("query")) {
        r.type = MakeType("xml");
        r.sql = call;
    } else {
        if (e.args[1]->kind != EK::Literal)
            RaiseError(8172, QStringLiteral("The argument 2 of the XML data type method \"value\" must be a string "
                                            "literal."), 15);
        const QString typeText = e.args[1]->value.toString();
        // The type is text inside a literal, so it is put into a DECLARE and read by the ordinary
        // parser. This way it follows the same rules as the type of a variable.
        Batch b = ParseBatch(QStringLiteral("declare @v ") + typeText, true);
        TypeSpec t = b.statements.at(0)->decls.at(0).type;
        if (t.name == QLatin1String("xml") || t.name == QLatin1String("text") || t.name == QLatin1String("ntext") ||
            t.name == QLatin1String("image") || t.name == QLatin1String("timestamp") ||
            t.name == QLatin1String("sql_variant") || ClassOf(t) == TypeClass::Unknown)
            RaiseError(2291, QStringLiteral("XQuery [value()]: The SQL type '%1' is not supported with value().")
                                 .arg(typeText), 16);
        // A length of 0 is taken as 1 for these types.
        if ((ClassOf(t) == TypeClass::Char || ClassOf(t) == TypeClass::NChar || ClassOf(t) == TypeClass::Binary) &&
            t.length == 0)
            t.length = 1;
        r.type = t;
        // t_xml_method gives value() as text, so the conversion to the wanted type starts from
        // nvarchar.
        r.sql = ConvertSql(call, t, t.precision, 0, TypeArg(MakeType("nvarchar", -1)), false);
    }
    return r;
}

// FROM @x.nodes('path') alias(column): a row per selected node.
QString Engine::xmlNodesSource(const TableRef &t, Scope &scope)
{
    // The variable is evaluated while the statement is being translated, and the rows are bound
    // into the SQL as values. The resulting SQL belongs to the variable's present value and
    // doesn't follow later changes.
    ++txVolatile_;
    if (t.name.last().compare(QLatin1String("openxml"), Qt::CaseInsensitive) == 0)
        RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support OPENXML; use the xml "
                                                     "type's nodes() and value()."));
    if (t.args.size() != 1 || t.args[0]->kind != EK::Literal)
        RaiseError(8172, QStringLiteral("The argument 1 of the XML data type method \"nodes\" must be a string literal."),
                   15);
    if (t.alias.isEmpty() || t.columnAliases.size() != 1)
        RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in takes nodes() with a table alias and "
                                                     "one column name only."));
    checkXmlOptions();
    TypeSpec type;
    auto var = std::make_shared<Expr>();
    var->kind = EK::Variable;
    var->name = t.name.first();
    const QVariant value = evalScalar(var, &type);
    if (type.name != QLatin1String("xml"))
        RaiseError(258, QStringLiteral("Cannot call methods on %1.").arg(type.name), 15);
    const QString path = t.args[0]->value.toString();
    QStringList rows;
    QHash<QString, SqlVariable> vars;
    static const QRegularExpression varRef(QStringLiteral("sql:variable\\(\\s*[\"']([^\"']*)[\"']"));
    for (QRegularExpressionMatchIterator it = varRef.globalMatch(path); it.hasNext();) {
        auto v = std::make_shared<Expr>();
        v->kind = EK::Variable;
        v->name = it.next().captured(1);
        TypeSpec vt;
        // Here the type class decides what counts as a number, while fnXmlMethod goes by the
        // storage type of its argument.
        const QVariant value = evalScalar(v, &vt);
        const TypeClass cls = ClassOf(vt);
        vars.insert(v->name.toLower(),
                    SqlVariable{value.isNull() ? QVariant() : QVariant(value.toString()),
                                cls == TypeClass::Integer || cls == TypeClass::Exact || cls == TypeClass::Float ||
                                    cls == TypeClass::Money || cls == TypeClass::Bit});
    }
    // Set only after the variables have been evaluated: a run of fnXmlMethod on this thread would
    // leave the pointer null.
    sqlVariables = &vars;
    auto restore = OnScopeExit([] { sqlVariables = nullptr; });
    try {
        // Parsed even if the variable is NULL, so a wrong path is reported in that case too. NULL
        // itself gives no rows.
        const PathP p = parsedPath(path, QStringLiteral("nodes"));
        if (value.isValid() && !value.isNull()) {
            const Context c = contextOf(value.toString());
            for (const XmlItem &i : evalPath(*p, c.item, *c.doc)) {
                // A row has to be a node that can be written and parsed again on its own. An
                // attribute can't, and the document has no node of its own in the written text.
                if (i.attr >= 0 || i.node->kind == Node::Document)
                    throw XmlError{kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support "
                                                                     "nodes() of attributes or of the document: '%1'.")
                                                          .arg(path)};
                // The mark makes contextOf start from this node when a method is called on the
                // row. The empty scope of serialize makes the node declare the namespace it uses.
                QString xml(kNodeMark);
                serialize(*i.node, xml);
                rows << xml;
            }
        }
    } catch (const XmlError &err) {
        RaiseError(err.number, err.text, 16);
    }
    TableInfo ti;
    ti.name = t.alias;
    ti.xtype = QStringLiteral("IF");
    ColInfo c;
    c.name = t.columnAliases.first();
    c.type = MakeType("xml");
    ti.cols.push_back(c);
    QStringList selects;
    for (const QString &row : std::as_const(rows))
        selects << QStringLiteral("SELECT %1 AS %2").arg(bind(row), QuoteSqliteName(c.name));
    // With no nodes the source still needs its column, so a SELECT that returns no row stands in
    // for the empty list.
    if (selects.isEmpty())
        selects << QStringLiteral("SELECT NULL AS %1 WHERE 0").arg(QuoteSqliteName(c.name));
    // Must come before the return, which reads the alias of the source just added.
    addSource(scope, ti, t.alias, true);
    return u'(' + selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") AS ") +
           QuoteSqliteName(scope.sources.back().sqlAlias);
}

// SELECT ... FOR XML RAW|PATH: one value built from the rows.
Query Engine::txForXml(const SelectStmt &s, const Scope *outer)
{
    // The query is translated without its FOR XML part first, and its result columns are then fed
    // to the aggregate.
    SelectStmt plain = s;
    plain.forXml.clear();
    Query q = txSelect(plain, outer);
    QStringList args;
    const bool raw = s.forXml == QLatin1String("raw");
    // A name given as empty stays empty and suppresses the row element; only a missing one becomes
    // "row".
    const QString row = s.forXmlRowGiven ? s.forXmlRow : QStringLiteral("row");
    // Mode, row name and ELEMENTS flag in the order in which forXmlStep splits them.
    args << bind(QStringLiteral("%1\n%2\n%3").arg(s.forXml, row, s.forXmlElements ? QStringLiteral("1")
                                                                                 : QStringLiteral("0")));
    QStringList inner;
    for (size_t i = 0; i < q.cols.size(); ++i) {
        const OutCol &c = q.cols[i];
        if (raw && c.name.isEmpty())
            RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support a column without a "
                                                         "name in FOR XML RAW (column %1).").arg(i + 1));
        if (!raw && c.name.contains(u'/') && c.name.section(u'/', -1).startsWith(u'@'))
            RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support the FOR XML PATH "
                                                         "column name '%1'.").arg(c.name));
        // The query's own names may be missing or repeated, so the columns are numbered and the
        // real names go along as bound values.
        const QString col = QuoteSqliteName(QStringLiteral("_x%1").arg(i));
        inner << col;
        const bool isXml = c.type.name == QLatin1String("xml");
        // The character 1 in front is what forXmlStep takes off again to know that the value must
        // not be escaped.
        args << bind(isXml ? QString(QChar(1)) + c.name : c.name);
        const TypeClass cls = ClassOf(c.type);
        // These types go through unconverted; forXmlStep turns a BLOB into base64. The others
        // become text here, because SQLite's own text form of a number or date need not be the
        // server's.
        if (isXml || cls == TypeClass::Binary || cls == TypeClass::Char || cls == TypeClass::NChar ||
            cls == TypeClass::Text)
            args << col;
        else
            args << ConvertSql(col, MakeType("nvarchar", -1), 0, cls == TypeClass::DateTime ? 126 : 0, TypeArg(c.type),
                               false);
    }
    // The query's columns under names of their own, in its order.
    const QString cte = QStringLiteral("\"__forxml%1\"").arg(++forXmlCount_);
    QString sql = QStringLiteral("WITH %1(%2) AS (%3) SELECT t_forxml(%4) FROM %1")
                      .arg(cte, inner.join(QStringLiteral(", ")), q.sql, args.join(QStringLiteral(", ")));
    // The whole aggregate becomes a scalar subquery. Without rows it is NULL, and t_xml_root
    // passes that on instead of writing an empty root.
    if (s.forXmlRootGiven)
        sql = QStringLiteral("SELECT t_xml_root((%1), %2)").arg(sql, bind(s.forXmlRoot.isEmpty() ? QStringLiteral("root")
                                                                                               : s.forXmlRoot));
    Query out;
    out.sql = sql;
    OutCol c;
    c.name = QStringLiteral("XML_F52E2B61-18A1-11d1-B105-00805F49916B");
    // With TYPE the result is xml, and an outer FOR XML inserts it as markup; without it the
    // result is text, and its tags are escaped there.
    c.type = s.forXmlType ? MakeType("xml") : MakeType("nvarchar", -1);
    out.cols.push_back(c);
    // One empty entry in each list to go with the single column.
    out.assignVars.push_back(QString());
    out.assignOps.push_back(QString());
    return out;
}

} // namespace TSql
