#pragma once
// Connection strings: the OLE DB form the kernel builds ("name=value" pairs
// separated by ";", values optionally in single or double quotes with the
// quote doubled inside) and the ODBC form the ODBC driver manager takes
// (values with special characters in braces, "}" doubled).

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

class TOleDbConnectionString
{
public:
    TOleDbConnectionString() = default;
    // Raises EOleException on an unterminated quoted value or a segment
    // without "=".
    static TOleDbConnectionString Parse(const QString &text);

    // Names compare ignoring case and surrounding blanks; a later pair of
    // the same name replaces the earlier one.
    bool Has(const QString &name) const;
    QString Value(const QString &name, const QString &def = QString()) const;
    void SetValue(const QString &name, const QString &value);
    void Remove(const QString &name);
    const QList<QPair<QString, QString>> &Items() const { return items_; }
    // The pairs written back, values quoted where they need it.
    QString ToString() const;

private:
    int indexOf(const QString &name) const;
    QList<QPair<QString, QString>> items_;
};

// A value as the OLE DB string needs it: enclosed in double quotes (inner
// double quotes doubled) when it holds ";", a quote, leading or trailing
// blanks or control characters, or starts with "=", otherwise as it is.
QString QuoteOleDbValue(const QString &value);
// A value as an ODBC connection string needs it: in braces (inner "}"
// doubled) when it holds ";", "{", "}", "=" or leading or trailing blanks.
QString QuoteOdbcValue(const QString &value);
// Reads a Boolean connection-string value: true, yes, sspi, 1 (any case).
bool ConnectionStringFlag(const QString &value);
