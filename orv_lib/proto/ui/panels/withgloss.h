#pragma once
// TWithGlossForm: the common base of the list windows and the record
// editors.  It carries the places where a text glossary could be attached
// to a window's data controls; no glossary is built into this system, so
// the places do nothing: GlossaryEnabled answers false, InitGlossary and
// RegisterGlossaryControl ignore what they get.

#include "orv_lib/proto/ui/forms/customform.h"

struct TGlossaryControlInfo;

class TWithGlossForm : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TWithGlossForm, TorvCustomForm)
public:
    explicit TWithGlossForm(QWidget *Owner = nullptr);

    // Whether the window offers the glossary now.
    virtual bool GlossaryEnabled() { return false; }
};

// Called by a record editor when its window is created.
void InitGlossary(TWithGlossForm *Form);
// Called by the record panel for every data control it makes on a window
// derived from TWithGlossForm.
void RegisterGlossaryControl(TWithGlossForm *Form, QWidget *Control, const TGlossaryControlInfo &Info);

// Registers the class with the form factory (start-up).
void InstallWithGlossForm();
