#pragma once
// File streams with an optional write buffer, and the base of the text file
// writers of the data-set exports.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class TField;

ORV_DECLARE_EXCEPTION(EInOutError, Exception);

// A file created empty (or truncated) for reading and writing.  With a
// buffer size above 0 writes collect in memory and go to the file once the
// buffer grows past that size.  Write failures raise EWriteError.
class TBufFileStream
{
public:
    // Raises EFileStreamError when the file cannot be created.
    TBufFileStream(const QString &fileName, int bufferSize);
    ~TBufFileStream(); // flushes (a failure is swallowed)
    TBufFileStream(const TBufFileStream &) = delete;
    TBufFileStream &operator=(const TBufFileStream &) = delete;

    // The count written to the file; 0 when the data went to the buffer.
    qint64 Write(const char *data, qint64 count);
    qint64 Write(const QByteArray &data) { return Write(data.constData(), data.size()); }
    // The text as UTF-8; the bytes written (also when buffered).
    qint64 WriteText(const QString &text);
    // texts 0..highIndex one after another.
    qint64 WriteTexts(const QStringList &texts, int highIndex);
    qint64 Read(char *data, qint64 count);
    qint64 Seek(qint64 position);
    qint64 Size();
    void Flush();
    // The whole of source (from its start) appended to this file.
    void CopyFrom(TBufFileStream &source);
    // Flushes and closes the file (raises on a failed flush).
    void Close();
    const QString &FileName() const { return fileName_; }

private:
    void writeRaw(const char *data, qint64 count);

    QString fileName_;
    QFile file_;
    int bufferSize_ = 0;
    QByteArray buffer_;
    bool flushing_ = false;
};

class TCustomTextWriter
{
public:
    virtual ~TCustomTextWriter();
    // Creates the writer and opens it.
    static std::unique_ptr<TCustomTextWriter> Create(const QString &fileName, int bufferSize);

    // Integers: empty when null, else their text; floats and currency: 15
    // significant digits; dates and date-times: "dd.MM.yyyy"; others: the
    // field's text.
    virtual QString FieldText(TField *field);
    virtual QString GetFilter() const { return QStringLiteral("Text file (*.txt)|*.txt"); }
    virtual QString GetDefaultExt() const { return QStringLiteral("txt"); }
    // Raises "FileName is empty!" for an empty name; else creates Stream.
    virtual void Open();
    // Appends CR LF when newLine; true.
    virtual bool WriteText(const QString &text, bool newLine = false);
    qint64 WriteTexts(const QStringList &texts, int highIndex);

    const QString &FileName() const { return fileName_; }
    const QString &Folder() const { return folder_; }
    int BufferSize() const { return bufferSize_; }
    TBufFileStream *Stream() const { return stream_.get(); }

protected:
    TCustomTextWriter(const QString &fileName, int bufferSize);
    std::unique_ptr<TBufFileStream> stream_;

private:
    QString fileName_;
    QString folder_;
    int bufferSize_ = 0;
};
