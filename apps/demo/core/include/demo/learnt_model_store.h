// demo/learnt_model_store.h - the wizard's list of learnt objects: model
// handles, display names and object ids (1, 2, 3 ... in learning order),
// kept in step. The store owns the models and frees them when it goes, which
// is after the engine that used them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QVEngine.h"

namespace demo {

// The name as stored: white space cut at the end, then at the start. UTF-8
// bytes above 0x7F are never taken for white space, so no character is cut
// in half.
std::string TrimObjectName(const std::string& text);

class LearntModelStore {
public:
    LearntModelStore() = default;
    ~LearntModelStore();
    LearntModelStore(const LearntModelStore&) = delete;
    LearntModelStore& operator=(const LearntModelStore&) = delete;

    // Takes the model; it is named "[ n ]" and gets id n, n being the new
    // number of objects. A null model or one already held is refused (false):
    // the store must never free a handle twice.
    bool Add(HModel model);
    HModel GetModel(int32_t id) const;
    std::string GetName(int32_t id) const;
    void SetLastName(const std::string& name);
    std::string GetLastName() const;

    // The models into the engine for recognition, each under its id, and out
    // again: the first `count` of them (as many as the engine holds). A
    // refusal ends the walk and is returned.
    TxResultCode AddModelsTo(HEngine engine) const;
    TxResultCode RemoveModelsFrom(HEngine engine, int count) const;

    int Count() const { return static_cast<int>(models.size()); }
    int32_t IdAt(int index) const { return ids.at(static_cast<size_t>(index)); }

private:
    int find(int32_t id) const;

    std::vector<HModel> models;
    std::vector<std::string> names;
    std::vector<int32_t> ids;
};

}  // namespace demo
