#pragma once
// The hardware token, reached through PKCS#11: the module named by [Sign]
// TokenModule of the machine-wide settings, loaded with p11-kit.  The
// token's key-exchange key is the RSA key pair whose private key decrypts or
// unwraps (and whose public key encrypts or wraps); [Sign] TokenKeyLabel,
// when set, names its label.

#include <QtCore/QByteArray>

namespace orvcrypto {

// The bytes of the public key's bit string (for RSA the DER RSAPublicKey) of
// the first token's key-exchange key.  pin null: no login, the public key
// object is read; pin given: the user logs in and the private key object is
// read (a rejected PIN fails).  False when no module is configured or
// loadable, no token answers or no such key exists.  The PIN is neither
// copied nor kept.
bool TokenPublicKeyBits(const char *pin, QByteArray &bits);

} // namespace orvcrypto
