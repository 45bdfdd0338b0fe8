// The structure text of a report's temporary table: arbitrary text read as
// the text form of a table description (the first byte odd: the rest taken
// as the stored hexadecimal itself) either loads or raises the project's
// exception; a loaded description written again reads back and writes the
// same text, and its metadata is made or refused with an exception.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/temptables/temptablestruct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    if (size == 0)
        return 0;
    const bool rawHex = data[0] & 1;
    const QString input = fuzz_support::text(data + 1, size - 1);
    static TDBAccess access;
    const QString structure = rawHex ? input : HexEncodeStr(input);
    TTempTableStructHelper helper(&access);
    try {
        helper.LoadStructureText(structure);
    } catch (const Exception &) {
        return 0;
    }
    QString written;
    try {
        written = helper.StoreStructure();
    } catch (const EWriteError &) {
        return 0; // a value the text form cannot hold (the reader is more lenient)
    }
    TTempTableStructHelper again(&access);
    again.LoadStructureText(written);
    fuzz_support::same(again.StoreStructure() == written, "structure text");
    try {
        helper.GetTempTableProps(written);
    } catch (const Exception &) {
    }
    return 0;
}
