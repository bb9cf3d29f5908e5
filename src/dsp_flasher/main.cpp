#include <QApplication>

#include "flasher_dlg.h"
#include "prompter.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zephin");
    // TODO(single instance): claim the local server named after the dialog class "#32770" and
    // the caption, and raise the dialog on a knock, once the shared single-instance helper lands.
    torvel::dsp::WidgetPrompter prompter;
    torvel::dsp::CFlasherDlg dialog(prompter);
    dialog.exec();
    return 0;
}
