// The records behind the IStorage and IStream handles, for the open and save worker.
#pragma once

#include "platform/stream.h"

#include <drawbase/storage.h>

#include <map>
#include <memory>
#include <string>

struct IStream {
  std::shared_ptr<drawbase::platform::Stream> impl;
};

struct IStorage {
  std::string path;  // UTF-8
  bool writing = false;
  std::string file;  // a storage opened for reading: the whole compound file
  // A storage opened for writing: its streams, written out by Commit.
  std::map<std::string, std::shared_ptr<drawbase::platform::MemoryStream>> streams;
};

namespace drawbase::fileio {

// New handles (null when memory runs out).
IStream* NewStream(std::shared_ptr<platform::Stream> impl);
IStorage* NewStorage();

}  // namespace drawbase::fileio
