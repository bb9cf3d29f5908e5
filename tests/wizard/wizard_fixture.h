#pragma once

#include <vector>

#include "drive_image.h"

// A drive whose groups 1 and 2 hold every parameter the wizard works on, in a small made-up
// layout: P0-00 the version, P1-00 .. P1-55 and P2-00 .. P2-35.
namespace wizard_fx {

struct Para {
    int group;
    int number;
    int max;
    int min;
    int value;
    bool isSigned;
};

inline constexpr int kVersion = 2012;  // not a version of the demo description table

std::vector<Para> Params();
// Fills the parameter workspace with them (groups 0 to 2) and sets bParaLoaded.
void LoadWorkspace(const std::vector<Para>& params);
// The same set as the simulated drive's layout.
drive_image::Version Layout(const std::vector<Para>& params);
// The value of a parameter in the set.
int& ValueOf(std::vector<Para>& params, int group, int number);

} // namespace wizard_fx
