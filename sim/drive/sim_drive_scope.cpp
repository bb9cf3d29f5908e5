#include "sim_drive.h"

namespace torvel::sim {

SimDrive::Bytes SimDrive::writeScopeSelect(const Bytes& r, std::uint16_t value)
{
    image_.write(ScopeStream::kSelectRegister, value);
    if (scope_.streaming()) {
        // While streaming the drive answers nothing: a select word refreshes the stream, 0 ends it
        // and the line returns to the user's settings.
        if (value == 0) {
            scope_.stop();
            setLink(station_, userBaud_, userProtocol_);
        }
        return {};
    }
    // Register 3 is also P0-03, the status display item (a small number). No channel has id 0, so a
    // select word always has a non-zero high byte; anything else is the parameter's own value.
    if ((value >> 8) == 0)
        return r;
    userBaud_ = baudCode_;
    userProtocol_ = protocolCode_;
    auto begin = [this, value] {
        setLink(station_, ScopeStream::kBaudCode, ScopeStream::kProtocolCode);
        scope_.start(value);
    };
    if (scope_.takeLoseStartReply()) {
        begin();
        return {};
    }
    afterReply_ = std::move(begin);
    return r;
}

} // namespace torvel::sim
