#pragma once
// Light data sets: small components that run one SQL text and expose its
// result without being data sets themselves.  Every read goes to an inner
// data set that a query adapter, made by the connection's provider,
// creates on demand; the adapter binds the parameters, applies the text
// and reports back when the cursor opens or closes.

#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/platform/data/db.h"

#include <QtCore/QPointer>

#include <functional>

class TQueryAdapter;

class TCustomLightDataSet : public TComponent
{
    Q_OBJECT
public:
    explicit TCustomLightDataSet(QObject *owner = nullptr);
    ~TCustomLightDataSet() override;

    bool Active() const { return active_; }
    virtual void SetActive(bool value);
    // Opens (a query with an empty text stays closed, without error).
    void Open();
    void Close() { SetActive(false); }

    QString Filter() const { return filter_; }
    void SetFilter(const QString &value);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions value);
    const TFilterRecordEvent &OnFilterRecord() const { return onFilterRecord_; }
    void SetOnFilterRecord(const TFilterRecordEvent &value);
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;

    virtual TDataSet *GetDataSet() = 0;
    virtual void FetchInto(TDataSet *target, const QString &keyField, bool currentOnly);
    virtual void CopyCurrentInto(TDataSet *target);

    // Reads, forwarded to the inner data set.
    TFieldDefs &GetFieldDefs() { return GetDataSet()->FieldDefs(); }
    int GetFieldCount() { return GetDataSet()->FieldCount(); }
    TField *FieldByName(const QString &name) { return GetDataSet()->FieldByName(name); }
    TField *FindField(const QString &name) { return GetDataSet()->FindField(name); }
    void First() { GetDataSet()->First(); }
    void Last() { GetDataSet()->Last(); }
    void Next() { GetDataSet()->Next(); }
    bool IsEmpty() { return GetDataSet()->IsEmpty(); }
    bool Eof() { return GetDataSet()->Eof(); }
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
    {
        return GetDataSet()->Locate(keyFields, keyValues, options);
    }
    TField *GetField(int index) { return GetDataSet()->Fields()[index]; }
    QVariant GetFieldValue(const QString &name) { return FieldByName(name)->Value(); }
    int GetRecordCount() { return GetDataSet()->RecordCount(); }

    // The current record into target's current record, without (CopyRecordTo)
    // or with (CopyRecordAllTo) the kernel's audit fields.
    void CopyRecordTo(TDataSet *target);
    void CopyRecordAllTo(TDataSet *target);
    void CallWithDataSet(const std::function<void(TDataSet *)> &handler) { handler(GetDataSet()); }

    // The cursor opened or closed under the light data set (no events).
    void SetActiveFlag(bool value) { active_ = value; }

protected:
    // The text of the trace line of Open; empty: no trace.
    virtual QString OpenTraceText() { return QString(); }
    virtual bool HasText() const { return true; }
    bool active_ = false;
    QString filter_;
    bool filtered_ = false;
    TFilterOptions filterOptions_ = 0;
    TFilterRecordEvent onFilterRecord_;
};

class TCustomLightSQL : public TCustomLightDataSet
{
    Q_OBJECT
public:
    explicit TCustomLightSQL(QObject *owner = nullptr) : TCustomLightDataSet(owner) {}
    TParams &Params()
    {
        settleParams();
        return params_;
    }
    // EDatabaseError when absent.
    TParam *ParamByName(const QString &name)
    {
        settleParams();
        return params_.ParamByName(name);
    }
    int GetParamCount() const
    {
        settleParams();
        return params_.Count();
    }
    void SetParamsFromDataSet(TDataSet *dataSet);
    void SetParamsFromQuery(TCustomLightDataSet *query);

protected:
    // The untyped parameters become strings, their values as text; a list
    // not made yet is made so when it is.
    void UntypedParamsToStrings();
    // Makes the list that the text has left to its first reading.
    virtual void MakePendingParams() {}
    void settleParams() const
    {
        if (paramsPending_)
            const_cast<TCustomLightSQL *>(this)->MakePendingParams();
    }
    TParams params_;
    // params_ is not yet the text's list: it is made on first need.
    bool paramsPending_ = false;
    // The untyped parameters of the list to be made become strings.
    bool pendingToStrings_ = false;
};

// The lines of a light query's text.  A text given whole is split into its
// lines only when they are first asked for (most texts are only sent); till
// then the list holds no items of its own and every reading or change of
// it splits the text first.
class TLightQueryLines : public TStringList
{
public:
    // Within an update: the lines become those of text, which is in the
    // form the lines join to (split when first asked for).
    void SetJoinedText(const QString &text);

    int Count() const override;
    QString Get(int index) const override;
    TObject *GetObject(int index) const override;
    void Put(int index, const QString &s) override;
    void PutObject(int index, TObject *obj) override;
    void Insert(int index, const QString &s) override;
    void InsertObject(int index, const QString &s, TObject *obj) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int i, int j) override;
    int Add(const QString &s) override;
    int AddObject(const QString &s, TObject *obj) override;
    int IndexOf(const QString &s) const override;
    void SetText(const QString &text) override;
    bool Find(const QString &s, int &index) const override;
    void Sort() override;
    void CustomSort(const TStringListSortCompare &compare) override;

protected:
    void InsertItem(int index, const QString &s, TObject *obj) override;

private:
    // Splits the text given whole into the items, without telling anyone:
    // the lines were already those.
    void settle() const;
    mutable QString pending_;
    mutable bool hasPending_ = false;
};

class TCustomLightQuery : public TCustomLightSQL
{
    Q_OBJECT
public:
    explicit TCustomLightQuery(QObject *owner = nullptr);
    ~TCustomLightQuery() override;

    TStringList *SQL() { return &sql_; }
    void SetSQL(const QString &text);
    bool ParamCheck = true;
    bool MacroCheck = true;
    bool BindADOParamsToQueryText = true;
    bool RunOnSecondROInstance() const { return runOnSecond_; }
    // EDBKernelError "RunOnSecondROInstance: can not change property, cursor
    // is open" while open with an adapter.
    void SetRunOnSecondROInstance(bool value);

    virtual TQueryAdapter *GetAdapter() = 0;
    TQueryAdapter *Adapter() const { return adapter_; }
    // Adapters call this when they are created for the query.
    void SetAdapter(TQueryAdapter *adapter) { adapter_ = adapter; }
    void FreeAdapter();
    // Rows affected; nothing runs for an empty text (0).
    virtual qint64 ExecSQL();
    // The SQL lines as one text, joined once per change of the lines.
    virtual QString GetSQLText() const;
    // True when text is the lines' text as SetSQL was given it, already as
    // the lines join (every line ended by CR LF): known without a scan.
    // False says nothing.
    bool IsKnownJoinedText(const QString &text) const;
    qint64 RowsAffected();
    void FetchAll();
    bool GetAsyncExecute();
    void SetAsyncExecute(bool value);
    TDataSet *GetDataSet() override;

protected:
    QString OpenTraceText() override;
    bool HasText() const override { return !Trim(GetSQLText()).isEmpty(); }
    void SQLChanged();
    void Notification(TComponent *component, TOperation operation) override;
    void MakePendingParams() override;

private:
    // The parameters of text in place of the list, the values of
    // same-named ones kept.
    void takeParamsOf(const QString &text);
    // The text's list is left to its first reading.
    void deferParamsOf(const QString &text);
    TLightQueryLines sql_;
    mutable QString sqlText_;
    mutable bool sqlTextValid_ = false;
    // sqlText_ came from SetSQL in the lines' joined form.
    mutable bool sqlTextJoined_ = false;
    // While SetSQL ends its update: the text the lines join to.
    mutable const QString *settingText_ = nullptr;
    bool sqlChanging_ = false;
    bool runOnSecond_ = false;
    QPointer<TQueryAdapter> adapter_;
    // The last text parsed and its parameters without values: callers that
    // clear the text and set the same one again for every row parse it once.
    QString parsedText_;
    TParams parsedParams_;
    // Parameter objects kept for the next list of the same text.
    TParams spareParams_;
    // While the list waits: the text it is made of, and (pendingOverPrior_)
    // the text before it, whose parameters all became unset strings; then
    // that list stands in for params_ as the one values are taken from.
    QString pendingText_, pendingPrior_;
    bool pendingOverPrior_ = false;
};

// Rebuilds params from the ":NAME" markers of text, keeping the values of
// same-named parameters; on a parse error the old list stays.
void ParseParams(TParams &params, const QString &text);
// Adds the parameters of text in order of first appearance.  Markers
// inside quoted literals ('...', "...") are text; "::" is one colon.
void ParseSQLParams(const QString &text, TParams &params);
QString SeparateParamEquals(const QString &text, const TParams &params);
// Puts the literal of each parameter in place of its markers ":NAME"
// followed by a delimiter or the end; markers inside quoted literals or
// bracketed names stay text.
QString BindParamsToText(const QString &text, const TParams &params);
// Empty when the parameter must stay a parameter.
QString ParamToSQLLiteral(const TParam *param);
// "`" inside string literals becomes "'+char(96)+'".
QString ReplaceBackticks(const QString &text);

// ------------------------------------------------------------- adapters

class TQueryAdapter : public TComponent
{
    Q_OBJECT
public:
    // EDBKernelError "TQueryAdapter error: component is not owned by
    // TLightQuery" when the owner is not a light query.
    explicit TQueryAdapter(QObject *owner);
    ~TQueryAdapter() override;
    TCustomLightQuery *Query() const { return query_; }

    virtual TDataSet *GetDataSet() = 0;
    virtual void FetchAll() = 0;
    virtual qint64 RowsAffected() = 0;
    virtual qint64 ExecSQL() = 0;
    virtual bool GetAsyncExecute() const { return false; }
    virtual void SetAsyncExecute(bool) {}
    // The common part: the filter settings of the light query.
    virtual void Prepare();
    // The cursor opened (true) or closed under the adapter.
    void AfterCursor(bool active);

private:
    TCustomLightQuery *query_;
};

class TADOQueryAdapter;

// The adapter's ADO query: prepares itself through the adapter before the
// cursor opens, marks the connection busy, times the call and raises the
// connection's errors as one exception.
class THookADOQuery : public TOrvADOQuery
{
    Q_OBJECT
public:
    explicit THookADOQuery(QObject *owner = nullptr) : TOrvADOQuery(owner) {}
    bool AsyncExecute = false;
    TDBConnection *DBConnection = nullptr;
    qint64 HookedExecSQL();
    // The text the query sends (its lines as last set, joined).
    QString SentText() const { return StatementSource(); }
    // Sets the text to send: a text already as lines join (every line
    // ended by CR LF, no bare CR or LF) goes as it is, without lines made
    // of it and joined again; any other is set as the query's lines.
    // knownJoined: the caller knows the text to be in that form.
    void SetSentText(const QString &text, bool knownJoined = false);

protected:
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;

private:
    TADOQueryAdapter *adapter() const;
    // The timers' names, built on first use.
    QString openTimer_, execTimer_;
};

class TADOQueryAdapter : public TQueryAdapter
{
    Q_OBJECT
public:
    TADOQueryAdapter(TCustomLightQuery *owner, TOrvADOConnection *connection, TDBConnection *dbConnection);
    TDataSet *GetDataSet() override { return query_; }
    THookADOQuery *HookQuery() const { return query_; }
    void FetchAll() override { query_->Last(); }
    qint64 RowsAffected() override { return query_->RowsAffected(); }
    qint64 ExecSQL() override;
    bool GetAsyncExecute() const override { return query_->AsyncExecute; }
    void SetAsyncExecute(bool value) override { query_->AsyncExecute = value; }
    void Prepare() override;

private:
    THookADOQuery *query_;
};

// The errors of the connection's last operation as one EOleException (the
// texts joined with CR LF, ErrorCode the native number of the first);
// nothing when there are none.
void RaiseConnectionErrors(TADOConnection *connection);
// Light parameter into ADO parameter.
void ConvertParam(const TParam *lightParam, TParameter &adoParam);
