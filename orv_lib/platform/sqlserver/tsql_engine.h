#pragma once
// The stand-in's engine behind one TSqlSession: the SQLite connection, the
// session state, the translation of the syntax tree to SQLite and the
// execution of statements.

#include "sqlserver.h"
#include "tsql_ast.h"
#include "tsql_types.h"

#include <QtCore/QHash>
#include <map>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
struct sqlite3_context;

namespace TSql {

struct ColInfo
{
    QString name;
    TypeSpec type;
    bool nullable = true;
    bool identity = false;
    qint64 seed = 1, increment = 1;
    QString defaultText;
};

struct TableInfo
{
    int id = 0;
    QString name;        // catalog name (as created)
    QString sqlName;     // SQLite object name
    QString xtype;       // U, V, S (system view)
    std::vector<ColInfo> cols;
    QStringList pk;
    int columnIndex(const QString &name) const;
};

struct Source
{
    QString alias;       // name used to qualify columns
    bool explicitAlias = false;
    QString tableName;
    QString sqlAlias;
    std::vector<ColInfo> cols;
};

struct Scope
{
    std::vector<Source> sources;
    const Scope *outer = nullptr;
    // ORDER BY may name select-list aliases.
    const std::vector<QString> *selectAliases = nullptr;
};

struct SqlExpr
{
    QString sql;
    TypeSpec type;
    bool isNull = false;       // the NULL literal
    bool isVariable = false;   // variable, parameter or NULL: ANSI_NULLS OFF compares with IS
    bool isAggregate = false;
    QString columnName;        // name of the result column when the expression is a column
    bool nullable = true;
    bool identity = false;
};

struct OutCol
{
    QString name;
    TypeSpec type;
    bool nullable = true;
    bool identity = false;
};

struct Query
{
    QString sql;
    std::vector<OutCol> cols;
    std::vector<QString> assignVars;   // SELECT @v = ... per column (empty when none)
    std::vector<QString> assignOps;
};

struct Var
{
    TypeSpec type;
    QVariant value;
};

class Engine
{
public:
    Engine(TSqlServerStandin *db, const QString &login);
    ~Engine();

    TSqlBatchResult Execute(const QString &batch, const QList<TSqlParam> &params);

    TSqlSessionOptions opts;
    int spid = 0;
    int tranCount = 0;
    QString login;
    sqlite3 *db = nullptr;
    // Error raised inside a registered SQLite function, reported after the step.
    std::optional<ConversionError> pending;
    QString databaseName() const;

private:
    struct ExecState;
    enum class Flow { Normal, Break, Continue, Return };

    TSqlServerStandin *owner_;
    QHash<QString, sqlite3_stmt *> stmtCache_;
    std::map<QString, Var> vars_;          // key: lower-case name
    QList<QVariant> positional_;
    std::vector<QVariant> binds_;
    qint64 rowcount_ = 0;
    int lastError_ = 0;
    QVariant identity_;
    QString batchText_;
    int savepointSeq_ = 0;
    QStringList savepoints_;
    std::map<QString, TableInfo> tableCache_;
    int schemaVersion_ = -1;

    // sqlite helpers
    sqlite3_stmt *prepare(const QString &sql);
    void bindAll(sqlite3_stmt *st, const std::vector<QVariant> &binds);
    void exec(const QString &sql);
    [[noreturn]] void raiseSqlite(int rc, const QString &context);
    void checkPending();

    // catalog
    void bootstrap();
    void refreshSchemaVersion();
    const TableInfo *findTable(const QStringList &name);
    const TableInfo &requireTable(const QStringList &name);
    int nextObjectId();

    // translation
    QString bind(const QVariant &v);
    SqlExpr tx(const std::shared_ptr<Expr> &e, const Scope &scope);
    SqlExpr txColumn(const Expr &e, const Scope &scope);
    SqlExpr txFunc(const Expr &e, const Scope &scope);
    SqlExpr txCompare(const QString &op, const SqlExpr &l, const SqlExpr &r);
    SqlExpr txPlus(const SqlExpr &l, const SqlExpr &r);
    QString txCond(const std::shared_ptr<Expr> &e, const Scope &scope);
    Query txSelect(const SelectStmt &s, const Scope *outer);
    Query txSpec(const QuerySpec &q, const Scope *outer, const std::vector<OrderItem> *order, QString *orderSql);
    QString txFrom(const std::shared_ptr<TableRef> &t, Scope &scope);
    void addSource(Scope &scope, const TableInfo &t, const QString &alias, bool explicitAlias);
    QString txOrderBy(const std::vector<OrderItem> &order, const Scope &scope, const std::vector<OutCol> &cols);
    QString assignWrap(const QString &sql, const TypeSpec &to);

    // values
    QVariant readColumn(sqlite3_stmt *st, int i, const TypeSpec &type);
    QVariant evalScalar(const std::shared_ptr<Expr> &e, TypeSpec *type = nullptr);
    bool evalCondition(const std::shared_ptr<Expr> &e);
    QVariant convertAssign(const QVariant &v, const TypeSpec &from, const TypeSpec &to, bool assignment);
    Var &variable(const QString &name);

    // statements
    Flow run(const std::vector<std::shared_ptr<Stmt>> &list, ExecState &st);
    Flow runOne(const Stmt &s, ExecState &st);
    void runLeaf(const Stmt &s, ExecState &st);
    void execSelect(const Stmt &s, ExecState &st);
    void execInsert(const Stmt &s, ExecState &st);
    void execUpdate(const Stmt &s, ExecState &st);
    void execDelete(const Stmt &s, ExecState &st);
    void execCreateTable(const Stmt &s, ExecState &st);
    void execDropTable(const Stmt &s, ExecState &st);
    void execSetOption(const Stmt &s);
    void execDeclare(const Stmt &s);
    void execSetVar(const Stmt &s);
    void execTran(const Stmt &s);
    void addRowCount(ExecState &st, qint64 n);
};

// Registers the collation and the T-SQL functions on a connection.
void RegisterFunctions(sqlite3 *db, Engine *engine);
QVariant FromSqlite(sqlite3_value *v);
void ResultToSqlite(sqlite3_context *ctx, const QVariant &v);

// Raises a server error with the given number, severity 16 unless given.
[[noreturn]] void RaiseError(int number, const QString &text, int severity = 16, int state = 1);
QString QuoteSqliteName(const QString &name);

} // namespace TSql
