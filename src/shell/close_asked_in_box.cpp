/*
 * Passes the window manager's close request for the main window to the asked callback, only on X11
 * and only while a box of the program's shows. The constructor interns both atoms and installs the
 * filter; the destructor removes it.
 */
#include "close_asked_in_box.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

#include "prompter.h"

namespace {

// Only-if-exists is set, so a name the server never interned gives 0, as does a failed request;
// xcb allocates the reply with malloc, and it is freed here.
quint32 atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    const quint32 a = r ? r->atom : 0;
    std::free(r);
    return a;
}

} // namespace

CloseAskedInBox::CloseAskedInBox(const QWidget& window, std::function<void()> asked)
    : window_(window), asked_(std::move(asked))
{
    // Only on X11: elsewhere the toolkit's own close stands.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    protocols_ = atom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = atom(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseAskedInBox::~CloseAskedInBox()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseAskedInBox::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !deleteWindow_ || !BoxShowing())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client, which is how the window manager delivers
    // this message, so it is masked off before the type is compared.
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (m->format == 32 && m->type == protocols_ && m->data.data32[0] == deleteWindow_ &&
        window_.internalWinId() && m->window == xcb_window_t(window_.internalWinId()))
        asked_();
    return false;
}
