/*
 * Turns the bands of a report template into a list of output entries with heights, splits them
 * into pages and keeps the sums shown in them. Execute first raises bound phases, in which
 * ProcessBand merely registers header and footer bands; after that the run handlers of report and
 * groups call ProcessBand to emit rows. A row goes through processTemplateBand, emitOnce and
 * emitBand into append, and checkPage may then insert footers, a page break and headers further
 * back in the list through WriteBand. These steps share the current page height, the running group
 * and the marker and block state, so their order matters.
 */
#include "reportprocessor.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/expr/rptfuncs.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/bandproc/repmacro.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"
#include "orv_lib/rgen_lib/words/amountwords.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace reportprocessor_cpp {

QString escapeText(const QString &text)
{
    QString r;
    r.reserve(text.size() + 8);
    for (QChar c : text) {
        // The text ends up between double quotes in a band's record, so quotes and backslashes in
        // it get a backslash: a"b becomes a\"b.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            r += QLatin1Char('\\');
        r += c;
    }
    return r;
}

double fixedHeight(const TBandLine &line)
{
    // A height of 0 means that none was set.
    return line.Height != 0 ? line.HeightPoints() : line.TemplateHeight;
}

// A wrapped field's height: its lines (at its line breaks) times the line
// height of its font in pixels, at most 543 pixels, in points.
double wrappedHeight(const TFieldSum &field, const QString &text)
{
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    const int size = field.Font.Size > 0 ? field.Font.Size : 10;
    // At size 10 a line takes 10 * 96 / 72 * 1.15 = 15.33, rounded up to 16 pixels. Two lines are
    // 32 pixels, and 32 / 1.33 is cut to 24 points. The cap of 543 pixels gives 408 points.
    const double linePx = std::ceil(size * 96.0 / 72.0 * 1.15);
    return std::trunc(std::min(543.0, lines * linePx) / 1.33);
}

} // namespace reportprocessor_cpp

// ---------------------------------------------------------------- group

bool TReportGroup::Run(TReportProcessor *p)
{
    if (!p)
        return false;
    // Set before the phases and the writes, because footerHeight, WriteBand and checkPage treat a
    // running group differently. It is cleared at the end, so that the report's own footers and
    // headers apply between groups.
    p->group_ = this;
    bool hideFirst = false, hideLast = false;
    p->runBoundPhases(FBounds, [&](int phase) {
        switch (phase) {
        case 1: if (OnAddHeaderBand) OnAddHeaderBand(p, this); break;
        case 2: if (OnAddFooterBand) OnAddFooterBand(p, this); break;
        case 3: if (OnFirstHeaderBand) OnFirstHeaderBand(p, this, hideFirst); break;
        case 4: if (OnLastFooterBand) OnLastFooterBand(p, this, hideLast); break;
        }
    });
    // Index -1 appends at the end of the output. The kinds are 1 for headers, 2 for footers, 3 for
    // first headers and 4 for last footers; the first headers therefore stand above the ordinary
    // ones.
    int index = -1;
    p->WriteBand(index, 3);
    if (!hideFirst)
        p->WriteBand(index, 1);
    if (OnRunReport)
        OnRunReport(p, this);
    if (!hideLast) {
        FBounds.FooterSpacer = true;
        p->WriteBand(index, 2);
    }
    p->WriteBand(index, 4);
    p->group_ = nullptr;
    return true;
}

// ---------------------------------------------------------------- processor

TReportProcessor::TReportProcessor(QObject *owner) : TComponent(owner), macros_(std::make_unique<TRepMacro>(this)) {}

TReportProcessor::~TReportProcessor()
{
    if (server_)
        server_->UnregisterProcessor(this);
}

void TReportProcessor::SetReportName(const QString &value)
{
    reportName_ = value;
    Caption = value;
}

void TReportProcessor::AddReportName(const QString &reportName, const QString &sourceFile, const QString &alias)
{
    reportNames_.push_back({alias, reportName, sourceFile});
    bandNames_.clear(); // names without "." resolve through the report names
}

void TReportProcessor::SetSourceFile(int index, const QString &file)
{
    // An unknown index or an unchanged file does nothing. A changed file goes through
    // ClearTemplate, which also forgets the registered data sets, so these have to be added again
    // afterwards.
    if (index < 0 || index >= int(reportNames_.size()) || reportNames_[size_t(index)].SourceFile == file)
        return;
    reportNames_[size_t(index)].SourceFile = file;
    ClearTemplate();
}

QStringList TReportProcessor::SourceFiles() const
{
    QStringList r;
    for (const auto &n : reportNames_)
        r << n.SourceFile;
    return r;
}

void TReportProcessor::SetSourceFiles(const QStringList &files)
{
    // Surplus files are ignored, and reports beyond the end of the list keep the file they have.
    for (int i = 0; i < int(files.size()) && i < int(reportNames_.size()); ++i)
        SetSourceFile(i, files[i]);
}

void TReportProcessor::AddParameter(const QString &name, bool required)
{
    // A repeated name keeps its first entry, including that entry's required flag.
    for (const auto &p : params_)
        if (p.ParamName == name)
            return;
    params_.push_back({name, required});
}

TReportGroup *TReportProcessor::AddGroup(const QString &alias)
{
    Groups.push_back(std::make_unique<TReportGroup>());
    Groups.back()->Alias = alias;
    // Groups holds pointers, so the returned group stays where it is when more are added.
    return Groups.back().get();
}

void TReportProcessor::SetServer(TReportServer *server)
{
    if (server_ == server)
        return;
    if (server_)
        server_->UnregisterProcessor(this);
    server_ = server;
    if (server_)
        registerWithServer();
}

void TReportProcessor::registerWithServer()
{
    // EnsureTemplate comes here on each run; a processor that is already registered keeps its
    // parsed template.
    if (server_->IsRegistered(this))
        return;
    // GetMergedFileName is empty when no merged file is set and the source files differ or there
    // are none.
    if (GetMergedFileName().isEmpty())
        throw EReportException(QStringLiteral("Merged File expected in %1. Only ReportProcessors with one Source "
                                              "File in ReportNames allows implicit Merged File.")
                                   .arg(Name()));
    server_->RegisterProcessor(this);
    // A new registration makes the next EnsureTemplate parse the bands again.
    templateParsed_ = false;
}

bool TReportProcessor::Run(int &copies, TReportAction action)
{
    return server_ ? server_->RunProcessor(this, copies, action) : false;
}

void TReportProcessor::ShowResult()
{
    if (server_)
        server_->ShowResult();
}

void TReportProcessor::CreateReport(int &copies, TReportAction action)
{
    if (OnCreateReport)
        OnCreateReport(this, copies, action);
}

void TReportProcessor::AddDataSet(TDataSet *dataSet, const QString &alias)
{
    // Without an alias the data set's own name is the key. Keys are stored in upper case, and a
    // null data set removes its entry.
    QString key = alias.isEmpty() && dataSet ? dataSet->Name() : alias;
    key = key.toUpper();
    if (!dataSet) {
        dataSets_.remove(key);
        return;
    }
    dataSets_.insert(key, dataSet);
}

TDataSet *TReportProcessor::FindDataSet(const QString &alias) const
{
    return dataSets_.value(alias.toUpper()).data();
}

void TReportProcessor::SetParam(const QString &name, const QVariant &value) { runParams_.insert(name.toUpper(), value); }

QVariant TReportProcessor::GetParam(const QString &name) const { return runParams_.value(name.toUpper()); }

QString TReportProcessor::AddStaticText(const QString &text)
{
    // The first text "Total" is stored as "0=Total" and the caller gets "[STATIC_TEXT.0]";
    // GetFieldValue later searches for the line that starts with "0=". Both values go into one arg
    // call, so a "%1" inside the text is not taken for a placeholder. Execute empties the list at
    // its end, so a placeholder is good for one run.
    const int n = int(staticTexts_.size());
    staticTexts_ << QStringLiteral("%1=%2").arg(QString::number(n), text);
    return QStringLiteral("[STATIC_TEXT.%1]").arg(n);
}

QString TReportProcessor::GetMergedFileName() const
{
    // A name set explicitly wins. Otherwise the source file serves if all report names share it,
    // ignoring case; two different files give an empty name.
    if (!MergedFile.isEmpty())
        return MergedFile;
    if (reportNames_.empty())
        return QString();
    const QString first = reportNames_.front().SourceFile;
    for (const auto &n : reportNames_)
        if (n.SourceFile.compare(first, Qt::CaseInsensitive) != 0)
            return QString();
    return first;
}

bool TReportProcessor::IsStatReport() const
{
    const QVariant v = GetParam(QStringLiteral("IS_STAT_REPORT"));
    return v.isValid() && v.toBool();
}

bool TReportProcessor::EnsureTemplate()
{
    if (!server_)
        return false;
    registerWithServer();
    if (!templateParsed_) {
        // The states are keyed by band, the name cache points to bands and the sum index to their
        // fields, so they must not outlive the old parse. A band count of 0 makes ensureSumIndex
        // build its index again.
        states_.clear();
        sumIndexBands_ = 0;
        sumIndex_.clear();
        bandNames_.clear();
        ParseTemplateBands();
        templateParsed_ = true;
    }
    return true;
}

void TReportProcessor::ClearTemplate()
{
    ResetOutput();
    template_.Clear();
    // As in EnsureTemplate, nothing that points to the cleared bands may stay. The data sets go
    // too.
    states_.clear();
    sumIndexBands_ = 0;
    sumIndex_.clear();
    bandNames_.clear();
    dataSets_.clear();
    templateParsed_ = false;
}

QStringList TReportProcessor::GetRowHeights() const
{
    QStringList r;
    for (const auto &e : out_->Bands)
        r << e.HeightText;
    return r;
}

int TReportProcessor::EmissionCount(const TBand *band) const
{
    // find adds no state, so asking about a band that was never emitted leaves no trace and gives
    // 0.
    const auto it = states_.find(const_cast<TBand *>(band));
    return it == states_.end() ? 0 : it->second.Emissions;
}

int TReportProcessor::GetPageHeight()
{
    // Computed once, a negative value meaning not yet. A printable height of 29.7 gives 29.7 /
    // 2.541 * 1440 = 16831, and a twentieth of that is cut to 841. The 1e-9 is for products like
    // 0.29 * 100, which is a little under 29 in binary and would lose a hundredth. Without a
    // server the height is 0.
    if (pageHeight_ < 0) {
        double h = server_ ? server_->Host()->PrintableHeight() : 0;
        h = std::trunc(h * 100 + 1e-9) / 100;
        const double twips = std::trunc(h / 2.541 * 1440);
        pageHeight_ = int(std::trunc(twips / 20));
    }
    return pageHeight_;
}

double TReportProcessor::BandHeight(const TBand &band) const
{
    double h = 0;
    // Wrapped text is not measured here: registerBand asks for the height of footers before any of
    // their text is known.
    for (const TBandLine &line : band.Lines)
        h += line.Fixed ? reportprocessor_cpp::fixedHeight(line) : line.TemplateHeight;
    return h;
}

void TReportProcessor::ResetOutput()
{
    // Number texts follow the locale of the next run.
    zeroIndent_.clear();
    // Makes prepare build the field references again, so a data field found in the last run is not
    // reused.
    for (auto &st : states_)
        st.second.Prepared = false;
    for (auto &s : states_)
        s.second.Emissions = 0;
    // Sums start again with every run.
    for (const auto &band : GetBands().Bands)
        for (TFieldSum &f : band->Fields) {
            f.Reset(true);
            f.Snapshots.clear();
            f.SnapshotIndex = -1;
        }
    // The hidden sums behind SUMSTR belong to no band, so the loop above misses them.
    for (auto &subs : subSums_)
        for (auto &f : subs.second) {
            f->Reset(true);
            f->Snapshots.clear();
            f->SnapshotIndex = -1;
        }
    // A shared output is its owner's to clear.
    if (out_ == &ownOutput_)
        ownOutput_ = TProcessorOutput();
    // The next run builds its macro queries again, with fresh sums and results.
    macros_->Clear();
    blockActive_ = false;
    blockEntries_ = 0;
    bounds_.Clear();
    for (auto &g : Groups)
        g->FBounds.Clear();
    atPageTop_ = true;
    spacerOnPage_ = false;
    markerSet_ = inGoto_ = false;
    markerHeight_ = gotoHeight_ = 0;
    pageCount_ = 0;
    lastFooterBreak_ = false;
}

void TReportProcessor::ParseTemplateBands() { template_.Load(reportName_); }

// Null goes back to the processor's own output.
void TReportProcessor::ShareOutput(TProcessorOutput *output) { out_ = output ? output : &ownOutput_; }

void TReportProcessor::runBoundPhases(TReportBoundsInfo &, const std::function<void(int)> &raise)
{
    // While boundPhase_ is set, ProcessBand registers a name instead of emitting it. It has to
    // return to 0 on an exception too, or later rows would be registered as footers and never
    // appear.
    for (int phase = 1; phase <= 4; ++phase) {
        boundPhase_ = phase;
        try {
            raise(phase);
        } catch (...) {
            boundPhase_ = 0;
            throw;
        }
    }
    boundPhase_ = 0;
}

bool TReportProcessor::Execute()
{
    enumerations_.Clear();
    // Raised before the template is ensured, so report names and files set by the handler are in
    // place when the bands are parsed.
    if (OnStartReport)
        OnStartReport(this);
    if (!EnsureTemplate())
        return false;
    ResetOutput();
    group_ = nullptr;
    bool hideFirst = false, hideLast = false;
    runBoundPhases(GetBoundsInfo(), [&](int phase) {
        switch (phase) {
        case 1: if (OnAddHeaderBand) OnAddHeaderBand(this); break;
        case 2: if (OnAddFooterBand) OnAddFooterBand(this); break;
        case 3: if (OnFirstHeaderBand) OnFirstHeaderBand(this, hideFirst); break;
        case 4: if (OnLastFooterBand) OnLastFooterBand(this, hideLast); break;
        }
    });
    int index = -1;
    WriteBand(index, 3);
    if (!hideFirst)
        WriteBand(index, 1);
    if (OnRunReport)
        OnRunReport(this, nullptr);
    if (startHook_)
        startHook_(this);
    if (!IsStatReport() && !MacroSheet.isEmpty()) {
        // The first column of the first record names the export file. First is needed because the
        // query may be cached at another record. A sheet without this macro, or an empty result,
        // leaves EXPORT_FILE as it was. This comes after OnRunReport, so parameters set there can
        // be used in the SQL.
        if (TDataSet *file = macros_->ExecuteSqlMacro(QStringLiteral("%EXCEL_FILE_NAME"))) {
            file->First();
            if (!file->Eof() && file->FieldCount() > 0)
                SetParam(QStringLiteral("EXPORT_FILE"), file->Fields()[0]->AsString());
        }
    }
    bool ran = false;
    for (auto &g : Groups) {
        if (!g->Skip) {
            // The break stands between groups that really ran, so a skipped group causes none. A
            // group whose alias starts with "?" goes on on the same page. Run has cleared group_
            // by now, so the break writes the report's own footers and headers.
            if (ran && !g->Alias.startsWith(QLatin1Char('?')))
                fullPageBreak();
            g->Run(this);
            ran = true;
        }
        // EmissionCount starts again for the next group.
        for (auto &s : states_)
            s.second.Emissions = 0;
    }
    WriteLastFooters(index, hideLast);
    if (OnEndReport)
        OnEndReport(this);
    staticTexts_.clear();
    return true;
}

bool TReportProcessor::WriteLastFooters(int &index, bool hideCommonBand)
{
    if (!hideCommonBand) {
        // Pushes the closing footers to the bottom of the page: with a page of 800, a current
        // height of 500, last footers of 40 and footers of 20, the space is 240. Setting both
        // spacer flags afterwards stops WriteBand from asking for its own fill.
        addSpace(GetPageHeight() - out_->CurrentHeight - GetBoundsInfo().LastFooterHeight - GetBoundsInfo().FooterHeight);
        GetBoundsInfo().FooterSpacer = GetBoundsInfo().LastFooterSpacer = true;
        WriteBand(index, 2);
    }
    return WriteBand(index, 4);
}

void TReportProcessor::fullPageBreak()
{
    // The footers close the old page before the break, which sets the height to 0, and the headers
    // then count towards the new page. With index -1 WriteBand adds no page break of its own, so
    // it is asked for here.
    int index = -1;
    WriteBand(index, 2);
    ProcessBand(QStringLiteral("PAGEBREAK"));
    WriteBand(index, 1);
}

double TReportProcessor::footerHeight()
{
    return currentBounds().FooterHeight + (group_ ? GetBoundsInfo().FooterHeight : 0);
}

void TReportProcessor::append(TOutputEntry entry)
{
    // The current height and the list must grow together, as checkPage subtracts the entry heights
    // again when it walks back.
    out_->CurrentHeight += entry.Height;
    if (entry.HeightText.isEmpty())
        entry.HeightText = FloatToStr(entry.Height);
    out_->Bands.push_back(std::move(entry));
    // Counts the entries of the open block, so that checkPage knows how far back the block begins.
    if (blockActive_)
        ++blockEntries_;
}

void TReportProcessor::appendCommand(const QString &text, int kind)
{
    // Commands take no height. The kinds in the list are 0 for a band, 1 for space, 2 for a page
    // break, 3, 4 and 5 for setting, going to and clearing the marker, 6 for the hide marks and 7
    // for spreadsheet block marks. checkPage and WriteBand decide by these numbers, not by the
    // text.
    TOutputEntry e;
    e.Text = text;
    e.Kind = kind;
    e.HeightText = QStringLiteral("0");
    append(std::move(e));
}

void TReportProcessor::AddExcelBlockMark(const TExcelBlockMark &mark)
{
    TOutputEntry e;
    e.Text = mark.Begin ? QStringLiteral("BEGIN_EXCEL_BLOCK") : QStringLiteral("END_EXCEL_BLOCK");
    e.Kind = 7;
    e.HeightText = QStringLiteral("0");
    e.ExcelBlock = mark;
    append(std::move(e));
}

void TReportProcessor::pageBreak()
{
    appendCommand(QStringLiteral("PAGEBREAK;"), 2);
    // A new page starts at height 0 and may get its own filling space.
    out_->CurrentHeight = 0;
    spacerOnPage_ = false;
    ++pageCount_;
}

void TReportProcessor::addSpace(double h)
{
    // One space per page: the first already fills it up, so another would push the footers over
    // the edge. A page that is full or too full gets none.
    if (h <= 0 || spacerOnPage_)
        return;
    TOutputEntry e;
    e.Text = QStringLiteral("SPACE;%1;").arg(FloatToStr(h));
    e.Kind = 1;
    e.Height = h;
    append(std::move(e));
    spacerOnPage_ = true;
}

bool TReportProcessor::registerBand(const QString &name)
{
    TReportBoundsInfo &b = currentBounds();
    // Nothing is emitted here; WriteBand later goes through the lists filled below. Phases 1 and 3
    // take template bands, while the footer phases also take space commands.
    TBand *band = GetBands().Find(name);
    const bool space = name == QLatin1String("SPACE");
    const bool pb = name == QLatin1String("PAGEBREAK");
    switch (boundPhase_) {
    case 1:
    case 3:
        if (!band)
            return false;
        (boundPhase_ == 1 ? b.Headers : b.FirstHeaders).push_back({name, band});
        return true;
    case 2:
        if (band) {
            b.Footers.push_back({name, band});
            // The sum is the room that checkPage keeps free at the bottom of the page.
            b.FooterHeight += BandHeight(*band);
            return true;
        }
        if (space) {
            // Stored with a suffix, because ProcessBand refuses a bare SPACE outside the phases.
            // The flag tells WriteBand that the footers bring their own filling space.
            b.Footers.push_back({QStringLiteral("SPACE;1"), nullptr});
            b.FooterSpacer = true;
            return true;
        }
        return false;
    default:
        if (band) {
            b.LastFooters.push_back({name, band});
            b.LastFooterHeight += BandHeight(*band);
            return true;
        }
        if (space || pb) {
            // The last footers may also hold a page break. Both commands set the spacer flag, so
            // WriteBand does not fill the page in front of them.
            b.LastFooters.push_back({space ? QStringLiteral("SPACE;2") : QStringLiteral("PAGEBREAK;2"), nullptr});
            b.LastFooterSpacer = true;
            return true;
        }
        return false;
    }
}

bool TReportProcessor::ProcessBand(const QString &bandName)
{
    // The cache is keyed by the name as passed in, before the change to upper case. The commands
    // below return before anything is cached, so they run again each time they are called. During
    // a phase the cache is passed over, since the name has to be registered.
    if (boundPhase_ == 0) {
        // A name the template lacks is remembered too (as none): a record's
        // numbered sub-bands are asked for on every row.
        const auto cached = bandNames_.constFind(bandName);
        if (cached != bandNames_.constEnd())
            return cached.value() && processTemplateBand(cached.value());
    }
    const QString name = bandName.toUpper();
    if (boundPhase_ != 0)
        return registerBand(name);
    // Just the break, without footers or headers; fullPageBreak and WriteBand put those around it.
    if (name == QLatin1String("PAGEBREAK")) {
        pageBreak();
        atPageTop_ = true;
        if (OnAfterPageBreak)
            OnAfterPageBreak(this);
        return true;
    }
    if (name == QLatin1String("PAGEBREAK;2")) {
        group_ = nullptr;
        int index = -1;
        WriteBand(index, 2);
        WriteBand(index, 1);
        atPageTop_ = true;
        if (OnAfterPageBreak)
            OnAfterPageBreak(this);
        return true;
    }
    if (name == QLatin1String("SPACE;1")) {
        // Fills the page down to where the footers start.
        addSpace(GetPageHeight() - out_->CurrentHeight - footerHeight());
        return true;
    }
    if (name == QLatin1String("SPACE;2")) {
        const double f = group_ ? group_->FBounds.FooterHeight + GetBoundsInfo().LastFooterHeight : GetBoundsInfo().LastFooterHeight;
        addSpace(GetPageHeight() - out_->CurrentHeight - f);
        return true;
    }
    if (name == QLatin1String("SPACE"))
        return false;
    if (name == QLatin1String("BEGINBLOCK")) {
        // At the top of a page no block is opened: it would gain no room by moving to the next
        // page.
        if (!atPageTop_) {
            blockActive_ = true;
            blockEntries_ = 0;
        }
        return true;
    }
    if (name == QLatin1String("ENDBLOCK")) {
        blockActive_ = false;
        return true;
    }
    if (name == QLatin1String("SETMARKER")) {
        // One marker at a time. SETMARKER, GOTOMARKER and CLEARMARKER lay two parts side by side.
        // With the marker at 100 and a first part down to 300, going to the marker sets the height
        // back to 100; if the second part ends at 250, clearing takes the larger of 250 and 300.
        if (markerSet_)
            return false;
        appendCommand(QStringLiteral("SETMARKER;"), 3);
        markerHeight_ = out_->CurrentHeight;
        markerSet_ = true;
        inGoto_ = false;
        return true;
    }
    if (name == QLatin1String("GOTOMARKER")) {
        if (!markerSet_)
            return false;
        appendCommand(QStringLiteral("GOTOMARKER;"), 4);
        gotoHeight_ = out_->CurrentHeight;
        out_->CurrentHeight = markerHeight_;
        inGoto_ = true;
        return true;
    }
    if (name == QLatin1String("CLEARMARKER")) {
        if (!markerSet_)
            return false;
        appendCommand(QStringLiteral("CLEARMARKER;"), 5);
        out_->CurrentHeight = std::max(out_->CurrentHeight, gotoHeight_);
        markerSet_ = false;
        inGoto_ = false;
        return true;
    }
    QString full = bandName;
    if (!full.contains(QLatin1Char('.'))) {
        // With the single report name "REP", the band "ROWS" is looked up as "REP.ROWS". With
        // several names, or none, a bare name is ambiguous and raises.
        if (reportNames_.size() != 1)
            throw EReportException(QStringLiteral("Band alias expected in %1: \"%2\". Only ReportProcessors with one "
                                                  "item in ReportNames allows implicit bands alias.")
                                       .arg(Name(), bandName));
        full = reportNames_.front().ReportName + QLatin1Char('.') + bandName;
    }
    TBand *band = GetBands().Find(full);
    bandNames_.insert(bandName, band);
    return band && processTemplateBand(band);
}

bool TReportProcessor::processTemplateBand(TBand *band)
{
    // A band with sub-bands is not emitted itself. Its parts are, with a full page break between
    // two of them, and one in front as well if the band's first line carries a break.
    if (!band->SubBands.isEmpty()) {
        const int firstBreak = band->PageBreaks.empty()
                                   ? -1
                                   : *std::min_element(band->PageBreaks.begin(), band->PageBreaks.end());
        if (firstBreak == band->FirstLine)
            fullPageBreak();
        bool any = false;
        for (int i = 0; i < int(band->SubBands.size()); ++i) {
            if (i > 0)
                fullPageBreak();
            any = ProcessBand(band->SubBands[i]) || any;
        }
        return any;
    }
    BandState &st = state(band);
    // A call for the same band while it is iterating, say from a handler, emits one row for the
    // current record instead of starting a second loop over the data set.
    if (band->Alias.isEmpty() || st.Iterating)
        return emitOnce(band);
    TDataSet *ds = FindDataSet(band->Alias);
    // Data sets come first, so one registered under the same alias hides a macro.
    if (!ds && !MacroSheet.isEmpty())
        ds = macros_->ExecuteSqlMacro(band->Alias);
    if (!ds)
        RaiseDBKernelUserAbort(QStringLiteral("Для бенда отчета \"%1\" не найден набор данных с именем \"%2\". "
                                              "Необходимо проверить корректность макета отчета.")
                                   .arg(band->Name, band->Alias));
    bool any = false;
    st.Iterating = true;
    // Also runs when a row raises; otherwise the band would emit single rows from then on.
    const auto restore = OnScopeExit([&] { state(band).Iterating = false; });
    // Starts at the current record, not at the first: whoever calls has to position the data set.
    // One that is already at its end gives no row and false.
    while (!ds->Eof()) {
        any = emitOnce(band) || any;
        ds->Next();
    }
    return any;
}

bool TReportProcessor::emitOnce(TBand *band)
{
    if (Progress)
        Progress->Step();
    // Counted before the row is built, so handlers called during emission see its own number.
    ++state(band).Emissions;
    const bool appended = emitBand(band);
    // A silent band appends nothing, so the page cannot have become too full.
    if (appended && !noPageBreak_)
        checkPage();
    // Comes after checkPage, because footers inserted there may still show these sums.
    for (TFieldSum &f : band->Fields) {
        f.Reset(false);
        for (TFieldSum *sub : subSums(&f))
            sub->Reset(false);
    }
    // True for a silent band as well: its values were read and added to the sums.
    return true;
}

void TReportProcessor::checkPage()
{
    const double f = footerHeight();
    const double page = GetPageHeight();
    // With a page of 800 and footers of 50, a row that ends at 810 does not fit. The walk below
    // takes it back to 790, still too high with the footers, and further rows follow until height
    // plus footers is at most 800.
    if (out_->CurrentHeight + f <= page || !MayBreakPage())
        return;
    const bool savedMarker = markerSet_, savedGoto = inGoto_;
    const double before = out_->CurrentHeight;
    double h = out_->CurrentHeight, l = out_->CurrentHeight;
    int insertAt = int(out_->Bands.size());
    // Walks back over the current page, never past its page break, and undoes the height of at
    // least one entry. It stops where the rest fits and no block is being cut.
    for (int i = int(out_->Bands.size()) - 1; i >= 0 && out_->Bands[size_t(i)].Kind != 2; --i) {
        const TOutputEntry &e = out_->Bands[size_t(i)];
        out_->CurrentHeight -= e.Height;
        // Heights beside a marker cannot simply be subtracted. With a marker at 100 and parts of
        // 200 and 150, the height at CLEARMARKER is 300. Going back over the second part gives
        // 150, kept in l; at GOTOMARKER the height returns to 300, and the first part takes it
        // down to 100. At SETMARKER the smaller of 100 and 150 is right.
        if (e.Kind == 5) {
            h = out_->CurrentHeight;
            inGoto_ = true;
        } else if (e.Kind == 4) {
            l = out_->CurrentHeight;
            out_->CurrentHeight = h;
            markerSet_ = true;
            inGoto_ = false;
        } else if (e.Kind == 3) {
            out_->CurrentHeight = std::min(out_->CurrentHeight, l);
            markerSet_ = inGoto_ = false;
        }
        // At 0 the first entry of the block has been reached. Until then the block counts as open
        // and the walk goes on, so the block moves to the next page as a whole.
        if (blockActive_ && --blockEntries_ <= 0)
            blockActive_ = false;
        insertAt = i;
        if (!(out_->CurrentHeight + f > page || blockActive_))
            break;
    }
    blockActive_ = false;
    // index moves on with each insertion, while insertAt keeps the place where the first one
    // begins.
    int index = insertAt;
    WriteBand(index, 2);
    // The group's footers are in by now. With group_ off, the report's footers follow, then the
    // page break that WriteBand adds for them, then the report's headers; the group's headers come
    // last. The group's spacer flags are lent to the report for this time, so a space among the
    // group's footers is not doubled.
    if (group_) {
        TReportGroup *g = group_;
        const bool fs = GetBoundsInfo().FooterSpacer, lfs = GetBoundsInfo().LastFooterSpacer;
        GetBoundsInfo().FooterSpacer = fs || g->FBounds.FooterSpacer;
        GetBoundsInfo().LastFooterSpacer = lfs || g->FBounds.LastFooterSpacer;
        group_ = nullptr;
        WriteBand(index, 2);
        WriteBand(index, 1);
        group_ = g;
        GetBoundsInfo().FooterSpacer = fs;
        GetBoundsInfo().LastFooterSpacer = lfs;
    }
    WriteBand(index, 1);
    TOutputEntry begin, end;
    begin.Text = QStringLiteral("HIDEBEGIN");
    end.Text = QStringLiteral("HIDEEND");
    begin.Kind = end.Kind = 6;
    begin.HeightText = end.HeightText = QStringLiteral("0");
    // The end mark goes in first, because inserting the begin mark in front would shift index. The
    // two enclose the footers, break and headers just inserted.
    out_->Bands.insert(out_->Bands.begin() + index, std::move(end));
    out_->Bands.insert(out_->Bands.begin() + insertAt, std::move(begin));
    // The end of the output is in the same marker state as before; its rows have only moved. If
    // the height went from 810 to 60, the marker heights move by -750 too, so a marker at 790 is
    // now at 40.
    markerSet_ = savedMarker;
    inGoto_ = savedGoto;
    const double delta = out_->CurrentHeight - before;
    markerHeight_ += delta;
    gotoHeight_ += delta;
}

bool TReportProcessor::WriteBand(int &index, int kind)
{
    const size_t start = out_->Bands.size();
    TReportBoundsInfo &b = currentBounds();
    // The group's last footers do not fit, so the page is closed first: group footers, report
    // footers, break, report headers, group headers. group_ is switched off for the report's part
    // and put back afterwards.
    if (group_ && kind == 4 && !b.LastFooters.empty() && !noPageBreak_
        && out_->CurrentHeight + b.LastFooterHeight + GetBoundsInfo().FooterHeight > GetPageHeight()) {
        lastFooterBreak_ = true;
        int i = -1;
        WriteBand(i, 2);
        TReportGroup *g = group_;
        group_ = nullptr;
        WriteBand(i, 2);
        ProcessBand(QStringLiteral("PAGEBREAK"));
        WriteBand(i, 1);
        group_ = g;
        WriteBand(i, 1);
    }
    // Outside a group the footers are pushed to the bottom of the page, unless they were
    // registered with a space of their own.
    if (!group_) {
        if (kind == 2 && !b.FooterSpacer)
            addSpace(GetPageHeight() - out_->CurrentHeight - b.FooterHeight);
        else if (kind == 4 && !b.LastFooterSpacer)
            addSpace(GetPageHeight() - out_->CurrentHeight - b.LastFooterHeight);
    }
    const std::vector<TReportBoundsInfo::Entry> &list = kind == 1   ? b.Headers
                                                        : kind == 2 ? b.Footers
                                                        : kind == 3 ? b.FirstHeaders
                                                                    : b.LastFooters;
    bool result = true;
    // The list may grow while it is written (a handler registering bands);
    // entries are taken by position.
    for (size_t i = 0; i < list.size(); ++i) {
        // A copy, because the list may move its entries in memory when it grows.
        const TReportBoundsInfo::Entry e = list[i];
        // Entries with "?" in their name are left out of the break made for a group's last
        // footers, and of those last footers too; the flag is cleared after them.
        if (lastFooterBreak_ && e.Name.contains(QLatin1Char('?')))
            continue;
        if (e.Band) {
            // For an insertion further back, the sums already hold values of rows that will stand
            // behind it. They are set back so that the footer shows the sum up to its own place.
            for (TFieldSum &f : e.Band->Fields) {
                if (f.IsSum())
                    stepBackForInsert(f, index);
                for (TFieldSum *sub : subSums(&f))
                    stepBackForInsert(*sub, index);
            }
            // Called directly, not through emitOnce: a header or footer gives one row without
            // iterating a data set, and it does not start another page check from within
            // checkPage.
            emitBand(e.Band);
            for (TFieldSum &f : e.Band->Fields) {
                f.Reset(false);
                if (f.IsSum())
                    f.TrimSnapshots();
                for (TFieldSum *sub : subSums(&f)) {
                    sub->Reset(false);
                    sub->TrimSnapshots();
                }
            }
        } else if (!ProcessBand(e.Name)) {
            result = false;
            break;
        }
    }
    if (group_ && kind == 4)
        lastFooterBreak_ = false;
    if (index >= 0) {
        // Footers inserted back into the list always end a page, except those of a group, which
        // the report's footers still have to follow.
        const bool breakPage = kind == 2 && !group_;
        if (breakPage)
            ProcessBand(QStringLiteral("PAGEBREAK"));
        const size_t n = out_->Bands.size() - start;
        // The new entries were appended at the end and are now moved to their place: A B C D with
        // F G written for index 2 becomes A B F G C D, and index goes on to 4.
        std::rotate(out_->Bands.begin() + index, out_->Bands.begin() + long(start), out_->Bands.end());
        index += int(n);
        if (breakPage) {
            // The entries behind the break now stand on a new page, so its height and its space
            // are worked out again from them. Headers written next add to that height.
            out_->CurrentHeight = 0;
            spacerOnPage_ = false;
            for (size_t i = size_t(index); i < out_->Bands.size(); ++i) {
                const TOutputEntry &e = out_->Bands[i];
                if (e.Kind == 2) {
                    out_->CurrentHeight = 0;
                    spacerOnPage_ = false;
                } else {
                    out_->CurrentHeight += e.Height;
                    if (e.Kind == 1)
                        spacerOnPage_ = true;
                }
            }
        }
    }
    return result;
}

bool TReportProcessor::ResolveAliasRow(const QString &alias, TRowType &rowType, int &level)
{
    // Without a resolver the row type and level stay as the caller set them.
    return AliasResolver ? AliasResolver(alias, rowType, level) : true;
}

void TReportProcessor::prepare(TBand *band, BandState &st)
{
    TBand::TEmitLayout &layout = band->EmitLayout;
    // The layout stays with the band and is built once; the state below is filled again for each
    // run.
    if (!layout.Ready) {
        // The opening quote and bracket are closed in emitBand, after the heights.
        layout.Props = QStringLiteral("\"TSR : %1;TER : %2;H : [")
                           .arg(Format(QStringLiteral("%f"), double(band->FirstLine)),
                                Format(QStringLiteral("%f"), double(band->LastLine)));
        layout.Fields.clear();
        for (const TFieldSum &f : band->Fields) {
            TBand::TEmitLayout::TFieldRef r;
            const int dot = int(f.Name.indexOf(QLatin1Char('.')));
            // "ORD.AMT" gives "ORD" and "AMT"; a name without a dot has an empty alias, which
            // sends fieldValue to the full lookup.
            if (dot > 0) {
                r.Alias = f.Name.left(dot);
                r.Field = f.Name.mid(dot + 1);
            } else {
                r.Field = f.Name;
            }
            r.Head =
                QString::number(f.LineIndex) + QLatin1Char(';') + QString::number(f.CellIndex) + QLatin1Char(';');
            layout.Fields.push_back(std::move(r));
        }
        layout.StaticHeights = true;
        QStringList heights;
        layout.Height = 0;
        for (const TBandLine &line : band->Lines) {
            // Wrapped or united cells depend on the text, so emitBand has to measure such a band
            // on each emission. For the others the joined heights are ready for use.
            if (line.HasWordWrap || line.HasUnitedCell)
                layout.StaticHeights = false;
            const double h = line.Fixed ? reportprocessor_cpp::fixedHeight(line) : line.TemplateHeight;
            layout.Height += h;
            heights << FloatToStr(h);
        }
        layout.HeightsText = heights.join(QStringLiteral(" , "));
        layout.Ready = true;
    }
    st.Props = layout.Props;
    // New references hold no data field yet; fieldValue looks it up at first use.
    st.Refs.clear();
    st.Refs.reserve(layout.Fields.size());
    for (const TBand::TEmitLayout::TFieldRef &f : layout.Fields) {
        FieldRef r;
        r.Alias = f.Alias;
        r.Field = f.Field;
        r.Head = f.Head;
        st.Refs.push_back(std::move(r));
    }
    st.StaticHeights = layout.StaticHeights;
    st.HeightsText = layout.HeightsText;
    st.Height = layout.Height;
    st.Prepared = true;
}


bool TReportProcessor::dataSetValue(const QString &name, TDataSet *ds, TField *f, QString &text, QVariant &value)
{
    // Value is 0 for a missing field and for the numbering text below. False tells the caller to
    // try the calculation handlers.
    value = 0;
    if (!f)
        return false;
    if (EnumInfo && f->FieldName().compare(EnumInfo->FieldName, Qt::CaseInsensitive) == 0) {
        text = EnumInfo->LevelText(EnumInfo->CurrentLevel);
        return true;
    }
    // A field that cannot be read or formatted shows "n/a" in its cell instead of ending the
    // report.
    try {
        value = f->Value();
        text = TReportServer::FormatValue(value);
        if (FieldTextHook)
            FieldTextHook(name, text);
    } catch (const std::exception &) {
        text = QStringLiteral("n/a");
    }
    cellParams(name, name.left(name.indexOf(QLatin1Char('.'))), ds, text);
    return true;
}

void TReportProcessor::calcValue(const QString &alias, const QString &fieldName, TDataSet *ds, QString &text,
                                 QVariant &value)
{
    // The handlers run in order, the report's before the groups', and a later one may overwrite
    // the text of an earlier one. Each group is asked, not just the running one.
    if (OnCalcField)
        OnCalcField(this, alias, fieldName, text, value);
    for (const auto &g : Groups)
        if (g->OnCalcField)
            g->OnCalcField(this, alias, fieldName, text, value);
    if (ds || alias == QLatin1String("CALC")) {
        if (OnGetValue)
            OnGetValue(this, ds, fieldName, text, value);
        for (const auto &g : Groups)
            if (g->OnGetValue)
                g->OnGetValue(this, ds, fieldName, text, value);
    }
}

void TReportProcessor::cellParams(const QString &name, const QString &alias, TDataSet *ds, QString &text)
{
    // The text travels inside cellParams_ so that the handler can change it. The colours, font
    // style and indent it sets stay there until emitBand writes the cell.
    cellParams_.Text = text;
    TRowType rowType = rtDetail;
    int level = 0;
    if (OnGetCellParams && ResolveAliasRow(alias, rowType, level))
        OnGetCellParams(name, rowType, level, ds, cellParams_);
    text = cellParams_.Text;
}

void TReportProcessor::GetFieldValue(const QString &name, QString &text, TFieldSum *sumField, QVariant &value)
{
    // Has to come before the test for calculation procedures, as this name holds a bracket too,
    // and it needs sumField to find its sums.
    if (name.startsWith(QLatin1String("SUMSTR("))) {
        evalSumStr(name, text, sumField, value);
        return;
    }
    const int bracket = int(name.indexOf(QLatin1Char('(')));
    if (bracket > 0 && IsCalcProcedureName(name.left(bracket).trimmed())) {
        // The arguments are field names of their own, evaluated here.
        QString inner = name.mid(bracket + 1);
        if (inner.endsWith(QLatin1Char(')')))
            inner.chop(1);
        const QStringList args = inner.split(QLatin1Char(';'));
        // An argument is evaluated when the procedure asks for it. Its own text goes in as the
        // default, so a literal that no source resolves comes back unchanged; an index out of
        // range gives an empty text.
        const TCalcArgGetter getter = [this, args](int index, QString &t, QVariant &v) {
            v = QVariant();
            if (index < 0 || index >= int(args.size())) {
                t.clear();
                return;
            }
            t = args[index].trimmed();
            GetFieldValue(t.toUpper(), t, nullptr, v);
        };
        QString call = name;
        QString result;
        QVariant v;
        // If the procedure declines, the name is looked up below like any other field.
        if (RunCalcProcedure(call, result, v, 0, getter, this)) {
            text = result;
            value = v;
            return;
        }
    }
    const int dot = int(name.indexOf(QLatin1Char('.')));
    const QString alias = dot < 0 ? name : name.left(dot);
    const QString fieldName = dot < 0 ? QString() : name.mid(dot + 1);
    value = QVariant();
    if (alias == QLatin1String("STATIC_TEXT")) {
        const QString head = fieldName + QLatin1Char('=');
        for (const QString &line : std::as_const(staticTexts_))
            if (line.startsWith(head)) {
                text = line.mid(head.size());
                value = text;
                return;
            }
        // An unknown number leaves the text as it came and the value invalid.
        return;
    }
    if (alias == QLatin1String("ENUM")) {
        enumerations_.GetNextValue(fieldName, text, value);
        return;
    }
    if (name.startsWith(QLatin1String("CALC.IMAGE"))) {
        getImageValue(name, text, value);
        return;
    }
    TDataSet *ds = nullptr;
    if (alias != QLatin1String("CALC") && alias != QLatin1String("PARAMS")) {
        ds = FindDataSet(alias);
        if (ds) {
            TField *f = nullptr;
            // A lookup that raises counts as a missing field, so the calculation handlers still
            // get their turn.
            try {
                f = ds->FindField(fieldName);
            } catch (const std::exception &) {
            }
            if (dataSetValue(name, ds, f, text, value))
                return;
        }
    }
    if (alias == QLatin1String("CALC")) {
        if (fieldName == QLatin1String("DATE")) {
            value = QDateTime::currentDateTime();
            text = TReportServer::FormatValue(value);
            cellParams(name, alias, nullptr, text);
            return;
        }
        // A calculated field that nobody fills shows nothing, unlike other names, which keep the
        // default text of the caller.
        text.clear();
    }
    // The macro sheet goes first; the handlers are asked when the name is not a macro field.
    if (!macros_->GetCalcValue(alias, fieldName, value, text))
        calcValue(alias, fieldName, ds, text, value);
    cellParams(name, alias, alias == QLatin1String("CALC") ? nullptr : ds, text);
}

void TReportProcessor::fieldValue(TFieldSum &field, FieldRef &ref, QString &text, QVariant &value)
{
    // The common case, a data set field, through the field found before.
    if (!ref.Alias.isEmpty() && ref.Alias != QLatin1String("CALC") && ref.Alias != QLatin1String("STATIC_TEXT")
        && ref.Alias != QLatin1String("ENUM") && ref.Alias != QLatin1String("PARAMS")) {
        // The keys are in upper case and the alias is used here as written, so one in another case
        // misses and takes the full lookup below.
        if (TDataSet *ds = dataSets_.value(ref.Alias).data()) {
            // Looked up again when another data set now stands under the alias or the found field
            // is gone.
            if (ref.DataSet != ds || !ref.DataField) {
                ref.DataSet = ds;
                ref.DataField = ds->FindField(ref.Field);
            }
            if (dataSetValue(field.Name, ds, ref.DataField.data(), text, value))
                return;
        }
    }
    GetFieldValue(field.Name, text, &field, value);
}

void TReportProcessor::ensureSumIndex()
{
    // The index maps a field name to the sums it feeds. It is built again when the number of bands
    // has changed.
    if (sumIndexBands_ == GetBands().Bands.size())
        return;
    sumIndex_.clear();
    subSums_.clear();
    for (const auto &band : GetBands().Bands)
        for (TFieldSum &f : band->Fields) {
            if (f.Name.startsWith(QLatin1String("SUMSTR("))) {
                // "SUMSTR(SUM[ORD.AMT];USD;ENG)" gives "SUM[ORD.AMT]". That becomes a hidden sum
                // named "SUM.ORD.AMT", fed by the field "ORD.AMT".
                const QString a = f.Name.mid(7).section(QLatin1Char(';'), 0, 0).section(QLatin1Char(')'), 0, 0);
                static const struct { const char *mark; bool sum, total; } kinds[] = {
                    {"SUMT[", true, true}, {"SUM[", true, false}, {"CNTT[", false, true}, {"CNT[", false, false}};
                for (const auto &k : kinds)
                    if (a.startsWith(QLatin1String(k.mark)) && a.endsWith(QLatin1Char(']'))) {
                        auto sub = std::make_unique<TFieldSum>();
                        const QString x = a.mid(int(qstrlen(k.mark)), a.size() - int(qstrlen(k.mark)) - 1);
                        sub->Name = (k.sum ? QStringLiteral("SUM.") : QStringLiteral("CNT.")) + x;
                        sub->Sum = k.sum;
                        sub->Count = !k.sum;
                        sub->SumTotal = k.sum && k.total;
                        sub->CountTotal = !k.sum && k.total;
                        sub->LineIndex = sub->CellIndex = -1;
                        // The index gets a plain pointer while subSums_ owns the sum, which is why
                        // both are cleared together above.
                        sumIndex_[x].push_back(sub.get());
                        subSums_[&f].push_back(std::move(sub));
                        break;
                    }
            }
            if (f.IsSum()) {
                auto &list = sumIndex_[f.SummedName()];
                if (std::find(list.begin(), list.end(), &f) == list.end())
                    list.push_back(&f);
            }
        }
    sumIndexBands_ = GetBands().Bands.size();
}

void TReportProcessor::stepBackForInsert(TFieldSum &field, int index)
{
    if (index < 0)
        return;
    const QString summed = field.SummedName();
    // Takes one step back for each plain field of the summed name in the entries from index on. If
    // three rows with one such field each come to stand behind the insertion, snapshot 9 becomes
    // 6. It stops at -1, before the first snapshot.
    for (int i = int(out_->Bands.size()) - 1; i >= index; --i) {
        const TBand *b = out_->Bands[size_t(i)].Band;
        if (!b)
            continue;
        for (const TFieldSum &f : b->Fields)
            if (!f.IsSum() && f.Name == summed && field.SnapshotIndex >= 0)
                --field.SnapshotIndex;
    }
}

bool TReportProcessor::emitBand(TBand *band)
{
    BandState &st = state(band);
    if (!st.Prepared)
        prepare(band, st);
    ensureSumIndex();
    std::vector<double> heights(band->Fields.size(), 0);
    QString records, cell;
    QSet<QString> fed;
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < band->Fields.size(); ++i) {
        TFieldSum &f = band->Fields[i];
        // Bold is 1, italic 2 and underline 4, so bold with underline is written as "05".
        const quint8 style = quint8((f.Font.Bold ? 1 : 0) | (f.Font.Italic ? 2 : 0) | (f.Font.Underline ? 4 : 0));
        QString piece;
        if (f.IsSum()) {
            // Started afresh for each field, or the colours and indent of one cell would carry
            // over to the next.
            cellParams_ = TGetCellParamsData();
            cellParams_.FontStyle = style;
            cell = reportprocessor_cpp::escapeText(TReportServer::FormatValue(f.SumValue()));
        } else {
            cellParams_ = TGetCellParamsData();
            cellParams_.FontStyle = style;
            // Parameters and the page number go out as quoted names, not as values, and feed no
            // sums.
            if (f.Name.startsWith(QLatin1String("PARAMS."))) {
                piece = QLatin1Char('"') + f.Name + QLatin1Char('"');
            } else if (f.Name == QLatin1String("CALC.PAGENUMBER")) {
                piece = QStringLiteral("\"PAGENUMBER\"");
            } else {
                QString text;
                QVariant value;
                fieldValue(f, st.Refs[i], text, value);
                piece = reportprocessor_cpp::escapeText(text);
                // A field shown in two cells of the band is added to its sums once per emission.
                // The sums get the value itself, not the formatted text.
                if (!sumIndex_.isEmpty() && !fed.contains(f.Name)) {
                    fed.insert(f.Name);
                    const auto it = sumIndex_.constFind(f.Name);
                    if (it != sumIndex_.constEnd())
                        for (TFieldSum *sum : it.value())
                            sum->AddValue(value);
                }
            }
            cell += reportprocessor_cpp::escapeText(f.Prefix) + piece + reportprocessor_cpp::escapeText(f.Suffix);
            // The text is kept and the next field is added to it. "No. " continued by "7" gives
            // one cell "No. 7", written at the position of the last field.
            if (f.Continued)
                continue;
        }
        // Without wrapping, a cell has to stay on one line, so its line breaks become spaces. A
        // wrapped cell keeps them, and they determine its height.
        if (!f.WordWrap && !cell.startsWith(QLatin1String("<!#ww")))
            cell.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        else
            heights[i] = reportprocessor_cpp::wrappedHeight(f, cell);
        // A silent band has its values read and summed but writes no records.
        if (!band->Silent) {
            records += st.Refs[i].Head;
            records += QString::number(cellParams_.FillColor);
            records += QLatin1Char(';');
            records += QString::number(cellParams_.FontColor);
            records += QLatin1Char(';');
            records += QLatin1Char(hex[cellParams_.FontStyle >> 4]);
            records += QLatin1Char(hex[cellParams_.FontStyle & 15]);
            records += QLatin1Char(';');
            if (cellParams_.Indent == 0) {
                if (zeroIndent_.isEmpty())
                    zeroIndent_ = Format(QStringLiteral("%f"), 0.0);
                records += zeroIndent_;
            } else {
                records += Format(QStringLiteral("%f"), cellParams_.Indent);
            }
            records += QStringLiteral(";\"");
            records += cell;
            records += QStringLiteral("\";");
        }
        cell.clear();
    }
    if (band->Silent)
        return false;
    if (EnumInfo && band->Name.startsWith(QLatin1String("RepGROUPS."))) {
        // The number goes in front of the text of the group row's first cell.
        static const QRegularExpression firstCell(
            QStringLiteral("0;\\d+;0;0;[0-9A-E]+;\\d+[.,]\\d{2};\""));
        const QRegularExpressionMatch m = firstCell.match(records);
        if (m.hasMatch())
            records.insert(m.capturedEnd(), EnumInfo->LevelText(EnumInfo->CurrentLevel) + QStringLiteral("  "));
    }
    double total = 0;
    QStringList lineHeights;
    if (st.StaticHeights) {
        total = st.Height;
    } else {
        for (const TBandLine &line : band->Lines) {
            double computed = 0;
            for (int fi : line.Fields)
                computed = std::max(computed, heights[size_t(fi)]);
            // A fixed line keeps its height, and one that is not measured has the template's. A
            // limited line grows to its set height at most; any other is at least as high as in
            // the template.
            auto height = [&](bool computedLine) {
                if (line.Fixed)
                    return reportprocessor_cpp::fixedHeight(line);
                if (!computedLine)
                    return line.TemplateHeight;
                if (line.Limit && line.Height != 0)
                    return std::min(computed, reportprocessor_cpp::fixedHeight(line));
                return std::max(computed, line.TemplateHeight);
            };
            // The two can differ: a line with a united cell but no wrapping, measured at 48 with a
            // template height of 15, counts 48 towards the page but is written as 15.
            total += height(line.HasWordWrap || line.HasUnitedCell);
            lineHeights << FloatToStr(height(line.HasWordWrap));
        }
    }
    TOutputEntry e;
    e.Text = st.Props + (st.StaticHeights ? st.HeightsText : lineHeights.join(QStringLiteral(" , ")))
             + QStringLiteral("]\" ;") + records;
    e.Kind = 0;
    e.Band = band;
    e.Height = total;
    append(std::move(e));
    // Stays true while nothing but the report's own headers has been written on the page.
    // BEGINBLOCK uses it to tell whether a block could gain from moving.
    bool top = false;
    for (const auto &h : GetBoundsInfo().Headers)
        top = top || h.Band == band;
    for (const auto &h : GetBoundsInfo().FirstHeaders)
        top = top || h.Band == band;
    atPageTop_ = top;
    return true;
}

std::vector<TFieldSum *> TReportProcessor::subSums(const TFieldSum *field)
{
    std::vector<TFieldSum *> r;
    if (subSums_.empty())
        return r;
    const auto it = subSums_.find(field);
    if (it != subSums_.end())
        for (auto &f : it->second)
            r.push_back(f.get());
    return r;
}

namespace reportprocessor_cpp {
// The arguments of "<NAME>(a;b;c)": they end at ";", ";" and ")"; a missing
// one is empty.
QStringList sumStrArguments(const QString &name)
{
    const QString inner = name.mid(name.indexOf(QLatin1Char('(')) + 1);
    QStringList args;
    int from = 0;
    for (QChar end : {QLatin1Char(';'), QLatin1Char(';'), QLatin1Char(')')}) {
        // "SUMSTR(ORD.AMT;USD;ENG)" gives "ORD.AMT", "USD" and "ENG". There are three items in any
        // case, so evalSumStr can index them without a check.
        int at = int(inner.indexOf(end, from));
        if (at < 0)
            at = int(inner.size());
        args << inner.mid(from, at - from);
        from = std::min(int(inner.size()), at + 1);
    }
    return args;
}

// Items separated by ";", "'" quoting.
QStringList quotedItems(const QString &text)
{
    QStringList items;
    QString cur;
    bool quoted = false;
    for (QChar c : text) {
        // The quotes are dropped and protect a ";" between them: "CALC.IMAGE;'a;b.png';10" gives
        // "CALC.IMAGE", "a;b.png" and "10".
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (c == QLatin1Char(';') && !quoted) {
            items << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    items << cur;
    return items;
}
} // namespace reportprocessor_cpp

void TReportProcessor::evalSumStr(const QString &name, QString &text, TFieldSum *sumField, QVariant &value)
{
    const QStringList args = reportprocessor_cpp::sumStrArguments(name);
    double amount = 0;
    bool found = false;
    // Without a sum field, as in nested calls, there are no hidden sums here and the argument is
    // read as a field or number further down.
    for (TFieldSum *sub : subSums(sumField)) {
        const QString a = args[0];
        // Builds the argument back from the flags, so that "SUM[ORD.AMT]" and its total
        // "SUMT[ORD.AMT]" are told apart.
        const QString mark = (sub->Sum ? QStringLiteral("SUM") : QStringLiteral("CNT"))
                             + ((sub->SumTotal || sub->CountTotal) ? QStringLiteral("T[") : QStringLiteral("["));
        if (a != mark + sub->Name.mid(4) + QLatin1Char(']'))
            continue;
        const bool total = sub->SumTotal || sub->CountTotal;
        TFieldSum::Snapshot snap;
        // The snapshot is used instead of the running sum, because stepBackForInsert may have set
        // it back for a footer inserted earlier. An index outside the list leaves snap as
        // constructed.
        if (sub->SnapshotIndex >= 0 && sub->SnapshotIndex < int(sub->Snapshots.size()))
            snap = sub->Snapshots[size_t(sub->SnapshotIndex)];
        amount = sub->Sum ? (total ? snap.T : snap.S) : double(total ? snap.K : snap.C);
        found = true;
        break;
    }
    if (!found) {
        QString t = args[0];
        QVariant v;
        GetFieldValue(args[0], t, nullptr, v);
        // Text is kept out of this branch since it may hold grouping spaces: "1 250" is stripped
        // to "1250" below. An empty text counts as 0, and one that is no number puts the error
        // into the cell.
        if (v.isValid() && !v.isNull() && v.canConvert<double>() && v.typeId() != QMetaType::QString) {
            amount = v.toDouble();
        } else {
            QString digits = t;
            digits.remove(QChar(0x00A0)).remove(QLatin1Char(' '));
            if (!digits.isEmpty()) {
                try {
                    amount = StrToFloat(digits);
                } catch (const Exception &e) {
                    text = QStringLiteral("Convert error: ") + e.Message();
                    value = text;
                    return;
                }
            }
        }
    }
    // The argument may be a field or a literal; a literal that no source resolves comes back as it
    // is.
    auto argument = [this](const QString &a) {
        QString t = a;
        QVariant v;
        GetFieldValue(a, t, nullptr, v);
        return t;
    };
    const QString currency = argument(args[1]).trimmed();
    const bool english = argument(args[2]).trimmed().compare(QLatin1String("ENG"), Qt::CaseInsensitive) == 0;
    QString out = amount < 0 ? QStringLiteral("moins ") : QString();
    // An amount or currency that cannot be put into words leaves its message in the cell, and the
    // report goes on.
    try {
        out += AmountInWords(amount, AmountCurrencyFromText(currency.toUpper()), english);
    } catch (const Exception &e) {
        out += e.Message();
    }
    text = out;
    value = text;
}

void TReportProcessor::getImageValue(const QString &name, QString &text, QVariant &value)
{
    const QStringList items = reportprocessor_cpp::quotedItems(name);
    bool faulty = false;
    QString fileItem = items.value(1);
    QString file = fileItem;
    QVariant fileValue;
    // A name that no source resolves leaves the value invalid and is reported as a missing file,
    // even if its text is a path. The slashes are turned for the existence test alone; the name is
    // written as it came.
    GetFieldValue(fileItem, file, nullptr, fileValue);
    QString out;
    if (!fileValue.isValid() || file.isEmpty() || !QFileInfo::exists(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/')))) {
        out = QStringLiteral("File \"%1\" is not exists").arg(file);
        faulty = true;
    } else {
        out = QLatin1Char('\'') + file + QLatin1Char('\'');
    }
    for (int i = 2; i <= 4; ++i) {
        const QString item = items.value(i);
        try {
            QString t = item;
            QVariant v;
            GetFieldValue(item, t, nullptr, v);
            double number = 0;
            // Numbers are taken as they are and text is parsed; a missing item or one that is no
            // number gives 0.
            if (v.isValid() && !v.isNull() && v.typeId() != QMetaType::QString)
                number = v.toDouble();
            else if (!TryStrToFloat(t.trimmed(), number))
                number = 0;
            out += QLatin1Char(';') + Format(QStringLiteral("%n"), number);
        } catch (const Exception &e) {
            out += QLatin1Char(';') + e.Message();
            faulty = true;
        }
    }
    // A fault shows as "ERR_IMG;" followed by the messages. The colour is set after the nested
    // lookups, whose handlers write to the same cellParams_, and emitBand then puts it into the
    // cell's record.
    if (faulty) {
        out.prepend(QStringLiteral("ERR_IMG;"));
    } else {
        out.prepend(QStringLiteral("IMAGE;"));
        cellParams_.FontColor = 0xFFFFFF;
    }
    text = out;
    value = text;
}
