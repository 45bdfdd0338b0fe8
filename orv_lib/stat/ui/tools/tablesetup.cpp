// The report table setup.
#include "orv_lib/stat/ui/tools/tablesetup.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/server/imagelists.h"
#include "orv_lib/stat/header/statfolders.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace tablesetup_cpp {

const QString fnID = QStringLiteral("ID");
const QString fnNAME = QStringLiteral("NAME");
const QString fnHIDDEN = QStringLiteral("HIDDEN");
const QString fnORDER = QStringLiteral("ORDER");
const QString kOrder = QStringLiteral("TABLES_ORDER");
// The spelling is part of the stored format: Fill reads and WriteSetup writes this section name as
// it stands. With another spelling, the stored entries would no longer be found and Fill would
// show hidden tables as offered.
const QString kVisibility = QStringLiteral("TABLES_VISIBLITY");
// The grey of hidden rows.
constexpr TColor kHiddenColor = 8421504;

// 0 offered (a green tick), 1 hidden (a grey bar).
TSharedImageList *availabilityImages(QObject *Owner)
{
    auto *list = new TSharedImageList(Owner, 16);
    QImage tick(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so each picture is cleared to transparent before
    // drawing.
    tick.fill(Qt::transparent);
    {
        // The painter lives in its own block so that drawing on the picture has ended before the
        // picture is handed to the list.
        QPainter p(&tick);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    }
    // The order of the two Add calls fixes the indexes: the tick becomes 0 and the bar 1, which
    // OnGetImageIndex returns for offered and hidden rows.
    list->Add(tick);
    QImage bar(16, 16, QImage::Format_ARGB32_Premultiplied);
    bar.fill(Qt::transparent);
    {
        QPainter p(&bar);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.6));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
    }
    list->Add(bar);
    return list;
}

// Pairs DisableControls with EnableControls by scope, so bound controls don't follow each cursor
// step of a loop and are switched on again even when the loop throws.
struct ControlsOff {
    explicit ControlsOff(TDataSet *D) : d(D) { d->DisableControls(); }
    ~ControlsOff() { d->EnableControls(); }
    TDataSet *d;
};

} // namespace tablesetup_cpp

// While a base constructor runs, virtual calls reach the base's own versions. The override of
// CreateItemsDataSet can therefore only take effect from here, which is why the dataset the base
// left in T is replaced.
TStatTableSetupDlg::TStatTableSetupDlg(QWidget *Parent) : TFindTableDlg(Parent)
{
    using namespace tablesetup_cpp;
    setObjectName(QStringLiteral("StatTableSetupDlg"));
    setWindowTitle(QStringLiteral("Таблицы отчетов"));
    // The items again, with the order and visibility columns.
    G->SetDataSource(nullptr);
    // The data source must let go of the old dataset before it is deleted, or it would keep a
    // pointer to a freed object. CreateItemsDataSet then links it to the new one.
    DataSource1->SetDataSet(nullptr);
    delete T;
    T = nullptr;
    CreateItemsDataSet();

    Images = availabilityImages(this);
    G->SetImages(Images);
    cAvailable = G->Columns()->Add();
    cAvailable->SetFieldName(fnHIDDEN);
    cAvailable->SetFieldID(fnHIDDEN);
    cAvailable->SetExtraType(ceImage);
    cAvailable->SetReadOnly(true);
    cAvailable->SetAlignment(taCenter);
    cAvailable->Title()->SetCaption(QStringLiteral("Доступна"));
    cAvailable->SetWidth(70);
    G->SetResizeType(rtNormal);
    // With no rows there is no record to read, so the index is left as it came in.
    G->OnGetImageIndex = [this](TCustomPowerDBGrid *, const QString &FieldID, int &Index) {
        if (FieldID == fnHIDDEN && T && !T->IsEmpty())
            Index = T->FieldByName(fnHIDDEN)->AsBoolean() ? 1 : 0;
    };
    G->OnGetCellParams = [this](TCustomPowerDBGrid *, const QString &, TColor &Font, TColor &, QString &, bool) {
        if (T && !T->IsEmpty() && T->FieldByName(fnHIDDEN)->AsBoolean())
            Font = kHiddenColor;
    };
    G->OnCellClick = [this](TColumn *Column) {
        if (Column && Column->FieldID() == fnHIDDEN)
            ToggleHidden();
    };
    // A quick second click on "Доступна" toggles again instead of closing
    // the dialog as the picker's double click does.
    G->OnDblClick = [this](TCustomPowerDBGrid *) {
        TColumn *c = G->GetSelectedColumn();
        if (c && c->FieldID() == fnHIDDEN)
            ToggleHidden();
        else
            Accept();
    };

    // The inserts below rely on pBottom having a QHBoxLayout. Places 0 and 1 put the move buttons
    // ahead of the buttons already there.
    auto *bl = qobject_cast<QHBoxLayout *>(pBottom->layout());
    bUp = new QPushButton(QStringLiteral("Move up"), pBottom);
    bUp->setObjectName(QStringLiteral("bUp"));
    bDown = new QPushButton(QStringLiteral("Move down"), pBottom);
    bDown->setObjectName(QStringLiteral("bDown"));
    bl->insertWidget(0, bUp);
    bl->insertWidget(1, bDown);
    bOk->setText(QStringLiteral("OK"));
    connect(bUp, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(bDown, &QPushButton::clicked, this, [this] { MoveRow(1); });
    for (QLineEdit *e : {fName, fTitle})
        connect(e, &QLineEdit::textChanged, this, [this] { updateMoveButtons(); });
    resize(640, 480);
}

void TStatTableSetupDlg::CreateItemsDataSet()
{
    using namespace tablesetup_cpp;
    T = new TOrvClientDataSet(this);
    T->setObjectName(QStringLiteral("T"));
    T->FieldDefs().Add(fnID, ftInteger);
    T->FieldDefs().Add(fnNAME, ftString, 150);
    T->FieldDefs().Add(QStringLiteral("TITLE"), ftString, 150);
    T->FieldDefs().Add(QStringLiteral("COMMENT"), ftString, 255);
    T->FieldDefs().Add(fnHIDDEN, ftBoolean);
    T->FieldDefs().Add(fnORDER, ftInteger);
    T->CreateDataSet();
    // Edits are not kept in a change log; what matters is the rows' final state, which WriteSetup
    // puts into the ini file.
    T->SetLogChanges(false);
    T->SetIndexFieldNames(fnNAME);
    // filling_ overrides the name and title filter, so that WriteSetup can reach every row
    // whatever is typed in the filter fields.
    T->SetOnFilterRecord([this](TDataSet *, bool &accept) { accept = filling_ || MatchesFilter(); });
    T->SetFiltered(true);
    DataSource1->SetDataSet(T);
}

// Moving is allowed only while both filter fields are empty, because MoveRow numbers just the rows
// it can see. With A=0, B=1, C=2, D=3 and a filter showing B and D, moving D up would give D=0 and
// B=1, and D would collide with the unseen A.
void TStatTableSetupDlg::updateMoveButtons()
{
    const bool free = fName->text().isEmpty() && fTitle->text().isEmpty();
    bUp->setEnabled(free);
    bDown->setEnabled(free);
}

void TStatTableSetupDlg::Fill(TDBAccess *Access)
{
    using namespace tablesetup_cpp;
    ClearItems();
    // Name order gives the default positions below their meaning. It also keeps the walk steady:
    // the loop changes ORDER, and under an index on that field the rows would shift while being
    // walked.
    T->SetIndexFieldNames(fnNAME);
    FillFromDatabase(Access);
    TIdxStringList order, visibility;
    const QString name = GetStatSetupIniFileName();
    // Without the file both lists stay empty, so the loop gives each table its default position
    // and shows it as offered.
    if (IniFileExists(name)) {
        TIniFileFake ini(name);
        ini.ReadSectionValues(kOrder, &order);
        ini.ReadSectionValues(kVisibility, &visibility);
    }
    {
        ControlsOff off(T);
        int p = 0;
        for (T->First(); !T->Eof(); T->Next()) {
            // p counts rows with a stored position too. With tables A, B and C and only B=0
            // stored, A gets 1, B 0 and C 3, so the list shows B, A, C. A stored value that is no
            // number also falls back to p.
            ++p;
            const QString table = TNAME();
            bool ok = false;
            const int at = order.IndexOfName(table);
            int position = at >= 0 ? order.ValueFromIndex(at).trimmed().toInt(&ok) : p;
            if (at >= 0 && !ok)
                position = p;
            // Only a stored "0" hides a table; a missing entry or other text leaves it offered.
            const int v = visibility.IndexOfName(table);
            const bool visible = v < 0 || visibility.ValueFromIndex(v).trimmed() != QLatin1String("0");
            T->Edit();
            T->FieldByName(fnORDER)->SetAsInteger(position);
            T->FieldByName(fnHIDDEN)->SetAsBoolean(!visible);
            T->Post();
        }
    }
    // The switch to the position index comes after the last Post, when each row has its final
    // number.
    T->SetIndexFieldNames(fnORDER);
    T->First();
    updateMoveButtons();
}

bool TStatTableSetupDlg::Execute(TDBAccess *Access)
{
    Fill(Access);
    return ShowAndAccept();
}

QStringList TStatTableSetupDlg::Rows()
{
    using namespace tablesetup_cpp;
    QStringList rows;
    // The walk moves the cursor, so the current row is remembered by ID and found again
    // afterwards; -1 stands for an empty list. Rows the filter leaves out are not in the result.
    const int id = T->IsEmpty() ? -1 : TID();
    for (T->First(); !T->Eof(); T->Next())
        rows << (T->FieldByName(fnHIDDEN)->AsBoolean() ? QStringLiteral("-") : QString()) + TNAME() +
                    QLatin1Char('=') + QString::number(T->FieldByName(fnORDER)->AsInteger());
    if (id >= 0)
        T->Locate(fnID, id, 0);
    return rows;
}

// Takes the IDs in their shown order, swaps two of them, then numbers the rows to match that list.
// The test of bUp repeats the filter condition of updateMoveButtons for calls that don't come from
// the buttons.
void TStatTableSetupDlg::MoveRow(int Delta)
{
    using namespace tablesetup_cpp;
    if (T->IsEmpty() || !bUp->isEnabled())
        return;
    const int id = TID();
    QList<int> ids;
    {
        ControlsOff off(T);
        // The IDs are collected before anything is edited, since each Post of a new ORDER can move
        // the row within the index and upset a walk by Next.
        for (T->First(); !T->Eof(); T->Next())
            ids << TID();
        const qsizetype at = ids.indexOf(id);
        const qsizetype to = at + Delta;
        // The first row moved up and the last moved down stay where they are.
        if (at >= 0 && to >= 0 && to < ids.size())
            ids.swapItemsAt(at, to);
        // Rows are found by ID, not by place. With A=1, B=2, C=3, moving C up gives the list A, C,
        // B and the numbers A=0, C=1, B=2. Rows that already have their number are not posted
        // again.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            T->Locate(fnID, ids[i], 0);
            if (T->FieldByName(fnORDER)->AsInteger() == int(i))
                continue;
            T->Edit();
            T->FieldByName(fnORDER)->SetAsInteger(int(i));
            T->Post();
        }
        T->Locate(fnID, id, 0);
    }
    G->Invalidate();
}

void TStatTableSetupDlg::ToggleHidden()
{
    using namespace tablesetup_cpp;
    if (T->IsEmpty())
        return;
    // The change stays in the dataset; the ini file gets it only through WriteSetup.
    T->Edit();
    TField *f = T->FieldByName(fnHIDDEN);
    f->SetAsBoolean(!f->AsBoolean());
    T->Post();
    G->Invalidate();
}

void TStatTableSetupDlg::WriteSetup()
{
    using namespace tablesetup_cpp;
    const int id = T->IsEmpty() ? -1 : TID();
    ControlsOff off(T);
    // The order section is erased and written anew below, so the walk must cover rows the filter
    // leaves out, or their positions would be lost.
    filling_ = true;
    T->SetFiltered(false);
    // Runs on a throw as well. It is declared after off and so is destroyed before it: the filter
    // and the current row are back before the controls are switched on.
    const auto restore = OnScopeExit([this, id] {
        filling_ = false;
        T->SetFiltered(true);
        if (id >= 0)
            T->Locate(fnID, id, 0);
    });
    TIniFileFake ini(GetStatSetupIniFileName());
    ini.EraseSection(kOrder);
    for (T->First(); !T->Eof(); T->Next()) {
        const QString table = TNAME();
        // The stored flag is the reverse of HIDDEN: a hidden table is written as 0, an offered one
        // as 1, as Fill reads them.
        ini.WriteInteger(kVisibility, table, T->FieldByName(fnHIDDEN)->AsBoolean() ? 0 : 1);
        ini.WriteInteger(kOrder, table, T->FieldByName(fnORDER)->AsInteger());
    }
    ini.UpdateFile();
}

void TStatTableSetupDlg::Accept()
{
    // The base class accepts only after the file is written. If writing throws, the message is
    // shown and the dialog stays open with the edits still in the dataset.
    try {
        WriteSetup();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    TFindTableDlg::Accept();
}

void TStatTableSetupDlg::AlignFilterPanels()
{
    // "Доступна" stands third, whatever moved it.
    if (cAvailable && G->Columns()->Count() > 2 && cAvailable->Index() != 2)
        cAvailable->SetIndex(2);
    // Called after the column has been moved, so the base aligns its panels to the final column
    // order.
    TFindTableDlg::AlignFilterPanels();
}

void TStatTableSetupDlg::ExecuteModal(TDBAccess *Access, QWidget *Owner)
{
    TStatTableSetupDlg dialog(Owner);
    // The result is not needed, because Accept has already written the file by the time Execute
    // returns true.
    dialog.Execute(Access);
}
