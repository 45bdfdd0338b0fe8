// OLE DB connection strings: any text either parses or raises
// EOleException; what parses is written back and reads back the same.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/ado/connstr.h"
#include "orv_lib/platform/ado/dbdriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const TOleDbConnectionString s = TOleDbConnectionString::Parse(fuzz_support::text(data, size));
        const TOleDbConnectionString back = TOleDbConnectionString::Parse(s.ToString());
        fuzz_support::same(back.Items() == s.Items(), "connection string");
    } catch (const EOleException &) {
    }
    return 0;
}
