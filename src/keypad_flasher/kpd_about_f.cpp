/*
 * Builds the about box from fixed sunken labels: a logo place and title on top, a two-column grid
 * of name and value rows, and a note at the bottom, stacked in one vertical layout. Nothing in it
 * changes after construction.
 */
#include "kpd_about_f.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace torvel::keypad {

namespace {

// A width of 0 leaves the label free to size itself. The grid rows pass fixed widths so that both
// columns line up.
QLabel* sunken(const QString& text, QWidget* parent, int width = 0)
{
    auto* label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

} // namespace

TKpd_About_F::TKpd_About_F(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Kpd_About_F"));
    setWindowTitle(QStringLiteral("Keypad Flasher"));
    resize(356, 373);

    auto* top = new QHBoxLayout;
    auto* logo = new QLabel(this);  // the logo picture's place
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setFixedSize(152, 46);
    top->addWidget(logo);
    auto* title = sunken(QStringLiteral("Marvek Keypad Flasher  V2.02"), this);
    title->setObjectName(QStringLiteral("lbTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: navy; background: #f4f4f4;"));
    top->addWidget(title, 1);

    auto* grid = new QGridLayout;
    // Each entry becomes one grid row. The empty entries give pairs of blank sunken labels, so the
    // grid always shows eight rows.
    const QString rows[][2] = {
        {QStringLiteral("Version"), QStringLiteral("V2.02")}, {QStringLiteral("Build"), QStringLiteral("20070312")},
        {}, {}, {}, {}, {},
        {QStringLiteral("Ctrl + V"), QStringLiteral("View Detail Information")},
    };
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(sunken(row[0], this, 97), r, 0);
        grid->addWidget(sunken(row[1], this, 241), r, 1);
        ++r;
    }

    auto* note = sunken(QStringLiteral("This Version is for A/B Keypad"), this);
    note->setObjectName(QStringLiteral("lbNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setMinimumHeight(60);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(note);
}

} // namespace torvel::keypad
