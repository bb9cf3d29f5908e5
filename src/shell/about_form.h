#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

// The about box. It is built once during start-up, and building it shows the link settings dialog
// (showSettings) so that the user confirms the link before the main window appears; showing the
// about box later does not ask again. Its texts take the current language's captions each time it
// shows; the version numbers stay as they are.
class TTorvelB_B_About_F : public QDialog {
    Q_OBJECT
public:
    explicit TTorvelB_B_About_F(const std::function<void()>& showSettings = {}, QWidget* parent = nullptr);

    QPushButton* OKButton = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Version = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OKButtonClick();
    void buildPanel();
    void buildVersionTable();
};
