#pragma once
// A small data set with every field kind the exporters map, and the
// independent readers of the written files.

#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QVariantList>

#include <memory>

namespace export_fixture {

// ID integer, NAME string(40), PRICE float, COST currency, WHEN date-time,
// DAY date, FLAG boolean, NOTE memo, BIG large integer: two full rows and
// one of nulls.  NAME has the label "Name", PRICE "Цена".
inline std::unique_ptr<TClientDataSet> allKinds(bool labels = true)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetName(QStringLiteral("People"));
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("COST"), ftCurrency);
    ds->FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
    ds->FieldDefs().Add(QStringLiteral("DAY"), ftDate);
    ds->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
    ds->FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    ds->FieldDefs().Add(QStringLiteral("BIG"), ftLargeint);
    ds->CreateDataSet();
    ds->AppendRecord({1, QString::fromUtf8("Иванов; <A&B> \"q\""), 10.5, 1234.5678, 45000.75, 45001.0, true,
                      QString::fromUtf8("Длинная заметка"), qint64(9000000000)});
    ds->AppendRecord({2, QStringLiteral("Smith"), 0.1 + 0.2, 0.0, 36526.0, 36527.0, false, QStringLiteral("n"),
                      qint64(-5)});
    ds->AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                      QVariant()});
    if (labels) {
        ds->FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Name"));
        ds->FieldByName(QStringLiteral("PRICE"))->SetDisplayLabel(QString::fromUtf8("Цена"));
    }
    ds->First();
    return ds;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first python3 that imports module, or empty.
inline QString pythonWith(const QString &module)
{
    for (const QString &candidate :
         {QStandardPaths::findExecutable(QStringLiteral("python3")), QStringLiteral("/usr/bin/python3")}) {
        if (candidate.isEmpty() || !QFile::exists(candidate))
            continue;
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        probe.waitForFinished(30000);
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return candidate;
    }
    return QString();
}

// Runs python code with the arguments; its standard output as JSON.
inline QJsonDocument runPython(const QString &python, const QString &code, const QStringList &args)
{
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), code} + args);
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

} // namespace export_fixture
