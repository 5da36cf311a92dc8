// Which processor a Windows program or DLL is built for, read from its PE
// header: the installer program, the codec it loads and the screen saver of a
// package must be able to run together.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "scrpack/io.h"
#include "scrpack/manifest.h"

namespace scrpack {

// The first bytes of a file, enough for the headers of any program our tools
// make (the PE header follows the DOS stub within them).
inline constexpr std::size_t kPeHeadSize = 4096;

// The COFF machine field; nothing when `head` does not start a PE image whose
// header lies inside it.
std::optional<std::uint16_t> PeMachine(std::span<const std::uint8_t> head);
std::optional<std::uint16_t> PeMachine(RandomInput& file);

// The machine of an architecture, and what messages call a machine.
std::uint16_t MachineOf(Arch arch);
std::string MachineName(std::uint16_t machine);

// The architecture of an installer program's machine, if it is one of ours.
std::optional<Arch> ArchOfMachine(std::uint16_t machine);

enum class PeRole { kInstaller, kCodec, kSaver };

// Why a file in `role` built for `machine` cannot go into a package of
// `arch`; empty when it can. The screen saver runs in a process of its own,
// so a 32-bit one also runs from a 64-bit package (on 64-bit Windows); the
// codec is loaded into the installer and must match it.
std::string MachineProblem(std::uint16_t machine, Arch arch, PeRole role);

}  // namespace scrpack
