#include "app_seams.h"

#include "dio_form.h"
#include "drive_codes.h"
#include "gain_form.h"
#include "gain_msg_dialog.h"
#include "help_pages.h"
#include "ini_settings.h"
#include "main_window_services.h"
#include "main_form.h"
#include "para_kpd_dialogs.h"
#include "para_list_form.h"
#include "para_thread.h"
#include "para_wizard_form.h"
#include "para_wizard_input.h"
#include "prompter.h"
#include "rating_texts.h"
#include "torvel_comm.h"
#include "window_seams.h"
#include "wizard_tables.h"

namespace {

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
    hooks.openEditor = []() -> TParaList_F* {
        if (!Main_F)
            return nullptr;
        bParaFromMenu = false;
        return dynamic_cast<TParaList_F*>(Main_F->openChild(ChildKind::Para));
    };
    hooks.showHelp = [](int id) { ShowHelpPage(id); };
    hooks.choosePulseType = [] {
        QDialog* chooser = HiddenDialog(DialogKind::ParaWizardInput);
        return chooser && prompter().showModal(*chooser) == QDialog::Accepted;
    };
    return hooks;
}

void installWindowSeams()
{
    // The wizard's tables outlive its windows: they are made once, before any window exists.
    InitWizardTables();
    WindowSeams seams;
    seams.createWorker = [](WorkerKind kind) -> std::unique_ptr<torvel::WorkerThread> {
        if (kind == WorkerKind::Para)
            return std::make_unique<CParaThread>(DriveComm);
        return nullptr;
    };
    seams.createChild = [](ChildKind kind) -> QWidget* {
        auto* worker = dynamic_cast<CParaThread*>(ParaThd);
        if (kind == ChildKind::Para && worker)
            return new TParaList_F(*worker, ProgramFolder());
        if (kind == ChildKind::Gain)
            return makeGainWindow();
        if (kind == ChildKind::DIO)
            return new TDIO_F([](int id) { ShowHelpPage(id); });
        if (kind == ChildKind::Wizard)
            return new TParaWizard_F(ProgramFolder(), wizardHooks());
        return nullptr;
    };
    seams.createDialog = [](DialogKind kind) -> QDialog* {
        switch (kind) {
        case DialogKind::GainMsg:
            return new TGainMsg_F;
        case DialogKind::ParaWizardInput:
            return new TParaWizardInput_F(ProgramFolder());
        case DialogKind::ParaKpdInputFileName:
            return new TParaKpdInputFileName_F;
        case DialogKind::ParaKpdFiles:
            if (auto* worker = dynamic_cast<CParaThread*>(ParaThd))
                return new TParaKpdFiles_F(
                    *worker, [](int jType, int wattCode) { return ShortWattText(jType, wattCode); },
                    [] { return dynamic_cast<TParaKpdInputFileName_F*>(HiddenDialog(DialogKind::ParaKpdInputFileName)); });
            return nullptr;
        default:
            return nullptr;
        }
    };
    seams.openParaFile = [](QWidget* editor, const QString& path) {
        if (auto* e = dynamic_cast<TParaList_F*>(editor))
            e->OpenParaFile(path);
    };
    SetWindowSeams(std::move(seams));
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

} // namespace

void InstallTorvelBSeams()
{
    installWindowSeams();
    installEditorHooks();
}
