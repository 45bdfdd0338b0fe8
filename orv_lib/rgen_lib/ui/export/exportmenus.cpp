/*
 * Turns a list of export formats into menu entries and plugs the dialogs of exporting into the
 * export core. FillMenu and FillToolButtonMenu record their target in the list, free the entries
 * of the last fill and add fresh ones, which the list keeps in MenuItems apart from the menu's
 * other actions. A click runs its export under guarded. Both fills also store rebuild in the list,
 * so that the menus can be filled again from the recorded targets. InitExportWindows sets
 * process-wide hooks, and FinalizeExportWindows clears them.
 */
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/ui/export/adoexportform.h"
#include "orv_lib/rgen_lib/ui/export/listexport.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace exportmenus_cpp {

// Failures of a menu export end at the click: the event sink shows them.
void guarded(const std::function<void()> &action)
{
    // Qt's event loop cannot carry an exception thrown by a slot, so a std::exception has to stop
    // here.
    try {
        action();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

QAction *addEntry(TADOExportList *list, QMenu *menu, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    list->MenuItems.append(action);
    return action;
}

void addSeparator(TADOExportList *list, QMenu *menu) { list->MenuItems.append(menu->addSeparator()); }

void addSettings(TADOExportList *list, QMenu *menu)
{
    if (!list->SettingsEntryShown())
        return;
    addSeparator(list, menu);
    // Queued: the editor's close rebuilds the menu, which frees this entry.
    QAction *entry = addEntry(list, menu, AdoExportText(1));
    // Several clicks can be queued before the first is handled. If the rebuild after the first one
    // freed the entry, the pointer is null and the later calls do nothing. With the menu as
    // context, destroying the menu cancels pending calls too.
    const QPointer<QAction> alive(entry);
    QObject::connect(
        entry, &QAction::triggered, menu,
        [list, alive] {
            if (alive)
                guarded([list] { list->ShowSettings(); });
        },
        Qt::QueuedConnection);
}

// "Description|mask|Description|mask" as Qt's name filters.
QStringList qtFilters(const QString &filter)
{
    // "Text|*.txt|Book (*.xls)|*.xls" gives "Text (*.txt)" and "Book (*.xls)": a description that
    // already ends with its mask is kept as it is. A last description without a mask is dropped,
    // and an empty filter gives an empty list.
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString mask = parts.at(i + 1);
        const QString desc = parts.at(i).trimmed();
        // The two-argument arg() fills both places in one pass, so a "%2" inside the description
        // is not taken for a placeholder.
        out << (desc.endsWith(QStringLiteral("(%1)").arg(mask)) ? desc : QStringLiteral("%1 (%2)").arg(desc, mask));
    }
    return out;
}

void rebuild(TADOExportList *list)
{
    // A target that was not set casts to null and is passed over.
    if (auto *button = qobject_cast<QToolButton *>(list->ToolButton.data()))
        FillToolButtonMenu(list, button);
    if (auto *menu = qobject_cast<QMenu *>(list->MenuItem.data()))
        FillMenu(list, menu, list->OnBeforeExport, list->OnAfterExport);
}

} // namespace exportmenus_cpp

void FillMenu(TADOExportList *list, QMenu *parent, const TNotifyEvent &before, const TNotifyEvent &after)
{
    using namespace exportmenus_cpp;
    if (!list || !parent)
        return;
    list->MenuItem = parent;
    list->OnBeforeExport = before;
    list->OnAfterExport = after;
    list->RebuildMenus = &rebuild;
    // Must come before the check for other actions: on a refill the old entries would count as
    // such and bring in a needless separator.
    list->FreeMenuItems();
    if (!parent->actions().isEmpty())
        addSeparator(list, parent);
    for (int i = 0; i < list->GetCount(); ++i) {
        TExportItem *item = list->GetItem(i);
        item->OnBeforeExport = before;
        item->OnAfterExport = after;
        // The click handler keeps raw pointers to list and item, so an entry must not outlive
        // either of them; after a change of formats the menu has to be refilled.
        QObject::connect(addEntry(list, parent, item->Caption), &QAction::triggered, parent,
                         [list, item] { guarded([list, item] { list->MenuExport(item); }); });
    }
    addSettings(list, parent);
}

void FillToolButtonMenu(TADOExportList *list, QToolButton *button)
{
    using namespace exportmenus_cpp;
    if (!list || !button)
        return;
    // The arrow opens the menu, while a click on the button itself keeps its own action.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    QMenu *menu = button->menu();
    if (!menu) {
        // setMenu does not take ownership, so the menu needs a parent that frees it.
        menu = new QMenu(button->parentWidget() ? button->parentWidget() : button);
        button->setMenu(menu);
    }
    list->PopupMenu = menu;
    list->RebuildMenus = &rebuild;
    list->FreeMenuItems();
    if (!menu->actions().isEmpty())
        addSeparator(list, menu);
    for (int i = 0; i < list->GetCount(); ++i) {
        TExportItem *item = list->GetItem(i);
        QObject::connect(addEntry(list, menu, item->Caption), &QAction::triggered, menu, [list, item] {
            guarded([list, item] {
                // The data set is looked up at the click, not at the fill, so one set later is
                // used; without one the click does nothing.
                if (list->DataSet)
                    ExportItem(item, list->DataSet, false, nullptr);
            });
        });
    }
    addSettings(list, menu);
    list->ToolButton = button;
}

void InitExportWindows()
{
    using exportmenus_cpp::qtFilters;
    InstallListExportFormats();
    SetExportSaveDialogHook([](TExportSaveDialog &d) {
        QFileDialog dialog(QApplication::activeWindow(), d.Title, d.InitialDir);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(qtFilters(d.Filter));
        dialog.setDefaultSuffix(d.DefaultExt);
        dialog.setSizeGripEnabled(true);
        const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        // Written on a cancelled dialog as well, so the result and not FileName tells whether to
        // export; value(0) gives an empty name when nothing is selected.
        d.FileName = dialog.selectedFiles().value(0);
        return ok;
    });
    SetExportProgressHook([](const QString &caption, int max) -> IProgressPtr {
        std::shared_ptr<TfRun> run = TfRun::CreateShared();
        run->Start(caption, 0, max);
        run->SetCanStop(true);
        return run;
    });
    SetExportSettingsHook([](TADOExportList *list) { EditFormats(list); });
}

void FinalizeExportWindows()
{
    UninstallListExportFormats();
    SetExportSaveDialogHook(nullptr);
    SetExportProgressHook(nullptr);
    SetExportSettingsHook(nullptr);
    // The saved path is not part of a hook, so it is cleared separately; a later start does not
    // inherit it.
    SetSavedPath(QString());
}
