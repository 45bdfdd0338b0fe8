#pragma once
// A drop-down list that finds its items by typing: the typed characters
// build a prefix and the first item that begins with it (or, with
// ContainsMatching, contains it), compared without case, is selected.  A
// pause longer than FindTickCountDelay milliseconds starts a new prefix.
// Ctrl+Down and Ctrl+Up step to the next and previous item matching the
// prefix, wrapping round.

#include <QtWidgets/QComboBox>

#include <functional>

class QKeyEvent;

class TKrnComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TKrnComboBox(QWidget *parent = nullptr);

    // Milliseconds; a longer pause between keys starts a new prefix.
    int FindTickCountDelay = 1000;
    bool ContainsMatching = false;
    // The owner's own key handlers; they run after the box's handling.
    std::function<void(QKeyEvent *Event)> OnKeyPress;
    std::function<void(QKeyEvent *Event)> OnKeyDown;
    // The clock of the pauses (milliseconds, steadily growing); the event
    // loop's elapsed timer unless set.
    void SetTickSource(const std::function<qint64()> &Source) { ticks_ = Source; }

    QString TypedPrefix() const { return prefix_; }
    // The index chosen by typing (-1 none).
    int TypedIndex() const { return typedIndex_; }

    void hidePopup() override;

Q_SIGNALS:
    // The selected item changed by the keyboard search.
    void SearchChanged(int Index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the event was consumed.
    bool handleKey(QKeyEvent *event);
    bool matches(int Index, const QString &Text) const;
    void select(int Index);
    // The list closed on Index: tells a change from the typed choice.
    void closedOn(int Index);
    std::function<qint64()> ticks_;
    QString prefix_;
    qint64 lastKey_ = 0;
    bool anyKey_ = false;
    int typedIndex_ = -1;
};
