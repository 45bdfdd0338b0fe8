#pragma once
// An error report (".erf" file): the user's desktop when the error
// happened, the user's comments, the exceptions with their call stacks, the
// recorded variables and the marks drawn over the screenshot.
//
// File layout (little-endian, no padding, every block written on save):
//   int32 N, N bytes: zlib stream of a Windows bitmap file (N <= 0: none)
//   int32 M, M bytes: comment lines, each ended by CR LF (M <= 0: none)
//   int32 E, E exception records (only when bytes are left)
//   int32 G, G variable group records (only when bytes are left)
//   uint16 K, K mark records (only when bytes are left)
// Texts are the 8-bit bytes of the writer's code page and stay so in the
// model; they are decoded (Windows-1251) only to be shown.

#include "drawobjectlist.h"
#include "varsinfo.h"

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtGui/QImage>

class TErfReader;
class TErfWriter;

// The largest inflated screenshot a report may carry.
inline constexpr qint64 ErfMaxScreenshotBytes = qint64(64) * 1024 * 1024;

class TExceptionItem : public TObject
{
public:
    QByteArray Message;
    QByteArray Title;
    QList<QByteArray> CallStack;
};

class TExceptionList : public TObject
{
public:
    int Count() const { return int(items_.size()); }
    // "TExceptionList: Index "%d" out of bounds".
    TExceptionItem *Items(int Index) const;
    // A new empty item at the end; its index.
    int Add();
    void Delete(int Index);
    void Clear() { items_.clear(); }
    // The count, then the records; a record with blank message and title
    // and no call-stack line is dropped.
    void LoadFromStream(TErfReader &Stream);
    void SaveToStream(TErfWriter &Stream) const;

private:
    std::vector<std::unique_ptr<TExceptionItem>> items_;
};

// Lines split at CR, LF or CR LF; the text form ends every line by CR LF.
QList<QByteArray> ErfSplitLines(const QByteArray &Text);
QByteArray ErfJoinLines(const QList<QByteArray> &Lines);

class TErrorReportData : public TComponent
{
    Q_OBJECT
public:
    explicit TErrorReportData(QObject *Owner = nullptr);
    ~TErrorReportData() override;

    // Replaces the whole content by the file's.  A read error raises; what
    // was read before it stays in the model.
    void LoadFromFile(const QString &FileName);
    // The same from bytes in memory.
    void LoadFromBytes(const char *Data, qint64 Size);
    // Writes every block to a temporary file beside the target and puts it
    // in place; a failure leaves the target as it was.
    void SaveToFile(const QString &FileName);
    // The file's bytes.
    QByteArray SaveToBytes() const;

    const QImage &Screenshot() const { return screenshot_; }
    void SetScreenshot(const QImage &Image) { screenshot_ = Image; }
    const QList<QByteArray> &Comments() const { return comments_; }
    void SetComments(const QList<QByteArray> &Lines) { comments_ = Lines; }
    TExceptionList *Exceptions() const { return exceptions_.get(); }
    TVarsInfoGroups *VarGroups() const { return varGroups_.get(); }
    TDrawObjectsList *DrawObjects() const { return drawObjects_.get(); }

    // The Message of the exception whose block in the call-stack display
    // (last exception first, a title line and its call-stack lines each)
    // holds the 0-based line; the first exception's past the last block;
    // empty for a negative line or without exceptions.
    QByteArray GetExceptionMessageAtLine(int Line) const;

    // Called after a screenshot block was decoded, whether or not that
    // succeeded.
    void SetScreenshotLoadedHandler(const TNotifyEvent &Handler) { onScreenshotLoaded_ = Handler; }

private:
    void loadScreenshot(TErfReader &Stream);
    QImage screenshot_;
    QList<QByteArray> comments_;
    std::unique_ptr<TExceptionList> exceptions_;
    std::unique_ptr<TVarsInfoGroups> varGroups_;
    std::unique_ptr<TDrawObjectsList> drawObjects_;
    TNotifyEvent onScreenshotLoaded_;
};
