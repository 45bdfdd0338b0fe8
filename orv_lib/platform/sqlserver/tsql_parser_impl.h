#pragma once
// The recursive-descent parser of T-SQL batches (internal to the stand-in):
// one class, its parts in tsql_parser*.cpp by construct.

#include "tsql_ast.h"
#include "tsql_lexer.h"

#include <QtCore/QStringList>
#include <vector>

namespace TSql {

// A reserved word of T-SQL (not a name unless bracketed or quoted).
bool IsReservedWord(const Token &t);

class Parser
{
public:
    Parser(const QString &text, bool qi) : src_(text), own_(Tokenize(text)), qi_(qi)
    {
        toks_.first = own_.data();
        toks_.count = own_.size() - 1;
        toks_.last = &own_.back();
    }
    // Over tokens another parser holds, first to first + count, of the
    // text already split (a module's within its batch), ended by an End
    // token where `after` (the token after them) starts.
    Parser(const QString &text, const Token *first, size_t count, const Token &after, bool qi)
        : src_(text), qi_(qi)
    {
        end_.kind = TokKind::End;
        end_.pos = end_.end = after.pos;
        end_.line = after.line;
        toks_.first = first;
        toks_.count = count;
        toks_.last = &end_;
    }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;
    Batch parseBatch();
    // CREATE/ALTER PROCEDURE, FUNCTION or TRIGGER, parsed for running.
    ModuleDef parseModuleDef();

private:
    QString src_;
    // The tokens parsed, the End token last: this parser's own, or a range
    // of another's with an End token of its own after it.
    struct Tokens
    {
        const Token *first = nullptr;
        size_t count = 0;   // before the End token
        const Token *last = nullptr;
        const Token &operator[](size_t i) const { return i < count ? first[i] : *last; }
        size_t size() const { return count + 1; }
    };
    std::vector<Token> own_;
    Token end_;
    Tokens toks_;
    size_t p_ = 0;
    bool qi_;
    int paramCount_ = 0;
    size_t firstStmtTok_ = 0;
    bool inFunction_ = false;   // the body of a function is being parsed

    // Expressions, brackets and blocks nest by recursion: past this depth
    // the batch is refused as SQL Server refuses it (error 191).
    static constexpr int kMaxNesting = 200;
    int depth_ = 0;
    struct Nesting {
        Parser &p;
        explicit Nesting(Parser &parser) : p(parser)
        {
            if (++p.depth_ > kMaxNesting) {
                --p.depth_;
                p.tooDeep();
            }
        }
        ~Nesting() { --p.depth_; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
    };
    [[noreturn]] void tooDeep() const;

    const Token &at(int k = 0) const
    {
        return toks_[p_ + size_t(k)];
    }
    const Token &prev() const { return toks_[p_ > 0 ? p_ - 1 : 0]; }
    void close(const ExprP &e) { e->end = prev().end; }
    ExprP parseExpr() { return parseOr(); }

    // tokens, names, types, statement dispatch (tsql_parser.cpp)
    [[noreturn]] void syntaxError(const Token &t) const;
    [[noreturn]] void unsupported(int from, const QString &what = QString()) const;
    [[gnu::always_inline]] bool acceptWord(Word w)
    {
        if (at().isWord(w)) {
            ++p_;
            return true;
        }
        return false;
    }
    bool acceptSym(const char *s);
    void expectWord(Word w);
    void expectSym(const char *s);
    bool isNameToken(const Token &t) const;
    QString nameAnyWord();
    QString name();
    QStringList multiPartName();
    StmtP parsePrincipal(size_t start, bool create);
    TypeSpec typeSpec();
    void finishStmt(const StmtP &s, size_t startTok);
    StmtP parseStatement();
    StmtP parseStatementInner();
    std::vector<StmtP> statementsUntilEnd(Word word);
    bool startsExpression() const;
    std::vector<QString> parseHints();
    QStringList parseOptionClause();
    QStringList tableName();

    // expressions (tsql_parser_expr.cpp)
    ExprP mk(EK k, int pos);
    ExprP parseOr();
    ExprP parseAnd();
    ExprP parseNot();
    ExprP parsePredicate();
    ExprP parseAdditive();
    ExprP parseMultiplicative();
    ExprP parseUnary();
    ExprP literal(int pos, const QVariant &v, const QString &type, int length = 0);
    ExprP parsePrimary();
    ExprP parseOdbcEscape();
    ExprP parseCase();
    ExprP parseNameOrCall();

    // queries and FROM (tsql_parser_query.cpp)
    ExprP parseTopClause();
    std::shared_ptr<SelectStmt> parseSelect();
    // WITH name [(columns)] AS (query), ...
    std::vector<CteDef> parseCtes();
    bool atCtes() const;
    QuerySpec parseQueryTerm(SelectStmt &outer);
    SelectItem parseSelectItem();
    std::vector<TableRefP> parseFromList();
    TableRefP parseTablePrimary();
    TableRefP parseJoinedTable();

    // INSERT, UPDATE, DELETE (tsql_parser_dml.cpp)
    StmtP parseInsert();
    StmtP parseUpdate();
    StmtP parseDelete();
    void parseDmlTail(Stmt &s);

    // DDL and permissions (tsql_parser_ddl.cpp)
    StmtP parseCreate();
    void parseTableElements(Stmt &s, int start, std::vector<ColumnDef> &cols, QStringList &pk);
    StmtP parseCreateIndex(size_t start);
    QStringList keyColumnList(int start, std::vector<bool> *descending = nullptr);
    QStringList plainColumnList();
    void parseReferences(ConstraintDef &c, int start);
    void parseCheck(ConstraintDef &c);
    StmtP parseView(size_t start, bool isAlter);
    StmtP parseAlterTable(size_t start);
    ConstraintDef parseConstraint(int start, bool allowDefault);
    void parseColumnOptions(Stmt &s, ColumnDef &c, int start);
    qint64 signedInteger();
    void parseTableConstraint(Stmt &s, int start);
    StmtP parseDrop();
    StmtP parsePermission();
    // CREATE/ALTER/DROP SEQUENCE, CREATE/DROP ASSEMBLY (tsql_parser_objects.cpp)
    StmtP parseServerObject(size_t start, const QString &verb);
    void skipStorageOptions();

    // procedural statements and modules (tsql_parser_proc.cpp)
    StmtP parseRaiserror();
    StmtP parseFetch();
    StmtP parseDeclareCursor();
    void parseParams(ModuleDef &m);
    void skipModuleOptions(ModuleDef &m);
    void parseBodyToEnd(ModuleDef &m);
    StmtP parseSet();
    StmtP parseDeclare();
    bool isStatementStart(const Token &t) const;
    StmtP parseModule(size_t start, bool isAlter);
    int checkedBody(size_t start, size_t end) const;
    bool isGoLine(size_t k) const;
    [[noreturn]] void firstStatementError(size_t start, const QString &kind) const;
    StmtP parseExec(bool keyword = true);   // keyword: starts at EXEC[UTE]
    StmtP parseTextStatement();
};

} // namespace TSql
