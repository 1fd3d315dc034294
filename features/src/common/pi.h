// pi as the gradient table of the SIFT detector and the kernels of the texture
// bank were defined with: eight decimals. Templates made with them are stored,
// and more digits would move some gradient orientation codes and texture
// values. Everything else uses std::numbers::pi.
#pragma once

namespace tarvex::Lumidor {

inline constexpr double kPiEightDecimals = 3.14159265;

}  // namespace tarvex::Lumidor
