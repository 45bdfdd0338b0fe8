// Component streams and stored requests (.req): any bytes either read or
// raise the project's exception; a tree read is written and reads back the
// same, and a request loaded from it stores the same stream again.
#include "fuzz/fuzz_support.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/compstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static const bool registered = (RegisterRequestStreamClasses(), true);
    (void)registered;
    TStreamComponent tree;
    try {
        tree = ReadComponentData(fuzz_support::bytes(data, size), QStringLiteral("fuzz.req"));
    } catch (const Exception &) {
        return 0;
    }
    QByteArray written;
    try {
        written = WriteComponentStream(tree);
    } catch (const EWriteError &) {
        return 0; // a tree the writer refuses (the reader is more lenient)
    }
    fuzz_support::same(ReadComponentStream(written, QStringLiteral("again")) == tree, "component stream");
    TStreamComponent stored;
    try {
        TDBRequest request;
        request.LoadFromStream(tree, QStringLiteral("fuzz.req"));
        stored = request.ToStream();
    } catch (const Exception &) {
        return 0;
    }
    TDBRequest again;
    again.LoadFromStream(ReadComponentStream(WriteComponentStream(stored), QStringLiteral("again")),
                         QStringLiteral("again"));
    fuzz_support::same(again.ToStream() == stored, "stored request");
    return 0;
}
