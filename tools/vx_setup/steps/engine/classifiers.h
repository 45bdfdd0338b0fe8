#pragma once
// The classifier correction the steps call: every classifier table listed
// in CBTABLES is declared in the one common tree form, and its level
// columns are filled from the parent chain.

class TdmMedicine;

// For each name of "select NAME from CBTABLES" (in the server's order),
// once, and only when the metadata knows the table (reloaded first):
// an altered table description in the step's buffer (the tables the step
// declared stay before it) whose custom properties are the table's own
// with ItemDisplayFields=CODE,DESCRIPTION; LEVEL1..LEVEL8 hidden integers;
// the indexes idxCODE, idxPARENT and idxLEVEL1..8, idxDESC dropped; the
// cascading folder-tree link of PARENT to the table, and no links on the
// level columns.  The level columns are filled at once (UpdateTreeLevels),
// before the engine applies the declarations; a table lacking one of the
// columns raises and fails the calling step, and the level values written
// before stay (a new run writes them again).
void CorrectClassifiers(TdmMedicine &dm);
