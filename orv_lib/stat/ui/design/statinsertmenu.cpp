#include "orv_lib/stat/ui/design/statinsertmenu.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/design/statquery.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>

namespace statinsertmenu_cpp {

bool isBlank(QChar c) { return c.isSpace(); }

// The macros of the holder's connection, read once per holder.
const QList<std::pair<QString, QString>> &macrosOf(TfStatQuery &h)
{
    static const char *const kRead = "statInsertMacrosRead";
    static const char *const kList = "statInsertMacros";
    if (!h.property(kRead).toBool()) {
        QVariantList list;
        // A database without the macro table offers no macros.
        if (h.DBAccess()) {
            TLightQuery *q = h.MacroQuery;
            q->SetAccess(h.DBAccess());
            try {
                q->Close();
                q->Open();
                TField *lib = q->FindField(QStringLiteral("LIB"));
                for (q->First(); !q->Eof(); q->Next())
                    list << QStringList{q->FieldByName(QStringLiteral("CODE"))->AsString().trimmed(),
                                        lib ? lib->AsString().trimmed() : QString()};
            } catch (const Exception &) {
                list.clear();
            }
            q->Close();
        }
        h.setProperty(kList, list);
        h.setProperty(kRead, true);
    }
    thread_local QList<std::pair<QString, QString>> out;
    out.clear();
    for (const QVariant &v : h.property(kList).toList()) {
        const QStringList row = v.toStringList();
        out.append({row.value(0), row.value(1)});
    }
    return out;
}

} // namespace statinsertmenu_cpp

void StatInsertText(QTextEdit *Edit, const QString &Text)
{
    using namespace statinsertmenu_cpp;
    const QString text = Text.trimmed();
    if (!Edit || text.isEmpty())
        return;
    QTextCursor c = Edit->textCursor();
    c.removeSelectedText();
    const QString all = Edit->toPlainText();
    const int at = c.position();
    QString put = text;
    if (at > 0 && !isBlank(all.at(at - 1)))
        put.prepend(QLatin1Char(' '));
    if (at < all.size() && !isBlank(all.at(at)))
        put.append(QLatin1Char(' '));
    c.insertText(put);
    Edit->setTextCursor(c);
}

void FillStatInsertMenu(QMenu *Menu, TfStatQuery &Holder, const TStatInsertMenuActions &Actions)
{
    using namespace statinsertmenu_cpp;
    Menu->clear();
    TfStatQuery &h = Holder;
    TDBAccess *access = h.DBAccess();
    for (const TStatTableNode *n : h.Nodes()) {
        QString alias, title;
        h.TTables->SetFiltered(false);
        if (h.TTables->Locate(QStringLiteral("NODE"), n->Node, TLocateOptions())) {
            alias = h.TTables->FieldByName(QStringLiteral("ALIAS"))->AsString();
            title = h.TTables->FieldByName(QStringLiteral("TITLE"))->AsString();
        }
        QMenu *sub = Menu->addMenu(access ? access->GetLangText(title) : title);
        const TTableProps *props = h.NodeTable(n->Node);
        if (!props)
            continue;
        for (int i = 0; i < props->GetFieldCount(); ++i) {
            const TFieldProps *f = props->GetField(i);
            if (f->IsStatHidden())
                continue;
            QString caption = f->GetLabel();
            if (caption.isEmpty())
                caption = f->FieldName;
            const QString text = alias + QLatin1Char('.') + f->FieldName + QLatin1Char(' ');
            QObject::connect(sub->addAction(caption), &QAction::triggered, Menu, [insert = Actions.Insert, text] {
                if (insert)
                    insert(text);
            });
        }
    }
    if (!h.SubqueryMode() && Actions.InsertSubquery) {
        Menu->addSeparator();
        QObject::connect(Menu->addAction(h.LC1->GetConst(17)), &QAction::triggered, Menu, Actions.InsertSubquery);
    } else if (h.SubqueryMode()) {
        Menu->addSeparator();
    }
    const auto &macros = macrosOf(h);
    QMenu *m = Menu->addMenu(h.LC1->GetConst(50));
    for (const auto &[code, lib] : macros) {
        const QString text = code + QStringLiteral("()");
        QObject::connect(m->addAction(lib.isEmpty() ? code : lib), &QAction::triggered, Menu, [insert = Actions.Insert, text] {
            if (insert)
                insert(text);
        });
    }
}
