#include "tsql_parser.h"

#include "sqlserver.h"

#include <QtCore/QSet>

namespace tsql_parser_cpp {

using namespace TSql;

const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : {"select", "from", "where", "group", "order", "having", "union", "except", "intersect",
                              "join", "on", "inner", "left", "right", "full", "cross", "outer", "into", "values",
                              "set", "insert", "update", "delete", "begin", "end", "if", "else", "while", "declare",
                              "exec", "execute", "create", "drop", "alter", "commit", "rollback", "print", "return",
                              "option", "with", "as", "and", "or", "not", "is", "null", "like", "between", "in",
                              "exists", "case", "when", "then", "by", "top", "distinct", "use", "grant", "revoke",
                              "deny", "truncate", "raiserror", "goto", "waitfor", "break", "continue", "save",
                              "open", "close", "fetch", "deallocate", "for", "all", "default", "go", "apply", "throw"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

bool isReserved(const Token &t)
{
    return t.kind == TokKind::Ident && reservedWords().contains(t.text.toLower());
}

class Parser
{
public:
    Parser(const QString &text, bool qi) : src_(text), toks_(Tokenize(text)), qi_(qi) {}

    Batch parseBatch()
    {
        Batch b;
        while (!at().isSymbol(";") || true) {
            while (at().isSymbol(";"))
                ++p_;
            if (at().kind == TokKind::End)
                break;
            if (at().isWord("go")) {
                ++p_;
                continue;
            }
            if (b.statements.empty())
                firstStmtTok_ = p_;
            b.statements.push_back(parseStatement());
        }
        return b;
    }

private:
    QString src_;
    std::vector<Token> toks_;
    size_t p_ = 0;
    bool qi_;

    const Token &at(int k = 0) const
    {
        size_t i = std::min(p_ + size_t(k), toks_.size() - 1);
        return toks_[i];
    }
    const Token &prev() const { return toks_[p_ > 0 ? p_ - 1 : 0]; }

    [[noreturn]] void syntaxError(const Token &t) const
    {
        TSqlMessage m;
        m.Severity = 15;
        m.Line = t.line;
        if (t.kind == TokKind::End) {
            m.Number = 102;
            m.Text = QStringLiteral("Incorrect syntax near '%1'.").arg(prev().text);
        } else if (isReserved(t)) {
            m.Number = 156;
            m.Text = QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(t.text.toLower());
        } else {
            m.Number = 102;
            m.Text = QStringLiteral("Incorrect syntax near '%1'.").arg(src_.mid(t.pos, t.end - t.pos));
        }
        throw ESqlServerError(m);
    }

    [[noreturn]] void unsupported(int from, const QString &what = QString()) const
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

    bool acceptWord(const char *w)
    {
        if (at().isWord(w)) {
            ++p_;
            return true;
        }
        return false;
    }
    bool acceptSym(const char *s)
    {
        if (at().isSymbol(s)) {
            ++p_;
            return true;
        }
        return false;
    }
    void expectWord(const char *w)
    {
        if (!acceptWord(w))
            syntaxError(at());
    }
    void expectSym(const char *s)
    {
        if (!acceptSym(s))
            syntaxError(at());
    }

    bool isNameToken(const Token &t) const
    {
        return (t.kind == TokKind::Ident && !isReserved(t)) || t.kind == TokKind::Bracketed ||
               (t.kind == TokKind::DQuoted && qi_) || t.kind == TokKind::TempName;
    }

    // Any identifier, keywords included (after a dot, for types, options).
    QString nameAnyWord()
    {
        const Token &t = at();
        if (t.kind == TokKind::Ident || t.kind == TokKind::Bracketed || (t.kind == TokKind::DQuoted && qi_) ||
            t.kind == TokKind::TempName) {
            ++p_;
            return t.text;
        }
        syntaxError(t);
    }

    QString name()
    {
        if (!isNameToken(at()))
            syntaxError(at());
        return toks_[p_++].text;
    }

    // a.b.c, a..c ; parts kept in order, empty where omitted.
    QStringList multiPartName()
    {
        QStringList parts;
        parts << name();
        while (at().isSymbol(".")) {
            ++p_;
            if (at().isSymbol(".")) {
                parts << QString();
                continue;
            }
            parts << nameAnyWord();
        }
        return parts;
    }

    TypeSpec typeSpec()
    {
        TypeSpec t;
        QStringList n = multiPartName();
        t.name = n.last().toLower();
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
            if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric"))
                t.precision = 18;
        }
        return t;
    }

    // ------------------------------------------------------------ statements

    void finishStmt(const StmtP &s, size_t startTok)
    {
        s->pos = toks_[startTok].pos;
        s->line = toks_[startTok].line;
        s->end = prev().end;
    }

    StmtP parseStatement()
    {
        size_t start = p_;
        StmtP s = parseStatementInner();
        finishStmt(s, start);
        acceptSym(";");
        return s;
    }

    StmtP parseStatementInner()
    {
        const Token &t = at();
        auto s = std::make_shared<Stmt>();
        if (t.isWord("select") || t.isSymbol("(")) {
            s->kind = SK::Select;
            s->select = parseSelect();
            return s;
        }
        if (t.isWord("insert"))
            return parseInsert();
        if (t.isWord("update"))
            return parseUpdate();
        if (t.isWord("delete"))
            return parseDelete();
        if (t.isWord("create") || t.isWord("alter"))
            return parseCreate();
        if (t.isWord("exec") || t.isWord("execute"))
            return parseExec();
        if (t.isWord("grant") || t.isWord("revoke") || t.isWord("deny"))
            return parsePermission();
        if (t.isWord("use")) {
            ++p_;
            s->kind = SK::Use;
            s->name = nameAnyWord();
            return s;
        }
        if (t.isWord("drop"))
            return parseDrop();
        if (t.isWord("begin")) {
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
                if (!at().isWord("begin") || !at(1).isWord("catch"))
                    syntaxError(at());
                p_ += 2;
                s->elseBody = statementsUntilEnd("catch");
                return s;
            }
            if (at().isWord("distributed") || at().isWord("catch"))
                unsupported(int(p_ - 1));
            s->kind = SK::Block;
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
            bool commit = t.isWord("commit");
            ++p_;
            s->kind = commit ? SK::CommitTran : SK::RollbackTran;
            if (acceptWord("tran") || acceptWord("transaction") || acceptWord("work")) {
                if (isNameToken(at()) || at().kind == TokKind::Variable)
                    s->name = toks_[p_++].text;
            }
            return s;
        }
        if (t.isWord("save")) {
            ++p_;
            if (!acceptWord("tran") && !acceptWord("transaction"))
                syntaxError(at());
            s->kind = SK::SaveTran;
            s->name = name();
            return s;
        }
        if (t.isWord("set"))
            return parseSet();
        if (t.isWord("declare"))
            return parseDeclare();
        if (t.isWord("if")) {
            ++p_;
            s->kind = SK::If;
            s->cond = parseExpr();
            s->body.push_back(parseStatement());
            if (acceptWord("else"))
                s->elseBody.push_back(parseStatement());
            return s;
        }
        if (t.isWord("while")) {
            ++p_;
            s->kind = SK::While;
            s->cond = parseExpr();
            s->body.push_back(parseStatement());
            return s;
        }
        if (t.isWord("break") || t.isWord("continue")) {
            s->kind = t.isWord("break") ? SK::Break : SK::Continue;
            ++p_;
            return s;
        }
        if (t.isWord("print")) {
            ++p_;
            s->kind = SK::Print;
            s->expr = parseExpr();
            return s;
        }
        if (t.isWord("return")) {
            ++p_;
            s->kind = SK::Return;
            if (startsExpression())
                s->expr = parseExpr();
            return s;
        }
        if (t.isWord("goto")) {
            ++p_;
            s->kind = SK::Goto;
            s->name = name();
            return s;
        }
        if (t.kind == TokKind::Ident && !isReserved(t) && at(1).isSymbol(":") && at(1).pos == t.end) {
            s->kind = SK::Label;
            s->name = t.text;
            p_ += 2;
            return s;
        }
        if (t.isWord("raiserror"))
            return parseRaiserror();
        if (t.isWord("throw")) {
            ++p_;
            s->kind = SK::Throw;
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
            s->kind = t.isWord("open") ? SK::OpenCursor : t.isWord("close") ? SK::CloseCursor : SK::DeallocateCursor;
            ++p_;
            acceptWord("global");
            if (at().kind == TokKind::Variable)
                unsupported(int(p_ - 1));
            s->name = name();
            return s;
        }
        if (t.isWord("fetch"))
            return parseFetch();
        unsupported(int(p_));
    }

    // Statements up to END <word> (TRY or CATCH).
    std::vector<StmtP> statementsUntilEnd(const char *word)
    {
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

    // RAISERROR (msg, severity, state[, args...]) [WITH options] | RAISERROR number 'text'
    StmtP parseRaiserror()
    {
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::RaiseError;
        if (acceptSym("(")) {
            for (;;) {
                s->exprs.push_back(parseExpr());
                if (!acceptSym(","))
                    break;
            }
            expectSym(")");
            if (s->exprs.size() < 3)
                syntaxError(prev());
        } else {
            s->oldStyle = true;
            s->exprs.push_back(parseUnary());
            s->exprs.push_back(parseExpr());
        }
        if (acceptWord("with")) {
            for (;;) {
                const Token &o = at();
                if (!(o.isWord("nowait") || o.isWord("log") || o.isWord("seterror")))
                    syntaxError(o);
                s->withOptions << o.text.toLower();
                ++p_;
                if (!acceptSym(","))
                    break;
            }
        }
        return s;
    }

    // FETCH [NEXT|PRIOR|FIRST|LAST|ABSOLUTE n|RELATIVE n] [FROM] [GLOBAL] name [INTO @v, ...]
    StmtP parseFetch()
    {
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::FetchCursor;
        s->optionValue = QStringLiteral("next");
        if (at().isWord("next") || at().isWord("prior") || at().isWord("first") || at().isWord("last")) {
            s->optionValue = at().text.toLower();
            ++p_;
        } else if (at().isWord("absolute") || at().isWord("relative")) {
            s->optionValue = at().text.toLower();
            ++p_;
            s->expr = parseUnary();
        }
        acceptWord("from");
        acceptWord("global");
        if (at().kind == TokKind::Variable)
            unsupported(int(p_));
        s->name = name();
        if (acceptWord("into")) {
            for (;;) {
                if (at().kind != TokKind::Variable)
                    syntaxError(at());
                s->columns << toks_[p_++].text;
                if (!acceptSym(","))
                    break;
            }
        }
        return s;
    }

    // DECLARE name [INSENSITIVE] [SCROLL] CURSOR [options] FOR select [FOR READ ONLY | FOR UPDATE [OF cols]]
    StmtP parseDeclareCursor()
    {
        auto s = std::make_shared<Stmt>();
        s->kind = SK::DeclareCursor;
        s->name = name();
        while (!at().isWord("cursor")) {
            if (!at().isWord("insensitive") && !at().isWord("scroll"))
                syntaxError(at());
            s->optionNames << toks_[p_++].text.toLower();
        }
        ++p_;
        static const char *const options[] = {"local", "global", "forward_only", "scroll", "static", "keyset",
                                              "dynamic", "fast_forward", "read_only", "scroll_locks", "optimistic",
                                              "type_warning"};
        while (!at().isWord("for")) {
            bool known = false;
            for (const char *o : options)
                known = known || at().isWord(o);
            if (!known)
                syntaxError(at());
            s->optionNames << toks_[p_++].text.toLower();
        }
        ++p_;
        s->select = parseSelect();
        if (at().isWord("for")) {
            if (at(1).isWord("read") && at(2).isWord("only")) {
                p_ += 3;
            } else if (at(1).isWord("update")) {
                p_ += 2;
                if (acceptWord("of")) {
                    for (;;) {
                        name();
                        if (!acceptSym(","))
                            break;
                    }
                }
            } else {
                syntaxError(at(1));
            }
        }
        return s;
    }

public:
    // CREATE/ALTER PROCEDURE, FUNCTION or TRIGGER, parsed for running.
    ModuleDef parseModuleDef()
    {
        ModuleDef m;
        m.text = src_;
        if (!acceptWord("create") && !acceptWord("alter"))
            syntaxError(at());
        const QString what = at().text.toLower();
        ++p_;
        m.kind = what == QLatin1String("proc") ? QStringLiteral("procedure") : what;
        m.name = multiPartName();
        if (m.kind == QLatin1String("procedure")) {
            m.xtype = QStringLiteral("P");
            bool paren = acceptSym("(");
            if (at().kind == TokKind::Variable)
                parseParams(m);
            if (paren)
                expectSym(")");
            skipModuleOptions();
            if (at().isWord("for") && at(1).isWord("replication"))
                p_ += 2;
            expectWord("as");
            parseBodyToEnd(m);
        } else if (m.kind == QLatin1String("function")) {
            m.xtype = QStringLiteral("FN");
            expectSym("(");
            if (at().kind == TokKind::Variable)
                parseParams(m);
            expectSym(")");
            expectWord("returns");
            if (acceptWord("table")) {
                m.xtype = QStringLiteral("IF");
                skipModuleOptions();
                acceptWord("as");
                expectWord("return");
                bool paren = at().isSymbol("(") && at(1).isWord("select");
                if (paren)
                    ++p_;
                m.returnSelect = parseSelect();
                if (paren)
                    expectSym(")");
                while (acceptSym(";")) {
                }
                if (at().kind != TokKind::End)
                    syntaxError(at());
            } else if (at().kind == TokKind::Variable) {
                m.xtype = QStringLiteral("TF");
                m.returnTable = toks_[p_++].text;
                expectWord("table");
                expectSym("(");
                Stmt tmp;
                parseTableElements(tmp, int(p_), m.returnColumns, m.returnPk);
                expectSym(")");
                skipModuleOptions();
                acceptWord("as");
                parseBodyToEnd(m);
            } else {
                m.returnType = typeSpec();
                skipModuleOptions();
                acceptWord("as");
                parseBodyToEnd(m);
            }
        } else if (m.kind == QLatin1String("trigger")) {
            m.xtype = QStringLiteral("TR");
            expectWord("on");
            m.parent = multiPartName();
            skipModuleOptions();
            if (acceptWord("instead")) {
                expectWord("of");
                m.insteadOf = true;
            } else if (!acceptWord("for") && !acceptWord("after")) {
                syntaxError(at());
            }
            for (;;) {
                if (acceptWord("insert"))
                    m.onInsert = true;
                else if (acceptWord("update"))
                    m.onUpdate = true;
                else if (acceptWord("delete"))
                    m.onDelete = true;
                else
                    syntaxError(at());
                if (!acceptSym(","))
                    break;
            }
            if (at().isWord("with") && at(1).isWord("append"))
                p_ += 2;
            if (at().isWord("not") && at(1).isWord("for")) {
                p_ += 2;
                expectWord("replication");
            }
            expectWord("as");
            parseBodyToEnd(m);
        } else {
            syntaxError(toks_[p_ - 1]);
        }
        return m;
    }

private:
    void parseParams(ModuleDef &m)
    {
        for (;;) {
            if (at().kind != TokKind::Variable)
                syntaxError(at());
            ModuleParam p;
            p.name = toks_[p_++].text;
            acceptWord("as");
            p.type = typeSpec();
            if (acceptWord("varying"))
                unsupported(int(p_ - 1));
            if (acceptSym("=")) {
                p.hasDefault = true;
                p.defaultValue = parseExpr();
            }
            if (acceptWord("output") || acceptWord("out"))
                p.output = true;
            acceptWord("readonly");
            m.params.push_back(p);
            if (!acceptSym(","))
                break;
        }
    }

    // WITH ENCRYPTION, RECOMPILE, EXECUTE AS ..., SCHEMABINDING, RETURNS NULL ON NULL INPUT ...
    void skipModuleOptions()
    {
        if (!at().isWord("with") || at(1).isWord("append"))
            return;
        ++p_;
        for (;;) {
            if (at().isWord("execute") || at().isWord("exec")) {
                if (!(at(2).isWord("caller") || at(2).isWord("owner") || at(2).isWord("self")) ||
                    !at(1).isWord("as"))
                    unsupported(int(p_));
                p_ += 3;
            } else if (at().isWord("returns") || at().isWord("called")) {
                while (!at().isWord("input") && at().kind != TokKind::End)
                    ++p_;
                ++p_;
            } else if (at().isWord("encryption") || at().isWord("recompile") || at().isWord("schemabinding") ||
                       at().isWord("native_compilation")) {
                ++p_;
            } else {
                unsupported(int(p_));
            }
            if (!acceptSym(","))
                break;
        }
    }

    void parseBodyToEnd(ModuleDef &m)
    {
        for (;;) {
            while (acceptSym(";")) {
            }
            if (at().kind == TokKind::End)
                break;
            m.body.push_back(parseStatement());
        }
    }

public:

    bool startsExpression() const
    {
        const Token &t = at();
        if (t.kind == TokKind::End)
            return false;
        if (t.kind == TokKind::Ident) {
            if (at(1).isSymbol(":") && at(1).pos == t.end)
                return false;   // a label
            if (t.isWord("throw") || t.isWord("goto"))
                return false;
            return !isReserved(t) || t.isWord("null") || t.isWord("case") || t.isWord("not") ||
                   t.isWord("exists");
        }
        if (t.kind == TokKind::Symbol)
            return t.isSymbol("(") || t.isSymbol("-") || t.isSymbol("+") || t.isSymbol("~") || t.isSymbol("{");
        return true;
    }

    StmtP parseSet()
    {
        size_t start = p_;
        ++p_;
        auto s = std::make_shared<Stmt>();
        if (at().kind == TokKind::Variable) {
            s->kind = SK::SetVar;
            Assignment a;
            a.variable = toks_[p_++].text;
            const Token &op = at();
            if (op.isSymbol("=") || op.isSymbol("+=") || op.isSymbol("-=") || op.isSymbol("*=") ||
                op.isSymbol("/=")) {
                a.op = op.text;
                ++p_;
            } else {
                syntaxError(op);
            }
            a.value = parseExpr();
            s->sets.push_back(a);
            return s;
        }
        s->kind = SK::SetOption;
        if (at().isWord("transaction")) {
            // SET TRANSACTION ISOLATION LEVEL ...: accepted; the engine is serialisable.
            ++p_;
            expectWord("isolation");
            expectWord("level");
            QStringList words;
            while (at().kind == TokKind::Ident && !isReserved(at()))
                words << toks_[p_++].text.toLower();
            s->optionNames << QStringLiteral("transaction isolation level");
            s->optionValue = words.join(u' ');
            return s;
        }
        for (;;) {
            if (at().kind != TokKind::Ident)
                syntaxError(at());
            s->optionNames << toks_[p_++].text.toLower();
            if (!acceptSym(","))
                break;
        }
        const Token &v = at();
        if (v.kind == TokKind::Ident || v.kind == TokKind::Integer || v.kind == TokKind::String ||
            v.kind == TokKind::Bracketed || v.kind == TokKind::Variable) {
            s->optionValue = v.text;
            ++p_;
        } else if (v.isSymbol("-") && at(1).kind == TokKind::Integer) {
            s->optionValue = QStringLiteral("-") + at(1).text;
            p_ += 2;
        } else {
            syntaxError(v);
        }
        if (s->optionNames.contains(QStringLiteral("quoted_identifier")))
            qi_ = s->optionValue.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
        (void)start;
        return s;
    }

    StmtP parseDeclare()
    {
        size_t start = p_;
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::Declare;
        for (;;) {
            if (at().kind != TokKind::Variable) {
                if (isNameToken(at()) && s->decls.empty() &&
                    (at(1).isWord("cursor") || at(1).isWord("insensitive") || at(1).isWord("scroll")))
                    return parseDeclareCursor();
                syntaxError(at());
            }
            VarDecl d;
            d.name = toks_[p_++].text;
            acceptWord("as");
            if (at().isWord("cursor"))
                unsupported(int(start));
            if (acceptWord("table")) {
                d.isTable = true;
                expectSym("(");
                Stmt tmp;
                parseTableElements(tmp, int(start), d.columns, d.pkColumns);
                if (!tmp.constraints.empty())
                    unsupported(int(start));
                expectSym(")");
                s->decls.push_back(d);
                if (!acceptSym(","))
                    break;
                continue;
            }
            d.type = typeSpec();
            if (acceptSym("="))
                d.init = parseExpr();
            s->decls.push_back(d);
            if (!acceptSym(","))
                break;
        }
        return s;
    }

    std::vector<QString> parseHints()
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
                if (t.isSymbol(",") && depth == 1) {
                    hints.push_back(cur.trimmed());
                    cur.clear();
                } else {
                    cur += src_.mid(t.pos, t.end - t.pos) + u' ';
                }
                ++p_;
            }
            if (!cur.trimmed().isEmpty())
                hints.push_back(cur.trimmed());
        } else if (at().isSymbol("(") && at(1).kind == TokKind::Ident &&
                   (at(1).isWord("nolock") || at(1).isWord("readpast") || at(1).isWord("updlock") ||
                    at(1).isWord("rowlock") || at(1).isWord("holdlock") || at(1).isWord("tablock") ||
                    at(1).isWord("index"))) {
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

    QStringList parseOptionClause()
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

    StmtP parseInsert()
    {
        size_t start = p_;
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::Insert;
        if (at().isWord("top"))
            unsupported(int(start));
        acceptWord("into");
        s->target = tableName();
        for (const QString &h : parseHints())
            s->targetHints << h;
        if (at().isSymbol("(") && !at(1).isWord("select")) {
            ++p_;
            for (;;) {
                s->columns << name();
                if (!acceptSym(","))
                    break;
            }
            expectSym(")");
        }
        if (at().isWord("output"))
            unsupported(int(p_));
        if (acceptWord("values")) {
            for (;;) {
                expectSym("(");
                std::vector<ExprP> row;
                for (;;) {
                    if (at().isWord("default")) {
                        auto e = std::make_shared<Expr>();
                        e->kind = EK::Func;
                        e->name = QStringLiteral("$default");
                        ++p_;
                        row.push_back(e);
                    } else {
                        row.push_back(parseExpr());
                    }
                    if (!acceptSym(","))
                        break;
                }
                expectSym(")");
                s->values.push_back(row);
                if (!acceptSym(","))
                    break;
            }
        } else if (at().isWord("select") || at().isSymbol("(")) {
            s->select = parseSelect();
        } else if (at().isWord("default") && at(1).isWord("values")) {
            p_ += 2;
            s->defaultValues = true;
        } else if (at().isWord("exec") || at().isWord("execute")) {
            unsupported(int(start));
        } else {
            syntaxError(at());
        }
        return s;
    }

    ExprP parseTopClause()
    {
        if (!acceptWord("top"))
            return nullptr;
        if (acceptSym("(")) {
            ExprP e = parseExpr();
            expectSym(")");
            return e;
        }
        return parsePrimary();
    }

    StmtP parseUpdate()
    {
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::Update;
        s->top = parseTopClause();
        s->target = tableName();
        for (const QString &h : parseHints())
            s->targetHints << h;
        expectWord("set");
        for (;;) {
            Assignment a;
            if (at().kind == TokKind::Variable) {
                a.variable = toks_[p_++].text;
                if (at().isSymbol("=") && at(1).kind != TokKind::End && isNameToken(at(1)) && at(2).isSymbol("=")) {
                    // SET @v = col = expr
                    unsupported(int(p_ - 1));
                }
            } else {
                a.column = multiPartName();
            }
            const Token &op = at();
            if (op.isSymbol("=") || op.isSymbol("+=") || op.isSymbol("-=") || op.isSymbol("*=") ||
                op.isSymbol("/=")) {
                a.op = op.text;
                ++p_;
            } else {
                syntaxError(op);
            }
            if (at().isWord("default")) {
                auto e = std::make_shared<Expr>();
                e->kind = EK::Func;
                e->name = QStringLiteral("$default");
                ++p_;
                a.value = e;
            } else {
                a.value = parseExpr();
            }
            s->sets.push_back(a);
            if (!acceptSym(","))
                break;
        }
        if (at().isWord("output"))
            unsupported(int(p_));
        if (acceptWord("from"))
            s->from = parseFromList();
        if (acceptWord("where")) {
            if (at().isWord("current"))
                unsupported(int(p_ - 1));
            s->where = parseExpr();
        }
        s->options = parseOptionClause();
        return s;
    }

    StmtP parseDelete()
    {
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::Delete;
        s->top = parseTopClause();
        acceptWord("from");
        s->target = tableName();
        if (isNameToken(at()) && !at().isWord("with"))
            s->targetAlias = name();   // delete from T alias (not T-SQL, but harmless)
        for (const QString &h : parseHints())
            s->targetHints << h;
        if (at().isWord("output"))
            unsupported(int(p_));
        if (acceptWord("from"))
            s->from = parseFromList();
        if (acceptWord("where")) {
            if (at().isWord("current"))
                unsupported(int(p_ - 1));
            s->where = parseExpr();
        }
        s->options = parseOptionClause();
        return s;
    }

    // The name of a table: a multi-part name, a #temp name or a @table variable.
    QStringList tableName()
    {
        if (at().kind == TokKind::Variable)
            return QStringList{toks_[p_++].text};
        return multiPartName();
    }

    StmtP parseCreate()
    {
        size_t start = p_;
        const bool isAlter = at().isWord("alter");
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->alter = isAlter;
        if (isAlter && at().isWord("table"))
            return parseAlterTable(start);
        if (at().isWord("proc") || at().isWord("procedure") || at().isWord("function") || at().isWord("trigger"))
            return parseModule(start, isAlter);
        if (at().isWord("view"))
            return parseView(start, isAlter);
        if (isAlter)
            unsupported(int(start));
        if (at().isWord("default") && !at(1).isWord("values")) {
            ++p_;
            s->kind = SK::CreateModule;
            s->objKind = QStringLiteral("default");
            s->xtype = QStringLiteral("D");
            s->target = multiPartName();
            expectWord("as");
            s->expr = parseExpr();
            s->text = src_.mid(toks_[start].pos, prev().end - toks_[start].pos);
            return s;
        }
        if (at().isWord("unique") || at().isWord("clustered") || at().isWord("nonclustered") || at().isWord("index"))
            return parseCreateIndex(start);
        if (!at().isWord("table"))
            unsupported(int(start));
        ++p_;
        s->kind = SK::CreateTable;
        s->target = multiPartName();
        expectSym("(");
        parseTableElements(*s, int(start), s->columnDefs, s->pkColumns);
        expectSym(")");
        if (acceptWord("on"))
            nameAnyWord();   // filegroup
        if (acceptWord("textimage_on"))
            nameAnyWord();
        return s;
    }

    // Column definitions and table constraints up to the closing parenthesis.
    void parseTableElements(Stmt &s, int start, std::vector<ColumnDef> &cols, QStringList &pk)
    {
        for (;;) {
            if (at().isWord("constraint") || at().isWord("primary") || at().isWord("unique") ||
                at().isWord("foreign") || at().isWord("check")) {
                parseTableConstraint(s, start);
            } else {
                ColumnDef c;
                c.name = name();
                if (acceptWord("as"))
                    unsupported(int(p_ - 2), QStringLiteral("computed column ") + c.name);
                c.type = typeSpec();
                parseColumnOptions(s, c, start);
                cols.push_back(c);
            }
            if (!acceptSym(","))
                break;
            if (at().isSymbol(")"))
                break;
        }
        pk = s.pkColumns;
    }

    StmtP parseCreateIndex(size_t start)
    {
        auto s = std::make_shared<Stmt>();
        s->kind = SK::CreateIndex;
        s->objKind = QStringLiteral("index");
        s->unique = acceptWord("unique");
        if (acceptWord("clustered"))
            s->clustered = true;
        else
            acceptWord("nonclustered");
        expectWord("index");
        s->name = name();
        expectWord("on");
        s->target = multiPartName();
        s->columns = keyColumnList(int(start), &s->descending);
        if (at().isWord("include") || at().isWord("where"))
            unsupported(int(start));
        if (at().isWord("with")) {
            // WITH (options) or old-style WITH FILLFACTOR = n, ...: storage options, accepted.
            ++p_;
            if (acceptSym("(")) {
                int depth = 1;
                while (depth > 0 && at().kind != TokKind::End) {
                    if (at().isSymbol("("))
                        ++depth;
                    else if (at().isSymbol(")"))
                        --depth;
                    ++p_;
                }
            } else {
                while (at().kind == TokKind::Ident && !at().isWord("on") && !isStatementStart(at())) {
                    ++p_;
                    if (acceptSym("="))
                        ++p_;
                    if (!acceptSym(","))
                        break;
                }
            }
        }
        if (acceptWord("on"))
            nameAnyWord();   // filegroup
        return s;
    }

    // (col [ASC|DESC], ...)
    QStringList keyColumnList(int start, std::vector<bool> *descending = nullptr)
    {
        (void)start;
        QStringList cols;
        std::vector<bool> desc;
        expectSym("(");
        for (;;) {
            cols << name();
            acceptWord("asc");
            desc.push_back(acceptWord("desc"));
            if (!acceptSym(","))
                break;
        }
        expectSym(")");
        if (descending)
            *descending = desc;
        return cols;
    }

    // (col, ...) of a foreign key.
    QStringList plainColumnList()
    {
        QStringList cols;
        expectSym("(");
        for (;;) {
            cols << name();
            if (!acceptSym(","))
                break;
        }
        expectSym(")");
        return cols;
    }

    // REFERENCES table [(cols)] [ON DELETE NO ACTION] [ON UPDATE NO ACTION] [NOT FOR REPLICATION]
    void parseReferences(ConstraintDef &c, int start)
    {
        expectWord("references");
        c.kind = ConstraintDef::ForeignKey;
        c.refTable = multiPartName();
        if (at().isSymbol("("))
            c.refColumns = plainColumnList();
        while (at().isWord("on") && (at(1).isWord("delete") || at(1).isWord("update"))) {
            // Only NO ACTION is enforced; cascades and SET NULL/DEFAULT are not run.
            if (!(at(2).isWord("no") && at(3).isWord("action")))
                unsupported(start);
            p_ += 4;
        }
        if (at().isWord("not") && at(1).isWord("for")) {
            p_ += 2;
            expectWord("replication");
        }
    }

    // CHECK [NOT FOR REPLICATION] (expr)
    void parseCheck(ConstraintDef &c)
    {
        c.kind = ConstraintDef::Check;
        if (at().isWord("not") && at(1).isWord("for")) {
            p_ += 2;
            expectWord("replication");
        }
        expectSym("(");
        int from = at().pos;
        c.expr = parseExpr();
        c.exprText = src_.mid(from, prev().end - from);
        expectSym(")");
    }

    bool isStatementStart(const Token &t) const
    {
        static const char *const words[] = {"select", "insert", "update", "delete", "create", "drop", "alter", "if",
                                            "while", "begin", "declare", "set", "exec", "execute", "print", "return",
                                            "commit", "rollback", "grant", "revoke", "deny", "use", "go", "raiserror",
                                            "goto", "throw", "fetch", "open", "close", "deallocate"};
        for (const char *w : words)
            if (t.isWord(w))
                return true;
        return false;
    }

    // CREATE/ALTER PROCEDURE, FUNCTION, TRIGGER: the text runs to the end of the batch.
    StmtP parseModule(size_t start, bool isAlter)
    {
        auto s = std::make_shared<Stmt>();
        s->kind = SK::CreateModule;
        s->alter = isAlter;
        const QString what = at().text.toLower();
        ++p_;
        s->objKind = what == QLatin1String("proc") ? QStringLiteral("procedure") : what;
        if (start != firstStmtTok_)
            firstStatementError(start, s->objKind);
        s->target = multiPartName();
        if (s->objKind == QLatin1String("procedure")) {
            s->xtype = QStringLiteral("P");
            if (at().isSymbol(";") && at(1).kind == TokKind::Integer)
                unsupported(int(start), QStringLiteral("numbered procedure ") + s->target.join(u'.'));
        } else if (s->objKind == QLatin1String("trigger")) {
            s->xtype = QStringLiteral("TR");
            expectWord("on");
            s->parent = multiPartName();
        } else {
            s->xtype = QStringLiteral("FN");
            // RETURNS TABLE: inline; RETURNS @t TABLE: multi-statement table function.
            for (size_t k = p_; k + 1 < toks_.size(); ++k) {
                if (toks_[k].isWord("returns")) {
                    if (toks_[k + 1].isWord("table"))
                        s->xtype = QStringLiteral("IF");
                    else if (toks_[k + 1].kind == TokKind::Variable)
                        s->xtype = QStringLiteral("TF");
                    break;
                }
            }
        }
        // The body is not run here: it is kept with its text up to the end of the batch
        // (or a line holding only GO).
        size_t k = p_;
        while (toks_[k].kind != TokKind::End && !isGoLine(k))
            ++k;
        int endPos = int(src_.size());
        if (toks_[k].kind != TokKind::End)
            endPos = int(src_.lastIndexOf(u'\n', toks_[k].pos)) + 1;
        s->text = src_.mid(toks_[start].pos, endPos - toks_[start].pos);
        p_ = k;
        return s;
    }

    bool isGoLine(size_t k) const
    {
        if (!toks_[k].isWord("go"))
            return false;
        int a = toks_[k].pos, b = toks_[k].end;
        while (a > 0 && (src_[a - 1] == u' ' || src_[a - 1] == u'\t'))
            --a;
        while (b < src_.size() && (src_[b] == u' ' || src_[b] == u'\t' || src_[b] == u'\r'))
            ++b;
        return (a == 0 || src_[a - 1] == u'\n') && (b >= src_.size() || src_[b] == u'\n');
    }

    [[noreturn]] void firstStatementError(size_t start, const QString &kind) const
    {
        TSqlMessage m;
        m.Number = 111;
        m.Severity = 15;
        m.Line = toks_[start].line;
        m.Text = QStringLiteral("'CREATE %1' must be the first statement in a query batch.").arg(kind.toUpper());
        throw ESqlServerError(m);
    }

    StmtP parseView(size_t start, bool isAlter)
    {
        auto s = std::make_shared<Stmt>();
        s->kind = SK::CreateView;
        s->alter = isAlter;
        s->objKind = QStringLiteral("view");
        s->xtype = QStringLiteral("V");
        ++p_;
        s->target = multiPartName();
        if (acceptSym("(")) {
            for (;;) {
                s->columns << name();
                if (!acceptSym(","))
                    break;
            }
            expectSym(")");
        }
        if (at().isWord("with"))
            unsupported(int(start));
        expectWord("as");
        s->select = parseSelect();
        if (at().isWord("with") && at(1).isWord("check"))
            unsupported(int(start));
        s->text = src_.mid(toks_[start].pos, prev().end - toks_[start].pos);
        return s;
    }

    StmtP parseAlterTable(size_t start)
    {
        ++p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::AlterTable;
        s->target = multiPartName();
        bool noCheck = false;
        if (at().isWord("with") && (at(1).isWord("check") || at(1).isWord("nocheck"))) {
            noCheck = at(1).isWord("nocheck");
            p_ += 2;
            if (!at().isWord("add") && !at().isWord("check") && !at().isWord("nocheck"))
                unsupported(int(start));
        }
        if (at().isWord("check") || at().isWord("nocheck")) {
            // [WITH CHECK] CHECK | NOCHECK CONSTRAINT ALL | name[, ...]
            AlterAction a;
            a.kind = at().isWord("check") ? AlterAction::CheckConstraint : AlterAction::NoCheckConstraint;
            ++p_;
            expectWord("constraint");
            if (acceptWord("all")) {
                a.names << QStringLiteral("ALL");
            } else {
                for (;;) {
                    a.names << name();
                    if (!acceptSym(","))
                        break;
                }
            }
            a.noCheck = noCheck;
            s->actions.push_back(a);
            return s;
        }
        if (acceptWord("add")) {
            for (;;) {
                AlterAction a;
                if (at().isWord("constraint") || at().isWord("primary") || at().isWord("unique") ||
                    at().isWord("foreign") || at().isWord("check") || at().isWord("default")) {
                    a.kind = AlterAction::AddConstraint;
                    a.constraint = parseConstraint(int(start), true);
                    a.noCheck = noCheck;
                } else {
                    a.kind = AlterAction::AddColumn;
                    a.column.name = name();
                    if (at().isWord("as"))
                        unsupported(int(start));
                    a.column.type = typeSpec();
                    Stmt tmp;
                    parseColumnOptions(tmp, a.column, int(start));
                    if (!tmp.pkColumns.isEmpty())
                        unsupported(int(start));
                    if (at().isWord("with") && at(1).isWord("values")) {
                        p_ += 2;
                        a.withValues = true;
                    }
                }
                s->actions.push_back(a);
                if (!acceptSym(","))
                    break;
            }
            return s;
        }
        if (acceptWord("drop")) {
            AlterAction a;
            if (acceptWord("column")) {
                a.kind = AlterAction::DropColumn;
            } else {
                acceptWord("constraint");
                a.kind = AlterAction::DropConstraint;
            }
            for (;;) {
                a.names << name();
                if (!acceptSym(","))
                    break;
            }
            s->actions.push_back(a);
            return s;
        }
        if (acceptWord("alter")) {
            expectWord("column");
            AlterAction a;
            a.kind = AlterAction::AlterColumn;
            a.column.name = name();
            a.column.type = typeSpec();
            if (acceptWord("collate"))
                nameAnyWord();
            if (acceptWord("null")) {
                a.column.nullable = true;
                a.column.nullSpecified = true;
            } else if (at().isWord("not") && at(1).isWord("null")) {
                p_ += 2;
                a.column.nullable = false;
                a.column.nullSpecified = true;
            }
            if (at().isWord("add") || at().isWord("drop"))
                unsupported(int(start));
            s->actions.push_back(a);
            return s;
        }
        if (at().isWord("enable") || at().isWord("disable")) {
            AlterAction a;
            a.kind = at().isWord("enable") ? AlterAction::EnableTrigger : AlterAction::DisableTrigger;
            ++p_;
            expectWord("trigger");
            if (acceptWord("all")) {
                a.names << QStringLiteral("ALL");
            } else {
                for (;;) {
                    a.names << name();
                    if (!acceptSym(","))
                        break;
                }
            }
            s->actions.push_back(a);
            return s;
        }
        unsupported(int(start));
    }

    // [CONSTRAINT name] PRIMARY KEY | UNIQUE (cols) | DEFAULT expr FOR col
    ConstraintDef parseConstraint(int start, bool allowDefault)
    {
        ConstraintDef c;
        if (acceptWord("constraint"))
            c.name = name();
        if (acceptWord("primary")) {
            expectWord("key");
            c.kind = ConstraintDef::PrimaryKey;
            c.clustered = !acceptWord("nonclustered");
            acceptWord("clustered");
            c.columns = keyColumnList(start, &c.descending);
        } else if (acceptWord("unique")) {
            c.kind = ConstraintDef::Unique;
            c.clustered = acceptWord("clustered");
            acceptWord("nonclustered");
            c.columns = keyColumnList(start, &c.descending);
        } else if (acceptWord("foreign")) {
            expectWord("key");
            c.columns = plainColumnList();
            parseReferences(c, start);
            return c;
        } else if (acceptWord("check")) {
            parseCheck(c);
            return c;
        } else if (allowDefault && acceptWord("default")) {
            c.kind = ConstraintDef::Default;
            int from = at().pos;
            c.expr = parseExpr();
            c.exprText = src_.mid(from, prev().end - from);
            expectWord("for");
            c.columns << name();
        } else {
            unsupported(start);
        }
        if (at().isWord("with") || at().isWord("on"))
            unsupported(start);
        return c;
    }

    void parseColumnOptions(Stmt &s, ColumnDef &c, int start)
    {
        for (;;) {
            if (acceptWord("collate")) {
                nameAnyWord();
            } else if (acceptWord("null")) {
                c.nullable = true;
                c.nullSpecified = true;
            } else if (at().isWord("not") && at(1).isWord("null")) {
                p_ += 2;
                c.nullable = false;
                c.nullSpecified = true;
            } else if (acceptWord("identity")) {
                c.identity = true;
                if (acceptSym("(")) {
                    c.seed = signedInteger();
                    expectSym(",");
                    c.increment = signedInteger();
                    expectSym(")");
                }
                if (at().isWord("not") && at(1).isWord("for"))
                    p_ += 4;   // not for replication
            } else if (at().isWord("constraint")) {
                ++p_;
                QString cname = name();
                if (at().isWord("default"))
                    c.defaultName = cname;
                else
                    c.constraintName = cname;
            } else if (acceptWord("default")) {
                int from = at().pos;
                c.defaultExpr = parseExpr();
                c.defaultText = src_.mid(from, prev().end - from);
            } else if (at().isWord("primary")) {
                p_ += 1;
                expectWord("key");
                c.primaryKey = true;
                c.clustered = !acceptWord("nonclustered");
                acceptWord("clustered");
                s.pkColumns = QStringList{c.name};
                s.pkName = c.constraintName;
                s.pkClustered = c.clustered;
            } else if (at().isWord("unique")) {
                ++p_;
                ConstraintDef u;
                u.kind = ConstraintDef::Unique;
                u.name = c.constraintName;
                u.clustered = acceptWord("clustered");
                acceptWord("nonclustered");
                u.columns << c.name;
                s.constraints.push_back(u);
            } else if (at().isWord("references") || at().isWord("foreign")) {
                ConstraintDef f;
                f.name = c.constraintName;
                c.constraintName.clear();
                if (acceptWord("foreign"))
                    expectWord("key");
                f.columns << c.name;
                parseReferences(f, start);
                s.constraints.push_back(f);
            } else if (acceptWord("check")) {
                ConstraintDef k;
                k.name = c.constraintName;
                c.constraintName.clear();
                k.columnLevel = true;
                k.columns << c.name;
                parseCheck(k);
                s.constraints.push_back(k);
            } else if (at().isWord("rowguidcol")) {
                unsupported(start);
            } else {
                break;
            }
        }
    }

    qint64 signedInteger()
    {
        bool neg = acceptSym("-");
        if (at().kind != TokKind::Integer)
            syntaxError(at());
        qint64 v = toks_[p_++].text.toLongLong();
        return neg ? -v : v;
    }

    void parseTableConstraint(Stmt &s, int start)
    {
        ConstraintDef c = parseConstraint(start, false);
        if (c.kind == ConstraintDef::PrimaryKey) {
            s.pkColumns = c.columns;
            s.pkName = c.name;
            s.pkClustered = c.clustered;
        } else {
            s.constraints.push_back(c);
        }
    }

    StmtP parseDrop()
    {
        size_t start = p_;
        ++p_;
        auto s = std::make_shared<Stmt>();
        const Token kw = at();
        if (kw.isWord("table")) {
            ++p_;
            s->kind = SK::DropTable;
            for (;;) {
                s->dropNames.push_back(multiPartName());
                if (!acceptSym(","))
                    break;
            }
            return s;
        }
        if (kw.isWord("index")) {
            ++p_;
            s->kind = SK::DropIndex;
            for (;;) {
                QStringList n = multiPartName();
                if (acceptWord("on")) {
                    // DROP INDEX name ON table
                    QStringList t = multiPartName();
                    t << n.last();
                    n = t;
                }
                if (n.size() < 2)
                    unsupported(int(start));
                s->dropNames.push_back(n);
                if (!acceptSym(","))
                    break;
            }
            return s;
        }
        if (kw.isWord("view") || kw.isWord("proc") || kw.isWord("procedure") || kw.isWord("function") ||
            kw.isWord("trigger") || kw.isWord("default")) {
            ++p_;
            s->kind = SK::DropObject;
            s->objKind = kw.isWord("proc") ? QStringLiteral("procedure") : kw.text.toLower();
            for (;;) {
                s->dropNames.push_back(multiPartName());
                if (!acceptSym(","))
                    break;
            }
            return s;
        }
        unsupported(int(start));
    }

    // EXEC[UTE] [@rc =] name [args] | EXEC[UTE] ('text' [+ ...])
    StmtP parseExec()
    {
        size_t start = p_;
        ++p_;
        auto s = std::make_shared<Stmt>();
        if (at().isSymbol("(")) {
            ++p_;
            s->kind = SK::ExecString;
            s->expr = parseExpr();
            expectSym(")");
            if (at().isWord("as") || at().isWord("at"))
                unsupported(int(start));
            return s;
        }
        s->kind = SK::Exec;
        if (at().kind == TokKind::Variable && at(1).isSymbol("=")) {
            s->returnVar = at().text;
            p_ += 2;
        }
        if (at().kind == TokKind::Variable)
            unsupported(int(start));   // procedure named by a variable
        s->target = multiPartName();
        if (at().isSymbol(";") || at().kind == TokKind::End || isStatementStart(at()) || at().isWord("with") ||
            at().isWord("end") || at().isWord("else") ||
            (at().kind == TokKind::Ident && at(1).isSymbol(":") && at(1).pos == at().end))
            return s;
        for (;;) {
            ExecArg a;
            if (at().kind == TokKind::Variable && at(1).isSymbol("=")) {
                a.name = at().text;
                p_ += 2;
            }
            if (at().isWord("default")) {
                ++p_;
                a.isDefault = true;
            } else if (at().kind == TokKind::Ident && !isReserved(at()) && !at(1).isSymbol("(") &&
                       !at(1).isSymbol(".")) {
                // A bare word is a character string here: exec xp_msver ProductVersion
                a.value = literal(at().pos, at().text, QStringLiteral("nvarchar"), int(at().text.size()));
                ++p_;
            } else {
                a.value = parseExpr();
            }
            if (acceptWord("output") || acceptWord("out"))
                a.output = true;
            s->args.push_back(a);
            if (!acceptSym(","))
                break;
        }
        if (at().isWord("with"))
            unsupported(int(start));
        return s;
    }

    // GRANT/REVOKE/DENY perm[, perm] [ON object] TO|FROM principal[, ...] [WITH GRANT OPTION] [CASCADE]
    StmtP parsePermission()
    {
        size_t start = p_;
        auto s = std::make_shared<Stmt>();
        s->kind = SK::Permission;
        s->name = at().text.toLower();
        ++p_;
        if (s->name == QLatin1String("revoke") && at().isWord("grant") && at(1).isWord("option"))
            p_ += 3;   // REVOKE GRANT OPTION FOR
        for (;;) {
            QStringList words;
            while (at().kind == TokKind::Ident && !at().isWord("on") && !at().isWord("to") && !at().isWord("from"))
                words << toks_[p_++].text.toLower();
            if (words.isEmpty())
                syntaxError(at());
            if (at().isSymbol("(")) {
                // column list of a permission: recorded with it
                ++p_;
                QStringList cols;
                while (!at().isSymbol(")") && at().kind != TokKind::End) {
                    if (!at().isSymbol(","))
                        cols << at().text;
                    ++p_;
                }
                expectSym(")");
                words.last() += u'(' + cols.join(u',') + u')';
            }
            s->permissions << words.join(u' ');
            if (!acceptSym(","))
                break;
        }
        if (acceptWord("on")) {
            if (at().kind == TokKind::Ident && at(1).isSymbol(":") && at(2).isSymbol(":"))
                unsupported(int(start));
            s->target = multiPartName();
        }
        if (!acceptWord("to") && !acceptWord("from"))
            syntaxError(at());
        for (;;) {
            s->principals << nameAnyWord();
            if (!acceptSym(","))
                break;
        }
        if (at().isWord("with") && at(1).isWord("grant")) {
            p_ += 2;
            expectWord("option");
        }
        acceptWord("cascade");
        if (acceptWord("as"))
            nameAnyWord();
        return s;
    }

    // ------------------------------------------------------------ SELECT

    std::shared_ptr<SelectStmt> parseSelect()
    {
        auto sel = std::make_shared<SelectStmt>();
        sel->specs.push_back(parseQueryTerm(*sel));
        for (;;) {
            QString op;
            if (acceptWord("union"))
                op = acceptWord("all") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
            else if (acceptWord("except"))
                op = QStringLiteral("EXCEPT");
            else if (acceptWord("intersect"))
                op = QStringLiteral("INTERSECT");
            else
                break;
            sel->setOps.push_back(op);
            sel->specs.push_back(parseQueryTerm(*sel));
        }
        if (at().isWord("order") && at(1).isWord("by")) {
            p_ += 2;
            for (;;) {
                OrderItem o;
                o.expr = parseExpr();
                if (acceptWord("desc"))
                    o.desc = true;
                else
                    acceptWord("asc");
                sel->orderBy.push_back(o);
                if (!acceptSym(","))
                    break;
            }
        }
        if (at().isWord("for") && (at(1).isWord("xml") || at(1).isWord("browse")))
            unsupported(int(p_));
        sel->options = parseOptionClause();
        if (at().isWord("compute"))
            unsupported(int(p_));
        return sel;
    }

    QuerySpec parseQueryTerm(SelectStmt &outer)
    {
        if (at().isSymbol("(")) {
            // (select ...) as a union member: only a plain query spec is kept.
            size_t save = p_;
            ++p_;
            auto inner = parseSelect();
            expectSym(")");
            if (inner->specs.size() == 1 && inner->orderBy.empty())
                return inner->specs.front();
            p_ = save;
            unsupported(int(save));
        }
        (void)outer;
        expectWord("select");
        QuerySpec q;
        if (acceptWord("distinct"))
            q.distinct = true;
        else
            acceptWord("all");
        if (at().isWord("top")) {
            q.top = parseTopClause();
            if (acceptWord("percent"))
                q.topPercent = true;
            if (at().isWord("with") && at(1).isWord("ties"))
                unsupported(int(p_));
        }
        for (;;) {
            q.items.push_back(parseSelectItem());
            if (!acceptSym(","))
                break;
        }
        if (acceptWord("into"))
            q.into = multiPartName();
        if (acceptWord("from"))
            q.from = parseFromList();
        if (acceptWord("where"))
            q.where = parseExpr();
        if (at().isWord("group") && at(1).isWord("by")) {
            p_ += 2;
            if (at().isWord("all"))
                unsupported(int(p_));
            for (;;) {
                q.groupBy.push_back(parseExpr());
                if (!acceptSym(","))
                    break;
            }
            if (at().isWord("with"))
                unsupported(int(p_));
        }
        if (acceptWord("having"))
            q.having = parseExpr();
        return q;
    }

    SelectItem parseSelectItem()
    {
        SelectItem it;
        if (acceptSym("*")) {
            it.star = true;
            return it;
        }
        // T.*
        if (isNameToken(at()) && at(1).isSymbol(".") && at(2).isSymbol("*")) {
            it.star = true;
            it.starQualifier = at().text;
            p_ += 3;
            return it;
        }
        // @v = expr
        if (at().kind == TokKind::Variable &&
            (at(1).isSymbol("=") || at(1).isSymbol("+=") || at(1).isSymbol("-="))) {
            it.assignVar = at().text;
            it.assignOp = at(1).text;
            p_ += 2;
            it.expr = parseExpr();
            return it;
        }
        // alias = expr
        if ((at().kind == TokKind::Ident && !isReserved(at())) || at().kind == TokKind::Bracketed ||
            at().kind == TokKind::String || (at().kind == TokKind::DQuoted)) {
            if (at(1).isSymbol("=")) {
                it.alias = at().text;
                p_ += 2;
                it.expr = parseExpr();
                return it;
            }
        }
        it.expr = parseExpr();
        if (acceptWord("as")) {
            const Token &t = at();
            if (t.kind == TokKind::String || t.kind == TokKind::DQuoted || t.kind == TokKind::Bracketed ||
                t.kind == TokKind::Ident) {
                it.alias = t.text;
                ++p_;
            } else {
                syntaxError(t);
            }
        } else if (isNameToken(at()) || at().kind == TokKind::String ||
                   (at().kind == TokKind::DQuoted)) {
            it.alias = toks_[p_++].text;
        }
        return it;
    }

    std::vector<TableRefP> parseFromList()
    {
        std::vector<TableRefP> list;
        for (;;) {
            list.push_back(parseJoinedTable());
            if (!acceptSym(","))
                break;
        }
        return list;
    }

    TableRefP parseTablePrimary()
    {
        auto t = std::make_shared<TableRef>();
        t->pos = at().pos;
        if (at().isSymbol("(")) {
            ++p_;
            if (at().isWord("select")) {
                t->kind = TableRef::Derived;
                t->derived = parseSelect();
                expectSym(")");
            } else {
                TableRefP inner = parseJoinedTable();
                expectSym(")");
                return inner;
            }
        } else {
            t->kind = TableRef::Table;
            t->name = tableName();
            if (at().isSymbol("(")) {
                // table-valued function: name(args)
                ++p_;
                t->kind = TableRef::Function;
                if (!at().isSymbol(")")) {
                    for (;;) {
                        t->args.push_back(parseExpr());
                        if (!acceptSym(","))
                            break;
                    }
                }
                expectSym(")");
            }
        }
        if (acceptWord("as")) {
            t->alias = name();
        } else if (isNameToken(at()) && !at().isWord("with")) {
            t->alias = name();
        }
        for (const QString &h : parseHints())
            t->hints << h;
        t->end = prev().end;
        return t;
    }

    TableRefP parseJoinedTable()
    {
        TableRefP left = parseTablePrimary();
        for (;;) {
            QString jt;
            size_t save = p_;
            if (acceptWord("cross")) {
                if (at().isWord("apply"))
                    unsupported(int(save));
                expectWord("join");
                jt = QStringLiteral("CROSS");
            } else if (at().isWord("outer") && at(1).isWord("apply")) {
                unsupported(int(p_));
            } else {
                if (acceptWord("inner"))
                    jt = QStringLiteral("INNER");
                else if (acceptWord("left"))
                    jt = QStringLiteral("LEFT");
                else if (acceptWord("right"))
                    jt = QStringLiteral("RIGHT");
                else if (acceptWord("full"))
                    jt = QStringLiteral("FULL");
                if (!jt.isEmpty() && jt != QLatin1String("INNER"))
                    acceptWord("outer");
                // join hints: LOOP / HASH / MERGE / REMOTE, accepted
                if (at().isWord("loop") || at().isWord("hash") || at().isWord("merge") || at().isWord("remote"))
                    ++p_;
                if (!acceptWord("join")) {
                    p_ = save;
                    break;
                }
                if (jt.isEmpty())
                    jt = QStringLiteral("INNER");
            }
            auto j = std::make_shared<TableRef>();
            j->kind = TableRef::Join;
            j->joinType = jt;
            j->left = left;
            j->right = parseTablePrimary();
            if (jt != QLatin1String("CROSS")) {
                expectWord("on");
                j->on = parseExpr();
            }
            left = j;
        }
        return left;
    }

    // ------------------------------------------------------------ expressions

    ExprP mk(EK k, int pos)
    {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        e->pos = pos;
        return e;
    }
    void close(const ExprP &e) { e->end = prev().end; }

public:
    ExprP parseExpr() { return parseOr(); }

private:
    ExprP parseOr()
    {
        ExprP l = parseAnd();
        while (at().isWord("or")) {
            ++p_;
            ExprP e = mk(EK::Or, l->pos);
            e->args = {l, parseAnd()};
            close(e);
            l = e;
        }
        return l;
    }

    ExprP parseAnd()
    {
        ExprP l = parseNot();
        while (at().isWord("and")) {
            ++p_;
            ExprP e = mk(EK::And, l->pos);
            e->args = {l, parseNot()};
            close(e);
            l = e;
        }
        return l;
    }

    ExprP parseNot()
    {
        if (at().isWord("not")) {
            int pos = at().pos;
            ++p_;
            ExprP e = mk(EK::Not, pos);
            e->args = {parseNot()};
            close(e);
            return e;
        }
        return parsePredicate();
    }

    ExprP parsePredicate()
    {
        if (at().isWord("exists")) {
            int pos = at().pos;
            ++p_;
            expectSym("(");
            ExprP e = mk(EK::Exists, pos);
            e->select = parseSelect();
            expectSym(")");
            close(e);
            return e;
        }
        ExprP l = parseAdditive();
        const Token &t = at();
        static const char *const cmps[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
        for (const char *c : cmps) {
            if (t.isSymbol(c)) {
                ++p_;
                if (at().isWord("all") || at().isWord("any") || at().isWord("some"))
                    unsupported(int(p_));
                ExprP e = mk(EK::Compare, l->pos);
                e->name = t.text == QLatin1String("!=") ? QStringLiteral("<>") : t.text;
                e->args = {l, parseAdditive()};
                close(e);
                return e;
            }
        }
        if (t.kind == TokKind::Symbol && t.text == QLatin1String("*") && at(1).isSymbol("="))
            unsupported(int(p_));
        if (t.isWord("is")) {
            ++p_;
            ExprP e = mk(EK::IsNull, l->pos);
            e->negated = acceptWord("not");
            expectWord("null");
            e->args = {l};
            close(e);
            return e;
        }
        bool neg = false;
        size_t save = p_;
        if (at().isWord("not")) {
            neg = true;
            ++p_;
        }
        if (acceptWord("like")) {
            ExprP e = mk(EK::Like, l->pos);
            e->negated = neg;
            e->args = {l, parseAdditive()};
            if (acceptWord("escape"))
                e->args.push_back(parseAdditive());
            close(e);
            return e;
        }
        if (acceptWord("between")) {
            ExprP e = mk(EK::Between, l->pos);
            e->negated = neg;
            ExprP lo = parseAdditive();
            expectWord("and");
            e->args = {l, lo, parseAdditive()};
            close(e);
            return e;
        }
        if (acceptWord("in")) {
            expectSym("(");
            ExprP e;
            if (at().isWord("select")) {
                e = mk(EK::InSelect, l->pos);
                e->select = parseSelect();
                e->args = {l};
            } else {
                e = mk(EK::InList, l->pos);
                e->args = {l};
                for (;;) {
                    e->args.push_back(parseExpr());
                    if (!acceptSym(","))
                        break;
                }
            }
            expectSym(")");
            e->negated = neg;
            close(e);
            return e;
        }
        p_ = save;
        return l;
    }

    ExprP parseAdditive()
    {
        ExprP l = parseMultiplicative();
        for (;;) {
            const Token &t = at();
            if (t.isSymbol("+") || t.isSymbol("-") || t.isSymbol("&") || t.isSymbol("|") || t.isSymbol("^")) {
                ++p_;
                ExprP e = mk(EK::Binary, l->pos);
                e->name = t.text;
                e->args = {l, parseMultiplicative()};
                close(e);
                l = e;
            } else {
                return l;
            }
        }
    }

    ExprP parseMultiplicative()
    {
        ExprP l = parseUnary();
        for (;;) {
            const Token &t = at();
            if (t.isSymbol("*") || t.isSymbol("/") || t.isSymbol("%")) {
                ++p_;
                ExprP e = mk(EK::Binary, l->pos);
                e->name = t.text;
                e->args = {l, parseUnary()};
                close(e);
                l = e;
            } else {
                return l;
            }
        }
    }

    ExprP parseUnary()
    {
        const Token &t = at();
        if (t.isSymbol("-") || t.isSymbol("+") || t.isSymbol("~")) {
            ++p_;
            ExprP operand = parseUnary();
            // Fold signed numeric literals so that -2147483648 stays an int.
            if (t.text == QLatin1String("-") && operand->kind == EK::Literal &&
                (operand->type.name == QLatin1String("int") || operand->type.name == QLatin1String("bigint") ||
                 operand->type.name == QLatin1String("numeric") || operand->type.name == QLatin1String("float"))) {
                operand->pos = t.pos;
                if (operand->type.name == QLatin1String("float") || operand->type.name == QLatin1String("numeric"))
                    operand->value = -operand->value.toDouble();
                else
                    operand->value = -operand->value.toLongLong();
                if (operand->type.name == QLatin1String("bigint") && operand->value.toLongLong() >= INT_MIN)
                    operand->type.name = QStringLiteral("int");
                return operand;
            }
            ExprP e = mk(EK::Unary, t.pos);
            e->name = t.text;
            e->args = {operand};
            close(e);
            return e;
        }
        return parsePrimary();
    }

    ExprP literal(int pos, const QVariant &v, const QString &type, int length = 0)
    {
        ExprP e = mk(EK::Literal, pos);
        e->value = v;
        e->type.name = type;
        e->type.length = length;
        close(e);
        return e;
    }

    ExprP parsePrimary()
    {
        const Token t = at();
        switch (t.kind) {
        case TokKind::String:
            ++p_;
            return literal(t.pos, t.text, QStringLiteral("varchar"), int(t.text.size()));
        case TokKind::NString:
            ++p_;
            return literal(t.pos, t.text, QStringLiteral("nvarchar"), int(t.text.size()));
        case TokKind::DQuoted:
            if (!qi_) {
                ++p_;
                return literal(t.pos, t.text, QStringLiteral("varchar"), int(t.text.size()));
            }
            return parseNameOrCall();
        case TokKind::Integer: {
            ++p_;
            bool ok = false;
            qint64 v = t.text.toLongLong(&ok);
            if (!ok)
                return literal(t.pos, t.text.toDouble(), QStringLiteral("numeric"));
            if (v > INT_MAX) {
                ExprP e = literal(t.pos, v, QStringLiteral("numeric"));
                e->type.name = QStringLiteral("bigint");
                return e;
            }
            return literal(t.pos, int(v), QStringLiteral("int"));
        }
        case TokKind::Decimal: {
            ++p_;
            bool isFloat = t.text.contains(u'e', Qt::CaseInsensitive);
            ExprP e = literal(t.pos, t.text.toDouble(), isFloat ? QStringLiteral("float") : QStringLiteral("numeric"));
            if (!isFloat) {
                int dot = int(t.text.indexOf(u'.'));
                e->type.scale = dot < 0 ? 0 : int(t.text.size()) - dot - 1;
                e->type.precision = std::max(int(t.text.size()) - 1, e->type.scale + 1);
            }
            return e;
        }
        case TokKind::Binary: {
            ++p_;
            QString hex = t.text;
            if (hex.size() % 2)
                hex.prepend(u'0');
            QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
            return literal(t.pos, bytes, QStringLiteral("varbinary"), int(bytes.size()));
        }
        case TokKind::Variable: {
            ++p_;
            ExprP e = mk(EK::Variable, t.pos);
            e->name = t.text;
            close(e);
            return e;
        }
        case TokKind::SysVariable: {
            ++p_;
            ExprP e = mk(EK::SysVar, t.pos);
            e->name = t.text.toLower();
            close(e);
            return e;
        }
        case TokKind::Param: {
            ++p_;
            ExprP e = mk(EK::Param, t.pos);
            e->value = paramCount_++;
            close(e);
            return e;
        }
        case TokKind::Symbol:
            if (t.isSymbol("(")) {
                ++p_;
                if (at().isWord("select")) {
                    ExprP e = mk(EK::SubQuery, t.pos);
                    e->select = parseSelect();
                    expectSym(")");
                    close(e);
                    return e;
                }
                ExprP inner = parseExpr();
                expectSym(")");
                return inner;
            }
            if (t.isSymbol("{"))
                return parseOdbcEscape();
            syntaxError(t);
        case TokKind::Ident:
            if (t.isWord("null")) {
                ++p_;
                ExprP e = mk(EK::Null, t.pos);
                close(e);
                return e;
            }
            if (t.isWord("case"))
                return parseCase();
            if (t.isWord("cast") && at(1).isSymbol("(")) {
                p_ += 2;
                ExprP e = mk(EK::Cast, t.pos);
                e->name = QStringLiteral("cast");
                e->args = {parseExpr()};
                expectWord("as");
                e->type = typeSpec();
                if (!prev().isSymbol(")"))
                    e->type.length = 0;   // CAST/CONVERT to a type without length: 30 characters
                expectSym(")");
                close(e);
                return e;
            }
            if (t.isWord("convert") && at(1).isSymbol("(")) {
                p_ += 2;
                ExprP e = mk(EK::Cast, t.pos);
                e->name = QStringLiteral("convert");
                e->type = typeSpec();
                if (!prev().isSymbol(")"))
                    e->type.length = 0;
                expectSym(",");
                e->args = {parseExpr()};
                if (acceptSym(","))
                    e->args.push_back(parseExpr());
                expectSym(")");
                close(e);
                return e;
            }
            if (isReserved(t) &&
                !(at(1).isSymbol("(") && (t.isWord("left") || t.isWord("right") || t.isWord("update"))))
                syntaxError(t);
            return parseNameOrCall();
        case TokKind::Bracketed:
            return parseNameOrCall();
        default:
            syntaxError(t);
        }
    }

    ExprP parseOdbcEscape()
    {
        int pos = at().pos;
        ++p_;
        const Token kw = at();
        if (kw.isWord("ts") || kw.isWord("d") || kw.isWord("t")) {
            ++p_;
            if (at().kind != TokKind::String)
                syntaxError(at());
            QString text = at().text;
            ++p_;
            expectSym("}");
            ExprP e = mk(EK::Cast, pos);
            e->name = QStringLiteral("odbc");
            e->type.name = QStringLiteral("datetime");
            e->args = {literal(pos, text, QStringLiteral("varchar"), int(text.size()))};
            close(e);
            return e;
        }
        if (kw.isWord("fn")) {
            ++p_;
            ExprP e = parseNameOrCall();
            expectSym("}");
            return e;
        }
        syntaxError(kw);
    }

    ExprP parseCase()
    {
        int pos = at().pos;
        ++p_;
        ExprP e = mk(EK::Case, pos);
        e->args.push_back(at().isWord("when") ? nullptr : parseExpr());
        if (!at().isWord("when"))
            syntaxError(at());
        while (acceptWord("when")) {
            e->args.push_back(parseExpr());
            expectWord("then");
            e->args.push_back(parseExpr());
        }
        if (acceptWord("else"))
            e->args.push_back(parseExpr());
        else
            e->args.push_back(nullptr);
        expectWord("end");
        close(e);
        return e;
    }

    ExprP parseNameOrCall()
    {
        int pos = at().pos;
        QStringList parts;
        parts << toks_[p_++].text;
        while (at().isSymbol(".")) {
            ++p_;
            if (at().isSymbol(".")) {
                parts << QString();
                continue;
            }
            parts << nameAnyWord();
        }
        if (at().isSymbol("(")) {
            ++p_;
            ExprP e = mk(EK::Func, pos);
            e->name = parts.last().toLower();
            e->parts = parts;
            static const QSet<QString> dateParts = {QStringLiteral("dateadd"), QStringLiteral("datediff"),
                                                    QStringLiteral("datepart"), QStringLiteral("datename")};
            if (acceptSym("*")) {
                e->star = true;
            } else if (!at().isSymbol(")")) {
                if (acceptWord("distinct"))
                    e->distinct = true;
                else
                    acceptWord("all");
                bool first = true;
                for (;;) {
                    if (first && dateParts.contains(e->name) && at().kind == TokKind::Ident) {
                        e->args.push_back(literal(at().pos, at().text.toLower(), QStringLiteral("varchar")));
                        ++p_;
                    } else {
                        e->args.push_back(parseExpr());
                    }
                    first = false;
                    if (!acceptSym(","))
                        break;
                }
            }
            expectSym(")");
            if (at().isWord("over"))
                unsupported(int(p_));
            close(e);
            return e;
        }
        ExprP e = mk(EK::Column, pos);
        // Keep at most [table, column]; database and schema parts do not matter here.
        while (parts.size() > 2)
            parts.removeFirst();
        e->parts = parts;
        close(e);
        return e;
    }

    int paramCount_ = 0;
    size_t firstStmtTok_ = 0;
};

} // namespace tsql_parser_cpp

namespace TSql {

Batch ParseBatch(const QString &text, bool quotedIdentifier)
{
    tsql_parser_cpp::Parser p(text, quotedIdentifier);
    return p.parseBatch();
}

ModuleDef ParseModule(const QString &text, bool quotedIdentifier)
{
    tsql_parser_cpp::Parser p(text, quotedIdentifier);
    return p.parseModuleDef();
}

} // namespace TSql
