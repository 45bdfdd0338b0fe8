// The batch editor as the opener of batch reports uses it.
#include "orv_lib/stat/ui/list/statopen.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/ui/batch/batcheditor.h"

#include <memory>

namespace statbatchopen_cpp {

TfrmBatchReportEditor &editorOf(IStatBatchEditor *Editor)
{
    auto *e = dynamic_cast<TfrmBatchReportEditor *>(Editor);
    if (!e)
        throw Exception(QStringLiteral("batch report editor not available"));
    return *e;
}

class TBatchEditorOpen : public IStatBatchOpen
{
public:
    IStatBatchEditor *OpenBatch(TDBAccess *Access, TReportServer *Server, const QString &FullFileName,
                                quint8 ModelRights, bool RunOnly) override
    {
        RegisterFormClass<TfrmBatchReportEditor>();
        std::unique_ptr<TfrmBatchReportEditor> editor(CreateForm<TfrmBatchReportEditor>());
        editor->OpenBatch(FullFileName, Access, ModelRights, RunOnly, Server);
        return editor.release();
    }
    TStatReport *BatchHeader(IStatBatchEditor *Editor) override
    {
        TBatchReport *batch = editorOf(Editor).GetBatch();
        return batch ? batch->GetStatReport() : nullptr;
    }
    // The header's part of the open parameters reached the batch through
    // the fill hook; the run takes their mode, run-and-close flag and
    // result receiver.
    void RunBatch(IStatBatchEditor *Editor, const TOpenReportExtParams *Params) override
    {
        TfrmBatchReportEditor &editor = editorOf(Editor);
        if (!Params) {
            editor.RunBatch();
            return;
        }
        const TBatchOpenParams open = BatchOpenParamsOf(*Params);
        editor.RunBatch(&open);
    }
};

} // namespace statbatchopen_cpp

IStatBatchOpen &StatBatchEditorOpen()
{
    static statbatchopen_cpp::TBatchEditorOpen opener;
    return opener;
}
