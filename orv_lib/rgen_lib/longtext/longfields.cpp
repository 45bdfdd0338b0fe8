#include "orv_lib/rgen_lib/longtext/longfields.h"

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>

namespace longfields_cpp {

constexpr int kMaxLine = 255;

// Character advances of one font, the common ones kept in a table.  A line
// is measured as the sum of its characters' advances, so a line grows and
// shrinks without being measured again.
class TAdvances
{
public:
    explicit TAdvances(const QFont &font) : font_(font), metrics_(font) { table_.fill(-1); }
    const QFont &Font() const { return font_; }
    qreal Of(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < table_.size()) {
            qreal &a = table_[u];
            if (a < 0)
                a = metrics_.horizontalAdvance(c);
            return a;
        }
        return metrics_.horizontalAdvance(c);
    }
    // The table of the common characters (below TableSize), -1 where not
    // measured yet.
    static constexpr char16_t TableSize = 0x500;
    qreal *Table() { return table_.data(); }

private:
    QFont font_;
    QFontMetricsF metrics_;
    std::array<qreal, TableSize> table_;
};

// The advances of the font measured last (exports measure many texts in
// the same font).
TAdvances &advancesFor(const QFont &font)
{
    thread_local std::unique_ptr<TAdvances> last;
    if (!last || !(last->Font() == font) || last->Font().resolveMask() != font.resolveMask())
        last = std::make_unique<TAdvances>(font);
    return *last;
}

bool isBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// A stored line: without trailing blanks, and without leading ones unless
// keepLeading.
void store(TWrappedLines &lines, QStringView line, int offset, bool keepLeading)
{
    qsizetype end = line.size();
    while (end > 0 && line[end - 1] == QLatin1Char(' '))
        --end;
    qsizetype begin = 0;
    if (!keepLeading)
        while (begin < end && line[begin] == QLatin1Char(' '))
            ++begin;
    lines.append({line.mid(begin, end - begin).toString(), offset + int(begin)});
}

QString replaceMarks(const QString &text)
{
    static const QString mark = QStringLiteral("<#ww#>");
    if (!text.contains(mark, Qt::CaseInsensitive))
        return text;
    QString out = text;
    out.replace(mark, QStringLiteral("\r\n"), Qt::CaseInsensitive);
    return out;
}

} // namespace longfields_cpp

int GetFontTextHeight(const QFont &Font)
{
    // The extent of a text is the font's full height (ascent and descent),
    // whatever its letters.
    return QFontMetrics(Font).height();
}

void WrapTextToWidth(const QFont &Font, int Width, bool Wrap, TWrappedLines &Lines, const QString &Text)
{
    using namespace longfields_cpp;
    const QString text = replaceMarks(Text);
    Lines.resize(0); // keeps the list's room for the next text
    if (!Wrap || text.isEmpty()) {
        Lines.append({text, 0});
        return;
    }
    const qreal usable = Width > 4 ? Width - 4 : Width;
    TAdvances &adv = advancesFor(Font);
    const int n = int(text.size());
    if (n <= kMaxLine) {
        // A text without breaks that fits is its own line.
        qreal total = 0;
        bool plain = true;
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
        const qreal *table = adv.Table();
        for (int k = 0; k < n && total <= usable; ++k) {
            const char16_t u = p[k];
            if (u == u'\r' || u == u'\n') {
                plain = false;
                break;
            }
            const qreal a = u < TAdvances::TableSize ? table[u] : -1;
            total += a >= 0 ? a : adv.Of(QChar(u));
        }
        if (plain && total <= usable) {
            store(Lines, text, 0, true);
            return;
        }
    }
    // The line being built is text[start, start + len); widths[] are the
    // advances of its characters.
    int start = 0, len = 0;
    qreal width = 0;
    std::vector<qreal> widths;
    widths.reserve(64);
    bool keepLeading = true;
    const auto restart = [&](int from, bool keep) {
        start = from;
        len = 0;
        width = 0;
        widths.clear();
        keepLeading = keep;
    };
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (isBreak(c)) {
            store(Lines, QStringView(text).mid(start, len), start, keepLeading);
            int j = i + 1;
            if (j < n && isBreak(text[j]) && text[j] != c)
                ++j;
            restart(j, true);
            i = j;
            continue;
        }
        const qreal a = adv.Of(c);
        widths.push_back(a);
        width += a;
        ++len;
        ++i;
        if (len < 2 || (width <= usable && len <= kMaxLine))
            continue;
        // The line overflows with c (at i - 1).
        if (c == QLatin1Char(' ')) {
            store(Lines, QStringView(text).mid(start, len - 1), start, keepLeading);
            int j = i;
            while (j < n && text[j] == QLatin1Char(' '))
                ++j;
            bool passedBreak = false;
            if (j < n && isBreak(text[j])) {
                const QChar b = text[j++];
                if (j < n && isBreak(text[j]) && text[j] != b)
                    ++j;
                passedBreak = true;
            }
            restart(j, passedBreak);
            i = j;
            continue;
        }
        // Back to the line's last run of blanks that follows a non-blank.
        int cut = -1;
        bool seenWord = false;
        for (int k = 0; k < len - 1; ++k) {
            const bool blank = text[start + k] == QLatin1Char(' ');
            if (blank && seenWord)
                cut = k;
            if (!blank)
                seenWord = true;
        }
        int keep = cut >= 0 ? cut + 1 : len - 1;
        store(Lines, QStringView(text).mid(start, keep), start, keepLeading);
        // The rest goes to the next line; while a single word of it is still
        // too wide it is cut again.
        for (;;) {
            const int restLen = len - keep;
            const std::vector<qreal> rest(widths.end() - restLen, widths.end());
            const int restStart = start + keep;
            restart(restStart, false);
            widths = rest;
            len = restLen;
            for (qreal w : widths)
                width += w;
            if (len < 2 || (width <= usable && len <= kMaxLine))
                break;
            keep = len - 1;
            store(Lines, QStringView(text).mid(start, keep), start, false);
        }
    }
    if (len > 0)
        store(Lines, QStringView(text).mid(start, len), start, keepLeading);
    if (Lines.isEmpty())
        Lines.append({QString(), 0});
}

int CountWrappedLines(const QFont &Font, int Width, bool Wrap, const QString &Text)
{
    TWrappedLines lines;
    WrapTextToWidth(Font, Width, Wrap, lines, Text);
    return int(lines.size());
}

bool BookTextToNumber(const QString &Text, double &Value, const TFormatSettings &Settings)
{
    // The text without its blanks, the decimal separator as a point: only
    // digits, signs and the separator can make a number; control
    // characters may only stand at either end.
    const char16_t *p = reinterpret_cast<const char16_t *>(Text.constData());
    const qsizetype n = Text.size();
    const char16_t sep = Settings.DecimalSeparator.unicode();
    char buf[64];
    int len = 0;
    bool afterControl = false;
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t u = p[k];
        if (u == u' ' || u == 0xA0)
            continue;
        if (u < u' ') {
            afterControl = len > 0;
            continue;
        }
        if (afterControl || len == int(sizeof buf) - 1)
            return false;
        if (u >= u'0' && u <= u'9')
            buf[len++] = char(u);
        else if (u == u'+' || u == u'-')
            buf[len++] = char(u);
        else if (u == sep)
            buf[len++] = '.';
        else
            return false;
    }
    if (len == 0)
        return false;
    const char *begin = buf, *end = buf + len;
    if (*begin == '+' && len > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    // An integer.
    long long whole = 0;
    auto r = std::from_chars(begin, end, whole);
    if (r.ec == std::errc() && r.ptr == end && whole >= INT_MIN && whole <= INT_MAX) {
        Value = double(whole);
        return true;
    }
    // A number with the decimal separator, below 1E18.
    double v = 0;
    r = std::from_chars(begin, end, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || std::fabs(v) >= 1e18)
        return false;
    Value = v;
    return true;
}

void ConvertBookTextToNumbers(TF1BookNew &Book, const TFormatSettings &Settings)
{
    const int current = Book.Sheet();
    for (int s = 1; s <= Book.NumSheets(); ++s) {
        Book.SetSheet(s);
        const int lastRow = Book.LastRow();
        for (int r = 1; r <= lastRow; ++r) {
            const int lastCol = Book.LastColForRow(r);
            for (int c = 1; c <= lastCol; ++c) {
                const TF1Cell *cell = Book.Cell(r, c);
                if (!cell || cell->Type() != F1TypeText)
                    continue;
                double v = 0;
                if (BookTextToNumber(cell->Text(), v, Settings))
                    Book.SetNumber(r, c, v);
            }
        }
    }
    Book.SetSheet(current);
}

void ConvertBookTextToNumbers(TF1BookNew &Book)
{
    ConvertBookTextToNumbers(Book, FormatSettings());
}

// ------------------------------------------------------------ the resolver

TMultipleParallelLongFieldsResolver::TMultipleParallelLongFieldsResolver() = default;
TMultipleParallelLongFieldsResolver::~TMultipleParallelLongFieldsResolver() = default;

TMultipleParallelLongFieldsResolverItem *TMultipleParallelLongFieldsResolver::AddField(const QString &FieldName,
                                                                                       TDataSet *DataSet,
                                                                                       const QFont &Font, int Width)
{
    return AddField(FieldName, DataSet->FieldByName(FieldName), Font, Width);
}

TMultipleParallelLongFieldsResolverItem *TMultipleParallelLongFieldsResolver::AddField(const QString &FieldName,
                                                                                       const TField *Field,
                                                                                       const QFont &Font, int Width)
{
    auto item = std::make_unique<TMultipleParallelLongFieldsResolverItem>();
    item->FieldName = FieldName;
    item->ByLines = true;
    item->Text = Field->AsString();
    WrapTextToWidth(Font, Width, true, item->Lines, item->Text);
    return AddItem(std::move(item));
}

TMultipleParallelLongFieldsResolverItem *
TMultipleParallelLongFieldsResolver::AddItem(std::unique_ptr<TMultipleParallelLongFieldsResolverItem> Item)
{
    items_.push_back(std::move(Item));
    return items_.back().get();
}

TMultipleParallelLongFieldsResolverItem *TMultipleParallelLongFieldsResolver::FindField(const QString &FieldName) const
{
    for (const auto &item : items_)
        if (item->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

bool TMultipleParallelLongFieldsResolver::IsDone() const
{
    return std::all_of(items_.begin(), items_.end(), [](const auto &item) { return item->Lines.isEmpty(); });
}

void TMultipleParallelLongFieldsResolver::Resolve()
{
    for (const auto &item : items_) {
        item->Chunk.clear();
        item->ChunkLength = 0;
        item->ChunkLines = 0;
    }
    // How many lines each item can give this row: the text before line k
    // and a line break per line must fit (by lines, the lines joined too).
    // The first line always goes, so that every row makes progress.
    for (const auto &item : items_) {
        const int m = int(item->Lines.size());
        int joined = 0;
        for (int k = 0; k < m; ++k) {
            const int f = item->Lines.at(k).Offset - item->Consumed;
            bool fits = f + 2 * k <= kMaxChunk;
            if (item->ByLines) {
                joined += int(Trim(item->Lines.at(k).Text).size()) + (k > 0 ? 2 : 0);
                fits = fits && joined <= kMaxChunk;
            }
            if (!fits && k > 0)
                break;
            item->ChunkLength = f;
            ++item->ChunkLines;
        }
    }
    // Every item gives as many lines as the most limited one.
    int limit = INT_MAX;
    for (const auto &item : items_)
        if (item->ChunkLines < item->Lines.size())
            limit = std::min(limit, item->ChunkLines - 1);
    for (const auto &item : items_) {
        const int m = int(item->Lines.size());
        if (m == 0) {
            item->Consumed = int(item->Text.size());
            continue;
        }
        const int last = std::min(m - 1, limit);
        if (item->ByLines && last == 0) {
            item->Chunk = Trim(item->Lines.at(0).Text);
        } else if (item->ByLines) {
            QStringList parts;
            parts.reserve(last + 1);
            for (int k = 0; k <= last; ++k)
                parts << Trim(item->Lines.at(k).Text);
            item->Chunk = parts.join(QStringLiteral("\r\n"));
        } else {
            const int length = item->Lines.at(last).Offset - item->Consumed;
            item->Chunk = Trim(item->Text.mid(item->Consumed, std::max(0, length)));
        }
        item->Consumed = item->Lines.at(last).Offset;
        item->Lines.remove(0, last + 1);
    }
}
