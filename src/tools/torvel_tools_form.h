#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace torvel {
class IniFile;
class LanguageFileModel;
}

// The language file tool: views an INI language file, lists its sections, stages chosen sections
// into a new INI text to save, and exports the file to a workbook with one sheet per language. Its
// texts are fixed, never looked up.
class TTorvel_Tools_F : public QWidget {
    Q_OBJECT
public:
    explicit TTorvel_Tools_F(const QString& programFolder, QWidget* parent = nullptr);
    ~TTorvel_Tools_F() override;

    QSize sizeHint() const override;

    void BitBtn1Click();
    void BitBtn2Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ClearClick();
    void Button4Click();
    void Button5Click();
    void Timer1Timer();

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Clear = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    // The section names and the text of the file shown: views over the file's lines, which decode
    // only the rows in sight, so a file of millions of lines shows at once.
    QListView* ListBox1 = nullptr;
    QListWidget* ListBox3 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QListView* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    // Runs the workbook export once, a second after it is asked for.
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QString msg(int number, const char* def) const;
    // The texts the window sets itself, in the current language.
    void RelabelTexts();
    QString selectedSection();

    torvel::LanguageFileModel* sections_ = nullptr;
    torvel::LanguageFileModel* lines_ = nullptr;
    std::unique_ptr<torvel::IniFile> ini_;
    // The section whose values ListBox3 holds; empty while it holds none.
    QString listedSection_;
    bool exporting_ = false;
    QWidget* stagingPage_ = nullptr;
};
