#pragma once

#include <QDialog>
#include <array>

class QLabel;
class QRadioButton;

// The pulse type chooser: six pictures with their radio buttons, positive logic on the left and
// negative on the right. OK takes the first checked code into PulseCmdCode.
class TParaWizardInput_F final : public QDialog {
public:
    explicit TParaWizardInput_F(const QString& programFolder, QWidget* parent = nullptr);

    void FormActivate();
    void BitBtn1Click();
    QRadioButton* choice(int k) const { return rbP100[std::size_t(k)]; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString msg(int number, const QString& def) const;

    std::array<QRadioButton*, 6> rbP100{};
    std::array<QLabel*, 6> images_{};
    std::array<QLabel*, 6> labels_{};
    QLabel* lbLogicP = nullptr;
    QLabel* lbLogicN = nullptr;
};

// The six codes in the order of the chooser's radio buttons.
inline constexpr std::array<std::uint16_t, 6> kPulseChoiceCodes = {0, 1, 2, 100, 101, 102};
