#pragma once
// TTempTableEditDialog: the table structure editor in its temporary-table
// form.  Caption "Temporary table", no index page and no replication box,
// the editor's index checks and its auxiliary-table option switched off;
// kernel audit columns, and links that reference them, are taken out of
// the structure when it is shown.  OK is accepted only for a name that
// begins with "@" and is not the name of another temporary table of the
// report (the table's own former name is accepted); otherwise the error is
// shown, the focus goes to the name and the dialog stays open.

#include "orv_lib/dbkernel/ui/structeditor.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDBAccess;

class TTempTableEditDialog : public TTableStrEditDlg
{
    ORV_COMPONENT_CLASS(TTempTableEditDialog, TTableStrEditDlg)
public:
    explicit TTempTableEditDialog(QWidget *parent = nullptr);

    // The report's temporary table names (case ignored) and the name the
    // edited table had before (empty for a new one).
    QStringList ExistingNames;
    QString FormerName;

    // Binds the dialog to the description (the audit columns taken out); a
    // table without columns opens on the table page.
    void LoadTempTable(TTableStruct *Table);

    QString GetCaptionPrefix() const override;
    // The editor's own checks, then the name rules above.
    bool ValidateStructure(bool raiseErrors) override;

protected:
    void FormCreate() override;

private:
    void removeAuditColumns();
};

// Edits a temporary table among the report's existing names: the structure
// text given (empty: a new table named by the first free number) is shown
// in the dialog; after OK the text holds the new structure (without
// indexes) and the answer is true.
bool EditTempTable(TDBAccess *Access, QString &Structure, const QStringList &Existing);
// Process-wide: how the dialog is shown (none: modally); true for OK.
using TTempTableDialogRunner = std::function<bool(TTempTableEditDialog &Dialog)>;
TTempTableDialogRunner &TempTableDialogRunner();
