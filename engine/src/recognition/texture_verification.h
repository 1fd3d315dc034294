// The texture verification score of a result at low speed: how well the
// texture of the found object agrees with the texture learnt for its model.
#pragma once

#include "TxImages.h"
#include "Lumidor.h"
#include "../model/model.h"
#include "similarity_transform.h"

namespace qv {

// Scores at or above this value say the textures agree; the blend into the
// result's score rises from it.
constexpr double kTextureScoreFull = 1000000.0;
constexpr double kTextureScoreBase = 900000.0;
constexpr double kTextureTermGain = 10.0;

// Distance of two texture value sets: the sum over the values of
// (hi - lo) / (hi + lo) x 1000 in 32-bit floats (see the .cpp).
float textureDistance(const float* probe, const float* item, int count);

// t = 1000000 minus the smallest distance between the texture of the object
// and the texture templates of the model's items, at least 0. The object is
// seen in model pose: the image is warped back by the match's similarity and
// read over the centred square of the learnt outline's bounding rectangle,
// the square the learnt texture was taken from. t is 0 when that square holds
// no pixel or the model has no texture template.
TxResultCode textureVerificationScore(tarvex::Lumidor::Texture::FtrExtractorTexture& extractor, TxImage* hImage,
                                      const Model& model, const Shape& itemOutline,
                                      const SimilarityParams& similarity, double* score);

// The term a texture score adds to a result's score: (t - 900000) x 10, at
// least 0.
double textureTerm(double textureScore);

}  // namespace qv
