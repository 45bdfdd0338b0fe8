/*
 * Changes the deletion, read and moderation marks on one message's receiving rows and removes the
 * message row once nothing needs it. Bind must run first, since the other methods go straight to
 * the data sets it stores. The delete and reject paths set their marks, then ask AllDeleted or
 * CanDeleteFully, and on a yes pass to PurgeIfUnused, which makes its own last checks. The bulk
 * changes and the questions about rows share one walk helper, whose callback decides whether to
 * stop.
 */
#include "orv_lib/messaging/store/msgdbw.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"

namespace msgdbw_cpp {

// A null mark counts as false, so a row that was never marked reads as unread, undeleted and not
// waiting.
bool flag(TDataSet *ds, const char *name)
{
    TField *f = ds->FieldByName(QLatin1String(name));
    return !f->IsNull() && f->AsBoolean();
}

int integer(TDataSet *ds, const char *name) { return ds->FieldByName(QLatin1String(name))->AsInteger(); }

// A walk over every row; Visit answers true to stop there.  The position
// comes back when the walk runs to the end.
template <class F>
bool walk(TDataSet *ds, F Visit)
{
    ds->DisableControls();
    // The guard turns the controls on again on both ways out, the early return included.
    const auto enable = OnScopeExit([&] { ds->EnableControls(); });
    const TBookmark saved = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (Visit())
            return true;
    if (!saved.isEmpty())
        ds->GotoBookmark(saved);
    return false;
}

} // namespace msgdbw_cpp

TMsgDbwMessage::TMsgDbwMessage() = default;
TMsgDbwMessage::~TMsgDbwMessage() = default;

TDBCache *TMsgDbwMessage::ownCache()
{
    // Built once and kept for later binds. request_ is declared before cache_ in the class, so the
    // cache is destroyed first, while the request it points to still exists.
    if (!cache_) {
        request_ = std::make_unique<TDBRequest>();
        request_->SetDBAccess(TDBAccess::GetDefaultDBAccess());
        request_->NoLock = true;
        cache_ = std::make_unique<TDBCache>();
        cache_->SetAccess(request_->DBAccess());
        cache_->SetRequest(request_.get());
    }
    return cache_.get();
}

void TMsgDbwMessage::Bind(TDataSet *message, TDataSet *receiving)
{
    message_ = message;
    receiving_ = receiving;
    if (receiving_)
        return;
    TDBCache *cache = ownCache();
    // The cache is reused, so the rows of the message bound before are closed first. Equal lower
    // and upper bounds then narrow the range to a single message id.
    if (cache->Active())
        cache->Close();
    const int id = msgdbw_cpp::integer(message_, "MSG_MESSAGES_ID");
    cache->LoadRange(QStringLiteral("MSG_RECEIVING"), QStringLiteral("MESSAGES_ID"), {id}, {id});
    receiving_ = cache;
}

void TMsgDbwMessage::DisableControls()
{
    message_->DisableControls();
    receiving_->DisableControls();
}

void TMsgDbwMessage::EnableControls()
{
    message_->EnableControls();
    receiving_->EnableControls();
}

void TMsgDbwMessage::DeleteForRecipient(int userId)
{
    if (receiving_->Locate(QStringLiteral("USER_TYPE;USER_ID"), QVariantList{0, userId}, 0)) {
        receiving_->Edit();
        // An unread row is marked read with the current time as it is deleted; a row already read
        // keeps its first read time.
        if (!msgdbw_cpp::flag(receiving_, "READED")) {
            receiving_->FieldByName(QStringLiteral("READED"))->SetAsBoolean(true);
            receiving_->FieldByName(QStringLiteral("READ_DATE_TIME"))->SetAsDateTime(Now());
        }
        receiving_->FieldByName(QStringLiteral("DELETED"))->SetAsBoolean(true);
        receiving_->Post();
    }
    if (AllDeleted())
        PurgeIfUnused();
}

void TMsgDbwMessage::DeleteForAll()
{
    message_->Edit();
    message_->FieldByName(QStringLiteral("MSG_MESSAGES_DELETED"))->SetAsBoolean(true);
    message_->Post();
    // The receiving rows keep their own marks here; a recipient who has read the message and not
    // deleted it holds it back.
    if (CanDeleteFully())
        PurgeIfUnused();
}

bool TMsgDbwMessage::waits() const { return msgdbw_cpp::flag(receiving_, "MODERATION_REQUIRED"); }

bool TMsgDbwMessage::locateRow(int receivingId)
{
    // A row that is found but does not wait for moderation gives false, so AdmitOne and RejectOne
    // leave decided rows alone.
    return receiving_->Locate(QStringLiteral("MSG_RECEIVING_ID"), receivingId, 0) && waits();
}

void TMsgDbwMessage::AdmitRow()
{
    // Clearing the read and saved marks lets the message reach the recipient as a new, unread one.
    receiving_->FieldByName(QStringLiteral("MODERATION_REQUIRED"))->SetAsBoolean(false);
    receiving_->FieldByName(QStringLiteral("READED"))->SetAsBoolean(false);
    receiving_->FieldByName(QStringLiteral("READ_DATE_TIME"))->Clear();
    receiving_->FieldByName(QStringLiteral("SAVED"))->SetAsBoolean(false);
}

void TMsgDbwMessage::RejectRow()
{
    receiving_->FieldByName(QStringLiteral("MODERATION_REQUIRED"))->SetAsBoolean(false);
    receiving_->FieldByName(QStringLiteral("DELETED"))->SetAsBoolean(true);
}

void TMsgDbwMessage::AdmitAll()
{
    msgdbw_cpp::walk(receiving_, [&] {
        if (waits()) {
            receiving_->Edit();
            AdmitRow();
            receiving_->Post();
        }
        return false;
    });
}

void TMsgDbwMessage::AdmitOne(int receivingId)
{
    if (!locateRow(receivingId))
        return;
    receiving_->Edit();
    AdmitRow();
    receiving_->Post();
}

void TMsgDbwMessage::RejectAll()
{
    msgdbw_cpp::walk(receiving_, [&] {
        if (waits()) {
            receiving_->Edit();
            RejectRow();
            receiving_->Post();
        }
        return false;
    });
    if (AllDeleted())
        PurgeIfUnused();
}

void TMsgDbwMessage::RejectOne(int receivingId)
{
    if (locateRow(receivingId)) {
        receiving_->Edit();
        RejectRow();
        receiving_->Post();
    }
    if (AllDeleted())
        PurgeIfUnused();
}

bool TMsgDbwMessage::AllDeleted()
{
    TField *mark = message_->FindField(QStringLiteral("MSG_MESSAGES_DELETED"));
    if (!mark)
        mark = message_->FieldByName(QStringLiteral("DELETED"));
    if (mark->IsNull() || !mark->AsBoolean())
        return false;
    // The walk stops at the first undeleted row, so a stop means no. With no receiving rows the
    // message's own mark decides.
    return !msgdbw_cpp::walk(receiving_, [&] { return !msgdbw_cpp::flag(receiving_, "DELETED"); });
}

bool TMsgDbwMessage::CanDeleteFully()
{
    const int sender = msgdbw_cpp::integer(message_, "SENDER_ID");
    return !msgdbw_cpp::walk(receiving_, [&] {
        // The sender's own copy does not block. Among the others an unread row does not block by
        // itself; a read and undeleted one does, as does an external send status of 1.
        if (msgdbw_cpp::integer(receiving_, "USER_TYPE") == 0 && msgdbw_cpp::integer(receiving_, "USER_ID") == sender)
            return false;
        return (msgdbw_cpp::flag(receiving_, "READED") && !msgdbw_cpp::flag(receiving_, "DELETED")) ||
               msgdbw_cpp::integer(receiving_, "EXTERNAL_SEND_STATUS") == 1;
    });
}

bool TMsgDbwMessage::HasExternalSending()
{
    return msgdbw_cpp::walk(receiving_, [&] { return msgdbw_cpp::integer(receiving_, "EXTERNAL_SEND_STATUS") == 1; });
}

void TMsgDbwMessage::PurgeIfUnused()
{
    // A message with a category stays, as does one with an external send status of 1 on any row,
    // the sender's included. Only the message row is deleted here.
    if (msgdbw_cpp::integer(message_, "CATEGORY") == 0 && !HasExternalSending())
        message_->Delete();
}
