/*
 * Writes a data set as XML in several shapes: a rowset with its schema and one attribute per
 * field, a nested document that follows the nodes of a batch report, and a plain row/field
 * document that can be run through an XSLT stylesheet. Final output goes through a target that
 * replaces the file on Commit, so an exception on the way leaves an earlier file in place. For a
 * transformation the row/field document is built first, in memory or in a temporary file beside
 * the output, then parsed and transformed under a process-wide lock, decoded to text and encoded
 * again for the output file.
 */
#include "orv_lib/rgen_lib/export/xmlexport.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/rgen_lib/export/codepageenc.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/xlsx/textwriter.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QXmlStreamWriter>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace xmlexport_cpp {

// Name of the element around each record in the client document, the same for top-level and nested
// nodes.
const QString recordElement = QStringLiteral("Таблица");

// Key columns that the client document leaves out; the other exporters here do not apply this
// test.
bool isSystemKey(const QString &name)
{
    return name.compare(QLatin1String("RECORD_KEY__ID__SYS__INT"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("MASTER_KEY__ID__SYS__INT"), Qt::CaseInsensitive) == 0;
}

bool nameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// Digits, "-" and "." may stand inside a name but not at its start, which is why nameStart is
// narrower. A colon is not accepted, so a field name cannot bring in a namespace prefix.
bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
           c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining;
}

QString saveFileFailure(const QString &file, const QString &why)
{
    // The two-argument form of arg fills both places in one pass, so a "%2" inside a file name is
    // not replaced.
    return QStringLiteral("Cannot write \"%1\": %2").arg(file, why);
}

// A file written whole or not at all.
class TTarget
{
public:
    explicit TTarget(const QString &fileName) : file_(fileName)
    {
        // The folder has to be there before the open. The result of mkpath is not tested; if the
        // folder is missing, the open fails and raises.
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        if (!file_.open(QIODevice::WriteOnly))
            throw EInOutError(saveFileFailure(fileName, file_.errorString()));
    }
    QIODevice *Device() { return &file_; }
    void Commit()
    {
        // QSaveFile remembers a failed write, so commit also fails for write errors that a caller
        // did not test for.
        if (!file_.commit())
            throw EInOutError(saveFileFailure(file_.fileName(), file_.errorString()));
    }

private:
    // Writes to a temporary file and renames it over the target on commit. Destroyed without a
    // commit, it drops the temporary file.
    QSaveFile file_;
};

// The messages libxml2 and libxslt report while a transformation runs.
class TXsltMessages
{
public:
    // The handlers receive this as their context, so the object must stay at its address while
    // they are installed; that is why copying is deleted.
    TXsltMessages()
    {
        xsltSetGenericErrorFunc(this, &TXsltMessages::collect);
        xmlSetGenericErrorFunc(this, &TXsltMessages::collect);
    }
    ~TXsltMessages()
    {
        // A null handler makes each library go back to its default one, so nothing points at this
        // object after its end.
        xsltSetGenericErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
    }
    TXsltMessages(const TXsltMessages &) = delete;
    TXsltMessages &operator=(const TXsltMessages &) = delete;
    QString Text() const { return QString::fromUtf8(text_).trimmed(); }

private:
    static void collect(void *self, const char *format, ...)
    {
        va_list args;
        va_start(args, format);
        // One call is cut to 2047 bytes plus the terminating zero. The libraries may report a
        // message in several calls, so the pieces are appended without separators.
        char buf[2048];
        vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        static_cast<TXsltMessages *>(self)->text_ += buf;
    }
    QByteArray text_;
};

// What a transformation may read, for as long as it lives: the stylesheet
// it was given, and what that imports or includes from the stylesheet's
// own folder (links resolved) while it compiles; no other file (document()
// of one is refused) and nothing from the network.  Every document libxslt
// loads is parsed as the stylesheet is: no DTD loaded, no entity
// substituted, no network.  libxslt keeps the loader and the preferences
// for compiling in process-wide settings: the guard holds a lock for its
// life, so one transformation runs at a time.
class TXsltReadGuard
{
public:
    // The members are initialised in declaration order: the lock is taken first, then the current
    // loader and default preferences are saved for the destructor, and the body installs its own.
    explicit TXsltReadGuard(const QString &stylesheet)
        : lock_(mutex()), stylesheet_(QFileInfo(stylesheet).canonicalFilePath()), folder_(QFileInfo(stylesheet).canonicalPath()),
          prefs_(xsltNewSecurityPrefs()), loader_(xsltDocDefaultLoader), defaultPrefs_(xsltGetDefaultSecurityPrefs())
    {
        for (xsltSecurityOption o : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                                     XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(prefs_, o, xsltSecurityForbid);
        // Reading is decided per path by mayRead, while the four rights above are refused
        // outright.
        xsltSetSecurityPrefs(prefs_, XSLT_SECPREF_READ_FILE, &TXsltReadGuard::mayRead);
        current() = this;
        xsltSetLoaderFunc(&TXsltReadGuard::load);
        xsltSetDefaultSecurityPrefs(prefs_);
    }
    ~TXsltReadGuard()
    {
        // The old defaults go back before prefs_ is freed, or libxslt would keep a dangling
        // pointer. The lock is still held here, because members are destroyed after this body.
        xsltSetDefaultSecurityPrefs(defaultPrefs_);
        xsltSetLoaderFunc(loader_);
        current() = nullptr;
        xsltFreeSecurityPrefs(prefs_);
    }
    TXsltReadGuard(const TXsltReadGuard &) = delete;
    TXsltReadGuard &operator=(const TXsltReadGuard &) = delete;
    // For the transformation's own context (document()).
    xsltSecurityPrefsPtr Prefs() const { return prefs_; }
    // What the stylesheet's own file is read with.
    static constexpr int ParseOptions = XML_PARSE_NONET;

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    // The libxslt callbacks are plain functions without a pointer to the guard, so they find it
    // here. One slot is enough because the lock admits one guard at a time.
    static TXsltReadGuard *&current()
    {
        static TXsltReadGuard *guard = nullptr;
        return guard;
    }
    // A local file: the stylesheet itself (document('') may read it again),
    // or while compiling (no transformation context) a file in its folder.
    static int mayRead(xsltSecurityPrefsPtr, xsltTransformContextPtr ctxt, const char *path)
    {
        const TXsltReadGuard *g = current();
        if (!g || !path)
            return 0;
        // The canonical path resolves links and "..", so the comparison is between real locations.
        // A path that does not exist gives an empty string and is refused.
        const QString file = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
        if (file.isEmpty())
            return 0;
        if (file == g->stylesheet_)
            return 1;
        // For a stylesheet /s/a.xsl, an import of /s/b.xsl is allowed while compiling, when ctxt
        // is null; document('b.xsl') during the run has a context and is refused.
        return !ctxt && !ResolveInside(file, g->folder_).isEmpty() ? 1 : 0;
    }
    static xmlDocPtr load(const xmlChar *uri, xmlDictPtr dict, int options, void *ctxt, xsltLoadType type)
    {
        const TXsltReadGuard *g = current();
        if (!g)
            return nullptr;
        // libxslt asks for entity substitution and DTD loading by default when it loads an import,
        // so these flags are removed here and the rest is handed to the loader saved by the
        // constructor.
        options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE);
        return g->loader_(uri, dict, options | XML_PARSE_NONET, ctxt, type);
    }

    // Must stay the first member: it is locked before the process-wide settings are read and
    // released after they are restored.
    const std::lock_guard<std::mutex> lock_;
    const QString stylesheet_, folder_;
    xsltSecurityPrefsPtr prefs_;
    const xsltDocLoaderFunc loader_;
    xsltSecurityPrefsPtr const defaultPrefs_;
};

// The ADO data type of a field in the persistence schema.
QString rowsetType(TField *f, QString &extra)
{
    switch (f->DataType()) {
    case ftSmallint:
    case ftWord:
        return QStringLiteral("i2");
    case ftInteger:
    case ftAutoInc:
        return QStringLiteral("int");
    case ftLargeint:
        return QStringLiteral("i8");
    case ftBoolean:
        return QStringLiteral("boolean");
    case ftFloat:
        return QStringLiteral("float");
    case ftCurrency:
        extra = QStringLiteral("currency");
        return QStringLiteral("i8");
    case ftBCD:
        return QStringLiteral("number");
    case ftDate:
        return QStringLiteral("date");
    case ftTime:
        return QStringLiteral("time");
    case ftDateTime:
        return QStringLiteral("dateTime");
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
        return QStringLiteral("bin.hex");
    default:
        return QStringLiteral("string");
    }
}

// Must stay in step with rowsetType, which declares the type these texts are read as. The caller
// skips null fields before calling.
QString rowsetValue(TField *f)
{
    switch (f->DataType()) {
    case ftBoolean:
        return f->AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        // Up to 15 significant digits, with a point whatever the locale: 1234567.5 stays
        // "1234567.5", and 1e20 becomes "1e+20".
        return QString::number(f->AsFloat(), 'g', 15);
    case ftDate:
        return DateTimeToQDateTime(f->AsDateTime()).date().toString(Qt::ISODate);
    case ftTime:
        return DateTimeToQDateTime(f->AsDateTime()).time().toString(QStringLiteral("HH:mm:ss"));
    case ftDateTime:
        return DateTimeToQDateTime(f->AsDateTime()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
        // Two lower-case hex digits per byte: 0A FF becomes "0aff".
        return QString::fromLatin1(f->AsBytes().toHex());
    default:
        return f->AsString();
    }
}

} // namespace xmlexport_cpp

// Works through the name one UTF-16 unit at a time, then tests the first character of what is
// left. "Price (USD)" becomes "Price_USD", "(1)" becomes "_1" and an empty name "_". Different
// names can give the same result, so a caller that needs unique names must see to that itself.
QString XmlElementName(const QString &name)
{
    QString out;
    out.reserve(name.size() + 1);
    for (QChar c : name) {
        if (c == QLatin1Char('(') || c == QLatin1Char(')'))
            continue;
        out += xmlexport_cpp::nameChar(c) ? c : QLatin1Char('_');
    }
    if (out.isEmpty() || !xmlexport_cpp::nameStart(out.at(0)))
        out.prepend(QLatin1Char('_'));
    return out;
}

// ----------------------------------------------------------- TRowFieldWriter

TRowFieldWriter::TRowFieldWriter(QIODevice *device) : device_(device) {}

// Copies the text in runs: from marks the start of the part not yet written, so "a<b" is added as
// "a", "&lt;" and "b". Cuts fall at ASCII characters, so a surrogate pair is not split. An
// apostrophe can stay as it is because attribute values are put in double quotes.
void TRowFieldWriter::put(const QString &text, bool escape)
{
    if (!escape) {
        buffer_ += text.toUtf8();
        return;
    }
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char *entity = c == u'&' ? "&amp;" : c == u'"' ? "&quot;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : nullptr;
        if (!entity)
            continue;
        buffer_ += QStringView(text).mid(from, i - from).toUtf8();
        buffer_ += entity;
        from = i + 1;
    }
    buffer_ += QStringView(text).mid(from).toUtf8();
}

// Holds output back until 65536 bytes have gathered, unless forced. A short write counts as a
// failure.
void TRowFieldWriter::flush(bool force)
{
    if (buffer_.size() < (1 << 16) && !force)
        return;
    if (device_->write(buffer_) != buffer_.size())
        throw EInOutError(device_->errorString());
    buffer_.clear();
}

void TRowFieldWriter::Begin() { buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dataSet>"; }
void TRowFieldWriter::BeginRow() { buffer_ += "<row>"; }

// Belongs between BeginRow and EndRow. The name is attribute text, so the field name is kept as it
// is, without XmlElementName.
void TRowFieldWriter::Field(const QString &name, const QString &text)
{
    buffer_ += "<field name=\"";
    put(name, true);
    buffer_ += "\">";
    put(text, true);
    buffer_ += "</field>";
}

void TRowFieldWriter::EndRow()
{
    buffer_ += "</row>";
    // The size is tested once per row, so the buffer can grow past the limit by the length of a
    // row.
    flush(false);
}

void TRowFieldWriter::End()
{
    buffer_ += "</dataSet>";
    // The device holds the complete document only after this call; there is no destructor that
    // writes the rest.
    flush(true);
}

// -------------------------------------------------------------- TXMLExporter

void TXMLExporter::WriteData()
{
    using namespace xmlexport_cpp;
    // The choice of fields is made once. The schema and the rows both go by the index in kept, and
    // attrs runs parallel to it.
    QList<TField *> kept;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (TField *f = DataSet->Fields()[i]; !IsFieldSkipped(f))
            kept << f;
    TTarget target(FileName);
    QXmlStreamWriter w(target.Device());
    w.writeStartElement(QStringLiteral("xml"));
    w.writeAttribute(QStringLiteral("xmlns:s"), QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"));
    w.writeAttribute(QStringLiteral("xmlns:dt"), QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"));
    w.writeAttribute(QStringLiteral("xmlns:rs"), QStringLiteral("urn:schemas-microsoft-com:rowset"));
    w.writeAttribute(QStringLiteral("xmlns:z"), QStringLiteral("#RowsetSchema"));
    w.writeStartElement(QStringLiteral("s:Schema"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    w.writeStartElement(QStringLiteral("s:ElementType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    QStringList attrs;
    for (int i = 0; i < kept.size(); ++i) {
        TField *f = kept[i];
        // An attribute per field, by a valid name; the field's own name
        // rides along when it differs.
        QString attr = XmlElementName(f->FieldName());
        // "A B" and "A_B" both give "A_B", so the second becomes "A_B_". Duplicate attributes
        // would make a row malformed.
        while (attrs.contains(attr))
            attr += QLatin1Char('_');
        attrs << attr;
        w.writeStartElement(QStringLiteral("s:AttributeType"));
        w.writeAttribute(QStringLiteral("name"), attr);
        if (attr != f->FieldName())
            w.writeAttribute(QStringLiteral("rs:name"), f->FieldName());
        // Counts the kept fields from 1, so skipped fields leave no gaps.
        w.writeAttribute(QStringLiteral("rs:number"), QString::number(i + 1));
        w.writeAttribute(QStringLiteral("rs:nullable"), QStringLiteral("true"));
        w.writeStartElement(QStringLiteral("s:datatype"));
        QString dbtype;
        const QString type = rowsetType(f, dbtype);
        w.writeAttribute(QStringLiteral("dt:type"), type);
        if (!dbtype.isEmpty())
            w.writeAttribute(QStringLiteral("rs:dbtype"), dbtype);
        // A field of size 50 declares 50; a size of zero or less declares the largest signed
        // 32-bit number.
        if (type == QLatin1String("string"))
            w.writeAttribute(QStringLiteral("dt:maxLength"), QString::number(f->Size() > 0 ? f->Size() : 2147483647));
        w.writeEndElement();
        w.writeEndElement();
    }
    // An empty element stays open for attributes until the next element is written and needs no
    // writeEndElement; z:row below relies on the same.
    w.writeEmptyElement(QStringLiteral("s:extends"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    w.writeEndElement(); // ElementType
    w.writeEndElement(); // Schema
    w.writeStartElement(QStringLiteral("rs:data"));
    // A null field gets no attribute, while an empty string gets an empty one, so a reader can
    // tell the two apart.
    ForEachRecord([&] {
        w.writeEmptyElement(QStringLiteral("z:row"));
        for (int i = 0; i < kept.size(); ++i)
            if (!kept[i]->IsNull())
                w.writeAttribute(attrs[i], rowsetValue(kept[i]));
    });
    w.writeEndElement();
    w.writeEndElement();
    // Tested before Commit, so that a failed write raises and the target is dropped.
    if (w.hasError())
        throw EInOutError(saveFileFailure(FileName, target.Device()->errorString()));
    target.Commit();
}

// -------------------------------------------------------- TClientXMLExporter

void TClientXMLExporter::writeRecord(QXmlStreamWriter &w, TDataSet *ds)
{
    // Leaves the record element open on return. The caller has to end it, which lets writeNode
    // place child nodes inside the record.
    w.writeStartElement(xmlexport_cpp::recordElement);
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields()[i];
        if (IsFieldSkipped(f) || xmlexport_cpp::isSystemKey(f->FieldName()))
            continue;
        // There is no null test as in the rowset document: each field that is not skipped gets its
        // element in each record.
        w.writeTextElement(XmlElementName(f->FieldName()), f->AsString());
    }
}

void TClientXMLExporter::writeNode(QXmlStreamWriter &w, IExportBatchNode *node)
{
    // Writes one node and calls itself for the children inside each record. A node without a data
    // set gives an empty element, and its children are not visited.
    TDataSet *ds = node->NodeDataSet();
    w.writeStartElement(XmlElementName(node->NodeReportName()));
    if (ds) {
        TDataSet *saved = DataSet;
        // ForEachRecord takes no data set, so the member is switched to this node's for the walk.
        // The scope guard puts the parent's back, also on an exception, before the parent goes on
        // to its next record.
        DataSet = ds;
        const auto restore = OnScopeExit([&] { DataSet = saved; });
        const QList<IExportBatchNode *> children = node->ChildNodes();
        ForEachRecord([&] {
            // Has to come before the children are written, and for each record, or they would show
            // the rows of another parent record.
            if (!children.isEmpty())
                node->BindChildren();
            writeRecord(w, ds);
            for (IExportBatchNode *child : children)
                writeNode(w, child);
            w.writeEndElement(); // the record
        });
        if (ds->Filtered())
            ds->SetFiltered(false);
    }
    w.writeEndElement();
}

void TClientXMLExporter::WriteData()
{
    TADOExportList *list = Item ? Item->Owner : nullptr;
    IExportBatchReport *batch = list ? list->BatchReport : nullptr;
    // A batch of a single node is written as a flat table, like an export without a batch.
    const bool tree = batch && batch->GetNodeCount() > 1;
    QString name = tree ? batch->BatchName() : (list ? list->GetTableName() : QStringLiteral("Table1"));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The name serves both as root element and within the namespace: "My Report" gives
    // "My_ReportDataSet", and without an item it is "Table1DataSet".
    name = XmlElementName(name + QStringLiteral("DataSet"));
    xmlexport_cpp::TTarget target(FileName);
    // The declaration as the document library writes it: no encoding
    // attribute (UTF-8 by default).
    target.Device()->write("<?xml version=\"1.0\" standalone=\"yes\"?>\n");
    QXmlStreamWriter w(target.Device());
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartElement(name);
    w.writeDefaultNamespace(QStringLiteral("http://tempuri.org/%1.xsd").arg(name));
    if (tree) {
        // Runs before the root nodes and their data sets are asked for.
        batch->PrepareExport();
        const QList<IExportBatchNode *> roots = batch->RootNodes();
        if (!roots.isEmpty())
            DataSet = roots.first()->NodeDataSet();
        for (IExportBatchNode *node : roots)
            writeNode(w, node);
    } else {
        ForEachRecord([&] {
            writeRecord(w, DataSet);
            // Closes the record that writeRecord left open; a flat export has no children to put
            // in it.
            w.writeEndElement();
        });
    }
    w.writeEndElement();
    w.writeEndDocument();
    // The stream's error state is not tested in this method; a failed write shows up here, as
    // commit then fails.
    target.Commit();
}

// ------------------------------------------------------------- TXSLTExporter

TConnectionStringSettings TXSLTExporter::GetConnectionStringSettings()
{
    TConnectionStringSettings s;
    s.BuilderKind = 1;
    s.ShowFileMacros = false;
    s.Caption = AdoExportText(14);
    return s;
}

// Fixes the field list first, then keeps the writer's call order: Begin, a BeginRow and EndRow
// pair around the fields of each record, End. The raw export and both kinds of transformation use
// this method.
void TXSLTExporter::WriteRowFieldDocument(QIODevice *device)
{
    QList<TField *> kept;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (TField *f = DataSet->Fields()[i]; !IsFieldSkipped(f))
            kept << f;
    TRowFieldWriter w(device);
    w.Begin();
    ForEachRecord([&] {
        w.BeginRow();
        for (TField *f : kept)
            w.Field(f->FieldName(), f->AsString());
        w.EndRow();
    });
    w.End();
}

// ConnectionString holds the path of the stylesheet. When it is blank, the row/field document
// itself becomes the output, in UTF-8.
void TXSLTExporter::WriteData()
{
    const QString cs = ConnectionString.trimmed();
    XsltFile = cs.isEmpty() ? QString() : QFileInfo(ConnectionString).absoluteFilePath();
    if (!cs.isEmpty() && XsltFile.isEmpty())
        throw Exception(AdoExportText(11) + QStringLiteral(":\"%1\"").arg(ConnectionString));
    if (!XsltFile.isEmpty()) {
        if (!QFileInfo::exists(XsltFile))
            throw Exception(AdoExportText(12) + QStringLiteral(":\"%1\"").arg(XsltFile));
        // A virtual call: TDotNetXSLTexporter takes its way through a temporary file from here.
        TransformToFile();
        return;
    }
    xmlexport_cpp::TTarget target(QFileInfo(FileName).absoluteFilePath());
    WriteRowFieldDocument(target.Device());
    target.Commit();
}

// Encodes the text with the Ansi1251 encoder, whatever encoding the stylesheet's output had, since
// transformDocument has already decoded that.
void TXSLTExporter::saveText(const QString &text)
{
    xmlexport_cpp::TTarget target(QFileInfo(FileName).absoluteFilePath());
    const QByteArray bytes = TCodePageEncoder::Ansi1251().Encode(text);
    if (target.Device()->write(bytes) != bytes.size())
        throw EInOutError(xmlexport_cpp::saveFileFailure(FileName, target.Device()->errorString()));
    target.Commit();
}

void TXSLTExporter::TransformToFile() { saveText(Transform()); }

QString TXSLTExporter::Transform()
{
    if (XsltFile.isEmpty())
        return QString();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteRowFieldDocument(&buffer);
    // An empty file name makes transformDocument parse the bytes from memory.
    return transformDocument(buffer.data(), QString());
}

// Parses stylesheet and data, runs the transformation and answers its output as text. Data comes
// from documentFile when that is given, otherwise from document. The scope guards free things in
// reverse order: output bytes, result, context, data, stylesheet, and last the read guard, whose
// preferences the context uses.
QString TXSLTExporter::transformDocument(const QByteArray &document, const QString &documentFile)
{
    xmlexport_cpp::TXsltMessages messages;
    // Builds the exception without throwing it, adding the library messages gathered up to that
    // moment.
    const auto failure = [&](const QString &what) {
        QString text = QStringLiteral("XSLT stylesheet \"%1\": %2").arg(XsltFile, what);
        if (!messages.Text().isEmpty())
            text += QStringLiteral("\r\n") + messages.Text();
        return Exception(text);
    };
    const xmlexport_cpp::TXsltReadGuard guard(XsltFile);
    const int options = xmlexport_cpp::TXsltReadGuard::ParseOptions;
    const QByteArray styleName = QFile::encodeName(XsltFile);
    xmlDocPtr styleDoc = xmlReadFile(styleName.constData(), nullptr, options);
    if (!styleDoc)
        throw failure(QStringLiteral("the file does not parse"));
    // On success the stylesheet owns styleDoc and frees it with itself. On failure the document
    // still belongs to this method, hence the xmlFreeDoc below.
    xsltStylesheetPtr style = xsltParseStylesheetDoc(styleDoc);
    if (!style) {
        xmlFreeDoc(styleDoc);
        throw failure(QStringLiteral("the file is not a stylesheet"));
    }
    const auto freeStyle = OnScopeExit([&] { xsltFreeStylesheet(style); });
    // "rows.xml" is just the name given to the in-memory document; no such file is opened.
    xmlDocPtr doc = documentFile.isEmpty()
                        ? xmlReadMemory(document.constData(), int(document.size()), "rows.xml", nullptr, options)
                        : xmlReadFile(QFile::encodeName(documentFile).constData(), nullptr, options);
    if (!doc)
        throw failure(QStringLiteral("the data document does not parse"));
    const auto freeDoc = OnScopeExit([&] { xmlFreeDoc(doc); });
    // No file written, no folder made, no network reached, no file read but
    // the stylesheet's own.
    xsltTransformContextPtr ctxt = xsltNewTransformContext(style, doc);
    if (!ctxt)
        throw failure(QStringLiteral("the transformation cannot start"));
    const auto freeCtxt = OnScopeExit([&] { xsltFreeTransformContext(ctxt); });
    xsltSetCtxtSecurityPrefs(guard.Prefs(), ctxt);
    // These options apply to documents loaded during the run; the guard's loader filters them once
    // more.
    xsltSetCtxtParseOptions(ctxt, options);
    xmlDocPtr result = xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt);
    const auto freeResult = OnScopeExit([&] {
        if (result)
            xmlFreeDoc(result);
    });
    // A result alone does not prove success: xsl:message with terminate="yes" stops the run and
    // leaves a state other than XSLT_STATE_OK.
    if (!result || ctxt->state != XSLT_STATE_OK)
        throw failure(QStringLiteral("the transformation failed"));
    xmlChar *bytes = nullptr;
    int size = 0;
    // Serialises by the stylesheet's xsl:output rules. An empty result leaves bytes null and size
    // 0, which decodes to an empty text.
    if (xsltSaveResultToString(&bytes, &size, result, style) != 0)
        throw failure(QStringLiteral("the result cannot be written"));
    const auto freeBytes = OnScopeExit([&] { xmlFree(bytes); });
    // The bytes are in the encoding the stylesheet names, so the same name must be used to decode
    // them; without one it is UTF-8.
    const char *encoding = style->encoding ? reinterpret_cast<const char *>(style->encoding) : "UTF-8";
    QStringDecoder decoder(encoding);
    if (!decoder.isValid())
        throw failure(QStringLiteral("the output encoding %1 is unknown").arg(QString::fromLatin1(encoding)));
    return decoder.decode(QByteArrayView(reinterpret_cast<const char *>(bytes), size));
}

// ------------------------------------------------------- TDotNetXSLTexporter

QString TDotNetXSLTexporter::GetSourceFileName()
{
    // Worked out once and kept, so that writer and reader use the same name: "/out/rep.a.xml"
    // gives "/out/rep.a_source.xml", "/out/rep" gives "/out/rep_source". A name already set is
    // used as it is.
    if (SourceFileName.isEmpty()) {
        const QFileInfo fi(QFileInfo(FileName).absoluteFilePath());
        const QString suffix = fi.suffix();
        SourceFileName = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral("_source") +
                         (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    return SourceFileName;
}

void TDotNetXSLTexporter::TransformToFile()
{
    const QString source = GetSourceFileName();
    // Set up before the file is opened, so a partly written file is removed on failure too.
    // Clearing the name makes the next export derive it again from its own FileName.
    const auto cleanUp = OnScopeExit([&] {
        if (QFile::exists(source))
            QFile::remove(source);
        SourceFileName.clear();
    });
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            throw EInOutError(xmlexport_cpp::saveFileFailure(source, f.errorString()));
        WriteRowFieldDocument(&f);
        // Closed before Transform opens the same file by name, so that the buffered data is on
        // disk.
        f.close();
        NotifyObserver(DataSet);
    }
    const QString text = Transform();
    if (!XsltFile.trimmed().isEmpty())
        saveText(text);
}

// Expects the source file to have been written, as TransformToFile does; without it,
// transformDocument raises that the data document does not parse.
QString TDotNetXSLTexporter::Transform()
{
    if (XsltFile.trimmed().isEmpty())
        return QString();
    IProgressPtr progress;
    // Both the hook and the progress object it returns may be empty, hence the two tests. The
    // guard closes the progress also when the transformation raises.
    if (const TExportProgressHook &hook = ExportProgressHook())
        progress = hook(AdoExportText(17), 0);
    const auto close = OnScopeExit([&] {
        if (progress)
            progress->Close();
    });
    return transformDocument(QByteArray(), GetSourceFileName());
}

// Each factory hands ownership to the caller, through the common base class.
std::unique_ptr<TCustomExporter> CreateXMLExporter() { return std::make_unique<TXMLExporter>(); }
std::unique_ptr<TCustomExporter> CreateClientXMLExporter() { return std::make_unique<TClientXMLExporter>(); }
std::unique_ptr<TCustomExporter> CreateXSLTExporter() { return std::make_unique<TXSLTExporter>(); }
std::unique_ptr<TCustomExporter> CreateDotNetXSLTexporter() { return std::make_unique<TDotNetXSLTexporter>(); }
