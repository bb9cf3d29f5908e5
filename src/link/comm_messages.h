#pragma once

#include <QString>

// Texts of the link object: Message.ini, section "CTorvel_COMM", by number, with the English
// text built in.
QString CommMsg(int number);
// Message 5 as the RTU one-register write words it (without the leading blank).
QString CommSendFailedRtuMsg();
