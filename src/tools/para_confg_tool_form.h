#pragma once

#include <QWidget>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "alarm_text_import.h"
#include "cfg_tool_db.h"

class DbNavigator;
class DropDownCombo;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSqlTableModel;
class QTabWidget;
class QTableView;
class QTableWidget;

// The parameter configuration tool: the engineering tables of the aliases TorvelA and TorvelB_DATA,
// their free SQL line, fast row creation and attribute entry, the attribute finder, statistics,
// version copy and compare and the text preview. Its texts are fixed, never looked up.
class TParaConfgTool_F : public QWidget {
    Q_OBJECT
public:
    // The result grids' default column width.
    static constexpr int kResultColumnWidth = 30;

    // Throws std::runtime_error with the database's text when the alias TorvelA cannot be opened,
    // so no window is made.
    explicit TParaConfgTool_F(const QString& programFolder, QWidget* parent = nullptr);
    ~TParaConfgTool_F() override;

    void AddLog(const QString& text);

    // Handlers, named as the window's events.
    void cbTBMDropDown();
    void cbTBMChange();
    void cbTB2DropDown();
    void cbTB3DropDown();
    void cbTB4DropDown();
    void cbTB3Change();
    void cbTB4Change();
    void Button2Click();
    void cbFixedFieldWidthClick();
    void cbEditingClick();
    void CheckBox5Click();
    void CheckBox7Click();
    void Button1Click();
    void Edit7Enter();
    void Button7Click();
    void Button6Click();
    void Button8Click();
    void sg2SelectCell(int row, int column);
    void edSG2WidthChange();
    void Button3Click();
    void Button14Click();
    void Button5Click();
    void ComboBox1DropDown();
    void Button13Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void FormResize();

    torvel::CfgToolDb& db() { return *db_; }
    // What the table combos and the second alias combo show until one is chosen.
    static QString selectTableText();
    static QString aliasText();
    // The texts the window sets itself, in the current language.
    void RelabelTexts();

    QTabWidget* PageControl = nullptr;
    DropDownCombo* cbDBM = nullptr;
    DropDownCombo* cbTBM = nullptr;
    QComboBox* cbDB2 = nullptr;
    DropDownCombo* cbTB2 = nullptr;
    // DB Edit
    QTableView* DBGrid1 = nullptr;
    DbNavigator* DBNavigator1 = nullptr;
    QLineEdit* edSQL = nullptr;
    QPushButton* Button2 = nullptr;
    QCheckBox* cbFixedFieldWidth = nullptr;
    QLineEdit* edFixFieldWIdth = nullptr;
    QCheckBox* cbEditing = nullptr;
    // fast creation, attribute entry and copies
    QLineEdit* edVER = nullptr;
    QLineEdit* edGP = nullptr;
    QLineEdit* edNO = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* cbFastInputP708_9 = nullptr;
    QCheckBox* cbAttr708 = nullptr;
    QCheckBox* cbAttr709 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QPushButton* Button7 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QPushButton* Button14 = nullptr;
    // attribute finder and statistics
    QLineEdit* Edit6 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QLineEdit* edSG2Width = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button8 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QButtonGroup* RadioGroup1 = nullptr;
    QTableWidget* sg2 = nullptr;
    // View Table
    QComboBox* cbDB3 = nullptr;
    DropDownCombo* cbTB3 = nullptr;
    QTableView* DBGrid2 = nullptr;
    DbNavigator* DBNavigator2 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QGroupBox* gbPart2 = nullptr;
    QComboBox* cbDB4 = nullptr;
    DropDownCombo* cbTB4 = nullptr;
    QWidget* pnPart2 = nullptr;
    QTableView* DBGrid3 = nullptr;
    DbNavigator* DBNavigator3 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QWidget* pnCompare = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button5 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTableWidget* sgc = nullptr;
    // log and preview
    QPlainTextEdit* Memo2 = nullptr;
    QCheckBox* CheckBox10 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button13 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    // alarm text import
    QButtonGroup* RadioGroup2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* Button9 = nullptr;
    QLineEdit* edAlarmFile = nullptr;
    QLineEdit* edAlarmLag = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* Button12 = nullptr;
    // the language rows set up by Button11: document path and language text
    std::vector<QLineEdit*> fileEdits;
    std::vector<QLineEdit*> langEdits;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* buildTop();
    QWidget* buildDbEditPage();
    QWidget* buildFastPage();
    QWidget* buildFinderPage();
    QWidget* buildViewPage();
    QWidget* buildPreviewPage();
    QWidget* buildAlarmPage();
    torvel::AlarmDocFormat alarmFormat() const;
    void chooseDocument(QLineEdit* edit);
    void connectHandlers();

    bool fillTables(DropDownCombo* combo, const QString& alias);
    void fillPairedTables(DropDownCombo* combo, QComboBox* aliasCombo);
    void closeTable(QTableView* grid, QSqlTableModel*& model);
    void closeTable1();
    // Stores the "DB Edit" grid's pending edit before it is left; false when the user keeps it.
    bool postGridEdits();
    // Asks whether to commit or roll back each transaction the SQL line left open; false when the
    // user keeps one open, or its commit is refused.
    bool endOpenTransactions();
    bool openTable(QTableView* grid, QSqlTableModel*& model, const QString& alias, const QString& table,
                   bool editable);
    QString msg(int number, const char* def) const;
    void showError(const QString& text);
    // Whether each list names a table; when one does not, says so and gives false.
    bool tableChosen(std::initializer_list<const DropDownCombo*> combos);
    // The width "Col. Width:" asks for, when it holds a whole number.
    std::optional<int> sg2Width() const;
    // Columns of the attribute grid at the width asked for, wider where a text needs it.
    void sizeSg2Columns();
    std::optional<int> number(QLineEdit* edit, const QString& name);
    void copyVersion(QLineEdit* from, QLineEdit* to, const QString& dstAlias, const QString& dstTable);

    QString folder_;
    std::unique_ptr<torvel::CfgToolDb> db_;
    QSqlTableModel* table1_ = nullptr;
    QString table1Name_;  // as chosen, for the table combo when the user stays
    QSqlTableModel* table3_ = nullptr;
    QSqlTableModel* table4_ = nullptr;
    // The combos' prompts as last shown: a combo still showing its prompt follows the language.
    QString shownSelect_;
    QString shownAlias_;
};
