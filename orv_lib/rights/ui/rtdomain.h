#pragma once
// The clinic's own access rights: the role schema "RT_ROLE" built from the
// rights text (a resource, one line per right or group), the domain value
// kinds (45 enumerations with their own captions, two lookup kinds) and
// the in-place editors of every value class.  Code that reads or changes
// role profiles calls RegisterDomainRights first; it works once per
// process.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/rights/ui/rtedit.h"

#include <QtCore/QPointer>

class TRTSchema;

// The data module that carries the rights text (LC3) and the caption sets
// of the enumeration kinds; it lives only while RegisterDomainRights runs.
class TRTMMedicine : public TDataModule
{
    ORV_COMPONENT_CLASS(TRTMMedicine, TDataModule)
public:
    explicit TRTMMedicine(QObject *owner = nullptr);
    // The 45 components in their order (LC3 the rights text, lcDataEdit
    // carried but never read, the others caption sets).
    QList<TLC *> Components;
    TLC *Component(const QString &name) const;

    // Registers everything; returns at once after a first success.  A
    // faulty line raises "Invalid right definition: " CR "line :<n>" CR
    // and the text; the once flag then stays clear.
    static void RegisterDomainRights();
};

// The lines of the rights text as the program carries it.
QStringList DomainRightsText();
// Adds rights text lines to a schema as RegisterDomainRights does (the
// menu owner and HideCfgUserRight included); raises on the first faulty
// line, the rights before it stay.
void AddDomainRightLines(TRTSchema *schema, const QStringList &lines);

// The owner of an embedding program's main menu: a right whose code begins
// with "mmi" and whose caption is blank takes the caption of the owner's
// menu item (QAction) named by the rest of the code.  None by default.
void SetDomainRightsMenuOwner(QObject *owner);
// Drops the right dskCfgUser from the schema (off by default).
void SetHideCfgUserRight(bool hide);
// A menu caption without its accelerator marks: every "&" removed.
QString MenuCaptionText(const QString &caption);

// The value classes of the domain kinds by name ("TRTMedRecEnum" ...,
// "TRTDBLookIDMedProf", "TRTDBLookIDSourceFin"); nullptr for another name.
const TRTValueClass *DomainValueClass(const QString &name);
// The enumeration kinds in the order their editors are registered:
// value class, editor class.
QList<QPair<const TRTValueClass *, QString>> DomainEnumKinds();
// The default value of a value type name of the rights text; nullptr for an
// empty name; "Invalid right definition: ..." with the value type for an
// unknown one.
IRTValuePtr DomainDefaultValue(const QString &valueType, int line = 0);
// The value type names in their order.
QStringList DomainValueTypeNames();

// The end of the unit: the caption lists, the once flag, the menu owner
// and the hide switch (the schema and the editors belong to their units).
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

// The lookup editors of the two kinds: financing sources as the generic
// one, record types limited to those marked as user profiles.
class TRTLookupEditSourceFin : public TRTLookupEdit
{
    ORV_COMPONENT_CLASS(TRTLookupEditSourceFin, TRTLookupEdit)
public:
    using TRTLookupEdit::TRTLookupEdit;
};

class TRTLookupEditMedProf : public TRTLookupEdit
{
    ORV_COMPONENT_CLASS(TRTLookupEditMedProf, TRTLookupEdit)
public:
    using TRTLookupEdit::TRTLookupEdit;
    IRTLookupControl *LookupFor(const IRTValuePtr &value) override;
};

// The editor of a domain enumeration kind: the kind's own captions.  Its
// registry name is the kind's editor name (TRTMedEnumEdit ...).
class TRTDomainEnumEdit : public TEnumEdit
{
    ORV_COMPONENT_CLASS(TRTDomainEnumEdit, TEnumEdit)
public:
    using TEnumEdit::TEnumEdit;
    // The kind by its position in DomainEnumKinds.
    void SetKind(int kind) { kind_ = kind; }
    int Kind() const { return kind_; }
    // The caption at the value's byte; empty beyond the kind's captions.
    void ValueText(const IRTValuePtr &value, QString &text) override;

private:
    int kind_ = -1;
};
