/*
 * Builds the entries of a style sheet and turns them into XML, keeping one entry per distinct
 * content. An entry joins its fields into a key text; the base list looks that text up, in lower
 * case, in a hash from key to position and returns the position already there or a new one. The
 * XML refers to entries by position, so new ones are appended at the end and not sorted in.
 * TorvXlCellFormat::Resolve ties the lists together: it registers font, number format, border and
 * fill first, then a cell format made of the ids they returned.
 */
#include "orv_lib/rgen_lib/xlsx/xlstyles.h"

#include "orv_lib/platform/rtl/sysutils.h"

namespace xlstyles_cpp {

const QString CrLf = QStringLiteral("\r\n");

QString num(int v) { return QString::number(v); }

// Takes the low byte of v, high digit first, and ignores the bits above it: 10 gives digits 0 and
// 10, so "0A".
QString hex2(int v)
{
    static const char digits[] = "0123456789ABCDEF";
    QString r(2, QLatin1Char('0'));
    r[0] = QLatin1Char(digits[(v >> 4) & 15]);
    r[1] = QLatin1Char(digits[v & 15]);
    return r;
}

// N6
QString colorElement(int color) { return QStringLiteral("<color ") + XlColorText(color) + QStringLiteral(" />"); }

// Indexed by position in TorvXlBorder::Sides, so the order must stay that of TorvXlBorderSide.
const char *const sideNames[5] = {"left", "right", "top", "bottom", "diagonal"};
// The index is Side::Style. 0 means no line; its empty name is not looked up, because
// TorvXlBorder::Xml asks for a name only when the style is not 0.
const char *const borderStyles[8] = {"", "thin", "medium", "dashed", "dotted", "thick", "double", "hair"};
// The index is TorvXlFill::Pattern, so inserting a name would change the meaning of stored
// numbers. 0 is "none" and 17 is "gray125".
const char *const patternNames[19] = {"none",         "solid",          "mediumGray",     "darkGray",
                                      "lightGray",    "darkHorizontal", "darkVertical",   "darkDown",
                                      "darkUp",       "darkGrid",       "darkTrellis",    "lightHorizontal",
                                      "lightVertical", "lightDown",     "lightUp",        "lightGrid",
                                      "lightTrellis", "gray125",        "gray0625"};
// The index is TorvXlCellXF::Horizontal. 0 means no horizontal alignment, and Xml then leaves the
// attribute out.
const char *const horizontalNames[7] = {"", "left", "right", "center", "fill", "justify", "centerContinuous"};
// Vertically the format has no "fill" and no "centerContinuous": fill (4)
// is written as the nearest it has, "justify" (the lines spread over the
// cell's height), centred across (6) as "center".
const char *const verticalNames[7] = {"", "top", "bottom", "center", "justify", "justify", "center"};

// The pointer does not carry the array's length, so count must match the table passed. An index
// outside it gives an empty text rather than a read past the end.
QString nameAt(const char *const *names, int count, int index)
{
    return index >= 0 && index < count ? QString::fromLatin1(names[index]) : QString();
}

} // namespace xlstyles_cpp

// Goes through the text by UTF-16 unit. The two halves of a surrogate pair both reach the default
// branch and are copied one after the other, so characters beyond U+FFFF survive.
QString XlXmlText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default:
            if ((u < 32 && u != 9 && u != 10 && u != 13) || u == 0xFFFE || u == 0xFFFF)
                continue;
            out += c;
        }
    }
    return out;
}

QString XlColorText(int color)
{
    using namespace xlstyles_cpp;
    // The bytes are turned round, since the input has red lowest and the output wants it first.
    // For 0x336699 the low byte is 99, the middle (0x6699 / 256) is 66 and the high is 33, giving
    // rgb="FF996633". The leading FF is full opacity.
    return QStringLiteral("rgb=\"FF") + hex2(color & 255) + hex2((color & 65535) / 256) + hex2((color >> 16) & 255)
           + QLatin1Char('"');
}

// ------------------------------------------------------------ hashed list

TorvHashedListItem::~TorvHashedListItem() = default;

// An item whose content changes after this call still answers with the old key until ResetKey. An
// empty key counts as not built and is built again on the next call.
const QString &TorvHashedListItem::GetKey()
{
    if (key_.isEmpty())
        key_ = BuildKey();
    return key_;
}

TorvHashedStringList::~TorvHashedStringList() = default;

// Gives -1 for an unknown key. Keys are stored in lower case, so the lookup has to lower its
// argument the same way.
int TorvHashedStringList::IndexOf(const QString &key) const { return index_.value(key.toLower(), -1); }

int TorvHashedStringList::Add(std::unique_ptr<TorvHashedListItem> item, bool keepDuplicate)
{
    // The key is read while item still owns the object; after the move into items_ the pointer is
    // null.
    const QString key = item->GetKey().toLower();
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
        // Releasing drops ownership without deleting, so the object lives on for the caller who
        // passed the raw pointer. Otherwise the duplicate dies when item goes out of scope.
        if (keepDuplicate)
            (void)item.release();
        return it.value();
    }
    items_.push_back(std::move(item));
    // The position is taken after the push, so the first item gets 0. It is what the hash stores
    // and what other entries refer to.
    const int at = int(items_.size()) - 1;
    index_.insert(key, at);
    return at;
}

// The list takes ownership of the raw pointer, except for a duplicate with keepDuplicate set. The
// caller can tell that case by comparing GetItem at the returned index with its own pointer.
int TorvHashedStringList::Add(TorvHashedListItem *item, bool keepDuplicate)
{
    return Add(std::unique_ptr<TorvHashedListItem>(item), keepDuplicate);
}

QString TorvHashedStringList::ItemsXml() const
{
    QString out;
    for (const auto &item : items_)
        out += item->Xml() + xlstyles_cpp::CrLf;
    return out;
}

void TorvHashedStringList::Clear()
{
    // Both containers go together: the hash holds positions in items_, and a key left behind would
    // point at an entry that no longer exists.
    items_.clear();
    index_.clear();
}

void TorvHashedStringList::Rekey(int index)
{
    TorvHashedListItem *item = GetItem(index);
    // The old entry is searched by position, not by key, because the content it was built from has
    // already changed. A position occurs at most once in the hash, so the loop stops at the first
    // match.
    for (auto it = index_.begin(); it != index_.end(); ++it)
        if (it.value() == index) {
            index_.erase(it);
            break;
        }
    item->ResetKey();
    const QString key = item->GetKey().toLower();
    // A key that another entry already holds stays with that entry. The changed item keeps its
    // index and is still written, but a lookup by this key leads to the other one.
    if (!index_.contains(key))
        index_.insert(key, index);
}

// ------------------------------------------------------------------- fonts

QString TorvXlFont::BuildKey() const
{
    using xlstyles_cpp::num;
    // Every field that Xml writes must be part of the key, or two different fonts would share an
    // entry. Arial 12, charset 204, without colour or marks gives "Arial;12;204;0;0;0;0;0".
    return Name + QLatin1Char(';') + num(Size) + QLatin1Char(';') + num(Charset) + QLatin1Char(';') + num(Color)
           + QLatin1Char(';') + num(Bold) + QLatin1Char(';') + num(Italic) + QLatin1Char(';') + num(Underline)
           + QLatin1Char(';') + num(Strike);
}

QString TorvXlFont::Xml() const
{
    using namespace xlstyles_cpp;
    QString marks;
    if (Bold)
        marks += QStringLiteral("<b />") + CrLf;
    if (Italic)
        marks += QStringLiteral("<i />") + CrLf;
    if (Underline)
        marks += QStringLiteral("<u />") + CrLf;
    if (Strike)
        marks += QStringLiteral("<strike />") + CrLf;
    // The name is free text and is escaped; the other values are numbers. Colour 0 (black) writes
    // no color element, so such a font takes the reader's default text colour.
    return QStringLiteral("<font> ") + marks + QStringLiteral(" <name val=\"") + XlXmlText(Name)
           + QStringLiteral("\" /> <sz val=\"") + num(Size) + QStringLiteral("\" /> <charset val=\"") + num(Charset)
           + QStringLiteral("\" /> ") + (Color > 0 ? colorElement(Color) : QString()) + QStringLiteral(" </font>");
}

void TorvXlFont::Assign(const TorvXlFont &other)
{
    Name = other.Name;
    Size = other.Size;
    Charset = other.Charset;
    Color = other.Color;
    Bold = other.Bold;
    Italic = other.Italic;
    Underline = other.Underline;
    Strike = other.Strike;
    // The content is now that of other, so a key built earlier no longer fits. The key is not
    // copied but built again when next asked for.
    ResetKey();
}

int TorvXlFontList::Add(const QString &name, int size, int charset, int color, quint8 bold, quint8 italic,
                        quint8 underline, quint8 strike)
{
    auto font = std::make_unique<TorvXlFont>();
    font->Name = name;
    font->Size = size;
    font->Charset = charset;
    font->Color = color;
    font->Bold = bold;
    font->Italic = italic;
    font->Underline = underline;
    font->Strike = strike;
    return TorvHashedStringList::Add(std::move(font));
}

int TorvXlFontList::AddFrom(const TorvXlFont &font)
{
    // A copy goes into the list, so the caller keeps its own font and may change it later without
    // touching the stored entry.
    auto copy = std::make_unique<TorvXlFont>();
    copy->Assign(font);
    return TorvHashedStringList::Add(std::move(copy));
}

QString TorvXlFontList::Xml() const
{
    // The count is the number of entries and their order is their index, which is what fontId in a
    // cell format means.
    return QStringLiteral("<fonts count=\"") + xlstyles_cpp::num(Count()) + QStringLiteral("\">") + xlstyles_cpp::CrLf
           + ItemsXml() + QStringLiteral("</fonts>");
}

// ---------------------------------------------------------- number formats

int TorvXlNumFmtList::Add(const QString &formatCode)
{
    if (formatCode.isEmpty())
        return 0;
    // The key is the code itself, compared without case, so "0.00E+00" and "0.00e+00" get the same
    // id and the first spelling is the one written.
    const int known = IndexOf(formatCode);
    if (known >= 0)
        return static_cast<TorvXlNumFmt *>(GetItem(known))->Id;
    auto fmt = std::make_unique<TorvXlNumFmt>();
    fmt->FormatCode = formatCode;
    // The id is the position plus 164, counted before the item is added: the first code gets 164,
    // the second 165. Ids below 164 belong to the formats built into spreadsheet programs.
    fmt->Id = Count() + FirstId;
    TorvXlNumFmt *raw = fmt.get();
    TorvHashedStringList::Add(std::move(fmt));
    return raw->Id;
}

QString TorvXlNumFmtList::Xml() const
{
    using namespace xlstyles_cpp;
    // Without custom formats the whole element is left out rather than written with a count of 0.
    if (Count() == 0)
        return QString();
    QString out = QStringLiteral("<numFmts count=\"") + num(Count()) + QStringLiteral("\">");
    // The ids are worked out again from the position and equal the stored Id only because entries
    // stay in the order they were added.
    for (int i = 0; i < Count(); ++i)
        out += QStringLiteral("<numFmt numFmtId=\"") + num(i + FirstId) + QStringLiteral("\" formatCode=\"")
               + XlXmlText(static_cast<TorvXlNumFmt *>(GetItem(i))->FormatCode) + QStringLiteral("\" />") + CrLf;
    return out + QStringLiteral("</numFmts>");
}

// ----------------------------------------------------------------- borders

bool TorvXlBorder::IsEmpty() const
{
    // Styles are unsigned, so the sum is 0 only when each of the five is 0. Colours do not count:
    // a coloured side without a line is still empty.
    int sum = 0;
    for (const Side &s : Sides)
        sum += s.Style;
    return sum == 0;
}

QString TorvXlBorder::BuildKey() const
{
    // Ten numbers, the five styles and then the five colours. A thin black left side alone gives
    // "1;0;0;0;0;0;0;0;0;0".
    QStringList parts;
    for (const Side &s : Sides)
        parts << QString::number(s.Style);
    for (const Side &s : Sides)
        parts << QString::number(s.Color);
    return parts.join(QLatin1Char(';'));
}

QString TorvXlBorder::Xml() const
{
    using namespace xlstyles_cpp;
    QString sides;
    // The five sides are written even when unused. One without a style becomes a self-closed
    // element; one with a style stays open to hold its color element and is closed after it.
    for (int i = 0; i < 5; ++i) {
        const QString name = QString::fromLatin1(sideNames[i]);
        const Side &s = Sides[i];
        const QString style =
            s.Style ? QStringLiteral("style=\"") + nameAt(borderStyles, 8, s.Style) + QLatin1Char('"') : QString();
        sides += QLatin1Char('<') + name + QLatin1Char(' ') + style + QLatin1Char(' ')
                 + (s.Style ? QString() : QStringLiteral("/")) + QLatin1Char('>');
        if (s.Style)
            sides += CrLf + colorElement(s.Color) + CrLf + QStringLiteral("</") + name + QLatin1Char('>');
        else
            sides += CrLf;
    }
    return QStringLiteral("<border>") + CrLf + QLatin1Char(' ') + sides + QLatin1Char(' ') + CrLf
           + QStringLiteral(" </border>");
}

void TorvXlBorder::Assign(const TorvXlBorder &other)
{
    for (int i = 0; i < 5; ++i)
        Sides[i] = other.Sides[i];
    ResetKey();
}

int TorvXlBorders::Add(const quint8 styles[5], const int colors[5])
{
    auto border = std::make_unique<TorvXlBorder>();
    for (int i = 0; i < 5; ++i) {
        // Both arrays must hold five values, as the parameter type does not enforce the length.
        border->Sides[i].Style = styles[i];
        border->Sides[i].Color = colors[i];
    }
    return TorvHashedStringList::Add(std::move(border));
}

int TorvXlBorders::AddFrom(const TorvXlBorder &border)
{
    auto copy = std::make_unique<TorvXlBorder>();
    copy->Assign(border);
    return TorvHashedStringList::Add(std::move(copy));
}

QString TorvXlBorders::Xml() const
{
    using namespace xlstyles_cpp;
    return QStringLiteral("<borders count=\"") + num(Count()) + QStringLiteral("\">") + CrLf + ItemsXml() + CrLf
           + QStringLiteral("</borders>");
}

// ------------------------------------------------------------------- fills

QString TorvXlFill::BuildKey() const
{
    // The two colours may be -1, which stays distinct from 0 in the key: no colour and black are
    // different fills.
    return QString::number(Pattern) + QLatin1Char(';') + QString::number(FgColor) + QLatin1Char(';')
           + QString::number(BgColor);
}

QString TorvXlFill::Xml() const
{
    using namespace xlstyles_cpp;
    // A number outside the table is no pattern at all (an empty name is not
    // a pattern type).
    QString pattern = nameAt(patternNames, 19, Pattern);
    if (pattern.isEmpty())
        pattern = QStringLiteral("none");
    // Here colour 0 is written, unlike in a font, because absence is marked by -1 and black is a
    // valid fill colour.
    return QStringLiteral("<fill><patternFill patternType=\"") + pattern + QStringLiteral("\">")
           + (FgColor >= 0 ? QStringLiteral(" <fgColor ") + XlColorText(FgColor) + QStringLiteral(" />") : QString())
           + (BgColor >= 0 ? QStringLiteral(" <bgColor ") + XlColorText(BgColor) + QStringLiteral(" />") : QString())
           + QStringLiteral("</patternFill></fill>");
}

void TorvXlFill::Assign(const TorvXlFill &other)
{
    Pattern = other.Pattern;
    FgColor = other.FgColor;
    BgColor = other.BgColor;
    ResetKey();
}

int TorvXlFills::Add(quint8 pattern, int fgColor, int bgColor)
{
    auto fill = std::make_unique<TorvXlFill>();
    fill->Pattern = pattern;
    fill->FgColor = fgColor;
    fill->BgColor = bgColor;
    return TorvHashedStringList::Add(std::move(fill));
}

int TorvXlFills::AddFrom(const TorvXlFill &fill)
{
    auto copy = std::make_unique<TorvXlFill>();
    copy->Assign(fill);
    return TorvHashedStringList::Add(std::move(copy));
}

QString TorvXlFills::Xml() const
{
    using namespace xlstyles_cpp;
    return QStringLiteral("<fills count=\"") + num(Count()) + QStringLiteral("\">") + CrLf + ItemsXml() + CrLf
           + QStringLiteral("</fills>");
}

// ------------------------------------------------------------ cell formats

QString TorvXlCellXF::BuildKey() const
{
    QStringList parts;
    // The ids in this key are positions in the other lists, so equal looks give equal keys only if
    // fonts, borders and fills were themselves registered through those lists first.
    for (int v : {NumFmtId, FontId, FillId, BorderId, XfId, int(Horizontal), int(Vertical), int(WrapText)})
        parts << QString::number(v);
    return parts.join(QLatin1Char(';'));
}

QString TorvXlCellXF::Xml() const
{
    using namespace xlstyles_cpp;
    // Decides the shape of the element: with no alignment it closes itself, otherwise it stays
    // open for an alignment child. Both uses below must agree, or the XML would not be well
    // formed.
    const bool aligned = Horizontal || Vertical || WrapText;
    QString apply;
    // An id of 0 is the default entry of its list and needs no apply mark; the marks tell the
    // reader to use the cell's own setting.
    if (NumFmtId > 0)
        apply += QStringLiteral(" applyNumberFormat=\"1\"");
    if (FontId > 0)
        apply += QStringLiteral(" applyFont=\"1\"");
    if (FillId > 0)
        apply += QStringLiteral(" applyFill=\"1\"");
    if (BorderId > 0)
        apply += QStringLiteral(" applyBorder=\"1\"");
    if (aligned)
        apply += QStringLiteral("  applyAlignment=\"1\"");
    QString out = QStringLiteral("<xf numFmtId=\"") + num(NumFmtId) + QStringLiteral("\" fontId=\"") + num(FontId)
                  + QStringLiteral("\" fillId=\"") + num(FillId) + QStringLiteral("\" borderId=\"") + num(BorderId)
                  + QStringLiteral("\" xfId=\"") + num(XfId) + QStringLiteral("\" ") + apply
                  + (aligned ? QString() : QStringLiteral("/")) + QLatin1Char('>');
    if (!aligned)
        return out;
    out += QStringLiteral("<alignment ");
    if (Horizontal)
        out += QStringLiteral("horizontal=\"") + nameAt(horizontalNames, 7, Horizontal) + QLatin1Char('"');
    // Top (1) is written too: left out, a top-aligned cell reads as bottom.
    if (Vertical >= 1)
        out += QStringLiteral(" vertical=\"") + nameAt(verticalNames, 7, Vertical) + QLatin1Char('"');
    if (WrapText)
        out += QStringLiteral(" wrapText=\"1\"");
    return out + QStringLiteral(" />") + CrLf + QStringLiteral("</xf>");
}

int TorvXlCellXFs::Add(int numFmtId, int fontId, int fillId, int borderId, int xfId, quint8 horizontal,
                       quint8 vertical, quint8 wrapText)
{
    auto xf = std::make_unique<TorvXlCellXF>();
    xf->NumFmtId = numFmtId;
    xf->FontId = fontId;
    xf->FillId = fillId;
    xf->BorderId = borderId;
    xf->XfId = xfId;
    xf->Horizontal = horizontal;
    xf->Vertical = vertical;
    xf->WrapText = wrapText;
    return TorvHashedStringList::Add(std::move(xf));
}

QString TorvXlCellXFs::Xml() const
{
    using namespace xlstyles_cpp;
    return QStringLiteral("<cellXfs count=\"") + num(Count()) + QStringLiteral("\">") + CrLf + ItemsXml()
           + QStringLiteral("</cellXfs>");
}

// ------------------------------------------------------------- cell format

int TorvXlCellFormat::Resolve()
{
    // The first result is kept, so changes to Font, Border or the other fields after this point
    // have no effect, nor does attaching other lists.
    if (resolved_)
        return xfIndex_;
    if (!lists_.IsAttached())
        throw EInvalidOperation(QStringLiteral("Cell format has no style lists"));
    // Parts come before the cell format because their ids form its key. The lists are borrowed
    // pointers and must still exist at this call.
    fontId_ = lists_.Fonts->AddFrom(Font);
    // This one code maps to the built-in format 4 (thousands separator and two decimals) and takes
    // no custom entry. Other codes go to the list, where an empty one gives 0.
    numFmtId_ = NumberFormat == QStringLiteral("# ##0.00") ? 4 : lists_.NumberFormats->Add(NumberFormat);
    borderId_ = lists_.Borders->AddFrom(Border);
    fillId_ = lists_.Fills->AddFrom(Fill);
    xfIndex_ = lists_.CellFormats->Add(numFmtId_, fontId_, fillId_, borderId_, XfId, Horizontal, Vertical, WrapText);
    // Set last, so a call that throws part way leaves the format unresolved. A repeat finds the
    // parts already registered and gets the same ids.
    resolved_ = true;
    return xfIndex_;
}
