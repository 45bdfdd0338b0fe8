#pragma once
// The extra updates of the program's INI file: [UPGRADES] lists name=description
// in the order they run; the section [name] holds the count query (SQL_CNT1,
// SQL_CNT2 ...) and the update (SQL_UPD1 ...).  A list of lines ends at the
// first missing key or at a line that reads "empty".

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class TIniFileFake;

class TSQLUpgrade
{
public:
    TSQLUpgrade(const QString &ACountSQL, const QString &AUpdateSQL, const QString &ADescription)
        : CountSQL(ACountSQL), UpdateSQL(AUpdateSQL), Description(ADescription)
    {
    }
    QString CountSQL;  // returns REC_CNT, MIN_ID and MAX_ID
    QString UpdateSQL; // uses :LOW_ID and :HIGH_ID; ends with the row count select
    QString Description;

    // %TableName% and %KeyField% (any letter case) replaced by the names,
    // each an identifier through the kernel's helper.
    static QString Resolve(const QString &Text, const QString &TableName, const QString &KeyField);
};

class TSQLUpgrades
{
public:
    // The count query of an entry that has none.
    static QString DefaultCountSQL();

    int Count() const { return int(items_.size()); }
    TSQLUpgrade *Items(int Index) const { return items_.at(size_t(Index)).get(); }
    void Clear() { items_.clear(); }
    void Add(std::unique_ptr<TSQLUpgrade> Item) { items_.push_back(std::move(Item)); }
    // Replaces the list with the entries of the INI file.
    void LoadFromIni(TIniFileFake &Ini);

private:
    std::vector<std::unique_ptr<TSQLUpgrade>> items_;
};
