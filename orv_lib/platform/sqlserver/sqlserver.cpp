#include "sqlserver.h"

#include "tsql_engine.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QCoreApplication>

namespace sqlserver_cpp {

QString joinErrors(const QList<TSqlMessage> &errors)
{
    QStringList parts;
    for (const TSqlMessage &m : errors)
        parts << m.Text;
    return parts.join(QLatin1Char('\n'));
}

QAtomicInt memorySeq;

} // namespace sqlserver_cpp

QList<TSqlResult> TSqlBatchResult::ResultSets() const
{
    QList<TSqlResult> out;
    for (const TSqlResult &r : Results)
        if (r.Kind == TSqlResult::ResultSet)
            out.append(r);
    return out;
}

ESqlServerError::ESqlServerError(const QList<TSqlMessage> &errors, const TSqlBatchResult &partial)
    : Exception(sqlserver_cpp::joinErrors(errors)), errors_(errors), partial_(partial)
{
}

ESqlServerError::ESqlServerError(const TSqlMessage &error) : Exception(error.Text), errors_{error}
{
}

// ---------------------------------------------------------------- TSqlSession

TSqlSession::TSqlSession(TSqlServerStandin *db, const QString &login)
    : db_(db), engine_(std::make_unique<TSql::Engine>(db, login))
{
}

TSqlSession::~TSqlSession() = default;

int TSqlSession::Spid() const
{
    return engine_->spid;
}

int TSqlSession::TranCount() const
{
    return engine_->tranCount;
}

TSqlSessionOptions &TSqlSession::Options()
{
    return engine_->opts;
}

TSqlBatchResult TSqlSession::Execute(const QString &batch, const QList<TSqlParam> &params)
{
    return engine_->Execute(batch, params);
}

TSqlBatchResult TSqlSession::Execute(const QString &batch, const QVariantMap &params)
{
    QList<TSqlParam> list;
    for (auto it = params.begin(); it != params.end(); ++it)
        list.append({it.key(), it.value()});
    return engine_->Execute(batch, list);
}

// ---------------------------------------------------------------- TSqlServerStandin

std::shared_ptr<TSqlServerStandin> TSqlServerStandin::Open(const QString &fileName, const QString &databaseName)
{
    std::shared_ptr<TSqlServerStandin> db(new TSqlServerStandin());
    db->fileName_ = fileName;
    db->databaseName_ = databaseName;
    if (fileName.isEmpty() || fileName == QLatin1String(":memory:")) {
        // A named in-memory database shared by this object's sessions only.
        db->storage_ = QStringLiteral("file:/orv_standin_%1_%2?vfs=memdb")
                           .arg(QCoreApplication::applicationPid())
                           .arg(sqlserver_cpp::memorySeq.fetchAndAddRelaxed(1));
        db->keeper_ = db->Connect(QStringLiteral("sa"));
    } else {
        db->storage_ = fileName;
    }
    return db;
}

TSqlServerStandin::~TSqlServerStandin()
{
    keeper_.reset();
}

std::unique_ptr<TSqlSession> TSqlServerStandin::Connect(const QString &login)
{
    return std::unique_ptr<TSqlSession>(new TSqlSession(this, login));
}

QList<TSqlJournalEntry> TSqlServerStandin::Journal() const
{
    QMutexLocker lock(&mutex_);
    return journal_;
}

void TSqlServerStandin::ClearJournal()
{
    QMutexLocker lock(&mutex_);
    journal_.clear();
}

void TSqlServerStandin::AddJournal(const TSqlJournalEntry &e)
{
    QMutexLocker lock(&mutex_);
    journal_.append(e);
    if (journalLimit_ > 0 && journal_.size() > journalLimit_)
        journal_.remove(0, journal_.size() - journalLimit_);
}

void TSqlServerStandin::InjectError(int number, int times, const QString &statementContains)
{
    QMutexLocker lock(&mutex_);
    injections_.append({number, times, statementContains});
}

void TSqlServerStandin::ClearInjectedErrors()
{
    QMutexLocker lock(&mutex_);
    injections_.clear();
}

bool TSqlServerStandin::TakeInjectedError(const QString &statement, int &number)
{
    QMutexLocker lock(&mutex_);
    for (int i = 0; i < injections_.size(); ++i) {
        Injection &in = injections_[i];
        if (!in.contains.isEmpty() && !statement.contains(in.contains, Qt::CaseInsensitive))
            continue;
        number = in.number;
        if (--in.times <= 0)
            injections_.removeAt(i);
        return true;
    }
    return false;
}
