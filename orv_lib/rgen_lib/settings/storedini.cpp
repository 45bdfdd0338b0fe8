/*
 * Copies and compares settings objects by way of the INI keys they write, so a value that
 * SaveToIni leaves out is neither copied nor compared. Section works as a hidden argument of the
 * virtual SaveToIni and LoadFromIni: the two section methods swap it, make the call and put it
 * back.
 */
#include "orv_lib/rgen_lib/settings/storedini.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cleanup.h"

TStoredInIniObject::~TStoredInIniObject() = default;

QString TStoredInIniObject::GetDefaultSection() const { return QStringLiteral("default_ini_section_name"); }

QString TStoredInIniObject::GetSection() const { return Section.isEmpty() ? GetDefaultSection() : Section; }

// Section itself is not copied: an object in section "B" assigned from one in "A" reads the keys
// of "A" and is in "B" again afterwards.
void TStoredInIniObject::Assign(const TStoredInIniObject &source)
{
    // Read back from the section the source wrote, whatever section this
    // object keeps its own values in.
    RunIniOperations({[&source](TIniFileFake *ini) { source.SaveToIni(ini); },
                      [this, &source](TIniFileFake *ini) { LoadFromIniSection(ini, source.GetSection()); }});
}

// Each object writes under its own section name, so equal values written under different names
// compare as different.
bool TStoredInIniObject::IsEqual(const TStoredInIniObject &other)
{
    bool same = false;
    RunIniOperation([&same](TIniFileFake *a, TIniFileFake *b) { same = a->SameContent(*b); },
                    [&other](TIniFileFake *ini) { other.SaveToIni(ini); },
                    [this](TIniFileFake *ini) { SaveToIni(ini); });
    LastEqual = same;
    return same;
}

void TStoredInIniObject::SaveToIniSection(TIniFileFake *ini, const QString &section)
{
    const QString old = Section;
    const auto restore = OnScopeExit([&] { Section = old; });
    Section = section;
    SaveToIni(ini);
}

void TStoredInIniObject::LoadFromIniSection(TIniFileFake *ini, const QString &section)
{
    const QString old = Section;
    const auto restore = OnScopeExit([&] { Section = old; });
    Section = section;
    LoadFromIni(ini);
}
