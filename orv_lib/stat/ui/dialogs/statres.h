#pragma once
// The result grid of a run: the grid over the result with the count of its
// rows, "Update" (the parameter form's update of the result) and "Open
// patient" (the current row's linked record opened by the client's main
// window through message 6024).  The grid's row and title heights and
// column widths are kept in a settings file of the Grids folder beside the
// report's settings file.

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TDataSet;
class TDataSource;
class TPowerDBGrid;

class TfStatRes : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatRes(QWidget *parent = nullptr);
    // Writes the grid settings.
    ~TfStatRes() override;

    TPowerDBGrid *G;
    TDataSource *DataSource;
    QWidget *pRes, *pUpdate, *Panel3, *pButtons;
    QLabel *lRes;
    QPushButton *bClose, *BitBtn1, *btnDocument;

    // The owner run form (closed with the grid by "Open patient" when it
    // has a parameter form).
    QPointer<QWidget> RunForm;
    // The parameter form's update of the result; empty: the run form has
    // no parameter form.
    std::function<void()> ExecuteUpdateDialog;

    void SetDataSet(TDataSet *dataSet);
    TDataSet *DataSet() const;

    // Keeps the name; the grid settings file is the name's file in the
    // sub-folder Grids of its folder (made when missing), none for an
    // empty name.
    void SetSettingsFile(const QString &name);
    QString SettingsFile() const { return settingsFile_; }
    QString GridSettingsFile() const { return gridSettingsFile_; }

    // The panel of "Open patient" and the count, as showing sets them.
    void UpdateResultPanels();
    void ReadGridSettings();
    void WriteGridSettings();

    // "Open patient": message 6024 with the linked id and the record id of
    // the current row; nothing without a record id.
    void btnDocumentClick();
    // "fStatRes: not assigned ParamsController" without a parameter form.
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int keyValue(int entry) const;
    void pressDocument();
    QString settingsFile_, gridSettingsFile_;
};
