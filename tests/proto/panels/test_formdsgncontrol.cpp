// The record panel built from a layout text over a data set with
// metadata: control kinds, placement, tabs, dividers and read-only
// switching.  Offscreen.
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/panels/datacontrols.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_formdsgncontrol_cpp {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A patient table: metadata for most fields, a link from DOCTOR_ID to
// DOCTOR, and the data set's fields labelled as the metadata says.
class RecordPanel : public ::testing::Test
{
protected:
    // Builds the metadata by hand, without a database. The finder ties it to the data set's
    // fields, and the labels come last, because layout texts name fields by label.
    void SetUp() override
    {
        table = new TTableProps(nullptr);
        table->TableName = u("PATIENT");
        link = new TLinkInfo(nullptr);
        link->Parent = u("DOCTOR");
        link->Child = u("PATIENT");
        link->KeyFields = u("DOCTOR_ID");
        // The two sides name the column in different case; the link must still lead from DOCTOR_ID
        // to a lookup on DOCTOR.
        link->RefFields = u("doctor_id");
        table->ParentLinks.Add(link);
        props("NAME", dtString, "");
        props("BORN", dtDate, "");
        // Keys and values pair up by position: 1 is Outpatient, 2 is Inpatient. The record below
        // holds 2, so the combo must show Inpatient.
        props("KIND", dtInteger, "LookupKeys=1,2\nLookupValues=Outpatient,Inpatient");
        props("ACTIVE", dtBoolean, "");
        props("DOCTOR_ID", dtInteger, "");
        props("TITLE", dtLangString, "");
        props("DESCR", dtLangMemo, "");
        props("REPORT", dtFmtMemo, "");
        props("NOTES", dtMemo, "");
        props("PHONE", dtString, "EditMask=(999) 999-9999;1;_");
        // The finder is global and is asked about any field, so it answers for this data set only
        // and returns an empty result for others. AGE and VISIT have no entry in table; for them
        // the control has to follow from the field type alone.
        SetCacheFieldInfoFinder([this](TField *f) {
            TCacheFieldInfo info;
            if (f->DataSet() != &ds)
                return info;
            info.IsCache = true;
            info.Props = table->FindField(f->FieldName());
            return info;
        });
        struct Def {
            const char *name, *label;
            TFieldType type;
        };
        // The order of this list is also the order of the values in AppendRecord below; a field
        // added here needs its value at the same place there. TITLE and DESCR are plain string and
        // memo fields here, and only the metadata makes them multilingual.
        const Def defs[] = {{"NAME", "Name", ftString},        {"BORN", "Birth date", ftDate},
                            {"KIND", "Kind", ftInteger},       {"ACTIVE", "Active", ftBoolean},
                            {"DOCTOR_ID", "Doctor", ftInteger}, {"TITLE", "Title", ftString},
                            {"DESCR", "Description", ftMemo},  {"REPORT", "Report", ftMemo},
                            {"NOTES", "Notes", ftMemo},        {"PHONE", "Phone", ftString},
                            {"AGE", "Age", ftInteger},         {"VISIT", "Visit", ftDateTime}};
        for (const Def &d : defs)
            ds.FieldDefs().Add(u(d.name), d.type, d.type == ftString ? 40 : 0);
        ds.CreateDataSet();
        for (const Def &d : defs)
            ds.FieldByName(u(d.name))->SetDisplayLabel(u(d.label));
        // One record, its values matched to defs by position. BORN, DOCTOR_ID, PHONE and VISIT are
        // null, so their controls are also built over empty fields.
        ds.AppendRecord({u("Smith"), QVariant(), 2, true, QVariant(), u("Mr"), u("Tall"),
                         u("{\\rtf1\\ansi Seen {\\b today}.}"), u("none"), QVariant(), 40, QVariant()});
        panel.setObjectName(u("pnl"));
        panel.resize(600, 400);
    }
    void TearDown() override
    {
        // The finder holds a pointer to this fixture and reads table, so it goes before either is
        // deleted. The editor factory is global as well and would otherwise carry over into the
        // next test.
        SetCacheFieldInfoFinder(nullptr);
        SetFmtMemoEditorFactory(nullptr);
        // Made without a parent and deleted here by hand, unlike the field properties, which were
        // created with table as their parent.
        delete link;
        delete table;
    }
    // Adds the metadata of one field. custom holds lines of the form Name=value, as a table's
    // CUSTOM text does, and may be empty.
    void props(const char *name, TDataType type, const char *custom)
    {
        auto *p = new TFieldProps(table);
        p->TableName = table->TableName;
        p->FieldName = u(name);
        p->DataType = type;
        {
            // The block ends the edit scope before UpdateFromCustom reads the text just set.
            TCustomPropEditScope scope;
            p->Custom->SetText(u(custom));
        }
        p->UpdateFromCustom();
        table->Fields->Add(p);
    }
    // May be called again within a test. Controls of the earlier layout are then gone, so pointers
    // to them have to be fetched anew.
    void build(const QStringList &lines)
    {
        panel.SetLayout(lines);
        panel.SetShownDataSet(&ds);
    }
    // Null both when the panel has no control for the field and when it has one of another class,
    // so ASSERT_TRUE on the result also checks the kind.
    template <class T> T *control(const char *field)
    {
        return dynamic_cast<T *>(panel.FindDataControl(u(field)));
    }

    TTableProps *table = nullptr;
    TLinkInfo *link = nullptr;
    TClientDataSet ds;
    // Declared after ds and so destroyed before it, while the data set it shows still exists.
    TFormDsgnControl panel;
};

// Checks the choice twice: first ChooseDataControl on its own for each field, then the controls of
// a panel built from the same fields.
TEST_F(RecordPanel, ControlKindPerFieldTypeAndProperty)
{
    const struct {
        const char *field;
        TDataControlKind kind;
    } cases[] = {
        {"NAME", dckEdit},        {"BORN", dckDate},           {"KIND", dckValuesCombo},
        {"ACTIVE", dckCheckBox},  {"DOCTOR_ID", dckLookup},    {"TITLE", dckMultiLangEdit},
        {"DESCR", dckMultiLangMemo}, {"REPORT", dckFmtMemo},   {"NOTES", dckMemo},
        {"AGE", dckEdit},         {"VISIT", dckDate},
    };
    for (const auto &c : cases) {
        TField *f = ds.FieldByName(u(c.field));
        EXPECT_EQ(ChooseDataControl(f, false).Kind, c.kind) << c.field;
        // The second argument asks for display only, and then each of the listed fields gets a
        // text, whatever its type or metadata.
        EXPECT_EQ(ChooseDataControl(f, true).Kind, dckText) << c.field;
    }
    // The table comes from the Parent of the link set up in SetUp.
    EXPECT_EQ(ChooseDataControl(ds.FieldByName(u("DOCTOR_ID")), false).SearchTable, u("DOCTOR"));
    // A memo shown as text is still marked as one, which the view-only test sees in its word wrap
    // and height.
    EXPECT_TRUE(ChooseDataControl(ds.FieldByName(u("NOTES")), true).Memo);

    // The built panel: one control per field, of its kind, bound.
    build({u("Name:Birth date:Kind:Active:"), u("Doctor:Title:Visit:"), u("Description:Report:Notes:Age:")});
    ASSERT_EQ(panel.Rows().size(), 3u);
    ASSERT_TRUE(control<TDBEditDataControl>("NAME"));
    EXPECT_EQ(control<TDBEditDataControl>("NAME")->Edit()->Field(), ds.FieldByName(u("NAME")));
    ASSERT_TRUE(control<TDBDateEditDataControl>("BORN"));
    // BORN and VISIT share a control class; the date-only or date-and-time mode follows from the
    // type of the field.
    EXPECT_EQ(control<TDBDateEditDataControl>("BORN")->DateEdit()->EditType(), etDate);
    EXPECT_EQ(control<TDBDateEditDataControl>("VISIT")->DateEdit()->EditType(), etDateTime);
    ASSERT_TRUE(control<TDBValuesCBoxDataControl>("KIND"));
    EXPECT_EQ(control<TDBValuesCBoxDataControl>("KIND")->Combo()->currentText(), u("Inpatient"));
    ASSERT_TRUE(control<TDBCheckBoxDataControl>("ACTIVE"));
    EXPECT_TRUE(control<TDBCheckBoxDataControl>("ACTIVE")->CheckBox()->isChecked());
    // The check box carries the caption itself, so the separate label is hidden. isVisibleTo is
    // asked because the panel has not been shown here, and isVisible would be false for every
    // widget in it.
    EXPECT_EQ(control<TDBCheckBoxDataControl>("ACTIVE")->CheckBox()->text(), u("Active:"));
    EXPECT_FALSE(control<TDBCheckBoxDataControl>("ACTIVE")->Label()->isVisibleTo(panel.Content()));
    ASSERT_TRUE(control<TDBLookUpDataControl>("DOCTOR_ID"));
    EXPECT_EQ(control<TDBLookUpDataControl>("DOCTOR_ID")->Lookup()->SearchTable(), u("DOCTOR"));
    EXPECT_EQ(control<TDBLookUpDataControl>("DOCTOR_ID")->Lookup()->DataField(), u("DOCTOR_ID"));
    ASSERT_TRUE(control<TMultiLangDBEditDataControl>("TITLE"));
    ASSERT_TRUE(control<TMultiLangDBMemoDataControl>("DESCR"));
    ASSERT_TRUE(control<TDbMemoDataControl>("NOTES"));
    EXPECT_EQ(control<TDbMemoDataControl>("NOTES")->Memo()->height(), panel.MemoHeight);
    ASSERT_TRUE(control<TDBEditDataControl>("AGE"));
    // Controls are named after the panel and the field.
    EXPECT_TRUE(control<TDBEditDataControl>("NAME")->GetControl()->objectName().startsWith(u("pnl_NAME_")));
    EXPECT_EQ(panel.ShownFields().first(), u("NAME=Name"));
    // Four, three and four fields in the three lines, none of them dropped.
    EXPECT_EQ(panel.ShownFields().size(), 11);
    // Entering any part of a control reports the control.
    TDataControl *entered = nullptr;
    panel.OnControlEntered = [&](TDataControl *c) { entered = c; };
    QFocusEvent in(QEvent::FocusIn);
    // Offscreen there may be no real focus, so the event is sent straight to the innermost widget.
    // The handler must still report the outer control, the one FindDataControl returns.
    QApplication::sendEvent(control<TMultiLangDBMemoDataControl>("DESCR")->Memo()->Memo(), &in);
    EXPECT_EQ(entered, panel.FindDataControl(u("DESCR")));
    // The mask from the metadata reaches the field.
    build({u("Phone:")});
    EXPECT_EQ(ds.FieldByName(u("PHONE"))->EditMask(), u("(999) 999-9999;1;_"));
}

// Builds the same field twice, without and with a registered editor, and compares what each does
// when the panel switches between read-only and editing.
TEST_F(RecordPanel, FormattedMemoShowsPlainTextUntilAnEditorIsRegistered)
{
    build({u("Report:")});
    auto *c = control<TDBFmtMemoDataControl>("REPORT");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->PlainFallback());
    auto *memo = qobject_cast<TOrvDBMemo *>(c->Editor()->Editor());
    ASSERT_TRUE(memo);
    // The RTF codes are gone from what the memo shows. The text is trimmed because the conversion
    // may leave white space at its ends.
    EXPECT_EQ(memo->toPlainText().trimmed(), u("Seen today."));
    EXPECT_TRUE(memo->ReadOnly());
    panel.SetPanelReadOnly(false);
    // Switching the panel to editing does not open the plain version, which shows the text without
    // its formatting.
    EXPECT_TRUE(memo->ReadOnly());

    // A registered editor takes its place; read-only hides its toolbar.
    struct TFake : TFmtMemoEditor {
        // Both widgets are children of the frame passed in, which deletes them, so the fake itself
        // owns nothing. Its setters only note what the panel passes, for the checks below.
        explicit TFake(QWidget *frame) : bar(new QToolButton(frame)), edit(new QLabel(frame)) {}
        QWidget *ToolBar() const override { return bar; }
        QWidget *Editor() const override { return edit; }
        void SetDataSource(TDataSource *) override {}
        void SetDataField(const QString &Name) override { field = Name; }
        void SetReadOnly(bool Value) override { readOnly = Value; }
        QWidget *bar, *edit;
        QString field;
        bool readOnly = false;
    };
    // The factory takes effect when controls are built, so the layout is built again after it is
    // registered.
    SetFmtMemoEditorFactory([](QWidget *frame) { return std::make_unique<TFake>(frame); });
    build({u("{H3}Report:")});
    // The first build's control no longer exists, so the old pointer must not be used any further.
    c = control<TDBFmtMemoDataControl>("REPORT");
    ASSERT_TRUE(c);
    // Needs no check at run time: the factory above makes nothing but TFake, and PlainFallback is
    // tested next.
    auto *fake = static_cast<TFake *>(c->Editor());
    EXPECT_FALSE(c->PlainFallback());
    EXPECT_EQ(fake->field, u("REPORT"));
    EXPECT_EQ(fake->Editor()->parentWidget(), c->Frame());
    panel.SetPanelReadOnly(true);
    EXPECT_TRUE(fake->readOnly);
    // isHidden looks at the widget's own state, so it can be asked although the panel is not on
    // screen.
    EXPECT_TRUE(fake->bar->isHidden());
    panel.SetPanelReadOnly(false);
    EXPECT_FALSE(fake->readOnly);
    EXPECT_FALSE(fake->bar->isHidden());
}

// The expected positions are computed from the font height and the client width, so the test does
// not depend on the font in use. The numbers 8, 20, 10 and 2 are the margin, the gap between
// columns, the gap between rows and the gap between label and control.
TEST_F(RecordPanel, PlacementLabelsWidthsAndRows)
{
    // Tokens stand before the field they apply to. In the third line a space before the name and a
    // lower-case token letter each make the name unknown, so the whole line yields no control.
    build({u("{W10}{R}Name:{LL}Birth date:"), u("{S0}Kind:{LH}Age:{P12}Title:"), u("Nobody:{W10} Name:{w10}Name:"),
           u("Notes:")});
    const int fh = panel.AbsFontHeight();
    ASSERT_EQ(panel.Rows().size(), 3u); // the line of unknown names makes no row
    auto *name = control<TDBEditDataControl>("NAME");
    auto *born = control<TDBDateEditDataControl>("BORN");
    ASSERT_TRUE(name && born);
    // Fixed width of 10 font heights, label on top.
    EXPECT_TRUE(name->FixedWidth);
    // {W} counts in font heights: with a font height of 13, {W10} is 130 pixels.
    EXPECT_EQ(name->Width, 10 * fh);
    EXPECT_EQ(name->Left, 8);
    EXPECT_EQ(name->Top, 8);
    EXPECT_EQ(name->Label()->geometry().topLeft(), QPoint(8, 8));
    EXPECT_EQ(name->Label()->height(), fh + 2);
    // With a font height of 13 the label is 15 high and the edit starts at 8 + 13 + 2 + 2 = 25.
    EXPECT_EQ(name->Edit()->geometry().topLeft(), QPoint(8, 8 + fh + 2 + 2));
    EXPECT_EQ(name->Edit()->width(), 10 * fh);
    // The height is the edit's plus the label's; the 2 pixels between them are not counted.
    EXPECT_EQ(name->GetHeight(), name->Edit()->height() + fh + 2);
    // The flexible last control with its label to the left.
    const int free = panel.ClientWidth() - 10 * fh - 16 - 20;
    EXPECT_EQ(born->Left, 8 + 10 * fh + 20);
    // With a client width of 600 and a font height of 13, free is 600 - 130 - 16 - 20 = 434, and
    // the control gets 434 - 22 + 8 - 5 = 415. The same 19 pixels come off TITLE below, which is
    // also the last in its row.
    EXPECT_EQ(born->Width, free - 22 + 8 - 5);
    EXPECT_EQ(born->Label()->x(), born->Left);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach the edge and 2
    // more for the gap.
    EXPECT_EQ(born->DateEdit()->Left(), born->Label()->geometry().right() + 1 + 2);
    EXPECT_EQ(born->DateEdit()->Top(), born->Top);
    EXPECT_EQ(born->DateEdit()->FullWidth(), born->Width - born->Label()->width() - 2);
    EXPECT_EQ(born->DateEdit()->ButtonLeftSpace(), 2);
    EXPECT_EQ(born->Label()->text(), u("Birth date:"));

    // Row two follows after RowSpan; row three right under it ({S0}).
    const TControlRow *r1 = panel.Rows()[0].get(), *r2 = panel.Rows()[1].get(), *r3 = panel.Rows()[2].get();
    EXPECT_EQ(r2->Controls[0]->Top, 8 + r1->Height() + 10);
    // {S0} stands in row two and sets the space below that row, not above it.
    EXPECT_EQ(r3->Controls[0]->Top, r2->Controls[0]->Top + r2->Height());
    // Hidden label: the control at the column's left; indent {P12}.
    auto *age = control<TDBEditDataControl>("AGE");
    EXPECT_FALSE(age->Label()->isVisibleTo(panel.Content()));
    EXPECT_EQ(age->Edit()->geometry().topLeft(), QPoint(age->Left, age->Top));
    auto *title = control<TMultiLangDBEditDataControl>("TITLE");
    EXPECT_EQ(title->Label()->x(), title->Left + 12);
    EXPECT_EQ(title->Edit()->Left(), title->Left + 12);
    // The indent moves the left edge only, so the edit loses the same 12 pixels in width and the
    // right edge stays in place.
    EXPECT_EQ(title->Edit()->Width(), title->Width - 12);

    // AutoStretch off: flexible controls take the minimum width.
    panel.SetAutoStretch(false);
    EXPECT_EQ(age->Width, 30);
    // The minimum of 30 less the 19 pixels taken from the last control of a row, which gives 11;
    // AGE, in the middle of the row, keeps the full 30.
    EXPECT_EQ(title->Width, 30 - 22 + 8 - 5);
    EXPECT_EQ(name->Width, 10 * fh);
    // A wider panel stretches them again (once shown, as resizes reach
    // hidden widgets only when they show).
    panel.SetAutoStretch(true);
    panel.show();
    // Read after show(), so the width compared is the one at 600 pixels and the growth comes from
    // the resize alone.
    const int before = age->Width;
    panel.resize(900, 400);
    EXPECT_GT(age->Width, before);

    // Centre and right, meant for dividers, put a field's label beside it.
    build({u("{LC}Age:{LR}Name:")});
    for (const char *f : {"AGE", "NAME"}) {
        auto *c = control<TDBEditDataControl>(f);
        // Both tokens give the placement of {LL}: the label at the left, the edit right after it
        // and narrower by the label and the gap.
        EXPECT_EQ(c->Edit()->geometry().topLeft(), QPoint(c->Label()->geometry().right() + 1 + 2, c->Top)) << f;
        EXPECT_EQ(c->Edit()->width(), c->Width - c->Label()->width() - 2) << f;
    }
}

// Each line tries one caption position. A divider has a label and a bevel line, and the checks are
// about where the two lie relative to each other.
TEST_F(RecordPanel, DividersPlaceTheirCaption)
{
    panel.resize(400, 300);
    build({u("<DIV>Left:{LL}<DIV>Lx:"), u("{LC}<DIV>Centre:"), u("{LR}{P4}<DIV>Right:"), u("{LC}<DIV>:"),
           u("{W10}<DIV>Fixed:")});
    ASSERT_EQ(panel.Rows().size(), 5u);
    // The cast is unchecked: it holds because every item in this layout is a <DIV>.
    auto div = [&](int row, int i) { return static_cast<TDividerControl *>(panel.Rows()[size_t(row)]->Controls[size_t(i)].get()); };
    // On top: the label above the line.
    TDividerControl *top = div(0, 0);
    EXPECT_EQ(top->Label()->geometry().topLeft(), QPoint(top->Left, top->Top));
    EXPECT_EQ(top->Bevel()->y(), top->Top + top->Label()->height() + 2);
    EXPECT_EQ(top->Bevel()->height(), 6);
    EXPECT_TRUE(top->Label()->font().bold());
    // Left: inside the line, 5 pixels in, the line through its middle.
    TDividerControl *left = div(0, 1);
    EXPECT_EQ(left->Label()->x(), left->Left + 5);
    // For a label 16 high the 6-pixel line starts (16 - 6) / 2 + 1 = 6 pixels below the top.
    EXPECT_EQ(left->Bevel()->y(), left->Top + (left->Label()->height() - 6) / 2 + 1);
    TDividerControl *centre = div(1, 0);
    EXPECT_EQ(centre->Label()->x(), centre->Left + (centre->Width - centre->Label()->width()) / 2);
    TDividerControl *right = div(2, 0);
    // The label ends 9 pixels before the right edge: 4 from {P4} and the 5 that the left caption
    // also keeps.
    EXPECT_EQ(right->Label()->x(), right->Left + right->Width - right->Label()->width() - 4 - 5);
    // No caption: no label, the line at the row's top.
    TDividerControl *bare = div(3, 0);
    EXPECT_FALSE(bare->Label()->isVisibleTo(panel.Content()));
    EXPECT_EQ(bare->Bevel()->y(), bare->Top);
    EXPECT_EQ(bare->GetHeight(), 6);
    TDividerControl *fixed = div(4, 0);
    EXPECT_TRUE(fixed->FixedWidth);
    // {W10} is measured here in the pixel size of the label's own bold font, not in the panel's
    // AbsFontHeight.
    EXPECT_EQ(fixed->Bevel()->width(), 10 * QFontInfo(fixed->Label()->font()).pixelSize());
}

// A <TAB> opens a tab that takes the lines up to the next <TAB>. Only the controls of the active
// tab exist, so FindDataControl also tells which tab is built.
TEST_F(RecordPanel, TabsShowOnlyTheActiveTabAndSwitchByKeys)
{
    panel.show();
    build({u("<TAB>General:"), u("Name:{LL}Birth date:"), u("<DIV>More:"), u("{D Extra}<TAB>x:"), u("Notes:"),
           u("Age:")});
    const TTabsDsgn *tabs = panel.Tabs();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->TabControl->count(), 2);
    EXPECT_EQ(tabs->TabControl->tabText(0), u("General"));
    // The caption in {D Extra} replaces the x written after <TAB>.
    EXPECT_EQ(tabs->TabControl->tabText(1), u("Extra"));
    EXPECT_EQ(tabs->TabControl->height(), tabs->TabControl->tabRect(0).height() + 9);
    EXPECT_TRUE(panel.FindDataControl(u("NAME")));
    EXPECT_FALSE(panel.FindDataControl(u("NOTES")));
    // The first row sits under the strip.
    EXPECT_EQ(panel.Rows()[0]->Controls[0]->Top, 8 + tabs->TabControl->height());

    // Ctrl+PageDown on a control: the next tab (posted, so wait).
    QWidget *edit = panel.FindDataControl(u("NAME"))->GetControl();
    // The key goes to the control inside the tab, as it would with the focus there. Changing tabs
    // removes that very control, so the change must not happen while it is still handling the key.
    QTest::keyClick(edit, Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.ActiveTab() == 1; }));
    EXPECT_FALSE(panel.FindDataControl(u("NAME")));
    ASSERT_TRUE(panel.FindDataControl(u("NOTES")));
    EXPECT_TRUE(panel.FindDataControl(u("AGE")));
    EXPECT_EQ(tabs->TabControl->currentIndex(), 1);
    // No tab after the last; Ctrl+Shift+PageUp is not the key.
    QWidget *notes = panel.FindDataControl(u("NOTES"))->GetControl();
    // Neither key may switch. Running the pending events first makes the check count, as a switch
    // would only have been posted.
    QTest::keyClick(notes, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(notes, Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(panel.ActiveTab(), 1);
    // notes is still valid, because neither of the two keys before it rebuilt the tab.
    QTest::keyClick(notes, Qt::Key_PageUp, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.ActiveTab() == 0; }));
    EXPECT_TRUE(panel.FindDataControl(u("NAME")));
    // A click on the strip.
    tabs->TabControl->setCurrentIndex(1);
    // No waiting here: a change on the strip itself switches at once, unlike the keys.
    EXPECT_EQ(panel.ActiveTab(), 1);
    EXPECT_TRUE(panel.FindDataControl(u("AGE")));
    // A new layout drops the strip.
    build({u("Name:")});
    // tabs points to the strip of the old layout and must not be used after this build.
    EXPECT_FALSE(panel.Tabs());
    EXPECT_TRUE(panel.FindDataControl(u("NAME")));
}

// Two things can lock a control, its own {R} and the panel's switch, and AlwaysReadOnly overrides
// the switch. The test turns the switch on and off and watches what remains.
TEST_F(RecordPanel, ReadOnlySwitchingKeepsTheAttributeAndColours)
{
    // {R} applies to the field right after it; Age, next in the same line, stays editable.
    build({u("{R}Name:Age:Kind:Active:Doctor:Birth date:")});
    auto *name = control<TDBEditDataControl>("NAME");
    auto *age = control<TDBEditDataControl>("AGE");
    // The colour is read from the widget's palette, where read-only and editable controls differ
    // in their base colour.
    const auto base = [](QWidget *w) { return w->palette().color(QPalette::Base); };
    EXPECT_TRUE(name->Edit()->ReadOnly());
    EXPECT_EQ(base(name->Edit()), ReadOnlyControlColor());
    EXPECT_FALSE(age->Edit()->ReadOnly());
    EXPECT_EQ(base(age->Edit()), EditableControlColor());

    panel.SetPanelReadOnly(true);
    EXPECT_TRUE(panel.ReadOnly());
    EXPECT_TRUE(age->Edit()->ReadOnly());
    EXPECT_EQ(base(age->Edit()), ReadOnlyControlColor());
    EXPECT_TRUE(control<TDBValuesCBoxDataControl>("KIND")->Combo()->ReadOnly());
    EXPECT_TRUE(control<TDBCheckBoxDataControl>("ACTIVE")->CheckBox()->ReadOnly());
    EXPECT_TRUE(control<TDBLookUpDataControl>("DOCTOR_ID")->Lookup()->Locked());
    EXPECT_TRUE(control<TDBDateEditDataControl>("BORN")->DateEdit()->ReadOnly());
    // A click on a read-only check box changes nothing.
    control<TDBCheckBoxDataControl>("ACTIVE")->CheckBox()->click();
    // The record was appended with ACTIVE true, so an accepted click would have made it false.
    EXPECT_TRUE(ds.FieldByName(u("ACTIVE"))->AsBoolean());

    panel.SetPanelReadOnly(false);
    EXPECT_FALSE(age->Edit()->ReadOnly());
    EXPECT_TRUE(name->Edit()->ReadOnly()); // {R} stays
    EXPECT_FALSE(control<TDBLookUpDataControl>("DOCTOR_ID")->Lookup()->Locked());
    control<TDBCheckBoxDataControl>("ACTIVE")->CheckBox()->click();
    // The same click now reaches the field, true becoming false, without the test calling Edit on
    // the data set.
    EXPECT_FALSE(ds.FieldByName(u("ACTIVE"))->AsBoolean());

    // AlwaysReadOnly wins, also over a rebuild.
    panel.AlwaysReadOnly = true;
    // The request to allow editing is ignored, not stored for later, as far as AGE shows: it stays
    // locked, and so does the control built next.
    panel.SetPanelReadOnly(false);
    EXPECT_TRUE(age->Edit()->ReadOnly());
    build({u("Age:")});
    EXPECT_TRUE(control<TDBEditDataControl>("AGE")->Edit()->ReadOnly());
}

// First the panel as pure text, then input that cannot be used. In the second part the panel must
// neither throw nor keep controls over a data set that is closed or gone.
TEST_F(RecordPanel, ViewOnlyShowsTextsAndBadInputBuildsNothing)
{
    panel.ViewOnly = true;
    build({u("Name:{LL}Active:"), u("Notes:")});
    auto *name = control<TDBTextDataControl>("NAME");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->Text()->text(), u("Smith"));
    EXPECT_EQ(name->Text()->y(), name->Top + panel.AbsFontHeight() + 2); // 2 px above the common step
    auto *active = control<TDBTextDataControl>("ACTIVE");
    ASSERT_TRUE(active);
    EXPECT_EQ(active->Text()->y(), active->Top);
    // True gives some text and false, further down, gives none; the wording itself is left open.
    EXPECT_FALSE(active->Text()->text().isEmpty());
    ds.Edit();
    ds.FieldByName(u("ACTIVE"))->SetAsBoolean(false);
    ds.Post();
    // The text followed the posted change on its own, without a rebuild.
    EXPECT_TRUE(active->Text()->text().isEmpty());
    EXPECT_TRUE(control<TDBTextDataControl>("NOTES")->Text()->wordWrap());
    EXPECT_EQ(control<TDBTextDataControl>("NOTES")->Text()->height(), panel.MemoHeight);

    // Unknown names, malformed tokens, a closed data set: no control, no
    // error, the text kept.
    panel.ViewOnly = false;
    // 99999999999 does not fit a 32-bit int; 2000000000 does, but is so near the limit of
    // 2147483647 that multiplying or doubling it would overflow. The valid Name: behind these
    // tokens must still get its control.
    const QStringList bad = {u("Nobody:{W99999999999}{H2000000000}{S-7}{P2000000000}Name:"), u("{{{}}}::"),
                             u("<TAB>"), u("{R"), u("{D:}")};
    build(bad);
    EXPECT_EQ(panel.Layout(), bad);
    ASSERT_TRUE(panel.FindDataControl(u("NAME")));
    ds.Close();
    // The layout text is still set, but a closed data set gives no fields, so the rebuild leaves
    // no rows.
    panel.BuildLayout();
    EXPECT_TRUE(panel.Rows().empty());
    panel.SetShownDataSet(nullptr);
    EXPECT_TRUE(panel.Rows().empty());
}

} // namespace test_formdsgncontrol_cpp
