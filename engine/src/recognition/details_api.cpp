// The results of the last recognition: count, hand-out (which locks the
// outline for good) and the getters of one result. The transform getters work
// from the match geometry the result keeps, so they need neither the model
// nor the probe of the recognition any more.
#include <memory>
#include <optional>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../engine/engine_record.h"
#include "recognition_result.h"
#include "result_transform.h"

namespace {

using qv::RecognitionResult;

// Rejects results whose tracked flag is set. The transform-type getter, the matrix getters and
// QVRecDetailsGetShapeEx use it. Score, model id, the tracked flag and the plain shape stay
// readable on tracked results.
#define QV_CHECK_NOT_TRACKED(result)                                                  \
    TX_CHECK((result)->tracked == 0, TX_ERROR_INVALID_OPERATION,                      \
             L"Operation can not be performed on the tracked object")

// Sets the result's engine back-pointer and clears editable each time a result is handed out.
// There is no bounds check here, so index must lie in [0, resultCount); QVRecGetDetails checks
// this and QVRecGetAllDetails loops within it.
RecognitionResult* handOut(QVEngine* engine, int index)
{
    RecognitionResult* result = engine->results[static_cast<size_t>(index)].get();
    result->engine = engine;
    result->editable = 0;
    return result;
}

// Copies the nine entries in Matx storage order, which is row-major: out[2] is row 0, column 2.
// out must have room for nine doubles.
void writeMatrix(const cv::Matx33f& m, double* out)
{
    for (int i = 0; i < 9; ++i)
        out[i] = m.val[i];
}

enum class Direction { ModelToImage, ImageToModel };

// Direction chooses which of the two computations runs. If that computation fails, the result is
// TX_ERROR_INVALID_ARGUMENT and pTransMat is left unwritten. The count written to used is not
// read.
TxResultCode transformMatrix(const RecognitionResult& result, int type, Direction direction, double* pTransMat)
{
    cv::Matx33f matrix;
    int used = 0;
    const bool ok = direction == Direction::ModelToImage
                        ? qv::modelToImageMatrix(result.match, type, &matrix, &used)
                        : qv::imageToModelMatrix(result.match, type, &matrix, &used);
    TX_CHECK(ok, TX_ERROR_INVALID_ARGUMENT, L"recognitionDetails is invalid");
    writeMatrix(matrix, pTransMat);
    return TX_OK;
}

// Hands the requested type to resolveTransformType together with the match and its score. The type
// it returns can differ from the one asked for.
int resolvedType(const RecognitionResult& result, int requested)
{
    return qv::resolveTransformType(result.match, result.match.matchScore, requested);
}

// The four matrix getters: one check order, one computation.
// Without a requested type the result's own transform type is used.
TxResultCode matrixGetter(HRecognitionDetails recognitionDetails, std::optional<int> transformType, Direction direction,
                          double* pTransMat)
{
    // Checks run in this order: null details handle, null output, tracked. Only after all three
    // pass does the computation run inside tx::guardOpenCv.
    QV_ENTER();
    TX_CHECK_NULL(recognitionDetails);
    TX_CHECK_NULL(pTransMat);
    QV_CHECK_NOT_TRACKED(recognitionDetails);
    return tx::guardOpenCv([&] {
        // The Ex getters pass a type, which is then resolved. The plain getters pass nullopt, so
        // the result's stored transformType is used unchanged.
        const int type = transformType ? resolvedType(*recognitionDetails, *transformType)
                                       : recognitionDetails->transformType;
        return transformMatrix(*recognitionDetails, type, direction, pTransMat);
    });
}

}  // namespace

extern "C" TxResultCode QVRecGetDetailsCount(HEngine hEngine, int* count)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(count);
    *count = hEngine->resultCount;
    return TX_OK;
}

extern "C" TxResultCode QVRecGetDetails(HEngine hEngine, int index, HRecognitionDetails* recognitionDetails)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(recognitionDetails);
    // With resultCount 3, only indices 0 to 2 pass; negative indices and 3 are rejected.
    TX_CHECK(index >= 0 && index < hEngine->resultCount, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"index is out of range");
    *recognitionDetails = handOut(hEngine, index);
    return TX_OK;
}

extern "C" TxResultCode QVRecGetAllDetails(HEngine hEngine, HRecognitionDetails* arHRecognitionDetails)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(arHRecognitionDetails);
    // The caller's array must hold resultCount handles. With no results, nothing is written and
    // TX_OK is returned.
    for (int i = 0; i < hEngine->resultCount; ++i)
        arHRecognitionDetails[i] = handOut(hEngine, i);
    return TX_OK;
}

extern "C" TxResultCode QVRecDetailsGetShape(HRecognitionDetails recognitionDetails, HShape* pHShape)
{
    QV_ENTER();
    TX_CHECK_NULL(recognitionDetails);
    TX_CHECK_NULL(pHShape);
    *pHShape = recognitionDetails;
    return TX_OK;
}

extern "C" TxResultCode QVRecDetailsGetScore(HRecognitionDetails recognitionDetails, double* score)
{
    QV_ENTER();
    TX_CHECK_NULL(recognitionDetails);
    TX_CHECK_NULL(score);
    *score = recognitionDetails->score;
    return TX_OK;
}

extern "C" TxResultCode QVRecDetailsIsTracked(HRecognitionDetails recognitionDetails, int* pValue)
{
    QV_ENTER();
    TX_CHECK_NULL(recognitionDetails);
    TX_CHECK_NULL(pValue);
    *pValue = recognitionDetails->tracked;
    return TX_OK;
}

extern "C" TxResultCode QVRecDetailsGetModelId(HRecognitionDetails recognitionDetails, int* id)
{
    QV_ENTER();
    TX_CHECK_NULL(recognitionDetails);
    TX_CHECK_NULL(id);
    *id = recognitionDetails->modelId;
    return TX_OK;
}

extern "C" TxResultCode QVRecDetailsGetTransformType(HRecognitionDetails recognitionDetails, int* pTransformType)
{
    QV_ENTER();
    TX_CHECK_NULL(recognitionDetails);
    TX_CHECK_NULL(pTransformType);
    QV_CHECK_NOT_TRACKED(recognitionDetails);
    *pTransformType = recognitionDetails->transformType;
    return TX_OK;
}

// InverseTransMat maps model to image, and TransMat maps image to model; the Ex variants follow
// the same split.
extern "C" TxResultCode QVRecDetailsGetInverseTransMat(HRecognitionDetails recognitionDetails, double* pTransMat)
{
    return matrixGetter(recognitionDetails, std::nullopt, Direction::ModelToImage, pTransMat);
}

extern "C" TxResultCode QVRecDetailsGetTransMat(HRecognitionDetails recognitionDetails, double* pTransMat)
{
    return matrixGetter(recognitionDetails, std::nullopt, Direction::ImageToModel, pTransMat);
}

extern "C" TxResultCode QVRecDetailsGetInverseTransMatEx(HRecognitionDetails recognitionDetails, int transformType,
                                                         double* pTransMat)
{
    return matrixGetter(recognitionDetails, transformType, Direction::ModelToImage, pTransMat);
}

extern "C" TxResultCode QVRecDetailsGetTransMatEx(HRecognitionDetails recognitionDetails, int transformType,
                                                  double* pTransMat)
{
    return matrixGetter(recognitionDetails, transformType, Direction::ImageToModel, pTransMat);
}

extern "C" TxResultCode QVRecDetailsGetShapeEx(HRecognitionDetails recognitionDetails, int transformType,
                                               HShape* pHShape)
{
    QV_ENTER();
    TX_CHECK_NULL(recognitionDetails);
    TX_CHECK_NULL(pHShape);
    QV_CHECK_NOT_TRACKED(recognitionDetails);
    return tx::guardOpenCv([&] {
        // A new QVShape is filled with the learnt outline mapped by the resolved type. It is
        // released into *pHShape only after the mapping returns, so if the mapping throws, the
        // unique_ptr frees the shape and *pHShape stays unwritten.
        auto shape = std::make_unique<QVShape>();
        qv::mapLearntOutline(recognitionDetails->match, resolvedType(*recognitionDetails, transformType),
                             shape.get());
        *pHShape = shape.release();
        return TX_OK;
    });
}
