// The commands that load a parameter file's configuration and values, and the version conversion.
#include <QBuffer>
#include <QtEndian>
#include <map>
#include <numeric>

#include "file_obj.h"
#include "regular_file.h"
#include "link_globals.h"
#include "par_file_layout.h"
#include "para_thread.h"
#include "para_thread_texts.h"
#include "para_workspace.h"

namespace {

// This formats a position into a message. For example, pos("P", 2, 5, "Read error !") gives
// "P(2,5) Read error !".
QString pos(const char* head, int g, int p, const QString& tail)
{
    return QStringLiteral("%1(%2,%3) %4").arg(QLatin1String(head)).arg(g).arg(p).arg(tail);
}

// One 40-byte configuration record of a parameter file: 16 words, the group and the number.
struct FileRecord {
    // These are the 16 little-endian words from the record's first 32 bytes.
    ConfBlock conf{};
    std::int32_t group = 0;
    std::int32_t number = 0;
};

FileRecord readRecord(QIODevice& file, int g, int p)
{
    FileRecord r;
    // The buffer holds the whole record: 32 configuration bytes, then the group at byte 32 and the
    // number at byte 36.
    char bytes[par::kConfigBlockSize];
    // Each of the three reads is checked on its own, so a short file names the part that was cut
    // off.
    if (file.read(bytes, 32) != 32)
        throw ParaThreadError(pos("P", g, p, ParaText::get(109, "Read error !")));
    for (int k = 0; k < kConfWords; ++k)
        r.conf[std::size_t(k)] = qFromLittleEndian<std::uint16_t>(bytes + 2 * k);
    if (file.read(bytes + 32, 4) != 4)
        throw ParaThreadError(pos("P", g, p, ParaText::get(110, "Gp Read error !")));
    if (file.read(bytes + 36, 4) != 4)
        throw ParaThreadError(pos("P", g, p, ParaText::get(111, "Pr Read error !")));
    r.group = qFromLittleEndian<std::int32_t>(bytes + 32);
    r.number = qFromLittleEndian<std::int32_t>(bytes + 36);
    return r;
}

// A file names its own register addresses through these two numbers: they must be those of the
// group the record sits in, ascending, and a parameter number the drive can have.
void checkIdentity(const FileRecord& r, int g, int p, int previous)
{
    // For example, with previous 4, a record numbered 4 is refused as a repeat, and so is any
    // number at or above kMaxParasPerGroup.
    if (r.group != g || r.number < 0 || r.number >= kMaxParasPerGroup || r.number <= previous)
        throw ParaThreadError(pos("P", g, p, "is not a parameter of its group in order !"));
}

// The parameter file read again whole, through the regular-file reader like its header, and
// served from memory.
class ParBytes {
public:
    // The whole file is read at once, bounded by CFileObj::kMaxParFileSize.
    explicit ParBytes(const QString& name) : file_(torvel::readRegularFile(name, CFileObj::kMaxParFileSize))
    {
        buffer_.setBuffer(&file_.bytes);
        // ok_ is true only when the file was read and the buffer opened over its bytes.
        ok_ = file_ && buffer_.open(QIODevice::ReadOnly);
    }
    bool ok() const { return ok_; }
    QIODevice& device() { return buffer_; }

private:
    // This member must be declared before buffer_. The buffer points into these bytes, so they are
    // built first and destroyed last.
    torvel::FileBytes file_;
    QBuffer buffer_;
    bool ok_ = false;
};

} // namespace

// Where a parameter file's parts lie, from its header.
struct CParaThread::ParFile {
    CFileObj head;
    int groups = 0;       // visible + hidden in the file
    int values = 0;       // values of every group
    // This is the byte offset of the first value word.
    qint64 valuesAt = 0;
    qint64 configAt = 0;  // the flag byte of the older layout, the first record otherwise
    bool hasConfig = false;

    explicit ParFile(const QString& name) : head(name) {}

    bool layout(QString* failure)
    {
        groups = head.VisibleGroupNo + head.HiddenGroupNo;
        // The total is summed over the whole of pGroupCap.
        values = std::accumulate(head.pGroupCap.begin(), head.pGroupCap.end(), 0);
        const int headerLen = head.HeaderLen(failure), subLen = head.SubHeaderLen(failure);
        // A negative length means the header could not be sized. The reason is left in failure.
        if (headerLen < 0 || subLen < 0)
            return false;
        // The stored sub-header length, not one worked out from the group count, says where the
        // values begin.
        valuesAt = headerLen + subLen;
        // In the older layout the flag byte follows the values and model info with no padding.
        // Other layouts round the values up with padded16 and use the padded model info size.
        if (head.fCode == par::kCodeOld)
            configAt = valuesAt + 2 * values + par::kModelInfoSize;
        else
            configAt = valuesAt + par::padded16(2 * values) + par::kModelInfoPadded;
        // In newer formats bit 0 of SubFlag says whether configuration records are present. The
        // older format reads a flag byte at configAt instead.
        hasConfig = head.fCode != par::kCodeOld && (head.SubFlag & 1);
        return true;
    }
};

void CParaThread::Load_Config_from_ParFile()
{
    guardedRun(
        [this] {
            ParFile par(FileName);
            if (!par.head.bInitOk)
                throw ParaThreadError(sErrMsg.get());
            // A file from another device is loaded only if the user agrees. Without a view, open
            // stays false and the command ends with no post.
            if (par.head.DeviceID != kDriveId) {
                bool open = false;
                const QString text = ParaText::get(96, "This is not an Torvel-B parameter file!") + "\n"
                                     + ParaText::get(97, "Still Open it?");
                if (view_)
                    onGui([&open, view = view_, text] { open = view->Ask_Yes_No(QStringLiteral("Torvle-A Softwwre"), text); });
                // The user chose not to load it: that is no failure, so nothing is reported.
                if (!open)
                    return;
            }
            const int visible = par.head.VisibleGroupNo;
            const int groups = visible + (hiddenParams_ ? par.head.HiddenGroupNo : 0);
            // The file's full group count is checked, even when hidden groups will not be shown.
            if (!Group_Count_Valid(visible + par.head.HiddenGroupNo) || !Set_Group_Counts(visible, groups))
                throw ParaThreadError(ParaText::get(0, "Para Group No. > Limit !"));
            nParaVer = std::int16_t(par.head.DrvVer);
            // Only the old format and the two current format codes are read.
            if (par.head.fCode != par::kCodeOld && par.head.fCode != par::kCodeCurrent
                && par.head.fCode != par::kCodeCurrentAlt)
                throw ParaThreadError(ParaText::get(112, "Don't support this file format (File Code=fo->HeadInf.fCode%1)!")
                                          .arg(std::int16_t(par.head.fCode)));
            QString failure;
            par.layout(&failure);
            ParBytes bytes(FileName);
            if (!bytes.ok())
                throw ParaThreadError(ParaText::get(113, "Load Config from Parameter File Init Failed !"));
            QIODevice& file = bytes.device();
            // The position is checked after the seek, so an offset past the buffer's end is
            // refused.
            if (!file.seek(par.configAt) || file.pos() != par.configAt)
                throw ParaThreadError(ParaText::get(114, "Skip Model Info Error !"));
            bool hasConfig = par.hasConfig;
            if (par.head.fCode == par::kCodeOld) {
                char flag = 0;
                if (file.read(&flag, 1) != 1)
                    throw ParaThreadError(ParaText::get(115, "Read Has Config Flag error !"));
                hasConfig = flag != 0;
            }
            // With no configuration records there is no layout to load.
            if (!hasConfig)
                throw ParaThreadError(ParaText::get(116, "This Parameter File contains NO Config Info !"));
            // Records are read in file order for the workspace's groups only. Hidden groups of the
            // file that lie beyond them are never reached, and every record is stored with no
            // visibility filter.
            for (int g = 0; g < nGroupNo; ++g) {
                const int count = par.head.pGroupCap[std::size_t(g)];
                groupBegins(g, count);
                // Starting at -1 lets number 0 pass the ascending check for the first record.
                int previous = -1;
                for (int p = 0; p < count; ++p) {
                    const FileRecord r = readRecord(file, g, p);
                    checkIdentity(r, g, p, previous);
                    previous = r.number;
                    TmpParaInfo.Set_Config(r.conf);
                    TmpParaInfo.Set_Idx(g, r.number);
                    keepConfigValue(TmpParaInfo);
                    record(g, p) = TmpParaInfo;
                    postWait(kParaConfigured, Para_Msg_Pos(g, p));
                }
            }
            postOnly(kParaConfigRead, 0);
        },
        0,
        [](const QString& why) { return ParaText::get(1, "Load Config from Parameter File Error !") + "\n\n" + why; });
}

void CParaThread::Load_Para_from_ParFile()
{
    guardedRun(
        [this] {
            ParFile par(FileName);
            QString failure;
            // Unlike the configuration load, this load fails when the layout cannot be sized.
            if (!par.head.bInitOk || !par.layout(&failure))
                throw ParaThreadError(ParaText::get(100, "Load Parameter File Init Failed !"));
            ParBytes bytes(FileName);
            if (!bytes.ok())
                throw ParaThreadError(ParaText::get(100, "Load Parameter File Init Failed !"));
            QIODevice& file = bytes.device();
            // The file must hold every group of the workspace.
            if (par.groups < nGroupNo)
                throw ParaThreadError(ParaText::get(117, "The file's groups do not match the parameters shown !"));
            // Values are matched by parameter number, so the workspace's packed positions need not
            // match the file's.
            fileValuesByNumber(file, par);
            // The model info is read only after every value has matched.
            if (!par.head.ReadModelInfo(NewModelInfo))
                throw ParaThreadError(ParaText::get(118, "Model Information read error !"));
            postOnly(kParaValuesLoaded, 0);
        },
        0, [](const QString& why) { return ParaText::get(14, "Load Para from File Error !") + "\n\n" + why; });
}

void CParaThread::fileValuesByNumber(QIODevice& file, const ParFile& par)
{
    if (!file.seek(par.valuesAt))
        throw ParaThreadError(ParaText::get(119, "Skip Header Error !"));
    // Values of every group in the file are read in file order.
    std::vector<std::vector<std::uint16_t>> values(std::size_t(par.groups));
    for (int g = 0; g < par.groups; ++g) {
        for (int p = 0; p < par.head.pGroupCap[std::size_t(g)]; ++p) {
            char bytes[2];
            if (file.read(bytes, 2) != 2)
                throw ParaThreadError(pos("Para P", g, p, ParaText::get(109, "Read error !")));
            values[std::size_t(g)].push_back(qFromLittleEndian<std::uint16_t>(bytes));
        }
    }
    // The numbers of the file's values come from its configuration records; a file without them
    // can only be taken by position, and then only when its groups are as large as the workspace's.
    std::vector<std::map<int, std::uint16_t>> byNumber(static_cast<std::size_t>(nGroupNo));
    bool hasConfig = par.hasConfig;
    // For the older format the flag byte is read at configAt. This leaves the file at the first
    // record, where a newer format's seek also lands.
    if (file.seek(par.configAt) && par.head.fCode == par::kCodeOld) {
        char flag = 0;
        hasConfig = file.read(&flag, 1) == 1 && flag != 0;
    }
    for (int g = 0; g < nGroupNo; ++g) {
        const auto& got = values[std::size_t(g)];
        if (!hasConfig) {
            // Without records, each group's value count must equal the workspace's, and each value
            // is taken for the record at the same position.
            if (int(got.size()) != nGroupCap[g])
                throw ParaThreadError(ParaText::get(117, "The file's groups do not match the parameters shown !"));
            for (int p = 0; p < nGroupCap[g]; ++p)
                byNumber[std::size_t(g)][record(g, p).Para_No] = got[std::size_t(p)];
            continue;
        }
        int previous = -1;
        // Each value of the group is paired with the record read next in file order, so the
        // records are read group by group in step with the values.
        for (int p = 0; p < int(got.size()); ++p) {
            const FileRecord r = readRecord(file, g, p);
            checkIdentity(r, g, p, previous);
            previous = r.number;
            byNumber[std::size_t(g)][r.number] = got[std::size_t(p)];
        }
    }
    for (int g = 0; g < nGroupNo; ++g) {
        for (int p = 0; p < nGroupCap[g]; ++p) {
            CParaInfo& r = record(g, p);
            auto it = byNumber[std::size_t(g)].find(r.Para_No);
            // For example, if the workspace has P1-07 but file group 1 holds numbers 0–5 only, the
            // load stops with "P1-07 is not in the file !".
            if (it == byNumber[std::size_t(g)].end())
                throw ParaThreadError(ParaText::get(120, "P%1-%2 is not in the file !").arg(g).arg(r.Para_No, 2, 10, QChar('0')));
            r.Set_Val(keptWord(r, it->second));
            postOnly(kParaValueSet, Para_Msg_Pos(g, p));
        }
    }
}

// ---- version conversion ----

namespace {

// For example, P2-05 gives 205. Within one group, keys order the records by number.
int keyOf(const CParaInfo& r) { return r.Para_Gp * 100 + r.Para_No; }

bool formChanged(const CParaInfo& a, const CParaInfo& b)
{
    return a.Is_Hex() != b.Is_Hex() || a.Is_Unsigned() != b.Is_Unsigned();
}

} // namespace

// c is a cursor into the old group's records. It is shared by every new record of the group, and
// it only works if both lists ascend by number.
void CParaThread::convertRecord(int g, int p, int& c)
{
    CParaInfo& r = record(g, p);
    auto useDefault = [&](const QString& reason) {
        sCvtReason = reason;
        r.Set_Val(r.Get_DefS());
        postWait(kParaCvtDefault, Para_Msg_Pos(g, p));
    };
    // Here the value is left as it is, and the post carries the reason.
    auto askUser = [&](const QString& reason) {
        sCvtReason = reason;
        postWait(kParaCvtAsk, Para_Msg_Pos(g, p));
    };
    const QString newPara = ParaText::get(21, "A New Parameter !");
    // A group the old version lacked, or an old group already used up, means the record is new.
    if (g >= nOldGroupNo || c >= nOldGroupCap[g])
        return useDefault(newPara);
    const auto& old = pOldParaInfo[g];
    const int K = keyOf(r);
    int k = 0;
    // This walks forward until an old key reaches the new one or the old group ends.
    do {
        const CParaInfo& o = old.at(std::size_t(c));
        k = keyOf(o);
        OldTmpParaInfo = o;
        ++c;
    } while (k < K && c < nOldGroupCap[g]);
    // For example, with old keys 100, 101 and 103 and a new key of 102, the walk reads 101 and
    // then 103. It steps back so 103 is read again for the next new record, and 102 gets its
    // default.
    if (k > K || c >= nOldGroupCap[g])
        --c;  // the old record just read is looked at again for the next new parameter
    if (k != K)
        return useDefault(newPara);
    const CParaInfo& o = OldTmpParaInfo;
    if (formChanged(r, o))
        return askUser(ParaText::get(22, "New Version's Hex or Signed attribution of Config changed !"));
    if (o.Get_Val() > r.Get_MaxV() || o.Get_Val() < r.Get_MinV())
        return askUser(ParaText::get(23, "Value Exceeds the range of New Version Config !"));
    // P0-00 takes the new version number instead of the old value.
    r.Set_Val(g == 0 && p == 0 ? std::uint16_t(nNewParaVer) : o.Get_orgVal());
    postWait(kParaCvtOld, Para_Msg_Pos(g, p));
}

void CParaThread::Convert_Para_Version()
{
    guardedRun(
        [this] {
            // Counts and record lists are checked before any value is converted, so a failure
            // leaves every value untouched.
            if (!Group_Count_Valid(nOldGroupNo))
                throw ParaThreadError(ParaText::get(0, "Para Group No. > Limit !"));
            for (int g = 0; g < nOldGroupNo; ++g)
                if (!Para_Count_Valid(nOldGroupCap[g]) || pOldParaInfo[g].size() < std::size_t(nOldGroupCap[g]))
                    throw ParaThreadError(ParaText::noRecord(g, nOldGroupCap[g] - 1));
            for (int g = 0; g < nGroupNo; ++g) {
                // The cursor restarts for each group. Records that are not visible are skipped and
                // keep their values.
                int cursor = 0;
                for (int p = 0; p < nGroupCap[g]; ++p)
                    if (record(g, p).Is_Visible())
                        convertRecord(g, p, cursor);
            }
            postOnly(kParaValuesLoaded, 0);
        },
        1, [](const QString& why) { return why; });
}
