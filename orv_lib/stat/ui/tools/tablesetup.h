#pragma once
// The report table setup of the catalogue: the database's tables in the
// order the designer's table lists show them, each offered to report
// designers or hidden, kept in Setup.ini of the shared report root
// (TABLES_ORDER: table=position, rewritten whole; TABLES_VISIBLITY:
// table=1 or 0, never erased, so tables no longer listed keep theirs).
// Move up and Move down move the current table by one place; a click in
// "Доступна" hides or offers it (hidden rows are grey).

#include "orv_lib/proto/ui/gridoperator/findtable.h"

class QPushButton;
class TColumn;
class TSharedImageList;

class TStatTableSetupDlg : public TFindTableDlg
{
    Q_OBJECT
public:
    explicit TStatTableSetupDlg(QWidget *Parent = nullptr);

    QPushButton *bUp, *bDown;
    TColumn *cAvailable = nullptr;
    TSharedImageList *Images = nullptr;

    // Fills the rows from the database's tables and Setup.ini (a missing
    // key: the table's position in the list, from 1, and visible), ordered
    // by their positions.
    void Fill(TDBAccess *Access);
    // Fill, then modal; OK writes Setup.ini.
    bool Execute(TDBAccess *Access);

    // The rows in their order: "NAME=ORDER" with a "-" before hidden names.
    QStringList Rows();
    // The current row one place up (-1) or down (+1); the rows are then
    // numbered 0, 1, 2 ... in order and the moved row stays current.
    void MoveRow(int Delta);
    // Hides or offers the current row.
    void ToggleHidden();
    // Writes Setup.ini as OK does.
    void WriteSetup();

    static void ExecuteModal(TDBAccess *Access, QWidget *Owner = nullptr);

protected:
    void CreateItemsDataSet() override;
    void Accept() override;
    void AlignFilterPanels() override;

private:
    void updateMoveButtons();
    bool filling_ = false;
};
