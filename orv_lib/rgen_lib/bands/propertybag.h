#pragma once
// Named numbers, texts and number arrays, read and written as the property
// text of the band template files and of the band processor's output
// entries: "NAME : value" pairs joined by ";", a value being a number
// ("12,75"), a text ("\"Arial\"" as written, "\"Arial\"" unescaped when
// read) or an array of numbers ("[12,75 , 25,5]").

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <memory>
#include <vector>

class TPropertyItem : public TObject
{
public:
    explicit TPropertyItem(const QString &name) : Name(name) {}
    QString Name;

    virtual double GetFloat(int index) const;
    virtual QString GetStr() const;
    virtual void SetFloat(int index, double value);
    virtual void SetStr(const QString &text);
    // The "NAME : value" text of the property as a band template line holds it.
    virtual QString AsText() const;
    // The kind of SetValue that creates this class (TPropertyBag::TKind).
    virtual int Kind() const = 0;
    // Back to the value of a new property.
    virtual void Reset() = 0;
};

class TFloatProperty : public TPropertyItem
{
public:
    using TPropertyItem::TPropertyItem;
    double Value = 0;

    double GetFloat(int index) const override;
    void SetFloat(int index, double value) override;
    // "%s : %f": two decimals with the locale's separator.
    QString AsText() const override;
    int Kind() const override;
    void Reset() override { Value = 0; }
};

class TStrProperty : public TPropertyItem
{
public:
    using TPropertyItem::TPropertyItem;
    QString Value;
    // Whether a "["]" of the text is written as it stands (the template's
    // way to put a quote next to a field, which the band reader turns into
    // its quote mark before it splits a line); off for texts that no such
    // step reads, where the quote is escaped like any other.
    bool KeepQuoteBrackets = true;

    QString GetStr() const override;
    void SetStr(const QString &text) override;
    void SetStr(QStringView text); // keeps the memory of the value
    // "%s : \"%s\"" with the text escaped for a band template line.
    QString AsText() const override;
    int Kind() const override;
    // The text stays until the next SetStr, which keeps it when it is the
    // same (names of fonts repeat from cell to cell).
    void Reset() override { KeepQuoteBrackets = true; }
};

class TArrayProperty : public TPropertyItem
{
public:
    using TPropertyItem::TPropertyItem;
    std::vector<double> Values;

    // Element index, -1 outside the array.
    double GetFloat(int index) const override;
    // Sets element index (index < 0 is ignored), growing the array.
    void SetFloat(int index, double value) override;
    // "%s : [%s]": the elements in the general form joined by " , ".
    QString AsText() const override;
    int Kind() const override;
    void Reset() override { Values.clear(); }
};

class TPropertyBag : public TObject
{
public:
    enum TKind { pkString = 0, pkNumber = 1, pkArrayElement = 2 };

    TPropertyBag() = default;
    ~TPropertyBag() override;

    // Clears the bag and reads the property text.  Reading stops at the first
    // thing that is not a property (the properties before it stay); a number
    // that does not convert raises EConvertError.
    void Parse(QStringView text);
    // Each property's AsText joined by ";".
    QString AsText() const;

    // The value, or def when there is no such property.  A text property
    // read as a number gives 0, a number property read as a text an empty
    // text; an array answers its first element.
    double GetFloat(const QString &name, double def) const;
    int GetInt(const QString &name, int def) const; // the integer part
    QString GetStr(const QString &name, const QString &def) const;

    // kind pkString sets the text, pkNumber the number (index ignored),
    // pkArrayElement element index.  A missing property is created with the
    // class of the kind; an existing one keeps its class.
    void SetValue(const QString &name, int kind, double number, const QString &text, int index = 0);

    TPropertyItem *Find(QStringView name) const; // names compare exactly
    void Clear();
    int Count() const { return int(live_); }
    TPropertyItem *Item(int i) const { return items_[size_t(i)].get(); }

private:
    TPropertyItem *add(std::unique_ptr<TPropertyItem> item);
    // A new property of the kind.  The bag's properties are the first live_
    // of items_; the rest are the properties of earlier texts, kept so that
    // a bag parsing line after line reuses them (same name and kind).
    TPropertyItem *create(QStringView name, int kind);
    std::vector<std::unique_ptr<TPropertyItem>> items_;
    size_t live_ = 0;
};

// A property text's number: digits with "," or "." as the decimal separator
// (the first of them counts).  EConvertError for anything else.
double PropertyTextToFloat(QStringView text);

// A text as a text property of a band template line holds it: a backslash
// becomes four, a quote "\\\"" (escaped once for the property text and once
// for the line), a control character "\0" with its two-digit code; with
// keepQuoteBrackets a "["]" stays as it is.  Text without these characters
// is unchanged.
QString EscapeTemplateText(QStringView text, bool keepQuoteBrackets);
