/*
 * Joins the header lines for a refused lock into one string and shows it with the detail lines in
 * a modal TfDialog.
 */
#include "orv_lib/proto/ui/lockrefusal.h"

#include "orv_lib/proto/ui/forms/dialog.h"

int ShowLockRefusalDialog(const TBlockItem &refused, const QString &requested, const QString &caption)
{
    QStringList header, details;
    LockRefusalDialogTexts(refused, requested, header, details);
    QString headerText;
    for (const QString &line : header)
        headerText += line + QStringLiteral("\r\n");
    return TfDialog::ShowDialog(details, caption, headerText, false, false);
}
