// Writes the seed corpus of the model loader: a model learnt twice from a
// blurred noise picture (HighProfileEx, first item removed) and an empty model.
// Build it against the engine library and run: make_model_seeds <two_views> <empty>
#include <cstdio>
#include <vector>
#include <opencv2/imgproc.hpp>
#include "QVEngine.h"
#include "Lumidor.h"
int main(int argc, char** argv) {
    HEngine e; QVEngineCreate(&e);
    int mode = 2; QVEngineSetParameter(e, QV_LRN_MODE, &mode);
    cv::Mat img(48, 48, CV_8UC3); cv::RNG rng(7); rng.fill(img, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(img, img, cv::Size(5,5), 1.5);
    TxImage* t; TxImageCreate(txpfRgb, 48, 48, 0, 0, 0, &t);
    cv::Mat v; tarvex::Lumidor::ImageToMat(t, &v); img.copyTo(v);
    HModel m; QVModelCreate(e, &m); int id;
    QVLrnAddImage(e, m, t, &id); QVLrnAddImage(e, m, t, &id); QVModelRemoveRef(e, m, 0);
    unsigned n; QVModelGetSize(m, &n); std::vector<unsigned char> b(n); QVModelSaveToMemory(m, b.data(), n);
    FILE* f = fopen(argv[1], "wb"); fwrite(b.data(), 1, n, f); fclose(f);
    HModel empty; QVModelCreate(e, &empty); QVModelGetSize(empty, &n); b.resize(n); QVModelSaveToMemory(empty, b.data(), n);
    f = fopen(argv[2], "wb"); fwrite(b.data(), 1, n, f); fclose(f);
    QVModelFree(m); QVModelFree(empty); TxImageFree(t); QVEngineFree(e);
}
