// T-SQL parser: Procedural statements: SET, DECLARE, EXEC, RAISERROR, cursors, and the modules (procedures,
// functions, triggers) with their parameters and bodies.
#include "tsql_parser_impl.h"

#include "tsql_parser.h"
#include "sqlserver.h"

namespace TSql {

// RAISERROR (msg, severity, state[, args...]) [WITH options] | RAISERROR number 'text'
StmtP Parser::parseRaiserror()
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
        // Message, severity and state are mandatory, so RAISERROR ('x', 16) ends here with two
        // expressions and is refused. prev() is the closing parenthesis just taken, and the error
        // points at it.
        if (s->exprs.size() < 3)
            syntaxError(prev());
    } else {
        s->oldStyle = true;
        // The number is read as one operand and not as a full expression, so that it ends before
        // the message: RAISERROR 50001 'text' leaves two entries in exprs, the number and the
        // text.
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
StmtP Parser::parseFetch()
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
        // One operand only, so that the count ends before FROM or the cursor name that follows it.
        s->expr = parseUnary();
    }
    // FROM and GLOBAL are accepted and not recorded: FETCH c and FETCH NEXT FROM GLOBAL c give the
    // same statement, with optionValue "next" and the name c.
    acceptWord("from");
    acceptWord("global");
    s->name = at().kind == TokKind::Variable ? toks_[p_++].text : name();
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
StmtP Parser::parseDeclareCursor()
{
    // Reached from parseDeclare and from parseSet, in both cases with the leading keyword already
    // passed and p_ on the cursor's name or variable. The token kind tells the two forms apart,
    // and the rest of the syntax is shared.
    auto s = std::make_shared<Stmt>();
    s->kind = SK::DeclareCursor;
    if (at().kind == TokKind::Variable) {
        // SET @c = CURSOR ...: the cursor of a cursor variable
        s->name = toks_[p_++].text;
        expectSym("=");
    } else {
        s->name = name();
    }
    // The words before CURSOR go into the same list as the options after it: DECLARE c SCROLL
    // CURSOR STATIC FOR ... gives "scroll", "static". The End token is neither word, so a text
    // that breaks off here is a syntax error and the loop cannot run on.
    while (!at().isWord("cursor")) {
        if (!at().isWord("insensitive") && !at().isWord("scroll"))
            syntaxError(at());
        s->optionNames << toks_[p_++].text.toLower();
    }
    ++p_;
    static constexpr Word options[] = {"local", "global", "forward_only", "scroll", "static", "keyset",
                                          "dynamic", "fast_forward", "read_only", "scroll_locks", "optimistic",
                                          "type_warning"};
    // FOR is the only way out of this loop besides an error. Repeated or contradictory options are
    // not refused here; they are listed in the order written.
    while (!at().isWord("for")) {
        bool known = false;
        for (const Word &o : options)
            known = known || at().isWord(o);
        if (!known)
            syntaxError(at());
        s->optionNames << toks_[p_++].text.toLower();
    }
    ++p_;
    // A WITH list stands before the SELECT it belongs to, so it is read first and attached once
    // the select exists. Without one, an empty list is assigned.
    std::vector<CteDef> ctes;
    if (atCtes())
        ctes = parseCtes();
    s->select = parseSelect();
    s->select->ctes = ctes;
    // The closing FOR clause is checked for its form and then dropped: neither READ ONLY nor the
    // columns of UPDATE OF reach the statement.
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

// CREATE/ALTER PROCEDURE, FUNCTION or TRIGGER, parsed for running.
ModuleDef Parser::parseModuleDef()
{
    ModuleDef m;
    // This is the whole text the parser was given, not just the range of its tokens. Under
    // checkedBody that is the entire batch, which does no harm there since the result is
    // discarded.
    m.text = src_;
    if (!acceptWord("create") && !acceptWord("alter"))
        syntaxError(at());
    const QString what = at().text.toLower();
    ++p_;
    m.kind = what == QLatin1String("proc") ? QStringLiteral("procedure") : what;
    // Must be set before the body is parsed: parseSet reads it to refuse SET CONTEXT_INFO inside a
    // function.
    inFunction_ = m.kind == QLatin1String("function");
    m.name = multiPartName();
    if (m.kind == QLatin1String("procedure")) {
        m.xtype = QStringLiteral("P");
        // The parentheses around a procedure's parameters are optional, and the closing one is
        // demanded only if the opening one was there. The list itself may be absent too.
        bool paren = acceptSym("(");
        if (at().kind == TokKind::Variable)
            parseParams(m);
        if (paren)
            expectSym(")");
        skipModuleOptions(m);
        if (at().isWord("for") && at(1).isWord("replication"))
            p_ += 2;
        expectWord("as");
        parseBodyToEnd(m);
    } else if (m.kind == QLatin1String("function")) {
        // FN, the scalar function, is the assumption until RETURNS has been read: TABLE turns it
        // into IF, a variable into TF, and EXTERNAL NAME after a scalar type into FS.
        m.xtype = QStringLiteral("FN");
        expectSym("(");
        if (at().kind == TokKind::Variable)
            parseParams(m);
        expectSym(")");
        expectWord("returns");
        if (acceptWord("table")) {
            m.xtype = QStringLiteral("IF");
            skipModuleOptions(m);
            acceptWord("as");
            expectWord("return");
            // The parenthesis is taken here only when SELECT follows it directly. In other cases
            // it is left for parseSelect, and no closing one is expected afterwards.
            bool paren = at().isSymbol("(") && at(1).isWord("select");
            if (paren)
                ++p_;
            m.returnSelect = parseSelect();
            if (paren)
                expectSym(")");
            // An inline function consists of its single query, so nothing but semicolons may stand
            // between it and the end of the tokens.
            while (acceptSym(";")) {
            }
            if (at().kind != TokKind::End)
                syntaxError(at());
        } else if (at().kind == TokKind::Variable) {
            m.xtype = QStringLiteral("TF");
            m.returnTable = toks_[p_++].text;
            expectWord("table");
            expectSym("(");
            // Columns and key go straight into the module. The temporary statement only receives
            // what parseTableElements would otherwise add to a real one, and is dropped.
            Stmt tmp;
            parseTableElements(tmp, int(p_), m.returnColumns, m.returnPk);
            expectSym(")");
            skipModuleOptions(m);
            acceptWord("as");
            parseBodyToEnd(m);
        } else {
            m.returnType = typeSpec();
            skipModuleOptions(m);
            acceptWord("as");
            // A SQL-CLR function has no T-SQL body. Its name must have exactly three parts,
            // assembly.class.method, so a two-part name is a syntax error.
            if (at().isWord("external") && at(1).isWord("name")) {
                p_ += 2;
                m.xtype = QStringLiteral("FS");
                m.externalName = multiPartName();
                if (m.externalName.size() != 3)
                    syntaxError(at());
                while (acceptSym(";")) {
                }
                if (at().kind != TokKind::End)
                    syntaxError(at());
            } else {
                parseBodyToEnd(m);
            }
        }
    } else if (m.kind == QLatin1String("trigger")) {
        m.xtype = QStringLiteral("TR");
        expectWord("on");
        m.parent = multiPartName();
        skipModuleOptions(m);
        if (acceptWord("instead")) {
            expectWord("of");
            // Two words have been taken by now, so p_ - 2 is INSTEAD, the place the message refers
            // to.
            unsupported(int(p_ - 2), QStringLiteral("INSTEAD OF trigger"));
        } else if (!acceptWord("for") && !acceptWord("after")) {
            syntaxError(at());
        }
        // At least one event is required. The events only set flags, so their order is lost and
        // naming one twice changes nothing.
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
        // p_ has already moved past the word that names the object kind, so the error steps back
        // to it.
        syntaxError(toks_[p_ - 1]);
    }
    return m;
}

void Parser::parseParams(ModuleDef &m)
{
    for (;;) {
        // Callers enter only on a variable, so on the first pass this holds already. It matters
        // after a comma: a list such as "@a int, as" fails here.
        if (at().kind != TokKind::Variable)
            syntaxError(at());
        ModuleParam p;
        p.name = toks_[p_++].text;
        acceptWord("as");
        if (acceptWord("cursor")) {
            // CURSOR VARYING OUTPUT: a cursor handed back to the caller
            p.type.name = QStringLiteral("cursor");
            // VARYING is required after CURSOR, and belongs to cursors only: after any other type
            // it is refused below. OUTPUT is accepted after it but not demanded.
            expectWord("varying");
        } else {
            p.type = typeSpec();
            if (acceptWord("varying"))
                unsupported(int(p_ - 1));
        }
        if (acceptSym("=")) {
            p.hasDefault = true;
            p.defaultValue = parseExpr();
        }
        if (acceptWord("output") || acceptWord("out"))
            p.output = true;
        // READONLY is accepted but leaves no trace in the parameter.
        acceptWord("readonly");
        m.params.push_back(p);
        if (!acceptSym(","))
            break;
    }
}

// WITH ENCRYPTION, RECOMPILE, EXECUTE AS ..., SCHEMABINDING, RETURNS NULL ON NULL INPUT ...
void Parser::skipModuleOptions(ModuleDef &m)
{
    // WITH APPEND is not a module option but a trigger clause that parseModuleDef reads after the
    // events, so it is left untouched here.
    if (!at().isWord("with") || at(1).isWord("append"))
        return;
    ++p_;
    for (;;) {
        if (at().isWord("execute") || at().isWord("exec")) {
            // EXECUTE AS SELF counts as OWNER: every object belongs to dbo.
            if (!at(1).isWord("as") ||
                !(at(2).isWord("caller") || at(2).isWord("owner") || at(2).isWord("self") ||
                  at(2).kind == TokKind::String))
                unsupported(int(p_));
            // A quoted user name is kept as written, OWNER and SELF both become "owner", and
            // CALLER leaves executeAs as it was.
            if (at(2).kind == TokKind::String)
                m.executeAs = at(2).text;
            else if (!at(2).isWord("caller"))
                m.executeAs = QStringLiteral("owner");
            p_ += 3;
        } else if (at().isWord("returns") || at().isWord("called")) {
            // RETURNS NULL ON NULL INPUT and CALLED ON NULL INPUT are skipped up to INPUT and not
            // recorded. If INPUT is missing, p_ steps past the End token, but at() still yields
            // End, because Tokens returns it for every index from count on.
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

void Parser::parseBodyToEnd(ModuleDef &m)
{
    // The body runs to the End token, so statements after a closing END of the outer block still
    // belong to the module. Semicolons are skipped first, which keeps empty statements away from
    // parseStatement; a body with nothing in it gives an empty list and no error.
    for (;;) {
        while (acceptSym(";")) {
        }
        if (at().kind == TokKind::End)
            break;
        m.body.push_back(parseStatement());
    }
}

StmtP Parser::parseSet()
{
    size_t start = p_;
    ++p_;
    auto s = std::make_shared<Stmt>();
    // Tested before the plain assignment, which would otherwise try to read CURSOR as the start of
    // an expression. p_ stays on the variable, where parseDeclareCursor expects it, and the
    // statement made above is dropped.
    if (at().kind == TokKind::Variable && at(1).isSymbol("=") && at(2).isWord("cursor")) {
        return parseDeclareCursor();
    }
    if (at().kind == TokKind::Variable) {
        s->kind = SK::SetVar;
        Assignment a;
        a.variable = toks_[p_++].text;
        const Token &op = at();
        if (op.isSymbol("=") || op.isSymbol("+=") || op.isSymbol("-=") || op.isSymbol("*=") ||
            op.isSymbol("/=")) {
            // The operator is kept as written, so a compound assignment such as SET @n += 1 has op
            // "+=" and only the 1 as its value. Operators outside this list are syntax errors.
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
    if (at().isWord("context_info")) {
        // SET CONTEXT_INFO { constant | @variable }; not in a function.
        ++p_;
        // Thrown before the value is read, so inside a function this error comes ahead of any
        // syntax error in the value. It carries the line of the SET keyword, which is why start
        // was saved.
        if (inFunction_) {
            TSqlMessage m;
            m.Number = 443;
            m.Severity = 16;
            m.Line = toks_[start].line;
            m.Text = QStringLiteral("Invalid use of a side-effecting operator 'SET CONTEXT_INFO' within a function.");
            throw ESqlServerError(m);
        }
        s->optionNames << QStringLiteral("context_info");
        // A sign is let through only directly before a number: -5 passes, while -@v is refused at
        // the minus sign. parseUnary alone would not make that distinction.
        const bool sign = (at().isSymbol("-") || at().isSymbol("+")) &&
                          (at(1).kind == TokKind::Integer || at(1).kind == TokKind::Decimal);
        if (!sign && at().kind != TokKind::Variable && at().kind != TokKind::Binary &&
            at().kind != TokKind::Integer && at().kind != TokKind::Decimal && at().kind != TokKind::String &&
            at().kind != TokKind::NString && !at().isWord("null"))
            syntaxError(at());
        s->expr = parseUnary();
        if (at().kind == TokKind::Symbol && !at().isSymbol(";"))
            syntaxError(at());   // an expression is not taken
        return s;
    }
    if (at().isWord("identity_insert")) {
        // SET IDENTITY_INSERT table ON|OFF
        ++p_;
        s->optionNames << QStringLiteral("identity_insert");
        s->target = tableName();
        if (!at().isWord("on") && !at().isWord("off"))
            syntaxError(at());
        s->optionValue = toks_[p_++].text;
        return s;
    }
    if (at().isWord("transaction")) {
        // SET TRANSACTION ISOLATION LEVEL ...: accepted; the engine is serialisable.
        ++p_;
        expectWord("isolation");
        expectWord("level");
        QStringList words;
        // Stops at the first reserved word, so that a statement following without a semicolon is
        // not swallowed. The words are joined with blanks and not compared with the known levels
        // here.
        while (at().kind == TokKind::Ident && !IsReservedWord(at()))
            words << toks_[p_++].text.toLower();
        s->optionNames << QStringLiteral("transaction isolation level");
        s->optionValue = words.join(u' ');
        return s;
    }
    // Several options may share one value: SET ANSI_NULLS, QUOTED_IDENTIFIER ON gives two names in
    // optionNames and the single value "ON".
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
        // v refers into the token array and not to the current position, so it stays valid when p_
        // moves on.
        ++p_;
    } else if (v.isSymbol("-") && at(1).kind == TokKind::Integer) {
        // The minus sign and the number are two tokens and are joined into one value: SET
        // LOCK_TIMEOUT -1 gives "-1".
        s->optionValue = QStringLiteral("-") + at(1).text;
        p_ += 2;
    } else {
        syntaxError(v);
    }
    // Takes effect while parsing, in the order of the text: from here on this parser treats
    // double-quoted tokens by the new setting, whether or not the SET statement is ever executed.
    // Any value other than ON, in either case of letters, turns it off.
    if (s->optionNames.contains(QStringLiteral("quoted_identifier")))
        qi_ = s->optionValue.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    (void)start;
    return s;
}

StmtP Parser::parseDeclare()
{
    size_t start = p_;
    ++p_;
    auto s = std::make_shared<Stmt>();
    s->kind = SK::Declare;
    for (;;) {
        if (at().kind != TokKind::Variable) {
            // DECLARE name CURSOR is possible only as the first item; after a variable, as in "@a
            // int, c cursor", the name is a syntax error. p_ is still on the name when
            // parseDeclareCursor takes over.
            if (isNameToken(at()) && s->decls.empty() &&
                (at(1).isWord("cursor") || at(1).isWord("insensitive") || at(1).isWord("scroll")))
                return parseDeclareCursor();
            syntaxError(at());
        }
        VarDecl d;
        d.name = toks_[p_++].text;
        acceptWord("as");
        if (acceptWord("cursor")) {
            // a cursor variable: its cursor comes with SET @c = CURSOR ... or an OUTPUT parameter
            d.type.name = QStringLiteral("cursor");
            s->decls.push_back(d);
            if (!acceptSym(","))
                break;
            continue;
        }
        if (acceptWord("table")) {
            d.isTable = true;
            expectSym("(");
            Stmt tmp;
            // The constraints are collected in a temporary statement, because one DECLARE can hold
            // several table variables and each needs its own. They are copied into the declaration
            // after foreign keys have been refused.
            parseTableElements(tmp, int(start), d.columns, d.pkColumns);
            for (const ConstraintDef &c : tmp.constraints)
                if (c.kind == ConstraintDef::ForeignKey)
                    unsupported(int(start), QStringLiteral("FOREIGN KEY in a table variable"));
            d.constraints = tmp.constraints;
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

bool Parser::isStatementStart(const Token &t) const
{
    // T-SQL needs no separator between statements, so parseExec uses this list to see that EXEC p
    // is over in "exec p select 1". A statement keyword missing here would be taken for the first
    // argument of the procedure.
    static constexpr Word words[] = {"select", "insert", "update", "delete", "create", "drop", "alter", "if",
                                        "while", "begin", "declare", "set", "exec", "execute", "print", "return",
                                        "commit", "rollback", "grant", "revoke", "deny", "use", "go", "raiserror",
                                        "goto", "throw", "fetch", "open", "close", "deallocate", "truncate",
                                        "writetext", "updatetext", "readtext"};
    for (const Word &w : words)
        if (t.isWord(w))
            return true;
    return false;
}

// CREATE/ALTER PROCEDURE, FUNCTION, TRIGGER: the text runs to the end of the batch.
StmtP Parser::parseModule(size_t start, bool isAlter)
{
    // Only the header is read here; parseModuleDef does the full parse. start is the token of
    // CREATE or ALTER, while p_ is on the word for the object kind.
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
        // In "create proc p;2" the semicolon belongs to the name and not to the end of a
        // statement, so it has to be caught before the text is taken.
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
        // AS EXTERNAL NAME assembly.class.method: a SQL-CLR function
        for (size_t k = p_; k + 2 < toks_.size(); ++k)
            if (toks_[k].isWord("as") && toks_[k + 1].isWord("external") && toks_[k + 2].isWord("name")) {
                // Only a scalar function becomes FS; one that returns a table keeps IF or TF.
                if (s->xtype == QLatin1String("FN"))
                    s->xtype = QStringLiteral("FS");
                break;
            }
    }
    // The body is not run here: it is kept with its text up to the end of the batch
    // (or a line holding only GO).
    size_t k = p_;
    // The word GO ends the module only when it is alone on its line, so a GO used within a line
    // stays part of the text.
    while (toks_[k].kind != TokKind::End && !(toks_[k].isWord("go") && isGoLine(k)))
        ++k;
    int endPos = int(src_.size());
    // Cuts at the start of the GO line. In "create proc p as\nselect 1\nGO" the word is at 26 and
    // the line break before it at 25, so endPos is 26 and the text keeps its last line break. With
    // no line break before GO, lastIndexOf gives -1 and endPos is 0.
    if (toks_[k].kind != TokKind::End)
        endPos = int(src_.lastIndexOf(u'\n', toks_[k].pos)) + 1;
    s->text = src_.mid(toks_[start].pos, endPos - toks_[start].pos);
    // Only triggers have their body checked at creation; procedures and functions are stored
    // without a parse of theirs. A failure is recorded in bodyError and does not stop this parse.
    if (s->objKind == QLatin1String("trigger"))
        s->bodyError = checkedBody(start, k);
    p_ = k;
    return s;
}

// The body of a module from token `start` up to token `end`, parsed as its
// run parses it, from the tokens the batch has already: the error number of
// a body that does not parse, 0 for one that does, -1 where the run's own
// parse has to tell.
int Parser::checkedBody(size_t start, size_t end) const
{
    try {
        // The inner parser borrows the tokens of this one, which must stay in place while it
        // lives. It starts with its own nesting depth and a copy of qi_, so a SET
        // QUOTED_IDENTIFIER within the body does not change the setting here.
        Parser body(src_, &toks_[start], end - start, toks_[end], qi_);
        body.parseModuleDef();
        return 0;
    } catch (const ESqlServerError &e) {
        return e.Number() > 0 ? e.Number() : -1;
    } catch (...) {
        return -1;
    }
}

bool Parser::isGoLine(size_t k) const
{
    if (!toks_[k].isWord("go"))
        return false;
    // Works on the raw text around the word, since tokens do not show line ends. "  GO \r\n"
    // qualifies: blanks are skipped on both sides and the carriage return on the right. "GO 5" and
    // "select 1 GO" do not, as something else shares the line.
    int a = toks_[k].pos, b = toks_[k].end;
    while (a > 0 && (src_[a - 1] == u' ' || src_[a - 1] == u'\t'))
        --a;
    while (b < src_.size() && (src_[b] == u' ' || src_[b] == u'\t' || src_[b] == u'\r'))
        ++b;
    return (a == 0 || src_[a - 1] == u'\n') && (b >= src_.size() || src_[b] == u'\n');
}

void Parser::firstStatementError(size_t start, const QString &kind) const
{
    TSqlMessage m;
    m.Number = 111;
    m.Severity = 15;
    m.Line = toks_[start].line;
    m.Text = QStringLiteral("'CREATE %1' must be the first statement in a query batch.").arg(kind.toUpper());
    throw ESqlServerError(m);
}

// EXEC[UTE] [@rc =] name [args] | EXEC[UTE] ('text' [+ ...])
StmtP Parser::parseExec(bool keyword)
{
    size_t start = p_;
    // Without the keyword the statement begins with the procedure name itself, and p_ is already
    // on it.
    if (keyword)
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
    // A variable followed by "=" receives the return code. One still standing here after that
    // would name the procedure, which is refused below.
    if (at().kind == TokKind::Variable && at(1).isSymbol("=")) {
        s->returnVar = at().text;
        p_ += 2;
    }
    if (at().kind == TokKind::Variable)
        unsupported(int(start));   // procedure named by a variable
    s->target = multiPartName();
    // Cases in which the call has no arguments. The last one is a label, an identifier with the
    // colon directly behind it: in "exec p done:" the word would otherwise be passed to p as a
    // string.
    if (at().isSymbol(";") || at().kind == TokKind::End || isStatementStart(at()) || at().isWord("with") ||
        at().isWord("end") || at().isWord("else") ||
        (at().kind == TokKind::Ident && at(1).isSymbol(":") && at(1).pos == at().end))
        return s;
    for (;;) {
        ExecArg a;
        // With "=" behind it the variable is the name of a parameter; without it, it is the value
        // itself and goes to parseExpr.
        if (at().kind == TokKind::Variable && at(1).isSymbol("=")) {
            a.name = at().text;
            p_ += 2;
        }
        if (at().isWord("default")) {
            ++p_;
            a.isDefault = true;
        } else if (((at().kind == TokKind::Ident && !IsReservedWord(at())) || at().kind == TokKind::Bracketed ||
                    (at().kind == TokKind::DQuoted && qi_)) &&
                   !at(1).isSymbol("(") && !at(1).isSymbol(".")) {
            // A bare or quoted name is a character string here: exec xp_msver ProductVersion,
            // exec sp_rename OLD_NAME, [NEW_NAME]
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

// WRITETEXT table.column ptr [WITH LOG] data
// UPDATETEXT table.column ptr {NULL | offset} {NULL | length} [WITH LOG] [data]
// READTEXT table.column ptr offset size [HOLDLOCK]
StmtP Parser::parseTextStatement()
{
    const size_t start = p_;
    auto s = std::make_shared<Stmt>();
    s->kind = at().isWord("writetext") ? SK::WriteText : at().isWord("updatetext") ? SK::UpdateText : SK::ReadText;
    ++p_;
    s->target = multiPartName();
    if (s->target.size() < 2)
        syntaxError(at());
    // The operands follow one another without commas, so each is read with parseUnary; a full
    // expression would take "0 -1" as a subtraction. The count depends on the statement: READTEXT
    // ends with three, WRITETEXT with pointer and data, UPDATETEXT with three or four.
    s->exprs.push_back(parseUnary());
    if (s->kind != SK::WriteText) {
        s->exprs.push_back(parseUnary());
        s->exprs.push_back(parseUnary());
    }
    if (s->kind == SK::ReadText) {
        acceptWord("holdlock");
        return s;
    }
    if (at().isWord("with") && at(1).isWord("log"))
        p_ += 2;
    // WRITETEXT must have data, so parseExpr is called even if nothing suitable follows. For
    // UPDATETEXT it is optional, and its absence shows only in exprs having three entries.
    if (s->kind == SK::WriteText || startsExpression()) {
        if ((at().kind == TokKind::Ident || at().kind == TokKind::Bracketed) && at(1).isSymbol("."))
            unsupported(int(start));   // UPDATETEXT ... from another text column
        s->exprs.push_back(parseExpr());
    }
    return s;
}

} // namespace TSql
