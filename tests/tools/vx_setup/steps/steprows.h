#pragma once
// A step database with rows written straight into its tables and metadata:
// the helpers the data steps' tests share.

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"
#include "tests/support/query_rows.h"
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stephost.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace stepdb {

class StepRows : public StepDatabase
{
protected:
    QString rows(const QString &sql) { return test_support::RowsText(access, sql); }
    // The DATABASE step of this number recorded as run (a guard's step).
    void record(int alias)
    {
        access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#%1', 1)").arg(alias));
    }
    void exec(const char *sql) { access.ExecSQL(QString::fromUtf8(sql)); }
    // Stored rights texts on the schema "RT_ROLE" (the domain rights
    // registered): a role's, every right at its default and Right at Level;
    // a user's over his role's text, Right at Level as his own value, or no
    // value of his own for a Level below 0.
    static QByteArray roleRightsText(int Id, const QString &Right, int Level)
    {
        TRTProfile p(QStringLiteral("RT_ROLE"));
        p.SetId(Id);
        p.ResetToDefaults();
        p.GetValue(Right)->SetAsEnum(quint8(Level));
        return p.SaveToText();
    }
    static QByteArray userRightsText(int Id, int Role, const QByteArray &RoleText, const QString &Right, int Level)
    {
        TRTUserProfile p(QStringLiteral("RT_ROLE"));
        p.SetUserId(Id);
        p.SetRoleId(Role);
        p.LoadFromText(QByteArray(), RoleText);
        if (Level >= 0)
            p.GetValue(Right)->SetAsEnum(quint8(Level));
        return p.SaveToText();
    }
    // Bytes as an SQL binary literal.
    static QString sqlBytes(const QByteArray &Bytes) { return QStringLiteral("0x") + QString::fromLatin1(Bytes.toHex()); }
    // What the second text changes of the first, line by line: each run of
    // changed lines as the first's lines with "-", then the second's with
    // "+", the runs apart by a line "@@".
    static QStringList changedLines(const QStringList &first, const QStringList &second)
    {
        const qsizetype n = first.size(), m = second.size();
        // common[i][j]: the longest common run of lines of first from i and
        // second from j.
        std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                common[i][j] = first[i] == second[j] ? common[i + 1][j + 1] + 1
                                                     : std::max(common[i + 1][j], common[i][j + 1]);
        QStringList diff, removed, added;
        const auto flush = [&] {
            if (removed.isEmpty() && added.isEmpty())
                return;
            if (!diff.isEmpty())
                diff << QStringLiteral("@@");
            diff << removed << added;
            removed.clear();
            added.clear();
        };
        qsizetype i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && first[i] == second[j]) {
                flush();
                ++i;
                ++j;
            } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
                added << u'+' + second[j++];
            } else {
                removed << u'-' + first[i++];
            }
        }
        flush();
        return diff;
    }
    // The journal entries from the mark on that are neither stored without
    // running nor failed object texts.
    void expectEveryObjectRan(qsizetype from)
    {
        static const QRegularExpression objectText(
            QStringLiteral("^\\s*(create|alter)\\s+(proc|procedure|function|trigger|view)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        const QList<TSqlJournalEntry> journal = db->Journal();
        for (qsizetype i = from; i < journal.size(); ++i) {
            EXPECT_FALSE(journal[i].NotRun) << journal[i].Statement.left(300).toStdString();
            if (objectText.match(journal[i].Statement).hasMatch()) {
                EXPECT_EQ(journal[i].Error, 0) << journal[i].Statement.left(300).toStdString();
            }
        }
    }
    // What each of the steps raises when it runs on an Oracle server (empty
    // where it raises nothing), in the order given.
    QStringList messagesOnOracle(const QStringList &steps)
    {
        InitSchemaEngine();
        TStringList log;
        TDBAccess oracle;
        oracle.GetConnectionParams().SetServerType(2);
        TStepRunHost host(&oracle, &log);
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        dm->SetCatalog(&ProgramStepCatalog());
        QStringList out;
        for (const QString &step : steps) {
            const TStepEntry *entry = ProgramStepCatalog().Find(step);
            EXPECT_NE(entry, nullptr) << step.toStdString();
            QString message;
            if (entry) {
                dm->RunningStep = step;
                try {
                    entry->Step(*dm);
                } catch (const Exception &e) {
                    message = e.Message();
                }
            }
            out << message;
        }
        return out;
    }
    // A row with the given values, every other required column 0, the
    // table's triggers off.
    void insert(const QString &table, const QString &columns, const QString &values)
    {
        QStringList cs = columns.split(u','), vs = values.split(u',');
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(table)))
            if (!cs.contains(c, Qt::CaseInsensitive)) {
                cs << c;
                vs << QStringLiteral("0");
            }
        access.ExecSQL(QStringLiteral("alter table %1 disable trigger all").arg(table));
        access.ExecSQL(QStringLiteral("insert %1(%2) values(%3)").arg(table, cs.join(u','), vs.join(u',')));
        access.ExecSQL(QStringLiteral("alter table %1 enable trigger all").arg(table));
    }
    // The same with the table's triggers on.
    void insertLive(const QString &table, const QString &columns, const QString &values)
    {
        QStringList cs = columns.split(u','), vs = values.split(u',');
        for (const QString &c : test_support::Column(
                 access, QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1' and REQUIRED = 1")
                             .arg(table)))
            if (!cs.contains(c, Qt::CaseInsensitive)) {
                cs << c;
                vs << QStringLiteral("0");
                // The master row 0 of a required link column.
                for (const QStringList &l : test_support::Rows(
                         access, QStringLiteral("select PARENT, KEY_FIELDS from TABLELINK where CHILD = '%1' and "
                                                "REF_FIELDS = '%2'")
                                     .arg(table, c)))
                    if (test_support::Value(access, QStringLiteral("select count(*) from %1 where %2 = 0").arg(l[0], l[1]))
                            .toInt() == 0)
                        insert(l[0], l[1], QStringLiteral("0"));
            }
        access.ExecSQL(QStringLiteral("insert %1(%2) values(%3)").arg(table, cs.join(u','), vs.join(u',')));
    }
    // "insert T(columns) values (values)" through insert (triggers off) or
    // insertLive (triggers on); any other statement as it stands.
    void fixture(const char *sql, bool live = false)
    {
        static const QRegularExpression form(QStringLiteral(R"(^insert (\w+)\((.*?)\) values \((.*)\)$)"));
        const QRegularExpressionMatch m = form.match(QString::fromUtf8(sql));
        if (!m.hasMatch()) {
            access.ExecSQL(QString::fromUtf8(sql));
            return;
        }
        QString columns = m.captured(2), values = m.captured(3);
        columns.remove(u' ');
        values.replace(QStringLiteral(", "), QStringLiteral(","));
        if (live)
            insertLive(m.captured(1), columns, values);
        else
            insert(m.captured(1), columns, values);
    }
    void fixtures(const std::vector<const char *> &sqls, bool live = false)
    {
        for (const char *sql : sqls)
            fixture(sql, live);
    }
    void runTo(int version)
    {
        const stepdb::TChainRun run = RunTo(version);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version);
    }
    // The steps of the fixture's chain from the stored version up to
    // Version, through a host of the test's own that answers the language
    // code and, when one is named, gives the database folder (as the setup
    // form gives it); the lines the steps logged.  A test of a language
    // runs its own steps so, from their source's snapshot, under each
    // language.
    QString runInLanguage(int version, const QString &code, const QString &folder = QString())
    {
        InitSchemaEngine();
        TStringList log;
        TStepRunHost host(&access, &log);
        host.SetLangCode(code);
        if (!folder.isEmpty())
            host.SetDatabaseFolder(folder);
        const TStepsUpTo steps(ChainTables(), version);
        std::unique_ptr<TdmMedicine> dm(CreateDataModule<TdmMedicine>());
        dm->SetHost(&host);
        dm->Log = [&log](const QString &line) { log.Add(line); };
        dm->SetCatalog(&steps.Catalog());
        bool cont = true;
        dm->MainVersionBeforeExecute(cont);
        dm.reset();
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version) << log.Text().toStdString();
        return log.Text();
    }
    // A table with its metadata: the key, then integer columns and the
    // date column DATE_CONSULTATION; kind 'T' or 'V', a base table or none.
    // The name may be one that SQL must bracket.
    void table(const QString &name, const QStringList &columns, const QString &kind = QStringLiteral("T"),
               const QString &base = QString())
    {
        QStringList ddl = {SqlName(name + QStringLiteral("_ID")) + QStringLiteral(" int not null primary key")};
        QStringList fields = {name + QStringLiteral("_ID")};
        for (const QString &c : columns) {
            ddl << c + (c == QLatin1String("DATE_CONSULTATION") ? QStringLiteral(" datetime null")
                                                                 : QStringLiteral(" int null"));
            fields << c;
        }
        access.ExecSQL(QStringLiteral("create table %1 (%2)").arg(SqlName(name), ddl.join(u',')));
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, REPL, OBJECT_KIND, "
                                      "BASE_TABLE) values(%1, %2, 0, 0, '%3', %4)")
                           .arg(SqlStr(name), SqlStr(name + QStringLiteral("_ID")), kind,
                                base.isEmpty() ? QStringLiteral("null") : SqlStr(base)));
        int ord = 0;
        for (const QString &f : fields)
            access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, REQUIRED, VISIBLE, METATYPE, "
                                          "DATATYPE, FSIZE, FPREC, ORD) select %1, %2, 0, 1, METATYPE, %3, 0, 0, %4 "
                                          "from METAFIELD where TABLE_NAME = 'PATIENTS' and FIELD_NAME = 'PATIENTS_ID'")
                               .arg(SqlStr(name), SqlStr(f), f == QLatin1String("DATE_CONSULTATION") ? QStringLiteral("4")
                                                                                     : QStringLiteral("1"))
                               .arg(++ord));
    }
    // Past the metadata cached for databases of this name by earlier runs
    // and other tests of this process: versions no other database of the
    // name is likely to have reached.
    void metadataChanged()
    {
        access.ExecSQL(QStringLiteral("update CACHESYS set VERSION = VERSION + %1 where upper(ALIAS) in "
                                      "('META_TABLES', 'META_FIELDS', 'META_LINKS')")
                           .arg(QRandomGenerator::global()->bounded(1 << 30) + (1 << 20)));
    }
    // Key, record, date (yyyy-mm-dd hh:mi), line of every row of a table.
    QString dataRows(const QString &t, bool line)
    {
        return rows(QStringLiteral("select %1, MOTCONSU_ID, convert(varchar(16), DATE_CONSULTATION, 120)%2 from "
                                   "%3 order by 1")
                        .arg(SqlName(t + QStringLiteral("_ID")), line ? QStringLiteral(", N_LINE") : QString(),
                             SqlName(t)));
    }
};

} // namespace stepdb
