/*
 * Connects the report core and the list windows with their user interface by filling in factories
 * and hooks. The core then creates progress windows, printers and dialogs without knowing their
 * classes. FinalizeRgenLibWindows empties the same places again, so the two functions must be kept
 * in step: a hook added to one needs its reset in the other. The registered form classes stay
 * registered.
 */
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include "orv_lib/platform/print/ui/qtprintsource.h"
#include "orv_lib/proto/ui/documents/docform.h"
#include "orv_lib/proto/ui/gridoperator/gridexporthook.h"
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/proto/ui/lists/listcommands.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/rgen_lib/ui/book/gridexport.h"
#include "orv_lib/rgen_lib/ui/engine/frpreview.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"
#include "orv_lib/rgen_lib/ui/preview/previewwindows.h"
#include "orv_lib/rgen_lib/ui/progress/prgrform.h"
#include "orv_lib/rgen_lib/ui/progress/reportprogress.h"

void InitRgenLibWindows()
{
    RegisterFormClass<TPrgrForm>();
    RegisterFormClass<TReportProgress>();
    // The windows have no Qt parent: the caller owns them.
    SetRptProgressFactory([](QObject *) -> std::unique_ptr<IRptProgress> {
        // The QObject argument is ignored on purpose: a form with a Qt parent would be deleted by
        // the parent as well as by the unique_ptr.
        return std::unique_ptr<IRptProgress>(TPrgrForm::Create(nullptr));
    });
    SetRptBarProgressFactory([]() -> std::unique_ptr<IRptBarProgress> {
        return std::unique_ptr<IRptBarProgress>(TReportProgress::Create(nullptr));
    });
    SetPrinterSource(std::make_unique<TQtPrinterSource>());
    // Also installs the export formats of the list windows.
    InitExportWindows();
    InitPreviewWindows();
    InitReportPreviewWindows();
    ExportGridToBookHook() = [](TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName,
                                int Format) { return ExportGridToBook(Grid, Operator, FileName, Format); };
    RegisterF1WorkbookHost();
    // Document lists find the patient and schedule fields of their rows by
    // the linked-record key names.
    DocFormHostHooks().LinkedKeyFieldName = [](int Index, QString &Name) { return GetFieldMapKeyName(Index, Name); };
    // A list that names its report tells the report events of its exports.
    ListExportedHook() = [](TDBListForm *List, const QString &FileName) {
        // A list that does not implement IReportNameSource gives null here, and its export goes
        // unreported.
        if (auto *source = dynamic_cast<IReportNameSource *>(List))
            NotifyReportExported(source->GetReportName(), FileName, false);
    };
}

void FinalizeRgenLibWindows()
{
    SetRptProgressFactory(nullptr);
    SetRptBarProgressFactory(nullptr);
    // Replaces the Qt printer source handed over at start-up.
    SetPrinterSource(nullptr);
    FinalizeExportWindows();
    FinalizePreviewWindows();
    FinalizeReportPreviewWindows();
    ExportGridToBookHook() = nullptr;
    DocFormHostHooks().LinkedKeyFieldName = nullptr;
    ListExportedHook() = nullptr;
    SetReportWorkbookHostFactory(nullptr);
}
