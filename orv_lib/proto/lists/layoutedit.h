#pragma once
// Text operations of the field layout editor on a layout text (see
// panellayout.h), free of widgets: positions are character offsets into the
// whole text, lines end with "\n".

#include <QtCore/QString>
#include <QtCore/QStringList>

// The span of the token at a column of a line: from after the previous
// delimiter up to and including the next one (or the line's end).  A column
// beyond the line's end counts as its last character.
struct TLayoutTokenSpan {
    int Start = 0;
    int End = 0; // one past the token's last character
};
TLayoutTokenSpan LayoutTokenAt(const QString &Line, int Column, QChar Delimiter);

// Whether a token carries the attribute ("{" and the letter, without case).
bool LayoutTokenHasAttribute(const QString &Token, QChar Letter);

// Puts "{" + Letter + Value + "}" at the start of the token under Caret
// unless that token has the attribute already.  Caret follows the text.
// True when the text changed.
bool AddLayoutAttribute(QString &Text, int &Caret, QChar Letter, const QString &Value, QChar Delimiter);

// The request file of the token under Caret: an old "{F...}" is removed and
// "{F " + File + "}" put at the token's start.  True when the text changed.
bool SetLayoutRequestFile(QString &Text, int &Caret, const QString &File, QChar Delimiter);

// Marks every token of the selection [SelStart, SelEnd) read-only: "{R}"
// marks inside it are removed, empty lines inside it dropped, and each
// token then starts with "{R}" (the first only when the selection begins
// at a line start; a mark after a line's last delimiter goes to the start
// of the next line).  Nothing outside the selection changes; SelEnd becomes
// the end of the new selection.  False (and nothing changed) when the
// selection holds no delimiter.
bool MarkLayoutSelectionReadOnly(QString &Text, int SelStart, int &SelEnd, QChar Delimiter);

// Replaces the selection [SelStart, SelEnd) by Insert; the caret goes
// after it.
void InsertLayoutText(QString &Text, int SelStart, int SelEnd, const QString &Insert, int &Caret);

// Inserts a whole line below the line of Caret; the caret goes to the end
// of the new line.
void InsertLayoutLine(QString &Text, int &Caret, const QString &Line);

// Whether some line holds the text.
bool LayoutHasText(const QString &Text, const QString &Part);

// The attributes the advanced field list puts in front of a field's
// caption.  Empty values are left out.
struct TLayoutTokenParts {
    QString Caption;     // display label and delimiter
    QString RequestFile; // F (only when RequestFileEnabled)
    bool RequestFileEnabled = true;
    QString Width;       // W
    QString MemoHeight;  // H
    QString Label;       // D
    bool ReadOnly = false;
    QChar Placement;     // L letter; null for the top placement
    QString LeftIndent;  // P
    QString RowSpacing;  // S
    QString EditMask;    // M
};
// M, S, P, L, R, D, H, W, F, then the caption.
QString BuildLayoutToken(const TLayoutTokenParts &Parts);

// "<TAB>" + caption + delimiter.
QString LayoutTabLine(const QString &Caption, QChar Delimiter);
// "{L" + letter + "}<DIV>" + caption + delimiter.
QString LayoutDivLine(QChar Placement, const QString &Caption, QChar Delimiter);
