/*
 * Reads a data set once into columns held in memory, one per field, and numbers each field's
 * distinct values so that a row is an index into them. load walks the rows with one TLoader per
 * field: numeric fields keep doubles and null flags, while texts keep provisional codes that
 * finish turns into sorted member indexes. Numeric fields get their members later, in encode, the
 * first time Field asks for them; FieldData gives them without that step. Member 0 is the null
 * member either way, and row r has the same place in the vectors of all fields, which is how a
 * slice joins them.
 */
#include "orv_lib/platform/olap/olapcube.h"

#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <algorithm>
#include <deque>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

namespace olapcube_cpp {

TOlapFieldKind kindOf(const TField *Field)
{
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return TOlapFieldKind::Integer;
    case ftFloat:
    case ftBCD:
        // An ftBCD field leaves through the first half of the condition, so the cast to
        // TFloatField is made for ftFloat alone.
        return Field->DataType() == ftBCD || !static_cast<const TFloatField *>(Field)->Currency
            ? TOlapFieldKind::Float
            : TOlapFieldKind::Currency;
    case ftCurrency:
        return TOlapFieldKind::Currency;
    case ftBoolean:
        return TOlapFieldKind::Boolean;
    case ftDate:
        return TOlapFieldKind::Date;
    case ftTime:
        return TOlapFieldKind::Time;
    case ftDateTime:
        return TOlapFieldKind::DateTime;
    default:
        return TOlapFieldKind::Text;
    }
}

// The reading of one field: its stored cell when the cell reader can give
// it, else the field's own readers; the distinct values on the way.
struct TLoader
{
    TField *Field = nullptr;
    TOlapField *Target = nullptr;
    int Cell = -1;
    orvdata::SlotKind Slot = orvdata::SlotKind::Text;
    std::unordered_map<double, int> Numbers;
    // The distinct texts by their bytes, one table each for stored narrow
    // cells, stored wide cells and texts read through the field (equal
    // texts of two tables meet again when the members are ordered); the
    // bytes live in Store, so that a lookup makes no string.
    std::unordered_map<std::string_view, int> Texts[3];
    // A deque, because the keys of Texts point into these strings: a growing vector could move
    // short strings together with their bytes and leave the keys dangling.
    std::deque<std::string> Store;
    std::vector<double> NumberOf; // of each provisional code
    std::vector<QString> TextOf;

    void choose()
    {
        using orvdata::SlotKind;
        if (Target->Kind == TOlapFieldKind::Text) {
            Slot = SlotKind::Text;
            Cell = TCellReader::StoredCell(Field, Slot);
        } else if (Target->Kind == TOlapFieldKind::Integer) {
            Slot = SlotKind::Int32;
            Cell = TCellReader::StoredCell(Field, Slot);
            if (Cell < 0) {
                Slot = SlotKind::Int64;
                Cell = TCellReader::StoredCell(Field, Slot);
            }
        } else if (Target->Kind == TOlapFieldKind::Boolean) {
            Slot = SlotKind::Bool;
            Cell = TCellReader::StoredCell(Field, Slot);
        } else {
            Slot = SlotKind::Double;
            Cell = TCellReader::StoredCell(Field, Slot);
        }
    }

    int number(double Value)
    {
        if (Value == 0)
            Value = 0; // one member for 0 and -0
        const auto [it, added] = Numbers.try_emplace(Value, int(NumberOf.size()));
        if (added)
            NumberOf.push_back(Value);
        return it->second;
    }

    // Gives the code of a text by its bytes. The caller passes Decoded or Raw, and Raw is read
    // only when Decoded is null. Decoding runs just for bytes new to the table, so a million rows
    // with ten stored values decode ten times.
    int text(int Table, std::string_view Bytes, const QString *Decoded, const TCellReader::TText *Raw)
    {
        std::unordered_map<std::string_view, int> &texts = Texts[Table];
        if (const auto it = texts.find(Bytes); it != texts.end())
            return it->second;
        const std::string &kept = Store.emplace_back(Bytes);
        const int code = int(TextOf.size());
        texts.emplace(std::string_view(kept), code);
        TextOf.push_back(Decoded ? *Decoded : TCellReader::Decode(*Raw));
        return code;
    }

    // Adds one entry for the current row to each vector the field uses, null or not. Skipping a
    // null would shift this field against the others, since rows are matched by index.
    void read(const TCellReader &Reader)
    {
        if (Target->IsNumeric()) {
            bool null = true;
            double value = 0;
            if (Cell >= 0) {
                if (!Reader.IsNull(Cell)) {
                    null = false;
                    value = Slot == orvdata::SlotKind::Double ? Reader.Double(Cell) : double(Reader.Integer(Cell));
                }
            } else if (!Field->IsNull()) {
                null = false;
                switch (Target->Kind) {
                case TOlapFieldKind::Integer: value = double(Field->AsLargeInt()); break;
                case TOlapFieldKind::Boolean: value = Field->AsBoolean() ? 1 : 0; break;
                case TOlapFieldKind::Date:
                case TOlapFieldKind::Time:
                case TOlapFieldKind::DateTime: value = Field->AsDateTime(); break;
                default: value = Field->AsFloat(); break;
                }
            }
            Target->Numbers.push_back(value);
            Target->Nulls.push_back(null ? 1 : 0);
            return;
        }
        // Null stays -1 until finish, because 0 is already the provisional code of the first text
        // met.
        int code = -1;
        if (Cell >= 0) {
            if (!Reader.IsNull(Cell)) {
                const TCellReader::TText t = Reader.Text(Cell);
                code = text(t.Wide ? 1 : 0, std::string_view(t.Data, size_t(t.Size)), nullptr, &t);
            }
        } else if (!Field->IsNull()) {
            const QString s = Field->AsString();
            const QByteArray utf8 = s.toUtf8();
            code = text(2, std::string_view(utf8.constData(), size_t(utf8.size())), &s, nullptr);
        }
        Target->Codes.push_back(code);
    }

    // Orders the members and turns the provisional codes into member
    // indexes (0 for null).
    void finish(const TOlapFormats &Formats)
    {
        if (Target->IsNumeric())
            return;
        const bool numeric = false;
        const int count = int(numeric ? NumberOf.size() : TextOf.size());
        std::vector<int> order(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            order[size_t(i)] = i;
        if (numeric) {
            std::sort(order.begin(), order.end(),
                      [this](int a, int b) { return NumberOf[size_t(a)] < NumberOf[size_t(b)]; });
        } else {
            // Texts are compared without case first, then exactly when that ties. The second step
            // brings equal texts side by side, which the merge below needs: among "A", "a", "A"
            // the equal pair could otherwise be split.
            std::sort(order.begin(), order.end(), [this](int a, int b) {
                const int c = TextOf[size_t(a)].compare(TextOf[size_t(b)], Qt::CaseInsensitive);
                return c != 0 ? c < 0 : TextOf[size_t(a)] < TextOf[size_t(b)];
            });
        }
        std::vector<int> remap(static_cast<size_t>(count), 0);
        Target->Members.clear();
        Target->Members.append(TOlapMember{QString(), QString(), true});
        for (int i = 0; i < count; ++i) {
            const int c = order[size_t(i)];
            // Equal texts under two codes came from different tables; the later one takes the
            // number of the member just appended.
            if (!numeric && i > 0 && TextOf[size_t(c)] == TextOf[size_t(order[size_t(i - 1)])]) {
                remap[size_t(c)] = int(Target->Members.size()) - 1;
                continue;
            }
            TOlapMember m;
            if (numeric) {
                const double v = NumberOf[size_t(c)];
                m.Key = QString::number(v, 'g', 17);
                m.Text = Formats.Text(Target->Kind, v);
            } else {
                m.Key = TextOf[size_t(c)];
                m.Text = m.Key;
            }
            Target->Members.append(m);
            remap[size_t(c)] = int(Target->Members.size()) - 1;
        }
        // Rows "b", "a", null hold 0, 1, -1 at this point; sorting made remap {2, 1}, so they
        // become 2, 1, 0.
        for (int &code : Target->Codes)
            code = code < 0 ? 0 : remap[size_t(code)];
        Target->Encoded = true;
    }
};

} // namespace olapcube_cpp

QString TOlapFormats::Text(TOlapFieldKind Kind, double Value) const
{
    try {
        switch (Kind) {
        case TOlapFieldKind::Boolean: {
            const QStringList names = Boolean.split(QLatin1Char(','));
            // With "False,True" a nonzero value picks "True"; value() gives an empty text when the
            // pattern has too few names.
            return names.value(Value != 0 ? 1 : 0);
        }
        case TOlapFieldKind::Date:
            return FormatDateTime(Date, Value);
        case TOlapFieldKind::Time:
            return FormatDateTime(Time, Value);
        case TOlapFieldKind::DateTime:
            return FormatDateTime(DateTime, Value);
        case TOlapFieldKind::Currency:
            return Format(Currency, Value);
        case TOlapFieldKind::Integer:
            return Format(Integer, Value);
        case TOlapFieldKind::Float:
            return Format(Float, Value);
        case TOlapFieldKind::Text:
            break;
        }
    } catch (const Exception &) {
        // A pattern that does not fit the value shows it plainly.
    }
    return QString::number(Value, 'g', 15);
}

// The field must be encoded first, or only the null member is found. The scan starts at 1 because
// null has its own sign, and a text with neither sign gives -1.
int TOlapField::FindMember(const QString &EncodedKey) const
{
    if (EncodedKey == QLatin1String("-"))
        return 0;
    if (!EncodedKey.startsWith(QLatin1Char('=')))
        return -1;
    const QString key = EncodedKey.mid(1);
    for (int i = 1; i < Members.size(); ++i)
        if (Members[i].Key == key)
            return i;
    return -1;
}

// The leading sign keeps the text "-" apart from null, as it is written "=-". FindMember reads
// this form, so the two have to change together.
QString EncodeMemberKey(const TOlapMember &Member)
{
    return Member.Null ? QStringLiteral("-") : QLatin1Char('=') + Member.Key;
}

void TOlapCube::SetDataSet(TDataSet *DataSet)
{
    if (DataSet == dataSet_)
        return;
    SetActive(false);
    dataSet_ = DataSet;
}

void TOlapCube::SetActive(bool Active)
{
    if (Active == active_)
        return;
    if (Active) {
        // load comes first, so the cube stays inactive if it throws.
        load();
        active_ = true;
    } else {
        active_ = false;
        fields_.clear();
        rowCount_ = 0;
    }
}

void TOlapCube::Refresh()
{
    if (active_)
        load();
}

// Everything is built in local variables and handed over at the end, so an error on the way leaves
// the earlier fields and row count in place. After success, references got from Field or FieldData
// are no longer valid.
void TOlapCube::load()
{
    using namespace olapcube_cpp;
    if (!dataSet_)
        throw EOlapError(QStringLiteral("The cube has no data set"));
    if (!dataSet_->Active())
        throw EOlapError(QStringLiteral("The data set of the cube is closed"));
    std::vector<TOlapField> fields;
    std::vector<TLoader> loaders;
    const int n = dataSet_->FieldCount();
    // Sized once, before the loaders take the addresses of its elements; growing it later would
    // leave Target dangling.
    fields.resize(size_t(n));
    loaders.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        TField *f = dataSet_->Fields()[i];
        fields[size_t(i)].Name = f->FieldName();
        fields[size_t(i)].Caption = f->DisplayLabel();
        fields[size_t(i)].Kind = kindOf(f);
        TLoader &l = loaders.emplace_back();
        l.Field = f;
        l.Target = &fields[size_t(i)];
    }
    // This number just reserves room, with a negative one taken as 0; the row count comes from the
    // rows met in the loop.
    const int rows = dataSet_->RecordCount();
    for (TOlapField &f : fields) {
        if (f.IsNumeric()) {
            f.Numbers.reserve(size_t(std::max(rows, 0)));
            f.Nulls.reserve(size_t(std::max(rows, 0)));
        } else {
            f.Codes.reserve(size_t(std::max(rows, 0)));
        }
    }
    const TBookmark keep = dataSet_->GetBookmark();
    int count = 0;
    {
        dataSet_->DisableControls();
        // Runs when the block ends, after the return to the bookmark, and also when a read throws,
        // so that the controls do not stay disabled.
        const auto enable = OnScopeExit([this] { dataSet_->EnableControls(); });
        TCellReader reader(dataSet_);
        dataSet_->First();
        bool chosen = false;
        while (!dataSet_->Eof()) {
            // The way of reading is chosen once, with the first row current, and holds for all
            // rows; an empty data set skips it.
            if (!chosen) {
                for (TLoader &l : loaders)
                    l.choose();
                chosen = true;
            }
            reader.Load();
            for (TLoader &l : loaders)
                l.read(reader);
            ++count;
            dataSet_->Next();
        }
        if (dataSet_->BookmarkValid(keep))
            dataSet_->GotoBookmark(keep);
    }
    for (TLoader &l : loaders)
        l.finish(Formats);
    fields_ = std::move(fields);
    rowCount_ = count;
}

// Const to callers, yet the first call for a numeric field fills its Members and Codes in the
// mutable fields_. Index is not checked, so a -1 from FieldIndex must not be passed on.
const TOlapField &TOlapCube::Field(int Index) const
{
    TOlapField &f = fields_[size_t(Index)];
    if (!f.Encoded)
        encode(f);
    return f;
}

void TOlapCube::encode(TOlapField &Field) const
{
    // Serves just as the store of codes for number; its Field stays null, so choose and read must
    // not be called on it.
    olapcube_cpp::TLoader l;
    l.Target = &Field;
    const size_t rows = Field.Numbers.size();
    Field.Codes.resize(rows);
    // Whole numbers of a short range go through a table, others through
    // a hash of the values.
    double lo = 0, hi = -1;
    // While hi is below lo no value has been met, so a column of nulls alone passes by the table
    // and gets -1 in each row.
    bool whole = true;
    for (size_t r = 0; r < rows && whole; ++r) {
        if (Field.Nulls[r])
            continue;
        const double v = Field.Numbers[r];
        whole = v == std::floor(v) && std::abs(v) < 1e15;
        if (hi < lo) {
            lo = hi = v;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // Years 2019 to 2023 give lo 2019 and five slots, with 2021 in slot 2. The limit keeps the
    // table within 65536 entries however many rows there are.
    if (whole && hi >= lo && hi - lo < 65536) {
        std::vector<int> slot(size_t(hi - lo) + 1, -1);
        for (size_t r = 0; r < rows; ++r) {
            if (Field.Nulls[r]) {
                Field.Codes[r] = -1;
                continue;
            }
            int &s = slot[size_t(Field.Numbers[r] - lo)];
            if (s < 0) {
                s = int(l.NumberOf.size());
                l.NumberOf.push_back(Field.Numbers[r] == 0 ? 0.0 : Field.Numbers[r]);
            }
            Field.Codes[r] = s;
        }
    } else {
        for (size_t r = 0; r < rows; ++r)
            Field.Codes[r] = Field.Nulls[r] ? -1 : l.number(Field.Numbers[r]);
    }
    // The members in value order, as the texts are ordered.
    const int count = int(l.NumberOf.size());
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&l](int a, int b) { return l.NumberOf[size_t(a)] < l.NumberOf[size_t(b)]; });
    std::vector<int> remap(static_cast<size_t>(count), 0);
    Field.Members.clear();
    Field.Members.append(TOlapMember{QString(), QString(), true});
    for (int i = 0; i < count; ++i) {
        const double v = l.NumberOf[size_t(order[size_t(i)])];
        // The key's 17 digits tell any two different doubles apart, while two members may well
        // share a shown text. That text uses Formats as they are now and stays until the next
        // load.
        Field.Members.append(TOlapMember{QString::number(v, 'g', 17), Formats.Text(Field.Kind, v), false});
        // The numbers are already distinct, so nothing is merged as in finish, and i + 1 leaves 0
        // to the null member.
        remap[size_t(order[size_t(i)])] = i + 1;
    }
    for (int &code : Field.Codes)
        code = code < 0 ? 0 : remap[size_t(code)];
    Field.Encoded = true;
}

int TOlapCube::FieldIndex(const QString &Name) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList TOlapCube::FieldNamesByName() const
{
    QStringList names;
    for (const TOlapField &f : fields_)
        names << f.Name;
    // A stable sort keeps names that differ by case alone in data set order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}
