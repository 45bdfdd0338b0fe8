#pragma once
// Shell and window routines that need widgets: opening a file through the
// desktop, key state, the desktop work area, the folder chooser and a few
// helpers over the parents of a control.

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QtPlugin>

class QWidget;

// Runs the desktop's operation on the file (only "open", the default when
// empty, and "explore" of a folder exist here), shown normally.  A result of
// 32 or less raises EOSError "File: %s.\r\n%s"; the result otherwise.
int ShellExecuteOrRaise(QWidget *window, const QString &fileName, const QString &operation = QString());
// The text of a shell result of 32 or less.
QString ShellExecuteErrorText(int result);

bool IsCtrlKeyDown();
// The work area of the primary screen; EOSError when there is no screen.
void GetDesktopWorkArea(QRect &rect);
// The folder chooser, starting at folder when it is an existing folder
// (otherwise folder is cleared), else at root; true and the chosen path when
// a folder was chosen.
bool SelectFolderDialog(const QString &title, const QString &root, QString &folder);
// host is one of control's parents, at any depth.
bool IsControlInDockHost(const QWidget *host, const QWidget *control);
// The outermost parent of control; nullptr when it has none.
QWidget *GetTopParent(QWidget *control);
// Re-sends the texts of the edits, buttons and check boxes of the form with
// their change signals held back.
void ResyncControlTexts(QWidget *form);

// A form that wants to hear when the state of one of its controls changed.
class IOrvControlStateNotify
{
public:
    virtual ~IOrvControlStateNotify() = default;
    virtual void ControlStateChanged(QWidget *control) = 0;
};
Q_DECLARE_INTERFACE(IOrvControlStateNotify, "{5179B0EC-D5DB-408E-898C-017BE60D8A78}")

// Tells the control's form, when it implements IOrvControlStateNotify.
void NotifyParentFormControlState(QWidget *control);
