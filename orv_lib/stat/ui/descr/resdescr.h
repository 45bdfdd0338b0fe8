#pragma once
// Resource descriptions: up to four rich-text descriptions of a resource of
// the registry, one per description type (0 the maker's internal
// description, 1 the maker's description, 2 the client's description, 3
// notes), kept in RES_DESCRIPTIONS; the database keeps every replaced text
// in RES_DESCRIPTIONS_HIS.
//
// The entry operations below open the editor (TformResDescriptionEdit,
// resdescredit.h) for a resource; a caller may offer ready-made phrases
// (attributes) that the user inserts into the text.
//
// Type 0 is stored scrambled with ScrambleToHex.  That is an obfuscation
// for the maker's texts, not a protection: anyone with the program reads
// them.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>

#include <memory>

class QWidget;
class TClientDataSet;
class TDataSet;
class TResourceInfo;
class IStatDescriptionEditor;

ORV_DECLARE_EXCEPTION(EResDescrError, Exception);

// The attributes a caller offers: rows of ID, NAME, TITLE and DESCRIPTION.
class IResDescriptionAttributes
{
public:
    virtual ~IResDescriptionAttributes() = default;
    virtual int GetCount() const = 0;
    // The column of the row with the id; empty when there is none.
    virtual QString GetName(int Id) const = 0;
    virtual QString GetTitle(int Id) const = 0;
    virtual QString GetDescription(int Id) const = 0;
    // The row of this NAME (without regard to case) is current when the
    // editor opens; empty: the first row.
    virtual QString GetCurrentName() const = 0;
    virtual void SetCurrentName(const QString &Name) = 0;
    // Appends a row whose ID is the number of rows before it plus one and
    // answers that id.
    virtual int Add(const QString &Name, const QString &Title, const QString &Description) = 0;
};
using IResDescriptionAttributesPtr = std::shared_ptr<IResDescriptionAttributes>;

// What the editor reads the attribute rows through.
class IAttributeDataSet
{
public:
    virtual ~IAttributeDataSet() = default;
    virtual TDataSet *GetDataSet() = 0;
};

class TResDescriptionAttributes : public IResDescriptionAttributes, public IAttributeDataSet
{
public:
    TResDescriptionAttributes();
    ~TResDescriptionAttributes() override;

    int GetCount() const override;
    QString GetName(int Id) const override;
    QString GetTitle(int Id) const override;
    QString GetDescription(int Id) const override;
    QString GetCurrentName() const override { return currentName_; }
    void SetCurrentName(const QString &Name) override { currentName_ = Name; }
    int Add(const QString &Name, const QString &Title, const QString &Description) override;
    TDataSet *GetDataSet() override;

private:
    QString column(int Id, const char *Field) const;
    std::unique_ptr<TClientDataSet> data_;
    QString currentName_;
};

// The user right dskCanEditDescriptionResource; false when it has no value.
bool CanEditDescriptionResource();
IResDescriptionAttributesPtr NewResDescriptionAttributes();
// Finds the resource by type number and code in the registry and edits its
// descriptions (EditResourceDescription).
bool ShowResourceDescriptionEditor(QWidget *Owner, int Type, const QString &Code,
                                   const IResDescriptionAttributesPtr &Attributes);
// Checks the right, opens the editor modally and saves the changed types
// when it closes with OK: true only then.  Without the right the refusal
// is shown; without a resource "Ресурс пока не сохранен"; a resource
// without a stored id raises EResDescrError.
bool EditResourceDescription(QWidget *Owner, TResourceInfo *Resource, const IResDescriptionAttributesPtr &Attributes);

// The description editor of the statistic reports (IStatDescriptionEditor
// of the report header): its entries become attributes.
std::unique_ptr<IStatDescriptionEditor> MakeStatResDescriptionEditor();
