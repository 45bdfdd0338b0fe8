#pragma once
// What the list settings dialog (listconfig.h) and the grid settings dialog
// built on it (gridconfig.h) share: the columns of their field list, a data
// set's controls kept off while it is walked, and a list of chosen fields
// (the sort order of the one, the group header fields of the other) with
// the field names behind its entries.

#include <QtCore/QString>
#include <QtCore/QStringList>

class QListWidget;
class QObject;
class TDataSet;

namespace listconfigparts {

// The columns of the field list (TFields).
inline const QString fnORDER = QStringLiteral("ORDER");
inline const QString fnNAME = QStringLiteral("NAME");
inline const QString fnTITLE = QStringLiteral("TITLE");
inline const QString fnOLD_TITLE = QStringLiteral("OLD_TITLE");
inline const QString fnVISIBLE = QStringLiteral("VISIBLE");
inline const QString fnCALC = QStringLiteral("CALC");
inline const QString fnFIELD_ID = QStringLiteral("FIELD_ID");

// The model and display rows' field columns F0, F1, ...
QString F(int i);

// Keeps a data set's controls off while it is walked (nothing for none).
class TControlsOff
{
public:
    explicit TControlsOff(TDataSet *ds);
    ~TControlsOff();
    TControlsOff(const TControlsOff &) = delete;
    TControlsOff &operator=(const TControlsOff &) = delete;

private:
    TDataSet *ds_;
};

// An edited or inserted row of an open data set posted.
void PostIfEditing(TDataSet *ds);

// An entry of List shows Caption.
bool HasCaption(const QListWidget *List, const QString &Caption);

// The captions of a list widget's entries and the field names behind them,
// entry by entry.
class TChosenFields
{
public:
    TChosenFields(QListWidget *List, QStringList &Names) : list_(List), names_(Names) {}
    // Appended and made the current entry.
    void Append(const QString &Caption, const QString &Name);
    // The entry at Index (a valid one) removed; the one before it, else
    // the first, becomes current.
    void Remove(int Index);
    // The entry at From moved to To (both valid) and made current, while
    // Hold's signals wait.
    void Move(int From, int To, QObject *Hold);

private:
    QListWidget *list_;
    QStringList &names_;
};

} // namespace listconfigparts
