/*
 * Picks a transform engine and forwards each transform to the instance that engine created. Engine
 * records join one shared list in their constructor and leave it in their destructor, while
 * getEngines makes sure the built-in ones exist before handing the list out. The constructor
 * taking just an order walks that list; the other asks the given engine alone.
 */
#include "FFT.h"
#include "FFTFallback.h"
#include "OouraFFT.h"
#if JUCE_MAC || JUCE_IOS
 #include "AppleFFT.h"
#endif
#include <algorithm>

namespace vedra
{
FFT::Engine::Engine (const char* engineName, int enginePriority) : name (engineName), priority (enginePriority)
{
    auto& list = getList();
    list.push_back (this);
    // Stable sorting keeps records of equal priority in registration order. The comparison reads
    // base fields only, as the derived part of the new record is not constructed yet.
    std::stable_sort (list.begin(), list.end(), [] (const Engine* a, const Engine* b) { return a->priority > b->priority; });
}

FFT::Engine::~Engine()
{
    auto& list = getList();
    list.erase (std::remove (list.begin(), list.end(), this), list.end());
}

std::vector<const FFT::Engine*>& FFT::Engine::getList()
{
    // Built on first call, so it exists before any record joins it and, for static records,
    // outlives them.
    static std::vector<const Engine*> list;
    return list;
}

namespace
{
/** The built-in records are constructed on first use rather than at start-up, so that an FFT made
    during another file's static initialisation still finds them. */
void registerBuiltInEngines()
{
#if JUCE_MAC || JUCE_IOS
    static const FFT::EngineImpl<AppleFFT> appleEngine;
#endif
    static const FFT::EngineImpl<OouraFFT> oouraEngine;
    static const FFT::EngineImpl<FFTFallback> fallbackEngine;
}
} // namespace

const std::vector<const FFT::Engine*>& FFT::Engine::getEngines()
{
    registerBuiltInEngines();
    return getList();
}

FFT::FFT (int order) : size (1 << order)
{
    jassert (order >= 0 && order <= 30);

    for (auto* engine : Engine::getEngines())
    {
        // With only the built-in records the first one wins: priority 5 on Apple platforms, 2
        // elsewhere.
        if ((instance = engine->create (order)) != nullptr)
        {
            engineName = engine->getName();
            return;
        }
    }

    jassertfalse; // the fallback serves every order
}

FFT::FFT (int order, const Engine& engine)
    : instance (engine.create (order)), engineName (engine.getName()), size (1 << order)
{
    jassert (instance != nullptr);
}

// A moved-from FFT keeps its size and engine name but loses its instance, so its transforms leave
// the data untouched.
FFT::FFT (FFT&&) noexcept = default;
FFT& FFT::operator= (FFT&&) noexcept = default;
FFT::~FFT() = default;

void FFT::perform (const Complex* input, Complex* output, bool inverse) const noexcept
{
    if (instance != nullptr)
        instance->perform (input, output, inverse);
}

void FFT::performRealOnlyForwardTransform (float* data, bool onlyNonNegativeFrequencies) const noexcept
{
    if (instance != nullptr)
        instance->performRealOnlyForwardTransform (data, onlyNonNegativeFrequencies);
}

void FFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (instance != nullptr)
        instance->performRealOnlyInverseTransform (data);
}
} // namespace vedra
