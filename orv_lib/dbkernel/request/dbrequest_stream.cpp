// The stored form of requests: the request and item classes registered
// with the component stream, and the request files.

#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/compstreamprops.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QDateTime>

namespace dbrequest_stream_cpp {

// The position of a name is the numeric value of its TFieldType, both when paramsValue writes it
// and when readParams casts it back: "ftInteger" stands at index 3 and is read as TFieldType(3). A
// name added or moved here without the same change in the enum shifts the meaning of stored
// parameters.
const QStringList &fieldTypeNames()
{
    static const QStringList n{"ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean",
                               "ftFloat", "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes",
                               "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo",
                               "ftFixedChar", "ftWideString", "ftLargeint", "ftWideMemo"};
    return n;
}
// Indexed by TParamType in the same way, so the order has to follow the enum.
const QStringList &paramTypeNames()
{
    static const QStringList n{"ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult"};
    return n;
}
// Serves the DataType of select items, which is a TDataType; the parameters use the separate ft
// names above.
const QStringList &dataTypeNames()
{
    static const QStringList n{"dtUnknown", "dtInteger", "dtAutoinc", "dtString", "dtDateTime", "dtDate", "dtTime",
                               "dtMoney", "dtNumeric", "dtMemo", "dtBlob", "dtBoolean", "dtGraphic", "dtCours",
                               "dtTaux", "dtLangString", "dtDurationMinutes", "dtBit", "dtLangMemo", "dtFmtMemo"};
    return n;
}
const QStringList &displayModeNames()
{
    static const QStringList n{"dmDefault", "dmHide", "dmShow"};
    return n;
}
const QStringList &selectModeNames()
{
    static const QStringList n{"smDefault", "smClient", "smServer"};
    return n;
}
const QStringList &updateModeNames()
{
    static const QStringList n{"umDefault", "umClient", "umServer"};
    return n;
}
const QStringList &flagStateNames()
{
    static const QStringList n{"gfsGlobal", "gfsOn", "gfsOff"};
    return n;
}

// Gives the position of the stored identifier in the list. The callers cast it straight to the
// enum, which is why list order and enum order must agree.
int enumValue(const QStringList &names, const TStreamValue &v) { return StreamIdentIndex(names, v.AsIdent()); }

template <class T> using Getter = TStreamGetter<T>;
template <class T> using Setter = TStreamSetter<T>;

// Builds a property from a getter and a setter. The getter fills the value and returns whether it
// is to be written, so a property in its default state can stay out of the stream. Callers name T
// themselves, since a lambda gives the compiler nothing to deduce it from.
template <class T> TStreamPropInfo prop(const QString &name, Getter<T> get, Setter<T> set)
{
    return StreamProperty<T>(name, get, set);
}

// Works on the member directly through its pointer, with no setter call. A property whose change
// must run code needs prop or strAccess instead.
template <class T> TStreamPropInfo boolField(const QString &name, bool T::*m, bool def)
{
    return StreamBoolField<T>(name, m, false, def);
}

template <class T> TStreamPropInfo intField(const QString &name, int T::*m, int def)
{
    return StreamIntField<T>(name, m, false, def);
}

template <class T> TStreamPropInfo strField(const QString &name, QString T::*m) { return StreamTextField<T>(name, m); }

template <class T, class E> TStreamPropInfo enumField(const QString &name, E T::*m, const QStringList &names)
{
    return StreamEnumField<T, E>(name, m, names, false);
}

// For text behind a getter and setter pair: an empty text is not written, and reading goes through
// the setter so that its effects take place. The member pointers are captured by value because the
// lambdas outlive this call.
template <class T>
TStreamPropInfo strAccess(const QString &name, QString (T::*get)() const, void (T::*set)(const QString &))
{
    return prop<T>(
        name,
        [get](const T *o, TStreamValue &v) {
            v = TStreamValue::String((o->*get)());
            return !(o->*get)().isEmpty();
        },
        [set](T *o, const TStreamValue &v) { (o->*set)(v.AsString()); });
}

// A variant value of a parameter.
TStreamValue variantValue(const QVariant &v)
{
    TStreamValue r;
    // An invalid variant also answers true to isNull, so this test has to come first; otherwise an
    // unset value would be stored as vaNull instead of vaNil.
    if (!v.isValid()) {
        r.Type = vaNil;
        return r;
    }
    if (v.isNull()) {
        r.Type = vaNull;
        return r;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: return TStreamValue::Boolean(v.toBool());
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Short:
        return TStreamValue::Integer(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float: {
        r.Type = vaDouble;
        r.Float = v.toDouble();
        return r;
    }
    // Types without a case of their own, dates and times among them, are stored as text and
    // therefore come back from variantFrom as strings.
    default: return TStreamValue::String(v.toString());
    }
}

// The counterpart of variantValue. The kinds of "no value" stay apart: vaNil gives an invalid
// variant, vaNull a valid but null one, and each is written back as the same kind.
QVariant variantFrom(const TStreamValue &v)
{
    switch (v.Type) {
    case vaNil: return QVariant();
    // The null carries a string type because a variant without a type would be invalid and would
    // be written as vaNil the next time.
    case vaNull: return QVariant(QMetaType(QMetaType::QString));
    case vaTrue: case vaFalse: return v.AsBoolean();
    case vaExtended: case vaSingle: case vaDouble: case vaDate: case vaCurrency: return v.AsFloat();
    default:
        // A number that fits 32 bits becomes an int and a larger one keeps the wide type: 5 is
        // read as int, 3000000000 is not. Both branches are wrapped in QVariant because a plain
        // conditional would widen the int to the common type.
        if (v.IsInteger())
            return v.Int >= INT32_MIN && v.Int <= INT32_MAX ? QVariant(int(v.Int)) : QVariant(v.Int);
        return v.AsString();
    }
}

// Turns the parameters into a collection, one item each in list order. Name and ParamType are
// written for every parameter, while an unknown type and a zero precision, scale or size are left
// out and so keep the state of a new parameter when read.
TStreamValue paramsValue(const TParams &params)
{
    QList<TStreamCollectionItem> items;
    for (int i = 0; i < params.Count(); ++i) {
        const TParam *p = params.Items(i);
        TStreamCollectionItem item;
        if (p->DataType != ftUnknown)
            item.Properties.append({"DataType", TStreamValue::Ident(fieldTypeNames().value(p->DataType))});
        if (p->Precision)
            item.Properties.append({"Precision", TStreamValue::Integer(p->Precision)});
        if (p->NumericScale)
            item.Properties.append({"NumericScale", TStreamValue::Integer(p->NumericScale)});
        item.Properties.append({"Name", TStreamValue::String(p->Name)});
        item.Properties.append({"ParamType", TStreamValue::Ident(paramTypeNames().value(p->ParamType))});
        if (p->Size)
            item.Properties.append({"Size", TStreamValue::Integer(p->Size)});
        // A bound parameter is written even when its value is null, which keeps "set to null"
        // distinct from "never set"; an unbound null leaves no Value property at all.
        if (p->Bound() || !p->Value().isNull())
            item.Properties.append({"Value", variantValue(p->Value())});
        items.append(item);
    }
    return TStreamValue::Collection(items);
}

// Replaces the whole list with the stored one. The type check comes before Clear, so a value that
// is not a collection raises with the old parameters intact; an error inside an item comes later
// and leaves the parameters read so far.
void readParams(TParams &params, const TStreamValue &v)
{
    if (v.Type != vaCollection)
        throw EReadError(QStringLiteral("Invalid property value"));
    params.Clear();
    for (const TStreamCollectionItem &item : v.Items) {
        // Starts blank and is filled in stored order. paramsValue puts DataType ahead of Value, so
        // the type is already set when SetValue runs.
        TParam *p = params.CreateParam(ftUnknown, QString(), ptUnknown);
        for (const TStreamProperty &sp : item.Properties) {
            // Property names are compared in lower case, so their case in the stored form does not
            // matter. An unknown name raises instead of being skipped, and arg fills both places
            // of the message: Foo gives "Error reading TParam.Foo: Property Foo does not exist".
            const QString n = sp.Name.toLower();
            if (n == QLatin1String("datatype"))
                p->DataType = TFieldType(enumValue(fieldTypeNames(), sp.Value));
            else if (n == QLatin1String("precision"))
                p->Precision = int(sp.Value.AsInteger());
            else if (n == QLatin1String("numericscale"))
                p->NumericScale = int(sp.Value.AsInteger());
            else if (n == QLatin1String("name"))
                p->Name = sp.Value.AsString();
            else if (n == QLatin1String("paramtype"))
                p->ParamType = TParamType(enumValue(paramTypeNames(), sp.Value));
            else if (n == QLatin1String("size"))
                p->Size = int(sp.Value.AsInteger());
            else if (n == QLatin1String("value"))
                p->SetValue(variantFrom(sp.Value));
            else
                throw EReadError(QStringLiteral("Error reading TParam.%1: Property %1 does not exist").arg(sp.Name));
        }
    }
}

// Describes the item classes first and the request last. Each ParentClass names a class registered
// earlier in this function, and a class lists only what it adds to that parent. The item classes
// get no Create function, because the request's sections make their own items through AddItem.
void registerAll()
{
    // Items.
    TStreamClassInfo item;
    item.ClassName = "TRequestItem";
    item.Properties = {
        prop<TRequestItem>(
            "Enabled",
            [](const TRequestItem *o, TStreamValue &v) {
                v = TStreamValue::Boolean(o->Enabled());
                // Written only for a disabled item; one without the property keeps the state it
                // was created with.
                return !o->Enabled();
            },
            [](TRequestItem *o, const TStreamValue &v) { o->SetEnabled(v.AsBoolean()); }),
        strField<TRequestItem>("Union", &TRequestItem::Union),
    };
    TStreamClassRegistry::Register(item);

    // Shared by several classes below, some of which store the same text under another name. It is
    // written against TRequestItem, so it fits the derived items as well.
    TStreamPropInfo textProp = prop<TRequestItem>(
        "Text",
        [](const TRequestItem *o, TStreamValue &v) {
            v = TStreamValue::String(o->GetText());
            return !o->GetText().isEmpty();
        },
        [](TRequestItem *o, const TStreamValue &v) { o->SetText(v.AsString()); });
    // Takes the property by value, so renaming changes the copy and leaves textProp as it is for
    // the next class.
    auto renamed = [](TStreamPropInfo p, const QString &name) {
        p.Name = name;
        return p;
    };

    TStreamClassInfo prm;
    prm.ClassName = "TPrmRequestItem";
    prm.ParentClass = "TRequestItem";
    prm.Properties = {textProp, boolField<TPrmRequestItem>("AcceptNullParams", &TPrmRequestItem::AcceptNullParams, false)};
    TStreamClassRegistry::Register(prm);

    TStreamClassInfo sel;
    sel.ClassName = "TSelectItem";
    sel.ParentClass = "TPrmRequestItem";
    // UseInTempTableResult is the one flag here with a default of true: items take part in
    // ExecIntoTempTable unless they are stored with False.
    sel.Properties = {
        strAccess<TSelectItem>("Origin", &TSelectItem::Origin, &TSelectItem::SetOrigin),
        strAccess<TSelectItem>("Alias", &TSelectItem::Alias, &TSelectItem::SetAlias),
        boolField<TSelectItem>("IsExpr", &TSelectItem::IsExpr, false),
        strField<TSelectItem>("Title", &TSelectItem::Title),
        strField<TSelectItem>("ExprOrg", &TSelectItem::ExprOrg),
        enumField<TSelectItem, TDataType>("DataType", &TSelectItem::DataType, dataTypeNames()),
        intField<TSelectItem>("Size", &TSelectItem::Size, 0),
        enumField<TSelectItem, TDisplayMode>("DisplayMode", &TSelectItem::DisplayMode, displayModeNames()),
        boolField<TSelectItem>("ConvertCurrency", &TSelectItem::ConvertCurrency, false),
        boolField<TSelectItem>("UseInTempTableResult", &TSelectItem::UseInTempTableResult, true),
        strField<TSelectItem>("OriginalText", &TSelectItem::OriginalText),
        strField<TSelectItem>("LookupTable", &TSelectItem::LookupTable),
    };
    TStreamClassRegistry::Register(sel);

    TStreamClassInfo from;
    from.ClassName = "TFromItem";
    from.ParentClass = "TRequestItem";
    // The table name is the item's Text under another name. Alias, the join expression and the
    // master settings go through their setters, while the hints and DataSubSetCode are plain
    // fields set directly.
    from.Properties = {
        renamed(textProp, "TableName"),
        strAccess<TFromItem>("Alias", &TFromItem::Alias, &TFromItem::SetAlias),
        prop<TFromItem>(
            "Updates",
            [](const TFromItem *o, TStreamValue &v) {
                v = TStreamValue::Boolean(o->Updates());
                return true; // the first table takes Updates when added: always written
            },
            [](TFromItem *o, const TStreamValue &v) { o->SetUpdates(v.AsBoolean()); }),
        strAccess<TFromItem>("JoinExpr", &TFromItem::JoinExpr, &TFromItem::SetJoinExpr),
        prop<TFromItem>(
            "JoinOperator",
            [](const TFromItem *o, TStreamValue &v) {
                v = TStreamValue::String(o->JoinOperator());
                // "JOIN" is taken as the default and left out, so "LEFT JOIN" is written and
                // "JOIN" is not. The comparison is case-sensitive, which means "join" would be
                // written too.
                return o->JoinOperator() != QLatin1String("JOIN");
            },
            [](TFromItem *o, const TStreamValue &v) { o->SetJoinOperator(v.AsString()); }),
        strAccess<TFromItem>("MasterTable", &TFromItem::MasterTable, &TFromItem::SetMasterTable),
        strAccess<TFromItem>("MasterFields", &TFromItem::MasterFields, &TFromItem::SetMasterFields),
        boolField<TFromItem>("IgnoreMask", &TFromItem::IgnoreMask, false),
        strField<TFromItem>("JoinHint", &TFromItem::JoinHint),
        strField<TFromItem>("TableHint", &TFromItem::TableHint),
        strField<TFromItem>("DataSubSetCode", &TFromItem::DataSubSetCode),
    };
    TStreamClassRegistry::Register(from);

    TStreamClassInfo where;
    where.ClassName = "TWhereItem";
    where.ParentClass = "TPrmRequestItem";
    where.Properties = {
        prop<TWhereItem>(
            "Group",
            [](const TWhereItem *o, TStreamValue &v) {
                v = TStreamValue::Integer(o->Group());
                // Group 0 is the default and is not written.
                return o->Group() != 0;
            },
            [](TWhereItem *o, const TStreamValue &v) { o->SetGroup(int(v.AsInteger())); }),
        strField<TWhereItem>("Origin", &TWhereItem::Origin),
        boolField<TWhereItem>("IsHaving", &TWhereItem::IsHaving, false),
    };
    TStreamClassRegistry::Register(where);

    TStreamClassInfo order;
    order.ClassName = "TOrderItem";
    order.ParentClass = "TRequestItem";
    // FieldName is the item's Text; Desc has a default of false, which stands for ascending order.
    order.Properties = {renamed(textProp, "FieldName"), boolField<TOrderItem>("Desc", &TOrderItem::Desc, false)};
    TStreamClassRegistry::Register(order);

    TStreamClassInfo group;
    group.ClassName = "TGroupItem";
    group.ParentClass = "TPrmRequestItem";
    group.Properties = {strField<TGroupItem>("Origin", &TGroupItem::Origin)};
    // FieldName is the Text of a group item.
    group.Properties.prepend(renamed(textProp, "FieldName"));
    TStreamClassRegistry::Register(group);

    // The request.
    TStreamClassInfo req;
    req.ClassName = "TDBRequest";
    // Lets the stream reader create a request from its class name alone, with the owner it passes
    // in.
    req.Create = [](QObject *owner) -> TComponent * { return new TDBRequest(owner); };
    // Sub-requests live in request files of their own.
    req.StreamChildren = false;
    // Registers a name with no getter and a setter that does nothing, so a stored value is
    // accepted when read and then dropped.
    auto ignored = [](const QString &name) {
        return prop<TDBRequest>(name, nullptr, [](TDBRequest *, const TStreamValue &) {});
    };
    using SecFn = TRequestSection &(*)(TDBRequest *);
    // Makes the property for one section from a function that returns it. The lambdas passed in
    // below capture nothing, so they convert to the plain pointer SecFn. Each item is written and
    // read through the properties registered for the section's ItemClassName, which ties these
    // collections to the item classes above.
    auto section = [](const QString &name, SecFn fn) {
        return prop<TDBRequest>(
            name,
            [fn](const TDBRequest *o, TStreamValue &v) {
                // The section accessor takes a non-const request, hence the cast; the getter
                // itself only reads the items.
                TRequestSection &s = fn(const_cast<TDBRequest *>(o));
                QList<TStreamCollectionItem> items;
                for (int i = 0; i < s.Count(); ++i) {
                    TStreamCollectionItem it;
                    it.Properties = StreamProperties(s.Item(i), s.ItemClassName());
                    items.append(it);
                }
                v = TStreamValue::Collection(items);
                // An empty section is not written.
                return s.Count() > 0;
            },
            [fn](TDBRequest *o, const TStreamValue &v) {
                // Checked before Clear, so a value of the wrong kind raises without emptying the
                // section.
                if (v.Type != vaCollection)
                    throw EReadError(QStringLiteral("Invalid property value"));
                TRequestSection &s = fn(o);
                // The stored items replace the present ones instead of being added to them, and
                // AddItem keeps them in stored order.
                s.Clear();
                for (const TStreamCollectionItem &it : v.Items)
                    ApplyStreamProperties(s.AddItem(), s.ItemClassName(), it.Properties);
            });
    };
    // Makes a string list property. With read false the getter still writes the lines, but the
    // setter converts the stored value and then leaves the request's list untouched.
    auto strings = [](const QString &name, TStringList &(*fn)(TDBRequest *), bool read) {
        return prop<TDBRequest>(
            name,
            [fn](const TDBRequest *o, TStreamValue &v) {
                TStringList &l = fn(const_cast<TDBRequest *>(o));
                v = TStreamValue::Strings(l.ToStringList());
                return l.Count() > 0;
            },
            [fn, read](TDBRequest *o, const TStreamValue &v) {
                QStringList lines = v.AsStrings();
                if (read)
                    fn(o).Assign(lines);
            });
    };
    // Defaults given here should match the state of a newly created request, for example true for
    // AutoJoin and AutoCreateLinks and 50 for PacketRecords; a changed default in the class needs
    // the same change in this list.
    req.Properties = {
        section("Select", [](TDBRequest *r) -> TRequestSection & { return r->Select(); }),
        section("From", [](TDBRequest *r) -> TRequestSection & { return r->From(); }),
        section("Where", [](TDBRequest *r) -> TRequestSection & { return r->Where(); }),
        section("Group", [](TDBRequest *r) -> TRequestSection & { return r->Group(); }),
        section("Order", [](TDBRequest *r) -> TRequestSection & { return r->Order(); }),
        section("Variables", [](TDBRequest *r) -> TRequestSection & { return r->Variables(); }),
        prop<TDBRequest>(
            "Params",
            [](const TDBRequest *o, TStreamValue &v) {
                v = paramsValue(o->Params());
                // A request without parameters writes no Params property. When it is present,
                // readParams clears the list before filling it.
                return o->Params().Count() > 0;
            },
            [](TDBRequest *o, const TStreamValue &v) { readParams(o->Params(), v); }),
        strings("SQL.Strings", [](TDBRequest *r) -> TStringList & { return r->SQL(); }, true),
        prop<TDBRequest>(
            "Compiled",
            [](const TDBRequest *o, TStreamValue &v) {
                v = TStreamValue::Boolean(o->Compiled());
                return o->Compiled();
            },
            [](TDBRequest *o, const TStreamValue &v) { o->SetCompiled(v.AsBoolean()); }),
        // Written, but a stored compiled text is dropped when read.
        strings("CompiledSQL.Strings", [](TDBRequest *r) -> TStringList & { return r->CompiledSQL(); }, false),
        // The reader binds the access after loading.
        ignored("DBAccess"),
        boolField<TDBRequest>("AutoJoin", &TDBRequest::AutoJoin, true),
        enumField<TDBRequest, TSelectMode>("SelectMode", &TDBRequest::SelectMode, selectModeNames()),
        enumField<TDBRequest, TUpdateMode>("UpdateMode", &TDBRequest::UpdateMode, updateModeNames()),
        boolField<TDBRequest>("ParentPacketRecords", &TDBRequest::ParentPacketRecords, true),
        intField<TDBRequest>("PacketRecords", &TDBRequest::PacketRecords, 50),
        boolField<TDBRequest>("Cached", &TDBRequest::Cached, false),
        strField<TDBRequest>("CacheAlias", &TDBRequest::CacheAlias),
        boolField<TDBRequest>("Distinct", &TDBRequest::Distinct, false),
        boolField<TDBRequest>("JoinOptimization", &TDBRequest::JoinOptimization, false),
        strField<TDBRequest>("ViewName", &TDBRequest::ViewName),
        strField<TDBRequest>("ViewTitle", &TDBRequest::ViewTitle),
        // By name: a version among the request's owner's components.
        prop<TDBRequest>(
            "DBVersion",
            [](const TDBRequest *o, TStreamValue &v) {
                // Only the component name is stored, not the version itself, and nothing is
                // written when no version is set.
                v = TStreamValue::Ident(o->DBVersion() ? o->DBVersion()->Name() : QString());
                return o->DBVersion() != nullptr;
            },
            [](TDBRequest *o, const TStreamValue &v) {
                const QString name = v.AsIdent();
                // The version has to be among the owner's components by the time the request is
                // read. A component of that name but of another class gives null from the cast and
                // raises like a missing one, while an empty name is accepted and sets no version.
                auto *found = qobject_cast<TDBVersion *>(FindOwnedComponent(o->Owner(), name));
                if (!found && !name.isEmpty())
                    throw EReadError(Format("Invalid property value: version %s not found", name));
                o->SetDBVersion(found);
            }),
        ignored("OnBeforeCompile"),
        ignored("OnAfterCompile"),
        boolField<TDBRequest>("SplitWhereToUnion", &TDBRequest::SplitWhereToUnion, false),
        boolField<TDBRequest>("AutoCreateLinks", &TDBRequest::AutoCreateLinks, true),
        boolField<TDBRequest>("EmptyOnVoidFilter", &TDBRequest::EmptyOnVoidFilter, false),
        strField<TDBRequest>("GroupHint", &TDBRequest::GroupHint),
        strField<TDBRequest>("UnionHint", &TDBRequest::UnionHint),
        strField<TDBRequest>("JoinHint", &TDBRequest::JoinHint),
        boolField<TDBRequest>("IgnoreDataSubSets", &TDBRequest::IgnoreDataSubSets, false),
        boolField<TDBRequest>("NoLock", &TDBRequest::NoLock, false),
        enumField<TDBRequest, TGlobalFlagState>("ConvertParamsIntoVarsState", &TDBRequest::ConvertParamsIntoVarsState,
                                                flagStateNames()),
    };
    TStreamClassRegistry::Register(req);
}

} // namespace dbrequest_stream_cpp

// Registers the classes once, however often it is called. The flag is set before the work starts,
// so a nested call returns at once and a registration that throws is not tried again. The load and
// save methods below do not call it themselves.
void RegisterRequestStreamClasses()
{
    static bool done = false;
    if (!done) {
        done = true;
        dbrequest_stream_cpp::registerAll();
    }
}

// Builds the component tree that SaveToFile writes; LoadFromStream takes the same form back.
TStreamComponent TDBRequest::ToStream() const { return ComponentToStream(this); }

// Reads into this existing request rather than creating a new one. The source goes along with the
// tree; LoadFromFile passes the file name for it.
void TDBRequest::LoadFromStream(const TStreamComponent &tree, const QString &source)
{
    StreamToComponent(tree, this, source);
}

void TDBRequest::LoadFromFile(const QString &fileName)
{
    LoadFromStream(ReadComponentFile(fileName), fileName);
}

void TDBRequest::SaveToFile(const QString &fileName) const { WriteComponentResFile(fileName, ToStream()); }
