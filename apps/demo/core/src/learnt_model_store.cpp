/*
 * Keeps learnt recognition models in three parallel vectors: models, names and ids. The store owns
 * the models and frees them when it is destroyed. Each id is the model's 1-based position when it
 * was added. Its name is "[ n ]" until SetLastName renames the newest model. The models can be
 * added to a recognition engine, or the first ones removed from it.
 */
#include "demo/learnt_model_store.h"

#include <algorithm>

#include "qvengine/recognition.h"

namespace demo {

namespace {

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

// Only ASCII whitespace is trimmed; text that is all blanks becomes an empty string.
std::string TrimObjectName(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && IsBlank(static_cast<unsigned char>(text[end - 1])))
        --end;
    size_t begin = 0;
    while (begin < end && IsBlank(static_cast<unsigned char>(text[begin])))
        ++begin;
    return text.substr(begin, end - begin);
}

LearntModelStore::~LearntModelStore()
{
    for (HModel model : models)
        QVModelFree(model);
}

bool LearntModelStore::Add(HModel model)
{
    // Null and repeated models are refused, so the destructor never frees a model twice.
    if (!model || std::find(models.begin(), models.end(), model) != models.end())
        return false;
    models.push_back(model);
    const int32_t n = static_cast<int32_t>(models.size());
    // Example: the third model gets the name "[ 3 ]" and the id 3.
    names.push_back("[ " + std::to_string(n) + " ]");
    ids.push_back(n);
    return true;
}

// The search is linear. It returns -1 for an unknown id, and then GetModel gives null and GetName
// gives an empty string.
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

TxResultCode LearntModelStore::AddModelsTo(HEngine engine) const
{
    // Adding stops at the first failure; models already added stay in the engine.
    for (size_t i = 0; i < models.size(); ++i) {
        const TxResultCode result = QVRecAddModel(engine, models[i], ids[i]);
        if (result < 0)
            return result;
    }
    return TX_OK;
}

TxResultCode LearntModelStore::RemoveModelsFrom(HEngine engine, int count) const
{
    // count is bounded by Count(), so a larger count removes every model.
    for (int i = 0; i < count && i < Count(); ++i) {
        const TxResultCode result = QVRecRemoveModel(engine, IdAt(i));
        if (result < 0)
            return result;
    }
    return TX_OK;
}

}  // namespace demo
