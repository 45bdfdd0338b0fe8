#pragma once
// The custom data of a table under edit: the labels of the table, its
// columns and its links in the four languages, the lookup values of its
// columns and the statistic-module flag, taken from and written back into
// the CUSTOM texts of a structure engine's working model.  The window of the
// custom data shows these rows; this class holds what it does.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class TDBAccess;
class TTableStructEngine;

// One row of a work list: FIELD_NAME (the property, column or link), KEY
// (a lookup key) and the text in French, Russian, Spanish and English.
struct TCustomTextRow
{
    QString FIELD_NAME, KEY;
    QStringList VAL{QString(), QString(), QString(), QString()};
    int DATATYPE = 0, SIZE = 0, LINK_ID = 0;
};

class TCustomDataModel
{
public:
    // The engine's table row, columns and links are the sources; access
    // splits the stored language texts (none: a text stays whole).
    TCustomDataModel(TTableStructEngine *engine, TDBAccess *access);

    // The four language parts of a stored text.
    QStringList SplitText(const QString &stored) const;
    // Four values joined: the one value when no two non-empty values differ
    // (or empty), else each non-blank value behind its language marker.
    static QString JoinTexts(const QStringList &values);

    // Rebuilds the work rows from the sources.  EDBKernelError "Cannot load:
    // not assigned table source." without an engine.
    void Load();
    // Writes the work rows back into the sources' CUSTOM texts; a text
    // changes only when its lines do.
    void Apply();

    // The lookup rows of a column, in order.
    QList<TCustomTextRow> LookupRowsOf(const QString &field) const;
    // Whether lookups may be switched on for the field row: it has none yet
    // and is an integer column or a string column shorter than 5.
    bool LookupSwitchEnabled(int fieldRow) const;
    // Adds a lookup row to the column of fieldRow (at = -1) or replaces row
    // `at` of LookRows after the checks: "Lookup key is empty.", an integer
    // key for an integer column, "Key too long: max length is %d
    // characters." for others.  A refused row changes nothing.
    void PostLookupRow(int fieldRow, const TCustomTextRow &row, int at = -1);
    void DeleteLookupRow(int at) { LookRows.removeAt(at); }

    QList<TCustomTextRow> TableRows; // "Label", "Multi Label"
    QList<TCustomTextRow> FieldRows; // the visible columns
    QList<TCustomTextRow> LookRows;  // every column's lookup values
    QList<TCustomTextRow> LinkRows;  // FIELD_NAME = the link's referencing columns
    bool StatHidden = false;

private:
    TTableStructEngine *engine_;
    TDBAccess *access_;
};
