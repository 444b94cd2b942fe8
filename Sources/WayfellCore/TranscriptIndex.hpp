#pragma once
// The transcript index: Claude Code's transcripts condensed into active minutes, prompts and tokens per
// day and project and into per-session statistics, kept in transcript-index.json together with the read
// position of every transcript so that each run reads only what was added.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/TranscriptIndexFile.hpp"
#include "WayfellCore/TranscriptRecords.hpp"

namespace murvo::TranscriptIndex {

std::filesystem::path url();
// The decoded index file; nothing when it is missing, far larger than any index (256 MiB), or does not decode as a
// whole. A run then indexes every transcript anew.
std::optional<TranscriptIndexData> load();
// Writes the index compactly and atomically (data directories created first); failures are dropped.
void save(const TranscriptIndexData& index);
// The local calendar day of a time as "yyyy-MM-dd".
std::string dayKey(std::chrono::sys_seconds date);
// Local midnight of a day key; nothing when the text is not a day key.
std::optional<std::chrono::sys_seconds> dayStart(std::string_view dayKey);
// Threads that read transcripts at once by default: one per processor the process may run on.
unsigned defaultWorkers();
// Brings the index up to date with every transcript below Claude Code's projects folder and saves it.
// `progress` gets the fraction of selected bytes done after each transcript and 1.0 at the end. Up to
// `workers` threads read transcripts side by side; the index and its saves are those of one reader.
// An exception from `progress` ends the run: the file keeps its last save, and the next run goes on from it.
TranscriptIndexData update(const std::vector<std::string>& roots, const std::function<void(double)>& progress = nullptr,
                           unsigned workers = defaultWorkers());

}  // namespace murvo::TranscriptIndex
