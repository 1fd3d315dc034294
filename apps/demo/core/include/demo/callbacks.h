// demo/callbacks.h - the small callbacks through which pages reach the
// player, the engine and the learnt models without knowing them.
#pragma once

#include <cstdint>

#include "QVEngine.h"
#include "demo/camera_player.h"
#include "demo/learnt_model_store.h"

namespace demo {

class CCallback {
public:
    virtual ~CCallback() = default;
    virtual void Invoke(intptr_t argument) = 0;
};

// Argument: the page that wants frames (an IFramePage*), or null.
class CPlayerRequestInputCallback : public CCallback {
public:
    void Invoke(intptr_t argument) override;
    virtual void SetPlayer(CCustomPlayer* player) { target = player; }
    CCustomPlayer* target = nullptr;
};

// Stops the player and frees its frame player; the argument is ignored.
class CPlayerFreeCallback : public CCallback {
public:
    void Invoke(intptr_t argument) override;
    CCameraPlayer* target = nullptr;
};

// A colour-histogram blob in memory.
struct HistogramBuffer {
    void* data = nullptr;
    uint32_t size = 0;
};

// Argument: a HistogramBuffer*; loads it as the engine's hand histogram.
// A null argument and a refused blob are thrown as their int code.
class CHandLearntCallback : public CCallback {
public:
    void Invoke(intptr_t argument) override;
    HEngine target = nullptr;
};

// Argument: a finished HModel; it goes into the store (which frees it).
class CObjectLearntCallback : public CCallback {
public:
    void Invoke(intptr_t argument) override;
    LearntModelStore* store = nullptr;
};

}  // namespace demo
