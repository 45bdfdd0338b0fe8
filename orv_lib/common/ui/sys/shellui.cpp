/*
 * Gathers desktop and widget helpers that are independent of one another and keep no state between
 * calls. ShellExecuteOrRaise checks a path, opens it and turns failures into shell codes, whose
 * wording comes from ShellExecuteErrorText. The rest read the keyboard or screen, ask for a
 * folder, walk up the parents of a control, or refresh and notify forms.
 */
#include "orv_lib/common/ui/sys/shellui.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSignalBlocker>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

QString ShellExecuteErrorText(int result)
{
    switch (result) {
    case 0:
        return QStringLiteral("The operating system is out of memory or resources");
    case 2:
        return QStringLiteral("The specified file was not found");
    case 3:
        return QStringLiteral("The specified path was not found");
    case 5:
        return QStringLiteral("The operating system denied access to the specified file");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation");
    case 11:
        return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)");
    case 26:
        return QStringLiteral("A sharing violation occurred");
    case 27:
        return QStringLiteral("The filename association is incomplete or invalid");
    case 28:
        return QStringLiteral("The DDE transaction could not be completed because the request timed out");
    case 29:
        return QStringLiteral("The DDE transaction failed");
    case 30:
        return QStringLiteral("The DDE transaction could not be completed because other DDE transactions were being processed");
    case 31:
        return QStringLiteral("There is no application associated with the given filename extension");
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found");
    default:
        return Format(QStringLiteral("Unknown error %d"), result);
    }
}

int ShellExecuteOrRaise(QWidget *, const QString &fileName, const QString &operation)
{
    const QString path = orvwin::LocalPath(fileName);
    const QFileInfo fi(path);
    int result = 42;
    const QString op = operation.toLower();
    // The checks run from the most basic to the open itself, which is attempted only when all of
    // them pass. A missing file in an existing folder gives 2, a missing folder 3, an unreadable
    // file 5. An operation such as "print", or "explore" on something that is not a folder, gives
    // 31.
    if (!fi.exists())
        result = QFileInfo(fi.path()).isDir() ? 2 : 3;
    else if (!fi.isReadable())
        result = 5;
    else if (!op.isEmpty() && op != QLatin1String("open") && !(op == QLatin1String("explore") && fi.isDir()))
        result = 31;
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())))
        result = 31;
    if (result <= 32)
        throw EOSError(Format(QStringLiteral("File: %s.\r\n%s"), fileName, ShellExecuteErrorText(result)), result);
    return result;
}

// The query asks for the state of the keys at this moment, not the state at the last event
// received.
bool IsCtrlKeyDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

void GetDesktopWorkArea(QRect &rect)
{
    QScreen *s = QGuiApplication::primaryScreen();
    if (!s)
        throw EOSError(QStringLiteral("There is no screen"));
    rect = s->availableGeometry();
}

bool SelectFolderDialog(const QString &title, const QString &root, QString &folder)
{
    // This clearing stays in effect when the user cancels, so a caller may get false together with
    // an emptied folder.
    if (!QFileInfo(orvwin::LocalPath(folder)).isDir())
        folder.clear();
    const QString start = folder.isEmpty() ? orvwin::LocalPath(root) : orvwin::LocalPath(folder);
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, title, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

bool IsControlInDockHost(const QWidget *host, const QWidget *control)
{
    if (!host || !control)
        return false;
    // The walk starts at the parent, so a control is not its own host.
    for (const QWidget *p = control->parentWidget(); p; p = p->parentWidget())
        if (p == host)
            return true;
    return false;
}

QWidget *GetTopParent(QWidget *control)
{
    if (!control)
        return nullptr;
    QWidget *top = nullptr;
    // The walk does not stop at window borders: for a control in a dialog that has a parent
    // window, the result lies beyond the dialog. A control without a parent gives null, not
    // itself.
    for (QWidget *p = control->parentWidget(); p; p = p->parentWidget())
        top = p;
    return top;
}

void ResyncControlTexts(QWidget *form)
{
    if (!form)
        return;
    for (QLineEdit *e : form->findChildren<QLineEdit *>()) {
        // The blocker lasts for one pass of the loop and silences only this edit. Setting the text
        // also clears the selection and undo history and moves the cursor to the end.
        const QSignalBlocker block(e);
        e->setText(e->text());
    }
    for (QAbstractButton *b : form->findChildren<QAbstractButton *>()) {
        const QSignalBlocker block(b);
        b->setText(b->text());
    }
}

void NotifyParentFormControlState(QWidget *control)
{
    if (!control)
        return;
    // The cast finds the interface only on a form that lists it in Q_INTERFACES; for other forms
    // nothing happens.
    if (auto *n = qobject_cast<IOrvControlStateNotify *>(control->window()))
        n->ControlStateChanged(control);
}
