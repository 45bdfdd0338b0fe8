// SQL macro expansion over any text with the kernel's kind of macros, and
// with arguments: expansion errors are the normal answers.
#include "orv_lib/dbkernel/meta/macroinfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TMacroInfo *macros = [] {
        auto *m = new TMacroInfo();
        m->AddMacros(QStringLiteral("%add=+\n%coalesce=coalesce(%1,%2)\n%join=\n%user=user_id()\n%true=1\n%false=0\n"
                                    "%case=case %1 when %2 then %3 else %4 end\n%pair=%coalesce(%2, %1)\n"
                                    "%loop=x %loop2(%1)\n%loop2=[%loop]\n%args=%1|%2|%3|%9"));
        return m;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        macros->Expand(text);
        QString r;
        macros->Expand(text, QStringList{QStringLiteral("a"), QStringLiteral("%user"), QString()}, r);
    } catch (const Exception &) {
    }
    return 0;
}
