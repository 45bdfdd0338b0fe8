#pragma once
// The clinic's own access rights in windows: the role schema "RT_ROLE"
// and its value kinds (rtdomainschema.h) with the in-place editors of every
// value class.  A window that edits role profiles calls
// RegisterDomainRights first; it works once per process.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/rights/rtdomainschema.h"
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

    // Registers the schema and value kinds (RegisterDomainRightsSchema),
    // then the editors; returns at once after a first success.  A faulty
    // line raises "Invalid right definition: " CR "line :<n>" CR and the
    // text; the once flag then stays clear.
    static void RegisterDomainRights();
};

// The owner of an embedding program's main menu: a right whose code begins
// with "mmi" and whose caption is blank takes the caption of the owner's
// menu item (QAction) named by the rest of the code.  None by default.
void SetDomainRightsMenuOwner(QObject *owner);
// A menu caption without its accelerator marks: every "&" removed.
QString MenuCaptionText(const QString &caption);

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
