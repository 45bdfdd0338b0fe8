#pragma once
// XML exporters: the record-set persistence document (type 6), the client
// data-set document with its batch-report nesting (type 7), and the
// row/field document, written as it is or turned by an XSLT 1.0 stylesheet
// (types 8 and 9).  Stylesheets run without the right to write files,
// create folders or reach the network.

#include "orv_lib/rgen_lib/export/adoexport.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

class QIODevice;
class QXmlStreamWriter;

// A node of a batch report as the client XML export walks it.
class IExportBatchNode
{
public:
    virtual ~IExportBatchNode() = default;
    virtual TDataSet *NodeDataSet() = 0;
    virtual QString NodeReportName() = 0;
    virtual QList<IExportBatchNode *> ChildNodes() = 0;
    // Binds the children's data to the node data set's current record.
    virtual void BindChildren() = 0;
};

// A batch report: its name, its node count, its preparation before the
// export and its first-level nodes (node 0 and its following siblings).
class IExportBatchReport
{
public:
    virtual ~IExportBatchReport() = default;
    virtual QString BatchName() = 0;
    virtual int GetNodeCount() = 0;
    virtual void PrepareExport() = 0;
    virtual QList<IExportBatchNode *> RootNodes() = 0;
};

// An element name made of a field or node name: blanks become "_", "(" and
// ")" go, any other character a name cannot hold becomes "_", and a name
// that cannot start as it does gets a leading "_".
QString XmlElementName(const QString &name);

// The row/field document, byte for byte: UTF-8, no line breaks, "&", '"',
// "<" and ">" escaped.
class TRowFieldWriter
{
public:
    explicit TRowFieldWriter(QIODevice *device);
    void Begin();
    void BeginRow();
    void Field(const QString &name, const QString &text);
    void EndRow();
    void End();

private:
    void put(const QString &text, bool escape);
    void flush(bool force);
    QIODevice *device_;
    QByteArray buffer_;
};

class TXMLExporter : public TCustomExporter
{
public:
    bool UsesFileName() override { return true; }
    void WriteData() override;
};

class TClientXMLExporter : public TCustomExporter
{
public:
    bool UsesFileName() override { return true; }
    void WriteData() override;

private:
    void writeRecord(QXmlStreamWriter &w, TDataSet *ds);
    void writeNode(QXmlStreamWriter &w, IExportBatchNode *node);
};

class TXSLTExporter : public TCustomExporter
{
public:
    bool UsesFileName() override { return true; }
    void WriteData() override;
    static TConnectionStringSettings GetConnectionStringSettings();

    // Writes the result of the stylesheet to FileName.
    virtual void TransformToFile();
    // The transformation of the row/field document by XsltFile, as text.
    virtual QString Transform();

    QString XsltFile;

protected:
    // The row/field document of the data set onto the device.
    void WriteRowFieldDocument(QIODevice *device);
    // The transformation of the document by XsltFile (its output bytes and
    // their encoding); raises naming the stylesheet.
    QString transformDocument(const QByteArray &document, const QString &documentFile);
    void saveText(const QString &text);
};

class TDotNetXSLTexporter : public TXSLTExporter
{
public:
    void TransformToFile() override;
    QString Transform() override;
    // "<folder>/<name>_source<ext>" of FileName.
    QString GetSourceFileName();
    QString SourceFileName;
};

std::unique_ptr<TCustomExporter> CreateXMLExporter();
std::unique_ptr<TCustomExporter> CreateClientXMLExporter();
std::unique_ptr<TCustomExporter> CreateXSLTExporter();
std::unique_ptr<TCustomExporter> CreateDotNetXSLTexporter();
