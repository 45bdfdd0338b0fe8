// Generating a batch into the workbook window over a three-level batch on
// the stand-in: every node's rows under the row of its parent they belong
// to, the print settings' titles, headers, page breaks and pruning, and
// the spreadsheet blocks of a node's rows.
#include "tests/stat/batch/batch_fixture.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/stat/batch/batchrun.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <algorithm>

namespace test_batchgenerate_cpp {

class BatchGenerate : public batch_fixture::BatchTest
{
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(dir.path() + QLatin1Char('/'));
        QDir(dir.path()).mkpath(QStringLiteral("tpl"));
        RegisterF1WorkbookHost();
        server = std::make_unique<TReportServer>();
        server->SetTemplateDir(dir.filePath(QStringLiteral("tpl")) + QLatin1Char('/'));
        server->MarkPrintSettingsAsked();
        batch->ReportServer = server.get();
        // An A4 page.
        TBatchReportPageInfo &page = batch->PageSetup();
        page.SetPageHeight(29.7);
        page.SetPageWidth(21);
        page.SetTopMargin(1);
        page.SetBottomMargin(1);
    }
    void TearDown() override
    {
        if (TfF1Processor *w = F1Processor())
            delete w;
        SetReportWorkbookHostFactory(nullptr);
        SetUserSettingsPath(savedSettings);
        server.reset();
        BatchTest::TearDown();
    }
    // The print settings of a node.
    static TBatchReportGenerationInfo &Settings(TBatchReportNode *node) { return node->Source().BatchInfo(); }
    // The rows read and generated (the data read as the run form does);
    // every column of each node's result in its detail band.
    void Generate(int mode = taPreview)
    {
        OpenRoot();
        batch->LoadData();
        for (TBatchReportNode *n : batch->Nodes()) {
            TRptSource &s = n->Source();
            for (int i = 0; i < s.Columns().Count(); ++i)
                s.Columns().GetItem(i)->SetOrder(TDataFieldInfo::DetailOrder, i);
        }
        TBatchResultParams result;
        result.DoNotActivate = true;
        batch->OnAfterGenerate = [this](TBatchReport *, QObject *processor) {
            if (auto *p = qobject_cast<TReportProcessor *>(processor))
                output = p->GetOutputBands();
        };
        batch->Generate(mode, result, QString());
    }
    // The result sheet's rows with a text, each its cells joined by "|";
    // a page break before a row shows as "--".
    QStringList Rows() const
    {
        QStringList out;
        TfF1Processor *w = F1Processor();
        TF1BookNew *book = w ? w->Book() : nullptr;
        if (!book)
            return out;
        const std::vector<int> breaks = book->RowPageBreaks();
        for (int r = 1; r <= book->LastRow(); ++r) {
            if (std::find(breaks.begin(), breaks.end(), r) != breaks.end())
                out << QStringLiteral("--");
            QStringList cells;
            for (int c = 1; c <= book->LastCol(); ++c)
                if (const QString t = book->Entry(r, c).trimmed(); !t.isEmpty())
                    cells << t;
            if (!cells.isEmpty())
                out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    QTemporaryDir dir;
    QString savedSettings;
    std::unique_ptr<TReportServer> server;
    std::vector<TOutputEntry> output;
};

TEST_F(BatchGenerate, ChildRowsFollowTheirParentRows)
{
    ThreeLevels();
    Generate();
    const QStringList rows = Rows();
    QStringList o;
    for (const TOutputEntry &e : output)
        o << QStringLiteral("%1 %2").arg(e.Kind).arg(e.Text.left(40));
    ADD_FAILURE() << rows.join(QLatin1Char('\n')).toStdString() << "\n" << o.join(QLatin1Char('\n')).toStdString();
}

} // namespace test_batchgenerate_cpp
