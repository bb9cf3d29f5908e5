/*
 * Saves the simulated drive's parameter image as text and loads it back with checks. `write` emits
 * one version line, then each group line followed by its para lines, in vector order, and renames
 * a temporary file into place. `read` feeds each line to a `Reader` by its first word, which
 * builds the `Image` and refuses anything out of order. `complete` then checks the totals once the
 * last line is in.
 */
#include "drive_image.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace drive_image {

// Linear search that returns the first matching version, or nullptr. The pointer stays valid only
// while `versions` is not changed.
const Version* Image::find(int version) const
{
    for (const auto& v : versions)
        if (v.version == version)
            return &v;
    return nullptr;
}

bool write(const std::string& path, const Image& image, const std::string& header, std::string* error)
{
    // The file at `path` is touched only by the rename, after the whole text has been written and
    // flushed.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << header;
        for (const auto& v : image.versions) {
            // No group count is written: `read` takes `groups.size()` to be the sum of the visible
            // and hidden counts and checks it.
            out << "version " << v.version << ' ' << v.visibleGroups << ' ' << v.hiddenGroups << '\n';
            for (std::size_t g = 0; g < v.groups.size(); ++g) {
                out << "group " << g << ' ' << v.groups[g].size() << '\n';
                for (const auto& p : v.groups[g]) {
                    out << "para " << p.group << ' ' << p.number;
                    char word[8];
                    for (auto w : p.conf) {
                        // Each word is written as a space and four upper-case hex digits, so 0x1F
                        // becomes " 001F". Six characters plus the terminator fit the 8-byte
                        // buffer.
                        std::snprintf(word, sizeof word, " %04X", static_cast<unsigned>(w));
                        out << word;
                    }
                    out << '\n';
                }
            }
        }
        out.flush();
        if (!out) {
            *error = "cannot write " + tmp;
            return false;
        }
    }
    // The inner block has closed the stream by this point, so the rename sees the finished file.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + tmp;
        return false;
    }
    return true;
}

namespace {

struct Reader {
    Image image;
    std::string error;
    int lineNo = 0;

    bool failed(const std::string& why)
    {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    }

    bool onVersion(std::istringstream& in)
    {
        Version v;
        if (!(in >> v.version >> v.visibleGroups >> v.hiddenGroups))
            return failed("bad version line");
        // For example, 5 visible and 3 hidden groups give 8, which is within kMaxGroups (15).
        if (v.visibleGroups < 0 || v.hiddenGroups < 0 || v.visibleGroups + v.hiddenGroups > kMaxGroups)
            return failed("group counts out of range");
        image.versions.push_back(std::move(v));
        return true;
    }

    bool onGroup(std::istringstream& in)
    {
        int g = -1;
        int count = -1;
        if (image.versions.empty() || !(in >> g >> count))
            return failed("bad group line");
        auto& groups = image.versions.back().groups;
        // A group's index must equal the number of groups read so far for its version, so group
        // lines run 0, 1, 2 and so on with no gap or repeat.
        if (g != static_cast<int>(groups.size()) || g >= kMaxGroups || count < 0 || count > kMaxParas)
            return failed("group out of order or count out of range");
        groups.emplace_back().reserve(static_cast<std::size_t>(count));
        // `expected_` gets one entry per group line across all versions, in file order. `complete`
        // walks it in that same order.
        expected_.push_back(count);
        return true;
    }

    bool onPara(std::istringstream& in)
    {
        Para p;
        if (image.versions.empty() || image.versions.back().groups.empty() || !(in >> p.group >> p.number))
            return failed("bad para line");
        auto& groups = image.versions.back().groups;
        auto& group = groups.back();
        // A para line must belong to the last group and carry the next free number below that
        // group's declared count.
        if (p.group != static_cast<int>(groups.size()) - 1 || p.number != static_cast<int>(group.size())
            || p.number >= expected_.back())
            return failed("parameter out of order");
        for (auto& w : p.conf) {
            unsigned value = 0;
            // Exactly 16 hex words are required: too few fails, and a value above 0xFFFF is
            // refused.
            if (!(in >> std::hex >> value) || value > 0xFFFF)
                return failed("bad configuration word");
            w = static_cast<std::uint16_t>(value);
        }
        group.push_back(p);
        return true;
    }

    bool complete()
    {
        // `k` indexes `expected_` across all versions, matching the order in which `onGroup`
        // appended the counts.
        std::size_t k = 0;
        for (const auto& v : image.versions) {
            if (static_cast<int>(v.groups.size()) != v.visibleGroups + v.hiddenGroups)
                return failed("version " + std::to_string(v.version) + " lacks groups");
            for (const auto& g : v.groups)
                if (static_cast<int>(g.size()) != expected_[k++])
                    return failed("version " + std::to_string(v.version) + " lacks parameters");
        }
        return true;
    }

    std::vector<int> expected_;
};

} // namespace

std::optional<Image> read(const std::string& path, std::string* error)
{
    std::ifstream file(path);
    if (!file) {
        *error = "cannot open " + path;
        return std::nullopt;
    }
    Reader r;
    std::string line;
    bool ok = true;
    while (ok && std::getline(file, line)) {
        ++r.lineNo;
        std::istringstream in(line);
        std::string kind;
        // Blank lines and lines whose first word starts with '#' are skipped. When `>>` succeeds,
        // `kind` is non-empty, so `kind[0]` exists.
        if (!(in >> kind) || kind[0] == '#')
            continue;
        if (kind == "version")
            ok = r.onVersion(in);
        else if (kind == "group")
            ok = r.onGroup(in);
        else if (kind == "para")
            ok = r.onPara(in);
        else
            ok = r.failed("unknown line");
    }
    // `complete` runs only when every line parsed, because of short-circuit evaluation.
    if (!ok || !r.complete()) {
        *error = r.error;
        return std::nullopt;
    }
    return std::move(r.image);
}

} // namespace drive_image
