/*
 * Adapts the general table structure editor to a report's temporary tables and wraps it in one
 * call. EditTempTable parses the structure text into a helper, binds the helper's table to the
 * dialog, shows it, and writes the text back only after OK. The name check reads FormerName and
 * ExistingNames, so both must be set before the dialog is shown.
 */
#include "orv_lib/stat/ui/props/temptableedit.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/stat/temptables/temptablestruct.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>

#include <memory>

TTempTableEditDialog::TTempTableEditDialog(QWidget *parent) : TTableStrEditDlg(parent) {}

void TTempTableEditDialog::FormCreate()
{
    TTableStrEditDlg::FormCreate();
    // The page stays in the tab widget (its index is the editor's), hidden.
    PC->setTabVisible(pgIndIx, false);
    DBCheckBox1->hide();
    cbAuxAction->hide();
    Engine->SkipIndexValidation = true;
    Engine->NoAuxOptions = true;
}

QString TTempTableEditDialog::GetCaptionPrefix() const { return QStringLiteral("Temporary table"); }

void TTempTableEditDialog::LoadTempTable(TTableStruct *Table)
{
    // Both flags are set before the binding, so LoadTableStruct already runs with them.
    Engine->SkipIndexValidation = true;
    Engine->NoAuxOptions = true;
    LoadTableStruct(Table);
    removeAuditColumns();
    UpdateCaption();
    if (Engine->FieldRows.isEmpty()) {
        ChangePage(pgTableIx);
        fTName->setFocus();
    }
}

void TTempTableEditDialog::removeAuditColumns()
{
    QList<TStructFieldRow> &fields = Engine->FieldRows;
    QStringList removed;
    // Backwards, so that removeAt does not shift rows still to be visited. The removed names are
    // kept for the link pass.
    for (qsizetype i = fields.size() - 1; i >= 0; --i)
        if (IsKernelAuditField(fields[i].FIELD_NAME)) {
            removed << fields[i].FIELD_NAME.toUpper();
            fields.removeAt(i);
        }
    QList<TStructLinkRow> &links = Engine->LinkRows;
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        const QStringList columns = links[i].REFERENCE.toUpper().split(QLatin1Char(','), Qt::SkipEmptyParts);
        // One audit column is enough to drop the whole link. The break is needed because links[i]
        // is a different row, or none, after removeAt.
        for (const QString &c : columns)
            if (IsKernelAuditField(c.trimmed()) || removed.contains(c.trimmed())) {
                links.removeAt(i);
                break;
            }
    }
    mFields->Refresh();
    mLink->Refresh();
}

bool TTempTableEditDialog::ValidateStructure(bool raiseErrors)
{
    if (!TTableStrEditDlg::ValidateStructure(raiseErrors))
        return false;
    const QString name = Engine->TableRow.TABLE_NAME.trimmed();
    const QString error = CheckTempTableName(name, FormerName, ExistingNames);
    if (error.isEmpty())
        return true;
    if (raiseErrors)
        RaiseDBKernelError(error);
    ChangePage(pgTableIx);
    if (isVisible())
        fTName->setFocus();
    ShowErrorMessage(error);
    return false;
}

TTempTableDialogRunner &TempTableDialogRunner()
{
    static TTempTableDialogRunner runner;
    return runner;
}

bool EditTempTable(TDBAccess *Access, QString &Structure, const QStringList &Existing)
{
    TTempTableStructHelper helper(Access);
    helper.LoadStructureText(Structure);
    TTableStruct *table = helper.Table();
    // Declared after the helper, so the dialog is destroyed before the table it is bound to.
    const std::unique_ptr<TTempTableEditDialog> dlg(CreateForm<TTempTableEditDialog>());
    if (Structure.isEmpty()) {
        table->Clear();
        // FormerName stays empty here, which marks the table as new for the name check.
        table->TableName = NewTempTableName(Existing);
    } else {
        dlg->FormerName = table->GetTableName();
    }
    dlg->ExistingNames = Existing;
    dlg->LoadTempTable(table);
    const TTempTableDialogRunner &runner = TempTableDialogRunner();
    // Cancel returns before StoreStructure, so the caller's text stays as it was.
    if (!(runner ? runner(*dlg) : dlg->ShowModal()))
        return false;
    Structure = helper.StoreStructure();
    return true;
}
