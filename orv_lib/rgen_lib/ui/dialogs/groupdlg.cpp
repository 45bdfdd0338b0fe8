/*
 * Builds four modal forms in code with Qt widgets and runs them for the grouping of a report. A
 * runner at the end of the file creates the form, fills its controls, shows it and takes the
 * values back only when the result is 1. The group and subtotal-line forms edit a Working object,
 * which the runner assigns to the real one after OK. The single-subtotal form holds font, colour
 * and conditions in members and writes straight into the subtotal after OK, while the date-key
 * form has nothing but its widgets. Font and colour buttons go through replaceable chooser
 * functions, and their results bypass the controls.
 */
#include "orv_lib/rgen_lib/ui/dialogs/groupdlg.h"

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/colordialog.h"
#include "orv_lib/rgen_lib/ui/dialogs/condeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"

#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace groupdlg_cpp {

// Captions and object names are decoded differently in these helpers: captions hold accents, so
// they are read as UTF-8, and reading "é" as Latin-1 would show two characters. Object names are
// plain ASCII identifiers. The parent given here owns the widget, so the pointers kept in the
// forms' fields are never deleted by hand.
QGroupBox *box(QWidget *parent, const char *name, const char *title)
{
    auto *g = new QGroupBox(QString::fromUtf8(title), parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

QLineEdit *edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox *check(QWidget *parent, const char *name, const char *text)
{
    auto *c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// A " Police " box: the sample and its "..." button.
QGroupBox *fontBox(QWidget *parent, const char *name, QLabel *&sample, QPushButton *&button, const char *sampleName,
                   const char *buttonName, int tag)
{
    // The sample and button come back through references to pointers, so a form passes its own
    // fields and they are set once the call returns. Connecting a button before its box is built
    // would use an unset pointer.
    QGroupBox *g = box(parent, name, " Police ");
    auto *row = new QHBoxLayout(g);
    sample = new QLabel(g);
    sample->setObjectName(QString::fromLatin1(sampleName));
    sample->setMinimumSize(120, 24);
    button = new QPushButton(QStringLiteral("..."), g);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setFixedWidth(28);
    // The tag travels with the button as a dynamic property, which lets one click handler serve
    // several font buttons. TGroupDialog reads it back to choose the font; the other forms pass 0
    // and do not read it.
    button->setProperty("tag", tag);
    row->addWidget(sample, 1);
    row->addWidget(button);
    return g;
}

// A " Couleur " box: the colour box and its "..." button.
QGroupBox *colorBox(QWidget *parent, const char *name, TColorBox *&colorBox, QPushButton *&button,
                    const char *boxName, const char *buttonName)
{
    QGroupBox *g = box(parent, name, " Couleur ");
    auto *row = new QHBoxLayout(g);
    // Inside this body colorBox means the reference parameter, which hides the function of the
    // same name. The new box therefore lands in the caller's field.
    colorBox = new TColorBox(g);
    colorBox->setObjectName(QString::fromLatin1(boxName));
    button = new QPushButton(QStringLiteral("..."), g);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setFixedWidth(28);
    row->addWidget(colorBox, 1);
    row->addWidget(button);
    return g;
}

// Returns a row without a parent layout; the caller has to add it to its outer layout, which then
// takes ownership. The buttons belong to parent from the start. No click is connected here,
// because what OK must do before closing differs between the forms.
QHBoxLayout *okCancel(QWidget *parent, QPushButton *&ok, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("OK"), parent);
    ok->setObjectName(QStringLiteral("btnOk"));
    // As the default button, OK is also triggered by Enter from a text field of the dialog.
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Annuler"), parent);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace groupdlg_cpp

TRptFontChooser DefaultRptFontChooser()
{
    return [](QWidget *parent, TRptFont &font) {
        // The picker works on a converted copy, so a cancel returns false with the caller's font
        // untouched. Callers depend on this when they hand over a font of their Working object
        // directly.
        QFont f = RptFontToQFont(font);
        if (!PickFont(f, parent))
            return false;
        QFontToRptFont(f, font);
        return true;
    };
}

TRptColorChooser DefaultRptColorChooser()
{
    return [](QWidget *parent, TRptColor &color) {
        TOrvColorDialog dlg(parent);
        // The dialog starts from the current colour and the caller's value is written only after
        // OK. TSubPropertyForm::SelectColor ignores the returned flag and relies on that.
        dlg.Color = color;
        if (!dlg.Execute())
            return false;
        color = dlg.Color;
        return true;
    };
}

// ------------------------------------------------------------------ group

TGroupDialog::TGroupDialog(QWidget *parent) : TRptModalForm(parent)
{
    using namespace groupdlg_cpp;
    setObjectName(QStringLiteral("GroupDialog"));
    setWindowTitle(QStringLiteral("Propriétés du groupe"));
    auto *outer = new QVBoxLayout(this);

    QGroupBox *title = box(this, "gbTitle", " Titre du groupe ");
    auto *tg = new QGridLayout(title);
    CaptionTextEdt = edit(title, "CaptionTextEdt");
    auto *textLbl = new QLabel(QStringLiteral("Texte :"), title);
    textLbl->setBuddy(CaptionTextEdt);
    tg->addWidget(textLbl, 0, 0);
    tg->addWidget(CaptionTextEdt, 0, 1, 1, 2);
    tg->addWidget(fontBox(title, "gbTitleFont", TitleFontLbl, TitleFontBtn, "TitleFontLbl", "TitleFontBtn", 0), 1, 0,
                  1, 2);
    tg->addWidget(colorBox(title, "gbTitleColor", TitleColorBox, TitleColorBtn, "TitleColorBox", "TitleColorBtn"), 1,
                  2);
    GroupTitleAlign = new TAlignPanel(title);
    GroupTitleAlign->setObjectName(QStringLiteral("GroupTitleAlign"));
    tg->addWidget(GroupTitleAlign, 2, 0, 1, 3);
    tg->setColumnStretch(1, 1);
    outer->addWidget(title);

    QGroupBox *options = box(this, "gbOptions", " Options ");
    auto *og = new QGridLayout(options);
    PageBreakBox = check(options, "PageBreakBox", "Saut de page entre les éléments");
    ShowValuesBox = check(options, "ShowValuesBox", "Afficher les champs dans le titre");
    EntireGroupBox = check(options, "EntireGroupBox", "Groupe sur la même page");
    DescCheckBox = check(options, "DescCheckBox", "Trier par ordre décroissant");
    og->addWidget(PageBreakBox, 0, 0);
    og->addWidget(ShowValuesBox, 0, 1);
    og->addWidget(EntireGroupBox, 1, 0);
    og->addWidget(DescCheckBox, 1, 1);
    SRulesEdt = edit(options, "SRulesEdt");
    auto *rulesLbl = new QLabel(QStringLiteral("Formule de tri :"), options);
    rulesLbl->setBuddy(SRulesEdt);
    og->addWidget(rulesLbl, 2, 0);
    og->addWidget(SRulesEdt, 2, 1);
    outer->addWidget(options);

    QGroupBox *first = box(this, "gbFirst", " Afficher que les premiers éléments ");
    auto *fg = new QGridLayout(first);
    SNumEdt = edit(first, "SNumEdt");
    SNumEdt->setFixedWidth(60);
    OtherTextEdt = edit(first, "OtherTextEdt");
    OtherTTEdt = edit(first, "OtherTTEdt");
    // The array copies the pointers, so the three edits must be created before it. A row's index
    // is also its grid row: the label goes in column 0 and the edit in column 1.
    const struct {
        QLineEdit *e;
        const char *label;
    } rows[] = {{SNumEdt, "Nombre d'éléments :"},
                {OtherTextEdt, "Regroupper sous le nom :"},
                {OtherTTEdt, "Texte dans le sous-total :"}};
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(QString::fromUtf8(rows[i].label), first);
        l->setBuddy(rows[i].e);
        fg->addWidget(l, i, 0);
        fg->addWidget(rows[i].e, i, 1, Qt::AlignLeft);
    }
    OtherTextEdt->setMinimumWidth(160);
    OtherTTEdt->setMinimumWidth(160);
    // Tags 1 and 2 are the values SelectFont expects for these buttons. The grid rows 1 and 2 put
    // the font boxes beside the text each one styles: OtherTextEdt in row 1, OtherTTEdt in row 2.
    fg->addWidget(fontBox(first, "gbOtherTitleFont", OtherTitleFontLbl, OtherTitleFontBtn, "OtherTitleFontLbl",
                          "OtherTitleFontBtn", 1),
                  1, 2);
    fg->addWidget(fontBox(first, "gbOtherTotalFont", OtherTotalFontLbl, OtherTotalFontBtn, "OtherTotalFontLbl",
                          "OtherTotalFontBtn", 2),
                  2, 2);
    fg->setColumnStretch(2, 1);
    outer->addWidget(first);
    outer->addLayout(okCancel(this, btnOk, btnCancel));

    // The lambda captures b by value, since the loop variable is gone when a click arrives. The
    // tag is read at click time.
    for (QPushButton *b : {TitleFontBtn, OtherTitleFontBtn, OtherTotalFontBtn})
        connect(b, &QPushButton::clicked, this, [this, b] { SelectFont(b->property("tag").toInt()); });
    connect(TitleColorBtn, &QPushButton::clicked, this, [this] { SelectColor(); });
    // The controls are stored before the form closes, because EditGroupProperties reads Working
    // and not the widgets. Cancel skips the store, and fonts or colours already changed in Working
    // are dropped along with the form.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        Exchange(true);
        CloseWith(1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
}

// Defined here because the header only forward-declares TRptGroupInfo, and destroying the
// unique_ptr needs the complete type. An inline default in the header would not compile for users
// that lack it.
TGroupDialog::~TGroupDialog() = default;

TGroupDialog *TGroupDialog::Create(QWidget *owner, TRptSource *source)
{
    RegisterFormClass<TGroupDialog>();
    TGroupDialog *form = CreateForm<TGroupDialog>(owner);
    form->Source = source;
    // Working exists only after this line. A form made with the constructor alone has it null, and
    // Exchange, SelectFont and SelectColor dereference it without a check.
    form->Working = std::make_unique<TRptGroupInfo>(source);
    return form;
}

void TGroupDialog::LoadGroup(const TRptGroupInfo &group)
{
    // The test allows a caller to change Working in place and pass it back just to refresh the
    // controls, without assigning the object to itself.
    if (&group != Working.get())
        Working->Assign(group);
    Exchange(false);
}

// Redraws the three samples together, so SelectFont need not know which label belongs to the tag
// it was given.
void TGroupDialog::showSamples()
{
    ShowRptFontSample(TitleFontLbl, Working->Font);
    ShowRptFontSample(OtherTitleFontLbl, Working->OtherFont);
    ShowRptFontSample(OtherTotalFontLbl, Working->SubTotals.OtherFont);
}

// With store false, copies Working to the controls; with store true, copies the controls back. The
// two halves must name the same fields: one missing from the second half would show its value but
// lose the user's edit.
void TGroupDialog::Exchange(bool store)
{
    TRptGroupInfo &g = *Working;
    if (!store) {
        GroupTitleAlign->SetValue(g.HorAlignment);
        CaptionTextEdt->setText(g.Text);
        PageBreakBox->setChecked(g.PageBreak);
        EntireGroupBox->setChecked(g.EntireGroup);
        ShowValuesBox->setChecked(g.ShowValues);
        DescCheckBox->setChecked(g.Descending);
        OtherTextEdt->setText(g.OtherTitle);
        SRulesEdt->setText(g.SortRules);
        OtherTTEdt->setText(g.OtherTitleTotal);
        SNumEdt->setText(IntToStr(g.SelectNumber));
        showSamples();
        TitleColorBox->SetColor(g.Color);
        return;
    }
    // Fonts and the title colour are absent from this half on purpose of design: SelectFont and
    // SelectColor have already written them into Working when the chooser returned.
    g.HorAlignment = GroupTitleAlign->Value();
    g.Text = CaptionTextEdt->text();
    g.PageBreak = PageBreakBox->isChecked();
    g.EntireGroup = EntireGroupBox->isChecked();
    g.ShowValues = ShowValuesBox->isChecked();
    g.Descending = DescCheckBox->isChecked();
    g.OtherTitle = OtherTextEdt->text();
    g.SortRules = SRulesEdt->text();
    g.OtherTitleTotal = OtherTTEdt->text();
    // Text that is not a number keeps the previous count. With SelectNumber at 5, " 12 " is
    // trimmed and stores 12, while "abc" or an empty field leaves 5. The range is not checked
    // here, so a negative number is stored as typed.
    g.SelectNumber = StrToIntDef(SNumEdt->text().trimmed(), g.SelectNumber);
}

void TGroupDialog::SelectFont(int tag)
{
    // Any tag other than 0 or 1 selects the font of the others' subtotal. The reference points
    // into Working, so the chooser edits that font in place and must leave it alone when it
    // returns false.
    TRptFont &font = tag == 0 ? Working->Font : tag == 1 ? Working->OtherFont : Working->SubTotals.OtherFont;
    if (OnSelectFont && OnSelectFont(this, font))
        showSamples();
}

void TGroupDialog::SelectColor()
{
    // An empty chooser function is tested first, since calling an empty std::function throws. The
    // box is repainted only after the chooser reports OK.
    if (OnSelectColor && OnSelectColor(this, Working->Color))
        TitleColorBox->SetColor(Working->Color);
}

// ------------------------------------------------------------------ subtotal

TTotalDialog::TTotalDialog(QWidget *parent) : TRptModalForm(parent), Color(static_cast<TRptColor>(0x80000005u))
{
    using namespace groupdlg_cpp;
    setObjectName(QStringLiteral("TotalDialog"));
    setWindowTitle(QStringLiteral("Propriétés du sous-total"));
    auto *outer = new QVBoxLayout(this);

    QGroupBox *options = box(this, "gbOptions", " Options ");
    auto *og = new QGridLayout(options);
    ExpressionEdt = edit(options, "ExpressionEdt");
    PictEdt = new QComboBox(options);
    PictEdt->setObjectName(QStringLiteral("PictEdt"));
    PictEdt->setEditable(true);
    eNewLineFormat = edit(options, "eNewLineFormat");
    // The widget type is QWidget because the rows mix line edits with a combo box. The fields span
    // columns 1 and 2, as column 2 is needed further down for the conditional formatting button.
    const struct {
        QWidget *w;
        const char *label;
    } rows[] = {{ExpressionEdt, "Formule du sous-total :"}, {PictEdt, "Masque :"}, {eNewLineFormat, "Libellé : "}};
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(QString::fromUtf8(rows[i].label), options);
        l->setBuddy(rows[i].w);
        og->addWidget(l, i, 0);
        og->addWidget(rows[i].w, i, 1, 1, 2);
    }
    ExSortCheckBox = check(options, "ExSortCheckBox", "Trier les éléments du groupe par ce sous-total");
    cbNewLine = check(options, "cbNewLine", "Editer sur une ligne entière");
    og->addWidget(ExSortCheckBox, 3, 0, 1, 3);
    og->addWidget(cbNewLine, 4, 0, 1, 3);
    SubTotalAlign = new TAlignPanel(options);
    SubTotalAlign->setObjectName(QStringLiteral("SubTotalAlign"));
    btnTotalFormatting = new QToolButton(options);
    btnTotalFormatting->setObjectName(QStringLiteral("btnTotalFormatting"));
    btnTotalFormatting->setToolTip(QStringLiteral("Условное форматирование ячеек c подсуммами"));
    og->addWidget(SubTotalAlign, 5, 0, 1, 2);
    og->addWidget(btnTotalFormatting, 5, 2, Qt::AlignRight);
    og->setColumnStretch(1, 1);
    outer->addWidget(options);

    QGroupBox *column = box(this, "gbColumn", " Sous-total pour une colonne ");
    auto *cl = new QHBoxLayout(column);
    cl->addWidget(fontBox(column, "gbFieldFont", FieldFontLbl, FieldFontBtn, "FieldFontLbl", "FieldFontBtn", 0), 1);
    cl->addWidget(colorBox(column, "gbFieldColor", FieldColorBox, FieldColorBtn, "FieldColorBox", "FieldColorBtn"));
    outer->addWidget(column);
    outer->addLayout(okCancel(this, btnOk, btnCancel));

    // Gives the button its initial icon while Conditions is still empty; ExchangeTotal refreshes
    // it after loading a subtotal.
    updateConditionImage();
    // Font is the dialog's own member, so a choice here reaches the subtotal only through
    // ExchangeTotal(true). The colour handler below works the same way.
    connect(FieldFontBtn, &QPushButton::clicked, this, [this] {
        if (OnSelectFont && OnSelectFont(this, Font))
            ShowRptFontSample(FieldFontLbl, Font);
    });
    connect(FieldColorBtn, &QPushButton::clicked, this, [this] {
        if (OnSelectColor && OnSelectColor(this, Color))
            FieldColorBox->SetColor(Color);
    });
    connect(btnTotalFormatting, &QToolButton::clicked, this, [this] { EditConditions(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
}

TTotalDialog::~TTotalDialog() = default;

TTotalDialog *TTotalDialog::Create(QWidget *owner, TRptSource *source)
{
    RegisterFormClass<TTotalDialog>();
    TTotalDialog *form = CreateForm<TTotalDialog>(owner);
    form->Source = source;
    // A null source is accepted and leaves the mask list empty. The box is editable, so a mask can
    // still be typed.
    if (source)
        form->PictEdt->addItems(source->NumericPictures);
    return form;
}

void TTotalDialog::checkExpression() const
{
    // Blanks alone count as empty: "   " trims to nothing and raises. The trimming serves the test
    // only, and ExchangeTotal stores the formula with its blanks.
    if (ExpressionEdt->text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Expression empty."));
}

void TTotalDialog::updateConditionImage()
{
    // The index is also kept as a property, so the state can be read from the button, which a
    // QIcon does not reveal. With no conditions it is 0; with one or more it is 1.
    const int image = Conditions.Count() > 0 ? 1 : 0;
    btnTotalFormatting->setIcon(LayoutConditionIcon(image));
    btnTotalFormatting->setProperty("imageIndex", image);
}

void TTotalDialog::ExchangeTotal(bool store, TRptSubTotalInfo *total)
{
    if (!store) {
        SubTotalAlign->SetValue(total->HorAlignment);
        ExpressionEdt->setText(total->Expression);
        PictEdt->setEditText(total->Picture);
        Font = total->Font;
        Color = total->Color;
        // The sort rule is a pointer in the owning list, so at most one subtotal of a list can be
        // the rule. The box is ticked only if that pointer is this very subtotal, and stays clear
        // for a subtotal without a list.
        ExSortCheckBox->setChecked(total->OwnerList && total->OwnerList->SortRule == total);
        cbNewLine->setChecked(total->NewLine);
        eNewLineFormat->setText(total->NewLineFormat);
        ShowRptFontSample(FieldFontLbl, Font);
        FieldColorBox->SetColor(Color);
        Conditions.Assign(total->ConditionFormats);
        updateConditionImage();
        return;
    }
    // Must stay ahead of the assignments: the exception then leaves the subtotal wholly unchanged
    // instead of half stored.
    checkExpression();
    total->HorAlignment = SubTotalAlign->Value();
    total->Expression = ExpressionEdt->text();
    total->Picture = PictEdt->currentText();
    total->Font = Font;
    total->Color = Color;
    // Ticking makes this subtotal the rule in place of any other. Unticking clears the rule only
    // if it was this one: with A as the rule, storing B unticked keeps A, while storing A unticked
    // leaves the list with no rule.
    if (total->OwnerList) {
        if (ExSortCheckBox->isChecked())
            total->OwnerList->SortRule = total;
        else if (total->OwnerList->SortRule == total)
            total->OwnerList->SortRule = nullptr;
    }
    total->NewLine = cbNewLine->isChecked();
    total->NewLineFormat = eNewLineFormat->text();
    // The edited list takes the target's Section before the copy, so the subtotal keeps its own
    // Section even if Assign carries that field across.
    Conditions.Section = total->ConditionFormats.Section;
    total->ConditionFormats.Assign(Conditions);
}

void TTotalDialog::OkClick()
{
    // Checks the formula while the dialog is still open, so the user can correct it. ExchangeTotal
    // repeats the check for callers that store without going through OK.
    if (RunShowingErrors([this] { checkExpression(); }))
        CloseWith(1);
}

void TTotalDialog::EditConditions()
{
    // Edits the dialog's own list, so cancelling the dialog later drops the changes too. The
    // outcome is not examined: the icon is recomputed from the list afterwards in either case.
    RunShowingErrors([this] { EditConditionFormats(Conditions, this); });
    updateConditionImage();
}

// ------------------------------------------------------------ subtotal line

TSubPropertyForm::TSubPropertyForm(QWidget *parent) : TRptModalForm(parent)
{
    using namespace groupdlg_cpp;
    setObjectName(QStringLiteral("SubPropertyForm"));
    setWindowTitle(QStringLiteral("Propriétés du sous-total"));
    auto *outer = new QVBoxLayout(this);
    QGroupBox *title = box(this, "gbTitle", " Titre du sous-total ");
    auto *tg = new QGridLayout(title);
    TitleTextEdt = edit(title, "TitleTextEdt");
    auto *textLbl = new QLabel(QStringLiteral("Texte :"), title);
    textLbl->setBuddy(TitleTextEdt);
    tg->addWidget(textLbl, 0, 0);
    tg->addWidget(TitleTextEdt, 0, 1, 1, 2);
    tg->addWidget(fontBox(title, "gbFont", FontLbl, FontBtn, "FontLbl", "FontBtn", 0), 1, 0, 1, 2);
    tg->addWidget(colorBox(title, "gbColor", SubColorBox, ColorBtn, "SubColorBox", "ColorBtn"), 1, 2);
    tg->setColumnStretch(1, 1);
    outer->addWidget(title);
    QGroupBox *options = box(this, "gbOptions", " Options ");
    auto *ov = new QVBoxLayout(options);
    SeparateBox = check(options, "SeparateBox", "Titre sur une ligne entière");
    ShowValuesBox = check(options, "ShowValuesBox", "Afficher les champs dans le titre");
    chkStartNewPage = check(options, "chkStartNewPage", "Insérer un saut de page");
    ov->addWidget(SeparateBox);
    ov->addWidget(ShowValuesBox);
    ov->addWidget(chkStartNewPage);
    outer->addWidget(options);
    outer->addLayout(okCancel(this, btnOk, btnCancel));

    connect(FontBtn, &QPushButton::clicked, this, [this] { SelectFont(); });
    connect(ColorBtn, &QPushButton::clicked, this, [this] { SelectColor(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        Exchange(true);
        CloseWith(1);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
}

// Out of line for the same reason as in TGroupDialog: Working points to a type the header only
// forward-declares.
TSubPropertyForm::~TSubPropertyForm() = default;

TSubPropertyForm *TSubPropertyForm::Create(QWidget *owner, TRptSource *source)
{
    RegisterFormClass<TSubPropertyForm>();
    TSubPropertyForm *form = CreateForm<TSubPropertyForm>(owner);
    form->Source = source;
    // source must not be null here, because its SubTotalFont is addressed directly.
    // TTotalDialog::Create, by contrast, accepts a null source.
    form->Working = std::make_unique<TRptSubTotalList>(source, &source->SubTotalFont);
    return form;
}

void TSubPropertyForm::LoadTotals(const TRptSubTotalList &list)
{
    // Skips the copy when the list is Working itself, so the call can serve as a plain refresh of
    // the controls.
    if (&list != Working.get())
        Working->Assign(list);
    Exchange(false);
}

void TSubPropertyForm::Exchange(bool store)
{
    TRptSubTotalList &l = *Working;
    if (!store) {
        TitleTextEdt->setText(l.Text);
        ShowValuesBox->setChecked(l.ShowValues);
        SeparateBox->setChecked(l.SeparateCaption);
        chkStartNewPage->setChecked(l.StartNewPage);
        ShowRptFontSample(FontLbl, l.Font);
        SubColorBox->SetColor(l.Color);
        return;
    }
    // Only the text and the three flags are read back; font and colour are already in Working
    // through SelectFont and SelectColor.
    l.Text = TitleTextEdt->text();
    l.ShowValues = ShowValuesBox->isChecked();
    l.SeparateCaption = SeparateBox->isChecked();
    l.StartNewPage = chkStartNewPage->isChecked();
}

void TSubPropertyForm::SelectFont()
{
    // The chooser gets a local copy, so Working keeps its font even if a replacement chooser
    // alters the argument and then returns false.
    TRptFont font = Working->Font;
    if (OnSelectFont && OnSelectFont(this, font)) {
        Working->Font = font;
        ShowRptFontSample(FontLbl, Working->Font);
    }
}

void TSubPropertyForm::SelectColor()
{
    // The chooser writes into Working directly and the box is then set from it whatever the
    // answer. After a cancel in the default chooser the colour is unchanged and the box simply
    // shows it again.
    if (OnSelectColor)
        OnSelectColor(this, Working->Color);
    SubColorBox->SetColor(Working->Color);
}

// ------------------------------------------------------------------ date key

TCastDataDlg::TCastDataDlg(QWidget *parent) : TRptModalForm(parent)
{
    setObjectName(QStringLiteral("CastDataDlg"));
    setWindowTitle(QStringLiteral("Propriétés du champ"));
    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *maskLbl = new QLabel(QStringLiteral("Masque :"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(180);
    ComboBox1->addItems({QStringLiteral("yyyy"), QStringLiteral("mm yyyy"), QStringLiteral("mmm yyyy"),
                         QStringLiteral("mm"), QStringLiteral("mmm"), QStringLiteral("dd mm hh:mm"),
                         QStringLiteral("dd mm hh:mm:ss"), QStringLiteral("dd mmm hh:mm"),
                         QStringLiteral("dd mmm hh:mm:ss"), QStringLiteral("dd mm yy hh:mm"),
                         QStringLiteral("dd mm yy hh:mm:ss"), QStringLiteral("dd mmm yyyy hh:mm"),
                         QStringLiteral("dd mmm yyyy hh:mm:ss")});
    // Adding items to an empty combo box selects the first one. Clearing the selection keeps
    // "yyyy" from appearing as if it had been chosen before a mask is set.
    ComboBox1->setCurrentIndex(-1);
    maskLbl->setBuddy(ComboBox1);
    row->addWidget(maskLbl);
    row->addWidget(ComboBox1, 1);
    outer->addLayout(row);
    CheckBox1 = new QCheckBox(QStringLiteral("Afficher ce champ dans le titre"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    outer->addWidget(CheckBox1);
    outer->addLayout(groupdlg_cpp::okCancel(this, btnOk, btnCancel));
    // Nothing is stored on closing: this form has no Working object, and EditDateKey reads the
    // widgets once ShowModal has returned.
    connect(btnOk, &QPushButton::clicked, this, [this] { CloseWith(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
}

TCastDataDlg *TCastDataDlg::Create(QWidget *owner)
{
    RegisterFormClass<TCastDataDlg>();
    return CreateForm<TCastDataDlg>(owner);
}

// ------------------------------------------------------------------ runners

bool EditGroupProperties(TRptGroupInfo *group, QWidget *parent)
{
    // The unique_ptr deletes the form on every return path, although it may have a Qt parent; a
    // destroyed child removes itself from its parent. group must not be null, as its Source is
    // read at once.
    std::unique_ptr<TGroupDialog> dlg(TGroupDialog::Create(parent, group->Source));
    dlg->LoadGroup(*group);
    if (dlg->ShowModal() != 1)
        return false;
    // The group changes in this one step, so a cancel or any result other than 1 leaves it as it
    // was.
    group->Assign(*dlg->Working);
    return true;
}

bool EditSubTotal(TRptSubTotalInfo *total, QWidget *parent)
{
    std::unique_ptr<TTotalDialog> dlg(TTotalDialog::Create(parent, total->Source));
    dlg->ExchangeTotal(false, total);
    if (dlg->ShowModal() != 1)
        return false;
    // Reads the controls after the dialog has closed, which works because the form lives until dlg
    // goes out of scope. OkClick has already refused an empty formula, so the check inside passes
    // on this path.
    dlg->ExchangeTotal(true, total);
    return true;
}

bool EditSubTotalLine(TRptSubTotalList *list, QWidget *parent)
{
    std::unique_ptr<TSubPropertyForm> dlg(TSubPropertyForm::Create(parent, list->Source));
    // Fills Working and the controls before the form is shown; the list itself is next touched by
    // the Assign after OK.
    dlg->LoadTotals(*list);
    if (dlg->ShowModal() != 1)
        return false;
    list->Assign(*dlg->Working);
    return true;
}

bool EditDateKey(QString &mask, bool &showInTitle, QWidget *parent)
{
    std::unique_ptr<TCastDataDlg> dlg(TCastDataDlg::Create(parent));
    // setEditText shows the mask even when it is not among the listed ones, so a custom mask
    // survives an OK without edits.
    dlg->ComboBox1->setEditText(mask);
    dlg->CheckBox1->setChecked(showInTitle);
    if (dlg->ShowModal() != 1)
        return false;
    // Both references are written only after OK. The mask is returned as typed, neither trimmed
    // nor checked, so an empty text comes back as an empty mask.
    mask = dlg->ComboBox1->currentText();
    showInTitle = dlg->CheckBox1->isChecked();
    return true;
}
