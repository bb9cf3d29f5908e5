// Torvel_B_SW: the main program. No arguments and no environment of its own are read.
#include <QApplication>

#include "para_thread.h"
#include "start_up.h"
#include "torvel_comm.h"
#include "window_seams.h"

namespace {

// What the later subsystems give the shell, as each of them arrives.
void installSeams()
{
    WindowSeams seams;
    seams.createWorker = [](WorkerKind kind) -> std::unique_ptr<torvel::WorkerThread> {
        if (kind == WorkerKind::Para)
            return std::make_unique<CParaThread>(DriveComm);
        return nullptr;
    };
    SetWindowSeams(std::move(seams));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installSeams();
    return RunTorvelB();
}
