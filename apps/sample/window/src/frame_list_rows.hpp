// frame_list_rows.hpp - which frame numbers the frame list's drop-down offers.
//
// GTK builds the drop-down of a combo box as a menu, one item per row, at a
// cost that grows faster than the rows (a thousand rows open in about a
// third of a second, twenty thousand took minutes) and in a window that X
// cannot make taller than 32,767 pixels. A source of up to kFrameListRows
// frames offers every number, "1" to N; a longer one offers "1", every
// step-th number and N, the step the smallest of 1, 2 or 5 times a power of
// ten that keeps the rows within kFrameListRows. Any number typed into the
// box still goes to its frame.
#pragma once

#include <vector>

constexpr int kFrameListRows = 1000;

// The numbers of the rows, ascending; none for count <= 0.
std::vector<int> FrameListNumbers(int count);
