/*
 * Keeps the process's list of named filters and the registry of caches behind the constant ones.
 * An entry stores no value, just a guarded pointer to a data set and a field name, so FindField
 * and EnumerateForForm read whatever the data set's current record holds when asked.
 * SetConstActiveFilter feeds both sides: it registers the field of a small cache, then writes the
 * value there. The set is a singleton, reached through one pointer that its constructor and
 * destructor maintain.
 */
#include "orv_lib/dbkernel/cache/activefilters.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"

#include <memory>

namespace activefilters_cpp {

// Does not own the set; GetActiveFiltersSet owns the one it creates, and a set constructed
// elsewhere belongs to its creator.
TActiveFiltersSet *instance = nullptr;

TActiveFiltersSet::TDisplayTextBuilder &displayBuilder()
{
    static TActiveFiltersSet::TDisplayTextBuilder b;
    return b;
}

QString underscored(const QString &s)
{
    QString r = s;
    r.replace(QLatin1Char(' '), QLatin1Char('_'));
    return r;
}

// A blank-only text still counts as a value; null and the empty string do not.
bool fieldHasText(TField *field) { return field != nullptr && !field->IsNull() && !field->AsString().isEmpty(); }

std::unique_ptr<TCustomConstAF> &constFilters()
{
    static std::unique_ptr<TCustomConstAF> p;
    return p;
}

} // namespace activefilters_cpp

TActiveFiltersSet::TActiveFiltersSet()
{
    // Raised before the pointer is touched, so the first set stays in force.
    if (activefilters_cpp::instance != nullptr)
        RaiseDBKernelError(QStringLiteral("Instance of ActiveFiltersSet already exists."));
    activefilters_cpp::instance = this;
}

TActiveFiltersSet::~TActiveFiltersSet()
{
    if (activefilters_cpp::instance == this)
        activefilters_cpp::instance = nullptr;
}

TActiveFiltersSet *GetActiveFiltersSet()
{
    static std::unique_ptr<TActiveFiltersSet> set;
    // Creates a set just when none exists anywhere. The constructor itself fills the pointer
    // returned below.
    if (!set && activefilters_cpp::instance == nullptr)
        set = std::make_unique<TActiveFiltersSet>();
    return activefilters_cpp::instance;
}

TActiveFiltersSet *FindActiveFiltersSet() { return activefilters_cpp::instance; }

void TActiveFiltersSet::Register(TField *field, const QString &name, bool replace, const QString &aliasKey,
                                 const QString &title)
{
    if (field == nullptr)
        return;
    auto *cache = qobject_cast<TOrvClientDataSet *>(field->DataSet());
    if (cache == nullptr)
        return;
    // The name is tried first, ignoring case. Just when it is unknown does an equal title,
    // compared exactly, count as the same filter.
    int index = IndexOf(name);
    bool byName = index >= 0;
    if (index < 0)
        for (int i = 0; i < items_.size(); ++i)
            if (items_.at(i).Title == title) {
                index = i;
                break;
            }
    if (index >= 0) {
        const Item &it = items_.at(index);
        // Registering the same field again ends here, before title and alias are stored, so the
        // entry keeps what it was first given.
        if (it.DataSet == cache && it.FieldName.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return;
        if (!replace) {
            ShowErrorMessage(Format("Active filter '%s' already active.", byName ? name : title));
            return;
        }
        // The new entry is appended at the end, so a replaced filter changes its index and those
        // behind it move up by one.
        Remove(index);
    }
    if (!aliasKey.isEmpty()) {
        // Both halves are stored with underscores: key "My Key" and title "Current patient" become
        // My_Key and Current_patient. An existing key gets the new value rather than a second
        // entry.
        const QString key = activefilters_cpp::underscored(aliasKey);
        const QString value = activefilters_cpp::underscored(title);
        bool found = false;
        for (auto &a : aliases_)
            if (a.first.compare(key, Qt::CaseInsensitive) == 0) {
                a.second = value;
                found = true;
            }
        if (!found)
            aliases_.append({key, value});
    }
    items_.append(Item{name, field->FieldName(), title, cache});
}

void TActiveFiltersSet::Remove(int index)
{
    // Ignoring a bad index lets RemoveByName pass on the -1 that IndexOf gives for an unknown
    // name.
    if (index >= 0 && index < items_.size())
        items_.removeAt(index);
}

void TActiveFiltersSet::RemoveDataSet(TDataSet *cache)
{
    // Runs backwards so that a removal does not shift entries still to be visited. Entries whose
    // data set has been destroyed are swept out along the way.
    for (int i = int(items_.size()) - 1; i >= 0; --i)
        if (items_.at(i).DataSet == cache || items_.at(i).DataSet.isNull())
            items_.removeAt(i);
}

void TActiveFiltersSet::RemoveByName(const QString &name) { Remove(IndexOf(name)); }

int TActiveFiltersSet::IndexOf(const QString &name) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (items_.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TActiveFiltersSet::IsUserFilter(int index) const
{
    // The index must be valid, as GetName does not check it. Case is ignored, so "af_Period" is a
    // program filter too.
    return GetName(index).left(3).compare(QLatin1String("AF_"), Qt::CaseInsensitive) != 0;
}

QString TActiveFiltersSet::GetAliasValue(const QString &key) const
{
    // The key is compared as given, while Register stored it with underscores; ask for My_Key, not
    // "My Key".
    for (const auto &a : aliases_)
        if (a.first.compare(key, Qt::CaseInsensitive) == 0)
            return a.second;
    return QString();
}

TField *TActiveFiltersSet::FindField(const QString &text) const
{
    QString t = text;
    if (t.size() > 2 && t.startsWith(QLatin1Char('<')) && t.endsWith(QLatin1Char('>')))
        t = t.mid(1, t.size() - 2);
    // All names are tried before any title, so a title cannot hide a name. Just the registered
    // side is converted to underscores; the text must already be written that way.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Item &it : items_) {
            const QString &candidate = pass == 0 ? it.Name : it.Title;
            if (t.compare(activefilters_cpp::underscored(candidate), Qt::CaseInsensitive) != 0)
                continue;
            TField *field = it.DataSet ? KrnFindField(it.DataSet, it.FieldName) : nullptr;
            if (field == nullptr)
                continue; // passed over: the data set lacks the field
            // The first match whose field exists settles the search: if it has no value, the
            // result is null and no later match is tried.
            return activefilters_cpp::fieldHasText(field) ? field : nullptr;
        }
    }
    return nullptr;
}

void TActiveFiltersSet::SetDisplayTextBuilder(const TDisplayTextBuilder &builder)
{
    activefilters_cpp::displayBuilder() = builder;
}

void TActiveFiltersSet::EnumerateForForm(const TEnumCallback &callback, QObject *form) const
{
    if (!callback)
        return;
    // The callback runs for every entry, with an empty text when no builder is set and the data
    // set or field is gone; a builder must accept a null data set. The callback must not add or
    // remove filters, since the list is being walked.
    for (const Item &it : items_) {
        QString text;
        if (activefilters_cpp::displayBuilder())
            text = activefilters_cpp::displayBuilder()(it.DataSet, it.FieldName, it.Name, it.Title);
        else if (it.DataSet)
            if (TField *f = KrnFindField(it.DataSet, it.FieldName))
                text = f->DisplayText();
        callback(text, form);
    }
}

// ----------------------------------------------------------- TCustomConstAF

TCustomConstAF::~TCustomConstAF()
{
    // The registry holds plain pointers and owns them, so callers of GetCache must not delete what
    // they receive.
    for (auto &p : items_)
        delete p.second;
}

TOrvClientDataSet *TCustomConstAF::GetCache(const QString &name)
{
    for (const auto &p : items_)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    auto *cache = new TOrvClientDataSet(nullptr);
    items_.append({name, cache});
    return cache;
}

int TCustomConstAF::Remove(const QString &name)
{
    for (int i = 0; i < items_.size(); ++i)
        if (items_.at(i).first.compare(name, Qt::CaseInsensitive) == 0) {
            TOrvClientDataSet *cache = items_.at(i).second;
            items_.removeAt(i);
            // The filters that point into the cache go first, while its address is still valid to
            // compare.
            if (TActiveFiltersSet *set = GetActiveFiltersSet())
                set->RemoveDataSet(cache);
            delete cache;
            return i;
        }
    return -1;
}

TCustomConstAF *GetConstActiveFilters()
{
    auto &p = activefilters_cpp::constFilters();
    if (!p)
        p = std::make_unique<TCustomConstAF>();
    return p.get();
}

TCustomConstAF *FindConstActiveFilters() { return activefilters_cpp::constFilters().get(); }

void SetConstActiveFilter(TOrvClientDataSet *cache, const QString &name, const QVariant &value,
                          const QString &title)
{
    if (cache == nullptr)
        return;
    // The cache needs its field definitions before this call: it is created from them, and a name
    // it lacks raises EActiveFilterNotExists below.
    if (!cache->Active()) {
        cache->SetLogChanges(false);
        cache->CreateDataSet();
    }
    TField *field = cache->FindField(name);
    if (field == nullptr)
        throw EActiveFilterNotExists(Format("constant ActiveFilter \"%s\" not registered", name));
    GetActiveFiltersSet()->Register(field, name, true, QString(), title);
    // An empty cache gets its one record and a differing value opens it for editing. An equal
    // value leaves the state alone, so nothing is posted unless the cache was already in insert or
    // edit state.
    if (cache->IsEmpty())
        cache->Insert();
    else if (field->Value() != value)
        cache->Edit();
    if (cache->State() == dsInsert || cache->State() == dsEdit) {
        field->SetValue(value);
        cache->Post();
    }
}
