#pragma once
// The group editor of the report catalogue (TfStatGroup): the groups of one
// Groups.ini (section ID key Value: the last id handed out; section GROUPS:
// "G<id>=<name>") in an editable grid ordered by name.  A new row gets the
// next id when its name is first entered; OK writes the counter and every
// group in name order.  Names hold at most 100 characters.

#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QString>

#include <vector>

class QPushButton;
class QTableWidget;
class QToolBar;
class QToolButton;
class TLC;

struct TStatGroupRow {
    qint32 ID = 0;
    QString Name;
};

// The lines of section GROUPS in stored order (an id that is not a number
// reads as 0) and the counter; a missing file gives none and 0.
std::vector<TStatGroupRow> ReadStatGroups(const QString &FileName, qint32 *LastID = nullptr);
// Writes the counter, erases GROUPS and writes one line per row ordered by
// name (letter case ignored, rows of equal names in the given order).
void WriteStatGroups(const QString &FileName, qint32 LastID, std::vector<TStatGroupRow> Rows);

class TfStatGroup : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfStatGroup, TorvCustomForm)
public:
    static constexpr int MaxNameLength = 100;

    explicit TfStatGroup(QWidget *Owner = nullptr);

    QToolBar *ToolBar;
    QToolButton *tbNew, *tbDelete;
    QTableWidget *Grid;
    QPushButton *bOk, *bCancel;
    TLC *LC1;

    // Reads the file into the grid.
    void SetFileName(const QString &FileName);
    QString FileName() const { return fileName_; }
    qint32 LastID() const { return lastId_; }
    // The rows as they stand (pending edit included), in name order.
    std::vector<TStatGroupRow> Rows() const;

    // The actions of the buttons.
    void NewClick();
    void DeleteClick();
    // Posts the pending edit and writes the file; false (the error shown,
    // the grid focused) when a row cannot be posted.
    bool OkClick();

private:
    void commitEdit();
    void rowChanged(int Row);
    void sortRows();
    QString fileName_;
    qint32 lastId_ = 0;
    bool filling_ = false;
};

// Edits the groups file modally; true when closed with OK (file written).
bool EditStatGroups(const QString &FileName, QWidget *Parent = nullptr);
