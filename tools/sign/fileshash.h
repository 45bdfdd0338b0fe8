#pragma once
// The TFilesHash block: allocation, release and its flat byte form.  Only
// the C heap and sign.h: the flat-form parser is fuzzed on its own.

#include "tools/sign/sign.h"

#include <cstddef>

namespace signlib {

// A zeroed block of count entries (count >= 0); null when out of memory.
TFilesHash *AllocFilesHash(int count);
// Releases the entries' names and hashes, the overall hash and the block.
void FreeFilesHashBlock(TFilesHash *files);

// The flat form's size, or false when the block cannot be written (a
// negative count, a size past 4 GB).
bool FlatSize(const TFilesHash *files, size_t &size);
// Writes the flat form into out (FlatSize bytes).
void WriteFlat(const TFilesHash *files, unsigned char *out);
// Parses a flat form: null for a form that is short, has a negative count
// or length, or announces more than it holds (bytes after the overall hash
// are not read).
TFilesHash *ReadFlat(const unsigned char *data, size_t size);

} // namespace signlib
