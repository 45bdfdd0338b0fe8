// The lookup's search button: the click's flow with Handled, the chooser's
// view of the search rows (client filter and request condition only while
// it runs), the administrator menu and LookupChooseKey.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"

#include "tests/proto/lookup/lookup_fixture.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_lookupbutton {

// Lookups here have no data source: what the button and the chooser do is read from the lookup's
// own keys and texts. The window isn't shown, and the button is clicked from code.
class LookupButton : public lookup_fixture::LookupFixture
{
protected:
    LookupButton() : LookupFixture(QStringLiteral("lookupbutton")) {}
    void SetUp() override
    {
        LookupFixture::SetUp();
        // The button refuses to work without a lookups folder, so each test gets an empty
        // temporary one. The slash is needed because file names are appended directly.
        SetLookupsFolder(dir.path() + QLatin1Char('/'));
    }
    void TearDown() override
    {
        // The four hooks are global and the tests set them to lambdas over their own locals, so
        // they are cleared before anything else, the deletion of the lookups included.
        LookupTableChooser() = nullptr;
        LookupDocMenuSaver() = nullptr;
        LookupNameAssigned() = nullptr;
        LookupStatReportFileSelector() = nullptr;
        qDeleteAll(window.findChildren<TDBLookup *>(Qt::FindDirectChildrenOnly));
        SetLookupsFolder(QString());
        LookupFixture::TearDown();
    }
    // Left without an object name on purpose of the tests: one of them watches what happens when
    // the name is given.
    TDBLookup *doctors()
    {
        auto *l = new TDBLookup(&window);
        l->SetAccess(&access);
        l->SetSearchCodes(QStringLiteral("CODE"));
        l->SetLabelFields(QStringLiteral("NAME"));
        l->SetSearchTable(QStringLiteral("DOCTORS"));
        return l;
    }
    // The codes of the rows the search source shows now.
    static QStringList codes(TDBLookup *l)
    {
        // Walks the search source itself, so the client filter and the request's condition both
        // show in the result. The cursor is left at the end.
        QStringList out;
        TDBCache *s = l->SearchSource();
        for (s->First(); !s->Eof(); s->Next())
            out << s->FieldByName(QStringLiteral("CODE"))->AsString();
        return out;
    }
    QTemporaryDir dir;
    QWidget window;
};

TEST_F(LookupButton, HandledClickOpensNothingAndAConfirmedChoiceIsShown)
{
    TDBLookup *l = doctors();
    int opened = 0;
    QStringList keysWhenOpened;
    QStringList answer{QStringLiteral("12")};
    LookupTableChooser() = [&](TDBLookup *who, const QString &, int) {
        ++opened;
        keysWhenOpened = who->SelectedKeys();
        EXPECT_TRUE(who->ButtonClickRunning());
        who->SelectedKeys() = answer;
        return true;
    };
    // Text only, not committed: it shows below whether the button has searched for it.
    l->Code->setEditText(QStringLiteral("D15"));
    l->OnButtonClick = [](QObject *, bool &handled) { handled = true; };
    l->bRun->click();
    EXPECT_EQ(opened, 0);
    // A handled click stops before the commit too: D15 stays in the box and no key has been found
    // for it.
    EXPECT_TRUE(l->SelectedKeys().isEmpty());
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15"));

    // Unhandled: the typed code is committed first, then the choice shows.
    l->OnButtonClick = nullptr;
    l->bRun->click();
    EXPECT_EQ(opened, 1);
    // The chooser already sees key 15, the result of the typed D15, and can start from it.
    EXPECT_EQ(keysWhenOpened, QStringList{QStringLiteral("15")});
    EXPECT_TRUE(l->ChooserResult);
    EXPECT_EQ(l->ChosenKeyCount, 1);
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D12"));
    EXPECT_EQ(l->LabelText(), QStringLiteral("Ivanov"));
    // The flag is up only during the click; inside the chooser it was true.
    EXPECT_FALSE(l->ButtonClickRunning());

    // Confirmed without a key: the lookup is emptied.
    answer.clear();
    // The chooser returns true with an empty list. That is a choice of nothing, unlike a cancel,
    // which would have kept D12.
    l->bRun->click();
    EXPECT_TRUE(l->SelectedKeys().isEmpty());
    EXPECT_EQ(l->Code->currentText(), QString());

    // Without the lookups folder the button refuses.
    SetLookupsFolder(QString());
    try {
        // Called directly and not through the button, so the exception comes straight to this try
        // block.
        l->bRunClick();
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Non defined lookups configuration path"));
    }
    // The refusal comes before the chooser: the count is still that of the two clicks above.
    EXPECT_EQ(opened, 2);
}

TEST_F(LookupButton, FilterAndConditionHoldOnlyWhileTheChooserRuns)
{
    TDBLookup *l = doctors();
    bool restrict = true;
    l->OnGetFilter = [&](TDBLookup *who, QString &filter) {
        if (!restrict)
            return;
        // Two restrictions at different places: ExtraWhere goes into the request, while the filter
        // works on the rows already read. Department 7 leaves D15, ab'c and the second TWIN; the
        // filter then drops TWIN.
        who->ExtraWhere() = QStringLiteral("DOCTORS.DEPTS_ID = 7");
        filter = QStringLiteral("CODE <> 'TWIN'");
    };
    QStringList seen;
    QString filterSeen;
    LookupTableChooser() = [&](TDBLookup *who, const QString &filter, int) {
        // Read inside the chooser, because both restrictions are gone again once the click has
        // ended.
        seen = codes(who);
        filterSeen = filter;
        return false;
    };
    l->SetKeyValue(12); // a code search leaves its condition behind
    TDBRequest *request = l->SearchSource()->Request();
    // The number to return to: the click adds its own condition and has to take exactly that one
    // away.
    const int conditions = request->Where().Count();
    l->bRun->click();
    EXPECT_EQ(filterSeen, QStringLiteral("CODE <> 'TWIN'"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("D15"), QStringLiteral("ab'c")}));
    EXPECT_FALSE(l->ChooserResult);
    EXPECT_EQ(request->Where().Count(), conditions);
    EXPECT_FALSE(l->SearchSource()->Filtered());
    // The chooser cancelled, so the key and its code are shown as before, although the rows were
    // read under another condition.
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D12"));

    // The next click without a condition sees every row again.
    restrict = false;
    l->bRun->click();
    // All five doctors. Neither the extra condition of the first click nor the code search for key
    // 12 narrows the list.
    EXPECT_EQ(seen.size(), 5);
}

TEST_F(LookupButton, AdministratorMenuBindsTheStatisticDocument)
{
    int saved = 0, named = 0;
    LookupDocMenuSaver() = [&](TDBLookup *) { ++saved; };
    LookupNameAssigned() = [&](TDBLookup *) { ++named; };
    QString chosen;
    // Returns the variable by its current value; an empty name stands for a cancelled file dialog.
    LookupStatReportFileSelector() = [&] { return chosen; };
    TDBLookup *l = doctors();
    l->setObjectName(QStringLiteral("lDoctor"));
    EXPECT_EQ(named, 1);

    l->miChangeDocNameClick(); // cancelled
    // A cancel changes nothing, so nothing is handed to the saver either.
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(l->StatDocName(), QString());
    chosen = QStringLiteral("C:\\STAT\\Doctors.ini");
    l->miChangeDocName->trigger();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(l->StatDocName(), chosen);
    // The chosen name is also the document file now in effect; deleting it below empties that
    // again and saves once more.
    EXPECT_EQ(l->DocFileName(), chosen);
    l->miDeleteDocName->trigger();
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(l->DocFileName(), QString());

    EXPECT_FALSE(l->GetUseMasterFilter());
    // The menu item works as a switch: option and check mark go on together, and the change is
    // saved.
    l->miMasterFilter->trigger();
    EXPECT_TRUE(l->GetUseMasterFilter());
    EXPECT_TRUE(l->miMasterFilter->isChecked());
    EXPECT_EQ(saved, 3);
    // The setter used from code must keep the menu's check mark and the option bit in step, just
    // as the menu does.
    l->SetUseMasterFilter(false);
    EXPECT_FALSE(l->miMasterFilter->isChecked());
    EXPECT_FALSE(l->Options() & loMasterFilter);
}

TEST_F(LookupButton, ChooseKeyAsksTheChooserThroughAHiddenLookup)
{
    // The default access is global, so it is taken back at the end of the test.
    TDBAccess::RegisterDefaultDBAccess(&access);
    int calls = 0;
    QString pick = QStringLiteral("20");
    // The expectations run inside the chooser, since the hidden lookup is made by LookupChooseKey
    // and the test has no other hold on it. Mode, context and title must arrive as they were
    // passed.
    LookupTableChooser() = [&](TDBLookup *who, const QString &, int mode) {
        ++calls;
        EXPECT_EQ(mode, 3);
        EXPECT_EQ(who->ChooserContext.Field, QStringLiteral("CODE"));
        EXPECT_EQ(who->ChooserContext.Value, QStringLiteral("TW"));
        EXPECT_EQ(who->windowTitle(), QStringLiteral("Врач"));
        EXPECT_FALSE(who->isVisible());
        // The condition passed to the call leaves the doctors of department 3, keys 12 and 20. The
        // context value TW doesn't narrow the rows by itself, as D12 is still there.
        EXPECT_EQ(codes(who), (QStringList{QStringLiteral("D12"), QStringLiteral("TWIN")}));
        if (pick.isEmpty())
            return false;
        who->SelectedKeys() = QStringList{pick};
        return true;
    };
    const TLookupChooserContext context{QStringLiteral("CODE"), QStringLiteral("TW")};
    QString text = QStringLiteral("old");
    // Without a table name there is nothing to choose from: the result is 0, the old text is
    // cleared and the chooser isn't asked.
    EXPECT_EQ(LookupChooseKey(&access, QString(), QString(), 3, context, QString(), text, QString()), 0);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(calls, 0);

    // The hidden lookup's code fields come from the table's configuration.
    {
        // The block ends the ini object before the next call, which has to find the settings
        // written here.
        TIniFileFake ini(LookupsFolder() + QStringLiteral("DOCTORS"));
        ini.WriteString(QStringLiteral("LOOKUP"), QStringLiteral("Search1"), QStringLiteral("CODE"));
        ini.WriteInteger(QStringLiteral("LOOKUP"), QStringLiteral("Models"), 1);
        ini.WriteInteger(QStringLiteral("LOOKUP"), QStringLiteral("DefaultModel"), 1);
    }
    const QString filter = QStringLiteral("DOCTORS.DEPTS_ID = 3");
    EXPECT_EQ(LookupChooseKey(&access, QStringLiteral("DOCTORS"), QString(), 3, context, QStringLiteral("Врач"), text, filter),
              20);
    // The text returned is the code of the chosen row, not its name First twin.
    EXPECT_EQ(text, QStringLiteral("TWIN"));
    pick.clear();
    EXPECT_EQ(LookupChooseKey(&access, QStringLiteral("DOCTORS"), QString(), 3, context, QStringLiteral("Врач"), text, filter),
              0);
    // After a cancel the text is emptied and not left at TWIN, so result 0 and empty text go
    // together.
    EXPECT_EQ(text, QString());
    EXPECT_EQ(calls, 2);
    TDBAccess::UnregisterDefaultDBAccess(&access);
}

} // namespace test_lookupbutton
