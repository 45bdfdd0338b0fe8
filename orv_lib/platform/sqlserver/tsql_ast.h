#pragma once
// Syntax tree of T-SQL batches.  Nodes keep the source span so errors and the
// journal can quote the text as sent.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <memory>
#include <vector>

namespace TSql {

// A declared SQL Server type: name, length (-1 = max), precision, scale.
struct TypeSpec
{
    QString name;  // lower case: int, varchar, datetime, ... ; empty = unknown
    int length = 0;
    int precision = 0;
    int scale = 0;
    bool known() const { return !name.isEmpty(); }
    bool operator==(const TypeSpec &) const = default;
};

struct SelectStmt;

enum class EK {
    Literal,    // value + type
    Null,
    Column,     // parts = [table?, column] (schema/database parts dropped)
    Variable,   // name = "@x"
    SysVar,     // name = "@@x"
    Param,      // positional '?', index in value
    Unary,      // op: "-", "+", "~"
    Binary,     // op: + - * / % & | ^
    Compare,    // op: = <> < > <= >= !< !>
    And, Or, Not,
    IsNull,     // negated: IS NOT NULL
    Like,       // args: value, pattern[, escape]; negated
    Between,    // args: value, low, high; negated
    InList,     // args: value, items...; negated
    InSelect,   // args: value; select; negated
    Exists,     // select
    SubQuery,   // scalar subquery
    Case,       // args: operand-or-null, when, then, ..., else-or-null
    Func,       // name, args; star for count(*); distinct
    Cast,       // args[0], type (CAST and CONVERT; style in args[1] when given)
};

struct Expr;
using ExprP = std::shared_ptr<Expr>;

// OVER (PARTITION BY ... ORDER BY ...) of ROW_NUMBER().
struct WindowSpec
{
    std::vector<ExprP> partitionBy;
    std::vector<ExprP> orderBy;
    std::vector<bool> descending;
};

struct Expr
{
    EK kind = EK::Null;
    QString name;       // operator, function, variable name
    QString key;        // a variable's name in lower case, as the session keeps its variables
    QStringList parts;  // column reference
    QVariant value;
    TypeSpec type;
    std::vector<ExprP> args;
    std::shared_ptr<SelectStmt> select;
    bool negated = false;
    bool star = false;
    bool distinct = false;
    std::shared_ptr<WindowSpec> over;   // a ranking function's OVER clause
    int pos = 0, end = 0;
};

struct TableRef;
using TableRefP = std::shared_ptr<TableRef>;

struct TableRef
{
    enum TKind { Table, Derived, Join, Function } kind = Table;
    QStringList name;       // [database, schema, name] as written (empty parts kept)
    QString alias;
    QStringList hints;      // WITH (...) table hints, accepted
    std::shared_ptr<SelectStmt> derived;
    QString joinType;       // INNER, LEFT, RIGHT, FULL, CROSS
    TableRefP left, right;
    ExprP on;
    std::vector<ExprP> args;    // table-valued function arguments (kind Function)
    QStringList columnAliases;  // alias(column, ...) of @x.nodes(...)
    int pos = 0, end = 0;

    QString baseName() const { return name.isEmpty() ? QString() : name.last(); }
};

struct SelectItem
{
    ExprP expr;
    QString alias;
    bool star = false;
    QString starQualifier;  // T.* : "T"
    QString assignVar;      // SELECT @v = expr
    QString assignOp;       // "=" or "+=" ...
};

struct OrderItem
{
    ExprP expr;
    bool desc = false;
};

struct QuerySpec
{
    bool distinct = false;
    ExprP top;
    bool topPercent = false;
    std::vector<SelectItem> items;
    std::vector<TableRefP> from;
    ExprP where;
    std::vector<ExprP> groupBy;
    ExprP having;
    QStringList into;   // SELECT ... INTO name
};

// A common table expression of WITH name [(columns)] AS (query).
struct CteDef
{
    QString name;
    QStringList columns;
    std::shared_ptr<SelectStmt> select;
};

struct SelectStmt
{
    std::vector<CteDef> ctes;       // WITH before the query (or before the statement that holds it)
    std::vector<QuerySpec> specs;
    std::vector<QString> setOps;    // between specs: "UNION ALL", "UNION", "EXCEPT", "INTERSECT"
    std::vector<OrderItem> orderBy;
    QStringList options;            // OPTION(...) texts, accepted
    // FOR XML RAW|PATH [('row')] [, ELEMENTS] [, ROOT[('name')]] [, TYPE]: mode "raw" or "path", empty when none
    QString forXml, forXmlRow, forXmlRoot;
    bool forXmlRowGiven = false, forXmlRootGiven = false, forXmlElements = false, forXmlType = false;
};

enum class SK {
    Select, Insert, Update, Delete,
    CreateTable, DropTable,
    AlterTable, CreateIndex, DropIndex, CreateView, CreateModule, DropObject,
    Exec, ExecString, Use, Permission, Principal, Setting,
    BeginTran, CommitTran, RollbackTran, SaveTran,
    SetOption, Declare, SetVar, If, While, Block, Print, Return, Break, Continue,
    Goto, Label, RaiseError, Throw, TryCatch,
    DeclareCursor, OpenCursor, FetchCursor, CloseCursor, DeallocateCursor,
    Truncate, WriteText, UpdateText, ReadText,
    ServerObject,   // CREATE/ALTER/DROP SEQUENCE, CREATE/DROP ASSEMBLY
    Unsupported,
};

struct Stmt;
using StmtP = std::shared_ptr<Stmt>;

struct ColumnDef
{
    QString name;
    TypeSpec type;
    bool nullable = true;
    bool nullSpecified = false;
    bool identity = false;
    qint64 seed = 1, increment = 1;
    ExprP defaultExpr;
    QString defaultText;
    QString defaultName;
    bool primaryKey = false;
    bool unique = false;
    bool clustered = false;
    QString constraintName;
};

// A table constraint: PRIMARY KEY / UNIQUE (columns), DEFAULT expr FOR column,
// FOREIGN KEY (columns) REFERENCES table (refColumns), CHECK (expr).
struct ConstraintDef
{
    enum TKind { PrimaryKey, Unique, Default, ForeignKey, Check } kind = PrimaryKey;
    QString name;
    bool clustered = false;
    QStringList columns;
    std::vector<bool> descending;   // per key column of PRIMARY KEY / UNIQUE
    ExprP expr;
    QString exprText;
    QStringList refTable;           // FOREIGN KEY
    QStringList refColumns;
    QString onDelete, onUpdate;     // FOREIGN KEY actions: CASCADE, SET NULL, SET DEFAULT; empty: NO ACTION
    bool columnLevel = false;       // CHECK written on a column: errors name the column
};

// One action of ALTER TABLE.
struct AlterAction
{
    enum TKind { AddColumn, AddConstraint, DropColumn, DropConstraint, AlterColumn, EnableTrigger, DisableTrigger,
                 CheckConstraint, NoCheckConstraint } kind = AddColumn;
    ColumnDef column;           // AddColumn, AlterColumn (type and nullability)
    ConstraintDef constraint;   // AddConstraint
    QStringList names;          // DropColumn, DropConstraint, trigger names ("ALL")
    bool withValues = false;    // ADD col ... DEFAULT x WITH VALUES
    bool noCheck = false;       // WITH NOCHECK ADD: existing rows are not validated
};

// An argument of EXEC: [@name =] value [OUTPUT] | DEFAULT.
struct ExecArg
{
    QString name;
    ExprP value;
    bool output = false;
    bool isDefault = false;
};

struct Assignment
{
    QStringList column;  // SET col = / SET T.col = / SET @v =
    QString variable;
    QString op = QStringLiteral("=");
    ExprP value;
};

struct VarDecl
{
    QString name;
    TypeSpec type;
    ExprP init;
    bool isTable = false;              // DECLARE @t TABLE(...)
    std::vector<ColumnDef> columns;    // its columns
    QStringList pkColumns;
    std::vector<ConstraintDef> constraints;   // its UNIQUE and CHECK constraints
};

// A statement knows its own holder, so that what a session keeps per
// statement (a plan) can tell whether the statement is still alive.
struct Stmt : std::enable_shared_from_this<Stmt>
{
    SK kind = SK::Unsupported;
    int pos = 0, end = 0, line = 1;

    // Select (and INSERT ... SELECT)
    std::shared_ptr<SelectStmt> select;

    // Insert / Update / Delete
    std::vector<CteDef> ctes;   // WITH before the statement
    QStringList target;
    QString targetAlias;
    QStringList targetHints;
    QStringList columns;
    std::vector<std::vector<ExprP>> values;
    bool defaultValues = false;
    std::vector<Assignment> sets;
    std::vector<TableRefP> from;
    ExprP where;
    ExprP top;
    QStringList options;

    // CreateTable / DropTable
    std::vector<ColumnDef> columnDefs;
    QStringList pkColumns;
    QString pkName;
    bool pkClustered = true;
    std::vector<QStringList> dropNames;

    std::vector<ConstraintDef> constraints;   // CREATE TABLE: UNIQUE constraints
    std::vector<AlterAction> actions;         // ALTER TABLE

    // CreateIndex / DropIndex / CreateView / CreateModule / DropObject
    QString objKind;         // procedure, function, trigger, view, default, index, table
    QString xtype;           // sysobjects type of a created module: P, FN, IF, TF, TR, D, V
    bool alter = false;      // ALTER instead of CREATE
    bool unique = false, clustered = false;
    QStringList parent;      // trigger table, index table
    std::vector<bool> descending;   // CreateIndex: per key column
    QStringList included;           // CreateIndex: INCLUDE (columns)
    ExprP filter;                   // CreateIndex: WHERE of a filtered index
    QString text;            // the whole CREATE/ALTER text as sent
    // CreateModule of a trigger: its body checked when the batch was parsed
    // (the error number of a body that does not parse, 0 for one that does;
    // -1 unchecked).
    int bodyError = -1;

    // Exec
    std::vector<ExecArg> args;
    QString returnVar;

    // Principal: CREATE/DROP (in `name`) USER or LOGIN (in `objKind`) `target`; FOR LOGIN in `parent`;
    // WITH options in `optionNames` (lower case) with their values in `withOptions`; the text with
    // its password masked, for the journal, in `what`.

    // ServerObject: `name` "create", "alter" or "drop", `objKind` "sequence" or "assembly", the objects in
    // `dropNames`; a sequence's type in `columnDefs[0]` and its options in `optionNames` (lower case:
    // as, start, increment, minvalue, maxvalue, cycle, cache, restart; "no minvalue" ...) with their
    // values in `withOptions`; an assembly's FROM in `expr` and its PERMISSION_SET in `optionValue`.

    // Setting: RECONFIGURE (`objKind` "reconfigure"), ALTER DATABASE name SET option (`objKind`
    // "database", the option in `optionNames`, its value text in `optionValue`).

    // Permission: GRANT / REVOKE / DENY
    QStringList permissions;
    QStringList principals;

    // SetOption: option names (lower case) and the value text (ON/OFF/other)
    QStringList optionNames;
    QString optionValue;

    // Declare
    std::vector<VarDecl> decls;

    // If / While: cond, body (then), elseBody; Block: body list
    ExprP cond;
    std::vector<StmtP> body;
    std::vector<StmtP> elseBody;

    // Print / Return
    ExprP expr;

    // Transactions: name
    QString name;

    // Unsupported: what to quote
    QString what;

    // RaiseError: args[0] message (number or text), [1] severity, [2] state, then
    // the format arguments; Throw: number, message, state (empty: rethrow).
    std::vector<ExprP> exprs;
    QStringList withOptions;    // RAISERROR ... WITH NOWAIT, LOG, SETERROR
    bool oldStyle = false;      // RAISERROR number 'text'

    // Cursors: name in `name`; DECLARE options in `optionNames`, its query in `select`;
    // FETCH direction in `optionValue` (NEXT, PRIOR, FIRST, LAST, ABSOLUTE, RELATIVE),
    // its offset in `expr`, INTO variables in `columns`.
};

struct Batch
{
    std::vector<StmtP> statements;
};

// A parameter of a stored procedure or function.
struct ModuleParam
{
    QString name;
    TypeSpec type;
    ExprP defaultValue;
    bool hasDefault = false;
    bool output = false;
};

// The parsed text of a stored procedure, function or trigger.
struct ModuleDef
{
    QString kind;                       // procedure, function, trigger
    QString xtype;                      // P, FN, IF, TF, TR
    QStringList name;
    std::vector<ModuleParam> params;
    TypeSpec returnType;                // FN
    QString returnTable;                // TF: the @table of RETURNS @t TABLE(...)
    std::vector<ColumnDef> returnColumns;
    QStringList returnPk;
    std::shared_ptr<SelectStmt> returnSelect;   // IF: RETURN (select)
    // Trigger
    QStringList parent;
    bool insteadOf = false;
    bool onInsert = false, onUpdate = false, onDelete = false;
    std::vector<StmtP> body;
    QString text;                       // the text the statement positions refer to
    bool ansiNulls = true;              // ANSI_NULLS when the module was created: it runs under it
    QString executeAs;                  // WITH EXECUTE AS: "owner", or a user's name; empty: the caller
    QStringList externalName;           // FS: AS EXTERNAL NAME assembly.class.method
};

} // namespace TSql
