// The small option dialogs of the editor's flows and the conversion value prompt.
#include "para_option_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "db_alias.h"
#include "para_cfg_table.h"
#include "para_list_form.h"
#include "para_workspace.h"
#include "prompter.h"
#include "text_services.h"
#include "window_title_fit.h"

// Button ids are positions in items, so choice() returns 0, 1, ... (or -1 when none is checked),
// not the item's number. The number is the message that FormActivate uses to fetch the caption in
// the current language, with the item's text as the fallback. For example, the write dialog's
// items 10 and 11 still return 0 or 1.
ParaRadioDialog::ParaRadioDialog(const Names& names, const QString& caption, const QString& groupCaption,
                                 const QString& okText, std::vector<std::pair<int, QString>> items)
    : items_(std::move(items))
{
    setObjectName(QString::fromLatin1(names.form));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(groupCaption, this);
    box->setObjectName(QString::fromLatin1(names.group));
    auto* boxLayout = new QVBoxLayout(box);
    group_ = new QButtonGroup(this);
    for (std::size_t k = 0; k < items_.size(); ++k) {
        auto* b = new QRadioButton(items_[k].second, box);
        group_->addButton(b, int(k));
        boxLayout->addWidget(b);
        buttons_.push_back(b);
    }
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(okText);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::fromLatin1(names.ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::fromLatin1(names.cancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int ParaRadioDialog::choice() const { return group_->checkedId(); }

// An index outside the buttons is ignored and leaves the current check as it is.
void ParaRadioDialog::select(int item)
{
    if (item >= 0 && std::size_t(item) < buttons_.size())
        buttons_[std::size_t(item)]->setChecked(true);
}

// Captions are reloaded on every showing, so a language switch made between openings takes effect.
void ParaRadioDialog::showEvent(QShowEvent* e)
{
    FormActivate();
    QDialog::showEvent(e);
}

void ParaRadioDialog::FormActivate()
{
    LoadCaptions(this);
    for (std::size_t k = 0; k < items_.size(); ++k)
        buttons_[k]->setText(GetFormMsg(this, items_[k].first, items_[k].second));
    // The captions of this language decide how wide the dialog must be for its whole title.
    Fit_Window_Title(this);
}

// Selected once at construction and never reset, so a reused dialog opens on the user's last
// choice: 0 writes changed parameters, 1 writes all.
TParaWriteDlg_F::TParaWriteDlg_F()
    : ParaRadioDialog({"ParaWriteDlg_F", "rdgpOption", "bbOK", "bbCancel"}, QStringLiteral("Write Parameters to Driver"),
                      QStringLiteral("Write Option : "), QStringLiteral("Write"),
                      {{10, QStringLiteral("Write Changed Parameters")}, {11, QStringLiteral("Write All Parameters")}})
{
    select(0);
}

// Choice 0 compares with the drive's defaults, 1 with the drive's values, as
// ParaChoices::compareKind expects.
TParaCmpType_F::TParaCmpType_F()
    : ParaRadioDialog({"ParaCmpType_F", "rgCmpType", "OKBtn", "CancelBtn"}, QStringLiteral("Dialog"), QString(),
                      QStringLiteral("OK"),
                      {{0, QStringLiteral("Current Values in Working Area VS. Default Values in Drive")},
                       {1, QStringLiteral("Current Values in Working Area VS. Current Values in Drive")}})
{
    select(0);
}

TParaConfig_F::TParaConfig_F()
    : ParaRadioDialog({"ParaConfig_F", "rdgpLdSrc", "bbOK", "bbCancel"}, QStringLiteral("Dialog"),
                      QStringLiteral("Config Source : "),
                      QStringLiteral("Load"),
                      {{10, QStringLiteral("from Driver")}, {11, QStringLiteral("from Parameter File ( *.par )")}})
{
}

// Unlike the write and compare dialogs, this one returns to "from Driver" each time it is shown.
void TParaConfig_F::FormActivate()
{
    ParaRadioDialog::FormActivate();
    select(0);
}

TParaChgVer_F::TParaChgVer_F(QString databaseFile)
    : ParaRadioDialog({"ParaChgVer_F", "rdgpCvtVersion", "bbOK", "bbCancel"}, QStringLiteral("Convert Version"),
                      QStringLiteral("Target Version : "), QStringLiteral("Convert"),
                      {{0, QStringLiteral("to the Connected Driver's")}, {1, QStringLiteral("to Selected :")}}),
      databaseFile_(std::move(databaseFile))
{
    cbxVersion = new QComboBox(this);
    cbxVersion->setObjectName(QStringLiteral("cbxVersion"));
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, cbxVersion);
}

// An exclusive button group cannot uncheck its checked button, so exclusivity is lifted while all
// buttons are cleared. The first button is checked again only when versions are found. If the
// table fails to open or list, the list stays empty and no button is checked. Accepting then gives
// choice() -1, and Get_Sel_Version then fails on the empty text.
void TParaChgVer_F::FormActivate()
{
    ParaRadioDialog::FormActivate();
    cbxVersion->clear();
    group_->setExclusive(false);
    for (auto* b : buttons_)
        b->setChecked(false);
    group_->setExclusive(true);
    torvel::ParaCfgTable table(databaseFile_);
    if (!table.open())
        return;
    const auto versions = table.listVersions();
    if (!versions)
        return;
    for (int v : *versions)
        cbxVersion->addItem(QString::asprintf("%7.3f", v * 0.001));
    if (cbxVersion->count() > 0) {
        cbxVersion->setCurrentIndex(0);
        select(0);
    }
}

// Reverses the listed form: "  1.234" is trimmed, loses its point to become "1234", and gives
// 1234. "  0.500" gives "0500" and so 500.
std::optional<int> TParaChgVer_F::Get_Sel_Version() const
{
    QString text = cbxVersion->currentText().trimmed();
    const int point = text.indexOf('.');
    if (point >= 0)
        text.remove(point, 1);
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// ---- conversion value prompt ----

namespace {

const char* const kForm = "ParaCVTUser_F";

// 1234 gives "1.234"; 15 significant digits keep the binary rounding of v * 0.001 out of sight.
QString versionText(int v) { return QString::number(v * 0.001, 'g', 15); }

// Range, sign and base stand out in yellow on blue, as the target's limits the entry must keep.
QLabel* markedLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, QColor(0x0F, 0x9C, 0xF0));
    p.setColor(QPalette::WindowText, Qt::yellow);
    l->setPalette(p);
    l->setMargin(2);
    return l;
}

QLabel* plainLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// The prompt shows the source record beside the target record and takes a new value.
TParaCVTUser_F::TParaCVTUser_F()
{
    setObjectName(QString::fromLatin1(kForm));
    setWindowTitle(QStringLiteral("Version Conversion Needs User  Input Para. Value "));
    auto* layout = new QVBoxLayout(this);

    reMsg = new QLabel(this);
    reMsg->setObjectName(QStringLiteral("reMsg"));
    reMsg->setAutoFillBackground(true);
    QPalette alarm = reMsg->palette();
    alarm.setColor(QPalette::Window, Qt::red);
    alarm.setColor(QPalette::WindowText, Qt::yellow);
    reMsg->setPalette(alarm);
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(16);
    bold.setBold(true);
    reMsg->setFont(bold);
    reMsg->setWordWrap(true);
    reMsg->setMargin(4);
    layout->addWidget(reMsg);

    auto* boxes = new QHBoxLayout;
    grpbxOld = recordBox(QStringLiteral("grpbxOld"), QStringLiteral("stOld"), oldFields_);
    grpbxNew = recordBox(QStringLiteral("grpbxNew"), QStringLiteral("st"), newFields_);
    // The target's caption is red: that is the definition the value must fit.
    grpbxNew->setStyleSheet(QStringLiteral("QGroupBox::title { color: red; }"));
    auto* arrow = new QLabel(this);
    arrow->setObjectName(QStringLiteral("Image1"));
    arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(24, 24));
    boxes->addWidget(grpbxOld, 1);
    boxes->addWidget(arrow);
    boxes->addWidget(grpbxNew, 1);
    layout->addLayout(boxes, 1);

    auto* entry = new QHBoxLayout;
    auto* stNew = new QLabel(QStringLiteral("New Value :"), this);
    stNew->setObjectName(QStringLiteral("stNew"));
    edVal = new QLineEdit(this);
    edVal->setObjectName(QStringLiteral("edVal"));
    stNew->setBuddy(edVal);
    auto* enter = new QPushButton(QStringLiteral("Enter"), this);
    enter->setObjectName(QStringLiteral("bbOK"));
    enter->setDefault(true);
    auto* def = new QPushButton(QStringLiteral("Default"), this);
    def->setObjectName(QStringLiteral("bbDefault"));
    entry->addWidget(stNew);
    entry->addWidget(edVal, 1);
    entry->addSpacing(16);
    entry->addWidget(enter);
    entry->addWidget(def);
    layout->addLayout(entry);

    // Enter closes the dialog only when bbOKClick accepts the entry. Otherwise the dialog stays
    // open after its error box.
    connect(enter, &QPushButton::clicked, this, [this] {
        if (bbOKClick())
            accept();
    });
    // Default rejects, so conversionValue returns false and no entered value is reported.
    connect(def, &QPushButton::clicked, this, &QDialog::reject);
}

// Label names join the prefix and the field, e.g. "stOldRange" or "stRange". The range, sign and
// base labels are the highlighted ones.
QGroupBox* TParaCVTUser_F::recordBox(const QString& name, const QString& prefix, RecordFields& f)
{
    auto* box = new QGroupBox(this);
    box->setObjectName(name);
    f.name = plainLabel(prefix + "Name", box);
    f.code = plainLabel(prefix + "Code", box);
    f.val = plainLabel(prefix + "Val", box);
    f.unit = plainLabel(prefix + "Unit", box);
    f.range = markedLabel(prefix + "Range", box);
    f.sign = markedLabel(prefix + "Sign", box);
    f.hex = markedLabel(prefix + "Hex", box);
    auto* grid = new QGridLayout(box);
    grid->addWidget(f.name, 0, 0, 1, 2);
    grid->addWidget(f.code, 1, 0, 1, 2);
    grid->addWidget(f.val, 2, 0);
    grid->addWidget(f.unit, 2, 1);
    grid->addWidget(f.range, 3, 0, 1, 2);
    grid->addWidget(f.sign, 4, 0);
    grid->addWidget(f.hex, 4, 1);
    grid->setRowStretch(5, 1);
    return box;
}

QString TParaCVTUser_F::msg(int number, const char* def) const
{
    return GetFormMsg(QString::fromLatin1(kForm), number, QString::fromLatin1(def));
}

void TParaCVTUser_F::showEvent(QShowEvent* e)
{
    FormActivate();
    QDialog::showEvent(e);
}

void TParaCVTUser_F::fill(QGroupBox* box, const QString& title, const RecordFields& f, const CParaInfo& r,
                          const QString& value)
{
    box->setTitle(title);
    // Group 2, number 5 shows as "P2 - 05".
    f.name->setText(QString::asprintf("P%d - %02d", r.Para_Gp, r.Para_No));
    f.code->setText(r.Get_Code());
    f.val->setText(value);
    f.unit->setText(r.Get_Unit());
    f.range->setText(" ( " + r.Get_MinStr() + " ~ " + r.Get_MaxStr() + " )");
    f.sign->setText(r.Is_Unsigned() ? msg(7, "Unsigned") : msg(8, "Signed"));
    f.hex->setText(r.Is_Hex() ? msg(9, "hexadecimal") : msg(10, "decimal"));
}

// Fills the prompt from the shared TmpParaInfo, OldTmpParaInfo, nNewParaVer, nOldParaVer and
// sCvtReason, which must be set before exec. The target's limits are copied into nMinV and nMaxV
// for bbOKClick. The entry starts at the target's default text.
void TParaCVTUser_F::FormActivate()
{
    LoadCaptions(this);
    reMsg->setText(sCvtReason.get() + "\n" + msg(4, "Please Input the Correct Value !"));
    nMinV = TmpParaInfo.Get_MinV();
    nMaxV = TmpParaInfo.Get_MaxV();
    fill(grpbxNew, msg(5, "Target : V") + versionText(nNewParaVer), newFields_, TmpParaInfo, TmpParaInfo.Get_DefStr());
    // A hexadecimal source shows its raw value in four hex digits, e.g. 255 as 0x00FF.
    const QString oldValue = OldTmpParaInfo.Is_Hex() ? QString::asprintf("0x%04X", OldTmpParaInfo.Get_orgVal())
                                                     : QString::number(OldTmpParaInfo.Get_Val());
    fill(grpbxOld, msg(6, "Source : V") + versionText(nOldParaVer), oldFields_, OldTmpParaInfo, oldValue);
    edVal->setText(TmpParaInfo.Get_DefStr());
    // A fixed dialog of its designed size, larger only where the texts of this language need it.
    layout()->activate();
    const QSize need = layout()->sizeHint().expandedTo(QSize(std::max(472, Window_Title_Width(this)), 340));
    setFixedSize(need);
}

bool TParaCVTUser_F::bbOKClick()
{
    // The entry is read in the target's base: hexadecimal when the target is hex, signed decimal
    // otherwise.
    const std::optional<long long> v = Parse_Para_Entry(edVal->text(), TmpParaInfo.Is_Hex());
    if (!v) {
        prompter().error(this, msg(11, "'%1' is not a valid integer value").arg(edVal->text()));
        return false;
    }
    if (*v < nMinV) {
        prompter().error(this, msg(0, "Value Exceeds Min Limit !") + "\n\n" + msg(1, "Min Value is ") + QString::number(nMinV));
        return false;
    }
    if (*v > nMaxV) {
        prompter().error(this, msg(2, "Value Exceeds Max Limit !") + "\n\n" + msg(3, "Max Value is ") + QString::number(nMaxV));
        return false;
    }
    // Only the low 16 bits are kept; an accepted -1 is stored as 0xFFFF.
    TmpParaInfo.Set_Val(std::uint16_t(*v & 0xFFFF));
    return true;
}

// The dialogs are made once and reused, so each keeps its last choice.
ParaChoices Default_Para_Choices(const QString& programFolder)
{
    // Each lambda holds a function-local static dialog, made on first use and never deleted. Every
    // ParaChoices built here shares it. The database file comes from the programFolder of the
    // first conversion call; later folders are not used.
    ParaChoices c;
    c.convertTarget = [programFolder](QWidget* parent) -> std::optional<int> {
        static TParaChgVer_F* dlg =
            new TParaChgVer_F(torvel::resolveDbAlias(programFolder, QStringLiteral("Torvel_B")));
        if (dlg->exec() != QDialog::Accepted)
            return std::nullopt;
        // Choice 0 means the connected drive's version.
        if (dlg->choice() == 0)
            return 0;
        const std::optional<int> v = dlg->Get_Sel_Version();
        // An unreadable version shows an error box and returns nullopt, which the caller gets just
        // as it gets a cancel.
        if (!v)
            prompter().error(parent, GetFormMsg(QStringLiteral("ParaChgVer_F"), 10,
                                                    QStringLiteral("'%1' is not a valid integer value"))
                                         .arg(dlg->versions()->currentText()));
        return v;
    };
    c.writeMode = [](QWidget*) -> std::optional<int> {
        static TParaWriteDlg_F* dlg = new TParaWriteDlg_F;
        return dlg->exec() == QDialog::Accepted ? std::optional<int>(dlg->choice()) : std::nullopt;
    };
    c.compareKind = [](QWidget*) -> std::optional<int> {
        static TParaCmpType_F* dlg = new TParaCmpType_F;
        return dlg->exec() == QDialog::Accepted ? std::optional<int>(dlg->choice()) : std::nullopt;
    };
    c.configSource = [](QWidget*) -> std::optional<int> {
        static TParaConfig_F* dlg = new TParaConfig_F;
        return dlg->exec() == QDialog::Accepted ? std::optional<int>(dlg->choice()) : std::nullopt;
    };
    c.conversionValue = [](QWidget*) {
        static TParaCVTUser_F* dlg = new TParaCVTUser_F;
        return dlg->exec() == QDialog::Accepted;
    };
    return c;
}
