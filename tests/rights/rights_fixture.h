/*
 * Prepares rights tables, a default database access and a rights schema around each test, and
 * offers helpers that write one row per role, user or global layer. SetUp runs the base class
 * first and registers the schema last; TearDown finalizes the rights unit first and leaves the
 * base class until the end. The helpers send their bytes through insertRow unchanged, so a test
 * can store damaged profile text as easily as good text.
 */
#pragma once
// A rights database on the in-memory stand-in: the tables RT_ROLE, RT_USER
// (users' table MEDECINS) and RT_GLOB, an access connected to it and
// registered as the default access, and the schema "RT_ROLE".
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"

#include "tests/support/kernel_db.h"

#include <gtest/gtest.h>

namespace rights_fixture_h {

class RightsDb : public kernel_db::StandinAccessTest
{
protected:
    RightsDb() : StandinAccessTest(QStringLiteral("rightstest"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        TDBAccess::RegisterDefaultDBAccess(&access);
        access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
        access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, "
                       "RT_ROLE_ID int, DATA image)");
        access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
        TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
        schema = RegisterRightsSchema(QStringLiteral("RT_ROLE"));
    }
    void TearDown() override
    {
        FinalizeRightsUnit();
        TRTUserProfile::SetUserTableName(QString());
        TDBAccess::UnregisterDefaultDBAccess(&access);
        StandinAccessTest::TearDown();
    }
    // Inserts a row whose last column DATA gets the bytes as a parameter.
    void insertRow(const QString &table, const QStringList &columns, const QList<int> &values, const QByteArray &data)
    {
        TLightQuery q;
        q.SetAccess(&access);
        QStringList names, params;
        for (const QString &c : columns)
            names << c, params << QLatin1Char(':') + c;
        // For table RT_GLOB and column RT_GLOB_ID this builds "insert into RT_GLOB(RT_GLOB_ID,
        // DATA) values (:RT_GLOB_ID, :DATA)". The column list must not be empty, or the statement
        // would start its lists with a comma.
        q.SetSQL(QStringLiteral("insert into %1(%2, DATA) values (%3, :DATA)")
                     .arg(table, names.join(QLatin1String(", ")), params.join(QLatin1String(", "))));
        // Values are matched to columns by position, so the caller must pass at least as many
        // values as columns.
        for (qsizetype i = 0; i < columns.size(); ++i)
            q.ParamByName(columns[i])->SetAsInteger(values[i]);
        TParam *p = q.ParamByName(QStringLiteral("DATA"));
        p->DataType = ftBlob;
        p->SetValue(QVariant(data));
        q.ExecSQL();
    }
    // insertRow binds only integers besides DATA, so the text column CODE is filled by a second
    // statement.
    void role(int id, const QString &code, const QByteArray &data)
    {
        insertRow(QStringLiteral("RT_ROLE"), {QStringLiteral("RT_ROLE_ID")}, {id}, data);
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("update RT_ROLE set CODE = :CODE where RT_ROLE_ID = :ID"));
        q.ParamByName(QStringLiteral("CODE"))->SetAsString(code);
        q.ParamByName(QStringLiteral("ID"))->SetAsInteger(id);
        q.ExecSQL();
    }
    void user(int rowId, int userId, int roleId, const QByteArray &data)
    {
        insertRow(QStringLiteral("RT_USER"),
                  {QStringLiteral("RT_USER_ID"), QStringLiteral("MEDECINS_ID"), QStringLiteral("RT_ROLE_ID")},
                  {rowId, userId, roleId}, data);
    }
    // The row id is fixed at 1 and is the primary key, so a test must delete the old row before
    // storing another global text.
    void global(const QByteArray &data)
    {
        insertRow(QStringLiteral("RT_GLOB"), {QStringLiteral("RT_GLOB_ID")}, {1}, data);
    }

    TRTSchema *schema = nullptr;
};

} // namespace rights_fixture_h
