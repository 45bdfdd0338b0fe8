#pragma once
// The placeholder query class: stored forms and components of the older
// database engine hold queries of this class; it keeps what they store (the
// database name, the SQL text, the filter) and is a data set of its own
// field definitions without rows, since that engine is not available here.
// Registered with the component stream by RegisterQueryFakeClass (the
// kernel's InitEnvironment calls it), so that streams holding one load.

#include "orv_lib/platform/data/dbclient.h"

class TQueryFake : public TClientDataSet
{
    Q_OBJECT
public:
    explicit TQueryFake(QObject *owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TQueryFake"); }

    QString DatabaseName;
    QString SessionName;
    TStringList *SQL() { return &sql_; }
    const TStringList *SQL() const { return &sql_; }
    bool RequestLive = false;
    bool UniDirectional = false;
    // "Active" as the stream held it; the query does not open on load.
    bool StoredActive = false;

protected:
    // Opens over the field definitions, without rows.
    void InternalOpen() override { InternalOpenWith(nullptr); }

private:
    TStringList sql_;
};

// Registers TQueryFake with the component stream (once).
void RegisterQueryFakeClass();
