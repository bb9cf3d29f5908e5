/*
 * Loads the program's parameter and scope files into CFileObj's public fields. OpenFile picks the
 * size cap from the extension and reads the whole file into memory. A Reader over that buffer then
 * reads the file code and version, and the code, not the extension, chooses ReadParHeader or
 * ReadScpFile. Each read goes through Reader, which checks the bytes left before reading or
 * allocating; a failing step leaves its message in Reader::failure, and OpenFile folds that into
 * sErrMsg. HeaderLen, SubHeaderLen and ReadModelRecord use the header fields afterwards and need
 * bInitOk, which the path constructor sets from OpenFile's result.
 */
#include "file_obj.h"

#include <QBuffer>
#include <QFileInfo>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <numeric>

#include "link_globals.h"
#include "float_format.h"
#include "regular_file.h"
#include "text_codec.h"

// Reads little-endian fields and refuses, before reading or allocating, anything that would
// run past the end of the file.
class CFileObj::Reader {
public:
    // The size is taken once. The buffer is opened read-only, so it cannot grow under the reader.
    explicit Reader(QIODevice& file) : file_(file), size_(file.size()) {}

    std::int64_t remaining() const { return size_ - file_.pos(); }
    // A negative n is refused, so a negative length field fails instead of seeking backwards or
    // resizing to a huge count.
    bool fits(std::int64_t n) const { return n >= 0 && n <= remaining(); }

    bool bytes(void* out, std::int64_t n)
    {
        // A short read also counts as failure.
        return fits(n) && file_.read(static_cast<char*>(out), n) == n;
    }
    template <typename T>
    bool num(T& value)
    {
        unsigned char raw[sizeof(T)];
        if (!bytes(raw, sizeof raw))
            return false;
        // A double is rebuilt from its little-endian 64-bit pattern with bit_cast, which keeps the
        // stored bytes exactly.
        if constexpr (std::is_same_v<T, double>)
            value = std::bit_cast<double>(qFromLittleEndian<std::uint64_t>(raw));
        else
            value = qFromLittleEndian<T>(raw);
        return true;
    }
    // A skip past the end fails here rather than leaving the position beyond the data.
    bool skip(std::int64_t n) { return fits(n) && file_.seek(file_.pos() + n); }
    bool text(std::int64_t n, QString& out)
    {
        if (!fits(n))
            return false;
        QByteArray raw = file_.read(n);
        if (raw.size() != n)
            return false;
        // Text is decoded with the legacy codepage of the current nLangSW, so the same bytes can
        // decode differently under another language setting.
        out = torvel::decodeText(raw, torvel::legacyCodepageOf(nLangSW.load()));
        return true;
    }
    // Reads count values of T into out, allocating only once the file is known to hold them.
    template <typename T>
    bool array(std::int64_t count, std::vector<T>& out)
    {
        // The count is widened to 64 bits before multiplying, so a DataNo of 0xFFFFFFFF with
        // 2-byte values asks for about 8.6e9 bytes and is refused before resize.
        if (!fits(count * std::int64_t(sizeof(T))))
            return false;
        out.resize(std::size_t(count));
        for (T& v : out)
            if (!num(v))
                return false;
        return true;
    }

    // Returning false lets callers write "read || in.fail(...)" so that the message is stored only
    // when the read failed.
    bool fail(const QString& message)
    {
        failure = message;
        return false;
    }
    QString failure;

private:
    QIODevice& file_;
    std::int64_t size_;
};

namespace {

// Only the text after the last dot counts, compared in lower case. "a.PAR" is a parameter file,
// "a.par.bak" and a name with no dot are plain "File".
QString fileTypeOf(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    int dot = name.lastIndexOf('.');
    QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    if (ext == QLatin1String(".par"))
        return QStringLiteral("Parameter File of PAR Format");
    if (ext == QLatin1String(".scp"))
        return QStringLiteral("Scope File of SCP Format");
    if (ext == QLatin1String(".doc"))
        return QStringLiteral("Word File");
    if (ext == QLatin1String(".xls"))
        return QStringLiteral("Excel File");
    if (ext == QLatin1String(".txt"))
        return QStringLiteral("Text File");
    return QStringLiteral("File");
}

bool isParCode(std::uint16_t code)
{
    return code == CFileObj::kParOld || code == CFileObj::kParReadOnly || code == CFileObj::kPar;
}

bool isScpCode(std::uint16_t code)
{
    return code == CFileObj::kScpOld || code == CFileObj::kScpNoData || code == CFileObj::kScpPre
           || code == CFileObj::kScp;
}

// Builds messages such as " Read sub-header: CH2 Scaler error !".
QString ch(const char* before, int n, const char* after)
{
    return QString::fromLatin1(before) + QString::number(n) + QString::fromLatin1(after);
}

// A format that would not print one number safely is replaced by the old default.
QString safeFormat(const QString& format)
{
    return IsFloatFormat(format) ? format : QStringLiteral("%10.0f");
}

} // namespace

// sFileName is stored even when opening fails. sFileType is set only once the file exists, so a
// missing file's message uses the sFileType already held.
bool CFileObj::OpenFile(const QString& path)
{
    sFileName = path;
    QString failure;
    const QString type = fileTypeOf(path);
    const bool par = type == QLatin1String("Parameter File of PAR Format");
    if (!QFileInfo::exists(path)) {
        failure = QStringLiteral("Can't access File");
    } else if (sFileType = type; !par && type != QLatin1String("Scope File of SCP Format")) {
        failure = QStringLiteral("Don't support this file format!");
    } else {
        // Read whole through the regular-file reader: a FIFO or device named like one of our
        // files must not hold the window that opens it.
        torvel::FileBytes file = torvel::readRegularFile(path, par ? kMaxParFileSize : kMaxScpFileSize);
        QBuffer buffer(&file.bytes);
        if (!file || !buffer.open(QIODevice::ReadOnly)) {
            failure = QStringLiteral("Open ") + sFileType + QStringLiteral(" Failed !\n") + file.reason();
        } else {
            Reader in(buffer);
            if (!in.num(fCode))
                failure = QStringLiteral("Read FILE CODE Failed !");
            else if (!in.num(fVer))
                failure = QStringLiteral("Read File Version ID Read Failed !");
            else if (isParCode(fCode) ? !ReadParHeader(in) : isScpCode(fCode) ? !ReadScpFile(in) : true)
                failure = in.failure.isEmpty() ? QStringLiteral("Unknown File Code") : in.failure;
        }
    }
    if (failure.isEmpty())
        return true;
    sErrMsg = QStringLiteral("Open ") + sFileType + QStringLiteral(" Failed!\n") + failure
              + QStringLiteral("\nForm:") + path;
    return false;
}

bool CFileObj::ReadGroups(Reader& in)
{
    // The group count is 15 at most, counting the visible and hidden groups together. Visible 15
    // with hidden 1 is refused before anything is allocated, and each capacity must lie in 0..256.
    if (!in.num(VisibleGroupNo) || VisibleGroupNo > kMaxGroups)
        return in.fail(QStringLiteral("Visible Group no. Read error !"));
    if (!in.num(HiddenGroupNo) || VisibleGroupNo + HiddenGroupNo > kMaxGroups)
        return in.fail(QStringLiteral("Hidden Group no. Read error !"));
    if (!in.array(VisibleGroupNo + HiddenGroupNo, pGroupCap))
        return in.fail(QStringLiteral("Group Cap[] Read error !"));
    for (std::int32_t size : pGroupCap)
        if (size < 0 || size > kMaxGroupSize)
            return in.fail(QStringLiteral("Group Cap[] Read error !"));
    return true;
}

bool CFileObj::ReadParHeader(Reader& in)
{
    const QString prefix = QStringLiteral("Open Parameter File Error! \n");
    const QString reserved = QStringLiteral("Skip Header reserved blank error !");
    bool ok = true;
    // The old layout goes straight from the code and version words to the group counts.
    if (fCode == kParOld) {
        ok = ReadGroups(in);
    } else {
        // Newer layout: code, version, DeviceID and DeviceID2 take 10 bytes, and the skip of 118
        // ends the header at 128. SubFlag, SubHeadLen and the skip of 124 fill 128 bytes, and the
        // two counts bring it to 132.
        ok = (in.num(DeviceID) && in.num(DeviceID2)) || in.fail(QStringLiteral("Read DeviceID error !"));
        ok = ok && (in.skip(118) || in.fail(reserved));
        ok = ok && (in.num(SubFlag) || in.fail(QStringLiteral("Read sub-header: sub-flag error !")));
        ok = ok && (in.num(SubHeadLen) || in.fail(QStringLiteral("Read sub-header: sub-header total length error !")));
        ok = ok && (in.skip(124) || in.fail(reserved));
        ok = ok && ReadGroups(in);
        // A sub-header shorter than its own fields would move the read position backwards.
        ok = ok && (in.skip(std::int64_t(SubHeadLen) - 132 - 4 * std::int64_t(pGroupCap.size()))
                    || in.fail(QStringLiteral("Skip Group Cap[]'s reserved blank error !")));
    }
    ok = ok && (in.num(DrvVer) || in.fail(QStringLiteral("Read Drive Ver of P0-00 error !")));
    // The prefix is added once, in front of whichever step failed.
    if (!ok)
        in.failure = prefix + in.failure;
    return ok;
}

bool CFileObj::HasParLayout(QString* failure) const
{
    QString reason;
    // HasParLayout writes sErrMsg even on this const path. kScpPre and kScp fall to "Unknown File
    // Format!", and only kScpNoData and kScpOld give "Not Finished!".
    if (!bInitOk)
        reason = QStringLiteral("File not yet oepn!");
    else if (isParCode(fCode))
        return true;
    else if (fCode == kScpNoData || fCode == kScpOld)
        reason = QStringLiteral("Not Finished!");
    else
        reason = QStringLiteral("Unknown File Format!");
    sErrMsg = reason;
    if (failure)
        *failure = reason;
    return false;
}

int CFileObj::HeaderLen(QString* failure) const
{
    if (!HasParLayout(failure))
        return -1;
    // The old layout has only the code and version words (4 bytes); the newer one has a fixed
    // 128-byte header.
    return fCode == kParOld ? 4 : 128;
}

int CFileObj::SubHeaderLen(QString* failure) const
{
    if (!HasParLayout(failure))
        return -1;
    // Old sub-header: two 2-byte counts plus 4 bytes per group. Ten groups give 4*10+4 = 44.
    return fCode == kParOld ? 4 * (VisibleGroupNo + HiddenGroupNo) + 4 : SubHeadLen;
}

bool CFileObj::ReadModelRecord(char* out) const
{
    if (!bInitOk)
        return false;
    // The file is read from disk again, so it reflects the file as it is now, not as OpenFile saw
    // it.
    const torvel::FileBytes file = torvel::readRegularFile(sFileName, kMaxParFileSize);
    if (!file)
        return false;
    const std::int64_t groups = VisibleGroupNo + HiddenGroupNo;
    const std::int64_t values = std::accumulate(pGroupCap.begin(), pGroupCap.end(), std::int64_t(0));
    std::int64_t offset = 0;
    if (fCode == kParOld)
        offset = 8 + 4 * groups + 2 * values;
    else if (fCode == kPar || fCode == kParReadOnly)
        offset = 128 + std::int64_t(SubHeadLen) + ((2 * values) / 16 + 1) * 16;
    else
        return false;
    // The record must lie wholly inside the bytes read; otherwise out is left untouched.
    if (offset + kModelInfoSize > file.bytes.size())
        return false;
    std::memcpy(out, file.bytes.constData() + offset, kModelInfoSize);
    return true;
}

bool CFileObj::ReadScpFile(Reader& in)
{
    switch (fCode) {
    case kScpOld:
        return ReadOldScope(in);
    case kScpNoData:
        // kScpNoData has no ScpSec or ScopeType and no samples. Its channel items differ only in
        // one message text.
        return ReadScopeHeader(in, false) && ReadChannelItems(in, true);
    case kScpPre:
    case kScp:
        return ReadScopeHeader(in, true) && ReadChannelItems(in, false) && ReadSamples(in);
    default:
        return in.fail(QStringLiteral("Unknown Scope File Type!"));
    }
}

bool CFileObj::ReadOldScope(Reader& in)
{
    // Old scope layout: int32 title length and title, a channel count, two 30-byte names, from
    // version 2 two scalers and two formats, DataNo, then both channels' samples with no padding.
    std::int32_t titleLen = 0, channels = 0;
    if (!in.num(titleLen))
        return in.fail(QStringLiteral(" Read sub-header: Title Length error !"));
    if (!in.text(titleLen, pTitle))
        return in.fail(QStringLiteral(" Read sub-header: Title Text error !"));
    // The layout names exactly two channels in fixed fields; any other count is not this layout.
    if (!in.num(channels) || std::int16_t(channels) != 2)
        return in.fail(QStringLiteral("Read sub-header: CH NO error !"));
    ChNo = 2;
    pChItem.assign(2, SSCP_CHITEM{});
    for (int n = 1; n <= 2; ++n) {
        char name[30];
        if (!in.bytes(name, sizeof name))
            return in.fail(ch(" Read Sub-header: CH", n, " Item Name  Text error !"));
        // The name ends at its first NUL or after all 30 bytes when it has none.
        pChItem[n - 1].ItemName = torvel::decodeText(QByteArray(name, int(qstrnlen(name, sizeof name))),
                                                     torvel::legacyCodepageOf(nLangSW.load()));
    }
    // Version 1 files carry no scalers or formats, so these defaults stand.
    for (auto& item : pChItem) {
        item.Scaler = 1.0;
        item.Format = QStringLiteral("%10.0f");
    }
    if (fVer >= 2) {
        for (int n = 1; n <= 2; ++n)
            if (!in.num(pChItem[n - 1].Scaler))
                return in.fail(ch(" Read sub-header: CH", n, " Scaler error !"));
        for (int n = 1; n <= 2; ++n) {
            std::int32_t len = 0;
            QString format;
            if (!in.num(len))
                return in.fail(ch(" Read Sub-header: CH", n, " Format Text Length error !"));
            if (!in.text(len, format))
                return in.fail(ch(" Read Sub-header: CH", n, " Format  Text error !"));
            pChItem[n - 1].Format = safeFormat(format);
        }
    }
    if (!in.num(DataNo))
        return in.fail(QStringLiteral("Read sub-header: Data No error !"));
    ppData.resize(2);
    for (int n = 1; n <= 2; ++n)
        if (!in.array(DataNo, ppData[n - 1]))
            return in.fail(ch("Read Channel", n, " Data Error !"));
    for (int n = 1; n <= 2; ++n) {
        pChItem[n - 1].CH_N = std::uint16_t(n);
        pChItem[n - 1].ChFlag = 0;
        pChItem[n - 1].idx = -1;
    }
    // ScopeType 101 is not 1, so no time stamps are expected for this layout.
    ScpSec = 1;
    ScopeType = 101;
    return true;
}

bool CFileObj::ReadScopeHeader(Reader& in, bool withType)
{
    if (!in.num(DeviceID))
        return in.fail(QStringLiteral("Read DeviceID error !"));
    // Code, version and DeviceID take 8 bytes, and skipping 120 ends the header at 128.
    if (!in.skip(120))
        return in.fail(QStringLiteral("Skip Header reserved blank error !"));
    if (!in.num(SubFlag))
        return in.fail(QStringLiteral("Read sub-header: sub-flag error !"));
    if (!in.num(SubHeadLen))
        return in.fail(QStringLiteral("Read sub-header: sub-header total length error !"));
    // ChNo is signed 16 bits; a negative count is refused, and 0 leaves no channels.
    if (!in.num(ChNo) || ChNo < 0 || ChNo > kMaxScopeChannels)
        return in.fail(QStringLiteral("Read sub-header: CH NO error !"));
    if (!in.num(TrigType))
        return in.fail(QStringLiteral("Read sub-header: Trigger Type error !"));
    if (!in.num(TrigLevel))
        return in.fail(QStringLiteral("Read sub-header: Trigger Level error !"));
    if (!in.num(DataNo))
        return in.fail(QStringLiteral("Read sub-header: Data No error !"));
    if (!in.num(CatchFreq))
        return in.fail(QStringLiteral("Read sub-header: Catch Freq. error !"));
    if (!in.num(CatchPoints))
        return in.fail(QStringLiteral("Read sub-header: Catch Poingse error !"));
    if (withType && (!in.num(ScpSec) || !in.num(ScopeType)))
        return in.fail(QStringLiteral("Read sub-header: ScpSec error !"));
    // The fixed fields from SubFlag to CatchPoints take 20 bytes, or 24 with ScpSec and ScopeType.
    // The skip of 108 or 104 fills the sub-header to 128 either way.
    if (!in.skip(withType ? 104 : 108))
        return in.fail(QStringLiteral("Skip Sub-Header reserved blank error !"));
    std::int16_t titleLen = 0;
    if (!in.num(titleLen))
        return in.fail(QStringLiteral(" Read sub-header: Title Length error !"));
    if (!in.text(titleLen, pTitle))
        return in.fail(QStringLiteral(" Read sub-header: Title Text error !"));
    // The length word and title are padded to the next multiple of 16. A 10-character title takes
    // 12 bytes plus 4; a 14-character one takes 16 plus a whole 16.
    if (!in.skip(ScopePad(titleLen + 2)))
        return in.fail(QStringLiteral("Skip Sub-Header Title reserved blank error !"));
    return true;
}

bool CFileObj::ReadChannelItems(Reader& in, bool pre6529)
{
    pChItem.assign(std::size_t(ChNo), SSCP_CHITEM{});
    // Each channel: CH_N, idx, ChFlag and Scaler (16 bytes), then a format and a name, each as an
    // int16 length, text and pad.
    for (int n = 1; n <= ChNo; ++n) {
        SSCP_CHITEM& item = pChItem[n - 1];
        std::int16_t len = 0;
        QString format;
        if (!in.num(item.CH_N))
            return in.fail(ch(" Read sub-header: CH", n, " CH_N error !"));
        if (!in.num(item.idx))
            return in.fail(ch(" Read sub-header: CH", n, " idx error !"));
        if (!in.num(item.ChFlag))
            return in.fail(ch(" Read sub-header: CH", n, " ChFlag error !"));
        if (!in.num(item.Scaler))
            return in.fail(ch(" Read sub-header: CH", n, pre6529 ? " CH_Flag error !" : " Scaler error !"));
        if (!in.num(len))
            return in.fail(ch(" Read Sub-header: CH", n, " Format Text Length error !"));
        if (!in.text(len, format))
            return in.fail(ch(" Read Sub-header: CH", n, " Format  Text error !"));
        // A format that fails the check is replaced, so later printing always gets a one-number
        // format.
        item.Format = safeFormat(format);
        if (!in.skip(ScopePad(len + 2)))
            return in.fail(ch("Skip Sub-Header: CH", n, " Format Text reserved blank error !"));
        if (!in.num(len))
            return in.fail(ch(" Read Sub-header: CH", n, " Item Name Text Length error !"));
        if (!in.text(len, item.ItemName))
            return in.fail(ch(" Read Sub-header: CH", n, " Item Name  Text error !"));
        if (!in.skip(ScopePad(len + 2)))
            return in.fail(ch("Skip Sub-Header: CH", n, " Item Name Text reserved blank error !"));
    }
    return true;
}

bool CFileObj::ReadSamples(Reader& in)
{
    ppData.resize(std::size_t(ChNo));
    if (ScopeType == 1)
        ppTimeStamp.resize(std::size_t(ChNo));
    // DataNo is widened so that 2*count and 4*count cannot overflow.
    const std::int64_t count = DataNo;
    for (int n = 1; n <= ChNo; ++n) {
        if (!in.array(count, ppData[n - 1]))
            return in.fail(ch("Read Channel ", n, " Data Error !"));
        // Samples and time stamps alternate per channel. DataNo 100 gives 200 sample bytes plus 8
        // pad, then 400 stamp bytes plus a whole 16.
        if (!in.skip(ScopePad(2 * count)))
            return in.fail(ch("Skip CH", n, "Data Blank failed!"));
        if (ScopeType != 1)
            continue;
        if (!in.array(count, ppTimeStamp[n - 1]))
            return in.fail(ch("Read Channel ", n, " Time Stamp Error !"));
        if (!in.skip(ScopePad(4 * count)))
            return in.fail(ch("Skip CH", n, "Time Stamp Blank failed!"));
    }
    return true;
}
