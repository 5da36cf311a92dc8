#include "scrpack/pe_machine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace scrpack {

namespace {

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::size_t kNewHeaderOffsetField = 0x3C;  // e_lfanew in the DOS header

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

std::optional<std::uint16_t> PeMachine(std::span<const std::uint8_t> head) {
  if (head.size() < kNewHeaderOffsetField + 4 || head[0] != 'M' || head[1] != 'Z')
    return std::nullopt;
  const std::uint32_t pe = U32At(head, kNewHeaderOffsetField);
  // "PE\0\0", then the machine field.
  if (pe > head.size() || head.size() - pe < 6) return std::nullopt;
  if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0)
    return std::nullopt;
  return static_cast<std::uint16_t>(head[pe + 4] | head[pe + 5] << 8);
}

std::optional<std::uint16_t> PeMachine(RandomInput& file) {
  std::vector<std::uint8_t> head(static_cast<std::size_t>(
      std::min<std::uint64_t>(file.Size(), kPeHeadSize)));
  file.ReadAt(0, head);
  return PeMachine(head);
}

std::uint16_t MachineOf(Arch arch) { return arch == Arch::kWin64 ? kMachineAmd64 : kMachineI386; }

std::string MachineName(std::uint16_t machine) {
  if (machine == kMachineI386) return "32-bit x86 (win32)";
  if (machine == kMachineAmd64) return "64-bit x86-64 (win64)";
  char text[32];
  std::snprintf(text, sizeof text, "machine 0x%04X", machine);
  return text;
}

std::optional<Arch> ArchOfMachine(std::uint16_t machine) {
  if (machine == kMachineI386) return Arch::kWin32;
  if (machine == kMachineAmd64) return Arch::kWin64;
  return std::nullopt;
}

std::string MachineProblem(std::uint16_t machine, Arch arch, PeRole role) {
  if (machine == MachineOf(arch)) return {};
  if (role == PeRole::kSaver && machine == kMachineI386) return {};
  const char* roleName = role == PeRole::kInstaller ? "installer program"
                         : role == PeRole::kCodec   ? "codec"
                                                    : "screen saver";
  return std::string("the ") + roleName + " is a " + MachineName(machine) +
         " program, but the package is " + ArchName(arch) + " and needs " +
         MachineName(MachineOf(arch));
}

}  // namespace scrpack
