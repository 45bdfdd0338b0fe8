#include "orv_lib/stat/ui/list/statinfo.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/stat/batch/batchtree.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/list/statgroup.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/list/statitemusage.h"
#include "orv_lib/stat/ui/list/statopen.h"

#include <QtCore/QDir>
#include <QtGui/QPalette>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace statinfo_cpp {

QStringList texts()
{
    return {QString::fromUtf8("0=Etat statistique"),
            QString::fromUtf8("1=Copier le rapport"),
            QString::fromUtf8("2=Пакет"),
            QString::fromUtf8("3=Копировать пакет"),
            QString::fromUtf8("4=Файл с таким именем уже существует. Желаете ли Вы его заменить ?"),
            QString::fromUtf8("5=Файл уже существует."),
            QString::fromUtf8("6=Копировать в пакетные запросы"),
            QString::fromUtf8("7=Копировать в простые запросы"),
            QString::fromUtf8("8=Файл '%s' уже использован для другого элемента запроса."),
            QString::fromUtf8("9=Название '%s' уже использовано для другого элемента запроса."),
            QString::fromUtf8("10=Укажите пожалуйста имя элемента пакета.")};
}

// The error box of a file: the application title, the text and the file
// in square brackets.
void fileError(const QString &Text, const QString &FileName)
{
    OrvMessageBox(Text + QStringLiteral("\n[") + FileName + QLatin1Char(']'), KrnEnv().ApplicationTitle, mtError,
                  {mbOK}, 0);
}

// Another row than Except that takes the value: its new value when marked,
// its own when not.
bool takenByAnother(const std::vector<TCopyBatchItemRow> &Rows, int Except, const QString &Value,
                    QString TCopyBatchItemRow::*Own, QString TCopyBatchItemRow::*New)
{
    for (const TCopyBatchItemRow &r : Rows)
        if (r.ID != Except && (r.IsCopy ? r.*New : r.*Own).compare(Value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace statinfo_cpp

TfStatInfo::TfStatInfo(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("fStatInfo"));
    // A dialog of its owner window, not a part of it.
    setWindowFlags(Qt::Dialog);
    setWindowTitle(QStringLiteral("Etat statistique"));
    resize(460, 300);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(statinfo_cpp::texts());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(9, 9, 9, 0);
    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lTitle = label("lTitle", QStringLiteral("Titre :"));
    eTitle = new TorvMultiLangEdit(this);
    eTitle->setObjectName(QStringLiteral("eTitle"));
    lTitle->setBuddy(eTitle);
    lFiles = label("lFiles", QStringLiteral("Fichiers :"));
    eMask = new QLineEdit(this);
    eMask->setObjectName(QStringLiteral("eMask"));
    lFiles->setBuddy(eMask);
    lGroup = label("lGroup", QStringLiteral("Groupe :"));
    cbGroup = new QComboBox(this);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    lGroup->setBuddy(cbGroup);
    grid->addWidget(lTitle, 0, 0);
    grid->addWidget(eTitle, 0, 1);
    grid->addWidget(lFiles, 1, 0);
    grid->addWidget(eMask, 1, 1);
    grid->addWidget(lGroup, 2, 0);
    grid->addWidget(cbGroup, 2, 1);

    auto *flags = new QHBoxLayout;
    cbGlobal = new QCheckBox(this);
    cbGlobal->setObjectName(QStringLiteral("cbGlobal"));
    lGlobal = label("lGlobal", QString::fromUtf8("Etat partagé"));
    cbLocked = new QCheckBox(this);
    cbLocked->setObjectName(QStringLiteral("cbLocked"));
    lLocked = label("lLocked", QStringLiteral("Bloquer"));
    imgLock = label("imgLock", QString());
    imgLock->setPixmap(StatLockIcon().pixmap(16, 16));
    flags->addWidget(cbGlobal);
    flags->addWidget(lGlobal);
    flags->addSpacing(24);
    flags->addWidget(cbLocked);
    flags->addWidget(lLocked);
    flags->addWidget(imgLock);
    flags->addStretch();
    grid->addLayout(flags, 3, 1);

    lComment = label("lComment", QStringLiteral("Commentaire :"));
    lComment->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    eComment = new QPlainTextEdit(this);
    eComment->setObjectName(QStringLiteral("eComment"));
    lComment->setBuddy(eComment);
    grid->addWidget(lComment, 4, 0);
    grid->addWidget(eComment, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    layout->addLayout(grid, 1);

    pnlCopyBatchItems = new QWidget(this);
    pnlCopyBatchItems->setObjectName(QStringLiteral("pnlCopyBatchItems"));
    auto *items = new QVBoxLayout(pnlCopyBatchItems);
    items->setContentsMargins(9, 0, 9, 0);
    gCopyBatchItems = new QTableWidget(0, 5, pnlCopyBatchItems);
    gCopyBatchItems->setObjectName(QStringLiteral("gCopyBatchItems"));
    gCopyBatchItems->setHorizontalHeaderLabels({QString::fromUtf8("Копировать"), QString::fromUtf8("Файл"),
                                                QString::fromUtf8("Название"), QString::fromUtf8("Файл"),
                                                QString::fromUtf8("Название")});
    gCopyBatchItems->verticalHeader()->hide();
    gCopyBatchItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gCopyBatchItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    gCopyBatchItems->setSelectionMode(QAbstractItemView::SingleSelection);
    items->addWidget(gCopyBatchItems);
    pnlCopyBatchItems->setVisible(false);
    layout->addWidget(pnlCopyBatchItems, 1);
    connect(gCopyBatchItems, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0)
            ToggleCopyItem(row);
    });

    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Annuler"));
    btnShowBatchItemUsage = statdialogs::Button(this, "btnShowBatchItemUsage", QString::fromUtf8("Показать использование"));
    btnShowBatchItemUsage->setVisible(false);
    layout->addWidget(statdialogs::ButtonPanel(this, "pBottom", {btnShowBatchItemUsage, bOk, bCancel}));
    connect(btnShowBatchItemUsage, &QPushButton::clicked, this, [this] {
        if (item_)
            ShowBatchItemUsage(*item_, Access, Server, this);
    });

    for (QWidget *w : {static_cast<QWidget *>(imgLock), static_cast<QWidget *>(lLocked),
                       static_cast<QWidget *>(lGlobal)})
        w->installEventFilter(this);
    connect(eMask, &QLineEdit::editingFinished, this, &TfStatInfo::NameExit);
    connect(eMask, &QLineEdit::textChanged, this, &TfStatInfo::UpdateState);
    connect(cbGlobal, &QCheckBox::toggled, this, &TfStatInfo::UpdateState);
    connect(bOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { ModalResult = 2; });
}

TfStatInfo::~TfStatInfo() = default;

void TfStatInfo::Setup(int Mode, const TStatReport &Report, int CreateScope)
{
    mode_ = Mode;
    kind_ = Report.Kind;
    const bool copy = Mode == 2 || Mode == 3;
    if (Mode == 3 && kind_ != 1)
        kind_ = kind_ == 2 ? 0 : 2;
    sourceName_ = copy ? Report.Name : QString();
    sourceFile_ = copy && !Report.Name.isEmpty() ? GetFullFileName(Report) : QString();
    sourceShared_ = Report.Shared;
    item_ = Report.Kind == 2 && Mode != 1 && !Report.Name.isEmpty() ? CloneStatReport(Report) : nullptr;
    btnShowBatchItemUsage->setVisible(item_ != nullptr);
    eTitle->SetMultiLangValue(Report.ReportName.isEmpty() ? Report.Title : Report.ReportName);
    eMask->setText(Report.Name);
    cbGroup->clear();
    std::vector<TStatGroupRow> groups = ReadStatGroups(GetStatGroupsIniFileName(kind_));
    std::stable_sort(groups.begin(), groups.end(), [](const TStatGroupRow &a, const TStatGroupRow &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    for (const TStatGroupRow &g : groups)
        cbGroup->addItem(g.Name, g.ID);
    cbGroup->setCurrentIndex(Report.GroupID != 0 ? cbGroup->findData(Report.GroupID) : -1);
    // A scope the user may not create in is not offered.
    bool shared = Report.Shared || Mode == 3;
    if (copy && CreateScope == 2)
        shared = true;
    else if (copy && CreateScope == 1)
        shared = false;
    cbGlobal->setChecked(shared);
    cbGlobal->setEnabled(CreateScope == 3 && Mode != 0);
    cbLocked->setChecked(Report.Locked && !copy);
    cbLocked->setEnabled(false);
    imgLock->setVisible(Report.Locked && !copy);
    eComment->setPlainText(Report.Comment);
    eMask->setEnabled(Report.Name.isEmpty() || copy);
    createScope_ = CreateScope;
    CopyItems.clear();
    if (Mode == 2 && Report.Kind == 1)
        fillCopyItems(Report);
    showCopyItems();
    pnlCopyBatchItems->setVisible(Mode == 2 && Report.Kind == 1);
    if (Mode == 2)
        setWindowTitle(LC1->GetConst(kind_ == 1 ? 3 : 1));
    else if (Mode == 3)
        setWindowTitle(LC1->GetConst(Report.Kind == 2 ? 7 : 6));
    else
        setWindowTitle(LC1->GetConst(kind_ == 1 ? 2 : 0));
    UpdateState();
}

QString TfStatInfo::TargetFileName() const
{
    return GetStatReportFolder(cbGlobal->isChecked(), kind_) + eMask->text() + QStringLiteral(".ini");
}

bool TfStatInfo::NameValid() const
{
    const QString name = eMask->text().trimmed();
    if (name.isEmpty())
        return false;
    // A copy takes another name, except a private report copied into the
    // shared root.
    if (mode_ == 2 && name.compare(sourceName_, Qt::CaseInsensitive) == 0 &&
        !(!sourceShared_ && cbGlobal->isChecked()))
        return false;
    return !(cbGlobal->isChecked() && name.compare(QLatin1String("groups"), Qt::CaseInsensitive) == 0);
}

void TfStatInfo::NameExit()
{
    if (eMask->isEnabled() && !eMask->text().isEmpty()) {
        const QString id = TransliterateToIdentifier(eMask->text());
        if (id != eMask->text())
            eMask->setText(id);
    }
}

void TfStatInfo::UpdateState()
{
    const bool valid = NameValid();
    if (mode_ == 2 || mode_ == 3) {
        const bool same = eMask->text().trimmed().compare(sourceName_, Qt::CaseInsensitive) == 0;
        QPalette p = lFiles->palette();
        p.setColor(QPalette::WindowText, same ? QColor(Qt::red) : QColor(0, 0, 128));
        lFiles->setPalette(p);
    }
    bOk->setEnabled(valid);
    cbGroup->setEnabled(valid);
}

bool TfStatInfo::OkClick()
{
    NameExit();
    if (!NameValid())
        return false;
    if (mode_ != 0) {
        const QString target = TargetFileName();
        try {
            CheckStatReportName(eMask->text() + QStringLiteral(".ini"));
        } catch (const Exception &e) {
            statinfo_cpp::fileError(e.Message(), target);
            return false;
        }
        const bool reserved = cbGlobal->isChecked() && eMask->text().compare(QLatin1String("groups"), Qt::CaseInsensitive) == 0;
        // Where both roots are one folder a copy could point to its own
        // source: that file is never replaced.
        const bool isSource = !sourceFile_.isEmpty() &&
                              orvwin::LocalPath(sourceFile_).compare(orvwin::LocalPath(target), Qt::CaseInsensitive) == 0;
        if (reserved || isSource || (mode_ == 1 && IniFileExists(target))) {
            statinfo_cpp::fileError(LC1->GetConst(5), target);
            return false;
        }
        if (mode_ != 1 && IniFileExists(target)) {
            if (OrvMessageBox(LC1->GetConst(4) + QStringLiteral("\n[") + target + QLatin1Char(']'),
                              KrnEnv().ApplicationTitle, mtConfirmation, {mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
                return false;
            if (!HeaderOnly)
                DeleteFiles(LoadStatReportFile(nullptr, target));
        }
    }
    ModalResult = 1;
    return true;
}

void TfStatInfo::Propose(const TStatReport &Report)
{
    eTitle->SetMultiLangValue(Report.ReportName.isEmpty() ? Report.Title : Report.ReportName);
    eMask->setText(Report.Name);
    cbGroup->setCurrentIndex(Report.GroupID != 0 ? cbGroup->findData(Report.GroupID) : -1);
    if (cbGlobal->isEnabled())
        cbGlobal->setChecked(Report.Shared);
    eComment->setPlainText(Report.Comment);
    UpdateState();
}

void TfStatInfo::fillCopyItems(const TStatReport &Batch)
{
    TBatchTreeStorage tree;
    tree.LoadFromReport(Batch);
    for (int i = 0; i < tree.GetCount(); ++i) {
        const TBatchTreeItemDescr node = tree.GetItem(i);
        if (!node.Valid || node.ReportFile.isEmpty())
            continue;
        TCopyBatchItemRow row;
        row.ID = int(CopyItems.size()) + 1;
        row.KeyName = node.Name;
        row.FileName = ChangeFileExt(node.ReportFile, QStringLiteral(".ini"));
        row.ReportName = node.Caption;
        row.IsGlobal = node.Shared;
        CopyItems.push_back(std::move(row));
    }
}

void TfStatInfo::showCopyItems()
{
    QTableWidget *g = gCopyBatchItems;
    g->setRowCount(int(CopyItems.size()));
    // Rows not marked for copying are grey.
    const QColor grey(128, 128, 128);
    for (int r = 0; r < int(CopyItems.size()); ++r) {
        const TCopyBatchItemRow &row = CopyItems[size_t(r)];
        const QStringList texts{QString(), row.FileName, row.ReportName, row.IsCopy ? row.NewFileName : QString(),
                                row.IsCopy ? row.NewReportName : QString()};
        for (int c = 0; c < texts.size(); ++c) {
            auto *cell = new QTableWidgetItem(texts[c]);
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c == 0)
                cell->setCheckState(row.IsCopy ? Qt::Checked : Qt::Unchecked);
            if (!row.IsCopy)
                cell->setForeground(grey);
            g->setItem(r, c, cell);
        }
    }
    g->resizeColumnsToContents();
    // The grid fits its columns and up to eight rows.
    int columns = 2 * g->frameWidth();
    for (int c = 0; c < g->columnCount(); ++c)
        columns += g->columnWidth(c);
    const int rowHeight = g->rowCount() > 0 ? g->rowHeight(0) : g->verticalHeader()->defaultSectionSize();
    const int rows = std::clamp(g->rowCount(), 1, 8);
    g->setMinimumSize(columns + g->verticalScrollBar()->sizeHint().width(),
                      2 * g->frameWidth() + g->horizontalHeader()->sizeHint().height() + rows * rowHeight);
    if (!CopyItems.empty()) {
        const QMargins m = pnlCopyBatchItems->layout()->contentsMargins();
        const int least = g->minimumWidth() + m.left() + m.right();
        setMinimumWidth(std::max(minimumWidth(), least));
        resize(std::max(width(), least), height());
    }
}

void TfStatInfo::ToggleCopyItem(int Row)
{
    if (Row < 0 || Row >= int(CopyItems.size()))
        return;
    TCopyBatchItemRow &row = CopyItems[size_t(Row)];
    if (row.IsCopy) {
        row.IsCopy = false;
        showCopyItems();
        return;
    }
    const QString sourceFile = GetStatReportFolder(row.IsGlobal, 2) + row.FileName;
    if (!row.Src) {
        try {
            CheckStatReportName(row.FileName);
            row.Src = LoadStatReportFile(nullptr, sourceFile);
        } catch (const Exception &e) {
            statinfo_cpp::fileError(e.Message(), sourceFile);
            return;
        }
    }
    std::shared_ptr<TStatReport> proposal = row.Dest;
    for (;;) {
        std::unique_ptr<TfStatInfo> form = CreateStatInfoForm(FormClass, this);
        form->HeaderOnly = true;
        form->Setup(2, *row.Src, createScope_);
        if (proposal)
            form->Propose(*proposal);
        if (form->ShowModal() != 1)
            return;
        proposal = StatCopyHeader(*row.Src, *form);
        const QString file = proposal->Name + QStringLiteral(".ini");
        const QString title = proposal->Title.trimmed();
        QString error;
        if (title.isEmpty())
            error = LC1->GetConst(10);
        else if (statinfo_cpp::takenByAnother(CopyItems, row.ID, file, &TCopyBatchItemRow::FileName,
                                              &TCopyBatchItemRow::NewFileName))
            error = LC1->GetConst(8).replace(QStringLiteral("%s"), file);
        else if (statinfo_cpp::takenByAnother(CopyItems, row.ID, title, &TCopyBatchItemRow::ReportName,
                                              &TCopyBatchItemRow::NewReportName))
            error = LC1->GetConst(9).replace(QStringLiteral("%s"), title);
        if (error.isEmpty())
            break;
        OrvMessageBox(error, KrnEnv().ApplicationTitle, mtError, {mbOK}, 0);
    }
    row.Dest = proposal;
    row.NewFileName = proposal->Name + QStringLiteral(".ini");
    row.NewReportName = proposal->Title;
    row.IsCopy = true;
    showCopyItems();
}

bool TfStatInfo::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        const auto *m = static_cast<QMouseEvent *>(Event);
        const Qt::KeyboardModifiers shift = m->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                              Qt::AltModifier | Qt::MetaModifier);
        if (m->button() == Qt::RightButton && shift == (Qt::ControlModifier | Qt::AltModifier)) {
            cbLocked->setEnabled(true);
            return true;
        }
    }
    return TorvCustomForm::eventFilter(Watched, Event);
}

QString TfStatInfo::InfoName() const { return eMask->text(); }
QString TfStatInfo::InfoReportName() const { return eTitle->GetMultiLangValue(); }
QString TfStatInfo::InfoTitle() const { return eTitle->Edit()->text(); }
qint32 TfStatInfo::InfoGroupID() const { return cbGroup->currentIndex() >= 0 ? cbGroup->currentData().toInt() : 0; }
bool TfStatInfo::InfoShared() const { return cbGlobal->isChecked(); }
bool TfStatInfo::InfoLocked() const { return cbLocked->isChecked(); }
QString TfStatInfo::InfoComment() const { return eComment->toPlainText(); }

// ------------------------------------------------------------ the flows

std::unique_ptr<TfStatInfo> CreateStatInfoForm(const QString &FormClass, QWidget *Parent)
{
    RegisterFormClass<TfStatInfo>();
    const TClassProperties *cls = GetTranslator()->FindProperties(FormClass);
    QObject *made = cls && cls->Creator ? cls->Creator(Parent) : nullptr;
    auto *form = dynamic_cast<TfStatInfo *>(made);
    if (!form) {
        delete made;
        throw Exception(QStringLiteral("\"%1\" is not a report information form").arg(FormClass));
    }
    try {
        RunFactoryPhases(form);
    } catch (...) {
        delete form;
        throw;
    }
    return std::unique_ptr<TfStatInfo>(form);
}

void SaveStatReportHeader(TStatReport &Report)
{
    Report.Folder = GetFolder(Report);
    const QString file = GetFullFileName(Report);
    QDir().mkpath(orvwin::LocalPath(Report.Folder));
    {
        TIniFileFake ini(file);
        WriteHeader(Report, ini);
        ini.UpdateFile();
    }
    Report.FileName = file;
}

std::unique_ptr<TStatReport> NewStatReport(const QString &FormClass, qint32 GroupID, int Kind, int CreateScope,
                                           QWidget *Parent)
{
    std::unique_ptr<TStatReport> report = CreateStatReport(QString(), QString(), Kind, false, CreateScope == 2, GroupID);
    std::unique_ptr<TfStatInfo> form = CreateStatInfoForm(FormClass, Parent);
    form->Setup(1, *report, CreateScope);
    if (form->ShowModal() != 1)
        return nullptr;
    AssignFromInfoForm(*report, form.get());
    SaveStatReportHeader(*report);
    return report;
}

bool EditStatReportProperties(const QString &FormClass, TStatReport &Report, int CreateScope, QWidget *Parent)
{
    std::unique_ptr<TfStatInfo> form = CreateStatInfoForm(FormClass, Parent);
    form->Setup(0, Report, CreateScope);
    if (form->ShowModal() != 1)
        return false;
    AssignFromInfoForm(Report, form.get());
    SaveStatReportHeader(Report);
    return true;
}
