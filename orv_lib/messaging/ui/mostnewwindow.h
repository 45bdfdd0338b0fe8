#pragma once
// The newest-message window: an always-on-top popup listing the newest
// unread messages, one link label per message (newest first, red for the
// important ones, bold as well for emergencies), a click opening the
// message read-only in its editor; below them "Open Inbox..." (the message
// list) and "Setup notifications..." (the configuration dialog on the
// user's messaging settings).  One window per process, made hidden on first
// use; Layout shows it at the bottom right of the work area, and it hides
// once no message is left.
//
// It stays usable while a modal window is open: Qt blocks the input of
// every window outside the family of an application-modal window and has
// no way for one window to opt out, so the window watches modal windows
// appear and go (an application event filter) and, while one is open,
// lives as a transient child of the active modal window, going back to its
// own place afterwards.

#include "orv_lib/common/ui/forms/popupwindow.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtWidgets/QLabel>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QWindow;

// One entry of the window.
class TMsgInfo
{
public:
    int Id = 0;
    QString Text;
    TDateTime CreateDateTime = 0;
    quint8 Priority = 0;
};

// A label that reads like a link: the hand cursor, underlined while the
// mouse is over it, OnClick on a click with the left button.
class TMsgLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TMsgLinkLabel(QWidget *Parent = nullptr);
    // The message id of an entry's label.
    int Tag = 0;
    std::function<void(TMsgLinkLabel *)> OnClick;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUnderline(bool On);
};

class TMostNewWindow : public TPopupWindow
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TMostNewWindow, TPopupWindow)
public:
    explicit TMostNewWindow(QWidget *Parent = nullptr);
    ~TMostNewWindow() override;

    static constexpr int MaxClientHeight = 133;
    static constexpr int LabelLeft = 5;
    static constexpr int LabelTop = 5;
    static constexpr int LabelGap = 3;
    static constexpr int BottomHeight = 20;
    static constexpr int DefaultWidth = 320;
    static constexpr int RightGap = 20;
    // The entry panel's colour while an entry is important (light red).
    static QColor ImportantColor() { return QColor(0xFF, 0xCC, 0xCC); }

    QScrollArea *ScrollBox;
    QWidget *EntryPanel;
    QWidget *BottomPanel;
    TMsgLinkLabel *OpenListLabel, *SetupNotificationsLabel;

    // Appends an entry unless one has the id (then nothing changes); a
    // visible window is laid out again.
    void Add(int Id, const QString &Text, TDateTime CreateDateTime, quint8 Priority);
    // Deletes the entry with the id, if any; a visible window is laid out
    // again.
    void Remove(int Id);
    // No entry: hides.  Else rebuilds the labels newest first, sizes the
    // window (client height at most MaxClientHeight, the scroll box
    // scrolling beyond) and shows it, without activation, at the work
    // area's right edge minus its width minus RightGap, its bottom on the
    // work area's bottom.
    void Layout();
    const std::vector<std::unique_ptr<TMsgInfo>> &Entries() const { return entries_; }
    // The entries' labels, top first.
    QList<TMsgLinkLabel *> EntryLabels() const;

    void OpenListLabelClick();
    void SetupNotificationsLabelClick();
    // Opens the entry's message read-only in its editor, shown non-modally.
    void EntryLabelClick(TMsgLinkLabel *Label);

    // Where the window is placed (the desktop's work area unless replaced;
    // an empty source restores it).
    using TWorkAreaSource = std::function<QRect()>;
    void SetWorkAreaSource(const TWorkAreaSource &Source) { workArea_ = Source; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    bool event(QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    // Follows the active modal window (or goes back when none is open).
    void followModal();
    void fitEntryPanel();
    QRect workArea() const;
    std::vector<std::unique_ptr<TMsgInfo>> entries_;
    TWorkAreaSource workArea_;
    QPointer<QWidget> host_; // the modal window the window lives under
    bool followQueued_ = false;
};

// The process's window (made hidden on first use, with the application's
// window as its owner); FreeMostNewWindow frees it.
TMostNewWindow *GetMostNewWindow();
bool MostNewWindowExists();
void FreeMostNewWindow();
