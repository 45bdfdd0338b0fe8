#pragma once
// The resource registry: resources (tables, statistic reports, templates,
// screen forms ...) found by code or alias from a storage that a host
// program supplies, with their aliases and the links between them.  The
// storage class is a process-wide setting that nothing in this system sets:
// every look-up then answers none (and each key is asked once), and the
// registering and changing operations do nothing.
//
// An owner class (TResources or a subclass naming itself) has one registry
// list, made on first use and kept for the life of the process.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMultiHash>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

class TDataSet;
class TIniFileFake;
class TObject;
class TResourceInfo;
class TResourceInfoList;
class TResourceList;
class TStatDrilldownParams;
struct TStatDrilldown;

ORV_DECLARE_EXCEPTION(TResourcesError, Exception);

// The descriptor of the resource a caller registers links from.
class IParentResourceLink
{
public:
    virtual ~IParentResourceLink() = default;
    virtual int GetResType() const = 0;
    virtual QString GetResCode() const = 0;
    virtual int GetLinkKind() const = 0;
    virtual QString GetArgument() const = 0;
    virtual bool GetIsOwner() const = 0;
};
using IParentResourceLinkPtr = std::shared_ptr<IParentResourceLink>;

class TParentResourceLink : public IParentResourceLink
{
public:
    TParentResourceLink(int Type, const QString &Code, int LinkKind, const QString &Argument, bool Owner)
        : type_(Type), code_(Code), kind_(LinkKind), argument_(Argument), owner_(Owner)
    {
    }
    int GetResType() const override { return type_; }
    QString GetResCode() const override { return code_; }
    int GetLinkKind() const override { return kind_; }
    QString GetArgument() const override { return argument_; }
    bool GetIsOwner() const override { return owner_; }

private:
    int type_;
    QString code_;
    int kind_;
    QString argument_;
    bool owner_;
};

// The storage a host program plugs in.  Data sets it answers are handed
// back through ReleaseData.  Resource rows: RESOURCE_ID (integer),
// RESOURCE_CODE, RESOURCE_TYPE (a type code), STORED, DELETED_RESOURCE,
// HERE_DELETED and optionally SYSTEM and STOP_LIST (Booleans).  Alias rows:
// ALIAS_CODE, MAIN_ALIAS (Boolean), RES_ALIAS_ID (integer).  Link rows:
// RES_LINKS_ID, RES_TYPE, RES_CODE, MASTER_RES_TYPE, MASTER_RES_CODE,
// GFC_ID, GFC_ARGUMENT, IS_MASTER_OWNER.
class IResourceStorage
{
public:
    virtual ~IResourceStorage() = default;
    virtual void Reset() {}
    virtual void GetCodePrefix(int Kind, QString &Prefix) = 0;
    virtual void ReleaseData(TDataSet *Data) = 0;
    virtual TDataSet *GetLinks(TResourceInfo *Resource) = 0;
    virtual TDataSet *FindByCode(int Type, const QString &Code) = 0;
    virtual TDataSet *FindByAlias(int Type, const QString &Alias) = 0;
    virtual TDataSet *GetAliases(TResourceInfo *Resource) = 0;
    virtual void ResourceStored(TResourceInfo *) {}
    virtual void AliasStored(TResourceInfo *) {}
    virtual void LinkStored(TResourceInfo *) {}
    virtual void ResourceRemoved(TResourceInfo *) {}
    virtual void DeleteLink(const QVariant &LinkId, const QVariant &OtherId) = 0;
    virtual void DeleteResource(const QVariant &ResourceId) = 0;
};
// Makes the storage of a registry list; empty: no storage.
using TResourceStorageClass = std::function<std::unique_ptr<IResourceStorage>()>;

// The process-wide storage class (empty by default; no deliverable sets
// it).  A registry list made afterwards gets a storage of it.
void SetResourceStorageClass(const TResourceStorageClass &StorageClass);
TResourceStorageClass GetResourceStorageClass();

class TResourceAliasInfo
{
public:
    QVariant Id; // RES_ALIAS_ID
    QString Code;
    bool MainAlias = false;
    TResourceInfo *Resource = nullptr;
};

class TResourceLinkInfo
{
public:
    QVariant Id;
    TResourceInfo *Resource = nullptr;
    TResourceInfo *Other = nullptr;
    int LinkKind = 0;
    QString Argument;
    bool Owner = false;
};

// Links of one direction; the "to" list of a resource owns its links, the
// "from" list of the other resource holds the same links.
using TResourceLinkList = QList<TResourceLinkInfo *>;

struct TResourceExtInfo {
    TResourceLinkList LinksTo;
    TResourceLinkList LinksFrom;
    TResourceLinkList ModuleLinks;
    QStringList Strings;
};

class TResourceInfo
{
public:
    TResourceInfo(TResourceInfoList *Owner, const QString &Code);
    // Removes the links other resources hold to it and takes it out of its
    // list and of the look-up cache.
    ~TResourceInfo();
    TResourceInfo(const TResourceInfo &) = delete;
    TResourceInfo &operator=(const TResourceInfo &) = delete;

    QVariant Id; // RESOURCE_ID; empty for a resource not stored
    int Type = 0;
    QString Code; // upper-cased
    bool Stored = false;
    bool System = false;
    std::optional<bool> StopList;
    bool Deleted = false;
    bool HereDeleted = false;
    bool LinksLoaded = false;
    TResourceInfoList *OwnerList;
    QList<TResourceAliasInfo *> Aliases; // owned
    TResourceExtInfo &Extension();
    bool HasExtension() const { return bool(ext_); }

private:
    std::unique_ptr<TResourceExtInfo> ext_;
};

// The resources of one type keyed by code (letter case ignored), owned.
class TResourceInfoList
{
public:
    TResourceInfoList(TResourceList *List, int Type) : List(List), Type(Type) {}
    ~TResourceInfoList();
    TResourceList *List;
    int Type;
    QHash<QString, TResourceInfo *> Items;
    QList<QString> Tried; // keys asked of the storage without result
    bool Clearing = false;
    TResourceInfo *Find(const QString &Code) const;
};

// The aliases of one type keyed by alias code (an alias code of several
// resources has several entries).
class TResourceAliasInfoList
{
public:
    explicit TResourceAliasInfoList(int Type) : Type(Type) {}
    int Type;
    QMultiHash<QString, TResourceAliasInfo *> Items; // not owned
    QList<QString> Tried;
};

// The registry list of one owner class.
class TResourceList
{
public:
    explicit TResourceList(const TResourceStorageClass &StorageClass);
    ~TResourceList();
    TResourceList(const TResourceList &) = delete;
    TResourceList &operator=(const TResourceList &) = delete;

    IResourceStorage *Storage() const { return storage_.get(); }
    TResourceInfoList *TypeList(int Type);
    TResourceAliasInfoList *AliasList(int Type);
    // Resets the storage, frees every resource and alias, empties the cache.
    void Clear();

    struct TCacheEntry {
        int Type = -1;
        QString Key;
        TResourceInfo *Resource = nullptr;
    };
    TCacheEntry ResByCode, ResByAlias, AliasByCode;
    bool LinksLoaded = false;
    void Forget(TResourceInfo *Resource);

private:
    std::unique_ptr<IResourceStorage> storage_;
    QHash<int, TResourceInfoList *> types_;
    QHash<int, TResourceAliasInfoList *> aliases_;
};

// The owner class of a registry: an instance stands for its class.
class TResources
{
public:
    virtual ~TResources() = default;
    // The key of the owner's registry list.
    virtual QString ClassName() const { return QStringLiteral("TResources"); }
    // The storage class of the owner: the process-wide one.
    virtual TResourceStorageClass GetStorageClass() const { return GetResourceStorageClass(); }

    TResourceList &List() const;
    IResourceStorage *GetResourceStorage() const { return List().Storage(); }
    // Needs a storage: raises TResourcesError without one.
    void GetResourceOwnerPrefix(int Kind, QString &Prefix) const;
    TResourceInfo *FindResourceByCode(int Type, const QString &Code) const;
    TResourceInfo *FindResourceByAlias(int Type, const QString &Alias) const;
    // The name of the first reference of Text (trimmed, not empty), else
    // Text itself.
    void ResolveResourceRef(int Type, const QString &Text, QString &Result) const;
    void ResolveLinkedCode(const IParentResourceLinkPtr &Parent, int Type, const QString &Name,
                           QString &Result) const;
    IParentResourceLinkPtr CreateParentResourceLink(int Type, const QString &Code, int LinkKind,
                                                    const QString &Argument) const;
    IParentResourceLinkPtr CreateOwnerResourceLink(int Type, const QString &Code, int LinkKind,
                                                   const QString &Argument) const;
    void DeleteResource(int Type, const QString &Code) const;
    void DeleteResourceLink(int MasterType, const QString &MasterCode, int Type, const QString &Code) const;
    bool CheckResourceAccess(TResourceInfo *Resource, QString &Message) const;

    // Switched off in this system: they do nothing.
    TResourceInfo *RegisterResourceLink(const IParentResourceLinkPtr &Parent, int Type, const QString &Code,
                                        bool Flag) const;
    void MarkResourceStored(int Type, const QString &Code) const;
    void RenameResource(int Type, const QString &OldCode, const QString &NewCode) const;
    void DeleteResourceByCode(int Type, const QString &Code, bool Flag) const;
    void LoadResourceLinks(TResourceInfo *Resource) const;
    void NotifyResourceChanged(TResourceInfo *Resource) const;
};

// The owner class the reference helpers use.
const TResources &Resources();

// Frees every registry list (at the end of a program, or a test).
void FreeResourceLists();

// The process-wide hooks of the registry, empty by default.
using TResourceAccessCheck = std::function<bool(TResourceInfo *Resource, QString &Message)>;
void SetResourceAccessCheck(const TResourceAccessCheck &Check);

// The abstract base of the drill-down processor of a report definition:
// the bindings of its result fields (by alias).
class TDrilldownBaseProcessor
{
public:
    virtual ~TDrilldownBaseProcessor() = default;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual TStatDrilldownParams *GetDrilldownParams() = 0;
    virtual void LoadDrilldownParams(TIniFileFake *Ini) = 0;
    virtual void SaveDrilldownParams(TIniFileFake *Ini) = 0;
    virtual TStatDrilldown *AddDrilldownFieldParams(const QString &Alias) = 0;
    virtual TStatDrilldown *FindDrilldownFieldParams(const QString &Alias) = 0;
    virtual void DeleteDrilldownFieldParams(const QString &Alias) = 0;
    virtual void EditDrilldownLinkParams(const QString &Alias) = 0;
};
