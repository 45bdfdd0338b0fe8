#pragma once
// The base of the report layer's settings objects that live in one INI
// section each (page setup, cell styles, conditional formats, generation
// settings).  Copies and comparisons go through scratch INI images, so an
// object copies and compares exactly what it stores.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>

class TIniFileFake;

class TStoredInIniObject : public TObject
{
public:
    TStoredInIniObject() = default;
    ~TStoredInIniObject() override;

    // The section of the object's keys; empty means the class's default.
    QString Section;
    // The answer of the last IsEqual.
    bool LastEqual = false;

    virtual QString GetDefaultSection() const;
    // Section when set, else GetDefaultSection.
    QString GetSection() const;

    // Source's SaveToIni and then this object's LoadFromIni on one scratch
    // image; each uses its own section, so both should have the same one
    // (normally both the default).
    virtual void Assign(const TStoredInIniObject &source);
    virtual void SaveToIni(TIniFileFake *ini) const = 0;
    virtual void LoadFromIni(TIniFileFake *ini) = 0;
    // Both objects saved to scratch images of their own, compared for the
    // same sections, keys and values; the answer is kept in LastEqual.
    virtual bool IsEqual(const TStoredInIniObject &other);

    // SaveToIni / LoadFromIni under the given section; the object's own
    // section name is put back also when the call fails.
    void SaveToIniSection(TIniFileFake *ini, const QString &section);
    void LoadFromIniSection(TIniFileFake *ini, const QString &section);
};
