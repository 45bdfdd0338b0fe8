#pragma once
// Generating a batch's nodes into one output: each root in turn, each
// child under every printed row of its parent, all of them writing into the
// run's band adder, which one processor then writes into the workbook.

#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/batch/batchrows.h"

#include <functional>
#include <map>
#include <memory>

class TReportServer;

// What a run's result is given (the run form's result parameters).
struct TBatchResultParams {
    // The caption of the output; the batch's title when empty.
    QString Text;
    // The output is not shown when it is done.
    bool DoNotActivate = false;
    TExtendedParam Extended;
};

// The node generation of one batch run.
class TBatchGeneration
{
public:
    // templateFolder: where the node templates are kept (their pool keys).
    TBatchGeneration(TBatchReport &batch, TReportServer *server, const QString &templateFolder);
    ~TBatchGeneration();

    TBatchTemplateBuilder &Builder() { return builder_; }
    // The shared output (the pool's band adder).
    TBandAdder &Adder();
    // Generates the node: a root with none, a child under its parent's
    // processor at the parent's current row.  Nothing when its rows are
    // empty, unless its print settings say to print an empty result.
    void GenerateNode(TBatchReportNode &node, TBatchReportProcessor *parent = nullptr);
    // Every root in turn, unless its print settings say "Dont print".
    void GenerateRoots();
    // Stepped once per band event of a root.
    std::function<void()> Step;
    TExtendedParam Params;
    // The linked-record keys of the rows generated, one map per node that
    // has them (in the order the nodes were first generated).
    std::vector<std::unique_ptr<TFieldMap>> TakeFieldMaps();

private:
    struct TNodeSetup;
    QString excelBlockFile(TBatchReportNode &node);
    TBatchReport &batch_;
    TReportServer *server_;
    QString templateFolder_;
    TBatchTemplateBuilder builder_;
    // The generator of each node generated in the run, with its
    // configuration.
    std::map<TBatchReportNode *, std::unique_ptr<TNodeSetup>> setups_;
    std::vector<TBatchReportNode *> generated_;
};
