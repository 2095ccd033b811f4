// The saved window file, windows.json, in the per-user data folder: read once at start into the
// restore list (the first content of the registry), and replaced whole by every save through
// windows.json.tmp and rename(2), so the file on disk is always one complete version. Errors of
// the file are never reported: a file that cannot be used gives the main window alone, and a
// failed write leaves the previous file in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/windows/registry.h"

namespace brovanite {

/// Most records kept at start, the main window's included.
inline constexpr std::size_t kMaxRestoredWindows = 12;
/// The largest windows.json that is read. Twelve records with names of any sensible length fit
/// many times over; the bound keeps a device or a runaway file from filling the memory at start.
inline constexpr std::size_t kMaxSavedFileBytes = 64 * 1024 * 1024;

/// `BROVANITE_DATA_DIR` when set and not empty (unchanged); else `HOME` (when set, even empty),
/// else `USERPROFILE`, else the temporary folder, joined with ".dunmoral" and "brovanite".
/// Nothing is created or checked.
std::string data_folder();

/// The restore list from the file at `path`: 1 to 12 records, "main" first. Never fails; a
/// missing, unreadable, non-UTF-8 or malformed file, or one whose "v" is not 1, gives the default
/// main record alone. Never writes.
std::vector<Win> load_saved(const std::string& path);

/// `load_saved` on text already in memory.
std::vector<Win> parse_saved(std::string_view text);

/// The restore rules: record 0 is a copy of the first "main" record (or a bare "main"), then each
/// other record in order if its label is not "main", passes the label rule, its space passes the
/// space rule, fewer than 12 are kept, and no kept record has its label or its space.
std::vector<Win> restore_wins(const std::vector<Win>& records);

/// windows.json.tmp beside `path`.
std::string saved_temp_path(const std::string& path);
/// windows.json.lock beside `path`: held by every writer from the temporary file's creation to
/// the rename, so that processes sharing the data folder never interleave their saves.
std::string saved_lock_path(const std::string& path);

/// Replaces the file at `path` with the records (creating its folder first); every error is
/// dropped. The caller holds the registry's lock, so writes of one process never interleave; the
/// lock file keeps those of other processes apart.
void write_saved(const std::string& path, const std::vector<Win>& records);

}  // namespace brovanite
