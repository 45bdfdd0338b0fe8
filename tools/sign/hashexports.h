#pragma once
// Hashing inside the library: what the hash exports, the file hashes and
// the token's identity share.

#include "tools/sign/signlib.h"

#include "orv_lib/platform/crypto/hashalg.h"

namespace signlib {

// The hash of a whole local file in one sequential pass (an empty file
// hashes as no bytes).  ECryptoError when it cannot be read.
QByteArray HashLocalFile(quint32 algId, const QString &localPath);
// The overall hash over the entries' values, in order.
QByteArray OverallHash(quint32 algId, const TFilesHash *files);
// A copy of a text as a zero-terminated block from the library's heap.
char *HeapText(const QByteArray &text);

} // namespace signlib
