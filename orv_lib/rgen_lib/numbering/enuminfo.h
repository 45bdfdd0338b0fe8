#pragma once
// Multi-level numbering of group rows in a generated report ("1", "1.1",
// "1.2" ...): one counter per group level, each with its start value, its
// separator and whether it is shown, restarts with the level above and is
// prefixed by the number of the level above.  The report description keeps
// it with a column; the generator counts with it and the band processor
// writes the number into the numbered cell.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

class TIniFileFake;

// One level.  Stored as a record of exactly 15 bytes: the counter (32-bit,
// little-endian), shown, restart with the level above, prefixed by the
// level above (one byte each, 0 or 1), the start value (32-bit), the
// separator (a zero-terminated Windows-1251 text of at most 3 characters).
struct TEnumLevel {
    qint32 Counter = 0;
    bool Shown = true;
    bool Restart = true;
    bool Prefixed = true;
    qint32 Start = 1;
    QString Separator = QStringLiteral(".");

    static constexpr int RecordSize = 15;
    static constexpr int MaxSeparatorLength = 3;

    QByteArray ToRecord() const;
    // False (the level untouched) unless the record is exactly 15 bytes.
    bool FromRecord(const QByteArray &record);
    // The record as 30 upper-case hexadecimal digits, and back (upper or lower
    // case; false for any other text).
    QString ToHex() const;
    bool FromHex(const QString &text);

    bool operator==(const TEnumLevel &o) const
    {
        return Counter == o.Counter && Shown == o.Shown && Restart == o.Restart && Prefixed == o.Prefixed &&
               Start == o.Start && Separator == o.Separator;
    }
};

class TEnumInfo : public TObject
{
public:
    TEnumInfo();

    // Horizontal alignment of the numbered cell.
    enum { haLeft = 0, haCenter = 1, haRight = 2 };

    bool Enabled = true;
    int HAlign = haCenter;
    int CurrentLevel = 0;
    // Index of the cell that receives the number.
    int Column = 0;
    // Name of the numbered field.
    QString FieldName = QStringLiteral("№");

    int LevelCount() const { return int(levels_.size()); }
    // Resizes the levels; new levels get the defaults.
    void SetLevelCount(int n);
    TEnumLevel &Level(int i);
    const TEnumLevel &Level(int i) const;

    // Every counter becomes its start value less one; the current level 0.
    void Reset();
    // One more at the level; the deeper levels that restart with the level
    // above start again, down to the first one that does not.
    void Increment(int level);
    // The number of the level ("3.1.2"); empty for a level beyond the count
    // or one not shown.
    QString LevelText(int level) const;
    // Levels, enabled and alignment.
    void Assign(const TEnumInfo &other);

    // Keys "Enabled", "LevelCount", "Item0" ... and "HAlign" of the section.
    void SaveToIni(TIniFileFake *ini, const QString &section) const;
    // A missing or malformed item empties the levels and disables the
    // numbering.
    void LoadFromIni(TIniFileFake *ini, const QString &section);
    static bool IsEnabledInIni(TIniFileFake *ini, const QString &section);

private:
    QList<TEnumLevel> levels_;
};
