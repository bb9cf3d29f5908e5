/*
 * Plugs this program's windows, worker threads, dialogs and callbacks into the shell's registries.
 * It fills four of them: window seams, parameter-editor hooks, diagnosis hooks and scope-window
 * hooks. Most lambdas look up their target only when called, through globals such as Main_F,
 * Setting_F, ParaThd and MonThd. They use dynamic_cast and return null or do nothing when that
 * object is missing or of another kind. InstallTorvelBSeams runs the four installers in a fixed
 * order.
 */
#include "app_seams.h"

#include <QComboBox>

#include "alarm_form.h"
#include "analog_zero_form.h"
#include "diag_hooks.h"
#include "dio_form.h"
#include "drive_codes.h"
#include "gain_form.h"
#include "gain_msg_dialog.h"
#include "help_pages.h"
#include "ini_settings.h"
#include "main_form.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "mon_thread.h"
#include "para_kpd_dialogs.h"
#include "para_confg_tool_form.h"
#include "para_list_form.h"
#include "para_thread.h"
#include "para_wizard_form.h"
#include "para_wizard_input.h"
#include "link_globals.h"
#include "prompter.h"
#include "rating_texts.h"
#include "scope_fft_form.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scope_stop_dialog.h"
#include "setting_form.h"
#include "sys_inf_form.h"
#include "torvel_comm.h"
#include "torvel_tools_form.h"
#include "window_seams.h"
#include "wizard_tables.h"

namespace {

// The gain window gets its choices as one moved struct. The manual-tuning question runs through
// the hidden GainMsg dialog, and the drive codes are loaded from the program folder.
QWidget* makeGainWindow()
{
    GainChoices c;
    c.askManualMode = [](QWidget* parent) { return AskManualTuningMode(parent, HiddenDialog(DialogKind::GainMsg)); };
    c.showHelp = [](int id) { ShowHelpPage(id); };
    c.codes = LoadDriveCodes(ProgramFolder());
    return new TGain_F(std::move(c));
}

WizardHooks wizardHooks()
{
    WizardHooks hooks;
    // bParaFromMenu is cleared before openChild, so the editor opened here finds the flag already
    // false. Without a main window, or when the child is not a TParaList_F, the result is null.
    hooks.openEditor = []() -> TParaList_F* {
        if (!Main_F)
            return nullptr;
        bParaFromMenu = false;
        return dynamic_cast<TParaList_F*>(Main_F->openChild(ChildKind::Para));
    };
    hooks.showHelp = [](int id) { ShowHelpPage(id); };
    // Yields true only when the hidden input dialog exists and the user accepts it. A missing
    // dialog counts as declined.
    hooks.choosePulseType = [] {
        QDialog* chooser = HiddenDialog(DialogKind::ParaWizardInput);
        return chooser && prompter().showModal(*chooser) == QDialog::Accepted;
    };
    return hooks;
}

// The fallback for kinds createChild does not handle itself. The monitor window is made only when
// MonThd is a TMonThread. Any other kind, Para included, yields null.
QWidget* createDiagChild(ChildKind kind)
{
    if (kind == ChildKind::Mon) {
        auto* worker = dynamic_cast<TMonThread*>(MonThd);
        return worker ? new TMonState_F(*worker) : nullptr;
    }
    if (kind == ChildKind::Analog)
        return new TAnalogZero_F(LoadDriveCodes());
    if (kind == ChildKind::SysInf)
        return new TSysInf_F(LoadDriveCodes());
    if (kind == ChildKind::Alarm)
        return new TAlarm_f(ProgramFolder());
    return nullptr;
}

void installWindowSeams()
{
    // The wizard's tables outlive its windows: they are made once, before any window exists.
    InitWizardTables();
    WindowSeams seams;
    // Both workers share the one DriveComm. Kinds other than Para and Monitor get no worker.
    seams.createWorker = [](WorkerKind kind) -> std::unique_ptr<torvel::WorkerThread> {
        if (kind == WorkerKind::Para)
            return std::make_unique<CParaThread>(DriveComm);
        if (kind == WorkerKind::Monitor)
            return std::make_unique<TMonThread>(DriveComm);
        return nullptr;
    };
    seams.createChild = [](ChildKind kind) -> QWidget* {
        // When ParaThd is not a CParaThread, a Para request falls through every test to
        // createDiagChild, which returns null for it.
        auto* worker = dynamic_cast<CParaThread*>(ParaThd);
        if (kind == ChildKind::Para && worker)
            return new TParaList_F(*worker, ProgramFolder());
        if (kind == ChildKind::Scope)
            return new TScope_F(DriveComm);
        if (kind == ChildKind::Gain)
            return makeGainWindow();
        if (kind == ChildKind::DIO)
            return new TDIO_F([](int id) { ShowHelpPage(id); });
        if (kind == ChildKind::Wizard)
            return new TParaWizard_F(ProgramFolder(), wizardHooks());
        if (kind == ChildKind::CfgTool)
            return new TParaConfgTool_F(ProgramFolder());
        if (kind == ChildKind::Tools)
            return new TTorvel_Tools_F(ProgramFolder());
        return createDiagChild(kind);
    };
    seams.createDialog = [](DialogKind kind) -> QDialog* {
        switch (kind) {
        case DialogKind::ScopeStop:
            return new TScopeStop_F;
        case DialogKind::ScopeFFT:
            return new TScopeFFT_F;
        case DialogKind::GainMsg:
            return new TGainMsg_F;
        case DialogKind::ParaWizardInput:
            return new TParaWizardInput_F(ProgramFolder());
        case DialogKind::ParaKpdInputFileName:
            return new TParaKpdInputFileName_F;
        case DialogKind::ParaKpdFiles:
            // The file list needs the parameter worker. Its file-name dialog is fetched through
            // HiddenDialog each time the getter is called, not once here.
            if (auto* worker = dynamic_cast<CParaThread*>(ParaThd))
                return new TParaKpdFiles_F(
                    *worker, [](int jType, int wattCode) { return ShortWattText(jType, wattCode); },
                    [] { return dynamic_cast<TParaKpdInputFileName_F*>(HiddenDialog(DialogKind::ParaKpdInputFileName)); });
            return nullptr;
        default:
            return nullptr;
        }
    };
    seams.loadScopeFile = [](QWidget* scope, const QString& path) {
        if (auto* s = dynamic_cast<TScope_F*>(scope))
            s->LoadScopeFile(path);
    };
    // Only the first matching type is served. Any other window, or null, is ignored.
    seams.endDriveWork = [](QWidget* window) {
        if (auto* s = dynamic_cast<TScope_F*>(window))
            s->endRunWithoutWindow();
        else if (auto* dio = dynamic_cast<TDIO_F*>(window))
            dio->oweAtEnd();
        else if (auto* wizard = dynamic_cast<TParaWizard_F*>(window))
            wizard->endDriveWorkWithoutWindow();
    };
    // Only the wizard has a drive list to stop; every other window is left alone.
    seams.stopDriveList = [](QWidget* window) {
        if (auto* wizard = dynamic_cast<TParaWizard_F*>(window))
            wizard->stopDriveList();
    };
    seams.openParaFile = [](QWidget* editor, const QString& path) {
        if (auto* e = dynamic_cast<TParaList_F*>(editor))
            e->OpenParaFile(path);
    };
    SetWindowSeams(std::move(seams));
}

void installScopeHooks()
{
    ScopeWindowHooks hooks;
    hooks.showHelp = [](int id) { ShowHelpPage(id); };
    hooks.openTuning = [] {
        if (Main_F)
            Main_F->muGainClick();
    };
    hooks.openParaList = [] {
        if (Main_F)
            Main_F->muParaClick();
    };
    // When the FFT dialog refuses the selection, the user sees sErrMsg and the dialog is not
    // shown. Otherwise the dialog runs modally with the selection it took.
    hooks.showSpectrum = [](const std::vector<std::int16_t>& ch1, const std::vector<std::int16_t>& ch2) {
        auto* fft = dynamic_cast<TScopeFFT_F*>(HiddenDialog(DialogKind::ScopeFFT));
        if (!fft)
            return;
        if (!fft->TakeSelection(ch1, ch2)) {
            prompter().error(nullptr, sErrMsg.get());
            return;
        }
        prompter().showModal(*fft);
    };
    SetScopeWindowHooks(std::move(hooks));
}

void installEditorHooks()
{
    ParaEditorHooks hooks;
    hooks.showHelp = [](int id) { ShowHelpPage(id); };
    hooks.showParaHelp = [](const QString& page) { ShowHelpFilePage(page); };
    hooks.modelText = [](const ModelInfo& m, bool old) {
        return old ? OldModelText(m.WattCode, m.JType) : DriveTypeText(m.JType, m.WattCode);
    };
    hooks.shortWatt = [](int jType, int wattCode) { return ShortWattText(jType, wattCode); };
    hooks.kpdFiles = [] { return dynamic_cast<TParaKpdFiles_F*>(HiddenDialog(DialogKind::ParaKpdFiles)); };
    hooks.kpdName = [] {
        return dynamic_cast<TParaKpdInputFileName_F*>(HiddenDialog(DialogKind::ParaKpdInputFileName));
    };
    SetParaEditorHooks(std::move(hooks));
}

// Guards both the list and the index. A null list, a negative code, or code 5 on a four-entry list
// each give an empty string.
QString listEntry(QComboBox* list, int index)
{
    return list && index >= 0 && index < list->count() ? list->itemText(index) : QString();
}

void installDiagHooks()
{
    DiagHooks hooks;
    hooks.showHelp = [](int id) { ShowHelpPage(id); };
    hooks.driveTypeText = [](int j, int w) { return DriveTypeText(j, w); };
    hooks.motorTypeText = [](int m) { return MotorTypeText(m); };
    hooks.wattModelText = [](int w) { return WattModelText(std::int16_t(w)); };
    hooks.inertiaText = [](int j) { return InertiaText(std::int16_t(j)); };
    // The settings window may not exist, and then the text is empty.
    hooks.protocolText = [](int code) { return Setting_F ? listEntry(Setting_F->cbxProtocol, code) : QString(); };
    hooks.baudText = [](int code) { return Setting_F ? listEntry(Setting_F->cbxBaud, code) : QString(); };
    SetDiagHooks(std::move(hooks));
}

} // namespace

// The window seams go first, and they also build the wizard tables before any window exists.
void InstallTorvelBSeams()
{
    installWindowSeams();
    installEditorHooks();
    installDiagHooks();
    installScopeHooks();
}
