#pragma once
// Named shared memory and named events between processes, on POSIX shared
// memory and named semaphores.  Every object is created owner-only (0600).
//
// A Windows object name ("Global\Name") becomes a POSIX name: the namespace
// of the process (empty normally; tests set their own so that runs do not
// meet), then the name with every "\" and "/" replaced by "_", behind one
// "/".  Names too long for the system are cut and end in a hash of the whole.
//
// Events: an auto-reset event is a semaphore that holds 0 or 1; waiting takes
// the signal.  A manual-reset event puts the signal back after a successful
// wait, so it stays signalled for every waiter until reset.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <semaphore.h>

namespace orvwin {

void SetObjectNamespace(const QString &ns);
QString ObjectNamespace();
QByteArray PosixObjectName(const QString &windowsName);

// A named file mapping.
class TSharedMemory
{
public:
    TSharedMemory() = default;
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory &) = delete;
    TSharedMemory &operator=(const TSharedMemory &) = delete;

    // Opens an existing mapping; false when it does not exist or cannot be
    // opened.
    bool Open(const QString &name, bool writable);
    // Creates (or opens and resizes) a mapping of size bytes.
    bool Create(const QString &name, qint64 size);
    // Maps the whole object; nullptr on failure.
    unsigned char *Map();
    void Unmap();
    void Close();
    qint64 Size() const { return size_; }
    static bool Unlink(const QString &name);

private:
    int fd_ = -1;
    bool writable_ = false;
    qint64 size_ = 0;
    void *addr_ = nullptr;
};

class TNamedEvent
{
public:
    TNamedEvent() = default;
    ~TNamedEvent();
    TNamedEvent(const TNamedEvent &) = delete;
    TNamedEvent &operator=(const TNamedEvent &) = delete;

    // Creates the event with its initial state, or opens it when it exists
    // (its state is then left as it is).  created tells which happened.
    bool CreateOrOpen(const QString &name, bool manualReset, bool initialState, bool *created = nullptr);
    bool Open(const QString &name, bool manualReset);
    void Close();
    bool IsOpen() const { return sem_ != SEM_FAILED; }
    // Waits up to timeoutMs; true when signalled.
    bool Wait(int timeoutMs);
    void Set();
    void Reset();
    // For tests: whether the event is signalled now (without taking it).
    bool IsSignalled() const;
    static bool Unlink(const QString &name);

private:
    sem_t *sem_ = SEM_FAILED;
    bool manual_ = false;
};

} // namespace orvwin
