#pragma once
// Who may use one or several statistic reports: roles, users and all users,
// each with the access level "Нет доступа", "Просмотр" or "Изменение".
// The entries are named "r" + role id, "u" + user id and "r-1" (all
// users); they are read from the first report's rights and, on OK,
// written to the rights of every report edited (the rights on statistic
// reports keep them in their files).

#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

class QLabel;
class QListWidget;
class QToolBar;
class TClientDataSet;
class TDataSource;
class TDBLookup;
class TLC;
class TPowerDBGrid;
class TRTEdit;
class TSharedImageList;

class TfRTStat : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfRTStat, TorvCustomForm)
public:
    explicit TfRTStat(QWidget *Owner = nullptr);
    ~TfRTStat() override;

    // The reports edited together (comma text of report definition files):
    // the caption, the list of their names and the entries of the first.
    void SetReports(const QString &FileNames);
    // The entries of the rows: rID -> level.
    QMap<QString, int> Entries() const;

    // tbUser (User) and tbGroup: the lookup's chooser, then AddEntries.
    void tbUserClick(bool User);
    // A row for each id ("u" or "r" + id) at least at "Просмотр".
    void AddEntries(const QString &Prefix, const QStringList &Ids);
    void tbAllClick();
    void tbDelClick();
    // Keeps the entries in every report's rights and closes.
    void tbNewOKClick();
    void tbNewCloseClick();
    // Space: the level of the current row steps on (0, 1, 2, 0...).
    void CycleLevel(bool FromGrid);
    // The text of a level.
    QString LevelText(int Level) const;

    QToolBar *ToolBar;
    QAction *tbUser, *tbGroup, *tbAll, *tbDel, *tbNewOK, *tbNewClose;
    TPowerDBGrid *Grid;
    TDBLookup *lookR, *lookU;
    QWidget *pnlFileList;
    QLabel *Panel1;
    QListWidget *lbListFiles;
    TClientDataSet *cds;
    TDataSource *DS1;
    TLC *LC1;
    TSharedImageList *Img;
    TRTEdit *ValueEditor = nullptr;
    QStringList Reports;
    bool Saved = false;

private:
    void loadEntries();
    QString captionOf(const QString &RowId);
    void locateOrInsert(const QString &RowId, const QString &Caption, bool IsUser, int MinLevel);
    void updateReadOnly();
};

// Opens the form modally over the reports (comma text); the window of the
// rights on statistic reports.
void ShowReportRightsForm(const QString &FileNames);
