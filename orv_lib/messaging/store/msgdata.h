#pragma once
// The message folders as cached data sets: one cache per inbox folder, the
// saved folder, the sent folder and, when the host set a discussion
// category, the discussion folder; every request runs without locks.

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/dbdata.h"

#include <QtCore/QPointer>

class TDBCache;
class TMsgFolder;

// A request that selects the messages of one inbox folder (not owned).
class TDBMsgRequest : public TDBRequest
{
    Q_OBJECT
public:
    explicit TDBMsgRequest(QObject *owner = nullptr) : TDBRequest(owner) {}
    QString ClassName() const override { return QStringLiteral("TDBMsgRequest"); }
    TMsgFolder *Folder = nullptr;
};

class TMsgDataModule : public TDBData
{
    ORV_COMPONENT_CLASS(TMsgDataModule, TDBData)
public:
    explicit TMsgDataModule(QObject *owner = nullptr);

    // The inherited creation, then the folder caches.
    void DBDataCreate();
    // Frees the module's caches and requests and builds the folders again.
    void BuildFolderCaches();
    // Title and filter of every inbox folder, its position kept.
    void RefreshFolders();
    // The discussion folder's cache, while it lives.
    TDBCache *DiscussionCache() const { return discussion_; }

    // The inbox folder's filter conditions, in where-group 1 of the request.
    static void BuildFolderFilter(TDBRequest *request, const TMsgFolder *folder);

protected:
    void FormCreate() override { DBDataCreate(); }

private:
    TDBCache *newFolder(TDBRequest *request, const QString &title);
    void refreshFolder(TDBCache *cache);
    QPointer<TDBCache> discussion_;
};

// Fills the request from a request document and adds the select item
// "ROOT" when it has none.
void LoadMsgRequest(TDBRequest *request, const QString &document);
