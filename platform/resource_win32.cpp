// Program resources. The only one is the firmware image, a resource of the executable compiled
// from resources/firmware_image.rc.
#include <windows.h>

#include <cstring>

#include "platform/resource.h"

namespace vxt {

namespace {

bool lookup(const char* type, int id, const unsigned char** data, std::uint32_t* size) {
  // Windows compares resource type names without regard to case; the layer names one type,
  // spelt exactly, as on every system.
  if (type == nullptr || std::strcmp(type, firmware_resource_type) != 0) return false;
  if (id <= 0 || id > 0xFFFF) return false;
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return false;
  // Lives as long as the executable is mapped, that is, the whole process.
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return false;
  *data = static_cast<const unsigned char*>(bytes);
  *size = SizeofResource(nullptr, found);
  return true;
}

}  // namespace

bool find_resource(const char* type, int id, const unsigned char** data, std::uint32_t* size) {
  const unsigned char* found_data = nullptr;
  std::uint32_t found_size = 0;
  const bool found = lookup(type, id, &found_data, &found_size);
  if (data != nullptr) *data = found_data;
  if (size != nullptr) *size = found_size;
  return found;
}

}  // namespace vxt
