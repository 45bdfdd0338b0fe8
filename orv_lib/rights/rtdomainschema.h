#pragma once
// The clinic's own role schema "RT_ROLE" as profiles need it to load and
// save their texts: the rights text (a resource, one line per right or
// group), the domain value kinds (45 enumerations with their own captions,
// two lookup kinds), their captions and defaults.  Code that reads or
// changes role profiles without a window calls RegisterDomainRightsSchema
// first; it works once per process.  The in-place editors of the kinds
// belong to the user interface part (TRTMMedicine::RegisterDomainRights in
// ui/rtdomain.h), which registers this part first.

#include "orv_lib/rights/rtvalues.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TRTSchema;

// Registers the schema "RT_ROLE", the kinds' captions and the lookup
// tables of the two lookup kinds; returns at once after a first success.
// A faulty line raises "Invalid right definition: " CR "line :<n>" CR and
// the text; the once flag then stays clear.
void RegisterDomainRightsSchema();
bool DomainRightsSchemaRegistered();

// "Invalid right definition: " CR "line :<n>" CR and the text.
[[noreturn]] void RaiseInvalidRightDefinition(int line, const QString &text);

// A caption set of the domain (LC2, LC3, lcDataEdit ...): its lines in
// order (LC3, the rights text, has none here).
struct TDomainCaptionSet
{
    const char *Name;
    QStringList Lines;
};
const QList<TDomainCaptionSet> &DomainCaptionSets();

// The lines of the rights text as the program carries it.
QStringList DomainRightsText();
// Adds rights text lines to a schema as the registration does (the menu
// captions and HideCfgUserRight included); raises on the first faulty
// line, the rights before it stay.
void AddDomainRightLines(TRTSchema *schema, const QStringList &lines);

// The caption of a right whose code begins with "mmi" and whose caption is
// blank: given the rest of the code (a menu item's name), the line number
// and the line, it gives the caption or raises.  None by default: the
// caption stays blank.
using TDomainMenuCaption = std::function<QString(const QString &itemName, int line, const QString &text)>;
void SetDomainRightsMenuCaption(TDomainMenuCaption caption);
// Drops the right dskCfgUser from the schema (off by default).
void SetHideCfgUserRight(bool hide);

// The value classes of the domain kinds by name ("TRTMedRecEnum" ...,
// "TRTDBLookIDMedProf", "TRTDBLookIDSourceFin"); nullptr for another name.
const TRTValueClass *DomainValueClass(const QString &name);
// The enumeration kinds in the order their editors are registered:
// value class, editor class name.
QList<QPair<const TRTValueClass *, QString>> DomainEnumKinds();
// The captions of a kind (its position in DomainEnumKinds), filled by the
// registration, and how many of the last of them the kind leaves out.
QStringList DomainKindCaptions(int kind);
int DomainKindLeftOut(int kind);
// The default value of a value type name of the rights text; nullptr for an
// empty name; "Invalid right definition: ..." with the value type for an
// unknown one.
IRTValuePtr DomainDefaultValue(const QString &valueType, int line = 0);
// The value type names in their order.
QStringList DomainValueTypeNames();

// The end of the unit: the captions, the once flag, the menu captions and
// the hide switch (the schema and the editors belong to their units).
void FinalizeDomainRights();

// A record type of the user's desktop profile (table MODELS).  Stored as
// "A" followed by the alias of the record type's resource, so that a
// profile names the record type rather than a row id of one database; the
// id's four bytes are read too.
class TRTDBLookIDMedProf : public TRTDBLookID
{
public:
    static const TRTValueClass *ClassType();
    static std::shared_ptr<TRTValue> Make(const TRTValueClass *cls);

    void SetAsInteger(qint32 value) override;
    QByteArray Data() const override;
    void SetData(const QByteArray &data) override;
    QString Alias() const { return alias_; }

protected:
    using TRTDBLookID::TRTDBLookID;

private:
    void refreshAlias();
    QString alias_;
};

// A financing source (table FM_SOURCE_FIN).
class TRTDBLookIDSourceFin : public TRTDBLookID
{
public:
    static const TRTValueClass *ClassType();

protected:
    using TRTDBLookID::TRTDBLookID;
};
