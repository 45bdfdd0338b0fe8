#include "orv_lib/platform/rtf/ui/rvstyle.h"

#include <QtGui/QFont>
#include <QtGui/QTextCursor>
#include <QtGui/QTextBlock>

namespace rvstyle_cpp {

template <class T>
int findEqual(const QList<T> &list, const T &style)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).IsEqual(style))
            return i;
    return -1;
}

template <class T>
int findOrAdd(QList<T> &list, const T &style)
{
    const int i = findEqual(list, style);
    if (i >= 0)
        return i;
    T added = style;
    added.Standard = false;
    list.append(added);
    return int(list.size() - 1);
}

} // namespace rvstyle_cpp

bool TTextStyleInfo::IsEqual(const TTextStyleInfo &o) const
{
    return FontName == o.FontName && Size == o.Size && Bold == o.Bold && Italic == o.Italic
           && Underline == o.Underline && StrikeOut == o.StrikeOut && Color == o.Color && BackColor == o.BackColor
           && Jump == o.Jump && Protection == o.Protection && StyleName == o.StyleName;
}

QTextCharFormat TTextStyleInfo::CharFormat(int number) const
{
    QTextCharFormat f;
    f.setFontFamilies({FontName});
    f.setFontPointSize(Size);
    f.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(Italic);
    f.setFontUnderline(Underline);
    f.setFontStrikeOut(StrikeOut);
    if (Color.isValid())
        f.setForeground(Color);
    if (BackColor.isValid())
        f.setBackground(BackColor);
    f.setProperty(rvpTextStyleNo, number);
    return f;
}

bool TParaStyleInfo::IsEqual(const TParaStyleInfo &o) const
{
    return LeftIndent == o.LeftIndent && Alignment == o.Alignment && StyleName == o.StyleName;
}

bool TListStyleInfo::IsEqual(const TListStyleInfo &o) const
{
    return ListType == o.ListType && MarkerFontName == o.MarkerFontName && MarkerFontSize == o.MarkerFontSize
           && FirstIndent == o.FirstIndent && LeftIndent == o.LeftIndent && StyleName == o.StyleName;
}

TRVStyle::TRVStyle()
{
    TextStyles.append(TTextStyleInfo());
    ParaStyles.append(TParaStyleInfo());
}

int TRVStyle::FindTextStyle(const TTextStyleInfo &s) const { return rvstyle_cpp::findEqual(TextStyles, s); }
int TRVStyle::FindParaStyle(const TParaStyleInfo &s) const { return rvstyle_cpp::findEqual(ParaStyles, s); }
int TRVStyle::FindListStyle(const TListStyleInfo &s) const { return rvstyle_cpp::findEqual(ListStyles, s); }
int TRVStyle::FindOrAddTextStyle(const TTextStyleInfo &s) { return rvstyle_cpp::findOrAdd(TextStyles, s); }
int TRVStyle::FindOrAddParaStyle(const TParaStyleInfo &s) { return rvstyle_cpp::findOrAdd(ParaStyles, s); }
int TRVStyle::FindOrAddListStyle(const TListStyleInfo &s) { return rvstyle_cpp::findOrAdd(ListStyles, s); }

const TTextStyleInfo &TRVStyle::TextStyle(int n) const
{
    return n >= 0 && n < TextStyles.size() ? TextStyles.at(n) : TextStyles.at(0);
}

const TParaStyleInfo &TRVStyle::ParaStyle(int n) const
{
    return n >= 0 && n < ParaStyles.size() ? ParaStyles.at(n) : ParaStyles.at(0);
}

int CurrentTextStyleNo(const QTextCursor &cursor) { return cursor.charFormat().intProperty(rvpTextStyleNo); }

int CurrentParaStyleNo(const QTextCursor &cursor) { return cursor.blockFormat().intProperty(rvpParaStyleNo); }
