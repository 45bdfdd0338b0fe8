#pragma once
// The ADO classes the kernel's provider works with: a connection opened from
// an OLE DB connection string, queries (data sets on the client data set
// engine) and commands with parameters, several result sets per batch,
// transactions, and the server's errors raised as one EOleException
// (informational messages are kept, never raised).  The driver under a
// connection is chosen by the string's provider (dbdriver.h).

#include "orv_lib/platform/ado/dbdriver.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/classes.h"

#include <memory>
#include <vector>

ORV_DECLARE_EXCEPTION(EADOError, Exception);

class TCustomADODataSet;
class TADORowFeed;

// ------------------------------------------------------------- connection

class TADOConnection : public TComponent
{
public:
    explicit TADOConnection(QObject *owner = nullptr);
    ~TADOConnection() override;

    // Changing the string or the time-outs of an open connection raises
    // EADOError.
    QString ConnectionString() const { return connectionString_; }
    void SetConnectionString(const QString &value);
    int ConnectionTimeout() const { return connectionTimeout_; } // seconds, default 15
    void SetConnectionTimeout(int seconds);
    // Default command time-out of the queries and commands bound to the
    // connection, in seconds (default 30, 0 = no limit).
    int CommandTimeout() const { return commandTimeout_; }
    void SetCommandTimeout(int seconds) { commandTimeout_ = seconds; }
    // The statements sent first on every physical connection (the session's
    // SET options).
    QString SessionBatch() const { return sessionBatch_; }
    void SetSessionBatch(const QString &batch) { sessionBatch_ = batch; }
    bool LoginPrompt = false;
    bool KeepConnection = true;

    // Opens through the driver of the string's provider.  Raises
    // EOleException (naming the server) when the server cannot be reached.
    void Open();
    void Close();
    bool Connected() const { return driver_ != nullptr; }
    void SetConnected(bool value);
    // The name of the driver in use ("odbc", the stand-in's name), empty
    // while closed.
    QString DriverName() const;

    // One level of transaction: the driver has no nested ones, so a second
    // BeginTrans raises.  Returns the level (1).
    int BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // Messages of the last operation (errors and information), as the
    // server sent them.
    const QList<TDbMessage> &Errors() const { return errors_; }

    // Runs a command text without parameters; the rows it affected (the sum
    // of the counts of its statements, -1 when none reported one).
    qint64 Execute(const QString &commandText);
    // Runs a batch with the given time-out (-1: the connection's), opening
    // the connection first when needed; keeps the messages in Errors and
    // raises the errors among them as one EOleException.
    virtual TDbBatchResult ExecuteBatch(const TDbBatch &batch, int commandTimeout = -1);

    TNotifyEvent AfterConnect;
    TNotifyEvent AfterDisconnect;

    // The data sets bound to the connection (their SetConnection), in the
    // order they were bound.  A data set leaves the list when it is bound
    // elsewhere or freed; freeing the connection unbinds them.
    QList<TCustomADODataSet *> DataSets() const;
    int DataSetCount() const { return int(DataSets().size()); }

private:
    friend class TCustomADODataSet;
    void checkClosed() const;
    QList<TCustomADODataSet *> dataSets_;
    QString connectionString_;
    int connectionTimeout_ = 15;
    int commandTimeout_ = 30;
    QString sessionBatch_;
    std::unique_ptr<IDbConnection> driver_;
    QList<TDbMessage> errors_;
};

// ------------------------------------------------------------- parameters

struct TParameter {
    QString Name;
    TDbType DataType = TDbType::Unknown;
    TDbParamDirection Direction = TDbParamDirection::Input;
    qint64 Size = 0;
    int Precision = 0;
    int NumericScale = 0;
    QVariant Value;
};

class TParameters
{
public:
    int Count() const { return int(items_.size()); }
    TParameter &operator[](int index) { return items_[index]; }
    const TParameter &operator[](int index) const { return items_[index]; }
    // Names compare ignoring case.
    TParameter *FindParam(const QString &name);
    const TParameter *FindParam(const QString &name) const;
    // EADOError "Parameter %s not found" when absent.
    TParameter &ParamByName(const QString &name);
    TParameter &AddParameter(const QString &name, TDbType type = TDbType::Unknown, const QVariant &value = QVariant());
    void Clear() { items_.clear(); }
    const QList<TParameter> &Items() const { return items_; }

    // Rewrites ":NAME" markers of an SQL text into "?" and lists the names
    // in the order of the markers.  String literals ('...', "..."),
    // bracketed names and comments are left alone; "::" stands for one ":";
    // a name runs over letters, digits and "_", or is quoted (:"a b").
    static QString ParseSQL(const QString &sql, QStringList &markerNames);

private:
    QList<TParameter> items_;
};

// What a query and a command share: the text, its parameters and the batch
// made of them.
class TADOStatement
{
public:
    QString Text() const { return text_; }
    // With ParamCheck the parameters are rebuilt from the ":NAME" markers
    // (values of parameters whose names stay are kept); without it the text
    // goes to the server as it is and the parameters bind in list order to
    // its "?" markers.
    void SetText(const QString &text);
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool value);
    TParameters Parameters;

    // The text sent to the server.
    QString CommandText() const { return commandText_; }
    // The batch with the parameters' current values.  One batch is kept and
    // filled again for each execution, its list reused.
    const TDbBatch &MakeBatch();
    // Output values back into the parameters (nothing to do when the last
    // batch made had no output parameters).
    void ApplyOutputs(const TDbBatchResult &result);

private:
    void rebuild();
    // The parameter of marker i: found once when the text is set, looked up
    // again only when the list has changed under it since.
    const TParameter *markerParam(qsizetype i) const;
    QString text_;
    bool paramCheck_ = true;
    QString commandText_;
    QStringList markers_;
    std::vector<int> markerIndex_;
    TDbBatch batch_;
    bool outputs_ = false;
};

// ---------------------------------------------------------------- command

class TADOCommand : public TComponent
{
public:
    explicit TADOCommand(QObject *owner = nullptr);
    TADOConnection *Connection() const { return connection_; }
    void SetConnection(TADOConnection *connection);
    QString CommandText() const { return statement_.Text(); }
    void SetCommandText(const QString &text) { statement_.SetText(text); }
    bool ParamCheck() const { return statement_.ParamCheck(); }
    void SetParamCheck(bool value) { statement_.SetParamCheck(value); }
    TParameters &Parameters() { return statement_.Parameters; }
    int CommandTimeout = 30;

    // Runs the text; the rows affected (sum of the statements' counts, -1
    // when none reported one).  Output parameters receive their values.
    qint64 Execute();
    // The whole answer of the last Execute.
    const TDbBatchResult &LastResult() const { return last_; }

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    TADOConnection *connection_ = nullptr;
    TADOStatement statement_;
    TDbBatchResult last_;
};

// -------------------------------------------------------------- data sets

enum TCursorLocation { clUseServer, clUseClient };

// The field definition a server column becomes: character columns keep
// their length (unlimited ones become memos), identity integers are
// auto-increment fields, a column that takes no NULL gives a required
// field (identity columns excepted: the server fills them).  Numeric
// columns become BCD fields, or float fields without enableBCD.
void ColumnToFieldDef(const TDbColumn &column, bool enableBCD, TFieldDef &def);

// A data set filled from a server's result set.  Its rows live in the
// client data set engine, so everything a data set offers (fields,
// navigation, Locate, filters, indexes, clone cursors) works on them;
// results are fetched in full when it opens.
class TCustomADODataSet : public TClientDataSet
{
    Q_OBJECT
public:
    explicit TCustomADODataSet(QObject *owner = nullptr);
    ~TCustomADODataSet() override;

    TADOConnection *Connection() const { return connection_; }
    void SetConnection(TADOConnection *connection);
    bool ParamCheck() const { return statement_.ParamCheck(); }
    void SetParamCheck(bool value) { statement_.SetParamCheck(value); }
    TParameters &Parameters() { return statement_.Parameters; }
    // The text as sent to the server (":NAME" markers become "?").
    QString StatementText() const { return statement_.CommandText(); }
    int CommandTimeout = 30;
    TCursorLocation CursorLocation = clUseClient;
    // Rows per fetch of a server cursor (CursorLocation clUseServer): the
    // open reads the first packet, a move past the last row read reads the
    // next ones (Last, Locate and Lookup read the rest).  0: every row at
    // open, as a client cursor does.
    int CacheSize = 0;
    bool EnableBCD = true;

    // Rows affected by the statements before the result set shown (Open)
    // or by the whole text (ExecSQL); -1 when none reported a count.
    qint64 RowsAffected() const { return rowsAffected_; }
    // Moves to the next result set of the batch: the data set closes and
    // opens again on it (with its events), without running the text again.
    // RecordsAffected receives the counts passed over on the way (-1 when
    // none).  False when no result set follows; the data set then stays on
    // the one it shows.
    bool NextRecordset(qint64 &recordsAffected);
    // The answer of the last run: counts, columns and messages.  The rows
    // of a result set move into the data set when it is shown.
    const TDbBatchResult &LastResult() const { return last_; }
    // The server's columns of the result set shown (empty while closed).
    QList<TDbColumn> ResultColumns() const;

protected:
    void SetStatementSource(const QString &text);
    QString StatementSource() const { return statement_.Text(); }
    // Where the cursor opens and closes: OpenCursor runs the text (or takes
    // the next result set) and loads its first result set, CloseCursor
    // lets the rows go.  Descendants wrap them to act around every open.
    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    // The one point where a result set of the server becomes the data
    // set's fields and rows.
    virtual void LoadResultSet(const TDbResultSet &resultSet);
    // Runs the text for its effect (the data set closes first).
    qint64 ExecuteStatement();

    void InternalOpen() override;
    void InternalClose() override;
    void Notification(TComponent *component, TOperation operation) override;
    bool FetchMoreRows(int wanted) override;

public:
    bool CanFetchMoreRows() const override { return Active() && CacheSize > 0 && unreadPos_ < unread_.size(); }

private:
    // feedRows: a result set may load its rows straight into the data set.
    void runBatch(bool feedRows = false);
    // The rows of the batch's result set that came straight from the driver.
    std::unique_ptr<TADORowFeed> feed_;
    TADORowFeed *loading_ = nullptr;
    // The rows of a server cursor not read into the data set yet.
    QList<QVariantList> unread_;
    qsizetype unreadPos_ = 0;
    TADOConnection *connection_ = nullptr;
    TADOStatement statement_;
    TDbBatchResult last_;
    int resultIndex_ = -1;
    int pendingResult_ = -1;
    bool keepBatch_ = false;
    qint64 rowsAffected_ = -1;
};

// A query: the SQL text as lines.
class TADOQuery : public TCustomADODataSet
{
    Q_OBJECT
public:
    explicit TADOQuery(QObject *owner = nullptr);
    ~TADOQuery() override;

    // Any change of the text closes the query and, with ParamCheck,
    // rebuilds the parameters (values of the names that stay are kept).
    TStringList *SQL() { return &sql_; }
    QString SQLText() const { return sql_.Text(); }
    void SetSQLText(const QString &text) { sql_.SetText(text); }

    // Open runs the text and shows its first result set (counts before it
    // are passed over); EADOError "CommandText does not return a result
    // set" when there is none.  ExecSQL runs the text for its effect: the
    // rows affected (sum of the statements' counts, -1 when none reported
    // one).  Output parameters receive their values either way.
    qint64 ExecSQL() { return ExecuteStatement(); }

private:
    TStringList sql_;
};

// A data set over a command text.
class TADODataSet : public TCustomADODataSet
{
    Q_OBJECT
public:
    explicit TADODataSet(QObject *owner = nullptr) : TCustomADODataSet(owner) {}
    QString CommandText() const { return StatementSource(); }
    void SetCommandText(const QString &text) { SetStatementSource(text); }
};
