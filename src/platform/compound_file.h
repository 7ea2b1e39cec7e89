// Compound files (structured storage): a file holding named streams, read and written through
// libgsf. Drawings stored this way keep their content in the stream "Contents".
//
// Reading takes the named stream into memory; writing gathers the streams in memory and puts
// the whole compound file in place through the atomic writer, so a failed save leaves the old
// file as it was.
#pragma once

#include <map>
#include <string>

namespace drawbase::platform {

// True when the file at `path` is a regular file that begins with the compound file signature.
bool IsCompoundFile(const std::string& path);

enum class StreamLookup { kFound, kNoStream, kBadFile };

// Reads stream `name` of the compound file at `path` into `*bytes`. kNoStream: the file is a
// compound file without that stream; kBadFile: it cannot be read as one (`*error` says why).
StreamLookup ReadCompoundStream(const std::string& path, const std::string& name, std::string* bytes,
                                std::string* error);
// The same from a compound file held in memory.
StreamLookup ReadCompoundStreamFromBytes(const std::string& file, const std::string& name, std::string* bytes,
                                         std::string* error);

// Builds a compound file holding `streams` (name -> bytes) and writes it atomically to `path`.
bool WriteCompoundFile(const std::string& path, const std::map<std::string, std::string>& streams,
                       std::string* error);
// Builds it in memory only.
bool BuildCompoundFile(const std::map<std::string, std::string>& streams, std::string* file, std::string* error);

}  // namespace drawbase::platform
