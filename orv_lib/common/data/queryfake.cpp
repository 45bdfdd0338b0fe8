/*
 * Hands the component stream registry a factory for the placeholder query, together with a getter
 * and a setter for each property a stream may hold. Loading then goes through the factory and the
 * setters, and saving through the getters. Registration has to run before a stream that holds such
 * a query is loaded.
 */
#include "orv_lib/common/data/queryfake.h"

#include "orv_lib/platform/rtl/compstreamprops.h"

TQueryFake::TQueryFake(QObject *owner) : TClientDataSet(owner) {}

namespace queryfake_cpp {

void registerClass()
{
    TStreamClassInfo info;
    info.ClassName = QStringLiteral("TQueryFake");
    info.Create = [](QObject *owner) -> TComponent * { return new TQueryFake(owner); };
    info.StreamChildren = false;
    // The stored "Active" goes to StoredActive and not to the data set's own state, so loading a
    // query keeps what the stream said without opening it.
    info.Properties = {
        StreamBoolField<TQueryFake>(QStringLiteral("Active"), &TQueryFake::StoredActive, false),
        StreamTextField<TQueryFake>(QStringLiteral("DatabaseName"), &TQueryFake::DatabaseName),
        StreamTextField<TQueryFake>(QStringLiteral("SessionName"), &TQueryFake::SessionName),
        StreamProperty<TQueryFake>(
            QStringLiteral("SQL.Strings"),
            [](const TQueryFake *q, TStreamValue &v) {
                v = TStreamValue::Strings(q->SQL()->ToStringList());
                return q->SQL()->Count() > 0;
            },
            [](TQueryFake *q, const TStreamValue &v) {
                // Cleared first, so that the loaded lines replace the SQL text; without this,
                // loading into a query that already has text would append to it.
                q->SQL()->Clear();
                for (const QString &line : v.AsStrings())
                    q->SQL()->Add(line);
            }),
        StreamProperty<TQueryFake>(
            QStringLiteral("Filter"),
            [](const TQueryFake *q, TStreamValue &v) {
                v = TStreamValue::String(q->Filter());
                return !q->Filter().isEmpty();
            },
            [](TQueryFake *q, const TStreamValue &v) { q->SetFilterText(v.AsString()); }),
        StreamProperty<TQueryFake>(
            QStringLiteral("Filtered"),
            [](const TQueryFake *q, TStreamValue &v) {
                v = TStreamValue::Boolean(q->Filtered());
                return q->Filtered();
            },
            [](TQueryFake *q, const TStreamValue &v) { q->SetFiltered(v.AsBoolean()); }),
        StreamBoolField<TQueryFake>(QStringLiteral("RequestLive"), &TQueryFake::RequestLive, false),
        StreamBoolField<TQueryFake>(QStringLiteral("UniDirectional"), &TQueryFake::UniDirectional, false),
    };
    TStreamClassRegistry::Register(info);
}

} // namespace queryfake_cpp

void RegisterQueryFakeClass()
{
    // The flag lasts as long as the process, so a repeated call registers nothing more.
    static bool done = false;
    if (!done) {
        done = true;
        queryfake_cpp::registerClass();
    }
}
