// The temporary folders of the setup program's tests (their database files,
// the program's runs on them) in memory where the machine allows.
#include "tests/support/memory_tempdir.h"

namespace memory_temp_cpp {

[[maybe_unused]] const bool inMemory = test_support::UseMemoryTempFolder();

} // namespace memory_temp_cpp
