#pragma once
// The questions a data grid asks the list engine behind it (caches,
// lookups, grouping, sums).  A grid holds at most one operator, not owned,
// and works without one: every caller checks that one is attached.

#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QChar>
#include <QtCore/QString>

class TDataSet;
class QWidget;

enum TGridRowType { grt_Normal = 0, grt_GroupHeader = 1, grt_GroupTotal = 2, grt_Total = 3 };

// The edit styles of the grid's in-place editor (every style but esSimple
// shows a button at the editor's right edge); the operator answers with
// esLookupButton for its lookup columns.
enum TPowerDBGridEditStyle : quint8 {
    esSimple, esEllipsis, esPickList, esDataList, esLookupButton, esLangButton
};

class TBaseGridOperator : public TComponent
{
public:
    using TComponent::TComponent;

    // The operator's cache data set: field properties, lookup lists, marks.
    virtual TDataSet *GetCache() = 0;
    // The grid's data set was replaced.
    virtual void DataSetChanged(TDataSet *dataSet) = 0;
    // Bit 0 always; bit 1 with grouping; bits 2 and 3 with sums.
    virtual quint8 GetGroupingFlags() = 0;
    // Key -1: the current row.
    virtual TGridRowType GetRowType(int key) = 0;
    // Background and font colour of the current row from its colour field.
    virtual void ApplyRowColor(const QString &colorFieldName, bool selected, TColor &color, TColor &fontColor) = 0;
    // Text and colours of a cell by the row's type; a group header row sets
    // groupHeader.
    virtual void GetCellParams(const QString &fieldID, bool activeRowColor, bool &groupHeader, QString &text,
                               TColor &color, TColor &fontColor) = 0;
    virtual void GetDisplayText(const QString &fieldName, QString &text) = 0;
    // Line breaks removed.
    virtual void GetMemoDisplayText(const QString &fieldName, QString &text) = 0;
    // A text entered in a lookup cell turned into the stored key text.
    virtual void AdjustCellText(const QString &fieldName, QString &text) = 0;
    virtual void SetupLookupEdit(const QString &fieldID, QWidget *edit) = 0;
    virtual void SetupLookupControl(const QString &fieldID, QWidget *sender, QChar &key) = 0;
    // Columns were moved or resized.
    virtual void GridLayoutChanged() = 0;
    // Sort and search; with flag also the settings.
    virtual void SaveGridState(bool flag) = 0;
    // True with editStyle := esLookupButton for a lookup column; editStyle
    // is left alone otherwise.
    virtual bool IsLookupColumn(quint8 &editStyle) = 0;
    // True when a key was chosen and written into the cache.
    virtual bool HandleLookupClick(quint8 editStyle, const QString &text) = 0;
    virtual bool CanSortColumn(const QString &fieldName) = 0;
    virtual bool IsGroupTree() = 0;
    virtual void ToggleGroup() = 0;
    // groupId 0: the current row's group.
    virtual bool IsGroupExpanded(int groupId) = 0;
    virtual bool GroupMarksEnabled() = 0;
    virtual bool IsGroupMarked() = 0;
    // kind 0 toggles one group and its rows, 1 marks all groups, 2 unmarks
    // all, 3 clears one group's mark; True when something changed.
    virtual bool ChangeGroupMarks(quint8 kind, int groupId) = 0;
};
