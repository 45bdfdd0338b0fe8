/*
 * Loads, saves and copies a report viewer's settings through two ini files, Shared and User, which
 * are passed side by side. TReportViewerSettings::Load and Save walk the report items and then the
 * print groups; each level builds the section name of the level below and hands it down with both
 * files. Lists are stored as a count plus numbered sections, so a load reads the count first and
 * then visits sections 0 to count - 1. Items reach the report server through their collection's
 * owner, both to bind a processor and to locate a template's workbook, so Server has to be set
 * before SetReportName or Load can make use of it.
 */
#include "orv_lib/stat/viewer/reportitems.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/bandproc/reportprocessor.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace reportitems_cpp {

// Section "X" with N = 2 gives "X_2". Both values go into one arg call, so a "%1" or "%2" inside
// Section stays plain text; chained calls would substitute into it.
QString sub(const QString &Section, int N) { return QStringLiteral("%1_%2").arg(Section, QString::number(N)); }

} // namespace reportitems_cpp

// Template.FileName must be set before the call, because the fallback uses it to find the
// workbook.
bool ReadDefaultLandscape(TIniFileFake *Shared, const QString &Section, const TDefaultReportTemplate &Template)
{
    bool ok = false;
    // An absent key reads as an empty string, on which toInt fails, so missing and non-numeric
    // values both go on to the workbook. "0" gives false; "1" and "-1" give true.
    const int v = Shared->ReadString(Section, QStringLiteral("DefaultLandscape"), QString()).trimmed().toInt(&ok);
    if (ok)
        return v != 0;
    // No stored orientation: the workbook's own print setting.
    TReportItems *items = Template.Owner ? Template.Owner->Collection() : nullptr;
    // Each link of the chain template, item, collection, settings, server may be null; one missing
    // link ends in false.
    TReportServer *server = items && items->Owner() ? items->Owner()->Server : nullptr;
    if (!server || Template.FileName.isEmpty())
        return false;
    // The folder keeps its closing delimiter, as the server stores it.
    QString file = server->TemplateDir() + Template.FileName;
    // Outside Windows a backslash is an ordinary character in a file name, and the isFile test
    // below would miss the workbook.
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(file).isFile())
        return false;
    try {
        // This read happens on each load while the key has no number. SaveToIni then stores the
        // result, and later loads stop at the stored number.
        TF1BookNew book;
        book.Read(file);
        return book.PrintLandscape();
    } catch (const std::exception &) {
        // A workbook that cannot be read fails when its template runs; the
        // menu shows it portrait meanwhile.
        return false;
    }
}

// ------------------------------------------------------------ templates

void TDefaultReportTemplate::Assign(const TDefaultReportTemplate &Source)
{
    // Owner is left alone: the copy stays with the item it was created for.
    MenuCaption = Source.MenuCaption;
    FileName = Source.FileName;
    DefaultLandscape = Source.DefaultLandscape;
    PageInfo.Assign(Source.PageInfo);
    Visible = Source.Visible;
}

void TDefaultReportTemplate::LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section)
{
    PageInfo.LoadFromIniSection(User, Section);
    // Relies on FileName being set already: TReportItem::LoadFromIni does it for template 0, the
    // TReportTemplate override for user templates.
    DefaultLandscape = ReadDefaultLandscape(Shared, Section, *this);
    Visible = User->ReadBool(Section, QStringLiteral("IsVisible"), true);
}

void TDefaultReportTemplate::SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const
{
    PageInfo.SaveToIniSection(User, Section);
    // Written as it stands, so an orientation taken from the workbook becomes a stored setting and
    // later changes to the workbook's print setting no longer show.
    Shared->WriteBool(Section, QStringLiteral("DefaultLandscape"), DefaultLandscape);
    User->WriteBool(Section, QStringLiteral("IsVisible"), Visible);
}

void TReportTemplate::LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section)
{
    MenuCaption = Shared->ReadString(Section, QStringLiteral("MenuCaption"), QString());
    FileName = Shared->ReadString(Section, QStringLiteral("AFileName"), QString());
    // Comes last, since the base part looks for the workbook under the FileName read just above.
    TDefaultReportTemplate::LoadFromIni(Shared, User, Section);
}

void TReportTemplate::SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const
{
    Shared->WriteString(Section, QStringLiteral("MenuCaption"), MenuCaption);
    Shared->WriteString(Section, QStringLiteral("AFileName"), FileName);
    TDefaultReportTemplate::SaveToIni(Shared, User, Section);
}

// ------------------------------------------------------------ items

TReportItem::TReportItem(TReportItems *Collection) : collection_(Collection)
{
    // A new item has its default template from the start, so user templates from AddTemplate
    // follow from index 1.
    templates_.push_back(std::make_unique<TDefaultReportTemplate>(this));
}

TReportItem::~TReportItem() = default;

// Without a CustomSectionPrefix this name is part of the item's ini section, so renaming an item
// makes it read and write a different section.
QString TReportItem::DisplayName() const
{
    return displayName_.isEmpty() ? QStringLiteral("TReportItem") : displayName_;
}

void TReportItem::SetReportName(const QString &Value)
{
    // The name is kept even if no processor is found, so BindProcessor can be called again once
    // the server is set.
    reportName_ = Value;
    BindProcessor();
}

void TReportItem::SetVTSFileName(const QString &Value)
{
    // "dir\sub\a.vts" becomes "dir/sub/a.vts" and is kept as "a.vts". Without the replacement
    // fileName() would not split at backslashes on every platform. A value ending in a separator
    // leaves an empty name.
    QString name = Value;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    vtsFileName_ = QFileInfo(name).fileName();
}

void TReportItem::BindProcessor()
{
    TReportServer *server = collection_ && collection_->Owner() ? collection_->Owner()->Server : nullptr;
    // The cast gives null for a processor of another class just as for none found, so users of
    // Processor() must allow for null. The item does not own the processor.
    processor_ = server ? dynamic_cast<TReportProcessor *>(server->FindProcessor(reportName_)) : nullptr;
}

TReportTemplate *TReportItem::AddTemplate()
{
    auto t = std::make_unique<TReportTemplate>(this);
    // Taken before the move empties t. The template itself does not move when the vector grows, so
    // the pointer stays valid until the template is removed.
    TReportTemplate *p = t.get();
    templates_.push_back(std::move(t));
    return p;
}

// Removes template 0 as well. FirstVisibleTemplate then returns null until a template is added;
// LoadFromIni makes a new default template.
void TReportItem::ClearTemplates() { templates_.clear(); }

// Later templates move down one index, and with them the section numbers SaveToIni will use.
void TReportItem::RemoveTemplate(int Index)
{
    if (Index >= 0 && Index < int(templates_.size()))
        templates_.erase(templates_.begin() + Index);
}

TDefaultReportTemplate *TReportItem::FindTemplateByFile(const QString &FileName) const
{
    // The first match wins, so template 0 comes before a user template with the same file.
    for (const auto &t : templates_)
        if (t->FileName.compare(FileName, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

int TReportItem::VisibleTemplateCount() const
{
    int n = 0;
    for (const auto &t : templates_)
        n += t->Visible ? 1 : 0;
    return n;
}

TDefaultReportTemplate *TReportItem::FirstVisibleTemplate() const
{
    for (const auto &t : templates_)
        if (t->Visible)
            return t.get();
    // With nothing visible, a hidden template 0 is returned, so a result does not prove that a
    // template is visible. Null comes only from an empty list.
    return templates_.empty() ? nullptr : templates_.front().get();
}

void TReportItem::Assign(const TReportItem &Source)
{
    // The pointer is copied, not looked up again, so the copy keeps its processor even if its own
    // collection has no server.
    processor_ = Source.processor_;
    displayName_ = Source.displayName_;
    reportName_ = Source.reportName_;
    MenuIndex = Source.MenuIndex;
    // Source must be a different item, as its templates are read only after this list is emptied.
    templates_.clear();
    for (const auto &t : Source.templates_) {
        std::unique_ptr<TDefaultReportTemplate> copy;
        // The class follows the position, not the source object: a default template first, user
        // templates after it, which is the layout LoadFromIni expects.
        if (templates_.empty())
            copy = std::make_unique<TDefaultReportTemplate>(this);
        else
            copy = std::make_unique<TReportTemplate>(this);
        copy->Assign(*t);
        templates_.push_back(std::move(copy));
    }
    vtsFileName_ = Source.vtsFileName_;
}

QString TReportItem::SectionName(const QString &Ident) const
{
    // With Ident "V" and the name "Sales" this is "V_Sales", and template 2 is stored in
    // "V_Sales_2". A custom prefix replaces Ident too, so such an item uses the same section under
    // any viewer key.
    return CustomSectionPrefix.isEmpty() ? Ident + QLatin1Char('_') + DisplayName() : CustomSectionPrefix;
}

void TReportItem::LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident)
{
    const QString s = SectionName(Ident);
    // The current name is the default, so a missing key keeps it. The setter also strips a path
    // from the stored value.
    SetVTSFileName(Shared->ReadString(s, QStringLiteral("DefaultVTS"), vtsFileName_));
    // A missing, zero or negative count becomes 1, so template 0 is present after a load. The max
    // also keeps a negative number from turning into a huge size_t.
    const size_t count = size_t(std::max(1, Shared->ReadInteger(s, QStringLiteral("TemplateCount"), 0)));
    // The templates are read anew; objects of the right class are reused
    // (a load sets every field), the others made.
    if (templates_.empty() || templates_.front()->IsUserTemplate())
        templates_.clear();
    if (templates_.empty())
        templates_.push_back(std::make_unique<TDefaultReportTemplate>(this));
    // With a count of 3, five templates lose the last two and a single one gains two user
    // templates below. Pointers to dropped templates become invalid.
    if (templates_.size() > count)
        templates_.resize(count);
    while (templates_.size() < count)
        templates_.push_back(std::make_unique<TReportTemplate>(this));
    // Template 0 has no caption or file name in the ini files. Both are set before the loop, as
    // its load needs FileName to find the workbook.
    TDefaultReportTemplate *first = templates_.front().get();
    first->MenuCaption = DisplayName();
    first->FileName = DesignTemplate;
    for (size_t n = 0; n < count; ++n)
        templates_[n]->LoadFromIni(Shared, User, reportitems_cpp::sub(s, int(n)));
}

void TReportItem::SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident) const
{
    const QString s = SectionName(Ident);
    Shared->WriteString(s, QStringLiteral("DefaultVTS"), vtsFileName_);
    Shared->WriteInteger(s, QStringLiteral("TemplateCount"), TemplateCount());
    for (int n = 0; n < TemplateCount(); ++n)
        Template(n)->SaveToIni(Shared, User, reportitems_cpp::sub(s, n));
}

TReportItem *TReportItems::Add()
{
    // The item gets this collection as its back pointer, its only way to the settings and their
    // server.
    items_.push_back(std::make_unique<TReportItem>(this));
    return items_.back().get();
}

TReportItem *TReportItems::FindByMenuIndex(int Index) const
{
    // New items have MenuIndex -1, so a search for -1 returns the first item that has not been
    // given an index.
    for (const auto &i : items_)
        if (i->MenuIndex == Index)
            return i.get();
    return nullptr;
}

TReportItem *TReportItems::FindByDisplayName(const QString &Name) const
{
    // Compares DisplayName(), so an unnamed item is found as "TReportItem".
    for (const auto &i : items_)
        if (i->DisplayName().compare(Name, Qt::CaseInsensitive) == 0)
            return i.get();
    return nullptr;
}

// ------------------------------------------------------------ groups

bool TPrintGroupItem::SameAs(const TPrintGroupItem &Other) const
{
    return Copies == Other.Copies && NeedOpen == Other.NeedOpen && NeedPrint == Other.NeedPrint &&
           NeedSave == Other.NeedSave && PageInfo.IsEqual(Other.PageInfo) &&
           ReportItemName.compare(Other.ReportItemName, Qt::CaseInsensitive) == 0 &&
           TemplateFileName.compare(Other.TemplateFileName, Qt::CaseInsensitive) == 0;
}

void TPrintGroupItem::Assign(const TPrintGroupItem &Source)
{
    // Owner and ExportFileName are not taken over; the step stays in its own group.
    ReportItemName = Source.ReportItemName;
    NeedPrint = Source.NeedPrint;
    Copies = Source.Copies;
    NeedSave = Source.NeedSave;
    TemplateFileName = Source.TemplateFileName;
    NeedOpen = Source.NeedOpen;
    PageInfo.Assign(Source.PageInfo);
}

void TPrintGroupItem::LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section)
{
    TemplateFileName = Shared->ReadString(Section, QStringLiteral("TemplateFileName"), QString());
    NeedPrint = Shared->ReadBool(Section, QStringLiteral("NeedPrint"), false);
    NeedSave = Shared->ReadBool(Section, QStringLiteral("NeedSave"), false);
    NeedOpen = Shared->ReadBool(Section, QStringLiteral("NeedOpen"), false);
    Copies = Shared->ReadInteger(Section, QStringLiteral("Copies"), 1);
    ReportItemName = Shared->ReadString(Section, QStringLiteral("ReportItemName"), QString());
    PageInfo.LoadFromIniSection(User, Section);
}

void TPrintGroupItem::SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const
{
    // The virtual call writes 1 or 2 for derived steps, although this base code runs for them too.
    Shared->WriteInteger(Section, QStringLiteral("ItemType"), ItemType());
    Shared->WriteString(Section, QStringLiteral("TemplateFileName"), TemplateFileName);
    Shared->WriteBool(Section, QStringLiteral("NeedPrint"), NeedPrint);
    Shared->WriteBool(Section, QStringLiteral("NeedSave"), NeedSave);
    Shared->WriteBool(Section, QStringLiteral("NeedOpen"), NeedOpen);
    Shared->WriteInteger(Section, QStringLiteral("Copies"), Copies);
    Shared->WriteString(Section, QStringLiteral("ReportItemName"), ReportItemName);
    PageInfo.SaveToIniSection(User, Section);
}

std::unique_ptr<TPrintGroupItem> TPrintGroupItem::Create(int ItemType, TPrintGroup *Owner)
{
    switch (ItemType) {
    case 1:
        return std::make_unique<TStatPrintGroupItem>(Owner);
    case 2:
        return std::make_unique<TBatchPrintGroupItem>(Owner);
    // Also reached for 0, which is what a missing ItemType key reads as.
    default:
        return std::make_unique<TPrintGroupItem>(Owner);
    }
}

bool TStatPrintGroupItem::SameAs(const TPrintGroupItem &Other) const
{
    const auto *o = dynamic_cast<const TStatPrintGroupItem *>(&Other);
    // The type test is needed because a batch step derives from this class and passes the cast:
    // type 2 against type 1 must count as different. The description is compared with case.
    return o && o->ItemType() == ItemType() && TPrintGroupItem::SameAs(Other) &&
           o->ReportDescription == ReportDescription;
}

void TStatPrintGroupItem::Assign(const TPrintGroupItem &Source)
{
    TPrintGroupItem::Assign(Source);
    // A plain template step has no description, so the current one is kept.
    if (const auto *o = dynamic_cast<const TStatPrintGroupItem *>(&Source))
        ReportDescription = o->ReportDescription;
}

void TStatPrintGroupItem::LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section)
{
    TPrintGroupItem::LoadFromIni(Shared, User, Section);
    ReportDescription = Shared->ReadString(Section, QStringLiteral("ReportDescription"), QString());
}

void TStatPrintGroupItem::SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const
{
    TPrintGroupItem::SaveToIni(Shared, User, Section);
    Shared->WriteString(Section, QStringLiteral("ReportDescription"), ReportDescription);
}

TPrintGroupItem *TPrintGroup::Add(int ItemType)
{
    items_.push_back(TPrintGroupItem::Create(ItemType, this));
    return items_.back().get();
}

void TPrintGroup::Assign(const TPrintGroup &Source)
{
    // Source must be a different group, as its steps are read after this list is freed.
    items_.clear();
    GroupName = Source.GroupName;
    // Each step is created with the source step's type first, so the virtual Assign copies the
    // fields of the right class.
    for (const auto &i : Source.items_)
        Add(i->ItemType())->Assign(*i);
}

void TPrintGroup::LoadFromIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section)
{
    items_.clear();
    GroupName = Shared->ReadString(Section, QStringLiteral("GroupName"), QString());
    // With a missing, zero or negative count the loop does not run and the group stays empty.
    const int count = Shared->ReadInteger(Section, QStringLiteral("ReportItemCount"), 0);
    for (int m = 0; m < count; ++m) {
        const QString s = TReportViewerSettings::GroupItemSection(Section, m);
        // The type is read ahead of the other fields, because it decides which class Add creates
        // and so which LoadFromIni reads the section.
        Add(Shared->ReadInteger(s, QStringLiteral("ItemType"), 0))->LoadFromIni(Shared, User, s);
    }
}

void TPrintGroup::SaveToIni(TIniFileFake *Shared, TIniFileFake *User, const QString &Section) const
{
    Shared->WriteString(Section, QStringLiteral("GroupName"), GroupName);
    Shared->WriteInteger(Section, QStringLiteral("ReportItemCount"), Count());
    for (int m = 0; m < Count(); ++m)
        Item(m)->SaveToIni(Shared, User, TReportViewerSettings::GroupItemSection(Section, m));
}

// ------------------------------------------------------------ settings

QString TReportViewerSettings::GroupSection(const QString &Ident, int Index)
{
    // Ident "V" and index 0 give "V_Group_Printing_0".
    return QStringLiteral("%1_Group_Printing_%2").arg(Ident, QString::number(Index));
}

QString TReportViewerSettings::GroupItemSection(const QString &GroupSection, int Index)
{
    // Step 2 of that group is "V_Group_Printing_0_Item_2". Loading and saving both build the name
    // here, so they cannot drift apart.
    return QStringLiteral("%1_Item_%2").arg(GroupSection, QString::number(Index));
}

TPrintGroup *TReportViewerSettings::AddGroup()
{
    Groups.push_back(std::make_unique<TPrintGroup>());
    return Groups.back().get();
}

void TReportViewerSettings::Load(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident)
{
    // A dialog action set beforehand survives the load. Otherwise the current action supplies the
    // default, so a missing key leaves taPreview or taPrint as it was.
    if (ReportAction != taDialog)
        ReportAction = User->ReadBool(Ident, QStringLiteral("ShowPreview"), ReportAction == taPreview) ? taPreview
                                                                                                         : taPrint;
    HideReportFilter = User->ReadBool(Ident, QStringLiteral("HideReportFilter"), true);
    // The key must match the one in Save letter for letter; another spelling would lose the paths
    // already stored in user files.
    DefaultMenuPath = User->ReadString(Ident, QStringLiteral("DefaultmMenuPath"), QString());
    // Items are not created here. They must be in the list before Load, which only fills in their
    // settings; an item the filter refuses keeps its state.
    for (int i = 0; i < Items.Count(); ++i)
        if (!ItemSettingsAllowed || ItemSettingsAllowed(Items.GetItem(i)))
            Items.GetItem(i)->LoadFromIni(Shared, User, Ident);
    // Groups, unlike items, are rebuilt from the file, so pointers returned earlier by AddGroup
    // become invalid.
    Groups.clear();
    const int count = Shared->ReadInteger(Ident, QStringLiteral("GroupCount"), 0);
    for (int g = 0; g < count; ++g)
        AddGroup()->LoadFromIni(Shared, User, GroupSection(Ident, g));
}

void TReportViewerSettings::Save(TIniFileFake *Shared, TIniFileFake *User, const QString &Ident) const
{
    // taPrint and taDialog are both stored as false.
    User->WriteBool(Ident, QStringLiteral("ShowPreview"), ReportAction == taPreview);
    User->WriteBool(Ident, QStringLiteral("HideReportFilter"), HideReportFilter);
    User->WriteString(Ident, QStringLiteral("DefaultmMenuPath"), DefaultMenuPath);
    // The same filter as in Load, so the stored settings of a refused item are not overwritten.
    for (int i = 0; i < Items.Count(); ++i)
        if (!ItemSettingsAllowed || ItemSettingsAllowed(Items.GetItem(i)))
            Items.GetItem(i)->SaveToIni(Shared, User, Ident);
    // Nothing here erases the sections of removed groups; the count keeps Load from reading them.
    // TemplateCount and ReportItemCount do the same for their lists.
    Shared->WriteInteger(Ident, QStringLiteral("GroupCount"), int(Groups.size()));
    for (int g = 0; g < int(Groups.size()); ++g)
        Groups[size_t(g)]->SaveToIni(Shared, User, GroupSection(Ident, g));
}
