#pragma once
// A file written under a temporary name next to its target and put in the
// target's place, whole, by commit(): an export that fails or is stopped
// leaves an earlier file as it was and no partial file.  Unlike QSaveFile,
// commit() does not wait for the data to reach the disk: an export file is
// made again at will, and that wait costs more than all the writing.

#include <QtCore/QFile>
#include <QtCore/QString>

class TReplaceFile
{
public:
    explicit TReplaceFile(const QString &target);
    TReplaceFile(const TReplaceFile &) = delete;
    TReplaceFile &operator=(const TReplaceFile &) = delete;
    // Without commit() the temporary file goes.
    ~TReplaceFile();

    // Creates the temporary file, with the permissions of the target when
    // it exists.
    bool open();
    qint64 write(const char *data, qint64 size) { return file_.write(data, size); }
    qint64 write(const QByteArray &data) { return file_.write(data); }
    bool seek(qint64 offset) { return file_.seek(offset); }
    // Writes what is buffered and puts the file in the target's place.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void cancelWriting();
    QString errorString() const { return error_.isEmpty() ? file_.errorString() : error_; }

private:
    QString target_;
    QFile file_;
    QString error_;
};
