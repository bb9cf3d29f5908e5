#pragma once

#include <QByteArray>
#include <QString>
#include <QValidator>
#include <array>
#include <cstdint>
#include <vector>

class CFileObj;

// One channel of a recording as the scope file stores it.
struct ScpChannelRecord {
    std::int16_t idx = 0;  // catalogue id in the list that `ext` names
    bool ext = false;      // chosen from the extended list
    double scale = 1.0;
    QString format;
    QString name;
    std::vector<std::int16_t> samples;
};

// A recording written to or read from a scope file: the title, the buffer length setting and
// the two channels, channel 1 first.
struct ScpRecording {
    QString title;
    std::uint16_t scpSec = 1;
    std::array<ScpChannelRecord, 2> ch;
};

constexpr std::uint16_t kScpFileCode = 0x6630;
constexpr std::uint16_t kScpVersion = 0x1001;
constexpr std::uint32_t kScpDeviceId = 0x00030002;
constexpr std::uint16_t kScpScopeType = 101;
constexpr std::uint16_t kScpOldFileCode = 0x6527;
constexpr std::uint16_t kScpOldVersion = 2;
// A text field's length is a signed 16-bit count of bytes.
constexpr int kScpMaxTextBytes = 32767;

// Size of a text block: the length word, the bytes and their pad of '0'.
int ScpTextBlockSize(int textBytes);
// Bytes from the sub-header's start to the end of the last channel item, not cut to 16 bits.
int ScpSubHeaderLength(const ScpRecording& r);

// The whole file. Both channels store the same count, the header's: the shorter channel's, taken
// from each channel's oldest sample. False, with the reason in *error, when a text is longer than
// its length field can say (nothing is cut).
bool EncodeScpFile(const ScpRecording& r, QByteArray& out, QString* error);
// Encodes and writes through a temporary file, so a failed save keeps the file that was there.
bool WriteScpFile(const QString& path, const ScpRecording& r, QString* error);

// The file codes, versions and device ids the scope window takes (the scope type is checked
// after the window has taken the file code).
bool ScpCodeAccepted(const CFileObj& f);
// A recording the window can show: exactly the items of channels 1 and 2, in that order, each
// with its samples.
bool ScpChannelsUsable(const CFileObj& f);

// Refuses, as it is typed or pasted, a title longer than the file's title field holds.
class ScpTitleValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
