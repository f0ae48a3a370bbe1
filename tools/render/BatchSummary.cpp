/*
 * Turns the rows of a run into a fixed-width text table, CSV or JSON. The table and the CSV draw
 * their figures from one shared column list and differ in decimals and in how they show a missing
 * value, while JSON takes unrounded figures straight from the row and adds the input's loudness
 * range and true peak. In each form the album row is built by the same code as a file's row.
 * Writing a report serialises it whole before the target file is replaced.
 */
#include "BatchSummary.h"
#include <cmath>

namespace plumora::render
{
namespace
{
// Missing values and NaN both give `none`; infinities are spelled out here so that callers can
// recognise them by their text.
juce::String number (std::optional<double> value, int decimals, const char* none)
{
    if (! value || std::isnan (*value))
        return none;
    if (! std::isfinite (*value))
        return *value < 0 ? "-inf" : "inf";
    return juce::String (*value, decimals);
}

struct Column
{
    const char* title;
    int width;
    std::function<juce::String (const BatchSummary::Row&, int decimals)> text;
};

// A row without a measurement gives no value rather than the zeros of a default LoudnessFigures.
std::optional<double> figure (const std::optional<LoudnessFigures>& f, double LoudnessFigures::*member)
{
    return f ? std::optional<double> ((*f).*member) : std::nullopt;
}

// The order here must match the header cells in formatTable, which are typed separately; the
// titles serve as the CSV header. The widths apply to the table only, and a longer cell is not cut
// but pushes the rest of its line to the right.
const std::vector<Column>& columns()
{
    static const std::vector<Column> all {
        { "input_lufs", 9, [] (const auto& r, int d) { return number (figure (r.in, &LoudnessFigures::integratedLufs), d, "-"); } },
        { "output_lufs", 9, [] (const auto& r, int d) { return number (figure (r.out, &LoudnessFigures::integratedLufs), d, "-"); } },
        { "loudness_range_lu", 7, [] (const auto& r, int d) { return number (figure (r.out, &LoudnessFigures::loudnessRangeLu), d, "-"); } },
        { "true_peak_dbtp", 8, [] (const auto& r, int d) { return number (figure (r.out, &LoudnessFigures::truePeakDbtp), d, "-"); } },
        { "gain_db", 8, [] (const auto& r, int d) { return number (r.gainDb, d, "-"); } },
    };
    return all;
}

// Quotes a field only when it holds a comma, a quote or a line feed, doubling inner quotes: a "b"
// becomes "a ""b""".
juce::String csvField (const juce::String& text)
{
    return text.containsAnyOf (",\"\n") ? "\"" + text.replace ("\"", "\"\"") + "\"" : text;
}

juce::var toVar (const BatchSummary::Row& r)
{
    auto* object = new juce::DynamicObject();
    // JSON has no infinity or NaN, so the loudness of a silent file becomes null, just like a
    // figure that was never measured.
    const auto put = [object] (const char* name, std::optional<double> value)
    { object->setProperty (name, value && std::isfinite (*value) ? juce::var (*value) : juce::var()); };
    object->setProperty ("file", r.input);
    object->setProperty ("output", r.output.isEmpty() ? juce::var() : juce::var (r.output));
    object->setProperty ("status", r.status);
    object->setProperty ("reason", r.reason);
    put ("input_lufs", figure (r.in, &LoudnessFigures::integratedLufs));
    put ("input_loudness_range_lu", figure (r.in, &LoudnessFigures::loudnessRangeLu));
    put ("input_true_peak_dbtp", figure (r.in, &LoudnessFigures::truePeakDbtp));
    put ("output_lufs", figure (r.out, &LoudnessFigures::integratedLufs));
    put ("loudness_range_lu", figure (r.out, &LoudnessFigures::loudnessRangeLu));
    put ("true_peak_dbtp", figure (r.out, &LoudnessFigures::truePeakDbtp));
    put ("gain_db", r.gainDb);
    // The var takes a reference to the object, which is reference counted, so nothing here has to
    // delete it.
    return juce::var (object);
}
} // namespace

juce::String BatchSummary::formatTable() const
{
    // Four is the length of the heading "File", so the column never gets narrower than its title.
    int nameWidth = 4;
    for (const auto& r : rows)
        nameWidth = std::max (nameWidth, r.input.length());
    // One very long name must not widen every line: beyond 40 characters the name is cut when its
    // line is built.
    nameWidth = std::min (nameWidth, 40);

    const auto line = [&] (const juce::String& name, const juce::StringArray& cells, const juce::String& status)
    {
        auto text = name.substring (0, nameWidth).paddedRight (' ', nameWidth);
        // The cell index also picks the column width, so a line may not have more cells than there
        // are columns.
        for (int i = 0; i < cells.size(); ++i)
            text << "  " << cells[i].paddedLeft (' ', columns()[(size_t) i].width);
        return text + "  " + status + "\n";
    };
    juce::String table = line ("File", { "In LUFS", "Out LUFS", "LRA LU", "TP dBTP", "Gain dB" }, "Status");
    const auto addRow = [&] (const Row& r)
    {
        juce::StringArray cells;
        for (const auto& c : columns())
            cells.add (c.text (r, 1));
        table << line (r.input, cells, r.status + (r.reason.isNotEmpty() ? ": " + r.reason : juce::String()));
    };
    for (const auto& r : rows)
        addRow (r);
    if (album)
        addRow (*album);
    return table;
}

juce::String BatchSummary::serialise (bool json) const
{
    if (json)
    {
        juce::Array<juce::var> files;
        for (const auto& r : rows)
            files.add (toVar (r));
        auto* root = new juce::DynamicObject();
        root->setProperty ("files", files);
        if (album)
            root->setProperty ("album", toVar (*album));
        return juce::JSON::toString (juce::var (root), false) + "\n";
    }

    juce::String csv = "file,output,status";
    for (const auto& c : columns())
        csv << "," << c.title;
    csv << ",reason\n";
    const auto addRow = [&] (const Row& r)
    {
        csv << csvField (r.input) << "," << csvField (r.output) << "," << r.status;
        for (const auto& c : columns())
        {
            const auto text = c.text (r, 2);
            // The comparison is with a lone "-", so negative figures such as "-14.00" stay, while
            // "-" and both infinities become empty fields.
            csv << "," << (text == "-" || text.contains ("inf") ? juce::String() : text);
        }
        csv << "," << csvField (r.reason) << "\n";
    };
    // The album comes after the files and looks like any other row; a reader of the CSV can tell
    // it only by its name and place.
    for (const auto& r : rows)
        addRow (r);
    if (album)
        addRow (*album);
    return csv;
}

juce::Result BatchSummary::write (const juce::File& file) const
{
    // The text goes to a hidden temporary file first, so a failed write leaves an existing report
    // as it was.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithText (serialise (file.hasFileExtension ("json"))) || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write the report '" + file.getFullPathName() + "'");
    return juce::Result::ok();
}
} // namespace plumora::render
