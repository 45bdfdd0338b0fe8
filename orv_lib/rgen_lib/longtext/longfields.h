#pragma once
// Long texts in workbooks.  A cell entry of 256 characters or more is cut
// when it is written, so long texts are laid out here: a text is
// word-wrapped for a font and a width in pixels, and the long fields of one
// record are spread over as many rows as they need, all of them advancing
// together so that their columns stay side by side.  Texts that read as
// numbers are turned into numbers before a workbook is written.
//
// Measuring needs a QGuiApplication (fonts).

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <memory>
#include <vector>

class TDataSet;
class TField;
class TF1BookNew;

// One line of a wrapped or split text and the offset (from 0) in the text
// that goes with it.
struct TWrappedLine {
    QString Text;
    int Offset = 0;
    bool operator==(const TWrappedLine &) const = default;
};
using TWrappedLines = QList<TWrappedLine>;

// The height in pixels of "Wg" in the font.
int GetFontTextHeight(const QFont &Font);

// Word-wraps Text into Lines for a width in pixels.  Every "<#ww#>" (any
// case) is a line break.  Without Wrap, or for an empty text, the whole
// text is one line.  Lines break at blanks where they can, a word wider
// than the width is cut, and no line is longer than 255 characters.  Each
// line's offset is where it starts in the text after the "<#ww#>"
// replacement.
void WrapTextToWidth(const QFont &Font, int Width, bool Wrap, TWrappedLines &Lines, const QString &Text);
// The number of lines WrapTextToWidth makes.
int CountWrappedLines(const QFont &Font, int Width, bool Wrap, const QString &Text);

// The number a workbook text reads as: blanks and no-break spaces are
// dropped; an integer, or a number with the settings' decimal separator,
// without an exponent and of magnitude below 1E18.  False: it stays a text.
bool BookTextToNumber(const QString &Text, double &Value, const TFormatSettings &Settings);
// Every text cell of every sheet (up to the last used row and column) that
// reads as a number becomes that number; the current sheet is kept.
void ConvertBookTextToNumbers(TF1BookNew &Book, const TFormatSettings &Settings);
void ConvertBookTextToNumbers(TF1BookNew &Book);

// One field of a record spread over rows: its remaining lines, the chunk
// of the current row and how far the rows have taken its text.
class TMultipleParallelLongFieldsResolverItem
{
public:
    virtual ~TMultipleParallelLongFieldsResolverItem() = default;
    QString FieldName;
    // The lines not yet given to a row.  By lines: each line's start in
    // the text; by characters: the end of the text the line covers.
    TWrappedLines Lines;
    QString Chunk;
    int ChunkLength = 0;
    int ChunkLines = 0;
    // The offset in Text up to which rows were taken.
    int Consumed = 0;
    QString Text;
    // A chunk is its lines joined by CR LF; else a piece of Text.
    bool ByLines = false;
};

// The long fields of one record.  Each Resolve makes the chunks of the
// next row; the caller repeats until IsDone.  A chunk stays within 255
// characters where its lines allow it, and every row takes at least one
// line of each field that has lines left.
class TMultipleParallelLongFieldsResolver
{
public:
    static constexpr int kMaxChunk = 255;

    TMultipleParallelLongFieldsResolver();
    virtual ~TMultipleParallelLongFieldsResolver();
    TMultipleParallelLongFieldsResolver(const TMultipleParallelLongFieldsResolver &) = delete;
    TMultipleParallelLongFieldsResolver &operator=(const TMultipleParallelLongFieldsResolver &) = delete;

    // An item by lines for the field's value as text, wrapped in the font
    // to the width.  A missing field raises the data set's error.
    TMultipleParallelLongFieldsResolverItem *AddField(const QString &FieldName, TDataSet *DataSet, const QFont &Font,
                                                      int Width);
    TMultipleParallelLongFieldsResolverItem *AddField(const QString &FieldName, const TField *Field, const QFont &Font,
                                                      int Width);
    // An item the caller filled (lines and offsets of its own mode).
    TMultipleParallelLongFieldsResolverItem *AddItem(std::unique_ptr<TMultipleParallelLongFieldsResolverItem> Item);
    // By name, ignoring case; null when none.
    TMultipleParallelLongFieldsResolverItem *FindField(const QString &FieldName) const;
    int Count() const { return int(items_.size()); }
    TMultipleParallelLongFieldsResolverItem *Items(int Index) const { return items_.at(size_t(Index)).get(); }
    void Clear() { items_.clear(); }

    bool IsDone() const;
    void Resolve();

private:
    std::vector<std::unique_ptr<TMultipleParallelLongFieldsResolverItem>> items_;
};
