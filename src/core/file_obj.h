#pragma once

#include <QString>
#include <cstdint>
#include <type_traits>
#include <vector>

// One channel of a scope file.
struct SSCP_CHITEM {
    std::int16_t idx = 0;     // catalogue id of the channel's signal; -1 in the old layout
    std::uint16_t CH_N = 0;   // channel number, 1 or 2
    std::uint32_t ChFlag = 0; // bit 0: the signal is from the extended catalogue
    QString ItemName;
    QString Format;           // always a safe one-number format (see IsFloatFormat)
    double Scaler = 0;        // sample to shown value
};

// Reader of the program's own data files, chosen by the file code in the first word, not by the
// extension: parameter-file headers (0x2319, 0x231A, 0x6730) and whole scope files (0x6527,
// 0x6528, 0x6529, 0x6630). A file whose counts or lengths are more than it can hold is refused
// like a short one, before anything is allocated for them.
class CFileObj {
public:
    static constexpr std::uint16_t kParOld = 0x2319;
    static constexpr std::uint16_t kParReadOnly = 0x231A;
    static constexpr std::uint16_t kPar = 0x6730;
    static constexpr std::uint16_t kScpOld = 0x6527;
    static constexpr std::uint16_t kScpNoData = 0x6528;
    static constexpr std::uint16_t kScpPre = 0x6529;
    static constexpr std::uint16_t kScp = 0x6630;
    static constexpr int kMaxGroups = 15;
    static constexpr int kMaxGroupSize = 256;
    static constexpr int kMaxScopeChannels = 16;
    static constexpr int kModelInfoSize = 38;
    // The largest files read: a parameter file of every group with its records is under 300 KB,
    // a scope file of the largest buffer on every channel with time stamps under 30 MB.
    static constexpr qint64 kMaxParFileSize = 1 << 20;
    static constexpr qint64 kMaxScpFileSize = 64 << 20;

    CFileObj() = default;  // reads nothing; bInitOk stays false
    explicit CFileObj(const QString& path) { bInitOk = OpenFile(path); }

    // Reads the file's header (and a scope file whole). On failure sErrMsg holds
    // "Open <type> Failed!\n<reason>\nForm:<path>".
    bool OpenFile(const QString& path);

    // Where a parameter file's values begin: HeaderLen() + SubHeaderLen(). Each returns -1 when
    // the file has no such layout, with the reason in *failure and sErrMsg (they run on worker
    // threads, so they show nothing themselves).
    int HeaderLen(QString* failure = nullptr) const;
    int SubHeaderLen(QString* failure = nullptr) const;

    // Opens the parameter file again and reads the 38-byte model record behind the values into
    // out (the workspace's ModelInfo); out is untouched on failure.
    template <typename Record>
    bool ReadModelInfo(Record& out) const
    {
        static_assert(sizeof(Record) == kModelInfoSize && std::is_trivially_copyable_v<Record>);
        return ReadModelRecord(reinterpret_cast<char*>(&out));
    }

    bool bInitOk = false;
    QString sFileName;
    QString sFileType;
    std::uint16_t fCode = 0;
    std::uint16_t fVer = 0;
    std::uint32_t DeviceID = 0;
    std::uint16_t DeviceID2 = 0;
    std::uint16_t SubFlag = 0;
    std::uint16_t SubHeadLen = 0;
    // Parameter files.
    std::uint16_t VisibleGroupNo = 0;
    std::uint16_t HiddenGroupNo = 0;
    std::vector<std::int32_t> pGroupCap;  // parameters per group, in group order
    std::uint16_t DrvVer = 0;             // P0-00 stored in the file
    // Scope files.
    std::int16_t ChNo = 0;
    std::uint16_t TrigType = 0;
    std::uint32_t TrigLevel = 0;
    std::uint32_t DataNo = 0;  // samples per channel
    std::uint16_t CatchFreq = 0;
    std::uint16_t CatchPoints = 0;
    std::uint16_t ScpSec = 0;
    std::uint16_t ScopeType = 0;  // time stamps follow the samples only when it is 1
    QString pTitle;
    std::vector<SSCP_CHITEM> pChItem;
    std::vector<std::vector<std::int16_t>> ppData;
    std::vector<std::vector<std::uint32_t>> ppTimeStamp;

private:
    class Reader;
    // False (with the reason in *failure and sErrMsg) when the file has no parameter values.
    bool HasParLayout(QString* failure) const;
    bool ReadModelRecord(char* out) const;
    bool ReadParHeader(Reader& in);
    bool ReadGroups(Reader& in);
    bool ReadScpFile(Reader& in);
    bool ReadOldScope(Reader& in);
    bool ReadScopeHeader(Reader& in, bool withType);
    bool ReadChannelItems(Reader& in, bool pre6529);
    bool ReadSamples(Reader& in);
};

// Pad bytes after a block of n bytes: up to the next multiple of 16, and a whole 16 when n is one.
inline std::int64_t ScopePad(std::int64_t n) { return (n / 16 + 1) * 16 - n; }
