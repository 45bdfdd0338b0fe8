#include "orv_lib/stat/ui/list/statimport.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/list/statopen.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace statimport_cpp {

QStringList texts()
{
    return {QString::fromUtf8("0=Выберите каталог"),
            QString::fromUtf8("1=Файл(ы) %s скопирован(ы) в каталог(и) %s."),
            QString::fromUtf8("2=Общий отчет '%s' уже существует. Заменить его? Его файлы будут сохранены с "
                              "расширением .bak.")};
}

QString withSlash(const QString &Folder)
{
    return Folder.isEmpty() || Folder.endsWith(QLatin1Char('\\')) || Folder.endsWith(QLatin1Char('/'))
               ? Folder
               : Folder + QLatin1Char('\\');
}

// The files of the folder whose name is the base name alone or the base
// name, a dot and an extension (letter case ignored); backups are left out.
QStringList filesOf(const QString &Folder, const QString &Base)
{
    QStringList out;
    for (const QString &n : QDir(orvwin::LocalPath(Folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const bool same = n.compare(Base, Qt::CaseInsensitive) == 0 ||
                          (n.size() > Base.size() && n.at(Base.size()) == QLatin1Char('.') &&
                           n.left(Base.size()).compare(Base, Qt::CaseInsensitive) == 0);
        if (same && !n.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive))
            out << n;
    }
    return out;
}

void fill(QListWidget *List, const QString &Folder, const QString &Mask)
{
    List->clear();
    if (Folder.isEmpty())
        return;
    for (const QString &n : QDir(orvwin::LocalPath(Folder)).entryList({Mask}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(n, List);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    List->sortItems();
}

QStringList ticked(const QListWidget *List)
{
    QStringList out;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            out << List->item(i)->text();
    return out;
}

void tickAll(QListWidget *List, bool On)
{
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

} // namespace statimport_cpp

TfImportReports::TfImportReports(QWidget *Owner) : TorvCustomForm(Owner)
{
    using namespace statimport_cpp;
    setObjectName(QStringLiteral("fImportReports"));
    setWindowFlags(Qt::Dialog);
    setWindowTitle(QString::fromUtf8("Импорт отчетов"));
    resize(620, 420);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(texts());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(9, 9, 9, 0);
    const auto column = [this, columns](const char *prefix, const QString &caption, QLineEdit *&edit,
                                        QPushButton *&browseButton, QPushButton *&refresh, QListWidget *&list,
                                        QPushButton *&all, QPushButton *&none) {
        auto *box = new QGroupBox(caption, this);
        box->setObjectName(QStringLiteral("gb") + QString::fromLatin1(prefix));
        auto *grid = new QGridLayout(box);
        edit = new QLineEdit(box);
        edit->setObjectName(QStringLiteral("e") + QString::fromLatin1(prefix));
        browseButton = statdialogs::Button(box, "", QStringLiteral("..."));
        browseButton->setObjectName(QStringLiteral("bBrowse") + QString::fromLatin1(prefix));
        browseButton->setMaximumWidth(30);
        refresh = statdialogs::Button(box, "", QString::fromUtf8("Обновить"));
        refresh->setObjectName(QStringLiteral("bRefresh") + QString::fromLatin1(prefix));
        list = new QListWidget(box);
        list->setObjectName(QStringLiteral("cl") + QString::fromLatin1(prefix));
        all = statdialogs::Button(box, "", QString::fromUtf8("Выбрать все"));
        all->setObjectName(QStringLiteral("bAll") + QString::fromLatin1(prefix));
        none = statdialogs::Button(box, "", QString::fromUtf8("Убрать все"));
        none->setObjectName(QStringLiteral("bNone") + QString::fromLatin1(prefix));
        grid->addWidget(edit, 0, 0, 1, 2);
        grid->addWidget(browseButton, 0, 2);
        grid->addWidget(refresh, 0, 3);
        grid->addWidget(list, 1, 0, 1, 4);
        grid->addWidget(all, 2, 0);
        grid->addWidget(none, 2, 1);
        columns->addWidget(box);
    };
    column("Reports", QString::fromUtf8("Каталог с файлами отчетов (ini)"), eReports, bBrowseReports,
           bRefreshReports, clReports, bAllReports, bNoneReports);
    column("Models", QString::fromUtf8("Каталог с файлами макетов (rpt)"), eModels, bBrowseModels, bRefreshModels,
           clModels, bAllModels, bNoneModels);
    layout->addLayout(columns, 1);
    bImport = statdialogs::Button(this, "bImport", QString::fromUtf8("Импорт"));
    bImport->setDefault(true);
    bClose = statdialogs::Button(this, "bClose", QString::fromUtf8("Закрыть"));
    layout->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bImport, bClose}));

    connect(bBrowseReports, &QPushButton::clicked, this, [this] {
        browse(eReports);
        RefreshReports();
    });
    connect(bBrowseModels, &QPushButton::clicked, this, [this] {
        browse(eModels);
        RefreshModels();
    });
    connect(bRefreshReports, &QPushButton::clicked, this, &TfImportReports::RefreshReports);
    connect(bRefreshModels, &QPushButton::clicked, this, &TfImportReports::RefreshModels);
    connect(eReports, &QLineEdit::returnPressed, this, &TfImportReports::RefreshReports);
    connect(eModels, &QLineEdit::returnPressed, this, &TfImportReports::RefreshModels);
    connect(bAllReports, &QPushButton::clicked, this, [this] { tickAll(clReports, true); });
    connect(bNoneReports, &QPushButton::clicked, this, [this] { tickAll(clReports, false); });
    connect(bAllModels, &QPushButton::clicked, this, [this] { tickAll(clModels, true); });
    connect(bNoneModels, &QPushButton::clicked, this, [this] { tickAll(clModels, false); });
    connect(bImport, &QPushButton::clicked, this, [this] {
        if (Import())
            ModalResult = 1;
    });
    connect(bClose, &QPushButton::clicked, this, [this] { ModalResult = 2; });
}

void TfImportReports::browse(QLineEdit *Edit)
{
    TBrowseForFolderDialog dialog(this);
    dialog.Title = LC1->GetConst(0);
    dialog.SetCurrentPath(Edit->text());
    if (dialog.Execute(this))
        Edit->setText(dialog.CurrentPath());
}

void TfImportReports::RefreshReports() { statimport_cpp::fill(clReports, eReports->text(), QStringLiteral("*.ini")); }

void TfImportReports::RefreshModels() { statimport_cpp::fill(clModels, eModels->text(), QStringLiteral("*.rpt")); }

bool TfImportReports::Import()
{
    using namespace statimport_cpp;
    Imported.clear();
    const QString reportRoot = GetStatReportFolder(true, 0);
    const QString modelRoot = withSlash(KrnEnv().SharedModelsPath);
    const QString from = withSlash(eReports->text());
    QStringList names;
    bool reportCopied = false, modelCopied = false;
    for (const QString &file : ticked(clReports)) {
        const QString name = file.left(file.size() - 4);
        // The name is a file name of the shared root, never a path.
        try {
            CheckStatReportName(name + QStringLiteral(".ini"));
        } catch (const Exception &) {
            continue;
        }
        const TStatReport *shared = nullptr, *priv = nullptr;
        if (Reports)
            for (const auto &r : *Reports)
                if (r->Name.compare(name, Qt::CaseInsensitive) == 0)
                    (r->Shared ? shared : priv) = r.get();
        if (priv && !shared)
            continue;
        if (QFileInfo(orvwin::LocalPath(from + file)).absoluteFilePath() ==
            QFileInfo(orvwin::LocalPath(reportRoot + name + QStringLiteral(".ini"))).absoluteFilePath())
            continue;
        const QStringList present = filesOf(reportRoot, name);
        if (!present.isEmpty()) {
            if (OrvMessageDlgBtns(Format(LC1->GetConst(2), name), mtConfirmation, {mbYes, mbNo}, 0) !=
                MsgDlgBtnModalResult(mbYes))
                continue;
            for (const QString &old : present) {
                const QString bak = reportRoot + old + QStringLiteral(".bak");
                QFile::remove(orvwin::LocalPath(bak));
                IniFileForget(reportRoot + old);
                if (!QFile::rename(orvwin::LocalPath(reportRoot + old), orvwin::LocalPath(bak)))
                    throw EOSError(Format(QStringLiteral("Cannot move file %s to %s"), reportRoot + old, bak));
            }
        }
        ForceDirectoriesCached(reportRoot);
        for (const QString &n : filesOf(from, name))
            CopyFileOrRaise(from + n, reportRoot + name + n.mid(name.size()));
        names << name + QStringLiteral(".ini");
        reportCopied = true;
    }
    const QString models = withSlash(eModels->text());
    for (const QString &file : ticked(clModels)) {
        try {
            ForceDirectoriesCached(modelRoot);
            CopyFileOrRaise(models + file, modelRoot + file);
        } catch (const Exception &) {
            continue;
        }
        names << file;
        modelCopied = true;
    }
    QStringList folders;
    if (reportCopied)
        folders << reportRoot;
    if (modelCopied)
        folders << modelRoot;
    Imported = names;
    OrvMessageDlgBtns(Format(LC1->GetConst(1), names.join(QStringLiteral(", ")), folders.join(QStringLiteral(", "))),
                      mtInformation, {mbOK}, 0);
    return true;
}

bool ImportStatReports(const std::vector<std::unique_ptr<TStatReport>> &Reports, QWidget *Parent)
{
    RegisterFormClass<TfImportReports>();
    TfImportReports form(Parent);
    RunFactoryPhases(&form);
    form.Reports = &Reports;
    return form.ShowModal() == 1;
}
