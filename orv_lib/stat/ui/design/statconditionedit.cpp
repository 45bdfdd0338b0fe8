#include "orv_lib/stat/ui/design/statconditionedit.h"

#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>

namespace statconditionedit_cpp {

const QRegularExpression &markerPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]]*)\\]"));
    return pattern;
}

bool isTextKey(const QKeyEvent *e)
{
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace statconditionedit_cpp

TStatConditionEdit::TStatConditionEdit(QWidget *Parent) : QTextEdit(Parent)
{
    setAcceptRichText(false);
    connect(this, &QTextEdit::textChanged, this, &TStatConditionEdit::formatMarkers);
    connect(this, &QTextEdit::cursorPositionChanged, this, &TStatConditionEdit::caretMoved);
}

QList<TStatConditionEdit::TMarker> TStatConditionEdit::Markers() const
{
    QList<TMarker> out;
    const QString text = toPlainText();
    auto it = statconditionedit_cpp::markerPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        if (start >= 3 && text.mid(start - 3, 3).compare(QLatin1String("{R}"), Qt::CaseInsensitive) == 0)
            continue;
        out.append({start, int(m.capturedLength()), m.captured(1)});
    }
    return out;
}

TStatConditionEdit::TMarker TStatConditionEdit::MarkerAt(int Position) const
{
    for (const TMarker &m : Markers())
        if (Position > m.Start && Position < m.Start + m.Length)
            return m;
    return {};
}

void TStatConditionEdit::formatMarkers()
{
    if (formatting_)
        return;
    formatting_ = true;
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.setCharFormat(QTextCharFormat());
    QTextCharFormat marker;
    marker.setForeground(Qt::blue);
    marker.setFontWeight(QFont::Bold);
    marker.setFontUnderline(true);
    for (const TMarker &m : Markers()) {
        c.setPosition(m.Start);
        c.setPosition(m.Start + m.Length, QTextCursor::KeepAnchor);
        c.setCharFormat(marker);
    }
    c.endEditBlock();
    // What is typed next takes the edit's default style.
    setCurrentCharFormat(QTextCharFormat());
    formatting_ = false;
    caretMoved();
}

void TStatConditionEdit::caretMoved()
{
    const TMarker m = MarkerAt(textCursor().position());
    const bool inside = m.Start >= 0;
    const QString name = inside ? m.Name : QString();
    if (inside == hasCurrent_ && name == current_)
        return;
    hasCurrent_ = inside;
    current_ = name;
    Q_EMIT CurrentMarkerChanged(current_);
}

bool TStatConditionEdit::touchesMarker() const
{
    const QTextCursor c = textCursor();
    if (MarkerAt(c.position()).Start >= 0)
        return true;
    if (!c.hasSelection())
        return false;
    const int from = c.selectionStart(), to = c.selectionEnd();
    for (const TMarker &m : Markers())
        if (from < m.Start + m.Length && to > m.Start)
            return true;
    return false;
}

void TStatConditionEdit::keyPressEvent(QKeyEvent *Event)
{
    using namespace statconditionedit_cpp;
    const QTextCursor c = textCursor();
    const QString text = toPlainText();
    const int pos = c.position();
    const bool inMarker = MarkerAt(pos).Start >= 0;
    const int key = Event->key();
    if (key == Qt::Key_Delete && inMarker && !c.hasSelection()) {
        Q_EMIT DeleteMarkerRequested(MarkerAt(pos).Name);
        return;
    }
    const bool changes = isTextKey(Event) || key == Qt::Key_Delete || key == Qt::Key_Backspace ||
                         key == Qt::Key_Return || key == Qt::Key_Enter || Event->matches(QKeySequence::Cut) ||
                         Event->matches(QKeySequence::Paste);
    if (changes) {
        if (Event->text() == QLatin1String("[") || Event->text() == QLatin1String("]"))
            return;
        if (!c.hasSelection() && key == Qt::Key_Delete && pos < text.size() && text.at(pos) == QLatin1Char('['))
            return;
        if (!c.hasSelection() && key == Qt::Key_Backspace && pos > 0 && text.at(pos - 1) == QLatin1Char(']'))
            return;
        if (touchesMarker())
            return;
        setCurrentCharFormat(QTextCharFormat());
    }
    QTextEdit::keyPressEvent(Event);
}

bool TStatConditionEdit::canInsertFromMimeData(const QMimeData *Source) const
{
    return !touchesMarker() && QTextEdit::canInsertFromMimeData(Source);
}

void TStatConditionEdit::insertFromMimeData(const QMimeData *Source)
{
    // Pasted text is plain and makes no marker.
    if (touchesMarker() || !Source->hasText())
        return;
    QString text = Source->text();
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    textCursor().insertText(text, QTextCharFormat());
}

void TStatConditionEdit::InsertMarker(const QString &Name)
{
    QTextCursor c = textCursor();
    // Never inside another marker.
    const TMarker at = MarkerAt(c.position());
    if (at.Start >= 0)
        c.setPosition(at.Start + at.Length);
    c.insertText(QStringLiteral(" [") + Name + QStringLiteral("] "), QTextCharFormat());
    setTextCursor(c);
}

void TStatConditionEdit::ReplaceMarker(const QString &Name, const QString &NewName)
{
    for (const TMarker &m : Markers())
        if (m.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            QTextCursor c(document());
            c.setPosition(m.Start);
            c.setPosition(m.Start + m.Length, QTextCursor::KeepAnchor);
            c.insertText(QStringLiteral("[") + NewName + QStringLiteral("]"), QTextCharFormat());
            return;
        }
}

void TStatConditionEdit::RemoveMarker(const QString &Name)
{
    for (const TMarker &m : Markers())
        if (m.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            QTextCursor c(document());
            c.setPosition(m.Start);
            c.setPosition(m.Start + m.Length, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            return;
        }
}

void TStatConditionEdit::SetConditionText(const QString &Text)
{
    setPlainText(Text);
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}
