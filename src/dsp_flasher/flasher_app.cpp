#include "flasher_app.h"

namespace torvel::dsp {

QString CFlasherApp::serverName() { return instanceServerName("#32770", kFlasherCaption); }

CFlasherApp::CFlasherApp(const QString& serverName)
    : name_(serverName), instance_(serverName)
{
    QObject::connect(&instance_, &SingleInstance::raiseRequested, &dialog_, [this] {
        dialog_.showNormal();
        dialog_.raise();
        dialog_.activateWindow();
    });
}

bool CFlasherApp::claim()
{
    if (instance_.claim())
        return true;
    SingleInstance::knock(name_);
    return false;
}

int CFlasherApp::run()
{
    dialog_.exec();
    return 0;
}

} // namespace torvel::dsp
