#pragma once
// TDBFoldersTreeData: the data module of the folders beside a document
// chooser.  For every link of the documents' table marked as folders tree
// (the link's custom property IsFoldersTree=1) it makes a root level:
//   - folders of another table: one root cache over the rows of the table
//     the link refers to;
//   - folders of the documents' own hierarchy (the link refers to the
//     documents' table): a root cache of the top rows (the parent field
//     "is NULL") and a detail level under it, repeated 21 times, so that the
//     hierarchy shows at a fixed depth.
// Each root is registered under the documents' field that refers to it.
//
// The module belongs to the chooser that was current when it was made
// (CurrentFoldersChooser); the chooser gives it the documents' request,
// the lookup's dependent condition and the lookup's root event.

#include "orv_lib/proto/lists/dbdata.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

class TDBAccess;
class TDBCache;
class TDBRequest;
class TLinkInfo;

// What the folders' data module asks of the chooser it belongs to.
class IFoldersTreeChooser
{
public:
    virtual ~IFoldersTreeChooser() = default;
    // The document list's request (nullptr when the list has none).
    virtual TDBRequest *DocumentRequest() = 0;
    // The condition of the lookup's dependent lookups (empty when none).
    virtual QString DependentCondition(TDBRequest *Request) = 0;
    // The lookup's event on the root request of a self hierarchy.
    virtual void CreateFoldersTreeRoot(TDBRequest *Root) = 0;
};

// The chooser whose folders are being made (set only meanwhile).
IFoldersTreeChooser *&CurrentFoldersChooser();
// The documents' table of the folders being made.
QString &FoldersTreeTableName();

// The documents' field of a self link marked as folders tree, else of the
// table's first self link (empty when the table has none).
QString FoldersTreeParentField(TDBAccess *Access, const QString &TableName);

class TDBFoldersTreeData : public TDBData
{
    ORV_COMPONENT_CLASS(TDBFoldersTreeData, TDBData)
public:
    explicit TDBFoldersTreeData(QObject *Owner = nullptr);

    // The number of copies of the detail level below the root of a self
    // hierarchy.
    static constexpr int RepeatedLevels = 21;

    IFoldersTreeChooser *Chooser() const { return chooser_; }
    QString TableName() const { return tableName_; }
    // A root level for the link (see the unit's notes).
    void AddFolderLevel(TLinkInfo *Link);
    // Called with the detail level of a self hierarchy before it is
    // repeated (nothing here).
    virtual void FolderLevelHook(TDBCache *) {}
    // The documents' field that refers to the root of Cache (its topmost
    // master); the kernel error "FoldersTreeData error:  reference field
    // for specified cache was not found." for a root not registered.
    void FindReferenceField(TDBCache *Cache, QString &FieldName) const;
    // The roots with their reference fields, in creation order.
    const QList<QPair<TDBCache *, QString>> &Roots() const { return roots_; }

protected:
    void FormCreate() override;

private:
    TDBAccess *access() const;
    TDBCache *newLevel(const QString &Table);

    IFoldersTreeChooser *chooser_;
    QString tableName_;
    QList<QPair<TDBCache *, QString>> roots_;
};

// Start-up: registers the class with the component factory.
void InstallFoldersTreeData();
