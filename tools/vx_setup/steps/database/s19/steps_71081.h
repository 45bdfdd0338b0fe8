#pragma once
// The routines of the DATABASE steps from 71081 on that the step data
// module calls.

class TDBRequest;

namespace steps_71081_cpp {

// The request of the view VIEW_GRPPRM: every element of the current outer
// dictionary with each of its relations to a group above it (level 0 the
// direct parent), its outer parameter and the parameters tied to that.
void DeclareRGrpPrmView(TDBRequest &request);

} // namespace steps_71081_cpp
