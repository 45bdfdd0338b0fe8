/*
 * Turns a field's specification into the next text of a named counter. GetNextValue looks the
 * counter up by name, creates it at first use from the class that accepts the kind, and then asks
 * it for Next. Each counter keeps its own position, so the order of calls decides the values until
 * the list is cleared.
 */
#include "enumerations.h"

bool TDecimalEnumItem::Accepts(const QString &kind) { return kind.isEmpty() || kind == QLatin1String("0-9"); }

std::unique_ptr<TCustomEnumItem> TDecimalEnumItem::CreateItem(const QString &name, const QString &, int start)
{
    // start is the first value to be given: 1 advances nothing, 5 advances four times so that the
    // next call returns "5".
    auto item = std::make_unique<TDecimalEnumItem>(name);
    for (int i = 1; i < start; ++i)
        item->Next();
    return item;
}

QString TDecimalEnumItem::Next() { return QString::number(++value_); }

namespace enumerations_cpp {
QString alphabetOf(const QString &kind)
{
    if (kind == QStringLiteral("А-Я"))
        return QStringLiteral("абвгдежзиклмнопрстуфхцчшщьыъэюя");
    if (kind == QStringLiteral("А-Я*"))
        return QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯ");
    if (kind == QLatin1String("A-Z"))
        return QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    if (kind == QLatin1String("A-Z*"))
        return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return QString();
}
} // namespace enumerations_cpp

bool TCharSequenceEnumItem::Accepts(const QString &kind) { return !enumerations_cpp::alphabetOf(kind).isEmpty(); }

std::unique_ptr<TCustomEnumItem> TCharSequenceEnumItem::CreateItem(const QString &name, const QString &kind, int start)
{
    auto item = std::make_unique<TCharSequenceEnumItem>(name, enumerations_cpp::alphabetOf(kind));
    for (int i = 1; i < start; ++i)
        item->Next();
    return item;
}

QString TCharSequenceEnumItem::Next()
{
    if (digits_.empty()) {
        digits_.push_back(0);
    } else {
        const int last = int(alphabet_.size()) - 1;
        int i = int(digits_.size()) - 1;
        // Last letters of the alphabet wrap to the first and carry to the left: with A-Z, "az"
        // becomes "ba", while "zz" has nowhere left to carry, so a letter is put in front and
        // gives "aaa".
        while (i >= 0 && digits_[size_t(i)] == last) {
            digits_[size_t(i)] = 0;
            --i;
        }
        if (i < 0)
            digits_.insert(digits_.begin(), 0);
        else
            ++digits_[size_t(i)];
    }
    QString out;
    out.reserve(qsizetype(digits_.size()));
    for (int d : digits_)
        out += alphabet_[d];
    return out;
}

void TEnumerations::GetNextValue(const QString &spec, QString &text, QVariant &value)
{
    const int comma = int(spec.indexOf(QLatin1Char(',')));
    const QString name = (comma < 0 ? spec : spec.left(comma)).trimmed();
    const QString kind = comma < 0 ? QString() : spec.mid(comma + 1).trimmed();
    TCustomEnumItem *item = nullptr;
    // A counter already made ignores the kind, so a later field may give the name alone: "No,A-Z"
    // followed by "no" goes from "a" to "b".
    for (const auto &i : items_)
        if (i->Name.compare(name, Qt::CaseInsensitive) == 0) {
            item = i.get();
            break;
        }
    if (!item) {
        std::unique_ptr<TCustomEnumItem> created;
        if (TDecimalEnumItem::Accepts(kind))
            created = TDecimalEnumItem::CreateItem(name, kind, 1);
        else if (TCharSequenceEnumItem::Accepts(kind))
            created = TCharSequenceEnumItem::CreateItem(name, kind, 1);
        if (!created) {
            text = QStringLiteral("Error: unknown enumeration type \"%1\"").arg(kind);
            value = text;
            return;
        }
        // The raw pointer stays valid, because moving the unique_ptr into the list does not move
        // the object.
        item = created.get();
        items_.push_back(std::move(created));
    }
    text = item->Next();
    value = text;
}
