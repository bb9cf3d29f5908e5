#pragma once

#include <QString>

class QUrl;
class QWidget;

// Hands a web or mail address to the desktop's own program through xdg-open and tells the user,
// in one box with failureText, when nothing opened it: xdg-open missing, or xdg-open ending with a
// failure (no browser or mail program set up). Returns at once; the answer comes when xdg-open
// ends, which for some desktops is only when the browser it started ends.
void OpenLinkOnDesktop(QWidget* owner, const QUrl& url, const QString& failureText, const QString& title = {});
