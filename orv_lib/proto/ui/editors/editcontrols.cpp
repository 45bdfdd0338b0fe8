#include "orv_lib/proto/ui/editors/editcontrols.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/controls/extedit.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QMetaProperty>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace editcontrols_cpp {

QMetaProperty findProperty(const QObject *o, const char *name)
{
    const int i = o->metaObject()->indexOfProperty(name);
    return i >= 0 ? o->metaObject()->property(i) : QMetaProperty();
}

// The control's read-only switch: the data-aware "ReadOnly" first.
QMetaProperty readOnlyProperty(const QObject *o)
{
    for (const char *n : {"ReadOnly", "readOnly"}) {
        const QMetaProperty p = findProperty(o, n);
        if (p.isValid() && p.isWritable() && p.metaType().id() == QMetaType::Bool)
            return p;
    }
    return QMetaProperty();
}

// Controls that take the read-only or editable colour.
bool takesColour(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QDateTimeEdit *>(w) || qobject_cast<const TorvExtDBEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w);
}

void colour(QWidget *w, bool ReadOnly)
{
    ApplyControlColor(w, ReadOnly);
    if (auto *ext = qobject_cast<TorvExtDBEdit *>(w))
        ApplyControlColor(ext->Edit(), ReadOnly);
}

// Controls whose children are walked (the forms and panels of the form).
bool isContainer(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
        qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
        qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTextEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const TorvExtControl *>(w))
        return false;
    return true;
}

void walk(QWidget *Parent, bool ReadOnly, QWidget *Form, bool WithToolbars, const QList<QWidget *> &Exclusions,
          bool WithPlain);

void visit(QWidget *w, bool ReadOnly, QWidget *Form, bool WithToolbars, const QList<QWidget *> &Exclusions,
           bool WithPlain)
{
    if (Exclusions.contains(w) || w->isWindow())
        return;
    if (!IsDataControl(w)) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (QWidget *page = tabs->widget(i); page && !Exclusions.contains(page))
                    walk(page, ReadOnly, Form, WithToolbars, Exclusions, WithPlain);
            return;
        }
        if (auto *bar = qobject_cast<QToolBar *>(w)) {
            if (!WithToolbars)
                return;
            // The buttons of the bar's actions follow their actions.
            QList<QWidget *> skipped = Exclusions;
            for (QAction *a : bar->actions()) {
                if (a->isSeparator())
                    continue;
                if (WithPlain)
                    SetPlainControlReadOnly(a, ReadOnly);
                if (QWidget *b = bar->widgetForAction(a); qobject_cast<QToolButton *>(b))
                    skipped << b;
            }
            walk(bar, ReadOnly, Form, WithToolbars, skipped, WithPlain);
            return;
        }
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            if (QWidget *inner = scroll->widget(); inner && !Exclusions.contains(inner))
                walk(inner, ReadOnly, Form, WithToolbars, Exclusions, WithPlain);
            return;
        }
        if (isContainer(w)) {
            walk(w, ReadOnly, Form, WithToolbars, Exclusions, WithPlain);
            return;
        }
    }
    SetDataControlReadOnly(w, ReadOnly, Form);
    if (WithPlain)
        SetPlainControlReadOnly(w, ReadOnly);
}

void walk(QWidget *Parent, bool ReadOnly, QWidget *Form, bool WithToolbars, const QList<QWidget *> &Exclusions,
          bool WithPlain)
{
    const QObjectList children = Parent->children();
    for (QObject *o : children)
        if (auto *w = qobject_cast<QWidget *>(o))
            visit(w, ReadOnly, Form, WithToolbars, Exclusions, WithPlain);
}

} // namespace editcontrols_cpp

TDataSource *ControlDataSource(const QObject *Control, bool *Has)
{
    const QMetaProperty p = Control ? editcontrols_cpp::findProperty(Control, "DataSource") : QMetaProperty();
    if (Has)
        *Has = p.isValid();
    if (!p.isValid())
        return nullptr;
    return qobject_cast<TDataSource *>(p.read(Control).value<QObject *>());
}

QString ControlDataField(const QObject *Control)
{
    const QMetaProperty p = Control ? editcontrols_cpp::findProperty(Control, "DataField") : QMetaProperty();
    return p.isValid() ? p.read(Control).toString() : QString();
}

int SetFieldControlsReadOnly(QWidget *Form, const TField *Field, bool ReadOnly)
{
    if (!Form || !Field || !Field->DataSet())
        return 0;
    int n = 0;
    for (QWidget *w : Form->findChildren<QWidget *>()) {
        const TDataSource *source = ControlDataSource(w);
        if (!source || source->DataSet() != Field->DataSet() ||
            ControlDataField(w).compare(Field->FieldName(), Qt::CaseInsensitive) != 0)
            continue;
        SetDataControlReadOnly(w, ReadOnly, Form);
        ++n;
    }
    return n;
}

bool IsDataControl(const QObject *Control)
{
    bool has = false;
    ControlDataSource(Control, &has);
    return has;
}

void ApplyReadOnly(QWidget *Parent, bool ReadOnly, QWidget *Form, bool WithToolbars,
                   const QList<QWidget *> &Exclusions, bool WithPlain)
{
    if (!Parent)
        return;
    // A control that holds no others stands for itself.
    if (IsDataControl(Parent) || !editcontrols_cpp::isContainer(Parent))
        editcontrols_cpp::visit(Parent, ReadOnly, Form, WithToolbars, Exclusions, WithPlain);
    else
        editcontrols_cpp::walk(Parent, ReadOnly, Form, WithToolbars, Exclusions, WithPlain);
}

void SetDataControlReadOnly(QWidget *Control, bool ReadOnly, QWidget *Form)
{
    if (!IsDataControl(Control))
        return;
    if (editcontrols_cpp::takesColour(Control))
        editcontrols_cpp::colour(Control, ReadOnly);
    auto *editor = qobject_cast<TDBEditForm *>(Form);
    if (auto *lookup = qobject_cast<TDBLookup *>(Control)) {
        const TDataSetState mode = editor ? editor->Mode() : CurrentEditorMode();
        lookup->SetLocked(ReadOnly || ((lookup->Options() & loOnlyNewRec) && mode != dsInsert));
        if (editor && IsTableEditorRegistered(lookup->SearchTable())) {
            QPointer<TDBEditForm> owner(editor);
            lookup->OnOpenRecord = [owner](TDBLookup *l) {
                if (owner)
                    owner->OpenLookupTable(l);
            };
        }
        return;
    }
    if (auto *combo = qobject_cast<TDBLookupComboBox *>(Control)) {
        combo->setEnabled(!ReadOnly);
        if (editor)
            editor->SetupLookupControl(combo);
        return;
    }
    if (qobject_cast<TDBValuesComboBox *>(Control)) {
        Control->setEnabled(!ReadOnly);
        return;
    }
    const QMetaProperty p = editcontrols_cpp::readOnlyProperty(Control);
    if (p.isValid())
        p.write(Control, ReadOnly);
}

void SetPlainControlReadOnly(QObject *Control, bool ReadOnly)
{
    if (!Control || IsDataControl(Control))
        return;
    if (auto *action = qobject_cast<QAction *>(Control)) {
        action->setEnabled(!ReadOnly);
        return;
    }
    auto *w = qobject_cast<QWidget *>(Control);
    if (!w)
        return;
    const bool kind = qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) ||
                      qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QAbstractButton *>(w) ||
                      qobject_cast<QAbstractItemView *>(w) || qobject_cast<QComboBox *>(w) ||
                      qobject_cast<QGroupBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
    if (!kind)
        return;
    const QMetaProperty p = editcontrols_cpp::readOnlyProperty(w);
    if (p.isValid())
        p.write(w, ReadOnly);
    else
        w->setEnabled(!ReadOnly);
    if (editcontrols_cpp::takesColour(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
        ApplyControlColor(w, ReadOnly);
}

std::function<bool()> &StickerSetupCheck()
{
    static std::function<bool()> check = [] {
        TDBAccess *a = TDBAccess::GetDefaultDBAccess();
        return a && a->IsAdministrator();
    };
    return check;
}
