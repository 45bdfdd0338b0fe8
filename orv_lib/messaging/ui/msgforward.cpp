/*
 * Lets a multiple-choice user lookup on a form that is never shown run its own record chooser, and
 * turns the chosen keys into user ids.
 */
#include "orv_lib/messaging/ui/msgforward.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/server/servermodule.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

void SetUpForwardLookup(TDBLookup *Lookup, const QString &Caption)
{
    TDBAccess *access = ServerModule ? ServerModule->DBAccess1 : TDBAccess::GetDefaultDBAccess();
    Lookup->SetAccess(access);
    Lookup->SetStyle(lsMultiSelect);
    Lookup->SetSearchTable(access->UserTableName);
    Lookup->OnGetCaption = [Caption](TDBLookup *, QString &Value) { Value = Caption; };
}

QList<int> ChooseForwardRecipients(const QString &Caption)
{
    QWidget form;
    auto *lookup = new TDBLookup(&form);
    SetUpForwardLookup(lookup, Caption);
    // The keys are read straight after the click, so the choice must be finished when click()
    // returns.
    if (lookup->bRun)
        lookup->bRun->click();
    QList<int> ids;
    for (const QString &key : lookup->SelectedKeys()) {
        // Non-numeric keys are dropped.
        bool ok = false;
        const int id = key.trimmed().toInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}
