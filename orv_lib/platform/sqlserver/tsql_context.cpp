// The session's context (SET CONTEXT_INFO, CONTEXT_INFO()): up to 128 bytes
// kept by the session across batches, procedures, triggers and rollbacks,
// read through CONTEXT_INFO() and the context_info column of the session
// views (padded with zero bytes to 128).
#include "tsql_engine.h"
#include "tsql_parser.h"

#include <sqlite3.h>

namespace tsql_context_cpp {

constexpr int kContextSize = 128;

} // namespace tsql_context_cpp

namespace TSql {

using namespace tsql_context_cpp;

void Engine::registerContextInfo()
{
    // t_context_info(spid): the context of that session as the views show it; NULL for this
    // session until it is set.  Another session's context is not visible here: zero bytes.
    sqlite3_create_function_v2(
        db, "t_context_info", 1, SQLITE_UTF8, this,
        [](sqlite3_context *ctx, int, sqlite3_value **v) {
            const Engine *e = static_cast<const Engine *>(sqlite3_user_data(ctx));
            const bool own = sqlite3_value_type(v[0]) == SQLITE_NULL || sqlite3_value_int(v[0]) == e->spid;
            if (own && !e->contextInfo_) {
                sqlite3_result_null(ctx);
                return;
            }
            QByteArray value = own ? *e->contextInfo_ : QByteArray();
            value.append(QByteArray(kContextSize - value.size(), '\0'));
            sqlite3_result_blob(ctx, value.constData(), kContextSize, SQLITE_TRANSIENT);
        },
        nullptr, nullptr, nullptr);
}

void Engine::execContextInfo(const Stmt &s)
{
    TypeSpec type;
    const QVariant v = evalScalar(s.expr, &type);
    if (!v.isValid() || v.isNull())
        RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not take a NULL value for "
                                                     "SET CONTEXT_INFO."));
    const QVariant bytes = convertAssign(v, type, MakeType("varbinary", kContextSize), false);
    contextInfo_ = bytes.toByteArray().left(kContextSize);
}

} // namespace TSql
