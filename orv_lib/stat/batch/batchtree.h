#pragma once
// The tree section of a batch report's definition file without the batch:
// the section BATCH_TREE of "Roots" and one line per node, each under the
// node's hierarchical key (Item1, Item1.2, Item1.2.1 ...) with the value
// "<report file>","<caption>",<shared 1/0>,<child count>,<item id>.  The
// report information window and the batch item usage read, change and
// write it through this store; the batch itself reads and writes the same
// lines through it.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

class TIniFileFake;
class TStatReport;

// The section and key names of a batch file.
namespace batch_sections {
inline constexpr const char *Report = "BATCH_REPORT";
inline constexpr const char *Tree = "BATCH_TREE";
inline constexpr const char *Order = "ITEMS_REQUEST_ORDER";
inline constexpr const char *Roots = "Roots";
inline constexpr const char *LastItemID = "LastItemID";
inline constexpr const char *IndependedNodes = "IndependedNodes";
} // namespace batch_sections

// One tree line.
struct TBatchTreeItemDescr {
    // The line had at least four values.
    bool Valid = false;
    // The line's key.
    QString Name;
    // "<name>.ini" of the node's report.
    QString ReportFile;
    QString Caption;
    bool Shared = false;
    qint32 ChildCount = 0;
    qint32 ItemId = 0;
    bool operator==(const TBatchTreeItemDescr &) const = default;
};

// Reads a line's value as comma text: fewer than four values give an
// invalid descriptor; the third value is true only when it is exactly "1";
// the fourth is an integer (0 when it is not one); a missing or non-integer
// fifth value gives position as item id.
TBatchTreeItemDescr ParseBatchTreeLine(const QString &Key, const QString &Value, int Position);
// The value of a line: file name and caption each in double quotes with a
// double quote inside written twice, then shared, child count and item id.
QString FormatBatchTreeLine(const TBatchTreeItemDescr &Item);
// The key of a root (index counted from 0) and of a child of the key.
QString BatchRootKey(int Index);
QString BatchChildKey(const QString &ParentKey, int Index);

class TBatchTreeStorage
{
public:
    // The Roots line of the section last read (0 for no tree).
    qint32 Roots = 0;

    // Number of node lines.
    int GetCount() const { return int(lines_.size()); }
    // The line at an index; out of range: an invalid descriptor.
    TBatchTreeItemDescr GetItem(int Index) const;
    // The line of a key (keys ignore letter case); invalid when absent.
    TBatchTreeItemDescr FindItem(const QString &Name) const;
    // The line of the key set, added at the end when new.
    void AddItem(const QString &Key, const QString &ReportFile, qint32 ItemId, qint32 ChildCount, bool Shared,
                 const QString &Caption);
    void SetItem(const TBatchTreeItemDescr &Item);
    // Removes every line (Roots stays as it is).
    void Clear();
    // Whether a line names the report: its file without extension equal to
    // the report's Name (letter case ignored) and its shared flag the
    // report's Shared.
    bool ContainsReport(const TStatReport &Report) const;

    // Reads BATCH_TREE (Roots, then every other line in its stored order).
    void LoadFromIni(TIniFileFake &Ini);
    // The tree section of the report's definition file.
    void LoadFromReport(const TStatReport &Report);
    void LoadFromFile(const QString &FileName);
    // Erases BATCH_TREE; when lines are held, writes Roots and the lines in
    // their order.
    void SaveToIni(TIniFileFake &Ini) const;

private:
    struct TLine {
        QString Key;
        QString Value;
    };
    int indexOf(const QString &Key) const;
    QList<TLine> lines_;
    // Upper-cased keys to their index in lines_.
    QHash<QString, int> index_;
};
