#include "orv_lib/stat/ui/list/statlist.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/storage/reportdatastorage.h"
#include "orv_lib/stat/ui/toolbutton.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace statlist_cpp {

quint8 &openFlags()
{
    static quint8 flags = 0;
    return flags;
}

constexpr int ReportRole = Qt::UserRole + 1;  // index in the reports list
constexpr int GroupRole = Qt::UserRole + 2;   // group row of a header row

// The window's texts, by number.
QStringList texts()
{
    QStringList t(27);
    t[2] = QString::fromUtf8("Supprimer le rapport ?");
    t[3] = QStringLiteral("Tous les rapports");
    t[4] = QStringLiteral("Autres rapports");
    t[8] = QStringLiteral("Vous ne pouvez pas modifier ou supprimer ce rapport.");
    t[9] = QStringLiteral("<local>");
    t[10] = QString::fromUtf8("<partagé>");
    t[12] = QStringLiteral("Vous ne pouvez pas voir ce rapport.");
    t[14] = QString::fromUtf8("Пакеты запросов");
    t[15] = QString::fromUtf8("Вы не имеете прав для создания запроса.");
    t[16] = QString::fromUtf8("У Вас недостаточно прав для просмотра отчета.");
    t[18] = QString::fromUtf8("Элементы пакетных запросов");
    t[19] = QString::fromUtf8("На основе данного отчета было создано VIEW %s. Продолжить удаление ?");
    t[20] = QString::fromUtf8("Создать самостоятельную копию пакетного запроса");
    t[21] = QString::fromUtf8("Скопировать и сделать доступным в пакетных запросах");
    t[22] = QString::fromUtf8("Скопировать и сделать доступным в простых запросах");
    t[23] = QString::fromUtf8("Выбранные запросы и текущий запрос не совпадают. Продолжить?");
    t[24] = QString::fromUtf8("Да");
    t[25] = QString::fromUtf8("Нет");
    t[26] = QString::fromUtf8("Обновление списка статзапросов");
    QStringList lines;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!t[i].isEmpty())
            lines << QString::number(i) + QLatin1Char('=') + t[i];
    return lines;
}

QString startupKey(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("BatchGroupID");
    case 2:
        return QStringLiteral("BatchItemGroupID");
    default:
        return QStringLiteral("GroupID");
    }
}

bool samePath(const QString &a, const QString &b)
{
    const auto clean = [](const QString &p) { return QDir::cleanPath(orvwin::LocalPath(p)); };
    return clean(a).compare(clean(b), Qt::CaseInsensitive) == 0;
}

// The scope and file of a key; keys naming one report compare equal
// whatever their titles.
bool sameReport(const QString &a, const QString &b)
{
    QString ta, tb, fa, fb;
    bool sa = false, sb = false;
    if (!SplitStatReportKey(a, ta, sa, fa) || !SplitStatReportKey(b, tb, sb, fb))
        return a == b;
    return sa == sb && fa.compare(fb, Qt::CaseInsensitive) == 0;
}

QIcon makeLockIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.drawArc(QRectF(4, 1, 8, 9), 0, 180 * 16);
    p.drawLine(QPointF(4, 5.5), QPointF(4, 8));
    p.drawLine(QPointF(12, 5.5), QPointF(12, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 150, 30));
    p.drawRoundedRect(QRectF(2, 7, 12, 8), 1.5, 1.5);
    return QIcon(pm);
}

// A button's visibility goes through its tool bar action.
void setButtonVisible(QToolBar *bar, QToolButton *b, bool visible)
{
    for (QAction *a : bar->actions())
        if (bar->widgetForAction(a) == b)
            a->setVisible(visible);
}

bool userRight(const QString &name)
{
    try {
        const IRTValuePtr v = FindUserRight(name);
        return v && v->AsBoolean();
    } catch (const Exception &) {
        return false;
    }
}

} // namespace statlist_cpp

// ------------------------------------------------------------ keys, flags

QString StatReportKey(const TStatReport &Report)
{
    return Report.Title + (Report.Shared ? QStringLiteral(";T;") : QStringLiteral(";F;")) + Report.Name.toUpper() +
           QStringLiteral(".INI");
}

bool SplitStatReportKey(const QString &Key, QString &Title, bool &Shared, QString &FileName)
{
    const qsizetype last = Key.lastIndexOf(QLatin1Char(';'));
    const qsizetype before = last > 0 ? Key.lastIndexOf(QLatin1Char(';'), last - 1) : -1;
    if (before < 0)
        return false;
    Title = Key.left(before);
    Shared = !Key.mid(before + 1, last - before - 1).trimmed().startsWith(QLatin1Char('F'));
    FileName = Key.mid(last + 1).trimmed();
    return true;
}

QIcon StatLockIcon()
{
    static const QIcon icon = statlist_cpp::makeLockIcon();
    return icon;
}

void SetStatListOpenFlags(quint8 Flags) { statlist_cpp::openFlags() = Flags; }
quint8 GetStatListOpenFlags() { return statlist_cpp::openFlags(); }

bool IsStatReportUnlockEnabled()
{
    const QString section =
        orvwin::ReadMachineSetting(QStringLiteral("StatReports"), QStringLiteral("UnlockSection"), QStringLiteral("58wokmz&!@@&vt93q"));
    const QString key =
        orvwin::ReadMachineSetting(QStringLiteral("StatReports"), QStringLiteral("UnlockKey"), QStringLiteral("pqwfkvn80417"));
    const QString file = IncludeTrailingPathDelimiter(KrnEnv().ProgramPath) + QStringLiteral("secret.ini");
    if (KrnEnv().ProgramPath.isEmpty() || !IniFileExists(file))
        return false;
    TIniFileFake ini(file, true);
    return ini.ReadString(section, key, QString()) == QLatin1String("OK");
}

// ------------------------------------------------------------ the window

QPointer<TfStatList> &TfStatList::ReportSlot()
{
    static QPointer<TfStatList> slot;
    return slot;
}

QPointer<TfStatList> &TfStatList::LastCreated()
{
    static QPointer<TfStatList> last;
    return last;
}

QPointer<TfStatList> &TfStatList::BatchSlot()
{
    static QPointer<TfStatList> slot;
    return slot;
}

TfStatList::TfStatList(QWidget *Owner) : TorvCustomForm(Owner)
{
    using namespace statlist_cpp;
    setObjectName(QStringLiteral("fStatList"));
    setWindowTitle(QStringLiteral("Liste des rapports"));
    setMinimumSize(500, 200);
    resize(760, 460);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(texts());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    tbNew = AddStatToolButton(ToolBar, "tbNew", QStringLiteral("Nouveau rapport"), QStyle::SP_FileIcon);
    tbEdit = AddStatToolButton(ToolBar, "tbEdit", QStringLiteral("Modifier le rapport"), QStyle::SP_FileDialogDetailedView);
    tbView = AddStatToolButton(ToolBar, "tbView", QStringLiteral("Exécuter le rapport"), QStyle::SP_MediaPlay);
    tbDelete = AddStatToolButton(ToolBar, "tbDelete", QStringLiteral("Supprimer le rapport"), QStyle::SP_TrashIcon);
    ToolBar->addSeparator();
    tbInfo = AddStatToolButton(ToolBar, "tbInfo", QStringLiteral("Propriétés du rapport"), QStyle::SP_FileDialogInfoView);
    tbCopy = AddStatToolButton(ToolBar, "tbCopy", QStringLiteral("Copier le rapport"), QStyle::SP_DialogSaveButton);
    tbAdvCopy = AddStatToolButton(ToolBar, "tbAdvCopy", LC1->GetConst(21), QStyle::SP_ArrowRight);
    tbRights = AddStatToolButton(ToolBar, "tbRights", QStringLiteral("Droits sur les rapports"), QStyle::SP_VistaShield);
    tbImport = AddStatToolButton(ToolBar, "tbImport", QStringLiteral("Importer des rapports"), QStyle::SP_DialogOpenButton);
    ToolBar->addSeparator();
    tbFind = AddStatToolButton(ToolBar, "tbFind", QStringLiteral("Rechercher un rapport"), QStyle::SP_FileDialogContentsView);
    tbRefresh = AddStatToolButton(ToolBar, "tbRefresh", QStringLiteral("Actualiser"), QStyle::SP_BrowserReload);
    tbSetup = AddStatToolButton(ToolBar, "tbSetup", QStringLiteral("Groupes de rapports"), QStyle::SP_DirIcon);
    tbScript = AddStatToolButton(ToolBar, "tbScript", QStringLiteral("Script SQL"), QStyle::SP_ComputerIcon);
    ToolBar->addSeparator();
    tbClose = AddStatToolButton(ToolBar, "tbClose", QStringLiteral("Fermer"), QStyle::SP_DialogCloseButton);
    layout->addWidget(ToolBar);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    lbGroups = new QListWidget(Splitter);
    lbGroups->setObjectName(QStringLiteral("lbGroups"));
    lvReports = new QTreeWidget(Splitter);
    lvReports->setObjectName(QStringLiteral("lvReports"));
    lvReports->setRootIsDecorated(false);
    lvReports->setUniformRowHeights(true);
    lvReports->setSortingEnabled(false);
    lvReports->setHeaderLabels({QStringLiteral("Description du rapport"), QStringLiteral("Partage"),
                                QStringLiteral("Nom de fichier"), QString::fromUtf8("Комментарий")});
    lvReports->setColumnWidth(0, 180);
    lvReports->setColumnWidth(1, 80);
    lvReports->setColumnWidth(2, 130);
    lvReports->setColumnWidth(3, 100);
    lvReports->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    lvReports->setContextMenuPolicy(Qt::ActionsContextMenu);
    Splitter->addWidget(lbGroups);
    Splitter->addWidget(lvReports);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({170, 590});
    layout->addWidget(Splitter, 1);

    pmReports = new QMenu(this);
    pmReports->setObjectName(QStringLiteral("pmReports"));
    const auto menuItem = [this](const char *name, QToolButton *b) {
        QAction *a = pmReports->addAction(b ? b->toolTip() : QString());
        a->setObjectName(QString::fromLatin1(name));
        lvReports->addAction(a);
        return a;
    };
    mNew = menuItem("mNew", tbNew);
    mEdit = menuItem("mEdit", tbEdit);
    mView = menuItem("mView", tbView);
    mDelete = menuItem("mDelete", tbDelete);
    mInfo = menuItem("mInfo", tbInfo);
    mCopy = menuItem("mCopy", tbCopy);
    mRights = menuItem("mRights", tbRights);
    mGroups = menuItem("mGroups", tbSetup);
    mTables = menuItem("mTables", nullptr);
    mTables->setText(QStringLiteral("Tables des rapports..."));
    mMacros = menuItem("mMacros", nullptr);
    mMacros->setText(QStringLiteral("Macros..."));

    pmView = new QMenu(this);
    pmView->setObjectName(QStringLiteral("pmView"));
    mViewGrid = pmView->addAction(QString::fromUtf8("Таблица"));
    mViewGrid->setObjectName(QStringLiteral("mViewGrid"));
    mViewReport = pmView->addAction(QString::fromUtf8("Отчёт"));
    mViewReport->setObjectName(QStringLiteral("mViewReport"));
    tbView->setMenu(pmView);
    tbView->setPopupMode(QToolButton::MenuButtonPopup);

    pOk = new QWidget(this);
    pOk->setObjectName(QStringLiteral("pOk"));
    auto *okRow = new QHBoxLayout(pOk);
    okRow->setContentsMargins(8, 6, 8, 6);
    cbCopy = new QCheckBox(QString::fromUtf8("Создать копию"), pOk);
    cbCopy->setObjectName(QStringLiteral("cbCopy"));
    cbCopy->setChecked(true);
    cbCopy->setVisible(false);
    okRow->addWidget(cbCopy);
    okRow->addStretch();
    bSelect = new QPushButton(QStringLiteral("OK"), pOk);
    bSelect->setObjectName(QStringLiteral("bSelect"));
    bSelect->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Annuler"), pOk);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    okRow->addWidget(bSelect);
    okRow->addWidget(bCancel);
    pOk->setVisible(false);
    layout->addWidget(pOk);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    lCount = new QLabel(StatusBar);
    lCount->setObjectName(QStringLiteral("lCount"));
    lAccess = new QLabel(QStringLiteral("Full access mode"), StatusBar);
    lAccess->setObjectName(QStringLiteral("lAccess"));
    StatusBar->addWidget(lCount, 1);
    StatusBar->addPermanentWidget(lAccess);
    layout->addWidget(StatusBar);

    connect(lbGroups, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!rebuilding_ && row >= 0)
            ShowGroup(row);
    });
    connect(lvReports, &QTreeWidget::itemChanged, this, &TfStatList::reportRowsChanged);
    connect(lvReports, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(lvReports, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!SelectedReport() || embedded_)
            return;
        if (pOk->isVisible())
            selectClick();
        else if (tbView->isEnabled())
            ViewClick();
    });
    const auto action = [this](auto *sender, auto signal, void (TfStatList::*method)()) {
        connect(sender, signal, this, [this, method] { (this->*method)(); });
    };
    for (auto [button, item, method] :
         {std::tuple{tbNew, mNew, &TfStatList::NewClick}, std::tuple{tbEdit, mEdit, &TfStatList::EditClick},
          std::tuple{tbView, mView, &TfStatList::ViewClick}, std::tuple{tbDelete, mDelete, &TfStatList::DeleteClick},
          std::tuple{tbInfo, mInfo, &TfStatList::InfoClick}, std::tuple{tbRights, mRights, &TfStatList::RightsClick},
          std::tuple{tbSetup, mGroups, &TfStatList::GroupsClick}}) {
        action(button, &QToolButton::clicked, method);
        action(item, &QAction::triggered, method);
    }
    action(tbImport, &QToolButton::clicked, &TfStatList::ImportClick);
    connect(tbCopy, &QToolButton::clicked, this, [this] { CopyClick(false); });
    connect(mCopy, &QAction::triggered, this, [this] { CopyClick(false); });
    connect(tbAdvCopy, &QToolButton::clicked, this, [this] { CopyClick(true); });
    action(tbFind, &QToolButton::clicked, &TfStatList::FindClick);
    action(tbScript, &QToolButton::clicked, &TfStatList::ScriptClick);
    action(mTables, &QAction::triggered, &TfStatList::TablesClick);
    action(mMacros, &QAction::triggered, &TfStatList::MacrosClick);
    connect(mViewGrid, &QAction::triggered, this, [this] {
        RequestedResultKind = 1;
        ViewClick();
    });
    connect(mViewReport, &QAction::triggered, this, [this] {
        RequestedResultKind = 0;
        ViewClick();
    });
    connect(tbRefresh, &QToolButton::clicked, this, &TfStatList::refreshClick);
    connect(tbClose, &QToolButton::clicked, this, &QWidget::close);
    connect(bSelect, &QPushButton::clicked, this, &TfStatList::selectClick);
    connect(bCancel, &QPushButton::clicked, this, [this] { ModalResult = 2; });

    lockIcon_ = StatLockIcon();
    ReportSlot() = this;
    LastCreated() = this;
    const quint8 flags = GetStatListOpenFlags();
    tickedOnly_ = (flags & 1) != 0;
    hideEmpty_ = tickedOnly_ || (flags & 4) != 0;
    if (const TStatRightsClass *cls = GetStatRights(); cls && cls->Create)
        rights_ = cls->Create();
    // Reports move to a group by drag and drop onto the group list or a
    // group's header row.
    if (!tickedOnly_) {
        lvReports->setDragEnabled(true);
        lvReports->setDragDropMode(QAbstractItemView::DragDrop);
        lvReports->setDefaultDropAction(Qt::CopyAction);
        lbGroups->setAcceptDrops(true);
        lbGroups->viewport()->setAcceptDrops(true);
        lbGroups->viewport()->installEventFilter(this);
        lvReports->viewport()->installEventFilter(this);
    }
    SetStatListOpenFlags(0);
}

TfStatList::~TfStatList()
{
    QPointer<TfStatList> &slot = kind_ == 0 ? ReportSlot() : BatchSlot();
    if (slot == this)
        slot = nullptr;
}

void TfStatList::Loaded()
{
    TorvCustomForm::Loaded();
    RestoreFormState(this);
}

QString TfStatList::GetInfoFormClass() const { return QStringLiteral("TfStatInfo"); }

QString TfStatList::FullName(const TStatReport &Report) { return GetFullFileName(Report); }

bool TfStatList::fullAccessNow() const
{
    // Without a rights object nobody is refused viewing and running, but
    // only the administrator changes what every user shares.
    return !tickedOnly_ && Access && Access->IsAdministrator();
}

// ------------------------------------------------------------ loading

void TfStatList::loadGroups()
{
    groups_.clear();
    const QString file = GetStatGroupsIniFileName(kind_);
    std::vector<TGroupRow> rows;
    if (IniFileExists(file)) {
        TIniFileFake ini(file, true);
        TStringList names;
        ini.ReadSection(QStringLiteral("GROUPS"), &names);
        for (int i = 0; i < names.Count(); ++i) {
            const QString key = names.Get(i);
            bool ok = false;
            const int id = key.mid(1).toInt(&ok);
            rows.push_back({ini.ReadString(QStringLiteral("GROUPS"), key, QString()), ok ? id : 0});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TGroupRow &a, const TGroupRow &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    groups_ = std::move(rows);
}

void TfStatList::scanFolder(const QString &Folder, IProgressBarIndicator *Progress)
{
    QDir().mkpath(orvwin::LocalPath(Folder));
    // Each file is opened as it was listed: the name spelled on disk needs
    // no search of the folder for another letter case.
    TStringList files;
    FindFiles(Folder, QStringLiteral("*.INI"), &files);
    if (Progress) {
        Progress->SetPosition(0);
        Progress->SetMax(files.Count());
    }
    for (int i = 0; i < files.Count(); ++i) {
        if (Progress)
            Progress->StepBy(1);
        try {
            TIniFileFake ini(files.Get(i), true);
            if (!ini.SectionExists(QStringLiteral("REPORT")))
                continue;
            int kind = ini.ReadInteger(QStringLiteral("REPORT"), QStringLiteral("ReportKind"), 0);
            if (kind < 0 || kind > 2)
                kind = 0;
            if (kind != kind_)
                continue;
            std::unique_ptr<TStatReport> header = ReadStatReportHeader(Access, ini);
            if (!header || !MayView(*header))
                continue;
            keys_ << FullName(*header);
            reports_.push_back(std::move(header));
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    }
}

void TfStatList::LoadAllReports(int Kind, bool SharedOnly, IProgressBarIndicator *Progress)
{
    if (Kind != kind_) {
        QPointer<TfStatList> &from = kind_ == 0 ? ReportSlot() : BatchSlot();
        QPointer<TfStatList> &to = Kind == 0 ? ReportSlot() : BatchSlot();
        if (&from != &to) {
            if (from == this)
                from = nullptr;
            to = this;
        }
    }
    kind_ = Kind;
    sharedOnly_ = SharedOnly;
    if (SettingsFile.isEmpty()) {
        SettingsFile = KrnEnv().ProgramIniFileName;
        SettingsSection = Kind == 0 ? QStringLiteral("DEFAULT_REPORTS") : QStringLiteral("DEFAULT_BATCH_REPORTS");
    }
    loaded_ = true;
    fullAccess_ = fullAccessNow();
    reports_.clear();
    keys_.clear();
    rebuilding_ = true;
    lvReports->clear();
    rebuilding_ = false;
    loadGroups();
    const QString priv = GetStatReportFolder(false, Kind);
    const QString shared = GetStatReportFolder(true, Kind);
    if (!SharedOnly)
        scanFolder(priv, Progress);
    if (SharedOnly || !statlist_cpp::samePath(priv, shared))
        scanFolder(shared, Progress);
    groups_.insert(groups_.begin(), TGroupRow{LC1->GetConst(3), 0});
    groups_.push_back(TGroupRow{LC1->GetConst(4), -1});
    if (hideEmpty_)
        removeEmptyGroups();
    rebuildGroupList();
}

void TfStatList::RefreshList(int Kind, bool SharedOnly)
{
    std::shared_ptr<IProgressBarIndicator> wait;
    if (Kind == 0)
        if (const TDBAccess::TWaitWindowMaker &maker = TdmKernel::WaitWindowMaker())
            wait = maker(LC1->GetConst(26));
    LoadAllReports(Kind, SharedOnly, wait.get());
}

void TfStatList::SetEmbedded()
{
    embedded_ = true;
    lvReports->setContextMenuPolicy(Qt::NoContextMenu);
    lvReports->setDragEnabled(false);
    lvReports->setDragDropMode(QAbstractItemView::NoDragDrop);
    lvReports->setAcceptDrops(false);
    lbGroups->setAcceptDrops(false);
}

void TfStatList::FilterReports(const std::function<bool(const TStatReport &Report)> &Keep, const QString &Caption)
{
    std::shared_ptr<IProgressBarIndicator> wait;
    if (const TDBAccess::TWaitWindowMaker &maker = TdmKernel::WaitWindowMaker())
        wait = maker(Caption);
    if (wait)
        wait->SetMax(int(reports_.size()));
    for (size_t i = reports_.size(); i-- > 0;) {
        if (wait)
            wait->StepBy(1);
        if (!Keep(*reports_[i])) {
            reports_.erase(reports_.begin() + qsizetype(i));
            keys_.removeAt(qsizetype(i));
        }
    }
    // Groups the filter emptied go as well.
    if (hideEmpty_) {
        removeEmptyGroups();
        rebuildGroupList();
    }
}

bool TfStatList::knownGroup(qint32 ID) const
{
    for (size_t i = 1; i + 1 < groups_.size(); ++i)
        if (groups_[i].ID == ID)
            return true;
    return false;
}

int TfStatList::groupRowOfId(qint32 ID) const
{
    for (size_t i = 1; i + 1 < groups_.size(); ++i)
        if (groups_[i].ID == ID)
            return int(i);
    return -1;
}

void TfStatList::removeEmptyGroups()
{
    for (int row = int(groups_.size()) - 1; row >= 1; --row) {
        const bool last = row == int(groups_.size()) - 1;
        bool any = false;
        for (size_t i = 0; i < reports_.size() && !any; ++i) {
            const TStatReport &r = *reports_[i];
            const bool inGroup = last ? (r.GroupID == 0 || !knownGroup(r.GroupID)) : r.GroupID == groups_[row].ID;
            any = inGroup && (!tickedOnly_ || tickedKey(StatReportKey(r)));
        }
        if (!any)
            groups_.erase(groups_.begin() + row);
    }
}

void TfStatList::rebuildGroupList()
{
    rebuilding_ = true;
    lbGroups->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const TGroupRow &g : groups_)
        new QListWidgetItem(icon, g.Name, lbGroups);
    rebuilding_ = false;
}

// ------------------------------------------------------------ showing

const QStringList &TfStatList::TickList()
{
    if (!tickListRead_) {
        tickListRead_ = true;
        tickList_.clear();
        if (!SettingsFile.isEmpty() && !SettingsSection.isEmpty() && IniFileExists(SettingsFile)) {
            TIniFileFake ini(SettingsFile, true);
            TStringList names;
            ini.ReadSection(SettingsSection, &names);
            for (int i = 0; i < names.Count(); ++i)
                tickList_ << ini.ReadString(SettingsSection, names.Get(i), QString());
        }
    }
    return tickList_;
}

bool TfStatList::tickedKey(const QString &Key)
{
    for (const QString &v : TickList())
        if (statlist_cpp::sameReport(v, Key))
            return true;
    return false;
}

void TfStatList::SaveCheckedState()
{
    TickList();
    for (int i = 0; i < lvReports->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvReports->topLevelItem(i);
        const TStatReport *r = RowReport(item);
        if (!r)
            continue;
        const QString key = StatReportKey(*r);
        if (item->checkState(0) == Qt::Checked) {
            if (!tickedKey(key))
                tickList_ << key;
        } else {
            tickList_.removeIf([&key](const QString &v) { return statlist_cpp::sameReport(v, key); });
        }
    }
}

TStatReport *TfStatList::RowReport(const QTreeWidgetItem *Item) const
{
    if (!Item)
        return nullptr;
    const QVariant v = Item->data(0, statlist_cpp::ReportRole);
    if (!v.isValid())
        return nullptr;
    const int i = v.toInt();
    return i >= 0 && i < int(reports_.size()) ? reports_[size_t(i)].get() : nullptr;
}

TStatReport *TfStatList::SelectedReport() const
{
    return lvReports->topLevelItemCount() > 0 ? RowReport(lvReports->currentItem()) : nullptr;
}

void TfStatList::fillGroup(int Row)
{
    const bool last = Row == int(groups_.size()) - 1;
    auto *header = new QTreeWidgetItem(lvReports);
    header->setText(0, groups_[size_t(Row)].Name);
    header->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    header->setData(0, statlist_cpp::GroupRole, Row);
    QFont bold = header->font(0);
    bold.setBold(true);
    header->setFont(0, bold);
    header->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    std::vector<int> rows;
    for (size_t i = 0; i < reports_.size(); ++i) {
        const TStatReport &r = *reports_[i];
        const bool inGroup = last ? (r.GroupID == 0 || !knownGroup(r.GroupID)) : r.GroupID == groups_[size_t(Row)].ID;
        if (inGroup && (!tickedOnly_ || tickedKey(StatReportKey(r))))
            rows.push_back(int(i));
    }
    // Within a group the reports follow by title, letter case ignored.
    std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
        return QString::localeAwareCompare(reports_[size_t(a)]->Title.toUpper(),
                                           reports_[size_t(b)]->Title.toUpper()) < 0;
    });
    for (int i : rows) {
        const TStatReport &r = *reports_[size_t(i)];
        auto *item = new QTreeWidgetItem(lvReports);
        item->setText(0, r.Title);
        item->setText(1, LC1->GetConst(r.Shared ? 10 : 9));
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setText(2, r.Name);
        item->setText(3, r.Comment);
        item->setIcon(0, r.Locked ? lockIcon_ : style()->standardIcon(QStyle::SP_FileIcon));
        item->setData(0, statlist_cpp::ReportRole, i);
        if (embedded_) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            continue;
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       (MayMove(r) ? Qt::ItemIsDragEnabled : Qt::NoItemFlags));
        item->setCheckState(0, tickedKey(StatReportKey(r)) ? Qt::Checked : Qt::Unchecked);
    }
    if (rows.empty() && hideEmpty_)
        delete header;
}

void TfStatList::ShowGroup(int Row)
{
    if (Row < 0 || Row >= int(groups_.size()))
        return;
    SaveCheckedState();
    rebuilding_ = true;
    lvReports->clear();
    if (Row != 0) {
        currentGroup_ = groups_[size_t(Row)].Name;
        fillGroup(Row);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        currentGroup_.clear();
        for (int r = 1; r < int(groups_.size()); ++r)
            fillGroup(r);
        QApplication::restoreOverrideCursor();
    }
    rebuilding_ = false;
    if (lbGroups->currentRow() != Row) {
        rebuilding_ = true;
        lbGroups->setCurrentRow(Row);
        rebuilding_ = false;
    }
    int count = 0;
    for (int i = 0; i < lvReports->topLevelItemCount(); ++i)
        count += RowReport(lvReports->topLevelItem(i)) ? 1 : 0;
    lCount->setText(QStringLiteral("%1 / %2").arg(QString::number(count), QString::number(reports_.size())));
    UpdateButtons();
}

void TfStatList::reportRowsChanged(QTreeWidgetItem *Item, int Column)
{
    if (rebuilding_ || Column != 0 || !RowReport(Item))
        return;
    if (tickedOnly_ && Item->checkState(0) != Qt::Checked) {
        rebuilding_ = true;
        Item->setCheckState(0, Qt::Checked);
        rebuilding_ = false;
    }
}

void TfStatList::SelectReport(const TStatReport *Report)
{
    if (!Report)
        return;
    const int lastRow = int(groups_.size()) - 1;
    const int shown = lbGroups->currentRow();
    const bool stays = shown == 0 || (shown == lastRow && (Report->GroupID == 0 || !knownGroup(Report->GroupID)));
    if (!stays) {
        const int row = groupRowOfId(Report->GroupID);
        ShowGroup(row < 0 || Report->GroupID == 0 ? lastRow : row);
    }
    for (int i = 0; i < lvReports->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvReports->topLevelItem(i);
        if (RowReport(item) == Report) {
            lvReports->setCurrentItem(item);
            lvReports->scrollToItem(item);
            if (isVisible())
                lvReports->setFocus();
            break;
        }
    }
    UpdateButtons();
}

// ------------------------------------------------------------ rights

bool TfStatList::MayView(const TStatReport &Report)
{
    if (tickedOnly_)
        return false;
    if (fullAccess_ || !rights_)
        return true;
    return rights_->CanUseReport(FullName(Report));
}

bool TfStatList::MayEdit(const TStatReport &Report)
{
    if (tickedOnly_)
        return false;
    if (fullAccess_)
        return true;
    if (!rights_)
        return !Report.Shared;
    return rights_->CanChangeReport(FullName(Report), Report.Shared);
}

bool TfStatList::MayDelete(const TStatReport &Report)
{
    if (tickedOnly_)
        return false;
    bool allowed = fullAccess_ || (rights_ ? rights_->CanDeleteReport(FullName(Report), Report.Shared) : !Report.Shared);
    if (allowed && OnMayDelete)
        OnMayDelete(FullName(Report), allowed);
    return allowed;
}

bool TfStatList::MayCreate(bool Shared)
{
    if (fullAccess_)
        return true;
    if (!rights_)
        return !Shared;
    return rights_->CanCreateReport(Shared);
}

bool TfStatList::MayChange(const TStatReport &Report)
{
    return MayEdit(Report) && (!Report.Locked || IsStatReportUnlockEnabled());
}

quint8 TfStatList::ModelRights(const TStatReport &Report)
{
    if (tickedOnly_)
        return 0;
    if (fullAccess_ || !rights_)
        return 3;
    return rights_->ReportLookRights(FullName(Report));
}

int TfStatList::GetCreateScope()
{
    int scope = 0;
    if (!rights_)
        scope = fullAccess_ ? 3 : 1;
    else
        scope = ((rights_->AccessMask(true) & 4) ? 2 : 0) | ((rights_->AccessMask(false) & 4) ? 1 : 0);
    if (scope == 0)
        ShowRightsError(QString(), LC1->GetConst(15));
    return scope;
}

void TfStatList::UpdateButtons()
{
    TStatReport *r = SelectedReport();
    const bool sel = r != nullptr;
    const bool createSome = MayCreate(true) || MayCreate(false);
    tbNew->setEnabled(loaded_ && Access && createSome);
    tbEdit->setEnabled(sel && Access && MayEdit(*r));
    tbView->setEnabled(sel && Access && MayView(*r));
    tbDelete->setEnabled(sel && MayDelete(*r));
    tbInfo->setEnabled(sel && fullAccess_);
    tbCopy->setEnabled(sel && createSome);
    tbAdvCopy->setEnabled(sel && createSome);
    const bool rightsEdit = rights_ && sel && (fullAccess_ || statlist_cpp::userRight(QStringLiteral("dskCfgRepRightEdit")));
    tbRights->setEnabled(rightsEdit);
    tbImport->setEnabled(rightsEdit);
    statlist_cpp::setButtonVisible(ToolBar, tbImport, rightsEdit);
    mGroups->setEnabled(fullAccess_);
    bSelect->setEnabled(sel);
    lAccess->setVisible(fullAccess_);
    mEdit->setEnabled(tbEdit->isEnabled());
    mView->setEnabled(tbView->isEnabled());
    mDelete->setEnabled(tbDelete->isEnabled());
    mInfo->setEnabled(tbInfo->isEnabled());
    mCopy->setEnabled(tbCopy->isEnabled());
    mNew->setEnabled(tbNew->isEnabled());
    mRights->setEnabled(tbRights->isEnabled());
    mTables->setEnabled(tbInfo->isEnabled() && Access);
    mMacros->setEnabled(tbInfo->isEnabled() && Access);
    mViewGrid->setVisible(kind_ == 0);
    if (mDescription)
        mDescription->setEnabled(sel && Access);
    if (!Access || !Server) {
        if (pOk->isVisible()) {
            tbNew->setEnabled(false);
            tbEdit->setEnabled(false);
            tbView->setEnabled(false);
            tbScript->setEnabled(false);
        }
    }
}

// ------------------------------------------------------------ show, close

void TfStatList::selectStartupGroup()
{
    int id = 0;
    if (!SettingsFile.isEmpty() && IniFileExists(SettingsFile)) {
        TIniFileFake ini(SettingsFile, true);
        id = ini.ReadInteger(QStringLiteral("STARTUP"), statlist_cpp::startupKey(kind_), 0);
    }
    int row = 0;
    if (id == -1)
        row = int(groups_.size()) - 1;
    else if (id != 0) {
        row = groupRowOfId(id);
        if (row < 0)
            row = int(groups_.size()) - 1;
    }
    ShowGroup(row);
}

void TfStatList::showEvent(QShowEvent *event)
{
    TorvCustomForm::showEvent(event);
    if (shownOnce_ || ShowHandlerOff)
        return;
    shownOnce_ = true;
    RequestedResultKind = -1;
    if (kind_ == 1) {
        setWindowTitle(LC1->GetConst(14));
        tbAdvCopy->setToolTip(LC1->GetConst(20));
    } else if (kind_ == 2) {
        setWindowTitle(LC1->GetConst(18));
        tbAdvCopy->setToolTip(LC1->GetConst(22));
    } else {
        tbAdvCopy->setToolTip(LC1->GetConst(21));
    }
    if (!loaded_) {
        // Shown without its reports: only Close stays.
        for (QToolButton *b : ToolBar->findChildren<QToolButton *>())
            b->setEnabled(b == tbClose);
        return;
    }
    Splitter->setSizes({groupsWidth_, std::max(100, width() - groupsWidth_)});
    selectStartupGroup();
    const bool admin = Access && Access->IsAdministrator();
    statlist_cpp::setButtonVisible(ToolBar, tbSetup, admin);
    statlist_cpp::setButtonVisible(ToolBar, tbScript, admin);
    if (kind_ == 0 && !mDescription && statlist_cpp::userRight(QStringLiteral("dskCanEditDescriptionResource"))) {
        mDescription = pmReports->addAction(QString::fromUtf8("Описание ресурса..."));
        mDescription->setObjectName(QStringLiteral("mDescription"));
        lvReports->addAction(mDescription);
        connect(mDescription, &QAction::triggered, this, &TfStatList::DescriptionClick);
        UpdateButtons();
    }
    if (const QScreen *s = screen())
        setMaximumSize(s->availableSize());
    adjustCommentColumn();
}

void TfStatList::WriteClosingState()
{
    // An embedded list keeps no state of its own.
    if (closingWritten_ || !loaded_ || embedded_)
        return;
    closingWritten_ = true;
    SaveCheckedState();
    if (!SettingsFile.isEmpty() && !SettingsSection.isEmpty()) {
        // The entries of reports this window did not scan (the private
        // ones in a shared-only window) are kept as they were.
        QStringList kept;
        for (const QString &v : std::as_const(tickList_)) {
            QString t, f;
            bool shared = true;
            if (sharedOnly_ && SplitStatReportKey(v, t, shared, f) && !shared)
                kept << v;
        }
        TIniFileFake ini(SettingsFile);
        ini.EraseSection(SettingsSection);
        int n = 0;
        for (const auto &r : reports_) {
            const QString key = StatReportKey(*r);
            if (tickedKey(key))
                ini.WriteString(SettingsSection, QStringLiteral("REP_%1").arg(++n), key);
        }
        for (const QString &v : std::as_const(kept))
            ini.WriteString(SettingsSection, QStringLiteral("REP_%1").arg(++n), v);
        const int row = lbGroups->currentRow();
        if (row >= 0 && row < int(groups_.size())) {
            const int id = row == 0 ? 0 : row == int(groups_.size()) - 1 ? -1 : groups_[size_t(row)].ID;
            ini.WriteInteger(QStringLiteral("STARTUP"), statlist_cpp::startupKey(kind_), id);
        }
        ini.UpdateFile();
    }
    SaveFormState(this);
    if (OnCloseHook)
        OnCloseHook(this);
}

void TfStatList::closeEvent(QCloseEvent *event)
{
    TorvCustomForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    WriteClosingState();
    if (FreeOnClose)
        deleteLater();
}

void TfStatList::adjustCommentColumn()
{
    int w = lvReports->viewport()->width();
    for (int i = 0; i < 3; ++i)
        w -= lvReports->columnWidth(i) + 2;
    if (w > 40)
        lvReports->setColumnWidth(3, w);
}

void TfStatList::resizeEvent(QResizeEvent *event)
{
    TorvCustomForm::resizeEvent(event);
    if (isVisible())
        adjustCommentColumn();
}

void TfStatList::refreshClick()
{
    FreeIniFileCash();
    if (auto *storage = dynamic_cast<TStatReportsDataStorage *>(GetStatReportsDataStorage()))
        storage->Clear();
    const int row = lbGroups->currentRow();
    const qint32 id = row > 0 && row < int(groups_.size()) ? groups_[size_t(row)].ID : 0;
    const bool last = row > 0 && row == int(groups_.size()) - 1;
    SaveCheckedState();
    RefreshList(kind_, false);
    int again = 0;
    if (last)
        again = int(groups_.size()) - 1;
    else if (id != 0)
        again = std::max(0, groupRowOfId(id));
    ShowGroup(again);
}

void TfStatList::selectClick()
{
    if (!SelectedReport())
        return;
    // A batch item is chosen as a new copy of it when asked; without the
    // copy the chooser stays open.
    if (kind_ == 2 && !cbCopy->isHidden() && cbCopy->isChecked() && !CopyClick(false))
        return;
    ModalResult = 1;
}

// ------------------------------------------------------------ window state

// Until the window shows, the splitter is not laid out: the width asked for
// is kept and given to it when the window shows.
int TfStatList::GroupsWidth() const { return shownOnce_ ? Splitter->sizes().value(0) : groupsWidth_; }

void TfStatList::SetGroupsWidth(int value)
{
    if (value <= 0)
        return;
    groupsWidth_ = value;
    const QList<int> sizes = Splitter->sizes();
    const int total = shownOnce_ ? sizes.value(0) + sizes.value(1) : width();
    Splitter->setSizes({value, std::max(100, total - value)});
}

int TfStatList::ReportColumnCount() const { return lvReports->columnCount(); }
int TfStatList::ReportColumnWidth(int index) const { return lvReports->columnWidth(index); }
void TfStatList::SetReportColumnWidth(int index, int value)
{
    if (index >= 0 && index < lvReports->columnCount() && value > 0)
        lvReports->setColumnWidth(index, value);
}

// ------------------------------------------------------------ choosers

bool ChooseStatReport(TDBAccess *Access, TReportServer *Server, bool SharedOnly, int Kind,
                      std::unique_ptr<TStatReport> &Report)
{
    Report.reset();
    auto *list = CreateForm<TfStatList>();
    const std::unique_ptr<TfStatList> owner(list);
    list->FreeOnClose = false;
    list->Access = Access;
    list->Server = Server;
    list->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint);
    list->StatusBar->setVisible(false);
    list->pOk->setVisible(true);
    list->cbCopy->setVisible(Kind == 2);
    if (!Access || !Server)
        list->ToolBar->setVisible(false);
    list->LoadAllReports(Kind, SharedOnly);
    const int result = list->ShowModal();
    if (result == 1)
        if (const TStatReport *chosen = list->SelectedReport())
            Report = CloneStatReport(*chosen);
    list->WriteClosingState();
    return Report != nullptr;
}

QString SelectStatReportFile(int Kind, bool SharedOnly)
{
    std::unique_ptr<TStatReport> report;
    if (!ChooseStatReport(nullptr, nullptr, SharedOnly, Kind, report))
        return QString();
    return report->Name + QStringLiteral(".ini");
}
