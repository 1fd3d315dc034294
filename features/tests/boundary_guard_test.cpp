// What a failure inside the feature library answers at its boundary, whatever
// the operation: an OpenCV error -90, OpenCV or the C++ library running out of
// memory -4, anything else -1. Each kind is thrown into a SIFT extraction and a
// texture extraction (by the medium they read) and into the loading of an
// associative memory (by the allocator).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "Lumidor.h"
#include "tx_test/files.h"

namespace lumidor = tarvex::Lumidor;

namespace {

enum class Failure { none, openCvError, openCvOutOfMemory, outOfMemory, other };

[[noreturn]] void raise(Failure failure)
{
    switch (failure) {
    case Failure::openCvError:
        throw cv::Exception(cv::Error::StsBadArg, "injected", "raise", __FILE__, __LINE__);
    case Failure::openCvOutOfMemory:
        throw cv::Exception(cv::Error::StsNoMem, "injected", "raise", __FILE__, __LINE__);
    case Failure::outOfMemory:
        throw std::bad_alloc();
    default:
        throw std::runtime_error("injected");
    }
}

// The next allocation of this thread throws this failure (once).
thread_local Failure nextAllocationFails = Failure::none;

// A medium whose type query throws the failure it was given.
class FailingMedia : public lumidor::IMedia {
public:
    explicit FailingMedia(Failure failure) : failure_(failure) {}
    int GetTypeId(int*) const override { raise(failure_); }
    int GetSubTypeId(int*) const override { raise(failure_); }

private:
    Failure failure_;
};

template <class Extractor, class Template>
int extract(Failure failure)
{
    FailingMedia media(failure);
    Extractor extractor;
    Template result;
    int extracted = -1;
    return extractor.Extract(&media, &result, &extracted);
}

// A memory with a small tree (a seed of the loader's fuzz corpus).
int loadAssociativeMemory(Failure failure)
{
    const tx::test::Bytes blob = tx::test::readBytes(TX_TEST_SOURCE_DIR "/../fuzz/corpus/associative_memory/tree.bin");
    lumidor::AssociativeMemoryPtr memory(lumidor::AssociativeMemory::Create(0));
    int size = 0;
    EXPECT_EQ(memory->Load(blob.data(), static_cast<int>(blob.size()), &size), TX_OK);
    nextAllocationFails = failure;
    const int result = memory->Load(blob.data(), static_cast<int>(blob.size()), &size);
    EXPECT_EQ(nextAllocationFails, Failure::none) << "the load allocated nothing";
    nextAllocationFails = Failure::none;
    return result;
}

struct Row {
    const char* name;
    int (*call)(Failure);
};

const Row kCalls[] = {
    {"SIFT extraction", extract<lumidor::SIFT::FtrExtracorSIFT, lumidor::SIFT::FtrTemplateSIFT>},
    {"texture extraction", extract<lumidor::Texture::FtrExtractorTexture, lumidor::Texture::FtrTemplateTexture>},
    {"associative memory load", loadAssociativeMemory},
};

TEST(BoundaryGuard, EveryFailureHasOneCodeInEveryOperation)
{
    const struct {
        Failure failure;
        int code;
    } failures[] = {
        {Failure::openCvError, TX_ERROR_EXTERNAL},
        {Failure::openCvOutOfMemory, TX_ERROR_OUT_OF_MEMORY},
        {Failure::outOfMemory, TX_ERROR_OUT_OF_MEMORY},
        {Failure::other, TX_ERROR_GENERAL},
    };
    for (const Row& call : kCalls) {
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps its own allocator: nothing can be injected there.
        if (call.call == loadAssociativeMemory)
            continue;
#endif
        for (const auto& f : failures)
            EXPECT_EQ(call.call(f.failure), f.code) << call.name << ", failure " << static_cast<int>(f.failure);
    }
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(size_t size)
{
    if (nextAllocationFails != Failure::none) {
        const Failure failure = nextAllocationFails;
        nextAllocationFails = Failure::none;
        raise(failure);
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// The non-throwing form must not be reached by an injected failure: it would
// turn every kind into a null pointer.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
#endif
