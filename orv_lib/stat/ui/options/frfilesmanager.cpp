#include "orv_lib/stat/ui/options/frfilesmanager.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/rgen_lib/engine/frserver.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/models/frfiles.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/toolbutton.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace frfilesmanager_cpp {

// The window's own texts.
QString text(int Number)
{
    switch (Number) {
    case 1:
        return QString::fromUtf8("Изменение имени файла");
    case 2:
        return QString::fromUtf8("Задайте новое имя файла");
    case 3:
        return QString::fromUtf8("Имя файла содержит недопустимые символы. Принять имя файла \"%1\"?");
    case 4:
        return QString::fromUtf8("Файл с именем \"%1\" уже существует. Принять имя файла \"%2\"?");
    case 5:
        return QString::fromUtf8("Удалить файл \"%1\"?");
    case 6:
        return QString::fromUtf8("Создание нового файла");
    case 7:
        return QString::fromUtf8("Задайте имя файла");
    default:
        return QString::number(Number);
    }
}

bool exists(const QString &WindowsPath) { return QFileInfo::exists(orvwin::LocalPath(WindowsPath)); }

bool confirm(const QString &Question)
{
    return OrvMessageDlgBtns(Question, mtWarning, {mbOK, mbCancel}, 0) == MsgDlgBtnModalResult(mbOK);
}

// The system's refusal of a file operation.
[[noreturn]] void fail(const QString &What, const QString &Name, const QString &Reason)
{
    throw EOSError(QStringLiteral("%1 '%2': %3").arg(What, Name, Reason));
}

void forceFolder(const QString &Folder)
{
    const QString local = orvwin::LocalPath(Folder);
    if (!QDir().mkpath(local))
        fail(QStringLiteral("Cannot create the folder"), Folder, QStringLiteral("access denied"));
}

} // namespace frfilesmanager_cpp

// ---------------------------------------------------------------- adapters

void TCustomFRFilesManagerAdapter::PrepareNewReport(IReportEngine *) {}

void TCustomFRFilesManagerAdapter::EditReportFile(const QString &FileName)
{
    DesignFastReportFile(orvwin::LocalPath(FileName), nullptr);
}

TStatFRFilesManagerAdapter::TStatFRFilesManagerAdapter(TfStatQuery *Holder) : holder_(Holder) {}

void TStatFRFilesManagerAdapter::EditReportFile(const QString &FileName)
{
    // The engine's designer works on the program's own connection.
    DesignFastReportFile(orvwin::LocalPath(FileName), [](IReportEngine *Engine) {
        if (TObject *connection = GetFastReportServer()->DefaultConnection())
            Engine->SetDefaultConnection(connection);
    });
}

void TBatchFRFilesManagerAdapter::EditReportFile(const QString &FileName)
{
    fileName_ = FileName;
    DesignFastReportFile(orvwin::LocalPath(FileName), [](IReportEngine *Engine) {
        if (TObject *connection = GetFastReportServer()->DefaultConnection())
            Engine->SetDefaultConnection(connection);
    });
}

// ---------------------------------------------------------------- the window

TfmFRFilesManager::TfmFRFilesManager(QWidget *Parent) : QDialog(Parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fmFRFilesManager"));
    setWindowTitle(QString::fromUtf8("Управление файлами FastReport"));
    resize(560, 360);

    tbMain = Named<QToolBar>(this, "tbMain");
    tbMain->setIconSize(QSize(16, 16));
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbAddReportFile =
        AddStatToolButton(tbMain, "tbAddReportFile", QString::fromUtf8("Прикрепить"), QStyle::SP_DialogOpenButton);
    tbNewReportFile =
        AddStatToolButton(tbMain, "tbNewReportFile", QString::fromUtf8("Новый файл"), QStyle::SP_FileDialogNewFolder);
    tbEdit = AddStatToolButton(tbMain, "tbEdit", QString::fromUtf8("Редактировать"), QStyle::SP_FileDialogContentsView);
    tbCopyFile = AddStatToolButton(tbMain, "tbCopyFile", QString::fromUtf8("Копировать"), QStyle::SP_FileIcon);
    tbDelete = AddStatToolButton(tbMain, "tbDelete", QString::fromUtf8("Удалить"), QStyle::SP_TrashIcon);
    for (QToolButton *b : {tbAddReportFile, tbNewReportFile, tbEdit, tbCopyFile, tbDelete}) {
        b->setText(b->toolTip());
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    pmEdit = Named<QMenu>(this, "pmEdit");
    miEditReport = pmEdit->addAction(QString::fromUtf8("Изменить отчет"));
    miEditReport->setObjectName(QStringLiteral("miEditReport"));
    miRenameFile = pmEdit->addAction(QString::fromUtf8("Переименовать файл"));
    miRenameFile->setObjectName(QStringLiteral("miRenameFile"));
    pmEdit->setDefaultAction(miEditReport);
    tbEdit->setMenu(pmEdit);
    tbEdit->setPopupMode(QToolButton::MenuButtonPopup);

    lbFileList = Named<QListWidget>(this, "lbFileList");
    auto *props = Named<QWidget>(this, "pProps");
    auto *propsLayout = new QVBoxLayout(props);
    propsLayout->setContentsMargins(8, 4, 8, 8);
    auto *lName = Named<QLabel>(props, "lReportName");
    lName->setText(QString::fromUtf8("Название:"));
    edReportName = Named<QLineEdit>(props, "edReportName");
    lName->setBuddy(edReportName);
    chbAvailable = Named<QCheckBox>(props, "chbAvailable");
    chbAvailable->setText(QString::fromUtf8("Использовать при выборе"));
    propsLayout->addWidget(lName);
    propsLayout->addWidget(edReportName);
    propsLayout->addWidget(chbAvailable);

    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(tbMain);
    auto *listPanel = new QVBoxLayout;
    listPanel->setContentsMargins(8, 4, 8, 0);
    listPanel->addWidget(lbFileList);
    all->addLayout(listPanel, 1);
    all->addWidget(props);
    bClose = statdialogs::Button(this, "bClose", QString::fromUtf8("Закрыть"));
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bClose}));
    connect(bClose, &QPushButton::clicked, this, &QDialog::accept);

    AskName = [this](const QString &Caption, const QString &Prompt, QString &Value,
                     const std::function<bool(QString &)> &Validator) {
        return InputQueryValidated(Caption, Prompt, Value, Validator, this);
    };
    ChooseFile = [this](const QString &Folder) {
        QFileDialog dialog(this, QString(), orvwin::LocalPath(Folder),
                           QStringLiteral("FastReport files (*.fr3)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("fr3"));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    connect(lbFileList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(lbFileList, &QListWidget::itemDoubleClicked, this, [this] { guarded([this] { miEditReportClick(); }); });
    connect(edReportName, &QLineEdit::textEdited, this, [this](const QString &Text) {
        const int i = SelectedIndex();
        if (i >= 0 && !filling_)
            files_[i].SetTitle(Text);
    });
    connect(chbAvailable, &QCheckBox::toggled, this, [this](bool On) {
        const int i = SelectedIndex();
        if (i >= 0 && !filling_)
            files_[i].Disabled = !On;
    });
    connect(tbAddReportFile, &QToolButton::clicked, this, [this] { guarded([this] { tbAddReportFileClick(); }); });
    connect(tbNewReportFile, &QToolButton::clicked, this, [this] { guarded([this] { tbNewReportFileClick(); }); });
    connect(tbEdit, &QToolButton::clicked, this, [this] { guarded([this] { miEditReportClick(); }); });
    connect(miEditReport, &QAction::triggered, this, [this] { guarded([this] { miEditReportClick(); }); });
    connect(miRenameFile, &QAction::triggered, this, [this] { guarded([this] { miRenameFileClick(); }); });
    connect(tbCopyFile, &QToolButton::clicked, this, [this] { guarded([this] { tbCopyFileClick(); }); });
    connect(tbDelete, &QToolButton::clicked, this, [this] { guarded([this] { tbDeleteClick(); }); });
    UpdateButtons();
}

TfmFRFilesManager::~TfmFRFilesManager() = default;

void TfmFRFilesManager::guarded(const std::function<void()> &Command)
{
    try {
        Command();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

QString TfmFRFilesManager::fullName(const QString &Name) const { return folder_ + Name; }

void TfmFRFilesManager::SetReport(const TStatReport *Report, TCustomFRFilesManagerAdapter *Adapter)
{
    report_ = Report;
    adapter_ = Adapter;
    folder_ = Report ? GetReportFastReportDir(*Report) : QString();
    fill(QString());
}

void TfmFRFilesManager::fill(const QString &Select)
{
    filling_ = true;
    lbFileList->clear();
    files_ = report_ ? EnumFastReportFiles(*report_) : QList<TFastReportFileInfo>();
    int selected = files_.isEmpty() ? -1 : 0;
    for (int i = 0; i < files_.size(); ++i) {
        lbFileList->addItem(files_[i].FileName);
        if (!Select.isEmpty() && files_[i].FileName.compare(Select, Qt::CaseInsensitive) == 0)
            selected = i;
    }
    filling_ = false;
    SelectFile(selected);
}

int TfmFRFilesManager::SelectedIndex() const
{
    const int row = lbFileList->currentRow();
    return row >= 0 && row < files_.size() ? row : -1;
}

void TfmFRFilesManager::SelectFile(int Index)
{
    lbFileList->setCurrentRow(Index);
    UpdateButtons();
}

void TfmFRFilesManager::UpdateButtons()
{
    const int i = SelectedIndex();
    const bool on = i >= 0;
    filling_ = true;
    for (QWidget *w : std::initializer_list<QWidget *>{tbEdit, tbCopyFile, tbDelete, edReportName, chbAvailable})
        w->setEnabled(on);
    miEditReport->setEnabled(on);
    miRenameFile->setEnabled(on);
    edReportName->setText(on ? files_[i].GetTitle() : QString());
    chbAvailable->setChecked(on && !files_[i].Disabled);
    tbAddReportFile->setEnabled(report_ != nullptr);
    tbNewReportFile->setEnabled(report_ != nullptr);
    filling_ = false;
}

void TfmFRFilesManager::AddReportFile(const QString &Source)
{
    using namespace frfilesmanager_cpp;
    if (!report_ || Source.isEmpty())
        return;
    forceFolder(folder_);
    QString name = ExtractFileName(QDir::fromNativeSeparators(Source));
    if (exists(fullName(name)))
        name = FirstFreeFastReportName(folder_, name);
    CopyFileOrRaise(Source, fullName(name));
    fill(name);
}

void TfmFRFilesManager::tbAddReportFileClick()
{
    if (ChooseFile)
        AddReportFile(ChooseFile(folder_));
}

void TfmFRFilesManager::tbNewReportFileClick()
{
    using namespace frfilesmanager_cpp;
    if (!report_ || !AskName)
        return;
    // The name is checked with its extension, so that an existing layout
    // is never overwritten.
    QString name;
    const bool accepted = AskName(text(6), text(7), name, [this](QString &Value) {
        if (Value.trimmed().isEmpty())
            return true;
        Value = ChangeFileExt(Value.trimmed(), QStringLiteral(".fr3"));
        return CheckFileName(Value);
    });
    if (!accepted || name.trimmed().isEmpty())
        return;
    const QString file = fullName(name);
    std::unique_ptr<IReportEngine> engine = CreateReportEngine(file);
    engine->Clear();
    engine->AddPage(QStringLiteral("Page1"));
    if (adapter_)
        adapter_->PrepareNewReport(engine.get());
    forceFolder(folder_);
    engine->SaveToFile(orvwin::LocalPath(file));
    engine.reset();
    fill(name);
    if (adapter_)
        adapter_->EditReportFile(file);
}

void TfmFRFilesManager::miEditReportClick()
{
    const int i = SelectedIndex();
    if (i >= 0 && adapter_)
        adapter_->EditReportFile(fullName(files_[i].FileName));
}

void TfmFRFilesManager::tbCopyFileClick()
{
    const int i = SelectedIndex();
    if (i < 0)
        return;
    const TFastReportFileInfo source = files_[i];
    TFastReportFileInfo copy = source;
    copy.FileName = FirstFreeFastReportName(folder_, source.FileName);
    CopyFileOrRaise(fullName(source.FileName), fullName(copy.FileName));
    files_ << copy;
    lbFileList->addItem(copy.FileName);
    SelectFile(int(files_.size()) - 1);
}

void TfmFRFilesManager::miRenameFileClick()
{
    using namespace frfilesmanager_cpp;
    const int i = SelectedIndex();
    if (i < 0 || !AskName)
        return;
    QString name = files_[i].FileName;
    if (!AskName(text(1), text(2), name, [this](QString &Value) { return CheckFileName(Value); }))
        return;
    if (name.isEmpty() || name == files_[i].FileName)
        return;
    const QString from = orvwin::LocalPath(fullName(files_[i].FileName));
    const QString to = QFileInfo(from).absolutePath() + QLatin1Char('/') + name;
    QFile file(from);
    if (!file.rename(to))
        fail(QStringLiteral("Cannot rename the file"), fullName(files_[i].FileName), file.errorString());
    GetIniFileCash()->RemoveFile(fullName(files_[i].FileName));
    files_[i].FileName = name;
    lbFileList->item(i)->setText(name);
    UpdateButtons();
}

void TfmFRFilesManager::tbDeleteClick()
{
    using namespace frfilesmanager_cpp;
    const int i = SelectedIndex();
    if (i < 0 || !confirm(text(5).arg(files_[i].FileName)))
        return;
    QFile file(orvwin::LocalPath(fullName(files_[i].FileName)));
    if (!file.remove())
        fail(QStringLiteral("Cannot delete the file"), fullName(files_[i].FileName), file.errorString());
    files_.removeAt(i);
    filling_ = true;
    delete lbFileList->takeItem(i);
    filling_ = false;
    UpdateButtons();
}

bool TfmFRFilesManager::CheckFileName(QString &Name)
{
    using namespace frfilesmanager_cpp;
    const QString cleaned = ReplaceCharsInSet(Name, QLatin1Char('_'))
                                .replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (cleaned.compare(Name, Qt::CaseInsensitive) == 0) {
        if (!exists(fullName(Name)))
            return true;
        const QString proposal = FirstFreeFastReportName(folder_, Name);
        if (!confirm(text(4).arg(Name, proposal)))
            return false;
        Name = proposal;
        return true;
    }
    const QString proposal = exists(fullName(cleaned)) ? FirstFreeFastReportName(folder_, cleaned) : cleaned;
    if (!confirm(text(3).arg(proposal)))
        return false;
    Name = proposal;
    return true;
}

void TfmFRFilesManager::WriteIndex()
{
    if (report_ && SelectedIndex() >= 0)
        WriteFastReportIndex(*report_, files_);
}

void TfmFRFilesManager::done(int Result)
{
    guarded([this] { WriteIndex(); });
    QDialog::done(Result);
}

void ShowFastReportFilesManager(const TStatReport &Report, TCustomFRFilesManagerAdapter *Adapter, QWidget *Parent)
{
    TfmFRFilesManager manager(Parent);
    manager.SetReport(&Report, Adapter);
    manager.exec();
}
