#include "orv_lib/dbkernel/meta/metatranslate.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <memory>

namespace metatranslate_cpp {

std::unique_ptr<TMetaInfoTranslator> &instance()
{
    static std::unique_ptr<TMetaInfoTranslator> t;
    return t;
}

void makeSorted(TQStringList &l)
{
    l.SetSorted(true);
    l.SetDuplicates(dupIgnore);
}

// The object kept under a name in a sorted list, or nullptr.
template <class T>
T *findIn(const TQStringList &list, const QString &name)
{
    int i = 0;
    return list.Find(name, i) ? static_cast<T *>(list.GetObject(i)) : nullptr;
}

// The object kept under a name, added when missing.
template <class T>
T *ensureIn(TQStringList &list, const QString &name)
{
    if (T *found = findIn<T>(list, name))
        return found;
    auto *added = new T;
    list.AddObject(name, added);
    return added;
}

bool counts(const QString &t) { return !t.trimmed().isEmpty(); }

// The session language has no part in the value.
bool noSessionPart(const TDBAccess *a, const QString &value)
{
    int pos = 0;
    return !a->HasLangPart(value, pos);
}

QString merged(const TDBAccess *a, const QString &value, const QString &translation)
{
    // A translation that cannot be stored (it holds "#") leaves the value.
    QString v = value;
    try {
        a->MergeLangText(v, translation);
    } catch (const std::exception &) {
        return value;
    }
    return v;
}

} // namespace metatranslate_cpp

TTableTranslator::TTableTranslator() { metatranslate_cpp::makeSorted(Fields); }

TFieldTranslator *TTableTranslator::FindField(const QString &name) const
{
    return metatranslate_cpp::findIn<TFieldTranslator>(Fields, name);
}

TFieldTranslator *TTableTranslator::EnsureField(const QString &name)
{
    return metatranslate_cpp::ensureIn<TFieldTranslator>(Fields, name);
}

void TTableTranslator::SetFieldLabel(const QString &field, const QString &label) { EnsureField(field)->Label = label; }

void TTableTranslator::SetLinkLabel(const QString &refFields, const QString &label)
{
    Links.SetValue(refFields, label);
    if (label.isEmpty() && Links.IndexOfName(refFields) < 0)
        Links.Add(refFields + QLatin1Char('='));
}

TMetaInfoTranslator::TMetaInfoTranslator() { metatranslate_cpp::makeSorted(Tables); }

TTableTranslator *TMetaInfoTranslator::FindTable(const QString &name) const
{
    return metatranslate_cpp::findIn<TTableTranslator>(Tables, name);
}

TTableTranslator *TMetaInfoTranslator::EnsureTable(const QString &name)
{
    return metatranslate_cpp::ensureIn<TTableTranslator>(Tables, name);
}

QString TMetaInfoTranslator::GetTableLabel(const QString &table) const
{
    const TTableTranslator *t = FindTable(table);
    return t ? t->Label : QString();
}

QString TMetaInfoTranslator::GetTableMultiLabel(const QString &table) const
{
    const TTableTranslator *t = FindTable(table);
    return t ? t->MultiLabel : QString();
}

QString TMetaInfoTranslator::GetFieldLabel(const QString &table, const QString &field) const
{
    const TTableTranslator *t = FindTable(table);
    const TFieldTranslator *f = t ? t->FindField(field) : nullptr;
    return f ? f->Label : QString();
}

QString TMetaInfoTranslator::GetLookupValue(const QString &table, const QString &field, const QString &key) const
{
    const TTableTranslator *t = FindTable(table);
    const TFieldTranslator *f = t ? t->FindField(field) : nullptr;
    return f ? f->LookupValues.Values(key) : QString();
}

QString TMetaInfoTranslator::GetLinkLabel(const QString &table, const QString &refFields) const
{
    const TTableTranslator *t = FindTable(table);
    return t ? t->Links.Values(refFields) : QString();
}

void TMetaInfoTranslator::SetTableLabel(const QString &table, const QString &label)
{
    EnsureTable(table)->Label = label;
}

void TMetaInfoTranslator::SetTableMultiLabel(const QString &table, const QString &label)
{
    EnsureTable(table)->MultiLabel = label;
}

void TMetaInfoTranslator::LoadFromFile(const QString &fileName)
{
    Clear();
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    const QString text = Cp1251::decode(f.readAll());
    LoadFromLines(text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
}

void TMetaInfoTranslator::LoadFromLines(const QStringList &lines)
{
    static const QRegularExpression reTable(QStringLiteral("<ti>([^=]*)=(.*)</ti>"));
    static const QRegularExpression reMulti(QStringLiteral("<tml>([^=]*)=(.*)</tml>"));
    static const QRegularExpression reFieldLookup(QStringLiteral("<fi>([^=]*)=(.*)<lkp>(.*)</lkp>\\s*</fi>"));
    static const QRegularExpression reField(QStringLiteral("<fi>([^=]*)=(.*)</fi>"));
    static const QRegularExpression reLink(QStringLiteral("<li>([^=]*)=(.*)</li>"));
    TTableTranslator *current = nullptr;
    for (const QString &line : lines) {
        QRegularExpressionMatch m = reTable.match(line);
        if (m.hasMatch()) {
            current = EnsureTable(m.captured(1).trimmed());
            current->Label = m.captured(2);
            continue;
        }
        if (!current)
            continue;
        if ((m = reMulti.match(line)).hasMatch()) {
            SetTableMultiLabel(m.captured(1).trimmed(), m.captured(2));
        } else if ((m = reFieldLookup.match(line)).hasMatch()) {
            TFieldTranslator *f = current->EnsureField(m.captured(1).trimmed());
            f->Label = m.captured(2);
            f->LookupValues.SetCommaText(m.captured(3));
        } else if ((m = reField.match(line)).hasMatch()) {
            current->SetFieldLabel(m.captured(1).trimmed(), m.captured(2));
        } else if ((m = reLink.match(line)).hasMatch()) {
            current->SetLinkLabel(m.captured(1).trimmed(), m.captured(2));
        }
    }
}

TMetaInfoTranslator *MetaInfoTranslator() { return metatranslate_cpp::instance().get(); }

void LoadMetaInfoTranslations(const QString &fileName)
{
    auto &t = metatranslate_cpp::instance();
    if (!t)
        t = std::make_unique<TMetaInfoTranslator>();
    t->LoadFromFile(fileName);
}

void FreeMetaInfoTranslations() { metatranslate_cpp::instance().reset(); }

QString MetaInfoFileNameFor(const QString &langFileName)
{
    const QFileInfo fi(langFileName);
    const QString suffix = fi.suffix();
    const QString base = suffix.isEmpty() ? langFileName : langFileName.left(langFileName.size() - suffix.size() - 1);
    return base + QStringLiteral("_MetaInfo") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

void TranslateTableLabels(const QString &tableName, TStrings *props)
{
    using namespace metatranslate_cpp;
    const TMetaInfoTranslator *t = MetaInfoTranslator();
    const TDBAccess *a = TDBAccess::GetDefaultDBAccess();
    if (!t || !a || !props)
        return;
    const QString label = props->Values(QStringLiteral("Label"));
    const QString tr = t->GetTableLabel(tableName);
    if (noSessionPart(a, label) && counts(tr))
        props->SetValue(QStringLiteral("Label"), merged(a, label, tr));
    const QString multi = props->Values(QStringLiteral("MultiLabel"));
    const QString trm = t->GetTableMultiLabel(tableName);
    if (noSessionPart(a, multi) && counts(trm))
        props->SetValue(QStringLiteral("MultiLabel"), merged(a, multi, trm));
}

void TranslateFieldLabels(const QString &tableName, const QString &fieldName, TStrings *props)
{
    using namespace metatranslate_cpp;
    const TMetaInfoTranslator *t = MetaInfoTranslator();
    const TDBAccess *a = TDBAccess::GetDefaultDBAccess();
    if (!t || !a || !props)
        return;
    const QString label = props->Values(QStringLiteral("Label"));
    const QString tr = t->GetFieldLabel(tableName, fieldName);
    if (noSessionPart(a, label) && counts(tr))
        props->SetValue(QStringLiteral("Label"), merged(a, label, tr));
    const QString lookup = props->Values(QStringLiteral("LookupValues"));
    if (!noSessionPart(a, lookup))
        return;
    TStringList keys, values;
    keys.SetCommaText(props->Values(QStringLiteral("LookupKeys")));
    values.SetCommaText(a->GetLangText(lookup));
    for (int i = 0; i < keys.Count(); ++i) {
        const QString v = t->GetLookupValue(tableName, fieldName, keys.Get(i));
        if (counts(v) && i < values.Count())
            values.Put(i, v);
    }
    const QString comma = values.CommaText();
    if (counts(comma))
        props->SetValue(QStringLiteral("LookupValues"), merged(a, lookup, comma));
}

void TranslateLinkLabel(const QString &childTable, const QString &refFields, TStrings *props)
{
    using namespace metatranslate_cpp;
    const TMetaInfoTranslator *t = MetaInfoTranslator();
    const TDBAccess *a = TDBAccess::GetDefaultDBAccess();
    if (!t || !a || !props)
        return;
    const QString label = props->Values(QStringLiteral("Label"));
    const QString tr = t->GetLinkLabel(childTable, refFields);
    if (noSessionPart(a, label) && counts(tr))
        props->SetValue(QStringLiteral("Label"), merged(a, label, tr));
}
