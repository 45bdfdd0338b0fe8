#pragma once
// Counters of template fields "[ENUM.<name>[,<kind>]]": each emission of the
// field gives the counter's next value.  Kinds: empty or "0-9" count 1, 2,
// 3 ...; "A-Z", "A-Z*", "А-Я", "А-Я*" count in letters (small letters
// without "*"), "z" followed by "aa".  Counters restart with every run.

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <vector>

class TCustomEnumItem
{
public:
    explicit TCustomEnumItem(const QString &name) : Name(name) {}
    virtual ~TCustomEnumItem() = default;
    QString Name;
    virtual QString Next() = 0;
};

class TDecimalEnumItem : public TCustomEnumItem
{
public:
    using TCustomEnumItem::TCustomEnumItem;
    static bool Accepts(const QString &kind);
    static std::unique_ptr<TCustomEnumItem> CreateItem(const QString &name, const QString &kind, int start);
    QString Next() override;

private:
    qint64 value_ = 0;
};

class TCharSequenceEnumItem : public TCustomEnumItem
{
public:
    TCharSequenceEnumItem(const QString &name, const QString &alphabet) : TCustomEnumItem(name), alphabet_(alphabet) {}
    static bool Accepts(const QString &kind);
    static std::unique_ptr<TCustomEnumItem> CreateItem(const QString &name, const QString &kind, int start);
    QString Next() override;

private:
    QString alphabet_;
    std::vector<int> digits_; // letter indexes, most significant first
};

class TEnumerations
{
public:
    // spec: "<name>[,<kind>]".  The text is the next value of the counter
    // (created at its first use), or the unknown-kind error text; the value
    // is the text.
    void GetNextValue(const QString &spec, QString &text, QVariant &value);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TCustomEnumItem>> items_;
};
