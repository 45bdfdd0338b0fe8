#include "orv_lib/stat/ui/design/statinsertmenu.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/stat/ui/params/statprm.h"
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

void forgetMacros(TfStatQuery &h) { h.setProperty("statInsertMacrosRead", false); }

bool isStringType(TDataType t)
{
    return t == dtString || t == dtLangString || t == dtMemo || t == dtLangMemo || t == dtFmtMemo;
}

} // namespace statinsertmenu_cpp

QString StatActiveFilterParam(const QString &Name, const QString &Table, const QString &Field)
{
    static const QString prefix = QStringLiteral("AF_TI_");
    QString name = Name;
    if (name.startsWith(prefix, Qt::CaseInsensitive))
        name = prefix + Table + QLatin1Char('.') + Field;
    return QLatin1Char(':') + name.replace(QLatin1Char(' '), QLatin1Char('_'));
}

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
    QMenu *lookups = nullptr;
    const auto insertText = [insert = Actions.Insert](const QString &text) {
        if (insert)
            insert(text);
    };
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
            const QStringList values = CommaTextToList(f->GetCustomProp(QStringLiteral("LookupValues")));
            if (!values.isEmpty()) {
                if (!lookups)
                    lookups = new QMenu(h.LC1->GetConst(70), Menu);
                QString tableLabel = props->GetLabel();
                if (tableLabel.isEmpty())
                    tableLabel = props->TableName;
                QMenu *entry = lookups->addMenu(tableLabel + QLatin1Char('.') + caption);
                const QStringList keys = CommaTextToList(f->GetCustomProp(QStringLiteral("LookupKeys")));
                const bool quoted = isStringType(f->DataType);
                for (int v = 0; v < values.size(); ++v) {
                    if (v >= keys.size())
                        break;
                    // The key is a value put into SQL text: a literal for a
                    // string field, and for any key that is no number.
                    QString key = keys[v].trimmed();
                    bool number = false;
                    key.toDouble(&number);
                    if (quoted || !number)
                        key = QuotedStr(key);
                    QObject::connect(entry->addAction(access ? access->GetLangText(values[v]) : values[v]),
                                     &QAction::triggered, Menu, [insert = Actions.Insert, key] {
                                         if (insert)
                                             insert(key);
                                     });
                }
            }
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
    if (Actions.ChooseActiveFilter && GetActiveFiltersSet() && GetActiveFiltersSet()->GetCount() > 0)
        QObject::connect(Menu->addAction(h.LC1->GetConst(57)), &QAction::triggered, Menu,
                         [choose = Actions.ChooseActiveFilter, insertText] {
                             QString name, table, field;
                             if (choose(name, table, field) && !name.isEmpty())
                                 insertText(StatActiveFilterParam(name, table, field));
                         });
    if (Actions.ChooseTableField)
        QObject::connect(Menu->addAction(h.LC1->GetConst(60)), &QAction::triggered, Menu,
                         [choose = Actions.ChooseTableField, insertText] {
                             QString table, field;
                             if (choose(table, field) && !table.isEmpty() && !field.isEmpty())
                                 insertText(QStringLiteral(":<") + table + QLatin1Char('.') + field + QLatin1Char('>'));
                         });
    if (Actions.ChooseTable)
        QObject::connect(Menu->addAction(GetOrvLocalData()->System->GetConstByName(QStringLiteral("CurSelection"))),
                         &QAction::triggered, Menu, [choose = Actions.ChooseTable, insertText] {
                             QString table;
                             if (choose(table) && !table.isEmpty())
                                 insertText(QLatin1Char(':') + CurrentSelectionParamName(table));
                         });
    if (Actions.ChooseTable || Actions.ChooseRecordCode) {
        QMenu *res = Menu->addMenu(h.LC1->GetConst(66));
        if (Actions.ChooseTable)
            QObject::connect(res->addAction(h.LC1->GetConst(67)), &QAction::triggered, Menu,
                             [choose = Actions.ChooseTable, insertText] {
                                 QString table;
                                 if (choose(table) && !table.isEmpty())
                                     insertText(table);
                             });
        if (Actions.ChooseRecordCode)
            QObject::connect(res->addAction(h.LC1->GetConst(69)), &QAction::triggered, Menu,
                             [choose = Actions.ChooseRecordCode, insertText] {
                                 QString code;
                                 if (choose(code) && !code.isEmpty())
                                     insertText(QLatin1Char('^') + code);
                             });
    }
    const auto &macros = macrosOf(h);
    QMenu *m = Menu->addMenu(h.LC1->GetConst(50));
    for (const auto &[code, lib] : macros) {
        const QString text = code + QStringLiteral("()");
        QObject::connect(m->addAction(lib.isEmpty() ? code : lib), &QAction::triggered, Menu,
                         [insertText, text] { insertText(text); });
    }
    if (Actions.SetupMacros && access && access->IsAdministrator()) {
        m->addSeparator();
        QObject::connect(m->addAction(h.LC1->GetConst(51)), &QAction::triggered, Menu,
                         [setup = Actions.SetupMacros, &h] {
                             setup();
                             forgetMacros(h);
                         });
    }
    if (lookups)
        Menu->addMenu(lookups);
}
