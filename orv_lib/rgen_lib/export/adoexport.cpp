/*
 * Writes a data set to a file in a format picked from a list of built-in and user-defined formats.
 * TADOExportList holds the formats and keeps the user's own in an ini file. ExportItem makes the
 * exporter for a format's type and starts Execute, which settles the file name and then has Run
 * write the data and send the notices. ForEachRecord is the walk over the records, with progress
 * and stop. Calls that bring a file name pass it through a process-wide forced name. Dialogs,
 * progress and the settings editor come in through hooks, each of which may be absent.
 */
#include "orv_lib/rgen_lib/export/adoexport.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/events/reportevents.h"
#include "orv_lib/rgen_lib/export/exporthooks.h"
#include "orv_lib/rgen_lib/export/exportertable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace adoexport_cpp {
const char *const codePageNames[CodePageCount] = {"OEM(866)", "cp1251", "Default"};

QString &forcedName()
{
    static QString name;
    return name;
}

// Extension as the save dialog takes it: "*.txt" gives "txt".
QString dialogExt(const QString &defaultExt)
{
    QString e = defaultExt;
    if (e.startsWith(QLatin1String("*.")))
        e = e.mid(2);
    // Catches a default given as ".txt", without the star.
    if (e.startsWith(QLatin1Char('.')))
        e = e.mid(1);
    return e;
}

// The extension of a file name: from its last dot after the last folder
// delimiter, empty when there is none.
bool hasExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // The dot must follow the last delimiter: in C:\a.b\file the dot is at 4 and the delimiter at
    // 6, so there is no extension. With neither, both are -1 and the answer is false.
    return dot > slash;
}

// Hourglass for the time of an export, when a window application runs.
class TWaitCursor
{
public:
    // A console program has only a QCoreApplication, which has no override cursor. on_ remembers
    // the choice so that the destructor undoes just what was set here.
    TWaitCursor() : on_(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (on_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    bool on_;
};
} // namespace adoexport_cpp

QString AdoExportText(int index) { return LCText(QStringLiteral("ado_export"), index); }

QString CodePageName(int index)
{
    // An index out of range falls back to the first name, as an unknown name falls back to 0 in
    // CodePageByName.
    return QString::fromLatin1(adoexport_cpp::codePageNames[(index >= 0 && index < CodePageCount) ? index : 0]);
}

int CodePageByName(const QString &name)
{
    for (int i = 0; i < CodePageCount; ++i)
        if (name == QLatin1String(adoexport_cpp::codePageNames[i]))
            return i;
    return 0;
}

QString ExporterTypeName(int type)
{
    // Takes the row by position, while ExporterTypeByName returns the row's Index; a type survives
    // saving and loading only while each row stands at its own Index.
    const auto &table = ExporterTypeTable();
    return QString::fromLatin1((type >= 0 && type < ExporterTypeCount) ? table[size_t(type)].Name
                                                                        : table[etSQL].Name);
}

int ExporterTypeByName(const QString &name)
{
    const QString key = name.trimmed();
    for (const TExporterTypeRow &r : ExporterTypeTable())
        if (key.compare(QLatin1String(r.Name), Qt::CaseInsensitive) == 0)
            return r.Index;
    return etSQL;
}

// Ignores case and menu accelerator marks: "&Text" and "text" count as the same caption.
bool SameExportCaption(const QString &a, const QString &b)
{
    QString x = a, y = b;
    x.remove(QLatin1Char('&'));
    y.remove(QLatin1Char('&'));
    return x.compare(y, Qt::CaseInsensitive) == 0;
}

// ------------------------------------------------------------ TADOExportList

TADOExportList::TADOExportList()
{
    AddDefaultFormats();
    // Taken right after the built-in formats are added; SaveToFile relies on them filling the
    // first places of the list.
    DefaultCount = GetCount();
}

TADOExportList::~TADOExportList() { FreeMenuItems(); }

void TADOExportList::AddDefaultFormats()
{
    const auto add = [this](const QString &caption, const QString &filter, const char *ext, const QString &conn,
                            int type) {
        TExportItem *item = AddItem(caption);
        item->Filter = filter;
        item->DefaultExt = QString::fromLatin1(ext);
        item->ConnectionString = conn;
        item->ExporterType = static_cast<unsigned char>(type);
        item->CodePage = 0;
        item->BuiltIn = true;
    };
    const auto t = [](int i) { return AdoExportText(i); };
    const QString xlsx = t(16) + QStringLiteral(" %1").arg(t(22));
    add(t(2) + QStringLiteral(" (.txt)"), t(2) + QStringLiteral(" (*.txt)|*.txt"), "*.txt",
        QStringLiteral("Provider=text"), etTextDirect);
    add(t(3) + QStringLiteral(" IV, V (.dbf)"), t(4) + QStringLiteral(" IV, V(*.dbf)|*.dbf"), "*.dbf",
        QStringLiteral("Provider=tdbf;"), etDBase3);
    add(t(3) + QStringLiteral(" III (.dbf)"), t(4) + QStringLiteral(" III(*.dbf)|*.dbf"), "*.dbf",
        QStringLiteral("Provider=tdbf;"), etDBase4);
    add(t(5) + QStringLiteral(" (.xml)"), t(6) + QStringLiteral(" (*.xml)|*.xml"), "*.xml", QString(), etXML);
    add(t(5) + QStringLiteral("(2)   (.xml)"), t(6) + QStringLiteral(" (*.xml)|*.xml"), "*.xml", QString(),
        etClientXML);
    add(xlsx + QStringLiteral(" (.xlsx)"), xlsx + QStringLiteral(" (*.xlsx)|*.xlsx"), "*.xlsx",
        QStringLiteral("Provider=xml\""), etXLSX);
    add(t(16) + QStringLiteral(" 97-2003 (.xls)"), t(16) + QStringLiteral(" 97-2003 (*.xls)|*.xls"), "*.xls",
        QStringLiteral("Provider=text\""), etExcelText);
}

// True just for formats that are not built in. Assign uses it to leave out those that its Clear
// has already put back.
bool TADOExportList::IsFormatAvailable(const TExportItem *item) const { return item && !item->BuiltIn; }

void TADOExportList::Clear()
{
    // The built-in formats return at once and in the same order, which keeps DefaultCount valid.
    items_.clear();
    AddDefaultFormats();
}

// Formats are held by pointer, so a TExportItem stays where it is when the list grows. Remove,
// Clear and the calls that use Clear end its life.
TExportItem *TADOExportList::AddItem(const QString &caption)
{
    items_.push_back(std::make_unique<TExportItem>(this));
    items_.back()->Caption = caption;
    return items_.back().get();
}

void TADOExportList::Remove(TExportItem *item)
{
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->get() == item) {
            items_.erase(it);
            return;
        }
}

// The first match wins, and built-in formats are added first, so a user's format with the caption
// of a built-in one is not found by name.
TExportItem *TADOExportList::FindByCaption(const QString &caption) const
{
    for (const auto &item : items_)
        if (SameExportCaption(item->Caption, caption))
            return item.get();
    return nullptr;
}

void TADOExportList::Assign(const TADOExportList &source)
{
    Clear();
    for (int i = 0; i < source.GetCount(); ++i) {
        const TExportItem *s = source.GetItem(i);
        if (!IsFormatAvailable(s))
            continue;
        TExportItem *d = AddItem(s->Caption);
        d->ConnectionString = s->ConnectionString;
        d->Filter = s->Filter;
        d->DefaultExt = s->DefaultExt;
        d->BuiltIn = s->BuiltIn;
        d->ExporterType = s->ExporterType;
        d->CodePage = s->CodePage;
    }
}

void TADOExportList::LoadFromFile(const QString &fileName)
{
    Clear();
    if (fileName.isEmpty())
        return;
    TIniFileFake ini(fileName);
    TStringList sections;
    ini.ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i) {
        const QString s = sections.Get(i);
        // A section without a caption gets its position as one: the third section would be called
        // "2".
        TExportItem *item = AddItem(ini.ReadString(s, QStringLiteral("Caption"), QString::number(i)));
        item->ConnectionString = ini.ReadString(s, QStringLiteral("ConnectionString"), QString());
        item->Filter = ini.ReadString(s, QStringLiteral("Filter"), QString());
        item->DefaultExt = ini.ReadString(s, QStringLiteral("DefaultExt"), QString());
        item->ExporterType = static_cast<unsigned char>(
            ExporterTypeByName(ini.ReadString(s, QStringLiteral("ExporterType"), QStringLiteral("SQL Exporter"))));
        item->CodePage = static_cast<unsigned char>(
            CodePageByName(ini.ReadString(s, QStringLiteral("CodePage"), CodePageName(0))));
    }
}

void TADOExportList::SaveToFile(const QString &fileName)
{
    TIniFileFake ini(fileName);
    // Every section named with the prefix and a number goes, not only an
    // unbroken run from 1: a gap must not leave stale formats behind.
    const QRegularExpression numbered(
        QStringLiteral("^%1[0-9]+$").arg(QRegularExpression::escape(SectionPrefix)),
        QRegularExpression::CaseInsensitiveOption);
    TStringList sections;
    ini.ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i)
        if (numbered.match(sections.Get(i)).hasMatch())
            ini.EraseSection(sections.Get(i));
    // The user's formats follow the built-in ones. With seven of those, index 7 is saved as number
    // 1 and index 8 as number 2.
    for (int i = DefaultCount; i < GetCount(); ++i) {
        const TExportItem *item = GetItem(i);
        const QString s = SectionPrefix + QString::number(i - DefaultCount + 1);
        ini.WriteString(s, QStringLiteral("Caption"), item->Caption);
        ini.WriteString(s, QStringLiteral("ConnectionString"), item->ConnectionString);
        ini.WriteString(s, QStringLiteral("Filter"), item->Filter);
        ini.WriteString(s, QStringLiteral("DefaultExt"), item->DefaultExt);
        ini.WriteString(s, QStringLiteral("ExporterType"), ExporterTypeName(item->ExporterType));
        ini.WriteString(s, QStringLiteral("CodePage"), CodePageName(item->CodePage));
    }
    ini.UpdateFile();
}

QString TADOExportList::GetTableName() const
{
    QString name;
    // The callback fills name by reference; no callback and an empty answer both end in "Table1".
    if (OnGetTableName)
        OnGetTableName(name);
    return name.isEmpty() ? QStringLiteral("Table1") : name;
}

void TADOExportList::MenuExport(TExportItem *item)
{
    if (!item)
        return;
    if (item->OnBeforeExport)
        item->OnBeforeExport(nullptr);
    // Armed once OnBeforeExport has returned: OnAfterExport then runs even when there is no data
    // set or the export throws, but not when OnBeforeExport throws.
    const auto exported = OnScopeExit([&] {
        if (item->OnAfterExport)
            item->OnAfterExport(nullptr);
    });
    if (DataSet)
        ExportItem(item, DataSet, false, nullptr);
}

bool TADOExportList::SettingsEntryShown() const { return ShowSettingsItem && bool(ExportSettingsHook()); }

void TADOExportList::ShowSettings()
{
    if (const TExportSettingsHook &editor = ExportSettingsHook())
        editor(this);
    // Not tied to the editor: the menus are rebuilt even when no settings hook is installed.
    if (RebuildMenus)
        RebuildMenus(this);
}

void TADOExportList::FreeMenuItems()
{
    // Works on a copy with the member already empty, so a deletion cannot disturb the walk. An
    // item already freed elsewhere, for example with its parent, reads as null through QPointer,
    // and deleting null does nothing.
    const QList<QPointer<QObject>> items = MenuItems;
    MenuItems.clear();
    for (const QPointer<QObject> &p : items)
        delete p.data();
}

// ----------------------------------------------------------- TCustomExporter

TCustomExporter::~TCustomExporter() = default;

QString TCustomExporter::GetDefaultFolder()
{
    const QString saved = GetSavedPath();
    return saved.isEmpty() ? QCoreApplication::applicationDirPath() : saved;
}

bool TCustomExporter::UsesFileName()
{
    return ConnectionString.contains(QLatin1String("%FileName%")) ||
           ConnectionString.contains(QLatin1String("%FilePath%"));
}

// Settles FileName and tells whether to go on. A forced name wins over the dialog, a format that
// uses no file name goes on with FileName untouched, and otherwise the save dialog decides.
bool TCustomExporter::ChooseFileName()
{
    const QString forced = ForcedExportFileName();
    const bool answer = !UsesFileName() || !forced.isEmpty();
    if (!forced.isEmpty()) {
        FileName = forced;
        if (!adoexport_cpp::hasExtension(forced) && Item) {
            // The default extension is a mask: in "*.dbf" the dot is at 1, so the forced name
            // "out" becomes "out.dbf".
            const int dot = Item->DefaultExt.indexOf(QLatin1Char('.'));
            if (dot >= 0)
                FileName += Item->DefaultExt.mid(dot);
        }
    }
    if (answer)
        return true;
    TExportSaveDialog dialog;
    dialog.Title = AdoExportText(7);
    dialog.Filter = Item ? Item->Filter : QString();
    dialog.DefaultExt = adoexport_cpp::dialogExt(Item ? Item->DefaultExt : QString());
    dialog.InitialDir = GetDefaultFolder();
    bool confirmed = false;
    // Without a dialog hook nothing can be confirmed, so Execute returns before anything is
    // written.
    if (const TExportSaveDialogHook &hook = ExportSaveDialogHook())
        confirmed = hook(dialog);
    FileName = dialog.FileName;
    if (confirmed)
        SetSavedPath(QFileInfo(FileName).absolutePath());
    return confirmed;
}

void TCustomExporter::Run()
{
    // The notices come after the writing, so a throw in WriteData announces nothing. An export
    // without a file name ends right after it, with no notice or message.
    WriteData();
    if (FileName.isEmpty())
        return;
    TADOExportList *list = Item ? Item->Owner : nullptr;
    if (list) {
        IReportNameSource *source = nullptr;
        // The menu item is asked first, the popup menu only if that leads to no source; source is
        // set whenever either call returns true.
        if (FindReportNameSource(list->MenuItem.data(), source) ||
            FindReportNameSource(list->PopupMenu.data(), source))
            NotifyReportExported(source->GetReportName(), FileName, false);
        if (list->ShowDoneMessage)
            OrvShowMessage(Format(AdoExportText(9), FileName), mtCustom);
    }
}

// Fills the fields first, since ChooseFileName reads Item and ConnectionString. The hourglass
// starts only after the file name is settled, so it does not cover the dialog.
void TCustomExporter::Execute(TDataSet *dataSet, TExportItem *item, IExportObserver *observer)
{
    Observer = observer;
    DataSet = dataSet;
    Item = item;
    ConnectionString = item ? item->ConnectionString : QString();
    if (!ChooseFileName())
        return;
    adoexport_cpp::TWaitCursor cursor;
    Run();
}

void TCustomExporter::ForEachRecord(const std::function<void()> &routine)
{
    if (!routine || !DataSet)
        return;
    const TBookmark mark = DataSet->GetBookmark();
    DataSet->DisableControls();
    IProgressPtr progress;
    {
        const auto restore = OnScopeExit([&] { DataSet->EnableControls(); });
        if (const TExportProgressHook &hook = ExportProgressHook())
            progress = hook(AdoExportText(8), DataSet->RecordCount());
        // Guards run in reverse order: the progress is closed first, then the controls are enabled
        // again, also when routine throws.
        const auto close = OnScopeExit([&] {
            if (progress)
                progress->Close();
        });
        DataSet->First();
        // Pending events are handled between records, at most every 50 ms
        // (the clock read every 64 records): enough for the window and its
        // stop button, cheap for the walk.
        QElapsedTimer pump;
        pump.start();
        const bool events = QCoreApplication::instance() != nullptr;
        unsigned records = 0;
        while (!DataSet->Eof()) {
            // With 200 records the clock is read at 64, 128 and 192; without an application object
            // no events are handled.
            if (events && (++records & 63) == 0 && pump.elapsed() >= 50) {
                QCoreApplication::processEvents();
                pump.restart();
            }
            // A stop ends the walk before the current record; those already passed to routine are
            // not undone here.
            if (progress && progress->IsStopRequested())
                break;
            if (progress)
                progress->StepIt();
            routine();
            DataSet->Next();
        }
    }
    // The bookmark may no longer be valid after the walk; the data set then stays where the walk
    // ended.
    if (DataSet->BookmarkValid(mark))
        DataSet->GotoBookmark(mark);
}

bool TCustomExporter::IsFieldSkipped(const TField *field) const { return VisibleOnly && !field->Visible(); }

void TCustomExporter::NotifyObserver(TDataSet *dataSet)
{
    if (Observer)
        Observer->DataSetExported(this, dataSet);
}

// ---------------------------------------------------------------- entry points

QString ForcedExportFileName() { return adoexport_cpp::forcedName(); }

QString ExportFormatsFileName()
{
    return QDir(QFileInfo(GetSettingsFileName()).absolutePath()).filePath(QStringLiteral("ADOExport.ini"));
}

void ExportItem(TExportItem *item, TDataSet *dataSet, bool visibleOnly, IExportObserver *observer)
{
    // item must not be null here. Its ExporterType picks the exporter, which lives only for this
    // call, so an observer must not keep the pointer it is given.
    std::unique_ptr<TCustomExporter> exporter = CreateExporter(item->ExporterType);
    exporter->VisibleOnly = visibleOnly;
    exporter->Execute(dataSet, item, observer);
}

void ExportWithFormatsFile(const QString &iniFileName, TDataSet *dataSet, const QString &formatCaption,
                           const QString &fileName, IExportObserver *observer, bool visibleOnly)
{
    // Set before ExportItem because ChooseFileName reads it. The guard clears it however the call
    // ends, else the next export would go to the same file without asking. An empty fileName
    // forces nothing.
    adoexport_cpp::forcedName() = fileName;
    const auto clear = OnScopeExit([] { adoexport_cpp::forcedName().clear(); });
    TADOExportList list;
    list.ShowDoneMessage = false;
    list.LoadFromFile(iniFileName);
    TExportItem *item = list.FindByCaption(formatCaption);
    if (!item)
        throw Exception(Format(AdoExportText(15), formatCaption));
    ExportItem(item, dataSet, visibleOnly, observer);
}

void ExportDataSetToFile(TDataSet *dataSet, const QString &formatCaption, const QString &fileName,
                         IExportObserver *observer, bool visibleOnly)
{
    ExportWithFormatsFile(ExportFormatsFileName(), dataSet, formatCaption, fileName, observer, visibleOnly);
}

TExportItemShortInfo GetExportFormatInfoFromFile(const QString &iniFileName, const QString &formatCaption)
{
    TADOExportList list;
    list.LoadFromFile(iniFileName);
    TExportItemShortInfo info;
    if (const TExportItem *item = list.FindByCaption(formatCaption)) {
        info.Found = true;
        info.Filter = item->Filter;
        // For "*.dbf" Ext becomes ".dbf"; a default extension without a dot is given as it stands.
        const int dot = item->DefaultExt.indexOf(QLatin1Char('.'));
        info.Ext = dot >= 0 ? item->DefaultExt.mid(dot) : item->DefaultExt;
    }
    return info;
}

TExportItemShortInfo GetExportFormatInfo(const QString &formatCaption)
{
    return GetExportFormatInfoFromFile(ExportFormatsFileName(), formatCaption);
}
