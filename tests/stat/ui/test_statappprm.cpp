// The run-parameter frame: its base answers, its values in a set file,
// and the parameter form's calling points with a registered test frame.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "tests/stat/ui/statprm_fixture.h"

#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace test_statappprm_cpp {

using statprm_fixture::StatPrmTest;

// A frame that counts the form's calls and accepts or refuses binding.
class CountingFrame : public TfrmStatAppPrm
{
public:
    explicit CountingFrame(QWidget *Owner = nullptr) : TfrmStatAppPrm(Owner) {}
    // The switch lives in a function-local static, so one value serves each frame in the process
    // and keeps whatever the last test set. SetUp puts it back to true because a test may have
    // left it false.
    static bool &Accept()
    {
        static bool accept = true;
        return accept;
    }
    // Holds the frame the registered factory made last, as a plain pointer without ownership. It
    // is not reset when a frame goes, so read it after a Bind of the same test.
    static CountingFrame *&Last()
    {
        static CountingFrame *last = nullptr;
        return last;
    }
    // The base method is not called here: the answer depends on the switch alone, whatever the
    // source is.
    bool BindSource(QObject *, TStatReport *, TDataSet *) override
    {
        ++calls["BindSource"];
        return Accept();
    }
    // The comma operator counts the call first and then yields false.
    bool AddConditions(TDBRequest *) override { return ++calls["AddConditions"], false; }
    void AddDescriptionLines(QStringList &lines) override
    {
        ++calls["AddDescriptionLines"];
        lines << QStringLiteral("Currency EUR");
    }
    // Counts and then passes on to the base, as saving and loading do below, so tests see both the
    // call and its real effect on the values.
    void ClearValues() override
    {
        ++calls["ClearValues"];
        TfrmStatAppPrm::ClearValues();
    }
    void SaveToIni(TIniFileFake &ini) override
    {
        ++calls["SaveToIni"];
        TfrmStatAppPrm::SaveToIni(ini);
    }
    void LoadFromIni(TIniFileFake &ini) override
    {
        ++calls["LoadFromIni"];
        TfrmStatAppPrm::LoadFromIni(ini);
    }
    // 2.5 differs from the base answer 1.0, so a rate of 2.5 in the data shows that this override
    // supplied it.
    double LookupRate() override { return ++calls["LookupRate"], 2.5; }
    // Keyed by method name. Reading a missing key through operator[] inserts 0, so a method that
    // was not called compares as 0.
    QHash<QByteArray, int> calls;
};

class FrameTest : public StatPrmTest
{
protected:
    void SetUp() override
    {
        StatPrmTest::SetUp();
        // The factory receives a plain QObject owner; the qobject_cast gives null when it is not a
        // widget, and the frame is then made without a parent.
        TStatAppPrmClassRegistry::RegisterClass(
            {QStringLiteral("CountingFrame"), [] { return true; }, {}, [](QObject *owner) -> QObject * {
                 auto *f = CreateForm<CountingFrame>(qobject_cast<QWidget *>(owner));
                 CountingFrame::Last() = f;
                 return f;
             }});
        CountingFrame::Accept() = true;
        // With 1 here the form makes a frame; the test further down shows that 0 and 2 make none.
        Header().RunContext = 1;
        row = Row("F", {{"NAME", "S"}, {"FILTER_KIND", "V"}});
    }
    void TearDown() override
    {
        // The registration is global, so it must not outlast the test. One test has already
        // unregistered the class itself by the time this runs.
        TStatAppPrmClassRegistry::UnregisterClass();
        StatPrmTest::TearDown();
    }
    int row = 0;
};

TEST_F(FrameTest, AnAcceptedFrameStandsAboveTheRows)
{
    // Binding is what makes the frame through the registry, so the recorded pointer is read after
    // it.
    TfStatPrm &f = Bind();
    CountingFrame *frame = CountingFrame::Last();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(f.RunParameterFrame(), frame);
    EXPECT_EQ(frame->calls["BindSource"], 1);
    // The frame's panel is what gets placed among the rows, not the frame widget itself.
    EXPECT_EQ(frame->pCustom->parentWidget(), f.RowsParent());
    EXPECT_EQ(frame->pCustom->pos(), QPoint(0, 0));
    EXPECT_EQ(f.FrameHeight(), frame->pCustom->height());
    // The first row starts 8 below the frame.
    EXPECT_EQ(Controls(row).Title->y(), f.FrameHeight() + 8 + 1);
}

TEST_F(FrameTest, ARefusingFrameIsNotPlacedButStillAnswers)
{
    // Must be set before Bind, since the form asks the frame to bind while it is being bound.
    CountingFrame::Accept() = false;
    TfStatPrm &f = Bind();
    CountingFrame *frame = CountingFrame::Last();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(f.FrameHeight(), 0);
    EXPECT_NE(frame->pCustom->parentWidget(), f.RowsParent());
    // A refused frame takes no height, so the title stands at 0 + 8 + 1 = 9.
    EXPECT_EQ(Controls(row).Title->y(), 8 + 1);
    // The conditions, the header text, clearing and saving a set consult it.
    f.ApplyFilters();
    EXPECT_EQ(frame->calls["AddConditions"], 1);
    QFont font;
    f.Rows().BuildFilterHeaderText(font, 40, [] { return 20.0; });
    EXPECT_EQ(frame->calls["AddDescriptionLines"], 1);
    f.tbClearClick();
    EXPECT_EQ(frame->calls["ClearValues"], 1);
    QTemporaryDir dir;
    f.ParamSets().Folder = dir.path() + QLatin1Char('/');
    const QString file = f.ParamSets().NewParamSetFileName();
    // Saving comes before loading because the load reads this same file back.
    f.ParamSets().SaveParamSetFile(file, QStringLiteral("one"));
    EXPECT_EQ(frame->calls["SaveToIni"], 1);
    f.ParamSets().LoadParamSetFile(file);
    EXPECT_EQ(frame->calls["LoadFromIni"], 1);
}

TEST_F(FrameTest, NoFrameOutsideARunOrForABatchItem)
{
    for (int context : {0, 2}) {
        Header().RunContext = quint8(context);
        // Cleared before each Bind, so a null afterwards proves the factory was not even called,
        // rather than that its frame was dropped.
        CountingFrame::Last() = nullptr;
        EXPECT_EQ(Bind().RunParameterFrame(), nullptr) << context;
        EXPECT_EQ(CountingFrame::Last(), nullptr);
    }
    // The context goes back to the value that allows a frame, so the Kind of 2 alone accounts for
    // the missing one.
    Header().RunContext = 1;
    Header().Kind = 2;
    EXPECT_EQ(Bind().RunParameterFrame(), nullptr);
    // And none without a registered class: the rows' base answers.
    Header().Kind = 0;
    TStatAppPrmClassRegistry::UnregisterClass();
    TfStatPrm &f = Bind();
    EXPECT_EQ(f.RunParameterFrame(), nullptr);
    EXPECT_EQ(f.Rows().Frame, nullptr);
}

TEST_F(FrameTest, BaseAnswersAndTheSourceCheck)
{
    TfrmStatAppPrm *frame = CreateForm<TfrmStatAppPrm>();
    TParam param;
    // The arguments are null in these calls, so the base answers have to come without looking at a
    // request or a record.
    EXPECT_FALSE(frame->AddConditions(nullptr));
    EXPECT_FALSE(frame->ResolveFrameParam(param));
    EXPECT_TRUE(frame->CountsAsFilter(nullptr));
    EXPECT_FALSE(frame->NeedsRecordFilter(nullptr));
    EXPECT_DOUBLE_EQ(frame->LookupRate(), 1.0);
    // Starts as false so that the true checked below must have been written by FilterRecord.
    bool accept = false;
    frame->FilterRecord(nullptr, accept);
    EXPECT_TRUE(accept);
    EXPECT_FALSE(TfrmStatAppPrm::ConvertsExpressions());
    EXPECT_EQ(TfrmStatAppPrm::DefaultLookupMasterFilters(), 0);
    EXPECT_TRUE(TfrmStatAppPrm::AllowsConversion());
    // A request without a converting select item: refused, panel hidden.
    EXPECT_FALSE(frame->BindSource(Holder().Request, nullptr, nullptr));
    EXPECT_TRUE(frame->pDevise->isHidden());
    // A bare QObject is not a known kind of source; the error text begins with the class name of
    // the object passed.
    QObject other;
    try {
        frame->BindSource(&other, nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("QObject: unrecognized request source."));
    }
    // The rate handed out changes once.
    frame->CDSDevise->Edit();
    frame->CDSDevise->FieldByName(QStringLiteral("COURS"))->SetAsFloat(1.25);
    // Asking uses the change up: the first call reports the move to 1.25, and the second finds
    // nothing new. The edit needs no Post for this.
    EXPECT_TRUE(frame->RateChanged());
    EXPECT_FALSE(frame->RateChanged());
    delete frame;
}

TEST_F(FrameTest, ChoosingACurrencyFillsTheDateAndRateAndLoadingDoesNotLookUp)
{
    CountingFrame *frame = CreateForm<CountingFrame>();
    TOrvClientDataSet *cds = frame->CDSDevise;
    cds->Edit();
    cds->FieldByName(QStringLiteral("DEVISE_ID"))->SetAsInteger(3);
    cds->Post();
    // Choosing currency 3 causes exactly one lookup, whose 2.5 lands in COURS while BASE_DATE gets
    // today's date.
    EXPECT_EQ(frame->calls["LookupRate"], 1);
    EXPECT_DOUBLE_EQ(cds->FieldByName(QStringLiteral("COURS"))->AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(cds->FieldByName(QStringLiteral("BASE_DATE"))->AsDateTime(), Date());
    // A currency not above 0 becomes 1.
    cds->Edit();
    cds->FieldByName(QStringLiteral("DEVISE_ID"))->SetAsInteger(0);
    cds->Post();
    EXPECT_EQ(cds->FieldByName(QStringLiteral("DEVISE_ID"))->AsInteger(), 1);

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/set.SAV");
    {
        cds->Edit();
        TDateTime d = 0;
        TryEncodeDate(2024, 3, 9, d);
        cds->FieldByName(QStringLiteral("BASE_DATE"))->SetAsDateTime(d);
        // 1.5 is chosen to differ from the 2.5 a lookup gives, so finding 1.5 after loading shows
        // that the stored rate was kept.
        cds->FieldByName(QStringLiteral("COURS"))->SetAsFloat(1.5);
        cds->Post();
        TIniFileFake ini(path);
        frame->SaveToIni(ini);
        // The date is stored day first, so 9 March 2024 reads 09/03/2024, and the rate below is
        // stored with a point.
        EXPECT_EQ(ini.ReadString(QStringLiteral("Conversion"), QStringLiteral("BASE_DATE"), QString()),
                  QStringLiteral("09/03/2024"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Conversion"), QStringLiteral("DEVISE_ID"), QString()),
                  QStringLiteral("1"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Conversion"), QStringLiteral("COURS"), QString()),
                  QStringLiteral("1.5"));
    }
    // Clearing first means the values checked after the load come from the file and not from the
    // earlier edits.
    frame->ClearValues();
    // Counted after ClearValues, so lookups made up to this point do not disturb the comparison.
    const int lookups = frame->calls["LookupRate"];
    TIniFileFake ini(path);
    frame->LoadFromIni(ini);
    EXPECT_EQ(frame->calls["LookupRate"], lookups);
    EXPECT_EQ(cds->FieldByName(QStringLiteral("DEVISE_ID"))->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(cds->FieldByName(QStringLiteral("COURS"))->AsFloat(), 1.5);
    delete frame;
}

TEST_F(FrameTest, TheKeypadDecimalKeyTypesTheLocalesSeparator)
{
    const QLocale saved;
    // Russian writes decimals with a comma, which makes the translated key differ from the typed
    // point. The default is set before the frame is made and is global to the process, so it is
    // restored at the end.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TfrmStatAppPrm *frame = CreateForm<TfrmStatAppPrm>();
    frame->fCours->clear();
    QTest::keyClick(frame->fCours, Qt::Key_1);
    QTest::keyClick(frame->fCours, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(frame->fCours, Qt::Key_5);
    // Without the keypad modifier the point stays a point: the keys 1, keypad point, 5, point give
    // "1,5.".
    QTest::keyClick(frame->fCours, Qt::Key_Period);
    EXPECT_EQ(frame->fCours->text(), QStringLiteral("1,5."));
    delete frame;
    QLocale::setDefault(saved);
}

TEST_F(FrameTest, TheRateDateHasARealCalendar)
{
    TfrmStatAppPrm *frame = CreateForm<TfrmStatAppPrm>();
    EXPECT_TRUE(frame->fBaseDate->calendarPopup());
    // The date is set on the widget and read from the data set, so the edit must write through
    // without a Post.
    frame->fBaseDate->setDate(QDate(2025, 1, 31));
    TDateTime d = 0;
    TryEncodeDate(2025, 1, 31, d);
    EXPECT_DOUBLE_EQ(frame->CDSDevise->FieldByName(QStringLiteral("BASE_DATE"))->AsDateTime(), d);
    delete frame;
}

} // namespace test_statappprm_cpp
