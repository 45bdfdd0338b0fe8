#pragma once
// The plain text of rich text (RTF), for grid cells and formulas.

#include "orv_lib/platform/rtf/rtfclasses.h" // IsRtfText

#include <QtCore/QString>

#include <functional>

// On Windows this converter loaded the text into a hidden rich-edit control;
// here it reads the text with the RTF tree (TRtfDocument), which has no
// window and needs no parent.
class TConverterRtfToText
{
public:
    // The plain text of an RTF document: the document's text with the
    // tables, pictures, document information and "\*" destinations left
    // out; "\par" and "\line" give CR LF, "\tab" a tab; "\'hh" bytes are
    // read in the code page of their font's character set ("\fcharset"),
    // else in the document's ("\ansicpg", Windows-1251 when it names none
    // or one that is unknown); "\uN" gives that character and
    // skips its fallback. A text that is not RTF comes back unchanged; a
    // damaged document (unbalanced, cut off, a broken control word) gives
    // the text read up to the damage: a cell shows what it can and raises
    // nothing. A converter set with SetConverter does the work when there
    // is one.
    static QString Convert(const QString &text);
    // The converter of this layer, whatever is set.
    static QString ConvertPlain(const QString &text);

    using TConverter = std::function<QString(const QString &rtf)>;
    // A fuller converter of a higher layer (empty: this layer's own).
    static void SetConverter(TConverter converter);
};
