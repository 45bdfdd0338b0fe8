/*
 * Gives a client data set a quick field lookup by name and its own list of event hooks. The lookup
 * keeps an index of upper-cased names that is built at the first search and dropped when the data
 * set is opened, closed or cloned, because it holds plain field pointers. InitDataFieldHelpers
 * separately tells the component helpers how to judge whether a field holds a value.
 */
#include "orv_lib/common/data/orvclientdataset.h"

#include "orv_lib/common/core/singletons.h"
#include "orv_lib/common/data/dbevents.h"

#include "orv_lib/platform/rtl/cp1251.h"

void TSortedFieldList::SetDataSet(TDataSet *ds)
{
    dataSet_ = ds;
    Clear();
}

void TSortedFieldList::Clear()
{
    names_.clear();
    lastField_ = nullptr;
    lastName_.clear();
}

void TSortedFieldList::Rebuild()
{
    Clear();
    if (!dataSet_)
        return;
    for (TField *f : dataSet_->Fields().list()) {
        QString key = Cp1251::upper(f->FieldName());
        // Among fields whose names differ only in letter case, the first one stays in the index.
        if (!names_.contains(key))
            names_.insert(key, f);
    }
}

TField *TSortedFieldList::FindField(const QString &name)
{
    if (!dataSet_)
        return nullptr;
    // Comes before the last-hit shortcut, since a rebuild also forgets lastField_. A cleared index
    // has size 0 and so is rebuilt here once the data set has fields.
    if (names_.size() != dataSet_->FieldCount())
        Rebuild();
    if (!lastName_.isEmpty() && Cp1251::sameText(name, lastName_))
        return lastField_;
    QString key = name;
    if (Translate)
        Translate(name, key);
    TField *f = names_.value(Cp1251::upper(key));
    if (f) {
        lastField_ = f;
        // Stores the name as asked for, before translation, so a repeated request skips Translate
        // as well as the lookup.
        lastName_ = name;
    } else {
        lastField_ = nullptr;
        lastName_.clear();
    }
    return lastField_;
}

TOrvClientDataSet::TOrvClientDataSet(QObject *owner)
    : TClientDataSet(owner), fieldIndex_(std::make_unique<TSortedFieldList>())
{
    fieldIndex_->SetDataSet(this);
    // Through the virtual, so that a descendant's mapping takes effect.
    fieldIndex_->Translate = [this](const QString &name, QString &result) { TranslateFieldName(name, result); };
}

TOrvClientDataSet::~TOrvClientDataSet()
{
    // Has to run in the destructor body, while hooks_ still exists; afterwards no hook in the list
    // points to this data set.
    if (hooks_)
        hooks_->DetachAll(this);
}

void TOrvClientDataSet::TranslateFieldName(const QString &name, QString &result)
{
    result = name;
}

TField *TOrvClientDataSet::FindFieldFast(const QString &name)
{
    return fieldIndex_->FindField(name);
}

TField *TOrvClientDataSet::FieldByNameFast(const QString &name)
{
    TField *f = FindFieldFast(name);
    if (!f)
        throw EDatabaseError(Format(QStringLiteral("Field '%s' not found"), Name() + QLatin1Char('.') + name));
    return f;
}

void TOrvClientDataSet::ResetFieldIndex()
{
    fieldIndex_->Clear();
}

void TOrvClientDataSet::SetActive(bool value)
{
    // Opening or closing may replace the fields with the same number of new ones, which the count
    // check in FindField would not notice.
    if (!inDestruction())
        ResetFieldIndex();
    TClientDataSet::SetActive(value);
}

void TOrvClientDataSet::CloneCursor(TClientDataSet *source, bool reset, bool keepSettings)
{
    TClientDataSet::CloneCursor(source, reset, keepSettings);
    // Done after the inherited call, so that an index built while cloning is dropped too.
    ResetFieldIndex();
}

TDbEventsList *TOrvClientDataSet::EventHooks(bool create)
{
    if (!hooks_ && create)
        hooks_ = std::make_unique<TDbEventsList>();
    return hooks_.get();
}

// ------------------------------------------------------------ field values

void InitDataFieldHelpers()
{
    SetFieldHasValue([](TObject *object) {
        const auto *field = dynamic_cast<const TField *>(object);
        if (!field)
            return false;
        if (dynamic_cast<const TStringField *>(field))
            return !field->AsString().isEmpty();
        return !field->IsNull();
    });
}
