/*
 * Builds a dialog of six boxes, each holding a pulse picture, a caption and a radio button, with
 * positive logic in the left column and negative logic in the right. A picture comes from its file
 * under the program folder, or is drawn from its code when that file does not load. Clicking a
 * picture checks its button, and each button unchecks the other five, so the six act as one group.
 * Every show reloads the captions and checks the button whose code equals PulseCmdCode; OK writes
 * the checked button's code back.
 */
#include "para_wizard_input.h"

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "picture_file.h"
#include "pulse_type_picture.h"
#include "text_services.h"
#include "wizard_tables.h"

namespace {

// One chooser entry: the picture file relative to the program folder, and the message number and
// default text of its caption. Index k lines up with kPulseChoiceCodes[k].
struct Choice {
    const char* picture;
    int labelMsg;
    const char* labelText;
};
// The first three entries are positive logic and the last three negative, so the positive and
// negative entries share the message numbers 123 to 125.
const Choice kChoices[] = {
    {"icons/Positive-AB.jpg", 123, "AB phase Pulse"},
    {"icons/Positive-PoNaRotaion.JPG", 124, "CW+CCW pulse"},
    {"icons/Positive-Pulse+Sym.JPG", 125, "Pulse+Direction"},
    {"icons/Nagative-AB.JPG", 123, "AB Pulse"},
    {"icons/Nagative-PoNaRotaion.JPG", 124, "CW+CCW pulse"},
    {"icons/Nagative-Pulse+Sym.JPG", 125, "Pulse+Direction"},
};

} // namespace

TParaWizardInput_F::TParaWizardInput_F(const QString& programFolder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParaWizardInput_F"));
    setWindowTitle(QStringLiteral("Parameter Wizard Input"));
    auto* top = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(panel);
    lbLogicP = new QLabel(QStringLiteral("Positive Logic"), panel);
    lbLogicP->setObjectName(QStringLiteral("lbLogicP"));
    lbLogicN = new QLabel(QStringLiteral("Nagative Logic"), panel);
    lbLogicN->setObjectName(QStringLiteral("lbLogicN"));
    grid->addWidget(lbLogicP, 0, 0);
    grid->addWidget(lbLogicN, 0, 1);
    // The layout puts k 0..2 in column 0 and k 3..5 in column 1, at row 1 + k % 3. For example, k
    // = 4 lands in row 2, column 1.
    for (int k = 0; k < 6; ++k) {
        const QString n = QString::number(k + 1);
        auto* box = new QGroupBox(panel);
        box->setObjectName("GroupBox" + n);
        auto* l = new QVBoxLayout(box);
        auto* image = new QLabel(box);
        image->setObjectName("Image" + n);
        image->setFixedSize(160, 60);
        image->setFrameShape(QFrame::Box);
        image->setScaledContents(true);
        QString error;
        const QImage file = LoadPictureFile(QDir(programFolder).filePath(QString::fromLatin1(kChoices[k].picture)), error);
        // A null image means the file did not load, so the picture is drawn from the code and the
        // box is never left empty.
        const QPixmap picture = file.isNull() ? DrawPulsePicture(kPulseChoiceCodes[std::size_t(k)]) : QPixmap::fromImage(file);
        image->setPixmap(picture);
        // The filter makes the picture clickable (see eventFilter).
        image->installEventFilter(this);
        auto* label = new QLabel(QString::fromLatin1(kChoices[k].labelText), box);
        label->setObjectName("lbfP100_" + n);
        auto* button = new QRadioButton(box);
        button->setObjectName("rbP100_" + n);
        button->setAutoExclusive(false);  // one group over six boxes, kept by hand below
        // Only the switch to on acts. The setChecked(false) calls below fire toggled(false), which
        // returns at once, so the handlers do not recurse.
        connect(button, &QRadioButton::toggled, this, [this, k](bool on) {
            if (!on)
                return;
            for (int j = 0; j < 6; ++j)
                if (j != k)
                    rbP100[std::size_t(j)]->setChecked(false);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addWidget(label, 1);
        l->addWidget(image);
        l->addLayout(row);
        // The three arrays share kChoices' order, and eventFilter, FormActivate and BitBtn1Click
        // depend on that.
        rbP100[std::size_t(k)] = button;
        images_[std::size_t(k)] = image;
        labels_[std::size_t(k)] = label;
        grid->addWidget(box, 1 + k % 3, k / 3);
    }
    top->addWidget(panel);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // OK goes through BitBtn1Click so the choice is stored before accept. Cancel leaves
    // PulseCmdCode as it was.
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TParaWizardInput_F::msg(int number, const QString& def) const { return GetFormMsg(this, number, def); }

void TParaWizardInput_F::showEvent(QShowEvent* e)
{
    // Runs on every show, so the captions follow the current language and the check follows the
    // current PulseCmdCode.
    FormActivate();
    QDialog::showEvent(e);
}

bool TParaWizardInput_F::eventFilter(QObject* watched, QEvent* e)
{
    // A release on a picture checks its button, which unchecks the others through the toggled
    // handler. The event then still goes on to the base class.
    if (e->type() == QEvent::MouseButtonRelease)
        for (int k = 0; k < 6; ++k)
            if (watched == images_[std::size_t(k)])
                rbP100[std::size_t(k)]->setChecked(true);
    return QDialog::eventFilter(watched, e);
}

void TParaWizardInput_F::FormActivate()
{
    LoadCaptions(this);
    lbLogicP->setText(msg(121, QStringLiteral("Positive Logic")));
    lbLogicN->setText(msg(122, QStringLiteral("Nagative Logic")));
    for (int k = 0; k < 6; ++k)
        labels_[std::size_t(k)]->setText(msg(kChoices[k].labelMsg, QString::fromLatin1(kChoices[k].labelText)));
    // When PulseCmdCode matches none of the six codes, the checks stay as they were.
    for (int k = 0; k < 6; ++k)
        if (kPulseChoiceCodes[std::size_t(k)] == PulseCmdCode)
            rbP100[std::size_t(k)]->setChecked(true);
}

void TParaWizardInput_F::BitBtn1Click()
{
    // The first checked button wins. With none checked, PulseCmdCode keeps its value and the
    // dialog still accepts.
    for (int k = 0; k < 6; ++k)
        if (rbP100[std::size_t(k)]->isChecked()) {
            PulseCmdCode = kPulseChoiceCodes[std::size_t(k)];
            break;
        }
    accept();
}
