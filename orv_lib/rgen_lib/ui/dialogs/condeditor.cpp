/*
 * Edits a list of conditional formats as rows of an expression field and a colour panel.
 * LoadConditions copies the caller's list into Working and builds one row per condition; from then
 * on the widgets hold the current values, and SaveConditions turns them back into Working on OK.
 * EditConditionFormats wraps this and copies Working to the caller's list after OK. A mouse
 * release on a panel stores it in ChosenPanel and opens the menu, whose actions recolour that
 * panel, so ChosenPanel must be cleared whenever its row is deleted.
 */
#include "orv_lib/rgen_lib/ui/dialogs/condeditor.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/ui/dialogs/colordialog.h"

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace condeditor_cpp {

constexpr int kPanelWidth = 75;

// The colour is both the start value and the result, and it is left as it was on cancel.
bool platformColorDialog(TRptColor &color, const QString &caption, QWidget *parent)
{
    QColorDialog dlg(RptColorToQColor(color), parent);
    dlg.setObjectName(QStringLiteral("dlgColor1"));
    dlg.setWindowTitle(caption);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    color = QColorToRptColor(dlg.selectedColor());
    return true;
}

} // namespace condeditor_cpp

// ---------------------------------------------------------------- colour panel

TColorPanel::TColorPanel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    // Applies the initial colours, so a panel is painted properly even before a setter is called.
    restyle();
}

void TColorPanel::SetColor(TRptColor color)
{
    color_ = color;
    restyle();
}

void TColorPanel::SetFontColor(TRptColor color)
{
    fontColor_ = color;
    restyle();
}

void TColorPanel::restyle()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, RptColorToQColor(color_));
    p.setColor(QPalette::WindowText, RptColorToQColor(fontColor_));
    setPalette(p);
}

// No button is tested, so a left click opens the menu as well as a right click. The position is
// passed in screen coordinates because the popup needs them.
void TColorPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (OnMouseUp)
        OnMouseUp(this, event->globalPosition().toPoint());
}

// ---------------------------------------------------------------- one row

TConditionControlSet::TConditionControlSet(TConditionFormat *condition, TfmConditionListEditor *editor,
                                           QWidget *parent)
    : Condition(condition), Label(new QLabel(parent)), Edit(new QLineEdit(parent)), Panel(new TColorPanel(parent)),
      Editor(editor)
{
    Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = Label->font();
    bold.setBold(true);
    Label->setFont(bold);
    Label->setAutoFillBackground(true);
    Edit->setText(condition->Expression);
    Panel->setText(editor->LC1->GetConst(3));
    Panel->SetColor(condition->CellColor);
    Panel->SetFontColor(condition->FontColor);
    // The raw editor pointer holds because the editor owns its rows and so outlives the panel.
    Panel->OnMouseUp = [editor](TColorPanel *panel, const QPoint &pos) { editor->PanelMouseUp(panel, pos); };
    // Qt leaves a child hidden when it is added to a parent that is already visible, as happens
    // when the row count grows in the open dialog.
    Label->show();
    Edit->show();
    Panel->show();
}

// The widgets also have a Qt parent, but deleting one takes it off the parent's child list, so it
// is not deleted twice.
TConditionControlSet::~TConditionControlSet()
{
    delete Label;
    delete Edit;
    delete Panel;
}

// Places row n, counted from 1, in a content area of the given width. With h = 20 and width = 400
// the panel is at x = 400 - 75 - 23 = 302, and at y = 8 for row 1 and 38 for row 2. A label 15
// wide puts the edit field at x = 30 with a width of 302 - 30 - 5 = 267.
void TConditionControlSet::Layout(int n, int width)
{
    const int h = Edit->sizeHint().height();
    Panel->setGeometry(width - condeditor_cpp::kPanelWidth - 23, (h + 10) * (n - 1) + 8, condeditor_cpp::kPanelWidth,
                       h);
    const int middle = Panel->y() + h / 2;
    Label->setText(QString::number(n) + QLatin1Char(')'));
    Label->adjustSize();
    const int editLeft = Label->width() + 15;
    // The floor of 10 keeps the width positive when the dialog is very narrow.
    Edit->setGeometry(editLeft, middle - h / 2, std::max(10, Panel->x() - editLeft - 5), h);
    // The left edge comes out at 10 whatever the label's width, since editLeft is that width plus
    // 15.
    Label->move(editLeft - Label->width() - 5, middle - Label->height() / 2);
}

// ---------------------------------------------------------------- the dialog

TfmConditionListEditor::TfmConditionListEditor(QWidget *parent) : TRptModalForm(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("fmConditionListEditor"));
    setWindowTitle(QStringLiteral("Условное форматирование"));
    resize(520, 300);
    LC1->SetName(QStringLiteral("LC1"));
    // Set before any row exists: a row's constructor reads text 3 for its panel, and texts 1 and 2
    // become the captions of the colour dialogs.
    LC1->SetConsts(QStringList{QStringLiteral("1=Цвет фона ячейки"), QStringLiteral("2=Цвет шрифта"),
                               QStringLiteral("3=Текст")});

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Количество условий:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    seRowCount = new QSpinBox(this);
    seRowCount->setObjectName(QStringLiteral("seRowCount"));
    seRowCount->setRange(1, 100);
    top->addWidget(Label1);
    top->addWidget(seRowCount);
    top->addStretch(1);
    layout->addLayout(top);

    sbConditions = new QScrollArea(this);
    sbConditions->setObjectName(QStringLiteral("sbConditions"));
    // LayoutRows sizes the content itself, so the scroll area must not stretch it.
    sbConditions->setWidgetResizable(false);
    sbConditions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbContent = new QWidget;
    sbContent->setObjectName(QStringLiteral("sbContent"));
    sbConditions->setWidget(sbContent);
    // The viewport is watched rather than the scroll area because its width also changes when the
    // vertical scroll bar comes or goes.
    sbConditions->viewport()->installEventFilter(this);
    layout->addWidget(sbConditions, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    miCellColor = pm1->addAction(QStringLiteral("Изменить цвет фона ячейки"));
    miCellColor->setObjectName(QStringLiteral("miCellColor"));
    miFontColor = pm1->addAction(QStringLiteral("Изменить цвет шрифта"));
    miFontColor->setObjectName(QStringLiteral("miFontColor"));

    ChooseColor = [this](TRptColor &color, const QString &caption) {
        return condeditor_cpp::platformColorDialog(color, caption, this);
    };

    // loading_ is set while code changes the number, so that only a change from outside this
    // class's own updates adds or removes rows.
    connect(seRowCount, &QSpinBox::valueChanged, this, [this](int value) {
        if (!loading_)
            SetRowCount(value);
    });
    connect(miCellColor, &QAction::triggered, this, [this] { ChangeCellColor(); });
    connect(miFontColor, &QAction::triggered, this, [this] { ChangeFontColor(); });
    // Saving comes before closing, because the caller reads Working once ShowModal has returned.
    // Result 1 means accepted; Cancel closes with 2 and saves nothing.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        SaveConditions();
        CloseWith(1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
}

TfmConditionListEditor::~TfmConditionListEditor()
{
    ChosenPanel = nullptr;
    // The rows go while sbContent still exists. Once Qt has deleted the dialog's children, the
    // rows' widget pointers would dangle.
    Rows.clear();
}

TfmConditionListEditor *TfmConditionListEditor::Create(QWidget *parent)
{
    RegisterFormClass<TfmConditionListEditor>();
    return CreateForm<TfmConditionListEditor>(parent);
}

void TfmConditionListEditor::LoadConditions(const TConditionFormatList &list)
{
    // Old rows and the chosen panel go first, since the rows point at conditions of Working that
    // the copy below replaces.
    ChosenPanel = nullptr;
    Rows.clear();
    // The copy goes through the list's own section.
    Working.Section = list.Section;
    Working.Assign(list);
    if (Working.Count() == 0)
        Working.Add();
    for (int i = 0; i < Working.Count(); ++i)
        AddCondition(Working.GetItem(i));
    loading_ = true;
    // The box stops at 100. With 120 conditions it shows 100, and as loading_ blocks SetRowCount,
    // all 120 rows stay.
    seRowCount->setValue(std::max(seRowCount->minimum(), Working.Count()));
    loading_ = false;
    LayoutRows();
}

void TfmConditionListEditor::SaveConditions()
{
    // Values are gathered from the widgets in row order. Working may hold more conditions than
    // there are rows, because SetRowCount removes rows without touching it; the rows decide what
    // is saved.
    QList<TConditionRow> rows;
    for (const auto &row : Rows)
        rows.append({row->Edit->text(), row->Panel->Color(), row->Panel->FontColor()});
    // The rows point into Working, which is rebuilt now.
    for (const auto &row : Rows)
        row->Condition = nullptr;
    Working.SetRows(rows);
}

TConditionControlSet *TfmConditionListEditor::AddCondition(TConditionFormat *condition)
{
    Rows.push_back(std::make_unique<TConditionControlSet>(condition, this, sbContent));
    TConditionControlSet *row = Rows.back().get();
    row->Layout(int(Rows.size()), sbConditions->viewport()->width());
    return row;
}

// Shrinks from the end or appends until the row count fits, with at least one row. Going from 3
// rows to 2 and back to 3 gives a new condition in the last row, not the removed text and colours.
void TfmConditionListEditor::SetRowCount(int count)
{
    count = std::max(1, count);
    while (int(Rows.size()) > count) {
        // The panel is deleted with its row, so a menu action must not find it afterwards.
        if (ChosenPanel == Rows.back()->Panel)
            ChosenPanel = nullptr;
        Rows.pop_back();
    }
    while (int(Rows.size()) < count)
        AddCondition(Working.Add());
    // Differs when the call did not come from the spin box; the box is then brought in line
    // without calling back here.
    if (seRowCount->value() != count) {
        loading_ = true;
        seRowCount->setValue(count);
        loading_ = false;
    }
    LayoutRows();
}

void TfmConditionListEditor::LayoutRows()
{
    const int width = sbConditions->viewport()->width();
    int bottom = 0;
    for (size_t i = 0; i < Rows.size(); ++i) {
        Rows[i]->Layout(int(i) + 1, width);
        bottom = Rows[i]->Panel->geometry().bottom();
    }
    // bottom() is the last pixel row inside the panel. Two rows with h = 20 end at 57, so the
    // height is 66, which leaves 8 pixels below, as many as above the first row.
    sbContent->resize(width, bottom + 9);
}

bool TfmConditionListEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The rows follow the width of the scroll box.
    if (watched == sbConditions->viewport() && event->type() == QEvent::Resize)
        LayoutRows();
    // The event is passed on, so the viewport still handles its own resize.
    return TRptModalForm::eventFilter(watched, event);
}

void TfmConditionListEditor::PanelMouseUp(TColorPanel *panel, const QPoint &globalPos)
{
    ChosenPanel = panel;
    // popup() returns at once, and the menu action runs later; ChosenPanel carries the target
    // until then.
    pm1->popup(globalPos);
}

void TfmConditionListEditor::ChangeCellColor()
{
    if (!ChosenPanel)
        return;
    // The chooser changes a local copy, and the panel takes it only on OK. The condition itself is
    // not touched before SaveConditions.
    TRptColor color = ChosenPanel->Color();
    if (ChooseColor && ChooseColor(color, LC1->GetConst(1)))
        ChosenPanel->SetColor(color);
}

void TfmConditionListEditor::ChangeFontColor()
{
    if (!ChosenPanel)
        return;
    TRptColor color = ChosenPanel->FontColor();
    if (ChooseColor && ChooseColor(color, LC1->GetConst(2))) {
        ChosenPanel->SetFontColor(color);
        // After an accepted font colour no panel is chosen until the next mouse release on one; a
        // cancel leaves the choice standing.
        ChosenPanel = nullptr;
    }
}

// Answers true only after OK. On any other result the caller's list is unchanged, since the dialog
// worked on its own copy.
bool EditConditionFormats(TConditionFormatList &list, QWidget *parent)
{
    std::unique_ptr<TfmConditionListEditor> dlg(TfmConditionListEditor::Create(parent));
    dlg->LoadConditions(list);
    if (dlg->ShowModal() != 1)
        return false;
    // The copy back uses the list's own section, just as the copy in LoadConditions did.
    dlg->Working.Section = list.Section;
    list.Assign(dlg->Working);
    return true;
}
