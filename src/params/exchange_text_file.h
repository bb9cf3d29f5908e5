#pragma once

#include <QByteArray>
#include <QString>

#include "exchange_content.h"

// The text exchange file (.txt, file code 0x6740): fixed-width lines ending in CR LF.

// The whole file for `content`, as it goes to disk (UTF-8).
QByteArray Text_Exchange_Bytes(const exchange::Content& content);

// Writes the workspace as a text exchange file. On failure the old file stays, sErrMsg holds
// "Save Parameter as Text File Failed!" and the reason, the user is told, and the result is false.
bool Save_Para_to_TextFile(const QString& fileName, const ParaCaptionLookup& caption = {});
