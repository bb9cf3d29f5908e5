/*
 * Ties the single-instance guard to the dialog: a second start's request raises this copy's
 * dialog, claim decides whether this copy runs, and run shows the dialog until it closes.
 */
#include "flasher_app.h"

#include "flasher_start.h"

namespace torvel::dsp {

QString CFlasherApp::serverName() { return instanceServerName("#32770", kFlasherCaption); }

CFlasherApp::CFlasherApp(const QString& serverName)
    : instance_(serverName)
{
    QObject::connect(&instance_, &SingleInstance::raiseRequested, &dialog_, [this] {
        dialog_.showNormal();
        dialog_.raise();
        dialog_.activateWindow();
    });
}

int CFlasherApp::claim() { return ClaimFlasherStart(instance_, QStringLiteral("Zephin")); }

int CFlasherApp::run()
{
    dialog_.exec();
    return 0;
}

} // namespace torvel::dsp
