#pragma once
// The window switcher: Ctrl+Tab in a list or editor window shows one icon
// per open work window (lists, editors and the work-window classes the main
// form registers) and steps the selection; Ctrl+Shift+Tab steps back.  On
// releasing Ctrl the chosen window comes to the front.
//
// Which windows there are comes from WorkWindowSource(): by default the
// top-level windows, the most recently active first; a main form that
// keeps its windows elsewhere gives its own list.  The switcher window is
// the application's (WindowSwitcher(), none by default); TWindowSwitcher
// is a ready one an application may set.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QFrame;

class TWindowSwitcher : public QWidget
{
    Q_OBJECT
public:
    explicit TWindowSwitcher(QWidget *Parent = nullptr);

    struct TItem {
        QPixmap Picture;
        QString Caption;
        QPointer<QWidget> Form;
        QPoint Pos;
    };
    // The pictures of the kinds: 0 list, 1 other, 2 editor.
    QIcon KindIcons[3];
    QSize IconSize() const { return QSize(32, 32); }

    void ClearItems();
    // Gives the item's number (1, 2, ...).
    int AddItem(const QPixmap &Picture, const QString &Caption, QWidget *Form);
    const QList<TItem> &Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    // The selected item's index (-1 for none); selecting moves the frame
    // and the label.
    int Selected() const { return selected_; }
    void Select(int Index);
    QLabel *CaptionLabel() const { return label_; }
    QFrame *SelectionFrame() const { return frame_; }
    QWidget *SelectedForm() const;
    // Places the items in rows and sizes the window to them.
    void LayoutItems();

    // Hides the window and brings the selected form to the front.
    void Finish();
    // Hides the window, nothing chosen.
    void Cancel();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TItem> items_;
    int selected_ = -1;
    QLabel *label_;
    QFrame *frame_;
};

// The switcher window the list and editor windows use; null: Ctrl+Tab does
// nothing.
QPointer<TWindowSwitcher> &WindowSwitcher();

// Classes of work windows besides lists and editors (registered by the main
// form).
QList<const QMetaObject *> &WorkWindowClasses();

// Where the open windows come from.
struct TWorkWindowSource {
    // Every window, the active one first then the most recently active.
    std::function<QList<QWidget *>()> Forms;
    std::function<QWidget *()> Active;
    // Brings a window to the front.
    std::function<void(QWidget *Form)> Activate;
};
// Filled with the defaults (top-level windows by last activation).
TWorkWindowSource &WorkWindowSource();

// A list, an editor or a registered work window that is enabled and shown.
bool IsWorkWindow(QWidget *Form);
// 0 list, 2 editor, 1 other.
int WindowKind(QWidget *Form);
// Fills the switcher with the work windows, selects the one after the
// active one (before it when Backward) and shows it; with one window
// nothing shows.  Every form's "Tag" property becomes its item number, 0
// for windows left out.
void ShowWindowSwitcher(TWindowSwitcher *Switcher, bool Backward = false);
// The next item (after the last the first); Backward the previous.
void StepWindowSwitcher(TWindowSwitcher *Switcher, bool Backward = false);

// Ctrl+Tab and Ctrl+Shift+Tab in list windows (a record editor starts the
// switcher itself through EditorWindowSwitcherHook, set here), stepping,
// Ctrl's release and Escape while the switcher shows; also starts following
// which window was active last.  The key filter once per process.
void InstallWindowSwitcherKeys();
