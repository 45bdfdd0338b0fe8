// The lookup control: binding, typed codes committed on leaving, the
// chooser for an ambiguous code, read-only and locked states, Delete, the
// styles, the fixed height, F2 and the search button, the label's "...",
// drag data, text insertion and the deferred refresh on a hidden page.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/lists/codekeys.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/forms/msghook.h"

#include "tests/proto/lookup/lookup_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_dblookup {

// A record form with a tab page per lookup group; counts its
// required-label updates.
class TfmLookupDemo : public TorvCustomForm
{
    ORV_COMPONENT_CLASS(TfmLookupDemo, TorvCustomForm)
public:
    explicit TfmLookupDemo(QWidget *Owner = nullptr) : TorvCustomForm(Owner)
    {
        auto *l = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Tabs = new QTabWidget(this);
        // The pages are created without a parent; addTab makes them children of the tab widget,
        // which then owns them. The second page stays hidden until its tab is chosen.
        for (int i = 0; i < 2; ++i) {
            Pages[i] = new QWidget;
            new QVBoxLayout(Pages[i]);
            Tabs->addTab(Pages[i], QStringLiteral("Page %1").arg(i + 1));
        }
        l->addWidget(Edit);
        l->addWidget(Tabs);
    }
    // The form asks this while it updates its labels, so each question counts as one update. The
    // method is const in the base class, hence the cast to reach the counter; the answer false
    // leaves the marking off.
    bool IsRequiredMarkingOn() const override
    {
        ++const_cast<TfmLookupDemo *>(this)->LabelUpdates;
        return false;
    }
    QLineEdit *Edit;
    QTabWidget *Tabs;
    QWidget *Pages[2];
    // Tests compare this with an earlier reading, since showing the form may already have raised
    // it.
    int LabelUpdates = 0;
};

// Adds an open, editable VISITS cache to the database, with one data source that the bound lookups
// share, and a plain window whose second edit box takes the focus away from a lookup. Lookups are
// created by the tests through lookup or bound and are deleted in TearDown, so a test doesn't
// delete them itself.
class LookupControl : public lookup_fixture::LookupFixture
{
protected:
    LookupControl() : LookupFixture(QStringLiteral("lookupctl")) {}
    void SetUp() override
    {
        LookupFixture::SetUp();
        // Visit 2 agrees with the doctor's own row: D15, Petrov, department 7. It must be inserted
        // before visits.Open so that the cache reads it.
        access.ExecSQL("insert into VISITS values (2, 15, 7)");
        request.SetDBAccess(&access);
        TFromItem *from = request.From().Add();
        from->SetTableName("VISITS");
        from->SetUpdates(true);
        TSelectItem *all = request.Select().Add();
        all->SetText("*");
        all->SetOrigin("VISITS");
        visits.SetName("Visits");
        visits.SetRequest(&request);
        visits.Open();
        source.SetDataSet(&visits);
        window.resize(500, 120);
        // Owned by the window and placed below the lookups, which sit at the top with a height of
        // 23.
        other = new QLineEdit(&window);
        other->move(0, 60);
    }
    // The order matters. The chooser goes first because the tests' lambdas capture their locals by
    // reference, which are gone by now. The form and the lookups go next, before the data set they
    // are bound to loses its request.
    void TearDown() override
    {
        LookupTableChooser() = nullptr;
        delete form;
        // Lookups on the form's pages were deleted with the form; those left are direct children
        // of the window.
        qDeleteAll(window.findChildren<TDBLookup *>(Qt::FindDirectChildrenOnly));
        // A test may end in the middle of an edit; the pending change is dropped before the
        // request is detached.
        if (visits.State() != dsBrowse)
            visits.Cancel();
        visits.SetRequest(nullptr);
        LookupFixture::TearDown();
        // Program name, environment and lookups folder are process-wide, so whatever a test set is
        // cleared for the next one.
        SetProgramFileName(QString());
        ResetEnvironment();
        SetLookupsFolder(QString());
    }
    // Makes a lookup without a data source: its key is set by the test and no record is touched.
    // The default table and code field find a doctor by CODE and show the NAME.
    TDBLookup *lookup(QWidget *parent, const QString &table = QStringLiteral("DOCTORS"),
                      const QString &codes = QStringLiteral("CODE"))
    {
        auto *l = new TDBLookup(parent);
        // The new lookup is already among the children when they are counted. In the plain window,
        // which holds the edit box, the first lookup becomes Lookup2 and the next Lookup3, so
        // names differ as long as no child is removed.
        l->setObjectName(QStringLiteral("Lookup%1").arg(parent->children().size()));
        l->SetAccess(&access);
        l->SetSearchTable(table);
        l->SetSearchCodes(codes);
        l->SetLabelFields(QStringLiteral("NAME"));
        l->setGeometry(0, 0, 400, 23);
        return l;
    }
    // The same lookup tied to the doctor of the current visit. Setting the field completes the
    // binding, and the current record is shown at once.
    TDBLookup *bound(QWidget *parent, const QString &codes = QStringLiteral("CODE"))
    {
        TDBLookup *l = lookup(parent, QStringLiteral("DOCTORS"), codes);
        l->SetDataSource(&source);
        l->SetDataField(QStringLiteral("DOCTORS_ID"));
        return l;
    }
    // Shown, active, with the focus in the code box.
    void focus(TDBLookup *l)
    {
        QWidget *w = l->window();
        w->show();
        w->activateWindow();
        // An ASSERT in a helper returns from the helper only. The calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        l->Code->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(l->Code->hasFocus());
    }
    // Types a code into the focused code box and leaves it.
    void typeAndLeave(TDBLookup *l, const QString &text)
    {
        focus(l);
        // The selection makes the typed characters replace the old code instead of being added to
        // it.
        l->Code->lineEdit()->selectAll();
        QTest::keyClicks(l->Code, text);
        // Moving the focus inside the same window is what makes the lookup commit; the event loop
        // then runs whatever was posted along the way.
        other->setFocus();
        QApplication::processEvents();
    }
    void key(TDBLookup *l, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The press is delivered straight to the code box, so neither an active window nor the
        // focus is needed. No release follows, and the event carries no text.
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(l->Code, &e);
    }
    TfmLookupDemo *makeForm()
    {
        // The environment is reset and pointed into the temporary directory before the form
        // exists, so a form that reads or writes its settings uses paths of this test alone. The
        // profile path ends in a slash because it is a directory prefix.
        ResetEnvironment();
        QDir().mkpath(dir.filePath("prog"));
        SetProgramFileName(dir.filePath("prog/varnodex"));
        KrnEnv().UserProfilePath = dir.filePath("profile") + QLatin1Char('/');
        form = CreateForm<TfmLookupDemo>();
        return form;
    }
    // Counts the selects recorded since the given mark that mention the table anywhere, in any
    // letter case. A statement that names the table several times counts once.
    int selectsOn(const QString &table, qsizetype from)
    {
        int n = 0;
        for (const QString &s : selects(from))
            n += s.contains(table, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
    // Members are destroyed in reverse order: the window goes before the source, the source before
    // the cache, the cache before its request. Keep this order when adding members.
    TDBRequest request;
    TDBCache visits;
    TDataSource source;
    QWidget window;
    QLineEdit *other = nullptr;
    QTemporaryDir dir;
    TfmLookupDemo *form = nullptr;
};

TEST_F(LookupControl, BoundFieldShowsCodeLabelAndHint)
{
    // The record is chosen before the lookup is bound, so the first display comes from the binding
    // itself and not from a record move.
    ASSERT_TRUE(visits.Locate("VISITS_ID", 2, 0));
    TDBLookup *l = lookup(&window);
    // The hint shows fields of the found doctor's row: doctor 15 has department 7, hence the
    // tooltip "7" below.
    l->SetHintFields(QStringLiteral("DEPTS_ID"));
    l->SetDataSource(&source);
    l->SetDataField(QStringLiteral("DOCTORS_ID"));
    // Showing a record does not edit it.
    EXPECT_EQ(visits.State(), dsBrowse);
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15"));
    EXPECT_EQ(l->pLabel->Text(), QStringLiteral("Petrov"));
    EXPECT_EQ(l->Code->toolTip(), QStringLiteral("7"));
    EXPECT_EQ(l->GetKeyValue(), 15);
    // Moving to a record without a doctor clears the display.
    ASSERT_TRUE(visits.Locate("VISITS_ID", 1, 0));
    EXPECT_TRUE(l->Code->currentText().isEmpty());
    EXPECT_TRUE(l->pLabel->Text().isEmpty());
    // No doctor reads as key 0, not as an error.
    EXPECT_EQ(l->GetKeyValue(), 0);
    // Browsing with auto-edit on: the box takes typing; auto-edit off: not.
    EXPECT_FALSE(l->Code->lineEdit()->isReadOnly());
    source.AutoEdit = false;
    // Unbinding and binding the field again makes the lookup work out its read-only state with the
    // new AutoEdit value.
    l->SetDataField(QString());
    l->SetDataField(QStringLiteral("DOCTORS_ID"));
    EXPECT_TRUE(l->Code->lineEdit()->isReadOnly());
    EXPECT_FALSE(l->bRun->isEnabled());
    // With auto-edit off, a data set that is already being edited still opens the box and the
    // button; the lookup follows the state change without being bound again.
    visits.Edit();
    EXPECT_FALSE(l->Code->lineEdit()->isReadOnly());
    EXPECT_TRUE(l->bRun->isEnabled());
    source.AutoEdit = true;
}

TEST_F(LookupControl, TypedCodeIsCommittedOnLeaving)
{
    TDBLookup *l = bound(&window);
    TDataSet *master = nullptr;
    int masters = 0, changes = 0;
    // Counts the calls and keeps the data set it was given, to show that one commit reports the
    // found row once, through the lookup's own search source.
    l->OnSetMaster = [&](TDataSet *ds) {
        master = ds;
        ++masters;
    };
    l->OnChange = [&](QObject *) { ++changes; };
    // The data set is only browsing here: the commit itself puts it into edit. The search ignores
    // letter case, and the box then shows the code as stored, D12.
    typeAndLeave(l, QStringLiteral("d12"));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(visits.State(), dsEdit);
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D12"));
    EXPECT_EQ(l->pLabel->Text(), QStringLiteral("Ivanov"));
    EXPECT_EQ(masters, 1);
    EXPECT_EQ(master, l->SearchSource());

    // Another window taking the focus commits nothing; leaving later does.
    focus(l);
    l->Code->lineEdit()->selectAll();
    QTest::keyClicks(l->Code, QStringLiteral("d15"));
    // The reason decides. These two events imitate the whole window losing and regaining activity
    // while the code box remains the focus widget.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason), back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(l->Code, &away);
    QApplication::sendEvent(l->Code, &back);
    // The typed d15 is still only text, so the field keeps the 12 of the first commit.
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    // Now the focus really leaves the box and the text typed earlier is committed as 15, the
    // second master call.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 15);
    EXPECT_EQ(masters, 2);

    // An unknown code goes back to the committed one, or raises when asked.
    typeAndLeave(l, QStringLiteral("nobody"));
    // The search fails, so the box takes back the code of the key it still holds, and the field is
    // left alone.
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15"));
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 15);
    l->RaiseOnUnknownCode = true;
    l->Code->setEditText(QStringLiteral("nobody"));
    try {
        // The argument true together with RaiseOnUnknownCode turns the silent return into an
        // exception. FAIL returns from the test and throws nothing, so the catch below can't hide
        // it.
        l->CommitCode(true);
        FAIL();
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Значение \"nobody\" отсуствует в таблице"));
    }
    // An emptied box clears the field.
    l->Code->setEditText(QString());
    // RaiseOnUnknownCode is still on, yet empty text is not an unknown code: it means no doctor,
    // and the field becomes null.
    l->CommitCode(false);
    EXPECT_TRUE(visits.FieldByName("DOCTORS_ID")->IsNull());
    EXPECT_TRUE(l->pLabel->Text().isEmpty());
}

TEST_F(LookupControl, AmbiguousCodeAsksTheChooserAndCancelRestoresTheKey)
{
    TDBLookup *l = bound(&window);
    // Gives the lookup a committed key, 12, to which the cancelled choice must go back.
    typeAndLeave(l, QStringLiteral("D12"));
    ASSERT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    QStringList filters;
    bool answer = false;
    // The chooser hands back its choice through the lookup's SelectedKeys, which returns a
    // reference, and says with its result whether the choice counts. Locals are captured by
    // reference, so TearDown must clear it.
    LookupTableChooser() = [&](TDBLookup *who, const QString &filter, int) {
        EXPECT_EQ(who, l);
        filters << filter;
        if (answer)
            who->SelectedKeys() = QStringList{QStringLiteral("21")};
        return answer;
    };
    typeAndLeave(l, QStringLiteral("twin"));
    // The chooser gets the text as typed, in lower case, although the stored code is TWIN. It was
    // asked once.
    EXPECT_EQ(filters, QStringList{QStringLiteral("twin")});
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    // The key list is restored along with the field, so the lookup and the record don't drift
    // apart after a cancel.
    EXPECT_EQ(l->SelectedKeys(), QStringList{QStringLiteral("12")});
    EXPECT_EQ(l->pLabel->Text(), QStringLiteral("Ivanov"));

    answer = true;
    typeAndLeave(l, QStringLiteral("twin"));
    // The second leave asks again: an earlier answer for the same code isn't remembered. Key 21 is
    // the second of the twins, so the label proves that the choice was used and not simply the
    // first match.
    EXPECT_EQ(filters.size(), 2);
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 21);
    EXPECT_EQ(l->pLabel->Text(), QStringLiteral("Second twin"));
    // A code of one row asks nobody.
    typeAndLeave(l, QStringLiteral("D15"));
    EXPECT_EQ(filters.size(), 2);
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 15);
}

TEST_F(LookupControl, ReadOnlyLockedAndDelete)
{
    // The data set is in edit before the lookup is bound, so what makes the box read-only below is
    // the number of code fields and not the state of the record.
    visits.Edit();
    visits.FieldByName("DOCTORS_ID")->SetAsInteger(15);
    // Several code fields: no typing, the read-only colour, Delete clears.
    TDBLookup *l = bound(&window, QStringLiteral("CODE,NAME"));
    // The values of several code fields are joined by a space. Such text can't be searched as one
    // code, so the doctor is picked through the button, which stays enabled.
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15 Petrov"));
    EXPECT_TRUE(l->Code->lineEdit()->isReadOnly());
    EXPECT_EQ(l->Code->palette().color(QPalette::Base), LookupReadOnlyColor());
    EXPECT_TRUE(l->bRun->isEnabled());
    QTest::keyClicks(l->Code, QStringLiteral("x"));
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15 Petrov"));
    int changes = 0;
    l->OnDataChange = [&](QObject *, TField *) { ++changes; };
    key(l, Qt::Key_Delete);
    EXPECT_TRUE(visits.FieldByName("DOCTORS_ID")->IsNull());
    EXPECT_TRUE(l->Code->currentText().isEmpty());
    // One Delete gives one notification, although field, box and label all change.
    EXPECT_EQ(changes, 1);

    // Locked: nothing is cleared, the button is off.
    visits.FieldByName("DOCTORS_ID")->SetAsInteger(12);
    // A second lookup on the same field as the first. Both follow the record, so the 12 set above
    // is what this one shows.
    TDBLookup *locked = bound(&window);
    locked->SetLocked(true);
    EXPECT_TRUE(locked->Code->lineEdit()->isReadOnly());
    EXPECT_FALSE(locked->bRun->isEnabled());
    key(locked, Qt::Key_Delete);
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    EXPECT_EQ(locked->Code->currentText(), QStringLiteral("D12"));
    // setEditText gets past a read-only line edit, which stops the user's typing only. The commit
    // must therefore check the lock itself: it puts D12 back and leaves the field at 12.
    locked->Code->setEditText(QStringLiteral("D15"));
    locked->CommitCode(false);
    EXPECT_EQ(locked->Code->currentText(), QStringLiteral("D12"));
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    locked->SetLocked(false);
    // Unlocking returns to the state that the record and the code fields allow: an edited record
    // and one code field make the box editable.
    EXPECT_FALSE(locked->Code->lineEdit()->isReadOnly());
    EXPECT_EQ(locked->Code->palette().color(QPalette::Base), LookupEditableColor());

    // An editable box edits its text with Delete (no clearing by the lookup).
    locked->Code->lineEdit()->setCursorPosition(0);
    // The caret stands before the D of D12, so Delete removes that letter and leaves the text
    // "12". The field's 12 is the untouched key; nothing has been committed.
    key(locked, Qt::Key_Delete);
    EXPECT_EQ(locked->Code->currentText(), QStringLiteral("12"));
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
}

// A code-key handler of the doctors' codes: letters typed in upper case,
// "+" swallowed and put in front as "D" with the caret after it, F5
// swallowed and turned into the code D12 with "12" selected, Delete turned
// into Backspace.
class DoctorCodeKeys : public TCodeKeyHandler
{
public:
    // The names are given in another letter case than the lookup's DOCTORS and CODE; the handler
    // is found all the same.
    void GetTableName(QString &Name) override { Name = QStringLiteral("doctors"); }
    void GetCodeFields(QString &Names) override { Names = QStringLiteral("Code"); }
    // The parameters work both ways: the handler gets key, text and caret and may change each of
    // them. A null character as the key means that nothing more is typed.
    void KeyPress(TKeyPressParams &P) override
    {
        ++Presses;
        if (P.Key == QLatin1Char('+')) {
            P.Key = QChar();
            P.Text.prepend(QLatin1Char('D'));
            // Without this the caret would not be known to stand behind the new letter. Position 1
            // is right after the D put in front.
            P.SelStart = 1;
        } else
            P.Key = P.Key.toUpper();
    }
    void KeyDown(TKeyDownParams &P) override
    {
        if (P.Key == Qt::Key_F5) {
            // A key of 0 swallows the press. In D12 a selection that starts at 1 and is 2 long
            // covers "12", so the next typed character replaces the number.
            P.Key = 0;
            P.Text = QStringLiteral("D12");
            P.SelStart = 1;
            P.SelLength = 2;
        } else if (P.Key == Qt::Key_Delete)
            P.Key = Qt::Key_Backspace;
    }
    int Presses = 0;
};

TEST_F(LookupControl, CodeKeyHandlerRewritesKeysTextAndCaret)
{
    // The list takes ownership; the returned pointer serves only to read the counter and is valid
    // until the list is freed.
    auto *handler = static_cast<DoctorCodeKeys *>(EnsureCodeKeyHandlerList().Add(std::make_unique<DoctorCodeKeys>()));
    // The handler list is global. The scope guard empties it even when an assertion ends the test
    // early.
    const auto unregister = OnScopeExit([] { FreeCodeKeyHandlerList(); });
    TDBLookup *l = lookup(&window);
    int changes = 0;
    l->OnChange = [&](QObject *) { ++changes; };
    focus(l);
    QLineEdit *edit = l->Code->lineEdit();

    QTest::keyClicks(l->Code, QStringLiteral("d1"));
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D1"));
    // One call per typed character, d and 1. Of the two, only the letter is changed by the upper
    // case.
    EXPECT_EQ(handler->Presses, 2);

    // Taken after ordinary typing, which may raise OnChange, so that later the handler's own texts
    // can be shown to add nothing.
    const int typed = changes;
    // The box holds D1. The plus itself is not typed; a D goes in front, which gives DD1.
    QTest::keyClicks(l->Code, QStringLiteral("+"));
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("DD1"));
    EXPECT_EQ(edit->cursorPosition(), 1);

    key(l, Qt::Key_F5);
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D12"));
    EXPECT_EQ(edit->selectionStart(), 1);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("12"));
    EXPECT_EQ(changes, typed); // the handler's texts are set quietly

    // The caret goes to the end of D12, which also drops the selection. A real Delete would remove
    // nothing there, whereas Backspace takes the 2, so the result D1 proves that the key was
    // exchanged.
    edit->setCursorPosition(3);
    key(l, Qt::Key_Delete);
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D1"));

    // Other code fields: no handler, the box types as it always does.
    TDBLookup *byName = lookup(&window, QStringLiteral("DOCTORS"), QStringLiteral("NAME"));
    focus(byName);
    QTest::keyClicks(byName->Code, QStringLiteral("p+"));
    EXPECT_EQ(byName->Code->currentText(), QStringLiteral("p+"));
    // The three calls are d, 1 and the plus typed in the first lookup. The two keys typed here
    // reached no handler.
    EXPECT_EQ(handler->Presses, 3);
}

TEST_F(LookupControl, MultiSelectKeepsKeysAsCommaText)
{
    // A multiple choice is kept in one text field, so this test brings its own in-memory data set
    // with a string field instead of the integer DOCTORS_ID of VISITS.
    TOrvClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("DOCS"), ftString, 100);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("15,12")});
    TDataSource src;
    src.SetDataSet(&ds);
    TDBLookup *l = lookup(&window);
    // The style is set before the binding, so the first value read, "15,12", is already taken as a
    // list of keys.
    l->SetStyle(lsMultiSelect);
    l->SetDataSource(&src);
    l->SetDataField(QStringLiteral("DOCS"));
    // The order of the stored keys is kept: 15 comes first although 12 is smaller. The field
    // separates with a bare comma, the display with a comma and a space.
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15, D12"));
    EXPECT_EQ(l->pLabel->Text(), QStringLiteral("Petrov, Ivanov"));
    // Without hint fields each row's label is a line of the hint.
    EXPECT_EQ(l->SelectedKeys(), (QStringList{"15", "12"}));
    // Each code is searched on its own, in any letter case and with blanks around it. No chooser
    // is installed, and the shared code TWIN gives its first row, 20. The keys are stored in the
    // order typed: 12, 15, 20.
    typeAndLeave(l, QStringLiteral("d12, D15, TWIN"));
    EXPECT_EQ(ds.FieldByName("DOCS")->AsString(), QStringLiteral("12,15,20"));
    EXPECT_EQ(l->pLabel->Text(), QStringLiteral("Ivanov, Petrov, First twin"));
    // Keys taken from a data set's column, distinct.
    TOrvClientDataSet keys;
    keys.FieldDefs().Add(QStringLiteral("K"), ftInteger);
    keys.CreateDataSet();
    for (int k : {3, 7, 3})
        keys.AppendRecord({k});
    // With true as the last argument, repeated values are taken once: 3, 7, 3 becomes 3, 7. The
    // keys are kept though no doctor has them.
    l->SelectKeysFromDataSet(&keys, QStringLiteral("K"), true);
    EXPECT_EQ(l->SelectedKeys(), (QStringList{"3", "7"}));
    // The data set and its source are locals and die at the end of the test, while the lookup
    // lives until TearDown, so it has to be detached first.
    l->SetDataSource(nullptr);
}

TEST_F(LookupControl, HeightStaysTwentyThreeAndTheLabelEndsInDots)
{
    TDBLookup *l = lookup(&window);
    // From a small to a very large font: the lookup must not grow with it, and the code box must
    // really use the size.
    for (int size : {6, 11, 20, 32}) {
        QFont f = l->font();
        f.setPointSize(size);
        l->setFont(f);
        l->SetBounds(10, 5, 300, 60);
        EXPECT_EQ(l->height(), 23) << size;
        EXPECT_EQ(l->Code->font().pointSize(), size);
        // QRect's bottom is the last row inside the rectangle, so parts in a lookup 23 high may
        // reach row 22 at most.
        for (QWidget *part : {static_cast<QWidget *>(l->Code), static_cast<QWidget *>(l->bRun),
                              static_cast<QWidget *>(l->pLabel)})
            EXPECT_LE(part->geometry().bottom(), 22) << size;
    }
    // Layout: box, 2 pixels, button, 2 pixels, label to the right edge.
    l->setFont(QFont());
    // With a width of 300 and a code box of 100, the button starts at 102, is 23 wide and ends
    // before 125; after the gap the label starts at 127 and takes the remaining 173.
    l->SetCodeWidth(100);
    EXPECT_EQ(l->bRun->geometry(), QRect(102, 0, 23, 22));
    EXPECT_EQ(l->pLabel->geometry(), QRect(127, 0, 300 - 127, 23));
    // Without a label, a wider lookup widens the code box.
    l->SetBounds(10, 5, 350, 23);
    // No key is set yet, so there is no label text. The extra 50 pixels go to the code box: 100
    // becomes 150.
    EXPECT_EQ(l->CodeWidth(), 150);
    // The left edge moving (right edge kept) moves the code box's width.
    l->SetKeyValue(12);
    l->SetBounds(0, 5, 360, 23);
    // The right edge stays at 360: 10 + 350 before, 0 + 360 now. The left edge moved by 10, so the
    // code box grows from 150 to 160, although a label is shown this time.
    EXPECT_EQ(l->CodeWidth(), 160);

    l->SetLabelFields(QStringLiteral("NAME,CODE,DEPTS_ID"));
    // The row is found anew after the label fields have changed, so the label text is built from
    // all three of them.
    l->Clear(false);
    l->SetKeyValue(21);
    ASSERT_EQ(l->LabelText(), QStringLiteral("Second twin TWIN 7"));
    // 27 is the button with its two gaps, so with an unchanged code box the label gets 70 pixels,
    // too few for the text.
    l->SetBounds(0, 5, l->CodeWidth() + 27 + 70, 23);
    const QString shown = l->pLabel->Text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    // Without its three dots, the shown text must be an unchanged beginning of the full one.
    EXPECT_TRUE(l->LabelText().startsWith(shown.chopped(3)));
    // Ten pixels of the label's width are kept free, so the shortened text, dots included, has to
    // fit into the rest.
    EXPECT_LE(QFontMetrics(l->pLabel->font()).horizontalAdvance(shown), l->pLabel->width() - 10);
    // The tooltip carries the full text only while the label is cut; once there is room again, it
    // is emptied.
    EXPECT_EQ(l->pLabel->toolTip(), QStringLiteral("Second twin TWIN 7"));
    l->SetBounds(0, 5, 600, 23);
    EXPECT_EQ(l->pLabel->Text(), QStringLiteral("Second twin TWIN 7"));
    EXPECT_TRUE(l->pLabel->toolTip().isEmpty());
}

TEST_F(LookupControl, F2AndTheSearchButtonOpenOnlyWhereAllowed)
{
    int chooser = 0, opened = 0;
    // The chooser counts and always cancels, so no call changes the keys that the later steps rely
    // on.
    LookupTableChooser() = [&](TDBLookup *, const QString &, int) {
        ++chooser;
        return false;
    };
    TDBLookup *l = lookup(&window);
    // The search button needs the lookups folder.
    SetLookupsFolder(dir.path() + QLatin1Char('/'));
    l->OnOpenRecord = [&](TDBLookup *) { ++opened; };
    l->SetKeyValue(12);
    // F2 with exactly one key hands over to OnOpenRecord and leaves the display as it is.
    key(l, Qt::Key_F2);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D12"));
    // Two keys: F2 does nothing.
    l->SetStyle(lsMultiSelect);
    // In this style SetKeyValue adds to the list instead of replacing it: 12 was there, so the
    // lookup now holds two keys and F2 has no single record to open.
    l->SetKeyValue(15);
    ASSERT_EQ(l->SelectedKeys().size(), 2);
    key(l, Qt::Key_F2);
    EXPECT_EQ(opened, 1);

    // Alt+Down and the button open the chooser, with the typed pre-filter.
    key(l, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(chooser, 1);
    l->bRun->click();
    EXPECT_EQ(chooser, 2);
    // A handled button click opens nothing.
    l->OnButtonClick = [](QObject *, bool &handled) { handled = true; };
    l->bRun->click();
    // The handler's flag stops the click before the chooser is asked.
    EXPECT_EQ(chooser, 2);
    l->OnButtonClick = nullptr;
    // Enter opens it only when asked.
    key(l, Qt::Key_Return);
    EXPECT_EQ(chooser, 2);
    l->EnterOpensChooser = true;
    key(l, Qt::Key_Return);
    EXPECT_EQ(chooser, 3);
    // Locked: the button is off and Alt+Down does nothing.
    l->SetLocked(true);
    key(l, Qt::Key_Down, Qt::AltModifier);
    // Qt ignores click() on a disabled button, so the lock needs no check of its own for this
    // path; Alt+Down has to be refused by the lookup itself.
    l->bRun->click();
    EXPECT_EQ(chooser, 3);
    // The administrator menu: for a named lookup of an administrator.
    EXPECT_EQ(l->HasButtonMenu(), access.IsAdministrator());
    l->SetDocMenuEnabled(false);
    EXPECT_FALSE(l->HasButtonMenu());
    // A parameter list has no button.
    TDBLookup *list = lookup(&window, QStringLiteral("DEPTS"), QStringLiteral("NAME"));
    list->SetStyle(lsParamList);
    // The window is never shown, so isVisible would be false in any case; isVisibleTo asks whether
    // the button itself is hidden inside the lookup.
    EXPECT_FALSE(list->bRun->isVisibleTo(list));
    key(list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(chooser, 3);
}

TEST_F(LookupControl, ParameterListChoosesByItem)
{
    visits.Edit();
    TDBLookup *l = lookup(&window, QStringLiteral("DEPTS"), QStringLiteral("NAME"));
    // The style turns the box into a plain list that can't be typed into, so a row is chosen by
    // its position and not by a searched code.
    l->SetStyle(lsParamList);
    l->SetDataSource(&source);
    l->SetDataField(QStringLiteral("DEPTS_ID"));
    EXPECT_FALSE(l->Code->isEditable());
    // Fills the list as opening it would, without a popup on the screen. The three departments
    // come as Cardiology, Surgery, X-ray.
    l->CodeDropDown();
    ASSERT_EQ(l->Code->count(), 3);
    EXPECT_EQ(l->Code->itemText(1), QStringLiteral("Surgery"));
    l->Code->setCurrentIndex(1);
    // The index leads back to the row's key: item 1 is Surgery, so 7 is written to the record.
    l->CodeClick(1);
    EXPECT_EQ(visits.FieldByName("DEPTS_ID")->AsInteger(), 7);
    // The field's key selects its item.
    visits.FieldByName("DEPTS_ID")->SetAsInteger(9);
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("X-ray"));
    key(l, Qt::Key_Delete);
    EXPECT_TRUE(visits.FieldByName("DEPTS_ID")->IsNull());
    // An index of -1 means that no item is chosen; the list isn't left on the department that was
    // just cleared.
    EXPECT_EQ(l->Code->currentIndex(), -1);
}

TEST_F(LookupControl, DragDataAndTextInsertion)
{
    TDBLookup *l = bound(&window);
    // The name of the enclosing window travels with the drag data as its form name.
    window.setObjectName(QStringLiteral("fmVisit"));
    visits.Edit();
    l->SetKeyValue(15);
    const TLookupDrugObject d = l->DragObject();
    EXPECT_EQ(d.FormName, QStringLiteral("fmVisit"));
    // The dragged text is the label, not the code D15; the key goes along separately as text.
    EXPECT_EQ(d.Text, QStringLiteral("Petrov"));
    EXPECT_EQ(d.Key, QStringLiteral("15"));
    // The caller owns the returned mime data, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(LookupDragMimeData(d));
    TLookupDrugObject back;
    ASSERT_TRUE(ReadLookupDragMimeData(mime.get(), back));
    EXPECT_EQ(back.Text, d.Text);
    EXPECT_EQ(back.Key, d.Key);
    // The label is there as ordinary text too, so a target that knows nothing of lookups can still
    // take it.
    EXPECT_EQ(mime->text(), QStringLiteral("Petrov"));
    QMimeData plain;
    plain.setText(QStringLiteral("x"));
    // Plain text alone is refused: it has no lookup key that could be read back.
    EXPECT_FALSE(ReadLookupDragMimeData(&plain, back));

    TInsFieldInfo info;
    l->GetFieldInfo(info);
    EXPECT_EQ(info.FieldName, QStringLiteral("DOCTORS_ID"));
    EXPECT_EQ(info.Kind, 22);
    // The table named is the one the field is stored in, VISITS, and not DOCTORS, where the lookup
    // searches.
    EXPECT_EQ(info.TableName, QStringLiteral("VISITS"));
    // A number becomes the key; a key text goes into the box.
    l->InsertText({QString(), QStringLiteral("12")});
    // The first part of the argument is empty, so the second is looked at: "12" is a number and
    // becomes the key.
    EXPECT_EQ(visits.FieldByName("DOCTORS_ID")->AsInteger(), 12);
    // Here the first part is given and wins: D15 goes into the code box, and the text Petrov is
    // not used as a code.
    l->InsertText({QStringLiteral("D15"), QStringLiteral("Petrov")});
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15"));
    TDBLookup *several = lookup(&window, QStringLiteral("DOCTORS"), QStringLiteral("CODE,NAME"));
    // With two code fields the box takes no typed code, so a text that is no number has no place
    // to go and the call aborts.
    EXPECT_THROW(several->InsertText({QString(), QStringLiteral("Petrov")}), EDBKernelUserAbort);
}

TEST_F(LookupControl, HiddenPageRefreshesWhenShownAndAChoiceRemarksLabels)
{
    TfmLookupDemo *f = makeForm();
    f->resize(500, 200);
    // Bound while its page is not the current one, so the lookup is hidden when the records below
    // change.
    auto *hidden = bound(f->Pages[1]);
    f->Pages[1]->layout()->addWidget(hidden);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    QApplication::processEvents();
    ASSERT_TRUE(visits.Locate("VISITS_ID", 2, 0));
    // Taken after the form has settled and the record is found, so only the moves below are
    // counted.
    const qsizetype m = mark();
    // Two moves, to visit 1 and back to visit 2, would cost searches in a visible lookup.
    visits.First();
    visits.Locate("VISITS_ID", 2, 0);
    QApplication::processEvents();
    EXPECT_EQ(selectsOn("DOCTORS", m), 0);
    EXPECT_TRUE(hidden->RefreshPending());
    // The key comes straight from the field and is right even while the refresh waits; only code
    // and label need the doctor's row.
    EXPECT_EQ(hidden->GetKeyValue(), 15);
    f->Tabs->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_FALSE(hidden->RefreshPending());
    // Both moves are made up for by a single select when the page is shown.
    EXPECT_EQ(selectsOn("DOCTORS", m), 1);
    EXPECT_EQ(hidden->pLabel->Text(), QStringLiteral("Petrov"));

    // A choice posts the required-label update to the form.
    visits.Edit();
    const int before = f->LabelUpdates;
    hidden->Code->setEditText(QStringLiteral("D12"));
    hidden->CommitCode(false);
    // The update is posted and not called directly, so it arrives only when the event loop runs.
    QApplication::processEvents();
    EXPECT_GT(f->LabelUpdates, before);
    visits.Cancel();
}

TEST_F(LookupControl, ScreenshotOnRequest)
{
    // The variable names the output directory. Without it the test is skipped, as it checks no
    // behaviour and only draws a picture.
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    // A long name for the last row, which also gets a narrower lookup so that its label runs out
    // of room.
    access.ExecSQL("insert into DOCTORS values (30, 'D30', 'Konstantinopolskaya-Rimskaya E.', 9)");
    // A local window owns the lookups made below and takes them along at the end of the test,
    // before TearDown runs.
    QWidget shot;
    shot.setWindowTitle(QStringLiteral("Visit"));
    shot.resize(460, 170);
    struct Row {
        const char *caption;
        TLookupStyle style;
        const char *table, *codes, *keys;
    } rows[] = {
        {"Doctor", lsSingleSelect, "DOCTORS", "CODE", "15"},
        {"Consultants", lsMultiSelect, "DOCTORS", "CODE", "12,15,21"},
        {"Department", lsParamList, "DEPTS", "NAME", "7"},
        {"Head", lsSingleSelect, "DOCTORS", "CODE", "30"},
    };
    int y = 12;
    for (const Row &r : rows) {
        auto *caption = new QLabel(QString::fromLatin1(r.caption), &shot);
        caption->setGeometry(10, y + 3, 90, 17);
        TDBLookup *l = lookup(&shot, QString::fromLatin1(r.table), QString::fromLatin1(r.codes));
        l->SetStyle(r.style);
        l->SetCodeWidth(r.style == lsParamList ? 150 : 90);
        if (r.keys == QLatin1String("30"))
            l->SetLabelFields(QStringLiteral("NAME,CODE"));
        // The narrow row leaves 260 - 90 - 27 = 143 pixels for the label, against 228 in the other
        // rows with a code box of 90.
        l->SetBounds(100, y, r.keys == QLatin1String("30") ? 260 : 345, 23);
        if (r.style == lsParamList)
            l->SetKeyValue(QString::fromLatin1(r.keys).toLongLong());
        else
            for (const QString &k : QString::fromLatin1(r.keys).split(QLatin1Char(',')))
                l->SetKeyValue(k.toLongLong());
        // Locked after its keys are set, so the picture also has a box in the read-only colour.
        if (r.style == lsMultiSelect)
            l->SetLocked(true);
        y += 36;
    }
    shot.show();
    // Gives the window time to be laid out and painted before it is grabbed.
    QTest::qWait(300);
    EXPECT_TRUE(shot.grab().save(out + QStringLiteral("/lookup-form.png")));
}

} // namespace test_dblookup
