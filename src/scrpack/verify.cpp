#include "scrpack/verify.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/status_codes.h"
#include "scrpack/builder.h"
#include "scrpack/pe_machine.h"

namespace scrpack {

namespace {

void Add(format::Problems& problems, StatusCode code, std::string message) {
  problems.push_back(format::Problem{code, std::move(message)});
}

// The first bytes of a stored entry, enough to read a program's machine.
std::vector<std::uint8_t> StoredHead(RandomInput& in, const format::PackageEntry& entry) {
  std::vector<std::uint8_t> head(static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(entry.StoredLength()), kPeHeadSize)));
  in.ReadAt(static_cast<std::uint64_t>(entry.StartOffset), head);
  return head;
}

// Keeps the first bytes that an explode gives.
WriteFn KeepHead(std::vector<std::uint8_t>& head) {
  return [&head](std::span<const std::uint8_t> bytes) {
    const std::size_t room = kPeHeadSize - head.size();
    head.insert(head.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
  };
}

}  // namespace

format::Problems VerifySaverData(RandomInput& in, const ProgressFn& progress) {
  const SaverDataView view = ReadSaverData(in);
  format::Problems problems = view.problems;
  for (const MediaRow& row : view.rows) {
    if (!row.sound || row.header->UnpackedSize == 0) continue;
    const format::MediaHeader& header = *row.header;
    if (!header.Imploded()) {
      if (header.StoredSize != header.UnpackedSize) {
        Add(problems, status::kSizesDisagree,
            RowLabel(row) + ": stored as is, but StoredSize " + std::to_string(header.StoredSize) +
                " differs from UnpackedSize " + std::to_string(header.UnpackedSize));
      }
      continue;
    }
    const auto dataStart =
        static_cast<std::uint64_t>(row.entry.DataOffset) + format::kMediaHeaderSize;
    const auto outcome =
        ExplodeRange(in, dataStart, static_cast<std::uint64_t>(header.StoredSize),
                     static_cast<std::uint64_t>(header.UnpackedSize), {}, progress);
    if (const auto fault =
            CheckExploded(outcome, static_cast<std::uint64_t>(header.UnpackedSize))) {
      Add(problems, fault->code, RowLabel(row) + ": " + fault->text);
    }
  }
  return problems;
}

format::Problems VerifyPackage(RandomInput& in, const ScratchFn& scratch,
                               const ProgressFn& progress, format::Problems* warnings) {
  const PackageView view = ReadPackage(in);
  format::Problems problems = view.problems;
  format::Problems ignored = view.warnings;
  const auto& entries = view.header.Entries;

  for (std::size_t k = 1; k < format::kSlotCount; ++k) {
    if (!entries[k].Present() && format::SlotRequired(view.header, k)) {
      Add(problems, status::kEntryAbsent,
          "slot " + std::to_string(k) + " (" + std::string(kSlotRoles[k]) +
              ") is absent, but the installer needs it with these options");
    }
  }
  if (entries[format::slot::kCodec].Present() && entries[format::slot::kCodec].Imploded()) {
    Add(problems, status::kCodecEntryImploded,
        SlotLabel(format::slot::kCodec, entries[format::slot::kCodec]) +
            ": the codec is imploded, but exploding anything needs the codec");
  }

  // The codec is loaded into the installer program, the screen saver started
  // from it: both must be built for a processor that goes with it.
  const std::optional<std::uint16_t> stubMachine = PeMachine(in);
  const std::optional<Arch> arch = stubMachine ? ArchOfMachine(*stubMachine) : std::nullopt;
  auto checkMachine = [&](std::size_t k, std::span<const std::uint8_t> head, PeRole role) {
    const auto machine = PeMachine(head);
    if (!arch || !machine) return;
    if (const std::string problem = MachineProblem(*machine, *arch, role); !problem.empty())
      Add(problems, status::kMachineMismatch, SlotLabel(k, entries[k]) + ": " + problem);
  };

  std::vector<std::string> mediaPaths;
  for (std::size_t k = 0; k < format::kSlotCount; ++k) {
    if (!view.sound[k]) continue;
    format::Problems& found = format::SlotRequired(view.header, k) ? problems : ignored;
    const format::PackageEntry& entry = entries[k];
    const std::string label = SlotLabel(k, entry);
    const std::int64_t length = entry.StoredLength();
    if (!entry.Imploded()) {
      if (entry.UnpackedSize != length) {
        Add(found, status::kSizesDisagree,
            label + ": stored as is, but UnpackedSize " + std::to_string(entry.UnpackedSize) +
                " differs from its stored length " + std::to_string(length));
      }
    } else if (entry.PackedSize != length) {
      Add(found, status::kSizesDisagree,
          label + ": imploded, but PackedSize " + std::to_string(entry.PackedSize) +
              " differs from its stored length " + std::to_string(length));
    }

    if (k == format::slot::kSaverData) {
      // The saver data file is opened (exploded once, when imploded) and checked inside.
      EntryInput data = OpenEntry(in, k, entry, scratch, progress);
      if (data.fault) {
        Add(problems, data.fault->code, label + ": " + data.fault->text);
        continue;
      }
      for (format::Problem& problem : VerifySaverData(*data.input, progress)) {
        Add(problems, problem.code, label + ": " + problem.message);
      }
      for (const MediaRow& row : ReadSaverData(*data.input).rows)
        mediaPaths.push_back(row.entry.FileName);
    } else if (entry.Imploded()) {
      std::vector<std::uint8_t> head;
      const auto outcome = ExplodeRange(
          in, static_cast<std::uint64_t>(entry.StartOffset), static_cast<std::uint64_t>(length),
          static_cast<std::uint64_t>(entry.UnpackedSize), KeepHead(head), progress);
      if (const auto fault =
              CheckExploded(outcome, static_cast<std::uint64_t>(entry.UnpackedSize))) {
        Add(found, fault->code, label + ": " + fault->text);
      } else if (k == format::slot::kSaver) {
        checkMachine(k, head, PeRole::kSaver);
      }
    } else if (k == format::slot::kCodec || k == format::slot::kSaver) {
      checkMachine(k, StoredHead(in, entry), k == format::slot::kCodec ? PeRole::kCodec : PeRole::kSaver);
    }
  }
  for (format::Problem& problem : format::CheckInstalledNames(view.header, mediaPaths))
    problems.push_back(std::move(problem));
  if (auto misnamed = format::CheckSaverNamedForTitle(view.header)) ignored.push_back(std::move(*misnamed));
  if (warnings) *warnings = std::move(ignored);
  return problems;
}

}  // namespace scrpack
