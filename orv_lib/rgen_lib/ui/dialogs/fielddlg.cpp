/*
 * Builds and runs the dialog that edits one data column of a report: title, width, fonts, colours,
 * formulas, conditional formats and row numbering. The edits go to Working, a private copy, while
 * Target is the real column it came from. SetColumn copies the column into Working and
 * FillControls shows it; StoreControls reads the controls back. OK stores into Working and closes
 * without writing to Target, whereas Navigate also copies Working into Target before it loads the
 * neighbour. Fonts, colours and condition lists are changed in Working directly by their buttons,
 * without waiting for StoreControls.
 */
#include "orv_lib/rgen_lib/ui/dialogs/fielddlg.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/colordialog.h"
#include "orv_lib/rgen_lib/ui/dialogs/condeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/enumdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"

#include <QtGui/QAction>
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

namespace fielddlg_cpp {

QIcon arrowImage(bool forward)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x50, 0xA0));
    QPolygon tri;
    // The tip lies at x = 12 for the forward arrow and at x = 4 for the backward one, on the
    // middle height y = 8 in both cases.
    if (forward)
        tri << QPoint(5, 3) << QPoint(12, 8) << QPoint(5, 13);
    else
        tri << QPoint(11, 3) << QPoint(4, 8) << QPoint(11, 13);
    p.drawPolygon(tri);
    return QIcon(pm);
}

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

QPushButton *dots(QWidget *parent, const char *name, int tag)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedWidth(28);
    // The tag tells the shared click handlers which half of the dialog the button serves: 1 for
    // the title, 0 for the data column.
    b->setProperty("tag", tag);
    return b;
}

QToolButton *conditionsButton(QWidget *parent, const char *name, const char *hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setIcon(LayoutConditionIcon(0));
    // Records which icon is showing; updateConditionImages changes the icon and this property
    // together.
    b->setProperty("imageIndex", 0);
    return b;
}

void setEditable(QLineEdit *e, bool on)
{
    // Disabling alone is not all: ShadeEdit is given the same state, so the look of the field
    // follows.
    e->setEnabled(on);
    ShadeEdit(e, on);
}

} // namespace fielddlg_cpp

TFieldDialog::TFieldDialog(QWidget *parent) : TRptModalForm(parent), LC1(new TLC(this))
{
    using namespace fielddlg_cpp;
    setObjectName(QStringLiteral("FieldDialog"));
    setWindowTitle(QStringLiteral("Propriétés de la colonne avec les données"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(8);
    setFont(arial);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=№")});
    auto *grid = new QGridLayout(this);

    // Left: the title and the data column.
    gbTitle = box(this, "gbTitle", " Titre de la colonne ");
    auto *tg = new QGridLayout(gbTitle);
    auto *titleLbl = new QLabel(QStringLiteral("Texte (utilisez | pour un sous-titre) :"), gbTitle);
    TitleNameEdt = edit(gbTitle, "TitleNameEdt");
    titleLbl->setBuddy(TitleNameEdt);
    tg->addWidget(titleLbl, 0, 0, 1, 2);
    tg->addWidget(TitleNameEdt, 1, 0, 1, 2);
    auto *tf = box(gbTitle, "gbTitleFont", " Police ");
    auto *tfl = new QHBoxLayout(tf);
    TitleFontLbl = new QLabel(tf);
    TitleFontLbl->setObjectName(QStringLiteral("TitleFontLbl"));
    TitleFontLbl->setMinimumSize(130, 24);
    TitleFontBtn = dots(tf, "TitleFontBtn", 1);
    tfl->addWidget(TitleFontLbl, 1);
    tfl->addWidget(TitleFontBtn);
    auto *tc = box(gbTitle, "gbTitleColor", " Couleur de fond ");
    auto *tcl = new QHBoxLayout(tc);
    TitleColorBox = new TColorBox(tc);
    TitleColorBox->setObjectName(QStringLiteral("TitleColorBox"));
    TitleColorBtn = dots(tc, "TitleColorBtn", 1);
    tcl->addWidget(TitleColorBox, 1);
    tcl->addWidget(TitleColorBtn);
    tg->addWidget(tf, 2, 0);
    tg->addWidget(tc, 2, 1);
    TitleAlign = new TAlignPanel(gbTitle);
    TitleAlign->setObjectName(QStringLiteral("TitleAlign"));
    tg->addWidget(TitleAlign, 3, 0, 1, 2);
    grid->addWidget(gbTitle, 0, 0);

    gbColumn = box(this, "gbColumn", " Colonne avec les données ");
    auto *cg = new QGridLayout(gbColumn);
    auto *widthLbl = new QLabel(QStringLiteral("Largeur  (cm) :"), gbColumn);
    WidthEdt = edit(gbColumn, "WidthEdt");
    WidthEdt->setFixedWidth(60);
    widthLbl->setBuddy(WidthEdt);
    UseLocaleSeparator(WidthEdt);
    lblRightMarginOffset = new QLabel(QStringLiteral("Отступ справа, см"), gbColumn);
    lblRightMarginOffset->setObjectName(QStringLiteral("lblRightMarginOffset"));
    edRightMarginOffset = edit(gbColumn, "edRightMarginOffset");
    edRightMarginOffset->setFixedWidth(60);
    edRightMarginOffset->setToolTip(
        QStringLiteral("Расстояние, которое будет вычитаться из ширины столбца при разбиении содержимого на строки"));
    lblRightMarginOffset->setBuddy(edRightMarginOffset);
    // Off until cbWrapText is ticked; updateWrap switches the label and the edit together.
    lblRightMarginOffset->setEnabled(false);
    edRightMarginOffset->setEnabled(false);
    UseLocaleSeparator(edRightMarginOffset);
    cg->addWidget(widthLbl, 0, 0);
    cg->addWidget(WidthEdt, 0, 1);
    cg->addWidget(lblRightMarginOffset, 0, 2);
    cg->addWidget(edRightMarginOffset, 0, 3);
    auto *ffb = box(gbColumn, "gbFieldFont", " Police ");
    auto *ffl = new QHBoxLayout(ffb);
    FieldFontLbl = new QLabel(ffb);
    FieldFontLbl->setObjectName(QStringLiteral("FieldFontLbl"));
    FieldFontLbl->setMinimumSize(130, 24);
    FieldFontBtn = dots(ffb, "FieldFontBtn", 0);
    ffl->addWidget(FieldFontLbl, 1);
    ffl->addWidget(FieldFontBtn);
    auto *fcb = box(gbColumn, "gbFieldColor", " Couleur de fond ");
    auto *fcl = new QHBoxLayout(fcb);
    FieldColorBox = new TColorBox(fcb);
    FieldColorBox->setObjectName(QStringLiteral("FieldColorBox"));
    FieldColorBtn = dots(fcb, "FieldColorBtn", 0);
    fcl->addWidget(FieldColorBox, 1);
    fcl->addWidget(FieldColorBtn);
    cg->addWidget(ffb, 1, 0, 1, 2);
    cg->addWidget(fcb, 1, 2, 1, 2);
    FieldAlign = new TAlignPanel(gbColumn);
    FieldAlign->setObjectName(QStringLiteral("FieldAlign"));
    cbWrapText = new QCheckBox(QStringLiteral("Wrap text"), gbColumn);
    cbWrapText->setObjectName(QStringLiteral("cbWrapText"));
    cbRTF = new QCheckBox(QStringLiteral("RTF=>TXT"), gbColumn);
    cbRTF->setObjectName(QStringLiteral("cbRTF"));
    cg->addWidget(FieldAlign, 2, 0, 1, 2);
    cg->addWidget(cbWrapText, 2, 2);
    cg->addWidget(cbRTF, 2, 3);
    grid->addWidget(gbColumn, 1, 0);

    // Right: data, subtotal and grand-total formulas (or the numbering).
    pnlData = new QWidget(this);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    // SetNumbering casts the layout of pnlData to QVBoxLayout to insert the numbering panel, so
    // this must stay a vertical box layout.
    auto *dv = new QVBoxLayout(pnlData);
    dv->setContentsMargins(0, 0, 0, 0);
    gbData = box(pnlData, "gbData", " Données ");
    auto *dg = new QGridLayout(gbData);
    FieldNameEdt = edit(gbData, "FieldNameEdt");
    PictEdt = new QComboBox(gbData);
    PictEdt->setObjectName(QStringLiteral("PictEdt"));
    PictEdt->setEditable(true);
    PictEdt->setMaxVisibleItems(15);
    ExprEdt = edit(gbData, "ExprEdt");
    ProdEdt = edit(gbData, "ProdEdt");
    // One entry per grid row, in display order. The labels are plain char strings with accents,
    // hence fromUtf8 in the loop; a further entry needs the loop bound raised and the row of
    // nullRow, now 4, moved down.
    const struct {
        QWidget *w;
        const char *label;
    } rows[] = {{FieldNameEdt, "Champ :"}, {PictEdt, "Masque :"}, {ExprEdt, "Formule :"}, {ProdEdt, "Iterator :"}};
    for (int i = 0; i < 4; ++i) {
        auto *l = new QLabel(QString::fromUtf8(rows[i].label), gbData);
        l->setBuddy(rows[i].w);
        dg->addWidget(l, i, 0);
        dg->addWidget(rows[i].w, i, 1, 1, 2);
    }
    chkShowNullAs = new QCheckBox(QStringLiteral("Afficher NULL comme :"), gbData);
    chkShowNullAs->setObjectName(QStringLiteral("chkShowNullAs"));
    edShowNullAsText = edit(gbData, "edShowNullAsText");
    btnSimpleRowFormatting = conditionsButton(gbData, "btnSimpleRowFormatting", "Условное форматирование ячеек данных");
    auto *nullRow = new QHBoxLayout;
    nullRow->addWidget(chkShowNullAs);
    nullRow->addWidget(edShowNullAsText, 1);
    nullRow->addWidget(btnSimpleRowFormatting);
    dg->addLayout(nullRow, 4, 0, 1, 3);
    dg->setColumnStretch(1, 1);
    dv->addWidget(gbData);

    gbSubTotal = box(pnlData, "gbSubTotal", " Formule à mettre dans le sous-total ");
    auto *sg = new QGridLayout(gbSubTotal);
    STExprEdt = edit(gbSubTotal, "STExprEdt");
    AutoSTCheckBox = new QCheckBox(QStringLiteral("Ajouter automatiquement"), gbSubTotal);
    AutoSTCheckBox->setObjectName(QStringLiteral("AutoSTCheckBox"));
    btnGroupSumFormatting =
        conditionsButton(gbSubTotal, "btnGroupSumFormatting", "Условное форматирование ячеек групповых подсумм");
    sg->addWidget(new QLabel(QStringLiteral("Formule :"), gbSubTotal), 0, 0);
    sg->addWidget(STExprEdt, 0, 1, 1, 2);
    sg->addWidget(AutoSTCheckBox, 1, 1);
    sg->addWidget(btnGroupSumFormatting, 1, 2);
    sg->setColumnStretch(1, 1);
    dv->addWidget(gbSubTotal);

    gbGrandTotal = box(pnlData, "gbGrandTotal", "Formule à mettre dans le total général ");
    auto *gg = new QGridLayout(gbGrandTotal);
    GlbSTExprEdt = edit(gbGrandTotal, "GlbSTExprEdt");
    GLBAutoSTCheckBox = new QCheckBox(QStringLiteral("Ajouter automatiquement"), gbGrandTotal);
    GLBAutoSTCheckBox->setObjectName(QStringLiteral("GLBAutoSTCheckBox"));
    btnTotalSumFormatting =
        conditionsButton(gbGrandTotal, "btnTotalSumFormatting", "Условное форматирование ячеек итоговых подсумм");
    gg->addWidget(new QLabel(QStringLiteral("Formule :"), gbGrandTotal), 0, 0);
    gg->addWidget(GlbSTExprEdt, 0, 1, 1, 2);
    gg->addWidget(GLBAutoSTCheckBox, 1, 1);
    gg->addWidget(btnTotalSumFormatting, 1, 2);
    gg->setColumnStretch(1, 1);
    dv->addWidget(gbGrandTotal);
    dv->addStretch(1);
    grid->addWidget(pnlData, 0, 1, 2, 1);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    acPrev = new QAction(arrowImage(false), QString(), this);
    acPrev->setObjectName(QStringLiteral("acPrev"));
    acPrev->setToolTip(QStringLiteral("Appliquer les changements et passer au le champ précédent"));
    acPrev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    acNext = new QAction(arrowImage(true), QString(), this);
    acNext->setObjectName(QStringLiteral("acNext"));
    acNext->setToolTip(QStringLiteral("Appliquer les changements et passer au le champ suivant"));
    acNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // The actions belong to the dialog as well as to the tool buttons, so the shortcuts work from
    // the whole window. Since the buttons take their state from the action, disabling it in
    // UpdateNavigation turns off the button and its key at once.
    addAction(acPrev);
    addAction(acNext);
    btnPrev = new QToolButton(this);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnPrev->setDefaultAction(acPrev);
    btnNext = new QToolButton(this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefaultAction(acNext);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Annuler"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // The choosers are held in replaceable members, and the click handlers test them before the
    // call. The font goes through a QFont copy, so when PickFont returns false the column's font
    // is untouched.
    OnSelectFont = [this](TRptFont &font) {
        QFont f = RptFontToQFont(font);
        if (!PickFont(f, this))
            return false;
        QFontToRptFont(f, font);
        return true;
    };
    OnSelectColor = [this](TRptColor &color) {
        TOrvColorDialog dlg(this);
        dlg.ConfigFileName = QStringLiteral("ColorsSchema.ini");
        dlg.Color = color;
        // The colour is written back only after Execute succeeds; until then the dialog works on
        // its own copy.
        if (!dlg.Execute())
            return false;
        color = dlg.Color;
        return true;
    };

    connect(TitleNameEdt, &QLineEdit::textChanged, this, [this](const QString &text) {
        // While the column in Working has a blank name, the title is copied into the name field as
        // it is typed. Working gets the new name only in StoreControls, so the copying goes on for
        // the whole title: typing Sum gives S, Su and Sum. A column whose name field is disabled
        // is left out.
        if (Working && FieldNameEdt->isEnabled() && Working->Name().trimmed().isEmpty()) {
            FieldNameEdt->setText(text);
            // Set by hand because setText does not emit textEdited, the signal that marks a name
            // typed by the user.
            nameTyped_ = true;
        }
    });
    // textEdited, unlike textChanged, is not sent for setText, so loading a column in FillControls
    // does not count as typing.
    connect(FieldNameEdt, &QLineEdit::textEdited, this, [this] { nameTyped_ = true; });
    connect(cbWrapText, &QCheckBox::toggled, this, [this] { updateWrap(); });
    connect(chkShowNullAs, &QCheckBox::toggled, this, [this] { updateShowNull(); });
    // The button is captured by value, since the loop variable is gone by the time of a click.
    for (QPushButton *b : {TitleFontBtn, FieldFontBtn})
        connect(b, &QPushButton::clicked, this, [this, b] {
            // Working is made in Create, after this constructor has run, so the handlers cannot
            // take it for granted.
            if (!Working)
                return;
            // A reference into Working: the chosen font is in the copy at once, and StoreControls
            // has nothing to do for it.
            TRptFont &font = b->property("tag").toInt() == 1 ? Working->TitleFont : Working->DetailFont;
            if (OnSelectFont && OnSelectFont(font))
                showFontSamples();
        });
    for (QPushButton *b : {TitleColorBtn, FieldColorBtn})
        connect(b, &QPushButton::clicked, this, [this, b] {
            if (!Working)
                return;
            // The tag picks both the colour that is edited and the box that is repainted; the
            // other half stays as it is.
            const bool title = b->property("tag").toInt() == 1;
            TRptColor &color = title ? Working->TitleColor : Working->DetailColor;
            if (OnSelectColor && OnSelectColor(color))
                (title ? TitleColorBox : FieldColorBox)->SetColor(color);
        });
    connect(btnSimpleRowFormatting, &QToolButton::clicked, this, [this] { EditConditions(0); });
    connect(btnGroupSumFormatting, &QToolButton::clicked, this, [this] { EditConditions(1); });
    connect(btnTotalSumFormatting, &QToolButton::clicked, this, [this] { EditConditions(2); });
    connect(acNext, &QAction::triggered, this, [this] { Navigate(true); });
    connect(acPrev, &QAction::triggered, this, [this] { Navigate(false); });
    // OK does not close by itself: FormCloseQuery checks the name and stores the controls first,
    // and may leave the dialog open.
    connect(btnOk, &QPushButton::clicked, this, [this] { FormCloseQuery(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CloseWith(2); });
}

TFieldDialog::~TFieldDialog() = default;

TFieldDialog *TFieldDialog::Create(QWidget *owner, IFieldNavigator *navigator, TRptSource *source)
{
    RegisterFormClass<TFieldDialog>();
    TFieldDialog *form = CreateForm<TFieldDialog>(owner);
    form->Source = source;
    form->Navigator = navigator;
    // FillControls reads Working without a test, so the copy has to exist before that call. No
    // Target is set here; that is left to SetColumn, and without one the navigation buttons stay
    // hidden.
    form->Working = std::make_unique<TDataFieldInfo>(source, QStringLiteral(" "));
    form->FillControls();
    return form;
}

void TFieldDialog::SetColumn(TDataFieldInfo *column)
{
    // Working must not become its own Target: Navigate would then copy the edits onto themselves
    // and the real column would get nothing.
    if (column == Working.get())
        return;
    Target = column;
    // A null column clears Target but leaves the contents of Working as they were; the controls
    // are still refilled, which also hides the navigation.
    if (column)
        Working->Assign(*column);
    FillControls();
}

void TFieldDialog::showFontSamples()
{
    ShowRptFontSample(TitleFontLbl, Working->TitleFont);
    ShowRptFontSample(FieldFontLbl, Working->DetailFont);
}

void TFieldDialog::updateWrap()
{
    lblRightMarginOffset->setEnabled(cbWrapText->isChecked());
    edRightMarginOffset->setEnabled(cbWrapText->isChecked());
}

void TFieldDialog::updateShowNull()
{
    const bool on = chkShowNullAs->isChecked();
    // Read-only rather than disabled, so the text stays in the field and is stored even while the
    // option is off.
    edShowNullAsText->setReadOnly(!on);
    ShadeEdit(edShowNullAsText, on);
}

void TFieldDialog::updateConditionImages()
{
    // Pairs the three buttons with their lists in the order EditConditions numbers them. The icon
    // depends only on whether the list is empty: no conditions give image 0, one or more give
    // image 1.
    const struct {
        QToolButton *button;
        const TConditionFormatList *list;
    } buttons[] = {{btnSimpleRowFormatting, &Working->ConditionFormats},
                   {btnGroupSumFormatting, &Working->SubTotalsConditionFormats},
                   {btnTotalSumFormatting, &Working->GrandTotalsConditionFormats}};
    for (const auto &b : buttons) {
        const int image = b.list->Count() > 0 ? 1 : 0;
        b.button->setIcon(LayoutConditionIcon(image));
        b.button->setProperty("imageIndex", image);
    }
}

void TFieldDialog::FillControls()
{
    using fielddlg_cpp::setEditable;
    // Loads the controls from Working and brings the dependent states in line: enabled fields,
    // shading, icons, numbering and navigation. Create and SetColumn both end with it, so it must
    // overwrite whatever the previous column left behind.
    TDataFieldInfo &w = *Working;
    TitleAlign->SetValue(w.TitleHAlign);
    FieldAlign->SetValue(w.DetailHAlign);
    WidthEdt->setText(FormatFloat(QStringLiteral("0.00"), w.Width));
    edRightMarginOffset->setText(FormatFloat(QStringLiteral("0.00"), w.RightMarginOffset));
    {
        // The title's copy into the name must not fire while loading.
        const QSignalBlocker block(TitleNameEdt);
        TitleNameEdt->setText(w.Title);
    }
    FieldNameEdt->setText(w.Name());
    ExprEdt->setText(w.Expression());
    ProdEdt->setText(w.ItExpression);
    // Name, formula and iterator can be edited only for a virtual column; for the others they are
    // shown disabled, which also stops the title from being copied into the name.
    for (QLineEdit *e : {FieldNameEdt, ExprEdt, ProdEdt})
        setEditable(e, w.IsVirtual);
    // The list of the previous column is emptied first, as addItems appends. A column that is
    // neither numeric nor a date or time keeps an empty list.
    PictEdt->clear();
    // Numeric wins: the date test is made only when the column is not numeric, so at most one of
    // the two is true.
    const bool numeric = w.IsNumeric(), dateTime = !numeric && w.IsDateTime();
    // The picture lists come from Source, which is used here without a null test; a numeric or
    // date column therefore needs one.
    if (numeric)
        PictEdt->addItems(Source->NumericPictures);
    else if (dateTime)
        PictEdt->addItems(Source->DateTimePictures);
    // Must follow addItems: the first item added to an empty combo box becomes the current one and
    // would replace the text of the column's own picture.
    PictEdt->setEditText(w.Picture);
    // A disabled picture is still shown, and StoreControls still writes its text back.
    PictEdt->setEnabled(numeric || dateTime);
    {
        QPalette p = PictEdt->palette();
        // The shade is set through the palette to match the line edits that are switched off: the
        // button colour when disabled, the normal base colour otherwise.
        p.setColor(QPalette::Base, palette().color(numeric || dateTime ? QPalette::Base : QPalette::Button));
        PictEdt->setPalette(p);
    }
    AutoSTCheckBox->setChecked(w.AutoST);
    STExprEdt->setText(w.STExpression);
    GLBAutoSTCheckBox->setChecked(w.GlobalAutoST);
    GlbSTExprEdt->setText(w.GlobalSTExpression);
    cbWrapText->setChecked(w.WrapText);
    // Called directly because toggled is sent only when the state changes: a box already in the
    // right state would leave the margin field as it was. updateShowNull below is called for the
    // same reason.
    updateWrap();
    chkShowNullAs->setChecked(w.ShowNullAsActive);
    edShowNullAsText->setText(w.ShowNullAsText);
    updateShowNull();
    showFontSamples();
    TitleColorBox->SetColor(w.TitleColor);
    FieldColorBox->SetColor(w.DetailColor);
    // A column without numbering data counts as not numbered. SetNumbering then creates, reloads
    // or removes the panel to fit.
    SetNumbering(w.Enum && w.Enum->Enabled);
    cbRTF->setChecked(w.RtfToTxt);
    UpdateNavigation();
    updateConditionImages();
    // The name now shown is the loaded one, so IsNameValid skips the search for duplicates until
    // it is edited again.
    nameTyped_ = false;
}

void TFieldDialog::StoreControls()
{
    // Copies the controls into Working and leaves Target alone. Both callers run it through
    // RunShowingErrors and go on only when that returns true.
    TDataFieldInfo &w = *Working;
    // The numbers first: a text that is no number leaves the column as it was.
    const double width = LayoutStrToFloat(WidthEdt->text());
    const double offset = LayoutStrToFloat(edRightMarginOffset->text());
    w.DetailHAlign = FieldAlign->Value();
    w.TitleHAlign = TitleAlign->Value();
    // Name and formula are stored without surrounding blanks, the name in the same trimmed form
    // that IsNameValid checks. The title, the iterator and the total formulas are kept as typed.
    w.SetName(FieldNameEdt->text().trimmed());
    w.SetExpression(ExprEdt->text().trimmed());
    w.Picture = PictEdt->currentText();
    w.Width = width;
    w.RightMarginOffset = offset;
    w.Title = TitleNameEdt->text();
    w.AutoST = AutoSTCheckBox->isChecked();
    w.STExpression = STExprEdt->text();
    w.GlobalAutoST = GLBAutoSTCheckBox->isChecked();
    w.GlobalSTExpression = GlbSTExprEdt->text();
    w.WrapText = cbWrapText->isChecked();
    w.ItExpression = ProdEdt->text();
    w.ShowNullAsActive = chkShowNullAs->isChecked();
    w.ShowNullAsText = edShowNullAsText->text();
    if (NumberingPanel && w.Enum) {
        // Two steps: Store brings the panel's controls into the panel's own Working, and Assign
        // copies that into the column. Without the first, the column would get the panel's data as
        // last stored.
        NumberingPanel->Store();
        w.Enum->Assign(*NumberingPanel->Working);
        // Numbers are aligned like the data cells. This comes after Assign, so the copy cannot put
        // another alignment over it, and after DetailHAlign has been read from the controls above.
        w.Enum->HAlign = w.DetailHAlign;
    }
    w.RtfToTxt = cbRTF->isChecked();
}

void TFieldDialog::SetNumbering(bool on)
{
    // Switches the right side between the formula boxes and the numbering panel. Deleting the
    // panel also takes it out of the layout, and the null pointer tells StoreControls that there
    // is no panel to read; the column's Enum object itself is kept.
    if (!on) {
        delete NumberingPanel;
        NumberingPanel = nullptr;
    } else {
        if (!NumberingPanel) {
            // Made at the first need and reused from then on, so going from one numbered column to
            // the next only reloads it.
            NumberingPanel = TfrmEnumRows::CreateEmbedded(pnlData, pnlData->rect());
            NumberingPanel->setObjectName(QStringLiteral("NumberingPanel"));
            // Goes above the group boxes, which are hidden below, with a stretch of 1 so that it
            // takes part in the spare height.
            static_cast<QVBoxLayout *>(pnlData->layout())->insertWidget(0, NumberingPanel, 1);
        }
        // A column numbered for the first time starts with three levels.
        if (!Working->Enum) {
            Working->Enum = std::make_unique<TEnumInfo>();
            Working->Enum->SetLevelCount(3);
        }
        // The panel edits a copy of its own, so there are two stages: panel to Working in
        // StoreControls, then Working to Target in Navigate. Refresh must follow, as Assign does
        // not touch the controls.
        NumberingPanel->Working->Assign(*Working->Enum);
        NumberingPanel->Refresh();
    }
    if (Working->Enum)
        Working->Enum->Enabled = on;
    // Formula boxes and numbering exclude each other, so the boxes are shown again as soon as
    // numbering is off. Their contents are kept while hidden and are still stored.
    for (QWidget *w : {static_cast<QWidget *>(gbData), static_cast<QWidget *>(gbSubTotal),
                       static_cast<QWidget *>(gbGrandTotal)})
        w->setVisible(!on);
}

bool TFieldDialog::IsNameValid() const
{
    const QString name = FieldNameEdt->text().trimmed();
    // Blanks alone count as no name, because the text is trimmed first.
    if (name.isEmpty())
        return false;
    // The name is looked up among the source's columns only if it was typed or copied from the
    // title since loading. A loaded name passes without the search, and without a Source there is
    // nothing to search.
    if (nameTyped_ && Source && Source->Columns().FindByName(name))
        return false;
    return true;
}

void TFieldDialog::FormCloseQuery()
{
    Changed = true;
    if (!IsNameValid()) {
        OrvMessageBox(GetExprMessage(33), GetExprMessage(34), mtError, {mbOK}, 0);
        // The dialog stays open with the fields as they are, so the name can be corrected.
        return;
    }
    // Closes with 1 only when storing went through; after an error the dialog stays open. The
    // result is then in Working, as nothing here copies it to Target.
    if (RunShowingErrors([this] { StoreControls(); }))
        CloseWith(1);
}

void TFieldDialog::UpdateNavigation()
{
    // Moving on needs both a navigator and a real column to start from. The neighbours are asked
    // for only when visible is true, so neither pointer is used while null.
    const bool visible = Navigator && Target;
    btnNext->setVisible(visible);
    btnPrev->setVisible(visible);
    // At the last field NextField gives null: the button stays in view but is greyed, and its
    // shortcut is off too. The same goes for PriorField at the first.
    acNext->setEnabled(visible && Navigator->NextField(Target));
    acPrev->setEnabled(visible && Navigator->PriorField(Target));
}

void TFieldDialog::Navigate(bool forward)
{
    if (!Navigator || !Target)
        return;
    // Looked up before anything is stored, so with no neighbour the call ends without changing the
    // column.
    TDataFieldInfo *neighbour = forward ? Navigator->NextField(Target) : Navigator->PriorField(Target);
    if (!neighbour)
        return;
    // If the controls cannot be stored, the dialog stays on the present column and Target is not
    // written.
    if (!RunShowingErrors([this] { StoreControls(); }))
        return;
    // The order matters: SetColumn replaces both Target and the contents of Working, so the edits
    // must reach the old column first. They remain there if the dialog is cancelled later, as
    // Cancel only closes it.
    Target->Assign(*Working);
    SetColumn(neighbour);
    // Done after the dialog has switched, so the navigator's selection follows the column now
    // shown.
    Navigator->SelectField(neighbour);
    if (Source)
        Source->NotifyFieldChanged(nullptr, -1, -1);
    Changed = true;
}

void TFieldDialog::EditConditions(int which)
{
    if (!Working)
        return;
    // 0 is the data cells, 1 the group subtotals, and any other value the grand totals. The list
    // is edited in place inside Working.
    TConditionFormatList &list = which == 0   ? Working->ConditionFormats
                                 : which == 1 ? Working->SubTotalsConditionFormats
                                              : Working->GrandTotalsConditionFormats;
    // The result is not needed: the icons are worked out afresh from the lists, which is right
    // after OK and after cancel alike.
    RunShowingErrors([&] { EditConditionFormats(list, this); });
    updateConditionImages();
}
