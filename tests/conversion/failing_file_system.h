#pragma once

#include <cerrno>
#include <string>

#include "util/file_system.h"

namespace kelvoran::testing {

// Fails the Nth call of any kind (counting from 1) and every call after it of the same
// kind that the caller retries, as a full disk or a lost device would. Without links, it
// is a disk that keeps one name per file (FAT, exFAT): every Link fails with EPERM.
class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(int fail_at, bool links = true) : fail_at_(fail_at), links_(links) {}
  int Calls() const { return calls_; }
  // The Nth call from now fails instead.
  void FailFromNow(int n) { fail_at_ = calls_ + n; }

  SystemHandle OpenForReading(const std::string& p, Links l) override {
    return Fail() ? kNoHandle : FileSystem::OpenForReading(p, l);
  }
  SystemHandle OpenForWriting(const std::string& p, uint32_t m, Links l) override {
    return Fail() ? kNoHandle : FileSystem::OpenForWriting(p, m, l);
  }
  SystemHandle CreateTemporary(std::string& t, uint32_t m) override {
    return Fail() ? kNoHandle : FileSystem::CreateTemporary(t, m);
  }
  SystemHandle OpenFolder(const std::string& p) override { return Fail() ? kNoHandle : FileSystem::OpenFolder(p); }
  int64_t Read(SystemHandle h, void* b, size_t n) override { return Fail() ? -1 : FileSystem::Read(h, b, n); }
  int64_t Write(SystemHandle h, const void* b, size_t n) override {
    if (Fail()) return -1;
    // A write that fails part-way has already put some bytes on the disk.
    return FileSystem::Write(h, b, n > 1 && calls_ + 1 == fail_at_ ? n / 2 : n);
  }
  bool Flush(SystemHandle h) override { return !Fail() && FileSystem::Flush(h); }
  bool Close(SystemHandle h) override {
    const bool closed = FileSystem::Close(h);  // the handle is released even when close reports an error
    return !Fail() && closed;
  }
  bool Info(const std::string& p, Links l, FileInfo& i) override { return !Fail() && FileSystem::Info(p, l, i); }
  bool InfoOf(SystemHandle h, FileInfo& i) override { return !Fail() && FileSystem::InfoOf(h, i); }
  bool PutInPlace(SystemHandle h, const std::string& t, const std::string& p) override {
    return !Fail() && FileSystem::PutInPlace(h, t, p);
  }
  bool Discard(SystemHandle h, const std::string& t) override {
    if (!Fail()) return FileSystem::Discard(h, t);
    FileSystem::Close(h);  // the name stays, as when the removal fails; the handle goes
    return false;
  }
  bool Move(const std::string& a, const std::string& b) override { return !Fail() && FileSystem::Move(a, b); }
  bool Link(const std::string& a, const std::string& b) override {
    if (Fail()) return false;
    if (links_) return FileSystem::Link(a, b);
    errno = EPERM;
    return false;
  }
  bool RemoveIfAbandoned(const std::string& p) override { return !Fail() && FileSystem::RemoveIfAbandoned(p); }
  bool Remove(const std::string& p) override { return !Fail() && FileSystem::Remove(p); }
  bool MakeFolder(const std::string& p, uint32_t m) override { return !Fail() && FileSystem::MakeFolder(p, m); }
  const void* MapReadOnly(SystemHandle h, size_t n) override {
    return Fail() ? nullptr : FileSystem::MapReadOnly(h, n);
  }
  bool Unmap(const void* a, size_t n) override {
    const bool unmapped = FileSystem::Unmap(a, n);  // the pages go even when the call reports an error
    return !Fail() && unmapped;
  }

 private:
  bool Fail() {
    if (++calls_ != fail_at_) return false;
    errno = EIO;
    return true;
  }
  int fail_at_;
  bool links_;
  int calls_ = 0;
};

}  // namespace kelvoran::testing
