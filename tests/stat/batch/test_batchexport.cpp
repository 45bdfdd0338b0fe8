// A batch's outputs and hosts: a node's rows written to the table file its
// report names, a two-level batch as the client XML document with its
// nesting, the batch's title, and the containers with their registry.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/rgen_lib/export/xmlexport.h"
#include "orv_lib/stat/batch/batchcontainers.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QtEndian>

namespace {

using batch_fixture::BatchTest;

// The record count of a dBase file's header; -1 without the file.
int DbfRecords(const QString &path)
{
    const QByteArray bytes = design_fixture::ReadBytes(path);
    // The count is a little-endian 32-bit number at offset 4, so at least eight bytes are needed.
    // A shorter file gives -1 as well, which keeps it apart from a valid table with no records.
    return bytes.size() < 8 ? -1 : int(qFromLittleEndian<quint32>(bytes.constData() + 4));
}

TEST_F(BatchTest, ANodeWritesTheTableFileItsQueryNames)
{
    const QString out = Root() + QStringLiteral("out/");
    struct Case {
        const char *Result, *Query;
        const char *File;
        int Clients, Visits;
    };
    // RESULT holds the kind minus one: 2 dBase, 4 spreadsheet file.
    const Case cases[] = {
        {"2", "select '%1%2.txt'", "%1%2.dbf", 3, 0},
        {"4", "select '%1%2.txt'", "%1%2.dbf", -1, -1},
        {"2", "select ''", "%1%2.dbf", -1, -1},
        {"2", "select * from NO_SUCH_TABLE", "%1%2.dbf", -1, -1},
        {"2", "", "%1%2.dbf", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Result) + " " + c.Query);
        // A file left by an earlier case would pass for this one's output, so the folder goes
        // first.
        QDir(out).removeRecursively();
        const auto keys = [&](const char *name) -> QList<std::pair<const char *, QString>> {
            // The "%1%2" of the query is replaced by the folder and the node's name before the
            // query is saved, so the database sees a plain string literal. The same pattern in
            // File is filled by arg() when the result is checked.
            return {{"RESULT", QString::fromLatin1(c.Result)},
                    {"FILENAME", QString::fromLatin1(c.Query).replace(QStringLiteral("%1%2"), out + QString::fromLatin1(name))}};
        };
        SaveItem(QStringLiteral("Clients"), QStringLiteral("CLIENTS"), {"CLIENTS_ID", "NAME"}, keys("Clients"));
        SaveItem(QStringLiteral("Visits"), QStringLiteral("VISITS"), {"VISITS_ID", "CLIENTS_ID"}, keys("Visits"));
        // The reports were just written again under the same names; dropping the cached ini files
        // makes the nodes read this case's keys.
        FreeIniFileCash();
        batch->ClearTree();
        batch->ParamForm = std::make_unique<batch_fixture::TLinkForm>();
        clients = Add(nullptr, QStringLiteral("Clients"));
        visits = Add(clients, QStringLiteral("Visits"), QStringLiteral("CLIENTS_ID=Clients.CLIENTS_ID"));
        OpenRoot();
        batch->LoadData();
        EXPECT_EQ(DbfRecords(QString::fromLatin1(c.File).arg(out, QStringLiteral("Clients"))), c.Clients);
        // A child writes the rows of the parent's current row, the last
        // client's here, and keeps all its rows unfiltered for the others.
        EXPECT_EQ(DbfRecords(QString::fromLatin1(c.File).arg(out, QStringLiteral("Visits"))), c.Visits);
        // Writing a child narrows it to one parent row, so the filter has to come off afterwards
        // or the five visits would seem to shrink to none.
        EXPECT_FALSE(visits->Cache()->Filtered());
        EXPECT_EQ(visits->Cache()->RecordCount(), 5);
        // The name is recorded only when a file was written, and with its final extension.
        EXPECT_EQ(clients->ExportFileName, c.Clients > 0 ? out + QStringLiteral("Clients.dbf") : QString());
    }
}

TEST_F(BatchTest, ATwoLevelBatchExportsAsANestedClientDocument)
{
    // The visits are saved again with two columns, which are exactly the fields nested in the
    // expected document.
    SaveItem(QStringLiteral("Visits"), QStringLiteral("VISITS"), {"VISITS_ID", "CLIENTS_ID"});
    FreeIniFileCash();
    clients = Add(nullptr, QStringLiteral("Clients"));
    visits = Add(clients, QStringLiteral("Visits"), QStringLiteral("CLIENTS_ID=Clients.CLIENTS_ID"));
    // The filter leaves clients 1 and 2, both with visits, so both rows get a nested block.
    OpenRoot(QStringLiteral("CLIENTS_ID < 3"));
    batch->LoadData();
    TADOExportList list;
    list.SetBatchReport(batch.get());
    TExportItem *item = nullptr;
    // The search stops at the first client XML entry. The batch has to be set on the list
    // beforehand, as the entry found here is what ties the exporter to it.
    for (int i = 0; i < list.GetCount() && !item; ++i)
        if (list.GetItem(i)->ExporterType == etClientXML)
            item = list.GetItem(i);
    ASSERT_TRUE(item);
    const QString file = Root() + QStringLiteral("batch.xml");
    auto e = CreateClientXMLExporter();
    e->Item = item;
    e->FileName = file;
    // Only the root's cache is handed over; the nested visits are reached through the batch behind
    // the list item.
    e->DataSet = clients->Cache();
    e->WriteData();
    QString text = QString::fromUtf8(design_fixture::ReadBytes(file));
    // Line breaks and spaces are removed so that the layout does not matter. This also joins the
    // root element's name to its xmlns attribute, which is why the expected text is written that
    // way.
    text.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    const QString expected = QString::fromUtf8(
        "<Daily_batchDataSetxmlns=\"http://tempuri.org/Daily_batchDataSet.xsd\"><Clients>"
        "<Таблица><CLIENTS_ID>1</CLIENTS_ID><NAME>Ann</NAME><Visits>"
        "<Таблица><VISITS_ID>10</VISITS_ID><CLIENTS_ID>1</CLIENTS_ID></Таблица>"
        "<Таблица><VISITS_ID>11</VISITS_ID><CLIENTS_ID>1</CLIENTS_ID></Таблица></Visits></Таблица>"
        "<Таблица><CLIENTS_ID>2</CLIENTS_ID><NAME>Bob</NAME><Visits>"
        "<Таблица><VISITS_ID>12</VISITS_ID><CLIENTS_ID>2</CLIENTS_ID></Таблица>"
        "<Таблица><VISITS_ID>13</VISITS_ID><CLIENTS_ID>2</CLIENTS_ID></Таблица>"
        "<Таблица><VISITS_ID>14</VISITS_ID><CLIENTS_ID>2</CLIENTS_ID></Таблица></Visits></Таблица>"
        "</Clients></Daily_batchDataSet>");
    // Only the end is compared, so whatever stands before the root element, such as an XML
    // declaration, is left open.
    EXPECT_TRUE(text.endsWith(expected)) << text.toStdString();
    // The exporter filters the visits for each client in turn and must leave them unfiltered.
    EXPECT_FALSE(visits->Cache()->Filtered());

    // An independent parser confirms that the file is well formed. The checks above have already
    // run by then, so a machine without the tool skips just this part.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    QProcess p;
    p.start(xmllint, {QStringLiteral("--noout"), file});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_F(BatchTest, TheTitleNamesTheBatchFileUnlessNotActivated)
{
    EXPECT_EQ(batch->GetReportTitle(false), QStringLiteral("Daily.ini [B]"));
    // The flag asks for the title of a batch that is not activated, and that title is empty.
    EXPECT_EQ(batch->GetReportTitle(true), QString());
}

TEST_F(BatchTest, ContainersAnswerTheirLoadedBatch)
{
    // A QPointer turns null when its object dies, so the test can follow the editor without owning
    // it.
    QPointer<QObject> editor;
    BatchContainerParts().MakeEditor = [&] { return editor = new QObject; };
    TCachedBatchReportContainer c;
    // A container with nothing loaded must throw instead of returning null. The text is compared
    // letter for letter, its spelling included.
    try {
        c.GetBatchReport();
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot access BatchReport - report was not loaded properlly."));
    }
    ThreeLevels();
    c.SetLoadedBatch(batch.get());
    EXPECT_EQ(c.GetBatchReport(), batch.get());
    // The parameter form forwards to the container's request event.
    int value = 0;
    c.OnRequest = [&](TDBRequest *, int v) { value = v; };
    ASSERT_TRUE(c.ParamForm());
    // The null request is harmless here because the handler looks only at the value.
    c.ParamForm()->OnApplied(nullptr, 5);
    EXPECT_EQ(value, 5);

    OpenRoot();
    for (const bool keep : {true, false}) {
        // The two settings are opposites: a container that keeps its data turns
        // ParentPacketRecords off, one that does not turns it on.
        c.KeepData = keep;
        c.ConfigureCaches();
        EXPECT_EQ(visits->Cache()->ParentPacketRecords, !keep);
    }
    // This holds for the last pass, in which the data is not kept.
    EXPECT_EQ(visits->Cache()->PacketRecords, 0);

    ASSERT_TRUE(editor);
    // The editor is destroyed from outside, not through the container. The container has to
    // notice, mark itself stale and report that it is no longer loaded.
    delete editor.data();
    EXPECT_TRUE(c.Stale);
    EXPECT_FALSE(c.Loaded());
    BatchContainerParts().MakeEditor = {};
}

TEST_F(BatchTest, SavingAReportReleasesTheCachedBatchesThatHoldIt)
{
    // No registry: nothing happens.
    InvalidateCachedBatches(QStringLiteral("whatever.ini"));
    EXPECT_TRUE(CachedBatches().isEmpty());
    ThreeLevels();
    TBatchReport other;
    // This second batch has a header but no nodes, so saving the Visits report cannot concern it.
    other.GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Other"), QString(), 1, false, true, 0));
    // QPointers show which containers the registry deletes: a deleted one reads as null and can be
    // tested without touching freed memory.
    QPointer<TCachedBatchReportContainer> held = new TCachedBatchReportContainer;
    QPointer<TCachedBatchReportContainer> free = new TCachedBatchReportContainer;
    QPointer<TCachedBatchReportContainer> unrelated = new TCachedBatchReportContainer;
    held->SetLoadedBatch(batch.get());
    free->SetLoadedBatch(batch.get());
    unrelated->SetLoadedBatch(&other);
    for (TCachedBatchReportContainer *c : {held.data(), free.data(), unrelated.data()})
        RegisterCachedBatch(c);
    // The hook decides between two outcomes for a batch that uses a changed report: one held by a
    // view is only marked stale, any other is deleted.
    BatchHeldByViewHook() = [&](TCustomBatchReportContainer *c) { return c == held; };
    // A node's report saved, its name in other letters.
    Holder().ClearDefinition();
    Holder().SetHeader(CreateStatReport(QStringLiteral("VISITS"), QString(), 2, false, true, 0));
    Field(Root(QStringLiteral("VISITS")), QStringLiteral("VISITS_ID"));
    // No invalidation is called here; saving the definition sets it off by itself. "VISITS" has to
    // match the node's "Visits" for that.
    ASSERT_TRUE(Holder().SaveDefinition(GetFullFileName(*Holder().GetStatReport())));
    EXPECT_TRUE(held && held->Stale);
    EXPECT_FALSE(free);
    EXPECT_TRUE(unrelated && !unrelated->Stale);
    // A stale container stays registered, and the deleted one leaves the list without changing the
    // order of the rest.
    EXPECT_EQ(CachedBatches(), (QList<TCachedBatchReportContainer *>{held, unrelated}));
    // The batch's own file.
    BatchHeldByViewHook() = {};
    InvalidateCachedBatches(GetFullFileName(*batch->GetStatReport()));
    EXPECT_FALSE(held);
    EXPECT_EQ(CachedBatches(), QList<TCachedBatchReportContainer *>{unrelated});
    // The last container still refers to the local batch, so it is freed before that batch goes
    // out of scope.
    FreeCachedBatches();
    EXPECT_FALSE(unrelated);
}

} // namespace
