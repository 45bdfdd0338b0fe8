// The small dialogs around a run: model properties, the model order, the
// name and scope of a saved parameter set, the result options and the name
// of a saved filter.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/stat/ui/dialogs/modelpropform.h"
#include "orv_lib/stat/ui/dialogs/statorder.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/dialogs/statsaveas.h"
#include "orv_lib/stat/ui/dialogs/statsavefilter.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_resultdialogs_cpp {

// The message boxes answered and kept for the test's life.
class MessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        messages = std::make_shared<test_support::RecordingDialog>();
        messages->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(messages);
    }
    void TearDown() override { TOrvAppComponentFactory::Instance().SetDialog(nullptr); }
    std::shared_ptr<test_support::RecordingDialog> messages;
};

TEST(ModelPropForm, TheCodeFieldAndItsLabelAreSwitchedTogetherAndTheCodeIsTrimmed)
{
    TModelPropForm f;
    EXPECT_TRUE(f.AFCodeEnabled());
    f.SetAFCodeEnabled(false);
    EXPECT_FALSE(f.edAFCode->isEnabled());
    EXPECT_FALSE(f.lAFCode->isEnabled());
    f.SetAFCodeEnabled(true);
    EXPECT_TRUE(f.edAFCode->isEnabled() && f.lAFCode->isEnabled());
    f.SetAFCode(QStringLiteral("  AF7 "));
    EXPECT_EQ(f.GetAFCode(), QStringLiteral("AF7"));
    f.SetModelName(QStringLiteral("Monthly"));
    f.NameEdt->setCursorPosition(2);
    // The same name leaves the field (and its cursor) alone.
    f.SetModelName(QStringLiteral("Monthly"));
    EXPECT_EQ(f.NameEdt->cursorPosition(), 2);
    EXPECT_EQ(f.GetModelName(), QStringLiteral("Monthly"));
}

// ---- the model order

class ModelOrder : public MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        d.OrderFileName = dir.filePath(QStringLiteral("REP.ord"));
        d.SetLines({"L_Local one", "G_Shared", "L_Local two"}, {"L_REP_1.RPT", "G_REP_2.RPT", "L_REP_3.RPT"});
    }
    QStringList shown() const
    {
        QStringList out;
        for (int i = 0; i < d.lModels->count(); ++i)
            out << d.lModels->item(i)->text();
        return out;
    }
    QTemporaryDir tmp;
    QDir dir{tmp.path()};
    TfStatOrder d;
};

TEST_F(ModelOrder, UpAndDownMoveTheLineInBothListsAndStopAtTheEnds)
{
    const struct {
        int Row;
        bool Up;
        const char *Files;
        int Selected;
        bool UpEnabled, DownEnabled;
    } cases[] = {
        {0, true, "L_REP_1.RPT G_REP_2.RPT L_REP_3.RPT", 0, false, true},
        {2, false, "L_REP_1.RPT G_REP_2.RPT L_REP_3.RPT", 2, true, false},
        {0, false, "G_REP_2.RPT L_REP_1.RPT L_REP_3.RPT", 1, true, true},
        {2, true, "L_REP_1.RPT L_REP_3.RPT G_REP_2.RPT", 1, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Files);
        d.SetLines({"L_Local one", "G_Shared", "L_Local two"}, {"L_REP_1.RPT", "G_REP_2.RPT", "L_REP_3.RPT"});
        d.lModels->setCurrentRow(c.Row);
        QPushButton *b = c.Up ? d.bUp : d.bDown;
        if (b->isEnabled())
            b->click();
        else
            (c.Up ? d.bUpClick() : d.bDownClick());
        EXPECT_EQ(d.FileLines().join(QLatin1Char(' ')), QString::fromLatin1(c.Files));
        EXPECT_EQ(d.lModels->currentRow(), c.Selected);
        EXPECT_EQ(d.bUp->isEnabled(), c.UpEnabled);
        EXPECT_EQ(d.bDown->isEnabled(), c.DownEnabled);
    }
    // The shown list moved with the files.
    EXPECT_EQ(shown(), (QStringList{"L_Local one", "L_Local two", "G_Shared"}));
}

TEST_F(ModelOrder, OkWritesTheFileLinesCancelWritesNothing)
{
    d.lModels->setCurrentRow(1);
    d.bUp->click();
    d.bCancel->click();
    EXPECT_FALSE(d.Changed);
    EXPECT_FALSE(QFile::exists(d.OrderFileName));

    d.bOk->click();
    EXPECT_TRUE(d.Changed);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    QFile f(d.OrderFileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("G_REP_2.RPT\r\nL_REP_1.RPT\r\nL_REP_3.RPT\r\n"));

    // A file that cannot be written is reported and nothing is confirmed.
    TfStatOrder bad;
    bad.OrderFileName = dir.filePath(QStringLiteral("missing/REP.ord"));
    bad.SetLines({"L_A"}, {"L_A.RPT"});
    bad.setResult(0);
    bad.bOk->click();
    EXPECT_FALSE(bad.Changed);
    EXPECT_EQ(bad.result(), 0);
    ASSERT_EQ(messages->messages.size(), 1);
    EXPECT_TRUE(messages->messages[0].contains(QStringLiteral("REP.ord")));
}

// ---- save as

class SaveAs : public ::testing::Test
{
protected:
    // Sets named "Weekly" of the user (7), of users 9 and 12 and a common
    // one, and "Daily" of user 9.
    static TStatSaveAsData data(bool admin, bool shared)
    {
        TStatSaveAsData d;
        d.Names = QStringList{"Weekly", "Daily"};
        d.FileList = QStringList{"REP_1.SAV=Weekly", "REP_2.SAV=weekly", "REP_3.SAV=Weekly", "REP_4.SAV=Weekly",
                                 "REP_5.SAV=Daily"};
        d.OwnerList = QStringList{"7=Me", "9=Nine", "0=Common", "12=Twelve", "9=Nine"};
        d.ForOtherOwners = admin;
        d.OfferCommon = admin;
        d.CommonPreset = admin;
        d.UserId = 7;
        d.UserCaption = QStringLiteral("Me");
        d.ProposedName = QStringLiteral("Weekly");
        d.ProposedOwner = 7;
        d.Shared = shared;
        return d;
    }
    static QStringList owners(const TfStatSaveAs &f)
    {
        QStringList out;
        for (int i = 0; i < f.cmbOwner->count(); ++i)
            out << QStringLiteral("%1=%2").arg(f.cmbOwner->itemData(i).toInt()).arg(f.cmbOwner->itemText(i));
        return out;
    }
};

TEST_F(SaveAs, TheOwnersOfferedForAUserAnAdministratorAndTheSharedScope)
{
    const struct {
        const char *Case;
        bool Admin;
        const char *Name;
        int Proposed;
        bool Common;
        const char *Owners;
        bool OwnerEnabled;
        int Owner;
    } cases[] = {
        {"user: only the user", false, "Weekly", 7, false, "7=Me", false, 7},
        {"admin: the owners of that name once, not the common", true, "WEEKLY", 7, false, "7=Me 9=Nine 12=Twelve",
         true, 7},
        {"admin: the current owner selected", true, "Weekly", 12, false, "7=Me 9=Nine 12=Twelve", true, 12},
        {"admin: a new name offers only the user", true, "Monthly", 9, false, "7=Me", false, 7},
        {"shared scope: no owner", true, "Weekly", 0, true, "", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TfStatSaveAs f;
        TStatSaveAsData d = data(c.Admin, false);
        d.ProposedName = QString::fromLatin1(c.Name);
        d.ProposedOwner = c.Proposed;
        f.SetData(d);
        f.show();
        EXPECT_EQ(f.rbCommon->isChecked(), c.Common);
        EXPECT_EQ(owners(f).join(QLatin1Char(' ')), QString::fromLatin1(c.Owners));
        EXPECT_EQ(f.pOwner->isEnabled(), c.OwnerEnabled);
        EXPECT_EQ(f.GetOwner(), c.Owner);
        EXPECT_EQ(f.Result().Owner, c.Owner);
        // The scope choice only for those who may share.
        EXPECT_EQ(f.pShare->isVisible(), c.Admin);
    }
}

TEST_F(SaveAs, TheDefaultBoxesFollowTheNameAndTheOwner)
{
    TfStatSaveAs f;
    TStatSaveAsData d = data(true, true);
    d.DefaultName = QStringLiteral("Weekly");
    d.DefaultOwner = 9;
    d.GlobalModel = QStringLiteral("Daily");
    f.SetData(d);
    f.show();
    // Named like the private default but the owner chosen is the user.
    EXPECT_FALSE(f.fDefault->isChecked());
    f.cmbOwner->setCurrentIndex(f.cmbOwner->findData(9));
    f.cbName->setEditText(QStringLiteral("weekly"));
    EXPECT_TRUE(f.fDefault->isChecked());
    // A new name clears the boxes whose default is set; no name, no OK.
    f.cbName->setEditText(QStringLiteral("Monthly"));
    EXPECT_FALSE(f.fDefault->isChecked());
    f.cbName->setEditText(QString());
    EXPECT_FALSE(f.bOk->isEnabled());

    // The global default: only for the shared scope, ticked by its name.
    f.rbCommon->setChecked(true);
    EXPECT_TRUE(f.cbDefaultGlobal->isEnabled());
    EXPECT_FALSE(f.pOwner->isEnabled());
    f.cbName->setEditText(QStringLiteral("DAILY"));
    EXPECT_TRUE(f.cbDefaultGlobal->isChecked());
    EXPECT_FALSE(f.GlobalDefaultChanged());
    f.cbDefaultGlobal->click();
    EXPECT_TRUE(f.GlobalDefaultChanged());
    f.cbName->setEditText(QStringLiteral("Weekly"));
    f.cbDefaultGlobal->click();
    EXPECT_TRUE(f.cbDefaultGlobal->isChecked());
    EXPECT_TRUE(f.GlobalDefaultChanged());
    const TStatSaveAsResult r = f.Result();
    EXPECT_TRUE(r.Common && r.Global && r.GlobalChanged);
    EXPECT_EQ(r.Owner, 0);
    // Leaving the shared scope clears it.
    f.rbPrivate->setChecked(true);
    EXPECT_FALSE(f.cbDefaultGlobal->isChecked());
    EXPECT_FALSE(f.cbDefaultGlobal->isEnabled());
    EXPECT_FALSE(f.GlobalDefaultChanged());

    // The owner chosen before is kept: the private default shows again.
    EXPECT_EQ(f.GetOwner(), 9);
    EXPECT_TRUE(f.fDefault->isChecked());
    // Clearing the box removes the default, ticking it makes the typed
    // name the default.
    f.fDefault->click();
    f.cbName->setEditText(QStringLiteral("Daily"));
    f.cbName->setEditText(QStringLiteral("Weekly"));
    EXPECT_FALSE(f.fDefault->isChecked());
    f.cbName->setEditText(QStringLiteral("Daily"));
    f.fDefault->click();
    f.cbName->setEditText(QStringLiteral("Weekly"));
    EXPECT_FALSE(f.fDefault->isChecked());
    f.cbName->setEditText(QStringLiteral("Daily"));
    EXPECT_TRUE(f.fDefault->isChecked());

    // A report that is not shared has no global default box.
    TfStatSaveAs own;
    own.SetData(data(false, false));
    own.show();
    EXPECT_FALSE(own.cbDefaultGlobal->isVisible());
}

// ---- result options

class ResultOptions : public MessagesTest
{
};

TEST_F(ResultOptions, EachKindEnablesItsOptions)
{
    const struct {
        int Kind;
        bool Ado, Excel, Visible;
    } cases[] = {
        {StatResultKind::Report, false, false, false}, {StatResultKind::Grid, false, false, false},
        {StatResultKind::DBase, false, false, true},   {StatResultKind::Paradox, false, false, true},
        {StatResultKind::Excel, false, true, false},   {StatResultKind::ADO, true, false, true},
        {StatResultKind::PivotTable, false, false, false},
    };
    TfStatResOptions f;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Kind);
        TStatResultOptions o;
        o.ResultKind = c.Kind;
        o.OnlyVisibleFields = true;
        f.SetOptions(o);
        EXPECT_EQ(f.SelectedKind(), c.Kind);
        EXPECT_EQ(f.btnADO->isEnabled(), c.Ado);
        EXPECT_EQ(f.lblADOName->isEnabled(), c.Ado);
        EXPECT_EQ(f.cbNumbers->isEnabled(), c.Excel);
        EXPECT_EQ(f.cbOpenExcelFileAfterSave->isEnabled(), c.Excel);
        EXPECT_EQ(f.chbOnlyVisibleFilds->isEnabled(), c.Visible);
        // Ticked only where it applies.
        EXPECT_EQ(f.chbOnlyVisibleFilds->isChecked(), c.Visible);
    }
    // Clicking a kind without the option clears it; back, it stays clear.
    TStatResultOptions o;
    o.ResultKind = StatResultKind::DBase;
    o.OnlyVisibleFields = true;
    f.SetOptions(o);
    f.show();
    f.fParadox->click();
    EXPECT_TRUE(f.chbOnlyVisibleFilds->isChecked());
    f.fExcel->click();
    EXPECT_FALSE(f.chbOnlyVisibleFilds->isEnabled());
    EXPECT_FALSE(f.chbOnlyVisibleFilds->isChecked());
    f.rbADO->click();
    EXPECT_TRUE(f.chbOnlyVisibleFilds->isEnabled());
    EXPECT_FALSE(f.chbOnlyVisibleFilds->isChecked());
}

TEST_F(ResultOptions, OkNeedsAFileNameForFileKindsAndTakesTheValuesBack)
{
    const struct {
        int Kind;
        bool Select;
        bool Refused;
    } cases[] = {
        {StatResultKind::DBase, false, true},  {StatResultKind::Paradox, false, true},
        {StatResultKind::Excel, false, true},  {StatResultKind::Excel, true, false},
        {StatResultKind::ADO, false, false},   {StatResultKind::Report, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Kind);
        messages->messages.clear();
        TfStatResOptions f;
        TStatResultOptions o;
        o.ResultKind = c.Kind;
        o.SelectFile = c.Select;
        o.TopRows = 300;
        f.SetOptions(o);
        f.setResult(0);
        f.bOk->click();
        EXPECT_EQ(f.result(), c.Refused ? 0 : int(QDialog::Accepted));
        EXPECT_EQ(messages->messages,
                  c.Refused ? QStringList{QStringLiteral("Result file name is required")} : QStringList());
    }
    TfStatResOptions f;
    TStatResultOptions o;
    o.TopRows = 300;
    f.SetOptions(o);
    f.fTopRep->setChecked(true);
    f.fExcel->click();
    f.cbNumbers->setChecked(true);
    f.SetOpenAfterSave(true);
    f.fFile->setText(QStringLiteral("C:\\out\\result.xls"));
    // A count that is not a number keeps the previous one.
    f.fNTopRep->setText(QStringLiteral("12a"));
    f.bOk->click();
    const TStatResultOptions &r = f.Options();
    EXPECT_EQ(r.TopRows, 300);
    EXPECT_TRUE(r.UseTopRows && r.ExcelNumbers && r.OpenAfterSave);
    EXPECT_EQ(r.ResultKind, StatResultKind::Excel);
    EXPECT_EQ(r.FileName, QStringLiteral("C:\\out\\result.xls"));
    f.fNTopRep->setText(QStringLiteral("40"));
    f.bOk->click();
    EXPECT_EQ(f.Options().TopRows, 40);
}

TEST_F(ResultOptions, AFormatOfTheMenuNamesTheExport)
{
    TfStatResOptions f;
    ASSERT_GT(f.ExportList()->GetCount(), 0);
    const QString caption = f.ExportList()->GetItem(f.ExportList()->GetCount() - 1)->Caption;
    QAction *entry = nullptr;
    for (QAction *a : f.pmADO->actions())
        if (a->text() == caption)
            entry = a;
    ASSERT_TRUE(entry);
    TStatResultOptions o;
    o.ResultKind = StatResultKind::ADO;
    f.SetOptions(o);
    entry->trigger();
    EXPECT_EQ(f.lblADOName->text(), caption);
    f.bOk->click();
    EXPECT_EQ(f.Options().ADOExportTypeName, caption);
}

// ---- save filter

TEST(SaveFilter, TheSavedNamesAreOfferedAndOkNeedsAName)
{
    TStringList names;
    names.Add(QStringLiteral("FILTER1=Last week"));
    names.Add(QStringLiteral("FILTER2=Ward 3"));
    const struct {
        const char *Typed;
        bool Ok;
        bool Answer;
        const char *Name;
    } cases[] = {{"Ward 4", true, true, "Ward 4"}, {"Ward 4", false, false, ""}, {"", true, false, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        QStringList offered;
        bool okEnabled = true;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TfStatSaveFilter *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            for (int i = 0; i < d->cbName->count(); ++i)
                offered << d->cbName->itemText(i);
            d->cbName->setEditText(QString::fromLatin1(c.Typed));
            okEnabled = d->bOk->isEnabled();
            (c.Ok && okEnabled ? d->bOk : d->bCancel)->click();
        });
        QString name = QStringLiteral("Last week");
        EXPECT_EQ(AskSaveFilterName(names, name), c.Answer);
        EXPECT_EQ(name, QString::fromLatin1(c.Name));
        EXPECT_EQ(offered, (QStringList{"Last week", "Ward 3"}));
        EXPECT_EQ(okEnabled, *c.Typed != 0);
    }
}

} // namespace test_resultdialogs_cpp
