// The lists of stores, providers and provider types.
#include "tools/sign/signlib.h"

#include "orv_lib/platform/crypto/certstore.h"
#include "orv_lib/platform/crypto/providers.h"

#include <QtCore/QList>
#include <QtCore/QPair>

#include <cstring>

namespace lists_cpp {

using TLines = QList<QPair<QString, QString>>;

// name=value lines: a name already listed takes the later value, an empty
// value is left out.
void addLine(TLines &lines, const QString &name, const QString &value)
{
    // Names are compared exactly, letter case included, and a repeated name keeps its first place:
    // A=1, B=2, A=3 gives A=3, B=2.
    for (auto &l : lines)
        if (l.first == name) {
            l.second = value;
            return;
        }
    // An empty value is stored here all the same and dropped only in answer, so a later empty
    // value also takes an earlier one off the list.
    lines.append({name, value});
}

SIGNSTATUS answer(const TLines &lines, char *Buffer, uint32_t *BufLen, SIGNBOOL32 *Fits)
{
    return signlib::Guard(
        [&] {
            *Fits = 0;
            QByteArray text;
            for (const auto &l : lines)
                if (!l.second.isEmpty())
                    text += signlib::ToText(l.first + QLatin1Char('=') + l.second) + "\r\n";
            // The capacity has to be read before *BufLen is overwritten with the text's length.
            const quint32 capacity = *BufLen;
            // No room is asked for a terminating zero: the five bytes of "A=1" with CR LF fit a
            // capacity of 5.
            const bool fits = capacity >= quint32(text.size());
            *BufLen = quint32(text.size());
            // With no Buffer nothing is copied and *Fits stays 0, unless the text is empty: an
            // empty list fits any capacity, 0 included.
            if (fits && !text.isEmpty() && Buffer)
                std::memcpy(Buffer, text.constData(), size_t(text.size()));
            *Fits = fits && (Buffer || text.isEmpty()) ? -1 : 0;
        },
        [&] { *Fits = 0; });
}

} // namespace lists_cpp

SIGN_EXPORT SIGNSTATUS getProviderTypeList(char *Buffer, uint32_t *BufLen, SIGNBOOL32 *Fits)
{
    lists_cpp::TLines lines;
    try {
        for (const auto &p : orvcrypto::ProviderTypes())
            lists_cpp::addLine(lines, p.Name, QString::number(p.Type));
    } catch (...) {
        // The loop runs outside Guard, so a failure must be caught here; the lines gathered so far
        // are dropped and the caller gets an empty list, not a part of one.
        lines.clear();
    }
    return lists_cpp::answer(lines, Buffer, BufLen, Fits);
}

SIGN_EXPORT SIGNSTATUS getProviderList(char *Buffer, uint32_t *BufLen, SIGNBOOL32 *Fits)
{
    lists_cpp::TLines lines;
    try {
        for (const auto &p : orvcrypto::Providers())
            lists_cpp::addLine(lines, p.Name, QString::number(p.Type));
    } catch (...) {
        lines.clear();
    }
    return lists_cpp::answer(lines, Buffer, BufLen, Fits);
}

SIGN_EXPORT SIGNSTATUS getStoreList(uint32_t Flags, char *Buffer, uint32_t *BufLen, SIGNBOOL32 *Fits)
{
    lists_cpp::TLines lines;
    try {
        // Only bits 16 to 23 choose the location and the other bits are ignored; a location other
        // than the two below gives an empty list.
        const quint32 location = Flags & 0x00FF0000u;
        if (location == orvcrypto::CERT_SYSTEM_STORE_CURRENT_USER
            || location == orvcrypto::CERT_SYSTEM_STORE_LOCAL_MACHINE) {
            const bool machine = location == orvcrypto::CERT_SYSTEM_STORE_LOCAL_MACHINE;
            for (const QString &name : orvcrypto::StoreNames(machine))
                lists_cpp::addLine(lines, name, orvcrypto::StoreLocalizedName(name));
        }
    } catch (...) {
        lines.clear();
    }
    return lists_cpp::answer(lines, Buffer, BufLen, Fits);
}
