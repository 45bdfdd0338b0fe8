/*
 * Serves text constants kept as "name=text" rows, found by name through a sorted index that is
 * built on the first lookup and emptied when the rows are replaced. References of the form
 * {sb:name} inside a text are replaced by the named constant, with limits on depth and number that
 * are shared by the whole lookup. After its own loading the component also has its owner
 * translated into the current language and gives forms and frames their help context.
 */
#include "orv_lib/common/lang/lc.h"

#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/lang/langstore.h"

namespace lc_cpp {

// References nest at most this deep; a line that refers back to itself
// stops there with the name of the line left in place.
constexpr int maxDepth = 32;
// References expanded for one lookup at most; stops texts that refer to
// themselves more than once from growing without end.
constexpr int maxMarkers = 4096;

// The index keeps row numbers in its object slots. They are plain integers in pointer form and
// must not be dereferenced or freed.
TObject *rowToObject(int r) { return reinterpret_cast<TObject *>(quintptr(r)); }
int objectToRow(const TObject *o) { return int(reinterpret_cast<quintptr>(o)); }

QString rowName(const QString &row)
{
    const int p = int(row.indexOf(QLatin1Char('=')));
    return p < 0 ? QString() : row.left(p);
}

} // namespace lc_cpp

TLC::TLC(QObject *owner) : TComponent(owner), consts_(new TQStringList), nameIndex_(new TQStringList)
{
    nameIndex_->SetSorted(true);
    nameIndex_->SetDuplicates(dupIgnore);
}

TLC::~TLC()
{
    delete consts_;
    delete nameIndex_;
}

void TLC::SetConsts(const TStrings &value)
{
    // The index holds row numbers of the old text, so it is emptied here and rebuilt by the next
    // lookup.
    consts_->Assign(value);
    nameIndex_->Clear();
}

void TLC::SetConsts(const QStringList &lines)
{
    consts_->Clear();
    consts_->AddStrings(lines);
    nameIndex_->Clear();
}

void TLC::buildNameIndex() const
{
    nameIndex_->Clear();
    for (int i = 0; i < consts_->Count(); ++i)
        nameIndex_->AddObject(lc_cpp::rowName(consts_->Get(i)), lc_cpp::rowToObject(i));
}

QString TLC::lookup(const QString &name, int depth, int &budget) const
{
    if (nameIndex_->Count() == 0)
        buildNameIndex();
    int i = -1;
    // An unknown name is returned as the text, so a missing constant shows up as its own name or
    // number.
    if (!nameIndex_->Find(name, i))
        return name;
    int r = lc_cpp::objectToRow(nameIndex_->GetObject(i));
    if (r >= consts_->Count()) {
        // Rows were removed from the list itself: index again.
        buildNameIndex();
        if (!nameIndex_->Find(name, i))
            return name;
        r = lc_cpp::objectToRow(nameIndex_->GetObject(i));
    }
    const QString entry = nameIndex_->Get(i);
    // Skips the name and the "=": for the row "12=Save" the entry is "12", and mid(3) gives
    // "Save".
    const QString result = consts_->Get(r).mid(entry.size() + 1);
    return expandReferences(result, depth, budget);
}

// Replaces markers from left to right. In "Press {sb:7}" with the row "7=Enter", the marker at
// position 6 is cut out, "Enter" goes in, and the search goes on at 11. The budget is a reference,
// so nested lookups draw on the same count.
QString TLC::expandReferences(QString text, int depth, int &budget) const
{
    static const QString marker = QStringLiteral("{sb:");
    qsizetype from = 0;
    while (budget > 0) {
        const qsizetype start = text.indexOf(marker, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), start + marker.size());
        // A marker without a closing brace stays in the text as written.
        if (close < 0)
            break;
        const QString name = text.mid(start + marker.size(), close - start - marker.size());
        text.remove(start, close - start + 1);
        QString insert;
        // LineBreak is tested before any lookup, so a constant of that name cannot replace it, and
        // it costs no budget.
        if (name.compare(QLatin1String("LineBreak"), Qt::CaseInsensitive) == 0)
            insert = QStringLiteral("\r\n");
        else if (depth >= lc_cpp::maxDepth || --budget <= 0)
            insert = name;
        else
            insert = lookup(name, depth + 1, budget);
        text.insert(start, insert);
        // The inserted text is searched again; a marker that only yields its
        // own name moves the search past it.
        from = insert.contains(marker, Qt::CaseInsensitive) && budget > 0 ? start : start + insert.size();
    }
    return text;
}

QString TLC::GetConstByName(const QString &name) const
{
    int budget = lc_cpp::maxMarkers;
    return lookup(name, 0, budget);
}

// Numbered constants are ordinary names: index 12 looks for the row named "12".
QString TLC::GetConst(int index) const { return GetConstByName(IntToStr(index)); }

QString TLC::FormatConstArgs(int index, const QVariantList &args) const
{
    const QString s = GetConst(index);
    QString result;
    try {
        result = FormatArgs(s, args);
    } catch (const std::exception &) {
        // The format error is raised again with the component's full name, the index and the text
        // itself, so the faulty constant can be found.
        throw Exception(Format(QStringLiteral("Translate error: invalid format string [%s(%d)]"), GetFullName(), index) +
                        QLatin1Char('\r') + GetConst(index));
    }
    if (OnGetConst)
        OnGetConst(const_cast<TLC *>(this), GetCurrentLang(), index, args, result);
    return result;
}

QString TLC::GetFullName() const
{
    if (QObject *owner = Owner())
        return owner->objectName() + QLatin1Char('.') + Name();
    return Name();
}

void TLC::Loaded()
{
    TComponent::Loaded();
    if (ComponentState() & csDesigning)
        return;
    QObject *owner = Owner();
    if (!owner)
        return;
    // An owner that is a test host is left alone, with neither translation nor help context
    // applied.
    const bool ownerIsTestHost = IsTestHost(owner) || ClassNameOf(owner) == QLatin1String("TlcTestForm");
    if (ownerIsTestHost)
        return;
    TOrvClass ownerClass = ClassTypeOf(owner);
    if (TKeyLanguage *lang = GetCurrentKeyLanguage()) {
        // The whole owner is translated, not just this component, and translated_ guards against
        // doing so again.
        if (!translated_ && ownerClass && IsTranslatableClass(ownerClass, true))
            lang->TranslateForm(ownerClass, owner);
    }
    if (ownerClass &&
        (ClassInheritsFromName(ownerClass, QStringLiteral("TForm")) ||
         ClassInheritsFromName(ownerClass, QStringLiteral("TFrame")))) {
        const qint32 h = GetHelpContextByClass(ownerClass->Name());
        // Zero stands for no help context, so the owner's own help properties are then left
        // untouched.
        if (h != 0) {
            owner->setProperty("HelpContext", h);
            owner->setProperty("HelpType", QStringLiteral("htContext"));
        }
    }
}
