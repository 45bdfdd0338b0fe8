/*
 * Keys reach handleKey from two sides: keyPressEvent when the box itself has the focus, and the
 * event filter on the list's view when the list has it. A match goes through select, which moves
 * the selection and emits SearchChanged; a typed match is also kept in typedIndex_. When the list
 * closes, closedOn compares the final item with that index and signals a difference. Keys that
 * handleKey does not consume go on to the normal QComboBox handling.
 */
#include "orv_lib/proto/ui/controls/krncombobox.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>

#include <memory>

TKrnComboBox::TKrnComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // Held by shared_ptr because the lambda is stored in a std::function, which needs a copyable
    // target.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    ticks_ = [timer] { return timer->elapsed(); };
    view()->installEventFilter(this);
    // The open list may take the highlighted item itself after closing.
    connect(this, &QComboBox::activated, this, [this](int Index) { closedOn(Index); });
}

void TKrnComboBox::closedOn(int Index)
{
    // One closing can be reported by both hidePopup and activated; storing Index before the signal
    // keeps the second report silent.
    if (typedIndex_ >= 0 && Index != typedIndex_) {
        typedIndex_ = Index;
        Q_EMIT SearchChanged(Index);
    }
}

bool TKrnComboBox::matches(int Index, const QString &Text) const
{
    const QString item = itemText(Index);
    return ContainsMatching ? item.contains(Text, Qt::CaseInsensitive) : item.startsWith(Text, Qt::CaseInsensitive);
}

void TKrnComboBox::select(int Index)
{
    setCurrentIndex(Index);
    if (view()->isVisible())
        view()->setCurrentIndex(model()->index(Index, modelColumn(), rootModelIndex()));
    Q_EMIT SearchChanged(Index);
}

bool TKrnComboBox::handleKey(QKeyEvent *event)
{
    bool consumed = false;
    // Ctrl+Down / Ctrl+Up: the next / previous item matching the prefix.
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) &&
        !prefix_.isEmpty() && count() > 1) {
        const int step = event->key() == Qt::Key_Down ? 1 : -1;
        const int from = currentIndex() < 0 ? 0 : currentIndex();
        for (int i = 1; i < count(); ++i) {
            // Adding count() keeps the index from going negative: with 5 items, Ctrl+Up from 0
            // gives (-1 % 5 + 5) % 5 = 4.
            const int index = ((from + step * i) % count() + count()) % count();
            if (matches(index, prefix_)) {
                select(index);
                break;
            }
        }
        consumed = true;
    }
    // Runs before the text test below, so it also sees arrows and keys already consumed above.
    if (OnKeyDown)
        OnKeyDown(event);
    if (consumed)
        return true;

    const QString text = event->text();
    if (text.size() != 1 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const QChar ch = text.at(0);
    const int key = event->key();
    if (key == Qt::Key_Backspace) {
        consumed = true;
    } else if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Closes the open list (Escape without taking the highlighted item);
        // a closed box leaves these keys to its window.
        consumed = view()->isVisible();
        if (consumed) {
            // The highlighted row must become current before hidePopup, which hands currentIndex()
            // to closedOn.
            const QModelIndex highlighted = view()->currentIndex();
            if (key != Qt::Key_Escape && highlighted.isValid())
                setCurrentIndex(highlighted.row());
            hidePopup();
        }
    } else if (ch.isPrint()) {
        const qint64 now = ticks_();
        if (!anyKey_ || now - lastKey_ > FindTickCountDelay)
            prefix_.clear();
        anyKey_ = true;
        lastKey_ = now;
        // The longer prefix is kept only if it matches. With "Alpha" and "Beta", typing "b", "x",
        // "e" quickly tests "b", "bx", "be": the "x" is dropped and "Beta" stays selected.
        const QString wanted = prefix_ + ch;
        int found = -1;
        for (int i = 0; i < count() && found < 0; ++i)
            if (matches(i, wanted))
                found = i;
        if (found >= 0) {
            select(found);
            prefix_ = wanted;
            typedIndex_ = found;
        } else if (currentIndex() < 0 && count() > 0) {
            select(0);
        }
        consumed = true;
    } else {
        return false;
    }
    if (OnKeyPress)
        OnKeyPress(event);
    return consumed;
}

void TKrnComboBox::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        event->accept();
    else
        QComboBox::keyPressEvent(event);
}

bool TKrnComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QComboBox::eventFilter(watched, event);
}

void TKrnComboBox::hidePopup()
{
    QComboBox::hidePopup();
    closedOn(currentIndex());
}
