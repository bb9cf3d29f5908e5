/*
 * Turns a digital I/O function code into the text and colours of its row label, and a state look
 * into its text and colours. Function names come from GetSysMsg, keyed by the code's last two
 * digits: inputs use that number as it is, outputs add 40. A normally closed code gets " (B)"
 * appended.
 */
#include "dio_rows.h"

#include "text_services.h"

namespace {

QString withContact(QString name, std::uint16_t code)
{
    if (!NormallyOpen(code))
        name += QStringLiteral(" (B)");
    return name;
}

} // namespace

QString DiFunctionText(std::uint16_t code)
{
    // Code 112 reads message 12 and stays unmarked; code 12 reads the same message and gets "
    // (B)".
    return withContact(GetSysMsg(QStringLiteral("DI Functions"), code % 100, QString()), code);
}

QString DoFunctionText(std::uint16_t code)
{
    // Code 103 reads message 43.
    return withContact(GetSysMsg(QStringLiteral("DO Functions"), code % 100 + 40, QString()), code);
}

QColor FunctionBackground(std::uint16_t code)
{
    return NormallyOpen(code) ? QColor(138, 221, 163) : QColor(180, 132, 120);
}

QColor FunctionTextColour(std::uint16_t code) { return NormallyOpen(code) ? QColor(Qt::black) : QColor(Qt::white); }

bool DoShownOn(std::uint16_t force, std::uint16_t status, int i)
{
    // Any nonzero forcing word replaces the status word for every bit. With force 0 and status
    // 0b101, outputs 0 and 2 show on.
    const std::uint16_t word = force != 0 ? force : status;
    return (word >> i) & 1;
}

QString IoLookText(IoLook look)
{
    switch (look) {
    case IoLook::On: return GetFormMsg(QStringLiteral("DIO_F"), 303, QStringLiteral("ON"));
    case IoLook::Off: return GetFormMsg(QStringLiteral("DIO_F"), 304, QStringLiteral("Off"));
    case IoLook::NotPolled: return QStringLiteral("- - -");
    case IoLook::PollFailed: return QStringLiteral("-=====-");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

QColor IoLookBackground(IoLook look)
{
    switch (look) {
    case IoLook::On: return QColor(255, 255, 0);
    case IoLook::PollFailed: return QColor(255, 0, 0);
    default: return QColor(0, 0, 128);
    }
}

QColor IoLookTextColour(IoLook look)
{
    switch (look) {
    case IoLook::On: return QColor(255, 0, 0);
    case IoLook::PollFailed: return QColor(255, 255, 0);
    default: return QColor(0, 255, 255);
    }
}
