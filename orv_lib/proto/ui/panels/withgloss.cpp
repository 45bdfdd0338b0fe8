/*
 * Supplies the empty bodies of the glossary hooks and registers the form class that list and
 * editor windows derive from.
 */
#include "orv_lib/proto/ui/panels/withgloss.h"

#include "orv_lib/common/ui/forms/formfactory.h"

TWithGlossForm::TWithGlossForm(QWidget *Owner) : TorvCustomForm(Owner) {}

void InitGlossary(TWithGlossForm *) {}

void RegisterGlossaryControl(TWithGlossForm *, QWidget *, const TGlossaryControlInfo &) {}

void InstallWithGlossForm() { RegisterFormClass<TWithGlossForm>(); }
