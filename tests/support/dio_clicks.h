#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>

#include "dio_form.h"
#include "drive_fixture.h"

// The I/O window's clicks run on its worker: the user sees their outcome once every open I/O window
// has taken it in (and a box its handling queued is up).
inline bool DioClicksShown(int ms = 10000)
{
    const bool shown = SpinUntil([] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* dio = qobject_cast<TDIO_F*>(w); dio && dio->clicksOut() > 0)
                return false;
        return true;
    }, ms);
    QCoreApplication::processEvents();
    return shown;
}

// A click on a control of the I/O window, and its outcome.
inline void ClickDio(QAbstractButton* control)
{
    control->click();
    EXPECT_TRUE(DioClicksShown()) << "the click's outcome never came";
}
