/*
 * Keeps the drill-down bindings of a definition's fields and moves their parameter sections
 * between memory and an ini file. The select rows of the holder decide which bindings exist:
 * loading rebuilds the collection from them, and saving walks the same rows and looks each alias
 * up in it. Sections are named by alias, so row, binding and section belong together through that
 * name. Editing is handed to one callback shared by all processors, which must be registered
 * beforehand.
 */
#include "orv_lib/stat/drilldown/drilldownprocessor.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/stat/design/statquery.h"

namespace drilldownprocessor_cpp {

TDrilldownStatProcessor::TLinkEditor &linkEditor()
{
    static TDrilldownStatProcessor::TLinkEditor editor;
    return editor;
}

// EraseParamStateSections has no state at hand to take section names from, so it uses this list.
const char *const kSections[] = {"PARAMS", "OPERATORS", "SPLIT", "MANUAL_FILTER", "COMPOSED_FILTER"};

// Calls f for every field or expression row of the holder's select rows,
// over a clone so that the holder's position stays.
template <class F> void forEachFieldRow(TfStatQuery *holder, F f)
{
    if (!holder || !holder->TSelect->Active())
        return;
    TOrvClientDataSet rows;
    rows.CloneCursor(holder->TSelect, true);
    // Rows that a filter hides in the holder are visited too; the holder's own filter is not
    // changed.
    rows.SetFiltered(false);
    TField *kind = rows.FieldByName(QStringLiteral("KIND"));
    for (rows.First(); !rows.Eof(); rows.Next())
        if (kind->AsString() == QLatin1String("F") || kind->AsString() == QLatin1String("E"))
            f(static_cast<TDataSet *>(&rows));
}

} // namespace drilldownprocessor_cpp

void WriteParamStateSections(TIniFileFake &Ini, const QString &Prefix, const TParamStateSections &State)
{
    for (const TParamStateSection &s : State.Sections) {
        const QString section = Prefix + s.Name;
        // Erasing first keeps lines that have since been dropped from the state from surviving in
        // the file.
        Ini.EraseSection(section);
        for (const QString &line : s.Lines) {
            // The split is at the first equals sign, so "A=B=C" is stored as key A with value
            // "B=C". A line without one becomes a key with an empty value.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            Ini.WriteString(section, eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
        }
    }
}

void ReadParamStateSections(TIniFileFake &Ini, const QString &Prefix, TParamStateSections &State)
{
    // Only sections already present in State are read, and their previous lines are replaced.
    for (TParamStateSection &s : State.Sections) {
        TStringList lines;
        Ini.ReadSectionValues(Prefix + s.Name, &lines);
        s.Lines = lines.ToStringList();
    }
}

void EraseParamStateSections(TIniFileFake &Ini, const QString &Prefix)
{
    for (const char *name : drilldownprocessor_cpp::kSections)
        Ini.EraseSection(Prefix + QString::fromLatin1(name));
}

void FillDrilldownFromRow(TStatDrilldown &Field, TDataSet *Row)
{
    const auto str = [Row](const char *name) { return Row->FieldByName(QString::fromLatin1(name))->AsString(); };
    Field.FieldName = str("ALIAS");
    Field.ReportName = str("DRILLDOWN_STAT");
    Field.TargetIsBatch = str("DRILLDOWN_REPORT_KIND") == QLatin1String("B");
    const QString kind = str("DRILLDOWN_KIND");
    // "T" gives 2, "R" gives 1, and anything else, an empty value included, gives 0.
    Field.Kind = kind == QLatin1String("T") ? 2 : kind == QLatin1String("R") ? 1 : 0;
}

// ------------------------------------------------------- TStatDrilldownParams

TStatDrilldownParams &TStatDrilldownParams::operator=(const TStatDrilldownParams &Other)
{
    // Without this test, assigning an object to itself would clear the very fields about to be
    // copied.
    if (this == &Other)
        return *this;
    fields_.clear();
    // Each binding is copied into a new object, so the two collections share none. Pointers
    // obtained earlier from this collection are invalid after the assignment.
    for (const auto &f : Other.fields_)
        fields_.push_back(std::make_unique<TStatDrilldown>(*f));
    return *this;
}

TStatDrilldown *TStatDrilldownParams::FindField(const QString &Alias) const
{
    for (const auto &f : fields_)
        if (f->FieldName.compare(Alias, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TStatDrilldown *TStatDrilldownParams::GetOrAddField(const QString &Alias)
{
    if (TStatDrilldown *f = FindField(Alias))
        return f;
    // The binding lives on the heap, so the returned pointer survives later additions. It ends
    // with RemoveField, Clear or an assignment.
    fields_.push_back(std::make_unique<TStatDrilldown>());
    fields_.back()->FieldName = Alias;
    return fields_.back().get();
}

void TStatDrilldownParams::RemoveField(const QString &Alias)
{
    for (auto it = fields_.begin(); it != fields_.end(); ++it)
        if ((*it)->FieldName.compare(Alias, Qt::CaseInsensitive) == 0) {
            // Erasing invalidates the iterator, so the loop has to stop here.
            fields_.erase(it);
            return;
        }
}

QList<TStatDrilldown> TStatDrilldownParams::ToList() const
{
    QList<TStatDrilldown> out;
    for (const auto &f : fields_)
        out << *f;
    return out;
}

// ----------------------------------------------------- TDrilldownStatProcessor

QString TDrilldownStatProcessor::SectionPrefix(const QString &Alias)
{
    // The trailing space separates the alias from the section name: alias "SUM" and section
    // "PARAMS" give "DRILLDOWN SUM PARAMS".
    return QStringLiteral("DRILLDOWN ") + Alias + QLatin1Char(' ');
}

void TDrilldownStatProcessor::SetLinkEditor(const TLinkEditor &Editor) { drilldownprocessor_cpp::linkEditor() = Editor; }

void TDrilldownStatProcessor::LoadDrilldownParams(TIniFileFake *Ini)
{
    params_.Clear();
    drilldownprocessor_cpp::forEachFieldRow(holder_, [&](TDataSet *row) {
        // A row without a target report gets no binding.
        if (row->FieldByName(QStringLiteral("DRILLDOWN_STAT"))->AsString().isEmpty())
            return;
        const QString alias = row->FieldByName(QStringLiteral("ALIAS"))->AsString();
        TStatDrilldown *binding = params_.GetOrAddField(alias);
        FillDrilldownFromRow(*binding, row);
        // Without an ini file the bindings are still built, just without stored parameters.
        if (Ini)
            ReadParamStateSections(*Ini, SectionPrefix(alias), binding->Params);
    });
}

void TDrilldownStatProcessor::SaveDrilldownParams(TIniFileFake *Ini)
{
    if (!Ini)
        return;
    drilldownprocessor_cpp::forEachFieldRow(holder_, [&](TDataSet *row) {
        const QString alias = row->FieldByName(QStringLiteral("ALIAS"))->AsString();
        if (alias.isEmpty())
            return;
        // A field that has no binding loses its old sections, so a removed drill-down does not
        // come back on the next load. For a subquery the sections are left in place.
        if (const TStatDrilldown *binding = params_.FindField(alias))
            WriteParamStateSections(*Ini, SectionPrefix(alias), binding->Params);
        else if (!holder_->IsSubquery)
            EraseParamStateSections(*Ini, SectionPrefix(alias));
    });
}

void TDrilldownStatProcessor::EditDrilldownLinkParams(const QString &Alias)
{
    // The binding must exist and name a report before the editor is looked for, so each cause gets
    // its own message.
    TStatDrilldown *binding = params_.FindField(Alias);
    if (!binding)
        throw Exception(
            QStringLiteral("TDrilldownStatProcessor.EditDrilldownLinkParams(%1) - params weren't found by key").arg(Alias));
    if (binding->ReportName.isEmpty())
        throw Exception(
            QStringLiteral("TDrilldownStatProcessor.EditDrilldownLinkParams(%1) - no report file is set for this key").arg(Alias));
    const TLinkEditor &editor = drilldownprocessor_cpp::linkEditor();
    if (!editor || !holder_)
        RaiseDBKernelError(QStringLiteral("The drill-down binding window is not available."));
    // The editor receives the stored binding itself, so its changes land directly in the
    // collection; writing them to the file takes a call of SaveDrilldownParams.
    editor(*holder_, *binding);
}
