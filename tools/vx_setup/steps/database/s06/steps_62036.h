#pragma once
// The routines of the DATABASE steps from 62036 on that the tests call.

class TdmMedicine;
class QString;

namespace steps_62036_cpp {

// The model id and form number a form file name gives, each -1 when
// absent: "MED", "PAT" or "ANT" and the model id before the first "."
// (no number), or a letter, the model id, "-" and the number before
// ".FRM".  Letter case and outer blanks do not matter.
struct TFormFile
{
    int ModelId = -1;
    int Number = -1;
};
TFormFile ParseFormFileName(const QString &fileName);

// The visibility condition of a form from its visibility list: a term per
// line naming a field (the text before "(", PATIENTS. when it names no
// table), "{field}" or, when the line holds exactly one of "(TRUE)" and
// "(VISIBLE)", "(NOT {field})"; terms joined by " OR " and CR LF.
QString VisibilityToExpr(const QString &visibility);

} // namespace steps_62036_cpp
