/*
 * libsign.so: certificates, signatures and hashes for the client program.
 *
 * Calling convention of every export
 *   - The function result is a 32-bit status: 0 when the call completed,
 *     SIGN_E_UNEXPECTED (0x8000FFFF) when a failure escaped the export's own
 *     handling.  No C++ exception leaves the library.  Failures are reported
 *     through the last parameter (Ok, Valid, Fits, Cert...), so the status is
 *     almost always 0 and a caller must look at the last parameter.
 *   - Records passed by value-constant are `const T *`, in/out and out
 *     records are `T *`.  A Boolean is one byte, 0 or 1; the list exports
 *     answer a 32-bit Boolean, 0 or -1 (all bits set).
 *   - Texts are zero-terminated bytes in the locale's encoding (UTF-8 on this
 *     system's locales).
 *   - Every block the library hands out (TData bytes, TFilesHash blocks and
 *     their names and hashes) comes from the library's heap and goes back
 *     through FreeData, FreeFilesHash or FreeFileHash; certificates through
 *     CloseCert, providers through CloseProvider, hashes through EndHash.
 *     Handles are numbers of tables inside the library: a zero, closed or
 *     unknown handle gives a False result, never a crash.
 *
 * Layout on 64-bit Linux (natural alignment):
 *   TData        16 bytes: Data (pointer) at 0, Size (uint32) at 8, 4 padding.
 *   THashHandle   8 bytes: Prov (uint32) at 0, Hash (uint32) at 4.
 *   TFileHash    24 bytes: FileName (pointer) at 0, Hash (TData) at 8.
 *   TFilesHash   24 + 24 x Count bytes: Hash (TData) at 0, Count (int32) at
 *                16, 4 padding, the entries from 24.
 *
 * Buffer rules
 *   - List exports (getStoreList, getProviderList, getProviderTypeList):
 *     *BufLen is the capacity on entry and the text's length on return; the
 *     text (lines "name=value" each ending with CR LF, no terminating zero)
 *     is copied only when it fits, and *Fits tells whether it did.  A
 *     capacity of 0 asks for the length.
 *   - DataToString: Buffer NULL asks for the size (length + terminating zero);
 *     with a buffer *BufLen is the capacity on entry and the written length
 *     (without the zero) on return; too small a buffer copies nothing, gives
 *     Ok 0 and the needed size.  The text is Base64 in lines of 64
 *     characters, each ending with CR LF.
 *   - GetCertAttr, GetCertAttrFromSign: the subject as "OID=value" lines
 *     joined by CR LF, in the order of the certificate's encoded name.
 *     *BufLen is the capacity on entry (Buffer NULL or capacity 0 asks for
 *     the size) and the count of characters returned, terminating zero
 *     included; too small a buffer receives the text cut to fit, ended with
 *     a zero.
 *   - GetUserID: see below.
 *
 * Certificate stores and keys
 *   A store is a folder: the user's stores under
 *   $XDG_DATA_HOME/tessaron/certstore/<StoreName>/ (default
 *   ~/.local/share/tessaron/certstore), the machine's under the folder named
 *   by [Sign] MachineStores of the machine-wide settings (default
 *   /etc/tessaron/certstore).  A store holds ".pem", ".crt" or ".der"
 *   certificate files; the private key of a certificate is "<name>.key"
 *   (PEM) or "<name>.p11" (a PKCS#11 URI) beside it.  Chains are checked
 *   against the stores ROOT (trusted) and CA (intermediates); dates compare
 *   in UTC.
 *
 * The certificate finders also return an expired certificate when no
 * valid one matches: the caller checks validity (IsCertValid,
 * IsCertValidDate).
 *
 * Hash types: 0 GOST R 34.11-94 (RFC 4357 parameters), 1 SHA-1, 2 MD2,
 * 3 MD5; any other type hashes with SHA-1.  Signatures take 0 (with a GOST
 * key), 1 and 3; MD2 cannot sign on this system.
 *
 * A verified signature (VerifyData, VerifyDetachedData) proves only that
 * the certificate carried in the message signed the data: every signer's
 * signature is checked with the key of its certificate, over the signed
 * attributes where the message has them (and their message digest against
 * the data), else over the data itself.  Callers must
 * check that certificate (IsCertValid, IsCertValidDate on the certificate
 * read back with GetCertAttrFromSign) and compare it with the signer they
 * expect.
 *
 * The token (IsTokenPresent, GetUserID) is reached through the PKCS#11
 * module named by [Sign] TokenModule of the machine-wide settings; [Sign]
 * TokenKeyLabel may name the key.  The identity of GetUserID is derived from
 * the token's public key: it proves no possession of the token.
 */
#ifndef TESSARON_SIGN_H
#define TESSARON_SIGN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIGN_E_UNEXPECTED 0x8000FFFFu

typedef uint32_t SIGNSTATUS;
typedef uint8_t SIGNBOOL;      /* 0 or 1 */
typedef int32_t SIGNBOOL32;    /* 0 or -1 */
typedef uintptr_t TCertHandle; /* 0: none */
typedef uintptr_t TProvHandle; /* 0: none */

typedef struct TData {
    uint8_t *Data;
    uint32_t Size;
} TData;

typedef struct THashHandle {
    uint32_t Prov;
    uint32_t Hash;
} THashHandle;

typedef struct TFileHash {
    char *FileName;
    TData Hash;
} TFileHash;

typedef struct TFilesHash {
    TData Hash;         /* the hash over the entries' hashes, in order */
    int32_t Count;
    TFileHash Items[1]; /* Count entries */
} TFilesHash;

/* Store locations of getStoreList. */
#define SIGN_STORE_CURRENT_USER 0x00010000u
#define SIGN_STORE_LOCAL_MACHINE 0x00020000u

/* Lists */
SIGNSTATUS getStoreList(uint32_t Flags, char *Buffer, uint32_t *BufLen, SIGNBOOL32 *Fits);
SIGNSTATUS getProviderList(char *Buffer, uint32_t *BufLen, SIGNBOOL32 *Fits);
SIGNSTATUS getProviderTypeList(char *Buffer, uint32_t *BufLen, SIGNBOOL32 *Fits);

/* Data blocks */
SIGNSTATUS AllocData(TData *Data, int32_t Size, SIGNBOOL *Ok);
SIGNSTATUS FreeData(TData *Data, SIGNBOOL *Ok);
SIGNSTATUS ZerroData(TData *Data, SIGNBOOL *Ok);
SIGNSTATUS AssignedData(const TData *Data, SIGNBOOL *Assigned);
SIGNSTATUS EqualData(const TData *A, const TData *B, SIGNBOOL *Equal);
SIGNSTATUS DataToString(const TData *Data, char *Buffer, uint32_t *BufLen, SIGNBOOL *Ok);
SIGNSTATUS StringToData(const char *Text, TData *Data, SIGNBOOL *Ok);

/* Certificates */
SIGNSTATUS GetCertFromStore(const char *StoreName, const char *Subject, SIGNBOOL MachineStore, TCertHandle *Cert);
SIGNSTATUS GetCertFromStoreBySN(const char *StoreName, const char *SerialHex, const char *Issuer,
                                SIGNBOOL MachineStore, TCertHandle *Cert);
SIGNSTATUS GetCertFromFile(const char *FileName, TCertHandle *Cert);
SIGNSTATUS GetCertFromData(const void *Data, uint32_t Size, TCertHandle *Cert);
SIGNSTATUS GetCertFromString(const char *Text, TCertHandle *Cert);
SIGNSTATUS GetCertAttr(TCertHandle Cert, char *Buffer, uint32_t *BufLen, SIGNBOOL *Ok);
SIGNSTATUS IsCertValidDate(TCertHandle Cert, SIGNBOOL *Valid);
SIGNSTATUS IsCertValid(TCertHandle Cert, uint32_t *ErrorStatus, uint32_t *InfoStatus, SIGNBOOL *Valid);
SIGNSTATUS CloseCert(TCertHandle *Cert, SIGNBOOL *Ok);

/* Providers (the private key of a certificate) */
SIGNSTATUS AcquireProvider(TCertHandle Cert, TProvHandle *Prov, uint32_t *KeySpec, SIGNBOOL *HasKeyInfo,
                           SIGNBOOL *Ok);
SIGNSTATUS CloseProvider(TProvHandle *Prov, SIGNBOOL *Ok);

/* Signing and verification (PKCS #7 signed data, DER) */
SIGNSTATUS SignData(const TData *Data, uint8_t HashType, TCertHandle Cert, TProvHandle Prov, uint32_t KeySpec,
                    SIGNBOOL Detached, TData *Signature, SIGNBOOL *Ok);
SIGNSTATUS SignData_(const TData *Data, uint32_t AlgId, TCertHandle Cert, TProvHandle Prov, uint32_t KeySpec,
                     SIGNBOOL Detached, TData *Signature, SIGNBOOL *Ok);
SIGNSTATUS VerifyDetachedData(const TData *Data, const TData *Signature, SIGNBOOL *Ok);
SIGNSTATUS VerifyData(const TData *Signed, SIGNBOOL WantContent, TData *Content, SIGNBOOL *Ok);
SIGNSTATUS GetCertAttrFromSign(const TData *Signed, char *Buffer, uint32_t *BufLen, SIGNBOOL *Ok);
SIGNSTATUS GetHashAlgFromSign(const TData *Signed, uint8_t *HashType, SIGNBOOL *Ok);
SIGNSTATUS getAlgorithmFromSign(const TData *Signed, uint32_t *AlgId, SIGNBOOL *Ok);

/* Hashing */
SIGNSTATUS StartHash(uint8_t HashType, THashHandle *Hash, SIGNBOOL *Ok);
SIGNSTATUS StartHash_(const char *ProviderName, uint32_t ProvType, uint32_t AlgId, THashHandle *Hash, SIGNBOOL *Ok);
SIGNSTATUS HashData(const THashHandle *Hash, const TData *Data, SIGNBOOL *Ok);
SIGNSTATUS HashDataS(const THashHandle *Hash, const void *Buffer, int32_t Size, SIGNBOOL *Ok);
SIGNSTATUS GetHash(const THashHandle *Hash, TData *Value, SIGNBOOL *Ok);
SIGNSTATUS EndHash(THashHandle *Hash, SIGNBOOL *Ok);
SIGNSTATUS GetHashFile(int32_t HashType, const char *FileName, TData *Value, SIGNBOOL *Ok);
SIGNSTATUS GetHashFiles(int32_t HashType, const char *FileList, TFilesHash **Files, SIGNBOOL *Ok);
SIGNSTATUS GetHashDazData(int32_t HashType, const char *ConnectionString, const char *BasePath,
                          const char *ImageIDs, const char *LetterIDs, TFilesHash **Files, SIGNBOOL *Ok);
SIGNSTATUS EncodeFilesHash(const TFilesHash *Files, TData *Flat, SIGNBOOL *Ok);
SIGNSTATUS DecodeFilesHash(const TData *Flat, TFilesHash **Files, SIGNBOOL *Ok);
SIGNSTATUS FreeFileHash(TFileHash **Entry, SIGNBOOL *Ok);
SIGNSTATUS FreeFilesHash(TFilesHash **Files, SIGNBOOL *Ok);

/* Token.  GetUserID: *UserIDLen and *UserID2Len are the buffers' capacities
   on entry (read only when the buffer is given) and the needed length (text
   + terminating zero) on return; too small a buffer copies nothing and
   gives Ok 0. */
SIGNSTATUS IsTokenPresent(SIGNBOOL *Present);
SIGNSTATUS GetUserID(const char *PIN, char *UserID, int32_t *UserIDLen, char *UserID2, int32_t *UserID2Len,
                     SIGNBOOL *Ok);

#ifdef __cplusplus
}
#endif

#endif
