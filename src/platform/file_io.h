// The file system calls of the library's readers and writers, with failure injection for tests.
//
// Every open, read, write, fsync and rename that a reader or writer of the library makes goes through
// these wrappers (the atomic writer of atomic_file.h, the lock file of a shared file, the
// readers of profiles and shape fonts). A test arms a failure with DBAPITestFailIoAt (public,
// in foundation.h): the n-th call of one kind from then on fails with the errno the test chose
// (ENOSPC, EIO, EINTR, ...) as the system would, without touching the file system; armed with
// error 0, the n-th read or write transfers only half of what it was asked (a short transfer,
// which callers must continue). While nothing is armed a wrapper costs one predictable branch
// over the system call.
//
// A new writer (a drawing file, a cache) gets the injection, and the sweep tests that go with
// it, by writing through WriteFileAtomically or, when it must stream, through these wrappers:
// open the temporary file with IoCreateTemporary, write with IoWrite, IoFsync, then IoRename
// (or IoRenameNoReplace) it over the target, and unlink the temporary on every failure.
// tests/common/io_fault_sweep.h runs an operation once per call it makes, each failing in turn.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace drawbase::platform {

// The kinds of call that can be made to fail; the values are those of the public
// DB_TEST_IO_* constants.
enum class IoCall : uint32_t { kOpen = 1, kWrite = 2, kFsync = 3, kRename = 4, kRead = 5 };

// open(2); a call of kind kOpen.
int IoOpen(const char* path, int flags, mode_t mode = 0);
// mkostemp(3) on `name_template` (ending in "XXXXXX"); a call of kind kOpen.
int IoCreateTemporary(char* name_template, int flags);
// write(2); a call of kind kWrite.
ssize_t IoWrite(int fd, const void* data, std::size_t size);
// read(2); a call of kind kRead.
ssize_t IoRead(int fd, void* data, std::size_t size);
// fsync(2); a call of kind kFsync.
int IoFsync(int fd);
// rename(2); a call of kind kRename.
int IoRename(const char* from, const char* to);
// renameat2(2) with RENAME_NOREPLACE, relative to the current directory; a call of kind kRename.
int IoRenameNoReplace(const char* from, const char* to);

// Arms the n-th call of `call` from now (1 = the next one) to fail once with `error` (0: a
// short read or write); n 0 disarms. Calls of every kind are counted from load whether or not a failure is armed.
void IoFailAt(IoCall call, uint64_t n, int error);
bool IoFaultFired();
uint64_t IoCallCount(IoCall call);

}  // namespace drawbase::platform
