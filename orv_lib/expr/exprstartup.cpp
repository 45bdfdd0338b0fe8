/*
 * Connects the expression language to RTF joining through one joiner object.
 */
#include "orv_lib/expr/exprstartup.h"

#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/rtf/rtfjoin.h"

namespace exprstartup_cpp {

class TRtfTreeJoiner final : public IRichTextJoiner
{
public:
    QString JoinRichTexts(const QString &left, const QString &right) override
    {
        return JoinRtfDocuments(left, right);
    }
};

// Lives at namespace scope, since InitExprCore hands out its address and not a copy.
TRtfTreeJoiner joiner;

} // namespace exprstartup_cpp

void InitExprCore() { SetRichTextJoiner(&exprstartup_cpp::joiner); }

void FinalizeExprCore() { SetRichTextJoiner(nullptr); }
