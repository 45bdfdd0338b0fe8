// The rights' lookup editor with the real lookup control on the stand-in:
// a right's key shows its row's code, and the user's choice goes back into
// the right's value.
#include "orv_lib/common/core/singletons.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/rtlookupctl.h"
#include "orv_lib/rights/rtvalues.h"
#include "orv_lib/rights/ui/rtedit.h"

#include "tests/proto/lookup/lookup_fixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace test_rtlookupctl_cpp {

// A right that holds a doctor's id.
const TRTValueClass *doctorId()
{
    static const TRTValueClass c(QStringLiteral("TRTDoctorID"), TRTDBLookID::ClassType(), &TRTDBLookID::Make);
    return &c;
}

class RightsLookupControl : public lookup_fixture::LookupFixture
{
protected:
    RightsLookupControl() : LookupFixture(QStringLiteral("rtlookupctl")) {}
    void SetUp() override
    {
        LookupFixture::SetUp();
        TDBAccess::RegisterDefaultDBAccess(&access);
        InitDBLookupControls();
        SetLookupTable(doctorId(), QStringLiteral("DOCTORS"));
        SetLookupsFolder(lookups.path() + QLatin1Char('/'));
    }
    void TearDown() override
    {
        LookupTableChooser() = nullptr;
        SetRTLookupFactory({});
        ClearComponentHelperHooks();
        FinalizeRightsLookupTables();
        TDBAccess::UnregisterDefaultDBAccess(&access);
        SetLookupsFolder(QString());
        LookupFixture::TearDown();
    }
    QTemporaryDir lookups;
};

TEST_F(RightsLookupControl, KeyShowsItsCodeAndTheChoiceIsWrittenBack)
{
    IRTValuePtr id = TRTDBLookID::Create(doctorId(), 15);
    std::unique_ptr<TRTLookupEdit> e(CreateForm<TRTLookupEdit>());
    e->Access = &access;
    e->resize(260, 24);
    IRTLookupControl *c = e->LookupFor(id);
    auto *l = qobject_cast<TDBLookup *>(c->Control());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->objectName(), QStringLiteral("l0"));
    EXPECT_EQ(l->Access(), &access);
    EXPECT_EQ(l->SearchTable(), QStringLiteral("DOCTORS"));
    EXPECT_FALSE(l->LabelVisible());
    // The code fields, as the lookup's configuration gives them.
    l->SetSearchCodes(QStringLiteral("CODE"));

    e->SetValue(id);
    e->show();
    EXPECT_EQ(l->Code->currentText(), QStringLiteral("D15"));
    EXPECT_EQ(e->TextOf(id), QStringLiteral("D15"));
    // Other keys at the same position: a row's code, nothing for no key or
    // a missing row; the bound key shows again after them.
    const struct {
        qint32 key;
        const char *code;
    } cases[] = {{12, "D12"}, {0, ""}, {99, ""}, {15, "D15"}};
    for (const auto &k : cases)
        EXPECT_EQ(e->TextOf(TRTDBLookID::Create(doctorId(), k.key)), QString::fromLatin1(k.code)) << k.key;

    // The search button's choice: a repaint of the grid while it runs
    // keeps the chosen row, and the row's key goes into the value.
    bool choosing = false;
    LookupTableChooser() = [&](TDBLookup *who, const QString &, int) {
        choosing = c->Choosing();
        who->SelectedKeys() = QStringList{QStringLiteral("12")};
        e->TextOf(id);
        return true;
    };
    l->bRun->click();
    EXPECT_TRUE(choosing);
    EXPECT_FALSE(c->Choosing());
    EXPECT_EQ(id->AsInteger(), 12);
    EXPECT_EQ(e->TextOf(id), QStringLiteral("D12"));

    // A resize of the editor fits the lookup and its code box.
    e->resize(300, 24);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return l->width() == e->Panel->width() && l->CodeWidth() == e->Panel->width() - l->bRun->width() - 2;
        },
        5000));
    EXPECT_EQ(l->width(), e->Panel->width());
    EXPECT_EQ(l->CodeWidth(), e->Panel->width() - l->bRun->width() - 2);
}

} // namespace test_rtlookupctl_cpp
