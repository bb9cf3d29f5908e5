#include "par_file_writer.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "link_globals.h"
#include "par_file_layout.h"
#include "para_workspace.h"
#include "text_services.h"

namespace {

// Each part of a file has the step text that names it when its bytes cannot be written.
enum class Step {
    Init, FileCode, Version, DeviceId, HeaderBlank, CfgFlag, SubLength, SubBlank1, Visible, Hidden,
    GroupCap, SubBlank2, Value, ValueBlank, Model, ModelBlank, Config, GroupIdx, ParaIdx, Close,
};

struct StepError {
    Step step;
    int g = 0;
    int i = 0;  // position in the group array, not the parameter number
};

// The editor's messages: the file is saved from its window (and from the wizard's).
QString msg(int number, const char* def) { return GetMsg(QStringLiteral("ParaList_F"), number, QString::fromLatin1(def)); }

QString stepText(const StepError& e)
{
    switch (e.step) {
    case Step::Init: return msg(340, "Write Parameter File Init Failed !");
    case Step::FileCode: return msg(341, "PAR FILE CODE write error !");
    case Step::Version: return msg(342, "S/W Version ID write error !");
    case Step::DeviceId: return msg(343, "S/W DeviceID write error !");
    case Step::HeaderBlank: return msg(344, "Write Header Reserverd Blank error !");
    case Step::CfgFlag: return msg(345, "Config Exist Flag write error !");
    case Step::SubLength: return msg(346, "Write Sub-header total length error !");
    case Step::SubBlank1: return msg(347, "Write Sub-Header first Reserved Blank error !");
    case Step::Visible: return msg(348, "Visible Group no. write error !");
    case Step::Hidden: return msg(349, "Hidden Group no. write error !");
    case Step::GroupCap: return msg(350, "Group Cap[%1] write error !").arg(e.g);
    case Step::SubBlank2: return msg(351, "Write Sub-Header Second Reserved Blank error !");
    case Step::Value: return msg(352, "Para Value P%1-%2 write error !").arg(e.g).arg(e.i);
    case Step::ValueBlank: return msg(353, "Write All Group Value Reserved Blank error !");
    case Step::Model: return msg(354, "Model Information write error !");
    case Step::ModelBlank: return msg(355, "Write ModelInfomation  Reserved Blank error !");
    case Step::Config: return msg(356, "Config P%1-%2 write error !").arg(e.g).arg(e.i);
    case Step::GroupIdx: return msg(357, "Group idx write error !");
    case Step::ParaIdx: return msg(358, "Para idx write error !");
    case Step::Close: return msg(359, "Parameter File Close Error !");
    }
    return {};
}

// The file is built in memory with the step of every byte range, then written in one go; a short
// write is reported with the step of the first byte that did not reach the disk.
class FileImage {
public:
    void u8(std::uint8_t v) { data_.append(static_cast<char>(v)); }
    void u16(std::uint16_t v)
    {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void zeroWords(int n)
    {
        for (int k = 0; k < n; ++k)
            u16(0);
    }
    void bytes(const void* p, int n) { data_.append(static_cast<const char*>(p), n); }
    // Closes the byte range written since the previous mark as belonging to `step`.
    void mark(Step step, int g = 0, int i = 0) { marks_.push_back({data_.size(), {step, g, i}}); }

    const QByteArray& data() const { return data_; }
    StepError stepAt(qsizetype offset) const
    {
        for (const auto& m : marks_)
            if (offset < m.end)
                return m.error;
        return {Step::Close};
    }

private:
    struct Mark {
        qsizetype end;
        StepError error;
    };
    QByteArray data_;
    std::vector<Mark> marks_;
};

// The groups and records that a file holds, checked against the workspace arrays so that a count
// that disagrees with them stops the save instead of reading past a group's records.
struct WorkspaceShape {
    int groups = 0;
    int visible = 0;
    int paras = 0;
};

WorkspaceShape checkedShape()
{
    WorkspaceShape s;
    if (!Group_Count_Valid(nGroupNo) || nVisibleGroupNo > nGroupNo)
        throw StepError{Step::Visible};
    s.groups = nGroupNo;
    s.visible = nVisibleGroupNo;
    for (int g = 0; g < s.groups; ++g) {
        const int cap = nGroupCap[g];
        if (!Para_Count_Valid(cap) || static_cast<std::size_t>(cap) > pParaInfo[g].size())
            throw StepError{Step::GroupCap, g};
        s.paras += cap;
    }
    return s;
}

void putGroupCounts(FileImage& f, const WorkspaceShape& s)
{
    f.u16(static_cast<std::uint16_t>(s.visible));
    f.mark(Step::Visible);
    // The hidden count is what the file holds, so the counts always add up to its group table.
    f.u16(Hidden_Group_Count(s.groups, s.visible));
    f.mark(Step::Hidden);
    for (int g = 0; g < s.groups; ++g) {
        f.i32(nGroupCap[g]);
        f.mark(Step::GroupCap, g);
    }
}

void putValues(FileImage& f, const WorkspaceShape& s)
{
    for (int g = 0; g < s.groups; ++g)
        for (int i = 0; i < nGroupCap[g]; ++i) {
            f.u16(pParaInfo[g][i].Get_orgVal());
            f.mark(Step::Value, g, i);
        }
}

// Bytes after a text's NUL are written as zeros, so no stale memory reaches the file, and the
// last byte of each text is always its terminating NUL.
void putModelInfo(FileImage& f, const ModelInfo& m)
{
    ModelInfo out = Empty_ModelInfo();
    Set_Model_Text(out.Comment, sizeof out.Comment, QByteArray(m.Comment, qstrnlen(m.Comment, sizeof m.Comment)));
    Set_Model_Text(out.KpName, sizeof out.KpName, QByteArray(m.KpName, qstrnlen(m.KpName, sizeof m.KpName)));
    f.bytes(out.Comment, sizeof out.Comment);
    f.bytes(out.KpName, sizeof out.KpName);
    f.u16(m.JType);
    f.u16(m.WattCode);
    f.mark(Step::Model);
}

void putConfigs(FileImage& f, const WorkspaceShape& s)
{
    for (int g = 0; g < s.groups; ++g)
        for (int i = 0; i < nGroupCap[g]; ++i) {
            const CParaInfo& p = pParaInfo[g][i];
            for (std::uint16_t w : p.Conf)
                f.u16(w);
            f.mark(Step::Config, g, i);
            f.i32(p.Para_Gp);
            f.mark(Step::GroupIdx, g, i);
            f.i32(p.Para_No);
            f.mark(Step::ParaIdx, g, i);
        }
}

void putFileCode(FileImage& f, std::uint16_t code, std::uint16_t format)
{
    f.u16(code);
    f.mark(Step::FileCode);
    f.u16(format);
    f.mark(Step::Version);
}

FileImage currentImage()
{
    const WorkspaceShape s = checkedShape();
    FileImage f;
    putFileCode(f, par::kCodeCurrent, par::kFormatCurrent);
    f.u32(par::kDeviceId);
    f.u16(0);
    f.mark(Step::DeviceId);
    f.zeroWords(par::kHeaderWords);
    f.mark(Step::HeaderBlank);
    f.u16(bCfgExist ? 1 : 0);
    f.mark(Step::CfgFlag);
    f.u16(static_cast<std::uint16_t>(par::subHeaderLength(s.groups)));
    f.mark(Step::SubLength);
    f.zeroWords(par::kSubHeaderWords);
    f.mark(Step::SubBlank1);
    putGroupCounts(f, s);
    f.zeroWords((par::groupTableSize(s.groups) - 4 - 4 * s.groups) / 2);
    f.mark(Step::SubBlank2);
    putValues(f, s);
    f.zeroWords((par::valueListSize(s.paras) - 2 * s.paras) / 2);
    f.mark(Step::ValueBlank);
    putModelInfo(f, WorkModelInfo);
    f.zeroWords((par::kModelInfoPadded - par::kModelInfoSize) / 2);
    f.mark(Step::ModelBlank);
    if (bCfgExist)
        putConfigs(f, s);
    return f;
}

FileImage oldImage()
{
    const WorkspaceShape s = checkedShape();
    FileImage f;
    putFileCode(f, par::kCodeOld, par::kFormatOld);
    putGroupCounts(f, s);
    putValues(f, s);
    putModelInfo(f, WorkModelInfo);
    f.u8(bCfgExist ? 1 : 0);
    f.mark(Step::CfgFlag);
    if (bCfgExist)
        putConfigs(f, s);
    return f;
}

// Writes through a temporary file beside the target that replaces it only when complete.
void writeImage(const QString& fileName, const FileImage& image)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw StepError{Step::Init};
    const qint64 written = file.write(image.data());
    if (written != image.data().size()) {
        file.cancelWriting();
        throw image.stepAt(written < 0 ? 0 : written);
    }
    if (!file.commit())
        throw StepError{Step::Close};
}

QString failedText() { return GetMsg(QStringLiteral("ParaList_F"), 30, QStringLiteral("Save to Parameter File Failed !")); }

bool save(const QString& fileName, FileImage (*build)(), const QString& suffix)
{
    try {
        writeImage(fileName, build());
        return true;
    } catch (const StepError& e) {
        sErrMsg = failedText() + suffix + "\n\n" + stepText(e);
    } catch (const std::exception&) {
        const int err = errno;
        sErrMsg = "@4-1-0.Save_Parameter_File()\n"
            + GetMsg(QStringLiteral("ParaList_F"), 30,
                     "Save to Parameter File Failed !\nGetLastError()=" + QString::number(err) + ":"
                         + QString::fromLocal8Bit(std::strerror(err)));
    }
    return false;
}

} // namespace

bool Save_Parameter_File(const QString& fileName)
{
    return save(fileName, currentImage, QStringLiteral("(*.par)"));
}

bool Save_Parameter_File_2319(const QString& fileName)
{
    return save(fileName, oldImage, QString());
}
