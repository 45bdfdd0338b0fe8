/*
 * Connects the domain rights schema with the editors that show its values in windows.
 * RegisterDomainRights registers the schema first and then one editor for each value class, with
 * the enumeration kinds sharing a single editor class told apart by their index in
 * DomainEnumKinds. Captions of menu rights come from a callback that looks up actions under a main
 * menu owner set beforehand by the embedding program.
 */
#include "orv_lib/rights/ui/rtdomain.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rights/rttree.h"
#include "orv_lib/rights/ui/rtcomplist.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QtEndian>
#include <QtGui/QAction>

#include <memory>

namespace rtdomain_cpp {

// The editors' class references, one per kind.
const std::vector<TRTEditClass> &kindEditors()
{
    // The editor registry keeps pointers to these elements, so the vector is built whole, lives as
    // a static and is not changed afterwards.
    static const std::vector<TRTEditClass> editors = [] {
        std::vector<TRTEditClass> v;
        for (int i = 0; i < DomainEnumKinds().size(); ++i)
            v.push_back(TRTEditClass{DomainEnumKinds()[i].second, [i](QWidget *owner) -> TRTEdit * {
                                         auto *e = CreateForm<TRTDomainEnumEdit>(owner);
                                         e->SetKind(i);
                                         return e;
                                     }});
        return v;
    }();
    return editors;
}

// The owner of the main menu whose items caption the "mmi" rights.
QPointer<QObject> &menuOwner()
{
    // A QPointer becomes null when the owner is destroyed, so the caption callback then finds no
    // item instead of using a dead object.
    static QPointer<QObject> owner;
    return owner;
}

// Whether this part registered the editors since the schema was last
// finalized.
bool &editorsRegistered()
{
    static bool done = false;
    return done;
}

} // namespace rtdomain_cpp

// ------------------------------------------------------------- TRTMMedicine

TRTMMedicine::TRTMMedicine(QObject *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("RTMMedicine"));
    for (const TDomainCaptionSet &c : DomainCaptionSets()) {
        auto *lc = new TLC(this);
        lc->SetName(QLatin1String(c.Name));
        // The rights text as raw lines, the caption sets numbered from 1.
        QStringList lines;
        if (qstrcmp(c.Name, "LC3") == 0)
            lines = DomainRightsText();
        // A line "abc" in first place becomes "1=abc", the form in which TLC looks its constants
        // up by number.
        for (int i = 0; i < c.Lines.size(); ++i)
            lines << QString::number(i + 1) + QLatin1Char('=') + c.Lines[i];
        lc->SetConsts(lines);
        Components << lc;
    }
}

// The constructor adds one component for each caption set in the same order, so the set's index is
// also the component's. An unknown name gives nullptr.
TLC *TRTMMedicine::Component(const QString &name) const
{
    const QList<TDomainCaptionSet> &sets = DomainCaptionSets();
    for (int i = 0; i < sets.size(); ++i)
        if (name == QLatin1String(sets[i].Name))
            return Components[i];
    return nullptr;
}

QString MenuCaptionText(const QString &caption)
{
    QString s = caption;
    return s.remove(QLatin1Char('&'));
}

void SetDomainRightsMenuOwner(QObject *owner)
{
    rtdomain_cpp::menuOwner() = owner;
    if (!owner) {
        SetDomainRightsMenuCaption(nullptr);
        return;
    }
    SetDomainRightsMenuCaption([](const QString &itemName, int line, const QString &text) {
        // findChild searches the whole tree below the owner by object name. A missing item is
        // reported with the line and text of the right's definition; an object that is no QAction
        // raises a cast error.
        QObject *found = rtdomain_cpp::menuOwner() ? rtdomain_cpp::menuOwner()->findChild<QObject *>(itemName) : nullptr;
        if (!found)
            RaiseInvalidRightDefinition(line, text);
        auto *item = qobject_cast<QAction *>(found);
        if (!item)
            throw Exception(QStringLiteral("Invalid class typecast"));
        return MenuCaptionText(item->text());
    });
}

void TRTMMedicine::RegisterDomainRights()
{
    // The schema and the value kinds first, then the editors of every value
    // class, once after each registration of the schema.
    const bool schemaWasRegistered = DomainRightsSchemaRegistered();
    // The schema's earlier state is read before this call, which changes it. After a fresh schema
    // registration the editors are registered again whatever the flag says, so the editor registry
    // must be empty by then: RegisterEditor refuses a class name it already holds.
    RegisterDomainRightsSchema();
    if (schemaWasRegistered && rtdomain_cpp::editorsRegistered())
        return;
    TRTEdit::RegisterEditor<TEnumEdit>(TRTBoolVal::ClassType());
    TRTEdit::RegisterEditor<TEnumEdit>(TRTEnumVal::ClassType());
    TRTEdit::RegisterEditor<TRTMaskEdit>(TRTIntVal::ClassType());
    TRTEdit::RegisterEditor<TRTDateEdit>(TRTDateTimeVal::ClassType());
    TRTEdit::RegisterEditor<TRTCompList>(TRTCompListVal::ClassType());
    TRTEdit::RegisterEditor<TRTLookupEditMedProf>(TRTDBLookIDMedProf::ClassType());
    TRTEdit::RegisterEditor<TRTLookupEditSourceFin>(TRTDBLookIDSourceFin::ClassType());
    const auto kinds = DomainEnumKinds();
    for (int i = 0; i < kinds.size(); ++i)
        TRTEdit::RegisterEditor(kinds[i].first, &rtdomain_cpp::kindEditors()[i]);
    // Set last, so an exception in a first registration leaves it clear.
    rtdomain_cpp::editorsRegistered() = true;
}

// ------------------------------------------------------- TRTDomainEnumEdit

void TRTDomainEnumEdit::ValueText(const IRTValuePtr &value, QString &text)
{
    text.clear();
    if (!value || kind_ < 0)
        return;
    const QStringList list = DomainKindCaptions(kind_);
    const int v = value->AsEnum();
    // The left out captions are the last ones of the list: with five captions and one left out,
    // values 0 to 3 have a text and 4 stays empty.
    if (v < list.size() - DomainKindLeftOut(kind_))
        text = list[v];
}

IRTLookupControl *TRTLookupEditMedProf::LookupFor(const IRTValuePtr &value)
{
    IRTLookupControl *l = TRTLookupEdit::LookupFor(value);
    // Set on every call, also for a lookup that already exists. Both binding a value and drawing
    // its text pass through here, so they work under the same condition.
    if (l)
        l->SetExtraCondition(QStringLiteral("IsNULL(MODELS.IS_USER_PROFILE, 0) = 1"));
    return l;
}
