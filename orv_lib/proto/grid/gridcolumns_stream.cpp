// Column files: a TColumnsWrapper component in the binary component stream
// whose Columns collection holds the TColumn items with their published
// properties (a font as its Charset, Color, Height, Name and Style; the
// title's properties behind "Title.").
#include "orv_lib/proto/grid/gridcolumns.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/compstreamprops.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QFile>

#include <mutex>

namespace gridcolumns_stream_cpp {

// The streamed wrapper: the collection it points to (not owned) and the
// index of the search column, -1 when none.
class TColumnsWrapper : public TObject
{
public:
    // The same literal serves three places: SaveToStream writes it as the root class,
    // LoadFromStream compares the root class with it, and registerWrapper files the properties
    // under it. They have to change together.
    QString ClassName() const override { return QStringLiteral("TColumnsWrapper"); }
    TPowerDBGridColumns *Columns = nullptr;
    int Current = -1;
};

// Positions in this list are the enum's ordinals. ident() picks the name at int(e) and the setters
// cast the index found by StreamIdentIndex back to the enum, so the order must follow the enum's
// declaration: taCenter stands at 2 and is read as TAlignment(2).
const QStringList &alignmentNames()
{
    static const QStringList n{QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
                               QStringLiteral("taCenter")};
    return n;
}
const QStringList &buttonStyleNames()
{
    static const QStringList n{QStringLiteral("cbsAuto"), QStringLiteral("cbsEllipsis"), QStringLiteral("cbsNone")};
    return n;
}
const QStringList &extraNames()
{
    static const QStringList n{QStringLiteral("ceNormal"), QStringLiteral("ceMarker"), QStringLiteral("ceCheckBox"),
                               QStringLiteral("ceImage"),  QStringLiteral("ceButton"), QStringLiteral("ceLang")};
    return n;
}
const QStringList &imeNames()
{
    // As with the alignments, the position is the ordinal of TImeMode, so inserting or reordering
    // a name would change the meaning of the identifiers in both directions.
    static const QStringList n{QStringLiteral("imDisable"), QStringLiteral("imClose"),  QStringLiteral("imOpen"),
                               QStringLiteral("imDontCare"), QStringLiteral("imSAlpha"), QStringLiteral("imAlpha"),
                               QStringLiteral("imHira"),    QStringLiteral("imSKata"),  QStringLiteral("imKata"),
                               QStringLiteral("imChinese"), QStringLiteral("imSHanguel"), QStringLiteral("imHanguel")};
    return n;
}
const QStringList &styleNames()
{
    // The font's Style property uses fixed positions here: 0 bold, 1 italic, 2 underline, 3
    // strikeout. Its reader keeps the flags in an array of four, so a further name needs that
    // array enlarged as well.
    static const QStringList n{QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline"),
                               QStringLiteral("fsStrikeOut")};
    return n;
}

// Pairs a charset number with its stream identifier. Both directions search the table from the
// start, so numbers and names should each stay unique.
struct Charset
{
    int value;
    const char *name;
};
const Charset charsets[] = {{0, "ANSI_CHARSET"},       {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
                            {77, "MAC_CHARSET"},       {128, "SHIFTJIS_CHARSET"}, {161, "GREEK_CHARSET"},
                            {162, "TURKISH_CHARSET"},  {177, "HEBREW_CHARSET"},   {178, "ARABIC_CHARSET"},
                            {186, "BALTIC_CHARSET"},   {204, "RUSSIAN_CHARSET"},  {238, "EASTEUROPE_CHARSET"},
                            {255, "OEM_CHARSET"}};

// A color without an identifier goes out as a signed 32-bit number. For example 0xFF000005 is
// written as -16777211, and readColor's cast to quint32 restores the same bits.
TStreamValue colorValue(TColor c)
{
    const QString id = GridColorIdent(c);
    return id.isEmpty() ? TStreamValue::Integer(qint32(c)) : TStreamValue::Ident(id);
}

// Accepts both forms that colorValue writes. An identifier that GridColorFromIdent does not know
// raises EReadError, so no fallback color slips in unnoticed.
TColor readColor(const TStreamValue &v)
{
    if (v.Type == vaIdent) {
        TColor c = 0;
        if (!GridColorFromIdent(v.Str, c))
            throw EReadError(QStringLiteral("Invalid property value"));
        return c;
    }
    return TColor(quint32(v.AsInteger()));
}

template <class E> TStreamValue ident(const QStringList &names, E e)
{
    // QStringList::value gives an empty string for an index outside the list instead of failing,
    // so an enumerator without a name in its list would be written as an empty identifier.
    return TStreamValue::Ident(names.value(int(e)));
}

// The five streamed parts of a font behind prefix; get gives the font and
// whether it is written, set stores a changed one.
template <class T>
QList<TStreamPropInfo> fontProps(const QString &prefix, std::function<bool(const T *, TGridFont &)> get,
                                 std::function<TGridFont(T *)> cur, std::function<void(T *, const TGridFont &)> set)
{
    // This helper may capture by reference because it is called only while the list below is
    // built. The lambdas it passes to StreamProperty copy what they need, since they are called
    // long after fontProps has returned.
    auto prop = [&](const char *name, std::function<TStreamValue(const TGridFont &)> write,
                    std::function<void(TGridFont &, const TStreamValue &)> read) {
        return StreamProperty<T>(
            prefix + QLatin1String(name),
            [get, write](const T *o, TStreamValue &v) {
                TGridFont f;
                // When get reports false, v is left untouched and the part is not written. As the
                // five parts share one get, they are stored or left out together.
                if (!get(o, f))
                    return false;
                v = write(f);
                return true;
            },
            [cur, set, read](T *o, const TStreamValue &v) {
                // Each part arrives as a separate property, so the setter starts from the object's
                // current font, changes one aspect and stores the whole font again. Reading Name
                // and then Height therefore keeps the family that was just set.
                TGridFont f = cur(o);
                read(f, v);
                set(o, f);
            });
    };
    return {
        prop("Charset",
             [](const TGridFont &f) {
                 for (const Charset &c : charsets)
                     if (c.value == f.Charset)
                         return TStreamValue::Ident(QString::fromLatin1(c.name));
                 // A number outside the table is still kept, as a plain integer: 204 becomes
                 // RUSSIAN_CHARSET, while 129 is written as 129.
                 return TStreamValue::Integer(f.Charset);
             },
             [](TGridFont &f, const TStreamValue &v) {
                 // Mirrors the two written forms. Names match without regard to case, and an
                 // unknown name is an error, whereas an integer is taken without consulting the
                 // table.
                 if (v.Type == vaIdent) {
                     for (const Charset &c : charsets)
                         if (v.Str.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
                             f.Charset = c.value;
                             return;
                         }
                     throw EReadError(QStringLiteral("Invalid property value"));
                 }
                 f.Charset = int(v.AsInteger());
             }),
        prop("Color", [](const TGridFont &f) { return colorValue(f.Color); },
             [](TGridFont &f, const TStreamValue &v) { f.Color = readColor(v); }),
        prop("Height",
             [](const TGridFont &f) {
                 // Qt reports a pixel size of -1 for a font set in points, so the point size is
                 // converted at 96 dots per inch. A 9 point font gives 9 * 96 / 72 = 12 and is
                 // written as -12.
                 const int px = f.Font.pixelSize() > 0 ? f.Font.pixelSize() : qRound(f.Font.pointSizeF() * 96 / 72);
                 return TStreamValue::Integer(-px);
             },
             [](TGridFont &f, const TStreamValue &v) {
                 const qint64 h = v.AsInteger();
                 // The range is checked on the 64-bit value before it is narrowed to int. Zero is
                 // refused because a pixel size must be positive. The sign is dropped afterwards,
                 // so -12 and 12 both set 12 pixels.
                 if (h == 0 || h < -1000 || h > 1000)
                     throw EReadError(QStringLiteral("Invalid property value"));
                 f.Font.setPixelSize(int(h < 0 ? -h : h));
             }),
        prop("Name", [](const TGridFont &f) { return TStreamValue::String(f.Font.family()); },
             [](TGridFont &f, const TStreamValue &v) { f.Font.setFamily(v.AsString()); }),
        prop("Style",
             [](const TGridFont &f) {
                 TStreamValue v;
                 // The type is set even when no style applies, so a plain font is written as an
                 // empty set. Reading that set back switches all four styles off.
                 v.Type = vaSet;
                 if (f.Font.bold())
                     v.Set << styleNames()[0];
                 if (f.Font.italic())
                     v.Set << styleNames()[1];
                 if (f.Font.underline())
                     v.Set << styleNames()[2];
                 if (f.Font.strikeOut())
                     v.Set << styleNames()[3];
                 return v;
             },
             [](TGridFont &f, const TStreamValue &v) {
                 if (v.Type != vaSet)
                     throw EReadError(QStringLiteral("Invalid property value"));
                 // All flags start as false, so a style that the set does not name is turned off
                 // and does not linger from the font read by cur.
                 bool s[4] = {};
                 for (const QString &m : v.Set)
                     s[StreamIdentIndex(styleNames(), m)] = true;
                 f.Font.setBold(s[0]);
                 f.Font.setItalic(s[1]);
                 f.Font.setUnderline(s[2]);
                 f.Font.setStrikeOut(s[3]);
             }),
    };
}

// A property stored while its assigned bit is set and the value differs
// from the default.
template <class V>
TStreamPropInfo columnProp(const QString &name, TColumnValue bit, std::function<V(const TColumn *)> value,
                           std::function<V(const TColumn *)> def, std::function<TStreamValue(V)> write,
                           std::function<void(TColumn *, const TStreamValue &)> set)
{
    // The function objects are captured by value because the property outlives this call. The
    // setter is passed on unwrapped; the assigned bit matters only when writing.
    return StreamProperty<TColumn>(
        name,
        [=](const TColumn *c, TStreamValue &v) {
            // The value is filled in either way and the result alone says whether to store it. A
            // column whose bit is set to a value equal to the default is left out, so reading the
            // file does not call the setter for it.
            v = write(value(c));
            return c->IsAssigned(bit) && value(c) != def(c);
        },
        set);
}

// The assigned bits of a title are kept by its column, so each getter asks t->Column() before
// comparing with the title's default. registerColumn copies the properties registered here, which
// is why this has to run first.
void registerTitle()
{
    TStreamClassInfo info;
    info.ClassName = QStringLiteral("TColumnTitle");
    info.Properties = {
        StreamProperty<TColumnTitle>(
            QStringLiteral("Alignment"),
            [](const TColumnTitle *t, TStreamValue &v) {
                v = ident(alignmentNames(), t->Alignment());
                return t->Column()->IsAssigned(cvTitleAlignment) && t->Alignment() != t->DefaultAlignment();
            },
            [](TColumnTitle *t, const TStreamValue &v) {
                t->SetAlignment(TAlignment(StreamIdentIndex(alignmentNames(), v.AsIdent())));
            }),
        StreamProperty<TColumnTitle>(
            QStringLiteral("Caption"),
            [](const TColumnTitle *t, TStreamValue &v) {
                v = TStreamValue::String(t->Caption());
                return t->Column()->IsAssigned(cvTitleCaption) && t->Caption() != t->DefaultCaption();
            },
            [](TColumnTitle *t, const TStreamValue &v) { t->SetCaption(v.AsString()); }),
        StreamProperty<TColumnTitle>(
            QStringLiteral("Color"),
            [](const TColumnTitle *t, TStreamValue &v) {
                v = colorValue(t->Color());
                return t->Column()->IsAssigned(cvTitleColor) && t->Color() != t->DefaultColor();
            },
            [](TColumnTitle *t, const TStreamValue &v) { t->SetColor(readColor(v)); }),
    };
    // Unlike the properties above, the font is not compared with a default: once cvTitleFont is
    // set, all five parts are written.
    info.Properties += fontProps<TColumnTitle>(
        QStringLiteral("Font."),
        [](const TColumnTitle *t, TGridFont &f) {
            f = t->Font();
            return t->Column()->IsAssigned(cvTitleFont);
        },
        [](TColumnTitle *t) { return t->Font(); }, [](TColumnTitle *t, const TGridFont &f) { t->SetFont(f); });
    TStreamClassRegistry::Register(info);
}

void registerColumn()
{
    TStreamClassInfo info;
    info.ClassName = QStringLiteral("TColumn");
    // A reference, so that everything appended below lands in info before it is registered at the
    // end.
    QList<TStreamPropInfo> &p = info.Properties;
    p << columnProp<TAlignment>(
        QStringLiteral("Alignment"), cvAlignment, [](const TColumn *c) { return c->Alignment(); },
        [](const TColumn *c) { return c->DefaultAlignment(); },
        [](TAlignment a) { return ident(alignmentNames(), a); },
        [](TColumn *c, const TStreamValue &v) {
            c->SetAlignment(TAlignment(StreamIdentIndex(alignmentNames(), v.AsIdent())));
        });
    p << StreamProperty<TColumn>(
        QStringLiteral("ButtonStyle"),
        [](const TColumn *c, TStreamValue &v) {
            v = ident(buttonStyleNames(), c->ButtonStyle());
            // No assigned bit is consulted here; any style other than cbsAuto is written.
            return c->ButtonStyle() != cbsAuto;
        },
        [](TColumn *c, const TStreamValue &v) {
            c->SetButtonStyle(TColumnButtonStyle(StreamIdentIndex(buttonStyleNames(), v.AsIdent())));
        });
    p << columnProp<TColor>(
        QStringLiteral("Color"), cvColor, [](const TColumn *c) { return c->Color(); },
        [](const TColumn *c) { return c->DefaultColor(); }, colorValue,
        [](TColumn *c, const TStreamValue &v) { c->SetColor(readColor(v)); });
    p << StreamProperty<TColumn>(
        QStringLiteral("DropDownRows"),
        [](const TColumn *c, TStreamValue &v) {
            v = TStreamValue::Integer(c->DropDownRows());
            // A count of 7 is not written, so a file without this property leaves the new column's
            // own count in place. The number here must therefore agree with the count a column
            // starts with, or 7 would not survive saving and loading.
            return c->DropDownRows() != 7;
        },
        [](TColumn *c, const TStreamValue &v) { c->SetDropDownRows(int(v.AsInteger())); });
    p << StreamProperty<TColumn>(
        QStringLiteral("FieldName"),
        [](const TColumn *c, TStreamValue &v) {
            v = TStreamValue::String(c->FieldName());
            return !c->FieldName().isEmpty();
        },
        [](TColumn *c, const TStreamValue &v) { c->SetFieldName(v.AsString()); });
    // Stored on the same terms as the title's font: the bit cvFont alone decides, and the five
    // names become "Font.Charset", "Font.Color" and so on.
    p += fontProps<TColumn>(
        QStringLiteral("Font."),
        [](const TColumn *c, TGridFont &f) {
            f = c->Font();
            return c->IsAssigned(cvFont);
        },
        [](TColumn *c) { return c->Font(); }, [](TColumn *c, const TGridFont &f) { c->SetFont(f); });
    p << columnProp<TImeMode>(
        QStringLiteral("ImeMode"), cvImeMode, [](const TColumn *c) { return c->ImeMode(); },
        [](const TColumn *c) { return c->DefaultImeMode(); }, [](TImeMode m) { return ident(imeNames(), m); },
        [](TColumn *c, const TStreamValue &v) { c->SetImeMode(TImeMode(StreamIdentIndex(imeNames(), v.AsIdent()))); });
    p << StreamProperty<TColumn>(
        QStringLiteral("ImeName"),
        [](const TColumn *c, TStreamValue &v) {
            v = TStreamValue::String(c->ImeName());
            // An assigned but empty name is treated like an unassigned one and is not written.
            return c->IsAssigned(cvImeName) && !c->ImeName().isEmpty();
        },
        [](TColumn *c, const TStreamValue &v) { c->SetImeName(v.AsString()); });
    p << StreamProperty<TColumn>(
        QStringLiteral("PickList.Strings"),
        [](const TColumn *c, TStreamValue &v) {
            v = TStreamValue::Strings(c->PickList());
            // The list has no assigned bit in this test, so an emptied pick list and one that was
            // never filled look the same in the file.
            return !c->PickList().isEmpty();
        },
        [](TColumn *c, const TStreamValue &v) { c->SetPickList(v.AsStrings()); });
    // A pop-up menu is a reference into the form that owned the grid; a
    // column file read on its own has nothing to bind it to.
    p << StreamProperty<TColumn>(QStringLiteral("PopupMenu"), nullptr, [](TColumn *, const TStreamValue &v) {
        // Only the kind of value is checked, then it is dropped. Files that carry a menu reference
        // still load, while a number or string in its place is an error. The null getter gives the
        // property nothing to write.
        if (v.Type != vaIdent && v.Type != vaNil)
            throw EReadError(QStringLiteral("Invalid property value"));
    });
    p << columnProp<bool>(
        QStringLiteral("ReadOnly"), cvReadOnly, [](const TColumn *c) { return c->ReadOnly(); },
        [](const TColumn *c) { return c->DefaultReadOnly(); }, [](bool b) { return TStreamValue::Boolean(b); },
        [](TColumn *c, const TStreamValue &v) { c->SetReadOnly(v.AsBoolean()); });
    // The title is not streamed as an object of its own. Its registered properties are repeated on
    // the column under a prefix, so "Caption" becomes "Title.Caption" and "Font.Name" becomes
    // "Title.Font.Name". A property added in registerTitle appears here without further work.
    for (const TStreamPropInfo *tp : TStreamClassRegistry::Properties(QStringLiteral("TColumnTitle"))) {
        // A copy, which the two lambdas below capture by value, so that they do not depend on the
        // registry's storage staying where it is.
        TStreamPropInfo tpi = *tp;
        TStreamPropInfo cp;
        cp.Name = QStringLiteral("Title.") + tpi.Name;
        // The cast relies on the property being registered under TColumn only. The wrapper calls
        // tpi.Get without a test, so every title property needs a getter; a null one, as used for
        // PopupMenu, would throw when called.
        cp.Get = [tpi](const TObject *o, TStreamValue &v) {
            return tpi.Get(static_cast<const TColumn *>(o)->Title(), v);
        };
        cp.Set = [tpi](TObject *o, const TStreamValue &v) { tpi.Set(static_cast<TColumn *>(o)->Title(), v); };
        p << cp;
    }
    p << columnProp<int>(
        QStringLiteral("Width"), cvWidth, [](const TColumn *c) { return c->Width(); },
        [](const TColumn *c) { return c->DefaultWidth(); }, [](int w) { return TStreamValue::Integer(w); },
        [](TColumn *c, const TStreamValue &v) { c->SetWidth(int(v.AsInteger())); });
    // The default is the constant true, so this property appears in a file only as false, and a
    // column without it keeps its initial state.
    p << columnProp<bool>(
        QStringLiteral("Resizable"), cvResizable, [](const TColumn *c) { return c->Resizable(); },
        [](const TColumn *) { return true; }, [](bool b) { return TStreamValue::Boolean(b); },
        [](TColumn *c, const TStreamValue &v) { c->SetResizable(v.AsBoolean()); });
    // The same rule as for Resizable: only an assigned false is written.
    p << columnProp<bool>(
        QStringLiteral("SearchEnabled"), cvSearchEnabled, [](const TColumn *c) { return c->SearchEnabled(); },
        [](const TColumn *) { return true; }, [](bool b) { return TStreamValue::Boolean(b); },
        [](TColumn *c, const TStreamValue &v) { c->SetSearchEnabled(v.AsBoolean()); });
    p << columnProp<TColumnExtra>(
        QStringLiteral("ExtraType"), cvExtraType, [](const TColumn *c) { return c->ExtraType(); },
        [](const TColumn *) { return ceNormal; }, [](TColumnExtra e) { return ident(extraNames(), e); },
        [](TColumn *c, const TStreamValue &v) {
            c->SetExtraType(TColumnExtra(StreamIdentIndex(extraNames(), v.AsIdent())));
        });
    // The default is an empty string, so clearing a format has the same effect on the file as
    // never having assigned one.
    p << columnProp<QString>(
        QStringLiteral("FormatString"), cvFormatString, [](const TColumn *c) { return c->FormatString(); },
        [](const TColumn *) { return QString(); }, [](QString s) { return TStreamValue::String(s); },
        [](TColumn *c, const TStreamValue &v) { c->SetFormatString(v.AsString()); });
    // The default is the column's own field name. With FieldName "PRICE", an assigned FieldID of
    // "PRICE" is left out, while "PRICE2" is written.
    p << columnProp<QString>(
        QStringLiteral("FieldID"), cvFieldID, [](const TColumn *c) { return c->FieldID(); },
        [](const TColumn *c) { return c->FieldName(); }, [](QString s) { return TStreamValue::String(s); },
        [](TColumn *c, const TStreamValue &v) { c->SetFieldID(v.AsString()); });
    p << StreamProperty<TColumn>(
        QStringLiteral("PickListEx"),
        [](const TColumn *c, TStreamValue &v) {
            v = TStreamValue::Boolean(c->PickListEx);
            return c->PickListEx;
        },
        [](TColumn *c, const TStreamValue &v) { c->PickListEx = v.AsBoolean(); });
    TStreamClassRegistry::Register(info);
}

// Both properties return true unconditionally. An empty collection and a Current of -1 are
// therefore written too, and a file always states them outright.
void registerWrapper()
{
    TStreamClassInfo info;
    info.ClassName = QStringLiteral("TColumnsWrapper");
    info.Properties = {
        StreamProperty<TColumnsWrapper>(
            QStringLiteral("Columns"),
            [](const TColumnsWrapper *w, TStreamValue &v) {
                QList<TStreamCollectionItem> items;
                for (int i = 0; i < w->Columns->Count(); ++i) {
                    TStreamCollectionItem it;
                    // The properties are looked up by the fixed name "TColumn", not by the item's
                    // own class, so the writing side uses the same property list as the reading
                    // side below.
                    it.Properties = StreamProperties(w->Columns->Items(i), QStringLiteral("TColumn"));
                    items.append(it);
                }
                v = TStreamValue::Collection(items);
                return true;
            },
            [](TColumnsWrapper *w, const TStreamValue &v) {
                if (v.Type != vaCollection)
                    throw EReadError(QStringLiteral("Invalid property value"));
                // The type is checked first, so a value of the wrong kind leaves the collection
                // alone. After that the old columns go and each item fills a freshly added one. An
                // error partway leaves the columns added so far, which is why LoadFromStream
                // points the wrapper at a temporary collection.
                w->Columns->Clear();
                for (const TStreamCollectionItem &it : v.Items)
                    ApplyStreamProperties(w->Columns->Add(), QStringLiteral("TColumn"), it.Properties);
            }),
        StreamProperty<TColumnsWrapper>(
            QStringLiteral("Current"),
            [](const TColumnsWrapper *w, TStreamValue &v) {
                v = TStreamValue::Integer(w->Current);
                return true;
            },
            [](TColumnsWrapper *w, const TStreamValue &v) { w->Current = int(v.AsInteger()); }),
    };
    TStreamClassRegistry::Register(info);
}

// Puts the name of the source into the message, which the errors raised by the property setters
// above do not contain.
[[noreturn]] void fail(const QString &source, const QString &what)
{
    throw EReadError(QStringLiteral("Error reading %1: %2").arg(source, what));
}

} // namespace gridcolumns_stream_cpp

// Must have run before properties are looked up by class name; saving and loading both call it
// themselves. std::call_once makes concurrent first calls wait for the one that registers, and
// lets a later call try again if that one throws.
void RegisterGridColumnStreamClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The title comes first because registerColumn reads its properties back from the
        // registry. In the reverse order the columns would lack those "Title." entries.
        gridcolumns_stream_cpp::registerTitle();
        gridcolumns_stream_cpp::registerColumn();
        gridcolumns_stream_cpp::registerWrapper();
    });
}

void TPowerDBGridColumns::SaveToStream(QByteArray &bytes) const
{
    RegisterGridColumnStreamClasses();
    // A collection may exist without a grid; it is then saved just as it stands.
    if (grid_) {
        grid_->BeginLayout();
        grid_->EndLayout();
    }
    gridcolumns_stream_cpp::TColumnsWrapper w;
    // The pointer is not const because reading fills the collection through it. The cast is
    // acceptable here since saving runs the getters only, and those just count and read the items.
    w.Columns = const_cast<TPowerDBGridColumns *>(this);
    for (int i = 0; i < Count(); ++i)
        if (items_[i]->SearchActive) {
            // The first column with an active search wins. If columns 2 and 4 are both active,
            // Current is 2; if none is, it keeps its initial -1.
            w.Current = i;
            break;
        }
    TStreamComponent tree;
    tree.ClassName = w.ClassName();
    tree.Properties = StreamProperties(&w, tree.ClassName);
    bytes = WriteComponentStream(tree);
}

void TPowerDBGridColumns::SaveToFile(const QString &fileName) const
{
    QByteArray bytes;
    // The bytes are complete before the file is opened. Opening truncates, so an exception raised
    // while streaming still leaves the previous file intact.
    SaveToStream(bytes);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    // A short write shows up as a smaller count. The explicit flush pushes out QFile's buffer
    // here, where a failure such as a full disk can still be reported; the destructor's close
    // could not report it.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EWriteError(QStringLiteral("Error writing %1: %2").arg(fileName, f.errorString()));
}

// Everything is read into a temporary collection and taken over by Assign only once all properties
// have been applied. A damaged stream, a wrong class or a bad value therefore throws before the
// existing columns are touched.
void TPowerDBGridColumns::LoadFromStream(const QByteArray &bytes, const QString &source)
{
    RegisterGridColumnStreamClasses();
    // The former value is remembered instead of assuming false, so a load started within another
    // one does not end the outer one's loading state.
    const bool wasLoading = Loading;
    Loading = true;
    {
        // Restores the flag when the block is left, also by an exception. The block ends before
        // SetupLookupColumns, so that call already runs with the former value.
        const auto restore = OnScopeExit([&] { Loading = wasLoading; });
        const TStreamComponent tree = ReadComponentData(bytes, source);
        if (tree.ClassName.compare(QLatin1String("TColumnsWrapper"), Qt::CaseInsensitive) != 0)
            gridcolumns_stream_cpp::fail(source, QStringLiteral("Class %1 is not a column list").arg(tree.ClassName));
        TPowerDBGridColumns temp(grid_);
        // The temporary is a collection of its own, so the flag is raised on it as well before its
        // columns are filled.
        temp.Loading = true;
        gridcolumns_stream_cpp::TColumnsWrapper w;
        w.Columns = &temp;
        // Only the applying of properties is wrapped, to add the source to its messages.
        // ReadComponentData was handed the source itself and the class check uses fail directly.
        try {
            ApplyStreamProperties(&w, w.ClassName(), tree.Properties);
        } catch (const EReadError &e) {
            gridcolumns_stream_cpp::fail(source, e.Message());
        }
        Assign(temp);
        // The index comes from the file and is checked against the columns now present. With three
        // columns 0 to 2 are accepted; -1 means no search column, and anything else is ignored.
        if (w.Current >= 0 && w.Current < Count())
            items_[w.Current]->SearchActive = true;
    }
    SetupLookupColumns();
}

void TPowerDBGridColumns::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    LoadFromStream(f.readAll(), fileName);
    // Reached only when loading did not throw, so after a failed load the grid keeps the file name
    // it had.
    if (grid_)
        grid_->SetColumnFileName(fileName);
}
