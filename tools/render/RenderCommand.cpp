/*
 * Carries out a render command from its arguments to an exit code and a report. A `Run` plans its
 * jobs, checks them, tries the settings on a first processor, renders on a worker pool and sums
 * up. Each `Job` holds the state of one input, and its `failureCode` tells later stages whether to
 * go on with it. With a loudness target, renders repeat with the gains a search proposes, and the
 * closest is finished to disk only if the target was met. An album shares one search, and so one
 * gain, among its files.
 */
#include "RenderCommand.h"
#include "ArgumentParser.h"
#include "AudioInput.h"
#include "BatchSummary.h"
#include "FileRender.h"
#include "LoudnessTargetSearch.h"
#include "PresetActions.h"
#include "BatchProgress.h"
#include "RenderReport.h"
#include "WorkerPool.h"
#include "plugin/ParamIDs.h"
#include <set>
#include <sys/stat.h>

namespace plumora::render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

/** The file a path names, as the file system identifies it (links resolved); nothing when it does not exist. */
std::optional<std::pair<dev_t, ino_t>> identify (const juce::File& file)
{
    // stat follows links, so two paths to the same file give the same device and inode pair, which
    // a comparison of path names would miss.
    struct stat s {};
    if (::stat (file.getFullPathName().toRawUTF8(), &s) != 0)
        return std::nullopt;
    return std::make_pair (s.st_dev, s.st_ino);
}

/** The ceiling a render runs at, as the processor names and shows it ("Output Max -1.0 dB"); empty when it has none. */
juce::String describeCeiling (juce::AudioProcessor& processor, const std::vector<ParameterAssignment>& assignments)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ceiling = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); ceiling != nullptr && ceiling->getParameterID() == ParamIDs::ceiling)
        {
            // The assignments may not have been applied yet, so the processor's own value is only
            // the starting point. The last assignment to this parameter replaces it, as it would
            // when they are applied in order.
            auto value = ceiling->getValue();
            for (const auto& a : assignments)
                if (a.getParameter() == ceiling)
                    value = a.getNormalisedValue();
            auto text = ceiling->getText (value, 64).trim();
            const auto unit = ceiling->getLabel().trim();
            // Some parameters already show the unit in their text; adding the label regardless
            // would give "-1.0 dB dB".
            if (unit.isNotEmpty() && ! text.endsWith (unit))
                text << " " << unit;
            return ceiling->getName (64) + " " + text;
        }
    return {};
}

RenderCommand::Outcome failed (int code, const juce::String& why) { return { code, {}, why }; }

/** One input of a run and everything that becomes of it. */
struct Job
{
    juce::File given;                           // the input as named; the demo has none
    bool isDemo = false;
    std::unique_ptr<AudioInput> input;
    std::optional<juce::File> output;

    // Doubles as the alive flag: any value other than success takes the job out of the stages that
    // follow.
    int failureCode = RenderCommand::success;   // failure or targetMissed once it has failed
    juce::String reason;

    std::optional<LoudnessFigures> inputFigures;   // once the first render has read the input
    // Set by Run::keep and cleared by fail, so once rendering has ended a job that is still alive
    // has its render here.
    std::unique_ptr<FileRender> kept;           // the render written (or to be written)
    std::optional<LoudnessTargetSearch> search;

    bool isAlive() const noexcept { return failureCode == RenderCommand::success; }
    // Releasing the render here means a failed job has no `kept` to read; code that has just
    // called fail must not touch it.
    void fail (int code, const juce::String& why) { failureCode = code; reason = why; kept.reset(); }
    juce::String getName() const { return isDemo ? juce::String ("built-in demo") : given.getFileName(); }
};

/** One run of the command once the command line has been read. */
class Run
{
public:
    Run (const RenderOptions& o, const RenderCommand::ProcessorFactory& f, const juce::File& wd, std::FILE* stream)
        : options (o), makeProcessor (f), workingDirectory (wd), progressStream (stream)
    {
    }

    RenderCommand::Outcome execute();

private:
    std::optional<RenderCommand::Outcome> planJobs();
    std::optional<RenderCommand::Outcome> checkJobs();
    std::optional<RenderCommand::Outcome> configure (juce::AudioProcessor& target, std::optional<double> inputGainDb,
                                                     std::vector<ParameterAssignment>& assignments) const;
    std::unique_ptr<juce::AudioProcessor> makeConfigured (WorkerPool& pool, std::optional<double> inputGainDb,
                                                          std::vector<ParameterAssignment>& assignments, juce::String& error) const;
    void renderJob (WorkerPool& pool, Job& job);
    std::unique_ptr<FileRender> renderTry (WorkerPool& pool, Job& job, std::optional<double> gainDb, bool measureInput);
    void searchAlbum (WorkerPool& pool);
    void keep (Job& job, std::unique_ptr<FileRender> render);
    void fileFinished (const Job& job);
    int threadCount() const;
    RenderCommand::Outcome singleOutcome (Job& job) const;
    BatchSummary summarise() const;
    RenderCommand::Outcome batchOutcome (const BatchSummary& summary) const;
    juce::String searchLines (const LoudnessTargetSearch& search) const;

    // Both references must outlive the Run. RenderCommand::run sees to that by executing a
    // temporary Run while its options are still in scope.
    const RenderOptions& options;
    const RenderCommand::ProcessorFactory& makeProcessor;
    juce::File workingDirectory;
    std::FILE* progressStream;

    // Held by pointer so that a Job keeps its address: the worker tasks and the map of outputs in
    // planJobs refer to jobs directly.
    std::vector<std::unique_ptr<Job>> jobs;
    bool isBatch = false;
    juce::String presetLines, ceiling;
    std::optional<LoudnessTargetSearch> albumSearch;
    double albumInputLufs = 0.0;

    double totalSeconds = 0.0;
    std::unique_ptr<BatchProgress> progress;
};

std::optional<RenderCommand::Outcome> Run::planJobs()
{
    // With no inputs the run gets one job, the demo, so the later stages need no separate path for
    // it.
    if (options.inputs.empty())
    {
        auto job = std::make_unique<Job>();
        job->isDemo = true;
        jobs.push_back (std::move (job));
    }
    for (const auto& file : options.inputs)
    {
        auto job = std::make_unique<Job>();
        job->given = file;
        jobs.push_back (std::move (job));
    }
    isBatch = jobs.size() > 1;

    // Without an output folder every job gets the same path. Several inputs with one output file
    // are therefore caught by the duplicate check below.
    if (options.output)
        for (auto& job : jobs)
            job->output = options.outputIsFolder
                        ? options.output->getChildFile ((job->isDemo ? juce::String ("demo") : job->given.getFileNameWithoutExtension()) + ".wav")
                        : *options.output;

    // No output may be an input, or be written twice: both are refused before any audio.
    std::set<std::pair<dev_t, ino_t>> inputIds;
    for (const auto& job : jobs)
        if (auto id = job->isDemo ? std::nullopt : identify (job->given))
            inputIds.insert (*id);
    // Keyed by full path, with the job that claimed it. In a folder, "a/x.wav" and "b/x.flac" both
    // become "x.wav"; the second emplace fails and the message can name both inputs.
    std::map<juce::String, const Job*> outputs;
    for (const auto& job : jobs)
    {
        if (! job->output)
            continue;
        // Two tests are needed. The file identity finds an output that reaches an input through a
        // link, but only if it exists; the path comparison also works when the input cannot be
        // found.
        const auto id = identify (*job->output);
        bool isInput = id && inputIds.count (*id) > 0;
        for (const auto& other : jobs)
            isInput = isInput || (! other->isDemo && other->given == *job->output);
        if (isInput)
            return failed (RenderCommand::usageError, "the output " + quoted (*job->output) + " is the input file; it is never overwritten");
        const auto [at, added] = outputs.emplace (job->output->getFullPathName(), job.get());
        if (! added)
            return failed (RenderCommand::usageError, "'" + at->second->getName() + "' and '" + job->getName() + "' would both be written to "
                                                      + quoted (*job->output));
    }
    // The report is written last, so one sharing a path with an output would replace a finished
    // render.
    if (options.reportFile && (outputs.count (options.reportFile->getFullPathName()) > 0 || (identify (*options.reportFile) && inputIds.count (*identify (*options.reportFile)) > 0)))
        return failed (RenderCommand::usageError, "the report " + quoted (*options.reportFile) + " would replace an input or an output");
    return std::nullopt;
}

std::optional<RenderCommand::Outcome> Run::checkJobs()
{
    // Everything that can be checked is checked before any audio is processed. A single input
    // that fails stops the run; in a batch the file fails alone. The inputs are checked side by side,
    // since checking a FLAC file decodes it.
    {
        // Each task writes only to its own job, so no lock is needed. The inner scope ends the
        // pool before the loop below reads those jobs, which relies on the pool finishing its
        // tasks as it is destroyed.
        WorkerPool pool (threadCount());
        for (auto& job : jobs)
            pool.add ([j = job.get()]
            {
                if (j->isDemo)
                    j->input = AudioInput::demo();
                else if (auto opened = AudioInput::openFile (j->given, j->input); opened.failed())
                    j->fail (RenderCommand::failure, opened.getErrorMessage());
            });
    }
    for (auto& job : jobs)
    {
        // Integrated loudness is gated over 400 ms blocks: anything shorter reads as silence at any gain.
        if (job->isAlive() && options.targetLufs && job->input->getSeconds() < 0.4)
            job->fail (isBatch ? RenderCommand::failure : RenderCommand::usageError,
                       "--target-lufs needs at least 0.4 s of audio to measure integrated loudness; " + quoted (job->given) + " has "
                           + juce::String (job->input->getSeconds(), 2) + " s");

        // Only a single named output is checked here. Outputs in a folder share one check further
        // down, after the folder has been created.
        if (job->isAlive() && job->output && ! options.outputIsFolder)
            if (auto writable = SafeWavWriter (*job->output, options.bitsPerSample).checkWritable(); writable.failed())
                job->fail (RenderCommand::failure, writable.getErrorMessage());

        if (! isBatch && ! job->isAlive())
            return failed (job->failureCode, job->reason);
        // Only files that passed the checks count, since this total later sizes the progress
        // display.
        if (job->isAlive())
            totalSeconds += job->input->getSeconds();
    }

    if (options.output && options.outputIsFolder)
    {
        if (options.output->existsAsFile())
            return failed (RenderCommand::failure, "cannot write into " + quoted (*options.output) + ": it is a file");
        if (! options.output->isDirectory() && options.output->createDirectory().failed())
            return failed (RenderCommand::failure, "cannot create the folder " + quoted (*options.output));
        // The name only gives the writer a path inside the folder, so that the folder is checked
        // once for all files.
        if (auto writable = SafeWavWriter (options.output->getChildFile ("probe.wav"), options.bitsPerSample).checkWritable(); writable.failed())
            return failed (RenderCommand::failure, writable.getErrorMessage());
    }
    if (options.reportFile && (options.reportFile->isDirectory() || ! options.reportFile->getParentDirectory().isDirectory()))
        return failed (RenderCommand::failure, "cannot write the report " + quoted (*options.reportFile) + ": no such folder, or it is a folder");
    return std::nullopt;
}

// Returns nothing when the processor is ready, or the outcome to end with. The assignments are
// resolved here but not applied, and they point into `target`, so they must be used with that
// processor only.
std::optional<RenderCommand::Outcome> Run::configure (juce::AudioProcessor& target, std::optional<double> inputGainDb,
                                                      std::vector<ParameterAssignment>& assignments) const
{
    // Every render goes through a fresh processor brought to the same settings: the preset, then the
    // --set values, then the input gain a loudness search is trying.
    auto* withPresets = dynamic_cast<corvane::CorvanePluginProcessor*> (&target);
    if ((options.preset || options.savePresetName) && withPresets == nullptr)
        return failed (RenderCommand::usageError, "this processor has no presets");
    if (options.preset)
        if (auto loaded = PresetActions::load (*withPresets, *options.preset, workingDirectory); loaded.failed())
            return failed (RenderCommand::failure, loaded.getErrorMessage());

    // The trial gain goes last in a copy of the settings, and assignments take effect in order, so
    // it overrides an input gain set on the command line. One decimal is enough because the search
    // moves on a 0.1 dB grid.
    auto settings = options.settings;
    if (inputGainDb)
        settings.push_back ({ ParamIDs::inputGain, juce::String (*inputGainDb, 1) });
    assignments.clear();
    for (const auto& setting : settings)
    {
        ParameterAssignment assignment;
        if (auto resolved = ParameterAssignment::resolve (target, setting.id, setting.value, assignment); resolved.failed())
            return failed (RenderCommand::usageError, resolved.getErrorMessage());
        assignments.push_back (assignment);
    }
    return std::nullopt;
}

std::unique_ptr<juce::AudioProcessor> Run::makeConfigured (WorkerPool& pool, std::optional<double> inputGainDb,
                                                           std::vector<ParameterAssignment>& assignments, juce::String& error) const
{
    // Processors are built and their presets loaded on the message thread; they render on a worker.
    std::unique_ptr<juce::AudioProcessor> processor;
    // The lambda works on this method's locals by reference and the result is returned straight
    // afterwards, so the call has to block until the owner thread has run it.
    pool.callOnOwner ([&]
    {
        processor = makeProcessor();
        if (auto refused = configure (*processor, inputGainDb, assignments))
        {
            // A refusal comes back as a null processor with the reason in `error`, which renderTry
            // turns into the job's failure.
            error = refused->error;
            processor.reset();
        }
    });
    return processor;
}

// Makes one complete render with a fresh processor. A null return means that the job has already
// been marked as failed, so callers only need to stop. Without a gain, the input gain stays as the
// preset and settings left it.
std::unique_ptr<FileRender> Run::renderTry (WorkerPool& pool, Job& job, std::optional<double> gainDb, bool measureInput)
{
    std::vector<ParameterAssignment> assignments;
    juce::String error;
    auto processor = makeConfigured (pool, gainDb, assignments, error);
    if (processor == nullptr)
    {
        job.fail (RenderCommand::failure, error);
        return {};
    }
    FileRender::Request request;
    request.input = job.input.get();
    request.output = job.output;
    request.bitsPerSample = options.bitsPerSample;
    request.blockSize = options.blockSize;
    request.measureInput = measureInput;
    // An album is measured as one programme, so each render must also hand over the meters that
    // searchAlbum combines.
    request.forProgramme = options.album;
    request.progress = progress.get();

    auto render = std::make_unique<FileRender>();
    if (auto r = render->run (*processor, assignments, request); r.failed())
    {
        job.fail (RenderCommand::failure, r.getErrorMessage());
        return {};
    }
    // Later tries do not measure the input, and this test keeps them from wiping the figures of
    // the first.
    if (render->input)
        job.inputFigures = render->input;
    return render;
}

void Run::keep (Job& job, std::unique_ptr<FileRender> render)
{
    // Stored before the writer finishes, so that a failure there goes through fail and drops the
    // render as well.
    job.kept = std::move (render);
    if (job.kept->writer != nullptr)
        if (auto written = job.kept->writer->finish(); written.failed())
            job.fail (RenderCommand::failure, written.getErrorMessage());
}

// Runs on a worker and handles one file from start to finish, including its own loudness search
// when there is a target. Every path ends in fileFinished, so the progress display counts the file
// once.
void Run::renderJob (WorkerPool& pool, Job& job)
{
    if (! options.targetLufs)
    {
        if (auto render = renderTry (pool, job, std::nullopt, true))
            keep (job, std::move (render));
        fileFinished (job);
        return;
    }

    // Each try reads the input again; only the closest try's file is kept.
    auto& search = job.search.emplace (*options.targetLufs);
    std::unique_ptr<FileRender> closest;
    while (const auto gainDb = search.getNextGainDb())
    {
        // Only the first try measures the input, which is the same in every try.
        auto attempt = renderTry (pool, job, gainDb, search.getAttempts().empty());
        // renderTry has already recorded the failure, so both isAlive tests below skip this job
        // and only fileFinished remains.
        if (attempt == nullptr)
            break;
        // Taking over the new closest render releases the previous one, so at most two renders of
        // a file exist at a time.
        if (search.addMeasurement (*gainDb, attempt->output.integratedLufs))
            closest = std::move (attempt);
    }
    // A missed target is reported under its own code. The closest render is dropped without its
    // writer being finished.
    if (job.isAlive() && search.getStatus() != LoudnessTargetSearch::Status::met)
        job.fail (RenderCommand::targetMissed, search.describeFailure (ceiling) + (job.output ? juce::String ("; nothing written") : juce::String()));
    if (job.isAlive())
        keep (job, std::move (closest));
    fileFinished (job);
}

// Runs on the calling thread and uses the workers for the files within a try. Tries follow one
// another, because the next gain depends on the loudness of all the files together.
void Run::searchAlbum (WorkerPool& pool)
{
    // One input gain for every file: each try renders them all (each reading its input again) and
    // measures the outputs as one programme; the closest try's files are kept.
    auto& search = albumSearch.emplace (*options.targetLufs);
    std::vector<std::unique_ptr<FileRender>> closest (jobs.size());
    while (const auto gainDb = search.getNextGainDb())
    {
        const bool first = search.getAttempts().empty();
        // Sized up front so that each worker fills its own slot and the vector never reallocates
        // under them.
        std::vector<std::unique_ptr<FileRender>> attempts (jobs.size());
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i]->isAlive())
                pool.add ([this, &pool, &attempts, i, gainDb, first] { attempts[i] = renderTry (pool, *jobs[i], gainDb, first); });
        // The tasks refer to `attempts`, a local of this loop, so they must all have ended before
        // it is read or goes out of scope.
        pool.waitForAll ([this] { progress->draw(); });

        // A file that fails drops out of this measurement and of the tries after it. A job still
        // alive has a render in its slot, since renderTry returns null only after failing the job.
        std::vector<const LoudnessMeter*> meters;
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i]->isAlive())
                meters.push_back (attempts[i]->programmeOutput.get());
        // With every file failed there is nothing to measure, and each job keeps its own reason.
        if (meters.empty())
            return;
        if (first)
        {
            std::vector<const LoudnessMeter*> inputs;
            for (size_t i = 0; i < jobs.size(); ++i)
                if (jobs[i]->isAlive())
                    inputs.push_back (attempts[i]->programmeInput.get());
            // The loudness of the inputs as one programme, taken from the first try because later
            // ones do not measure the input.
            albumInputLufs = LoudnessMeter::getIntegratedLufsOfAll (inputs);
        }
        if (search.addMeasurement (*gainDb, LoudnessMeter::getIntegratedLufsOfAll (meters)))
            closest = std::move (attempts);
    }

    const bool met = search.getStatus() == LoudnessTargetSearch::Status::met;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = *jobs[i];
        if (! job.isAlive())
            continue;
        // The search's own sentence is cut to start at "cannot ", so that it reads on from "the
        // album".
        if (! met)
            job.fail (RenderCommand::targetMissed, "the album " + search.describeFailure (ceiling).fromFirstOccurrenceOf ("cannot ", true, false)
                                                       + (job.output ? juce::String ("; nothing written") : juce::String()));
        else if (closest[i] != nullptr)
            keep (job, std::move (closest[i]));
        else
            job.fail (RenderCommand::failure, "it failed in the try that came closest");
        fileFinished (job);
    }
}

int Run::threadCount() const
{
    const int threads = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    // More threads than files would sit idle: with eight processors and three files this gives
    // three. The inner max keeps the limit at one or more.
    return std::min (threads, std::max (1, (int) jobs.size()));
}

void Run::fileFinished (const Job& job)
{
    if (progress != nullptr)
        progress->fileFinished (job.getName(), job.isAlive() ? juce::String ("done") : job.reason);
}

// Lists the target, then one line per try. Gains are padded to nine characters so that "+3.5 dB"
// and "-12.0 dB" line up. The gain used is named only when the target was met.
juce::String Run::searchLines (const LoudnessTargetSearch& search) const
{
    juce::String lines;
    lines << "Target: " << LoudnessTargetSearch::formatLoudness (search.getTargetLufs()) << " integrated"
          << (ceiling.isNotEmpty() ? " at " + ceiling : juce::String()) << "\n";
    for (const auto& attempt : search.getAttempts())
        lines << "  input gain " << LoudnessTargetSearch::formatGain (attempt.inputGainDb).paddedLeft (' ', 9) << " -> "
              << LoudnessTargetSearch::formatLoudness (attempt.outputLufs) << "\n";
    if (search.getStatus() == LoudnessTargetSearch::Status::met)
    {
        const auto& used = search.getClosest();
        lines << "Input gain used: " << LoudnessTargetSearch::formatGain (used.inputGainDb) << " ("
              << LoudnessTargetSearch::formatLoudness (used.outputLufs) << ", " << (int) search.getAttempts().size()
              << (search.getAttempts().size() == 1 ? " render)" : " renders)") << "\n";
    }
    return lines;
}

RenderCommand::Outcome Run::singleOutcome (Job& job) const
{
    // A lone file has either its own search or, when rendered as an album, the shared one; without
    // a target it has neither.
    const auto* search = job.search ? &*job.search : (albumSearch ? &*albumSearch : nullptr);
    const auto lines = presetLines + (search != nullptr ? searchLines (*search) : juce::String());
    // A missed target still returns the list of tries, so the user can see how close each gain
    // came. Other failures return the reason alone.
    if (job.failureCode == RenderCommand::targetMissed)
        return { RenderCommand::targetMissed, lines, job.reason };
    if (! job.isAlive())
        return failed (job.failureCode, job.reason);

    RenderReport report;
    const auto& input = *job.input;
    report.source = input.getName();
    report.sampleRate = input.getSampleRate();
    report.numChannels = input.getNumChannels();
    report.numSamples = input.getNumSamples();
    report.input = job.inputFigures.value_or (LoudnessFigures {});
    report.output = job.kept->output;
    report.latencySamples = job.kept->timing.latencySamples;
    report.processingSeconds = job.kept->timing.processingSeconds;
    if (job.output)
        report.destination = job.output->getFileName();
    // The report is told the bit depth only when samples were actually clipped in the written
    // file.
    if (job.kept->writer != nullptr && job.kept->writer->getClippedSamples() > 0)
        report.clippedAtBits = options.bitsPerSample;
    if (auto truncation = input.describeTruncation(); truncation.isNotEmpty())
        report.warnings.add (truncation);
    return { RenderCommand::success, lines + report.format(), {} };
}

// Builds a row for every job, failed ones included, and must run after the pool is done because it
// reads each job's final state.
BatchSummary Run::summarise() const
{
    BatchSummary summary;
    for (const auto& job : jobs)
    {
        BatchSummary::Row row;
        row.input = job->getName();
        // May be empty, for instance when the input could not be opened; a file that missed its
        // target still shows its input loudness.
        row.in = job->inputFigures;
        if (job->isAlive())
        {
            row.output = job->output ? job->output->getFileName() : juce::String();
            row.out = job->kept->output;
            row.reason = job->input->describeTruncation();
            row.status = row.reason.isEmpty() ? "ok" : "truncated";
            // Clipping leaves the status alone and is added to the reason, after a semicolon if
            // the input was also truncated.
            if (job->kept->writer != nullptr && job->kept->writer->getClippedSamples() > 0)
                row.reason = (row.reason.isEmpty() ? juce::String() : row.reason + "; ") + "clipped in the " + juce::String (options.bitsPerSample) + "-bit file";
            // A file's own search comes first, then the album's shared gain. Without a target the
            // gain stays empty.
            if (job->search)
                row.gainDb = job->search->getClosest().inputGainDb;
            else if (albumSearch)
                row.gainDb = albumSearch->getClosest().inputGainDb;
        }
        else
        {
            row.status = job->failureCode == RenderCommand::targetMissed ? "target missed" : "failed";
            row.reason = job->reason;
        }
        summary.rows.push_back (row);
    }
    // getClosest needs at least one measurement, and an album whose files all failed in the first
    // try has none.
    if (albumSearch && ! albumSearch->getAttempts().empty())
    {
        BatchSummary::Row album;
        album.input = "album";
        album.status = albumSearch->getStatus() == LoudnessTargetSearch::Status::met ? "ok" : "target missed";
        // An album has one integrated loudness and the highest true peak of its files; no range of its own.
        const auto none = std::numeric_limits<double>::quiet_NaN();
        // Starting from minus infinity lets the first real peak replace it. Rows without output
        // figures are left out.
        double truePeak = -std::numeric_limits<double>::infinity();
        for (const auto& row : summary.rows)
            if (row.out)
                truePeak = std::max (truePeak, row.out->truePeakDbtp);
        album.in = LoudnessFigures { albumInputLufs, none, none, none };
        album.out = LoudnessFigures { albumSearch->getClosest().outputLufs, none, summary.rows.empty() ? none : truePeak, none };
        album.gainDb = albumSearch->getClosest().inputGainDb;
        summary.album = album;
    }
    return summary;
}

// Failures outrank misses. With one failure and two misses among five files, the code is failure
// and the message says "1 of 5 files failed"; the summary table still shows the misses.
RenderCommand::Outcome Run::batchOutcome (const BatchSummary& summary) const
{
    int failures = 0, misses = 0;
    for (const auto& job : jobs)
        if (! job->isAlive())
            (job->failureCode == RenderCommand::targetMissed ? misses : failures) += 1;

    const auto text = presetLines + (albumSearch ? searchLines (*albumSearch) : juce::String()) + summary.formatTable();
    if (failures > 0)
        return { RenderCommand::failure, text, juce::String (failures) + " of " + juce::String (jobs.size()) + " files failed (see the summary)" };
    if (misses > 0)
        return { RenderCommand::targetMissed, text, juce::String (misses) + " of " + juce::String (jobs.size()) + " files missed the loudness target; nothing written for them" };
    return { RenderCommand::success, text, {} };
}

RenderCommand::Outcome Run::execute()
{
    if (auto refused = planJobs())
        return *refused;
    if (auto refused = checkJobs())
        return *refused;

    // The first processor checks the preset and the settings before any audio is processed.
    auto processor = makeProcessor();
    std::vector<ParameterAssignment> assignments;
    // With a target, the start gain is included so that a processor lacking an input gain
    // parameter is refused here, before any rendering.
    if (auto refused = configure (*processor, options.targetLufs ? std::optional<double> (LoudnessTargetSearch::startGainDb) : std::nullopt, assignments))
        return *refused;
    ceiling = describeCeiling (*processor, assignments);

    if (options.preset)
    {
        // The reference cast cannot throw here: configure has already refused a processor without
        // presets when a preset was asked for.
        const auto& current = dynamic_cast<corvane::CorvanePluginProcessor&> (*processor).getPresetManager().getCurrentPreset();
        presetLines << "Preset: " << current.name.toString() << " (" << current.category.toString() << ")\n";
    }
    if (options.savePresetName)
    {
        juce::File saved;
        if (auto r = PresetActions::save (dynamic_cast<corvane::CorvanePluginProcessor&> (*processor), *options.savePresetName, assignments, saved); r.failed())
            return failed (RenderCommand::failure, r.getErrorMessage());
        presetLines << "Saved preset: " << saved.getFullPathName() << "\n";
        // With neither input nor output named, saving the preset was the whole request, so the
        // demo job is not rendered.
        if (options.inputs.empty() && ! options.output)
            return { RenderCommand::success, presetLines, {} };
    }
    // The renders build their own processors. From here on `assignments` points into a destroyed
    // one and must not be used.
    processor.reset();

    // Created before any task starts, since the workers use it without a lock of their own here,
    // and before files that failed the checks are reported as finished.
    progress = std::make_unique<BatchProgress> (progressStream, (int) jobs.size(), totalSeconds, options.targetLufs.has_value());
    for (const auto& job : jobs)
        if (! job->isAlive())
            fileFinished (*job);
    {
        WorkerPool pool (threadCount());
        // An album is searched from this thread, whereas separate files become one task each, with
        // their searches running side by side.
        if (options.album)
            searchAlbum (pool);
        else
            for (auto& job : jobs)
                if (job->isAlive())
                    pool.add ([this, &pool, j = job.get()] { renderJob (pool, *j); });
        // Blocks until the renders are done, redrawing the progress meanwhile. After an album
        // search there is nothing left to wait for.
        pool.waitForAll ([this] { progress->draw(); });
    }
    progress->finish();

    // Built for a single file too, because the report file is written from the summary whatever
    // the number of jobs.
    const auto summary = summarise();
    auto outcome = isBatch ? batchOutcome (summary) : singleOutcome (*jobs.front());
    if (options.reportFile)
    {
        // A report that cannot be written turns even a successful run into a failure, but the text
        // is kept because the renders themselves are already on disk.
        if (auto written = summary.write (*options.reportFile); written.failed())
            return { RenderCommand::failure, outcome.report, written.getErrorMessage() };
        outcome.report << "Report: " << options.reportFile->getFullPathName() << "\n";
    }
    return outcome;
}
} // namespace

RenderCommand::RenderCommand (ProcessorFactory factory) : makeProcessor (std::move (factory)) {}

RenderCommand::Outcome RenderCommand::run (const juce::StringArray& args, const juce::File& workingDirectory, std::FILE* progressStream) const
{
    RenderOptions options;
    if (auto parsed = ArgumentParser::parse (args, workingDirectory, options); parsed.failed())
        return failed (usageError, parsed.getErrorMessage());
    // Help and the preset list are answered before a Run exists, so neither checks inputs nor
    // renders anything.
    if (options.showHelp)
        return { success, ArgumentParser::getUsage(), {} };

    if (options.listPresets)
    {
        const auto processor = makeProcessor();
        auto* withPresets = dynamic_cast<corvane::CorvanePluginProcessor*> (processor.get());
        if (withPresets == nullptr)
            return failed (usageError, "this processor has no presets");
        return { success, PresetActions::list (*withPresets), {} };
    }
    return Run (options, makeProcessor, workingDirectory, progressStream).execute();
}
} // namespace plumora::render
