// UserDialogs.cfg: any bytes either read or raise EReadError; a document
// read is written and reads back to the same tree.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/app/userdialogs.h"

namespace fuzz_userdialogs_cpp {
// Compares name, text and children in order, descending into each pair. The sizes are compared
// first, so every index into a's children also exists in b's.
bool sameTree(const TUserDialogsNode &a, const TUserDialogsNode &b)
{
    if (a.Name != b.Name || a.Text != b.Text || a.Children.size() != b.Children.size())
        return false;
    for (size_t i = 0; i < a.Children.size(); ++i)
        if (!sameTree(*a.Children[i], *b.Children[i]))
            return false;
    return true;
}
} // namespace fuzz_userdialogs_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<TUserDialogsNode> root;
    try {
        root = ReadUserDialogsDocument(fuzz_support::bytes(data, size));
    } catch (const Exception &) {
        return 0;
    }
    // The reader's result may be empty without an exception; then there is no tree to write back.
    if (!root)
        return 0;
    std::unique_ptr<TUserDialogsNode> back;
    try {
        back = ReadUserDialogsDocument(WriteUserDialogsDocument(*root));
    } catch (const Exception &e) {
        // This call aborts, so the check below is not reached after a failed second read.
        fuzz_support::same(false, "UserDialogs.cfg written cannot be read");
    }
    fuzz_support::same(back && fuzz_userdialogs_cpp::sameTree(*root, *back), "UserDialogs.cfg tree");
    return 0;
}
