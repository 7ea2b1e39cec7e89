/*
 * Turns a module's registration text into a checked Registration, then into a descriptor allocated
 * with DBAPINewEx whose fixed fields are followed by the module path in the trailing variable
 * bytes. NewDescriptorFromCache builds the same layout from a cache record. DescriptorPath reads
 * the path back, and DisposeDescriptor frees a descriptor, first releasing the interface pointer
 * that an automation descriptor keeps in those trailing bytes.
 */
#include "fileio/filter_descriptor.h"

#include "platform/trace.h"

#include <drawbase/automation.h>
#include <drawbase/foundation.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace drawbase::fileio {

namespace {

// Only spaces are trimmed, and the rest must be decimal digits that fit 32 bits: " 12 " gives 12,
// while "12a", "-1" and "4294967296" fail.
bool ReadNumber(std::string_view text, uint32_t* out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, 10);
  return ec == std::errc() && end == text.data() + text.size();
}

// `size` counts the field's NUL, so the text must be strictly shorter than it.
bool Fits(std::string_view field, std::size_t size, const char* what, std::string_view name) {
  if (field.size() < size) return true;
  DB_TRACE("filter \"%.*s\" dropped: its %s is longer than %zu bytes", int(name.size()), name.data(), what,
           size - 1);
  return false;
}

}  // namespace

bool IsPlainIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // Digits are refused only in first place: "_a1" passes and "1a" fails.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool ParseRegistration(std::string_view text, Registration* out) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // At most six fields are taken. After a sixth comma the rest is ignored, so "n,d,1,2,P,ext,more"
  // gives extension "ext"; without one, the last field runs to the end.
  while (fields.size() < 6) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  if (fields.size() < 6) {
    DB_TRACE("registration string \"%.*s\" lacks fields; ignored", int(text.size()), text.data());
    return false;
  }
  Registration r;
  r.name = fields[0];
  std::string_view description = fields[1];
  // Marks may repeat in any order: "*!Plot" sets both hidden and native and leaves the description
  // "Plot".
  while (!description.empty() && (description.front() == '*' || description.front() == '!')) {
    r.flags |= description.front() == '*' ? DB_FILTER_HIDDEN : DB_FILTER_NATIVE;
    description.remove_prefix(1);
  }
  r.description = description;
  r.prefix = fields[4];
  r.extension = fields[5];
  if (!ReadNumber(fields[2], &r.group_mask) || !ReadNumber(fields[3], &r.rank)) {
    DB_TRACE("registration string \"%.*s\": group mask or rank is not a number; ignored", int(text.size()),
             text.data());
    return false;
  }
  if (r.name.empty() || r.prefix.empty()) {
    DB_TRACE("registration string \"%.*s\" has no name or prefix; ignored", int(text.size()), text.data());
    return false;
  }
  // Nothing is cut: a field that does not fit drops the whole descriptor.
  if (!Fits(r.name, DB_FILTER_NAME_SIZE, "name", r.name) ||
      !Fits(r.extension, DB_FILTER_EXT_SIZE, "extension", r.name) ||
      !Fits(r.prefix, DB_FILTER_PREFIX_SIZE, "prefix", r.name) ||
      !Fits(r.description, DB_FILTER_DESC_SIZE, "description", r.name))
    return false;
  // The prefix names entry points: only a plain identifier can be looked up as one.
  if (!IsPlainIdentifier(r.prefix)) {
    DB_TRACE("filter \"%s\" dropped: its prefix \"%s\" is not an identifier", r.name.c_str(), r.prefix.c_str());
    return false;
  }
  *out = std::move(r);
  return true;
}

DbFilterDescriptor* NewModuleDescriptor(const Registration& reg, uint32_t flags, const std::string& path) {
  // The block holds the fixed part plus the path and its NUL, but never less than the whole
  // struct, so a short path still covers every declared field.
  std::size_t size = offsetof(DbFilterDescriptor, variable) + path.size() + 1;
  if (size < sizeof(DbFilterDescriptor)) size = sizeof(DbFilterDescriptor);
  auto* d = static_cast<DbFilterDescriptor*>(DBAPINewEx(size));
  if (!d) return nullptr;
  d->kind = DB_FILTER_KIND_MODULE;
  d->flags = flags;
  d->groupMask = reg.group_mask;
  d->rank = reg.rank;
  std::memcpy(d->extension, reg.extension.data(), reg.extension.size());
  std::memcpy(d->prefix, reg.prefix.data(), reg.prefix.size());
  std::memcpy(d->description, reg.description.data(), reg.description.size());
  std::memcpy(d->variable, path.c_str(), path.size() + 1);
  return d;
}

DbFilterDescriptor* NewDescriptorFromCache(const CacheRecord& record) {
  // strlen stops inside the record because ParseCache required a NUL in path. The full path comes
  // from this field, since the descriptor's trailing bytes in the record hold only its start.
  std::size_t path_len = std::strlen(record.path);
  std::size_t size = offsetof(DbFilterDescriptor, variable) + path_len + 1;
  if (size < sizeof(DbFilterDescriptor)) size = sizeof(DbFilterDescriptor);
  auto* d = static_cast<DbFilterDescriptor*>(DBAPINewEx(size));
  if (!d) return nullptr;
  std::memcpy(d, &record.descriptor, offsetof(DbFilterDescriptor, variable));
  std::memcpy(d->variable, record.path, path_len + 1);
  return d;
}

std::string_view DescriptorPath(const DbFilterDescriptor* d) {
  // An automation descriptor's trailing bytes hold an interface pointer, not text, so it has no
  // path.
  if (!d || d->kind == DB_FILTER_KIND_AUTOMATION) return {};
  return std::string_view(d->variable);
}

void DisposeDescriptor(DbFilterDescriptor* d) {
  if (!d) return;
  if (d->kind == DB_FILTER_KIND_AUTOMATION) {
    IDbUnknown* object = nullptr;
    std::memcpy(&object, d->variable, sizeof object);
    if (object) object->Release();
  }
  DBAPIDisposeEx(d);
}

}  // namespace drawbase::fileio
