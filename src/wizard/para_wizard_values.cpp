// The wizard's value display: the pages of the chosen mode, the function lists, the values and
// limits copied from the workspace, and the handlers that keep the controls consistent.
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>

#include "para_wizard_form.h"
#include "para_workspace.h"
#include "picture_file.h"
#include "pulse_type_picture.h"
#include "text_services.h"

namespace {

// One pulse type as ShowPulseType shows it: the code, the picture file, whether the logic is
// negative, and the message number and default text of the type label.
struct PulsePicture {
    std::uint16_t code;
    const char* file;
    bool negative;
    int typeMsg;
    const char* typeText;
};
// The codes are those of kPulseChoiceCodes. The 100 series is negative logic and shares type
// messages with its positive twin.
const PulsePicture kPulsePictures[] = {
    {0, "icons/Positive-AB.jpg", false, 123, "AB Pulse "},
    {1, "icons/Positive-PoNaRotaion.JPG", false, 124, "正逆轉 "},
    {2, "icons/Positive-Pulse+Sym.JPG", false, 125, "脈波列 "},
    {100, "icons/Nagative-AB.JPG", true, 123, "AB Pulse "},
    {101, "icons/Nagative-PoNaRotaion.JPG", true, 124, "正逆轉 "},
    {102, "icons/Nagative-Pulse+Sym.JPG", true, 125, "脈波列 "},
};

// Builds a code such as "P2-10" from group 2, number 10 and looks it up in kWizardCodes. It
// returns that index into WizardParas, or -1 when the parameter is not one of the wizard's, which
// takeLimits then ignores.
int entryOf(int group, int number)
{
    const QString code = QString::asprintf("P%d-%02d", group, number);
    for (int k = 0; k < kWizardEntries; ++k)
        if (code == QLatin1String(kWizardCodes[std::size_t(k)]))
            return k;
    return -1;
}

// For example, a record with minimum 0 and maximum 500 gives "(0~500)".
QString rangeText(const CParaInfo& r)
{
    return "(" + QString::number(r.Get_MinV()) + "~" + QString::number(r.Get_MaxV()) + ")";
}

} // namespace

bool TParaWizard_F::checked(const char* name) const
{
    // The result is false when no radio button carries that name.
    auto* r = control<QRadioButton>(QString::fromLatin1(name));
    return r && r->isChecked();
}

void TParaWizard_F::check(const char* name)
{
    if (auto* r = control<QRadioButton>(QString::fromLatin1(name)))
        r->setChecked(true);
}

QString TParaWizard_F::text(const char* name) const
{
    auto* e = control<QLineEdit>(QString::fromLatin1(name));
    return e ? e->text() : QString();
}

void TParaWizard_F::setEnabled(std::initializer_list<const char*> names, bool on)
{
    // Names that match no widget are skipped.
    for (const char* n : names)
        if (auto* w = control<QWidget>(QString::fromLatin1(n)))
            w->setEnabled(on);
}

void TParaWizard_F::SetCtlMode()
{
    pcCtlMode->show();
    // Every page and every limit group is shown or hidden again here, so nothing hidden for the
    // previous mode carries over.
    for (QWidget* page : {TabSheet2, TabSheet3, TabSheet4, TabSheet5, tsWritState})
        setTabShown(page, false);
    for (const char* g : {"gbP", "gbS", "gbT", "gbTinPRegs", "gbTinSRegs", "gbSinTRegs"})
        control<QWidget>(QString::fromLatin1(g))->show();
    const int index = cbCtlMode->currentIndex();
    // With no valid entry (index -1 on an empty list), the mode flags and CtlModeCode keep their
    // values; the lists and values are still refilled below.
    if (index >= 0 && index < kModeCount) {
        const WizardMode& m = kWizardModes[std::size_t(index)];
        bModeP = m.p;
        bModeS = m.s;
        bModeT = m.t;
        CtlModeCode = m.code;
        setTabShown(TabSheet2, m.p);
        setTabShown(TabSheet3, m.s);
        setTabShown(TabSheet4, m.t);
        // In a mode of two kinds, P1-02 belongs to one page; the other page's limit group goes.
        if (m.code == kModePS || m.code == kModeST)
            control<QWidget>("gbTinSRegs")->hide();
        // In the P-T mode the torque limit group on the position page is the one hidden.
        if (m.code == kModePT)
            control<QWidget>("gbTinPRegs")->hide();
        if (m.code == kModeST)
            control<QWidget>("gbSinTRegs")->hide();
    }
    // The lists must hold the new mode's functions before actSetDefaultExecute, because showSlot
    // searches their items for the drive's function code.
    FillDIOFunctions();
    pcCtlMode->setCurrentIndex(0);
    actSetDefaultExecute();
}

void TParaWizard_F::FillDIOFunctions()
{
    // Every slot is emptied with nothing selected before the offered functions are added again.
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        DIOCombo[std::size_t(slot)]->clear();
        DIOCombo[std::size_t(slot)]->setCurrentIndex(-1);
    }
    // The bracketed code at the front is what ListItemCode and updateGearAndBrake read back from
    // an item.
    auto item = [](const CDIOFunctions& f, const QString& caption) {
        return "[" + QString::number(f.Get_Code()) + QString::fromUtf8("]：") + caption;
    };
    // DI slots, kFirstSlot to kLastDiSlot, get the DI functions the mode offers, captioned by
    // message number equal to the code. The remaining slots get DO functions at message 50 + code,
    // so DO code 8 uses message 58 and reads "[8]：…".
    for (const auto* f : OfferedFunctions(DIFunctions, bModeP, bModeS, bModeT))
        for (int slot = kFirstSlot; slot <= kLastDiSlot; ++slot)
            DIOCombo[std::size_t(slot)]->addItem(item(*f, msg(f->Get_Code(), f->Get_Name())));
    for (const auto* f : OfferedFunctions(DOFunctions, bModeP, bModeS, bModeT))
        for (int slot = kLastDiSlot + 1; slot <= kLastSlot; ++slot)
            DIOCombo[std::size_t(slot)]->addItem(item(*f, msg(50 + f->Get_Code(), f->Get_Name())));
}

void TParaWizard_F::takeLimits(int entry, const CParaInfo& r, bool all)
{
    if (entry < 0)
        return;
    ParVals& e = WizardParas[std::size_t(entry)];
    // The drive word is kept as signed 16 bits, so 65535 becomes -1.
    e.orgVal = std::int16_t(std::uint16_t(r.Get_Val()));
    // With all false only orgVal changes and the entry keeps its earlier limits, as P1-00 needs.
    if (!all)
        return;
    e.MaxV = r.Get_MaxV();
    e.MinV = r.Get_MinV();
}

void TParaWizard_F::setEdit(const char* name, const CParaInfo& r, const char* range)
{
    if (auto* e = control<QLineEdit>(QString::fromLatin1(name)))
        e->setText(QString::number(r.Get_Val()));
    if (auto* l = control<QLabel>(QString::fromLatin1(range)))
        l->setText(rangeText(r));
}

// Routes one group 1 record by its Para_No to its controls. Numbers not listed return without
// touching WizardParas, and the listed ones end in takeLimits.
void TParaWizard_F::applyRecord(int number, const CParaInfo& r)
{
    const std::int32_t v = r.Get_Val();
    const int entry = entryOf(1, number);
    auto pick = [this](bool yes, const char* y, const char* n) { check(yes ? y : n); };
    switch (number) {
    case 0: {
        const P100Value p = DecodeP100(v);
        PulseCmdCode = p.pulseCode;
        ShowPulseType(PulseCmdCode);
        pick(p.filterOn, "rbP100Y", "rbP100N");
        takeLimits(entry, r, false);
        return;
    }
    case 1: pick(DecodeP101(v).clockwise, "rbCW", "rbCCW"); break;
    case 2: {
        const P102Value p = DecodeP102(v);
        pick(p.torqueLimit, "rbTinPY", "rbTinPN");
        pick(p.torqueLimit, "rbTinSY", "rbTinSN");
        pick(p.speedLimit, "rbSinTY", "rbSinTN");
        break;
    }
    // Only the value 1 selects rbOABN; every other value selects rbOABP.
    case 3: pick(v == 1, "rbOABN", "rbOABP"); break;
    // The value shows in the edit, and any nonzero value also checks the filter's on button.
    case 6: setEdit("edP106", r, "lbP106R"); pick(v != 0, "rbSFLTY", "rbSFLTN"); break;
    case 7: setEdit("edP107", r, "lbP107R"); pick(v != 0, "rbTFLTY", "rbTFLTN"); break;
    case 8: setEdit("edP108", r, "lbP108R"); pick(v != 0, "rbPFLTY", "rbPFLTN"); break;
    // P1-09..P1-11 become register 1..3, and the same value goes to the speed page and to the
    // torque page's speed limits. For example, 10 gives edSinS2 and edSinT2.
    case 9: case 10: case 11: {
        const QByteArray k = QByteArray::number(number - 8);
        setEdit(("edSinS" + k).constData(), r, ("stSinSt" + k).constData());
        setEdit(("edSinT" + k).constData(), r, ("stSinTt" + k).constData());
        break;
    }
    // P1-12..P1-14 become register 1..3 on each of the three pages' torque limits. For example, 13
    // gives edTinP2, edTinS2 and edTinT2.
    case 12: case 13: case 14: {
        const QByteArray k = QByteArray::number(number - 11);
        for (const char* page : {"P", "S", "T"})
            setEdit(("edTin" + QByteArray(page) + k).constData(), r, ("stTin" + QByteArray(page) + "t" + k).constData());
        break;
    }
    case 36: setEdit("edP136", r, "lbP136R"); pick(v != 0, "rbTSLY", "rbTSLN"); break;
    case 15: case 34: case 35: case 39: case 40: case 41: case 42: case 43: case 44: case 45:
    case 46: case 52: case 53: case 54: case 55: {
        // The edit is named after 100 + number, so 34 fills edP134 and lbP134R.
        const QByteArray n = QByteArray::number(100 + number);
        setEdit(("edP" + n).constData(), r, ("lbP" + n + "R").constData());
        break;
    }
    default: return;
    }
    takeLimits(entry, r);
}

// Shows one DIO slot from its P2 record: the contact picks A or B, and the list is searched for
// the item whose bracketed code equals the drive's function code.
void TParaWizard_F::showSlot(int slot, const CParaInfo& r)
{
    const DioValue d = DecodeDio(r.Get_Val());
    (d.contactA ? DIOContactA : DIOContactB)[std::size_t(slot)]->setChecked(true);
    QComboBox* combo = DIOCombo[std::size_t(slot)];
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i)
        if (ListItemCode(combo->itemText(i)) == d.functionCode)
            found = i;
    // When the drive's function is not in this mode's list, the first item is shown. The slot is
    // flagged unless the code is 0, so the checks can report it.
    combo->setCurrentIndex(found >= 0 ? found : 0);
    notOffered_[std::size_t(slot)] = found < 0 && d.functionCode != 0;
    // DI slots read P2-(slot+9) and DO slots P2-(slot+11), so DI slot 3 is P2-12.
    takeLimits(entryOf(2, slot <= kLastDiSlot ? slot + 9 : slot + 11), r);
}

void TParaWizard_F::updateGearAndBrake()
{
    // Both flags are rebuilt from the lists, with the DI function "[11]" for the second gear and
    // the DO function "[8]" for the brake. They enable edP115 and the brake edits to match.
    bTwoGears = false;
    bBrakeOut = false;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        const QString t = DIOCombo[std::size_t(slot)]->currentText();
        if (slot <= kLastDiSlot && t.contains(QLatin1String("[11]")))
            bTwoGears = true;
        if (slot > kLastDiSlot && t.contains(QLatin1String("[8]")))
            bBrakeOut = true;
    }
    setEnabled({"edP115"}, bTwoGears);
    setEnabled({"edP142", "edP143"}, bBrakeOut);
}

void TParaWizard_F::actSetDefaultExecute()
{
    // The flags are cleared, since showSlot sets them again from the current values.
    notOffered_ = {};
    const auto& g1 = pParaInfo[1];
    // Each group is read up to its cap in nGroupCap, and never past the records actually held.
    for (int i = 0; i < nGroupCap[1] && i < int(g1.size()); ++i)
        applyRecord(g1[std::size_t(i)].Para_No, g1[std::size_t(i)]);
    const auto& g2 = pParaInfo[2];
    for (int i = 0; i < nGroupCap[2] && i < int(g2.size()); ++i) {
        const CParaInfo& r = g2[std::size_t(i)];
        const int n = r.Para_No;
        // This maps P2-10..P2-15 to slots 1..6 and P2-18..P2-20 to slots 7..9. Other group 2
        // numbers, except 34 and 35, are skipped.
        if (n >= 10 && n <= 15)
            showSlot(n - 9, r);
        else if (n >= 18 && n <= 20)
            showSlot(n - 11, r);
        else if (n == 34 || n == 35) {
            const QByteArray s = QByteArray::number(200 + n);
            setEdit(("edP" + s).constData(), r, ("lbP" + s + "R").constData());
            takeLimits(entryOf(2, n), r);
        }
    }
    // This runs after every slot is set, so the gear and brake edits follow the drive's functions.
    updateGearAndBrake();
    // No record sets these two pairs, so every load starts them on these buttons.
    check("rbRESPluge");
    check("rbGR2");
}

void TParaWizard_F::ShowPulseType(std::uint16_t code)
{
    // A code with no entry leaves the picture and the two labels unchanged.
    for (const auto& p : kPulsePictures) {
        if (p.code != code)
            continue;
        // Without its picture file the code is drawn, so a missing file never stops the display.
        QString error;
        const QImage file = LoadPictureFile(QDir(folder_).filePath(QString::fromLatin1(p.file)), error);
        const QPixmap picture = file.isNull() ? DrawPulsePicture(code) : QPixmap::fromImage(file);
        Image12->setPixmap(picture);
        control<QLabel>("lbP100Zt")->setText(p.negative ? msg(122, QStringLiteral("Nagative Logic"))
                                                         : msg(121, QStringLiteral("Positive Logic")));
        control<QLabel>("lbP100Xt")->setText(msg(p.typeMsg, QString::fromUtf8(p.typeText)));
        return;
    }
}

void TParaWizard_F::Image12Click()
{
    // The chooser stores its pick in PulseCmdCode, so only a closing with OK redraws.
    if (hooks_.choosePulseType && hooks_.choosePulseType())
        ShowPulseType(PulseCmdCode);
}

void TParaWizard_F::cbCtlModeChange() { SetCtlMode(); }

void TParaWizard_F::cbDI1FunctionsChange(int slot)
{
    // Once the user picks an entry, the slot no longer counts as not offered in the checks.
    notOffered_[std::size_t(slot)] = false;
    updateGearAndBrake();
}

void TParaWizard_F::cbDO1FunctionsChange(int slot)
{
    notOffered_[std::size_t(slot)] = false;
    updateGearAndBrake();
}

// Checks the gear ratio of edP144 over edP145, and of edP115 over edP145 when a DI slot selects
// the second gear. A refused ratio shows "Out of range!" with the allowed range placed under it.
void TParaWizard_F::edP144Exit()
{
    auto* gear = control<QLabel>("lbGear");
    // The range note is cleared first, so it only shows while a ratio is refused. When both ratios
    // are refused it ends up under Label12.
    gear->clear();
    auto refuse = [this, gear](QLabel* ratio) {
        gear->setText(QStringLiteral("1/50 < N/M < 200"));
        ratio->setText(msg(310, QStringLiteral("Out of range!")));
        // Under the refused ratio, where the eye already is.
        if (QLayout* l = gear->parentWidget()->layout())
            l->activate();
        gear->adjustSize();
        gear->move(ratio->x(), ratio->y() + ratio->height() + 2);
        gear->raise();
    };
    auto* label5 = control<QLabel>("Label5");
    const GearRatioResult r1 = GearRatio(text("edP144"), text("edP145"));
    label5->setText(r1.ratioText);
    if (!r1.accepted)
        refuse(label5);
    if (bTwoGears) {
        auto* label12 = control<QLabel>("Label12");
        const GearRatioResult r2 = GearRatio(text("edP115"), text("edP145"));
        if (r2.accepted)
            label12->setText(r2.ratioText);
        else
            refuse(label12);
    }
}

// Takes a snapshot of what the controls hold, for the checks. A missing edit reads as empty text.
WizardInputs TParaWizard_F::inputs() const
{
    WizardInputs in;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        in.slotText[std::size_t(slot)] = DIOCombo[std::size_t(slot)]->currentText();
        in.contactA[std::size_t(slot)] = DIOContactA[std::size_t(slot)]->isChecked();
        in.notOffered[std::size_t(slot)] = notOffered_[std::size_t(slot)];
    }
    in.clockwise = checked("rbCW");
    in.oabNegative = checked("rbOABN");
    in.resExternal = checked("rbRESPluge");
    in.posFilterOn = checked("rbPFLTY");
    in.speedFilterOn = checked("rbSFLTY");
    in.torqueFilterOn = checked("rbTFLTY");
    in.sCurveOn = checked("rbTSLY");
    in.p100FilterOn = checked("rbP100Y");
    // When both buttons are checked, "no" wins. With neither checked the result is empty, so the
    // checks can tell an unset pair from a refused one.
    auto pair = [this](const char* yes, const char* no) -> std::optional<bool> {
        if (checked(no))
            return false;
        if (checked(yes))
            return true;
        return std::nullopt;
    };
    in.torqueLimitP = pair("rbTinPY", "rbTinPN");
    in.torqueLimitS = pair("rbTinSY", "rbTinSN");
    in.speedLimitT = pair("rbSinTY", "rbSinTN");
    const std::pair<int, const char*> single[] = {
        {kEnP146, "edP146"}, {kEnP152, "edP152"}, {kEnP153, "edP153"}, {kEnP142, "edP142"},
        {kEnP143, "edP143"}, {kEnP144, "edP144"}, {kEnP145, "edP145"}, {kEnP115, "edP115"},
        {kEnP108, "edP108"}, {kEnP155, "edP155"}, {kEnP154, "edP154"}, {kEnP235, "edP235"},
        {kEnP140, "edP140"}, {kEnP106, "edP106"}, {kEnP134, "edP134"}, {kEnP135, "edP135"},
        {kEnP136, "edP136"}, {kEnP234, "edP234"}, {kEnP139, "edP139"}, {kEnP141, "edP141"},
        {kEnP107, "edP107"},
    };
    for (const auto& [k, name] : single)
        in.edit[std::size_t(k)] = text(name);
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        in.speedRegsS[std::size_t(i)] = text(("edSinS" + n).constData());
        in.speedRegsT[std::size_t(i)] = text(("edSinT" + n).constData());
        in.torqueRegsP[std::size_t(i)] = text(("edTinP" + n).constData());
        in.torqueRegsS[std::size_t(i)] = text(("edTinS" + n).constData());
        in.torqueRegsT[std::size_t(i)] = text(("edTinT" + n).constData());
    }
    return in;
}

// The free RunModeChecks sets each WizardParas entry's Status from this snapshot and the current
// wizard state. The check list, the write and the save read those statuses afterwards.
void TParaWizard_F::RunModeChecks() { ::RunModeChecks(WizardParas, inputs(), CurrentWizardState()); }
