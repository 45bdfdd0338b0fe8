#pragma once
// The identity text of a byte string: capital letters and digits, five bits
// a character, led by a letter for the first byte's high four bits.  A
// 16-byte value gives 25 characters.

#include <QtCore/QByteArray>

namespace signlib {

inline QByteArray IdentityText(const QByteArray &b)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456";
    QByteArray out;
    if (b.isEmpty())
        return out;
    auto at = [&](qsizetype i) { return i < b.size() ? quint8(b[i]) : quint8(0); };
    out += char('A' + (at(0) >> 4));
    qsizetype pos = 0;
    int step = 1;
    while (pos < b.size()) {
        const quint8 cur = at(pos), next = at(pos + 1);
        int v = 0;
        bool move = false;
        switch (step) {
        case 0:
        case 1: v = (cur & 0x0F) << 1 | next >> 7; move = true; break;
        case 2: v = (cur & 0x7C) >> 2; break;
        case 3: v = (cur & 0x03) << 3 | (next & 0xE0) >> 5; move = true; break;
        case 4: v = cur & 0x1F; move = true; break;
        case 5: v = (cur & 0xF8) >> 3; break;
        case 6: v = (cur & 0x07) << 2 | (next & 0xC0) >> 6; move = true; break;
        case 7: v = (cur & 0x3E) >> 1; break;
        default: v = (cur & 0x01) << 4 | (next & 0xF0) >> 4; move = true; break;
        }
        out += alphabet[v];
        if (move)
            ++pos;
        step = step == 8 ? 0 : step + 1;
    }
    return out;
}

} // namespace signlib
