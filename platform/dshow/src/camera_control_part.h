// The camera-control face of a source filter.
#pragma once

#include "dshow/interfaces.h"

namespace dshow {

// IAMCameraControl has the same slots as IAMVideoProcAmp, so a source filter
// answers both through one range/set/get, numbering the camera controls from
// 4096. This part is that second face: it shares the owner's reference count.
template <class Owner>
class CameraControlPart final : public IAMCameraControl {
public:
    explicit CameraControlPart(Owner* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->NonDelegatingQueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner_->NonDelegatingAddRef(); }
    ULONG Release() override { return owner_->NonDelegatingRelease(); }
    HRESULT GetRange(LONG property, LONG* a, LONG* b, LONG* c, LONG* d, LONG* e) override
    {
        return owner_->range(kFirstCameraControl + property, a, b, c, d, e);
    }
    HRESULT Set(LONG property, LONG value, LONG flags) override
    {
        return owner_->set(kFirstCameraControl + property, value, flags);
    }
    HRESULT Get(LONG property, LONG* pValue, LONG* pFlags) override
    {
        return owner_->get(kFirstCameraControl + property, pValue, pFlags);
    }

private:
    static constexpr LONG kFirstCameraControl = 4096;
    Owner* owner_;
};

}  // namespace dshow
