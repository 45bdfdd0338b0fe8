/*
 * Generates the node templates of a batch, keeps them in memory and merges them into one template
 * workbook. The builder puts a batch generator in place of each source's own, lets it write into
 * the pool (or copies a custom workbook there), marks the bands with the node's item id and hands
 * the collected names to the merge. The processors of a run share one output, and a child passes
 * bands, bounds and page footers up to its root. Pool and output live in one process-wide object
 * that refuses a key it already holds, so it has to be cleared or freed before the same nodes are
 * prepared again.
 */
#include "orv_lib/stat/batch/batchgen.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/rgen_lib/export/exportpaths.h"
#include "orv_lib/rgen_lib/source/modelini.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/batch/batchreport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <functional>

namespace batchgen_cpp {

// Matched by position with switches() and kDefaults: a new switch goes to the same place in all
// three. The spellings, "alwais" and "Ajust" included, are the stored keys; a corrected one would
// no longer find the values in existing files.
const char *const kBoolKeys[] = {"Print title",
                                 "Print title alwais",
                                 "Print table header",
                                 "Print table header alwais",
                                 "Print each row on new page",
                                 "Dont print",
                                 "Dont print if details is empty",
                                 "Ajust book columns",
                                 "Print empty result",
                                 "Print table header on each page",
                                 "Start new page"};
const char *const kCustomFile = "Custom Formula One file name";
const char *const kUsePageFooter = "Use page footer band";
const char *const kUseReportFooter = "Use report footer band";

// The switches in key order.
std::vector<bool *> switches(TBatchReportGenerationInfo &g)
{
    // Pointers into g, so one list serves loading, saving and copying; they are good only while g
    // lives.
    return {&g.PrintTitle,       &g.PrintTitleAlways,        &g.PrintTableHeader,
            &g.PrintTableHeaderAlways, &g.PrintEachRowOnNewPage, &g.DontPrint,
            &g.DontPrintIfDetailsEmpty, &g.AdjustBookColumns,    &g.PrintEmptyResult,
            &g.PrintTableHeaderOnEachPage, &g.StartNewPage};
}
// Fallbacks for loading. Positions 0 and 2, the title and the table header, are on, the same as
// the member initialisers in the class.
const bool kDefaults[] = {true, false, true, false, false, false, false, false, false, false, false};

std::unique_ptr<TF1Pool> &pool()
{
    // Handed out by reference to the pointer itself, so that GetF1Pool can fill it and FreeF1Pool
    // can empty it.
    static std::unique_ptr<TF1Pool> p;
    return p;
}

void writeOrDelete(TIniFileFake *ini, const QString &section, const char *key, bool on)
{
    // Off is stored as a missing key, which works because loading passes false as the fallback for
    // these keys.
    if (on)
        ini->WriteBool(section, QString::fromLatin1(key), true);
    else
        ini->DeleteKey(section, QString::fromLatin1(key));
}

QString withSeparator(const QString &folder)
{
    // An empty folder stays empty; a separator added to it would turn a relative name into one at
    // the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace batchgen_cpp

// ------------------------------------------------------------ settings

void TBatchReportGenerationInfo::SaveToIni(TIniFileFake *ini) const
{
    using namespace batchgen_cpp;
    TReportGenerationInfo::SaveToIni(ini);
    // The cast only makes switches() usable from a const method; the values are read and not
    // changed.
    auto *self = const_cast<TBatchReportGenerationInfo *>(this);
    const std::vector<bool *> values = switches(*self);
    const QString s = BatchSection();
    for (size_t i = 0; i < values.size(); ++i)
        ini->WriteBool(s, QString::fromLatin1(kBoolKeys[i]), *values[i]);
    ini->WriteString(s, QString::fromLatin1(kCustomFile), CustomF1FileName);
}

void TBatchReportGenerationInfo::AssignBatchSettings(const TBatchReportGenerationInfo &other)
{
    const std::vector<bool *> to = batchgen_cpp::switches(*this);
    const std::vector<bool *> from = batchgen_cpp::switches(const_cast<TBatchReportGenerationInfo &>(other));
    // Both lists come from switches(), so an index means the same switch on both sides. The file
    // name is no switch and is copied on its own.
    for (size_t i = 0; i < to.size(); ++i)
        *to[i] = *from[i];
    CustomF1FileName = other.CustomF1FileName;
}

void TBatchReportGenerationInfo::LoadFromIni(TIniFileFake *ini)
{
    using namespace batchgen_cpp;
    TReportGenerationInfo::LoadFromIni(ini);
    const std::vector<bool *> values = switches(*this);
    const QString s = BatchSection();
    for (size_t i = 0; i < values.size(); ++i)
        *values[i] = rgenini::ReadBool(ini, s, QString::fromLatin1(kBoolKeys[i]), kDefaults[i]);
    CustomF1FileName = ini->ReadString(s, QString::fromLatin1(kCustomFile), QString());
}

void TBatchReportPageInfo::Assign(const TStoredInIniObject &source)
{
    // Taken aside before the base copy, so that whatever it does to the two switches can be undone
    // when source is no batch page setup.
    const bool page = UsePageFooterBand, report = UseReportFooterBand;
    TReportPageInfo::Assign(source);
    if (!dynamic_cast<const TBatchReportPageInfo *>(&source)) {
        UsePageFooterBand = page;
        UseReportFooterBand = report;
    }
}

void TBatchReportPageInfo::SaveToIni(TIniFileFake *ini) const
{
    using namespace batchgen_cpp;
    TReportPageInfo::SaveToIni(ini);
    writeOrDelete(ini, GetSection(), kUsePageFooter, UsePageFooterBand);
    writeOrDelete(ini, GetSection(), kUseReportFooter, UseReportFooterBand);
}

void TBatchReportPageInfo::LoadFromIni(TIniFileFake *ini)
{
    using namespace batchgen_cpp;
    TReportPageInfo::LoadFromIni(ini);
    UsePageFooterBand = rgenini::ReadBool(ini, GetSection(), QString::fromLatin1(kUsePageFooter), false);
    UseReportFooterBand = rgenini::ReadBool(ini, GetSection(), QString::fromLatin1(kUseReportFooter), false);
}

QStringList TBandAdder::RowHeights() const
{
    QStringList out;
    // One text per band in output order, so entry i belongs to Output.Bands[i].
    for (const TOutputEntry &e : Output.Bands)
        out << e.HeightText;
    return out;
}

// ------------------------------------------------------------ processor

TBatchReportProcessor::TBatchReportProcessor(TBatchReportNode *node, TBatchReportProcessor *parent, TBandAdder &adder,
                                             QObject *owner)
    : TReportProcessor(owner), node_(node), parent_(parent)
{
    // Handed over by address: processors built with the same adder add to one list.
    ShareOutput(&adder.Output);
}

TBandTemplate &TBatchReportProcessor::GetBands()
{
    // Climbs parent by parent, so a grandchild also ends at the root's bands.
    return parent_ ? parent_->GetBands() : TReportProcessor::GetBands();
}

TReportBoundsInfo &TBatchReportProcessor::GetBoundsInfo()
{
    return parent_ ? parent_->GetBoundsInfo() : TReportProcessor::GetBoundsInfo();
}

void TBatchReportProcessor::ResetOutput()
{
    // The output is shared, so a reset by a child would throw away what earlier nodes have
    // written.
    if (!parent_)
        TReportProcessor::ResetOutput();
    first_ = node_ && node_->Batch()->GetNode(0) == node_;
}

void TBatchReportProcessor::WritePageFooters()
{
    // The index is an in-out argument whose result is not needed here. For a child, WriteBand
    // passes kind 2 on to the parent.
    int index = -1;
    WriteBand(index, 2);
}

bool TBatchReportProcessor::WriteBand(int &index, int kind)
{
    // Kinds 2 and 4 of a child go to the parent; other kinds, and a processor without parent or
    // node, use the base.
    if (!parent_ || !node_ || node_->GetLevel() == 0 || (kind != 2 && kind != 4))
        return TReportProcessor::WriteBand(index, kind);
    // A page break under a child's row goes on with the child's head.
    auto kept = parent_->OnAfterPageBreak;
    // Repeated at each step up: for a node at level 2, the level 1 processor borrows its handler
    // and lends it to the root in turn. The guard gives each parent its own handler back, after an
    // error as well.
    parent_->OnAfterPageBreak = OnAfterPageBreak;
    const auto back = OnScopeExit([&] { parent_->OnAfterPageBreak = std::move(kept); });
    return parent_->WriteBand(index, kind);
}

bool TBatchReportProcessor::WriteLastFooters(int &index, bool hideCommonBand)
{
    if (parent_)
        return true;
    return TReportProcessor::WriteLastFooters(index, hideCommonBand);
}

bool TBatchReportProcessor::MayBreakPage()
{
    // A processor without a node may break pages like the root; from level 1 down the answer is
    // no.
    return !node_ || node_->GetLevel() == 0;
}

void TBatchReportProcessor::ParseTemplateBands()
{
    // A child's GetBands() is the root's template, so parsing here again would work on bands the
    // root has already parsed.
    if (!parent_)
        TReportProcessor::ParseTemplateBands();
}

// ------------------------------------------------------------ source, generator

TBatchRptSource::TBatchRptSource(TBatchReportNode *node, QObject *owner) : TRptSource(owner), node_(node)
{
    // The settings object of this kind replaces the base's.
    GenerationInfo();
}

std::unique_ptr<TReportGenerationInfo> TBatchRptSource::GetGenerationInfoClass()
{
    // BatchInfo() casts to this class without a check, so an override has to return it or a class
    // derived from it.
    return std::make_unique<TBatchReportGenerationInfo>(this);
}

namespace batchgen_cpp {

QString customBookFile(TIniFileFake *ini)
{
    // "m/a.b.ini" gives "m/a.b.vts": just the last extension is replaced. An empty result tells
    // the callers that there is no model file name to go by.
    const QString model = ini->Spelling();
    if (model.isEmpty())
        return QString();
    const QFileInfo info(model);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".vts");
}

// Runs the settings event after what the batch source adds.
template <typename Base, typename Own>
void withEventLast(std::function<void(TIniFileFake *)> &event, TIniFileFake *ini, Base base, Own own)
{
    {
        // The event is taken out while the base runs, so the base finds none to call. It is back
        // before own starts, even if base throws; an error in own leaves it uncalled.
        auto kept = std::move(event);
        event = nullptr;
        const auto back = OnScopeExit([&] { event = std::move(kept); });
        base();
    }
    own();
    if (event)
        event(ini);
}

} // namespace batchgen_cpp

void TBatchRptSource::LoadFromIni(TIniFileFake *ini)
{
    batchgen_cpp::withEventLast(
        OnAfterLoadSettings, ini, [&] { TRptSource::LoadFromIni(ini); },
        [&] {
            // Dropped first, so a model without a custom workbook does not keep the one of the
            // model loaded before.
            customBook_.reset();
            QString file = batchgen_cpp::customBookFile(ini);
            // The print settings read by the base step are needed here, which is why this part
            // runs after it.
            if ((file.isEmpty() || !QFileInfo::exists(file)) && node_ && node_->Header()
                && !BatchInfo().CustomF1FileName.isEmpty())
                file = MakeExportPath(GetFolder(*node_->Header()).replace(QLatin1Char('\\'), QLatin1Char('/')),
                                      QString(), BatchInfo().CustomF1FileName, true, false);
            if (file.isEmpty() || !QFileInfo::exists(file))
                return;
            // Read into a local first: if reading throws, the source is left without a workbook
            // and not with a half-read one.
            auto book = std::make_unique<TF1BookNew>();
            book->Read(file);
            customBook_ = std::move(book);
        });
}

void TBatchRptSource::SaveToIni(TIniFileFake *ini)
{
    batchgen_cpp::withEventLast(
        OnAfterSaveSettings, ini, [&] { TRptSource::SaveToIni(ini); },
        [&] {
            const QString file = batchgen_cpp::customBookFile(ini);
            if (file.isEmpty())
                return;
            // A workbook loaded through the print settings' file name is written beside the model
            // as well, and the next load finds that copy first. Without a workbook the old file
            // must go, or the next load would bring it back.
            if (customBook_)
                customBook_->Write(file, F1FileBookVts);
            else if (QFileInfo::exists(file))
                QFile::remove(file);
        });
}

TBatchReportGenerationInfo &TBatchRptSource::BatchInfo()
{
    return static_cast<TBatchReportGenerationInfo &>(GenerationInfo());
}

TBatchRptGen::TBatchRptGen(QObject *owner) : TRptGen(owner) {}

void TBatchRptGen::SetNode(TBatchReportNode *node, const QString &templateFolder)
{
    node_ = node;
    BatchNode = this;
    BandPrefix = node ? QString::number(node->ItemId) : QString();
    // Built by the same function as the names the builder looks up, so the workbook stored under
    // this key can be found again.
    poolKey_ = node ? BatchTemplateFileName(templateFolder, *node) : QString();
}

void TBatchRptGen::BeginRun() {}

void TBatchRptGen::FillExpressionFieldNames(QStringList &names)
{
    TRptGen::FillExpressionFieldNames(names);
    if (!node_)
        return;
    auto add = [&names](TBatchReportNode *n) {
        // A node without a cache adds no names.
        TDataSet *c = n->Cache();
        if (!c)
            return;
        // One arg() call fills both places at once, so a "%2" inside a caption is not replaced in
        // turn. Caption "Order" and label "Sum" give "ORDER.SUM".
        for (int i = 0; i < c->FieldCount(); ++i)
            names << QStringLiteral("%1.%2").arg(n->Caption(), c->Fields()[i]->DisplayLabel()).toUpper();
    };
    for (int i = 0; i < node_->GetChildCount(); ++i)
        add(node_->GetChild(i));
    for (TBatchReportNode *p = node_->GetParentNode(); p; p = p->GetParentNode())
        add(p);
}

bool TBatchRptGen::HasPageFooter()
{
    // A child answers no whatever the page setup says; the footer bands belong to the root.
    return node_ && node_->GetLevel() == 0 && node_->Batch()->PageSetup().UsePageFooterBand;
}

bool TBatchRptGen::HasLastPageFooter()
{
    return node_ && node_->GetLevel() == 0 && node_->Batch()->PageSetup().UseReportFooterBand;
}

TDataSet *TBatchRptGen::GetDataSetByName(const QString &name)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    if (node_ && dot >= 0) {
        const QString owner = name.left(dot);
        // Children come before ancestors, the order in which the names were listed, so a child
        // hides an ancestor of the same caption. A match ends the search even when its cache is
        // null.
        for (int i = 0; i < node_->GetChildCount(); ++i)
            if (node_->GetChild(i)->Caption().compare(owner, Qt::CaseInsensitive) == 0)
                return node_->GetChild(i)->Cache();
        for (TBatchReportNode *p = node_->GetParentNode(); p; p = p->GetParentNode())
            if (p->Caption().compare(owner, Qt::CaseInsensitive) == 0)
                return p->Cache();
    }
    return TRptGen::GetDataSetByName(name);
}

QString TBatchRptGen::TranslateCaption(const QString &caption)
{
    const int dot = caption.indexOf(QLatin1Char('.'));
    // "Order.Sum" becomes "Sum" when the name leads to another data set than the node's own;
    // otherwise the base translates the whole caption.
    if (node_ && dot >= 0 && GetDataSetByName(caption) != static_cast<TDataSet *>(node_->Cache()))
        return caption.mid(dot + 1);
    return TRptGen::TranslateCaption(caption);
}

// ------------------------------------------------------------ the pool

TF1Pool::TF1Pool() = default;
TF1Pool::~TF1Pool() = default;

TF1BookNew *TF1Pool::add(const QString &key)
{
    // Keys are file names and compared without case. books_ and keys_ run in parallel, so both
    // must grow and shrink together; the workbooks sit behind pointers and keep their address when
    // the list grows.
    if (keys_.contains(key, Qt::CaseInsensitive))
        throw EStatBatchError(LCText(QStringLiteral("batch_rep"), 1));
    books_.push_back(std::make_unique<TF1BookNew>());
    keys_ << key;
    return books_.back().get();
}

TF1BookNew *TF1Pool::AddBook(TObject *owner)
{
    auto *gen = dynamic_cast<TBatchRptGen *>(owner);
    if (!gen)
        return nullptr;
    return add(gen->Node() ? gen->PoolKey() : QString());
}

TF1BookNew *TF1Pool::AddBookCopy(const TF1BookNew &book, const QString &key)
{
    // The key is claimed first, so a duplicate raises before anything is copied.
    TF1BookNew *copy = add(key);
    copy->CopyBook(book.BookHandle());
    return copy;
}

TF1BookNew *TF1Pool::FindBook(const QString &key)
{
    for (int i = 0; i < keys_.size(); ++i)
        if (keys_[i].compare(key, Qt::CaseInsensitive) == 0)
            return books_[size_t(i)].get();
    return nullptr;
}

void TF1Pool::Clear()
{
    // Frees the workbooks, so pointers from AddBook and FindBook are dead afterwards. The run's
    // shared output starts afresh too, while the pool stays registered.
    books_.clear();
    keys_.clear();
    adder_.Clear();
}

TF1Pool &GetF1Pool()
{
    auto &p = batchgen_cpp::pool();
    if (!p) {
        p = std::make_unique<TF1Pool>();
        SetF1BookPool(p.get());
    }
    return *p;
}

void FreeF1Pool()
{
    auto &p = batchgen_cpp::pool();
    // Unregistered before it is freed, so the report layer is not left with a dangling pointer; a
    // different pool registered meanwhile stays.
    if (p && GetF1BookPool() == p.get())
        SetF1BookPool(nullptr);
    p.reset();
}

// ------------------------------------------------------------ templates

QString BatchTemplateFileName(const QString &templateFolder, const TBatchReportNode &node)
{
    // Folder "T", item id 12 and "sales.rpt" give "T/12sales.vts". The id keeps two nodes with the
    // same report apart.
    return batchgen_cpp::withSeparator(templateFolder) + QString::number(node.ItemId)
         + QFileInfo(node.ReportFileName()).completeBaseName() + QStringLiteral(".vts");
}

void RenumberTemplateNames(TF1BookNew &book, qint32 itemId)
{
    const int current = book.Sheet();
    const QString id = QString::number(itemId);
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        const int rows = book.LastRow();
        for (int r = 1; r <= rows; ++r) {
            const QString text = book.Entry(r, 1);
            if (text.isEmpty() || text.compare(QStringLiteral("End"), Qt::CaseInsensitive) == 0)
                continue;
            const int dot = text.indexOf(QLatin1Char('.'));
            // With id 7, "Head" becomes "7Head". A second pass would make it "77Head", so each
            // template is renumbered once.
            if (dot < 0) {
                book.SetEntry(r, 1, id + text);
                continue;
            }
            // With id 7, "Band.12x" becomes "Band.7x". The last character is kept even when it is
            // a digit: "Band.3" becomes "Band.73".
            int end = dot + 1;
            while (end < text.size() - 1 && text.at(end).isDigit())
                ++end;
            book.SetEntry(r, 1, text.left(dot + 1) + id + text.mid(end));
        }
    }
    book.SetSheet(current);
}

void AdjustColumnWidths(TBatchReportNode &node, TF1Pool &pool, const QString &templateFolder)
{
    TBatchReportNode *parent = node.GetParentNode();
    if (!parent)
        return;
    TF1BookNew *own = pool.FindBook(BatchTemplateFileName(templateFolder, node));
    TF1BookNew *theirs = pool.FindBook(BatchTemplateFileName(templateFolder, *parent));
    // The parent has to be prepared before the child; if its template is not in the pool yet, the
    // widths stay as they are.
    if (!own || !theirs)
        return;
    const int current = own->Sheet();
    for (int s = 1; s <= own->NumSheets(); ++s) {
        own->SetSheet(s);
        // With 5 columns here and 8 in the parent, all 8 are set, so columns used by the parent
        // alone get their width too.
        const int last = std::max(own->LastCol(), theirs->LastCol());
        for (int c = 1; c <= last; ++c)
            own->SetColWidth(c, theirs->ColWidth(c));
    }
    own->SetSheet(current);
}

TBatchTemplateBuilder::TBatchTemplateBuilder(TBatchReport &batch, const QString &templateFolder)
    : batch_(batch), templateFolder_(templateFolder)
{
}

TBatchTemplateBuilder::~TBatchTemplateBuilder() = default;

TBatchGeneratorSwap::TBatchGeneratorSwap(TBatchRptSource &source, TBatchRptGen &gen)
    : source_(source), kept_(source.Generator())
{
    // The handlers are copied while the old generator is still in place; one that is no TRptGen
    // has none to give.
    if (auto *kept = dynamic_cast<TRptGen *>(kept_))
        gen.CopyFunctionHandlers(*kept);
    source.SetGenerator(&gen);
}

// Puts the old generator back unconditionally, so nested swaps on one source must end in reverse
// order.
TBatchGeneratorSwap::~TBatchGeneratorSwap() { source_.SetGenerator(kept_); }

TBatchRptSource &TBatchTemplateBuilder::Source(TBatchReportNode &node) { return node.Source(); }

bool TBatchTemplateBuilder::PrepareTemplate(TBatchReportNode &node, bool force, bool detailsOnly, TReportNames &names)
{
    // The pool first: the template written below goes into it.
    TF1Pool &pool = GetF1Pool();
    TBatchRptSource &source = Source(node);
    // A CustomTemplate hook replaces the source's workbook entirely: when it returns null, the
    // template is generated even if the source holds one.
    const TF1BookNew *custom = CustomTemplate ? CustomTemplate(node) : source.CustomBook();
    const QString file = BatchTemplateFileName(templateFolder_, node);
    if (!custom || force) {
        TBatchRptGen gen;
        // Declared after gen, so the source has its own generator back before gen is destroyed.
        const TBatchGeneratorSwap swap(source, gen);
        TExtendedParam params;
        source.ConfigureGenerator(QStringLiteral("RPTGEN"), params);
        // Needed before writing: it sets the pool key, which equals file because folder and node
        // are the same.
        gen.SetNode(&node, templateFolder_);
        gen.WriteTemplateOnly(detailsOnly, file, names);
    } else {
        pool.AddBookCopy(*custom, file);
        // A custom workbook is entered in names by its first sheet alone.
        const QString sheet = custom->SheetName(1);
        names.push_back(TReportName{QFileInfo(file).fileName(), sheet, sheet});
    }
    // Comes last because the node's own template must be in the pool by now.
    if (source.BatchInfo().AdjustBookColumns)
        AdjustColumnWidths(node, pool, templateFolder_);
    return true;
}

TF1BookNew *TBatchTemplateBuilder::MergeTemplates(const QString &mergedFile, TTemplateSheets &sheets,
                                                  const std::function<void(int, int)> &progress)
{
    names_.clear();
    const QList<TBatchReportNode *> nodes = batch_.Nodes();
    int step = 0;
    for (TBatchReportNode *node : nodes) {
        PrepareTemplate(*node, false, false, names_);
        // Done before the merge, where the bands of all nodes meet in one workbook and are told
        // apart by the item id.
        if (TF1BookNew *book = GetF1Pool().FindBook(BatchTemplateFileName(templateFolder_, *node)))
            RenumberTemplateNames(*book, node->ItemId);
        if (progress)
            progress(++step, int(nodes.size()));
    }
    if (nodes.isEmpty())
        return nullptr;
    const bool idle = sheets.GeneratorIdle;
    sheets.GeneratorIdle = false;
    // The flag gets its former value back even when the merge throws.
    const auto back = OnScopeExit([&sheets, idle] { sheets.GeneratorIdle = idle; });
    sheets.BuildMergedReport(names_, mergedFile, templateFolder_);
    // The workbook belongs to sheets; the caller must not free it.
    return &sheets.TemplateBook();
}
