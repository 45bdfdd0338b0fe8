// The four report layout list boxes over a small report, for a look by eye
// on a display (for example under xvfb-run):
//   lists_shots <folder>
// writes lists.png and prints the rows of each box.
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutlists.h"
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include <cstdio>

namespace lists_shots_cpp {

QPixmap icon(const QColor &color, bool round)
{
    QPixmap p(12, 12);
    // A new pixmap has undefined contents; the fill also gives the alpha channel that lets the
    // row's background show around the shape.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(color.darker());
    if (round)
        painter.drawEllipse(1, 1, 10, 10);
    else
        painter.drawRect(1, 1, 10, 10);
    return p;
}

} // namespace lists_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lists_shots <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Needs the QApplication above, and runs before the list boxes are created.
    InitRgenLibWindows();
    using lists_shots_cpp::icon;

    TRptSource source;
    source.SetInternalFields(false);
    TDataFieldInfo *doctor = source.AddField(QStringLiteral("Médecin"), QString(), ftString);
    TDataFieldInfo *day = source.AddField(QStringLiteral("Date"), QString(), ftDate);
    TDataFieldInfo *patient = source.AddField(QStringLiteral("Patient"), QString(), ftString);
    TDataFieldInfo *visits = source.AddField(QStringLiteral("Visites"), QString(), ftInteger);
    TDataFieldInfo *amount = source.AddField(QStringLiteral("Montant"), QString(), ftFloat);
    // The one calculated column: it has an expression over Montant, and its type is passed as 0
    // where the others name theirs.
    TDataFieldInfo *vat = source.AddField(QStringLiteral("TVA"), QStringLiteral("Montant*0.2"), 0);
    // This column is given no detail or sort order and is put in no group, unlike the others, so
    // it stands for a column the layout does not use.
    source.AddField(QStringLiteral("Ville"), QString(), ftString);
    int p = 0;
    // Numbers the printed columns from 0: day 0, patient 1, visits 2, amount 3, vat 4. The doctor
    // is left out here because it is used as a group heading.
    for (TDataFieldInfo *f : {day, patient, visits, amount, vat})
        f->SetOrder(TDataFieldInfo::DetailOrder, p++);
    patient->SetOrder(TDataFieldInfo::SortOrder, 0);
    source.GenerationInfo().TitleStyle.Text = QStringLiteral("Consultations du mois");
    TRptGroupInfo *g1 = source.Groups().Add();
    g1->Text = QStringLiteral("Médecin :");
    g1->ShowValues = true;
    g1->PageBreak = true;
    // The first number is the index of the group, so g1 has to be added before a field can move
    // into it.
    source.Groups().MoveField(doctor, 0, 0);
    doctor->DisplayValue = true;
    TRptGroupInfo *g2 = source.Groups().Add();
    g2->Text = QStringLiteral("Jour");
    // The day already has a detail order, so it is used both as a printed column and as the field
    // of the second group.
    source.Groups().MoveField(day, 1, 0);
    // The pointers are not kept: each total is handed the list it belongs to on construction. Two
    // go to the outer group, one to the inner group and one to the whole report.
    new TRptSubTotalInfo(&g1->SubTotals, 0, amount);
    new TRptSubTotalInfo(&g1->SubTotals, 0, visits);
    new TRptSubTotalInfo(&g2->SubTotals, 0, visits);
    new TRptSubTotalInfo(&source.GenerationInfo().GlobalSubTotals, 0, amount);

    // Declared after the source, so the window and the boxes in it are destroyed first, while the
    // source they show still exists. The grid gives the boxes this window as parent, which is why
    // nothing deletes them by hand.
    QWidget host;
    host.setWindowTitle(QStringLiteral("Mise en page"));
    auto *grid = new QGridLayout(&host);
    auto *fields = new TRptFieldList;
    auto *detail = new TRptDetailList;
    auto *sort = new TRptSortList;
    auto *groups = new TRptGroupListBox;
    // The calls below refer to these pictures by position, 0 to 4, so the order in this list
    // matters. Position 4 serves both the system group and the system totals.
    groups->SetImages({icon(QColor(0, 128, 0), true), icon(QColor(200, 150, 0), false), icon(Qt::red, true),
                       icon(QColor(0, 90, 200), false), icon(QColor(90, 0, 140), false)});
    groups->SetImageIndex(TRptGroupListBox::FieldIndex, 0);
    groups->SetImageIndex(TRptGroupListBox::GroupIndex, 1);
    groups->SetImageIndex(TRptGroupListBox::PageBreakIndex, 2);
    groups->SetImageIndex(TRptGroupListBox::SubTotalIndex, 3);
    groups->SetImageIndex(TRptGroupListBox::SystemGroup, 4);
    groups->SetImageIndex(TRptGroupListBox::SystemTotals, 4);
    // Held as pointers to the common base, so one loop can place and connect four different kinds
    // of box.
    const QList<QPair<QString, TRptCommonListBox *>> boxes = {{QStringLiteral("Colonnes"), fields},
                                                                {QStringLiteral("Impression"), detail},
                                                                {QStringLiteral("Tri"), sort},
                                                                {QStringLiteral("Groupes"), groups}};
    for (int i = 0; i < boxes.size(); ++i) {
        grid->addWidget(new QLabel(boxes[i].first), 0, i);
        grid->addWidget(boxes[i].second, 1, i);
        // The report is complete by now, so each box is given the finished layout.
        boxes[i].second->SetSource(&source);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 2);
    // With stretches of 2, 2, 2 and 5 the groups box is favoured with 5 of the 11 shares, as its
    // rows are indented and carry pictures.
    grid->setColumnStretch(3, 5);
    // Rows count from 0 and can only be selected once the source is connected and the rows exist.
    fields->setCurrentRow(1);
    groups->setCurrentRow(3);
    host.resize(860, 330);
    host.move(20, 20);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/lists.png"));
    // Prints the level beside the text, so the nesting of groups, fields and totals can be checked
    // without the picture.
    for (int r = 0; r < groups->RowCount(); ++r)
        std::printf("group row %d: level %d \"%s\"\n", r, groups->Row(r)->Level, qPrintable(groups->Row(r)->GetText()));
    std::printf("rows: columns %d, print %d, sort %d, groups %d\n", fields->count(), detail->count(), sort->count(),
                groups->count());
    return 0;
}
