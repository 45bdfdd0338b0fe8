/*
 * Keeps one process-wide message builder factory, empty until one is installed; setting it again
 * replaces the earlier one.
 */
#include "orv_lib/rgen_lib/mail/msgbuilder.h"

namespace msgbuilder_cpp {

TMsgBuilderFactory &factory()
{
    static TMsgBuilderFactory f;
    return f;
}

} // namespace msgbuilder_cpp

void SetMsgBuilderFactory(TMsgBuilderFactory Factory)
{
    msgbuilder_cpp::factory() = std::move(Factory);
}

const TMsgBuilderFactory &MsgBuilderFactory()
{
    return msgbuilder_cpp::factory();
}
