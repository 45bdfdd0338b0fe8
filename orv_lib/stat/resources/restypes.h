#pragma once
// The vocabulary of resource types: each type has a number, a code and a
// description (the fixed table of 36 entries, number 0 without code), and
// the text sets of the resource constants: the type descriptions
// (ResTypeLC), the description editor's texts (CommonLC), the kinds of
// resource links (ResLinkLC) and of screen-form controls (ResArgsLC).

#include <QtCore/QString>

class TLC;

struct TResTypeEntry {
    quint8 Number;
    const char *Code;
    const char *Description;
};

inline constexpr int ResTypeCount = 36;
// The type numbers the statistic reports use.
inline constexpr int rtTable = 1, rtStatReport = 2, rtBatchReport = 3, rtBatchItem = 4, rtTableRecord = 35;

// The entry of a type number; "GetResTypeCode: Unknown resource type - %d"
// outside the table.
const TResTypeEntry &ResTypeEntry(int Number);

// The number of a type code (letter case ignored); a code missing from
// the table raises "GetResType: Unknown resource type code - %s".
int GetResType(const QString &Code);
// "GetResTypeCode: Unknown resource type - %d" for a number outside 0..35.
QString GetResTypeCode(int Number);
// "GetResTypeDesc: Unknown resource type - %d" for a number outside 0..35.
QString GetResTypeDesc(int Number);
// -1: the text "EdtDscr" of CommonLC, else the text "DscrT<n>" (the key
// itself when there is no such text).
QString GetResDescriptionCaption(int Number);

// The process-wide resource constants, made on first use.
class TResConstModule
{
public:
    TResConstModule();
    ~TResConstModule();
    TResConstModule(const TResConstModule &) = delete;
    TResConstModule &operator=(const TResConstModule &) = delete;

    TLC *ResTypeLC;
    TLC *CommonLC;
    TLC *ResLinkLC;
    TLC *ResArgsLC;

    int GetResType(const QString &Code) const;
    QString GetResTypeDesc(int Number) const;

    // Builds a type table from entries; another count than ResTypeCount
    // raises "Resource type list is incomplete!".
    static void CheckTypeTable(int Count);
};

TResConstModule &ResConstModule();
