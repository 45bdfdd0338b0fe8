/*
 * Lets a user edit the layouts of a record panel as text, one named configuration at a time. The
 * editor works on its own copy: LoadFromPanel fills it, ShowConfig puts one entry into the
 * widgets, SaveCurrentConfig writes the widgets back, and RunFieldLayoutEditor copies the whole
 * set out after OK. Row n of the configuration combo is entry n of that copy, the default being 0,
 * and shownIndex_ tells which entry the widgets hold. A floating field list, one per process,
 * builds layout tokens and pushes them into the editor's memo through InsertFieldListText and
 * InsertLine.
 */
#include "orv_lib/proto/ui/panels/fieldlayouteditor.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/layoutedit.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridconfig.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QIntValidator>
#include <QtGui/QRegularExpressionValidator>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace fieldlayouteditor_cpp {

QString u(const char *s)
{
    // The literals with Cyrillic text are UTF-8, so they must come through here; QLatin1String
    // would turn each byte into a character of its own.
    return QString::fromUtf8(s);
}

// A push button that does not take over Enter when it gets the focus, so that a button marked with
// setDefault keeps it.
QPushButton *button(const QString &Text, QWidget *Parent, const QString &Hint = QString())
{
    auto *b = new QPushButton(Text, Parent);
    b->setToolTip(Hint);
    b->setAutoDefault(false);
    return b;
}

// The one field list of the process.
QPointer<TOutputFieldsList> &fieldsList()
{
    // The list window deletes itself when closed (WA_DeleteOnClose). The QPointer then turns null
    // by itself, so a caller tests it and never meets a dead window.
    static QPointer<TOutputFieldsList> list;
    return list;
}

// The (key, code) rows of a table, read through the access.
TRoleRows readRows(TDBAccess *Access, const QString &Table, const QString &Key, const QString &Code)
{
    // Column 0 of the result is the key and column 1 the code, in the order of the two Select
    // entries below. Without a connected access the result is empty, which callers treat as no
    // code found.
    TRoleRows rows;
    if (!Access || !Access->Connected)
        return rows;
    TDBRequest request;
    request.SetDBAccess(Access);
    request.From().Add()->SetTableName(Table);
    request.Select().Add()->SetText(Key);
    request.Select().Add()->SetText(Code);
    TDBCache cache;
    cache.SetRequest(&request);
    cache.Open();
    for (cache.First(); !cache.Eof(); cache.Next())
        rows << qMakePair(cache.Fields()[0]->AsString(), cache.Fields()[1]->AsString());
    cache.Close();
    // The request is a local of this function, so the cache lets go of it before both are
    // destroyed.
    cache.SetRequest(nullptr);
    return rows;
}

} // namespace fieldlayouteditor_cpp

// ================================================================ dialogs

TfCreateNewConf::TfCreateNewConf(QWidget *parent) : QDialog(parent)
{
    using fieldlayouteditor_cpp::u;
    setObjectName(QStringLiteral("fCreateNewConf"));
    setWindowTitle(u("Создание новой конфигурации"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // Constant 1 is the window title askCodeAndName uses when it opens this dialog to rename a
    // configuration.
    LC1->SetConsts(QStringList{u("1=Редактирование")});
    lblCode = new QLabel(u("Код:"), this);
    lblCaption = new QLabel(u("Имя:"), this);
    eCode = new QLineEdit(this);
    eCode->setObjectName(QStringLiteral("eCode"));
    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(lblCode, 0, 0);
    grid->addWidget(eCode, 0, 1);
    grid->addWidget(lblCaption, 1, 0);
    grid->addWidget(eName, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    resize(320, 120);
    connect(btnOK, &QPushButton::clicked, this, &TfCreateNewConf::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Accepts only when both code and name hold something besides blanks; otherwise a message is shown
// and the dialog stays open with what was typed.
void TfCreateNewConf::btnOKClick()
{
    if (eCode->text().trimmed().isEmpty() || eName->text().trimmed().isEmpty()) {
        OrvShowMessage(fieldlayouteditor_cpp::u("Не все поля заполнены"), mtInformation);
        return;
    }
    accept();
}

TfChoseRole::TfChoseRole(QWidget *parent) : QDialog(parent)
{
    using fieldlayouteditor_cpp::u;
    setObjectName(QStringLiteral("fChoseRole"));
    setWindowTitle(u("Выбор роли"));
    RoleListBox = new QListWidget(this);
    BitBtn1 = new QPushButton(u("Применить"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(u("Отмена"), this);
    auto *v = new QVBoxLayout(this);
    v->addWidget(RoleListBox);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(BitBtn1);
    h->addWidget(BitBtn2);
    v->addLayout(h);
    resize(260, 300);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    connect(BitBtn1, &QPushButton::clicked, this, &TfChoseRole::BitBtn1Click);
    connect(RoleListBox, &QListWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Serves both the button and a double click. An item can be current without being selected, so
// both are tested; without a chosen role the dialog just stays open.
void TfChoseRole::BitBtn1Click()
{
    if (RoleListBox->currentItem() && RoleListBox->currentItem()->isSelected())
        accept();
}

// ================================================================ editor

TfmOutputFieldsEdit::TfmOutputFieldsEdit(QWidget *Owner) : TorvCustomForm(Owner)
{
    using fieldlayouteditor_cpp::u;
    setObjectName(QStringLiteral("fmOutputFieldsEdit"));
    setWindowTitle(u("Настройка полей"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    // The numbers are used elsewhere in this class: 1, 2, 4, 6, 5 and 8 are the popup's first
    // items, 3 names the default configuration, and 7, 9 and 10 are messages. Renumbering one
    // means changing its GetConst or FormatConst call too.
    LC1->SetConsts(QStringList{
        u("1=Все поля"), u("2=Признак поля {R} - Только для просмотра"), u("3=Конфигурация по умолчанию"),
        u("4=Признак поля {H<число>} - Высота Мемо-поля"),
        u("5=Признак поля {F<Имя файла запроса>} - Запрос для  поля типа \"ссылка на таблицу\""),
        u("6=Признак поля {W<число>} - Ширина поля"), u("7=Конфигурация с кодом [%s] уже существует."),
        u("8=Признак поля {D<Имя поля>} - Имя текстовой метки поля"),
        u("9=Отсутствует код типовой роли. Применение невозможно."), u("10=Поле [%s] уже добавлено в конфигурацию.")});

    lblConfig = new QLabel(u("Конфигурация:"), this);
    cbConfig = new QComboBox(this);
    cbConfig->setObjectName(QStringLiteral("cbConfig"));
    cbConfig->setMinimumWidth(260);
    const auto tool = [this](const QString &hint, const QString &text, const char *name) {
        auto *t = new QToolButton(this);
        t->setObjectName(QLatin1String(name));
        t->setText(text);
        t->setToolTip(hint);
        t->setAutoRaise(true);
        return t;
    };
    tbAddConfig = tool(u("Добавить конфигурацию для роли"), QStringLiteral("+"), "tbAddConfig");
    tbEdit = tool(u("Редактировать"), QStringLiteral("..."), "tbEdit");
    tbDelete = tool(u("Удалить конфигурацию"), QStringLiteral("x"), "tbDelete");
    lblRoles = new QLabel(u("Доступно для :"), this);
    cbRolesType = new QComboBox(this);
    cbRolesType->setObjectName(QStringLiteral("cbRolesType"));
    cbRolesType->addItems({u("Роли"), u("Типовые пользователи")});
    dblRoles = new TDBLookup(this);
    dblRoles->setObjectName(QStringLiteral("dblRoles"));
    dblRoles->SetStyle(lsMultiSelect);
    dblRoles->SetCodeWidth(350);
    dblRoles->SetSearchCodes(QStringLiteral("CODE"));
    RLabel = new QLabel(u("Запрос: "), this);
    RLabel->hide();
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    // Needed for eventFilter, which saves the shown configuration when the memo loses the focus.
    Memo->installEventFilter(this);
    PM = new QMenu(this);
    PM->setObjectName(QStringLiteral("PM"));
    cbxUseAdvancedEditor = new QCheckBox(u("Использовать расширенный редактор полей"), this);
    cbxUseAdvancedEditor->setChecked(false);
    bbApply = fieldlayouteditor_cpp::button(u("Применить"), this);
    bbApply->setObjectName(QStringLiteral("bbApply"));
    btOK = fieldlayouteditor_cpp::button(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    BitBtn2 = fieldlayouteditor_cpp::button(u("Закрыть"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(lblConfig);
    top->addWidget(cbConfig, 1);
    top->addWidget(tbAddConfig);
    top->addWidget(tbEdit);
    top->addWidget(tbDelete);
    v->addLayout(top);
    auto *roles = new QHBoxLayout;
    roles->addWidget(lblRoles);
    roles->addWidget(cbRolesType);
    roles->addWidget(dblRoles, 1);
    v->addLayout(roles);
    v->addWidget(RLabel);
    v->addWidget(Memo, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cbxUseAdvancedEditor);
    bottom->addStretch();
    bottom->addWidget(bbApply);
    bottom->addWidget(btOK);
    bottom->addWidget(BitBtn2);
    v->addLayout(bottom);
    resize(640, 460);

    // The configuration shown before is saved first.
    connect(cbConfig, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        // Filling the combo or removing a row also changes its index. During those steps loading_
        // keeps half-built state from being saved or shown, and the code that set it calls
        // ShowConfig itself.
        if (loading_)
            return;
        SaveCurrentConfig();
        ShowConfig();
    });
    // The signal is activated, not currentIndexChanged, because it comes only from the user.
    // ShowConfig sets this combo in code, and that must not run cbRolesTypeChange, which clears
    // the chosen roles.
    connect(cbRolesType, QOverload<int>::of(&QComboBox::activated), this, [this] { cbRolesTypeChange(); });
    dblRoles->OnSetMaster = [this](TDataSet *) { dblRolesSetMaster(); };
    connect(tbAddConfig, &QToolButton::clicked, this, &TfmOutputFieldsEdit::tbAddConfigClick);
    connect(tbEdit, &QToolButton::clicked, this, &TfmOutputFieldsEdit::tbEditClick);
    connect(tbDelete, &QToolButton::clicked, this, &TfmOutputFieldsEdit::tbDeleteClick);
    connect(bbApply, &QPushButton::clicked, this, &TfmOutputFieldsEdit::bbApplyClick);
    connect(btOK, &QPushButton::clicked, this, &TfmOutputFieldsEdit::btOKClick);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ModalResult = 2; close(); });
    // The signal is clicked, which setChecked does not send. So when the field list unticks the
    // box from its closeEvent, CloseFieldsList is not called on a list that is just closing.
    connect(cbxUseAdvancedEditor, &QCheckBox::clicked, this, &TfmOutputFieldsEdit::cbxUseAdvancedEditorClick);
    connect(Memo, &QWidget::customContextMenuRequested, this, &TfmOutputFieldsEdit::memoContextPopup);
    connect(PM, &QMenu::aboutToShow, this, &TfmOutputFieldsEdit::PMPopup);
}

// The field list is closed only when it works for this editor. After a normal close closeEvent has
// already done it, and FieldsList() is null here.
TfmOutputFieldsEdit::~TfmOutputFieldsEdit()
{
    if (TOutputFieldsList *l = FieldsList(); l && l->Editor() == this)
        CloseFieldsList();
}

// The character between the tokens of a layout line: the panel's own, or a colon while no panel is
// loaded.
QChar TfmOutputFieldsEdit::Delimiter() const
{
    return panel_ ? panel_->StringDelimiter : QLatin1Char(':');
}

// Fills the editor with a copy of the panel's configurations and shows the one in use. Nothing
// reaches Setup or the panel from here, so closing without OK leaves Setup as it was.
void TfmOutputFieldsEdit::LoadFromPanel(TFormDsgnControl *Panel, const TFieldLayoutEditorSetup &Setup)
{
    loading_ = true;
    // With no entry shown, SaveCurrentConfig returns at once and cannot write old widget contents
    // into the new set.
    shownIndex_ = -1;
    cbConfig->clear();
    configs_.Clear();
    panel_ = Panel;
    if (Panel && !Panel->LinkContextCaption.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + Panel->LinkContextCaption);
    if (Panel && Panel->Cache()) {
        TDBAccess *a = Panel->Cache()->Access();
        // The cache may have no access of its own; its request's access is then used. If both are
        // missing, the role lookup gets no source here.
        if (!a && Panel->Cache()->Request())
            a = Panel->Cache()->Request()->DBAccess();
        if (a)
            dblRoles->SetAccess(a);
    }
    setRoleSource(false);
    RLabel->setVisible(!Setup.RequestFile.isEmpty());
    RLabel->setText(fieldlayouteditor_cpp::u("Запрос: ") + Setup.RequestFile);

    // The popup: the attribute items, a separator, one item per field.
    PM->clear();
    // Clearing the menu deletes the actions it owns, and PMItems lists the same actions, so it is
    // emptied together with it.
    PMItems.clear();
    // The order fixes the positions InsertText and PMPopup rely on: 0 all fields, 1 read-only, 2
    // memo height, 3 width, 4 request file, 5 label text. The separator is 6 and the fields start
    // at 7.
    const int consts[] = {1, 2, 4, 6, 5, 8};
    for (int c : consts) {
        QAction *a = PM->addAction(LC1->GetConst(c));
        connect(a, &QAction::triggered, this, [this, a] { InsertText(a); });
        PMItems << a;
    }
    PMItems << PM->addSeparator();
    fieldItems_ = Setup.FieldItems;
    for (const QString &f : fieldItems_) {
        QAction *a = PM->addAction(f);
        connect(a, &QAction::triggered, this, [this, a] { InsertText(a); });
        PMItems << a;
    }

    const TConfigList &src = Setup.Configs;
    const int def = src.IndexOfCode(QLatin1String(DefaultPanelConfigCode));
    // The default configuration is put at index 0 even if the source has none, and then has an
    // empty layout. Sources A, default, B become default, A, B, which is why the loop below skips
    // the source's own default.
    const int d = configs_.AddConfig(QLatin1String(DefaultPanelConfigCode), LC1->GetConst(3));
    if (def >= 0)
        configs_.GetRoles(d)->Layout.Assign(src.GetRoles(def)->Layout);
    cbConfig->addItem(LC1->GetConst(3) + QStringLiteral("(0)"));
    for (int i = 0; i < src.Count(); ++i) {
        if (i == def)
            continue;
        const TRolesList *from = src.GetRoles(i);
        const int n = configs_.AddConfig(from->Code, src.ValueFromIndex(i));
        TRolesList *to = configs_.GetRoles(n);
        to->Layout.Assign(from->Layout);
        to->RoleType = from->RoleType;
        to->Assign(*from);
        // One combo row per AddConfig, in the same order: the rest of the class uses the combo's
        // index directly as an index into configs_.
        cbConfig->addItem(src.ValueFromIndex(i));
    }
    // The panel shows the configuration its role rules chose.
    const int index = findConfig(Setup.CurrentCode);
    cbConfig->setCurrentIndex(qMax(0, index));
    loading_ = false;
    // The combo's signal was held back by loading_, so the first configuration is shown by hand.
    ShowConfig();
}

int TfmOutputFieldsEdit::findConfig(const QString &Code) const
{
    return configs_.IndexOfCode(Code);
}

// Gives the (key, code) pairs that translate between the lookup's keys and the codes stored in a
// configuration. The RoleRows callback, when set, replaces the database. The tables and code
// columns here must match those setRoleSource gives the lookup.
TRoleRows TfmOutputFieldsEdit::roleRows(bool TypicalUsers) const
{
    if (RoleRows)
        return RoleRows(TypicalUsers);
    TDBAccess *a = dblRoles->Access();
    return TypicalUsers ? fieldlayouteditor_cpp::readRows(a, QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID"),
                                                          QStringLiteral("KOD1"))
                        : fieldlayouteditor_cpp::readRows(a, QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID"),
                                                          QStringLiteral("CODE"));
}

QStringList TfmOutputFieldsEdit::ChosenRoleKeys() const
{
    // SelectedKeys hands out a reference that can be written to, so it is not callable on a const
    // lookup; this method only copies from it.
    return const_cast<TDBLookup *>(dblRoles)->SelectedKeys();
}

// Replaces the lookup's selection. Without an access the key list is stored as it is. With one,
// the list is emptied again and each key is passed on as a number through SetKeyValue; text that
// is not a number would become 0.
void TfmOutputFieldsEdit::SetChosenRoleKeys(const QStringList &Keys)
{
    dblRoles->Clear(false);
    dblRoles->SelectedKeys() = Keys;
    if (dblRoles->Access()) {
        dblRoles->SelectedKeys().clear();
        for (const QString &k : Keys)
            dblRoles->SetKeyValue(k.toLongLong());
    }
}

void TfmOutputFieldsEdit::setRoleSource(bool TypicalUsers)
{
    // Remembered even when there is no access, because ShowConfig compares it with the
    // configuration's role type to see whether the source has to change.
    shownTypical_ = TypicalUsers;
    if (!dblRoles->Access())
        return;
    if (TypicalUsers) {
        dblRoles->SetSearchCodes(QStringLiteral("KOD1"));
        dblRoles->SetDocFileName(TypicalUsersLookupFile());
    } else {
        dblRoles->SetSearchCodes(QStringLiteral("CODE"));
        dblRoles->SetSearchTable(QStringLiteral("RT_ROLE"));
    }
}

// Puts the configuration at the combo's current index into the memo and the role widgets. It
// overwrites both without saving, so SaveCurrentConfig has to run first when the old contents
// matter.
void TfmOutputFieldsEdit::ShowConfig()
{
    const int index = cbConfig->currentIndex();
    shownIndex_ = index;
    // Index 0 is the default configuration and cannot be deleted; -1 means nothing is chosen.
    tbDelete->setEnabled(index > 0);
    Memo->clear();
    if (index < 0 || index >= configs_.Count())
        return;
    TRolesList *roles = configs_.GetRoles(index);
    const bool isDefault = roles->Code == QLatin1String(DefaultPanelConfigCode);
    // The default configuration is tied to no roles. The lock disables the role widgets here and
    // makes SaveCurrentConfig leave the role codes alone.
    rolesLocked_ = isDefault;
    dblRoles->SetLocked(isDefault);
    cbRolesType->setEnabled(!isDefault);
    if (isDefault)
        SetChosenRoleKeys({});
    QStringList lines;
    for (int i = 0; i < roles->Layout.Count(); ++i)
        lines << roles->Layout.Strings(i);
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
    // The source is switched when either the combo or the lookup is out of step with the
    // configuration's role type. RoleType is false for roles and true for typical users, which
    // match the combo's rows 0 and 1.
    if (int(roles->RoleType) != cbRolesType->currentIndex() || roles->RoleType != shownTypical_) {
        cbRolesType->setCurrentIndex(roles->RoleType ? 1 : 0);
        setRoleSource(roles->RoleType);
    }
    if (rolesLocked_)
        return;
    // Each code found exactly once gives its key.
    const TRoleRows rows = roleRows(roles->RoleType);
    QStringList keys;
    for (int i = 0; i < roles->Count(); ++i) {
        const QString code = roles->Strings(i);
        QString key;
        int found = 0;
        for (const auto &r : rows)
            if (r.second.compare(code, Qt::CaseInsensitive) == 0) {
                key = r.first;
                ++found;
            }
        if (found == 1)
            keys << key;
    }
    SetChosenRoleKeys(keys);
}

// Writes the role type, the role codes and the memo text back into the entry they were loaded
// from. It is called before every step that shows another entry or hands the set on, and does
// nothing when no entry is shown.
void TfmOutputFieldsEdit::SaveCurrentConfig()
{
    // The combo's own index will not do here: when its change signal arrives it already names the
    // new configuration, while the widgets still hold the old one.
    const int index = shownIndex_;
    if (index < 0 || index >= configs_.Count())
        return;
    TRolesList *roles = configs_.GetRoles(index);
    roles->RoleType = cbRolesType->currentIndex() == 1;
    // Without a role source (no database) the codes stay as they are.
    if (!rolesLocked_ && (RoleRows || dblRoles->Access())) {
        const TRoleRows rows = roleRows(roles->RoleType);
        QStringList codes;
        bool stopped = false;
        for (const QString &key : ChosenRoleKeys()) {
            QString code;
            for (const auto &r : rows)
                if (r.first == key) {
                    code = r.second;
                    break;
                }
            // A typical user without a code ends the loop, while a role without one is just left
            // out. For typical users 7, 8, 9 where 8 has no code, only the code of 7 is collected.
            if (code.isEmpty() && roles->RoleType) {
                stopped = true;
                break;
            }
            if (!code.isEmpty())
                codes << code;
        }
        if (stopped) {
            // The selection is emptied along with the message, so the user has to choose the
            // typical users again.
            SetChosenRoleKeys({});
            OrvShowMessage(LC1->GetConst(9), mtInformation);
            // The codes rebuilt so far stay the configuration's.
        }
        roles->Clear();
        for (const QString &c : codes)
            roles->Add(c);
    }
    // Splitting keeps empty lines, so it is the exact reverse of the join in ShowConfig.
    roles->Layout.Assign(Memo->toPlainText().split(QLatin1Char('\n')));
}

// Keys of one table mean nothing in the other, so the selection is emptied once the source has
// changed.
void TfmOutputFieldsEdit::cbRolesTypeChange()
{
    setRoleSource(cbRolesType->currentIndex() == 1);
    SetChosenRoleKeys({});
}

// Runs when the lookup's selection is set, so the chosen roles go into the shown configuration at
// once.
void TfmOutputFieldsEdit::dblRolesSetMaster()
{
    SaveCurrentConfig();
}

// Asks for a code and a name, starting from the values passed in. They change only when the result
// is true, and then hold trimmed, non-empty text. With Rename the code can be seen but not edited.
bool TfmOutputFieldsEdit::askCodeAndName(QString &Code, QString &Name, bool Rename)
{
    TfCreateNewConf dlg(this);
    if (Rename) {
        dlg.setWindowTitle(dlg.LC1->GetConst(1));
        dlg.eCode->setReadOnly(true);
        dlg.eCode->setEnabled(false);
    }
    dlg.eCode->setText(Code);
    dlg.eName->setText(Name);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Code = dlg.eCode->text().trimmed();
    Name = dlg.eName->text().trimmed();
    return true;
}

void TfmOutputFieldsEdit::tbAddConfigClick()
{
    SaveCurrentConfig();
    QString code, name;
    // Code and name are declared outside the loop, so after the warning about a code in use the
    // dialog opens again with what was typed. Only Cancel or an unused code ends the loop.
    for (;;) {
        if (!askCodeAndName(code, name, false))
            return;
        if (findConfig(code) < 0)
            break;
        OrvMessageDlg(LC1->FormatConst(7, code), mtWarning, QStringList{QStringLiteral("Ok")}, 0);
    }
    // The entry is added before the combo row: selecting the new row runs ShowConfig through the
    // signal, and this needs the entry at that index.
    configs_.AddConfig(code, name);
    cbConfig->addItem(name);
    cbConfig->setCurrentIndex(cbConfig->count() - 1);
    ShowConfig();
}

void TfmOutputFieldsEdit::tbEditClick()
{
    // The dialog ends in ShowConfig, which reloads the memo from the entry, so text typed since
    // the last save must be stored first.
    SaveCurrentConfig();
    const int index = cbConfig->currentIndex();
    if (index < 0 || index >= configs_.Count())
        return;
    QString code = configs_.GetRoles(index)->Code;
    QString name = configs_.ValueFromIndex(index);
    if (!askCodeAndName(code, name, true))
        return;
    // An entry is stored as code=name, and ValueFromIndex returns the part shown as name. Code ADM
    // with name Clerk is stored as ADM=Clerk.
    configs_.Put(index, code + QLatin1Char('=') + name);
    configs_.GetRoles(index)->Code = code;
    // The mark (0) belongs to the combo text of the default row only. The stored name stays
    // without it, so it is put on again after each rename.
    cbConfig->setItemText(index, index == 0 ? name + QStringLiteral("(0)") : name);
    ShowConfig();
}

void TfmOutputFieldsEdit::tbDeleteClick()
{
    const int index = cbConfig->currentIndex();
    if (index <= 0)
        return;
    SaveCurrentConfig();
    configs_.Delete(index);
    // The entries behind the deleted one have moved up by one. Without this reset a later save
    // could write the deleted configuration's widgets into its successor.
    shownIndex_ = -1;
    loading_ = true;
    cbConfig->removeItem(index);
    // The following configuration takes the place of the deleted one, or the last one if none
    // follows. Of three rows, deleting row 2 leaves two and selects min(2, 1) = 1; deleting row 1
    // selects row 1, which was row 2.
    cbConfig->setCurrentIndex(qMin(index, cbConfig->count() - 1));
    loading_ = false;
    ShowConfig();
}

// Passes all configurations and the shown layout's lines to the panel while the editor stays open.
// Without a panel only the save takes place.
void TfmOutputFieldsEdit::bbApplyClick()
{
    SaveCurrentConfig();
    if (panel_)
        panel_->ApplyEditorConfigurations(configs_, Memo->toPlainText().split(QLatin1Char('\n')));
}

void TfmOutputFieldsEdit::btOKClick()
{
    SaveCurrentConfig();
    // RunFieldLayoutEditor takes the changes over only when the modal result is 1; the close
    // button sets 2 instead.
    ModalResult = 1;
    close();
}

// Takes the field list down together with the editor it writes into. A list that serves another
// editor is left open.
void TfmOutputFieldsEdit::closeEvent(QCloseEvent *event)
{
    if (TOutputFieldsList *l = FieldsList(); l && l->Editor() == this)
        CloseFieldsList();
    TorvCustomForm::closeEvent(event);
}

// Saves the text as soon as the memo loses the focus. The event is passed on, because the memo
// still needs it for its own focus handling.
bool TfmOutputFieldsEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo && event->type() == QEvent::FocusOut)
        SaveCurrentConfig();
    return TorvCustomForm::eventFilter(watched, event);
}

// With the advanced editor ticked, a right click brings up the field list instead of the popup.
// This also reopens the list if it is gone.
void TfmOutputFieldsEdit::memoContextPopup(const QPoint &Pos)
{
    if (cbxUseAdvancedEditor->isChecked()) {
        OpenFieldsList(this);
        return;
    }
    // A scroll area reports this position in its viewport's coordinates, so it is mapped from the
    // viewport and not from the memo.
    PM->popup(Memo->viewport()->mapToGlobal(Pos));
}

void TfmOutputFieldsEdit::cbxUseAdvancedEditorClick()
{
    if (cbxUseAdvancedEditor->isChecked())
        OpenFieldsList(this);
    else
        CloseFieldsList();
}

// Finds the field behind a token of the layout text. The attributes are parsed off, and the
// remaining caption is compared with the panel's captions without regard to case. The first match
// wins; the result is empty when none fits or no panel is loaded.
QString TfmOutputFieldsEdit::fieldOfLabel(const QString &Token) const
{
    if (!panel_)
        return QString();
    // ParseLayoutToken takes the text by reference, so it works on a copy of the token.
    QString rest = Token, token;
    TFieldAttribRec attrib;
    ParseLayoutToken(rest, attrib, token, Delimiter());
    const QString label = LayoutTokenName(token).trimmed();
    for (const auto &f : panel_->FieldNames())
        if (f.second.compare(label, Qt::CaseInsensitive) == 0)
            return f.first;
    return QString();
}

// Runs just before the popup shows. It takes the token under the caret, from the caret's line
// only, and enables the request file item when that token's field belongs to a link.
void TfmOutputFieldsEdit::PMPopup()
{
    if (PMItems.size() < 5)
        return;
    const QTextCursor c = Memo->textCursor();
    const QString line = c.block().text();
    const TLayoutTokenSpan span = LayoutTokenAt(line, c.positionInBlock(), Delimiter());
    const QString name = fieldOfLabel(line.mid(span.Start, span.End - span.Start));
    PMItems.at(4)->setEnabled(!name.isEmpty() && IsLinkField(name));
}

// True when a link whose child is the panel's table names the field among its key or reference
// fields. Any missing piece, be it panel, cache, access or table description, gives false, so the
// request file controls are then disabled.
bool TfmOutputFieldsEdit::IsLinkField(const QString &Name) const
{
    if (!panel_ || !panel_->Cache())
        return false;
    TDBAccess *a = panel_->Cache()->Access();
    if (!a && panel_->Cache()->Request())
        a = panel_->Cache()->Request()->DBAccess();
    // The panel's own table name comes first; the cache's table serves when the panel has none.
    const QString table = panel_->TableName().isEmpty() ? panel_->Cache()->GetTableName() : panel_->TableName();
    TTableProps *props = a ? a->FindTableProps(table) : nullptr;
    if (!props)
        return false;
    for (const TLinksList *list : {&props->ParentLinks, &props->ChildLinks})
        for (int i = 0; i < list->Count(); ++i) {
            const TLinkInfo *l = list->GetItem(i);
            if (l->Child.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            // Both lists are separated by semicolons and are joined before the split. KeyFields
            // A_ID;B_ID and RefFields ID give A_ID, B_ID and ID, and the name b_id matches the
            // second.
            for (const QString &f : (l->KeyFields + QLatin1Char(';') + l->RefFields).split(QLatin1Char(';')))
                if (f.trimmed().compare(Name, Qt::CaseInsensitive) == 0)
                    return true;
        }
    return false;
}

// Only tells the user which fields the layout already had. The callers insert the text all the
// same.
void TfmOutputFieldsEdit::warnDuplicates(const QStringList &Texts)
{
    if (!Texts.isEmpty())
        OrvShowMessage(LC1->FormatConst(10, Texts.join(QLatin1Char(','))), mtWarning);
}

// Appends each text as a line of its own at the end of the memo. With A in the memo and the texts
// B and A, the result is A, B, A on three lines, with a warning that names A.
void TfmOutputFieldsEdit::insertAllFields(const QStringList &Texts)
{
    QString text = Memo->toPlainText();
    QStringList present;
    for (const QString &t : Texts) {
        // The check runs on the growing text, so a field that comes twice in Texts is reported as
        // well.
        if (LayoutHasText(text, t))
            present << t;
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        text += t;
    }
    Memo->setPlainText(text);
    Memo->moveCursor(QTextCursor::End);
    warnDuplicates(present);
}

// Puts an attribute on the token at the caret, or the read-only mark on several selected tokens.
// The layout functions change a plain copy of the text and the caret; the memo is set again only
// if something changed. Caret positions fit that copy because a line break counts as one character
// in both.
void TfmOutputFieldsEdit::insertAttribute(int Action, const QString &Value)
{
    QTextCursor c = Memo->textCursor();
    QString text = Memo->toPlainText();
    const QChar delim = Delimiter();
    // A selection that contains the delimiter spans more than one token, so the read-only mark
    // goes to the selection as a whole. Without the delimiter the caret decides, as for the other
    // attributes.
    if (Action == 1 && c.hasSelection() && c.selectedText().contains(delim)) {
        const int s = c.selectionStart();
        int e = c.selectionEnd();
        if (MarkLayoutSelectionReadOnly(text, s, e, delim)) {
            Memo->setPlainText(text);
            // setPlainText drops the selection and puts the cursor at the start, so the cursor is
            // fetched again and the selection is rebuilt from s to e.
            c = Memo->textCursor();
            c.setPosition(s);
            c.setPosition(e, QTextCursor::KeepAnchor);
            Memo->setTextCursor(c);
        }
        return;
    }
    int caret = c.position();
    bool changed = false;
    if (Action == 4)
        changed = SetLayoutRequestFile(text, caret, Value, delim);
    else {
        // Indexed by action: 1 read-only, 2 memo height, 3 width, 4 request file, 5 label text, 6
        // edit mask. Index 0 is a filler, and 4 was already handled above. The field list's
        // constants pass through here too, so both numberings must agree.
        static const char letters[] = {0, 'R', 'H', 'W', 'F', 'D', 'M'};
        QChar letter;
        if (Action >= 1 && Action <= 6)
            letter = QLatin1Char(letters[Action]);
        else if (Action == TOutputFieldsList::acLabelPlacement)
            letter = QLatin1Char('L');
        else if (Action == TOutputFieldsList::acLeftIndent)
            letter = QLatin1Char('P');
        else if (Action == TOutputFieldsList::acRowSpacing)
            letter = QLatin1Char('S');
        // An action without a letter is ignored and the memo stays as it is.
        if (letter.isNull())
            return;
        changed = AddLayoutAttribute(text, caret, letter, Value, delim);
    }
    // Setting the text again would clear the memo's undo history and move the cursor, so it is
    // avoided when nothing changed.
    if (!changed)
        return;
    Memo->setPlainText(text);
    c = Memo->textCursor();
    c.setPosition(caret);
    Memo->setTextCursor(c);
}

// Handles a click on a popup item by its position in PMItems, as LoadFromPanel laid it out: 0
// inserts all fields, 1 to 5 are attributes, 6 is the separator and from 7 on each item inserts
// its own text.
void TfmOutputFieldsEdit::InsertText(QAction *Item)
{
    const int index = int(PMItems.indexOf(Item));
    if (index < 0 || index == 6)
        return;
    if (index >= 7) {
        InsertFieldListText(TOutputFieldsList::acCurrentField, Item->text());
        return;
    }
    if (index == 0) {
        insertAllFields(fieldItems_);
        return;
    }
    // The popup's items in order: read-only, memo height, width, request
    // file, label text.
    static const int actions[] = {0, 1, 2, 3, 4, 5};
    const int action = actions[index];
    QString value;
    // Memo height and width get a starting value that the user can then edit in the text.
    // Read-only and label text are passed on with an empty value.
    if (action == 2)
        value = QStringLiteral("4");
    else if (action == 3)
        value = QStringLiteral("10");
    else if (action == 4) {
        if (ChooseRequestFile)
            value = ChooseRequestFile();
        else if (LookupStatReportFileSelector())
            value = LookupStatReportFileSelector()();
        // No file chosen means the user gave up, so no empty attribute is written.
        if (value.isEmpty())
            return;
    }
    insertAttribute(action, value);
}

// Takes what the field list sends. A single field goes in at the caret and replaces a selection,
// all fields go to the end of the memo, and the other actions set an attribute of the token at the
// caret.
void TfmOutputFieldsEdit::InsertFieldListText(int Action, const QString &Text)
{
    TOutputFieldsList *list = FieldsList();
    if (Action == TOutputFieldsList::acCurrentField) {
        if (LayoutHasText(Memo->toPlainText(), Text))
            warnDuplicates({Text});
        Memo->insertPlainText(Text);
        return;
    }
    if (Action == TOutputFieldsList::acAllFields) {
        insertAllFields(Text.split(QLatin1Char('\n')));
        return;
    }
    QString value = Text;
    // An attribute sent with an empty edit gets a default: 4 for the memo height, 10 for the
    // width, a fixed text for the label, and a file dialog for the request file. The other actions
    // keep the empty value.
    if (list && Action != TOutputFieldsList::acReadOnly && Text.isEmpty()) {
        switch (Action) {
        case TOutputFieldsList::acMemoHeight:
            value = QStringLiteral("4");
            break;
        case TOutputFieldsList::acWidth:
            value = QStringLiteral("10");
            break;
        case TOutputFieldsList::acLabelText:
            value = QStringLiteral("<DefaultLabel>");
            break;
        case TOutputFieldsList::acRequestFile: {
            if (ChooseRequestFile)
                value = ChooseRequestFile();
            else if (LookupStatReportFileSelector())
                value = LookupStatReportFileSelector()();
            if (value.isEmpty())
                return;
            break;
        }
        default:
            break;
        }
    }
    insertAttribute(Action, value);
}

// Adds a whole line, such as a tab or a divider, near the caret. InsertLayoutLine returns the new
// text and caret through its arguments, and the caret is set again because setPlainText moves it
// to the start.
void TfmOutputFieldsEdit::InsertLine(const QString &Line)
{
    QString text = Memo->toPlainText();
    int caret = Memo->textCursor().position();
    InsertLayoutLine(text, caret, Line);
    Memo->setPlainText(text);
    QTextCursor c = Memo->textCursor();
    c.setPosition(caret);
    Memo->setTextCursor(c);
}

// ============================================================ field list

TOutputFieldsList::TOutputFieldsList(QWidget *parent) : QWidget(parent, Qt::Window)
{
    using fieldlayouteditor_cpp::button;
    using fieldlayouteditor_cpp::u;
    setObjectName(QStringLiteral("OutputFieldsList"));
    // Closing destroys the window. The pointer kept by fieldsList() becomes null by this, and
    // OpenFieldsList then makes a new list.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u("Расширенный редактор полей"));
    setMinimumSize(360, 550);

    auto *attrs = new QGroupBox(u("Признаки поля"), this);
    auto *ag = new QGridLayout(attrs);
    ag->setVerticalSpacing(2);
    // Accepts digits or nothing at all. An empty edit has to stay possible, because it means that
    // the attribute is not given.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    int row = 0;
    // Builds one grid row of copy button, edit and label. The button is returned through the
    // reference to the member, and row is shared by reference, so the order of the calls is the
    // order on screen.
    const auto addRow = [&](QPushButton *&copy, const char *copyName, QWidget *edit, const QString &text,
                            const QString &hint) {
        copy = button(QStringLiteral("<<"), attrs);
        copy->setObjectName(QLatin1String(copyName));
        copy->setFixedWidth(28);
        ag->addWidget(copy, row, 0);
        if (edit)
            ag->addWidget(edit, row, 1);
        auto *l = new QLabel(text, attrs);
        l->setToolTip(hint);
        ag->addWidget(l, row, 2);
        ++row;
    };
    const auto edit = [&](const char *name, bool numbers) {
        auto *e = new QLineEdit(attrs);
        e->setObjectName(QLatin1String(name));
        e->setFixedWidth(90);
        if (numbers)
            e->setValidator(digits);
        return e;
    };
    cbxR = new QCheckBox(attrs);
    cbxR->setObjectName(QStringLiteral("cbxR"));
    btCopyR = nullptr;
    {
        btCopyR = button(QStringLiteral("<<"), attrs);
        btCopyR->setObjectName(QStringLiteral("btCopyR"));
        btCopyR->setFixedWidth(28);
        ag->addWidget(btCopyR, row, 0);
        cbxR->setText(u("- Только для просмотра"));
        ag->addWidget(cbxR, row, 1, 1, 2);
        ++row;
    }
    edH = edit("edH", true);
    addRow(btCopyH, "btCopyH", edH, u("{H} - Высота Мемо-поля"), QString());
    edW = edit("edW", true);
    addRow(btCopyW, "btCopyW", edW, u("{W} - Ширина поля"), QString());
    auto *fBox = new QWidget(attrs);
    auto *fl = new QHBoxLayout(fBox);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(2);
    edF = new QLineEdit(fBox);
    edF->setObjectName(QStringLiteral("edF"));
    btSelectF = button(QStringLiteral("[...]"), fBox);
    btSelectF->setFixedWidth(34);
    fl->addWidget(edF);
    fl->addWidget(btSelectF);
    fBox->setFixedWidth(140);
    addRow(btCopyF, "btCopyF", fBox, u("{F} - Запрос для ссылки"), QString());
    cbxLabelPlacement = new QComboBox(attrs);
    cbxLabelPlacement->setObjectName(QStringLiteral("cbxLabelPlacement"));
    // The order matters: PlacementLetter reads rows 0, 1 and 2 as left, top and hidden.
    cbxLabelPlacement->addItems({u("Слева"), u("Сверху"), u("Скрыть")});
    cbxLabelPlacement->setCurrentIndex(1);
    cbxLabelPlacement->setFixedWidth(90);
    addRow(btCopyL, "btCopyL", cbxLabelPlacement, u("{L} - Положение метки"), QString());
    edP = edit("edP", true);
    addRow(btCopyP, "btCopyP", edP, u("{P} - Отступ слева"), QString());
    edS = edit("edS", true);
    addRow(btCopyS, "btCopyS", edS, u("{S} - Интервал"), u("Интервал между текущей строкой и следующей (в пикселях)"));
    edD = edit("edD", false);
    addRow(btnCopyD, "btnCopyD", edD, u("{D} - Наименование"), u("Наименование поля при отображении"));
    edM = edit("edM", false);
    addRow(btnCopyM, "btnCopyM", edM, u("{M} - Маска ввода"), QString());
    ag->setColumnStretch(2, 1);

    auto *extra = new QGroupBox(u("Дополнительные элементы"), this);
    auto *eg = new QGridLayout(extra);
    btnCopyTab = button(QStringLiteral("<<"), extra, u("Добавить новую закладку"));
    btnCopyTab->setObjectName(QStringLiteral("btnCopyTab"));
    btnCopyTab->setFixedWidth(28);
    edTab = new QLineEdit(extra);
    edTab->setObjectName(QStringLiteral("edTab"));
    eg->addWidget(btnCopyTab, 0, 0);
    eg->addWidget(edTab, 0, 1);
    eg->addWidget(new QLabel(u("Закладка"), extra), 0, 2);
    btnCopyDiv = button(QStringLiteral("<<"), extra, u("Добавить разделитель"));
    btnCopyDiv->setObjectName(QStringLiteral("btnCopyDiv"));
    btnCopyDiv->setFixedWidth(28);
    edDiv = new QLineEdit(extra);
    edDiv->setObjectName(QStringLiteral("edDiv"));
    cbDivPlace = new QComboBox(extra);
    cbDivPlace->setObjectName(QStringLiteral("cbDivPlace"));
    cbDivPlace->addItems({u("Слева"), u("Центр"), u("Справа"), u("Скрыть")});
    cbDivPlace->setCurrentIndex(1);
    eg->addWidget(btnCopyDiv, 1, 0);
    eg->addWidget(edDiv, 1, 1);
    eg->addWidget(cbDivPlace, 1, 2);

    // The panel has no layout of its own; resizeEvent places its edits so that they follow the
    // widths of the grid's columns.
    filterPanel_ = new QWidget(this);
    edFilterCaption = new QLineEdit(filterPanel_);
    edFilterCaption->setObjectName(QStringLiteral("edFilterCaption"));
    edFilterCaption->setToolTip(u("Фильтр по заголовку"));
    edFilterCaption->setPlaceholderText(u("Заголовок"));
    edFilterName = new QLineEdit(filterPanel_);
    edFilterName->setObjectName(QStringLiteral("edFilterName"));
    edFilterName->setToolTip(u("Фильтр по имени поля"));
    edFilterName->setPlaceholderText(u("Имя поля"));
    btClearFilter = button(QStringLiteral("[X]"), filterPanel_, u("Очистить фильтр"));
    btClearFilter->setFixedWidth(30);
    filterPanel_->setFixedHeight(26);

    // An in-memory table of captions and field names that FillFields loads. The field definitions
    // come before CreateDataSet, and the two indexes are the sort orders SortBy switches between.
    cdsFields = new TClientDataSet(this);
    cdsFields->FieldDefs().Add(QStringLiteral("FieldCaption"), ftString, 255);
    cdsFields->FieldDefs().Add(QStringLiteral("FieldName"), ftString, 255);
    cdsFields->CreateDataSet();
    cdsFields->AddIndex(QStringLiteral("cdsFieldsIndex1"), QStringLiteral("FieldCaption"), TIndexOptions());
    cdsFields->AddIndex(QStringLiteral("cdsFieldsIndex2"), QStringLiteral("FieldName"), TIndexOptions());
    cdsFields->SetIndexName(QStringLiteral("cdsFieldsIndex1"));
    cdsFields->FieldByName(QStringLiteral("FieldCaption"))->SetDisplayLabel(u("Заголовок"));
    cdsFields->FieldByName(QStringLiteral("FieldName"))->SetDisplayLabel(u("Имя поля"));
    // A row stays when both edits are contained in it, without regard to case. An empty edit is
    // contained in any text, so filtering by one column needs no special case.
    cdsFields->SetOnFilterRecord([this](TDataSet *ds, bool &accept) {
        const QString c = edFilterCaption->text(), n = edFilterName->text();
        accept = ds->FieldByName(QStringLiteral("FieldCaption"))->AsString().contains(c, Qt::CaseInsensitive) &&
                 ds->FieldByName(QStringLiteral("FieldName"))->AsString().contains(n, Qt::CaseInsensitive);
    });
    dsFields = new TDataSource(this);
    dsFields->SetDataSet(cdsFields);
    gridFields = new TPowerDBGrid(this);
    gridFields->setObjectName(QStringLiteral("gridFields"));
    for (const char *name : {"FieldCaption", "FieldName"}) {
        TColumn *col = gridFields->Columns()->Add();
        col->SetFieldName(QLatin1String(name));
        col->Title()->SetCaption(cdsFields->FieldByName(QLatin1String(name))->DisplayLabel());
        col->SetWidth(150);
    }
    gridFields->SetReadOnly(true);
    gridFields->SetDataSource(dsFields);
    // Wheel events go to the viewport, others to the grid itself, so the filter is set on both.
    gridFields->installEventFilter(this);
    gridFields->viewport()->installEventFilter(this);

    btCopyOne = button(u("<< Текущее"), this);
    btCopyOne->setObjectName(QStringLiteral("btCopyOne"));
    btCopyAll = button(u("<< Все поля"), this);
    btCopyAll->setObjectName(QStringLiteral("btCopyAll"));
    btClose = button(u("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));

    auto *v = new QVBoxLayout(this);
    v->addWidget(attrs);
    v->addWidget(extra);
    v->addWidget(filterPanel_);
    v->addWidget(gridFields, 1);
    auto *b = new QHBoxLayout;
    b->addWidget(btCopyOne);
    b->addWidget(btCopyAll);
    b->addStretch();
    b->addWidget(btClose);
    v->addLayout(b);
    resize(380, 640);

    connect(btCopyR, &QPushButton::clicked, this, [this] { copy(acReadOnly); });
    connect(btCopyH, &QPushButton::clicked, this, [this] { copy(acMemoHeight); });
    connect(btCopyW, &QPushButton::clicked, this, [this] { copy(acWidth); });
    connect(btCopyF, &QPushButton::clicked, this, [this] { copy(acRequestFile); });
    connect(btCopyL, &QPushButton::clicked, this, [this] { copy(acLabelPlacement); });
    connect(btCopyP, &QPushButton::clicked, this, [this] { copy(acLeftIndent); });
    connect(btCopyS, &QPushButton::clicked, this, [this] { copy(acRowSpacing); });
    connect(btnCopyD, &QPushButton::clicked, this, [this] { copy(acLabelText); });
    connect(btnCopyM, &QPushButton::clicked, this, [this] { copy(acEditMask); });
    connect(btCopyOne, &QPushButton::clicked, this, [this] { copy(acCurrentField); });
    connect(btCopyAll, &QPushButton::clicked, this, [this] { copy(acAllFields); });
    connect(btClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnCopyTab, &QPushButton::clicked, this, [this] {
        if (editor_)
            editor_->InsertLine(LayoutTabLine(edTab->text(), editor_->Delimiter()));
        gridFields->setFocus();
    });
    connect(btnCopyDiv, &QPushButton::clicked, this, [this] {
        // One letter per row of cbDivPlace: left, centre, right, hidden. qBound also turns the
        // index -1 of an empty choice into 0.
        static const char letters[] = "LCRH";
        const int i = qBound(0, cbDivPlace->currentIndex(), 3);
        if (editor_)
            editor_->InsertLine(LayoutDivLine(QLatin1Char(letters[i]), edDiv->text(), editor_->Delimiter()));
        gridFields->setFocus();
    });
    connect(btSelectF, &QPushButton::clicked, this, [this] {
        QString file;
        if (editor_ && editor_->ChooseRequestFile)
            file = editor_->ChooseRequestFile();
        else if (LookupStatReportFileSelector())
            file = LookupStatReportFileSelector()();
        if (!file.isEmpty())
            edF->setText(file);
    });
    connect(edFilterCaption, &QLineEdit::textChanged, this, &TOutputFieldsList::ApplyFilter);
    connect(edFilterName, &QLineEdit::textChanged, this, &TOutputFieldsList::ApplyFilter);
    connect(btClearFilter, &QPushButton::clicked, this, [this] {
        edFilterCaption->clear();
        edFilterName->clear();
    });
    gridFields->OnTitleClick = [this](TColumn *Column) {
        // A click on any title but the caption's sorts by field name; without a column the order
        // goes back to captions.
        SortBy(Column && Column->FieldName() != QLatin1String("FieldCaption"));
    };
    gridFields->OnDblClick = [this](TCustomPowerDBGrid *) { copy(acCurrentField); };
    // Moving to another row may change whether the field is a link, so the request file controls
    // follow the current record.
    dsFields->OnDataChange = [this](TObject *, TField *) { UpdateRequestFileRow(); };
}

TOutputFieldsList::~TOutputFieldsList()
{
    // The data source and the data set are children made before the grid and are destroyed along
    // with the window. The grid is detached first, so that it does not hold on to a source already
    // gone.
    gridFields->SetDataSource(nullptr);
}

void TOutputFieldsList::SetEditor(TfmOutputFieldsEdit *Editor)
{
    editor_ = Editor;
}

// Loads the fields of the editor's panel, so SetEditor has to be called before. The filter is off
// while the rows are replaced and comes back with ApplyFilter. The list starts at its first row in
// caption order.
void TOutputFieldsList::FillFields()
{
    cdsFields->SetFiltered(false);
    cdsFields->EmptyDataSet();
    if (editor_ && editor_->Panel())
        editor_->Panel()->FillFieldsDataSet(cdsFields);
    SortBy(false);
    ApplyFilter();
    cdsFields->First();
    UpdateRequestFileRow();
}

// Returns the captions in the current sort order and as filtered. It moves the data set's own
// cursor, so the grid is frozen for the walk and the old row is restored by bookmark if it still
// exists.
QStringList TOutputFieldsList::ListedCaptions() const
{
    QStringList result;
    TClientDataSet *ds = cdsFields;
    const auto mark = ds->GetBookmark();
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        result << ds->FieldByName(QStringLiteral("FieldCaption"))->AsString();
    if (ds->BookmarkValid(mark))
        ds->GotoBookmark(mark);
    ds->EnableControls();
    return result;
}

void TOutputFieldsList::SortBy(bool ByName)
{
    cdsFields->SetIndexName(ByName ? QStringLiteral("cdsFieldsIndex2") : QStringLiteral("cdsFieldsIndex1"));
    for (int i = 0; i < gridFields->Columns()->Count(); ++i) {
        TColumn *c = gridFields->Columns()->Items(i);
        TGridFont f = c->Title()->Font();
        // Bold marks the column sorted by. With ByName the FieldName column compares true with
        // true; without it the caption column compares false with false. In both cases the other
        // column is set back to normal.
        f.Font.setBold((c->FieldName() == QLatin1String("FieldName")) == ByName);
        c->Title()->SetFont(f);
    }
}

void TOutputFieldsList::ApplyFilter()
{
    const bool on = !edFilterCaption->text().isEmpty() || !edFilterName->text().isEmpty();
    // The filter reads the texts of the edits, which the data set does not watch. Switching it off
    // and on again makes it test the rows anew, even if it was on already.
    cdsFields->SetFiltered(false);
    if (on)
        cdsFields->SetFiltered(true);
    cdsFields->First();
}

// A request file makes sense only for a field that refers to another table. Disabling edF has an
// effect beyond the look: BuildToken and copy read its state to decide whether the file counts.
void TOutputFieldsList::UpdateRequestFileRow()
{
    bool link = false;
    if (editor_ && cdsFields->Active() && !cdsFields->IsEmpty())
        link = editor_->IsLinkField(cdsFields->FieldByName(QStringLiteral("FieldName"))->AsString());
    edF->setEnabled(link);
    btSelectF->setEnabled(link);
    btCopyF->setEnabled(link);
}

// Top is the default placement and gives a null character, so BuildToken passes no placement for
// it. The copy button, which must be able to set it back, sends the letter T instead.
QChar TOutputFieldsList::PlacementLetter() const
{
    switch (cbxLabelPlacement->currentIndex()) {
    case 0:
        return QLatin1Char('L');
    case 2:
        return QLatin1Char('H');
    default:
        return QChar();
    }
}

// Combines the caption of the current row with whatever the attribute edits hold. The edits are
// not tied to a row, so the same width or indent goes into each token built until they are
// changed.
QString TOutputFieldsList::BuildToken() const
{
    TLayoutTokenParts p;
    p.Caption = cdsFields->IsEmpty() ? QString() : cdsFields->FieldByName(QStringLiteral("FieldCaption"))->AsString();
    p.RequestFile = edF->text();
    p.RequestFileEnabled = edF->isEnabled();
    p.Width = edW->text();
    p.MemoHeight = edH->text();
    p.Label = edD->text();
    p.ReadOnly = cbxR->isChecked();
    p.Placement = PlacementLetter();
    p.LeftIndent = edP->text();
    p.RowSpacing = edS->text();
    p.EditMask = edM->text();
    return BuildLayoutToken(p);
}

// Sends one button's content to the editor. For a single attribute this is the text of its edit,
// and the editor decides what an empty one means. Without an editor nothing happens.
void TOutputFieldsList::copy(int Action)
{
    if (!editor_)
        return;
    QString text;
    switch (Action) {
    case acCurrentField:
        if (cdsFields->IsEmpty())
            return;
        text = BuildToken();
        break;
    case acAllFields: {
        QStringList tokens;
        const auto mark = cdsFields->GetBookmark();
        // BuildToken reads the current row, so the data set's own cursor has to walk the rows. The
        // grid is frozen meanwhile and the bookmark brings the user's row back. Rows hidden by the
        // filter are not sent.
        cdsFields->DisableControls();
        for (cdsFields->First(); !cdsFields->Eof(); cdsFields->Next())
            tokens << BuildToken();
        if (cdsFields->BookmarkValid(mark))
            cdsFields->GotoBookmark(mark);
        cdsFields->EnableControls();
        if (tokens.isEmpty())
            return;
        text = tokens.join(QLatin1Char('\n'));
        break;
    }
    case acMemoHeight:
        text = edH->text();
        break;
    case acWidth:
        text = edW->text();
        break;
    case acRequestFile:
        text = edF->isEnabled() ? edF->text() : QString();
        break;
    case acLabelText:
        text = edD->text();
        break;
    case acEditMask:
        text = edM->text();
        break;
    case acLabelPlacement: {
        const QChar l = PlacementLetter();
        text = l.isNull() ? QStringLiteral("T") : QString(l);
        break;
    }
    case acLeftIndent:
        text = edP->text();
        break;
    case acRowSpacing:
        text = edS->text();
        break;
    // Read-only lands here: the mark has no value, so the text stays empty.
    default:
        break;
    }
    editor_->InsertFieldListText(Action, text);
    // The focus goes back to the grid, so the next field can be picked by keyboard right after a
    // copy.
    gridFields->setFocus();
}

void TOutputFieldsList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!filterPanel_)
        return;
    // Two equal edits that overlap by 2 px, then the 30 px clear button. A panel 356 wide gives w
    // = (356 - 46) / 2 = 155: edits at 0 and 153, button at 310. The grid's two columns get the
    // same width, so each edit stands about over its column.
    const int w = qMax(20, (filterPanel_->width() - 46) / 2);
    edFilterCaption->setGeometry(0, 0, w, filterPanel_->height());
    edFilterName->setGeometry(w - 2, 0, w, filterPanel_->height());
    btClearFilter->setGeometry(2 * w, 0, 30, filterPanel_->height());
    if (gridFields->Columns()->Count() == 2) {
        gridFields->Columns()->Items(0)->SetWidth(w);
        gridFields->Columns()->Items(1)->SetWidth(w);
    }
}

// Unticks the editor's box when the user closes the list. CloseFieldsList cuts the link to the
// editor first, so the box is not touched on that way.
void TOutputFieldsList::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (editor_)
        editor_->cbxUseAdvancedEditor->setChecked(false);
}

// The wheel moves the current record by one row per event, however far it was turned, instead of
// scrolling the view. Wheel events are swallowed in any case, also at the first and last row.
bool TOutputFieldsList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        const auto *w = static_cast<QWheelEvent *>(event);
        if (w->angleDelta().y() < 0) {
            if (!cdsFields->Eof())
                cdsFields->Next();
        } else if (w->angleDelta().y() > 0) {
            if (!cdsFields->Bof())
                cdsFields->Prior();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The open field list, or null when there is none.
TOutputFieldsList *FieldsList()
{
    return fieldlayouteditor_cpp::fieldsList();
}

// Shows the one field list and ties it to Editor. Rows and position are set only for a new window;
// an open one gets the new editor and comes to the front where it stands.
TOutputFieldsList *OpenFieldsList(TfmOutputFieldsEdit *Editor)
{
    QPointer<TOutputFieldsList> &list = fieldlayouteditor_cpp::fieldsList();
    const bool created = !list;
    if (created)
        list = new TOutputFieldsList;
    // Comes before FillFields, which takes the rows from the editor's panel.
    list->SetEditor(Editor);
    if (created) {
        list->FillFields();
        if (Editor) {
            const QRect g = Editor->frameGeometry();
            int left = g.right() + 1;
            if (QScreen *s = Editor->screen())
                left = qMin(left, s->availableGeometry().right() - list->width());
            list->move(qMax(0, left), g.top());
        }
    }
    list->show();
    list->raise();
    return list;
}

void CloseFieldsList()
{
    QPointer<TOutputFieldsList> &list = fieldlayouteditor_cpp::fieldsList();
    if (list) {
        TOutputFieldsList *l = list;
        // The shared pointer is cleared before the delete, so FieldsList() is null for code that
        // runs meanwhile. The editor is detached too, because this may be called from its own
        // destructor.
        list = nullptr;
        l->SetEditor(nullptr);
        delete l;
    }
}

// Runs the editor modally and returns true after OK. Only then does Setup get the edited
// configurations and the code of the one shown last. They are copied here because the editor is a
// local and its set ends with it.
bool RunFieldLayoutEditor(TFormDsgnControl *Panel, TFieldLayoutEditorSetup &Setup)
{
    TfmOutputFieldsEdit editor;
    editor.LoadFromPanel(Panel, Setup);
    const bool ok = editor.ShowModal() == 1;
    CloseFieldsList();
    if (ok) {
        Setup.Configs.AssignConfigs(editor.Configs());
        const int i = editor.cbConfig->currentIndex();
        if (i >= 0 && i < editor.Configs().Count())
            Setup.CurrentCode = editor.Configs().GetRoles(i)->Code;
    }
    return ok;
}

// Connects the dialog to the two hooks through which panels and grid settings open it. It has to
// run before either hook is used.
void InstallFieldLayoutEditor()
{
    FieldLayoutEditorHook() = RunFieldLayoutEditor;
    // The grid settings dialog edits the list's own panel, else one on a
    // temporary form.
    PanelConfigurationsEditHook() = [](QWidget *Form, const QString &ConfigFileName, TDBCache *Cache) {
        // findChild also searches nested widgets, so a panel deep inside the form is found.
        if (auto *panel = Form->findChild<TFormDsgnControl *>()) {
            panel->EditConfigurations();
            return;
        }
        // The panel is a child of this widget and is destroyed with it on return. File name and
        // cache are set first, so that loading and editing find them in place.
        QWidget temporary;
        auto *panel = new TFormDsgnControl(&temporary);
        panel->ConfigFileName = ConfigFileName;
        panel->SetCache(Cache);
        panel->LoadConfigurations(QStringList());
        panel->EditConfigurations();
    };
}
