// The flat form of a set of file hashes: any bytes either fail or give a
// block whose own flat form reads back to the same bytes.
#include "tools/sign/fileshash.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFilesHash *files = signlib::ReadFlat(data, size);
    if (!files)
        return 0;
    size_t n = 0;
    if (!signlib::FlatSize(files, n))
        std::abort();
    std::vector<unsigned char> flat(n);
    signlib::WriteFlat(files, flat.data());
    TFilesHash *again = signlib::ReadFlat(flat.data(), flat.size());
    if (!again)
        std::abort();
    size_t m = 0;
    signlib::FlatSize(again, m);
    std::vector<unsigned char> flat2(m);
    signlib::WriteFlat(again, flat2.data());
    if (flat2 != flat)
        std::abort();
    signlib::FreeFilesHashBlock(again);
    signlib::FreeFilesHashBlock(files);
    return 0;
}
