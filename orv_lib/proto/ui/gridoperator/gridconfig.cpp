/*
 * Lets the user edit the stored settings of a data grid: field order, titles, visibility, sums,
 * grouping, sorting, search and refreshing. The caller sets the grid, cache and operator, then
 * LoadSettings copies the stored values into the widgets and the rows of TFields; bOkClick copies
 * them back into the reader, runs the base dialog's OK and makes the operator load the result. The
 * buttons for the shared set go through the same two methods, steered by cbSaveGl, LoadGlobal and
 * closeAfterOk_. A second small dialog picks the setting groups to renew for all users, and two
 * menu commands edit the table of reassigned queries.
 */
#include "orv_lib/proto/ui/gridoperator/gridconfig.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/ui/krncontrols.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/reassignqueries.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/grid/configassistant.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/gridoperator/listconfigparts.h"
#include "orv_lib/proto/ui/gridoperator/sumfilterdlg.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/ui/rterrordlg.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace gridconfig_cpp {

using namespace listconfigparts;

// The grid dialog's own columns of the field list.
const QString fnTITLE_LANG = QStringLiteral("TITLE_LANG");
const QString fnIS_SUM = QStringLiteral("IS_SUM");

// Names are matched without regard to case, so "Name" is found in a list holding "NAME".
bool containsName(const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); }

// Integer, float and currency fields may be summed.
bool isSumType(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency:
        return true;
    default:
        return false;
    }
}

// The text after the last "|" of a multi-level title.
QString lastLevel(const QString &title)
{
    // "Address|City" gives "City", and a title without a bar comes back whole. A bar at the very
    // end gives an empty text.
    const qsizetype bar = title.lastIndexOf(QLatin1Char('|'));
    return bar < 0 ? title : title.mid(bar + 1);
}

// The folder texts shown in the file edits.
QString shortPath(QString path)
{
    // Replaces the first occurrence of the folder by its tag. An empty folder is skipped, since it
    // would be found at position 0 and put the tag in front of every path.
    const auto put = [&path](const QString &folder, const QString &tag) {
        if (folder.isEmpty())
            return;
        const qsizetype at = path.indexOf(folder);
        if (at >= 0)
            path.replace(at, folder.size(), tag);
    };
    // The program folder is tried first, so a file in a base folder lying inside it is shown from
    // [WorkDir].
    put(KrnEnv().ProgramPath, QStringLiteral("[WorkDir]\\"));
    put(KrnEnv().DatabasePath, QStringLiteral("[BaseDir]\\"));
    return path;
}

} // namespace gridconfig_cpp

// ============================================================ TfGridConfigSelect

TfGridConfigSelect::TfGridConfigSelect(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fGridConfigSelect"));
    setWindowTitle(QStringLiteral("Обновление параметров"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    auto *l = new QVBoxLayout(this);
    gbGroups = new QGroupBox(QStringLiteral(" Группы настроек "), this);
    auto *g = new QVBoxLayout(gbGroups);
    // Takes the member by reference, so one call creates the box, stores it and adds it to the
    // group in display order.
    auto box = [this, g](QCheckBox *&cb, const char *name, const char *text) {
        cb = new QCheckBox(QString::fromUtf8(text), gbGroups);
        cb->setObjectName(QLatin1String(name));
        g->addWidget(cb);
    };
    box(cbFields, "cbFields", "Поля");
    box(cbSort, "cbSort", "Сортировка");
    box(cbGroup, "cbGroup", "Группировка");
    box(cbSearch, "cbSearch", "Поиск");
    box(cbParams, "cbParams", "Параметры");
    box(cbBarcodeSearch, "cbBarcodeSearch", "Поиск по штрих-коду");
    l->addWidget(gbGroups);
    auto *b = new QHBoxLayout;
    b->addStretch(1);
    cOK = new QPushButton(QStringLiteral("OK"), this);
    cOK->setObjectName(QStringLiteral("cOK"));
    cOK->setDefault(true);
    cCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cCancel->setObjectName(QStringLiteral("cCancel"));
    b->addWidget(cOK);
    b->addWidget(cCancel);
    l->addLayout(b);
    connect(cOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog keeps the size its contents ask for and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

quint8 TfGridConfigSelect::Groups() const
{
    // Each ticked box adds its group's bit. With nothing ticked the result is 0, which
    // FormCloseQuery refuses.
    TGridPropGroups g = 0;
    const QPair<QCheckBox *, TGridPropGroup> boxes[] = {{cbFields, gpgFields}, {cbSort, gpgSort},
                                                        {cbGroup, gpgGroup},   {cbSearch, gpgSearch},
                                                        {cbParams, gpgParams}, {cbBarcodeSearch, gpgBarcode}};
    for (const auto &b : boxes)
        if (b.first->isChecked())
            g |= GridPropGroup(b.second);
    return g;
}

bool TfGridConfigSelect::FormCloseQuery()
{
    // Asked by done only for OK; at least one group has to be ticked, otherwise a message is shown
    // and the dialog stays.
    if (Groups() != 0)
        return true;
    OrvMessageDlgBtns(QStringLiteral("Необходимо выбрать хотя бы одну группу настроек"), mtInformation, {mbOK}, 0);
    return false;
}

void TfGridConfigSelect::done(int result)
{
    // Both accept and reject end up here. Returning without the base call keeps the dialog open,
    // so OK with no group does nothing more, while cancelling is not checked.
    if (result == QDialog::Accepted && !FormCloseQuery())
        return;
    QDialog::done(result);
}

// ============================================================ TfGridConfig

QString TfGridConfig::Text(int n)
{
    // The numbers are used by the callers throughout the dialog. There is no text 4, and a number
    // not listed gives a null string.
    switch (n) {
    case 1: return QStringLiteral("Данные глобальные настройки уже существуют. Перезаписать?");
    case 2: return QStringLiteral("Вы уверены, что хотите загрузить глобальные настройки?");
    case 3: return QStringLiteral("Нет прав для сохранения глобальных настроек форм");
    case 5: return QStringLiteral("Нет прав для обновления настроек форм всех пользователей");
    case 6: return QStringLiteral("Перед обновлением глобальные настройки должны быть сохранены. Продолжить?");
    case 7: return QStringLiteral("сортировка");
    case 8: return QStringLiteral("по умолчанию");
    case 9: return QStringLiteral("на сервере");
    case 10: return QStringLiteral("на клиенте");
    case 11: return QStringLiteral("Изменения вступят в силу после переоткрытия формы");
    default: return QString();
    }
}

TfGridConfig::TfGridConfig(QWidget *parent) : TfListConfig(parent)
{
    setObjectName(QStringLiteral("fGridConfig"));
    // The base dialog gets the settings name through this hook, so it works under the same key as
    // the code here.
    SettingsNameHook = [this](QString &name) { name = GetSaveKey(); };
    // The sort sides, the default one named first.
    cbSortMode->clear();
    // Entry 0 is the default and names in brackets the side it stands for at present, entry 1 is
    // the server and entry 2 the client. The order matters, as an entry is known by its index.
    const int side = TDBCache::ClientSortDefault() ? 10 : 9;
    cbSortMode->addItem(QStringLiteral("%1 %2 (%3)").arg(Text(7), Text(8), Text(side)));
    cbSortMode->addItem(QStringLiteral("%1 %2").arg(Text(7), Text(9)));
    cbSortMode->addItem(QStringLiteral("%1 %2").arg(Text(7), Text(10)));
    buildGridExtras();
    buildParams();
    buildRight();
    resize(900, 600);
}

TfGridConfig::~TfGridConfig() = default;

void TfGridConfig::buildGridExtras()
{
    using namespace gridconfig_cpp;
    // IS_SUM between VISIBLE and TITLE, with the sum filter button (added
    // while the grid has no data set: the rows have no IS_SUM yet).
    GFields->SetDataSource(nullptr);
    TColumn *sum = GFields->Columns()->Add();
    sum->SetFieldName(fnIS_SUM);
    sum->SetFieldID(fnIS_SUM);
    sum->SetWidth(22);
    sum->SetExtraType(ceCheckBox);
    sum->Title()->SetCaption(QStringLiteral("Σ"));
    // Added at the end and then moved to index 1, right after VISIBLE.
    GFields->Columns()->Move(GFields->Columns()->IndexOf(sum), 1);
    GFields->SetDataSource(DSFields);
    if (TColumn *title = GFields->Columns()->FindColumnByFieldID(fnTITLE))
        title->SetButtonStyle(cbsEllipsis);
    // Titles are typed in place; the flags change by clicks only.
    GFields->SetReadOnly(false);
    GFields->SetOptions(GFields->Options() | GridOpts(dgEditing));
    // The grid has just been made editable for the titles, so both flag columns are closed to
    // typing one by one.
    for (const QString &flag : {fnVISIBLE, fnIS_SUM})
        if (TColumn *c = GFields->Columns()->FindColumnByFieldID(flag))
            c->SetReadOnly(true);
    // The grid's own toggling is refused; a click arrives in OnCellClick instead, where
    // ToggleVisible and ToggleSum apply their checks before changing the row.
    GFields->CheckBoxToggleHook = [](TField *, bool &allow) { allow = false; };
    GFields->OnCellClick = [this](TColumn *c) {
        if (!c)
            return;
        if (c->FieldName() == fnVISIBLE)
            ToggleVisible();
        else if (c->FieldName() == fnIS_SUM)
            ToggleSum();
    };
    GFields->OnEditButtonClick = [this](TCustomPowerDBGrid *) { EditTitle(QCursor::pos()); };
    GFields->OnDrawViewButton = [this](TColumn *c, QAbstractButton *, bool &hide) {
        // The filter button shows only in the sum column of a row whose sum flag is set. The tests
        // for an open, filled data set come first because the last one reads a field of the
        // current row.
        hide = !c || c->FieldName() != fnIS_SUM || !TFields->Active() || TFields->IsEmpty() ||
               !TFields->FieldByName(fnIS_SUM)->AsBoolean();
    };
    GFields->OnViewButtonClick = [this](TCustomPowerDBGrid *) { EditSumFilter(); };

    // Field order, titles and sums under the lists.
    auto *tl = new QHBoxLayout(TitlesOptionsPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    // Creates a button, stores it in the member passed by reference and appends it to the panel,
    // so the calls below fix the order on screen.
    auto tool = [this, tl](QToolButton *&b, const char *name, const QString &text, const QString &hint) {
        b = new QToolButton(TitlesOptionsPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        tl->addWidget(b);
    };
    tool(tbFUp, "tbFUp", QStringLiteral("▲"), QString());
    tool(tbFDown, "tbFDown", QStringLiteral("▼"), QString());
    tool(tbSplit, "tbSplit", QStringLiteral("↔"), QStringLiteral("Подобрать ширину колонок"));
    tool(tbDefault, "tbDefault", QStringLiteral("↺"), QStringLiteral("Восстановить настройки полей по умолчанию"));
    cbTitle = new QCheckBox(QStringLiteral("Использовать сложные заголовки"), TitlesOptionsPanel);
    cbTitle->setObjectName(QStringLiteral("cbTitle"));
    tl->addWidget(cbTitle);
    cbSubSums = new QCheckBox(QStringLiteral("Использовать подсуммы"), TitlesOptionsPanel);
    cbSubSums->setObjectName(QStringLiteral("cbSubSums"));
    tl->addWidget(cbSubSums);
    tl->addStretch(1);
    // The same method serves both directions: -1 goes towards the first row, 1 towards the last.
    connect(tbFUp, &QToolButton::clicked, this, [this] { tbFUpClick(-1); });
    connect(tbFDown, &QToolButton::clicked, this, [this] { tbFUpClick(1); });
    // Handlers that reach the operator, the files or the database run through guarded, which shows
    // their errors.
    connect(tbSplit, &QToolButton::clicked, this, [this] { guarded([this] { tbSplitClick(); }); });
    connect(tbDefault, &QToolButton::clicked, this, [this] { guarded([this] { tbDefaultClick(); }); });
    connect(cbTitle, &QCheckBox::clicked, this, [this] { cbTitleClick(); });

    // The group header fields beside the sort order.
    HeaderMainPanel = new QWidget(pMain);
    HeaderMainPanel->setObjectName(QStringLiteral("HeaderMainPanel"));
    auto *hl = new QHBoxLayout(HeaderMainPanel);
    hl->setContentsMargins(0, 0, 0, 0);
    auto *hb = new QVBoxLayout;
    hb->addStretch(1);
    auto htool = [this, hb](QToolButton *&b, const char *name, Qt::ArrowType arrow, int tag) {
        b = new QToolButton(HeaderMainPanel);
        b->setObjectName(QLatin1String(name));
        b->setArrowType(arrow);
        b->setProperty("Tag", tag);
        hb->addWidget(b);
    };
    htool(tbAddH, "tbAddH", Qt::RightArrow, 0);
    htool(tbDelH, "tbDelH", Qt::LeftArrow, 0);
    htool(tbUpH, "tbUpH", Qt::UpArrow, -1);
    htool(tbDownH, "tbDownH", Qt::DownArrow, 1);
    hb->addStretch(1);
    hl->addLayout(hb);
    auto *hv = new QVBoxLayout;
    lHeader = new QLabel(QStringLiteral("Группировка"), HeaderMainPanel);
    lHeader->setObjectName(QStringLiteral("lHeader"));
    hv->addWidget(lHeader);
    HeadList = new QListWidget(HeaderMainPanel);
    HeadList->setObjectName(QStringLiteral("HeadList"));
    hv->addWidget(HeadList, 1);
    cbUseGroup = new QCheckBox(QStringLiteral("Использовать группировку"), HeaderMainPanel);
    cbUseGroup->setObjectName(QStringLiteral("cbUseGroup"));
    hv->addWidget(cbUseGroup);
    chbGroupTree = new QCheckBox(QStringLiteral("В виде дерева"), HeaderMainPanel);
    chbGroupTree->setObjectName(QStringLiteral("chbGroupTree"));
    hv->addWidget(chbGroupTree);
    hl->addLayout(hv, 1);
    pMain->layout()->addWidget(HeaderMainPanel);
    // The field list is the widest of the three lists.
    if (auto *ml = qobject_cast<QHBoxLayout *>(pMain->layout()))
        ml->setStretch(0, 2);
    // False marks the call as coming from the dialog's own button rather than from the grid.
    connect(tbAddH, &QToolButton::clicked, this, [this] { tbAddHClick(false); });
    connect(tbDelH, &QToolButton::clicked, this, [this] { tbDelHClick(); });
    connect(tbUpH, &QToolButton::clicked, this, [this] { tbUpHClick(-1); });
    connect(tbDownH, &QToolButton::clicked, this, [this] { tbUpHClick(1); });
    connect(HeadList, &QListWidget::currentRowChanged, this, [this] { HeadListClick(); });
    connect(cbUseGroup, &QCheckBox::clicked, this, [this] { cbUseGroupClick(); });

    // Rows of TFields: captions follow their titles once loaded.
    TFields->AfterPost = [this](TDataSet *) { afterFieldPost(); };
}

// Creates the parameter widgets on the search page and connects them. Their values are set later
// by LoadSettings, so nothing here depends on the grid or the cache.
void TfGridConfig::buildParams()
{
    pParams = new QWidget(pgSearch);
    pParams->setObjectName(QStringLiteral("pParams"));
    auto *g = new QGridLayout(pParams);
    g->setContentsMargins(0, 0, 0, 0);
    auto check = [this](QCheckBox *&cb, const char *name, const char *text) {
        cb = new QCheckBox(QString::fromUtf8(text), pParams);
        cb->setObjectName(QLatin1String(name));
        return cb;
    };
    auto tool = [this](QToolButton *&b, const char *name, const char *text, const char *hint) {
        b = new QToolButton(pParams);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    g->addWidget(check(cbShowLookup, "cbShowLookup", "Отображать ссылки как поля ввода"), 0, 0);
    g->addWidget(check(cbLockLoadAll, "cbLockLoadAll", "Заблокировать кнопку \"Загрузить еще\""), 1, 0);
    auto *reload = new QHBoxLayout;
    reload->addWidget(check(cbReloadData, "cbReloadData", "Обновлять данные каждые"));
    edReloadData = new QLineEdit(QStringLiteral("0"), pParams);
    edReloadData->setObjectName(QStringLiteral("edReloadData"));
    edReloadData->setMaximumWidth(50);
    reload->addWidget(edReloadData);
    lbReloadData = new QLabel(QStringLiteral("секунд"), pParams);
    lbReloadData->setObjectName(QStringLiteral("lbReloadData"));
    reload->addWidget(lbReloadData);
    reload->addStretch(1);
    g->addLayout(reload, 2, 0);
    g->addWidget(check(cbDisableManualSort, "cbDisableManualSort", "Отключить быструю сортировку"), 3, 0);
    cbDisableManualSort->setToolTip(
        QStringLiteral("Отключить сортировку по колонкам при клике мышкой по заголовку колонки"));
    g->addWidget(check(chReloadRecAfterEditor, "chReloadRecAfterEditor",
                       "Обновлять текущую строку после закрытия редактора"),
                 4, 0);
    g->addWidget(check(cbSelectedAltColor, "cbSelectedAltColor", "Отображать альт. цвет для текущей строки"), 0, 1);
    g->addWidget(check(chkOverrideWithProfileSettings, "chkOverrideWithProfileSettings",
                       "Перекрывать настройками из профиля"),
                 1, 1);
    auto *ext = new QHBoxLayout;
    cbExtFieldsPanel = new QComboBox(pParams);
    cbExtFieldsPanel->setObjectName(QStringLiteral("cbExtFieldsPanel"));
    // The index of the entry is what is stored in ExtFldsP, from 0 for "off" to 4 for "right".
    // Reordering the entries would change the meaning of settings already saved.
    cbExtFieldsPanel->addItems({QStringLiteral("Доп. панель отключена"), QStringLiteral("Доп. панель сверху"),
                                QStringLiteral("Доп. панель снизу"), QStringLiteral("Доп. панель слева"),
                                QStringLiteral("Доп. панель справа")});
    ext->addWidget(cbExtFieldsPanel, 1);
    ext->addWidget(tool(bRunExtFld, "bRunExtFld", "…", "Редактор полей"));
    g->addLayout(ext, 2, 1);
    g->addWidget(check(chbGoToPatDblClick, "chbGoToPatDblClick", "Переход в ЭМК по двойному клику"), 3, 1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(tool(pFont, "pFont", "Aa", "Шрифт"));
    bar->addWidget(tool(bBarcodeSearchExpr, "bBarcodeSearchExpr", "f(x)", "Формула при сканировании штрих-кода"));
    bar->addWidget(check(chbBarcodeExprExists, "chbBarcodeExprExists", "Формула"));
    // This box only shows whether a formula exists; the formula itself is changed by the button
    // beside it.
    chbBarcodeExprExists->setEnabled(false);
    bar->addStretch(1);
    g->addLayout(bar, 4, 1);

    Panel2 = new QWidget(pParams);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *p2 = new QGridLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    // Adds one row with a label and an edit. The label is handed back only when the caller passes
    // a place for it.
    auto fileRow = [this, p2](int row, QLabel **label, QLineEdit *&edit, const char *name, const char *text) {
        auto *l = new QLabel(QString::fromUtf8(text), Panel2);
        if (label)
            *label = l;
        edit = new QLineEdit(Panel2);
        edit->setObjectName(QLatin1String(name));
        // The edits show shortened paths for information, and nothing typed could be read back
        // from them.
        edit->setReadOnly(true);
        p2->addWidget(l, row, 0);
        p2->addWidget(edit, row, 1);
    };
    fileRow(0, &DocFileNameLabel, DocFileNameEdit, "DocFileNameEdit", "Стат.запрос:");
    DocFileNameLabel->setObjectName(QStringLiteral("DocFileNameLabel"));
    fileRow(1, nullptr, ColIniFileEdit, "ColIniFileEdit", "Файл настроек колонок:");
    fileRow(2, nullptr, ColDatFileEdit, "ColDatFileEdit", "Файл ресурсов колонок:");
    btnReassignQuery = new QToolButton(Panel2);
    btnReassignQuery->setObjectName(QStringLiteral("btnReassignQuery"));
    btnReassignQuery->setText(QStringLiteral("…"));
    p2->addWidget(btnReassignQuery, 0, 2);
    pmReassignQueries = new QMenu(btnReassignQuery);
    pmReassignQueries->setObjectName(QStringLiteral("pmReassignQueries"));
    mniReassignQuery = pmReassignQueries->addAction(QStringLiteral("Изменить стат. запрос"));
    mniReassignQuery->setObjectName(QStringLiteral("mniReassignQuery"));
    mniRestoreQuery = pmReassignQueries->addAction(QStringLiteral("Восстановить системный"));
    mniRestoreQuery->setObjectName(QStringLiteral("mniRestoreQuery"));
    g->addWidget(Panel2, 5, 0, 1, 2);
    pgSearch->layout()->addWidget(pParams);

    // The clicked signal fires for the user only, not for setChecked. LoadSettings can therefore
    // fill the boxes quietly and has to call the handlers whose effect it needs.
    connect(cbReloadData, &QCheckBox::clicked, this, [this] { cbReloadDataClick(); });
    connect(edReloadData, &QLineEdit::editingFinished, this, [this] { edReloadDataExit(); });
    connect(chkOverrideWithProfileSettings, &QCheckBox::clicked, this,
            [this] { chkOverrideWithProfileSettingsClick(); });
    connect(pFont, &QToolButton::clicked, this, [this] { pFontClick(); });
    connect(bRunExtFld, &QToolButton::clicked, this, [this] { guarded([this] { bRunExtFldClick(); }); });
    connect(bBarcodeSearchExpr, &QToolButton::clicked, this, [this] { bBarcodeSearchExprClick(); });
    connect(btnReassignQuery, &QToolButton::clicked, this, [this] { btnReassignQueryClick(); });
    connect(mniReassignQuery, &QAction::triggered, this, [this] { guarded([this] { mniReassignQueryClick(); }); });
    connect(mniRestoreQuery, &QAction::triggered, this, [this] { guarded([this] { mniRestoreQueryClick(); }); });
    // The list dialog's formula button gives way to this one.
    bBarcodeFormula->hide();
}

// Takes the pages out of the main layout and puts them back inside a row with the new panel at
// their right. This relies on the base dialog having a vertical main layout.
void TfGridConfig::buildRight()
{
    // The shared settings to the right of the pages.
    auto *main = static_cast<QVBoxLayout *>(layout());
    main->removeWidget(PC);
    auto *row = new QHBoxLayout;
    row->addWidget(PC, 1);
    pRight = new QWidget(this);
    pRight->setObjectName(QStringLiteral("pRight"));
    auto *r = new QVBoxLayout(pRight);
    r->addWidget(new QLabel(QStringLiteral("Глобальные настройки"), pRight));
    auto button = [this, r](QPushButton *&b, const char *name, const char *text, const char *hint) {
        b = new QPushButton(QString::fromUtf8(text), pRight);
        b->setObjectName(QLatin1String(name));
        if (*hint)
            b->setToolTip(QString::fromUtf8(hint));
        r->addWidget(b);
    };
    button(bSaveGl, "bSaveGl", "Сохранить", "");
    button(bSaveAll, "bSaveAll", "Обновить", "Обновить для всех пользователей");
    button(bLoadGl, "bLoadGl", "Загрузить", "");
    r->addStretch(1);
    row->addWidget(pRight);
    // Inserted at index 0 with the stretch, so the row takes the place of the pages above the
    // dialog's other parts and grows with the window.
    main->insertLayout(0, row, 1);
    connect(bSaveGl, &QPushButton::clicked, this, [this] { guarded([this] { bSaveGlClick(); }); });
    connect(bSaveAll, &QPushButton::clicked, this, [this] { guarded([this] { bSaveAllClick(); }); });
    connect(bLoadGl, &QPushButton::clicked, this, [this] { guarded([this] { bLoadGlClick(); }); });
}

void TfGridConfig::guarded(const std::function<void()> &fn)
{
    // Exceptions must not leave a Qt slot. A rights error is shown as a warning with the text
    // about the administrator, other standard exceptions go to the application's error display;
    // the rest of the handler is skipped either way.
    try {
        fn();
    } catch (const rtadmin::ERTError &e) {
        OrvShowMessage(AdministratorNeedText(e), mtWarning);
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

// ---------------------------------------------------------------- loading

QString TfGridConfig::GetSaveKey()
{
    // Without an operator the key is worked out from the grid at each call and is not kept.
    if (!Operator)
        return GetGridSettingsName(Grid);
    // The handler is asked at every call, so the key may change while the dialog is open. An empty
    // answer leaves the key held by the operator as it was.
    if (Operator->OnGetSaveKey) {
        QString key;
        Operator->OnGetSaveKey(Operator, key);
        if (!key.isEmpty())
            Operator->SaveKey = key;
    }
    // The default key is taken once and kept in the operator, so later calls give the same key.
    if (Operator->SaveKey.isEmpty())
        Operator->SaveKey = Operator->DefaultSaveKey();
    return Operator->SaveKey;
}

// Hides what the short form of the dialog does not offer; Reduced also makes ToggleSum refuse.
// Passing false afterwards stores the flag but does not show the hidden parts again, so the choice
// is made once, before the dialog is shown.
void TfGridConfig::SetReduced(bool Value)
{
    Reduced = Value;
    if (!Value)
        return;
    SearchOptionsPanel->hide();
    cbTitle->hide();
    tbFUp->hide();
    tbFDown->hide();
    HeaderMainPanel->hide();
    cbSubSums->hide();
    PC->setTabVisible(PC->indexOf(pgSearch), false);
}

void TfGridConfig::FillFieldList(bool SkipSearchFields)
{
    using namespace gridconfig_cpp;
    // Tells whether the rows existed before the call. The flag loaded_ is lowered meanwhile so
    // that posting the rows does not rewrite captions, and then gets its earlier value back.
    const bool made = TFields->Active();
    const bool was = loaded_;
    loaded_ = false;
    TfListConfig::FillFieldList(SkipSearchFields);
    loaded_ = was;
    // Attached only when the base call has just opened the data set. From then on a title typed in
    // the grid goes through TitleSetText and also reaches the language text and the display label.
    if (!made)
        TFields->FieldByName(fnTITLE)->OnSetText = [this](TField *, const QString &text) { TitleSetText(text); };
}

void TfGridConfig::AddFieldColumns()
{
    using namespace gridconfig_cpp;
    // The list dialog's rows with the sum flag and the language title.
    TFields->FieldDefs().Add(fnIS_SUM, ftBoolean);
    TFields->FieldDefs().Add(fnTITLE_LANG, ftMemo);
}

void TfGridConfig::LoadSettings()
{
    using namespace gridconfig_cpp;
    // While this is false afterFieldPost does nothing, so the many posts below do not touch the
    // lists that are still being filled. It is raised again in the last step.
    loaded_ = false;
    // Loaded again (the shared set): the rows are made anew.
    for (TOrvClientDataSet *ds : {TFields, TLook, TModels}) {
        ds->Close();
        // The index is deselected before its definition is cleared, so the data set does not refer
        // to an index that is gone.
        if (ds->IndexDefs().Count() > 0) {
            ds->SetIndexName(QString());
            ds->IndexDefs().Clear();
        }
    }
    const QString key = GetSaveKey();
    QString file, cls;
    DocFileNameEdit->setText(Operator && !Operator->DocFile.isEmpty() ? Operator->DocFile : QString());
    // A file given by the hook takes the place of the operator's document in the edit. The hook
    // itself is tested before it is called.
    if (Grid && GridListDocumentHook() && GridListDocumentHook()(Grid, file, cls))
        DocFileNameEdit->setText(file);
    {
        // A separate reader looks at the shared set only, so the main reader keeps its own state.
        // A columns file there enables the load button; while LoadGlobal is set and the file
        // exists, the grid's columns are read from it before the base dialog loads.
        TGridPropReader r;
        r.SetCache(Cache);
        if (Operator && !Operator->TableName.isEmpty())
            r.Key = Operator->TableName;
        r.Name = key;
        r.Global = true;
        const QString columns = r.GetColumnsFileForRead();
        bLoadGl->setEnabled(!columns.isEmpty());
        if (LoadGlobal && !columns.isEmpty() && QFileInfo::exists(orvwin::LocalPath(columns)) && Grid)
            ReloadGridColumns(Grid, Cache, columns);
    }

    // Has to run before the rest: the code below takes its values from the reader and completes
    // rows of TFields.
    TfListConfig::LoadSettings();

    TGridPropReader &r = *Reader();
    QString s;
    // The options file read (the INI engine gives its names in capitals).
    QString options = r.GetOptionsFileName(true, r.Global);
    // Names that differ only in case count as the same file, and the computed spelling is shown.
    // Otherwise the edit shows the name of the file the reader really used.
    if (!r.FileName.isEmpty() && r.FileName.compare(options, Qt::CaseInsensitive) != 0)
        options = r.FileName;
    ColIniFileEdit->setText(shortPath(options));
    ColDatFileEdit->setText(shortPath(r.GetColumnsFileForRead()));
    cbUseGroup->setChecked(r.UseGroup);
    chbGroupTree->setChecked(r.GroupTree);
    cbSubSums->setChecked(r.UseSums);
    cbTitle->setChecked(r.UseTitles);
    // Kept for ApplyFieldVisibility, which rewrites the display labels only if the box has changed
    // since.
    titleAtLoad_ = r.UseTitles;

    // The stored titles also fix the field order.
    TDBAccess *access = Cache ? Cache->Access() : nullptr;
    {
        // Keeps the attached controls quiet while the cursor runs through the rows; it ends with
        // the block.
        const TControlsOff off(TFields);
        for (int i = 0; i < r.Titles.size(); ++i) {
            const QString &line = r.Titles.at(i);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // In "12=City" the identifier is "12" and the value "City". Only the first equals sign
            // divides the line, so a title may contain more of them. Lines with no identifier and
            // lines of a field no longer in the list are skipped.
            if (eq <= 0 || !TFields->Locate(fnFIELD_ID, line.left(eq), {}))
                continue;
            const QString value = line.mid(eq + 1);
            TFields->Edit();
            TFields->FieldByName(fnTITLE_LANG)->SetAsString(value);
            // The row keeps the complete language text, while the title column shows the part for
            // the current language. If that part is empty, the title from the base dialog stays.
            const QString text = access ? access->GetLangTextStrict(value, access->Language) : value;
            if (!text.isEmpty())
                TFields->FieldByName(fnTITLE)->SetAsString(text);
            // The position of the line becomes the order number, so the order of the stored titles
            // is the order of the fields. A skipped line merely leaves a gap in the numbers.
            TFields->FieldByName(fnORDER)->SetAsInteger(i);
            TFields->Post();
        }
        SumConditions.clear();
        for (TFields->First(); !TFields->Eof(); TFields->Next()) {
            const QString name = TFields->FieldByName(fnNAME)->AsString();
            bool sum = false;
            for (const QString &flag : r.SubSumFlags)
                if (flag.compare(name, Qt::CaseInsensitive) == 0)
                    sum = true;
            if (sum) {
                QString condition;
                // The search does not stop at the first match, so with two lines for one field the
                // later condition counts.
                for (const QString &line : r.SumConditions) {
                    const qsizetype eq = line.indexOf(QLatin1Char('='));
                    if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
                        condition = line.mid(eq + 1);
                }
                // Flagged fields get an entry even with an empty condition; SumCondition and
                // EditSumFilter look the entries up by name.
                SumConditions.push_back({name, condition});
            }
            TFields->Edit();
            TFields->FieldByName(fnIS_SUM)->SetAsBoolean(sum);
            TFields->Post();
        }
        HeadList->clear();
        // HeadList and HeaderNames run in parallel: row i of one belongs to entry i of the other.
        // They are cleared, filled and moved together.
        HeaderNames.clear();
        // A stored group field that is no longer among the rows is dropped without a message.
        for (const QString &h : SplitNameList(r.HeaderFields))
            if (TFields->Locate(fnNAME, h, {})) {
                HeadList->addItem(TFields->FieldByName(fnTITLE)->AsString());
                HeaderNames << TFields->FieldByName(fnNAME)->AsString();
            }
        TFields->First();
    }

    rangeFields_ = Cache ? SplitNameList(Cache->RangeFields()) : QStringList();
    freeRangeFields_ = Operator ? Operator->FreeRangeFields : QStringList();
    // With range fields the first sort rows are fixed. The buttons check this, but a drag within
    // the list would not pass those checks, so dragging is off.
    OrdList->setDragDropMode(rangeFields_.isEmpty() ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);

    cbShowLookup->setChecked(r.ShowLookup);
    cbShowLookup->setEnabled(!(Operator && Operator->LockShowLookup));
    cbLockLoadAll->setChecked(r.LockLoadAll);
    cbReloadData->setChecked(r.UseReloadData);
    edReloadData->setText(QString::number(r.ReloadDataInterval));
    cbDisableManualSort->setChecked(r.DisableManualSort);
    FontText = r.FontDescr;
    cbSelectedAltColor->setChecked(r.SelectedAltColor);
    chkOverrideWithProfileSettings->setChecked(r.OverrideWithProfileSettings);
    // setChecked does not raise clicked, so the handler is called by hand to bring the dependent
    // edit into line.
    chkOverrideWithProfileSettingsClick();
    // A stored value outside 0 to 4 falls back to 0, the panel being off.
    cbExtFieldsPanel->setCurrentIndex(r.ExtFldsP >= 0 && r.ExtFldsP <= 4 ? r.ExtFldsP : 0);
    // The extra panel and the double click option apply only to a grid whose owner form implements
    // IGridPropsListForm.
    const bool listOwner = GridOwnerAs<IGridPropsListForm>(Grid) != nullptr;
    cbExtFieldsPanel->setEnabled(listOwner);
    bRunExtFld->setVisible(listOwner);
    chReloadRecAfterEditor->setChecked(r.ReloadRecAfterEditor);
    chbGoToPatDblClick->setVisible(listOwner);
    chbGoToPatDblClick->setChecked(r.PatDblClk);
    chbBarcodeExprExists->setVisible(!BarcodeExpr.isEmpty());
    chbBarcodeExprExists->setChecked(!BarcodeExpr.isEmpty());
    // The formula button is offered only when an editor has been installed in the hook.
    bBarcodeSearchExpr->setVisible(bool(BarcodeFormulaEditHook()));
    tbFUp->setEnabled(cbTitle->isChecked());
    tbFDown->setEnabled(cbTitle->isChecked());
    // Runs after the boxes have their values, because several controls are enabled according to a
    // box being ticked.
    UpdateControls();
    refreshModelCopy();
    loaded_ = true;
}

bool TfGridConfig::fullAccess() const
{
    // An operator marked as free of rights skips the check of the user's right altogether.
    if (Operator && Operator->RightsFree)
        return true;
    const IRTValuePtr right = FindUserRight(QStringLiteral("dskCfgGrid"));
    // A right the profile does not know leaves full access.
    if (right->IsNull())
        return true;
    // Of the values of this right only 2 gives full access. With another value UpdateControls
    // locks sorting and the packet and reload settings, while the other controls follow the
    // operator's locks.
    return right->AsEnum() == 2;
}

void TfGridConfig::UpdateControls()
{
    const bool full = fullAccess();
    // When the operator prescribes the group keys, the user cannot change the grouping, just as
    // with LockGrouping.
    const bool fixedGroups = Operator && !Operator->GroupOptions().KeysList.isEmpty();
    const bool grouping = !(Operator && Operator->LockGrouping) && !fixedGroups;
    for (QWidget *w : {static_cast<QWidget *>(lHeader), static_cast<QWidget *>(cbUseGroup),
                       static_cast<QWidget *>(HeadList), static_cast<QWidget *>(tbAddH),
                       static_cast<QWidget *>(tbDelH), static_cast<QWidget *>(tbUpH), static_cast<QWidget *>(tbDownH)})
        w->setEnabled(grouping);
    // Called after the loop, since it reads whether cbUseGroup is enabled.
    cbUseGroupClick();
    const bool sort = !(Operator && Operator->LockSort) && full;
    for (QWidget *w : {static_cast<QWidget *>(OrdList), static_cast<QWidget *>(fDesc),
                       static_cast<QWidget *>(LOrder), static_cast<QWidget *>(tbIn), static_cast<QWidget *>(tbOut),
                       static_cast<QWidget *>(tbUp), static_cast<QWidget *>(tbDown)})
        w->setEnabled(sort);
    // The loop has enabled all the sort buttons; this narrows them again to what the current row
    // allows.
    if (sort)
        OrdListClick();
    cbSubSums->setEnabled(!(Operator && Operator->LockSums));
    cbTitle->setEnabled(!(Operator && Operator->LockTitles));
    const bool loading = !(Operator && Operator->LockLoading);
    cbLockLoadAll->setEnabled(loading);
    chReloadRecAfterEditor->setEnabled(loading);
    for (QWidget *w : {static_cast<QWidget *>(fUsePR), static_cast<QWidget *>(fPR),
                       static_cast<QWidget *>(cbSavePR), static_cast<QWidget *>(cbReloadData)})
        w->setEnabled(loading && full);
    // The loop sets the packet edit by rights alone; this handler then lets its own check box
    // decide as well.
    if (fPR->isEnabled())
        fUsePRClick();
    edReloadData->setEnabled(loading && full && cbReloadData->isChecked());
    cbDisableManualSort->setEnabled(full);
    cbSortMode->setEnabled(!(Operator && Operator->LockSortMode) && full);
    // For this owner form packets and counting are switched off and local filtering is forced on.
    // The block stands after the general rules, which would otherwise enable these boxes again.
    if (Operator && Grid && ClassNameOf(GridOwnerForm(Grid)) == QLatin1String("TNLine")) {
        fUsePR->setChecked(false);
        fUsePR->setEnabled(false);
        cbNoCount->setEnabled(false);
        cbLocalFilter->setChecked(true);
        cbLocalFilter->setEnabled(false);
        cbEmptyOnVoidFilter->setChecked(false);
        cbEmptyOnVoidFilter->setEnabled(false);
    }
    // A grid that keeps its own font does not take one from the settings, so there is nothing to
    // choose.
    pFont->setEnabled(!(Grid && Grid->KeepOwnFont));
}

void TfGridConfig::showEvent(QShowEvent *event)
{
    // Cleared at each showing, so bOkClick reorders the columns only after the defaults were
    // restored in this same showing.
    DefaultsRestored = false;
    TfListConfig::showEvent(event);
    OrdListClick();
    cbShowLookup->setVisible(true);
    // A query can be reassigned only if the grid yields a key for it.
    btnReassignQuery->setEnabled(!queryKey().isEmpty());
}

QString TfGridConfig::queryKey() const { return Grid ? GetQueryFileName(Grid) : QString(); }

// An operator free of rights may save the shared set without the user's right being looked up.
bool TfGridConfig::CanSaveGlobal() const { return (Operator && Operator->RightsFree) || CanSaveGlobalSettings(); }

// ---------------------------------------------------------------- models

void TfGridConfig::LoadSearchModels(const QString &SettingsName)
{
    TfListConfig::LoadSearchModels(SettingsName);
    // Each change of a model's fields is asked of the operator first.
    const TDataSetNotifyEvent sync = TModels->BeforePost;
    // Wraps the handler installed before. It runs first, then the operator is asked; after a
    // refusal the field and caption columns go back to the copy and the handler runs once more, so
    // that what it derives fits the restored fields.
    TModels->BeforePost = [this, sync](TDataSet *ds) {
        if (sync)
            sync(ds);
        if (!askFindFields(ds)) {
            // Refused: the row keeps the fields it had.
            for (int i = 0; i < MaxModelFields; ++i) {
                ds->FieldByName(gridconfig_cpp::F(i))->SetAsString(modelCopy_.value(i));
                ds->FieldByName(QStringLiteral("T") + QString::number(i))->SetAsString(modelCopy_.value(i));
            }
            if (sync)
                sync(ds);
        }
    };
    // Following both row changes and posts, the copy holds the stored fields of the current model,
    // which askFindFields takes as the old values.
    TModels->AfterScroll = [this](TDataSet *) { refreshModelCopy(); };
    TModels->AfterPost = [this](TDataSet *) { refreshModelCopy(); };
    refreshModelCopy();
}

void TfGridConfig::refreshModelCopy()
{
    // Emptied first, so that an empty data set does not leave the fields of an earlier row behind.
    // Reading a missing entry with value(i) then gives an empty string.
    modelCopy_.clear();
    if (!TModels->Active() || TModels->IsEmpty())
        return;
    for (int i = 0; i < MaxModelFields; ++i)
        modelCopy_ << TModels->FieldByName(gridconfig_cpp::F(i))->AsString();
}

bool TfGridConfig::askFindFields(TDataSet *ds)
{
    // Only edits of an existing row are asked about. New rows, posts during cancelling and a grid
    // without an operator go through.
    if (!Operator || cancelling_ || ds->State() != dsEdit)
        return true;
    for (int i = 0; i < MaxModelFields; ++i) {
        const QString now = ds->FieldByName(gridconfig_cpp::F(i))->AsString();
        const QString old = modelCopy_.value(i);
        if (now == old)
            continue;
        bool ok = true;
        // From "NAME" to empty is a removal, from empty to "CITY" an addition, and from "NAME" to
        // "CITY" a change. Each case has its own event, and an event without a handler allows the
        // change.
        if (now.isEmpty()) {
            if (Operator->OnRemoveFindField)
                Operator->OnRemoveFindField(old, ok);
        } else if (old.isEmpty()) {
            if (Operator->OnAddFindField)
                Operator->OnAddFindField(now, ok);
        } else if (Operator->OnChangeFindField) {
            Operator->OnChangeFindField(old, now, ok);
        }
        // The first refusal ends the questions and turns down the whole post, including fields
        // already agreed to.
        if (!ok)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- sort list

int TfGridConfig::FixedSortPrefix() const
{
    // Counts the range fields that are not free. With range fields A, B and C, of which C is free,
    // the result is 2: sort rows 0 and 1 stay put and row 2 is the first the user may move.
    int fixed = 0;
    for (const QString &f : rangeFields_)
        if (!gridconfig_cpp::containsName(freeRangeFields_, f))
            ++fixed;
    return qMax(0, fixed);
}

void TfGridConfig::OrdListClick()
{
    // The base sets the buttons first; the lines below then override them with the limits of the
    // fixed prefix.
    TfListConfig::OrdListClick();
    if (!OrdList->isEnabled())
        return;
    const int i = OrdList->currentRow();
    const int n = OrdList->count();
    const int prefix = FixedSortPrefix();
    // With a prefix of 2, row 2 cannot go up as it would enter the prefix, while row 3 can. Going
    // down and taking out are allowed from row 2 on.
    tbUp->setEnabled(i > prefix);
    tbDown->setEnabled(i >= prefix && i < n - 1);
    tbOut->setEnabled(n > 0 && i >= prefix);
    // Fixed rows get the colour of a button, so the user sees which ones do not move.
    for (int k = 0; k < n; ++k)
        OrdList->item(k)->setBackground(k < prefix ? palette().button() : palette().base());
}

bool TfGridConfig::isPinned(const QString &fieldName) const
{
    // The operator's free range fields may move and go.
    return TfListConfig::isPinned(fieldName) && !gridconfig_cpp::containsName(freeRangeFields_, fieldName);
}

bool TfGridConfig::bInClick(bool FromGrid) { return TfListConfig::bInClick(FromGrid); }

bool TfGridConfig::bOutClick()
{
    // With no row selected the current row is -1, which is below even an empty prefix, so this
    // also ends the call.
    if (OrdList->currentRow() < FixedSortPrefix())
        return false;
    return TfListConfig::bOutClick();
}

bool TfGridConfig::bUpClick(int Tag)
{
    const int i = OrdList->currentRow();
    // Both the row and its target must lie outside the prefix. With a prefix of 2, moving row 2 by
    // -1 would reach row 1 and is refused, as is moving row 1 down.
    if (i < FixedSortPrefix() || i + Tag < FixedSortPrefix())
        return false;
    return TfListConfig::bUpClick(Tag);
}

// ---------------------------------------------------------------- fields

bool TfGridConfig::ToggleVisible()
{
    // While the dialog is being cancelled the rows are left as they are.
    if (cancelling_)
        return false;
    return TfListConfig::ToggleVisible();
}

bool TfGridConfig::ToggleSum()
{
    using namespace gridconfig_cpp;
    // Sums are changed only for a field known to the cache, of a numeric type and with no lookup.
    // A false result means that the row was not touched.
    if (Reduced || !TFields->Active() || TFields->IsEmpty() || !Cache)
        return false;
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    TField *f = Cache->FindField(name);
    if (!f || !isSumType(f->DataType()))
        return false;
    // A field with both lookup properties filled refers to other records, so it is not summed even
    // if its own type is numeric.
    if (TFieldProps *props = Cache->FindFieldProps(name))
        if (!props->GetCustomProp(QStringLiteral("LookupKeys")).isEmpty() &&
            !props->GetCustomProp(QStringLiteral("LookupValues")).isEmpty())
            return false;
    const bool value = !TFields->FieldByName(fnIS_SUM)->AsBoolean();
    TFields->Edit();
    TFields->FieldByName(fnIS_SUM)->SetAsBoolean(value);
    TFields->Post();
    // A null condition may mean that there is no entry or that an entry has no text, so the list
    // is searched before one is added. Switching a sum off keeps its entry, and the condition is
    // there again when the sum is switched back on.
    if (value && SumCondition(name).isNull()) {
        bool known = false;
        for (const TSumCondition &c : SumConditions)
            known = known || c.FieldName.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            SumConditions.push_back({name, QString()});
    }
    // The filter button of the row depends on the flag just changed, so the grid is painted again.
    GFields->viewport()->update();
    return true;
}

QString TfGridConfig::SumCondition(const QString &FieldName) const
{
    for (const TSumCondition &c : SumConditions)
        if (c.FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return c.Condition;
    return QString();
}

void TfGridConfig::EditSumFilter()
{
    using namespace gridconfig_cpp;
    if (!TFields->Active() || TFields->IsEmpty() || !TFields->FieldByName(fnIS_SUM)->AsBoolean())
        return;
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    QString condition;
    // Any result but 1 leaves the stored condition unchanged.
    if (ShowSumFilterDialog(name, SumCondition(name), condition, Cache) != 1)
        return;
    // An existing entry is changed in place, so a field does not get a second one.
    for (TSumCondition &c : SumConditions)
        if (c.FieldName.compare(name, Qt::CaseInsensitive) == 0) {
            c.Condition = condition;
            return;
        }
    SumConditions.push_back({name, condition});
}

void TfGridConfig::TitleSetText(const QString &Text)
{
    if (!TFields->Active() || TFields->IsEmpty())
        return;
    // The typed text serves as both language text and display title. SetFieldTitle finds this row
    // already being edited and leaves it open, so the post stays with whoever began the edit.
    SetFieldTitle(TFields->FieldByName(gridconfig_cpp::fnNAME)->AsString(), Text, true, Text);
}

void TfGridConfig::EditTitle(const QPoint &Point)
{
    using namespace gridconfig_cpp;
    if (!TFields->Active() || TFields->IsEmpty())
        return;
    // Stores a title still being typed, so the editor starts from the current value.
    PostIfEditing(TFields);
    TDBAccess *access = Cache ? Cache->Access() : nullptr;
    QString value = TFields->FieldByName(fnTITLE_LANG)->AsString();
    const QString old = TFields->FieldByName(fnOLD_TITLE)->AsString();
    // If the current language has no title yet, the old title is merged in as a starting point for
    // the editor.
    if (access && access->GetLangTextStrict(value, access->Language).isEmpty() && !old.isEmpty()) {
        try {
            access->MergeLangText(value, old);
        } catch (const std::exception &) {
            // An old title with a stray "#" is not merged.
        }
    }
    // Taken after the merge, so closing the editor without a change does not store the text that
    // was only suggested.
    const QString before = value;
    if (!EditMultiLangValue(value, Point) || value == before)
        return;
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    const QString text = access ? access->GetLangTextStrict(value, access->Language) : value;
    // The whole value replaces the row's.
    TFields->Edit();
    // Emptied first because SetFieldTitle merges into what the row holds. Otherwise a language
    // removed in the editor would survive from the old value.
    TFields->FieldByName(fnTITLE_LANG)->SetAsString(QString());
    TFields->Post();
    SetFieldTitle(name, value, true, text);
}

void TfGridConfig::SetFieldTitle(const QString &Name, const QString &LangText, bool SetLabel, const QString &Title)
{
    using namespace gridconfig_cpp;
    if (SetLabel && Cache)
        if (TField *f = Cache->FindField(Name))
            f->SetDisplayLabel(Title);
    if (!TFields->Active())
        return;
    // True when the row of this very field is already open for editing. The method then writes
    // into it and leaves posting to the caller.
    const bool current = (TFields->State() == dsEdit || TFields->State() == dsInsert) &&
                         TFields->FieldByName(fnNAME)->AsString().compare(Name, Qt::CaseInsensitive) == 0;
    // Another row is posted first, then the field's row is found and opened. The cursor stays on
    // that row afterwards. An unknown name ends the call, though its display label may already be
    // set.
    if (!current) {
        PostIfEditing(TFields);
        if (!TFields->Locate(fnNAME, Name, loCaseInsensitive))
            return;
        TFields->Edit();
    }
    TDBAccess *access = Cache ? Cache->Access() : nullptr;
    // With nothing stored, a text beginning with "#" is taken whole as a complete language text.
    // Other input is merged into the stored value, which keeps the other languages. Without a
    // database access the new text simply replaces the old.
    QString value = TFields->FieldByName(fnTITLE_LANG)->AsString();
    if (!access)
        value = LangText;
    else if (value.isEmpty() && LangText.startsWith(QLatin1Char('#')))
        value = LangText;
    else
        access->MergeLangText(value, LangText);
    TFields->FieldByName(fnTITLE_LANG)->SetAsString(value);
    // The title shown is the text in the current language, failing that the title passed in, and
    // failing that the old title, so a row is not left blank while one of them has text.
    QString text = access ? access->GetLangTextStrict(value, access->Language) : value;
    if (text.isEmpty())
        text = Title;
    if (text.isEmpty())
        text = TFields->FieldByName(fnOLD_TITLE)->AsString();
    // Through the field's value, not its text: the text goes to this routine.
    TFields->FieldByName(fnTITLE)->SetAsVariant(text);
    // Posts only the edit begun here.
    if (!current)
        TFields->Post();
}

void TfGridConfig::afterFieldPost()
{
    using namespace gridconfig_cpp;
    // Posts made while loading or while swapping rows are skipped, since they do not change a
    // title the lists need to show.
    if (!loaded_)
        return;
    // Captions of the sort and header lists follow the titles.
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    const QString title = TFields->FieldByName(fnTITLE)->AsString();
    // The captions are found through the parallel name list. Both lengths limit the loop, so a
    // list being rebuilt is not read past its end.
    for (int i = 0; i < OrdIntList.size() && i < OrdList->count(); ++i)
        if (OrdIntList.at(i).compare(name, Qt::CaseInsensitive) == 0)
            OrdList->item(i)->setText(title);
    for (int i = 0; i < HeaderNames.size() && i < HeadList->count(); ++i)
        if (HeaderNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            HeadList->item(i)->setText(title);
}

void TfGridConfig::tbFUpClick(int Tag)
{
    using namespace gridconfig_cpp;
    if (!TFields->Active() || TFields->IsEmpty())
        return;
    // Moves the current field by exchanging its order number with its neighbour's. If A has 3 and
    // B has 4, moving A down gives B the 3 and then A the 4.
    PostIfEditing(TFields);
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    const int order = TFields->FieldByName(fnORDER)->AsInteger();
    const bool was = loaded_;
    loaded_ = false;
    if (Tag < 0) {
        TFields->Prior();
        // At the first row Prior stays where it is, and the name shows that no neighbour was
        // reached. The flag is put back and nothing changes; the last row is handled in the same
        // way.
        if (TFields->Bof() && TFields->FieldByName(fnNAME)->AsString() == name) {
            loaded_ = was;
            return;
        }
    } else {
        TFields->Next();
        if (TFields->Eof() && TFields->FieldByName(fnNAME)->AsString() == name) {
            loaded_ = was;
            return;
        }
    }
    const int other = TFields->FieldByName(fnORDER)->AsInteger();
    TFields->Edit();
    TFields->FieldByName(fnORDER)->SetAsInteger(order);
    TFields->Post();
    // Found again by name, because a post with a new order number can move the row and the cursor
    // with it. At this moment both rows carry the same number.
    TFields->Locate(fnNAME, name, {});
    TFields->Edit();
    TFields->FieldByName(fnORDER)->SetAsInteger(other);
    TFields->Post();
    TFields->Locate(fnNAME, name, {});
    loaded_ = was;
}

void TfGridConfig::tbSplitClick()
{
    if (Operator)
        Operator->AutoSizeColumns(false);
}

void TfGridConfig::moveColumnsToRequestOrder()
{
    TDBRequest *request = Cache ? Cache->Request() : nullptr;
    if (!request || !Grid)
        return;
    // Goes backwards and puts each column at the front, so the first field of the request ends up
    // first: C, then B C, then A B C. Columns that are not in the request end up behind them.
    for (int i = request->Select().Count() - 1; i >= 0; --i) {
        auto *item = dynamic_cast<TSelectItem *>(request->Select().Item(i));
        if (!item)
            continue;
        TColumn *c = TCustomPowerDBGrid::FindGridColumnByFieldName(Grid, item->GetFieldName());
        if (c)
            Grid->Columns()->Move(Grid->Columns()->IndexOf(c), 0);
    }
}

void TfGridConfig::tbDefaultClick()
{
    // Makes bOkClick put the columns into the request's order again after the operator has loaded
    // the saved settings.
    DefaultsRestored = true;
    // Titles set on the dialog take precedence over the operator's event; with neither, the titles
    // come from the request and the table.
    const std::function<void(TFieldDescrList &)> provider =
        DefaultTitles ? DefaultTitles : (Operator ? Operator->OnGetDefaultTitles : nullptr);
    // Remembers which fields the provider has named, so that the table's label does not replace
    // their titles further down.
    QStringList given;
    if (provider) {
        TFieldDescrList titles;
        provider(titles);
        for (int i = 0; i < titles.Count(); ++i) {
            SetFieldTitle(titles.Name(i), titles.Title(i), true, titles.Title(i));
            given << titles.Name(i);
        }
    }
    TDBRequest *request = Cache ? Cache->Request() : nullptr;
    if (!request)
        return;
    // Backwards for the same reason as in moveColumnsToRequestOrder: each column is moved to the
    // front, and the first one goes last.
    for (int i = request->Select().Count() - 1; i >= 0; --i) {
        auto *item = dynamic_cast<TSelectItem *>(request->Select().Item(i));
        if (!item)
            continue;
        TField *f = Cache->FindField(item->GetFieldName());
        if (!f)
            continue;
        // The request's title, else the table's label: the display label
        // may hold the title being replaced.
        QString title = item->Title;
        if (title.isEmpty() && !gridconfig_cpp::containsName(given, f->FieldName()))
            if (TFieldProps *props = Cache->FindFieldProps(f->FieldName()))
                title = props->GetLabel();
        // For a field named by the provider this returns the title just given, since SetFieldTitle
        // has made it the display label.
        if (title.isEmpty())
            title = f->DisplayLabel();
        SetFieldTitle(f->FieldName(), title, true, title);
        if (Grid)
            if (TColumn *c = TCustomPowerDBGrid::FindGridColumnByFieldName(Grid, f->FieldName()))
                Grid->Columns()->Move(Grid->Columns()->IndexOf(c), 0);
    }
}

// ---------------------------------------------------------------- headers

bool TfGridConfig::tbAddHClick(bool FromGrid)
{
    using namespace gridconfig_cpp;
    if (!TFields->Active() || TFields->IsEmpty() || !Cache)
        return false;
    PostIfEditing(TFields);
    const QString name = TFields->FieldByName(fnNAME)->AsString();
    const QString caption = TFields->FieldByName(fnTITLE)->AsString();
    TField *f = Cache->FindField(name);
    // Calculated, boolean and blob fields cannot be grouped by, and the number of group fields is
    // limited by MaxHeaderFields.
    if (!f || TFields->FieldByName(fnCALC)->AsBoolean() || f->DataType() == ftBoolean || f->IsBlob() ||
        HeaderNames.size() >= MaxHeaderFields)
        return false;
    // A caption already in the list is refused before anything is changed. The event passed on is
    // the one for group fields, as the same helper can serve other lists.
    if (HasCaption(HeadList, caption) ||
        !chooseField(HeadList, HeaderNames, caption, name, FromGrid, &TGridOperator::OnAddHeader))
        return false;
    HeadListClick();
    return true;
}

bool TfGridConfig::tbDelHClick()
{
    const int i = HeadList->currentRow();
    // Checked against the names rather than the captions, since the name at this index is what
    // gets removed.
    if (i < 0 || i >= HeaderNames.size())
        return false;
    if (!dropChosen(HeadList, HeaderNames, i, &TGridOperator::OnRemoveHeader))
        return false;
    HeadListClick();
    return true;
}

void TfGridConfig::tbUpHClick(int Tag)
{
    const int i = HeadList->currentRow();
    const int j = i + Tag;
    // Without a selected row, or with a target outside the list, nothing moves. Otherwise the
    // caption and the name move together, which keeps the two lists parallel.
    if (i < 0 || j < 0 || j >= HeadList->count())
        return;
    listconfigparts::TChosenFields(HeadList, HeaderNames).Move(i, j, HeadList);
    HeadListClick();
}

void TfGridConfig::HeadListClick()
{
    // With group keys prescribed by the operator all three buttons stay off, whichever row is
    // current.
    const bool fixed = Operator && !Operator->GroupOptions().KeysList.isEmpty();
    const int i = HeadList->currentRow();
    const int n = HeadList->count();
    tbUpH->setEnabled(!fixed && i > 0);
    tbDownH->setEnabled(!fixed && i >= 0 && i < n - 1);
    tbDelH->setEnabled(!fixed && n > 0);
}

// ---------------------------------------------------------------- parameters

void TfGridConfig::cbTitleClick()
{
    // The field order buttons work only while multi-level titles are in use; LoadSettings applies
    // the same rule.
    tbFUp->setEnabled(cbTitle->isChecked());
    tbFDown->setEnabled(cbTitle->isChecked());
}

void TfGridConfig::cbUseGroupClick()
{
    // The tree form makes sense only for active grouping, so it also goes off when grouping as a
    // whole is locked.
    chbGroupTree->setEnabled(cbUseGroup->isEnabled() && cbUseGroup->isChecked());
}

void TfGridConfig::cbReloadDataClick() { edReloadData->setEnabled(cbReloadData->isEnabled() && cbReloadData->isChecked()); }

void TfGridConfig::edReloadDataExit()
{
    bool ok = false;
    const int n = edReloadData->text().trimmed().toInt(&ok);
    // Text that is not a number and numbers below the minimum are both replaced by
    // MinReloadInterval, so the user sees the value that will be stored.
    if (!ok || n < MinReloadInterval)
        edReloadData->setText(QString::number(MinReloadInterval));
}

void TfGridConfig::pFontClick()
{
    // The dialog starts from the grid's font unless a font text is already set. The font chooser
    // does not offer the colour, so the one read from the text is carried over into the new text.
    QFont font = Grid ? Grid->font() : QFont();
    int color = 0;
    if (!FontText.isEmpty())
        StringToFont(FontText, font, color);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (ok)
        FontText = FontToString(chosen, color);
}

void TfGridConfig::chkOverrideWithProfileSettingsClick()
{
    // The edit is closed while the profile's settings override the grid's.
    edRInLine->setEnabled(!chkOverrideWithProfileSettings->isChecked());
}

TPanelConfigurationsEditProc &PanelConfigurationsEditHook()
{
    // Created at first use and returned by reference, so another unit installs its editor by
    // assignment. Until then it is empty, and bRunExtFldClick tests for that.
    static TPanelConfigurationsEditProc hook;
    return hook;
}

void TfGridConfig::bRunExtFldClick()
{
    QWidget *form = Grid ? GridOwnerForm(Grid) : nullptr;
    if (!form || !GridOwnerAs<IGridPropsListForm>(Grid))
        return;
    // The suffix keeps the panel's configuration apart from the grid's own settings under the same
    // key.
    if (PanelConfigurationsEditHook())
        PanelConfigurationsEditHook()(form, GetSaveKey() + QStringLiteral("_ExtP"), Cache);
}

void TfGridConfig::bBarcodeSearchExprClick()
{
    if (!BarcodeFormulaEditHook())
        return;
    // The hook works on a copy, so a cancelled editor leaves the present formula alone.
    QString formula = BarcodeExpr;
    if (!BarcodeFormulaEditHook()(Cache, formula))
        return;
    BarcodeExpr = formula.trimmed();
    chbBarcodeExprExists->setVisible(!BarcodeExpr.isEmpty());
    chbBarcodeExprExists->setChecked(!BarcodeExpr.isEmpty());
}

// ---------------------------------------------------------------- saving

bool TfGridConfig::ApplyFieldVisibility()
{
    using namespace gridconfig_cpp;
    const bool changed = TfListConfig::ApplyFieldVisibility();
    // The labels are rewritten only when the title mode changed in this dialog, so other saves
    // leave them alone.
    if (cbTitle->isChecked() != titleAtLoad_) {
        TDBAccess *access = Cache->Access();
        for (TFields->First(); !TFields->Eof(); TFields->Next()) {
            const QString title = TFields->FieldByName(fnTITLE)->AsString();
            TField *f = Cache->FindField(TFields->FieldByName(fnNAME)->AsString());
            if (!f || title.isEmpty())
                continue;
            if (cbTitle->isChecked()) {
                // With multi-level titles on, the field keeps just the lowest level, so
                // "Address|City" becomes "City". With them off, the table's own label comes back
                // if there is one.
                f->SetDisplayLabel(lastLevel(title));
            } else if (access) {
                TFieldProps *props = Cache->FindFieldProps(f->FieldName());
                if (props && !props->GetLabel().isEmpty())
                    f->SetDisplayLabel(props->GetLabel());
            }
        }
    }
    bool anyVisible = false;
    for (TFields->First(); !TFields->Eof(); TFields->Next())
        anyVisible = anyVisible || TFields->FieldByName(fnVISIBLE)->AsBoolean();
    // If the user has hidden every field, the key fields are shown, so the grid still has columns
    // as long as there is a key.
    if (!anyVisible)
        for (const QString &k : SplitNameList(Cache->GetKeyFields()))
            if (TField *f = Cache->FindField(k))
                f->SetVisible(true);
    return changed;
}

void TfGridConfig::bOkClick(bool Save)
{
    using namespace gridconfig_cpp;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, including the refusal below and an exception.
    const auto restore = OnScopeExit([] { QApplication::restoreOverrideCursor(); });
    PostIfEditing(TFields);
    const QString key = GetSaveKey();
    TGridPropReader &r = *Reader();
    r.SetCache(Cache);
    if (Operator && !Operator->TableName.isEmpty())
        r.Key = Operator->TableName;
    r.Name = key;
    // This box decides whether the user's own set or the shared one is written; bSaveGlClick ticks
    // it just for its call.
    r.Global = cbSaveGl->isChecked();
    if (cbSaveGl->isChecked()) {
        const QString columns = r.GetColumnsFileForWrite(false);
        // The question comes only when a shared columns file already exists. A refusal leaves
        // before any of the dialog's values are copied into the reader.
        if (!columns.isEmpty() && QFileInfo::exists(orvwin::LocalPath(columns)) &&
            OrvMessageDlgBtns(Text(1), mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
            return;
        bLoadGl->setEnabled(true);
    }
    if (Operator && !Operator->UseIni)
        r.FilterFields = Operator->GetFilterAliases();
    r.UseGroup = cbUseGroup->isChecked();
    r.GroupTree = chbGroupTree->isChecked();
    // Joined with commas in list order, which is the grouping order that LoadSettings reads back.
    r.HeaderFields = HeaderNames.join(QLatin1Char(','));
    r.UseSums = cbSubSums->isChecked();
    r.UseTitles = cbTitle->isChecked();
    // These lists are rebuilt from the rows, so entries of earlier settings must go first.
    r.SubSumFlags.clear();
    r.SumConditions.clear();
    r.Titles.clear();
    {
        const TControlsOff off(TFields);
        for (TFields->First(); !TFields->Eof(); TFields->Next()) {
            const QString name = TFields->FieldByName(fnNAME)->AsString();
            if (TFields->FieldByName(fnIS_SUM)->AsBoolean()) {
                r.SubSumFlags << name;
                // Conditions are written for flagged fields only, so one kept for a field switched
                // off is not stored.
                const QString condition = SumCondition(name);
                if (!condition.isEmpty())
                    r.SumConditions << name + QLatin1Char('=') + condition;
            }
            // One line per row, even with an empty title, because the position of the line also
            // stores the field's place in the order.
            r.Titles << TFields->FieldByName(fnFIELD_ID)->AsString() + QLatin1Char('=') +
                            TFields->FieldByName(fnTITLE_LANG)->AsString();
        }
        TFields->First();
    }
    r.ShowLookup = cbShowLookup->isChecked();
    r.LockLoadAll = cbLockLoadAll->isChecked();
    r.UseReloadData = cbReloadData->isChecked();
    bool ok = false;
    const int interval = edReloadData->text().trimmed().toInt(&ok);
    // The minimum is applied here as well, since OK may come without the edit having been left.
    // With a minimum of 5, for example, 3 would be stored as 5.
    r.ReloadDataInterval = ok ? qMax(interval, MinReloadInterval) : MinReloadInterval;
    r.DisableManualSort = cbDisableManualSort->isChecked();
    r.FontDescr = FontText;
    r.OverrideWithProfileSettings = chkOverrideWithProfileSettings->isChecked();
    r.SelectedAltColor = cbSelectedAltColor->isChecked();
    r.ExtFldsP = cbExtFieldsPanel->currentIndex();
    r.ReloadRecAfterEditor = chReloadRecAfterEditor->isChecked();
    r.PatDblClk = chbGoToPatDblClick->isChecked();

    if (Operator) {
        bool numOk = false;
        // A text that is not a number counts as -1.
        int packets = fPR->text().trimmed().toInt(&numOk);
        if (!numOk)
            packets = -1;
        // The operator is touched only if paging was switched or the packet size differs. The size
        // is assigned after the switch, so the value typed here is the last one set.
        if (fUsePR->isChecked() != Operator->UsePacketRecords ||
            (fUsePR->isChecked() && Cache && packets != Cache->PacketRecords)) {
            Operator->SetUsePacketRecords(fUsePR->isChecked());
            if (Cache)
                Cache->PacketRecords = packets;
        }
    }

    // The base OK must not close the dialog yet, because the operator still has to load what was
    // saved. The flag is put back even if saving fails.
    const bool close = closeAfterOk_;
    closeAfterOk_ = false;
    {
        const auto restore = OnScopeExit([&] { closeAfterOk_ = close; });
        TfListConfig::bOkClick(Save);
    }

    if (Operator) {
        // Free range fields the user took out of the order stay out.
        Operator->ExcludedOrderFields.clear();
        for (const QString &f : freeRangeFields_)
            if (!containsName(OrdIntList, f))
                Operator->ExcludedOrderFields << f;
        // The operator applies the settings just saved. The sort state is stored only if the sort
        // list was open to the user, so a locked order is not overwritten.
        Operator->LoadSettings(!OrdList->isEnabled());
        Operator->SyncGroupedFields(true);
        if (OrdList->isEnabled())
            Operator->StoreSortAndSearchState();
    }
    // Comes after the operator's loading, so that the request's order is the one that remains.
    if (DefaultsRestored)
        moveColumnsToRequestOrder();
    if (closeAfterOk_)
        accept();
}

void TfGridConfig::bSaveGlClick()
{
    // A user without the right gets the rights message, and nothing is saved.
    if (!CanSaveGlobal()) {
        ShowRightsError(QStringLiteral("dskGlobalSave"), Text(3));
        return;
    }
    // Saves through bOkClick with the shared set chosen and without closing. On the way out the
    // box is cleared and closing allowed again, even after an error, so the next ordinary OK saves
    // the user's own set.
    closeAfterOk_ = false;
    cbSaveGl->setChecked(true);
    const auto restore = OnScopeExit([&] {
        cbSaveGl->setChecked(false);
        closeAfterOk_ = true;
    });
    bOkClick(false);
}

void TfGridConfig::bSaveAllClick()
{
    if (!(Operator && Operator->RightsFree)) {
        const IRTValuePtr right = FindUserRight(QStringLiteral("dskGlobalUpdateGridCfg"));
        // A right the profile does not know does not forbid.
        if (!right->IsNull() && !right->AsBoolean()) {
            ShowRightsError(QStringLiteral("dskGlobalUpdateGridCfg"), Text(5));
            return;
        }
    }
    TfGridConfigSelect select(this);
    if (select.exec() != QDialog::Accepted)
        return;
    if (OrvMessageDlgBtns(Text(6), mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
        return;
    // The user's own set is saved first, then the shared one, with the dialog kept open. The
    // earlier flag is put back by hand because bSaveGlClick ends by allowing closing.
    const bool close = closeAfterOk_;
    closeAfterOk_ = false;
    bOkClick(false);
    bSaveGlClick();
    closeAfterOk_ = close;
    // A fresh reader addresses the same settings key as bOkClick, without the values left in the
    // dialog's reader.
    TGridPropReader r;
    r.SetCache(Cache);
    if (Operator && !Operator->TableName.isEmpty())
        r.Key = Operator->TableName;
    r.Name = GetSaveKey();
    // Runs after saving and concerns only the groups ticked in the selection dialog.
    r.BumpVersions(select.Groups());
}

void TfGridConfig::bLoadGlClick()
{
    if (OrvMessageDlgBtns(Text(2), mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
        return;
    // Makes LoadSettings read the grid's columns from the shared set as well. It is lowered on the
    // way out, so later loads use the user's set again.
    LoadGlobal = true;
    // Loading the cache properties may change the packet size, so the present one is kept and put
    // back, also after an error.
    const int packets = Cache->PacketRecords;
    {
        const auto restore = OnScopeExit([&] {
            Cache->PacketRecords = packets;
            LoadGlobal = false;
        });
        // The cache comes first, because LoadSettings fills the dialog from it.
        LoadCachePropsFrom(Cache, GetSaveKey(), true);
        LoadSettings();
    }
    // Reached only if the whole load succeeded.
    globalLoaded_ = true;
}

// ---------------------------------------------------------------- query reassignment

void TfGridConfig::btnReassignQueryClick()
{
    // Opens the menu directly below the button.
    pmReassignQueries->popup(btnReassignQuery->mapToGlobal(QPoint(0, btnReassignQuery->height())));
}

void TfGridConfig::reassignDone()
{
    // The new query takes effect when the form is opened again, so the dialog tells the user so
    // and closes as cancelled.
    OrvShowMessage(Text(11), mtWarning);
    reject();
}

void TfGridConfig::mniReassignQueryClick()
{
    // A cache without an access of its own falls back on the default one, so the administrator
    // check and the queries use the same database.
    TDBAccess *access = Cache && Cache->Access() ? Cache->Access() : TDBAccess::GetDefaultDBAccess();
    // The replacement holds for every user.
    RequireAdministrator(access, 0);
    QString fileName, className;
    // The key must yield both a file and a class name, since together they identify a row of the
    // table.
    if (!SplitReassignKey(queryKey(), fileName, className))
        return;
    if (!LookupStatReportFileSelector())
        return;
    // The first call gets the installed selector and the second runs it; an empty result means
    // that nothing was chosen.
    const QString chosen = LookupStatReportFileSelector()().trimmed();
    if (chosen.isEmpty())
        return;
    // Only a plain name of a document of the shared folder.
    CheckDocumentName(chosen);
    // The document must exist before the table is changed, otherwise the reassignment would point
    // at nothing.
    if (KrnEnv().SharedDocsPath.isEmpty() || !IniFileExists(KrnEnv().SharedDocsPath + chosen))
        RaiseDBKernelError(QStringLiteral("Document does not exist: ") + KrnEnv().SharedDocsPath + chosen);

    // Blanks at the ends and letter case are ignored, so " Orders.sql" and "ORDERS.SQL" mean the
    // same row and no second one is added for it.
    const QString where = QStringLiteral(" where upper(ltrim(rtrim(FILE_NAME))) = upper(ltrim(rtrim(:P_FILE_NAME))) "
                                         "and upper(ltrim(rtrim(CLASS_NAME))) = upper(ltrim(rtrim(:P_CLASS_NAME)))");
    TLightQuery q;
    q.SetAccess(access);
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select REASSIGN_QUERIES_ID from REASSIGN_QUERIES") + where);
    q.ParamByName(QStringLiteral("P_FILE_NAME"))->SetAsString(fileName);
    q.ParamByName(QStringLiteral("P_CLASS_NAME"))->SetAsString(className);
    q.Open();
    // Set in both branches and needed after them to refresh the row by its key.
    int id = 0;
    if (!q.IsEmpty()) {
        id = q.FieldByName(QStringLiteral("REASSIGN_QUERIES_ID"))->AsInteger();
        q.Close();
        TLightQuery u;
        u.SetAccess(access);
        u.MacroCheck = false;
        u.SetSQL(QStringLiteral("update REASSIGN_QUERIES set REASSIGN_NAME = :P_REASSIGN_NAME "
                                "where REASSIGN_QUERIES_ID = :P_REASSIGN_QUERIES_ID"));
        u.ParamByName(QStringLiteral("P_REASSIGN_NAME"))->SetAsString(chosen);
        u.ParamByName(QStringLiteral("P_REASSIGN_QUERIES_ID"))->SetAsInteger(id);
        u.ExecSQL();
    } else {
        q.Close();
        // The pair may be remembered as having no reassignment; that is dropped because a row for
        // it is about to exist.
        ForgetReassignMiss(MakeReassignKey(fileName, className));
        id = access->GetID(QStringLiteral("REASSIGN_QUERIES"));
        TLightQuery u;
        u.SetAccess(access);
        u.MacroCheck = false;
        u.SetSQL(QStringLiteral("insert into REASSIGN_QUERIES(REASSIGN_QUERIES_ID, FILE_NAME, CLASS_NAME, "
                                "REASSIGN_NAME) values (:P_REASSIGN_QUERIES_ID, :P_FILE_NAME, :P_CLASS_NAME, "
                                ":P_REASSIGN_NAME)"));
        u.ParamByName(QStringLiteral("P_REASSIGN_QUERIES_ID"))->SetAsInteger(id);
        u.ParamByName(QStringLiteral("P_FILE_NAME"))->SetAsString(fileName.trimmed());
        // Stored trimmed, unlike the values used for the search, where the SQL does the trimming.
        u.ParamByName(QStringLiteral("P_CLASS_NAME"))->SetAsString(className.trimmed());
        u.ParamByName(QStringLiteral("P_REASSIGN_NAME"))->SetAsString(chosen);
        u.ExecSQL();
    }
    // Runs after the statement, so that the refresh finds the new state of the row.
    RefreshReassignRow(id);
    reassignDone();
}

void TfGridConfig::mniRestoreQueryClick()
{
    TDBAccess *access = Cache && Cache->Access() ? Cache->Access() : TDBAccess::GetDefaultDBAccess();
    RequireAdministrator(access, 0);
    QString fileName, className;
    if (!SplitReassignKey(queryKey(), fileName, className))
        return;
    TLightQuery q;
    q.SetAccess(access);
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("select REASSIGN_QUERIES_ID from REASSIGN_QUERIES where upper(ltrim(rtrim(FILE_NAME))) = "
                            "upper(ltrim(rtrim(:P_FILE_NAME))) and upper(ltrim(rtrim(CLASS_NAME))) = "
                            "upper(ltrim(rtrim(:P_CLASS_NAME)))"));
    q.ParamByName(QStringLiteral("P_FILE_NAME"))->SetAsString(fileName);
    q.ParamByName(QStringLiteral("P_CLASS_NAME"))->SetAsString(className);
    q.Open();
    // The keys are collected before the delete, since they can no longer be read afterwards, and
    // each one is refreshed once its row has gone.
    QList<int> ids;
    for (q.First(); !q.Eof(); q.Next())
        ids << q.FieldByName(QStringLiteral("REASSIGN_QUERIES_ID"))->AsInteger();
    q.Close();
    TLightQuery d;
    d.SetAccess(access);
    d.MacroCheck = false;
    d.SetSQL(QStringLiteral("delete from REASSIGN_QUERIES where upper(ltrim(rtrim(FILE_NAME))) = "
                            "upper(ltrim(rtrim(:P_FILE_NAME))) and upper(ltrim(rtrim(CLASS_NAME))) = "
                            "upper(ltrim(rtrim(:P_CLASS_NAME)))"));
    d.ParamByName(QStringLiteral("P_FILE_NAME"))->SetAsString(fileName);
    d.ParamByName(QStringLiteral("P_CLASS_NAME"))->SetAsString(className);
    // Deletes every row matching the two names, not just one. If there was none, the command still
    // ends with the message and closes the dialog.
    d.ExecSQL();
    for (int id : ids)
        RefreshReassignRow(id);
    reassignDone();
}

// ---------------------------------------------------------------- entry points

void ShowGridConfigDialog(TCustomPowerDBGrid *Grid, TDBCache *Cache, bool Reduced)
{
    // The grid's window is the parent, so the dialog stays in front of it; without a grid it has
    // no parent.
    TfGridConfig dlg(Grid ? Grid->window() : nullptr);
    dlg.SetReduced(Reduced);
    dlg.Grid = Grid;
    dlg.Cache = Cache;
    // The operator is looked up from the grid and may be null; the dialog then works from the grid
    // and cache alone.
    dlg.Operator = TGridOperator::GridOperatorOf(Grid);
    if (dlg.Operator)
        dlg.DefaultTitles = dlg.Operator->OnGetDefaultTitles;
    // Needs the grid, cache and operator set above, and fills the widgets before the dialog is
    // shown.
    dlg.LoadSettings();
    dlg.exec();
}

void RegisterGridConfigDialog()
{
    // Lets the grid operator open this dialog without depending on it. Any mode other than 0 asks
    // for the reduced form; the operator passed in is not used, as ShowGridConfigDialog finds it
    // through the grid.
    GridConfigDialogHook() = [](TGridOperator *, TCustomPowerDBGrid *Grid, TDBCache *Cache, int Mode) {
        ShowGridConfigDialog(Grid, Cache, Mode != 0);
    };
    RegisterQueryFileProvider();
}
