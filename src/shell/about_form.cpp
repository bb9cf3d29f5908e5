/*
 * Builds the about dialog from code. A framed panel holds an image column and a column of texts;
 * below it, a grid of version rows comes from a fixed table, followed by a default OK button. The
 * constructor builds every widget first and only then calls the optional showSettings callback, so
 * the callback runs while the dialog already exists but has not yet been shown. Each show reloads
 * the captions through LoadCaptions before the base handler runs.
 */
#include "about_form.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "text_services.h"

namespace {

struct VersionRow {
    const char* left;
    const char* right;
};

// Each row is a part name and its version text, read as UTF-8. A row's index names its two labels,
// so the third row becomes lbPart2 and lbPartVersion2.
constexpr VersionRow kVersions[] = {
    {"Torvel-B", "Version \uFF1AV2.05.01"}, {"Keypad Flasher", "V2.02"}, {"DSP Flasher", "V3.00"},
    {"HELP Eng", "V3.03"},                  {"HELP Sim", "V3.03"},       {"HELP Tra", "V3.03"},
    {"Build", "070508"},
};

// The label is a child of parent, so Qt deletes it along with that parent.
QLabel* namedLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

TTorvelB_B_About_F::TTorvelB_B_About_F(const std::function<void()>& showSettings, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TorvelB_B_About_F"));
    setWindowTitle(QStringLiteral("Marvek Torvel Qeltro Series - Torvel-B Series"));
    // The designed size to start with; the layout keeps everything whole when the box is enlarged.
    resize(438, 455);
    buildPanel();
    buildVersionTable();
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TTorvelB_B_About_F::OKButtonClick);

    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives all extra height to the panel, while the version box and the button
    // keep their natural height.
    layout->addWidget(Panel1, 1);
    layout->addWidget(GroupBox1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);

    // An empty std::function is skipped, so a default-built dialog never runs a callback.
    if (showSettings)
        showSettings();
}

void TTorvelB_B_About_F::buildPanel()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Image1 = namedLabel(QStringLiteral("Image1"), {}, Panel2);
    // Scaled contents make the picture fill the label, whatever the label's size.
    Image1->setScaledContents(true);
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(Image1);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    ProgramIcon = namedLabel(QStringLiteral("ProgramIcon"), {}, Bevel1);
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    Label1 = namedLabel(QStringLiteral("Label1"), QStringLiteral("Marvek Torvel Qeltro Series "), Bevel1);
    Version = namedLabel(QStringLiteral("Version"), QStringLiteral("Version \uFF1AV2.05"), Bevel1);
    ProductName = namedLabel(QStringLiteral("ProductName"), QStringLiteral("Torvel-B Software"), Bevel1);
    Image2 = namedLabel(QStringLiteral("Image2"), {}, Bevel1);
    auto* texts = new QVBoxLayout(Bevel1);
    for (QWidget* w : {static_cast<QWidget*>(ProgramIcon), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(Version), static_cast<QWidget*>(ProductName),
                       static_cast<QWidget*>(Image2)})
        texts->addWidget(w);
    // The stretch keeps the texts packed at the top of the bevel when it grows taller.
    texts->addStretch();

    auto* row = new QHBoxLayout(Panel1);
    row->addWidget(Panel2);
    // Bevel1 takes all extra width, and the image column keeps its own.
    row->addWidget(Bevel1, 1);
}

void TTorvelB_B_About_F::buildVersionTable()
{
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(GroupBox1);
    int row = 0;
    for (const VersionRow& v : kVersions) {
        grid->addWidget(namedLabel(QStringLiteral("lbPart%1").arg(row), QString::fromUtf8(v.left), GroupBox1), row, 0);
        grid->addWidget(namedLabel(QStringLiteral("lbPartVersion%1").arg(row), QString::fromUtf8(v.right), GroupBox1),
                        row, 1);
        ++row;
    }
}

void TTorvelB_B_About_F::showEvent(QShowEvent* e)
{
    // Runs on every show, not once, so the captions follow the current language whenever the
    // dialog opens.
    LoadCaptions(this);
    QDialog::showEvent(e);
}

// accept() closes the dialog with the Accepted result.
void TTorvelB_B_About_F::OKButtonClick() { accept(); }
