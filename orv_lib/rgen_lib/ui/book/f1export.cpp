// The workbook window's exports: the save and append dialogs, the PDF
// button, the mail attachments and the mail menu.
#include "orv_lib/rgen_lib/ui/book/f1processor.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/rgen_lib/book/f1write.h"
#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/rgen_lib/export/f1traversal.h"
#include "orv_lib/rgen_lib/export/workbookexport.h"
#include "orv_lib/rgen_lib/mail/msgbuilder.h"
#include "orv_lib/rgen_lib/mail/sendmail.h"
#include "orv_lib/rgen_lib/ui/pdf/pdfwrite.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/ui/rterrordlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace f1export_cpp {

constexpr const char *kDenySaving = "dskDenySavingVTSReports";
// Default suffixes in the order of the save dialog's filters, so they have to match LCExport(1) to
// LCExport(5). The list counts from 0 while SaveEntry counts from 1: entry 2 uses index 1.
const QStringList extensions = {QStringLiteral("XLSX"), QStringLiteral("XLS"), QStringLiteral("XLS"),
                                QStringLiteral("HTML"), QStringLiteral("VTS")};

// "Label (*.x)|*.x" as a file dialog's name filter: the label, and the
// pattern in parentheses after it unless the label ends with it.
QString nameFilter(const QString &entry)
{
    // "Excel|*.xls" becomes "Excel (*.xls)", "Excel (*.xls)|*.xls" keeps its label, and an entry
    // without a bar gets the pattern *.
    const int bar = int(entry.indexOf(QLatin1Char('|')));
    const QString label = bar < 0 ? entry : entry.left(bar);
    const QString pattern = bar < 0 ? QStringLiteral("*") : entry.mid(bar + 1);
    if (label.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')')))
        return label;
    return label + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace f1export_cpp

// Needs toolBar_ to exist. The save and mail buttons pair a direct click with a drop-down menu,
// which MenuButtonPopup keeps apart. The actions just call the methods below, which check for a
// report and for the saving right themselves.
void TfF1Processor::buildExportActions()
{
    const auto action = [this](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        QAction *a = toolBar_->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        return a;
    };
    QAction *save = action("tbSave", QStringLiteral("Enregistrer le rapport..."), QStyle::SP_DriveFDIcon);
    connect(save, &QAction::triggered, this, [this] { SaveWorkbookAs(); });
    saveMenu_ = new QMenu(this);
    saveMenu_->setObjectName(QStringLiteral("pmSave"));
    QAction *saveAs = saveMenu_->addAction(QStringLiteral("Enregistrer sous..."));
    saveAs->setObjectName(QStringLiteral("miSaveAs"));
    connect(saveAs, &QAction::triggered, this, [this] { SaveWorkbookAs(); });
    QAction *append = saveMenu_->addAction(QStringLiteral("Insérer dans..."));
    append->setObjectName(QStringLiteral("miAppend"));
    connect(append, &QAction::triggered, this, [this] { AppendToWorkbook(); });
    numbersAction_ = saveMenu_->addAction(QStringLiteral("Exporter les nombres"));
    numbersAction_->setObjectName(QStringLiteral("miNumbers"));
    numbersAction_->setCheckable(true);
    save->setMenu(saveMenu_);
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(save)))
        button->setPopupMode(QToolButton::MenuButtonPopup);

    QAction *pdf = action("tbPdf", QStringLiteral("Сохранить в PDF"), QStyle::SP_FileIcon);
    connect(pdf, &QAction::triggered, this, [this] { SaveAsPdf(); });

    QAction *mail = action("tbMail", QStringLiteral("Envoyer par mail"), QStyle::SP_DirLinkIcon);
    mailMenu_ = new QMenu(this);
    mailMenu_->setObjectName(QStringLiteral("pmMail"));
    // kind goes on to SendReport: 0 makes a workbook, 1 a PDF. The miMsg prefix matters, because
    // the menu handler below finds the delayed entries by it.
    const struct {
        const char *name;
        QString text;
        int kind;
        bool delayed;
    } items[] = {
        {"miMailExcel", QStringLiteral("Excel"), 0, false},
        {"miMailPdf", QStringLiteral("PDF"), 1, false},
        {"miMsgExcel", QStringLiteral("Excel (отложенная отправка через систему сообщений)"), 0, true},
        {"miMsgPdf", QStringLiteral("PDF (отложенная отправка через систему сообщений)"), 1, true},
    };
    for (const auto &item : items) {
        QAction *a = mailMenu_->addAction(item.text);
        a->setObjectName(QString::fromLatin1(item.name));
        // kind and delayed are copied because items is a local array that is gone when the action
        // fires. The action is remembered before sending, so a click on the button itself repeats
        // the choice.
        connect(a, &QAction::triggered, this, [this, a, kind = item.kind, delayed = item.delayed] {
            mailRemembered_ = a;
            SendReport(kind, delayed);
        });
    }
    // Checked each time the menu opens, so a message builder registered after the window was built
    // still brings up its entries.
    connect(mailMenu_, &QMenu::aboutToShow, this, [this] {
        const bool messaging = bool(MsgBuilderFactory());
        for (QAction *a : mailMenu_->actions())
            if (a->objectName().startsWith(QStringLiteral("miMsg")))
                a->setVisible(messaging);
    });
    mail->setMenu(mailMenu_);
    // With no choice remembered yet, or when the remembered entry has since been hidden, the menu
    // opens instead.
    connect(mail, &QAction::triggered, this, [this, mail] {
        if (mailRemembered_ && mailRemembered_->isVisible())
            mailRemembered_->trigger();
        else if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(mail)))
            button->showMenu();
    });
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(mail)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
}

bool TfF1Processor::ExportNumbers() const
{
    return numbersAction_ && numbersAction_->isChecked();
}

// Saving is refused only when the right exists, is not null and is true; a missing right allows
// it. The refusal is reported here, so callers just return.
bool TfF1Processor::SavingAllowed()
{
    const IRTValuePtr deny = FindUserRight(QString::fromLatin1(f1export_cpp::kDenySaving));
    if (!deny || deny->IsNull() || !deny->AsBoolean())
        return true;
    ShowRightsError(QString::fromLatin1(f1export_cpp::kDenySaving),
                    QStringLiteral("Нет прав для сохранения отчета в файл"));
    return false;
}

// Created on first use and then kept, with this window as its Qt parent. SaveAsPdf borrows the
// same dialog, so it has to restore the filters and the suffix.
QFileDialog *TfF1Processor::SaveDialog()
{
    if (!saveDialog_) {
        saveDialog_ = new QFileDialog(this);
        saveDialog_->setObjectName(QStringLiteral("SaveDialog"));
        saveDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
        saveDialog_->setFileMode(QFileDialog::AnyFile);
        QStringList filters;
        for (int i = 1; i <= 5; ++i)
            filters << f1export_cpp::nameFilter(LCExport(i));
        saveDialog_->setNameFilters(filters);
        saveDialog_->setDefaultSuffix(f1export_cpp::extensions.at(0));
        // Keeps the suffix for names typed without one in step with the chosen filter; picking the
        // fourth filter gives HTML.
        connect(saveDialog_, &QFileDialog::filterSelected, saveDialog_, [this](const QString &filter) {
            const int entry = int(saveDialog_->nameFilters().indexOf(filter));
            if (entry >= 0 && entry < f1export_cpp::extensions.size())
                saveDialog_->setDefaultSuffix(f1export_cpp::extensions.at(entry));
        });
    }
    return saveDialog_;
}

// The remembered folder wins; otherwise the viewer's export name decides, and without a viewer an
// empty name is resolved.
QString TfF1Processor::exportInitialFolder() const
{
    const TF1Viewer *viewer = viewers_.GetActiveViewer();
    const QString saved = GetSavedPath();
    if (!saved.isEmpty())
        return saved;
    QString folder, file;
    ResolveExportFolder(viewer ? viewer->ExportFileName : QString(), folder, file);
    return folder;
}

// Runs Write with repainting of the view switched off. Both exception types are caught so that
// painting is switched on again before the message appears; the caller learns of a failure from
// the false result.
bool TfF1Processor::writeGuarded(const std::function<void()> &Write)
{
    TF1BookView *view = CurrentView();
    if (view)
        view->setUpdatesEnabled(false);
    QString error;
    try {
        Write();
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (view) {
        view->setUpdatesEnabled(true);
        view->viewport()->update();
    }
    UpdateNavigation();
    if (!error.isEmpty())
        OrvShowMessage(error, mtError);
    return error.isEmpty();
}

// Returns the error text, empty on success; callers throw it inside writeGuarded, which shows it.
// With NewFile the target is SaveFileName in the format of SaveEntry, otherwise AppendFileName, so
// these members have to be set first.
QString TfF1Processor::WriteWorkbookFile(bool NewFile, bool Notify)
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer)
        return QStringLiteral("No report");
    TF1BookNew &book = *viewer->Book;
    const int sheet = book.Sheet();
    viewer->GrowHideState();
    // A false entry means the sheet's rows are hidden now. They are shown while the file is
    // written and hidden again below, a step also reached after a caught error.
    const bool hidden = !viewer->HideState[size_t(sheet - 1)];
    if (hidden)
        ShowHiddenRows(viewer, sheet, true);
    const QString file = NewFile ? SaveFileName : AppendFileName;
    QString error;
    try {
        // The writer gets a copy, not the workbook on screen. The notification comes after the
        // write, so a failed write skips it.
        const std::unique_ptr<TF1BookNew> copy = CreateFormulaOneBook();
        copy->CopyBook(book.BookHandle());
        F1CopyPrintSetup(book, *copy);
        WriteWorkbookFormat(*copy, ExportLocalName(file), NewFile ? SaveEntryFormat(SaveEntry) : -1, ExportNumbers());
        NotifyReportExported(viewer->ReportKey, file, Notify);
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (hidden)
        ShowHiddenRows(viewer, sheet, false);
    return error;
}

void TfF1Processor::SaveWorkbookAs()
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer || !SavingAllowed())
        return;
    QFileDialog *dialog = SaveDialog();
    QString folder, file;
    // Only the file name is used from here; the dialog's folder comes from exportInitialFolder,
    // which prefers the remembered one.
    ResolveExportFolder(viewer->ExportFileName, folder, file);
    dialog->setWindowTitle(QStringLiteral("Enregistrer le rapport..."));
    dialog->setDirectory(exportInitialFolder());
    dialog->selectFile(file);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    SaveFileName = dialog->selectedFiles().constFirst();
    SetSavedPath(QFileInfo(SaveFileName).absolutePath() + QLatin1Char('/'));
    // A filter that is not in the list gives -1 + 1 = 0, which falls back to entry 1.
    SaveEntry = int(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1;
    if (SaveEntry < 1)
        SaveEntry = 1;
    TF1BookNew &book = *viewer->Book;
    writeGuarded([&] {
        // Entries 1 and 3 have exporters of their own that take the shown workbook directly; 2, 4
        // and 5 go through WriteWorkbookFile, where SaveEntry picks the format.
        switch (SaveEntry) {
        case 1: {
            TorvF1ExportXLSX x(book, SaveFileName, ExportNumbers());
            x.ProgressOwner = this;
            x.Run();
            break;
        }
        case 3: {
            TorvF1ExportText x(book, SaveFileName);
            x.ProgressOwner = this;
            x.Run();
            break;
        }
        default: {
            const QString error = WriteWorkbookFile(true, false);
            if (!error.isEmpty())
                throw Exception(error);
        }
        }
    });
}

// Unlike saving, this builds a new dialog each time, accepts existing files only and leaves the
// remembered folder as it is.
void TfF1Processor::AppendToWorkbook()
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer || !SavingAllowed())
        return;
    QString folder, file;
    ResolveExportFolder(viewer->ExportFileName, folder, file);
    QFileDialog dialog(this, QStringLiteral("Insérer le rapport dans un fichier (Excel ou F1)..."), folder);
    dialog.setObjectName(QStringLiteral("AppendDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Excel, F1 (*.xls *.vts)"), QStringLiteral("* (*)")});
    dialog.selectFile(file);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    AppendFileName = dialog.selectedFiles().constFirst();
    writeGuarded([&] {
        const QString error = WriteWorkbookFile(false, false);
        if (!error.isEmpty())
            throw Exception(error);
    });
}

void TfF1Processor::SaveAsPdf()
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    if (!viewer || !Book() || !SavingAllowed())
        return;
    QFileDialog *dialog = SaveDialog();
    // Kept here and put back before the cancel check, or the next save would still offer PDF.
    const QStringList filters = dialog->nameFilters();
    const QString suffix = dialog->defaultSuffix();
    // Without the block, picking the PDF filter would run the filterSelected handler, which would
    // find it at index 0 and set the suffix to XLSX.
    const QSignalBlocker block(dialog);
    dialog->setNameFilters({QStringLiteral("PDF (*.pdf)")});
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setDirectory(exportInitialFolder());
    dialog->setWindowTitle(QStringLiteral("Сохранить в PDF"));
    const bool ok = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const QString file = ok ? dialog->selectedFiles().constFirst() : QString();
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(suffix);
    if (!ok)
        return;
    writeGuarded([&] {
        // An older file goes first, so a failed print does not leave the previous PDF under the
        // chosen name.
        QFile::remove(file);
        GetPDFPrinter()->PrintToPdf(file, [this](void *, const QString &printer) { PrintAsPdf(printer); }, nullptr);
    });
}

// Returns the path in quotes. An empty string stands for no report, a denied right or a failed
// write.
QString TfF1Processor::MakeMailAttachment(int Kind)
{
    TF1Viewer *viewer = viewers_.GetActiveViewer();
    TF1BookNew *book = Book();
    if (!viewer || !book || !SavingAllowed())
        return QString();
    QString name = ReplaceInvalidExportChars(book->SheetName(book->Sheet()));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // In a folder of the user's own, never in the temporary folder that all
    // local users share.
    QString file;
    if (!writeGuarded([&] {
            file = NewMailAttachment(name + (Kind == 1 ? QStringLiteral(".pdf") : QStringLiteral(".xls")));
        }))
        return QString();
    bool ok = false;
    if (Kind == 0) {
        // WriteWorkbookFile takes its target and format from these members, so a mail export
        // overwrites what the last save left there. Entry 2 matches the .xls name.
        SaveFileName = file;
        SaveEntry = 2;
        SetSavedPath(QFileInfo(file).absolutePath() + QLatin1Char('/'));
        ok = writeGuarded([&] {
            const QString error = WriteWorkbookFile(true, true);
            if (!error.isEmpty())
                throw Exception(error);
        });
    } else {
        // A checked button is released and the spacing rows are shown before printing. Its signals
        // are blocked, so its own handlers do not run and ShowSpacingRows is called directly; the
        // button stays released afterwards.
        if (QAction *breaks = ToolAction(QStringLiteral("tbHideBreaks")); breaks && breaks->isChecked()) {
            const QSignalBlocker block(breaks);
            breaks->setChecked(false);
            ShowSpacingRows(viewers_.ActiveTab());
        }
        ok = writeGuarded([&] {
            GetPDFPrinter()->PrintToPdf(file, [this](void *, const QString &printer) { PrintAsPdf(printer); },
                                        nullptr);
        });
    }
    if (!ok) {
        // Removes the file's folder with everything in it, so NewMailAttachment has to provide a
        // folder that holds nothing else.
        QDir(QFileInfo(file).absolutePath()).removeRecursively();
        return QString();
    }
    KeepMailAttachmentPrivate(file);
    return f1export_cpp::quoted(file);
}

// Sending at once hands over a callback, so the attachment is made when SendReportByMail calls it.
// The delayed way makes the file first and stops if there is none.
void TfF1Processor::SendReport(int Kind, bool Delayed)
{
    if (!Delayed) {
        SendReportByMail(QString(), QString(), [this, Kind](QObject *) { return MakeMailAttachment(Kind); }, this);
        return;
    }
    const TMsgBuilderFactory &factory = MsgBuilderFactory();
    // Tested before the attachment is made, so no file is created when there is no message builder
    // to take it.
    if (!factory)
        return;
    const QStringList files = MailAttachmentList(MakeMailAttachment(Kind));
    if (files.isEmpty())
        return;
    std::unique_ptr<IMsgBuilder> builder = factory();
    builder->SetSubject(QStringLiteral("Отправка отчета"));
    for (const QString &f : files)
        builder->AddAttachment(f);
    builder->Execute();
}
