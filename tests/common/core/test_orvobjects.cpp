/*
 * Exercises the base layer: exceptions with codes, owning wrappers, class information and the
 * tables and maps built on it, and a few common routines. Class information supplies hex names,
 * the tables store objects under such names, and the class maps put a class-based interface on the
 * same lookup. A lookup strategy decides whether a name must match directly or may resolve to the
 * nearest registered ancestor. Ownership is followed through a counter that rises when an object
 * is destroyed.
 */
#include "orv_lib/common/core/orvobjects.h"

#include <gtest/gtest.h>

namespace test_orvobjects_cpp {

// Adds one to the caller's counter on destruction, so the counter has to outlive the object.
struct Tracked : TObject {
    explicit Tracked(int *freed) : freed(freed) {}
    ~Tracked() override { ++*freed; }
    int *freed;
};

// A small class tree: TBaseForm <- TListForm <- TPatientListForm, and an
// unrelated TOther.
struct TBaseForm {
    // The macros supply the static ClassInfo() used below. The root form names no parent, so a
    // walk up the ancestors ends here.
    ORV_ROOT_CLASS_INFO(TBaseForm)
};
struct TListForm : TBaseForm {
    ORV_CLASS_INFO(TListForm, TBaseForm)
};
struct TPatientListForm : TListForm {
    ORV_CLASS_INFO(TPatientListForm, TListForm)
};
struct TOther {
    ORV_ROOT_CLASS_INFO(TOther)
};

struct Named : TObject {
    explicit Named(const QString &n) : n(n) {}
    QString n;
};

// Calls First itself, because a new iterator counts as done until then, and leaves the iterator
// past the end. The cast is unchecked: pass only iterators over lists of Named objects.
QStringList collect(const std::shared_ptr<IOrvIterator> &it)
{
    QStringList out;
    for (it->First(); !it->IsDone(); it->Next())
        out << static_cast<Named *>(it->Current())->n;
    return out;
}



TEST(OrvException, FullMessageAndRaisers)
{
    EXPECT_EQ(EOrvException(QStringLiteral("plain")).GetFullMessage(), QStringLiteral("plain"));
    // A code given to the constructor is put in front of the message; without one the full message
    // is just the text.
    EXPECT_EQ(EOrvException(QStringLiteral("bad"), -42).GetFullMessage(), QStringLiteral("<Code = -42>; bad"));
    try {
        // The class to throw is the template argument, and the last argument is the code. The
        // handler catches by the base class, yet ClassName still names the class that was thrown.
        RaiseOrvErrorFmt<ESingletonException>(QStringLiteral("%s gone (%d)"), {QStringLiteral("X"), 3}, 7);
        FAIL();
    } catch (const EOrvException &e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("ESingletonException"));
        EXPECT_EQ(e.Message(), QStringLiteral("X gone (3)"));
        EXPECT_EQ(e.Code, 7);
    }
    // The raised class derives from EHashtableException, so a handler for the base gets it as
    // well.
    EXPECT_THROW(RaiseOrvError<EHTableClassListException>(QStringLiteral("m")), EHashtableException);
    EXPECT_NO_THROW(CheckSingleton(false, QStringLiteral("m")));
    EXPECT_THROW(CheckSingleton(true, QStringLiteral("m")), ESingletonException);
    int dummy = 0;
    EXPECT_NO_THROW(CheckNotDestroyed(&dummy, QStringLiteral("m")));
    EXPECT_NO_THROW(CheckNotDestroyed(nullptr, QStringLiteral("m")));
    // Only the special marker address counts as destroyed. Null and an ordinary address both pass.
    EXPECT_THROW(CheckNotDestroyed(OrvDestroyedMarker(), QStringLiteral("m")), ESingletonException);
}

TEST(AutoDestroy, FreesOnLastReferenceUnlessReleased)
{
    int freed = 0;
    {
        std::shared_ptr<IOrvAutoDestroy> a = std::make_shared<TOrvAutoDestroyObject>(new Tracked(&freed));
        std::shared_ptr<IOrvAutoDestroy> copy = a;
        // Both pointers share one wrapper, so dropping the first frees nothing. The object goes
        // with the last one at the end of the block.
        a.reset();
        EXPECT_EQ(freed, 0);
        EXPECT_NE(copy->GetObject(), nullptr);
    }
    EXPECT_EQ(freed, 1);

    auto *kept = new Tracked(&freed);
    {
        auto w = std::make_shared<TOrvAutoDestroyObject>(kept);
        // The object is handed back to the caller: the wrapper is left with null and frees nothing
        // when it dies, so the test has to delete it.
        EXPECT_EQ(w->ReleaseObject(), kept);
        EXPECT_EQ(w->GetObject(), nullptr);
    }
    EXPECT_EQ(freed, 1);
    delete kept;

    auto w = std::make_shared<TOrvAutoDestroyObject>(new Tracked(&freed));
    // Frees at once instead of at the last reference. The count is 3 after the first object, the
    // deleted kept and this one; the pointer is cleared so the wrapper can't free it again.
    w->FreeObject();
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(w->GetObject(), nullptr);
}

TEST(AutoDestroy, StringListWrapperAndInterfaceQueries)
{
    std::shared_ptr<IOrvAutoDestroyStrings> s = NewAutoDestroyStringList();
    ASSERT_NE(s->Strings(), nullptr);
    s->Strings()->Add(QStringLiteral("x"));
    // Both getters return the same list, so the wrapper's ownership covers the one that callers
    // fill through Strings.
    EXPECT_EQ(s->GetObject(), s->Strings());

    auto obj = std::make_shared<TOrvAutoDestroyStringList>(new TStringList);
    EXPECT_TRUE(obj->Supports(IOrvAutoDestroy::IID));
    EXPECT_TRUE(obj->Supports(IOrvAutoDestroyStrings::IID));
    EXPECT_TRUE(obj->Supports(IID_IInterface));
    EXPECT_FALSE(obj->Supports(IOrvIterator::IID));
    EXPECT_NE(QueryInterface<IOrvAutoDestroyStrings>(obj), nullptr);
    EXPECT_EQ(QueryInterface<IOrvIterator>(obj), nullptr);
    auto plain = std::make_shared<TOrvAutoDestroyObject>(nullptr);
    // An interface the object does not support gives a null pointer, not an exception, so callers
    // must test the result.
    EXPECT_EQ(QueryInterface<IOrvAutoDestroyStrings>(plain), nullptr);
    EXPECT_EQ(IOrvAutoDestroy::IID.toString(), QStringLiteral("{fd54b938-421a-41d7-8b3a-41affe5f529f}"));
}

TEST(ClassInfo, HexNamesReadBackOnlyToRegisteredClasses)
{
    TOrvClass c = TPatientListForm::ClassInfo();
    EXPECT_EQ(c->Name(), QStringLiteral("TPatientListForm"));
    EXPECT_TRUE(c->InheritsFrom(TBaseForm::ClassInfo()));
    EXPECT_FALSE(TBaseForm::ClassInfo()->InheritsFrom(c));
    const QString hex = ClassToHexName(c);
    EXPECT_EQ(hex, hex.toUpper());
    // The name is upper-case hex without leading zeros. Reading it back also accepts a leading
    // dollar sign.
    EXPECT_FALSE(hex.startsWith(QLatin1Char('0')));
    EXPECT_EQ(HexNameToClass(hex), c);
    EXPECT_EQ(HexNameToClass(QLatin1Char('$') + hex), c);
    EXPECT_EQ(ClassToHexName(nullptr), QString());
    // Valid hex is not enough: 1 names no registered class and gives null. The last text has 18
    // digits, more than a 64-bit value holds, and must be refused rather than cut short.
    for (const char *bad : {"", "$", "xyz", "1", "FFFFFFFFFFFFFFFFFF"})
        EXPECT_EQ(HexNameToClass(QString::fromLatin1(bad)), nullptr) << bad;
    {
        // Constructing the info registers the class, so its name resolves here without any further
        // call.
        TOrvClassInfo temp(QStringLiteral("TTemp"), nullptr);
        EXPECT_EQ(HexNameToClass(ClassToHexName(&temp)), &temp);
    }
}

TEST(TableClassList, LookupRemoveAndLastLookup)
{
    // The list only borrows these local objects. They are declared before it and so outlive it.
    Named a(QStringLiteral("a")), b(QStringLiteral("b"));
    TOrvTableClassList list;
    EXPECT_TRUE(list.IsEmpty());
    list.Add(QStringLiteral("Alpha"), &a);
    list.Add(QStringLiteral("Beta"), &b);
    EXPECT_EQ(list.Count(), 2);
    // Names are compared without regard to case.
    EXPECT_EQ(list.Lookup(QStringLiteral("ALPHA")), &a);
    EXPECT_EQ(list.Lookup(QStringLiteral("gamma")), nullptr);
    EXPECT_TRUE(list.IsRegistered(QStringLiteral("beta"), &b));
    EXPECT_FALSE(list.IsRegistered(QStringLiteral("beta"), &a));
    // An unknown name is not the same as a name registered with a null object, so this gives
    // false.
    EXPECT_FALSE(list.IsRegistered(QStringLiteral("gamma"), nullptr));
    int index = -1;
    EXPECT_TRUE(list.Find(QStringLiteral("beta"), nullptr, index));
    EXPECT_EQ(index, 1);
    // The remembered lookup is forgotten by a removal.
    EXPECT_TRUE(list.Remove(QStringLiteral("Alpha")));
    EXPECT_FALSE(list.Remove(QStringLiteral("Alpha")));
    // Beta moved from index 1 to 0 when Alpha went. A remembered index kept across the removal
    // would point past the end.
    EXPECT_EQ(list.Lookup(QStringLiteral("beta")), &b);
    EXPECT_TRUE(list.Find(QStringLiteral("beta"), nullptr, index));
    EXPECT_EQ(index, 0);
    // The default strategy returns the name unchanged, whether or not the table holds it.
    EXPECT_EQ(list.ResolveName(QStringLiteral("whatever")), QStringLiteral("whatever"));

    TOrvTableClassList sorted(true);
    sorted.Add(QStringLiteral("b"), &b);
    sorted.Add(QStringLiteral("a"), &a);
    EXPECT_EQ(sorted.GetObject(0), &a);
    try {
        // A sorted table refuses a name that differs only in case. The refused Add leaves the
        // count at 2.
        sorted.Add(QStringLiteral("A"), &b);
        FAIL();
    } catch (const EHTableClassListException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("String list does not allow duplicates"));
    }
    EXPECT_EQ(sorted.Count(), 2);
}

TEST(TableClassList, InheritStrategyFindsTheNearestRegisteredAncestor)
{
    Named base(QStringLiteral("base")), list(QStringLiteral("list"));
    TOrvTableClassList table(false, TOrvTableClassListInheritClassLookupStrategy::Instance());
    // Entries must be stored under hex class names here, since the strategy turns the name back
    // into a class to walk its ancestors. Text that names no class finds nothing.
    table.Add(ClassToHexName(TBaseForm::ClassInfo()), &base);
    const QString patient = ClassToHexName(TPatientListForm::ClassInfo());

    EXPECT_EQ(table.Lookup(patient), &base);
    // patient was just resolved to the TBaseForm entry. Adding a nearer ancestor must drop that
    // remembered answer, or the next lookup would still give base.
    table.Add(ClassToHexName(TListForm::ClassInfo()), &list);
    EXPECT_EQ(table.Lookup(patient), &list); // the nearest ancestor wins
    EXPECT_EQ(table.ResolveName(patient), ClassToHexName(TListForm::ClassInfo()));
    EXPECT_EQ(table.Lookup(ClassToHexName(TOther::ClassInfo())), nullptr);
    EXPECT_EQ(table.ResolveName(ClassToHexName(TOther::ClassInfo())), QString());
    EXPECT_EQ(table.Lookup(QStringLiteral("not a class")), nullptr);

    // The subclass's lookup is remembered under its own name, but only for
    // the strategy that found it: the plain name is not in the table.
    int index = -1;
    EXPECT_TRUE(table.Find(patient, nullptr, index));
    // The index is that of the ancestor's entry, not one made for patient itself.
    EXPECT_EQ(table.GetObject(index), &list);
    EXPECT_FALSE(table.Contains(patient, TOrvTableClassListLazyLookupStrategy::Instance()));
    EXPECT_TRUE(table.Contains(patient));

    // A lazy table can be asked with the inherit strategy.
    TOrvMapClassToObjectList lazy;
    lazy.Add(TListForm::ClassInfo(), &list);
    // By default only the exact class matches; the strategy passed in the next call applies to
    // that call.
    EXPECT_FALSE(lazy.Contains(TPatientListForm::ClassInfo()));
    EXPECT_TRUE(lazy.Contains(TPatientListForm::ClassInfo(), TOrvTableClassListInheritClassLookupStrategy::Instance()));
}

TEST(TableClassList, IteratorsAndAssign)
{
    Named a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
    TOrvTableClassList list;
    auto empty = list.GetIterator();
    EXPECT_TRUE(empty->IsDone());
    empty->First();
    EXPECT_TRUE(empty->IsDone());

    list.Add(QStringLiteral("z"), &a);
    list.Add(QStringLiteral("y"), &b);
    auto it = list.GetIterator();
    EXPECT_TRUE(it->IsDone()); // until First
    EXPECT_EQ(collect(it), (QStringList{"a", "b"}));
    // collect left the iterator past the last entry, where Current throws instead of returning
    // null.
    EXPECT_THROW(it->Current(), EStringListError);

    TOrvTableClassList sortedTarget(true);
    sortedTarget.Add(QStringLiteral("old"), &c);
    EXPECT_EQ(sortedTarget.Lookup(QStringLiteral("old")), &c);
    // Replaces the contents, forgets the remembered lookup of old and keeps the target sorted: z
    // and y arrive as y and z, so the objects come out as b, a.
    list.AssignTo(&sortedTarget);
    EXPECT_EQ(sortedTarget.Lookup(QStringLiteral("old")), nullptr);
    EXPECT_TRUE(sortedTarget.Sorted());
    EXPECT_EQ(collect(sortedTarget.GetIterator()), (QStringList{"b", "a"}));

    Named other(QStringLiteral("other"));
    try {
        list.AssignTo(&other);
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot assign a TOrvTableClassList to a ")));
    }

    TOrvTableClassList duplicates;
    duplicates.Add(QStringLiteral("x"), &a);
    duplicates.Add(QStringLiteral("X"), &b);
    TOrvTableClassList into;
    // Neither table is sorted, so x and X may stand side by side and are copied without an error.
    EXPECT_NO_THROW(duplicates.AssignTo(&into));
    EXPECT_EQ(into.Count(), 2);
}

TEST(ClassMaps, ClassToClassAndClassToObject)
{
    TOrvMapClassList editors(false, TOrvTableClassListInheritClassLookupStrategy::Instance());
    editors.Add(TBaseForm::ClassInfo(), TOther::ClassInfo());
    EXPECT_EQ(editors.Lookup(TPatientListForm::ClassInfo()), TOther::ClassInfo());
    // IsRegistered goes through the strategy too: TListForm was not added itself and answers with
    // the TBaseForm entry.
    EXPECT_TRUE(editors.IsRegistered(TListForm::ClassInfo(), TOther::ClassInfo()));
    EXPECT_FALSE(editors.IsRegistered(TListForm::ClassInfo(), TListForm::ClassInfo()));
    EXPECT_EQ(editors.Lookup(TOther::ClassInfo()), nullptr);

    TOrvMapClassList copy;
    editors.AssignTo(&copy);
    EXPECT_EQ(copy.Lookup(TBaseForm::ClassInfo()), TOther::ClassInfo());
    EXPECT_EQ(copy.Lookup(TListForm::ClassInfo()), nullptr); // lazy strategy of its own
    EXPECT_TRUE(editors.Remove(TBaseForm::ClassInfo()));
    EXPECT_TRUE(editors.IsEmpty());

    int freed = 0;
    {
        // true makes the map own its objects: Clear frees the first two, and the map's end frees
        // the one added afterwards, which makes 3.
        TOrvMapClassToObjectList owning(true);
        owning.Add(TBaseForm::ClassInfo(), new Tracked(&freed));
        owning.Add(TOther::ClassInfo(), new Tracked(&freed));
        EXPECT_EQ(owning.Count(), 2);
        int n = 0;
        auto it = owning.GetIterator();
        for (it->First(); !it->IsDone(); it->Next())
            n += it->Current() != nullptr;
        EXPECT_EQ(n, 2);
        owning.Clear();
        EXPECT_EQ(freed, 2);
        EXPECT_TRUE(owning.IsEmpty());
        owning.Add(TOther::ClassInfo(), new Tracked(&freed));
    }
    EXPECT_EQ(freed, 3);
    Tracked kept(&freed);
    {
        // A borrowing map must leave kept alone when it ends, so the count stays at 3.
        TOrvMapClassToObjectList borrowing(false);
        borrowing.Add(TOther::ClassInfo(), &kept);
        EXPECT_EQ(borrowing.Lookup(TOther::ClassInfo()), &kept);
    }
    EXPECT_EQ(freed, 3);
}

TEST(CommonRoutines, ListsAndFileNames)
{
    // The flags ask for sorting and for no duplicates, which is why b then a reads back with a
    // first and A clashes with a.
    auto sorted = NewStringList(true, true);
    sorted->Add(QStringLiteral("b"));
    sorted->Add(QStringLiteral("a"));
    EXPECT_EQ(sorted->Get(0), QStringLiteral("a"));
    EXPECT_THROW(sorted->Add(QStringLiteral("A")), EStringListError);
    auto plain = NewStringList();
    EXPECT_FALSE(plain->Sorted());

    int freed = 0;
    TStringList owning(true);
    owning.AddObject(QStringLiteral("x"), new Tracked(&freed));
    owning.AddObject(QStringLiteral("y"), new Tracked(&freed));
    owning.Add(QStringLiteral("z"));
    // The list owns its objects, so freeing them and then clearing could free them twice; the
    // count of 2 rules that out. Entry z has no object and is passed over, as is a null list.
    FreeListObjects(&owning); // each object freed once, even by an owning list
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(owning.Count(), 0);
    FreeListObjects(nullptr);

    // True as soon as one character of the second text occurs in the first.
    EXPECT_TRUE(HasAny(QStringLiteral("a;b"), QStringLiteral(",;")));
    EXPECT_FALSE(HasAny(QStringLiteral("ab"), QStringLiteral(",;")));
    EXPECT_FALSE(HasAny(QString(), QStringLiteral(",")));

    struct Case {
        // name is the answer expected from IsValidFileName, path_ the one from IsValidFilePath.
        // The path check allows only a root before the name: a drive, a backslash or a server
        // share. One folder more, as in C:\dir\report.xls, is refused by both.
        const char *path;
        bool name;
        bool path_;
    } cases[] = {
        {"report.xls", true, true},
        {"what?.txt", true, true}, // '?' is not among the refused characters
        {"a<b", false, false},
        {"C:\\report.xls", false, true},
        {"C:report.xls", false, true},
        {"\\report.xls", false, true},
        {"C:\\dir\\report.xls", false, false},
        {"\\\\server\\share\\report.xls", false, true},
        {"\\\\server\\share\\dir\\report.xls", false, false},
        {"dir/report.xls", false, false},
        {"a|b", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsValidFileName(QString::fromLatin1(c.path)), c.name) << c.path;
        EXPECT_EQ(IsValidFilePath(QString::fromLatin1(c.path)), c.path_) << c.path;
    }
}

TEST(CommonRoutines, ShellExecuteMessages)
{
    EXPECT_EQ(ShellExecuteErrorMessage(2, QStringLiteral("x.doc")),
              QStringLiteral("The specified file <x.doc> was not found."));
    EXPECT_EQ(ShellExecuteErrorMessage(26, QStringLiteral("x.doc")), QStringLiteral("A sharing violation occurred."));
    // A file name that itself contains a format mark must come out unchanged, so the finished
    // message must not be formatted a second time.
    EXPECT_EQ(ShellExecuteErrorMessage(31, QStringLiteral("a%sb")),
              QStringLiteral("There is no application associated with the given file name extension <a%sb>."));
    // A code without a text of its own falls back to a message that carries the number.
    EXPECT_EQ(ShellExecuteErrorMessage(17, QStringLiteral("x.doc")),
              QStringLiteral("Unknown Error 17 in function OrvCommonRoutins.OpenFileViaShellExecute()"));
}

} // namespace test_orvobjects_cpp
