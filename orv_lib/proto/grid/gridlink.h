#pragma once
// What every grid shares below its view: the data link that maps grid
// columns to fields and passes the data set's notifications on, the list of
// selected records kept in the data set's bookmark order, and the grid
// unit's routines.

#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QStringList>

ORV_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

// The notifications the data link passes to its grid (the view implements
// them).
class TGridLinkClient
{
public:
    virtual ~TGridLinkClient() = default;
    virtual void LinkActive(bool active) = 0;
    virtual void DataChanged() = 0;
    virtual void Scroll(int distance) = 0;
    virtual void EditingChanged() = 0;
    virtual void RecordChanged(TField *field) = 0;
    virtual void LayoutChanged() = 0;
    // Selects the column of field; true when the grid then shows its editor
    // on it.
    virtual bool FocusField(TField *field) { (void)field; return false; }
    // Writes the editor's text into the field.
    virtual void UpdateData() {}
    // The current row changed its selection: repaint it (or everything).
    virtual void InvalidateRow() {}
    virtual void InvalidateAll() {}
    bool InLayoutChange = false;
};

class TGridDataLink : public TDataLink
{
public:
    explicit TGridDataLink(TGridLinkClient *grid);
    ~TGridDataLink() override;

    // Missing fields give -1 instead of an error (customized columns).
    bool SparseMap = false;
    bool Modified() const { return modified_; }
    void SetModified() { modified_ = true; }
    bool InUpdateData() const { return inUpdateData_; }

    bool AddMapping(const QString &fieldName);
    void ClearMapping() { map_.clear(); }
    int MapCount() const { return int(map_.size()); }
    bool GetDefaultFields() const;
    TField *GetFields(int index) const;
    void Reset();

    static constexpr int MaxMapSize = 268435455;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void FocusControl(TField **field) override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField *field) override;
    void UpdateData() override;

private:
    TGridLinkClient *grid_;
    QList<int> map_;
    bool modified_ = false;
    bool inUpdateData_ = false;
};

class TBookmarkList : public TObject
{
public:
    TBookmarkList(TGridLinkClient *grid, TDataLink *link);

    int Count() const { return int(list_.size()); }
    TBookmark Items(int index) const { return list_.at(index); }
    void Clear();
    int Compare(const TBookmark &a, const TBookmark &b) const;
    // "Cannot perform this operation on a closed dataset" without a link.
    TBookmark CurrentRow() const;
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    // index: the entry or the insertion point.
    bool Find(const TBookmark &bookmark, int &index) const;
    // Deletes the selected records, the last first.
    void Delete();
    bool LinkActive() const { return linkActive_; }
    void SetLinkActive(bool value);

private:
    void changed();
    TGridLinkClient *grid_;
    TDataLink *link_;
    QList<TBookmark> list_;
    bool linkActive_ = false;
    mutable TBookmark cache_;
    mutable int cacheIndex_ = -1;
    mutable bool cacheFind_ = false;
};

// The switch and colour with which every grid fills its current row's
// background (the landed current-row highlight setting).
void SetGridActiveRowColor(bool enabled, TColor color);
// The number of a run-time parameter through the process-wide values the
// parameter cache installs; 0 when none is installed.
double GetGridRtParamNumber(const QString &name);
// The protected-data categories a grid masks: the run-time parameter
// PROTECTED_DATA_CATEGORY, rounded; every category (all bits) when no
// parameters are installed or they cannot be read.
quint32 GetGridProtectedCategories();
[[noreturn]] void RaiseGridError(const QString &text);
// A check-box column's value: a string whose first character is "T" (any
// case), a number not 0, a boolean's value; other types and a read error
// give false.
bool GetCheckBoxValue(TField *field);
// Writes "T"/"F", 1/0, the boolean or 1.0/0.0 by the field's type; errors
// are swallowed.
void SetCheckBoxValue(TField *field, bool value);
// The rectangle a picture of size picture takes in cell: centred, shrunk
// to fit, enlarged only when stretch is set.
QRect FitPictureRect(const QRect &cell, const QSize &picture, bool stretch);
