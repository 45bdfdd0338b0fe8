#pragma once
// The query hints of a statistic report ("Контроль выполнения запроса"):
// the join, grouping and union hints that the SQL generator puts into the
// report's query.  Each combo offers "Автоматически" (stored as an empty
// text) and the server's hints; a stored hint that is none of them shows
// as "Автоматически".  The caller copies the record back on OK.

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QPushButton;
struct TStatReportRunOptions;

// The hints record of a report header, in its order.
struct TQueryHintsInfo {
    QString GroupHint;
    QString UnionHint;
    QString JoinHint;
    quint8 NoLock = 0;
    bool operator==(const TQueryHintsInfo &) const = default;
};
TQueryHintsInfo QueryHintsOf(const TStatReportRunOptions &Options);
void SetQueryHints(TStatReportRunOptions &Options, const TQueryHintsInfo &Hints);

class TfrmQueryHints : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQueryHints(QWidget *Parent = nullptr);

    QLabel *lJoin, *lGroup, *lUnion;
    QComboBox *cbJoin, *cbGroup, *cbUnion;
    QPushButton *bOk, *bCancel;

    // Selects each stored hint (the first item when it is not an item).
    void SetHints(const TQueryHintsInfo &Hints);
    // The record as OK left it (the one given, with the combos' hints).
    const TQueryHintsInfo &Hints() const { return hints_; }
    // Takes the combos' hints and closes with OK.
    void bOkClick();

private:
    TQueryHintsInfo hints_;
};
