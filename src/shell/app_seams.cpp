#include "app_seams.h"

#include "help_pages.h"
#include "ini_settings.h"
#include "main_form.h"
#include "para_list_form.h"
#include "para_thread.h"
#include "rating_texts.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scope_stop_dialog.h"
#include "torvel_comm.h"
#include "window_seams.h"

namespace {

void installWindowSeams()
{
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
        if (kind == ChildKind::Scope)
            return new TScope_F(DriveComm);
        return nullptr;
    };
    seams.createDialog = [](DialogKind kind) -> QDialog* {
        if (kind == DialogKind::ScopeStop)
            return new TScopeStop_F;
        return nullptr;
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
    SetParaEditorHooks(std::move(hooks));
}

} // namespace

void InstallTorvelBSeams()
{
    installWindowSeams();
    installEditorHooks();
    installScopeHooks();
}
