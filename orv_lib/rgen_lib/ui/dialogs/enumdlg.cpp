/*
 * Builds and runs the panel that edits a multi-level row numbering: the level count, the settings
 * of one selected level and a sample of the resulting numbers. The edited data lives in Working;
 * Store copies the controls into it and Refresh rebuilds the controls from it, and changed() does
 * the one and then the other. Refresh sets the same controls the user does, so updating_ is raised
 * meanwhile to keep the handlers quiet. SelectedLevel, -1 for none, tells which level the settings
 * group belongs to and may move only after the old level is stored.
 */
#include "orv_lib/rgen_lib/ui/dialogs/enumdlg.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"

#include <QtGui/QFocusEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace enumdlg_cpp {

// A counter whose value is typed into its buddy edit: the spin box shows
// only its arrows.
QSpinBox *arrows(QWidget *parent, const char *name, int low, int high)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    s->setFixedWidth(18);
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return s;
}

} // namespace enumdlg_cpp

TfrmEnumRows::TfrmEnumRows(QWidget *parent) : TRptModalForm(parent)
{
    setObjectName(QStringLiteral("frmEnumRows"));
    setWindowTitle(QStringLiteral("Нумерация записей в отчете"));
    auto *outer = new QGridLayout(this);

    gbLevels = new QGroupBox(QStringLiteral("Уровни нумерации"), this);
    gbLevels->setObjectName(QStringLiteral("gbLevels"));
    auto *lv = new QGridLayout(gbLevels);
    lblLevel = new QLabel(QStringLiteral("Количество"), gbLevels);
    edLevel = new QLineEdit(QStringLiteral("1"), gbLevels);
    edLevel->setObjectName(QStringLiteral("edLevel"));
    // Two characters let up to 99 be typed; ApplyLevelCount brings the number into 1 to 32.
    edLevel->setMaxLength(2);
    edLevel->setFixedWidth(32);
    lblLevel->setBuddy(edLevel);
    UpDown2 = enumdlg_cpp::arrows(gbLevels, "UpDown2", 1, 32);
    lbLevel = new QListWidget(gbLevels);
    lbLevel->setObjectName(QStringLiteral("lbLevel"));
    lv->addWidget(lblLevel, 0, 0);
    lv->addWidget(edLevel, 0, 1);
    lv->addWidget(UpDown2, 0, 2);
    lv->addWidget(lbLevel, 1, 0, 1, 4);
    lv->setColumnStretch(3, 1);
    outer->addWidget(gbLevels, 0, 0, 2, 1);

    gbLevel = new QGroupBox(QStringLiteral("Уровень"), this);
    gbLevel->setObjectName(QStringLiteral("gbLevel"));
    auto *lg = new QGridLayout(gbLevel);
    cbEnabled = new QCheckBox(QStringLiteral("Нумеровать уровень"), gbLevel);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    lg->addWidget(cbEnabled, 0, 0, 1, 4);
    lblCount = new QLabel(QStringLiteral("Стартовое значение счетчика"), gbLevel);
    edCount = new QLineEdit(gbLevel);
    edCount->setObjectName(QStringLiteral("edCount"));
    // Five characters are just enough for the counter's top value, 10000.
    edCount->setMaxLength(5);
    edCount->setFixedWidth(50);
    lblCount->setBuddy(edCount);
    UpDown1 = enumdlg_cpp::arrows(gbLevel, "UpDown1", 0, 10000);
    lg->addWidget(lblCount, 1, 0);
    lg->addWidget(edCount, 1, 1);
    lg->addWidget(UpDown1, 1, 2);
    cbTrough = new QCheckBox(QStringLiteral("Сквозная нумерация"), gbLevel);
    cbTrough->setObjectName(QStringLiteral("cbTrough"));
    cbFull = new QCheckBox(QStringLiteral("Учитывать предыдущий уровень"), gbLevel);
    cbFull->setObjectName(QStringLiteral("cbFull"));
    lg->addWidget(cbTrough, 2, 0, 1, 4);
    lg->addWidget(cbFull, 3, 0, 1, 4);
    lblDelimiter = new QLabel(QStringLiteral(" Разделитель:"), gbLevel);
    edDelimiter = new QLineEdit(gbLevel);
    edDelimiter->setObjectName(QStringLiteral("edDelimiter"));
    edDelimiter->setMaxLength(3);
    edDelimiter->setFixedWidth(40);
    lblDelimiter->setBuddy(edDelimiter);
    lg->addWidget(lblDelimiter, 4, 0);
    lg->addWidget(edDelimiter, 4, 1);
    lg->setColumnStretch(3, 1);
    outer->addWidget(gbLevel, 0, 1);

    gbSample = new QGroupBox(QStringLiteral("Образец"), this);
    gbSample->setObjectName(QStringLiteral("gbSample"));
    auto *sg = new QVBoxLayout(gbSample);
    mmSample = new QPlainTextEdit(gbSample);
    mmSample->setObjectName(QStringLiteral("mmSample"));
    mmSample->setReadOnly(true);
    mmSample->setTabStopDistance(110);
    sg->addWidget(mmSample);
    outer->addWidget(gbSample, 1, 1);

    cbEnumDisabled = new QCheckBox(QStringLiteral("Не использовать нумерацию записей в отчете"), this);
    cbEnumDisabled->setObjectName(QStringLiteral("cbEnumDisabled"));
    outer->addWidget(cbEnumDisabled, 2, 0, 1, 2);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    outer->addWidget(Bevel1, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons, 4, 0, 1, 2);
    outer->setColumnStretch(1, 1);
    outer->setRowStretch(1, 1);

    // The typed count is taken when edLevel loses the focus, not at each key: on the way to 12 a
    // count of 1 would otherwise be applied and the selection of a higher level lost.
    edLevel->installEventFilter(this);
    for (QCheckBox *b : {cbEnabled, cbTrough, cbFull})
        connect(b, &QCheckBox::toggled, this, [this] { changed(); });
    // The text drives the counter: 20000 is cut to 10000 by UpDown1's range, changed() stores that
    // as the start value, and its Refresh writes 10000 back into the edit. A text that is no
    // number leaves the counter alone, and the refresh shows the counter's value again.
    connect(edCount, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (updating_ == 0) {
            int v = 0;
            if (TryStrToInt(t, v)) {
                // Unblocked, the counter's own handler would write into edCount while its text
                // change is still being handled.
                const QSignalBlocker block(UpDown1);
                UpDown1->setValue(v);
            }
        }
        changed();
    });
    // An arrow only writes the text; the handler of edCount then does the storing and refreshing.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) {
        if (updating_ == 0)
            edCount->setText(IntToStr(v));
    });
    connect(edDelimiter, &QLineEdit::textChanged, this, [this] { changed(); });
    // An arrow applies the count at once.
    connect(UpDown2, &QSpinBox::valueChanged, this, [this](int v) {
        // Refresh sets this counter too; without the test it would come back here and start
        // another ApplyLevelCount.
        if (updating_ != 0)
            return;
        edLevel->setText(IntToStr(v));
        ApplyLevelCount();
    });
    connect(lbLevel, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Store writes to SelectedLevel, which is still the level being left, so it has to run
        // before SelectLevel moves it; the other way round the old settings would land in the new
        // level.
        Store();
        SelectLevel(lbLevel->row(item));
        Refresh();
    });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // Needed although edits are stored as they are made: cbEnumDisabled is not connected to
        // changed().
        Store();
        CloseWith(1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
}

// Defaulted here because the header only declares TEnumInfo, and unique_ptr needs the complete
// type to delete Working.
TfrmEnumRows::~TfrmEnumRows() = default;

TfrmEnumRows *TfrmEnumRows::Create(QWidget *parent)
{
    RegisterFormClass<TfrmEnumRows>();
    return CreateForm<TfrmEnumRows>(parent);
}

TfrmEnumRows *TfrmEnumRows::CreateEmbedded(QWidget *parent, const QRect &rect)
{
    TfrmEnumRows *form = Create(parent);
    form->Embedded = true;
    // Makes the form a child inside parent instead of a window. Changing the flags hides a widget,
    // so show() has to come after this.
    form->setWindowFlags(Qt::Widget);
    // Though hidden, the check box still carries the flag: Refresh loads Working->Enabled into it
    // and Store reads it back.
    form->cbEnumDisabled->hide();
    form->Bevel1->hide();
    form->btnOk->hide();
    form->btnCancel->hide();
    form->layout()->setContentsMargins(0, 0, 0, 0);
    form->setGeometry(rect);
    form->show();
    return form;
}

void TfrmEnumRows::FormCreate()
{
    // Read before the first Refresh, since SelectLevel rewrites this title. The caption also names
    // the list rows and the sample lines.
    LevelCaption = gbLevel->title();
    SelectedLevel = -1;
    UpDown2->setRange(1, 32);
    // Working is null up to here, which is why changed(), Refresh() and eventFilter() test it.
    Working = std::make_unique<TEnumInfo>();
    Refresh();
}

void TfrmEnumRows::changed()
{
    if (updating_ != 0 || !Working)
        return;
    Store();
    Refresh();
}

void TfrmEnumRows::Refresh()
{
    if (!Working)
        return;
    ++updating_;
    const int n = Working->LevelCount();
    // Rows come and go at the end only, so the numbers in the remaining captions stay right.
    // takeItem gives the item up to the caller, hence the delete.
    while (lbLevel->count() > n)
        delete lbLevel->takeItem(lbLevel->count() - 1);
    while (lbLevel->count() < n)
        lbLevel->addItem(LevelCaption + QLatin1Char(' ') + IntToStr(lbLevel->count() + 1));
    SelectLevel(SelectedLevel);
    // Counts 1 to 32 pass the remainder unchanged; a 0 is raised to 1 by the range of UpDown2.
    // edLevel is then filled from the counter, so the two agree.
    UpDown2->setValue(n % 33);
    edLevel->setText(IntToStr(UpDown2->value()));
    cbEnumDisabled->setChecked(!Working->Enabled);
    ShowLevel();
    // BuildSample ends its lines with a carriage return, while the text edit gets line feeds.
    mmSample->setPlainText(BuildSample().replace(QLatin1Char('\r'), QLatin1Char('\n')).trimmed());
    --updating_;
}

void TfrmEnumRows::ShowLevel()
{
    // updating_ is a count, not a flag, because this runs inside Refresh: clearing a flag at the
    // end here would let the handlers loose before Refresh is done.
    ++updating_;
    const bool has = SelectedLevel >= 0 && SelectedLevel < Working->LevelCount();
    const TEnumLevel level = has ? Working->Level(SelectedLevel) : TEnumLevel();
    // The controls open in stages: a selected level enables cbEnabled, a shown one its start value
    // and cbTrough, and only a shown level that restarts enables cbFull and the separator. A shown
    // level with Restart false thus has cbTrough ticked and the separator grey.
    const bool shown = has && level.Shown;
    const bool restarting = shown && level.Restart;
    cbEnabled->setEnabled(has);
    for (QWidget *w : std::initializer_list<QWidget *>{lblCount, edCount, UpDown1, cbTrough})
        w->setEnabled(shown);
    cbFull->setEnabled(restarting);
    edDelimiter->setEnabled(restarting);
    lblDelimiter->setEnabled(restarting);
    cbEnabled->setChecked(shown);
    UpDown1->setValue(level.Start);
    edCount->setText(IntToStr(UpDown1->value()));
    cbTrough->setChecked(!level.Restart);
    cbFull->setChecked(level.Prefixed);
    edDelimiter->setText(level.Separator);
    --updating_;
}

void TfrmEnumRows::SelectLevel(int index)
{
    ++updating_;
    lbLevel->setCurrentRow(index);
    SelectedLevel = index;
    gbLevel->setTitle(index >= 0 ? LevelCaption + QLatin1Char(' ') + IntToStr(index + 1) : LevelCaption);
    --updating_;
}

void TfrmEnumRows::Store()
{
    // The count comes from UpDown2, not from edLevel, so a number still being typed is not taken.
    // It is set before the level is looked up, as SelectedLevel is tested against the new count.
    Working->Enabled = !cbEnumDisabled->isChecked();
    Working->SetLevelCount(UpDown2->value());
    if (SelectedLevel >= 0 && SelectedLevel < Working->LevelCount()) {
        TEnumLevel &level = Working->Level(SelectedLevel);
        level.Shown = cbEnabled->isChecked();
        level.Start = UpDown1->value();
        level.Restart = !cbTrough->isChecked();
        level.Prefixed = cbFull->isChecked();
        level.Separator = edDelimiter->text().left(TEnumLevel::MaxSeparatorLength);
    }
}

void TfrmEnumRows::ApplyLevelCount()
{
    int n = 0;
    if (!TryStrToInt(edLevel->text().trimmed(), n))
        n = Working->LevelCount();
    // Typed 40 gives 32 and 0 gives 1; a text that is no number has fallen back to the present
    // count.
    n = std::clamp(n, 1, 32);
    Working->SetLevelCount(n);
    // A selection past the new end is dropped before Refresh, which would otherwise put the number
    // of a missing level into the group title.
    if (SelectedLevel >= n)
        SelectedLevel = -1;
    Refresh();
}

bool TfrmEnumRows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edLevel && event->type() == QEvent::FocusOut && updating_ == 0 && Working)
        ApplyLevelCount();
    // The event is passed on in either case, so edLevel still handles its own loss of focus.
    return TRptModalForm::eventFilter(watched, event);
}

QString TfrmEnumRows::BuildSample()
{
    if (Working->LevelCount() < 1)
        return QString();
    // The sample runs the counters of Working itself, so they start from a reset and are left
    // advanced afterwards.
    Working->Reset();
    QString out;
    const std::function<void(int)> lines = [&](int depth) {
        if (depth >= Working->LevelCount())
            return;
        // The top level runs twice and the deeper ones once under each parent. Three levels give
        // six lines, for levels 1, 2, 3, 1, 2, 3, and the second round shows whether the lower
        // counters restart or run on.
        const int times = depth == 0 ? 2 : 1;
        for (int i = 0; i < times; ++i) {
            Working->Increment(depth);
            out += Format(QStringLiteral("%-20s"), Working->LevelText(depth)) + QLatin1Char('\t') + LevelCaption +
                   QLatin1Char(' ') + IntToStr(depth + 1) + QLatin1Char('\r');
            lines(depth + 1);
        }
    };
    lines(0);
    return out;
}
