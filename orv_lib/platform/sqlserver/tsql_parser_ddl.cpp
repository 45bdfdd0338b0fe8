// T-SQL parser: CREATE, ALTER and DROP of tables, indexes, views and constraints; GRANT, REVOKE, DENY.
#include "tsql_parser_impl.h"

#include "tsql_parser.h"
#include "sqlserver.h"

namespace TSql {

// Handles CREATE and ALTER alike. start stays on the first word, for quoting refused statements
// and for cutting out source text. The known ALTER forms return before the refusal halfway down,
// so what comes after it is CREATE alone. s serves the branches that finish here; parseView or
// parseAlterTable, for example, make their own.
StmtP Parser::parseCreate()
{
    size_t start = p_;
    const bool isAlter = at().isWord("alter");
    ++p_;
    auto s = std::make_shared<Stmt>();
    s->alter = isAlter;
    if (isAlter && at().isWord("table"))
        return parseAlterTable(start);
    if (at().isWord("sequence") || (!isAlter && at().isWord("assembly")))
        return parseServerObject(start, isAlter ? QStringLiteral("alter") : QStringLiteral("create"));
    if (at().isWord("proc") || at().isWord("procedure") || at().isWord("function") || at().isWord("trigger"))
        return parseModule(start, isAlter);
    if (at().isWord("view"))
        return parseView(start, isAlter);
    if (!isAlter && (at().isWord("user") || at().isWord("login")))
        return parsePrincipal(start, true);
    if (isAlter && at().isWord("database")) {
        // ALTER DATABASE name SET RECURSIVE_TRIGGERS ON|OFF | COMPATIBILITY_LEVEL = n
        ++p_;
        s->kind = SK::Setting;
        s->objKind = QStringLiteral("database");
        s->target << nameAnyWord();
        expectWord("set");
        const QString option = nameAnyWord().toLower();
        if (option == QLatin1String("recursive_triggers") && (at().isWord("on") || at().isWord("off"))) {
            s->optionValue = toks_[p_++].text.toLower();
        } else if (option == QLatin1String("compatibility_level") && at(1).kind == TokKind::Integer &&
                   at().isSymbol("=")) {
            // at() is the equals sign and the value stands one further: SET COMPATIBILITY_LEVEL =
            // 100 stores 100 as text.
            s->optionValue = toks_[p_ + 1].text;
            p_ += 2;
        } else {
            unsupported(int(start));
        }
        s->optionNames << option;
        return s;
    }
    if (isAlter)
        unsupported(int(start));
    if (at().isWord("default") && !at(1).isWord("values")) {
        ++p_;
        s->kind = SK::CreateModule;
        s->objKind = QStringLiteral("default");
        s->xtype = QStringLiteral("D");
        s->target = multiPartName();
        expectWord("as");
        // Read before parseExpr moves on; together with prev().end afterwards it bounds the
        // expression as written.
        const qsizetype exprFrom = at().pos;
        s->expr = parseExpr();
        s->name = src_.mid(exprFrom, prev().end - exprFrom);   // the value's text, taken by sp_bindefault
        s->text = src_.mid(toks_[start].pos, prev().end - toks_[start].pos);
        return s;
    }
    if (at().isWord("type")) {
        ++p_;
        s->kind = SK::CreateModule;
        s->objKind = QStringLiteral("type");
        s->target = multiPartName();
        if (at().isWord("as") && at(1).isWord("table"))
            unsupported(int(start), QStringLiteral("table type ") + s->target.join(u'.'));
        if (at().isWord("external"))
            unsupported(int(start), QStringLiteral("CLR type ") + s->target.join(u'.'));
        expectWord("from");
        // A column definition without a name carries the base type and nullability. nullSpecified
        // tells a written NULL or NOT NULL from one left out.
        ColumnDef c;
        c.type = typeSpec();
        if (acceptWord("not")) {
            expectWord("null");
            c.nullable = false;
            c.nullSpecified = true;
        } else if (acceptWord("null")) {
            c.nullSpecified = true;
        }
        s->columnDefs.push_back(c);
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
    // The statement and two of its own fields go in together: column options and table constraints
    // write to *s, and both output arguments refer to the same object.
    parseTableElements(*s, int(start), s->columnDefs, s->pkColumns);
    expectSym(")");
    skipStorageOptions();
    if (acceptWord("textimage_on")) {
        if (at().kind == TokKind::String)
            ++p_;
        else
            nameAnyWord();
    }
    return s;
}

// Column definitions and table constraints up to the closing parenthesis.
void Parser::parseTableElements(Stmt &s, int start, std::vector<ColumnDef> &cols, QStringList &pk)
{
    for (;;) {
        // Tested before name(), which would accept these words as a column name since they are not
        // in the reserved list.
        if (at().isWord("constraint") || at().isWord("primary") || at().isWord("unique") ||
            at().isWord("foreign") || at().isWord("check")) {
            parseTableConstraint(s, start);
        } else {
            ColumnDef c;
            c.name = name();
            // After the name and AS, p_ - 2 is the column name, so the error points there.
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
    // The key columns collect in s.pkColumns, from a column's PRIMARY KEY or a table constraint.
    // parseCreate passes that same list as pk, and the assignment then changes nothing.
    pk = s.pkColumns;
}

// Starts on the first word after CREATE. NONCLUSTERED and no word at all both leave clustered as
// the node was made.
StmtP Parser::parseCreateIndex(size_t start)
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
    if (acceptWord("include"))
        s->included = plainColumnList();
    if (acceptWord("where"))
        s->filter = parseExpr();
    skipStorageOptions();
    return s;
}

// WITH (options), old-style WITH FILLFACTOR = n, ... and ON filegroup after an
// index or key: storage only, accepted.
void Parser::skipStorageOptions()
{
    // WITH is taken only if the next token fits an option list, because after CREATE TABLE it may
    // instead open a common table expression of the next statement.
    if (at().isWord("with") && (at(1).isSymbol("(") || at(1).isWord("fillfactor") || at(1).isWord("pad_index") ||
                                at(1).isWord("ignore_dup_key"))) {
        const size_t start = p_;
        ++p_;
        if (acceptSym("(")) {
            int depth = 1;
            while (depth > 0 && at().kind != TokKind::End) {
                // IGNORE_DUP_KEY changes what an insert does: not a storage option
                if (at().isWord("ignore_dup_key") && !(at(1).isSymbol("=") && at(2).isWord("off")))
                    unsupported(int(start));
                if (at().isSymbol("("))
                    ++depth;
                else if (at().isSymbol(")"))
                    --depth;
                ++p_;
            }
        } else {
            // Old form without parentheses: in WITH FILLFACTOR = 80, PAD_INDEX the first pass
            // takes the word, the sign, 80 and the comma, the second just the word. It stops
            // before ON or a new statement.
            while (at().kind == TokKind::Ident && !at().isWord("on") && !isStatementStart(at())) {
                if (at().isWord("ignore_dup_key"))
                    unsupported(int(start));
                ++p_;
                if (acceptSym("="))
                    ++p_;
                if (!acceptSym(","))
                    break;
            }
        }
    }
    // ON DELETE and ON UPDATE belong to a foreign key and are left alone. The filegroup is read
    // with nameAnyWord, so a reserved word passes.
    if (at().isWord("on") && !at(1).isWord("delete") && !at(1).isWord("update")) {
        ++p_;
        if (at().kind == TokKind::String)
            ++p_;   // ON "default" under QUOTED_IDENTIFIER OFF
        else
            nameAnyWord();   // filegroup
    }
}

// (col [ASC|DESC], ...)
QStringList Parser::keyColumnList(int start, std::vector<bool> *descending)
{
    (void)start;
    QStringList cols;
    std::vector<bool> desc;
    expectSym("(");
    for (;;) {
        cols << name();
        acceptWord("asc");
        // One flag is pushed per column, so both lists keep the same length and order: (a, b DESC)
        // gives a, b and false, true. ASC is the default and leaves no trace.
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
QStringList Parser::plainColumnList()
{
    QStringList cols;
    expectSym("(");
    // A name is read before the closing parenthesis is looked for, so an empty list is a syntax
    // error.
    for (;;) {
        cols << name();
        if (!acceptSym(","))
            break;
    }
    expectSym(")");
    return cols;
}

// REFERENCES table [(cols)] [ON DELETE NO ACTION] [ON UPDATE NO ACTION] [NOT FOR REPLICATION]
void Parser::parseReferences(ConstraintDef &c, int start)
{
    // Called with p_ on REFERENCES, after the caller has put the referencing columns in c. Omitted
    // target columns leave refColumns empty.
    expectWord("references");
    c.kind = ConstraintDef::ForeignKey;
    c.refTable = multiPartName();
    if (at().isSymbol("("))
        c.refColumns = plainColumnList();
    while (at().isWord("on") && (at(1).isWord("delete") || at(1).isWord("update"))) {
        // Bound before p_ moves, since at(1) would then be another token. A clause given twice
        // overwrites the first.
        QString &action = at(1).isWord("delete") ? c.onDelete : c.onUpdate;
        p_ += 2;
        if (acceptWord("cascade")) {
            action = QStringLiteral("CASCADE");
        } else if (at().isWord("set") && at(1).isWord("null")) {
            action = QStringLiteral("SET NULL");
            p_ += 2;
        } else if (at().isWord("set") && at(1).isWord("default")) {
            action = QStringLiteral("SET DEFAULT");
            p_ += 2;
        } else if (at().isWord("no") && at(1).isWord("action")) {
            // NO ACTION is kept as an empty string.
            action.clear();
            p_ += 2;
        } else {
            unsupported(start);
        }
    }
    // NOT FOR REPLICATION is read and not recorded. NOT alone is left, as it may begin NOT NULL
    // among the column options.
    if (at().isWord("not") && at(1).isWord("for")) {
        p_ += 2;
        expectWord("replication");
    }
}

// CHECK [NOT FOR REPLICATION] (expr)
void Parser::parseCheck(ConstraintDef &c)
{
    c.kind = ConstraintDef::Check;
    if (at().isWord("not") && at(1).isWord("for")) {
        p_ += 2;
        expectWord("replication");
    }
    expectSym("(");
    // Taken after the opening parenthesis, so CHECK (a > 0) keeps a > 0 without the parentheses.
    int from = at().pos;
    c.expr = parseExpr();
    c.exprText = src_.mid(from, prev().end - from);
    expectSym(")");
}

// p_ is on VIEW when this starts. WITH before AS, and WITH CHECK after the query, are refused
// instead of being skipped.
StmtP Parser::parseView(size_t start, bool isAlter)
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
    // The stored text runs from CREATE or ALTER to the last token of the query, without a closing
    // semicolon.
    s->text = src_.mid(toks_[start].pos, prev().end - toks_[start].pos);
    return s;
}

// Begins on TABLE and builds a list of actions. ADD makes one action per item; the other forms
// make a single action that may hold several names.
StmtP Parser::parseAlterTable(size_t start)
{
    ++p_;
    auto s = std::make_shared<Stmt>();
    s->kind = SK::AlterTable;
    s->target = multiPartName();
    bool noCheck = false;
    if (at().isWord("with") && (at(1).isWord("check") || at(1).isWord("nocheck"))) {
        // The prefix is a flag on the action and not the action itself: WITH CHECK CHECK
        // CONSTRAINT c gives noCheck false and kind CheckConstraint.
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
            // ALL is stored as if it were a name, so whoever runs the action has to test for it.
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
        // One ADD can mix columns and constraints: ADD a int, CONSTRAINT c UNIQUE (a) gives an
        // AddColumn and an AddConstraint action in that order.
        for (;;) {
            AlterAction a;
            if (at().isWord("constraint") || at().isWord("primary") || at().isWord("unique") ||
                at().isWord("foreign") || at().isWord("check") || at().isWord("default")) {
                a.kind = AlterAction::AddConstraint;
                // The argument true allows DEFAULT expr FOR column, which parseTableConstraint
                // does not.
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
                // parseColumnOptions reports a PRIMARY KEY through the statement it is given; a
                // filled list here means the added column asks for one, which is refused.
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
        // nullSpecified is set in both branches, so that a column altered without NULL or NOT NULL
        // can be told from one that states it.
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
ConstraintDef Parser::parseConstraint(int start, bool allowDefault)
{
    // The definition is filled by one of five branches; anything else is refused. Foreign keys and
    // checks return at once, the rest go on to the storage options.
    ConstraintDef c;
    if (acceptWord("constraint"))
        c.name = name();
    if (acceptWord("primary")) {
        expectWord("key");
        c.kind = ConstraintDef::PrimaryKey;
        // A primary key is clustered unless NONCLUSTERED is written; for UNIQUE below it is the
        // reverse. The call after this one steps over a written CLUSTERED.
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
    skipStorageOptions();
    // What skipStorageOptions leaves is refused: DEFAULT 0 FOR c WITH VALUES ends here.
    if (at().isWord("with") || at().isWord("on"))
        unsupported(start);
    return c;
}

// Reads options in whatever order they come, until a token fits none of them, such as the comma or
// closing parenthesis. Facts about the column go into c; keys and constraints that belong to the
// table go into s with the column's name filled in.
void Parser::parseColumnOptions(Stmt &s, ColumnDef &c, int start)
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
            // Without parentheses seed and increment keep the initial values of ColumnDef. With
            // them both numbers are required, as in IDENTITY(-5, 1).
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
            // The name belongs to the option that follows. A default has its own field; for the
            // rest it waits in constraintName until a later pass picks it up.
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
            // Replaces the list, so a key given on a column has exactly this one column.
            s.pkColumns = QStringList{c.name};
            s.pkName = c.constraintName;
            s.pkClustered = c.clustered;
            skipStorageOptions();
        } else if (at().isWord("unique")) {
            ++p_;
            ConstraintDef u;
            u.kind = ConstraintDef::Unique;
            u.name = c.constraintName;
            u.clustered = acceptWord("clustered");
            acceptWord("nonclustered");
            u.columns << c.name;
            s.constraints.push_back(u);
            skipStorageOptions();
        } else if (at().isWord("references") || at().isWord("foreign")) {
            ConstraintDef f;
            f.name = c.constraintName;
            // The name is used up, so a later unnamed option does not inherit it: after CONSTRAINT
            // fk REFERENCES t, a CHECK has an empty name.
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

qint64 Parser::signedInteger()
{
    // The minus sign is a token of its own, so -5 arrives as a symbol and the integer 5; a plus
    // sign is refused.
    bool neg = acceptSym("-");
    if (at().kind != TokKind::Integer)
        syntaxError(at());
    qint64 v = toks_[p_++].text.toLongLong();
    return neg ? -v : v;
}

void Parser::parseTableConstraint(Stmt &s, int start)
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

StmtP Parser::parseDrop()
{
    size_t start = p_;
    ++p_;
    auto s = std::make_shared<Stmt>();
    // Copied, because the tests go on after p_ has moved and at() gives another token.
    const Token kw = at();
    if (at(1).isWord("if") && at(2).isWord("exists"))
        unsupported(int(start), QStringLiteral("DROP %1 IF EXISTS").arg(kw.text.toUpper()));
    if (kw.isWord("user") || kw.isWord("login"))
        return parsePrincipal(start, false);
    if (kw.isWord("sequence") || kw.isWord("assembly"))
        return parseServerObject(start, QStringLiteral("drop"));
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
                // Both spellings end in one order, table parts first: DROP INDEX ix ON dbo.t
                // becomes dbo, t, ix, like dbo.t.ix.
                t << n.last();
                n = t;
            }
            // An index name alone does not say which table it is on.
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

// CREATE USER name [FOR | FROM LOGIN login | WITHOUT LOGIN] [WITH DEFAULT_SCHEMA = s]
// CREATE LOGIN name WITH PASSWORD = 'x' [, option = value ...]
// DROP USER name, DROP LOGIN name
StmtP Parser::parsePrincipal(size_t start, bool create)
{
    // start is the index of CREATE or DROP and p_ is on USER or LOGIN. name holds the verb and
    // objKind the kind.
    auto s = std::make_shared<Stmt>();
    s->kind = SK::Principal;
    s->name = create ? QStringLiteral("create") : QStringLiteral("drop");
    s->objKind = at().text.toLower();
    ++p_;
    s->target << nameAnyWord();
    if (!create)
        return s;
    const bool user = s->objKind == QLatin1String("user");
    if (user && (at().isWord("for") || at().isWord("from")) && at(1).isWord("login")) {
        p_ += 2;
        s->parent << nameAnyWord();
    } else if (user && at().isWord("without") && at(1).isWord("login")) {
        p_ += 2;
        s->optionValue = QStringLiteral("without login");
    } else if (!user && at().isWord("from")) {
        unsupported(int(start));   // FROM WINDOWS, CERTIFICATE, ...
    }
    // Source positions of the password value; -1 means none was given.
    int maskFrom = -1, maskTo = -1;
    if (acceptWord("with")) {
        for (;;) {
            const QString option = nameAnyWord().toLower();
            expectSym("=");
            const Token &v = at();
            if (v.kind != TokKind::String && v.kind != TokKind::Ident && v.kind != TokKind::Bracketed)
                syntaxError(v);
            if (option == QLatin1String("password")) {
                maskFrom = v.pos;
                maskTo = v.end;
            }
            s->optionNames << option;
            // optionNames and withOptions grow together, so the same index gives an option and its
            // value.
            s->withOptions << v.text;
            ++p_;
            if (option == QLatin1String("password"))
                while (at().isWord("hashed") || at().isWord("must_change"))
                    ++p_;
            if (!acceptSym(","))
                break;
        }
    }
    // A login has to come with a password, whereas a user may have no options at all.
    if (!user && !s->optionNames.contains(QStringLiteral("password")))
        unsupported(int(start));
    // what is the statement with the password masked: PASSWORD = 'x', DEFAULT_DATABASE = d becomes
    // PASSWORD = '******', DEFAULT_DATABASE = d. Without a password it is not filled.
    if (maskFrom >= 0)
        s->what = src_.mid(toks_[start].pos, maskFrom - toks_[start].pos) + QStringLiteral("'******'") +
                  src_.mid(maskTo, prev().end - maskTo);
    return s;
}

// GRANT/REVOKE/DENY perm[, perm] [ON object] TO|FROM principal[, ...] [WITH GRANT OPTION] [CASCADE]
StmtP Parser::parsePermission()
{
    size_t start = p_;
    auto s = std::make_shared<Stmt>();
    s->kind = SK::Permission;
    s->name = at().text.toLower();
    ++p_;
    // p_ is past REVOKE, so the three tokens skipped are GRANT, OPTION and FOR.
    if (s->name == QLatin1String("revoke") && at().isWord("grant") && at(1).isWord("option"))
        p_ += 3;   // REVOKE GRANT OPTION FOR
    for (;;) {
        QStringList words;
        // Reserved words such as SELECT count too, as the test is on the token kind; VIEW
        // DEFINITION becomes the single entry view definition.
        while (at().kind == TokKind::Ident && !at().isWord("on") && !at().isWord("to") && !at().isWord("from"))
            words << toks_[p_++].text.toLower();
        if (words.isEmpty())
            syntaxError(at());
        if (at().isSymbol("(")) {
            // column list of a permission: recorded with it
            const QStringList cols = plainColumnList();
            // The columns are joined to the last word, so SELECT (a, b) becomes select(a,b).
            words.last() += u'(' + cols.join(u',') + u')';
        }
        s->permissions << words.join(u' ');
        if (!acceptSym(","))
            break;
    }
    if (acceptWord("on")) {
        if (at().isWord("schema") && at(1).isSymbol("::")) {
            p_ += 2;
            // A schema is one target entry with the prefix kept, which sets it apart from an
            // object name.
            s->target << QStringLiteral("SCHEMA::") + nameAnyWord();
        } else if (at().kind == TokKind::Ident && at(1).isSymbol("::") && !at().isWord("object")) {
            // Other classes before :: are refused; OBJECT:: is stepped over below, as it names
            // what a plain name does.
            unsupported(int(start));
        } else {
            if (at().isWord("object") && at(1).isSymbol("::"))
                p_ += 2;
            s->target = multiPartName();
            if (at().isSymbol("("))   // the columns the permissions are on
                s->columns = plainColumnList();
        }
    }
    if (!acceptWord("to") && !acceptWord("from"))
        syntaxError(at());
    for (;;) {
        s->principals << nameAnyWord();
        if (!acceptSym(","))
            break;
    }
    // WITH GRANT OPTION, CASCADE and AS are read to get past them and leave no mark on the
    // statement.
    if (at().isWord("with") && at(1).isWord("grant")) {
        p_ += 2;
        expectWord("option");
    }
    acceptWord("cascade");
    if (acceptWord("as"))
        nameAnyWord();
    return s;
}

} // namespace TSql
