#pragma once
// TStatConditionEdit: a condition edit of the statistic designer (row and
// aggregate conditions, join formulas, link formulas) whose subquery
// markers are protected ranges.  A marker is a name in square brackets
// that does not follow "{R}"; after every change of the text each marker
// is set in blue, bold and underlined.  While the caret is inside a
// marker that marker is current (CurrentMarker): the keys that would
// change it are swallowed, and Delete asks the designer to delete it
// (DeleteMarkerRequested).  Everywhere the keys "[" and "]", Delete just
// before a "[" and Backspace just after a "]" are swallowed, so that only
// the designer makes or breaks a marker (InsertMarker, ReplaceMarker,
// RemoveMarker).  Typed text takes the edit's default style.

#include <QtWidgets/QTextEdit>

class TStatConditionEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TStatConditionEdit(QWidget *Parent = nullptr);

    // A marker: the position of its "[" and its length with both brackets.
    struct TMarker {
        int Start = -1;
        int Length = 0;
        QString Name;
    };
    QList<TMarker> Markers() const;
    // The marker the caret is inside (none: Start -1).
    TMarker MarkerAt(int Position) const;
    bool HasCurrentMarker() const { return hasCurrent_; }
    QString CurrentMarker() const { return current_; }

    // The designer's changes: " [" + name + "] " at the caret; the marker
    // of a name replaced by another name; the marker of a name taken out.
    void InsertMarker(const QString &Name);
    void ReplaceMarker(const QString &Name, const QString &NewName);
    void RemoveMarker(const QString &Name);
    // The text set by the designer (markers formatted, nothing current).
    void SetConditionText(const QString &Text);

    // Pasted and dropped text: plain, without brackets, never into or over
    // a marker.
    void insertFromMimeData(const QMimeData *Source) override;
    bool canInsertFromMimeData(const QMimeData *Source) const override;

Q_SIGNALS:
    void CurrentMarkerChanged(const QString &Name);
    void DeleteMarkerRequested(const QString &Name);

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void formatMarkers();
    void caretMoved();
    // Whether an edit at the selection (or the caret) would touch a marker.
    bool touchesMarker() const;
    QString current_;
    bool hasCurrent_ = false;
    bool formatting_ = false;
};
