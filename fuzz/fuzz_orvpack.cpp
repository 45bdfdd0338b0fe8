// ORVPack's ExtractArchive and ListArchive on arbitrary archive bytes: each
// input is written as an archive file and extracted into a scratch folder.
// A failure result is a normal answer; what must never happen is a crash, a
// sanitizer report or a file written outside the scratch folder.
#include "tools/orvpack/orvpack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz_orvpack_cpp {

struct Scratch {
    std::filesystem::path root, archive, dest;
    Scratch()
    {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvpack-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        root = tmpl;
        archive = root / "in.zip";
        dest = root / "out" / "inner";
        std::filesystem::create_directories(root / "out");
    }
};

void shortString(uint8_t *out, const std::string &s)
{
    out[0] = uint8_t(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

} // namespace fuzz_orvpack_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz_orvpack_cpp::Scratch scratch;
    FILE *f = std::fopen(scratch.archive.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    uint8_t arc[256], dest[256], pwd[256];
    fuzz_orvpack_cpp::shortString(arc, scratch.archive.string());
    fuzz_orvpack_cpp::shortString(dest, scratch.dest.string());
    fuzz_orvpack_cpp::shortString(pwd, size > 0 && data[0] & 1 ? "pw" : "");

    char *list = nullptr;
    if (ListArchive(arc, &list))
        ORVPack_FreeString(list);
    const uint8_t ok = ExtractArchive(arc, dest, pwd);
    if (!ok && std::strlen(ORVPack_LastError()) == 0)
        std::abort(); // a failure always says why

    // Nothing may land beside the extraction folder.
    for (const auto &e : std::filesystem::directory_iterator(scratch.root / "out"))
        if (e.path() != scratch.dest)
            std::abort();
    for (const auto &e : std::filesystem::directory_iterator(scratch.root))
        if (e.path() != scratch.archive && e.path() != scratch.root / "out")
            std::abort();
    std::filesystem::remove_all(scratch.dest);
    return 0;
}
