#include "orv_lib/dbkernel/meta/fielddisplay.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QSet>

#include <limits>

namespace fielddisplay_cpp {

TNormalizeMaskedDateFunc normalizeFunc = nullptr;
TFormatDateByMaskFunc formatFunc = nullptr;

TFieldBinder &durationBinder()
{
    static TFieldBinder b;
    return b;
}

TCacheFieldInfoFinder &infoFinder()
{
    static TCacheFieldInfoFinder f;
    return f;
}

bool isEmptyDataSet(TField *field)
{
    TDataSet *ds = field->DataSet();
    return ds == nullptr || !ds->Active() || ds->IsEmpty();
}

bool isBinaryField(TField *field)
{
    return dynamic_cast<TBinaryField *>(field) != nullptr ||
           (dynamic_cast<TBlobField *>(field) != nullptr && dynamic_cast<TMemoField *>(field) == nullptr);
}

bool isBlobField(TField *field) { return dynamic_cast<TBlobField *>(field) != nullptr; }

void setBooleanHandlers(TField *field)
{
    field->SetAlignment(taLeftJustify);
    if (!field->OnGetText)
        field->OnGetText = [](TField *sender, QString &text, bool) { text = GetBooleanText(sender); };
    if (!field->OnSetText)
        field->OnSetText = [](TField *sender, const QString &text) {
            if (text.isEmpty()) {
                sender->Clear();
                return;
            }
            const bool v = KrnTextToBool(text);
            if (sender->DataType() == ftBoolean)
                sender->SetAsBoolean(v);
            else
                sender->SetAsInteger(v ? 1 : 0);
        };
}

void setFloatHandlers(TField *field, const QString &display, const QString &edit)
{
    if (field->DisplayFormat().isEmpty())
        field->SetDisplayFormat(display);
    if (field->EditFormat().isEmpty())
        field->SetEditFormat(edit);
}

QChar maskBlankChar(const QString &mask)
{
    const QStringList parts = mask.split(QLatin1Char(';'));
    if (parts.size() >= 3 && !parts.at(2).isEmpty())
        return parts.at(2).at(0);
    return QLatin1Char('_');
}

// Only separators, blanks and the mask's blank character.
bool isBlankMaskedText(const QString &text, const QString &mask)
{
    const QChar blank = maskBlankChar(mask);
    const QChar sep = FormatSettings().DateSeparator;
    for (QChar c : text)
        if (c != sep && c != QLatin1Char(':') && c != QLatin1Char('.') && c != blank && c != QLatin1Char(' '))
            return false;
    return true;
}

void setDateHandlers(TField *field)
{
    if (!field->OnGetText)
        field->OnGetText = [](TField *sender, QString &text, bool displayText) {
            TDataSet *ds = sender->DataSet();
            if (ds != nullptr && ds->State() == dsSetKey) {
                text.clear();
                return;
            }
            TFormatSettings &fs = FormatSettings();
            if (fs.LongTimeFormat != QLatin1String("hh:nn:ss"))
                fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
            if (sender->IsNull()) {
                text.clear();
                return;
            }
            if (displayText)
                text = KrnNormalizeMaskedDateText(DateTimeToStr(sender->AsDateTime()), sender->EditMask());
            else
                text = KrnFormatDateByMask(sender->EditMask(), sender->AsDateTime());
        };
    if (!field->OnSetText)
        field->OnSetText = [](TField *sender, const QString &text) {
            QString s = KrnNormalizeMaskedDateText(text, sender->EditMask());
            if (s.isEmpty()) {
                // A cleared masked edit (only separators and blanks) clears
                // the field; anything else that gives no date is an error.
                if (!isBlankMaskedText(text, sender->EditMask()))
                    throw EConvertError(Format("'%s' is not a valid date and time", text));
                sender->Clear();
                return;
            }
            if (!s.contains(FormatSettings().DateSeparator))
                s = FormatDateTime(FormatSettings().ShortDateFormat, 0) + QLatin1Char(' ') + s;
            sender->SetAsString(s);
        };
}

} // namespace fielddisplay_cpp

// ---------------------------------------------------------------- hooks

void SetMaskedDateRoutines(TNormalizeMaskedDateFunc normalize, TFormatDateByMaskFunc format)
{
    fielddisplay_cpp::normalizeFunc = normalize;
    fielddisplay_cpp::formatFunc = format;
}

QString KrnNormalizeMaskedDateText(const QString &text, const QString &mask)
{
    if (fielddisplay_cpp::normalizeFunc != nullptr)
        return fielddisplay_cpp::normalizeFunc(text, mask);
    return text.trimmed();
}

QString KrnFormatDateByMask(const QString &mask, TDateTime value)
{
    if (fielddisplay_cpp::formatFunc != nullptr)
        return fielddisplay_cpp::formatFunc(mask, value);
    return value == 0 ? QString() : DateTimeToStr(value);
}

void SetDurationFieldBinder(const TFieldBinder &binder) { fielddisplay_cpp::durationBinder() = binder; }

void BindDurationField(TField *field)
{
    if (fielddisplay_cpp::durationBinder())
        fielddisplay_cpp::durationBinder()(field);
}

void SetCacheFieldInfoFinder(const TCacheFieldInfoFinder &finder) { fielddisplay_cpp::infoFinder() = finder; }

TCacheFieldInfo FindCacheFieldInfo(TField *field)
{
    if (field == nullptr || !fielddisplay_cpp::infoFinder())
        return TCacheFieldInfo();
    return fielddisplay_cpp::infoFinder()(field);
}

TKrnDisplayFormats &KrnDisplayFormats()
{
    static TKrnDisplayFormats formats;
    return formats;
}

// ------------------------------------------------------- display setup

void SetupFieldsDisplay(TDBAccess *access, TDataSet *dataSet)
{
    if (dataSet == nullptr)
        return;
    for (int i = 0; i < dataSet->Fields().Count(); ++i)
        SetupFieldDisplay(access, dataSet->Fields()[i]);
}

void SetupTimeField(TField *field)
{
    if (field->EditMask().isEmpty())
        field->SetEditMask(QStringLiteral("!99:99;1;_"));
    if (field->DisplayFormat().isEmpty())
        field->SetDisplayFormat(QStringLiteral("hh:nn"));
    if (!field->OnGetText)
        field->OnGetText = [](TField *sender, QString &text, bool) {
            const TDateTime v = sender->IsNull() ? 0 : sender->AsDateTime();
            text = v != 0 ? FormatDateTime(QStringLiteral("hh:nn"), v) : QString();
        };
    if (!field->OnSetText)
        field->OnSetText = [](TField *sender, const QString &text) {
            const QChar sep = FormatSettings().DateSeparator;
            bool blank = true;
            for (QChar c : text)
                if (c != sep && c != QLatin1Char(':') && c != QLatin1Char('.') && c != QLatin1Char('_') &&
                    c != QLatin1Char(' '))
                    blank = false;
            if (blank) {
                sender->Clear();
                return;
            }
            QString s = text;
            if (!s.contains(sep))
                s = Format("30%s12%s1899 %s", QString(sep), QString(sep), s);
            s = KrnNormalizeMaskedDateText(s, sender->EditMask());
            if (s.isEmpty())
                sender->Clear();
            else
                sender->SetAsString(s);
        };
}

void SetupLangField(TDBAccess *access, TField *field)
{
    if (field->DisplayWidth() == field->Size())
        field->SetDisplayWidth((field->Size() - 20) / 4);
    if (access == nullptr)
        return;
    if (!field->OnGetText)
        field->OnGetText = [access](TField *sender, QString &text, bool) { access->LangGetText(sender, text); };
    if (!field->OnSetText)
        field->OnSetText = [access](TField *sender, const QString &text) { access->LangSetText(sender, text); };
}

bool IsTimeField(const TCacheFieldInfo &info)
{
    if (info.Props != nullptr)
        return info.Props->DataType == dtTime;
    return info.ItemType == dtTime;
}

QString GetBooleanText(TField *field)
{
    if (fielddisplay_cpp::isEmptyDataSet(field))
        return QString();
    bool v = false;
    if (!field->IsNull())
        v = field->DataType() == ftBoolean ? field->AsBoolean() : field->AsInteger() == 1;
    return BoolToYesNoText(v);
}

void GetLookupFieldText(TField *sender, QString &text, bool)
{
    const TCacheFieldInfo info = FindCacheFieldInfo(sender);
    if (info.Props == nullptr)
        return;
    text = info.Props->GetLookupText(sender->AsString());
}

void SetLookupFieldText(TField *sender, const QString &text)
{
    if (text.isEmpty()) {
        sender->Clear();
        return;
    }
    const TCacheFieldInfo info = FindCacheFieldInfo(sender);
    QString key;
    if (info.Props != nullptr) {
        key = info.Props->GetLookupKey(text);
        if (key.isEmpty() && !info.Props->GetLookupText(text).isEmpty())
            key = text;
    }
    sender->SetAsString(key);
}

void SetupFieldDisplay(TDBAccess *access, TField *field)
{
    using namespace fielddisplay_cpp;
    if (field == nullptr)
        return;
    // 1. Binary values: a short hexadecimal text.
    if (isBinaryField(field)) {
        if (!field->OnGetText)
            field->OnGetText = [](TField *sender, QString &text, bool) {
                if (isBlobField(sender)) {
                    text = QStringLiteral("<BINARY>");
                    return;
                }
                text = QStringLiteral("0x") + QString::fromLatin1(sender->AsBytes().left(4).toHex().toUpper());
            };
        return;
    }
    const TCacheFieldInfo info = FindCacheFieldInfo(field);
    if (access == nullptr)
        access = info.Access;
    bool asBoolean = false;
    if (info.IsCache && (info.Props != nullptr || info.ItemType != dtUnknown)) {
        if (IsTimeField(info)) {
            SetupTimeField(field);
            return;
        }
        if (TFieldProps *props = info.Props) {
            const TFieldType ft = field->DataType();
            const bool numeric = ft == ftInteger || ft == ftSmallint || ft == ftWord || ft == ftAutoInc ||
                                 ft == ftLargeint || ft == ftFloat || ft == ftCurrency || ft == ftBCD;
            const bool dateTime = ft == ftDate || ft == ftTime || ft == ftDateTime;
            if ((numeric || dateTime) && field->DisplayFormat().isEmpty() && !props->DisplayFormat.isEmpty())
                field->SetDisplayFormat(props->DisplayFormat);
            switch (props->DataType) {
            case dtBoolean:
            case dtBit:
                asBoolean = true;
                break;
            case dtCours: {
                const TKrnDisplayFormats &f = KrnDisplayFormats();
                setFloatHandlers(field, f.CoursDisplay, f.CoursEdit);
                if (!field->OnSetText)
                    field->OnSetText = [](TField *sender, const QString &text) {
                        try {
                            sender->SetAsFloat(KrnStrToFloatNudged(text.trimmed(), 6));
                        } catch (const EConvertError &) {
                            sender->Clear();
                        }
                    };
                return;
            }
            case dtTaux: {
                const TKrnDisplayFormats &f = KrnDisplayFormats();
                setFloatHandlers(field, f.TauxDisplay, f.TauxEdit);
                if (!field->OnSetText)
                    field->OnSetText = [](TField *sender, const QString &text) {
                        if (text.trimmed().isEmpty()) {
                            sender->Clear();
                            return;
                        }
                        // The data fields carry no limits of their own, so
                        // the percentage range applies.
                        const double low = -100, high = 100;
                        double v = KrnStrToFloat(text.trimmed(), FormatSettings().DecimalSeparator);
                        v = qBound(low, v, high);
                        sender->SetAsFloat(v);
                    };
                return;
            }
            case dtLangString:
            case dtLangMemo:
                SetupLangField(access, field);
                break;
            case dtDurationMinutes:
                BindDurationField(field);
                return;
            default:
                if (props->LookupConsistent && !props->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty()) {
                    int longest = 0;
                    for (const QString &v : CommaTextToList(props->GetCustomPropResolved(QStringLiteral("LookupValues"))))
                        longest = qMax(longest, int(v.size()));
                    field->SetDisplayWidth(longest + 1);
                    field->SetAlignment(taLeftJustify);
                    if (!field->OnGetText)
                        field->OnGetText = &GetLookupFieldText;
                    if (!field->OnSetText)
                        field->OnSetText = &SetLookupFieldText;
                    return;
                }
                break;
            }
        }
    }
    // 3. By the field's own type.
    if (asBoolean || field->DataType() == ftBoolean) {
        setBooleanHandlers(field);
        return;
    }
    switch (field->DataType()) {
    case ftFloat: {
        const TKrnDisplayFormats &f = KrnDisplayFormats();
        setFloatHandlers(field, f.FloatDisplay, f.FloatEdit);
        if (!field->OnSetText)
            field->OnSetText = [](TField *sender, const QString &text) {
                const QString t = text.trimmed();
                TFormatSettings fs = FormatSettings();
                fs.DecimalSeparator = QLatin1Char('.');
                double v = 0;
                if (TryStrToFloat(t, v, fs)) {
                    sender->SetAsFloat(v);
                    return;
                }
                QString s = text;
                s.remove(FormatSettings().ThousandSeparator);
                sender->SetAsString(s.trimmed());
            };
        break;
    }
    case ftCurrency:
    case ftBCD: {
        const TKrnDisplayFormats &f = KrnDisplayFormats();
        setFloatHandlers(field, f.CurrencyDisplay, f.CurrencyEdit);
        break;
    }
    case ftDate:
    case ftDateTime:
        setDateHandlers(field);
        break;
    default:
        break;
    }
}

// ------------------------------------------------- key/value data sets

TOrvClientDataSet *CreateKeyValueDataSet(TDBAccess *access, const QStringList &lines, TFieldType keyType,
                                         QObject *owner)
{
    if (owner == nullptr)
        owner = access;
    QList<QPair<QString, QString>> pairs;
    int keyLen = 1, valueLen = 1;
    for (const QString &line : lines) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        const QString key = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        pairs.append({key, value});
        keyLen = qMax(keyLen, int(key.size()));
        valueLen = qMax(valueLen, int(value.size()));
    }
    auto *ds = new TOrvClientDataSet(owner);
    ds->FieldDefs().Add(QStringLiteral("ACTIVE"), ftBoolean);
    const bool stringKey = keyType == ftString || keyType == ftWideString || keyType == ftMemo ||
                           keyType == ftWideMemo || keyType == ftFixedChar;
    ds->FieldDefs().Add(QStringLiteral("KEY"), stringKey ? ftString : keyType, stringKey ? qMin(keyLen, 255) : 0);
    ds->FieldDefs().Add(QStringLiteral("VALUE"), ftString, qMin(valueLen, 255));
    ds->FieldDefs().Add(QStringLiteral("ORD"), ftInteger);
    ds->AddIndex(QStringLiteral("ORD"), QStringLiteral("ORD"), 0);
    ds->SetIndexName(QStringLiteral("ORD"));
    ds->SetLogChanges(false);
    ds->CreateDataSet();
    QList<QVariantList> rows;
    int ord = 0;
    for (const auto &p : pairs) {
        QVariant key = p.first;
        if (!stringKey && keyType != ftBoolean) {
            if (keyType == ftFloat || keyType == ftCurrency || keyType == ftBCD)
                key = KrnStrToFloat(p.first, QLatin1Char('.'));
            else if (keyType == ftDate || keyType == ftDateTime || keyType == ftTime)
                key = QVariant(); // not a key type of fixed value lists
            else
                key = StrToInt64(p.first.trimmed());
        } else if (keyType == ftBoolean) {
            key = KrnTextToBool(p.first);
        }
        rows.append(QVariantList{true, key, p.second.left(255), ++ord});
    }
    ds->AppendRows(rows);
    ds->FieldByName(QStringLiteral("KEY"))->SetVisible(false);
    ds->FieldByName(QStringLiteral("ORD"))->SetVisible(false);
    ds->First();
    return ds;
}

TOrvClientDataSet *CreateLookupDataSet(TDBAccess *access, TFieldProps *props, QObject *owner)
{
    using namespace fielddisplay_cpp;
    if (props == nullptr || !props->LookupConsistent || props->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty())
        return nullptr;
    const QStringList keys = CommaTextToList(props->GetCustomProp(QStringLiteral("LookupKeys")));
    const QStringList values = CommaTextToList(props->GetCustomPropResolved(QStringLiteral("LookupValues")));
    if (keys.size() != values.size())
        RaiseDBKernelError(Format("Cannot create lookup dataset for field %s.%s: number of keys not equally to "
                                  "number of values.",
                                  props->TableName, props->FieldName));
    QStringList lines;
    for (int i = 0; i < keys.size(); ++i)
        lines << keys.at(i) + QLatin1Char('=') + values.at(i);
    if (owner == nullptr)
        owner = access;
    TOrvClientDataSet *ds = CreateKeyValueDataSet(access, lines, DataTypeToFieldType(props->DataType), owner);
    if (owner == access && access != nullptr)
        ds->setProperty("krnLookupKey", props->GetFullName().toUpper());
    return ds;
}

TOrvClientDataSet *GetLookupDataSet(TDBAccess *access, TFieldProps *props)
{
    if (props == nullptr)
        return nullptr;
    if (access != nullptr) {
        const QString key = props->GetFullName().toUpper();
        const auto children = access->findChildren<TOrvClientDataSet *>(QString(), Qt::FindDirectChildrenOnly);
        for (TOrvClientDataSet *ds : children)
            if (ds->property("krnLookupKey").toString() == key)
                return ds;
    }
    return CreateLookupDataSet(access, props, access);
}

// ---------------------------------------------- cache field definitions

void MapCacheFieldType(const QString &name, TFieldType sourceType, const TFieldProps *props, int size,
                       bool isOracle, bool hasRequest, const QList<TExprItemInfo> &exprItems,
                       TFieldType &fieldType, int &fieldSize)
{
    fieldType = sourceType;
    fieldSize = size;
    if (sourceType == ftWideString) {
        fieldType = ftString;
        return;
    }
    if (sourceType == ftBCD) {
        fieldType = ftCurrency;
        fieldSize = 0;
        return;
    }
    if ((sourceType == ftBlob || sourceType == ftMemo) && props != nullptr) {
        if (props->DataType == dtString || props->DataType == dtLangString) {
            fieldType = ftMemo;
            fieldSize = 0;
        } else {
            fieldType = DataTypeToFieldType(props->DataType);
        }
        return;
    }
    if (sourceType == ftAutoInc) {
        fieldType = ftInteger;
        fieldSize = 0;
        return;
    }
    if (sourceType == ftString) {
        if (props != nullptr) {
            const int storage =
                props->DataType == dtLangString ? TDBAccess::LangFieldStorageSize(props->Size) : props->Size;
            if (storage > 255) {
                fieldType = ftMemo;
                fieldSize = 0;
                return;
            }
        }
        if (size == 0) {
            fieldSize = 1;
            return;
        }
    }
    if (props != nullptr && (props->DataType == dtBoolean || props->DataType == dtBit)) {
        fieldType = ftBoolean;
        fieldSize = 0;
        return;
    }
    if (isOracle) {
        if (props != nullptr) {
            if (props->DataType == dtInteger || props->DataType == dtAutoinc ||
                props->DataType == dtDurationMinutes) {
                fieldType = ftInteger;
                fieldSize = 0;
                return;
            }
        } else {
            for (const TExprItemInfo &item : exprItems) {
                if (item.Alias.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                if (item.DataType == dtInteger || item.DataType == dtAutoinc ||
                    item.DataType == dtDurationMinutes) {
                    fieldType = ftInteger;
                    fieldSize = 0;
                    return;
                }
                if (item.DataType == dtBoolean || item.DataType == dtBit) {
                    fieldType = ftBoolean;
                    fieldSize = 0;
                    return;
                }
            }
        }
    }
    if (hasRequest) {
        for (const TExprItemInfo &item : exprItems) {
            if (item.Alias.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (item.DataType == dtBoolean || item.DataType == dtBit) {
                fieldType = ftBoolean;
                fieldSize = 0;
                return;
            }
            if (item.DataType == dtMoney) {
                fieldType = ftCurrency;
                fieldSize = 0;
                return;
            }
        }
    }
}

void AddMappedFieldDef(TFieldDefs &defs, const QString &name, TFieldType sourceType, const TFieldProps *props,
                       int size, bool isOracle, bool hasRequest, const QList<TExprItemInfo> &exprItems)
{
    TFieldType type = ftUnknown;
    int fieldSize = 0;
    MapCacheFieldType(name, sourceType, props, size, isOracle, hasRequest, exprItems, type, fieldSize);
    defs.Add(name, type, fieldSize);
}

void SetupFieldLabel(TField *field, const TFieldProps *props, const QString &title, bool showAll)
{
    if (field == nullptr)
        return;
    field->SetVisible(showAll || !(props != nullptr && !props->Visible));
    if (!title.isEmpty() && title.compare(field->FieldName(), Qt::CaseInsensitive) != 0)
        field->SetDisplayLabel(title);
    else if (props != nullptr)
        field->SetDisplayLabel(props->GetLabel());
}

void SetupLabelsFromMetadata(TDataSet *dataSet, bool showAll)
{
    if (dataSet == nullptr)
        return;
    for (int i = 0; i < dataSet->Fields().Count(); ++i) {
        TField *field = dataSet->Fields()[i];
        const TCacheFieldInfo info = FindCacheFieldInfo(field);
        if (info.Props == nullptr)
            continue;
        field->SetDisplayLabel(info.Props->GetLabel());
        field->SetVisible(field->Visible() && (showAll || info.Props->Visible));
    }
}

void RemoveDuplicateKeys(TDataSet *dataSet, const QString &keyField)
{
    TField *key = dataSet->FieldByName(keyField);
    const QString oldFilter = dataSet->Filter();
    const bool oldFiltered = dataSet->Filtered();
    QStringList values;
    QSet<QString> seen;
    dataSet->SetFiltered(false);
    dataSet->First();
    while (!dataSet->Eof()) {
        const QString v = key->AsString();
        if (!seen.contains(v)) {
            seen.insert(v);
            values << v;
        }
        dataSet->Next();
    }
    {
        const auto cleanUp = OnScopeExit([&] {
            dataSet->SetFilter(oldFilter);
            dataSet->SetFiltered(oldFiltered);
        });
        for (const QString &v : values) {
            const bool text = !(key->DataType() == ftInteger || key->DataType() == ftSmallint ||
                                key->DataType() == ftWord || key->DataType() == ftAutoInc ||
                                key->DataType() == ftLargeint || key->DataType() == ftFloat ||
                                key->DataType() == ftCurrency || key->DataType() == ftBCD);
            dataSet->SetFilter(keyField + QStringLiteral(" = ") + (text ? SqlStr(v) : v));
            dataSet->SetFiltered(true);
            dataSet->First();
            while (dataSet->RecordCount() > 1)
                dataSet->Delete();
        }
    }
}

// ------------------------------------------------------- cache indexes

QString NewCacheIndexName(bool descending)
{
    static int first = 0;
    static int second = 0;
    if (first < std::numeric_limits<qint32>::max())
        ++first;
    else
        ++second;
    return QStringLiteral("idx%1%2%3").arg(QString::number(first), QString::number(second),
                                            descending ? QStringLiteral("D") : QStringLiteral("A"));
}

QString FindOrAddCacheIndex(TClientDataSet *dataSet, const QString &names, bool descending)
{
    TIndexDefs &defs = dataSet->IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef &d = defs.Items(i);
        if (d.Fields.compare(names, Qt::CaseInsensitive) == 0 && ((d.Options & ixDescending) != 0) == descending)
            return d.Name;
    }
    const QString name = NewCacheIndexName(descending);
    if (!dataSet->Active())
        return QString();
    dataSet->AddIndex(name, names, descending ? (ixDescending | ixCaseInsensitive) : ixCaseInsensitive);
    return name;
}

QString CleanIndexFieldNames(TDataSet *dataSet, const QString &names, const TTableProps *table)
{
    QStringList kept;
    if (dataSet->Active() && !names.isEmpty()) {
        for (const QString &name : SplitNameList(names)) {
            TField *f = KrnFindField(dataSet, name);
            if (f == nullptr || dynamic_cast<TBlobField *>(f) != nullptr)
                continue;
            kept << name;
        }
    } else if (!names.isEmpty()) {
        return CommasToSemicolons(names);
    }
    if (kept.isEmpty() && table != nullptr) {
        const QString key = table->KeyFields.trimmed();
        if (!key.isEmpty() && KrnFindField(dataSet, key) != nullptr)
            return key;
        return QString();
    }
    return kept.join(QLatin1Char(';'));
}
