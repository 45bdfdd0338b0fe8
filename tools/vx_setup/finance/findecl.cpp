// The finance module's declaration text.
#include "tools/vx_setup/finance/findecl.h"

#include "orv_lib/dbkernel/base/krnerrors.h"

#include <QtCore/QFile>

// The text lives in this static library: registered on first use, outside
// any namespace as the resource compiler asks.
static void initFinanceTablesResource()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(fintables);
        done = true;
    }
}

namespace findecl {

QString DeclarationText()
{
    initFinanceTablesResource();
    QFile f(QStringLiteral(":/vx_setup/finance/fintables.txt"));
    if (!f.open(QIODevice::ReadOnly))
        throw EDBKernelError(QStringLiteral("Finance tables: the declaration text is missing."));
    return QString::fromUtf8(f.readAll());
}

const tabledecl::TDeclSource &Source()
{
    static const tabledecl::TDeclSource source{QStringLiteral("Finance tables"), QStringLiteral("fin_")};
    return source;
}

QList<TTableStruct *> Declare(const QString &text, const QHash<int, TDBVersion *> &versions,
                              const THandlerLookup &handlers)
{
    return tabledecl::Declare(text, versions, handlers, Source());
}

} // namespace findecl
