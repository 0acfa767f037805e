// The version block reader over blocks of any bytes, as the section of a
// small ELF file: every length word it finds must stay within the bytes
// read from the section.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VersionElf.h"
#include "brmPEVersions.h"
#include "utStringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = "/tmp/fuzz_VersionBlock." + std::to_string(::getpid());
  WriteElfWithVersionBlock(file, std::vector<uint8_t>(data, data + size));
  for (int32_t i = 0; i < GetVersionResCount(file) && i < 4; ++i) {
    TStringList info;
    GetVersionRes(file, i, info);
  }
  return 0;
}
