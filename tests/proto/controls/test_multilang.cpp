// Multi-language edits and the translation editor over a connected access
// on the stand-in: the rows and their order per database languages and data
// language, the names in the session language, the values each row shows,
// OK joining the rows (and dropping languages the database does not keep),
// Cancel, read-only controls, the shown part and OnChange of the plain
// edits, the maximum lengths, the modal routine and the errors.  Offscreen.
#include "orv_lib/common/core/singletons.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "tests/support/kernel_db.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace test_multilang_cpp {

// Parts for Russian, French and English but none for Spanish, so tests with all four languages
// also get an empty row. The language ids used below are 1 French, 2 Russian, 3 Spanish and 4
// English.
const QString ThreeLangs = QStringLiteral("#rus#Да#fra#Oui#eng#Yes");

// The editor window on screen (nullptr when none).
TLangFieldEditFormORV *openEditor()
{
    // Only visible windows count, so a form that was created but not shown is not found, and a
    // closed editor is gone as soon as it hides, even if its object still exists.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TLangFieldEditFormORV *>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// The language ids of the rows from top to bottom, read from the LangID property of each row's
// edit. An edit without that property would give 0.
QList<int> rowLangs(TLangFieldEditFormORV *f)
{
    QList<int> ids;
    for (QWidget *e : f->Editors)
        ids << e->property("LangID").toInt();
    return ids;
}

// The captions beside the rows, in row order. Each label is looked up by its object name, lbLang
// plus the language id, so every row must have such a label.
QStringList rowNames(TLangFieldEditFormORV *f)
{
    QStringList names;
    for (int id : rowLangs(f))
        names << f->DataPanel->findChild<QLabel *>(QStringLiteral("lbLang%1").arg(id))->text().trimmed();
    return names;
}

// The row texts in row order. A row is either a line edit or a plain text edit, as the memo
// controls open the editor with the latter, so both kinds are read here.
QStringList rowTexts(TLangFieldEditFormORV *f)
{
    QStringList texts;
    for (QWidget *e : f->Editors)
        texts << (qobject_cast<QLineEdit *>(e) ? qobject_cast<QLineEdit *>(e)->text()
                                               : qobject_cast<QPlainTextEdit *>(e)->toPlainText());
    return texts;
}

// Puts the text into the row of the given language, as if the user had typed it over. When the
// editor has no row for that language nothing changes and nothing is reported, so check the rows
// first where this matters.
void setRow(TLangFieldEditFormORV *f, int lang, const QString &text)
{
    for (QWidget *e : f->Editors)
        if (e->property("LangID").toInt() == lang) {
            if (auto *l = qobject_cast<QLineEdit *>(e))
                l->setText(text);
            else
                qobject_cast<QPlainTextEdit *>(e)->setPlainText(text);
        }
}

class MultiLang : public kernel_db::StandinAccessTest
{
protected:
    MultiLang() : StandinAccessTest(QStringLiteral("multilang")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        ResetEnvironment();
        QDir().mkpath(dir.filePath("prog"));
        SetProgramFileName(dir.filePath("prog/varnodex"));
        KrnEnv().UserProfilePath = dir.filePath("profile") + QLatin1Char('/');
        TDBAccess::RegisterDefaultDBAccess(&access);
        // The session starts in Russian, so a control shows the rus part of its value and the
        // editor's title is in Russian unless a test changes the language.
        access.SetLanguage(2);
        SetDatabaseLanguages({1, 2, 3, 4});
        window.resize(400, 200);
        new QVBoxLayout(&window);
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave its editor open. It is deleted first,
        // while the default access is still registered and before the next test looks for an
        // editor.
        if (TLangFieldEditFormORV *f = openEditor())
            delete f;
        TDBAccess::UnregisterDefaultDBAccess(&access);
        // The language list is set globally, not on the fixture, and several tests narrow it, so
        // the full list is put back for whatever runs next.
        SetDatabaseLanguages({1, 2, 3, 4});
        FinalizeAllConfig();
        SetProgramFileName(QString());
        ResetEnvironment();
        StandinAccessTest::TearDown();
    }
    // Replaces all the flags by the one default language and makes the access read it again, since
    // the changed table alone would not reach a value already read. With 0 the data language falls
    // back to the session language.
    void setDefaultLanguage(int lang)
    {
        access.ExecSQL("delete from _KRN_SYS_FLAGS");
        access.ExecSQL(QStringLiteral("insert into _KRN_SYS_FLAGS(FLAG, VALUE) values ('DB_DEFAULT_LANGUAGE', %1)")
                           .arg(lang));
        access.ReadDbDefaultLanguage();
    }
    // The layout makes the window the parent of the widget, so controls created with new and
    // passed here need no delete. A failed assertion leaves only this helper and the calling test
    // goes on.
    void show(QWidget *w)
    {
        window.layout()->addWidget(w);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Clicks the control's button and gives the editor that opened.
    TLangFieldEditFormORV *clickButton(TorvExtControl *c)
    {
        // The click returns while the editor is still open, so the editor can be looked up at once
        // and then driven by the test.
        QTest::mouseClick(c->Button()->SpeedButton(), Qt::LeftButton);
        TLangFieldEditFormORV *f = openEditor();
        // A fatal assertion cannot be used in a function that returns a value, so the callers
        // check the result again before they use it.
        EXPECT_NE(f, nullptr);
        return f;
    }
    QTemporaryDir dir;
    QWidget window;
};

} // namespace test_multilang_cpp

using test_multilang_cpp::MultiLang;

// The data language comes first and the other database languages follow by ascending id, while the
// names are in the session language. Two settings therefore decide one list: the order and the
// captions can come from different languages.
TEST_F(MultiLang, RowsFollowTheDatabaseLanguagesAndTheDataLanguage)
{
    using namespace test_multilang_cpp;
    struct TCase {
        QList<int> DbLangs;
        int Session, DbDefault;
        QList<int> Rows;
        QStringList Names, Texts;
    };
    // In the fourth case the session is 2 and the default is 3: Spanish leads, then 1, 2 and 4
    // follow, the names are Russian and the Spanish text is empty. In the last case the database
    // keeps only 2 and 4, yet the data language 1 still gets a row. A Spanish session shows the
    // names in English.
    const QList<TCase> cases{
        {{1, 2}, 2, 0, {2, 1}, {"Русский", "Французский"}, {"Да", "Oui"}},
        {{1, 2}, 1, 0, {1, 2}, {"Francais", "Russe"}, {"Oui", "Да"}},
        {{1, 2, 3, 4}, 4, 0, {4, 1, 2, 3}, {"English", "French", "Russian", "Spanish"}, {"Yes", "Oui", "Да", ""}},
        {{1, 2, 3, 4}, 2, 3, {3, 1, 2, 4}, {"Испанский", "Французский", "Русский", "Английский"}, {"", "Oui", "Да", "Yes"}},
        {{1, 2, 3, 4}, 3, 1, {1, 2, 3, 4}, {"French", "Russian", "Spanish", "English"}, {"Oui", "Да", "", "Yes"}},
        {{2, 4}, 1, 0, {1, 2, 4}, {"Francais", "Russe", "Anglais"}, {"Oui", "Да", "Yes"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("session %1 default %2").arg(c.Session).arg(c.DbDefault).toStdString());
        SetDatabaseLanguages(c.DbLangs);
        access.SetLanguage(c.Session);
        setDefaultLanguage(c.DbDefault);
        // Checks the setup before the rows: a default of 0 must give the session language, or the
        // expected order below would mean nothing.
        ASSERT_EQ(access.GetDataLanguage(), c.DbDefault ? c.DbDefault : c.Session);
        std::unique_ptr<TLangFieldEditFormORV> f(CreateForm<TLangFieldEditFormORV>());
        f->LoadValues(ThreeLangs);
        f->BuildRows(false);
        EXPECT_EQ(rowLangs(f.get()), c.Rows);
        EXPECT_EQ(rowNames(f.get()), c.Names);
        EXPECT_EQ(rowTexts(f.get()), c.Texts);
    }
}

TEST_F(MultiLang, OkJoinsTheRowsCancelKeepsTheValue)
{
    using namespace test_multilang_cpp;
    auto *e = new TorvMultiLangEdit;
    // The editor's title takes its caption from the label whose buddy is the control, without the
    // ampersand and the colon: "&Title:" becomes "Title".
    auto *label = new QLabel(QStringLiteral("&Title:"), &window);
    label->setBuddy(e);
    show(e);
    e->SetMultiLangValue(ThreeLangs);
    EXPECT_EQ(e->Text(), QStringLiteral("Да"));

    // Four languages: the French row changes, the others stay.
    TLangFieldEditFormORV *f = clickButton(e);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Перевод:  Title"));
    EXPECT_TRUE(f->btnOk->isEnabled());
    setRow(f, 1, QStringLiteral("Si"));
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    // The editor may close only after further events are handled, so the wait runs the event loop
    // instead of checking once.
    QTRY_VERIFY(!openEditor());
    // The parts come out in row order, the data language first. The Spanish row was left empty and
    // adds no part.
    EXPECT_EQ(e->Value(), QStringLiteral("#rus#Да#fra#Si#eng#Yes"));
    EXPECT_EQ(e->Text(), QStringLiteral("Да"));

    // Cancel keeps the value.
    f = clickButton(e);
    ASSERT_TRUE(f);
    setRow(f, 2, QStringLiteral("Нет"));
    QTest::mouseClick(f->bCancel, Qt::LeftButton);
    QTRY_VERIFY(!openEditor());
    EXPECT_EQ(e->Value(), QStringLiteral("#rus#Да#fra#Si#eng#Yes"));

    // A database with French and Russian only: OK leaves the English part out.
    SetDatabaseLanguages({1, 2});
    f = clickButton(e);
    ASSERT_TRUE(f);
    // The value still holds the English part here, but without a row for it there is nothing for
    // OK to join.
    EXPECT_EQ(rowLangs(f), (QList<int>{2, 1}));
    setRow(f, 2, QStringLiteral("Дом"));
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    QTRY_VERIFY(!openEditor());
    EXPECT_EQ(e->Value(), QStringLiteral("#rus#Дом#fra#Si"));
    EXPECT_EQ(e->Text(), QStringLiteral("Дом"));
}

TEST_F(MultiLang, ShownPartMergingAndOnChange)
{
    QWidget host;
    TorvMultiLangEdit e(&host);
    int changes = 0;
    e.OnChange = [&](QWidget *) { ++changes; };
    e.SetMultiLangValue(QStringLiteral("#rus#Да#fra#Oui"));
    EXPECT_EQ(changes, 1);
    e.SetMultiLangValue(QStringLiteral("#rus#Да#fra#Oui")); // the same again
    // Setting an equal value is no change, so OnChange stays quiet.
    EXPECT_EQ(changes, 1);
    e.SetMultiLangValue(QStringLiteral("#rus#Да#fra#Si")); // only another language's part
    // The whole value is compared, not the shown text: "Да" stays on screen and OnChange is still
    // called.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(e.Text(), QStringLiteral("Да"));
    // What the user types replaces the current language's part only.
    e.SetText(QStringLiteral("Конечно"));
    EXPECT_EQ(e.GetMultiLangValue(), QStringLiteral("#rus#Конечно#fra#Si"));
    // Value gives what was last set, while GetMultiLangValue merges the typed text into it. Code
    // that needs the user's input must ask for the merged one.
    EXPECT_EQ(e.Value(), QStringLiteral("#rus#Да#fra#Si"));
    // A plain value stands for every language until a part is typed.
    e.SetMultiLangValue(QStringLiteral("plain"));
    EXPECT_EQ(e.Text(), QStringLiteral("plain"));
    e.SetText(QStringLiteral("простой"));
    // The plain text is not kept as a part for the other languages: after typing, only the rus
    // part is left.
    EXPECT_EQ(e.GetMultiLangValue(), QStringLiteral("#rus#простой"));

    TorvMultiLangMemo m(&host);
    m.SetMultiLangValue(QStringLiteral("#fra#Ligne#rus#Строка"));
    EXPECT_EQ(m.Text(), QStringLiteral("Строка"));
    m.SetText(QStringLiteral("Строка 2"));
    // The typed part moves to the front: the value began with the French part and the merged one
    // begins with the Russian.
    EXPECT_EQ(m.GetMultiLangValue(), QStringLiteral("#rus#Строка 2#fra#Ligne"));
}

TEST_F(MultiLang, DataAwareEditsReadAndWriteTheWholeValue)
{
    using namespace test_multilang_cpp;
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 100);
    ds.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
    ds.CreateDataSet();
    for (const char *name : {"TITLE", "NOTE"}) {
        TField *field = ds.FieldByName(QLatin1String(name));
        // The field's text goes through the access, so the controls show and store one language's
        // part while AsString still gives the whole value.
        field->OnGetText = [this](TField *fl, QString &text, bool) { access.LangGetText(fl, text); };
        field->OnSetText = [this](TField *fl, const QString &text) { access.LangSetText(fl, text); };
    }
    ds.FieldByName(QStringLiteral("TITLE"))->SetDisplayLabel(QStringLiteral("Title"));
    ds.AppendRecord({ThreeLangs, QStringLiteral("#rus#Заметка#fra#Note")});
    ds.First();
    TDataSource src;
    src.SetDataSet(&ds);
    auto *e = new TorvMultiLangDBEdit;
    e->SetDataSource(&src);
    e->SetDataField(QStringLiteral("TITLE"));
    auto *m = new TorvMultiLangDBMemo;
    m->SetDataSource(&src);
    m->SetDataField(QStringLiteral("NOTE"));
    window.layout()->addWidget(m);
    show(e);
    EXPECT_EQ(e->Text(), QStringLiteral("Да"));
    EXPECT_EQ(m->Text(), QStringLiteral("Заметка"));

    // The maximum length per language: (100 - 20) div 4 for the text field,
    // none for the memo; the edit takes it with the focus.
    EXPECT_EQ(e->GetLangMaxLength(), 20);
    EXPECT_EQ(m->GetLangMaxLength(), -1);
    e->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(e->MaxLength(), 20);

    // The edit's typed text reaches the value before the editor reads it;
    // OK stores the whole value past the field's text handler.
    e->Edit()->end(false);
    QTest::keyClicks(e->Edit(), QStringLiteral("!"));
    TLangFieldEditFormORV *f = clickButton(e);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Перевод:  Title"));
    EXPECT_EQ(rowTexts(f), (QStringList{"Да!", "Oui", "", "Yes"}));
    setRow(f, 3, QStringLiteral("Sí"));
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    QTRY_VERIFY(!openEditor());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("#rus#Да!#fra#Oui#esp#Sí#eng#Yes"));
    EXPECT_EQ(e->Text(), QStringLiteral("Да!"));
    // Ends the editing begun by the typed text, so that the state checked at the end of the test
    // tells about the read-only memo alone.
    ds.Post();

    // Memo rows for the memo; read-only: the editor still opens, to read.
    m->SetReadOnly(true);
    EXPECT_TRUE(m->Button()->isEnabled());
    f = clickButton(m);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->btnOk->isEnabled());
    ASSERT_EQ(f->Editors.size(), 4);
    for (QWidget *row : f->Editors) {
        auto *memoRow = qobject_cast<QPlainTextEdit *>(row);
        ASSERT_TRUE(memoRow);
        EXPECT_TRUE(memoRow->isReadOnly());
        EXPECT_EQ(memoRow->height(), 68);
    }
    EXPECT_EQ(rowTexts(f).mid(0, 2), (QStringList{"Заметка", "Note"}));
    QTest::mouseClick(f->bCancel, Qt::LeftButton);
    QTRY_VERIFY(!openEditor());
    // Opening and cancelling the editor of a read-only control must not put the dataset into edit
    // mode.
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(MultiLang, MaxLengthFromFieldProperties)
{
    // The switch is global and returned by reference. It is turned off for this test's requests
    // and on again at the end.
    InsertRequestDebugInfoEnabled() = false;
    access.ExecSQL("create table LT(LT_ID int, TITLE varchar(100), CODE varchar(40))");
    access.ExecSQL("insert into LT values (1, '#rus#Да', 'A')");
    auto *t = new TTableProps(&access);
    t->TableName = QStringLiteral("LT");
    t->KeyFields = QStringLiteral("LT_ID");
    t->IsSystem = true;
    const QList<std::pair<const char *, TDataType>> fields{
        {"LT_ID", dtInteger}, {"TITLE", dtLangString}, {"CODE", dtString}};
    for (const auto &[name, type] : fields) {
        auto *f = new TFieldProps(t);
        f->TableName = t->TableName;
        f->FieldName = QLatin1String(name);
        f->DataType = type;
        // TITLE is described with 12 although its column holds 100, so the result 12 below can
        // come only from the description. From the column it would be (100 - 20) div 4 = 20.
        f->Size = type == dtLangString ? 12 : type == dtString ? 40 : 0;
        t->Fields->Add(f);
    }
    // The description must be in place before the cache loads the table. The request below carries
    // the same title, REPORT.
    access.SetTempTableProps(QStringLiteral("REPORT"), QStringLiteral("LT"), t);
    QObject owner;
    auto *req = new TDBRequest(&owner);
    req->SetDBAccess(&access);
    req->ParentPacketRecords = false;
    req->PacketRecords = -1;
    req->Title = QStringLiteral("REPORT");
    auto *cache = new TDBCache(&owner);
    cache->SetRequest(req);
    cache->LoadTable(QStringLiteral("LT"));
    ASSERT_TRUE(cache->Active());
    EXPECT_EQ(LangFieldMaxLength(cache->FieldByName(QStringLiteral("TITLE"))), 12);
    // An ordinary string field gives its full length, with no division among the languages.
    EXPECT_EQ(LangFieldMaxLength(cache->FieldByName(QStringLiteral("CODE"))), 40);
    EXPECT_EQ(LangFieldMaxLength(cache->FieldByName(QStringLiteral("LT_ID"))), 0); // described: its length
    EXPECT_EQ(LangFieldMaxLength(nullptr), -1);
    InsertRequestDebugInfoEnabled() = true;
}

TEST_F(MultiLang, ModalEditingOfAValue)
{
    using namespace test_multilang_cpp;
    SetDatabaseLanguages({1, 2});
    QString value = ThreeLangs;
    // EditMultiLangValue returns only when the editor closes, so the steps are queued beforehand
    // and run inside its own event loop. Without the timer the call would wait for a user.
    QTimer::singleShot(0, [] {
        TLangFieldEditFormORV *f = openEditor();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Перевод"));
        EXPECT_TRUE(f->isModal());
        setRow(f, 1, QStringLiteral("Bien"));
        f->btnOk->click();
    });
    EXPECT_TRUE(EditMultiLangValue(value, QPoint(10, 10)));
    // The database keeps only French and Russian in this test, so OK also drops the English part
    // of the value.
    EXPECT_EQ(value, QStringLiteral("#rus#Да#fra#Bien"));

    QTimer::singleShot(0, [] {
        TLangFieldEditFormORV *f = openEditor();
        ASSERT_TRUE(f);
        setRow(f, 2, QStringLiteral("Нет"));
        f->bCancel->click();
    });
    EXPECT_FALSE(EditMultiLangValue(value, QPoint(10, 10)));
    EXPECT_EQ(value, QStringLiteral("#rus#Да#fra#Bien"));
}

TEST_F(MultiLang, EditorStaysInsideTheWorkArea)
{
    using namespace test_multilang_cpp;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto *e = new TorvMultiLangEdit;
    e->SetMultiLangValue(ThreeLangs);
    show(e);
    // Moves the window so that it reaches 80 pixels past the right edge of the work area and its
    // top lies 20 above the bottom. An editor placed simply beside the control would leave the
    // screen.
    window.move(area.right() - window.width() + 80, area.bottom() - 20);
    QApplication::processEvents();
    TLangFieldEditFormORV *f = clickButton(e);
    ASSERT_TRUE(f);
    EXPECT_TRUE(area.contains(f->frameGeometry())) << f->frameGeometry().x() << "," << f->frameGeometry().y();
    EXPECT_EQ(f->width(), e->Width() + 100);
    f->close();
}

TEST_F(MultiLang, EditorKeysAndLeaving)
{
    using namespace test_multilang_cpp;
    auto *e = new TorvMultiLangEdit;
    e->SetMultiLangValue(ThreeLangs);
    show(e);
    TLangFieldEditFormORV *f = clickButton(e);
    ASSERT_TRUE(f);
    // The editor must be active before keys are sent, as the focus checks below depend on it.
    QTRY_VERIFY(f->isActiveWindow());
    ASSERT_EQ(f->Editors.size(), 4);
    // Up and Down move between the rows; Enter is OK.
    EXPECT_EQ(QApplication::focusWidget(), f->Editors[0]);
    QTest::keyClick(f->Editors[0], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), f->Editors[1]);
    QTest::keyClick(f->Editors[1], Qt::Key_Up);
    QTest::keyClick(f->Editors[0], Qt::Key_Up); // no row above
    EXPECT_EQ(QApplication::focusWidget(), f->Editors[0]);
    qobject_cast<QLineEdit *>(f->Editors[1])->setText(QStringLiteral("Ouais"));
    QTest::keyClick(f->Editors[1], Qt::Key_Return);
    QTRY_VERIFY(!openEditor());
    EXPECT_EQ(e->Value(), QStringLiteral("#rus#Да#fra#Ouais#eng#Yes"));

    // Turning to another window closes it without storing.
    f = clickButton(e);
    ASSERT_TRUE(f);
    QTRY_VERIFY(f->isActiveWindow());
    setRow(f, 4, QStringLiteral("No"));
    // Leaving the editor acts like Cancel: the English row was changed to "No", but the value
    // keeps "Yes".
    window.activateWindow();
    QTRY_VERIFY(!openEditor());
    EXPECT_EQ(e->Value(), QStringLiteral("#rus#Да#fra#Ouais#eng#Yes"));

    // A control that goes takes its editor with it.
    f = clickButton(e);
    ASSERT_TRUE(f);
    // The control is deleted while its editor is open. From here on the editor is looked for anew
    // and the old pointer is not used.
    delete e;
    QTRY_VERIFY(!openEditor());
}

TEST_F(MultiLang, Errors)
{
    std::unique_ptr<TLangFieldEditFormORV> f(CreateForm<TLangFieldEditFormORV>());
    // A plain line edit holds no multi-language value and is no TDBEdit either, so it brings out
    // both errors.
    QLineEdit plain;
    try {
        f->Execute(&plain);
        FAIL() << "no error";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sender object not supports ILangValueContainer interface"));
    }
    try {
        TRunLangEditButton::Create(&plain);
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TRunLangEditButton error: must be created with owner TDBEdit."));
    }
}

TEST_F(MultiLang, RunButtonBesideADataEdit)
{
    using namespace test_multilang_cpp;
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 60);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("#rus#Да#fra#Oui")});
    ds.First();
    ds.FieldByName(QStringLiteral("TITLE"))->SetDisplayLabel(QStringLiteral("Title"));
    TDataSource src;
    src.SetDataSet(&ds);
    auto *host = new QWidget;
    host->setMinimumSize(260, 40);
    auto *edit = new TDBEdit(host);
    edit->SetDataSource(&src);
    edit->SetDataField(QStringLiteral("TITLE"));
    edit->setGeometry(10, 10, 200, 22);
    show(host);
    // The button takes its room from the edit, so the edit needs its parent and geometry first.
    // Its width of 200 shrinks by 24 for the button and 2 for the gap to 174, which puts the
    // button at 10 + 174 + 2 = 186.
    TRunLangEditButton *b = TRunLangEditButton::Create(edit);
    EXPECT_EQ(b->parentWidget(), host);
    EXPECT_EQ(edit->width(), 200 - 24 - 2);
    EXPECT_EQ(b->geometry(), QRect(10 + 174 + 2, 8, 24, 24));
    // The same rule as for the data-aware edit: (60 - 20) div 4 = 10.
    EXPECT_EQ(b->GetLangMaxLength(), 10);
    QString caption;
    b->GetLangCaption(caption);
    EXPECT_EQ(caption, QStringLiteral("Title"));

    QTest::mouseClick(b, Qt::LeftButton);
    TLangFieldEditFormORV *f = openEditor();
    ASSERT_TRUE(f);
    EXPECT_EQ(rowTexts(f), (QStringList{"Да", "Oui", "", ""}));
    // The editor is 100 wider than the edit as it is now, after the button narrowed it: 174 + 100
    // = 274.
    EXPECT_EQ(f->width(), edit->width() + 100);
    setRow(f, 4, QStringLiteral("Yes"));
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    QTRY_VERIFY(!openEditor());
    // The English row filled in adds its part at the end, and the Spanish row, still empty, adds
    // none.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("#rus#Да#fra#Oui#eng#Yes"));
}
