// The filter window of document lists over a fake parameter form (caption
// and default-set rules, Enter in a parameter combo, the sort page whose
// choice is kept in forms.ini) and the active-filter picker's
// find-as-you-type.
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/listconfig.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_filterpickers_cpp {

// ------------------------------------------------------------ the picker

QStringList visibleAliases(TFindFilterDlg &d)
{
    // Walks the picker's filtered data set F from the first record to the end and reads FALIAS at
    // each stop, so the result holds the rows that pass the current filter. The walk leaves F past
    // its last row, so a caller that needs the current row must read it beforehand.
    QStringList out;
    for (d.F->First(); !d.F->Eof(); d.F->Next())
        out << d.FALIAS();
    // The default sort is case-sensitive and puts capitals before small letters, so the five
    // aliases come out as AB, Q, abab, xab, xaby. The expected lists must be written in that
    // order.
    out.sort();
    return out;
}

// One dialog object serves the whole test, so it also checks that a run leaves nothing behind that
// would spoil the next. Each Execute blocks in the dialog's own event loop, and the typing and
// clicking are therefore queued before the call.
TEST(FindFilterDlg, FindAsYouTypeOnAliasAndTitle)
{
    // Each item is "alias=title". The letters ab sit at the start, middle or end of the aliases
    // and inside the title of Q, whose alias lacks them, so a filter applied to the wrong column
    // gives a different list.
    const QStringList items{QStringLiteral("xaby=First"), QStringLiteral("AB=Second"), QStringLiteral("xab=Third"),
                            QStringLiteral("abab=Fourth"), QStringLiteral("Q=Ищет ab здесь")};
    TFindFilterDlg d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Активные фильтры"));
    EXPECT_EQ(d.fNameOP->currentText(), QStringLiteral("Начинается"));
    // The mode is used directly as the index in the operator combo, so the fo constants must match
    // the order of its entries. The ends-with case expects abab to be left out: its first ab is at
    // position 0, and that first match is what counts, as with ABTAB in the table picker's tests.
    const struct {
        bool title;
        int mode;
        const char *pattern;
        QStringList expected;
    } cases[] = {
        {false, foStartsWith, "ab", {QStringLiteral("AB"), QStringLiteral("abab")}},
        {false, foContains, "ab", {QStringLiteral("AB"), QStringLiteral("abab"), QStringLiteral("xab"),
                                   QStringLiteral("xaby")}},
        {false, foEndsWith, "ab", {QStringLiteral("AB"), QStringLiteral("xab")}},
        {true, foContains, "AB", {QStringLiteral("Q")}},
        {true, foStartsWith, "", {QStringLiteral("AB"), QStringLiteral("Q"), QStringLiteral("abab"),
                                  QStringLiteral("xab"), QStringLiteral("xaby")}},
    };
    for (const auto &c : cases) {
        QStringList seen;
        // Runs once Execute has entered its event loop. The lambda has to close the dialog itself,
        // or Execute would not return. Its references to seen and c stay valid because Execute
        // returns within the same pass of the loop.
        QTimer::singleShot(0, [&] {
            QLineEdit *edit = c.title ? d.fTitle : d.fName;
            (c.title ? d.fTitleOP : d.fNameOP)->setCurrentIndex(c.mode);
            QTest::keyClicks(edit, QLatin1String(c.pattern));
            // Taken while the dialog is still open and the filter just typed is in force.
            seen = visibleAliases(d);
            QTest::mouseClick(d.bCancel, Qt::LeftButton);
        });
        EXPECT_FALSE(d.Execute(&items));
        EXPECT_EQ(seen, c.expected) << c.pattern << " mode " << c.mode << " title " << c.title;
        // A case changes one of the two operators, so both go back to the first entry. The edit
        // texts are deliberately not cleared here: if the next run kept "ab", typing it again
        // would give "abab" and the contains case would find one alias instead of four.
        d.fNameOP->setCurrentIndex(0);
        d.fTitleOP->setCurrentIndex(0);
    }

    // OK takes the current row; a preset row is where the picker starts.
    d.LocateField = QStringLiteral("ALIAS");
    // xab is the third item, so OK without any move returns it only if the picker started on the
    // located row and not on the first one.
    d.LocateValue = QStringLiteral("xab");
    QTimer::singleShot(0, [&] { QTest::mouseClick(d.bOk, Qt::LeftButton); });
    ASSERT_TRUE(d.Execute(&items));
    EXPECT_EQ(d.FALIAS(), QStringLiteral("xab"));
    EXPECT_EQ(d.FTITLE(), QStringLiteral("Third"));

    // No list: false at once; an empty list: false even on OK.
    EXPECT_FALSE(d.Execute(nullptr));
    // Unlike the null list, an empty list does open the dialog, so a click has to be queued for
    // it. A click queued for the null call would find no event loop there and fire in a later one.
    const QStringList none;
    QTimer::singleShot(0, [&] { QTest::mouseClick(d.bOk, Qt::LeftButton); });
    EXPECT_FALSE(d.Execute(&none));
}

// --------------------------------------------------------- filter window

class FakeParams : public QWidget, public IStatParamsForm
{
public:
    // The combo stands for a parameter control: ApplyFilters logs its text, and FocusFirstParam
    // puts the focus in it for the Enter and Escape checks.
    FakeParams()
    {
        auto *l = new QVBoxLayout(this);
        combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cbParam"));
        combo->addItems({QStringLiteral("All"), QStringLiteral("Open")});
        l->addWidget(combo);
        // Created without a parent, since its place is on the dialog's tool bar. DockParamToolbar
        // hands it over, and from then on the tool bar may delete it.
        saveButton = new QPushButton(QStringLiteral("Save"));
        // The lambda captures the form, while the connection lives as long as the button. It
        // cannot run on a dead form because the destructor deletes the button too.
        QObject::connect(saveButton, &QPushButton::clicked, saveButton, [this] {
            if (save)
                save();
        });
    }
    // Either side may go first. If the tool bar has already deleted the button, the QPointer is
    // null and the delete does nothing; otherwise the button is removed here.
    ~FakeParams() override { delete saveButton.data(); }
    void DockParamToolbar(QToolBar *Bar, int Position) override
    {
        // value() gives a null action when Position is past the end, and insertWidget then appends
        // the button, so an empty tool bar works as well.
        Bar->insertWidget(Bar->actions().value(Position), saveButton);
        calls << QStringLiteral("dock");
    }
    QString GetOwnerCaption(int OwnerId) override { return QStringLiteral("Owner %1").arg(OwnerId); }
    void ApplyFilters() override { calls << QStringLiteral("apply ") + combo->currentText(); }
    void SaveParamSetAs() override
    {
        calls << QStringLiteral("save as");
        // Stands for the user saving under some name: the form's default set changes to whatever
        // the test put in saveAsDefault, and the dialog can read it back through DefaultSetName.
        defaultName = saveAsDefault;
    }
    void SaveDefaultModel(const QString &Name) override { calls << QStringLiteral("default [%1]").arg(Name); }
    void EditInputOrder() override { calls << QStringLiteral("input order"); }
    void RefreshActiveFilters() override { calls << QStringLiteral("refresh"); }
    void FocusFirstParam() override { combo->setFocus(); }
    QString GetReport() override { return QStringLiteral("Items report"); }
    QString DefaultSetName() const override { return defaultName; }
    void SetDefaultSetName(const QString &Name) override
    {
        defaultName = Name;
        calls << QStringLiteral("set default [%1]").arg(Name);
    }
    int DefaultSetOwner() const override { return defaultOwner; }
    TDBCache *DataSet() override { return cache; }
    void SetSaveHandler(const std::function<void()> &Handler) override { save = Handler; }
    // The handler is kept so that a test can call loaded(name, owner) itself and play the loading
    // of a parameter set without any stored sets.
    void SetParamSetLoadedHandler(const std::function<void(const QString &, int)> &Handler) override
    {
        loaded = Handler;
    }

    QComboBox *combo;
    QPointer<QPushButton> saveButton;
    // Log of the calls the dialog makes, in order. Docking and loading add entries too, so tests
    // clear it just before the step they check.
    QStringList calls;
    QString defaultName = QStringLiteral("Mine");
    QString saveAsDefault = QStringLiteral("Mine");
    int defaultOwner = 3;
    TDBCache *cache = nullptr;
    std::function<void()> save;
    std::function<void(const QString &, int)> loaded;
};

class DBFilter : public kernel_db::StandinAccessTest
{
protected:
    DBFilter() : StandinAccessTest(QStringLiteral("dbfilter")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The hook is given the whole form as the scroll box's content. The cast down is valid
        // because open() passes nothing but a FakeParams, and setWidget makes the scroll area the
        // owner of the form.
        PlaceRequiredParamControlsHook() = [](QWidget *, QScrollArea *box, IStatParamsForm *p) {
            box->setWidget(static_cast<FakeParams *>(p));
        };
    }
    void TearDown() override
    {
        // The hook is global and must not reach into other tests. The dialog goes before the cache
        // is detached because its form holds a pointer to that cache, and the cache lets go of the
        // request before the base class tears down the database side.
        PlaceRequiredParamControlsHook() = nullptr;
        dlg.reset();
        cache.SetRequest(nullptr);
        StandinAccessTest::TearDown();
    }
    // A second call in one test destroys the previous dialog together with its form, so references
    // from the earlier call are dead afterwards and params points to the new form.
    TDBFilter &open()
    {
        dlg = std::make_unique<TDBFilter>();
        params = new FakeParams;
        // Set before SetParamsForm, so the form can already answer DataSet() when the dialog
        // receives it.
        params->cache = &cache;
        dlg->SetParamsForm(params);
        dlg->SetCaptionBase(QStringLiteral("Items"));
        return *dlg;
    }
    // ITEMS(ITEMS_ID, NAME, QTY) with a cache over it.
    void items()
    {
        // The rows describing ITEMS must be in the metadata tables before LoadMetadata, and the
        // metadata must be loaded before the request is built on the table and the cache opened.
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('ITEMS', 'ITEMS_ID', '', 'T')");
        const char *const fields[][3] = {{"ITEMS_ID", "int not null primary key", "1"},
                                         {"NAME", "varchar(30)", "3"},
                                         {"QTY", "int", "1"}};
        // Raised before use, so the three fields get ORD 1, 2 and 3 in the order of the array.
        int ord = 0;
        for (const auto &f : fields) {
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('ITEMS', %1, %2, %3, 'F', 'T', 30, '')")
                               .arg(SqlStr(QLatin1String(f[0])), QString::number(++ord), QLatin1String(f[2])));
        }
        access.ExecSQL("create table ITEMS(ITEMS_ID int not null primary key, NAME varchar(30), QTY int)");
        access.ExecSQL("insert into ITEMS values (1, 'Bandage', 3), (2, 'Syringe', 1)");
        access.LoadMetadata();
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName(QStringLiteral("ITEMS"));
        for (const auto &f : fields) {
            TSelectItem *s = request.Select().Add();
            s->SetText(QLatin1String(f[0]));
            s->SetOrigin(QStringLiteral("ITEMS"));
        }
        cache.SetRequest(&request);
        cache.Open();
    }

    test_support::FormsFolders forms;
    // Members are destroyed in reverse order: the dialog first, then the cache, then the request
    // that the cache points to. Keep this order when adding members.
    TDBRequest request;
    TDBCache cache;
    std::unique_ptr<TDBFilter> dlg;
    FakeParams *params = nullptr;
};

TEST_F(DBFilter, CaptionAndDefaultSetFollowTheLoadedSet)
{
    TDBFilter &d = open();
    EXPECT_EQ(params->calls, QStringList{QStringLiteral("dock")});
    EXPECT_EQ(d.ToolBar1->widgetForAction(d.ToolBar1->actions().at(0)), params->saveButton);
    EXPECT_EQ(d.sbUserParams->widget(), params);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Items - Параметры запроса"));
    EXPECT_FALSE(d.fDefault->isEnabled());
    EXPECT_EQ(d.GetFilterTitle(), QStringLiteral("Items"));

    // The fake's default is "Mine" of owner 3. Loading "mine" still ticks the box, so names are
    // compared without regard to case, while the owner must be equal.
    params->loaded(QStringLiteral("mine"), 3);
    EXPECT_TRUE(d.fDefault->isEnabled());
    EXPECT_TRUE(d.fDefault->isChecked());
    EXPECT_TRUE(d.WasDefault);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Items - Параметры запроса: mine - [Owner 3]"));
    EXPECT_EQ(d.GetFilterTitle(), QStringLiteral("Items - Параметры запроса: mine - [Owner 3]"));
    // Same name, another owner: not the default.
    params->loaded(QStringLiteral("Mine"), 4);
    EXPECT_FALSE(d.fDefault->isChecked());
    // An empty name means that no set is loaded: there is nothing to make the default, so the box
    // is disabled as well as unticked, and the title falls back to the bare caption.
    params->loaded(QString(), 0);
    EXPECT_FALSE(d.fDefault->isEnabled());
    EXPECT_FALSE(d.fDefault->isChecked());
    EXPECT_EQ(d.GetFilterTitle(), QStringLiteral("Items"));
}

TEST_F(DBFilter, ClosingSavesTheDefaultSetChoice)
{
    const struct {
        const char *set;
        int owner;
        bool tick;
        QStringList saved;
    } cases[] = {
        // the default set unticked: an empty default
        {"Mine", 3, false, {QStringLiteral("default []")}},
        // another set ticked: it becomes the default
        {"Other", 3, true, {QStringLiteral("default [Other]")}},
        // neither default nor ticked: nothing is written
        {"Other", 3, false, {}},
    };
    for (const auto &c : cases) {
        TDBFilter &d = open();
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        params->loaded(QLatin1String(c.set), c.owner);
        // Loading Mine ticks the box by itself, so the first case clicks to untick it. Other loads
        // unticked: the second case clicks, the third leaves it alone.
        if (d.fDefault->isChecked() != c.tick)
            QTest::mouseClick(d.fDefault, Qt::LeftButton);
        params->calls.clear();
        // Closed with Cancel on purpose: the default-set choice is written on closing, even when
        // the parameters themselves are not applied.
        QTest::mouseClick(d.bCancel, Qt::LeftButton);
        EXPECT_EQ(d.ModalResult, 2);
        EXPECT_EQ(params->calls, c.saved) << c.set << c.tick;
    }
}

TEST_F(DBFilter, SaveButtonKeepsTheDefaultTick)
{
    TDBFilter &d = open();
    params->loaded(QStringLiteral("Other"), 3);
    QTest::mouseClick(d.fDefault, Qt::LeftButton);
    // The ticked set is Other, and the save comes back with "other", which still matches when case
    // is ignored, so the tick stays. The second save comes back with "Another", and the tick goes.
    params->saveAsDefault = QStringLiteral("other");
    params->calls.clear();
    params->saveButton->click();
    // The order matters: the ticked name has to reach the form before SaveParamSetAs, which in the
    // fake overwrites the default name.
    EXPECT_EQ(params->calls, (QStringList{QStringLiteral("set default [Other]"), QStringLiteral("save as")}));
    EXPECT_TRUE(d.fDefault->isChecked());
    params->saveAsDefault = QStringLiteral("Another");
    params->saveButton->click();
    EXPECT_FALSE(d.fDefault->isChecked());
}

TEST_F(DBFilter, EnterInAParameterComboApplies)
{
    TDBFilter &d = open();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(params->calls.contains(QStringLiteral("refresh")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return params->combo->hasFocus(); }));
    // Moves off the initial "All", so that "apply Open" proves the combo's current choice was
    // used.
    params->combo->setCurrentIndex(1);
    params->calls.clear();
    QTest::keyClick(params->combo, Qt::Key_Return);
    EXPECT_EQ(d.ModalResult, 1);
    // The apply must be the first call after Enter. value(0) yields an empty string for an empty
    // log, so a missing call fails the check without reading out of range.
    EXPECT_EQ(params->calls.value(0), QStringLiteral("apply Open"));

    // Escape in the combo cancels.
    TDBFilter &e = open();
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    ASSERT_TRUE(QTest::qWaitFor([&] { return params->combo->hasFocus(); }));
    QTest::keyClick(params->combo, Qt::Key_Escape);
    EXPECT_EQ(e.ModalResult, 2);
    // The tool bar's settings button opens the input order.
    params->calls.clear();
    e.tbConfig->trigger();
    EXPECT_EQ(params->calls, QStringList{QStringLiteral("input order")});
}

TEST_F(DBFilter, SortPageIsAppliedAndKeptInFormsIni)
{
    items();
    TDBFilter &d = open();
    EXPECT_FALSE(d.PC->tabBar()->isVisible());
    d.SetOrderVisible(true);
    // Set before the window is shown, so the sort page has an order to start from: QTY is already
    // in its list when the test looks at it.
    cache.SetIndexFieldNames(QStringLiteral("QTY"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(d.PC->tabBar()->isVisible());
    ASSERT_NE(d.OrderFrame, nullptr);
    EXPECT_EQ(d.OrderFrame->OrdIntList, QStringList{QStringLiteral("QTY")});
    d.PC->setCurrentWidget(d.pgOrder);
    // The button moves the current row of the field list, so NAME is located first. It is added
    // after QTY, which gives "QTY;NAME" once the list is joined with semicolons.
    ASSERT_TRUE(d.OrderFrame->TFields->Locate(QStringLiteral("NAME"), QStringLiteral("NAME"), {}));
    QTest::mouseClick(d.OrderFrame->tbIn, Qt::LeftButton);
    EXPECT_EQ(d.OrderFrame->OrdIntList, (QStringList{QStringLiteral("QTY"), QStringLiteral("NAME")}));
    QTest::mouseClick(d.bOk, Qt::LeftButton);
    EXPECT_EQ(d.ModalResult, 1);
    EXPECT_EQ(cache.IndexFieldNames(), QStringLiteral("QTY;NAME"));
    FreeIniFileCash();
    TIniFileFake ini(KrnEnv().UserFormsPath + QStringLiteral("forms.ini"));
    // The section is the text the form returns from GetReport. The empty default makes a missing
    // key fail the comparison.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Items report"), QStringLiteral("ITEMS_ORDER"), QString()),
              QStringLiteral("QTY;NAME"));
}

} // namespace test_filterpickers_cpp
