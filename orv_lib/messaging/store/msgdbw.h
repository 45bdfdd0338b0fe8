#pragma once
// Deletion and moderation on the receiving rows of one message.  The worker
// works on a data set positioned on the message row and on the message's
// receiving rows (given, or loaded into a cache of its own); every change
// is posted row by row.  A walk over the receiving rows disables their
// controls and saves the position first: a walk that runs to the end puts
// it back, one that answers early stays on the row where it stopped.

#include <QtCore/QPointer>

#include <memory>

class TDataSet;
class TDBCache;
class TDBRequest;

class TMsgDbwMessage
{
public:
    TMsgDbwMessage();
    ~TMsgDbwMessage();
    TMsgDbwMessage(const TMsgDbwMessage &) = delete;
    TMsgDbwMessage &operator=(const TMsgDbwMessage &) = delete;

    // Without receiving rows the current message's rows are loaded into the
    // worker's own cache.
    void Bind(TDataSet *message, TDataSet *receiving = nullptr);
    TDataSet *Message() const { return message_; }
    TDataSet *Receiving() const { return receiving_; }

    void DisableControls();
    void EnableControls();

    void DeleteForRecipient(int userId);
    void DeleteForAll();
    void AdmitAll();
    void AdmitOne(int receivingId);
    void RejectAll();
    void RejectOne(int receivingId);
    // On the current receiving row (in edit).
    void AdmitRow();
    void RejectRow();

    bool AllDeleted();
    bool CanDeleteFully();
    void PurgeIfUnused();
    bool HasExternalSending();

private:
    TDBCache *ownCache();
    bool waits() const;
    bool locateRow(int receivingId);
    TDataSet *message_ = nullptr;
    TDataSet *receiving_ = nullptr;
    std::unique_ptr<TDBRequest> request_;
    std::unique_ptr<TDBCache> cache_;
};
