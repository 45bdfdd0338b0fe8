// Group update of list rows over stand-in tables VISITS -> PATIENTS ->
// DOCTORS (linked by their keys): which result columns a list can write and
// the update request it builds, the value written to the marked rows (or
// the current row) for each kind of field, the value dialog's editors and
// the whole command run through the dialog.
#include "orv_lib/proto/ui/lists/listupdates.h"

#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_listupdates_cpp {

class ListUpdates : public kernel_db::StandinAccessTest
{
protected:
    ListUpdates() : StandinAccessTest(QStringLiteral("listupdates")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        // These calls store descriptions of the tables; the tables themselves are created by the
        // statements after them. The field names in both must agree.
        table("DOCTORS", "DOCTORS_ID", {{"DOCTORS_ID", dtInteger}, {"NAME", dtString}});
        table("PATIENTS", "PATIENTS_ID",
              {{"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"DOCTORS_ID", dtInteger}, {"BIRTH", dtDate},
               {"ACTIVE", dtBoolean}, {"WEIGHT", dtNumeric}, {"NOTE", dtMemo}});
        table("VISITS", "VISITS_ID", {{"VISITS_ID", dtInteger}, {"PATIENTS_ID", dtInteger}, {"REASON", dtString}});
        access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, NAME varchar(30))");
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), "
                       "DOCTORS_ID int, BIRTH datetime, ACTIVE bit, WEIGHT numeric(10,2), NOTE text)");
        access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, PATIENTS_ID int, "
                       "REASON varchar(30))");
        // A link names the parent table, the child table and the field on both sides. The first
        // one lets the doctor column be asked through a lookup, the second carries the join from
        // visits to patients. Both must be stored before LoadMetadata.
        access.ExecSQL("insert TABLELINK values('DOCTORS', 'PATIENTS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', '', 'R')");
        access.ExecSQL("insert TABLELINK values('PATIENTS', 'VISITS', 'PATIENTS_ID', 'PATIENTS_ID', 'N', '', 'R')");
        for (int i = 1; i <= 3; ++i)
            access.ExecSQL(QStringLiteral("insert into DOCTORS values (%1, 'Doctor %1')").arg(i));
        // Patient 2 is born on 2000-01-02 and weighs 72.5. All five start with doctor 1, ACTIVE 0
        // and a weight that is not null, so the later counts for doctor 3, ACTIVE 1 and null
        // weights begin at zero.
        for (int i = 1; i <= 5; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, 'Patient %1', 1, '2000-01-0%1', 0, "
                                          "7%1.5, 'note %1')")
                               .arg(i));
        // Visits 10..14 of patients 1..5.
        for (int i = 0; i < 5; ++i)
            access.ExecSQL(QStringLiteral("insert into VISITS values (%1, %2, 'Reason %1')").arg(10 + i).arg(1 + i));
        access.LoadMetadata();
        SetListMainForm(&main);
    }
    void TearDown() override
    {
        // The list goes first, since its request still points at the database connection.
        list.reset();
        // The lookups keep process-wide data over this test's database.
        FinalizeDBLookupData();
        SetListMainForm(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields)
    {
        kernel_db::DescribeTable(access, name, keys, fields);
    }
    // The alias becomes the column's name in the result, and it is by this name that the tests and
    // the update settings refer to it.
    static TSelectItem *select(TDBRequest *r, const QString &field, const QString &origin, const QString &alias)
    {
        TSelectItem *s = r->Select().Add();
        s->SetText(field);
        s->SetOrigin(origin);
        s->SetAlias(alias);
        return s;
    }
    // The list of all patients (select * from PATIENTS).
    TDBData *patients(TDBListForm *owner)
    {
        // The list owns the module, and the module owns the request and the cache, so resetting
        // the list frees them together.
        auto *m = new TDBData(owner);
        auto *r = new TDBRequest(m);
        r->SetDBAccess(&access);
        r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
        TSelectItem *all = r->Select().Add();
        all->SetText(QStringLiteral("*"));
        all->SetOrigin(QStringLiteral("PATIENTS"));
        r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
        auto *c = new TDBCache(m);
        c->setObjectName(QStringLiteral("PatientsCache"));
        c->SetRequest(r);
        // The report carries the settings that the controller reads: the table to update and the
        // columns allowed. They are taken over here, so a change made to the lists after open()
        // has no effect on this list.
        m->Report = std::make_unique<TStatReport>();
        m->Report->UpdateTable = QStringLiteral("PATIENTS");
        m->Report->UpdateAliases = aliases;
        m->Report->UpdateFields = updatable;
        return m;
    }
    // The visits with their patient's columns: VISITS V, PATIENTS P joined
    // through the link on PATIENTS_ID.
    TDBData *visits(TDBListForm *owner)
    {
        auto *m = new TDBData(owner);
        auto *r = new TDBRequest(m);
        r->SetDBAccess(&access);
        TFromItem *v = r->From().Add();
        v->SetTableName(QStringLiteral("VISITS"));
        v->SetAlias(QStringLiteral("V"));
        TFromItem *p = r->From().Add();
        p->SetTableName(QStringLiteral("PATIENTS"));
        p->SetAlias(QStringLiteral("P"));
        // The join names the master by its alias, V, and not by its table name, and gives the
        // field of the link on the master's side.
        p->SetMasterTable(QStringLiteral("V"));
        p->SetMasterFields(QStringLiteral("PATIENTS_ID"));
        // An outer join, so a visit without a patient would still be a row of the list.
        p->SetJoinOperator(QStringLiteral("LEFT OUTER JOIN"));
        select(r, QStringLiteral("VISITS_ID"), QStringLiteral("V"), QStringLiteral("VISITS_ID"));
        select(r, QStringLiteral("REASON"), QStringLiteral("V"), QStringLiteral("V_REASON"));
        // The patient's key gets an alias of its own, which lets a test offer it for update and
        // see it refused.
        select(r, QStringLiteral("PATIENTS_ID"), QStringLiteral("P"), QStringLiteral("P_ID"));
        select(r, QStringLiteral("NAME"), QStringLiteral("P"), QStringLiteral("P_NAME"));
        select(r, QStringLiteral("DOCTORS_ID"), QStringLiteral("P"), QStringLiteral("P_DOC"));
        select(r, QStringLiteral("BIRTH"), QStringLiteral("P"), QStringLiteral("P_BIRTH"));
        select(r, QStringLiteral("ACTIVE"), QStringLiteral("P"), QStringLiteral("P_ACTIVE"));
        select(r, QStringLiteral("WEIGHT"), QStringLiteral("P"), QStringLiteral("P_WEIGHT"));
        select(r, QStringLiteral("NOTE"), QStringLiteral("P"), QStringLiteral("P_NOTE"));
        r->Order().Add()->SetText(QStringLiteral("V.VISITS_ID"));
        auto *c = new TDBCache(m);
        c->setObjectName(QStringLiteral("VisitsCache"));
        c->SetRequest(r);
        m->Report = std::make_unique<TStatReport>();
        // The table to update is the joined one, although the rows and the marks of this list are
        // identified by VISITS_ID.
        m->Report->UpdateTable = QStringLiteral("PATIENTS");
        m->Report->UpdateAliases = aliases;
        m->Report->UpdateFields = updatable;
        return m;
    }
    TDBListForm *open(bool joined)
    {
        TDBListForm::TDataModuleFactory f = [this, joined](TDBListForm *o) { return joined ? visits(o) : patients(o); };
        // Frees a list opened earlier in the same test. The factory captures this fixture and is
        // used while the list is being created.
        list.reset(TDBListForm::CreateList(nullptr, f, true, false, true, QStringLiteral("List"),
                                           QStringLiteral("List")));
        return list.get();
    }
    // Goes past the list's cache, so a match proves that the value was really stored.
    QVariant value(const QString &sql) { return access.SelectValue(sql); }
    // A failed assertion here leaves only the helper, not the test that called it.
    void selectColumn(const QString &field)
    {
        // The list shows the column (the grid holds only its marker column
        // until columns are configured).
        TColumn *c = TCustomPowerDBGrid::FindGridColumnByFieldName(list->Grid, field);
        if (!c) {
            c = list->Grid->Columns()->Add();
            c->SetFieldName(field);
            // The command's dialog is captioned with this text, which the last test checks for
            // P_DOC.
            c->Title()->SetCaption(QStringLiteral("Title of ") + field);
        }
        list->Grid->SelectColumnIndex(list->Grid->Columns()->IndexOf(c));
        // The selected column must resolve to a field of the cache before its name can be
        // compared, or the next line would use a null pointer.
        ASSERT_NE(list->Grid->GetSelectedField(), nullptr);
        ASSERT_EQ(list->Grid->GetSelectedField()->FieldName(), field);
    }
    // Moves the current row, which is the one written when no rows are marked and the one whose
    // values the dialogs start with.
    void locate(const QString &keyField, int key)
    {
        ASSERT_TRUE(list->Cache()->Locate(keyField, key, {}));
    }

    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    QStringList aliases, updatable;
    // Declared last and so destroyed first if TearDown did not run to its end; the main form and
    // the folders outlast it.
    std::unique_ptr<TDBListForm> list;
};

TEST_F(ListUpdates, OnlyAListFormMayOwnTheController)
{
    QObject other;
    try {
        // The constructor itself has to refuse the owner by throwing. Reaching the next line means
        // that it did not, and an exception of another type would pass the handler and fail the
        // test as well.
        TDBListUpdatesController c(&other);
        FAIL() << "created";
    } catch (const EDBKernelUserAbort &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Can not create TDBListUpdatesController: only TDBListForm can be component owner."));
    }
}

TEST_F(ListUpdates, ASelectAllListWritesItsOwnFieldsButNeverItsKey)
{
    // Mixes two writable columns with the table's key and an unknown name; the result keeps the
    // given order and drops the last two kinds.
    aliases = {QStringLiteral("NAME"), QStringLiteral("PATIENTS_ID"), QStringLiteral("MISSING"),
               QStringLiteral("WEIGHT")};
    open(false);
    // Created by hand because the list is not shown in this test. The list is the owner and
    // deletes it.
    auto *c = new TDBListUpdatesController(list.get());
    EXPECT_EQ(c->UpdateFields(), (QStringList{QStringLiteral("NAME"), QStringLiteral("WEIGHT")}));
    EXPECT_EQ(c->KeyField(), QStringLiteral("PATIENTS_ID"));
    // Column names are compared without regard to case.
    EXPECT_TRUE(c->IsUpdateField(QStringLiteral("name")));
    EXPECT_FALSE(c->IsUpdateField(QStringLiteral("PATIENTS_ID")));
    EXPECT_FALSE(c->IsUpdateField(QStringLiteral("MISSING")));
    const QString sql = c->UpdateRequest()->GetCompiledText();
    EXPECT_TRUE(sql.contains(QStringLiteral("FROM")));
    // The table has no alias here, so the key is qualified by the table's own name; in the joined
    // list it is V.VISITS_ID.
    EXPECT_TRUE(sql.contains(QStringLiteral("PATIENTS.PATIENTS_ID = ")));

    // Nothing marked: only the current row.
    selectColumn(QStringLiteral("NAME"));
    locate(QStringLiteral("PATIENTS_ID"), 2);
    c->Apply(QStringLiteral("Renamed"));
    EXPECT_EQ(value("select NAME from PATIENTS where PATIENTS_ID = 2").toString(), QStringLiteral("Renamed"));
    // Checking patient 2 alone would miss a write that hit other rows too, hence the count.
    EXPECT_EQ(value("select count(*) from PATIENTS where NAME = 'Renamed'").toInt(), 1);

    // Marked rows: each of them, with the value bound as a parameter.
    list->Grid->SetKeyMarked(QStringLiteral("3"), true);
    list->Grid->SetKeyMarked(QStringLiteral("5"), true);
    const qsizetype from = mark();
    // The apostrophe would have to be doubled if the value were put into the SQL text. The check
    // of the statements then shows that no part of the name is in them.
    c->Apply(QStringLiteral("O'Hara"));
    EXPECT_EQ(value("select count(*) from PATIENTS where NAME = 'O''Hara'").toInt(), 2);
    EXPECT_EQ(value("select NAME from PATIENTS where PATIENTS_ID = 2").toString(), QStringLiteral("Renamed"));
    for (const QString &w : writes(from))
        EXPECT_FALSE(w.contains(QStringLiteral("Hara"))) << w.toStdString();

    // A blank number is null.
    selectColumn(QStringLiteral("WEIGHT"));
    // Rows 3 and 5 are still marked, which gives the two null weights.
    c->Apply(QStringLiteral("  "));
    EXPECT_EQ(value("select count(*) from PATIENTS where WEIGHT is null").toInt(), 2);
}

TEST_F(ListUpdates, AJoinedTableIsWrittenThroughTheBaseTableOfTheList)
{
    // P_ID is offered to show that the key of a joined table is refused like the key of the list's
    // own table. V_REASON belongs to the base table and is accepted beside the patient's columns.
    aliases = {QStringLiteral("P_NAME"), QStringLiteral("P_ID"), QStringLiteral("P_DOC"), QStringLiteral("P_BIRTH"),
               QStringLiteral("P_ACTIVE"), QStringLiteral("P_WEIGHT"), QStringLiteral("P_NOTE"),
               QStringLiteral("V_REASON")};
    open(true);
    auto *c = new TDBListUpdatesController(list.get());
    // The patient's key is never written.
    EXPECT_EQ(c->UpdateFields(),
              (QStringList{QStringLiteral("P_NAME"), QStringLiteral("P_DOC"), QStringLiteral("P_BIRTH"),
                           QStringLiteral("P_ACTIVE"), QStringLiteral("P_WEIGHT"), QStringLiteral("P_NOTE"),
                           QStringLiteral("V_REASON")}));
    EXPECT_EQ(c->KeyField(), QStringLiteral("VISITS_ID"));
    TDBRequest *r = c->UpdateRequest();
    // The update request repeats the list's join, base table first, so a row can be found by the
    // visit's key and the patient's columns written through it.
    ASSERT_EQ(r->From().Count(), 2);
    EXPECT_EQ(r->From().GetItem(0)->TableName(), QStringLiteral("VISITS"));
    EXPECT_EQ(r->From().GetItem(1)->JoinOperator(), QStringLiteral("LEFT OUTER JOIN"));
    EXPECT_EQ(r->From().GetItem(1)->MasterTable(), QStringLiteral("V"));

    // Visits 11 and 13 marked: patients 2 and 4 change, each in its own row.
    list->Grid->SetKeyMarked(QStringLiteral("11"), true);
    list->Grid->SetKeyMarked(QStringLiteral("13"), true);
    struct Case {
        const char *column;
        QVariant value;
        const char *check;
        QVariant expected;
        // Else written in the list cache itself (a column of its own table).
        bool throughUpdateRequest = true;
    };
    // The values have the forms in which the dialog returns them: a choice as text, a date as a
    // day number (46023 is 2026-01-01), a blank number as an empty string. Each case writes a
    // different column, so none disturbs the check of another, and each expects two rows for the
    // two marked visits.
    const Case cases[] = {
        {"P_NAME", QStringLiteral("Smith"), "select count(*) from PATIENTS where NAME = 'Smith' and PATIENTS_ID in (2, 4)", 2},
        {"P_DOC", QStringLiteral("3"), "select count(*) from PATIENTS where DOCTORS_ID = 3", 2},
        {"P_BIRTH", QVariant(46023.0), "select count(*) from PATIENTS where BIRTH = '2026-01-01'", 2},
        {"P_ACTIVE", true, "select count(*) from PATIENTS where ACTIVE = 1", 2},
        {"P_WEIGHT", QString(), "select count(*) from PATIENTS where WEIGHT is null", 2},
        {"P_NOTE", QStringLiteral("long\nnote"), "select count(*) from PATIENTS where NOTE like 'long%'", 2},
        {"V_REASON", QStringLiteral("Check-up"), "select count(*) from VISITS where REASON = 'Check-up'", 2, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.column);
        // Taken anew for each column, so the statements of the previous case are not counted
        // again.
        const qsizetype from = mark();
        selectColumn(QLatin1String(k.column));
        c->Apply(k.value);
        EXPECT_EQ(value(QLatin1String(k.check)).toInt(), k.expected.toInt());
        // The update request reads by the visit's key as a parameter.
        const QStringList reads = selects(from).filter(QStringLiteral("LEFT OUTER JOIN"), Qt::CaseInsensitive);
        // One read through the join for each marked row. V_REASON is written in the list's own
        // cache and needs no such read.
        ASSERT_EQ(reads.size(), k.throughUpdateRequest ? 2 : 0);
        if (k.throughUpdateRequest) {
            EXPECT_TRUE(reads[0].contains(QStringLiteral("V.VISITS_ID = ")));
        }
        // Each row is one UPDATE of the column's own table by its key, the
        // value a parameter.
        const QStringList w = writes(from);
        ASSERT_EQ(w.size(), 2);
        for (const QString &u : w) {
            // A patient's column must end in an update of PATIENTS, although the row was chosen by
            // its visit.
            EXPECT_TRUE(u.startsWith(k.throughUpdateRequest ? QStringLiteral("update PATIENTS set")
                                                            : QStringLiteral("update VISITS set")))
                << u.toStdString();
            EXPECT_TRUE(u.contains(QStringLiteral("= ?"))) << u.toStdString();
        }
    }
    // Patients 2 and 4 were renamed, so three of the five names remain as they were.
    EXPECT_EQ(value("select count(*) from PATIENTS where NAME like 'Patient%'").toInt(), 3);

    // A value the field refuses: the error passes on, the rows written
    // before stay written and the list's controls are on again.
    list->Grid->SetKeyMarked(QStringLiteral("11"), false);
    // The marks are now visits 10 and 13, that is patients 1 and 4.
    list->Grid->SetKeyMarked(QStringLiteral("10"), true);
    selectColumn(QStringLiteral("P_WEIGHT"));
    // The text cannot become a number. Patient 1 keeps 71.5 and patient 4 was already null, so the
    // count of null weights stays at two.
    EXPECT_ANY_THROW(c->Apply(QStringLiteral("heavy")));
    EXPECT_FALSE(list->Cache()->ControlsDisabled());
    EXPECT_EQ(value("select count(*) from PATIENTS where WEIGHT is null").toInt(), 2);

    // An in-place edit of a joined column is written for the current row.
    locate(QStringLiteral("VISITS_ID"), 14);
    TField *name = list->Cache()->FieldByName(QStringLiteral("P_NAME"));
    list->Cache()->Edit();
    name->SetAsString(QStringLiteral("In place"));
    // Writes the value to the database at once while the cache is still being edited. Cancel then
    // drops the edit in the cache, so the check can succeed only through this call.
    c->UpdateFieldValue(name);
    list->Cache()->Cancel();
    EXPECT_EQ(value("select NAME from PATIENTS where PATIENTS_ID = 5").toString(), QStringLiteral("In place"));
}

// The editor each kind of field gets, what typing gives and the blank
// results.
TEST_F(ListUpdates, TheValueDialogPicksItsEditorByTheField)
{
    // The dialogs below are built directly from a field, without the controller, so fields missing
    // from this list can be tried too.
    aliases = {QStringLiteral("P_NAME")};
    open(true);
    TDBCache *cache = list->Cache();
    // Visit 10 shows patient 1: doctor 1, born on 2000-01-01, ACTIVE 0 and "note 1". These are the
    // starting values expected in the editors.
    locate(QStringLiteral("VISITS_ID"), 10);
    TTableProps *patients = access.FindTableProps(QStringLiteral("PATIENTS"));
    // Looked up from the child's side: the patients table lists the tables it refers to.
    const TLinkInfo *doctor = patients->ParentLinks.FindByTable(QStringLiteral("DOCTORS"), true);
    // Builds the dialog without showing it. The field's own properties come from the cache; the
    // choice list and the link are passed separately, so one field can be tried with either of
    // them.
    auto dialog = [&](const char *field, const QStringList &pick = {}, const TLinkInfo *link = nullptr) {
        TField *f = cache->FindField(QLatin1String(field));
        return std::make_unique<TGetUpdateFieldValueDialog>(nullptr, f, TDBCache::FindCacheFieldProps(cache, f->FieldName()),
                                                            pick, link, &access, QStringLiteral("Title"));
    };
    using D = TGetUpdateFieldValueDialog;
    {
        // The link decides the editor: the same integer field gets a lookup here and a choice list
        // below.
        auto d = dialog("P_DOC", {}, doctor);
        EXPECT_EQ(d->Kind(), D::ekLookup);
        EXPECT_EQ(d->Value().toString(), QStringLiteral("1"));
    }
    {
        // An entry is the stored value, an equals sign and the text shown: the current 1 appears
        // as "First", and choosing the second entry returns "2".
        auto d = dialog("P_DOC", {QStringLiteral("1=First"), QStringLiteral("2=Second")});
        EXPECT_EQ(d->Kind(), D::ekPickList);
        EXPECT_EQ(d->PickBox->currentText(), QStringLiteral("First"));
        d->PickBox->setCurrentIndex(1);
        EXPECT_EQ(d->Value().toString(), QStringLiteral("2"));
        // Delete is the way to take a choice back; with no entry selected the result is null and
        // not an empty text.
        QTest::keyClick(d->PickBox, Qt::Key_Delete);
        EXPECT_EQ(d->PickBox->currentIndex(), -1);
        EXPECT_TRUE(d->Value().isNull());
    }
    {
        auto d = dialog("P_ACTIVE");
        EXPECT_EQ(d->Kind(), D::ekCheck);
        EXPECT_FALSE(d->Value().toBool());
        QTest::mouseClick(d->Check, Qt::LeftButton);
        EXPECT_TRUE(d->Value().toBool());
    }
    {
        auto d = dialog("P_NOTE");
        EXPECT_EQ(d->Kind(), D::ekMemo);
        EXPECT_EQ(d->Value().toString(), QStringLiteral("note 1"));
    }
    {
        auto d = dialog("P_BIRTH");
        EXPECT_EQ(d->Kind(), D::ekDate);
        // Dates travel as day numbers: 36526 is 2000-01-01, and 46022 further down is 2025-12-31,
        // one day before the 46023 used in the joined test.
        EXPECT_DOUBLE_EQ(d->Value().toDouble(), 36526.0);
        // An emptied date gives null and not day zero.
        d->DateEdit->Clear();
        EXPECT_TRUE(d->Value().isNull());
        // The mask takes characters at the cursor, so typing has to begin at its first place. The
        // digits go in as day, month and year, and the mask supplies the separators.
        d->DateEdit->setCursorPosition(0);
        d->DateEdit->TypeText(QStringLiteral("31122025"));
        EXPECT_DOUBLE_EQ(d->Value().toDouble(), 46022.0);
    }
    {
        auto d = dialog("P_WEIGHT");
        EXPECT_EQ(d->Kind(), D::ekEdit);
        d->Edit->clear();
        // Blanks alone count as no number, so the result is null.
        QTest::keyClicks(d->Edit, QStringLiteral("   "));
        EXPECT_TRUE(d->Value().isNull());
        // The digits follow the three blanks typed before, which is why the result is trimmed
        // before it is compared.
        QTest::keyClicks(d->Edit, QStringLiteral("80"));
        EXPECT_EQ(d->Value().toString().trimmed(), QStringLiteral("80"));
    }
    {
        // A text field keeps even a blank text.
        auto d = dialog("P_NAME");
        EXPECT_EQ(d->Kind(), D::ekEdit);
        d->Edit->setText(QStringLiteral(" "));
        EXPECT_EQ(d->Value().toString(), QStringLiteral(" "));
        // The buttons sit under the editor and the dialog fits them.
        EXPECT_EQ(d->bOk->y(), d->Edit->y() + d->Edit->height() + 8);
        EXPECT_EQ(d->bCancel->x(), d->bOk->x() + d->bOk->width() + 8);
        // The smallest size equals the actual one, so the user cannot shrink the dialog until its
        // buttons are cut off.
        EXPECT_EQ(d->minimumSize(), d->size());
    }
}

// The command as a user runs it: the dialog opens under the cell, the value
// is typed and confirmed, the list reloads keeping its marks; Escape
// changes nothing.
TEST_F(ListUpdates, TheCommandAsksTheValueAndReloadsTheList)
{
    aliases = {QStringLiteral("P_NAME"), QStringLiteral("P_DOC")};
    // Pairs of a field of the updated table and its title. The aliases above name the result
    // columns instead, so DOCTORS_ID here goes with P_DOC there.
    updatable = {QStringLiteral("NAME=Name"), QStringLiteral("DOCTORS_ID=Doctor")};
    open(true);
    list->show();
    // Shown, the list made its controller: the button is there and works on
    // the columns the controller writes.
    TDBListUpdatesController *c = list->UpdatesController();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(list->tbModify->isVisible());
    // V_REASON was writable in the joined test, where it was among the aliases. Here it is not, so
    // the button must stay off.
    selectColumn(QStringLiteral("V_REASON"));
    list->UpdateControls();
    EXPECT_FALSE(list->tbModify->isEnabled());
    selectColumn(QStringLiteral("P_NAME"));
    list->UpdateControls();
    EXPECT_TRUE(list->tbModify->isEnabled());
    // Visit 12 belongs to patient 3, so the checks below look at that patient.
    list->Grid->SetKeyMarked(QStringLiteral("12"), true);
    // The command waits inside the dialog until it is closed, so the answer has to be queued
    // before the command starts; the timer fires once the dialog's event loop runs. The text and
    // the key are captured by value because this call has returned by then.
    auto answer = [](const QString &text, int key) {
        QTimer::singleShot(0, [text, key] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TGetUpdateFieldValueDialog *>(w); d && d->isVisible()) {
                    // The editor opens with the current value, and selecting it makes the typed
                    // text replace it.
                    d->Edit->selectAll();
                    QTest::keyClicks(d->Edit, text);
                    QTest::keyClick(d->Edit, Qt::Key(key));
                }
        });
    };
    // Text is typed before Escape, so the unchanged name proves that leaving the dialog drops what
    // was entered.
    answer(QStringLiteral("Ignored"), Qt::Key_Escape);
    list->tbModify->trigger();
    EXPECT_EQ(value("select NAME from PATIENTS where PATIENTS_ID = 3").toString(), QStringLiteral("Patient 3"));
    answer(QStringLiteral("Typed"), Qt::Key_Return);
    list->tbModify->trigger();
    EXPECT_EQ(value("select NAME from PATIENTS where PATIENTS_ID = 3").toString(), QStringLiteral("Typed"));
    EXPECT_EQ(value("select count(*) from PATIENTS where NAME = 'Typed'").toInt(), 1);
    // The reload builds the rows anew, and the marks must survive it because they are kept by key.
    EXPECT_EQ(list->Grid->MarkedKeys(), QStringList{QStringLiteral("12")});
    list->Cache()->Locate(QStringLiteral("VISITS_ID"), 12, {});
    // Read from the cache this time: the list itself must show the new name without being opened
    // again.
    EXPECT_EQ(list->Cache()->FieldByName(QStringLiteral("P_NAME"))->AsString(), QStringLiteral("Typed"));

    // A column linked to a reference table asks through a lookup, in a
    // dialog captioned with the column's title under the current cell.
    selectColumn(QStringLiteral("P_DOC"));
    list->UpdateControls();
    ASSERT_TRUE(list->tbModify->isEnabled());
    // Worked out before the command runs: the bottom left corner of the current cell in screen
    // coordinates, where the dialog is expected to open.
    const QPoint cell =
        list->Grid->viewport()->mapToGlobal(list->Grid->visualRect(list->Grid->currentIndex()).bottomLeft());
    // Stays at -1 if no dialog is found, so the comparison below fails instead of passing by
    // accident.
    int kind = -1;
    QString caption;
    QPoint at;
    // Capturing by reference works here because these variables outlive the command, which returns
    // after the dialog has closed.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TGetUpdateFieldValueDialog *>(w); d && d->isVisible()) {
                kind = d->Kind();
                caption = d->windowTitle();
                at = d->pos();
                // Without this key the dialog would stay open and the command would not return.
                QTest::keyClick(d, Qt::Key_Escape);
            }
    });
    list->tbModify->trigger();
    EXPECT_EQ(kind, TGetUpdateFieldValueDialog::ekLookup);
    EXPECT_EQ(caption, QStringLiteral("Title of P_DOC"));
    EXPECT_EQ(at, cell);
}

} // namespace test_listupdates_cpp
