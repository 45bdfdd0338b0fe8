#pragma once
// The pieces of a spreadsheet package's style sheet (xl/styles.xml): fonts,
// custom number formats, borders, fills and cell formats.  Each list keeps
// every distinct entry once, keyed by a text built from its content, so that
// many cells of the same look share one entry.  A caller describes a cell's
// wanted look in a TorvXlCellFormat, which resolves once into the index of
// a cell format (the "s" attribute of the cell).

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <vector>

// Text put into XML: "&", the double quote, "<" and ">" as entities, and the
// characters XML 1.0 cannot hold (controls other than tab, CR and LF, and
// U+FFFE, U+FFFF) left out.
QString XlXmlText(const QString &text);
// rgb="FFrrggbb" of a Windows colour (red in the low byte).
QString XlColorText(int color);

class TorvHashedListItem
{
public:
    virtual ~TorvHashedListItem();
    // The kept key, built on first use.
    const QString &GetKey();
    virtual QString Xml() const = 0;
    // Forgets the kept key (after the content changed).
    void ResetKey() { key_.clear(); }

protected:
    virtual QString BuildKey() const = 0;

private:
    QString key_;
};

// Owns its items; a key is looked up ignoring case.
class TorvHashedStringList
{
public:
    virtual ~TorvHashedStringList();
    // The index of an entry with the item's key; a new key adds the item.
    // A duplicate is freed unless keepDuplicate (then the caller keeps it).
    int Add(std::unique_ptr<TorvHashedListItem> item, bool keepDuplicate = false);
    int Add(TorvHashedListItem *item, bool keepDuplicate);
    int Count() const { return int(items_.size()); }
    TorvHashedListItem *GetItem(int index) const { return items_.at(size_t(index)).get(); }
    int IndexOf(const QString &key) const;
    // Xml of every item, each followed by CR LF.
    QString ItemsXml() const;
    void Clear();
    // Re-keys the item at index after its content changed.
    void Rekey(int index);

private:
    std::vector<std::unique_ptr<TorvHashedListItem>> items_;
    QHash<QString, int> index_;
};

class TorvXlFont : public TorvHashedListItem
{
public:
    QString Name;
    int Size = 0;
    int Charset = 0;
    int Color = 0;
    quint8 Bold = 0, Italic = 0, Underline = 0, Strike = 0;

    QString Xml() const override;
    void Assign(const TorvXlFont &other);

protected:
    QString BuildKey() const override;
};

class TorvXlFontList : public TorvHashedStringList
{
public:
    int Add(const QString &name, int size, int charset, int color, quint8 bold, quint8 italic, quint8 underline,
            quint8 strike);
    int AddFrom(const TorvXlFont &font);
    TorvXlFont *Item(int index) const { return static_cast<TorvXlFont *>(GetItem(index)); }
    QString Xml() const;
};

class TorvXlNumFmt : public TorvHashedListItem
{
public:
    QString FormatCode;
    int Id = 0;
    QString Xml() const override { return QString(); }

protected:
    QString BuildKey() const override { return FormatCode; }
};

class TorvXlNumFmtList : public TorvHashedStringList
{
public:
    static constexpr int FirstId = 164;
    // 0 (General) for an empty code, else the code's id (164 onward).
    int Add(const QString &formatCode);
    QString Xml() const;
};

enum TorvXlBorderSide { xbsLeft, xbsRight, xbsTop, xbsBottom, xbsDiagonal };

class TorvXlBorder : public TorvHashedListItem
{
public:
    struct Side {
        quint8 Style = 0;
        int Color = 0;
    };
    Side Sides[5];

    bool IsEmpty() const;
    QString Xml() const override;
    void Assign(const TorvXlBorder &other);

protected:
    QString BuildKey() const override;
};

class TorvXlBorders : public TorvHashedStringList
{
public:
    // styles and colours in side order: left, right, top, bottom, diagonal.
    int Add(const quint8 styles[5], const int colors[5]);
    int AddFrom(const TorvXlBorder &border);
    QString Xml() const;
};

class TorvXlFill : public TorvHashedListItem
{
public:
    quint8 Pattern = 0;
    int FgColor = -1; // -1: none
    int BgColor = -1;

    QString Xml() const override;
    void Assign(const TorvXlFill &other);

protected:
    QString BuildKey() const override;
};

class TorvXlFills : public TorvHashedStringList
{
public:
    int Add(quint8 pattern, int fgColor, int bgColor);
    int AddFrom(const TorvXlFill &fill);
    QString Xml() const;
};

// Horizontal: 1 left, 2 right, 3 center, 4 fill, 5 justify, 6 centred
// across the selection.  Vertical: 1 top, 2 bottom, 3 center, 4 fill,
// 5 justify, 6 centred across (4 and 6 are written as justify and center,
// which the format allows vertically).
class TorvXlCellXF : public TorvHashedListItem
{
public:
    int NumFmtId = 0, FontId = 0, FillId = 0, BorderId = 0, XfId = 0;
    quint8 Horizontal = 0, Vertical = 0, WrapText = 0;

    QString Xml() const override;

protected:
    QString BuildKey() const override;
};

class TorvXlCellXFs : public TorvHashedStringList
{
public:
    int Add(int numFmtId, int fontId, int fillId, int borderId, int xfId, quint8 horizontal, quint8 vertical,
            quint8 wrapText);
    QString Xml() const;
};

// The five style lists of one package.
struct TorvXlStyleLists {
    TorvXlFontList *Fonts = nullptr;
    TorvXlNumFmtList *NumberFormats = nullptr;
    TorvXlBorders *Borders = nullptr;
    TorvXlFills *Fills = nullptr;
    TorvXlCellXFs *CellFormats = nullptr;
    bool IsAttached() const { return Fonts && NumberFormats && Borders && Fills && CellFormats; }
};

// A cell's wanted look; its caller owns it.  Resolves once (after the
// writer attached its lists) into the index of a cell format.
class TorvXlCellFormat
{
public:
    TorvXlFont Font;
    QString NumberFormat;
    TorvXlBorder Border;
    TorvXlFill Fill;
    quint8 Horizontal = 0, Vertical = 0, WrapText = 0;
    int XfId = 0;

    void AttachStyles(const TorvXlStyleLists &lists) { lists_ = lists; }
    bool HasStyles() const { return lists_.IsAttached(); }
    // The cell format index; raises EInvalidOperation when no lists were
    // attached.
    int Resolve();
    bool Resolved() const { return resolved_; }
    int FontId() const { return fontId_; }
    int NumFmtId() const { return numFmtId_; }
    int BorderId() const { return borderId_; }
    int FillId() const { return fillId_; }

private:
    TorvXlStyleLists lists_;
    bool resolved_ = false;
    int fontId_ = 0, numFmtId_ = 0, borderId_ = 0, fillId_ = 0, xfIndex_ = 0;
};
