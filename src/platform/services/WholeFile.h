// Whole-file reads with a size cap and whole-file replacement that a crash never leaves half written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// False with the reason in English when the file cannot be opened or read, or is larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                   std::string& error);
bool ReadWholeTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

// Writes a temporary file beside path, flushes it to disk and renames it over path. False with the reason
// when any step fails; the old file is then left as it was.
bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size, std::string& error);

}  // namespace platform
