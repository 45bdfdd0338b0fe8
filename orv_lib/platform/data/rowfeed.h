#pragma once
// Rows built straight in a row store from typed cells, for a client data set
// whose fields are its field definitions one for one (the default fields of a
// result set).  Each value is checked and stored as the bulk load of the
// data set would store it; a value the bulk load would refuse or convert
// through text is refused here (the setter returns false), so that the
// caller can load those rows the usual way and get the usual error.

#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/data/rowstore.h"

#include <QtCore/QDate>
#include <QtCore/QTime>

#include <memory>
#include <vector>

class TRowFeed
{
public:
    // One field type per column, in the order of the field definitions.
    explicit TRowFeed(const std::vector<TFieldType> &types);
    ~TRowFeed();
    TRowFeed(const TRowFeed &) = delete;
    TRowFeed &operator=(const TRowFeed &) = delete;

    int ColumnCount() const { return int(types_.size()); }
    TFieldType ColumnType(int column) const { return types_[size_t(column)]; }

    // Cells of the row being built; an unset cell is null.
    void SetNull(int column);
    bool SetInteger(int column, qint64 value);
    bool SetFloat(int column, double value);
    bool SetDateTime(int column, const QDate &date, const QTime &time);
    bool SetText(int column, const QString &text);
    // The same from UTF-8 bytes.
    bool SetText(int column, const char *utf8, int size);
    bool SetBytes(int column, const char *data, int size);
    // Stores the row built and starts the next one.
    void EndRow();
    // Gives back every row stored.
    void Clear();

    qsizetype RowCount() const { return qsizetype(rows_.size()); }
    // The store holding the rows (once); the feed is empty afterwards.
    std::shared_ptr<orvdata::RowStore> TakeStore();

private:
    char *cell(int column);
    void setPresent(int column);
    // Room for size bytes of the variable cell vi of the row being built;
    // the pointer holds until the next call.
    char *varRoom(int vi, int size, uint32_t flags);
    void growPool(size_t need);

    std::vector<TFieldType> types_;
    std::shared_ptr<orvdata::RowStore> store_;
    // Null bits and fixed cells of the row being built, and the same of an
    // empty row (every cell null).
    std::vector<char> fixed_;
    std::vector<char> empty_;
    // Per variable cell: its length with the wide flag, and where its bytes
    // start in pool_ (the bytes of every variable cell of the row).
    std::vector<uint32_t> varLen_;
    std::vector<uint32_t> varAt_;
    std::unique_ptr<char[]> pool_;
    size_t poolSize_ = 0;
    size_t poolUsed_ = 0;
    std::vector<char *> rows_;
};
