#include "demo/learnt_model_store.h"

#include <algorithm>

namespace demo {

LearntModelStore::~LearntModelStore()
{
    for (HModel model : models)
        QVModelFree(model);
}

bool LearntModelStore::Add(HModel model)
{
    if (!model || std::find(models.begin(), models.end(), model) != models.end())
        return false;
    models.push_back(model);
    const int32_t n = static_cast<int32_t>(models.size());
    names.push_back("[ " + std::to_string(n) + " ]");
    ids.push_back(n);
    return true;
}

int LearntModelStore::find(int32_t id) const
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return static_cast<int>(i);
    return -1;
}

HModel LearntModelStore::GetModel(int32_t id) const
{
    const int i = find(id);
    return i < 0 ? nullptr : models[static_cast<size_t>(i)];
}

std::string LearntModelStore::GetName(int32_t id) const
{
    const int i = find(id);
    return i < 0 ? std::string() : names[static_cast<size_t>(i)];
}

void LearntModelStore::SetLastName(const std::string& name)
{
    if (!names.empty())
        names.back() = name;
}

std::string LearntModelStore::GetLastName() const
{
    return names.empty() ? std::string() : names.back();
}

}  // namespace demo
