#include "orv_lib/stat/ui/viewer/statviewer.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rgen_lib/bandproc/repmacro.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/ui/list/statopen.h"
#include "orv_lib/stat/ui/statservices.h"
#include "orv_lib/stat/ui/viewer/groupprint.h"
#include "orv_lib/stat/ui/viewer/linkvts.h"
#include "orv_lib/stat/ui/viewer/repviewini.h"

#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QMenu>

namespace statviewer_cpp {

QString viewerConst(const char *Name, const char *Default)
{
    const QString v = GetOrvLocalData()->ReportViewer->GetConstByName(QLatin1String(Name));
    return v.isEmpty() ? QString::fromUtf8(Default) : v;
}

QString viewerText(int N) { return GetOrvLocalData()->ReportViewer->GetConst(N); }
QString repProcText(int N) { return LCText(QStringLiteral("rep_proc"), N); }

QString ownerClassName(const QObject *Owner)
{
    if (const auto *o = dynamic_cast<const TObject *>(Owner))
        return o->ClassName();
    return QString::fromLatin1(Owner->metaObject()->className());
}

QAction *entrySource(QAction *Copy) { return qobject_cast<QAction *>(Copy->property("entry").value<QObject *>()); }

void setBold(QAction *A, bool Bold)
{
    QFont f = A->font();
    f.setBold(Bold);
    A->setFont(f);
}

} // namespace statviewer_cpp

TStatReportViewer::TStatReportViewer(QObject *owner) : TReportViewer(owner)
{
    HideFilters = true;
    ReportAction = taPreview;
    TLC *texts = ReportMenuTexts();
    if (texts && texts->Consts() && texts->Consts()->Count() > 3) {
        linkReportsCaption_ = texts->GetConst(3);
        linkTemplatesCaption_ = texts->GetConst(4);
    } else {
        linkReportsCaption_ = statviewer_cpp::viewerConst("ReportViewerLinkRepCaption", "Привязать отчеты...");
        linkTemplatesCaption_ =
            statviewer_cpp::viewerConst("ReportViewerLinkTemplateCaption", "Привязать шаблоны отчетов...");
    }
    Preview = true;
    connect(PopupMenu(), &QMenu::aboutToShow, this, [this] {
        RunShowingErrors([&] {
            MenuPopup();
            PopupMenu();
        });
    });
    settings_.ItemSettingsAllowed = [this](TReportItem *Item) {
        bool allow = true;
        if (OnShowCustomizeDialog)
            OnShowCustomizeDialog(this, Item, allow);
        return allow;
    };
}

TStatReportViewer::~TStatReportViewer() = default;

void TStatReportViewer::SetServer(TReportServer *Server)
{
    settings_.Server = Server;
    for (int i = 0; i < settings_.Items.Count(); ++i)
        settings_.Items.GetItem(i)->BindProcessor();
}

void TStatReportViewer::SetReportAction(TReportAction Action)
{
    // Printing on a computer without printers shows the preview instead.
    if (Action == taPrint)
        if (IPrinterSource *printers = GetPrinterSource(); !printers || printers->PrinterNames().isEmpty())
            Action = taPreview;
    settings_.ReportAction = Action;
    ReportAction = Action;
    Preview = Action == taPreview;
}

QString TStatReportViewer::GetIdent() const
{
    if (!Ident.isEmpty())
        return Ident;
    QObject *owner = parent();
    if (!owner)
        return QString();
    if (auto *list = qobject_cast<TDBListForm *>(owner))
        return list->DataModule() ? list->DataModule()->GetDocumentName() : statviewer_cpp::ownerClassName(owner);
    if (qobject_cast<TDBEditForm *>(owner) && ToolButton())
        return QStringLiteral("%1.%2").arg(statviewer_cpp::ownerClassName(owner), ToolButton()->objectName());
    return statviewer_cpp::ownerClassName(owner);
}

void TStatReportViewer::openFiles(std::unique_ptr<TIniFileFake> &Shared, std::unique_ptr<TIniFileFake> &User,
                                  bool Reload) const
{
    QString pattern, replacement;
    if (parent() && qobject_cast<TDBEditForm *>(parent())) {
        pattern = GetIdent();
        replacement = statviewer_cpp::ownerClassName(parent());
    }
    QString shared, user;
    GetLinkVTSIniName(shared);
    GetUserLinkVTSIniName(user);
    Shared = std::make_unique<TRepViewIniFileFake>(shared, Reload, pattern, replacement);
    User = std::make_unique<TRepViewIniFileFake>(user, false, pattern, replacement);
}

void TStatReportViewer::LoadLinks(bool Reload)
{
    {
        std::unique_ptr<TIniFileFake> shared, user;
        openFiles(shared, user, Reload);
        settings_.ReportAction = TReportAction(ReportAction);
        settings_.Load(shared.get(), user.get(), GetIdent());
        SetReportAction(settings_.ReportAction);
        HideFilters = settings_.HideReportFilter;
    }
    BuildMenu();
}

void TStatReportViewer::SaveLinks()
{
    std::unique_ptr<TIniFileFake> shared, user;
    openFiles(shared, user, false);
    settings_.ReportAction = TReportAction(ReportAction);
    settings_.Save(shared.get(), user.get(), GetIdent());
}

// ------------------------------------------------------------ menu

void TStatReportViewer::FillMenu()
{
    QMenu *m = PopupMenu();
    m->clear();
    for (QMenu *sub : m->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        delete sub;
    m->setSeparatorsCollapsible(true);
    visibleCount_ = 0;
    hideFilterIndex_ = -1;
    const auto guarded = [this](auto &&Work) {
        QPointer<TStatReportViewer> self(this);
        return [self, Work] {
            if (self)
                RunShowingErrors(Work);
        };
    };
    // The window's own entries.
    for (int i = 0; i < Items.size(); ++i) {
        QAction *a = m->addAction(Items[i].DisplayName.isEmpty() ? Items[i].Name : Items[i].DisplayName);
        a->setVisible(Items[i].PopupAllowed);
        visibleCount_ += a->isVisible() ? 1 : 0;
        connect(a, &QAction::triggered, this, guarded([this, i] { TReportViewer::RunItem(i); }));
    }
    // The report items.
    for (int i = 0; i < settings_.Items.Count(); ++i) {
        TReportItem *item = settings_.Items.GetItem(i);
        const int visibleTemplates = item->VisibleTemplateCount();
        item->MenuIndex = -1;
        if (visibleTemplates == 0)
            continue;
        QAction *entry = nullptr;
        if (visibleTemplates == 1) {
            entry = m->addAction(item->DisplayName());
            connect(entry, &QAction::triggered, this,
                    guarded([this, item] { RunItemTemplate(item, item->FirstVisibleTemplate()); }));
        } else {
            auto *sub = new QMenu(item->DisplayName(), m);
            for (int t = 0; t < item->TemplateCount(); ++t) {
                TDefaultReportTemplate *tpl = item->Template(t);
                if (!tpl->Visible)
                    continue;
                QAction *a = sub->addAction(tpl->MenuCaption);
                connect(a, &QAction::triggered, this, guarded([this, item, tpl] { RunItemTemplate(item, tpl); }));
            }
            entry = m->addMenu(sub);
        }
        entry->setVisible(item->Visible && item->PopupAllowed);
        visibleCount_ += entry->isVisible() ? 1 : 0;
        item->MenuIndex = int(m->actions().indexOf(entry));
    }
    // The groups.
    for (const auto &g : settings_.Groups) {
        TPrintGroup *group = g.get();
        QAction *a = m->addAction(group->GroupName);
        connect(a, &QAction::triggered, this, guarded([this, group] { RunGroup(group); }));
    }
    // The linked reports, shared then local.
    if (LinksEnabled && AddLinkedReportItems) {
        ReportEntries.clear();
        BatchEntries.clear();
        LinkSection = GetIdent();
        for (bool local : {false, true}) {
            if (local)
                m->addSeparator();
            if (LinkStatReports)
                AddLinkedReportItems(this, local, false);
            if (LinkBatchReports)
                AddLinkedReportItems(this, local, true);
        }
    }
    if (OnMenuItemsAdded)
        OnMenuItemsAdded(this);
    auto *choice = new QMenu(
        statviewer_cpp::viewerConst("ReportViewerSetDefaultReportCaption", "Выбрать отчет для запуска по умолчанию"), m);
    // Filled with its copy of the entries so far when it first opens (most
    // menus are built and never opened there).
    const int built = int(m->actions().size());
    connect(choice, &QMenu::aboutToShow, this, [this, choice, built] {
        // Not while a new build is waiting: that one replaces this menu.
        if (!choice->isEmpty() || MenuOutOfDate())
            return;
        copyEntries(PopupMenu(), choice, built);
        markDefault();
    });
    m->addSeparator();
    if (ShowPreviewItem) {
        QAction *a = m->addAction(statviewer_cpp::viewerConst("ReportViewerPrewiewCaption", "Предварительный просмотр"));
        a->setCheckable(true);
        a->setChecked(ReportAction == taPreview);
        connect(a, &QAction::triggered, this, guarded([this, a] {
            SetReportAction(a->isChecked() ? taPreview : taPrint);
            SaveLinks();
        }));
    }
    if (AllowCustomizeTemplates) {
        QAction *a = m->addAction(linkTemplatesCaption_);
        a->setVisible(visibleCount_ > 0);
        // Queued: reading the settings again rebuilds the menu of the entry.
        connect(a, &QAction::triggered, this, guarded([this] {
            LoadLinks(true);
            if (OnCustomizeTemplates)
                OnCustomizeTemplates(this);
        }), Qt::QueuedConnection);
        QAction *g = m->addAction(statviewer_cpp::repProcText(11));
        connect(g, &QAction::triggered, this, guarded([this] {
            LoadLinks(true);
            if (OnGroupPrintSetup)
                OnGroupPrintSetup(this);
        }), Qt::QueuedConnection);
    }
    if (LinksEnabled) {
        if (LinkStatReports || LinkBatchReports) {
            auto *sub = new QMenu(linkReportsCaption_, m);
            for (int tag : {0, 1}) {
                if (!(tag == 0 ? LinkStatReports : LinkBatchReports))
                    continue;
                QAction *a = sub->addAction(statviewer_cpp::repProcText(tag == 0 ? 7 : 8));
                a->setData(tag);
                connect(a, &QAction::triggered, this, guarded([this, tag] {
                    if (LinkDialog)
                        LinkDialog(this, tag == 1);
                }));
            }
            m->addMenu(sub);
        }
        if (LinkBatchReports) {
            QAction *a = m->addAction(statviewer_cpp::viewerText(1));
            a->setCheckable(true);
            a->setChecked(settings_.HideReportFilter);
            hideFilterIndex_ = int(m->actions().size()) - 1;
            connect(a, &QAction::triggered, this, guarded([this, a] {
                settings_.HideReportFilter = a->isChecked();
                HideFilters = settings_.HideReportFilter;
                std::unique_ptr<TIniFileFake> shared, user;
                openFiles(shared, user, false);
                user->WriteBool(GetIdent(), QStringLiteral("HideReportFilter"), settings_.HideReportFilter);
                // Not from inside the entry's own menu.
                QMetaObject::invokeMethod(this, [this] { BuildMenu(); }, Qt::QueuedConnection);
            }));
        }
    }
    m->addMenu(choice);
    defaultChoice_ = choice;
    markDefault();
    if (OnMenuBuilt)
        OnMenuBuilt(this);
}

void TStatReportViewer::copyEntries(QMenu *From, QMenu *To, int Count)
{
    auto *group = new QActionGroup(To);
    group->setExclusive(true);
    const QList<QAction *> sources = From->actions();
    for (QAction *src : Count < 0 ? sources : sources.mid(0, Count)) {
        if (src->isSeparator()) {
            To->addSeparator();
            continue;
        }
        QAction *copy;
        if (src->menu()) {
            auto *sub = new QMenu(src->text(), To);
            copyEntries(src->menu(), sub);
            copy = To->addMenu(sub);
        } else {
            copy = To->addAction(src->text());
            copy->setCheckable(true);
            group->addAction(copy);
            QPointer<TStatReportViewer> self(this);
            connect(copy, &QAction::triggered, this, [self, copy] {
                QAction *entry = statviewer_cpp::entrySource(copy);
                if (!self || !entry)
                    return;
                RunShowingErrors([&] {
                    self->SetDefaultMenuPath(self->GetMenuItemPath(entry));
                    self->SaveLinks();
                });
            });
        }
        copy->setVisible(src->isVisible());
        copy->setProperty("entry", QVariant::fromValue(static_cast<QObject *>(src)));
    }
}

QAction *TStatReportViewer::FindMenuItemByPath(const QString &Path) const
{
    const QStringList parts = CommaTextToList(Path);
    if (parts.isEmpty())
        return nullptr;
    QMenu *level = PopupMenu();
    QAction *found = nullptr;
    for (const QString &part : parts) {
        if (!level || level->actions().isEmpty())
            return nullptr;
        found = nullptr;
        for (QAction *a : level->actions())
            if (!a->isSeparator() && a->text().compare(part, Qt::CaseInsensitive) == 0) {
                found = a;
                break;
            }
        if (!found)
            return nullptr;
        level = found->menu();
    }
    return found;
}

QString TStatReportViewer::GetMenuItemPath(QAction *Item) const
{
    QStringList captions;
    QAction *a = Item;
    while (a) {
        captions.prepend(a->text());
        statviewer_cpp::setBold(a, true);
        auto *menu = qobject_cast<QMenu *>(a->parent());
        if (!menu || menu == PopupMenu())
            break;
        a = menu->menuAction();
        if (qobject_cast<QMenu *>(menu->parent()) == nullptr)
            break;
    }
    TStringList list;
    for (const QString &c : captions)
        list.Add(c);
    return list.CommaText();
}

void TStatReportViewer::markDefault()
{
    QAction *entry = FindMenuItemByPath(settings_.DefaultMenuPath);
    if (!entry)
        return;
    const QStringList parts = CommaTextToList(settings_.DefaultMenuPath);
    // The entry and its parents, and the same path in the default choice.
    QMenu *level = PopupMenu();
    QMenu *copyLevel = defaultChoice_;
    for (const QString &part : parts) {
        for (QAction *a : level->actions())
            if (!a->isSeparator() && a->text().compare(part, Qt::CaseInsensitive) == 0) {
                statviewer_cpp::setBold(a, true);
                level = a->menu();
                break;
            }
        if (copyLevel)
            for (QAction *c : copyLevel->actions())
                if (!c->isSeparator() && c->text().compare(part, Qt::CaseInsensitive) == 0) {
                    c->setCheckable(true);
                    c->setChecked(true);
                    copyLevel = c->menu();
                    break;
                }
        if (!level)
            break;
    }
}

void TStatReportViewer::MenuPopup()
{
    for (int i = 0; i < settings_.Items.Count(); ++i) {
        TReportItem *item = settings_.Items.GetItem(i);
        bool allow = true;
        if (item->OnMenuPopup)
            item->OnMenuPopup(item, item->ReportName(), allow);
        if (OnMenuPopup2)
            OnMenuPopup2(this, item, allow);
        item->PopupAllowed = allow;
    }
    TReportViewer::MenuPopup();
}

bool TStatReportViewer::ToolButtonClick()
{
    if (PopupMenu()->isEmpty())
        BuildMenu();
    if (QAction *entry = FindMenuItemByPath(settings_.DefaultMenuPath)) {
        entry->trigger();
        return true;
    }
    MenuPopup();
    QAction *only = nullptr;
    int visible = 0;
    const QList<QAction *> entries = PopupMenu()->actions();
    for (QAction *a : entries) {
        if (a->isSeparator() || a->text() == QLatin1String("-"))
            break;
        if (a->isVisible()) {
            ++visible;
            only = a;
        }
    }
    if (visible != 1)
        return false;
    const int index = int(entries.indexOf(only));
    if (index < Items.size())
        RunShowingErrors([&] { TReportViewer::RunItem(index); });
    else if (TReportItem *item = settings_.Items.FindByMenuIndex(index))
        RunShowingErrors([&] { RunItemTemplate(item, item->FirstVisibleTemplate()); });
    return true;
}

// ------------------------------------------------------------ runs

void TStatReportViewer::RunItem(int Index)
{
    if (Index < Items.size()) {
        TReportViewer::RunItem(Index);
        return;
    }
    const int i = Index - int(Items.size());
    if (i < settings_.Items.Count()) {
        TReportItem *item = settings_.Items.GetItem(i);
        RunItemTemplate(item, item->FirstVisibleTemplate());
    }
}

void TStatReportViewer::RunItemTemplate(TReportItem *Item, TDefaultReportTemplate *Template)
{
    if (!Item || !Template)
        return;
    TReportPageInfo page;
    page.Assign(Template->PageInfo);
    if (page.IsDefault())
        page.SetLandscape(Template->DefaultLandscape);
    RunTemplate(Item, Template->FileName, 1, page);
}

bool TStatReportViewer::RunReportItem(TReportItem *Item, TReportAction Action, int Copies)
{
    if (!Item)
        return false;
    TReportServer *server = Server();
    // Once the server ran the item, its workbook window finishes the run
    // (the tabs of what it previews shown), also after a failure.
    bool reached = false;
    const auto finish = OnScopeExit([&] {
        if (reached)
            server->ShowResult();
    });
    return runItem(Item, Action, Copies, reached);
}

bool TStatReportViewer::runItem(TReportItem *Item, TReportAction Action, int Copies, bool &Reached)
{
    TReportServer *server = Server();
    running_ = Item;
    bool captionSaved = false;
    std::function<void(TReportRunnable *)> saved;
    if (server) {
        saved = server->BeforeRunReport;
        server->BeforeRunReport = [this, saved, &captionSaved](TReportRunnable *p) {
            if (running_) {
                running_->BindProcessor();
                if (TReportProcessor *proc = running_->Processor()) {
                    savedCaption_ = proc->Caption;
                    captionSaved = true;
                    if (proc->Caption == proc->ReportName())
                        proc->Caption = running_->DisplayName();
                }
            }
            if (saved)
                saved(p);
        };
    }
    const auto restore = OnScopeExit([&] {
        if (server)
            server->BeforeRunReport = saved;
        Item->BindProcessor();
        if (captionSaved && Item->Processor())
            Item->Processor()->Caption = savedCaption_;
        running_ = nullptr;
    });
    TReportAction first = Action, second = Action;
    if (OnReportRun)
        OnReportRun(this, Item->ReportName(), Copies, first);
    if (OnReportRun2)
        OnReportRun2(this, Item, Copies, first);
    if (Item->OnReportRun)
        Item->OnReportRun(this, Item->ReportName(), Copies, second);
    const TReportAction current = TReportAction(ReportAction);
    if (current == taDialog || first == taDialog || second == taDialog || !server)
        return false;
    TReportAction used = Action;
    if (first != current)
        used = first;
    if (second != current)
        used = second;
    if (!Item->Processor())
        Item->BindProcessor();
    if (!Item->Processor())
        return false;
    int copies = Copies;
    Reached = true;
    return server->RunProcessor(Item->Processor(), copies, used);
}

void TStatReportViewer::RunTemplate(TReportItem *Item, const QString &FileName, int Copies,
                                    const TReportPageInfo &PageInfo)
{
    if (OnBeforeTemplateRun) {
        bool allow = true;
        OnBeforeTemplateRun(this, FileName, allow);
        if (!allow)
            return;
    }
    TReportServer *server = Server();
    const auto restore = OnScopeExit([&] {
        runPageInfo_.reset();
        if (server) {
            server->OverrideSourceFile.clear();
            server->PageSetupProvider = nullptr;
        }
    });
    if (AllowCustomizeTemplates) {
        runPageInfo_ = std::make_unique<TReportPageInfo>();
        runPageInfo_->Assign(PageInfo);
        QString watermark;
        if (OnGetWatermarkText)
            OnGetWatermarkText(watermark);
        runPageInfo_->SetWaterMarkText(watermark);
        if (server)
            server->PageSetupProvider = [this]() -> const TObject * { return runPageInfo_.get(); };
    }
    if (server)
        server->OverrideSourceFile = FileName;
    RunReportItem(Item, TReportAction(ReportAction), Copies);
}

void TStatReportViewer::RunGroup(TPrintGroup *Group)
{
    if (!Group)
        return;
    TReportServer *server = Server();
    groupRun_ = true;
    // A group prints without the print question of each step.
    std::function<bool()> confirmation;
    if (server) {
        confirmation = server->ConfirmationQuery;
        server->ConfirmationQuery = [] { return false; };
    }
    const auto restore = OnScopeExit([&] {
        groupRun_ = false;
        if (server)
            server->ConfirmationQuery = confirmation;
    });
    // A linked report that is open stops the group before any step runs.
    for (int i = 0; i < Group->Count(); ++i)
        if (auto *step = dynamic_cast<TStatPrintGroupItem *>(Group->Item(i))) {
            TStatReportDescription d;
            ParseStatReportLink(step->ReportDescription, d);
            if (d.FileName.isEmpty())
                continue;
            const bool open =
                IsLinkedReportOpen
                    ? IsLinkedReportOpen(step, d)
                    : IsStatReportOpen(server ? server->Access() : TDBAccess::GetDefaultDBAccess(), d.FileName,
                                       step->IsBatch() ? srkBatch : srkReport, true);
            if (open)
                throw Exception(QString(statviewer_cpp::viewerText(4)).replace(QLatin1String("%s"),
                                                                                 step->ReportItemName));
        }
    for (int i = 0; i < Group->Count(); ++i) {
        const int action = ReportAction;
        const auto back = OnScopeExit([&] { SetReportAction(TReportAction(action)); });
        runStep(Group->Item(i));
    }
}

void TStatReportViewer::stepExportFileName(TPrintGroupItem *Step, TReportRunnable *Processor, QString &Name)
{
    Name.clear();
    auto *proc = dynamic_cast<TReportProcessor *>(Processor);
    TDataSet *file = proc && !proc->MacroSheet.isEmpty()
                         ? proc->Macros().ExecuteSqlMacro(QStringLiteral("%EXCEL_FILE_NAME"))
                         : nullptr;
    if (file) {
        file->First();
        if (!file->Eof() && file->FieldCount() > 0)
            Name = MakeExportFileName(file->Fields()[0]->AsString(), true, true);
    } else if (Step->NeedSave) {
        throw EExcelFileMacroException(
            Format(statviewer_cpp::repProcText(9), Step->TemplateFileName, QStringLiteral("%EXCEL_FILE_NAME")));
    }
    Step->ExportFileName = Name;
}

void TStatReportViewer::stepAfterExport(TPrintGroupItem *Step, TReportRunnable *Processor)
{
    if (!Step->NeedSave || !Step->NeedOpen)
        return;
    if (auto *stat = dynamic_cast<TStatPrintGroupItem *>(Step)) {
        // Only the saving run has a file to open (a batch calls this after
        // its printing run too).
        if (!stat->SaveRun)
            return;
        // The statistic run names its file in the run parameters.
        const QString file = Processor ? Processor->GetParam(QStringLiteral("EXPORT_FILE")).toString() : QString();
        if (file.isEmpty())
            throw Exception(statviewer_cpp::viewerText(2));
        openExported(file);
        return;
    }
    // The workbook window has written the file of the export.
    if (!Step->ExportFileName.isEmpty())
        openExported(Step->ExportFileName);
}

void TStatReportViewer::BindBatchStep(TBatchReport &Batch, TBatchPrintGroupItem &Step,
                                      const std::shared_ptr<const bool> &Live)
{
    // The batch's own page setup, kept while the step's stands in for it.
    struct Swap {
        TBatchReportPageInfo Saved;
        bool Swapped = false;
    };
    const auto swap = std::make_shared<Swap>();
    QPointer<TStatReportViewer> self(this);
    TBatchPrintGroupItem *step = &Step;
    Batch.OnBeforeGenerate = [swap, step, Live](TBatchReport *B) {
        if (!*Live)
            return;
        swap->Saved.Assign(B->PageSetup());
        swap->Swapped = true;
        B->PageSetup().Assign(step->PageInfo);
    };
    Batch.OnAfterGenerate = [swap, step, Live, self](TBatchReport *B, QObject *Processor) {
        if (swap->Swapped) {
            B->PageSetup().Assign(swap->Saved);
            swap->Swapped = false;
        }
        if (*Live && self)
            self->stepAfterExport(step, dynamic_cast<TReportRunnable *>(Processor));
    };
}

void TStatReportViewer::openExported(const QString &File)
{
    if (OnOpenExportedFile)
        OnOpenExportedFile(File);
    else
        OpenFileViaShellExecute(File);
}

void TStatReportViewer::runStep(TPrintGroupItem *Step)
{
    TReportServer *server = Server();
    if (auto *stat = dynamic_cast<TStatPrintGroupItem *>(Step)) {
        TStatReportDescription d;
        ParseStatReportLink(stat->ReportDescription, d);
        if (!(stat->NeedPrint || stat->NeedSave) || d.FileName.isEmpty())
            return;
        stat->SaveRun = true;
        // The step's hooks on a batch answer only while the step runs.
        const auto live = std::make_shared<bool>(true);
        const auto over = OnScopeExit([live] { *live = false; });
        std::function<void(TReportRunnable *)> before;
        if (server) {
            before = server->BeforeRunReport;
            server->PrepareRun();
            // The step's page settings start each of its runs.
            server->BeforeRunReport = [server, stat](TReportRunnable *) {
                server->PageSetupProvider = [stat]() -> const TObject * { return &stat->PageInfo; };
            };
        }
        const auto clear = OnScopeExit([&] {
            stat->SaveRun = false;
            if (server) {
                server->BeforeRunReport = before;
                server->AfterExportHook = nullptr;
                server->PageSetupProvider = nullptr;
            }
        });
        const auto kind = stat->IsBatch() ? TStatReportKind(1) : TStatReportKind(0);
        TDBAccess *access = server ? server->Access() : TDBAccess::GetDefaultDBAccess();
        // Saved (result kind 5, the file replaced without asking) or printed
        // at once (kind 1); the run form closes after the run.
        const auto openAndRun = [&](int ResultKind) {
            if (OnRunReportStep) {
                OnRunReportStep(this, stat, ResultKind);
                return;
            }
            const TStatDrilldownHook prepare = [ResultKind](TStatReport *Header, const TOpenReportExtParams *) {
                Header->RunFlags = 6;
                Header->RunOptions.ResultKind = quint8(ResultKind);
                if (ResultKind == 5)
                    Header->RunOptions.PromptOnReplaceFile = false;
            };
            TOpenReportExtParams params;
            params.ShowParams = true;
            params.RunMode = ResultKind == 5 ? 2 : 1;
            if (auto *batch = dynamic_cast<TBatchPrintGroupItem *>(stat))
                params.BeforeBatchRun = [this, batch, live](TBatchReport *Batch) {
                    BindBatchStep(*Batch, *batch, live);
                };
            // The opener forces the kind after its own numbering (-1 as
            // defined, 0 the report, ...).
            OpenStatReportByName(access, server, d.FileName, prepare, ResultKind - 1, true, kind, {}, &params);
        };
        if (stat->NeedSave) {
            if (server)
                server->AfterExportHook = [this, stat](TReportRunnable *P, int) { stepAfterExport(stat, P); };
            openAndRun(5);
        }
        if (stat->NeedPrint) {
            stat->SaveRun = false;
            if (server)
                server->AfterExportHook = nullptr;
            for (int n = 0; n < std::max(1, stat->Copies); ++n)
                openAndRun(1);
        }
        return;
    }
    // A template step.
    if (Step->TemplateFileName.isEmpty() || !(Step->NeedPrint || Step->NeedSave))
        return;
    if (server)
        server->PrepareRun();
    SetReportAction(Step->NeedPrint ? taPrint : taExport);
    if (Step->NeedSave && server) {
        server->AfterExportHook = [this, Step](TReportRunnable *P, int) { stepAfterExport(Step, P); };
        server->ExportFileNameQuery = [this, Step](TReportRunnable *P, QString &Name) {
            stepExportFileName(Step, P, Name);
        };
        server->ExportFileNameSupplied = true;
    }
    const auto clear = OnScopeExit([&] {
        if (server) {
            server->AfterExportHook = nullptr;
            server->ExportFileNameQuery = nullptr;
            server->ExportFileNameSupplied = false;
        }
        Step->ExportFileName.clear();
    });
    TReportItem *item = settings_.Items.FindByDisplayName(Step->ReportItemName);
    if (!item)
        return;
    TDefaultReportTemplate *tpl = item->FindTemplateByFile(Step->TemplateFileName);
    if (!tpl)
        tpl = item->Template(0);
    TReportPageInfo page;
    page.Assign(Step->PageInfo);
    if (page.IsDefault())
        page.SetLandscape(tpl->DefaultLandscape);
    RunTemplate(item, Step->TemplateFileName, Step->Copies, page);
}

// ------------------------------------------------------------ free operations

void ForEachReportViewer(QObject *Form, const std::function<void(TReportViewer *Viewer)> &Proc)
{
    if (!Form || !Proc)
        return;
    for (QObject *c : Form->children())
        if (auto *v = qobject_cast<TReportViewer *>(c))
            Proc(v);
}

void LoadReportLinkPageInfo(TReportRunnable *Processor, TReportPageInfo &Settings)
{
    if (!Processor)
        return;
    auto *proc = dynamic_cast<TReportProcessor *>(Processor);
    const QString prefix = Processor->CustomSectionPrefix();
    if (!prefix.isEmpty()) {
        QString sharedName, userName;
        GetLinkVTSIniName(sharedName);
        GetUserLinkVTSIniName(userName);
        TIniFileFake shared(sharedName);
        TIniFileFake user(userName);
        TReportViewerSettings temp;
        temp.Server = proc ? proc->Server() : nullptr;
        TReportItem *item = temp.Items.Add();
        item->CustomSectionPrefix = prefix;
        item->LoadFromIni(&shared, &user, QString());
        QStringList sources = Processor->SourceFiles();
        if (!item->VTSFileName().isEmpty()) {
            for (QString &s : sources)
                s = item->VTSFileName();
            Processor->SetSourceFiles(sources);
        }
        const QString first = sources.value(0);
        TDefaultReportTemplate *tpl = item->FindTemplateByFile(first);
        if (!tpl)
            tpl = item->Template(0);
        if (tpl->FileName.isEmpty()) {
            tpl->FileName = first;
            tpl->DefaultLandscape = ReadDefaultLandscape(&shared, prefix + QStringLiteral("_0"), *tpl);
        }
        Settings.Assign(tpl->PageInfo);
        if (Settings.IsDefault())
            Settings.SetLandscape(tpl->DefaultLandscape);
    }
    Processor->SetNoPageBreak(Settings.NonPageBreak());
}

namespace statviewer_cpp {

TReportPageInfo &linkPageInfo()
{
    static TReportPageInfo p;
    return p;
}

} // namespace statviewer_cpp

bool TranslateReportViewer(TComponentTranslator *Translator)
{
    auto *viewer = qobject_cast<TStatReportViewer *>(Translator->Instance);
    if (!viewer)
        return false;
    TReportItems &items = viewer->ReportItems();
    for (int i = 0; i < items.Count(); ++i) {
        TReportItem *item = items.GetItem(i);
        if (!item->HasDisplayName())
            continue;
        item->SetDisplayName(TranslateValue(
            Translator, viewer->objectName() + QStringLiteral("_DLbl_") + QString::number(i), item->DisplayName()));
    }
    return true;
}

void RegisterStatReportViewer()
{
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        RegisterTranslationHook(&TranslateReportViewer);
    }
    SetReportViewerFactory([](QObject *Owner) -> TReportViewer * {
        auto *v = new TStatReportViewer(Owner);
        v->SetServer(ServerModule ? ServerModule->ReportServer : nullptr);
        v->OnCustomizeTemplates = ShowLinkVTSDialog;
        v->OnGroupPrintSetup = ShowGroupPrintDialog;
        return v;
    });
    TReportServer::DefaultPageSetupProvider() = [](TReportRunnable *Processor) -> const TObject * {
        TReportPageInfo &p = statviewer_cpp::linkPageInfo();
        p.Assign(TReportPageInfo());
        LoadReportLinkPageInfo(Processor, p);
        return &p;
    };
}

void UnregisterStatReportViewer()
{
    SetReportViewerFactory({});
    TReportServer::DefaultPageSetupProvider() = nullptr;
}
