/*
 * Turns the command line into a RenderOptions in one pass from left to right, then applies the
 * checks that need the whole line, such as options that exclude each other. The first problem ends
 * parsing with a one-line reason. An option that takes a value moves the loop index past it, so
 * the order of reading matters inside the loop but not between most options. Paths become
 * juce::File objects here, but whether the inputs exist is left to later code.
 */
#include "ArgumentParser.h"
#include "DecimalText.h"
#include "plugin/ParamIDs.h"

namespace plumora::render
{
namespace
{
/** A whole decimal integer, nothing before or after it. */
std::optional<int> parseInteger (const juce::String& text)
{
    // Digits only, so signs, spaces and decimal points are refused. The limit of nine digits keeps
    // the largest value, 999999999, below the int maximum of 2147483647, so getIntValue cannot
    // overflow. Leading zeros pass: "007" gives 7.
    if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 9)
        return std::nullopt;
    return text.getIntValue();
}
} // namespace

// Repeats are treated in three ways: a second output, report, preset, preset name or loudness
// target is an error; block size, jobs and bit depth keep the last value given; settings and
// inputs add up in the order given.
juce::Result ArgumentParser::parse (const juce::StringArray& args, const juce::File& workingDirectory, RenderOptions& options)
{
    // Clears whatever the caller's object held, which also makes the has_value checks for repeated
    // options below count this command line only.
    options = {};

    for (int i = 0; i < args.size(); ++i)
    {
        // Stays bound to the option itself when takeValue moves i on, so later messages still name
        // the option and not its value.
        const auto& arg = args[i];

        // Options that take a value read it from the next argument.
        const auto takeValue = [&] (juce::String& value) -> juce::Result
        {
            // A following option means the value was left out, not that it is the value.
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith ("--"))
                return juce::Result::fail ("option " + arg + " needs a value");
            // Moving i here makes the loop's own increment step over the value: in "-o out.wav
            // in.wav" i goes from 0 to 1 here, and the next turn reads in.wav at 2. Only a leading
            // "--" is refused above, so negative numbers such as -14 can be values.
            value = args[++i];
            return juce::Result::ok();
        };

        if (arg == "-h" || arg == "--help")
        {
            // Only sets a flag; the arguments after it are still parsed, and a bad one still
            // fails.
            options.showHelp = true;
        }
        else if (arg == "-o" || arg == "--output")
        {
            juce::String path;
            if (auto r = takeValue (path); r.failed())
                return r;
            if (options.output.has_value())
                return juce::Result::fail ("only one output can be given");
            // getChildFile returns an absolute path as it is and resolves only relative ones
            // against the working directory.
            options.output = workingDirectory.getChildFile (path);
            // Has to look at the typed text, because juce::File drops a trailing slash.
            options.outputIsFolder = path.endsWithChar ('/');
        }
        else if (arg == "--set")
        {
            juce::String assignment;
            if (auto r = takeValue (assignment); r.failed())
                return r;
            // Splits at the first equals sign, so "a=b=c" gives the ID "a" and the value "b=c".
            // Without any "=" this call returns the whole text, which is why the next check also
            // looks for the sign.
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! assignment.contains ("=") || id.isEmpty())
                return juce::Result::fail ("--set needs ID=VALUE, got '" + assignment + "'");
            const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
            if (value.isEmpty())
                return juce::Result::fail ("--set " + id + "= needs a value");
            // Neither ID nor value is checked against the real parameters here, and an ID given
            // twice is stored twice.
            options.settings.push_back ({ id, value });
        }
        else if (arg == "--block" || arg == "-j" || arg == "--jobs")
        {
            const bool isBlock = arg == "--block";
            juce::String text;
            if (auto r = takeValue (text); r.failed())
                return r;
            const auto lowest = isBlock ? RenderOptions::minBlockSize : 1;
            const auto highest = isBlock ? RenderOptions::maxBlockSize : RenderOptions::maxJobs;
            const auto value = parseInteger (text);
            // The empty optional is tested first, so the comparisons only see a parsed number.
            // Both limits are themselves allowed.
            if (! value || *value < lowest || *value > highest)
                return juce::Result::fail (arg + " needs a whole number " + (isBlock ? "of samples " : "of files ") + "from "
                                           + juce::String (lowest) + " to " + juce::String (highest) + ", got '" + text + "'");
            (isBlock ? options.blockSize : options.jobs) = *value;
        }
        else if (arg == "--bits")
        {
            juce::String text;
            if (auto r = takeValue (text); r.failed())
                return r;
            // Compared as text, so "024" and "16.0" are refused and getIntValue below sees one of
            // three known strings.
            if (text != "16" && text != "24" && text != "32")
                return juce::Result::fail ("--bits needs 16, 24 or 32 (float), got '" + text + "'");
            options.bitsPerSample = text.getIntValue();
        }
        else if (arg == "--report")
        {
            juce::String path;
            if (auto r = takeValue (path); r.failed())
                return r;
            if (options.reportFile.has_value())
                return juce::Result::fail ("only one --report can be given");
            options.reportFile = workingDirectory.getChildFile (path);
        }
        else if (arg == "--album")
        {
            options.album = true;
        }
        else if (arg == "--float")
        {
            // Writes the same field as --bits, so the later of the two wins: "--float --bits 16"
            // ends at 16.
            options.bitsPerSample = 32;
        }
        else if (arg == "--preset" || arg == "--save-preset")
        {
            // A reference to one of the two optionals, so the check for repeats and the assignment
            // below serve both options.
            auto& target = arg == "--preset" ? options.preset : options.savePresetName;
            juce::String value;
            if (auto r = takeValue (value); r.failed())
                return r;
            if (target.has_value())
                return juce::Result::fail ("only one " + arg + " can be given");
            target = value;
        }
        else if (arg == "--target-lufs")
        {
            juce::String text;
            if (auto r = takeValue (text); r.failed())
                return r;
            const auto lufs = DecimalText::parse (text);
            // Both ends of the range are allowed.
            if (! lufs || *lufs < RenderOptions::minTargetLufs || *lufs > RenderOptions::maxTargetLufs)
                return juce::Result::fail ("--target-lufs needs an integrated loudness from " + juce::String (RenderOptions::minTargetLufs, 0)
                                           + " to " + juce::String (RenderOptions::maxTargetLufs, 0) + " LUFS, got '" + text + "'");
            if (options.targetLufs.has_value())
                return juce::Result::fail ("only one --target-lufs can be given");
            options.targetLufs = lufs;
        }
        else if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            // A lone "-" is kept out of this branch so that the next one can report it as a bad
            // file name and not as an unknown option.
            return juce::Result::fail ("unknown option '" + arg + "' (see --help)");
        }
        else if (arg.isEmpty() || arg == "-")
        {
            return juce::Result::fail ("'" + arg + "' is not a file name");
        }
        else
        {
            options.inputs.push_back (workingDirectory.getChildFile (arg));
        }
    }

    // The checks from here on run after the loop so that they hold whichever option came first.
    if (options.album && ! options.targetLufs)
        return juce::Result::fail ("--album needs --target-lufs: it finds one input gain for all inputs");
    // Several inputs go into a folder, which may be named without the closing slash when it exists.
    if (options.inputs.size() > 1 && options.output && options.output->isDirectory())
        options.outputIsFolder = true;
    // With "a.wav b.wav -o out", an existing folder "out" has just been accepted, while a missing
    // one is refused here; "out/" passes either way. Several inputs without -o are allowed.
    if (options.inputs.size() > 1 && options.output && ! options.outputIsFolder)
        return juce::Result::fail ("several inputs need -o to name a folder (end it with /), got '" + options.output->getFileName() + "'");

    if (options.targetLufs)
    {
        // Every setting is compared, so the clash is found wherever it stands in the list. IDs
        // were trimmed when stored, so spaces around the name do not hide it.
        for (const auto& setting : options.settings)
            if (setting.id == ParamIDs::inputGain)
                return juce::Result::fail ("--target-lufs chooses input_gain itself; leave out --set input_gain=" + setting.value);
        // The gain found belongs to this input, not to the settings a preset carries to other material.
        if (options.savePresetName)
            return juce::Result::fail ("--target-lufs and --save-preset cannot be combined: the input gain found fits this input only");
    }
    return juce::Result::ok();
}

juce::String ArgumentParser::getUsage()
{
    // One string literal made of adjacent pieces, so each piece has to carry its own line break.
    // The limits and defaults are typed out here, not taken from RenderOptions, and must be
    // changed along with them.
    return "usage: plumora-render [IN...] [-o OUT] [--preset PRESET] [--set ID=VALUE ...] [--save-preset NAME]\n"
           "                     [--target-lufs L [--album]] [--bits 16|24|32] [--block N] [-j N] [--report FILE]\n"
           "       plumora-render --list-presets\n"
           "\n"
           "Runs IN (WAV, AIFF or FLAC; without IN a built-in 10 s demo) through Plumora and prints a\n"
           "loudness report of input and output. With -o the result is written to OUT as a WAV file,\n"
           "time-aligned with the input and of the same length. Several inputs go into the folder\n"
           "-o DIR/, each output named after its input, and end with a summary table.\n"
           "\n"
           "  -o, --output OUT   write the processed audio to OUT (.wav; never an input file), or into\n"
           "                     the folder OUT/ (created if missing) as NAME.wav for each input NAME.*\n"
           "  --preset PRESET    load a preset first: a .crv file, or a name from --list-presets\n"
           "                     (\"Loud Master\" or \"Factory/Loud Master\"); --set values apply on top\n"
           "  --set ID=VALUE     set a parameter to a plain value or one of its texts,\n"
           "                     e.g. --set harmonics_type=WARM --set ceiling=-1 --set power=Off; also the\n"
           "                     settings hosts do not see: --set truepeak=Precise\n"
           "  --save-preset NAME save the resulting settings as the user preset NAME (replacing one of\n"
           "                     that name); renders only when IN or -o is given as well\n"
           "  --list-presets     print the presets, one per line: category, name, file\n"
           "  --target-lufs L    find the input gain that brings the output's integrated loudness to\n"
           "                     L LUFS (-70 to 0) within 0.1 LU at the set ceiling, rendering the whole\n"
           "                     input for each try (12 at most), and render with it; it replaces any\n"
           "                     input gain of the preset and cannot go with --set input_gain. If L is\n"
           "                     out of reach (a low ceiling keeps the output quieter, say) it names the\n"
           "                     closest loudness reached and its gain, writes nothing and exits with 3\n"
           "  --album            with --target-lufs: one input gain for all inputs, so that all outputs\n"
           "                     measured as one programme reach L and keep their loudness differences\n"
           "  --bits B           16 or 24-bit integer samples (default 24), or 32-bit float\n"
           "  --float            the same as --bits 32\n"
           "  --block N          process in blocks of N samples (default 512)\n"
           "  -j, --jobs N       render N files at once (default: one per core)\n"
           "  --report FILE      write the summary as CSV, or as JSON when FILE ends in .json\n"
           "  -h, --help         show this text\n";
}
} // namespace plumora::render
