// The T-SQL lexer and parser of the stand-in: any text either tokenizes and
// parses or raises ESqlServerError; nothing else may come out.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/sqlserver/tsql_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = fuzz_support::text(data + 1, size - 1);
    try {
        TSql::Tokenize(text);
    } catch (const ESqlServerError &) {
    }
    try {
        if (data[0] & 2)
            TSql::ParseModule(text, data[0] & 1);
        else
            TSql::ParseBatch(text, data[0] & 1);
    } catch (const ESqlServerError &) {
    }
    return 0;
}
