// SQL macro expansion over any text with the kernel's kind of macros, and
// with arguments: expansion errors are the normal answers.  Some macros
// double their text at each level, so the bound on the expanded length is
// measured: an expansion that grows past it is a finding.
#include "orv_lib/dbkernel/meta/macroinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz_macro_expand_cpp {

void checkLength(const QString &text, const QString &result)
{
    if (result.size() > text.size() + TMacroInfo::MaxExpansionGrowth) {
        std::fprintf(stderr, "expansion of %lld characters grew to %lld\n", static_cast<long long>(text.size()),
                     static_cast<long long>(result.size()));
        std::abort();
    }
}

} // namespace fuzz_macro_expand_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TMacroInfo *macros = [] {
        auto *m = new TMacroInfo();
        m->AddMacros(QStringLiteral("%add=+\n%coalesce=coalesce(%1,%2)\n%join=\n%user=user_id()\n%true=1\n%false=0\n"
                                    "%case=case %1 when %2 then %3 else %4 end\n%pair=%coalesce(%2, %1)\n"
                                    "%loop=x %loop2(%1)\n%loop2=[%loop]\n%args=%1|%2|%3|%9\n"
                                    "%name=[it's %1]\n%dq=\"%1\"\"%2\"\n%x4=%1%1%1%1\n"
                                    "%d0=0123456789abcdef\n%d1=%d0%d0"));
        // Doubling up to 2^24 copies of 16 characters, far past the bound.
        QString more;
        for (int i = 2; i <= 24; ++i)
            more += QStringLiteral("%d") + QString::number(i) + QStringLiteral("=%d") + QString::number(i - 1) +
                    QStringLiteral("%d") + QString::number(i - 1) + u'\n';
        m->AddMacros(more);
        return m;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        fuzz_macro_expand_cpp::checkLength(text, macros->Expand(text));
    } catch (const Exception &) {
    }
    try {
        QString r;
        macros->Expand(text, QStringList{QStringLiteral("a"), QStringLiteral("%user"), QString(), QString(300, u'w')},
                       r);
        fuzz_macro_expand_cpp::checkLength(text, r);
    } catch (const Exception &) {
    }
    return 0;
}
