/*
 * Keeps the measured curves in one map guarded by a mutex, which find and store hold while they
 * copy a curve out or in.
 */
#include "CompensationCurveCache.h"
#include <map>
#include <mutex>

namespace vedra
{
namespace
{
struct Store
{
    std::mutex lock;
    std::map<std::pair<int, double>, CompensationCurve> curves;
};

Store& getStore()
{
    static Store store;
    return store;
}
} // namespace

bool CompensationCurveCache::find (int modelIdentity, double sampleRate, CompensationCurve& curve)
{
    auto& s = getStore();
    const std::lock_guard<std::mutex> guard (s.lock);
    const auto it = s.curves.find ({ modelIdentity, sampleRate });
    if (it == s.curves.end())
        return false;
    curve = it->second;
    return true;
}

void CompensationCurveCache::store (int modelIdentity, double sampleRate, const CompensationCurve& curve)
{
    auto& s = getStore();
    const std::lock_guard<std::mutex> guard (s.lock);
    // emplace leaves an existing entry alone, so when two threads measure the same key, the first
    // curve stored stays.
    s.curves.emplace (std::make_pair (modelIdentity, sampleRate), curve);
}
} // namespace vedra
