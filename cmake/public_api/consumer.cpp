// A program as the programs built on the libraries see them: only the public
// headers of an installed copy, and the libraries linked. It must compile,
// link and run without any of the libraries' own source folders.
#include "CsmCameraManager.h"
#include "Lumidor.h"
#include "QVEngine.h"
#include "QVEngine.hpp"
#include "TxCore.h"
#include "TxCore.hpp"
#include "TxImages.h"
#include "TxImages.hpp"
#include "TxVideo.h"
#include "TxVideo.hpp"

int main()
{
    HTxStream rawStream = nullptr;
    if (TxMemoryStreamCreate(&rawStream) != TX_OK)
        return 1;
    const tx::StreamPtr stream(rawStream);

    TxImage* rawImage = nullptr;
    if (TxImageCreate(txpfGrayscale, 64, 48, 0, 0.0f, 0.0f, &rawImage) != TX_OK)
        return 2;
    const tx::ImagePtr image(rawImage);

    tarvex::Lumidor::ImageMedia media(image.get());
    int typeId = 0;
    if (media.GetTypeId(&typeId) != TX_OK)
        return 3;

    HEngine rawEngine = nullptr;
    if (QVEngineCreate(&rawEngine) != TX_OK)
        return 4;
    const tx::EnginePtr engine(rawEngine);
    HShape rawShape = nullptr;
    if (QVShapeCreate(&rawShape) != TX_OK)
        return 5;
    const tx::ShapePtr shape(rawShape);

    TxModuleInfoW info{};
    if (CsmGetInfoW(&info) != TX_OK || TxVideoGetInfoW(&info) != TX_OK)
        return 6;
    // A file that is not there is refused with a code, and no reader is made.
    TxVideoReader* rawReader = nullptr;
    if (TxVideoReaderCreate(L"/no/such/folder/video.avi", &rawReader) >= 0 || rawReader != nullptr)
        return 7;
    const tx::VideoReaderPtr reader(rawReader);
    return 0;
}
