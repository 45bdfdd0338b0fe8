// The registry of open reports with stand-in forms: finding a report by its
// file name in any letter case, bringing it to the front, the forms given
// to it and released, run-only designers and editors going with their run
// forms, designers destroyed while they run, the end of the registry, and
// the formula messages answered from the current run form's texts.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/registry/reportslist.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <gtest/gtest.h>

namespace test_reportslist_cpp {

// What the forms were asked, in order.
QStringList &Calls()
{
    static QStringList calls;
    return calls;
}

// Derives from QObject so that a QPointer can tell when the registry has deleted it. The texts are
// a member and are gone with the form.
class TFakeRunForm : public QObject, public IStatRunForm
{
public:
    explicit TFakeRunForm(const QString &Name, const QString &Text10 = QString())
    {
        setObjectName(Name);
        // Text number 10 is the form's name unless another is given: a form "run" holds "10=run".
        // The formula test uses this to tell whose text was answered.
        texts.SetConsts(QStringList{QStringLiteral("10=") + (Text10.isEmpty() ? Name : Text10)});
    }
    // The interface asks for a changeable pointer from a const method, hence the cast. The tests
    // compare this address with that of the member to learn which form is current.
    TLC *RunTexts() const override { return const_cast<TLC *>(&texts); }
    void ShowRunForm() override { Calls() << QStringLiteral("show ") + objectName(); }
    TLC texts;
};

class TFakeWindow : public IStatDesignerWindow
{
public:
    explicit TFakeWindow(const QString &Name) : name(Name) {}
    bool IsShowing() const override { return showing; }
    void ShowWindow() override
    {
        showing = true;
        Calls() << QStringLiteral("show ") + name;
    }
    void HideWindow() override
    {
        showing = false;
        Calls() << QStringLiteral("hide ") + name;
    }
    void ShowPage(TStatDesignerPage) override {}
    void SQLTextChanged() override {}
    void ResultTextChanged() override {}
    QString name;
    // A designer's window counts as visible from the start.
    bool showing = true;
};

class TFakeEditor : public QObject, public IStatBatchEditor
{
public:
    TFakeEditor(const QString &File, const TBatchReport *B) : file(File), batch(B) {}
    QString BatchFileName() const override { return file; }
    const TBatchReport *Batch() const override { return batch; }
    void ShowEditor() override { Calls() << QStringLiteral("show editor ") + file; }
    void HideEditor() override { Calls() << QStringLiteral("hide editor ") + file; }
    QObject *EditorObject() override { return this; }
    QString file;
    const TBatchReport *batch;
};

// The registry is one object for the whole process, so it is freed before and after each test.
// Designers belong to it once they are added; their windows belong to the fixture.
class StatReportsList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        FreeReportsList();
    }
    void TearDown() override
    {
        FreeReportsList();
        // The windows go after the registry, because its designers hold plain pointers to them
        // until they are freed.
        windows.clear();
    }
    // A designer of the report Name in the folder, registered; with a
    // window unless headless.
    TfStatQuery *Designer(const QString &Name, bool Headless = false, const QString &Folder = QStringLiteral("C:\\R\\"))
    {
        auto *d = new TfStatQuery;
        auto report = CreateStatReport(Name, Name, 0, false, false, 0);
        // Folder and name together make up the file name the report is found by, here
        // C:\R\Visits.ini for "Visits". The folder is set before the header is handed over to the
        // designer.
        report->Folder = Folder;
        d->SetHeader(std::move(report));
        d->Headless = Headless;
        // A headless designer has no window. The registry treats it as run-only and frees it
        // together with its run form.
        if (!Headless) {
            windows.push_back(std::make_unique<TFakeWindow>(Name));
            d->Window = windows.back().get();
        }
        GetReportsList()->AddQuery(d);
        return d;
    }
    // Held by pointer, so the address a designer has been given stays valid when the vector grows.
    std::vector<std::unique_ptr<TFakeWindow>> windows;
};

TEST_F(StatReportsList, AReportIsFoundByItsFileNameInAnyCaseAndBroughtToTheFront)
{
    TReportsList *list = GetReportsList();
    TfStatQuery *first = Designer(QStringLiteral("Visits"));
    // The same file name in other letters becomes a second item. Each lookup below finds the first
    // one, index 0.
    Designer(QStringLiteral("VISITS"));
    TfStatQuery *other = Designer(QStringLiteral("Other"));
    EXPECT_EQ(list->Current()->GetForm(), other);
    const struct {
        const char *Name;
        bool Open;
        int Index;
    } cases[] = {{"C:\\R\\visits.ini", true, 0}, {"c:\\r\\VISITS.INI", true, 0}, {"C:\\R\\Other.ini", true, 2},
                 {"C:\\R\\None.ini", false, -1}, {"", false, -1}};
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        EXPECT_EQ(list->IsOpen(name), c.Open) << c.Name;
        EXPECT_EQ(list->FindByFileName(name), c.Index < 0 ? nullptr : list->Item(c.Index)) << c.Name;
    }
    EXPECT_EQ(static_cast<TStatReportItem *>(list->FindByFileName(QStringLiteral("c:\\r\\visits.ini")))->Designer(),
              first);

    // Without a run form the designer comes to the front, with one the run
    // form; an unknown name does nothing.
    list->Activate(QStringLiteral("C:\\R\\VISITS.ini"));
    // Giving the designer a run form hides its window at once, which accounts for the "hide
    // Visits" between the two activations.
    list->SetRunForm(new TFakeRunForm(QStringLiteral("run")), first);
    list->Activate(QStringLiteral("C:\\R\\Visits.ini"));
    list->Activate(QStringLiteral("C:\\R\\None.ini"));
    EXPECT_EQ(Calls(), (QStringList{QStringLiteral("show Visits"), QStringLiteral("hide Visits"),
                                    QStringLiteral("show run")}));
}

TEST_F(StatReportsList, FormsOfADesignerWithoutEntryAreFreedAtOnce)
{
    TReportsList *list = GetReportsList();
    // Never added to the registry, so there is no item to keep its forms. They are deleted on
    // being handed over, and the caller must not use them afterwards.
    TfStatQuery stray;
    QPointer<QObject> params = new QObject;
    auto *run = new TFakeRunForm(QStringLiteral("run"));
    QPointer<QObject> runObject = run;
    list->SetParamForm(params, &stray);
    list->SetRunForm(run, &stray);
    EXPECT_TRUE(params.isNull());
    EXPECT_TRUE(runObject.isNull());
    EXPECT_EQ(list->CurrentTexts(), nullptr);
    EXPECT_EQ(list->Count(), 0);
    // A run form that no item has is not released.
    TFakeRunForm unknown(QStringLiteral("unknown"));
    // The form lives on the stack; the refusal also means that the registry leaves it undeleted.
    EXPECT_FALSE(list->ReleaseRunForm(&unknown));
}

TEST_F(StatReportsList, ClosingTheRunFormFreesARunOnlyDesignerAndShowsAnOtherOneAgain)
{
    // Each pass leaves an empty registry behind, so the second starts from the same state as the
    // first.
    for (const bool runOnly : {true, false}) {
        Calls().clear();
        TReportsList *list = GetReportsList();
        QPointer<TfStatQuery> designer = Designer(QStringLiteral("Rep"), runOnly);
        QPointer<QObject> params = new QObject;
        auto *run = new TFakeRunForm(QStringLiteral("run"));
        list->SetParamForm(params, designer);
        list->SetRunForm(run, designer);
        EXPECT_EQ(list->CurrentTexts(), &run->texts);

        // Releasing frees the parameter form, clears the current texts, and either frees the
        // designer with its item or shows its window again.
        EXPECT_TRUE(list->ReleaseRunForm(run));
        // The closing form frees itself: the registry does not.
        EXPECT_EQ(run->objectName(), QStringLiteral("run"));
        EXPECT_TRUE(params.isNull()) << runOnly;
        EXPECT_EQ(list->CurrentTexts(), nullptr);
        EXPECT_EQ(designer.isNull(), runOnly);
        EXPECT_EQ(list->Count(), runOnly ? 0 : 1);
        if (!runOnly) {
            EXPECT_EQ(Calls(), (QStringList{QStringLiteral("hide Rep"), QStringLiteral("show Rep")}));
            EXPECT_EQ(list->Item(0)->RunForm, nullptr);
            EXPECT_EQ(list->Item(0)->ParamForm, nullptr);
            // A designer deleted directly takes its own item out of the registry.
            delete designer.data();
            EXPECT_EQ(list->Count(), 0);
        }
        // After the release the form belongs to the test again.
        delete run;
    }
}

TEST_F(StatReportsList, ADesignerDestroyedWhileItRunsTakesItsFormsAndItsEntry)
{
    TReportsList *list = GetReportsList();
    TfStatQuery *keep = Designer(QStringLiteral("Keep"));
    TfStatQuery *gone = Designer(QStringLiteral("Gone"));
    QPointer<QObject> params = new QObject;
    auto *run = new TFakeRunForm(QStringLiteral("run"));
    QPointer<QObject> runObject = run;
    list->SetParamForm(params, gone);
    list->SetRunForm(run, gone);
    // The designer's destructor reaches the registry, which deletes both forms, drops the item and
    // makes the remaining one current.
    delete gone;
    EXPECT_TRUE(params.isNull());
    EXPECT_TRUE(runObject.isNull());
    EXPECT_EQ(list->CurrentTexts(), nullptr);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Current(), list->Item(0));
    // A run form freed while listed leaves its item and the texts.
    auto *freed = new TFakeRunForm(QStringLiteral("freed"));
    list->SetRunForm(freed, keep);
    // Has to come before the delete: the item and the current texts would otherwise keep pointing
    // into the freed form.
    list->ForgetRunForm(freed);
    delete freed;
    EXPECT_EQ(list->Item(0)->RunForm, nullptr);
    EXPECT_EQ(list->CurrentTexts(), nullptr);
    // RemoveForm of a form without entry does nothing.
    list->RemoveForm(run);
    list->RemoveForm(nullptr);
    // Neither null nor the address of a form freed long ago matches an item, so the entry of the
    // remaining designer is untouched.
    EXPECT_EQ(list->Count(), 1);
    delete keep;
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Current(), nullptr);
}

TEST_F(StatReportsList, TheEndOfTheRegistryFreesEveryFormWithoutReachingItAgain)
{
    QPointer<TfStatQuery> a = Designer(QStringLiteral("A"));
    QPointer<TfStatQuery> b = Designer(QStringLiteral("B"), true);
    QPointer<QObject> params = new QObject;
    auto *run = new TFakeRunForm(QStringLiteral("run"));
    QPointer<QObject> runObject = run;
    GetReportsList()->SetParamForm(params, a);
    GetReportsList()->SetRunForm(run, a);
    // While it exists, the registry also answers the messages of the formula parser, so its end
    // must withdraw it there too.
    EXPECT_EQ(ExprMessageProvider(), GetReportsList());
    // Deleting the designers runs destructors that would normally report back to the registry.
    // They must neither touch the one being destroyed nor create a new one.
    FreeReportsList();
    EXPECT_FALSE(ReportsListExists());
    EXPECT_EQ(ExprMessageProvider(), nullptr);
    for (const QPointer<QObject> &p : {QPointer<QObject>(a.data()), QPointer<QObject>(b.data()), params, runObject})
        EXPECT_TRUE(p.isNull());
    // A designer destroyed without registry leaves nothing behind.
    delete new TfStatQuery;
    EXPECT_FALSE(ReportsListExists());
}

TEST_F(StatReportsList, BatchEditorsTakeTheFormsOfTheirBatch)
{
    TReportsList *list = GetReportsList();
    // Invented addresses are enough here, because batches are compared by pointer and never
    // followed.
    const auto *batchA = reinterpret_cast<const TBatchReport *>(0x10);
    const auto *batchB = reinterpret_cast<const TBatchReport *>(0x20);
    QPointer<TFakeEditor> ordinary = new TFakeEditor(QStringLiteral("C:\\B\\a.ini"), batchA);
    QPointer<TFakeEditor> runOnly = new TFakeEditor(QStringLiteral("C:\\B\\b.ini"), batchB);
    list->AddBatchEditor(ordinary, false);
    // The flag marks an editor opened only to run its batch; it will be freed with the run form
    // and not shown again.
    list->AddBatchEditor(runOnly, true);
    EXPECT_TRUE(list->IsOpen(QStringLiteral("c:\\b\\A.INI")));

    // A run form of a designer sets the current texts; a batch's does not.
    TfStatQuery *designer = Designer(QStringLiteral("Rep"));
    auto *designerRun = new TFakeRunForm(QStringLiteral("designer run"));
    list->SetRunForm(designerRun, designer);
    QPointer<QObject> paramsA = new QObject;
    auto *runA = new TFakeRunForm(QStringLiteral("run a"));
    auto *runB = new TFakeRunForm(QStringLiteral("run b"));
    list->SetBatchParamForm(paramsA, batchA);
    list->SetBatchRunForm(runA, batchA);
    list->SetBatchRunForm(runB, batchB);
    // Two batch run forms were set after the designer's, yet the designer's texts are still the
    // current ones.
    EXPECT_EQ(list->CurrentTexts(), &designerRun->texts);
    QPointer<QObject> strayParams = new QObject;
    auto *strayRun = new TFakeRunForm(QStringLiteral("stray"));
    QPointer<QObject> strayRunObject = strayRun;
    // Forms for a null or unknown batch are deleted at once, like those of a designer without an
    // entry.
    list->SetBatchParamForm(strayParams, nullptr);
    list->SetBatchRunForm(strayRun, reinterpret_cast<const TBatchReport *>(0x30));
    EXPECT_TRUE(strayParams.isNull());
    EXPECT_TRUE(strayRunObject.isNull());

    EXPECT_TRUE(list->ReleaseRunForm(runA));
    EXPECT_TRUE(paramsA.isNull());
    EXPECT_FALSE(ordinary.isNull());
    EXPECT_TRUE(list->ReleaseRunForm(runB));
    EXPECT_TRUE(runOnly.isNull());
    EXPECT_FALSE(list->IsOpen(QStringLiteral("C:\\B\\b.ini")));
    // Only the ordinary editor comes back. For b.ini there is a hide but no show, since that
    // editor was freed with its run form.
    EXPECT_EQ(Calls(), (QStringList{QStringLiteral("hide Rep"), QStringLiteral("hide editor C:\\B\\a.ini"),
                                    QStringLiteral("hide editor C:\\B\\b.ini"),
                                    QStringLiteral("show editor C:\\B\\a.ini")}));
    delete runA;
    delete runB;
}

TEST_F(StatReportsList, FormulaMessagesComeFromTheCurrentRunFormsTexts)
{
    // No registry exists yet at this point, so the parser's own text is answered.
    EXPECT_EQ(GetExprMessage(10), DefaultExprMessage(10));
    TReportsList *list = GetReportsList();
    TfStatQuery *a = Designer(QStringLiteral("A"));
    TfStatQuery *b = Designer(QStringLiteral("B"));
    auto *runA = new TFakeRunForm(QStringLiteral("a"), QStringLiteral("Champ %s absent (A)."));
    auto *runB = new TFakeRunForm(QStringLiteral("b"), QStringLiteral("Champ %s absent (B)."));
    list->SetRunForm(runA, a);
    list->SetRunForm(runB, b);
    // Both forms have a text 10; the one set last decides.
    EXPECT_EQ(GetExprMessage(10), QStringLiteral("Champ %s absent (B)."));
    EXPECT_EQ(FormatExprMessage(10, {QStringLiteral("X")}), QStringLiteral("Champ X absent (B)."));
    // A text the run form lacks is the default one.
    EXPECT_EQ(GetExprMessage(11), DefaultExprMessage(11));
    // Without current texts, those of the first item with a run form.
    EXPECT_TRUE(list->ReleaseRunForm(runB));
    // Releasing form B leaves no current texts, so the items are searched in order and A, which
    // still has its run form, answers.
    EXPECT_EQ(GetExprMessage(10), QStringLiteral("Champ %s absent (A)."));
    EXPECT_TRUE(list->ReleaseRunForm(runA));
    // The registry still exists but has no run form left, and the answer is the default text
    // again.
    EXPECT_EQ(GetExprMessage(10), DefaultExprMessage(10));
    delete runA;
    delete runB;
}

} // namespace test_reportslist_cpp
