// The report viewer of list and editor windows: its menu (window entries,
// report items with visible and hidden templates, groups, linked reports,
// the option entries) in order; the split of its settings between the
// shared and the user LinkVTS.ini, byte for byte; the move of old editor
// sections; the action a run takes; a group stopped by an open linked
// report; the report-link page settings of a processor; and a list
// window's print submenu over the real viewer.
#include "orv_lib/stat/ui/viewer/statviewer.h"

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/common/lang/langstore.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/documents/reportlinks.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/rgen_lib/bandproc/repmacro.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"
#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/ui/viewer/repviewini.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace test_reportviewer_cpp {

// Writes the whole file anew in the windows-1251 encoding with CRLF line ends, creating its folder
// when needed. The assertion on opening leaves this helper alone: the test is marked failed, but
// the caller goes on. A file already held in the ini cache needs FreeIniFileCash before the new
// text can be relied on.
void writeIni(const QString &file, const QString &text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QStringEncoder enc("windows-1251");
    // The replacement edits its string in place, so it works on a copy of the const argument.
    QString t = text;
    f.write(enc.encode(t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
}

// An absent file gives a marker text instead of an empty array, so it cannot pass for a file that
// exists with nothing in it.
QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The entries of a menu as "caption", "(caption)" when hidden, "caption>"
// with a sub-menu, "*caption" when bold, "[x]" prefix when checked, "-".
QStringList entries(QMenu *menu)
{
    // The marks are added from the inside out: sub-menu, bold, checked, hidden. An entry with all
    // four would read "([x]*Invoice>)". Separators skip the marks, so a hidden one would still
    // show as "-".
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
            continue;
        }
        QString t = a->text();
        if (a->menu())
            t += QLatin1Char('>');
        if (a->font().bold())
            t.prepend(QLatin1Char('*'));
        if (a->isChecked())
            t.prepend(QStringLiteral("[x]"));
        if (!a->isVisible())
            t = QLatin1Char('(') + t + QLatin1Char(')');
        out << t;
    }
    return out;
}

// The log lives outside the host because the factory creates hosts during a run and the test never
// holds one. It keeps the calls in order, which lets a test compare a whole run at once.
struct HostLog {
    QStringList calls;
    bool landscape = false;
};

// One log serves the whole process. SetUp replaces it with an empty one, and tests do the same
// between runs when they want to see the second run alone.
HostLog &hostLog()
{
    static HostLog l;
    return l;
}

// The workbook window as a run sees it: every output noted with its action
// and copies, the page setup a run starts with.
class RecordingHost : public IReportWorkbookHost
{
public:
    void EnsureWindow() override {}
    bool GeneratorIdle() const override { return true; }
    void ResetPageSetup(const TObject *source) override
    {
        // A null source, or one that is not page info, logs "page none", since the cast then gives
        // null.
        const auto *p = dynamic_cast<const TReportPageInfo *>(source);
        hostLog().calls << QStringLiteral("page %1").arg(p ? (p->Landscape() ? "landscape" : "portrait") : "none");
    }
    bool NoPageBreak() const override { return false; }
    void SetCopies(int) override {}
    bool AskPrintSettings(const QString &) override
    {
        // The question is logged and answered with yes, so the run goes on and a test can count
        // how often it was asked.
        hostLog().calls << QStringLiteral("print question");
        return true;
    }
    void FreePrintDevice() override {}
    void PrepareResult(TReportRunnable *) override {}
    void BuildSheets(TReportRunnable *p, const QString &, bool) override
    {
        // The source files are logged as the run sees them, joined by commas, so a template that
        // overrides the processor's own file shows up here.
        hostLog().calls << QStringLiteral("build %1 from %2").arg(p->RunReportName(), p->SourceFiles().join(','));
    }
    void ExtractBandTemplates(const QString &, const QString &) override {}
    void ApplyPageSetup(TReportRunnable *) override {}
    double PrintableHeight() const override { return 20; }
    void Output(TReportRunnable *r, TReportAction action, int, int copies) override
    {
        // The action is logged as its number: in the expectations below printing appears as 0 and
        // export as 3. The caption is read at the moment of output, which is how a test sees the
        // name lent to the processor for the run.
        hostLog().calls << QStringLiteral("output %1 action %2 copies %3")
                               .arg(dynamic_cast<TReportProcessor *>(r)->Caption)
                               .arg(int(action))
                               .arg(copies);
        // An export adds a second entry with its target, taken from the EXPORT_FILE parameter. No
        // file is written, so tests check the name and not a result on disk.
        if (action == taExport)
            hostLog().calls << QStringLiteral("export to %1").arg(r->GetParam(QStringLiteral("EXPORT_FILE")).toString());
    }
    void CloseResultSheet() override {}
    void CloseWindow() override {}
    void ShowResult() override { hostLog().calls << QStringLiteral("show result"); }
};

// One printer, or none.
class FakePrinters : public IPrinterSource
{
public:
    // With false there is no printer at all: the name list is empty and the default name is a null
    // string, since value(0) of an empty list gives a default-built one.
    explicit FakePrinters(bool any) : any_(any) {}
    QStringList PrinterNames() override { return any_ ? QStringList{QStringLiteral("Desk")} : QStringList(); }
    QString DefaultPrinterName() override { return PrinterNames().value(0); }
    TPrinterPapers Papers(const QString &) override { return {}; }
    bool MeasurePaper(const QString &, int, TPaperMetrics &) override { return false; }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }

private:
    bool any_;
};

// A processor that produces its output at once.
class FakeProcessor : public TReportProcessor
{
public:
    using TReportProcessor::TReportProcessor;
    // Success is reported without generating anything, so the tests exercise the steps around the
    // processor and not the report itself.
    bool Execute() override { return true; }
};

// Each test gets its own folder tree, server and INVOICE processor. Program name, settings file,
// profile path, host factory and printer source are process-wide, so SetUp sets them all and
// TearDown clears them all.
class ReportViewerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root;
    TReportServer server;
    // Freed before the server, from which it unregisters.
    std::unique_ptr<FakeProcessor> invoiceHolder;
    // A plain alias of invoiceHolder, valid from SetUp until TearDown resets the holder.
    FakeProcessor *invoice = nullptr;

    void SetUp() override
    {
        root = dir.path() + QLatin1Char('/');
        QDir().mkpath(root + QStringLiteral("apps"));
        // The base name of the program and its folder matter: the tests put link files such as
        // ClinicLinkRep.ini beside the settings and ClinicLinkBatchRep.ini beside the program, and
        // expect both to be found.
        SetProgramFileName(root + QStringLiteral("apps/Clinic.exe"));
        SetSettingsFileName(root + QStringLiteral("settings/Clinic.ini"));
        KrnEnv().UserProfilePath = root + QStringLiteral("profile/");
        QDir().mkpath(root + QStringLiteral("profile"));
        // Links and ini files are cached for the process. Both caches are emptied before the test
        // writes its files, or content from an earlier test could be answered instead.
        FinalizeReportLinks();
        FreeIniFileCash();
        hostLog() = HostLog();
        // The factory hands out a new recording host whenever one is asked for; they all write to
        // the same log.
        SetReportWorkbookHostFactory([] { return std::make_unique<RecordingHost>(); });
        SetPrinterSource(std::make_unique<FakePrinters>(true));
        invoiceHolder = std::make_unique<FakeProcessor>();
        invoice = invoiceHolder.get();
        invoice->SetReportName(QStringLiteral("INVOICE"));
        // The processor is known as INVOICE and starts with the file invoice.vts. The report item
        // built by makeViewer finds it through the server by that name.
        invoice->AddReportName(QStringLiteral("INVOICE"), QStringLiteral("invoice.vts"));
        invoice->SetServer(&server);
    }
    void TearDown() override
    {
        // The processor goes first, while the server it is registered with is still there. The
        // process-wide settings are cleared after it.
        invoiceHolder.reset();
        SetPrinterSource(nullptr);
        SetReportWorkbookHostFactory(nullptr);
        FinalizeReportLinks();
        FreeIniFileCash();
        SetProgramFileName(QString());
        SetSettingsFileName(QString());
        KrnEnv().UserProfilePath.clear();
    }
    // The shared settings lie beside the settings file and the user's in the profile folder. Both
    // have the same file name, so the folder alone tells them apart.
    QString sharedFile() const { return root + QStringLiteral("settings/LinkVTS.ini"); }
    QString userFile() const { return root + QStringLiteral("profile/LinkVTS.ini"); }
    // A viewer keyed TfPatients with the item "Invoice" bound to INVOICE.
    std::unique_ptr<TStatReportViewer> makeViewer()
    {
        auto v = std::make_unique<TStatReportViewer>();
        // The ident is the start of the ini section names: the viewer uses [TfPatients] and its
        // item "Invoice" uses [TfPatients_Invoice], with _0, _1 and so on for its templates.
        v->Ident = QStringLiteral("TfPatients");
        v->SetServer(&server);
        TReportItem *item = v->ReportItems().Add();
        item->SetDisplayName(QStringLiteral("Invoice"));
        item->SetReportName(QStringLiteral("INVOICE"));
        // This file becomes template 0 of the item, so the item counts one template before any are
        // added or loaded.
        item->DesignTemplate = QStringLiteral("invoice.vts");
        return v;
    }
};

TEST_F(ReportViewerTest, MenuListsItemsTemplatesGroupsLinksAndOptionsInOrder)
{
    // TemplateCount includes template 0, which has no section here. A count of 3 for Invoice
    // therefore means template 0 and the two user templates _1 and _2.
    writeIni(sharedFile(),
             QStringLiteral("[TfPatients]\nGroupCount=1\n[TfPatients_Group_Printing_0]\nGroupName=Evening set\n"
                            "[TfPatients_Invoice]\nTemplateCount=3\n"
                            "[TfPatients_Invoice_1]\nMenuCaption=Short invoice\nAFileName=short.vts\n"
                            "[TfPatients_Invoice_2]\nMenuCaption=Hidden invoice\nAFileName=hidden.vts\n"
                            "[TfPatients_Receipt]\nTemplateCount=2\n"
                            "[TfPatients_Receipt_1]\nMenuCaption=Second receipt\nAFileName=r2.vts\n"
                            "[TfPatients_Unused]\nTemplateCount=1\n"));
    // Visibility comes from the user file. Invoice keeps templates 0 and 1, Receipt keeps only
    // template 1, and Unused keeps none. ShowPreview=0 is what makes the action taPrint after
    // loading.
    writeIni(userFile(), QStringLiteral("[TfPatients]\nShowPreview=0\n[TfPatients_Invoice_2]\nIsVisible=0\n"
                                        "[TfPatients_Receipt_0]\nIsVisible=0\n[TfPatients_Unused_0]\nIsVisible=0\n"));
    // The two link files lie in different folders. The menu shows the report from the settings
    // folder first, then a separator, then the batch from the program folder.
    writeIni(root + QStringLiteral("settings/ClinicLinkRep.ini"), QStringLiteral("[TfPatients]\n1=Shared report;S;s.vts\n"));
    writeIni(root + QStringLiteral("apps/ClinicLinkBatchRep.ini"), QStringLiteral("[TfPatients]\n1=Local batch;S;l.bat\n"));

    auto v = makeViewer();
    // Inserting at 0 puts this entry above the report items, so Invoice moves to menu position 1
    // and Receipt to 2.
    v->InsertItem(0, QStringLiteral("List"), QStringLiteral("List"));
    v->ReportItems().Add()->SetDisplayName(QStringLiteral("Receipt"));
    v->ReportItems().Add()->SetDisplayName(QStringLiteral("Unused"));
    v->AllowCustomizeTemplates = true;
    v->LinksEnabled = true;
    v->AddLinkedReportItems = LinkedReportItemsCallback();
    QStringList fired;
    v->OnMenuItemsAdded = [&](TStatReportViewer *) { fired << QStringLiteral("added"); };
    v->OnMenuBuilt = [&](TStatReportViewer *) { fired << QStringLiteral("built"); };
    v->LoadLinks();

    EXPECT_EQ(v->ReportAction, taPrint);
    // Counted from 0 with separators included, "List" is 0, "Shared report" 4, "Local batch" 6,
    // the preview entry 8 and the filter option 12. Receipt is a plain entry because one visible
    // template needs no sub-menu, and it shows the item's name, not the template's caption.
    EXPECT_EQ(entries(v->PopupMenu()),
              (QStringList{"List", "Invoice>", "Receipt", "Evening set", "Shared report", "-", "Local batch", "-",
                           "Предварительный просмотр", "Привязать шаблоны отчетов...",
                           "Настройка конфигураций групповых отчетов", "Привязать отчеты...>",
                           "[x]Скрывать окно фильтра пакетных отчётов", "Выбрать отчет для запуска по умолчанию>"}));
    // Two visible templates make a sub-menu; the hidden one and the item
    // without a visible template have no entry.
    EXPECT_EQ(entries(v->PopupMenu()->actions()[1]->menu()), (QStringList{"Invoice", "Short invoice"}));
    // Unused has no visible template, so it has no entry and keeps the index -1.
    EXPECT_EQ(v->ReportItems().GetItem(2)->MenuIndex, -1);
    // Menu position and item index differ by one here: position 2 belongs to item 1, Receipt,
    // since the inserted "List" entry takes position 0.
    EXPECT_EQ(v->ReportItems().FindByMenuIndex(2), v->ReportItems().GetItem(1));
    EXPECT_EQ(v->HideFilterIndex(), 12);
    EXPECT_EQ(fired, (QStringList{"added", "built"}));
    EXPECT_EQ(v->LinkSection, QStringLiteral("TfPatients"));
    QMenu *choice = v->PopupMenu()->actions().last()->menu();
    // The list of default choices is read after its aboutToShow signal. Emitting the signal by
    // hand stands for opening the sub-menu, which an offscreen test does not do.
    Q_EMIT choice->aboutToShow();
    EXPECT_EQ(entries(choice), (QStringList{"List", "Invoice>", "Receipt", "Evening set", "Shared report", "-",
                                            "Local batch"}));

    // The popup checks hide an item; a default path is marked bold in the
    // menu and checked in the default choice.
    v->OnMenuPopup2 = [](TStatReportViewer *, TReportItem *Item, bool &Allow) {
        // The two hooks cover different entries: this one answers for report items and OnItemPopup
        // for inserted ones such as "List". Invoice is allowed here, so it stays visible while
        // both its neighbours are hidden.
        Allow = Item->DisplayName() != QLatin1String("Receipt");
    };
    v->OnItemPopup = [](TReportViewer *, int, bool &Allow) { Allow = false; };
    // The path lists captions from the top level down, separated by commas. A caption with a space
    // is quoted, so this names "Short invoice" inside "Invoice", and both of these entries turn
    // bold.
    v->SetDefaultMenuPath(QStringLiteral("Invoice,\"Short invoice\""));
    v->MenuPopup();
    const QStringList top = entries(v->PopupMenu());
    EXPECT_EQ(top.mid(0, 3), (QStringList{"(List)", "*Invoice>", "(Receipt)"}));
    EXPECT_EQ(entries(v->PopupMenu()->actions()[1]->menu()), (QStringList{"Invoice", "*Short invoice"}));
    choice = v->PopupMenu()->actions().last()->menu();
    Q_EMIT choice->aboutToShow();
    EXPECT_EQ(entries(choice->actions()[1]->menu()), (QStringList{"Invoice", "[x]Short invoice"}));
    // Templates set-up is offered only with a visible report entry.
    v->OnMenuPopup2 = [](TStatReportViewer *, TReportItem *, bool &Allow) { Allow = false; };
    v->MenuPopup();
    // The parentheses show that the set-up entry is hidden and not removed, so the positions of
    // the entries after it do not shift.
    EXPECT_TRUE(entries(v->PopupMenu()).contains(QStringLiteral("(Привязать шаблоны отчетов...)")));
}

TEST_F(ReportViewerTest, SettingsSplitBetweenSharedAndUserFileByteForByte)
{
    auto v = makeViewer();
    // The new template gets index 1, after the design template at 0.
    TReportTemplate *t = v->ReportItems().GetItem(0)->AddTemplate();
    t->MenuCaption = QStringLiteral("Short invoice");
    t->FileName = QStringLiteral("short.vts");
    t->DefaultLandscape = true;
    t->Visible = false;
    TPrintGroup *g = v->Settings().AddGroup();
    g->GroupName = QStringLiteral("Evening set");
    // The argument picks the kind of step: 0 for a report item, 1 for a statistic report and 2 for
    // a batch, as the casts and ItemType checks in these tests show.
    TPrintGroupItem *step = g->Add(0);
    step->ReportItemName = QStringLiteral("Invoice");
    step->TemplateFileName = QStringLiteral("short.vts");
    step->NeedPrint = true;
    step->Copies = 2;
    // The static cast is valid because a step added with kind 1 is a TStatPrintGroupItem. With
    // another number the cast would still compile and be undefined.
    auto *stat = static_cast<TStatPrintGroupItem *>(g->Add(1));
    stat->ReportDescription = QStringLiteral("Visits;S;visits.rep");
    stat->NeedSave = true;
    v->SetReportAction(taPrint);
    v->SaveLinks();
    // The cache is emptied before the files are compared and read back, so the second viewer gets
    // its state from disk and not from memory left by the first.
    FreeIniFileCash();

    // Shared: the groups, the template count and the user templates;
    // user: the choices, the visibility and every page setup.
    EXPECT_EQ(readBytes(sharedFile()), readBytes(QStringLiteral(ORV_TEST_FIXTURES "/stat/viewer/LinkVTS_shared.ini")));
    EXPECT_EQ(readBytes(userFile()), readBytes(QStringLiteral(ORV_TEST_FIXTURES "/stat/viewer/LinkVTS_user.ini")));

    // Read back by a fresh viewer: the same templates, group and steps.
    auto back = makeViewer();
    back->LoadLinks();
    TReportItem *item = back->ReportItems().GetItem(0);
    // The two are invoice.vts, which makeViewer supplies, and short.vts, which comes from the
    // file.
    ASSERT_EQ(item->TemplateCount(), 2);
    EXPECT_EQ(item->Template(0)->FileName, QStringLiteral("invoice.vts"));
    EXPECT_EQ(item->Template(1)->MenuCaption, QStringLiteral("Short invoice"));
    EXPECT_TRUE(item->Template(1)->DefaultLandscape);
    EXPECT_FALSE(item->Template(1)->Visible);
    EXPECT_EQ(back->ReportAction, taPrint);
    ASSERT_EQ(back->Groups().size(), 1u);
    TPrintGroup *bg = back->Groups()[0].get();
    ASSERT_EQ(bg->Count(), 2);
    // The steps compared with belong to the first viewer, so that viewer has to stay alive until
    // here. The last check makes sure SameAs can also answer no.
    EXPECT_TRUE(bg->Item(0)->SameAs(*step));
    EXPECT_TRUE(bg->Item(1)->SameAs(*stat));
    EXPECT_FALSE(bg->Item(0)->SameAs(*stat));
}

TEST_F(ReportViewerTest, TemplateCountAndItemTypeRules)
{
    struct Case {
        const char *count;
        // An empty, zero or unreadable count gives 1, because template 0 exists without any
        // setting. With "1" the sections _1 and _2 are present but ignored: the count decides, not
        // the sections found.
        int templates;
    } cases[] = {{"", 1}, {"0", 1}, {"1", 1}, {"2", 2}, {"x", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        // The same file is rewritten for each case. Without emptying the cache the next viewer
        // could still see the previous count.
        FreeIniFileCash();
        writeIni(sharedFile(),
                 QStringLiteral("[TfPatients_Invoice]\nTemplateCount=%1\n[TfPatients_Invoice_1]\nAFileName=a.vts\n"
                                "[TfPatients_Invoice_2]\nAFileName=b.vts\n[TfPatients]\nGroupCount=1\n"
                                "[TfPatients_Group_Printing_0]\nReportItemCount=3\n"
                                "[TfPatients_Group_Printing_0_Item_0]\nItemType=2\n"
                                "[TfPatients_Group_Printing_0_Item_1]\nItemType=7\n"
                                "[TfPatients_Group_Printing_0_Item_2]\nItemType=1\n")
                     .arg(QLatin1String(c.count)));
        auto v = makeViewer();
        v->LoadLinks();
        EXPECT_EQ(v->ReportItems().GetItem(0)->TemplateCount(), c.templates);
        TPrintGroup *g = v->Groups().at(0).get();
        // The stored types are 2, 7 and 1. The unknown 7 becomes 0, a plain report step, while 2
        // and 1 are kept; no step is dropped, so the positions still match the file.
        EXPECT_EQ((QList<int>{g->Item(0)->ItemType(), g->Item(1)->ItemType(), g->Item(2)->ItemType()}),
                  (QList<int>{2, 0, 1}));
        EXPECT_TRUE(g->Item(0)->IsBatch());
    }
}

TEST_F(ReportViewerTest, OldEditorSectionsMoveToTheButtonKey)
{
    struct Case {
        const char *name;
        QString text;
        QString pattern, replacement;
        QString section;
        QString expectValue;
        // The pattern is the new key and the replacement the old one. Asking for
        // "TfVisit.tbPrint_Invoice" thus leads back to "TfVisit_Invoice", whose values are moved
        // over and win over values already there. "TfOther_Invoice" does not contain the pattern,
        // so nothing moves.
        bool oldRemains;
    } cases[] = {
        {"old only moves", "[TfVisit_Invoice]\nDefaultVTS=old.vts\n", "TfVisit.tbPrint", "TfVisit",
         "TfVisit.tbPrint_Invoice", "old.vts", false},
        {"old replaces new", "[TfVisit_Invoice]\nDefaultVTS=old.vts\n[TfVisit.tbPrint_Invoice]\nDefaultVTS=new.vts\n",
         "TfVisit.tbPrint", "TfVisit", "TfVisit.tbPrint_Invoice", "old.vts", false},
        {"no pattern, no move", "[TfVisit_Invoice]\nDefaultVTS=old.vts\n", "", "", "TfVisit.tbPrint_Invoice", "",
         true},
        {"other key untouched", "[TfVisit_Invoice]\nDefaultVTS=old.vts\n", "TfVisit.tbPrint", "TfVisit",
         "TfOther_Invoice", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreeIniFileCash();
        writeIni(userFile(), c.text);
        TRepViewIniFileFake ini(userFile(), false, c.pattern, c.replacement);
        // The read has to precede the check of the old section, because the section asked for
        // decides whether a move happens: the last case has the same text and pattern as the
        // first, yet the old section stays.
        EXPECT_EQ(ini.ReadString(c.section, QStringLiteral("DefaultVTS"), QString()), c.expectValue);
        EXPECT_EQ(ini.SectionExists(QStringLiteral("TfVisit_Invoice")), c.oldRemains);
    }
}

// A minimal editor with a class name of its own. The viewer's settings key is built from that
// name, so the sections in the test must match it.
class TfVisitEditor : public TDBEditForm
{
    // The macro gives the class its entry in the component class registry, from which its name can
    // be read at run time.
    ORV_COMPONENT_CLASS(TfVisitEditor, TDBEditForm)
public:
    explicit TfVisitEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
};

TEST_F(ReportViewerTest, ARecordEditorsViewerTakesOverTheSettingsOfItsClass)
{
    // The old section hides the template and the button's section shows it. The two disagree so
    // that the result tells which of them won.
    writeIni(userFile(), QStringLiteral("[TfVisitEditor]\nShowPreview=0\n[TfVisitEditor_Invoice_0]\nIsVisible=0\n"
                                        "[TfVisitEditor.tbDBEditPrint_Invoice_0]\nIsVisible=1\n"));
    TfVisitEditor editor;
    auto *v = new TStatReportViewer(&editor);
    v->SetServer(&server);
    // No Ident is set on this viewer, so the key comes from the editor's class and the button's
    // name. The button is therefore assigned before the ident is read or the links are loaded.
    v->SetToolButton(editor.tbDBEditPrint);
    TReportItem *item = v->ReportItems().Add();
    item->SetDisplayName(QStringLiteral("Invoice"));
    EXPECT_EQ(v->GetIdent(), QStringLiteral("TfVisitEditor.tbDBEditPrint"));
    v->LoadLinks();
    // The class's sections moved to the button's key, replacing what it had.
    EXPECT_EQ(v->ReportAction, taPrint);
    EXPECT_FALSE(item->Template(0)->Visible);
    // Saving and then emptying the cache puts the move on disk. The file object below then shows
    // that the old sections are gone and that the value 0 lives under the new key.
    v->SaveLinks();
    FreeIniFileCash();
    TIniFileFake user(userFile());
    EXPECT_FALSE(user.SectionExists(QStringLiteral("TfVisitEditor")));
    EXPECT_FALSE(user.SectionExists(QStringLiteral("TfVisitEditor_Invoice_0")));
    EXPECT_EQ(user.ReadString(QStringLiteral("TfVisitEditor.tbDBEditPrint_Invoice_0"), QStringLiteral("IsVisible"),
                              QString()),
              QStringLiteral("0"));
}

TEST_F(ReportViewerTest, RunTakesTheActionTheRunEventsAnswer)
{
    // Viewer action, the viewer event's answer, the item event's answer →
    // the output's action, or -1 when nothing runs.
    struct Case {
        // The viewer's own action, the answer of the viewer's event and the answer of the item's
        // event, in the order in which they apply.
        TReportAction viewer, first, second;
        int expect;
    } cases[] = {
        {taPreview, taPreview, taPreview, taPreview}, {taPreview, taPrint, taPreview, taPrint},
        {taPreview, taPrint, taExport, taExport},     {taPreview, taPreview, taDialog, -1},
        {taPreview, taDialog, taPreview, -1},         {taDialog, taDialog, taDialog, -1},
        {taPrint, taPrint, taPreviewModal, taPreviewModal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.viewer).arg(c.first).arg(c.second).toStdString());
        // Each case needs an empty log, since outputs of the previous case would otherwise count
        // for this one.
        hostLog() = HostLog();
        auto v = makeViewer();
        v->SetReportAction(c.viewer);
        v->OnReportRun = [&](QObject *, const QString &, int, TReportAction &A) { A = c.first; };
        v->ReportItems().GetItem(0)->OnReportRun = [&](QObject *, const QString &, int, TReportAction &A) {
            A = c.second;
        };
        bool before = false;
        // The run uses this same hook for itself. The test's function must still be called during
        // the run and be in place again afterwards.
        server.BeforeRunReport = [&](TReportRunnable *) { before = true; };
        const bool ran = v->RunReportItem(v->ReportItems().GetItem(0), c.viewer, 1);
        EXPECT_EQ(ran, c.expect >= 0);
        const QStringList outputs = hostLog().calls.filter(QStringLiteral("output"));
        if (c.expect < 0) {
            EXPECT_TRUE(outputs.isEmpty());
        } else {
            // The caption is the item's name during the run, then back.
            EXPECT_EQ(outputs, QStringList{QStringLiteral("output Invoice action %1 copies 1").arg(c.expect)});
            EXPECT_TRUE(before);
        }
        // The caption was lent for the run: the log shows "Invoice", and afterwards the processor
        // has its own name again, also when nothing ran.
        EXPECT_EQ(invoice->Caption, QStringLiteral("INVOICE"));
        // The server's own hook is back.
        before = false;
        ASSERT_TRUE(server.BeforeRunReport);
        server.BeforeRunReport(invoice);
        EXPECT_TRUE(before);
        // The hook captures a variable of this loop pass, so it must not remain set when the pass
        // ends.
        server.BeforeRunReport = nullptr;
    }
    // An item naming no processor, and a viewer without a server, run nothing.
    auto v = makeViewer();
    // The item still exists but its name matches no processor on the server, so the run answers
    // false instead of throwing.
    v->ReportItems().GetItem(0)->SetReportName(QStringLiteral("NOSUCH"));
    EXPECT_FALSE(v->RunReportItem(v->ReportItems().GetItem(0), taPreview, 1));
    v->SetServer(nullptr);
    // The valid name is put back so that the missing server is the one cause left for the refusal.
    v->ReportItems().GetItem(0)->SetReportName(QStringLiteral("INVOICE"));
    EXPECT_FALSE(v->RunReportItem(v->ReportItems().GetItem(0), taPreview, 1));
}

TEST_F(ReportViewerTest, TemplateRunUsesItsFileAndPageSettingsThenClearsThem)
{
    auto v = makeViewer();
    v->AllowCustomizeTemplates = true;
    TReportTemplate *t = v->ReportItems().GetItem(0)->AddTemplate();
    t->MenuCaption = QStringLiteral("Short");
    t->FileName = QStringLiteral("short.vts");
    t->DefaultLandscape = true;
    v->OnGetWatermarkText = [](QString &Text) { Text = QStringLiteral("COPY"); };
    QString watermark;
    // The page info exists just while the run lasts, so its watermark is read from inside the run.
    // Afterwards RunPageInfo is null, as checked below.
    server.AfterOutput = [&](TReportRunnable *, TReportAction) {
        watermark = v->RunPageInfo() ? v->RunPageInfo()->WaterMarkText() : QStringLiteral("<none>");
    };
    v->RunItemTemplate(v->ReportItems().GetItem(0), t);
    // The order matters as well as the content: page setup, build, output, then the result shown.
    // "landscape" comes from the template's DefaultLandscape, and short.vts replaces the
    // processor's own invoice.vts for this run.
    EXPECT_EQ(hostLog().calls, (QStringList{"page landscape", "build INVOICE from short.vts",
                                            "output Invoice action 1 copies 1", "show result"}));
    EXPECT_EQ(watermark, QStringLiteral("COPY"));
    EXPECT_EQ(v->RunPageInfo(), nullptr);
    // A file or page provider left on the server would leak into the next report run through it,
    // as the server is shared by its processors.
    EXPECT_TRUE(server.OverrideSourceFile.isEmpty());
    EXPECT_FALSE(server.PageSetupProvider);
    // The before-template event may stop the run.
    hostLog() = HostLog();
    // The refusal comes before any work on the workbook window: not even the page setup is logged.
    v->OnBeforeTemplateRun = [](TStatReportViewer *, const QString &, bool &Allow) { Allow = false; };
    v->RunItemTemplate(v->ReportItems().GetItem(0), t);
    EXPECT_TRUE(hostLog().calls.isEmpty());
}

TEST_F(ReportViewerTest, GroupRunsItsStepsAndStopsAtAnOpenLinkedReport)
{
    auto v = makeViewer();
    v->ReportItems().GetItem(0)->AddTemplate()->FileName = QStringLiteral("short.vts");
    TPrintGroup *g = v->Settings().AddGroup();
    g->GroupName = QStringLiteral("Evening set");
    TPrintGroupItem *first = g->Add(0);
    // The step names the item in lower case while the item is called "Invoice". The step runs all
    // the same, so the lookup ignores case.
    first->ReportItemName = QStringLiteral("invoice");
    first->TemplateFileName = QStringLiteral("short.vts");
    first->NeedPrint = true;
    first->Copies = 3;
    g->Add(0)->ReportItemName = QStringLiteral("Invoice"); // no template file: skipped
    auto *stat = static_cast<TStatPrintGroupItem *>(g->Add(1));
    stat->ReportItemName = QStringLiteral("Visits");
    stat->ReportDescription = QStringLiteral("Visits;S;visits.rep");
    stat->NeedPrint = true;
    QStringList steps;
    // Statistic steps are not run by the viewer itself but handed to this event. GroupRunning is
    // read inside it because the flag is set for the duration of the group alone.
    v->OnRunReportStep = [&](TStatReportViewer *V, TStatPrintGroupItem *S, int) {
        steps << S->ReportDescription + (V->GroupRunning() ? " in group" : "");
    };
    bool open = false;
    v->IsLinkedReportOpen = [&](TStatPrintGroupItem *, const TStatReportDescription &D) {
        // The flag is captured by reference, so the same hook answers "not open" for the first run
        // and "open" for the second.
        return open && D.FileName == QLatin1String("visits.rep");
    };
    v->SetReportAction(taPreview);
    v->RunGroup(g);
    // The step prints although the viewer is set to preview: NeedPrint decides inside a group.
    // There is one output and not two, since the second step has no template file. The viewer's
    // own action is back afterwards.
    EXPECT_EQ(hostLog().calls.filter(QStringLiteral("output")),
              QStringList{QStringLiteral("output Invoice action 0 copies 3")});
    EXPECT_EQ(steps, QStringList{QStringLiteral("Visits;S;visits.rep in group")});
    EXPECT_EQ(v->ReportAction, taPreview);
    EXPECT_FALSE(v->GroupRunning());

    // An open linked report stops the group before any step runs.
    hostLog() = HostLog();
    steps.clear();
    open = true;
    try {
        v->RunGroup(g);
        // Reaching this line means that no exception came, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "the group ran";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Отчет \"Visits\", используемый в этой групповой печати")));
    }
    // The invoice step stands before the linked report in the group, yet it did not run either.
    // All steps are checked first, so a group is not left half printed.
    EXPECT_TRUE(hostLog().calls.isEmpty());
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_FALSE(v->GroupRunning());
}

TEST_F(ReportViewerTest, GroupStepsSaveToTheFileTheirMacroNamesAndPrintWithoutAsking)
{
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("viewersave"), db);
    TDBAccess access;
    kernel_db::PointAtStandin(access, QStringLiteral("viewersave"), db->DatabaseName());
    access.Connect(7);
    server.SetAccess(&access);
    const QString templates = root + QStringLiteral("templates/");
    QDir().mkpath(templates);
    server.SetTemplateDir(templates);
    {
        // The block closes the book before anything reads the file. Row 1 holds the macro's name
        // in column 1 and its query in column 3; the value the query returns is the file name,
        // here the invoice.xls in the test's own out folder.
        TF1BookNew book;
        book.SetSheetName(1, QStringLiteral("Macros"));
        book.SetEntry(1, 1, QStringLiteral("%EXCEL_FILE_NAME"));
        book.SetEntry(1, 3, QStringLiteral("select '%1out/invoice.xls' as F").arg(root));
        book.Write(templates + QStringLiteral("macros.xls"), F1FileExcel5);
    }
    auto v = makeViewer();
    QStringList opened;
    v->OnOpenExportedFile = [&](const QString &File) { opened << File; };
    TPrintGroup *g = v->Settings().AddGroup();
    TPrintGroupItem *save = g->Add(0);
    save->ReportItemName = QStringLiteral("Invoice");
    save->TemplateFileName = QStringLiteral("invoice.vts");
    save->NeedSave = true;
    save->NeedOpen = true;
    // Two steps use the same item and template, one saving and one printing, so the outputs below
    // can be told apart by their action.
    TPrintGroupItem *print = g->Add(0);
    print->ReportItemName = QStringLiteral("Invoice");
    print->TemplateFileName = QStringLiteral("invoice.vts");
    print->NeedPrint = true;

    // The saving step exports to its macro's file and opens it; the
    // printing step prints without the print question.
    invoice->MacroSheet = QStringLiteral("macros.xls:MACROS");
    v->RunGroup(g);
    const QStringList exports = hostLog().calls.filter(QStringLiteral("export to"));
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports[0], QStringLiteral("export to %1out/invoice.xls").arg(root));
    EXPECT_EQ(opened, QStringList{root + QStringLiteral("out/invoice.xls")});
    // One output for each step: the saving step exports and does not print, as its NeedPrint is
    // not set, and the printing step prints one copy by default.
    EXPECT_EQ(hostLog().calls.filter(QStringLiteral("output")),
              (QStringList{"output Invoice action 3 copies 1", "output Invoice action 0 copies 1"}));
    EXPECT_TRUE(hostLog().calls.filter(QStringLiteral("print question")).isEmpty());
    // The group answers the server's questions through these hooks while it runs. They have to be
    // gone afterwards, or a later report outside the group would be saved or printed without
    // asking.
    EXPECT_FALSE(server.ConfirmationQuery || server.ExportFileNameQuery || server.AfterExportHook ||
                 server.ExportFileNameSupplied);
    // Printing outside a group asks.
    hostLog() = HostLog();
    server.PrepareRun();
    v->SetReportAction(taPrint);
    // The same template run on its own goes through the print question once, which shows that the
    // silence above belonged to the group.
    v->RunItemTemplate(v->ReportItems().GetItem(0), v->ReportItems().GetItem(0)->Template(0));
    EXPECT_EQ(hostLog().calls.filter(QStringLiteral("print question")).size(), 1);

    // A template without the macro cannot save: the group stops there.
    hostLog() = HostLog();
    opened.clear();
    // Without its macro sheet the processor can no longer tell the file name. The saving step is
    // the first of the group, so its error also keeps the printing step from running.
    invoice->MacroSheet.clear();
    try {
        v->RunGroup(g);
        ADD_FAILURE() << "the step saved";
    } catch (const EExcelFileMacroException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("В файле invoice.vts не найден макрос %EXCEL_FILE_NAME, определяющий "
                                              "имя конечного файла"));
    }
    EXPECT_TRUE(hostLog().calls.filter(QStringLiteral("output")).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    // The hooks are removed on the way out of an exception too, not just after a completed group.
    EXPECT_FALSE(server.ConfirmationQuery || server.ExportFileNameQuery || server.AfterExportHook);
    // The access is local to this test while the server belongs to the fixture. It is detached
    // before it goes out of scope, so the server is not left with a dangling pointer.
    server.SetAccess(nullptr);
    access.Disconnect(false, false);
    UnregisterStandinDatabase(QStringLiteral("viewersave"));
}

TEST_F(ReportViewerTest, StatisticStepsRunSavedThenPrintedWithTheirPageSettings)
{
    auto v = makeViewer();
    QStringList opened;
    v->OnOpenExportedFile = [&](const QString &File) { opened << File; };
    TPrintGroup *g = v->Settings().AddGroup();
    auto *stat = static_cast<TStatPrintGroupItem *>(g->Add(1));
    stat->ReportItemName = QStringLiteral("Visits");
    stat->ReportDescription = QStringLiteral("Visits;S;visits.rep");
    stat->NeedSave = true;
    stat->NeedOpen = true;
    stat->NeedPrint = true;
    // Zero copies is the edge case here: the step still has NeedPrint set, and the check below
    // expects one printing run.
    stat->Copies = 0;
    stat->PageInfo.SetLandscape(true);
    v->IsLinkedReportOpen = [](TStatPrintGroupItem *, const TStatReportDescription &) { return false; };
    // Each run of the step as the statistic run would do it: the server's
    // run hook and, for the saved run, its export of EXPORT_FILE.
    QString exportFile = QStringLiteral("/tmp/visits.xls");
    QStringList runs;
    // This stands in for the statistic run. It calls the server's hooks as a real run would, and
    // notes what the step has put there. ResultKind is 5 for the saving run and 1 for the printing
    // run.
    v->OnRunReportStep = [&](TStatReportViewer *, TStatPrintGroupItem *S, int ResultKind) {
        // In a lambda this assertion ends the lambda and not the test, so the step would go
        // unlogged and the comparison of runs would fail as well.
        ASSERT_TRUE(server.BeforeRunReport);
        server.BeforeRunReport(invoice);
        // The provider is set while the step runs and gives the step's page settings. Without one,
        // or with another type of object, the page is null and the entry says "default".
        const auto *page = server.PageSetupProvider ? dynamic_cast<const TReportPageInfo *>(server.PageSetupProvider())
                                                    : nullptr;
        runs << QStringLiteral("kind %1 %2 %3")
                    .arg(ResultKind)
                    .arg(page && page->Landscape() ? "landscape" : "default")
                    .arg(S->SaveRun ? "save run" : "print run");
        // The export file is set on the processor before the hook is called, because the hook
        // takes the name from there to open the file.
        if (ResultKind == 5 && server.AfterExportHook) {
            invoice->SetExportFile(exportFile);
            server.AfterExportHook(invoice, 1);
        }
    };
    v->RunGroup(g);
    // Copies 0 still print once.
    EXPECT_EQ(runs, (QStringList{"kind 5 landscape save run", "kind 1 landscape print run"}));
    EXPECT_EQ(opened, QStringList{exportFile});
    EXPECT_FALSE(server.BeforeRunReport || server.PageSetupProvider || server.AfterExportHook);
    // The flag belongs to the run and not to the settings, so it is false again once the group is
    // through.
    EXPECT_FALSE(stat->SaveRun);
    // A saved run that names no file fails with its message.
    exportFile.clear();
    runs.clear();
    try {
        v->RunGroup(g);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("В стат. отчете не задано имя файла для сохранения в Excel"));
    }
    // The error comes after the saving run and before the printing one, so a report that could not
    // be saved is not printed either.
    EXPECT_EQ(runs, QStringList{"kind 5 landscape save run"});
    EXPECT_FALSE(server.BeforeRunReport || server.AfterExportHook);
}

TEST_F(ReportViewerTest, BatchStepsLendTheirPageSettingsToTheBatchWhileItGenerates)
{
    auto v = makeViewer();
    QStringList opened;
    v->OnOpenExportedFile = [&](const QString &File) { opened << File; };
    TPrintGroup *g = v->Settings().AddGroup();
    // Kind 2 gives a TBatchPrintGroupItem, which the cast relies on.
    auto *step = static_cast<TBatchPrintGroupItem *>(g->Add(2));
    step->NeedSave = true;
    step->NeedOpen = true;
    step->PageInfo.SetLandscape(true);
    step->PageInfo.SetLeftMargin(3);
    TBatchReport batch;
    // The batch starts with margin 1 and portrait, the step with margin 3 and landscape. The
    // differing values show whose settings are in force at each point.
    batch.PageSetup().SetLeftMargin(1);
    batch.PageSetup().UsePageFooterBand = true;
    invoice->SetExportFile(QStringLiteral("/tmp/batch.xls"));
    // The flag is shared with the hooks that binding leaves on the batch. The batch may generate
    // again after the step has ended, and the hooks then look at this flag before they act.
    auto live = std::make_shared<bool>(true);
    v->BindBatchStep(batch, *step, live);
    // The saving run: the step's settings during the generation, the
    // batch's own afterwards, and the saved file opened.
    step->SaveRun = true;
    // The test calls the two batch events itself, in the order of a generation: before, then
    // after. No report is generated.
    batch.OnBeforeGenerate(&batch);
    EXPECT_TRUE(batch.PageSetup().Landscape());
    EXPECT_EQ(batch.PageSetup().LeftMargin(), 3);
    // The footer band was set on the batch alone and survives, so the step's settings are laid
    // over the batch's and do not replace them as a whole.
    EXPECT_TRUE(batch.PageSetup().UsePageFooterBand);
    batch.OnAfterGenerate(&batch, invoice);
    EXPECT_FALSE(batch.PageSetup().Landscape());
    EXPECT_EQ(batch.PageSetup().LeftMargin(), 1);
    // The name comes from the processor handed to the after event, and the file is opened because
    // the step has NeedOpen set and this is the saving run.
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/batch.xls")});
    // The printing run opens nothing, even without a file name.
    step->SaveRun = false;
    invoice->SetExportFile(QString());
    batch.OnBeforeGenerate(&batch);
    batch.OnAfterGenerate(&batch, invoice);
    EXPECT_EQ(opened.size(), 1);
    // Once the step is over the batch generates as it is set.
    *live = false;
    // The hooks are still bound but the flag is false, so the margin stays at the batch's own 1
    // during the generation instead of the step's 3.
    batch.OnBeforeGenerate(&batch);
    EXPECT_EQ(batch.PageSetup().LeftMargin(), 1);
    batch.OnAfterGenerate(&batch, invoice);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ReportViewerTest, LinkPageInfoOfAProcessorWithAndWithoutPrefix)
{
    // DefaultVTS names custom.vts, which is the file of template 1, so the page settings come from
    // [INV_1]. [INV_0] says landscape on purpose: if it were read by mistake, the check for
    // portrait would fail.
    writeIni(sharedFile(), QStringLiteral("[INV]\nDefaultVTS=custom.vts\nTemplateCount=2\n[INV_0]\nDefaultLandscape=1\n"
                                          "[INV_1]\nAFileName=custom.vts\nDefaultLandscape=0\n"));
    // The page break setting lies in the user file while the landscape setting lies in the shared
    // one, so the loaded page has to join both.
    writeIni(userFile(), QStringLiteral("[INV_1]\nNonPageBreak=1\n"));
    {
        SCOPED_TRACE("with prefix");
        invoice->CustomSectionPrefixValue = QStringLiteral("INV");
        TReportPageInfo page;
        LoadReportLinkPageInfo(invoice, page);
        EXPECT_EQ(invoice->SourceFiles(), QStringList{QStringLiteral("custom.vts")});
        EXPECT_TRUE(page.NonPageBreak());
        EXPECT_FALSE(page.Landscape());
    }
    {
        SCOPED_TRACE("template 0 when no template has the file");
        // The file is written again under the same name, so the earlier sections must leave the
        // cache first.
        FreeIniFileCash();
        writeIni(sharedFile(), QStringLiteral("[INV]\nTemplateCount=1\n[INV_0]\nDefaultLandscape=1\n"));
        // The block above changed the processor's file to custom.vts. It is set back because this
        // case has no DefaultVTS, and the processor's own file has to remain.
        invoice->SetSourceFile(0, QStringLiteral("invoice.vts"));
        TReportPageInfo page;
        LoadReportLinkPageInfo(invoice, page);
        EXPECT_EQ(invoice->SourceFiles(), QStringList{QStringLiteral("invoice.vts")});
        EXPECT_TRUE(page.Landscape());
    }
    {
        SCOPED_TRACE("without prefix");
        invoice->CustomSectionPrefixValue.clear();
        TReportPageInfo page;
        // The margin is set beforehand to show that without a prefix the page is left as it was,
        // not reset to defaults.
        page.SetLeftMargin(3);
        LoadReportLinkPageInfo(invoice, page);
        EXPECT_EQ(page.LeftMargin(), 3);
        EXPECT_FALSE(page.Landscape());
    }
}

TEST_F(ReportViewerTest, WithoutPrintersPrintingBecomesThePreview)
{
    // ShowPreview=0 asks for printing, which gives the loaded settings a wish that cannot be met
    // while there is no printer.
    writeIni(userFile(), QStringLiteral("[TfPatients]\nShowPreview=0\n"));
    SetPrinterSource(std::make_unique<FakePrinters>(false));
    auto v = makeViewer();
    v->SetReportAction(taPrint);
    // The fallback is applied both when the action is set and when it is loaded, so neither way
    // can leave the viewer printing without a printer.
    EXPECT_EQ(v->ReportAction, taPreview);
    v->LoadLinks();
    EXPECT_EQ(v->ReportAction, taPreview);
    // Loading again with a printer present gives taPrint from the unchanged file, so the fallback
    // concerns the viewer's current action and not the stored choice.
    SetPrinterSource(std::make_unique<FakePrinters>(true));
    v->LoadLinks();
    EXPECT_EQ(v->ReportAction, taPrint);
}

TEST_F(ReportViewerTest, ToolButtonRunsTheDefaultEntryOrTheOnlyOne)
{
    auto v = makeViewer();
    // Without the preview option the menu holds the one report entry, which the click can then run
    // directly.
    v->ShowPreviewItem = false;
    v->BuildMenu();
    // The only visible entry before the first separator runs its template.
    EXPECT_TRUE(v->ToolButtonClick());
    EXPECT_EQ(hostLog().calls.filter(QStringLiteral("output")).size(), 1);
    // A second entry: the caller pops the menu up.
    v->InsertItem(0, QStringLiteral("List"), QStringLiteral("List"));
    int listRuns = 0;
    // The comparison adds 1 when index 0, the inserted "List" entry, runs and 0 for another index,
    // so the count stays exact if a different entry is started.
    v->OnRun = [&](TReportViewer *, int Index, bool &) { listRuns += Index == 0; };
    EXPECT_FALSE(v->ToolButtonClick());
    // A default path that finds an entry runs it; one that no longer does
    // falls back.
    v->SetDefaultMenuPath(QStringLiteral("List"));
    EXPECT_TRUE(v->ToolButtonClick());
    EXPECT_EQ(listRuns, 1);
    v->SetDefaultMenuPath(QStringLiteral("Gone"));
    EXPECT_FALSE(v->ToolButtonClick());
}

TEST_F(ReportViewerTest, TheMenuIsBuiltWhenFirstReadOrShown)
{
    writeIni(root + QStringLiteral("settings/ClinicLinkRep.ini"), QStringLiteral("[TfPatients]\n1=Shared report;S;s.vts\n"));
    auto v = makeViewer();
    QAction button;
    // Attaching a button gives it the viewer's menu. This is the menu whose aboutToShow signal
    // starts the build further down.
    v->SetToolButton(&button);
    v->LinksEnabled = true;
    v->AddLinkedReportItems = LinkedReportItemsCallback();
    // The counter goes up on each completed build, which makes both a missing and a needless
    // rebuild visible.
    int builds = 0;
    v->OnMenuBuilt = [&](TStatReportViewer *) { ++builds; };
    // Opening the window reads the settings and asks for the menu: no link
    // file is read and no entry made until the menu is needed.
    v->LoadLinks();
    v->BuildMenu();
    EXPECT_EQ(builds, 0);
    // ReportEntries holds the lines read from the link files. It is empty after LoadLinks and
    // BuildMenu, which shows that the reading is put off along with the entries.
    EXPECT_TRUE(v->ReportEntries.isEmpty());
    EXPECT_TRUE(button.menu()->isEmpty());
    // Showing the menu builds it once, with its popup checks.
    v->OnMenuPopup2 = [](TStatReportViewer *, TReportItem *, bool &Allow) { Allow = false; };
    // Showing the menu has to fill it and run the popup checks in this order, as the checks hide
    // entries that must exist by then. Invoice comes out hidden, while the linked report is not
    // covered by that hook.
    Q_EMIT button.menu()->aboutToShow();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(v->ReportEntries, QStringList{QStringLiteral("Shared report;S;s.vts")});
    EXPECT_EQ(entries(button.menu()).mid(0, 2), (QStringList{"(Invoice)", "Shared report"}));
    // A read after a new request builds it again; reads in between do not.
    EXPECT_EQ(entries(v->PopupMenu()).mid(0, 2), (QStringList{"(Invoice)", "Shared report"}));
    EXPECT_EQ(builds, 1);
    // The hook is removed before the new popup request, so a visible Invoice proves that the old
    // hidden state was not kept.
    v->OnMenuPopup2 = nullptr;
    v->MenuPopup();
    EXPECT_EQ(entries(v->PopupMenu()).mid(0, 2), (QStringList{"Invoice", "Shared report"}));
    EXPECT_EQ(builds, 2);
}

TEST_F(ReportViewerTest, LinkEntriesTakeTheMainFormsReportTextsWhenItHasFour)
{
    struct Case {
        // The texts are written as "number=text" lines, and the last two fields are the captions
        // expected for linking reports and templates.
        const char *name;
        QStringList texts; // empty: no main form texts
        QString reports, templates;
    } cases[] = {
        {"no main form", {}, "Привязать отчеты...", "Привязать шаблоны отчетов..."},
        {"three texts", {"1=Preview", "2=Printer", "3=Link reports"}, "Привязать отчеты...",
         "Привязать шаблоны отчетов..."},
        {"four texts", {"1=Preview", "2=Printer", "3=Link reports", "4=Link templates"}, "Link reports",
         "Link templates"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLC texts;
        texts.SetConsts(c.texts);
        // The texts are registered just while the viewer is constructed and withdrawn right after,
        // yet the menu built later shows them. The viewer thus takes its captions at construction.
        // Withdrawing them also keeps the global pointer from outliving the local object.
        SetReportMenuTexts(c.texts.isEmpty() ? nullptr : &texts);
        auto v = makeViewer();
        SetReportMenuTexts(nullptr);
        v->AllowCustomizeTemplates = true;
        v->LinksEnabled = true;
        v->AddLinkedReportItems = LinkedReportItemsCallback();
        v->BuildMenu();
        const QStringList menu = entries(v->PopupMenu());
        // The entry for linking reports carries a sub-menu, hence the added ">", while the one for
        // templates is a plain entry.
        EXPECT_TRUE(menu.contains(c.reports + QLatin1Char('>'))) << menu.join('|').toStdString();
        EXPECT_TRUE(menu.contains(c.templates)) << menu.join('|').toStdString();
        EXPECT_EQ(v->LinkReportsCaption(), c.reports);
    }
}

TEST_F(ReportViewerTest, TranslationNamesTheItemsByViewerAndIndex)
{
    auto v = makeViewer();
    // The object name is the first part of the translation key, followed by _DLbl_ and the item's
    // index, so item 1 is looked up as rvPatients_DLbl_1.
    v->setObjectName(QStringLiteral("rvPatients"));
    v->ReportItems().Add()->SetDisplayName(QStringLiteral("Receipt"));
    v->ReportItems().Add(); // no name: left alone
    TLangStore store;
    TLangFormStore forms(&store, TDataModule::ClassInfo());
    TKeyLanguage language(QStringLiteral("ENG"), store.Forms());
    // One translation is stored, for item 1. Items 0 and 2 have none, which shows what happens to
    // a named and to an unnamed item without a text.
    forms.RawItems()->FindOrAdd(QStringLiteral("rvPatients_DLbl_1"))->ValueOf(&language)->SetValue(QStringLiteral("Bill"));
    TComponentTranslator translator(&forms, &language, v.get());
    ASSERT_TRUE(TranslateReportViewer(&translator));
    // Keyed by the item's index; the unnamed item asks for no key.
    EXPECT_NE(forms.RawItems()->Find(QStringLiteral("rvPatients_DLbl_0")), nullptr);
    // Translating creates a key for item 0, which the test never added, but none for item 2. Its
    // display name falls back to the class name, and that is not offered for translation.
    EXPECT_EQ(forms.RawItems()->Find(QStringLiteral("rvPatients_DLbl_2")), nullptr);
    EXPECT_EQ(v->ReportItems().GetItem(1)->DisplayName(), QStringLiteral("Bill"));
    EXPECT_EQ(v->ReportItems().GetItem(2)->DisplayName(), QStringLiteral("TReportItem"));
    QObject other;
    // The handler looks at the type of the current instance and answers false for one that is not
    // a report viewer, leaving it to others.
    translator.Instance = &other;
    EXPECT_FALSE(TranslateReportViewer(&translator));
}

TEST_F(ReportViewerTest, DefaultLandscapeFromTheKeyElseFromTheWorkbook)
{
    const QString templates = root + QStringLiteral("templates/");
    QDir().mkpath(templates);
    server.SetTemplateDir(templates);
    // Writes an otherwise empty workbook with the given orientation into the template folder, from
    // which the server resolves plain file names.
    const auto workbook = [&](const QString &Name, bool Landscape) {
        TF1BookNew book;
        book.SetPrintLandscape(Landscape);
        book.Write(templates + Name, F1FileBookVts);
    };
    workbook(QStringLiteral("invoice.vts"), true);
    workbook(QStringLiteral("short.vts"), false);
    workbook(QStringLiteral("wide.vts"), true);
    // The ini helper serves here to write plain text under a workbook's name, so that opening it
    // as a workbook fails.
    writeIni(templates + QStringLiteral("broken.vts"), QStringLiteral("not a workbook"));
    // The key of template 0 and user template 1 (file), and what each reads.
    struct Case {
        const char *key0;
        const char *file1, *key1;
        bool expect0, expect1;
    } cases[] = {
        {"DefaultLandscape=0\n", "wide.vts", "DefaultLandscape=0\n", false, false},
        {"", "wide.vts", "", true, true},
        {"DefaultLandscape=x\n", "short.vts", "", true, false},
        {"", "missing.vts", "", true, false},
        {"", "broken.vts", "DefaultLandscape=1\n", true, true},
        {"", "broken.vts", "", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.file1, c.key1).toStdString());
        FreeIniFileCash();
        // Each line end is part of the inserted key text, so an empty key leaves no blank line and
        // the next section still starts on a line of its own.
        writeIni(sharedFile(), QStringLiteral("[TfPatients_Invoice]\nTemplateCount=2\n[TfPatients_Invoice_0]\n%1"
                                              "[TfPatients_Invoice_1]\nAFileName=%2\n%3")
                                   .arg(QLatin1String(c.key0), QLatin1String(c.file1), QLatin1String(c.key1)));
        auto v = makeViewer();
        v->LoadLinks();
        TReportItem *item = v->ReportItems().GetItem(0);
        ASSERT_EQ(item->TemplateCount(), 2);
        EXPECT_EQ(item->Template(0)->DefaultLandscape, c.expect0);
        EXPECT_EQ(item->Template(1)->DefaultLandscape, c.expect1);
    }
    // A template added in the settings starts portrait.
    auto v = makeViewer();
    TReportTemplate *added = v->ReportItems().GetItem(0)->AddTemplate();
    added->FileName = QStringLiteral("wide.vts");
    // wide.vts is a landscape workbook, so a false here shows that naming the file does not read
    // its orientation; that happens on loading.
    EXPECT_FALSE(added->DefaultLandscape);
}

// A list window's print submenu over the registered viewer.
class ReportViewerList : public kernel_db::StandinAccessTest
{
protected:
    ReportViewerList() : StandinAccessTest(QStringLiteral("reportviewerlist")) {}
    test_support::FormsFolders forms;
    // The list needs a main form to refer to. It is a member so that it outlives the list window
    // that the test creates and destroys.
    list_fixture::TQuietMainForm main;
    // Builds what a list window needs before it can open: program and profile folders, one table
    // with its metadata, a main form and the registered viewer. The metadata rows are inserted
    // first and then loaded, because later rows would not be seen.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/clinic"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        FinalizeReportLinks();
        FreeIniFileCash();
        RegisterGridOperatorModule();
        access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                       "values ('PATIENTS', 'PATIENTS_ID', '', 'T')");
        access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, "
                       "CUSTOM) values ('PATIENTS', 'PATIENTS_ID', 1, " + QString::number(dtInteger) +
                       ", 'F', 'T', 30, '')");
        // The metadata rows only describe the table. The table itself must exist as well for the
        // list's request to run.
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key)");
        access.LoadMetadata();
        SetListMainForm(&main);
        RegisterStatReportViewer();
    }
    // Undone in reverse: the viewer registration and the main form go before the base fixture
    // closes the database.
    void TearDown() override
    {
        UnregisterStatReportViewer();
        SetListMainForm(nullptr);
        FinalizeReportLinks();
        FreeIniFileCash();
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
};

TEST_F(ReportViewerList, PrintSubmenuShowsTheLinkedReportsOfItsSection)
{
    // The program is called clinic, so its link file is clinicLinkRep.ini in the same folder. The
    // second section checks that a viewer shows the reports of its own section alone.
    writeIni(forms.Root() + QStringLiteral("prog/clinicLinkRep.ini"),
             QStringLiteral("[Patients]\n1=Patients by town;S;towns.rep\n[Other]\n1=Not here;S;no.rep\n"));
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [this](TDBListForm *owner) {
            // The data object is created with the list as its owner, and the request and the cache
            // hang on the data object in turn, so the list's deletion frees the whole chain.
            auto *m = new TDBData(owner);
            m->FileName = forms.Root() + QStringLiteral("docs/Patients.dcl");
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            return m;
        },
        false, false, false, QStringLiteral("Patients"), QStringLiteral("Patients")));
    // The list creates its viewer through the registered class. A null here means that
    // registration did not take effect or that another type was made.
    auto *viewer = qobject_cast<TStatReportViewer *>(list->ReportViewer);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetIdent(), QStringLiteral("Patients"));
    list->show();
    // The print submenu is filled when the grid menu pops up, so this call has to come before its
    // entries are read.
    list->GridMenuPopup();
    QStringList shown = entries(list->mgPrint->menu());
    EXPECT_TRUE(shown.contains(QStringLiteral("Patients by town"))) << shown.join('|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Not here")));
    // The viewer's item checks reach the copy: the marked-rows entry hides.
    const QString marked = viewer->Items.at(1).DisplayName;
    EXPECT_TRUE(shown.contains(marked));
    viewer->OnItemPopup = [](TReportViewer *, int Index, bool &Allow) { Allow = Index != 1; };
    // The submenu is a copy of the viewer's entries, so the new hook shows its effect after
    // another popup. The marked-rows entry at index 1 is then in parentheses, while the linked
    // report stays visible.
    list->GridMenuPopup();
    shown = entries(list->mgPrint->menu());
    EXPECT_TRUE(shown.contains(QLatin1Char('(') + marked + QLatin1Char(')'))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Patients by town")));
}

} // namespace test_reportviewer_cpp
