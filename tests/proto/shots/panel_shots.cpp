// Screenshots of a record panel built from a layout text, for a look by eye
// on a display (for example under xvfb-run):
//   panel_shots <folder>
// writes panel_tab1.png (the first tab: labels on top and to the left, a
// lookup, a date edit, a values combo, a check box and a divider),
// panel_tab2.png (the second tab, reached by Ctrl+PageDown: a
// multi-language memo, a memo and a formatted memo's plain text) and
// panel_readonly.png (the first tab read-only), and prints what it checked.
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

namespace panel_shots_cpp {

// Reads the literal as UTF-8, which the Russian texts below need.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace panel_shots_cpp

int main(int argc, char **argv)
{
    using namespace panel_shots_cpp;
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::DottedDates);
    const QString &dir = program.Folder;
    QTextStream &out = program.Out;

    // The metadata of the patient table: a link to the doctors, a list of
    // kinds, multi-language and formatted texts.
    TTableProps table(nullptr);
    table.TableName = u("PATIENT");
    // DOCTOR is the parent and PATIENT the child, joined by DOCTOR_ID. The layout shows that field
    // by its label.
    TLinkInfo link(nullptr);
    link.Parent = u("DOCTOR");
    link.Child = u("PATIENT");
    link.RefFields = u("DOCTOR_ID");
    table.ParentLinks.Add(&link);
    // Adds one field description to the table. The others are not described here, so the finder
    // below passes on what FindField gives for them.
    auto props = [&](const char *name, TDataType type, const char *custom) {
        auto *p = new TFieldProps(&table);
        p->TableName = table.TableName;
        p->FieldName = u(name);
        p->DataType = type;
        {
            // The scope object lives just for the change of the custom text. It ends at the brace,
            // before UpdateFromCustom turns the text into properties.
            TCustomPropEditScope scope;
            p->Custom->SetText(u(custom));
        }
        p->UpdateFromCustom();
        table.Fields->Add(p);
    };
    // Keys and values are paired by position: key 2 goes with the second text, which is the kind
    // the record below holds.
    props("KIND", dtInteger, "LookupKeys=1,2,3\nLookupValues=Первичный,Повторный,Профилактический");
    props("DOCTOR_ID", dtInteger, "");
    props("COMPLAINTS", dtLangMemo, "");
    props("REPORT", dtFmtMemo, "");

    TClientDataSet ds;
    // Links the data set's fields to the table's descriptions through a program-wide hook. Fields
    // of other data sets get an empty answer. The hook captures ds and table by reference, so it
    // must be removed while both still exist, as is done before the final return.
    SetCacheFieldInfoFinder([&](TField *f) {
        TCacheFieldInfo info;
        if (f->DataSet() == &ds) {
            info.IsCache = true;
            info.Props = table.FindField(f->FieldName());
        }
        return info;
    });
    struct Def {
        const char *name, *label;
        TFieldType type;
    };
    // The order of these entries is also the order of the values in AppendRecord below, so a field
    // added here needs its value at the same place there.
    const Def defs[] = {{"SURNAME", "Фамилия", ftString},   {"FIRSTNAME", "Имя", ftString},
                        {"BORN", "Дата рождения", ftDate},  {"KIND", "Вид приёма", ftInteger},
                        {"DOCTOR_ID", "Врач", ftInteger},   {"INSURED", "Застрахован", ftBoolean},
                        {"PHONE", "Телефон", ftString},     {"VISIT", "Время приёма", ftDateTime},
                        {"COMPLAINTS", "Жалобы", ftMemo},   {"NOTES", "Примечания", ftMemo},
                        {"REPORT", "Заключение", ftMemo}};
    for (const Def &d : defs)
        ds.FieldDefs().Add(u(d.name), d.type, d.type == ftString ? 40 : 0);
    ds.CreateDataSet();
    // The labels are set after CreateDataSet, when the fields can be found by name. They matter
    // beyond display: the layout below names its fields by label, so both texts must stay the
    // same.
    for (const Def &d : defs)
        ds.FieldByName(u(d.name))->SetDisplayLabel(u(d.label));
    // The empty QVariant leaves DOCTOR_ID null, so the lookup starts without a doctor. The last
    // value is RTF source, for the formatted memo.
    ds.AppendRecord({u("Иванова"), u("Мария"), EncodeDate(1961, 4, 12), 2, QVariant(), true, u("+7 495 123-45-67"),
                     EncodeDateTime(2024, 3, 5, 14, 30, 0, 0), u("Головная боль, слабость"),
                     u("Повторный приём через неделю"),
                     u("{\\rtf1\\ansi Состояние {\\b удовлетворительное}.}")});
    ds.First();

    QWidget form;
    form.setWindowTitle(u("Карточка пациента"));
    auto *lay = new QVBoxLayout(&form);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *panel = new TFormDsgnControl(&form);
    panel->setObjectName(u("pnlPatient"));
    lay->addWidget(panel);
    form.resize(640, 420);
    form.move(30, 30);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    // Each string is one layout line. A TAB line opens a new tab and a DIV part makes a divider.
    // One line names a label that no field of the data set has.
    const QStringList layout = {
        u("<TAB>Основное:"),
        u("{W12}Фамилия:Имя:{W9}Дата рождения:"),
        u("{S4}{LL}Вид приёма:{LL}Врач:"),
        u("{LL}{W17}Телефон:{W20}{LL}Время приёма:{P6}Застрахован:"),
        u("{LC}<DIV>Приём:"),
        u("{LL}{H2}Примечания:"),
        u("Нет такого поля:"),
        u("<TAB>Жалобы и заключение:"),
        u("<DIV>Со слов пациента:"),
        u("{H3}Жалобы:"),
        u("{LL}Заключение:"),
    };
    panel->SetLayout(layout);
    panel->SetShownDataSet(&ds);
    QApplication::processEvents();
    shotsupport::GrabScreen(dir + u("/panel_tab1.png"));
    // The tabs pointer can be null, in which case the count is printed as 0.
    const TTabsDsgn *tabs = panel->Tabs();
    out << "panel_tab1.png: tabs " << (tabs ? tabs->TabControl->count() : 0) << ", rows " << panel->Rows().size()
        << ", shown fields " << panel->ShownFields().join(u("; ")) << "\n";
    // Prints the position kept in the layout beside the widget's real geometry, so the two can be
    // compared. A divider has no field, hence the test before its name is read.
    for (const auto &r : panel->Rows())
        for (const auto &c : r->Controls) {
            const QRect g = c->GetControl()->geometry();
            out << "  " << (c->Field ? c->Field->FieldName() : u("<divider>")) << " left " << c->Left << " top "
                << c->Top << " width " << c->Width << " control " << g.x() << "," << g.y() << " " << g.width()
                << "x" << g.height() << "\n";
        }

    // The key is sent to the first edit control, not to the panel, so the tab changes only if the
    // key press gets from the control to the panel.
    QWidget *first = panel->Rows().front()->Controls.front()->GetControl();
    first->setFocus();
    QTest::keyClick(first, Qt::Key_PageDown, Qt::ControlModifier);
    (void)QTest::qWaitFor([&] { return panel->ActiveTab() == 1; }, 2000);
    // Tabs count from 0, so the second one is 1. The wait above may run out without a change; the
    // number printed next tells which tab the picture shows.
    shotsupport::GrabScreen(dir + u("/panel_tab2.png"));
    out << "panel_tab2.png: active tab " << panel->ActiveTab() << ", rows " << panel->Rows().size() << "\n";

    // The control is fetched again from Rows() instead of reusing the earlier pointer, which was
    // taken while the first tab was open.
    QTest::keyClick(panel->Rows().front()->Controls.front()->GetControl(), Qt::Key_PageUp, Qt::ControlModifier);
    (void)QTest::qWaitFor([&] { return panel->ActiveTab() == 0; }, 2000);
    panel->SetPanelReadOnly(true);
    shotsupport::GrabScreen(dir + u("/panel_readonly.png"));
    out << "panel_readonly.png: read-only " << panel->ReadOnly() << "\n";
    // Takes the hook away before the data set and table it refers to are destroyed.
    SetCacheFieldInfoFinder(nullptr);
    return 0;
}
