/*
 * Turns the text of a T-SQL batch into statement nodes by recursive descent: p_ is the index of
 * the current token in toks_, at(n) looks ahead without moving it, and src_ supplies the text as
 * written. parseBatch calls parseStatement, which wraps parseStatementInner, and that picks a
 * branch by the first word. Failures leave as a thrown ESqlServerError, so a method that returns
 * has parsed its part. Telling a name from a keyword rests on the reserved-word table at the top,
 * built at compile time.
 */
#include "tsql_parser.h"
#include "tsql_parser_impl.h"

#include "sqlserver.h"

#include <QtCore/QSet>

#include <array>

namespace tsql_parser_cpp {

using TSql::Word;

// The single source of both lookups below, so a word added here reaches the set and the table
// together. A word in this list cannot be a bare name; one left out, such as table or key, passes
// isNameToken, so grammar code has to test for it before asking for a name.
#define TSQL_RESERVED_WORDS                                                                                        \
    "select", "from", "where", "group", "order", "having", "union", "except", "intersect", "join", "on", "inner",    \
        "left", "right", "full", "cross", "outer", "into", "values", "set", "insert", "update", "delete", "begin",   \
        "end", "if", "else", "while", "declare", "exec", "execute", "create", "drop", "alter", "commit", "rollback", \
        "print", "return", "option", "with", "as", "and", "or", "not", "is", "null", "like", "between", "in",        \
        "exists", "case", "when", "then", "by", "top", "distinct", "use", "grant", "revoke", "deny", "truncate",     \
        "raiserror", "goto", "waitfor", "break", "continue", "save", "open", "close", "fetch", "deallocate", "for",  \
        "all", "default", "go", "apply", "throw", "writetext", "updatetext", "readtext"

const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : {TSQL_RESERVED_WORDS})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// The same words by their keys, in a table of open addressing: an ASCII word
// is looked up without a string made.
constexpr Word kReservedList[] = {TSQL_RESERVED_WORDS};
constexpr std::size_t kReservedCount = sizeof(kReservedList) / sizeof(kReservedList[0]);
// SlotOf yields a value from 0 to 255, so this size and its shift have to be changed together.
constexpr std::size_t kReservedSlots = 256;   // a power of two, well above the count
// Staying under half full leaves empty slots, and an empty slot ends the probe for a word that is
// not listed. It also keeps index + 1 within the unsigned char of a slot.
static_assert(kReservedCount < kReservedSlots / 2);

constexpr std::size_t SlotOf(quint64 key) { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 56); }

// Each slot: 1 + the index of its word in kReservedList, 0 when empty.
constexpr std::array<unsigned char, kReservedSlots> kReservedTable = [] {
    std::array<unsigned char, kReservedSlots> t{};
    for (std::size_t i = 0; i < kReservedCount; ++i) {
        // Linear probing: a word whose slot is taken moves to the next free one, with 255 followed
        // by 0. IsReservedWord has to step the same way, or it would miss the words that were
        // moved.
        std::size_t h = SlotOf(kReservedList[i].key);
        while (t[h])
            h = (h + 1) % kReservedSlots;
        t[h] = static_cast<unsigned char>(i + 1);
    }
    return t;
}();

// Compares the words pair by pair. A word listed twice, or two words with one key, stops the
// build; IsReservedWord relies on this when it answers at the first equal key.
constexpr bool KeysDiffer()
{
    for (std::size_t i = 0; i < kReservedCount; ++i)
        for (std::size_t j = i + 1; j < kReservedCount; ++j)
            if (kReservedList[i].key == kReservedList[j].key)
                return false;
    return true;
}
static_assert(KeysDiffer());

#undef TSQL_RESERVED_WORDS

} // namespace tsql_parser_cpp

namespace TSql {

// Bracketed and quoted tokens are of another kind than Ident, so [order] is still usable as a
// name.
bool IsReservedWord(const Token &t)
{
    if (t.kind != TokKind::Ident)
        return false;
    if (t.key != 0) {
        using namespace tsql_parser_cpp;
        for (std::size_t h = SlotOf(t.key); kReservedTable[h]; h = (h + 1) % kReservedSlots) {
            const Word &w = kReservedList[kReservedTable[h] - 1];
            if (w.key == t.key)
                return t.isWord(w);
        }
        return false;
    }
    return tsql_parser_cpp::reservedWords().contains(t.text.toLower());
}

// Text of nothing but semicolons and GO gives a batch with no statements.
Batch Parser::parseBatch()
{
    Batch b;
    while (!at().isSymbol(";") || true) {
        while (at().isSymbol(";"))
            ++p_;
        if (at().kind == TokKind::End)
            break;
        // GO does not end the batch here: the statements after it join the same list.
        if (at().isWord("go")) {
            ++p_;
            continue;
        }
        // Remembered before the statement is parsed, because parseStatementInner compares it with
        // p_ to allow a procedure call without EXEC. Semicolons and GO in front do not count.
        if (b.statements.empty())
            firstStmtTok_ = p_;
        b.statements.push_back(parseStatement());
    }
    return b;
}

// Throws in each case, so callers are written as if it does not return.
void Parser::syntaxError(const Token &t) const
{
    TSqlMessage m;
    m.Severity = 15;
    m.Line = t.line;
    if (t.kind == TokKind::End) {
        m.Number = 102;
        m.Text = QStringLiteral("Incorrect syntax near '%1'.").arg(prev().text);
    } else if (IsReservedWord(t)) {
        m.Number = 156;
        m.Text = QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(t.text.toLower());
    } else {
        m.Number = 102;
        m.Text = QStringLiteral("Incorrect syntax near '%1'.").arg(src_.mid(t.pos, t.end - t.pos));
    }
    throw ESqlServerError(m);
}

void Parser::tooDeep() const
{
    TSqlMessage m;
    m.Number = 191;
    m.Severity = 15;
    m.Line = at().line;
    m.Text = QStringLiteral("Some part of your SQL statement is nested too deeply. "
                            "Rewrite the query or break it up into smaller queries.");
    throw ESqlServerError(m);
}

// Throws for a construct that is recognised but not run. from is an index into toks_, not a
// position in the text. With an empty what, the message quotes the source from that token to the
// end of its line, cut at 120 characters.
void Parser::unsupported(int from, const QString &what) const
{
    TSqlMessage m;
    m.Number = kUnsupportedError;
    m.Severity = 16;
    m.Line = toks_[from].line;
    QString quote = what;
    if (quote.isEmpty()) {
        int start = toks_[from].pos;
        int stop = src_.indexOf(u'\n', start);
        if (stop < 0)
            stop = int(src_.size());
        quote = src_.mid(start, stop - start).trimmed();
        if (quote.size() > 120)
            quote = quote.left(120) + QStringLiteral("...");
    }
    m.Text = QStringLiteral("The SQL Server stand-in does not support '%1'.").arg(quote);
    throw ESqlServerError(m);
}

bool Parser::acceptSym(const char *s)
{
    if (at().isSymbol(s)) {
        ++p_;
        return true;
    }
    return false;
}

void Parser::expectWord(Word w)
{
    if (!acceptWord(w))
        syntaxError(at());
}

void Parser::expectSym(const char *s)
{
    if (!acceptSym(s))
        syntaxError(at());
}

// Double quotes make a name only while qi_ is set; otherwise such a token is refused here and by
// nameAnyWord.
bool Parser::isNameToken(const Token &t) const
{
    return (t.kind == TokKind::Ident && !IsReservedWord(t)) || t.kind == TokKind::Bracketed ||
           (t.kind == TokKind::DQuoted && qi_) || t.kind == TokKind::TempName;
}

// Any identifier, keywords included (after a dot, for types, options).
QString Parser::nameAnyWord()
{
    const Token &t = at();
    if (t.kind == TokKind::Ident || t.kind == TokKind::Bracketed || (t.kind == TokKind::DQuoted && qi_) ||
        t.kind == TokKind::TempName) {
        ++p_;
        return t.text;
    }
    syntaxError(t);
}

QString Parser::name()
{
    if (!isNameToken(at()))
        syntaxError(at());
    return toks_[p_++].text;
}

// a.b.c, a..c ; parts kept in order, empty where omitted.
QStringList Parser::multiPartName()
{
    QStringList parts;
    parts << name();
    while (at().isSymbol(".")) {
        ++p_;
        // For a..c the second dot adds an empty part and is consumed by the next pass, which then
        // reads c, giving a, empty, c.
        if (at().isSymbol(".")) {
            parts << QString();
            continue;
        }
        parts << nameAnyWord();
    }
    return parts;
}

// Reads a type name with its optional size and folds spelling variants into one name. Only the
// last part of a qualified name is kept, so dbo.MyType becomes mytype.
TypeSpec Parser::typeSpec()
{
    TypeSpec t;
    const size_t typeAt = p_;
    QStringList n = multiPartName();
    t.name = Lowered(n.last());
    static const QSet<QString> refused = {QStringLiteral("time"), QStringLiteral("datetimeoffset"),
                                          QStringLiteral("geography"), QStringLiteral("geometry"),
                                          QStringLiteral("hierarchyid")};
    if (n.size() == 1 && refused.contains(t.name))
        unsupported(int(typeAt), QStringLiteral("type ") + t.name);
    if (t.name == QLatin1String("double") && acceptWord("precision"))
        t.name = QStringLiteral("float");
    if (t.name == QLatin1String("character"))
        t.name = QStringLiteral("char");
    if (t.name == QLatin1String("integer"))
        t.name = QStringLiteral("int");
    if (t.name == QLatin1String("dec"))
        t.name = QStringLiteral("decimal");
    if (acceptSym("(")) {
        if (acceptWord("max")) {
            t.length = -1;
        } else {
            if (at().kind != TokKind::Integer)
                syntaxError(at());
            t.length = toks_[p_++].text.toInt();
            if (acceptSym(",")) {
                if (at().kind != TokKind::Integer)
                    syntaxError(at());
                t.scale = toks_[p_++].text.toInt();
            }
        }
        expectSym(")");
        // The first number was read into length whatever the type. For decimal(10,2) it moves to
        // precision here, leaving precision 10, scale 2 and length 0.
        if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric")) {
            t.precision = t.length;
            t.length = 0;
        } else if (t.name == QLatin1String("float")) {
            t.precision = t.length;
            t.length = 0;
        }
    } else {
        if (t.name == QLatin1String("char") || t.name == QLatin1String("varchar") ||
            t.name == QLatin1String("nchar") || t.name == QLatin1String("nvarchar") ||
            t.name == QLatin1String("binary") || t.name == QLatin1String("varbinary"))
            t.length = 1;
        // sysname is nvarchar(128).
        if (t.name == QLatin1String("sysname"))
            t.length = 128;
        if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric"))
            t.precision = 18;
    }
    return t;
}

// ------------------------------------------------------------ statements
void Parser::finishStmt(const StmtP &s, size_t startTok)
{
    s->pos = toks_[startTok].pos;
    s->line = toks_[startTok].line;
    // prev() is the last token taken, so this has to run before a closing semicolon is consumed;
    // otherwise the range would include it.
    s->end = prev().end;
}

// Entry point for a statement at any level, bodies of IF, WHILE and blocks included. The nesting
// object lives until the return, so it spans the statements inside.
StmtP Parser::parseStatement()
{
    Nesting nesting(*this);
    size_t start = p_;
    StmtP s = parseStatementInner();
    finishStmt(s, start);
    acceptSym(";");
    return s;
}

// Chooses the branch by the first word and leaves p_ on it for parsers such as parseCreate and
// parsePermission, which read it again. The order of tests matters: labels and bare procedure
// names come late, since they too begin with an ordinary identifier.
StmtP Parser::parseStatementInner()
{
    const Token &t = at();
    // Made by the branches that fill it in here; the others' parse makes its own.
    StmtP s;
    if (t.isWord("select") || t.isSymbol("(")) {
        s = std::make_shared<Stmt>();
        s->kind = SK::Select;
        s->select = parseSelect();
        return s;
    }
    if (atCtes()) {
        const size_t start = p_;
        std::vector<CteDef> ctes = parseCtes();
        if (!at().isWord("select") && !at().isWord("insert") && !at().isWord("update") && !at().isWord("delete"))
            unsupported(int(start), QStringLiteral("WITH before ") + at().text.toUpper());
        // The inner method is called directly, so parseStatement stamps the position once and the
        // range starts at WITH.
        StmtP inner = parseStatementInner();
        // A select keeps the list in its query node; the other three have it on the statement.
        if (inner->kind == SK::Select)
            inner->select->ctes = ctes;
        else
            inner->ctes = ctes;
        return inner;
    }
    if (t.isWord("insert"))
        return parseInsert();
    if (t.isWord("update"))
        return parseUpdate();
    if (t.isWord("delete"))
        return parseDelete();
    if (t.isWord("reconfigure")) {
        s = std::make_shared<Stmt>();
        s->kind = SK::Setting;
        s->objKind = QStringLiteral("reconfigure");
        ++p_;
        // WITH OVERRIDE is read and not recorded. Both words are checked before moving, since a
        // WITH on its own may open the next statement.
        if (at().isWord("with") && at(1).isWord("override"))
            p_ += 2;
        return s;
    }
    if (t.isWord("create") || t.isWord("alter"))
        return parseCreate();
    if (t.isWord("exec") || t.isWord("execute"))
        return parseExec();
    if (t.isWord("grant") || t.isWord("revoke") || t.isWord("deny"))
        return parsePermission();
    if (t.isWord("use")) {
        s = std::make_shared<Stmt>();
        ++p_;
        s->kind = SK::Use;
        s->name = nameAnyWord();
        return s;
    }
    if (t.isWord("drop"))
        return parseDrop();
    if (t.isWord("begin")) {
        s = std::make_shared<Stmt>();
        ++p_;
        if (acceptWord("tran") || acceptWord("transaction")) {
            s->kind = SK::BeginTran;
            if (isNameToken(at()) || at().kind == TokKind::Variable)
                s->name = toks_[p_++].text;
            return s;
        }
        if (at().isWord("try")) {
            // BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH
            ++p_;
            s->kind = SK::TryCatch;
            s->body = statementsUntilEnd("try");
            // CATCH has to follow END TRY directly: even a semicolon between them is a syntax
            // error.
            if (!at().isWord("begin") || !at(1).isWord("catch"))
                syntaxError(at());
            p_ += 2;
            s->elseBody = statementsUntilEnd("catch");
            return s;
        }
        if (at().isWord("distributed") || at().isWord("catch"))
            unsupported(int(p_ - 1));
        s->kind = SK::Block;
        // The END of an inner block is consumed by the nested parseStatement call, so the END seen
        // here closes this block. BEGIN END gives an empty body.
        while (!at().isWord("end")) {
            if (at().kind == TokKind::End)
                syntaxError(at());
            while (acceptSym(";")) {
            }
            if (at().isWord("end"))
                break;
            s->body.push_back(parseStatement());
        }
        ++p_;
        return s;
    }
    if (t.isWord("commit") || t.isWord("rollback")) {
        s = std::make_shared<Stmt>();
        bool commit = t.isWord("commit");
        ++p_;
        s->kind = commit ? SK::CommitTran : SK::RollbackTran;
        // A name is looked for only after one of these words: in COMMIT foo the statement ends at
        // COMMIT and foo is left over.
        if (acceptWord("tran") || acceptWord("transaction") || acceptWord("work")) {
            if (isNameToken(at()) || at().kind == TokKind::Variable)
                s->name = toks_[p_++].text;
        }
        return s;
    }
    if (t.isWord("save")) {
        s = std::make_shared<Stmt>();
        ++p_;
        if (!acceptWord("tran") && !acceptWord("transaction"))
            syntaxError(at());
        s->kind = SK::SaveTran;
        s->name = name();
        return s;
    }
    if (t.isWord("set"))
        return parseSet();
    if (t.isWord("truncate")) {
        s = std::make_shared<Stmt>();
        ++p_;
        expectWord("table");
        s->kind = SK::Truncate;
        s->target = tableName();
        return s;
    }
    if (t.isWord("writetext") || t.isWord("updatetext") || t.isWord("readtext"))
        return parseTextStatement();
    if (t.isWord("declare"))
        return parseDeclare();
    if (t.isWord("if")) {
        s = std::make_shared<Stmt>();
        ++p_;
        s->kind = SK::If;
        s->cond = parseExpr();
        // parseStatement takes the closing semicolon, so ELSE may follow one. With two IFs in a
        // row the inner one sees the ELSE first and keeps it.
        s->body.push_back(parseStatement());
        if (acceptWord("else"))
            s->elseBody.push_back(parseStatement());
        return s;
    }
    if (t.isWord("while")) {
        s = std::make_shared<Stmt>();
        ++p_;
        s->kind = SK::While;
        s->cond = parseExpr();
        s->body.push_back(parseStatement());
        return s;
    }
    if (t.isWord("break") || t.isWord("continue")) {
        s = std::make_shared<Stmt>();
        s->kind = t.isWord("break") ? SK::Break : SK::Continue;
        ++p_;
        return s;
    }
    if (t.isWord("print")) {
        s = std::make_shared<Stmt>();
        ++p_;
        s->kind = SK::Print;
        s->expr = parseExpr();
        return s;
    }
    if (t.isWord("return")) {
        s = std::make_shared<Stmt>();
        ++p_;
        s->kind = SK::Return;
        // The value is optional and needs no separator, so RETURN SELECT 1 has to be seen as two
        // statements; startsExpression decides without moving.
        if (startsExpression())
            s->expr = parseExpr();
        return s;
    }
    if (t.isWord("goto")) {
        s = std::make_shared<Stmt>();
        ++p_;
        s->kind = SK::Goto;
        s->name = name();
        return s;
    }
    // The colon has to touch the word, as in done: with no space before it. The test comes before
    // the procedure fallback, which would otherwise claim the word.
    if (t.kind == TokKind::Ident && !IsReservedWord(t) && at(1).isSymbol(":") && at(1).pos == t.end) {
        s = std::make_shared<Stmt>();
        s->kind = SK::Label;
        s->name = t.text;
        p_ += 2;
        return s;
    }
    if (t.isWord("raiserror"))
        return parseRaiserror();
    if (t.isWord("throw")) {
        s = std::make_shared<Stmt>();
        ++p_;
        s->kind = SK::Throw;
        // Either nothing follows or exactly three expressions: THROW 50001, 'x', 1 fills exprs
        // with three entries, a bare THROW leaves it empty.
        if (startsExpression()) {
            for (int i = 0; i < 3; ++i) {
                if (i)
                    expectSym(",");
                s->exprs.push_back(parseExpr());
            }
        }
        return s;
    }
    if (t.isWord("open") || t.isWord("close") || t.isWord("deallocate")) {
        s = std::make_shared<Stmt>();
        s->kind = t.isWord("open") ? SK::OpenCursor : t.isWord("close") ? SK::CloseCursor : SK::DeallocateCursor;
        ++p_;
        acceptWord("global");
        s->name = at().kind == TokKind::Variable ? toks_[p_++].text : name();
        return s;
    }
    if (t.isWord("fetch"))
        return parseFetch();
    // A procedure named without EXEC is called when it is the batch's first statement; elsewhere a
    // name cannot start a statement.
    // Words that start statements of the server the stand-in does not run are no procedure names.
    static const QSet<QString> statementWords = {
        QStringLiteral("kill"),     QStringLiteral("dbcc"),    QStringLiteral("merge"),   QStringLiteral("checkpoint"),
        QStringLiteral("backup"),   QStringLiteral("restore"), QStringLiteral("bulk"),    QStringLiteral("shutdown"),
        QStringLiteral("setuser"),  QStringLiteral("revert"),  QStringLiteral("dump"),    QStringLiteral("load"),
        QStringLiteral("enable"),   QStringLiteral("disable"), QStringLiteral("receive"), QStringLiteral("send"),
        QStringLiteral("move"),     QStringLiteral("get"),     QStringLiteral("lineno")};
    if (t.kind == TokKind::Ident && statementWords.contains(t.text.toLower()))
        unsupported(int(p_));
    if ((t.kind == TokKind::Ident && !IsReservedWord(t)) || t.kind == TokKind::Bracketed) {
        // In BEGIN foo END the first token is BEGIN, so foo is not at this index and is a syntax
        // error.
        if (p_ == firstStmtTok_)
            return parseExec(false);
        syntaxError(t);
    }
    // Reached by a token that opens none of the statements above, such as a number or a stray
    // FROM.
    unsupported(int(p_));
}

// Statements up to END <word> (TRY or CATCH).
std::vector<StmtP> Parser::statementsUntilEnd(Word word)
{
    // A lone END matches nothing here and goes to parseStatement, which refuses it; running out of
    // tokens is a syntax error.
    std::vector<StmtP> body;
    for (;;) {
        while (acceptSym(";")) {
        }
        if (at().kind == TokKind::End)
            syntaxError(at());
        if (at().isWord("end") && at(1).isWord(word)) {
            p_ += 2;
            return body;
        }
        body.push_back(parseStatement());
    }
}

// Looks at the current token, and the next one for a label, to tell whether an optional expression
// follows RETURN or THROW.
bool Parser::startsExpression() const
{
    const Token &t = at();
    if (t.kind == TokKind::End)
        return false;
    if (t.kind == TokKind::Ident) {
        if (at(1).isSymbol(":") && at(1).pos == t.end)
            return false;   // a label
        if (t.isWord("throw") || t.isWord("goto"))
            return false;
        // Four reserved words can open an expression; another one, such as SELECT, counts as the
        // end of the statement.
        return !IsReservedWord(t) || t.isWord("null") || t.isWord("case") || t.isWord("not") ||
               t.isWord("exists");
    }
    if (t.kind == TokKind::Symbol)
        return t.isSymbol("(") || t.isSymbol("-") || t.isSymbol("+") || t.isSymbol("~") || t.isSymbol("{");
    return true;
}

// Returns the table hints, or an empty list with p_ unmoved when there are none. In the form
// without WITH, the parenthesis must be followed by a known hint word, because it could otherwise
// open some other list.
std::vector<QString> Parser::parseHints()
{
    std::vector<QString> hints;
    if (at().isWord("with") && at(1).isSymbol("(")) {
        p_ += 2;
        int depth = 1;
        QString cur;
        while (depth > 0) {
            const Token &t = at();
            if (t.kind == TokKind::End)
                syntaxError(t);
            if (t.isSymbol("("))
                ++depth;
            if (t.isSymbol(")")) {
                --depth;
                if (depth == 0) {
                    ++p_;
                    break;
                }
            }
            // Commas split hints only at the outer level, so index(1, 2) stays whole. Tokens are
            // joined with spaces: index(1) is stored as index ( 1 ).
            if (t.isSymbol(",") && depth == 1) {
                hints.push_back(cur.trimmed());
                cur.clear();
            } else {
                cur += src_.mid(t.pos, t.end - t.pos) + u' ';
            }
            ++p_;
        }
        // The last hint has no comma after it and is added here; WITH () adds nothing.
        if (!cur.trimmed().isEmpty())
            hints.push_back(cur.trimmed());
    } else if (at().isSymbol("(") && at(1).kind == TokKind::Ident &&
               (at(1).isWord("nolock") || at(1).isWord("readpast") || at(1).isWord("updlock") ||
                at(1).isWord("rowlock") || at(1).isWord("holdlock") || at(1).isWord("tablock") ||
                at(1).isWord("index") || at(1).isWord("readcommittedlock") || at(1).isWord("readcommitted") ||
                at(1).isWord("readuncommitted") || at(1).isWord("xlock") || at(1).isWord("tablockx") ||
                at(1).isWord("paglock") || at(1).isWord("serializable") || at(1).isWord("repeatableread"))) {
        // Old-style hint without WITH: T (nolock)
        ++p_;
        while (!at().isSymbol(")")) {
            if (at().kind == TokKind::End)
                syntaxError(at());
            hints.push_back(at().text);
            ++p_;
        }
        ++p_;
    }
    return hints;
}

// The whole content is one entry, commas included: OPTION (MAXDOP 1, RECOMPILE) gives the single
// text MAXDOP 1, RECOMPILE. Without the clause the list is empty and p_ stays.
QStringList Parser::parseOptionClause()
{
    QStringList opts;
    if (at().isWord("option") && at(1).isSymbol("(")) {
        p_ += 2;
        int depth = 1;
        int from = at().pos;
        while (depth > 0) {
            const Token &t = at();
            if (t.kind == TokKind::End)
                syntaxError(t);
            if (t.isSymbol("("))
                ++depth;
            if (t.isSymbol(")") && --depth == 0) {
                opts << src_.mid(from, t.pos - from).trimmed();
                ++p_;
                break;
            }
            ++p_;
        }
    }
    return opts;
}

// The name of a table: a multi-part name, a #temp name or a @table variable.
QStringList Parser::tableName()
{
    // A variable is a single part; temp names pass through name() in multiPartName.
    if (at().kind == TokKind::Variable)
        return QStringList{toks_[p_++].text};
    return multiPartName();
}

Batch ParseBatch(const QString &text, bool quotedIdentifier)
{
    Parser p(text, quotedIdentifier);
    return p.parseBatch();
}

ModuleDef ParseModule(const QString &text, bool quotedIdentifier)
{
    Parser p(text, quotedIdentifier);
    return p.parseModuleDef();
}

} // namespace TSql
