// The stand-in's xml values: the input's first line is an XPath, the rest an
// XML text.  The text becomes an xml value (as a parameter and through CAST),
// is written back as text, and the path goes through query(), exist(),
// value() and nodes().  Any input either runs or raises ESqlServerError, and
// the session goes on working afterwards.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"

namespace fuzz_xmlvalue_cpp {

QString literal(QString s) { return QStringLiteral("N'") + s.replace(u'\'', QLatin1String("''")) + u'\''; }

} // namespace fuzz_xmlvalue_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    const QString input = fuzz_support::text(data, size);
    const qsizetype eol = input.indexOf(u'\n');
    const QString path = eol < 0 ? QStringLiteral("/") : input.left(eol);
    const QString xml = eol < 0 ? input : input.mid(eol + 1);
    static std::shared_ptr<TSqlServerStandin> db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    static std::unique_ptr<TSqlSession> s = db->Connect();
    db->SetJournalLimit(100);
    const QString p = fuzz_xmlvalue_cpp::literal(path);
    const QString batches[] = {
        QStringLiteral("declare @x xml set @x = @T select cast(@x as nvarchar(max)), cast(cast(@T as xml) as "
                       "varbinary(max))"),
        QStringLiteral("declare @x xml set @x = @T select @x.query(%1), @x.exist(%1)").arg(p),
        QStringLiteral("declare @x xml set @x = @T select @x.value(%1, 'nvarchar(100)')").arg(p),
        QStringLiteral("declare @x xml set @x = @T select n.query('.'), n.value('.', 'nvarchar(100)') from "
                       "@x.nodes(%1) t(n)").arg(p),
    };
    for (const QString &batch : batches) {
        try {
            s->Execute(batch, QList<TSqlParam>{{QStringLiteral("T"), xml}});
        } catch (const ESqlServerError &) {
        }
    }
    try {
        s->Execute(QStringLiteral("select 1"));
    } catch (const ESqlServerError &) {
        std::abort();
    }
    return 0;
}
