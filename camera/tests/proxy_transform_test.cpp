// The proxy filter: the types it accepts, its output type, the sample
// hand-over, the inert preview, and changing the procedure while streaming.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "camera/proxy_transform.h"
#include "capture_env.h"
#include "tx_test/eventually.h"
#include "win32/sync.h"

using namespace dshow;
using namespace std::chrono_literals;

namespace {

// Builds the one type the filter accepts (64 x 48, 24 bits, no compression, 30 per second) and
// lets edit change a single field, so each rejected case differs from the accepted one in one
// respect only. Lambdas without captures convert to the function pointer.
CMediaType typeWith(void (*edit)(CMediaType&))
{
    CMediaType mt = MakeVideoType(64, 48, 24, 0, 30);
    edit(mt);
    return mt;
}

// filter is declared before base, so it exists when base is made from it. filter reaches the
// class's own methods; base is the IBaseFilter that pin lookups and the graph use.
struct Proxy {
    ProxyTransform* filter = new ProxyTransform();
    ComPtr<IBaseFilter> base{static_cast<IBaseFilter*>(filter)};
};

// If FindPin fails, p stays empty.
ComPtr<IPin> pin(IBaseFilter* f, const wchar_t* id)
{
    ComPtr<IPin> p;
    f->FindPin(id, p.put());
    return p;
}

// camera -> proxy -> null renderer in one graph.
struct ProxyGraph {
    // One synthetic camera offering only 64 x 48 RGB24 at 200 frames a second, so a sample comes
    // about every 5 ms. It is declared first, so it is in place before the constructor enumerates
    // devices.
    SyntheticCameras cams{"Cam|rgb24:64x48@200"};
    Proxy proxy;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> camera;

    // The graph runs camera "Capture" pin, then proxy "XForm In", and Render on "XForm Out"
    // completes the chain. The tests then find the added renderer under the name "Null Renderer".
    ProxyGraph()
    {
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        graph->QueryInterface(IID_IMediaControl, control.putVoid());
        ComPtr<ICreateDevEnum> devEnum;
        CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         devEnum.putVoid());
        ComPtr<IEnumMoniker> monikers;
        devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0);
        IMoniker* m = nullptr;
        // Only the first video input device is taken, which is the single camera of cams.
        monikers->Next(1, &m, nullptr);
        ComPtr<IMoniker>::attach(m)->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.putVoid());
        graph->AddFilter(camera.get(), L"Video Source 0");
        graph->AddFilter(proxy.base.get(), L"RAWPTcapt");
        EXPECT_EQ(graph->Connect(pin(camera.get(), L"Capture").get(), pin(proxy.base.get(), L"XForm In").get()),
                  S_OK);
        EXPECT_EQ(graph->Render(pin(proxy.base.get(), L"XForm Out").get()), S_OK);
    }
    // Stopping here halts streaming before the filters, the graph and then cams are released in
    // reverse declaration order.
    ~ProxyGraph() { control->Stop(); }
};

// calls is atomic because the procedure increments it on the streaming thread while the test
// thread reads it.
struct Tagged {
    int tag;
    std::atomic<int> calls{0};
};

// Each procedure checks that it runs with its own context.
void procOne(ProxySample*, void* context)
{
    auto* t = static_cast<Tagged*>(context);
    EXPECT_EQ(t->tag, 1);
    ++t->calls;
}

void procTwo(ProxySample*, void* context)
{
    auto* t = static_cast<Tagged*>(context);
    EXPECT_EQ(t->tag, 2);
    ++t->calls;
}

// The context is a std::atomic<int> counter. Each call also checks that the sample carries a
// 24-bit header and a buffer.
void counting(ProxySample* sample, void* context)
{
    EXPECT_EQ(sample->Header->bmiHeader.biBitCount, 24);
    EXPECT_NE(sample->Buffer, nullptr);
    ++*static_cast<std::atomic<int>*>(context);
}

}  // namespace

TEST(ProxyTransform, AcceptsUncompressed24BitRgbOnly)
{
    struct Case {
        const char* what;
        CMediaType type;
        HRESULT result;
    } cases[] = {
        {"RGB24", typeWith([](CMediaType&) {}), S_OK},
        {"RGB32", MakeVideoType(64, 48, 32, 0, 30), E_INVALIDARG},
        {"YUY2", MakeVideoType(64, 48, 16, FOURCC_YUY2, 30), E_INVALIDARG},
        {"MJPG", MakeVideoType(64, 48, 24, FOURCC_MJPG, 30), E_INVALIDARG},
        {"block of 87 bytes", typeWith([](CMediaType& mt) { mt.cbFormat = 87; }), E_INVALIDARG},
        {"block of 48 bytes", typeWith([](CMediaType& mt) { mt.cbFormat = 48; }), E_INVALIDARG},
        {"no block", typeWith([](CMediaType& mt) { mt.cbFormat = 0; }), E_INVALIDARG},
        {"other format type", typeWith([](CMediaType& mt) { mt.formattype = FORMAT_None; }), E_INVALIDARG},
    };
    Proxy p;
    for (Case& c : cases) {
        // CheckInputType reports a rejection as E_INVALIDARG, but the pin's QueryAccept reports it
        // as S_FALSE.
        EXPECT_EQ(p.filter->CheckInputType(&c.type), c.result) << c.what;
        ComPtr<IPin> in = pin(p.base.get(), L"XForm In");
        EXPECT_EQ(in->QueryAccept(&c.type), c.result == S_OK ? S_OK : S_FALSE) << c.what;
        // MakeVideoType's block is a VIDEOINFOHEADER of 88 bytes. The 87 and 48 cases shrank only
        // the recorded size (48 stops before bmiHeader), so each nonzero size goes back to 88.
        c.type.cbFormat = c.type.cbFormat ? 88 : 0;  // restore the block size for the destructor
    }
}

// Only the bitmap headers must match. AvgTimePerFrame may differ, as the 15 per second case shows.
TEST(ProxyTransform, CheckTransformNeedsEqualBitmapHeaders)
{
    Proxy p;
    const CMediaType in = MakeVideoType(64, 48, 24, 0, 30);
    struct Case {
        const char* what;
        CMediaType out;
        HRESULT result;
    } cases[] = {
        {"same", MakeVideoType(64, 48, 24, 0, 30), S_OK},
        {"other rate, same bitmap", MakeVideoType(64, 48, 24, 0, 15), S_OK},
        {"other size", MakeVideoType(32, 48, 24, 0, 30), E_INVALIDARG},
        {"other depth", MakeVideoType(64, 48, 32, 0, 30), E_INVALIDARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.filter->CheckTransform(&in, &c.out), c.result) << c.what;
    const CMediaType yuy2 = MakeVideoType(64, 48, 16, FOURCC_YUY2, 30);
    // Equal headers are not enough: an input the filter would not accept is rejected here too.
    EXPECT_EQ(p.filter->CheckTransform(&yuy2, &yuy2), E_INVALIDARG);
}

TEST(ProxyTransform, MediaTypesAndBuffersFollowTheInput)
{
    Proxy unconnected;
    CMediaType mt;
    // Before a connection there is no input type to derive from, so both calls give E_UNEXPECTED.
    EXPECT_EQ(unconnected.filter->GetMediaType(0, &mt), E_UNEXPECTED);
    ALLOCATOR_PROPERTIES props{};
    EXPECT_EQ(unconnected.filter->DecideBufferSize(nullptr, &props), E_UNEXPECTED);

    ProxyGraph g;
    struct Case {
        int position;
        HRESULT result;
    } cases[] = {{-1, E_INVALIDARG}, {0, S_OK}, {1, VFW_S_NO_MORE_ITEMS}, {7, VFW_S_NO_MORE_ITEMS}};
    // Position 0 is the only type. Any position past it, however large, gives VFW_S_NO_MORE_ITEMS,
    // and a negative one gives E_INVALIDARG.
    for (const Case& c : cases)
        EXPECT_EQ(g.proxy.filter->GetMediaType(c.position, &mt), c.result) << c.position;
    g.proxy.filter->GetMediaType(0, &mt);
    AM_MEDIA_TYPE input{};
    pin(g.proxy.base.get(), L"XForm In")->ConnectionMediaType(&input);
    // The single output type equals the type the input pin connected with.
    EXPECT_TRUE(mt == CMediaType(input));
    // ConnectionMediaType fills input with a format block of its own, which FreeMediaType
    // releases.
    FreeMediaType(input);
    EXPECT_EQ(g.proxy.filter->DecideBufferSize(nullptr, &props), S_OK);
}

TEST(ProxyTransform, InterfacesAndTheInertPreview)
{
    Proxy p;
    // A null output pointer gives E_POINTER rather than a crash.
    EXPECT_EQ(p.base->QueryInterface(IID_IProxyTransform, nullptr), E_POINTER);
    ComPtr<IProxyTransform> proxy;
    ASSERT_EQ(p.base->QueryInterface(IID_IProxyTransform, proxy.putVoid()), S_OK);
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(p.base->QueryInterface(IID_ISpecifyPropertyPages, pages.putVoid()), S_OK);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], CLSID_ProxyTransformPropertyPage);
    EXPECT_NE(list.pElems[0], CLSID_ProxyTransform);
    // The caller frees the page array with CoTaskMemFree.
    CoTaskMemFree(list.pElems);

    SyntheticCameras cams("Cam");
    const int comBefore = win32::CoInitializeCount();
    EXPECT_EQ(proxy->StartPreview(), S_OK);
    EXPECT_FALSE(p.filter->PreviewReady());  // no class id of the proxy is registered
    // StartPreview leaves the COM initialization count as it found it.
    EXPECT_EQ(win32::CoInitializeCount(), comBefore);
    // The window handle 1234 is accepted, but with no preview ready nothing is shown.
    EXPECT_EQ(proxy->ShowPreview(1234), S_OK);
    EXPECT_FALSE(p.filter->Previewing());
    EXPECT_EQ(proxy->StopPreview(), S_OK);

    std::atomic<int> n{0};
    SampleProc previous = &counting;
    // The old procedure comes back through the second argument. The first install reports null and
    // overwrites the &counting seeded into previous.
    EXPECT_EQ(proxy->SetSampleCallback(&counting, &previous, &n), S_OK);
    EXPECT_EQ(previous, nullptr);
    // Passing null removes the procedure and hands back &counting.
    EXPECT_EQ(proxy->SetSampleCallbackAgain(nullptr, &previous, nullptr), S_OK);
    EXPECT_EQ(previous, &counting);
}

TEST(ProxyTransform, SamplesFlowWithoutAProcedureAndTheProcedureChangesWhileStreaming)
{
    ProxyGraph g;
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(g.graph->FindFilterByName(L"Null Renderer", renderer.put()), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    std::this_thread::sleep_for(30ms);  // no procedure: samples pass untouched

    Tagged one{1}, two{2};
    std::atomic<bool> done{false};
    // Another thread swaps the procedure and its context while samples flow:
    // each call must see a matching pair.
    std::thread swapper([&] {
        // Even i installs procTwo with two, and odd i installs procOne with one. A call that saw
        // one procedure with the other's context would fail its tag check.
        for (int i = 0; !done; ++i) {
            if (i % 2)
                g.proxy.filter->SetSampleCallback(&procOne, nullptr, &one);
            else
                g.proxy.filter->SetSampleCallback(&procTwo, nullptr, &two);
            // At 200 microseconds a swap, about 25 swaps fall within each 5 ms frame.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // More than ten calls in total, across both procedures, within up to 60 seconds.
    EXPECT_TRUE(tx::test::eventually([&] { return one.calls + two.calls > 10; }, 60s));
    done = true;
    swapper.join();
    // one and two are declared after g and are destroyed before it, so the graph must stop here.
    // Stopping in ~ProxyGraph would let a procedure still reach them.
    EXPECT_EQ(g.control->Stop(), S_OK);
}
