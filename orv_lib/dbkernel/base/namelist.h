#pragma once
// Name lists: texts that hold names of columns (or tables) one after the
// other, as key fields, index fields, link references and orders store
// them ("ID, NAME").  The one splitter and the one comparison of such lists.
//
// - Separators: "," always; ";" as well unless the caller asks for commas
//   only (TNameSeparators::Comma).
// - Blanks around each name are trimmed.  A text that is empty or blank
//   holds no names.
// - Empty names between separators ("A,,B", "A,"): dropped by default;
//   kept as "" with TNameEmpties::Keep, for callers to whom the position
//   of a name counts or who report a missing name.
// - Case: each name keeps the case it is written in.  Two lists are the
//   same when they hold as many names, pairwise equal by SameDbName (case
//   of letters of any script and trailing blanks ignored), in the same
//   order.

#include <QtCore/QString>
#include <QtCore/QStringList>

enum class TNameSeparators { CommaOrSemicolon, Comma };
enum class TNameEmpties { Drop, Keep };

QStringList SplitNameList(const QString &text, TNameSeparators separators = TNameSeparators::CommaOrSemicolon,
                          TNameEmpties empties = TNameEmpties::Drop);
bool SameNameList(const QStringList &a, const QStringList &b);
// Both texts split as SplitNameList does with the same options.
bool SameNameList(const QString &a, const QString &b, TNameSeparators separators = TNameSeparators::CommaOrSemicolon,
                  TNameEmpties empties = TNameEmpties::Drop);
