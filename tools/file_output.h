#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace fairtools {

// Writes a whole file: the bytes go to a temporary file beside it, which is flushed and then
// renamed over the target, so a reader never sees a half-written file. Parent folders are
// created. Throws std::runtime_error naming the path on failure (and removes the temporary file).
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace fairtools
