/*
 * Runs the XML exporters over small in-memory datasets and compares the files they write with
 * expected text. The row, rowset and XSLT formats go through ExportWithFormatsFile with a
 * one-format ini file written by the fixture, while the two client XML tests fill a TADOExportList
 * and drive the exporter by hand. The batch test supplies its own two-level tree of nodes, in
 * which the parent filters its child by the current row. The stylesheet tests cover the converted
 * output, the error messages and what a stylesheet may load, with a loopback server on its own
 * thread noting any connection.
 */
#include "orv_lib/rgen_lib/export/xmlexport.h"

#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rgen_lib/export/adoexport.h"

#include "tests/rgen_lib/export/export_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_xmlexport_cpp {

// NAME with markup characters, quotes and Cyrillic; the two system keys.
std::unique_ptr<TClientDataSet> people()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("RECORD_KEY__ID__SYS__INT"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("MASTER_KEY__ID__SYS__INT"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->CreateDataSet();
    // One value holds both angle brackets, an ampersand, double quotes and apostrophes, so a
    // single row shows which of them an exporter escapes.
    ds->AppendRecord({1, QString::fromUtf8("<Иванов> & \"Сын\" 'A'"), 11, 21, 2.5});
    // The nulls show a difference between formats: the row document writes an empty field element
    // for NAME, the rowset document leaves the PRICE attribute out.
    ds->AppendRecord({2, QVariant(), 12, 22, QVariant()});
    ds->First();
    return ds;
}

// Asks xmllint, where it is installed, whether the file parses. Without the tool the answer is
// true, so the tests do not depend on it and compare the content themselves as well.
bool wellFormed(const QString &file)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return true;
    QProcess p;
    p.start(xmllint, {QStringLiteral("--noout"), file});
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Gives each test a temporary folder for its ini files, stylesheets and output; QTemporaryDir
// removes it together with the fixture.
class XmlExport : public ::testing::Test
{
protected:
    // A formats file with the format "x" of that type and connection.
    QString formats(int type, const QString &connection = QString())
    {
        // The counter gives every call a new name, f1.ini, then f2.ini, so a loop over exporter
        // types does not rewrite a file that an earlier export was given.
        const QString ini = dir.filePath(QStringLiteral("f%1.ini").arg(++files));
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        // For the XSLT types the connection string is the path of the stylesheet. With an empty
        // one, etXSLT writes the row document itself, which RowFieldDocumentByteForByte relies on.
        f.write("[ADOExport1]\r\nCaption=x\r\nDefaultExt=*.xml\r\nExporterType=" + ExporterTypeName(type).toLatin1() +
                "\r\nConnectionString=" + QFile::encodeName(connection) + "\r\n");
        // The destructor of f closes the file on return, so the whole text is written out before
        // the caller hands the path to an exporter.
        return ini;
    }
    QString stylesheet(const char *name, const QByteArray &text)
    {
        // All stylesheets of a test land in one folder, which the relative imports and includes
        // below need. A repeated name overwrites the earlier file.
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QTemporaryDir dir;
    int files = 0;
};

TEST(XmlNames, ValidElementNames)
{
    struct Case { const char *in, *out; };
    // A run of unusable characters becomes one underscore and a trailing run is dropped: in "Итог
    // (руб)" the blank and bracket give one underscore, the closing bracket none. A leading digit
    // or hyphen gets an underscore in front, and an empty name becomes a lone underscore. Cyrillic
    // letters, dots and inner hyphens stay.
    const Case cases[] = {
        {"NAME", "NAME"},       {"Full name", "Full_name"}, {"Итог (руб)", "Итог_руб"},
        {"1st", "_1st"},        {"a<b&c", "a_b_c"},       {"", "_"},
        {"-x", "_-x"},          {"a.b-c", "a.b-c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XmlElementName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(XmlExport, RowFieldDocumentByteForByte)
{
    auto ds = people();
    // An invisible field is left out of the row document altogether, while the two system keys,
    // still visible, are written.
    ds->FieldByName(QStringLiteral("PRICE"))->SetVisible(false);
    const QString file = dir.filePath(QStringLiteral("rows.xml"));
    ExportWithFormatsFile(formats(etXSLT), ds.get(), QStringLiteral("x"), file, nullptr, true);
    // The comparison fixes the escaping too: double quotes become entities even in element text,
    // apostrophes stay as they are, and no line breaks stand between elements.
    const QByteArray expected = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dataSet>"
        "<row><field name=\"ID\">1</field><field name=\"NAME\">&lt;Иванов&gt; &amp; &quot;Сын&quot; 'A'</field>"
        "<field name=\"RECORD_KEY__ID__SYS__INT\">11</field><field name=\"MASTER_KEY__ID__SYS__INT\">21</field></row>"
        "<row><field name=\"ID\">2</field><field name=\"NAME\"></field>"
        "<field name=\"RECORD_KEY__ID__SYS__INT\">12</field><field name=\"MASTER_KEY__ID__SYS__INT\">22</field></row>"
        "</dataSet>").toUtf8();
    EXPECT_EQ(export_fixture::readFile(file), expected);
    EXPECT_TRUE(wellFormed(file));
}

TEST_F(XmlExport, RowsetDocumentKeepsColumns)
{
    auto ds = people();
    ds->FieldByName(QStringLiteral("NAME"))->SetVisible(false);
    const QString file = dir.filePath(QStringLiteral("rs.xml"));
    ExportWithFormatsFile(formats(etXML), ds.get(), QStringLiteral("x"), file, nullptr, true);
    ASSERT_TRUE(wellFormed(file));
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    QXmlStreamReader r(&f);
    QStringList attributeTypes, rows;
    // One pass gathers both halves of the document: the column declarations as name#number and the
    // rows as name=value pairs in attribute order.
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (r.qualifiedName() == QLatin1String("s:AttributeType"))
            attributeTypes << r.attributes().value(QStringLiteral("name")).toString() + QLatin1Char('#') +
                                  r.attributes().value(QStringLiteral("rs:number")).toString();
        if (r.qualifiedName() == QLatin1String("z:row")) {
            QStringList cells;
            for (const QXmlStreamAttribute &a : r.attributes())
                cells << a.qualifiedName().toString() + QLatin1Char('=') + a.value().toString();
            rows << cells.join(QLatin1Char(' '));
        }
    }
    // The loop also ends on a parse error, because atEnd is then true, so the error has to be
    // checked separately.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    // The invisible NAME leaves the later fields in their own numbered columns.
    EXPECT_EQ(attributeTypes, (QStringList{"ID#1", "RECORD_KEY__ID__SYS__INT#2", "MASTER_KEY__ID__SYS__INT#3",
                                           "PRICE#4"}));
    // The hidden NAME appears in neither row, and the null PRICE of the second row leaves no
    // attribute behind.
    EXPECT_EQ(rows, (QStringList{"ID=1 RECORD_KEY__ID__SYS__INT=11 MASTER_KEY__ID__SYS__INT=21 PRICE=2.5",
                                 "ID=2 RECORD_KEY__ID__SYS__INT=12 MASTER_KEY__ID__SYS__INT=22"}));
}

TEST_F(XmlExport, ClientDocumentLeavesSystemKeysOut)
{
    auto ds = people();
    TADOExportList list;
    // The table name comes from this callback. Its blank turns into an underscore in the root
    // element, so "My list" is expected as My_listDataSet.
    list.OnGetTableName = [](QString &n) { n = QStringLiteral("My list"); };
    TExportItem *item = list.AddItem(QStringLiteral("x"));
    item->ExporterType = etClientXML;
    const QString file = dir.filePath(QStringLiteral("client.xml"));
    auto e = std::unique_ptr<TCustomExporter>(CreateClientXMLExporter());
    // No formats file is involved here, so the dataset, the format item and the file name have to
    // be set before WriteData.
    e->DataSet = ds.get();
    e->Item = item;
    e->FileName = file;
    e->WriteData();
    ASSERT_TRUE(wellFormed(file));
    const QString text = QString::fromUtf8(export_fixture::readFile(file));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("<My_listDataSet xmlns=\"http://tempuri.org/My_listDataSet.xsd\">")));
    // Each record becomes one such element, hence two for the two rows of people().
    EXPECT_EQ(text.count(QString::fromUtf8("<Таблица>")), 2);
    // The search for the common ending covers both the record key and the master key.
    EXPECT_FALSE(text.contains(QStringLiteral("SYS__INT")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("<NAME>&lt;Иванов&gt; &amp; &quot;Сын&quot; 'A'</NAME>")))
        << text.toStdString();
}

// A batch of two levels: departments, each with its people.
class TNode : public IExportBatchNode
{
public:
    // The node takes over the dataset and frees it with itself; callers reach it afterwards
    // through NodeDataSet.
    TNode(const QString &name, std::unique_ptr<TClientDataSet> ds) : name_(name), ds_(std::move(ds)) {}
    TDataSet *NodeDataSet() override { return ds_.get(); }
    QString NodeReportName() override { return name_; }
    QList<IExportBatchNode *> ChildNodes() override { return children; }
    void BindChildren() override
    {
        // The children show the rows of the current department.
        const int dept = ds_->FieldByName(QStringLiteral("DEPT"))->AsInteger();
        // On the Surgery row dept is 1, so the child is filtered by "DEPT = 1" and shows Ann and
        // Cid; on the X-ray row only Bob remains.
        for (IExportBatchNode *c : children) {
            // The cast is unchecked, so a child node must hold a TClientDataSet, as TNode does.
            auto *cds = static_cast<TClientDataSet *>(c->NodeDataSet());
            cds->SetFilter(QStringLiteral("DEPT = %1").arg(dept));
            cds->SetFiltered(true);
        }
        ++binds;
    }
    // Plain pointers that the node does not own: the child nodes have to live as long as the
    // export that walks them.
    QList<IExportBatchNode *> children;
    // Counts the BindChildren calls, so that a test can tell whether the children were bound once
    // per parent row.
    int binds = 0;

private:
    QString name_;
    std::unique_ptr<TClientDataSet> ds_;
};

// A report with a single root node, which it does not own. The root must be set before the export
// asks for RootNodes.
class TBatch : public IExportBatchReport
{
public:
    QString BatchName() override { return QStringLiteral("Отчёт по отделам"); }
    // Matches the tree built in BatchTreeNestsNodes, one root and one child, and has to change
    // along with it.
    int GetNodeCount() override { return 2; }
    void PrepareExport() override { ++prepared; }
    QList<IExportBatchNode *> RootNodes() override { return {root}; }
    IExportBatchNode *root = nullptr;
    int prepared = 0;
};

TEST_F(XmlExport, BatchTreeNestsNodes)
{
    auto depts = std::make_unique<TClientDataSet>();
    depts->FieldDefs().Add(QStringLiteral("DEPT"), ftInteger);
    depts->FieldDefs().Add(QStringLiteral("TITLE"), ftString, 20);
    depts->CreateDataSet();
    depts->AppendRecord({1, QStringLiteral("Surgery")});
    depts->AppendRecord({2, QStringLiteral("X-ray")});
    auto staff = std::make_unique<TClientDataSet>();
    staff->FieldDefs().Add(QStringLiteral("DEPT"), ftInteger);
    staff->FieldDefs().Add(QStringLiteral("WHO"), ftString, 20);
    staff->FieldDefs().Add(QStringLiteral("RECORD_KEY__ID__SYS__INT"), ftInteger);
    staff->CreateDataSet();
    // Bob stands between the two people of department 1, so the right nesting can only come from
    // the filter and not from the order of the rows.
    staff->AppendRecord({1, QStringLiteral("Ann"), 5});
    staff->AppendRecord({2, QStringLiteral("Bob"), 6});
    staff->AppendRecord({1, QStringLiteral("Cid"), 7});
    TNode root(QStringLiteral("Отделы (все)"), std::move(depts));
    TNode child(QStringLiteral("Staff list"), std::move(staff));
    root.children << &child;
    TBatch batch;
    batch.root = &root;
    TADOExportList list;
    // The exporter gets no DataSet of its own in this test; the rows come from the nodes of the
    // batch.
    list.SetBatchReport(&batch);
    TExportItem *item = list.AddItem(QStringLiteral("x"));
    item->ExporterType = etClientXML;
    const QString file = dir.filePath(QStringLiteral("batch.xml"));
    auto e = CreateClientXMLExporter();
    e->Item = item;
    e->FileName = file;
    e->WriteData();
    ASSERT_TRUE(wellFormed(file));
    EXPECT_EQ(batch.prepared, 1);
    // One binding for each of the two departments.
    EXPECT_EQ(root.binds, 2);
    // Compact: the element structure without blanks.
    QString text = QString::fromUtf8(export_fixture::readFile(file));
    // This removes the blanks inside tags as well, which is why the expected text has "xmlversion"
    // run together. The blanks of the report and node names had already become underscores and
    // survive the step.
    text.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    // The Staff_list element sits inside the row element of its department, after that row's own
    // fields. The record key of the staff is missing, as in the document without a batch.
    const QString expected = QString::fromUtf8(
        "<?xmlversion=\"1.0\"standalone=\"yes\"?>"
        "<Отчёт_по_отделамDataSetxmlns=\"http://tempuri.org/Отчёт_по_отделамDataSet.xsd\">"
        "<Отделы_все>"
        "<Таблица><DEPT>1</DEPT><TITLE>Surgery</TITLE>"
        "<Staff_list><Таблица><DEPT>1</DEPT><WHO>Ann</WHO></Таблица><Таблица><DEPT>1</DEPT><WHO>Cid</WHO></Таблица>"
        "</Staff_list></Таблица>"
        "<Таблица><DEPT>2</DEPT><TITLE>X-ray</TITLE>"
        "<Staff_list><Таблица><DEPT>2</DEPT><WHO>Bob</WHO></Таблица></Staff_list></Таблица>"
        "</Отделы_все></Отчёт_по_отделамDataSet>");
    EXPECT_EQ(text, expected);
    // The export must take the filter off the child again, or the caller would go on seeing only
    // the people of the last department.
    EXPECT_FALSE(child.NodeDataSet()->Filtered());
}

// Reads the row document, dataSet/row/field with a name attribute, and prints "ID;NAME" with CR LF
// for each row. The line end is given as character references inside xsl:text so that it is kept
// as written.
const char *const csvStyle =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"text\" encoding=\"UTF-8\"/>"
    "<xsl:template match=\"/dataSet\"><xsl:for-each select=\"row\">"
    "<xsl:value-of select=\"field[@name='ID']\"/>;<xsl:value-of select=\"field[@name='NAME']\"/>"
    "<xsl:text>&#13;&#10;</xsl:text></xsl:for-each></xsl:template></xsl:stylesheet>";

TEST_F(XmlExport, XsltTurnsRowsIntoCsv)
{
    const QString style = stylesheet("csv.xsl", csvStyle);
    for (const int type : {int(etXSLT), int(etDotNetXSLT)}) {
        auto ds = people();
        // Counts the notifications; a new observer in each pass keeps the two exporter types
        // apart.
        struct TObserver : IExportObserver {
            int told = 0;
            void DataSetExported(TCustomExporter *, TDataSet *) override { ++told; }
        } observer;
        const QString file = dir.filePath(QStringLiteral("out%1.csv").arg(type));
        // The stylesheet declares UTF-8, yet the result is expected in Windows-1251. The null NAME
        // of the second row comes out as "2;" with nothing after the separator.
        ExportWithFormatsFile(formats(type, style), ds.get(), QStringLiteral("x"), file, &observer, false);
        // The text in the system code page.
        EXPECT_EQ(export_fixture::readFile(file),
                  Cp1251::encode(QString::fromUtf8("1;<Иванов> & \"Сын\" 'A'\r\n2;\r\n")))
            << type;
        // The .NET variant told the observer and removed its intermediate.
        EXPECT_EQ(observer.told, type == etDotNetXSLT ? 1 : 0);
        // The name looked for is that of the output with _source put before the extension.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out%1_source.csv").arg(type))));
    }
}

TEST_F(XmlExport, RefusedAndBrokenStylesheets)
{
    // Target of the xsl:document element in writes.xsl; it must still be absent after all the
    // runs.
    const QString written = dir.filePath(QStringLiteral("escaped.txt"));
    struct Case { const char *name; QByteArray text; const char *says; };
    // The first stylesheet is well formed but tries to write a second file, the other lacks the
    // end tag of its template. The last member is a piece of the expected message.
    const Case cases[] = {
        {"writes.xsl",
         "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:template match=\"/\"><xsl:document href=\"" + QFile::encodeName(written) +
             "\" method=\"text\">x</xsl:document>done</xsl:template></xsl:stylesheet>",
         "refused"},
        {"broken.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                       "<xsl:template match=\"/\"></xsl:stylesheet>",
         "does not parse"},
    };
    for (const Case &c : cases) {
        const QString style = stylesheet(c.name, c.text);
        for (const int type : {int(etXSLT), int(etDotNetXSLT)}) {
            auto ds = people();
            const QString file = dir.filePath(QStringLiteral("bad%1.txt").arg(type));
            try {
                ExportWithFormatsFile(formats(type, style), ds.get(), QStringLiteral("x"), file, nullptr, false);
                // ADD_FAILURE only records the failure and does not throw, so the checks after the
                // try block still run.
                ADD_FAILURE() << "no exception for " << c.name;
            } catch (const Exception &e) {
                // The message has to name the stylesheet by its full path, so that the user can
                // find the one at fault.
                EXPECT_TRUE(e.Message().contains(style)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.says))) << e.Message().toStdString();
            }
            // A failed export leaves neither an output file nor, as the next check adds, an
            // intermediate one.
            EXPECT_FALSE(QFile::exists(file)) << c.name;
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("bad%1_source.txt").arg(type))));
        }
    }
    EXPECT_FALSE(QFile::exists(written));

    // A missing stylesheet file.
    auto ds = people();
    try {
        ExportWithFormatsFile(formats(etXSLT, dir.filePath(QStringLiteral("none.xsl"))), ds.get(),
                              QStringLiteral("x"), dir.filePath(QStringLiteral("n.txt")), nullptr, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Файл не найден:\""))) << e.Message().toStdString();
    }
}

// A loopback HTTP server on a thread of its own: notes every request it
// gets and answers a short document.
class TLoopbackServer
{
public:
    TLoopbackServer()
    {
        // The port in the address stays 0, so the system picks a free one and getsockname reads it
        // back. If any step fails, port_ remains 0 and no thread is started.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Started last, when the socket listens and the port is known, because serve uses the
        // descriptor at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~TLoopbackServer()
    {
        // The order matters: raise the flag, wait for the thread, then close the socket. Closing
        // it first would leave serve polling a descriptor that is no longer its own. After a
        // failed constructor there is no thread to join.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    QByteArray Url(const char *path) const { return "http://127.0.0.1:" + QByteArray::number(port_) + path; }
    int Port() const { return port_; }
    QByteArray Received()
    {
        // The copy is made while the lock is held, so the caller never sees a text that the server
        // thread is still extending.
        std::lock_guard lock(m_);
        return received_;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit lets the loop look at stop_ regularly; a bare accept would block
            // until a client came and hold up the destructor.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            {
                std::lock_guard lock(m_);
                // The marker is added even if the client sent nothing, so a mere connection also
                // shows in Received.
                received_ += "[connection]" + QByteArray(buf, n > 0 ? int(n) : 0);
            }
            // The body declares the entity leak, which beside.xml refers to. No length is given:
            // in HTTP/1.0 closing the connection ends the body. The send leaves out the
            // terminating zero, and MSG_NOSIGNAL turns a vanished client into an error instead of
            // a signal.
            const char reply[] = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<!ENTITY leak 'NET'>";
            ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    // Written by the thread that destroys the server and read by the serving thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    QByteArray received_;
};

TEST_F(XmlExport, StylesheetsReadNoOtherFileAndNoNetwork)
{
    TLoopbackServer server;
    // Without a running server the final check for an empty log would pass and prove nothing.
    ASSERT_NE(server.Port(), 0);
    // A file of the user's outside the stylesheets' folder.
    QTemporaryDir home;
    const QString secret = home.filePath(QStringLiteral("secret.xml"));
    {
        // The inner block closes the file, so its content is on disk before the first export.
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<s>SECRET</s>");
    }
    const QByteArray secretUrl = "file://" + QFile::encodeName(secret);
    const QByteArray open = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                            "xmlns:my=\"urn:my\">";
    const QByteArray head = open + "<xsl:output method=\"text\" encoding=\"UTF-8\"/>";
    // An import comes first.
    auto importing = [&](const QByteArray &href, const QByteArray &name) {
        // XSLT wants xsl:import ahead of the other top-level elements, so this starts from open
        // and not from head. The called template is defined only in the imported file, so its text
        // in the output proves that the import worked.
        return open + "<xsl:import href=\"" + href + "\"/><xsl:output method=\"text\" encoding=\"UTF-8\"/>" +
               "<xsl:template match=\"/\"><xsl:call-template name=\"" + name + "\"/></xsl:template></xsl:stylesheet>";
    };
    const QByteArray tail = "</xsl:stylesheet>";
    auto templ = [&](const QByteArray &body) {
        return head + "<xsl:template match=\"/\">" + body + "</xsl:template>" + tail;
    };
    // A document beside the stylesheets whose entities read the file and
    // send it out.
    const QByteArray leakyDtd = "<!DOCTYPE x [<!ENTITY % s SYSTEM \"" + secretUrl + "\"><!ENTITY % net SYSTEM \"" +
                                server.Url("/dtd") + "\">%net;]>";
    stylesheet("beside.xml", leakyDtd + "<x>&leak;</x>");
    // The document type has to carry the name of the root element, so a copy of the DTD is renamed
    // for the stylesheet.
    stylesheet("part.xsl", QByteArray(leakyDtd).replace("DOCTYPE x", "DOCTYPE xsl:stylesheet") + head +
                               "<xsl:template name=\"part\">part</xsl:template>" + tail);
    stylesheet("plain.xsl", head + "<xsl:template name=\"plain\">plain</xsl:template>" + tail);
    {
        QFile f(home.filePath(QStringLiteral("other.xsl")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head + "<xsl:template name=\"other\">other</xsl:template>" + tail);
    }
    struct Case {
        const char *what;
        QByteArray text;
        const char *result; // the output, or nullptr: the export fails with says
        const char *says;
    };
    // The expected messages differ by route: document() is "refused", an import from elsewhere is
    // "denied". External entities do not fail the export but expand to nothing, so "[&s;]" gives
    // "[]".
    const Case cases[] = {
        {"document() of a local file", templ("<xsl:value-of select=\"document('" + secretUrl + "')\"/>"), nullptr,
         "refused"},
        {"document() of a path", templ("<xsl:value-of select=\"document('" + QFile::encodeName(secret) + "')\"/>"),
         nullptr, "refused"},
        {"document() of a file beside it",
         templ("<xsl:value-of select=\"document('beside.xml')\"/>"), nullptr, "refused"},
        {"document() over the network", templ("<xsl:value-of select=\"document('" + server.Url("/doc") + "')\"/>"),
         nullptr, "refused"},
        {"entities of the stylesheet",
         "<!DOCTYPE xsl:stylesheet [<!ENTITY s SYSTEM \"" + secretUrl + "\"><!ENTITY % net SYSTEM \"" +
             server.Url("/dtd") + "\">%net;]>" + templ("[&s;]"),
         "[]", nullptr},
        {"an include whose entities reach out",
         head + "<xsl:include href=\"part.xsl\"/><xsl:template match=\"/\"><xsl:call-template name=\"part\"/>"
                "</xsl:template>" + tail,
         "part", nullptr},
        {"an import from another folder", importing(QFile::encodeName(home.filePath(QStringLiteral("other.xsl"))), "other"),
         nullptr, "denied"},
        {"an import over the network", importing(server.Url("/x.xsl"), "x"), nullptr, "denied"},
        // What a stylesheet still may do: import or include from its own
        // folder, read itself.
        {"an import from its folder", importing("plain.xsl", "plain"), "plain", nullptr},
        {"document('')",
         head + "<my:data>own</my:data><xsl:template match=\"/\"><xsl:value-of select=\"document('')//my:data\"/>"
                "</xsl:template>" + tail,
         "own", nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString style = stylesheet(("case" + std::to_string(++n) + ".xsl").c_str(), c.text);
        for (const int type : {int(etXSLT), int(etDotNetXSLT)}) {
            SCOPED_TRACE(std::string(c.what) + (type == etXSLT ? "" : " (.NET)"));
            auto ds = people();
            // The case number and the type make up the name, 30 plus the type for the third case,
            // so a failed export is not confused with the output of an earlier case.
            const QString file = dir.filePath(QStringLiteral("safe%1.txt").arg(n * 10 + type));
            try {
                ExportWithFormatsFile(formats(type, style), ds.get(), QStringLiteral("x"), file, nullptr, false);
                if (c.result)
                    EXPECT_EQ(export_fixture::readFile(file), QByteArray(c.result));
                else
                    ADD_FAILURE() << "no exception";
            } catch (const Exception &e) {
                // The text of the file must not reach the user through the error message either.
                EXPECT_FALSE(e.Message().contains(QLatin1String("SECRET")));
                if (c.says)
                    EXPECT_TRUE(e.Message().contains(QLatin1String(c.says))) << e.Message().toStdString();
                else
                    ADD_FAILURE() << e.Message().toStdString();
                EXPECT_FALSE(QFile::exists(file));
            }
            // Stands after the try block to cover successful exports as well as failed ones.
            EXPECT_FALSE(export_fixture::readFile(file).contains("SECRET"));
        }
    }
    // Checked once after all cases: neither exporter type may have opened a connection for any
    // stylesheet.
    EXPECT_EQ(server.Received(), QByteArray());
}

} // namespace test_xmlexport_cpp
