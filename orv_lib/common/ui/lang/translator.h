#pragma once
// The translation rules of the widgets: which text of which widget is
// translated under which item key (the keys of the language files):
//   QMenu (menu item)            title under Name
//   QPushButton, QToolButton     text when not empty; hint if set
//   QLabel                       text; hint if set
//   TForm (the form itself)      window title under the empty key; hint if set
//   QGroupBox                    title; hint if set
//   QCheckBox                    text when not empty; hint if set
//   QRadioButton                 text; hint if set
//   QLineEdit                    hint
//   QComboBox                    item i under Name_i<i>; hint if set
//   QFrame (panel)               hint if set
//   QPlainTextEdit/QTextEdit     named AllLabels: line i under Name_i<i>; hint if set
//   QTableView (grid)            column title i under Name.Columns.Items[i].Title.Caption; hint
//   QTabBar                      tab i under Name.Tabs.Strings[i]; hint
//   QTabWidget (page control)    page under Name.Pages[<page name>].Caption; hint
//   QFileDialog                  title under Name, filters under Name_FILTER
//   QTreeView (list view)        column i under Name.Columns.Items[i].Caption; hint
//   QAction                      text under Name, tool tip under Name_HINT
// Hints are tool tips under Name_HINT.  A button whose action is set keeps
// the action's texts.  Fonts follow the language (MS Sans Serif becomes
// Arial; with ForceRussian, trees, lists and tabs get the Baltica font).

#include "orv_lib/common/lang/langproc.h"

#include <QtGui/QFont>
#include <QtGui/QKeySequence>

class QWidget;

void InstallWidgetTranslationRules();
bool TranslateWidgetProperties(TComponentTranslator *translator);
bool HasActionCaption(const QObject *component);
// The language's font adjustment of a component's font; nothing without a
// language or for the symbol fonts.  True when the font changed.
bool AdjustLanguageFont(TKeyLanguage *language, QObject *component, QFont &font);
void ApplyForcedRussianFont(QWidget *control, QFont &font);
// " (" + the shortcut's text + ")", empty for no shortcut.
QString ShortCutCaptionSuffix(const QKeySequence &shortCut);
