// Signing and verification of PKCS #7 signed data, and what a signed
// message tells of its signer.
#include "tools/sign/certexports.h"

#include "orv_lib/platform/crypto/cmsmessage.h"
#include "orv_lib/platform/crypto/hashalg.h"

namespace signexports_cpp {

// Shared body of SignData and SignData_, which differ only in how they come to algId. False means
// that Signature received no block; a failure thrown from here is left to the caller's Guard.
bool signWith(const TData *Data, quint32 algId, TCertHandle Cert, TProvHandle Prov, bool detached, TData *Signature)
{
    signlib::Forget(Signature);
    // Empty data is refused along with a null block, since Given wants both a pointer and a size.
    // The algorithm is looked up here only to turn down an unknown one before any handle is used.
    if (!signlib::Given(Data) || Cert == 0 || Prov == 0 || !orvcrypto::HashOidByAlgId(algId))
        return false;
    // HandleId turns an out-of-range handle into 0, and table numbers start at 1, so it finds
    // nothing. The shared pointers keep the certificate and the key alive until the signing is
    // over, even if another thread closes the handles meanwhile.
    const auto cert = signlib::Certificates().Get(signlib::HandleId(Cert));
    const auto prov = signlib::KeyProviders().Get(signlib::HandleId(Prov));
    if (!cert || !prov)
        return false;
    return signlib::Assign(Signature,
                           orvcrypto::SignMessage(signlib::Bytes(Data), algId, *cert, prov->Key, detached));
}

} // namespace signexports_cpp

SIGN_EXPORT SIGNSTATUS SignData(const TData *Data, uint8_t HashType, TCertHandle Cert, TProvHandle Prov,
                                uint32_t KeySpec, SIGNBOOL Detached, TData *Signature, SIGNBOOL *Ok)
{
    Q_UNUSED(KeySpec);
    return signlib::Guard(
        [&] {
            *Ok = 0;
            const orvcrypto::THashOid *oid = orvcrypto::HashOidByType(HashType);
            *Ok = signexports_cpp::signWith(Data, oid ? oid->AlgId : 0, Cert, Prov, Detached != 0, Signature);
        },
        [&] {
            // Reached only when the body threw; a plain False result from signWith does not pass
            // here.
            signlib::Release(Signature);
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS SignData_(const TData *Data, uint32_t AlgId, TCertHandle Cert, TProvHandle Prov,
                                 uint32_t KeySpec, SIGNBOOL Detached, TData *Signature, SIGNBOOL *Ok)
{
    Q_UNUSED(KeySpec);
    return signlib::Guard(
        [&] {
            *Ok = 0;
            *Ok = signexports_cpp::signWith(Data, AlgId, Cert, Prov, Detached != 0, Signature);
        },
        [&] {
            signlib::Release(Signature);
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS VerifyDetachedData(const TData *Data, const TData *Signature, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!signlib::Given(Signature))
                return;
            // Data is not tested with Given: a null or empty block becomes empty bytes, and the
            // signature is then checked against those. Passing &data marks the content as standing
            // outside the message, where VerifyData passes nullptr.
            const QByteArray data = signlib::Bytes(Data);
            *Ok = orvcrypto::VerifyMessage(signlib::Bytes(Signature), &data, nullptr);
        },
        [&] { *Ok = 0; });
}

SIGN_EXPORT SIGNSTATUS VerifyData(const TData *Signed, SIGNBOOL WantContent, TData *Content, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            signlib::Forget(Content);
            if (!signlib::Given(Signed))
                return;
            // The content goes into a local first, so the caller's block is filled only after the
            // verification has succeeded.
            QByteArray content;
            if (!orvcrypto::VerifyMessage(signlib::Bytes(Signed), nullptr, &content))
                return;
            // Without WantContent the block stays empty and Ok is still 1; with it, running out of
            // memory in Assign leaves Ok at 0.
            if (WantContent && !signlib::Assign(Content, content))
                return;
            *Ok = 1;
        },
        [&] {
            signlib::Release(Content);
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS GetCertAttrFromSign(const TData *Signed, char *Buffer, uint32_t *BufLen, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            // The capacity is saved first because *BufLen is set to 0 for the early returns below.
            const quint32 capacity = *BufLen;
            *BufLen = 0;
            if (!signlib::Given(Signed))
                return;
            // Ok 1 from here on tells that a subject text was returned, not that the signature
            // holds; VerifyData answers that. A cut text counts as success too: ten characters
            // into a capacity of 6 give five and the zero, with *BufLen 6.
            const auto cert = orvcrypto::MessageSignerCertificate(signlib::Bytes(Signed));
            if (!cert)
                return;
            *BufLen = signlib::CopyNameText(signlib::SubjectText(*cert), Buffer, capacity);
            *Ok = *BufLen != 0;
        },
        [&] {
            *BufLen = 0;
            *Ok = 0;
        });
}

SIGN_EXPORT SIGNSTATUS GetHashAlgFromSign(const TData *Signed, uint8_t *HashType, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!signlib::Given(Signed))
                return;
            const orvcrypto::THashOid *oid =
                orvcrypto::HashOidByText(orvcrypto::MessageDigestOid(signlib::Bytes(Signed)));
            // A digest without an entry in the table is a failure here, and *HashType keeps what
            // the caller had in it.
            if (!oid)
                return;
            *HashType = oid->HashType;
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}

SIGN_EXPORT SIGNSTATUS getAlgorithmFromSign(const TData *Signed, uint32_t *AlgId, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!signlib::Given(Signed))
                return;
            const QByteArray text = orvcrypto::MessageDigestOid(signlib::Bytes(Signed));
            // Only a message without a digest identifier fails. One that has an identifier the
            // table does not know gives Ok 1 with *AlgId 0, unlike GetHashAlgFromSign.
            if (text.isEmpty())
                return;
            const orvcrypto::THashOid *oid = orvcrypto::HashOidByText(text);
            *AlgId = oid ? oid->AlgId : 0;
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}
