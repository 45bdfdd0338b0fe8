// The step catalogue: names upper-cased once, numbered look-ups indexed per
// prefix, and the checks of the tables.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace stepcatalog_cpp {

// The number after prefix in an upper-cased name: decimal, no sign and no
// leading zero, as QString::number writes it; 0 when it is none.
int numberAfter(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return 0;
    const QStringView rest = QStringView(name).mid(prefix.size());
    if (rest.front() == QLatin1Char('0'))
        return 0;
    for (QChar c : rest)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const int n = rest.toInt(&ok);
    return ok ? n : 0;
}

enum TNameKind { nkStep, nkEvent, nkVersionEvent };

struct TNameForm
{
    const char *Pattern;
    TNameKind Kind;
    // The prefixes of the steps a handler of this form may belong to.
    const char *Owners;
};

const TNameForm NameForms[] = {
    {"^SETVERSION([1-9][0-9]*)$", nkStep, ""},
    {"^SETRELEASEVERSION([1-9][0-9]*)$", nkStep, ""},
    {"^VERSIONBEFOREEXECUTE([1-9][0-9]*)$", nkVersionEvent, "SETVERSION"},
    {"^RELEASEVERSIONBEFOREEXECUTE([1-9][0-9]*)$", nkVersionEvent, "SETRELEASEVERSION"},
    {"^VERSIONAFTEREXECUTE([1-9][0-9]*)$", nkEvent, "SETVERSION"},
    {"^RELEASEVERSIONAFTEREXECUTE([1-9][0-9]*)$", nkEvent, "SETRELEASEVERSION"},
    {"^STRUCTBEFOREEXECUTE([1-9][0-9]*)_[1-9][0-9]*$", nkEvent, "SETVERSION,SETRELEASEVERSION"},
    {"^STRUCTAFTEREXECUTE([1-9][0-9]*)_[1-9][0-9]*$", nkEvent, "SETVERSION,SETRELEASEVERSION"},
};

bool fits(const TStepEntry *e, TNameKind kind)
{
    switch (kind) {
    case nkStep:
        return e->Step != nullptr;
    case nkEvent:
        return e->Event != nullptr;
    case nkVersionEvent:
        return e->VersionEvent != nullptr;
    }
    return false;
}

} // namespace stepcatalog_cpp

TStepCatalog::TStepCatalog(std::initializer_list<const TStepTable *> tables)
{
    for (const TStepTable *t : tables)
        add(t);
}

TStepCatalog::TStepCatalog(const QList<const TStepTable *> &tables)
{
    for (const TStepTable *t : tables)
        add(t);
}

void TStepCatalog::add(const TStepTable *table)
{
    for (int i = 0; i < table->Count; ++i) {
        const TStepEntry *e = &table->Entries[i];
        const QString name = QString::fromLatin1(e->Name).toUpper();
        entries_.append({name, e});
        // The first of two entries of one name is the one found; Problems
        // reports the second.
        if (!byName_.contains(name))
            byName_.insert(name, e);
        if (table->CarriesBooleanFill)
            carrying_.insert(e);
    }
}

const TStepEntry *TStepCatalog::Find(const QString &name) const { return byName_.value(name.toUpper()); }

TStepProc TStepCatalog::FindStep(const QString &name) const
{
    const TStepEntry *e = Find(name);
    return e ? e->Step : nullptr;
}

TStepEventProc TStepCatalog::FindEvent(const QString &name) const
{
    const TStepEntry *e = Find(name);
    return e ? e->Event : nullptr;
}

TStepVersionProc TStepCatalog::FindVersionEvent(const QString &name) const
{
    const TStepEntry *e = Find(name);
    return e ? e->VersionEvent : nullptr;
}

const QHash<int, const TStepEntry *> &TStepCatalog::numbered(const QString &prefix) const
{
    const QString upper = prefix.toUpper();
    auto it = byNumber_.find(upper);
    if (it != byNumber_.end())
        return *it;
    QHash<int, const TStepEntry *> index;
    for (const auto &[name, e] : entries_) {
        const int n = stepcatalog_cpp::numberAfter(name, upper);
        if (n > 0 && !index.contains(n))
            index.insert(n, e);
    }
    return *byNumber_.insert(upper, index);
}

const TStepEntry *TStepCatalog::FindNumbered(const QString &prefix, int number) const
{
    return numbered(prefix).value(number);
}

QList<QPair<int, const TStepEntry *>> TStepCatalog::NumberedSteps(const QString &prefix) const
{
    QList<QPair<int, const TStepEntry *>> out;
    const auto &index = numbered(prefix);
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        if (it.value()->Step)
            out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

int TStepCatalog::HighestNumber(const QString &prefix) const
{
    int top = 0;
    const auto &index = numbered(prefix);
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        if (it.value()->Step)
            top = qMax(top, it.key());
    return top;
}

QStringList TStepCatalog::Problems() const
{
    using namespace stepcatalog_cpp;
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        for (const TNameForm &f : NameForms)
            out << QRegularExpression(QLatin1String(f.Pattern));
        return out;
    }();
    QStringList problems;
    QHash<QString, int> seen;
    for (const auto &[name, e] : entries_) {
        if (++seen[name] == 2)
            problems << QStringLiteral("%1: listed more than once").arg(QLatin1String(e->Name));
        int form = -1;
        QRegularExpressionMatch m;
        for (int i = 0; i < patterns.size() && form < 0; ++i) {
            m = patterns[i].match(name);
            if (m.hasMatch())
                form = i;
        }
        if (form < 0) {
            problems << QStringLiteral("%1: not the name of a step or handler").arg(QLatin1String(e->Name));
            continue;
        }
        const TNameForm &f = NameForms[form];
        if (!fits(e, f.Kind))
            problems << QStringLiteral("%1: the function does not fit the name").arg(QLatin1String(e->Name));
        if (e->HeldByCount < 0)
            problems << QStringLiteral("%1: a guard of more than %2 numbers")
                            .arg(QLatin1String(e->Name), QString::number(TStepEntry::MaxHeldBy));
        if (f.Kind == nkStep)
            continue;
        const QString number = m.captured(1);
        bool owned = false;
        for (const QString &owner : QString::fromLatin1(f.Owners).split(QLatin1Char(',')))
            if (const TStepEntry *step = byName_.value(owner + number); step && step->Step)
                owned = true;
        if (!owned)
            problems << QStringLiteral("%1: no step %2 is listed").arg(QLatin1String(e->Name), number);
    }
    return problems;
}
