/*
 * Builds a small parameter set for groups 0 to 2 and turns each parameter into a configuration
 * record. Those records are loaded either into the parameter workspace or into a simulated drive's
 * layout. Params starts from uniform defaults and applies kOverrides, and ValueOf lets a test
 * change one value before calling Layout. LoadWorkspace and Layout both go through recordOf, so
 * the workspace and the drive describe the same limits, attributes and values.
 */
#include "wizard_fixture.h"

#include <stdexcept>

#include "para_info.h"
#include "para_workspace.h"

namespace wizard_fx {

namespace {

// Holds one parameter's replacement limits, value and signedness, matched by group and number.
struct Override {
    int group, number, max, min, value;
    bool isSigned;
};

// Values of a drive set up for mode S with clockwise rotation, pulse and direction with the input
// filter off, SON/GAIN/EMGS/ARST/CWL/CCWL on the inputs (offered in every mode) and SRDY/ZSPD/ALRM on the outputs.
const Override kOverrides[] = {
    {1, 0, 112, 0, 2, false},      {1, 1, 110, 0, 102, false},  {1, 2, 11, 0, 10, false},
    {1, 3, 1, 0, 0, false},        {1, 6, 1000, 0, 20, false},  {1, 7, 1000, 0, 0, false},
    {1, 8, 1000, 0, 5, false},     {1, 9, 5000, -5000, 100, true}, {1, 10, 5000, -5000, -200, true},
    {1, 11, 5000, -5000, 300, true}, {1, 12, 300, 0, 100, false}, {1, 13, 300, 0, 150, false},
    {1, 14, 300, 0, 200, false},   {1, 15, 32767, 1, 3, false}, {1, 34, 20000, 1, 200, false},
    {1, 35, 20000, 1, 300, false}, {1, 36, 10000, 0, 0, false}, {1, 44, 32767, 1, 1, false},
    {1, 45, 32767, 1, 1, false},   {1, 46, 40000, 4, 2500, false}, {1, 52, 750, 10, 40, false},
    {1, 53, 3000, 0, 60, false},   {1, 55, 5000, 10, 3000, false},
    {2, 10, 511, 0, 101, false},   {2, 11, 511, 0, 103, false}, {2, 12, 511, 0, 121, false},
    {2, 13, 511, 0, 102, false},   {2, 14, 511, 0, 22, false},  {2, 15, 511, 0, 23, false},
    {2, 18, 511, 0, 101, false},   {2, 19, 511, 0, 103, false}, {2, 20, 511, 0, 107, false},
};

// Group 0 holds only P0-00, group 1 holds P1-00 .. P1-55, and group 2 holds P2-00 .. P2-35. Every
// override falls inside these sizes.
constexpr int kGroupSize[] = {1, 56, 36};

CParaInfo recordOf(const Para& p)
{
    // Limits and value are cast to 16 bits, so a negative bound such as -5000 is kept as its bit
    // pattern. Only isSigned adds the signed attribute.
    ConfBlock conf{};
    conf[kConfMax] = std::uint16_t(p.max);
    conf[kConfMin] = std::uint16_t(p.min);
    conf[kConfAttr708] = std::uint16_t(attr708::kRamChg | attr708::kEepChg | (p.isSigned ? attr708::kSigned : 0));
    conf[kConfCode] = 'W';
    conf[kConfVal] = std::uint16_t(p.value);
    CParaInfo r;
    r.Set_Config(conf);
    r.Set_Idx(p.group, p.number);
    return r;
}

} // namespace

std::vector<Para> Params()
{
    std::vector<Para> out;
    for (int g = 0; g < 3; ++g)
        for (int n = 0; n < kGroupSize[g]; ++n)
            out.push_back({g, n, 1000, 0, g == 0 ? kVersion : 10, false});
    // kVersion (2012) is above the default max of 1000, so P0-00's max is raised to keep its value
    // within its limits.
    out[0].max = 0xFFFF;
    for (const auto& o : kOverrides)
        for (auto& p : out)
            if (p.group == o.group && p.number == o.number)
                p = {o.group, o.number, o.max, o.min, o.value, o.isSigned};
    return out;
}

void LoadWorkspace(const std::vector<Para>& params)
{
    Clear_Para_Workspace();
    if (!Set_Group_Counts(3, 3))
        throw std::logic_error("group counts");
    // Each group is allocated exactly the number of records the set holds for it. Records are
    // placed in the set's order, so a record's position follows the list, not its parameter
    // number.
    std::vector<int> sizes(3, 0);
    for (const auto& p : params)
        ++sizes[std::size_t(p.group)];
    for (int g = 0; g < 3; ++g)
        if (!Alloc_Para_Group(g, sizes[std::size_t(g)]))
            throw std::logic_error("group size");
    std::vector<int> next(3, 0);
    for (const auto& p : params)
        pParaInfo[std::size_t(p.group)][std::size_t(next[std::size_t(p.group)]++)] = recordOf(p);
    // The workspace reports the fixture's version in nParaVer and a model-info value from
    // Empty_ModelInfo().
    nParaVer = kVersion;
    WorkModelInfo = Empty_ModelInfo();
    bParaLoaded = true;
}

drive_image::Version Layout(const std::vector<Para>& params)
{
    drive_image::Version v;
    v.version = kVersion;
    v.visibleGroups = 3;
    v.hiddenGroups = 0;
    v.groups.resize(3);
    for (const auto& p : params) {
        drive_image::Para d;
        d.group = p.group;
        d.number = p.number;
        const CParaInfo r = recordOf(p);
        // All 16 configuration words are copied, so the drive holds the same record recordOf
        // built.
        for (int w = 0; w < 16; ++w)
            d.conf[std::size_t(w)] = r.Conf[std::size_t(w)];
        v.groups[std::size_t(p.group)].push_back(d);
    }
    return v;
}

int& ValueOf(std::vector<Para>& params, int group, int number)
{
    for (auto& p : params)
        if (p.group == group && p.number == number)
            return p.value;
    // Asking for a parameter not in the set throws instead of returning a reference.
    throw std::logic_error("no such parameter");
}

} // namespace wizard_fx
