/*
 * Turns report template text into bands, lines and fields, and keeps the running totals of summing
 * fields. Each row is a list of fields separated by semicolons: the first describes the band and
 * the row, the others are cells. The load functions find and decode a file, the parse functions
 * cut it into numbered rows, and parseLine picks the band and hands the cells to
 * TBand::ParseTemplateLine. Rows must come in order, because a line's place in its band is its
 * number less the band's first one. A band is finished, and split at its page breaks, when the
 * next one opens or the rows end.
 */
#include "orv_lib/rgen_lib/bands/bandtemplate.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/rgen_lib/bands/propertybag.h"
#include "orv_lib/rgen_lib/bands/textscan.h"
#include "orv_lib/rgen_lib/settings/units.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>

namespace bandtemplate_detail {

bool isNumberChar(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char(',');
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The characters Windows forbids in file names, plus "%" itself. The "%" has to be here because it
// starts an escape in EncodeTemplateFileName; left as it is, it would be read as one by
// DecodeTemplateFileName.
bool isSpecialFileChar(QChar c)
{
    switch (c.unicode()) {
    case '"': case '%': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    default:
        return false;
    }
}

// Takes both letter cases, though EncodeTemplateFileName writes upper case; -1 marks a character
// that is not a hex digit.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Blanks and control characters off both ends.
QStringView trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

// The closing bracket of the one at open, nested pairs inside; -1 when none.
qsizetype matchingBracket(QStringView s, qsizetype open)
{
    // The depth goes up at open itself, so s[open] must be "[". For "[a[1]]" with open at 0 it
    // runs 1, 2, 1, 0 and the result is 5.
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('['))
            ++depth;
        else if (s[i] == QLatin1Char(']') && --depth == 0)
            return i;
    }
    return -1;
}

// The integer part, kept within the range of int.
int integerPart(double v)
{
    // Converting a double outside the range of int is undefined in C++, so the limits are tested
    // before the cast: 9.8 gives 9, 1e10 gives 2147483647. The negated comparison also catches
    // NaN, which fails every comparison and ends up as 0.
    v = std::trunc(v);
    if (!(v < 2147483647.0))
        return v > 0 ? 2147483647 : 0;
    return v > -2147483648.0 ? int(v) : -2147483647 - 1;
}

const QString kCW = QStringLiteral("CW");
const QString kWW = QStringLiteral("WW");
const QString kFontSize = QStringLiteral("FONTSIZE");
const QString kFontName = QStringLiteral("FONTNAME");
const QString kFontStyle = QStringLiteral("FONTSTYLE");
const QString kText = QStringLiteral("TEXT");
const QString kRH = QStringLiteral("RH");
const QString kPB = QStringLiteral("PB");
const QString kEnd = QStringLiteral("END");

} // namespace bandtemplate_detail

// ------------------------------------------------------------ names and fields

double BandHeightToPoints(double cm) { return CmToTwips(cm) / 20.0; }

// Reads the name from its end, as name!alias!!height, where all but the name may be absent.
// "Header!Top!!2.5" gives the name "Header", the alias "Top", Height 2.5 and both Limit and Fixed;
// with a single "!" before the number only Limit is set. In "Band1" no "!" stands before the
// digits, so they stay in the name.
void ExtractBandName(const QString &text, TExtractBandNameResult &result)
{
    result = TExtractBandNameResult();
    qsizetype runStart = text.size();
    while (runStart > 0 && bandtemplate_detail::isNumberChar(text[runStart - 1]))
        --runStart;
    QString rest = text;
    if (runStart > 0 && text[runStart - 1] == QLatin1Char('!')) {
        result.Limit = true;
        const QStringView run = QStringView(text).mid(runStart);
        // "Header!" has the mark but no number: Limit is set and Height keeps its default.
        if (!run.isEmpty())
            result.Height = PropertyTextToFloat(run);
        qsizetype cut = runStart - 1;
        if (cut > 0 && text[cut - 1] == QLatin1Char('!')) {
            result.Fixed = true;
            --cut;
        }
        rest = text.left(cut);
    }
    // The height part is already cut off, so the last "!" left is the one before the alias.
    const qsizetype bang = rest.lastIndexOf(QLatin1Char('!'));
    if (bang >= 0) {
        result.Alias = rest.mid(bang + 1);
        result.BandName = rest.left(bang);
    } else {
        result.BandName = rest;
    }
}

namespace bandtemplate_detail {

// ExtractQuotedField into field (its memory kept from call to call).
void extractQuotedField(QStringView &text, QString &field)
{
    // Takes one field off the front of text and moves text past its semicolon. The output pointer
    // is declared __restrict, so field must not be the string that text looks into.
    const qsizetype n = text.size();
    const char16_t *p = text.utf16();
    if (n > 0 && p[0] == u'"') {
        // Unescaped text is never longer than the rest of the line.
        field.resize(n);
        char16_t *__restrict out = reinterpret_cast<char16_t *>(field.data());
        qsizetype o = 0, i = 1;
        while (i < n) {
            // Plain runs are copied in one block up to the next quote or backslash; only those two
            // characters need a decision.
            const qsizetype j = bandscan::FindEither(p, i, n, u'"', u'\\');
            memcpy(out + o, p + i, size_t(j - i) * sizeof(char16_t));
            o += j - i;
            i = j;
            if (i >= n)
                break;
            if (p[i] == u'"') {
                field.resize(o);
                // Whatever stands between the closing quote and the next semicolon is dropped. A
                // semicolon inside the quotes does not end the field, since the search starts
                // after the closing quote.
                const QStringView after = text.mid(i + 1);
                const qsizetype semicolon = after.indexOf(QLatin1Char(';'));
                text = semicolon < 0 ? QStringView() : after.mid(semicolon + 1);
                return;
            }
            if (i + 1 >= n)
                break; // a backslash at the end: no closing quote
            const char16_t e = p[i + 1];
            if (e == u'0' && i + 3 < n && p[i + 2] >= u'0' && p[i + 2] <= u'9' && p[i + 3] >= u'0' &&
                p[i + 3] <= u'9') {
                out[o++] = char16_t((p[i + 2] - u'0') * 10 + (p[i + 3] - u'0'));
                i += 4;
            } else {
                out[o++] = e;
                i += 2;
            }
        }
        // No closing quote: the field is empty and the line ends here.
        field.resize(0);
        text = QStringView();
        return;
    }
    field.resize(0);
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    if (semicolon < 0) {
        field.append(text);
        text = QStringView();
    } else {
        field.append(text.left(semicolon));
        text = text.mid(semicolon + 1);
    }
}

// Where "["]" first occurs, -1 when nowhere.
qsizetype indexOfQuoteBracket(QStringView s)
{
    const char16_t *p = s.utf16();
    const qsizetype n = s.size();
    // Looks for the quote and then checks its neighbours. Starting at 1 and stopping before the
    // last character keeps p[i - 1] and p[i + 1] inside the text.
    for (qsizetype i = bandscan::FindEither(p, 1, n, u'"', u'"'); i + 1 < n; i = bandscan::FindEither(p, i + 1, n, u'"', u'"'))
        if (p[i - 1] == u'[' && p[i + 1] == u']')
            return i - 1;
    return -1;
}

// The upper case of a field name (the code page's letters).
QString upperName(QStringView name)
{
    // The buffer starts uninitialized, so the loop must write exactly one character for each one
    // read. ASCII letters are handled in place and only the rest go through the code page's table.
    QString out(name.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (QChar c : name) {
        const char16_t u = c.unicode();
        *d++ = u < 0x80 ? QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u) : Cp1251::upper(c);
    }
    return out;
}

// The search for a single character comes first and spares cells without it the search for the
// whole mark. first must be a character of mark, or a mark that is there would be missed.
bool containsMark(const QString &text, QChar first, QLatin1String mark)
{
    return text.indexOf(first) >= 0 && text.contains(mark);
}

} // namespace bandtemplate_detail

QString ExtractQuotedField(QStringView &text)
{
    QString field;
    bandtemplate_detail::extractQuotedField(text, field);
    return field;
}

QString ExtractQuotedField(QString &text)
{
    // The view looks into text itself, so the remainder is copied out with toString before text is
    // assigned.
    QStringView view(text);
    QString field = ExtractQuotedField(view);
    text = view.toString();
    return field;
}

// Each special character becomes "%" and two upper-case hex digits, so the report "A/B" is stored
// under "A%2FB". The extension is added by FindTemplateFile, not here.
QString EncodeTemplateFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (bandtemplate_detail::isSpecialFileChar(c))
            out += QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString DecodeTemplateFileName(const QString &fileName)
{
    // The extension: from the last "." after the last path separator.
    QString name = fileName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last separator belongs to a folder and is left alone. Anything after the
    // last dot of the file name counts as the extension, so "v1.2" without a real one comes back
    // as "v1".
    if (dot > sep)
        name.truncate(dot);
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != QLatin1Char('%')) {
            out += name[i];
            continue;
        }
        // An escape takes three characters, "%" and two digits, and the loop's own ++i accounts
        // for the third. A broken or cut-off escape yields a zero character and still uses up its
        // three places.
        const int hi = i + 1 < name.size() ? bandtemplate_detail::hexValue(name[i + 1]) : -1;
        const int lo = i + 2 < name.size() ? bandtemplate_detail::hexValue(name[i + 2]) : -1;
        out += QChar(ushort(hi >= 0 && lo >= 0 ? hi * 16 + lo : 0));
        i += 2;
    }
    return out;
}

// ------------------------------------------------------------ a band's line

void TBand::ParseTemplateLine(QStringView cellsText, int lineIndex, TPropertyBag *scratch, QString *fieldBuffer)
{
    namespace d = bandtemplate_detail;
    // Holds the rewritten cells when a replacement is made. It must live as long as rest, which
    // then looks into it.
    QString replaced;
    QStringView rest = cellsText;
    // The quote in this mark is not escaped and would close the quoted field early, so the mark is
    // replaced before the cells are cut apart. The check first avoids copying lines that don't
    // have it.
    if (d::indexOfQuoteBracket(rest) >= 0) {
        replaced = rest.toString();
        replaced.replace(QLatin1String("[\"]"), QLatin1String(" || "));
        rest = replaced;
    }
    if (lineIndex < 0)
        return;
    if (size_t(lineIndex) >= Lines.size())
        Lines.resize(size_t(lineIndex) + 1);
    // Taken after the resize, which may move the lines; Lines must not grow while this reference
    // is in use.
    TBandLine &line = Lines[size_t(lineIndex)];

    std::unique_ptr<TPropertyBag> own;
    if (!scratch) {
        own = std::make_unique<TPropertyBag>();
        scratch = own.get();
    }
    TPropertyBag &bag = *scratch;
    // An index and not a pointer, because UnitedCells may move its elements when another unit is
    // added.
    int openUnit = -1;
    const auto closeUnit = [&]() {
        if (openUnit < 0)
            return;
        // The unit's full width is known only when it ends, so its fields get it here: cells 3, 2
        // and 1 wide give each field in them a Width of 6.
        const TUnitedWrapableCell &unit = line.UnitedCells[size_t(openUnit)];
        for (int f : unit.Fields)
            Fields[size_t(f)].Width = unit.Width;
        openUnit = -1;
    };
    int cell = 0;
    QString ownField;
    QString &field = fieldBuffer ? *fieldBuffer : ownField;
    while (!rest.isEmpty()) {
        // Cells are numbered from 1, and cells without a field count too.
        ++cell;
        d::extractQuotedField(rest, field);
        bag.Parse(d::trimmed(field));
        // The cell's properties in one pass over the bag (names are unique).
        const TPropertyItem *cw = nullptr, *ww = nullptr, *textItem = nullptr, *fontName = nullptr,
                            *fontSize = nullptr, *fontStyle = nullptr;
        for (int i = 0; i < bag.Count(); ++i) {
            const TPropertyItem *item = bag.Item(i);
            const QString &n = item->Name;
            if (n == d::kCW)
                cw = item;
            else if (n == d::kWW)
                ww = item;
            else if (n == d::kText)
                textItem = item;
            else if (n == d::kFontName)
                fontName = item;
            else if (n == d::kFontSize)
                fontSize = item;
            else if (n == d::kFontStyle)
                fontStyle = item;
        }
        const double width = cw ? cw->GetFloat(0) : 0;
        const bool wordWrap = ww && ww->GetFloat(0) != 0;
        const QString text = textItem ? textItem->GetStr() : QString();

        // Opening a unit first closes one still open, so units don't nest. This comes before the
        // width is added, so that the opening cell's width goes into the new unit.
        if (d::containsMark(text, QLatin1Char('<'), QLatin1String("<!#ww"))) {
            closeUnit();
            line.UnitedCells.emplace_back();
            line.HasUnitedCell = true;
            openUnit = int(line.UnitedCells.size()) - 1;
        }
        if (openUnit >= 0)
            line.UnitedCells[size_t(openUnit)].Width += width;

        qsizetype open = text.indexOf(QLatin1Char('['));
        if (open >= 0) {
            TTemplateFont font;
            if (fontName)
                font.Name = fontName->GetStr();
            if (fontSize)
                font.Size = d::integerPart(fontSize->GetFloat(0));
            if (fontStyle) {
                font.Bold = fontStyle->GetFloat(0) != 0;
                font.Italic = fontStyle->GetFloat(1) != 0;
                font.Underline = fontStyle->GetFloat(2) != 0;
            }
            int previous = -1;
            QStringView remaining(text);
            // Each bracketed name makes one field, with the text before it as Prefix and the text
            // after it as Suffix. "Total: sum[amount] USD" gives the name SUM.AMOUNT, the prefix
            // "Total: " and the suffix " USD".
            while ((open = remaining.indexOf(QLatin1Char('['))) >= 0) {
                const qsizetype close = d::matchingBracket(remaining, open);
                // An unclosed bracket ends the search. Its text stays in the Suffix of the field
                // before it, or makes no field when there is none.
                if (close < 0)
                    break;
                TFieldSum f;
                QStringView prefix = remaining.left(open);
                const QStringView name = remaining.mid(open + 1, close - open - 1);
                static const struct { const char *mark; bool sum, total; } kinds[] = {
                    {"SUMT", true, true}, {"SUM", true, false}, {"CNTT", false, true}, {"CNT", false, false}};
                QString fieldName = d::upperName(name);
                for (const auto &k : kinds) {
                    if (prefix.endsWith(QLatin1String(k.mark), Qt::CaseInsensitive)) {
                        prefix.chop(qsizetype(qstrlen(k.mark)));
                        f.Sum = k.sum;
                        f.Count = !k.sum;
                        f.SumTotal = k.sum && k.total;
                        f.CountTotal = !k.sum && k.total;
                        fieldName = (k.sum ? QLatin1String("SUM.") : QLatin1String("CNT.")) + fieldName;
                        break;
                    }
                }
                f.Name = fieldName;
                f.Prefix = prefix.toString();
                remaining = remaining.mid(close + 1);
                f.Suffix = remaining.toString();
                f.LineIndex = lineIndex;
                f.CellIndex = cell;
                f.WordWrap = wordWrap;
                f.Width = width;
                f.Font = font;
                // Suffix was set to all the text left in the cell, which now holds this next
                // field. The earlier one gives it up so that the text is not kept twice: "[a]/[b]"
                // leaves A with no suffix and B with the prefix "/".
                if (previous >= 0) {
                    Fields[size_t(previous)].Suffix.clear();
                    Fields[size_t(previous)].Continued = true;
                }
                if (openUnit >= 0) {
                    f.UnitedCell = openUnit;
                    line.UnitedCells[size_t(openUnit)].Fields.push_back(int(Fields.size()));
                }
                if (wordWrap)
                    line.HasWordWrap = true;
                previous = int(Fields.size());
                line.Fields.push_back(previous);
                Fields.push_back(std::move(f));
            }
        }
        // Tested after the cell's width and fields have joined the unit, so the closing cell
        // belongs to it. One cell may carry both marks and form a unit alone.
        if (openUnit >= 0 && d::containsMark(text, QLatin1Char('>'), QLatin1String("ww#!>")))
            closeUnit();
    }
    // A unit without its closing mark ends with the line.
    closeUnit();
}

// ------------------------------------------------------------ the template

TBandTemplate::TBandTemplate() : rowBag_(std::make_unique<TPropertyBag>()), cellBag_(std::make_unique<TPropertyBag>()) {}
// Defined here, where TPropertyBag is a complete type, as the unique_ptr members need in order to
// delete it.
TBandTemplate::~TBandTemplate() = default;

// Ignores case and returns the first match in order of registration, or null. Bands keeps
// ownership of the result.
TBand *TBandTemplate::Find(const QString &name) const
{
    for (const auto &band : Bands)
        if (band->Name.compare(name, Qt::CaseInsensitive) == 0)
            return band.get();
    return nullptr;
}

// The bands are held by unique_ptr, so the returned pointer stays valid when the vector grows.
// parseLine and finish rely on this.
TBand *TBandTemplate::registerBand(std::unique_ptr<TBand> band)
{
    Bands.push_back(std::move(band));
    return Bands.back().get();
}

void TBandTemplate::finish(TBand *band)
{
    if (!band || band->PageBreaks.empty())
        return;
    std::vector<int> starts = band->PageBreaks;
    starts.push_back(band->FirstLine);
    std::sort(starts.begin(), starts.end());
    // A break on the band's first line gives the same start twice; without this a part with no
    // lines would come out.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (size_t k = 0; k < starts.size(); ++k) {
        const int first = starts[k];
        const int last = k + 1 < starts.size() ? starts[k + 1] - 1 : band->LastLine;
        const int offset = first - band->FirstLine;
        auto sub = std::make_unique<TBand>();
        sub->Name = band->Name + QString::number(first);
        sub->Alias = band->Alias;
        sub->Silent = band->Silent;
        sub->FirstLine = first;
        sub->LastLine = last;
        if (std::find(band->PageBreaks.begin(), band->PageBreaks.end(), first) != band->PageBreaks.end())
            sub->PageBreaks.push_back(first);
        // Maps field indices in the band to indices in this part. The lines and united cells refer
        // to fields by index and are rewritten through it below. With offset 4, a field on line
        // index 5 gets line index 1.
        std::vector<int> newIndex(band->Fields.size(), -1);
        for (size_t f = 0; f < band->Fields.size(); ++f) {
            const int fieldLine = band->Fields[f].LineIndex;
            if (fieldLine < offset || fieldLine > last - band->FirstLine)
                continue;
            newIndex[f] = int(sub->Fields.size());
            sub->Fields.push_back(std::move(band->Fields[f]));
            sub->Fields.back().LineIndex -= offset;
        }
        for (int l = offset; l <= last - band->FirstLine && size_t(l) < band->Lines.size(); ++l) {
            TBandLine line = std::move(band->Lines[size_t(l)]);
            for (int &f : line.Fields)
                f = newIndex[size_t(f)];
            for (TUnitedWrapableCell &unit : line.UnitedCells)
                for (int &f : unit.Fields)
                    f = newIndex[size_t(f)];
            sub->Lines.push_back(std::move(line));
        }
        band->SubBands << sub->Name;
        registerBand(std::move(sub));
    }
    band->Lines.clear();
    band->Fields.clear();
}

bool TBandTemplate::parseLine(QStringView line, int number, TBand *&open, QString &openName)
{
    namespace d = bandtemplate_detail;
    // The first and last characters of the row enclose the list of fields and are cut off by
    // position, whatever they are.
    QStringView rest = line.size() >= 2 ? line.mid(1, line.size() - 2) : QStringView();
    TPropertyBag &row = *rowBag_;
    d::extractQuotedField(rest, rowField_);
    row.Parse(rowField_);

    TExtractBandNameResult name;
    ExtractBandName(row.GetStr(d::kText, QString()), name);
    // The END row itself is not stored. The band still open is finished by the caller after its
    // loop.
    if (row.GetFloat(d::kEnd, 0) != 0)
        return false; // the template ends here
    const double height = row.GetFloat(d::kRH, 0);
    const bool pageBreak = row.GetStr(d::kPB, QString()) == QLatin1String("1");

    // Only neighbouring rows with the same name share a band: rows A, B, A make three bands, and
    // Find returns the first A.
    if (!open || name.BandName.compare(openName, Qt::CaseInsensitive) != 0) {
        finish(open);
        auto band = std::make_unique<TBand>();
        QString bandName = name.BandName;
        // ".*" in the name marks a silent band; the star goes and the dot stays, so "Detail.*" is
        // stored as "Detail.".
        const qsizetype star = bandName.indexOf(QLatin1String(".*"));
        if (star >= 0) {
            bandName.remove(star + 1, 1);
            band->Silent = true;
        }
        band->Name = bandName;
        band->Alias = name.Alias;
        band->FirstLine = number;
        open = registerBand(std::move(band));
        // The name as written, star included, since the next row is compared in that form;
        // band->Name would not match a silent band's second row.
        openName = name.BandName;
    }
    if (pageBreak)
        open->PageBreaks.push_back(number);
    open->LastLine = number;
    const int index = number - open->FirstLine;
    if (size_t(index) >= open->Lines.size())
        open->Lines.resize(size_t(index) + 1);
    TBandLine &bandLine = open->Lines[size_t(index)];
    bandLine.TemplateHeight = height;
    bandLine.Limit = name.Limit;
    bandLine.Fixed = name.Fixed;
    bandLine.Height = name.Height;
    // rest has already lost the row's own field, so cell 1 is the second field of the row.
    open->ParseTemplateLine(rest, index, cellBag_.get(), &cellField_);
    return true;
}

// Adds the source and the line number to a conversion error, which the code below this level
// doesn't know. Other exceptions pass through unchanged.
bool TBandTemplate::parseNumberedLine(QStringView line, int number, const QString &source, TBand *&open,
                                     QString &openName)
{
    try {
        return parseLine(line, number, open, openName);
    } catch (const EConvertError &e) {
        throw EConvertError(QStringLiteral("Band template %1, line %2: %3")
                                .arg(source.isEmpty() ? QStringLiteral("(text)") : source, QString::number(number),
                                     e.Message()));
    }
}

void TBandTemplate::ParseTemplateText(QStringView text, const QString &source)
{
    Clear();
    TBand *open = nullptr;
    QString openName;
    int number = 0;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        if (!parseNumberedLine(text.mid(pos, end - pos), ++number, source, open, openName))
            break; // END: this row and every later one are ignored
        // CR, LF and CR LF each end one row. Taking the pair as one keeps the row numbers equal to
        // the lines of the text.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        pos = end + 1;
    }
    finish(open);
}

void TBandTemplate::ParseTemplateFile(const QByteArray &bytes, const QString &source)
{
    // Line by line, each decoded into one buffer: the file's text is never
    // held twice.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t;
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = Cp1251::fromByte(static_cast<unsigned char>(b));
        return t;
    }();
    Clear();
    TBand *open = nullptr;
    QString openName, line;
    int number = 0;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        const char *stop = lf ? lf : end;
        const char *cr = static_cast<const char *>(memchr(p, '\r', size_t(stop - p)));
        const char *lineEnd = cr ? cr : stop;
        // One buffer for every line: a large block asked for line after line
        // would make the allocator tidy up its small blocks each time.
        line.resize(lineEnd - p);
        // Pure ASCII reads the same in code page 1251 and is widened directly; a line with any
        // higher byte goes through the table, one character per byte.
        if (bandscan::IsAscii(p, lineEnd - p)) {
            bandscan::WidenAscii(p, lineEnd - p, reinterpret_cast<char16_t *>(line.data()));
        } else {
            QChar *d = line.data();
            for (const char *q = p; q < lineEnd; ++q)
                *d++ = table[static_cast<unsigned char>(*q)];
        }
        if (!parseNumberedLine(line, ++number, source, open, openName))
            break; // END: this row and every later one are ignored
        // The line breaks are the same as in ParseTemplateText, a lone CR included, so both number
        // the rows alike.
        if (cr && cr + 1 < end && cr[1] == '\n')
            p = cr + 2;
        else
            p = lineEnd + 1;
    }
    finish(open);
}

// An entry with a line break inside becomes several rows and moves the numbers of those after it.
void TBandTemplate::ParseTemplateBands(const QStringList &lines, const QString &source)
{
    ParseTemplateText(lines.join(QLatin1Char('\n')), source);
}

QString FindTemplateFile(const QString &folder, const QString &reportName)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path += EncodeTemplateFileName(reportName) + QLatin1String(".rep");
    if (QFileInfo(path).isFile())
        return path;
    // Tried only when the exact path is not a file. The result is checked again, so a non-empty
    // return was an existing file at that moment.
    const QString resolved = orvwin::ResolvePathCase(path);
    return QFileInfo(resolved).isFile() ? resolved : QString();
}

QString ReadTemplateFileText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return Cp1251::decode(file.readAll());
}

// Clears first, so a missing or unreadable file leaves the template empty and returns false. A bad
// number in the file is reported by the EConvertError from the parser, not by the result.
bool TBandTemplate::LoadFromFolder(const QString &folder, const QString &reportName)
{
    Clear();
    const QString path = FindTemplateFile(folder, reportName);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ParseTemplateFile(file.readAll(), path);
    return true;
}

bool TBandTemplate::Load(const QString &reportName)
{
    return LoadFromFolder(orvwin::LocalPath(GetUserSettingsPath()), reportName);
}

// Gives the name without its SUM or CNT part: both "SUM.AMOUNT" and "ORDERS.SUM.AMOUNT" give
// "AMOUNT". A name without such a part comes back whole.
QString TFieldSum::SummedName() const
{
    for (const QLatin1String lead : {QLatin1String("SUM."), QLatin1String("CNT.")})
        if (Name.startsWith(lead))
            return Name.mid(lead.size());
    for (const QLatin1String mid : {QLatin1String(".SUM."), QLatin1String(".CNT.")}) {
        const qsizetype at = Name.indexOf(mid);
        if (at >= 0)
            return Name.mid(at + mid.size());
    }
    return Name;
}

// Values of the listed number types go into the sums, while the counters go up for every value,
// null and text included. Each call stores the running state: after 10 and 20 the snapshots hold
// sums of 10 and 30.
void TFieldSum::AddValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double v = value.toDouble();
        S += v;
        T += v;
        break;
    }
    default:
        break;
    }
    ++C;
    ++K;
    Snapshots.push_back({S, T, C, K});
    SnapshotIndex = int(Snapshots.size()) - 1;
}

// The snapshots stay, so a sum still reads its old value through SumValue until AddValue or
// TrimSnapshots moves the index. A count reads C and is 0 at once.
void TFieldSum::Reset(bool withTotals)
{
    S = 0;
    C = 0;
    if (withTotals) {
        T = 0;
        K = 0;
    }
}

// Drops the snapshots up to and including SnapshotIndex and restates the others as if counting
// began after it. Sums of 10, 30 and 60 with index 0 become 20 and 50, and S ends at 50.
void TFieldSum::TrimSnapshots()
{
    if (SnapshotIndex >= 0 && SnapshotIndex < int(Snapshots.size())) {
        // A copy, not a reference: the erase below removes this element while its values are still
        // needed.
        const Snapshot base = Snapshots[size_t(SnapshotIndex)];
        Snapshots.erase(Snapshots.begin(), Snapshots.begin() + SnapshotIndex + 1);
        for (Snapshot &s : Snapshots) {
            s.S -= base.S;
            s.T -= base.T;
            s.C -= base.C;
            s.K -= base.K;
        }
    }
    SnapshotIndex = int(Snapshots.size()) - 1;
    S = Snapshots.empty() ? 0 : Snapshots.back().S;
    // A total at zero, as Reset(true) leaves it, starts again from the values that remain;
    // otherwise it is kept. K follows the same rule.
    if (T == 0)
        T = S;
    C = int(Snapshots.size());
    if (K == 0)
        K = C;
}

// A sum is read from the snapshot at SnapshotIndex and not from S, so the index decides up to
// which value it runs. With no snapshot there the result is 0.0.
QVariant TFieldSum::SumValue() const
{
    if (Count)
        return C;
    if (SnapshotIndex >= 0 && SnapshotIndex < int(Snapshots.size()))
        return Snapshots[size_t(SnapshotIndex)].S;
    return 0.0;
}
