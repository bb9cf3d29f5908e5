#include "app_seams.h"

#include "help_pages.h"
#include "ini_settings.h"
#include "main_window_services.h"
#include "main_form.h"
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
        if (kind == ChildKind::Wizard)
            return new TParaWizard_F(ProgramFolder(), wizardHooks());
        return nullptr;
    };
    seams.createDialog = [](DialogKind kind) -> QDialog* {
        if (kind == DialogKind::ParaWizardInput)
            return new TParaWizardInput_F(ProgramFolder());
        return nullptr;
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
    SetParaEditorHooks(std::move(hooks));
}

} // namespace

void InstallTorvelBSeams()
{
    installWindowSeams();
    installEditorHooks();
}
