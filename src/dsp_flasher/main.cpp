#include <QApplication>

#include "flasher_app.h"
#include "flasher_prompter.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zephin");
    torvel::dsp::WidgetPrompter prompter;
    torvel::dsp::CFlasherApp flasher(prompter);
    if (!flasher.claim())
        return 0;
    return flasher.run();
}
