#pragma once
// A Paradox table as a read-only client data set, for code that walks data
// sets: one field per table field (alpha: string of its size, short: small
// integer, long: integer, autoincrement: autoincrement, number: float,
// currency: currency, logical: boolean, date: date), the rows in the table's
// order (by its index field when one is set), blanks as nulls.

class TClientDataSet;
class TParadoxTable;

// Closes Target, gives it the table's fields and rows and opens it read
// only on its first row.
void LoadParadoxTable(const TParadoxTable &Table, TClientDataSet &Target);
