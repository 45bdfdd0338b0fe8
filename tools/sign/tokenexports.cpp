// The token: whether it answers, and the identity texts of its holder.
#include "tools/sign/hashexports.h"
#include "tools/sign/identitytext.h"

#include "orv_lib/platform/crypto/pkcs11token.h"

#include <cstring>

namespace tokenexports_cpp {

// Copies text and its zero when the buffer holds it; the needed length
// goes back in len either way.  False when a given buffer is too small.
bool answer(const QByteArray &text, char *buffer, int32_t *len)
{
    const int32_t needed = int32_t(text.size()) + 1;
    const bool fits = !buffer || *len >= needed;
    if (buffer && fits)
        std::memcpy(buffer, text.constData(), size_t(needed));
    *len = needed;
    return fits;
}

} // namespace tokenexports_cpp

SIGN_EXPORT SIGNSTATUS IsTokenPresent(SIGNBOOL *Present)
{
    return signlib::Guard(
        [&] {
            *Present = 0;
            QByteArray bits;
            *Present = orvcrypto::TokenPublicKeyBits(nullptr, bits) ? 1 : 0;
        },
        [&] { *Present = 0; });
}

SIGN_EXPORT SIGNSTATUS GetUserID(const char *PIN, char *UserID, int32_t *UserIDLen, char *UserID2,
                                 int32_t *UserID2Len, SIGNBOOL *Ok)
{
    return signlib::Guard(
        [&] {
            *Ok = 0;
            if (!PIN || !UserIDLen || !UserID2Len)
                return;
            QByteArray bits;
            if (!orvcrypto::TokenPublicKeyBits(PIN, bits))
                return;
            const QByteArray id1 =
                signlib::IdentityText(orvcrypto::HashBytes(orvcrypto::CALG_MD2, bits.constData(), size_t(bits.size())));
            if (id1.isEmpty() || !tokenexports_cpp::answer(id1, UserID, UserIDLen))
                return;
            const QByteArray id2 =
                signlib::IdentityText(orvcrypto::HashBytes(orvcrypto::CALG_MD2, id1.constData(), size_t(id1.size())));
            if (id2.isEmpty() || !tokenexports_cpp::answer(id2, UserID2, UserID2Len))
                return;
            *Ok = 1;
        },
        [&] { *Ok = 0; });
}
