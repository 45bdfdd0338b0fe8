// The in-place editors of right values, offscreen: the registry walking the
// class tree, the enumeration, number, date and lookup editors binding,
// showing, cycling and validating values.
#include "orv_lib/rights/ui/rtedit.h"

#include "orv_lib/dbkernel/access/dbaccess.h"

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace test_rtedit_cpp {

// A domain access kind with three levels and no editor of its own, and one
// with its own editor.
const TRTValueClass *threeLevels()
{
    // A static object, so the class has one address for the whole run; classes are compared by
    // address. The highest value of 2 gives the levels 0 to 2, and the parent's Make builds its
    // values.
    static const TRTValueClass c(QStringLiteral("TRTThreeLevels"), TRTEnumVal::ClassType(), &TRTEnumVal::Make, 2);
    return &c;
}
const TRTValueClass *ownKind()
{
    // The highest value of 1 leaves two levels, which TOwnKindEdit shows as "Off" and "On".
    static const TRTValueClass c(QStringLiteral("TRTOwnKind"), TRTEnumVal::ClassType(), &TRTEnumVal::Make, 1);
    return &c;
}
class TOwnKindEdit : public TEnumEdit
{
    ORV_COMPONENT_CLASS(TOwnKindEdit, TEnumEdit)
public:
    using TEnumEdit::TEnumEdit;
    // Replaces only the text. Binding, cycling and the menu stay those of TEnumEdit.
    void ValueText(const IRTValuePtr &value, QString &text) override
    {
        text = value->AsEnum() ? QStringLiteral("On") : QStringLiteral("Off");
    }
};

class RightsEditors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Neither the three-level kind nor TRTStrVal gets an editor here. The first has to find
        // its parent's, and the second has to fail because no ancestor has one.
        TRTEdit::RegisterEditor<TEnumEdit>(TRTBoolVal::ClassType());
        TRTEdit::RegisterEditor<TEnumEdit>(TRTEnumVal::ClassType());
        TRTEdit::RegisterEditor<TRTMaskEdit>(TRTIntVal::ClassType());
        TRTEdit::RegisterEditor<TRTDateEdit>(TRTDateTimeVal::ClassType());
        TRTEdit::RegisterEditor<TOwnKindEdit>(ownKind());
    }
    void TearDown() override
    {
        TRTEdit::FinalizeEditors();
        // The factory installed by the lookup test captures that test's local variables by
        // reference, so it must not outlive the test.
        SetRTLookupFactory({});
        FinalizeRightsLookupTables();
    }
    // The cast is unchecked, so T has to be the editor registered for the value's class, or a base
    // of it. The editor is shown because a choice in the combo reaches the value only while the
    // editor is visible.
    template <class T>
    std::unique_ptr<T> editor(const IRTValuePtr &value)
    {
        std::unique_ptr<T> e(static_cast<T *>(TRTEdit::CreateEditor(value->ValueClass(), nullptr)));
        e->resize(260, 26);
        e->SetValue(value);
        e->show();
        return e;
    }
    // Saves a picture of the widget only when the environment variable names a directory;
    // otherwise it does nothing.
    static void shot(QWidget *w, const char *name)
    {
        const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (!out.isEmpty()) {
            EXPECT_TRUE(w->grab().save(QDir(out).filePath(QLatin1String(name))));
        }
    }
    // Puts the exception's class before its message, so a test can tell a rights error from one
    // raised by the list underneath. An empty string means nothing was raised.
    static QString error(const std::function<void()> &fn)
    {
        try {
            fn();
        } catch (const Exception &e) {
            return e.ClassName() + QStringLiteral(": ") + e.Message();
        }
        return QString();
    }
};

TEST_F(RightsEditors, TheRegistryPicksTheNearestClassesEditor)
{
    // TRTDBLookID has no entry of its own either; its search ends at the number editor registered
    // for TRTIntVal.
    const struct {
        const TRTValueClass *cls;
        const char *editor;
    } cases[] = {
        {TRTEnumVal::ClassType(), "TEnumEdit"},
        {threeLevels(), "TEnumEdit"},       // no editor of its own: its parent's
        {ownKind(), "TOwnKindEdit"},        // its own before its parent's
        {TRTDBLookID::ClassType(), "TRTMaskEdit"},
        {TRTBoolVal::ClassType(), "TEnumEdit"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRTEdit::FindEditorClass(c.cls)->Name, QLatin1String(c.editor)) << c.cls->ClassName().toStdString();

    std::unique_ptr<TRTEdit> e(TRTEdit::CreateEditor(ownKind(), nullptr));
    EXPECT_EQ(e->ClassName(), QStringLiteral("TOwnKindEdit"));

    // A class with no registered ancestor raises an error instead of giving null, so callers may
    // use the result without a check.
    EXPECT_EQ(error([] { TRTEdit::FindEditorClass(TRTStrVal::ClassType()); }),
              QStringLiteral("ERTError: Value class \"TRTStrVal\" has no registered edit"));
    // The value class alone is the key: a different editor for a class that already has one is
    // refused as a duplicate.
    EXPECT_EQ(error([] { TRTEdit::RegisterEditor<TRTMaskEdit>(TRTEnumVal::ClassType()); }),
              QStringLiteral("EStringListError: String list does not allow duplicates"));
}

TEST_F(RightsEditors, EnumerationEditorShowsCyclesAndAppliesLevels)
{
    // 4 is the highest of the five levels 0 to 4, which makes the next cycle step wrap around.
    IRTValuePtr level = TRTEnumVal::Create(4);
    auto e = editor<TEnumEdit>(level);
    EXPECT_EQ(e->ComboBox->count(), 5);
    EXPECT_EQ(e->ComboBox->currentText(), QStringLiteral("Создание + изменение + удаление"));
    EXPECT_EQ(e->GetValueImageIndex(level), 6);
    shot(e.get(), "rights-enum-editor.png");

    // The highest level wraps to no access.
    EXPECT_TRUE(e->CycleValue(level));
    EXPECT_EQ(level->AsEnum(), 0);
    EXPECT_EQ(e->TextOf(level), QStringLiteral("Нет доступа"));

    // The user's choice goes into the value, only while the editor shows.
    e->ComboBox->setCurrentIndex(2);
    EXPECT_EQ(level->AsEnum(), 2);
    // While the editor is hidden the combo moves to 3 but the value keeps 2, so changes to an
    // unseen editor do not leak into the right.
    e->hide();
    e->ComboBox->setCurrentIndex(3);
    EXPECT_EQ(level->AsEnum(), 2);
    e->show();

    // Booleans: "Нет"/"Да", negated by a cycle.
    IRTValuePtr flag = TRTBoolVal::Create(true);
    // The same editor now gets a value of another class, and its combo shrinks from five entries
    // to two.
    e->SetValue(flag);
    EXPECT_EQ(e->ComboBox->count(), 2);
    EXPECT_EQ(e->ComboBox->currentText(), QStringLiteral("Да"));
    EXPECT_TRUE(e->CycleValue(flag));
    EXPECT_FALSE(flag->AsBoolean());

    // The menu offers every value; a chosen item makes a new value.
    QMenu *menu = e->GetValueMenu(TRTEnumVal::ClassType());
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Просмотр"));
    // The item's index is the new value, and the class is the one the menu was last built for. The
    // editor is still bound to the boolean, yet the result is an enumeration at level 3.
    IRTValuePtr made = e->MakeMenuValue(3);
    EXPECT_EQ(made->ValueClass(), TRTEnumVal::ClassType());
    EXPECT_EQ(made->AsEnum(), 3);
}

TEST_F(RightsEditors, TheComboIsRefilledOnlyForAnotherClass)
{
    IRTValuePtr a = TRTEnumVal::Create(threeLevels(), 2);
    auto e = editor<TEnumEdit>(a);
    EXPECT_EQ(e->ComboBox->count(), 3);
    // A domain class cycles within its own highest level.
    EXPECT_TRUE(e->CycleValue(a));
    // The step wraps at this kind's own limit: after 2 comes 0, although the parent class goes on
    // to 4.
    EXPECT_EQ(a->AsEnum(), 0);

    // The changed text acts as a marker. It would disappear if binding another value of the same
    // class filled the combo again.
    e->ComboBox->setItemText(0, QStringLiteral("marked"));
    e->SetValue(TRTEnumVal::Create(threeLevels(), 1));
    EXPECT_EQ(e->ComboBox->itemText(0), QStringLiteral("marked"));
    EXPECT_EQ(e->ComboBox->currentIndex(), 1);
    e->SetValue(TRTEnumVal::Create(4));
    EXPECT_EQ(e->ComboBox->count(), 5);
    // Going back to the first class fills the combo again, so only the class bound last is
    // remembered.
    e->SetValue(TRTEnumVal::Create(threeLevels(), 1));
    EXPECT_EQ(e->ComboBox->count(), 3);
}

TEST_F(RightsEditors, NumberEditorRefusesNegativeAndNonNumericEntries)
{
    IRTValuePtr n = TRTIntVal::Create(12);
    auto e = editor<TRTMaskEdit>(n);
    EXPECT_EQ(e->MaskEdit->text(), QStringLiteral("12"));
    EXPECT_EQ(e->TextOf(n), QStringLiteral("12"));
    // -1 means that a number has no image, unlike the enumeration levels.
    EXPECT_EQ(e->GetValueImageIndex(n), -1);
    // The refused text itself becomes the message, so the empty entry gives an error with nothing
    // after the class name. The value must still be 12 after each attempt.
    for (const char *bad : {"-5", "abc", ""}) {
        e->MaskEdit->setText(QLatin1String(bad));
        EXPECT_EQ(error([&] { e->ApplyEdit(); }), QStringLiteral("ERTError: ") + QLatin1String(bad));
        EXPECT_EQ(n->AsInteger(), 12);
    }
    // Setting the text does not touch the value; only ApplyEdit checks it and writes it.
    e->MaskEdit->setText(QStringLiteral("42"));
    e->ApplyEdit();
    EXPECT_EQ(n->AsInteger(), 42);
}

TEST_F(RightsEditors, DateEditorStoresTheDateOrNothing)
{
    // The value holds a date with a time, so the day is taken at its start. The comparison after
    // the next change uses the same form.
    const TDateTime day = QDateTimeToDateTime(QDate(2026, 3, 14).startOfDay());
    IRTValuePtr d = TRTDateTimeVal::Create(day);
    auto e = editor<TRTDateEdit>(d);
    EXPECT_TRUE(e->CheckBox->isChecked());
    EXPECT_EQ(e->DatePicker->date(), QDate(2026, 3, 14));
    // The expected text comes from the current locale, so the test does not depend on the
    // machine's date format.
    EXPECT_EQ(e->TextOf(d), QLocale().toString(QDate(2026, 3, 14), QLocale::ShortFormat));
    shot(e.get(), "rights-date-editor.png");

    // Unlike the number editor, the date editor writes to the value at once and needs no
    // ApplyEdit.
    e->DatePicker->setDate(QDate(2026, 4, 1));
    EXPECT_EQ(d->AsDateTime(), QDateTimeToDateTime(QDate(2026, 4, 1).startOfDay()));
    // Unchecked: no date, shown as an empty text.
    e->CheckBox->setChecked(false);
    // Zero is the stored form of "no date". Binding such a value again must leave the box
    // unchecked.
    EXPECT_EQ(d->AsDateTime(), 0);
    EXPECT_EQ(e->TextOf(d), QString());
    e->SetValue(d);
    EXPECT_FALSE(e->CheckBox->isChecked());
}

// A lookup control over three fixed rows.
class TFakeLookup : public IRTLookupControl
{
public:
    // The label is a child of the owner, so Qt deletes it together with the editor.
    explicit TFakeLookup(QWidget *owner) : label(new QLabel(owner)) {}
    QWidget *Control() override { return label; }
    QVariant GetKeyValue() override { return key; }
    void ResolveKey(qint32 k) override
    {
        // Counted so that the test can prove that binding the same value again does not look the
        // row up once more.
        ++resolves;
        key = k;
        label->setText(CodeText());
    }
    QString CodeText() override
    {
        static const QMap<int, QString> rows{{1, QStringLiteral("Cardiology")}, {2, QStringLiteral("Surgery")}};
        // A key without a row gives an empty text, because QMap returns a default value for it.
        return rows.value(key.toInt());
    }
    bool Choosing() override { return false; }
    // Keeps each requested width instead of applying it, which lets the test see when a resize
    // arrives and with what value.
    void SetWidth(int width) override { widths << width; }
    QLabel *label;
    QVariant key;
    int resolves = 0;
    QList<int> widths;
};

// A lookup-id kind over the departments.
const TRTValueClass *departmentId()
{
    static const TRTValueClass c(QStringLiteral("TRTDepartmentID"), TRTDBLookID::ClassType(), &TRTDBLookID::Make);
    return &c;
}

TEST_F(RightsEditors, LookupEditorShowsTheRowsCodeOrAnErrorText)
{
    // The table belongs to the value class. The editor passes it to the factory, where the test
    // picks it up again.
    SetLookupTable(departmentId(), QStringLiteral("DEPARTMENTS"));
    IRTValuePtr id = TRTDBLookID::Create(departmentId(), 2);
    TDBAccess access;
    std::unique_ptr<TRTLookupEdit> e(CreateForm<TRTLookupEdit>());
    e->Access = &access;
    // No lookup control installed: the text says so and binding fails
    // without keeping the value.
    EXPECT_EQ(e->TextOf(id), QStringLiteral("Error. Value not found"));
    // Binding fails as a whole: after the error the editor holds no value, not one it is unable to
    // show.
    EXPECT_ANY_THROW(e->SetValue(id));
    EXPECT_EQ(e->GetBoundValue(), nullptr);

    QList<TFakeLookup *> made;
    QStringList tables;
    QList<TDBAccess *> accesses;
    // Records what the editor asks for on each call. The number of controls made shows later that
    // one control is used again and not replaced.
    SetRTLookupFactory([&](QWidget *owner, const QString &name, TDBAccess *a, const QString &table) {
        tables << table;
        accesses << a;
        auto *l = new TFakeLookup(owner);
        l->label->setObjectName(name);
        made << l;
        return l;
    });
    e->resize(200, 24);
    e->SetValue(id);
    e->show();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->label->objectName(), QStringLiteral("l0"));
    EXPECT_EQ(tables, QStringList{QStringLiteral("DEPARTMENTS")});
    EXPECT_EQ(accesses, QList<TDBAccess *>{&access});
    // An editor that was given no access makes no lookup.
    std::unique_ptr<TRTLookupEdit> unbound(CreateForm<TRTLookupEdit>());
    // The factory is installed by now, so the missing access alone causes the error. It is raised
    // before the factory is called, as the unchanged count shows.
    EXPECT_THROW(unbound->LookupFor(id), Exception);
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(e->TextOf(id), QStringLiteral("Surgery"));
    // Bound again at the same position: the same lookup, no new resolve.
    const int resolves = made[0]->resolves;
    e->SetValue(id);
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->resolves, resolves);

    // The user's choice goes into the value.
    made[0]->key = 1;
    made[0]->OnMasterSet();
    EXPECT_EQ(id->AsInteger(), 1);

    // A resize of the panel fits the lookup once the events are done.
    made[0]->widths.clear();
    e->resize(300, 24);
    // Nothing may arrive inside the resize call itself. The wait below runs the event loop, which
    // delivers the postponed request.
    EXPECT_TRUE(made[0]->widths.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !made[0]->widths.isEmpty(); }, 5000));
    // Several requests may have been queued, so only the last one has to match the final width.
    EXPECT_EQ(made[0]->widths.last(), e->Panel->width());
}

} // namespace test_rtedit_cpp
