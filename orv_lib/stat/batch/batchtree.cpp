#include "orv_lib/stat/batch/batchtree.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"

namespace batchtree_cpp {

QString section() { return QString::fromLatin1(batch_sections::Tree); }

bool toInt(const QString &text, qint32 &value)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        return false;
    value = v;
    return true;
}

} // namespace batchtree_cpp

TBatchTreeItemDescr ParseBatchTreeLine(const QString &Key, const QString &Value, int Position)
{
    TBatchTreeItemDescr d;
    d.Name = Key;
    const QStringList values = CommaTextToList(Value);
    if (values.size() < 4)
        return d;
    d.Valid = true;
    d.ReportFile = values[0];
    d.Caption = values[1];
    d.Shared = values[2] == QLatin1String("1");
    if (!batchtree_cpp::toInt(values[3], d.ChildCount))
        d.ChildCount = 0;
    if (values.size() < 5 || !batchtree_cpp::toInt(values[4], d.ItemId))
        d.ItemId = Position;
    return d;
}

QString FormatBatchTreeLine(const TBatchTreeItemDescr &Item)
{
    const QChar q = QLatin1Char('"');
    return AnsiQuotedStr(Item.ReportFile, q) + QLatin1Char(',') + AnsiQuotedStr(Item.Caption, q) +
           QStringLiteral(",%1,%2,%3")
               .arg(QString::number(Item.Shared ? 1 : 0), QString::number(Item.ChildCount),
                    QString::number(Item.ItemId));
}

QString BatchRootKey(int Index) { return QStringLiteral("Item%1").arg(Index + 1); }

QString BatchChildKey(const QString &ParentKey, int Index)
{
    return ParentKey + QLatin1Char('.') + QString::number(Index + 1);
}

int TBatchTreeStorage::indexOf(const QString &Key) const { return index_.value(Key.toUpper(), -1); }

TBatchTreeItemDescr TBatchTreeStorage::GetItem(int Index) const
{
    if (Index < 0 || Index >= lines_.size())
        return ParseBatchTreeLine(QString(), QString(), Index);
    return ParseBatchTreeLine(lines_[Index].Key, lines_[Index].Value, Index);
}

TBatchTreeItemDescr TBatchTreeStorage::FindItem(const QString &Name) const
{
    const int i = indexOf(Name);
    if (i < 0) {
        TBatchTreeItemDescr d;
        d.Name = Name;
        return d;
    }
    return GetItem(i);
}

void TBatchTreeStorage::AddItem(const QString &Key, const QString &ReportFile, qint32 ItemId, qint32 ChildCount,
                                bool Shared, const QString &Caption)
{
    TBatchTreeItemDescr d;
    d.Valid = true;
    d.Name = Key;
    d.ReportFile = ReportFile;
    d.Caption = Caption;
    d.Shared = Shared;
    d.ChildCount = ChildCount;
    d.ItemId = ItemId;
    SetItem(d);
}

void TBatchTreeStorage::SetItem(const TBatchTreeItemDescr &Item)
{
    const QString value = FormatBatchTreeLine(Item);
    const int i = indexOf(Item.Name);
    if (i >= 0) {
        lines_[i].Value = value;
        return;
    }
    index_.insert(Item.Name.toUpper(), int(lines_.size()));
    lines_.append({Item.Name, value});
}

void TBatchTreeStorage::Clear()
{
    lines_.clear();
    index_.clear();
}

bool TBatchTreeStorage::ContainsReport(const TStatReport &Report) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const TBatchTreeItemDescr d = GetItem(i);
        if (d.Valid && d.Shared == Report.Shared &&
            ChangeFileExt(d.ReportFile, QString()).compare(Report.Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TBatchTreeStorage::LoadFromIni(TIniFileFake &Ini)
{
    Clear();
    const QString tree = batchtree_cpp::section();
    const QString roots = QString::fromLatin1(batch_sections::Roots);
    Roots = Ini.ReadInteger(tree, roots, 0);
    TStringList values;
    Ini.ReadSectionValues(tree, &values);
    for (int i = 0; i < values.Count(); ++i) {
        const QString line = values.Get(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.compare(roots, Qt::CaseInsensitive) == 0 || indexOf(key) >= 0)
            continue;
        index_.insert(key.toUpper(), int(lines_.size()));
        lines_.append({key, eq < 0 ? QString() : line.mid(eq + 1)});
    }
}

void TBatchTreeStorage::LoadFromReport(const TStatReport &Report) { LoadFromFile(GetFullFileName(Report)); }

void TBatchTreeStorage::LoadFromFile(const QString &FileName)
{
    TIniFileFake ini(FileName);
    LoadFromIni(ini);
}

void TBatchTreeStorage::SaveToIni(TIniFileFake &Ini) const
{
    const QString tree = batchtree_cpp::section();
    Ini.EraseSection(tree);
    if (lines_.isEmpty())
        return;
    Ini.WriteInteger(tree, QString::fromLatin1(batch_sections::Roots), Roots);
    for (const TLine &l : lines_)
        Ini.WriteString(tree, l.Key, l.Value);
}
