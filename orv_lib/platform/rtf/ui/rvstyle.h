#pragma once
// The style sheet of the rich-text editors: numbered text, paragraph and
// list styles.  Every fragment of an editor's QTextDocument carries its text
// style number, every block its paragraph style number and every list its
// list style number as format properties, so that the current style is the
// number at the caret.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QTextFormat>

class QTextCursor;

// The format properties that carry the sheet's numbers and the items' data.
enum TRVFormatProperty : int {
    rvpTextStyleNo = QTextFormat::UserProperty + 0x700, // int, on character formats
    rvpParaStyleNo,                                      // int, on block formats
    rvpListStyleNo,                                      // int, on list formats
    rvpFieldTag,                                         // QString: the tag of a field item
    rvpPictureKind,                                      // QString "png" or "jpeg", on image formats
};

// Protection of a text style.
enum TRVProtection : unsigned {
    rvprStyleSplitProtect = 1,
    rvprModifyProtect = 2,
    rvprConcateProtect = 4,
};
constexpr unsigned rvprFieldProtection = rvprStyleSplitProtect | rvprModifyProtect | rvprConcateProtect;

struct TTextStyleInfo {
    QString FontName = QStringLiteral("Arial");
    double Size = 10; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    QColor Color;     // invalid: the automatic (window text) colour
    QColor BackColor; // invalid: none
    bool Jump = false; // a hyperlink style
    unsigned Protection = 0;
    QString StyleName;
    bool Standard = true;

    // Every property but Standard compared.
    bool IsEqual(const TTextStyleInfo &other) const;
    // The style as Qt character formatting, with its number.
    QTextCharFormat CharFormat(int number) const;
};

struct TParaStyleInfo {
    int LeftIndent = 0; // pixels
    Qt::Alignment Alignment = Qt::AlignLeft;
    QString StyleName;
    bool Standard = true;

    bool IsEqual(const TParaStyleInfo &other) const;
};

enum TRVListType { rvlstBullet };

struct TListStyleInfo {
    TRVListType ListType = rvlstBullet;
    QString MarkerFontName = QStringLiteral("Symbol");
    double MarkerFontSize = 12;
    int FirstIndent = 0; // pixels
    int LeftIndent = 24; // pixels
    QString StyleName;
    bool Standard = true;

    bool IsEqual(const TListStyleInfo &other) const;
};

class TRVStyle
{
public:
    // One text style and one paragraph style (number 0 of each).
    TRVStyle();

    QList<TTextStyleInfo> TextStyles;
    QList<TParaStyleInfo> ParaStyles;
    QList<TListStyleInfo> ListStyles;

    // The number of an equal style, -1 when there is none.
    int FindTextStyle(const TTextStyleInfo &style) const;
    int FindParaStyle(const TParaStyleInfo &style) const;
    int FindListStyle(const TListStyleInfo &style) const;
    // The number of an equal style; else the style is appended, marked not
    // standard, and its number returned.
    int FindOrAddTextStyle(const TTextStyleInfo &style);
    int FindOrAddParaStyle(const TParaStyleInfo &style);
    int FindOrAddListStyle(const TListStyleInfo &style);
    // The style of a number (style 0 for a number the sheet lacks).
    const TTextStyleInfo &TextStyle(int number) const;
    const TParaStyleInfo &ParaStyle(int number) const;
};

// The text style number at the cursor (of the character before it, as
// typing goes on with), and the paragraph style number of its block.
int CurrentTextStyleNo(const QTextCursor &cursor);
int CurrentParaStyleNo(const QTextCursor &cursor);
