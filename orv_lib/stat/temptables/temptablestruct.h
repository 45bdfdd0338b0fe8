#pragma once
// The temporary tables of a statistic report: table variables that its SQL
// declares ahead of the initialisation script and the query.  Each is
// described like a database table (TTableStruct) and stored in the
// definition's TEMP_TABLES section as its structure text: the description
// in the text form of the component stream, as upper-case hexadecimal of
// its Windows-1251 bytes.  Indexes are never kept.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class TDBAccess;
class TDBVersion;
class TTableStruct;
class TTempTableProps;

// "@TEMP_": new temporary tables are named by it and a number.
QString GetTempTableNamePrefix();
// Whether a name can be a temporary table's (it begins with "@").  When
// not, message (when given) receives the error the caller shows; the check
// itself shows nothing.
bool IsTempTableName(const QString &name, QString *message = nullptr);
// The prefix followed by the first number from 1 that is no name of
// existing (case ignored).
QString NewTempTableName(const QStringList &existing);
// Whether name is acceptable for the temporary table formerly named
// formerName (empty for a new one) among the report's existing names: it
// begins with "@" and is not another table's name (its own former name is
// accepted).  Empty when acceptable, else the error to show.
QString CheckTempTableName(const QString &name, const QString &formerName, const QStringList &existing);

class TTempTableStructHelper
{
public:
    explicit TTempTableStructHelper(TDBAccess *access);
    ~TTempTableStructHelper();
    TTempTableStructHelper(const TTempTableStructHelper &) = delete;
    TTempTableStructHelper &operator=(const TTempTableStructHelper &) = delete;

    // The description, bound to the helper's version (and so to the
    // connection).
    TTableStruct *Table() const { return table_; }
    // The structure text loaded or last written.
    QString StructureText() const { return text_; }
    // Reads a structure text into the description: the same text again
    // does nothing; an empty text leaves the description cleared.  A text
    // that is not hexadecimal, not a table description in the text form,
    // or whose description cannot be applied raises (EConvertError,
    // EReadError) with the description cleared.
    void LoadStructureText(const QString &text);
    // Removes the indexes and writes the description into the structure
    // text, which becomes the current one and is returned.
    QString StoreStructure();
    // Loads the text and makes the table's metadata for the connection
    // (owned by the caller).  A name that cannot be a temporary table's
    // raises EDBKernelError.
    std::unique_ptr<TTempTableProps> GetTempTableProps(const QString &text);

private:
    void renew();
    TDBAccess *access_;
    TDBVersion *version_;
    TTableStruct *table_;
    QString text_;
};
