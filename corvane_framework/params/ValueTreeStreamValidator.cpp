/*
 * Walks a serialised value tree byte by byte, building nothing, and answers whether it is complete
 * and well formed. The reader starts at the root; tree calls itself for children and variant for
 * property values, and both take their counts and lengths from compressedInt. They share one read
 * position that only moves forward, and the first failed check ends the walk with false. The
 * padding check must come after the tree, as it starts where that stopped.
 */
#include "ValueTreeStreamValidator.h"
#include <juce_core/juce_core.h>

namespace corvane
{
namespace
{
/** Mirrors juce::ValueTree::readFromStream and juce::var::readFromStream, reading nothing past the end. */
class Reader
{
public:
    Reader (const std::uint8_t* d, std::size_t n) : data (d), size (n) {}

    // Reads the type name, the properties and then the children, in stream order. The root has
    // depth 0, so depth 32 still passes and 33 is refused, which bounds the recursion.
    bool tree (int depth)
    {
        if (depth > maxDepth || ! nonEmptyString())
            return false;
        int numProps = 0;
        // A property takes more than one byte, so a count above the bytes left cannot be true:
        // with 10 bytes left, 11 properties are refused before the loop starts.
        if (! compressedInt (numProps) || numProps < 0 || static_cast<std::size_t> (numProps) > remaining())
            return false;
        for (int i = 0; i < numProps; ++i)
            if (! nonEmptyString() || ! variant (depth))
                return false;
        int numChildren = 0;
        if (! compressedInt (numChildren) || numChildren < 0 || static_cast<std::size_t> (numChildren) > remaining())
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;
        return true;
    }

    /** Only zero padding may follow the tree. */
    bool onlyPaddingLeft() const
    {
        for (auto p = pos; p < size; ++p)
            if (data[p] != 0)
                return false;
        return true;
    }

private:
    static constexpr int maxDepth = 32;
    enum Marker : std::uint8_t { Int = 1, BoolTrue = 2, BoolFalse = 3, Double = 4, String = 5, Int64 = 6, Array = 7, Binary = 8, Undefined = 9 };

    // Reads are checked beforehand so that pos never passes size; otherwise this unsigned
    // subtraction would wrap to a huge number.
    std::size_t remaining() const noexcept { return size - pos; }

    // The low seven bits of the first byte give the number of value bytes, lowest byte first, and
    // its top bit the sign: 02 2C 01 reads as 300, 82 2C 01 as -300.
    bool compressedInt (int& value)
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || remaining() < static_cast<std::size_t> (numBytes))
            return false;
        std::uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= static_cast<std::uint32_t> (data[pos++]) << (8 * i);
        // Capped at the largest int so that neither the cast nor the negation below can overflow.
        if (v > static_cast<std::uint32_t> (std::numeric_limits<int>::max()))
            return false;
        value = (sizeByte & 0x80) != 0 ? -static_cast<int> (v) : static_cast<int> (v);
        return true;
    }

    bool validUtf8 (std::size_t start, std::size_t length) const
    {
        return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data + start), static_cast<int> (length));
    }

    bool nonEmptyString()
    {
        const auto start = pos;
        while (pos < size && data[pos] != 0)
            ++pos;
        if (pos >= size || pos == start || ! validUtf8 (start, pos - start))
            return false;
        ++pos; // terminator
        return true;
    }

    // The stored length counts the marker byte as well as the payload, so an Int has length 5.
    bool variant (int depth)
    {
        int numBytes = 0;
        if (! compressedInt (numBytes) || numBytes < 0 || remaining() < static_cast<std::size_t> (numBytes))
            return false;
        if (numBytes == 0)
            return true; // a void var
        const auto end = pos + static_cast<std::size_t> (numBytes);
        const auto marker = data[pos++];
        const auto payload = static_cast<std::size_t> (numBytes - 1);

        switch (marker)
        {
            case Int: return skip (payload, 4);
            case Int64: return skip (payload, 8);
            case BoolTrue:
            case BoolFalse:
            case Undefined: return payload == 0;
            case Double:
            {
                if (payload != 8)
                    return false;
                double d;
                std::memcpy (&d, data + pos, 8);
                pos += 8;
                return std::isfinite (juce::ByteOrder::swapIfBigEndian (d));
            }
            case String:
            {
                // The payload includes the terminator, so an empty string has payload 1 and passes
                // here, unlike an empty name.
                if (payload == 0 || data[end - 1] != 0 || ! validUtf8 (pos, payload - 1))
                    return false;
                pos = end;
                return true;
            }
            case Binary: pos = end; return true;
            case Array:
            {
                int count = 0;
                if (depth > maxDepth || ! compressedInt (count) || count < 0 || static_cast<std::size_t> (count) > end - pos)
                    return false;
                // Elements are bounded by the whole input, not by this array, so one may run
                // beyond end; comparing pos with end refuses that.
                for (int i = 0; i < count; ++i)
                    if (pos > end || ! variant (depth + 1))
                        return false;
                return pos == end;
            }
            default: return false;
        }
    }

    bool skip (std::size_t payload, std::size_t expected)
    {
        if (payload != expected)
            return false;
        pos += payload;
        return true;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};
} // namespace

bool ValueTreeStreamValidator::isWellFormed (const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0)
        return false;
    Reader reader (static_cast<const std::uint8_t*> (data), sizeInBytes);
    return reader.tree (0) && reader.onlyPaddingLeft();
}
} // namespace corvane
