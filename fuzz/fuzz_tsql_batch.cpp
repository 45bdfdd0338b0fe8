// A T-SQL batch run on an in-memory stand-in with a small table: any batch
// either runs or raises ESqlServerError, and the session goes on working
// afterwards.  Batches that may loop without end (WHILE, GOTO, WAITFOR)
// are left out: on a server they would run as long.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static const QRegularExpression endless(QStringLiteral("while|goto|waitfor"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString batch = fuzz_support::text(data, size);
    if (batch.contains(endless))
        return 0;
    static std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    static std::unique_ptr<TSqlSession> s = [] {
        auto session = db->Connect();
        session->Execute(QStringLiteral("create table T(ID int not null primary key, NAME varchar(20) null, "
                                        "D datetime null) insert T values(1, 'a', '20200101') "
                                        "insert T values(2, null, null)"));
        return session;
    }();
    db->SetJournalLimit(100);
    try {
        s->Execute(batch);
    } catch (const ESqlServerError &) {
    }
    try {
        while (s->TranCount() > 0)
            s->Execute(QStringLiteral("rollback"));
        s->Execute(QStringLiteral("select 1"));
    } catch (const ESqlServerError &) {
        std::abort();
    }
    return 0;
}
