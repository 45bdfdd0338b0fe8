#include "orv_lib/platform/olap/olapcube.h"

#include "orv_lib/platform/data/cellreader.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <algorithm>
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
    std::unordered_map<std::string, int> Texts;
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

    int text(std::string_view Bytes, const QString *Decoded, const TCellReader::TText *Raw)
    {
        const auto [it, added] = Texts.try_emplace(std::string(Bytes), int(TextOf.size()));
        if (added)
            TextOf.push_back(Decoded ? *Decoded : TCellReader::Decode(*Raw));
        return it->second;
    }

    void read(const TCellReader &Reader)
    {
        int code = -1;
        double value = 0;
        if (Cell >= 0) {
            if (!Reader.IsNull(Cell)) {
                switch (Slot) {
                case orvdata::SlotKind::Text: {
                    const TCellReader::TText t = Reader.Text(Cell);
                    // Wide and narrow cells never share a key; equal texts
                    // meet again when the members are ordered.
                    std::string key(1, t.Wide ? 'w' : 'n');
                    key.append(t.Data, size_t(t.Size));
                    code = text(key, nullptr, &t);
                    break;
                }
                case orvdata::SlotKind::Double:
                    value = Reader.Double(Cell);
                    code = number(value);
                    break;
                default:
                    value = double(Reader.Integer(Cell));
                    code = number(value);
                    break;
                }
            }
        } else if (!Field->IsNull()) {
            switch (Target->Kind) {
            case TOlapFieldKind::Text: {
                const QString s = Field->AsString();
                const QByteArray utf8 = s.toUtf8();
                std::string key(1, 'u');
                key.append(utf8.constData(), size_t(utf8.size()));
                code = text(key, &s, nullptr);
                break;
            }
            case TOlapFieldKind::Integer:
                value = double(Field->AsLargeInt());
                code = number(value);
                break;
            case TOlapFieldKind::Boolean:
                value = Field->AsBoolean() ? 1 : 0;
                code = number(value);
                break;
            case TOlapFieldKind::Date:
            case TOlapFieldKind::Time:
            case TOlapFieldKind::DateTime:
                value = Field->AsDateTime();
                code = number(value);
                break;
            default:
                value = Field->AsFloat();
                code = number(value);
                break;
            }
        }
        Target->Codes.push_back(code);
        if (Target->IsNumeric())
            Target->Numbers.push_back(code < 0 ? 0.0 : value);
    }

    // Orders the members and turns the provisional codes into member
    // indexes (0 for null).
    void finish(const TOlapFormats &Formats)
    {
        const bool numeric = Target->IsNumeric();
        const int count = int(numeric ? NumberOf.size() : TextOf.size());
        std::vector<int> order(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            order[size_t(i)] = i;
        if (numeric) {
            std::sort(order.begin(), order.end(),
                      [this](int a, int b) { return NumberOf[size_t(a)] < NumberOf[size_t(b)]; });
        } else {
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
        for (int &code : Target->Codes)
            code = code < 0 ? 0 : remap[size_t(code)];
    }
};

} // namespace olapcube_cpp

QString TOlapFormats::Text(TOlapFieldKind Kind, double Value) const
{
    try {
        switch (Kind) {
        case TOlapFieldKind::Boolean: {
            const QStringList names = Boolean.split(QLatin1Char(','));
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
    const int rows = dataSet_->RecordCount();
    for (TOlapField &f : fields) {
        f.Codes.reserve(size_t(std::max(rows, 0)));
        if (f.IsNumeric())
            f.Numbers.reserve(size_t(std::max(rows, 0)));
    }
    const TBookmark keep = dataSet_->GetBookmark();
    dataSet_->DisableControls();
    int count = 0;
    try {
        TCellReader reader(dataSet_);
        dataSet_->First();
        bool chosen = false;
        while (!dataSet_->Eof()) {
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
    } catch (...) {
        dataSet_->EnableControls();
        throw;
    }
    if (dataSet_->BookmarkValid(keep))
        dataSet_->GotoBookmark(keep);
    dataSet_->EnableControls();
    for (TLoader &l : loaders)
        l.finish(Formats);
    fields_ = std::move(fields);
    rowCount_ = count;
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
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}
