#pragma once
// The progress interface of long operations: the wait window implements it,
// and code that runs long work (a cached data set applying its changes, a
// language store import) keeps it to report steps and to learn whether the
// user asked to stop.

#include <QtCore/QRect>
#include <QtCore/QString>

#include <memory>

class IProgress
{
public:
    virtual ~IProgress() = default;
    virtual void SetMessage(const QString &Text) = 0;
    virtual void SetMax(int N) = 0;
    virtual void SetPosition(int N) = 0;
    virtual void StepIt() = 0;
    virtual void GetBounds(QRect &R) const = 0;
    virtual void SetBounds(const QRect &R) = 0;
    virtual bool IsStopRequested() = 0;
    virtual void ShowProgress(const QString &Msg, int Max) = 0;
    virtual void Close() = 0;
};
using IProgressPtr = std::shared_ptr<IProgress>;
