#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class CParaThread;
class QColor;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The keypad's short watt text of an inertia type and watt code (the shell's rating texts).
using ShortWattLookup = std::function<QString(int jType, int wattCode)>;

// "B" + "L0"/"M0"/" 0" by inertia type + the watt code + " - " + the two name characters.
QString Get_KpdFileText(const struct ModelInfo& model);

// The name dialog of a keypad block: two characters, each a digit or a capital letter.
class TParaKpdInputFileName_F final : public QDialog {
public:
    TParaKpdInputFileName_F();
    // Closes with OK only for a valid name; otherwise shows why and stays open.
    void OKBtnClick();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

// The keypad block list: block numbers on showing, their details after Scan; renaming for the
// keypad that keeps a file name per block.
class TParaKpdFiles_F final : public QDialog {
public:
    static constexpr int kMaxBlocks = 100;

    // The name dialog is found when a rename needs it: the program makes it after this one.
    using NameDialogLookup = std::function<TParaKpdInputFileName_F*()>;
    TParaKpdFiles_F(CParaThread& worker, ShortWattLookup wattText, NameDialogLookup nameDialog);
    TParaKpdFiles_F(CParaThread& worker, ShortWattLookup wattText, TParaKpdInputFileName_F& nameDialog);

    void Set_Read_Mode();
    void Set_Write_Mode();
    int GetSelBlock() const;
    // Scan with the block details; a failure is shown at once.
    void bbScanClick();
    // Renames the block of the selected row (column 4 chosen, device 0x30800).
    void muRenameClick();
    bool renameOffered() const;
    void selectCell(int row, int column);

    std::uint32_t DeviceId = 0;
    QTableWidget* strgdFileInfo = nullptr;
    QPushButton* bbReadWrite = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormActivate();
    // Reads the block count (and with details each block's header); the failure text, empty when
    // the keypad answered.
    QString scan(bool details);
    void fitGrid();
    void setFormColour(const QColor& colour);
    QString msg(int number, const char* def) const;

    CParaThread& worker_;
    ShortWattLookup wattText_;
    NameDialogLookup nameDialog_;
    std::array<bool, kMaxBlocks + 1> KpdBlockUsed{};
    int SelRow = 0;
    int SelCol = 0;
};
