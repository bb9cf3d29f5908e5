/*
 * Checks that every value of the demo sample set survives a save and a load in each of the three
 * exchange forms (text, Word and Excel). The set is loaded into the shared parameter workspace and
 * its raw words are recorded. Then, for each form, the test saves, overwrites every value, reads
 * the file and stores each row back, and compares. All of this works through the globals
 * pParaInfo, nGroupNo, nGroupCap, nParaVer and sErrMsg, so each step sees what the one before it
 * left there.
 */
#include <map>

#include "demo_drive.h"
#include "exchange_excel_file.h"
#include "exchange_reading.h"
#include "exchange_text_file.h"
#include "exchange_word_file.h"
#include "link_globals.h"
#include "workspace_fixture.h"

namespace {

// The demo drive's sample set as a layout load leaves it: hidden parameters are not stored.
void loadDemoSet()
{
    const drive_image::Version v = demo::layout(demo::kSampleVersion);
    Clear_Para_Workspace();
    const int groups = v.visibleGroups + v.hiddenGroups;
    // The second argument is the total, so the hidden groups are allocated too, even though only
    // their visible records are kept.
    ASSERT_TRUE(Set_Group_Counts(v.visibleGroups, groups));
    for (int g = 0; g < groups; ++g) {
        std::vector<CParaInfo> records;
        for (const drive_image::Para& p : v.groups[static_cast<std::size_t>(g)]) {
            CParaInfo r;
            r.Set_Config(p.conf.data());
            r.Set_Idx(p.group, p.number);
            // Only visible records are kept. Each group is therefore allocated exactly the number
            // of visible records, and the copy below fills it completely.
            if (r.Is_Visible())
                records.push_back(r);
        }
        ASSERT_TRUE(Alloc_Para_Group(g, static_cast<long long>(records.size())));
        std::copy(records.begin(), records.end(), pParaInfo[g].begin());
    }
    // Set last so that the saved header carries the sample version, which the read-back header is
    // compared with.
    nParaVer = demo::kSampleVersion;
}

QString demoName(int g, int n)
{
    // Built once, on the first call. If two captions share a group and number, the later one
    // overwrites the earlier.
    static const std::map<std::pair<int, int>, QString> names = [] {
        std::map<std::pair<int, int>, QString> m;
        for (const auto& c : demo::captions())
            m[{c.group, c.number}] = QString::fromStdString(c.name);
        return m;
    }();
    const auto it = names.find({g, n});
    // A pair with no caption gives an empty name.
    return it == names.end() ? QString() : it->second;
}

using DemoRoundTrip = fixture::WorkspaceTest;

// Saved in each exchange form and loaded back, every value of the demo set returns: decimal
// places, hexadecimal and signed parameters included, and every group is found whole.
TEST_F(DemoRoundTrip, EveryValueComesBackFromEachForm)
{
    loadDemoSet();
    std::vector<std::vector<std::uint16_t>> saved;
    // These counts make the test fail unless the set really has parameters with decimal places,
    // hexadecimal ones and negative ones. Without them, the round trip would not prove that those
    // cases survive.
    int decimals = 0, hex = 0, negative = 0;
    for (int g = 0; g < nGroupNo; ++g) {
        auto& words = saved.emplace_back();
        for (int i = 0; i < nGroupCap[g]; ++i) {
            const CParaInfo& r = pParaInfo[g][static_cast<std::size_t>(i)];
            // The raw 16-bit word is kept, so the later comparison does not depend on decimals or
            // sign.
            words.push_back(r.Get_orgVal());
            decimals += r.Get_Decimal() > 0;
            hex += r.Is_Hex();
            negative += r.Get_Val() < 0;
        }
    }
    ASSERT_GT(decimals, 0);
    ASSERT_GT(hex, 0);
    ASSERT_GT(negative, 0);

    struct Form {
        const char* file;
        bool (*save)(const QString&, const ParaCaptionLookup&);
        exchange::FileRows (*read)(const QString&);
        int code;
    };
    const Form forms[] = {{"demo.txt", Save_Para_to_TextFile, exchange::Read_Text_File, exchange::kCodeText},
                          {"demo.docx", Save_Para_to_WordFile, exchange::Read_Word_File, exchange::kCodeWord},
                          {"demo.xlsx", Save_Para_to_ExcelFile, exchange::Read_Excel_File, exchange::kCodeExcel}};
    for (const Form& f : forms) {
        ASSERT_TRUE(f.save(path(f.file), demoName)) << f.file << ": " << sErrMsg.get().toStdString();
        for (int g = 0; g < nGroupNo; ++g)
            for (int i = 0; i < nGroupCap[g]; ++i)
                pParaInfo[g][static_cast<std::size_t>(i)].Set_Val(0x5A5A);

        const exchange::FileRows rows = f.read(path(f.file));
        ASSERT_TRUE(rows.ok) << f.file << ": " << rows.error.toStdString();
        EXPECT_EQ(rows.header.fileCode, f.code) << f.file;
        EXPECT_EQ(rows.header.deviceId, 0x00030002u) << f.file;
        EXPECT_EQ(rows.header.version, demo::kSampleVersion) << f.file;
        // Zero-initialised and indexed by the group each stored row reports.
        std::array<int, kMaxParaGroups> found{};
        for (const exchange::Row& row : rows.rows) {
            const exchange::Stored s = exchange::Store_Row(row);
            ASSERT_EQ(s.result, exchange::StoreResult::Stored) << f.file << " P" << row.key.group << "-" << row.key.number;
            ++found[static_cast<std::size_t>(s.group)];
        }
        for (int g = 0; g < nGroupNo; ++g) {
            // Each group must get exactly as many stored rows as it has positions.
            EXPECT_EQ(found[static_cast<std::size_t>(g)], nGroupCap[g]) << f.file << " group " << g;
            for (int i = 0; i < nGroupCap[g]; ++i)
                EXPECT_EQ(pParaInfo[g][static_cast<std::size_t>(i)].Get_orgVal(), saved[g][static_cast<std::size_t>(i)])
                    << f.file << " P" << g << " position " << i;
        }
    }
}

} // namespace
